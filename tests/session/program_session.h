// A session of the real program: started through the program's own start-up (modules,
// application, frame, palettes, the first idle moment with its untitled world or start
// document) and shut down through its shut-down. File dialogs are answered by script.
//
//   session::ProgramSession s;                 // sk as it starts, at its first idle moment
//   s.AnswerFileDialogs({"/tmp/x/a.sk"});     // the next file dialogs choose these ("" cancels)
//   s.ChooseCommand(32);                      // Save As
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "program/skapp.h"
#include "program/skdoc.h"
#include "tests/session/session_driver.h"

namespace session {

class ProgramSession : public Session {
 public:
  explicit ProgramSession(const std::string& startDocument = {}, int screenW = 800, int screenH = 600);
  ~ProgramSession() override;

  TMainApp* Program() const { return static_cast<TMainApp*>(base_); }
  bool Started() const { return base_ != nullptr; }
  // The world documents in opening order.
  std::vector<TSKDoc*> Documents() const;
  // Answers the coming file dialogs in order with these paths (UTF-8; empty: Cancel).
  void AnswerFileDialogs(std::vector<std::string> paths);
  // Appends one answer that also sets the dialog's items (by id: an edit's text, a check box
  // "1" or "0"; in a document's save dialog 1002 is the recorded-frames box); items not named
  // keep what the dialog proposed.
  void AnswerFileDialog(const std::string& path, std::map<int, std::string> values);
  const std::vector<std::string>& FileDialogTitles() const { return dialogTitles_; }
  // The items' values each file dialog proposed, in order.
  const std::vector<std::map<int, std::string>>& FileDialogProposals() const { return proposals_; }
  // The next `count` message dialogs (alerts, warnings) are answered with `button`; their
  // texts (item 100) are kept in AlertTexts(). Any other dialog is cancelled and counted.
  void AnswerAlerts(int count, int button = 1);
  const std::vector<std::string>& AlertTexts() const { return alertTexts_; }

 private:
  struct FileAnswer {
    std::string path;
    std::map<int, std::string> values;
  };
  std::deque<FileAnswer> filePaths_;
  std::vector<std::map<int, std::string>> proposals_;
  std::vector<std::string> dialogTitles_;
  std::vector<std::string> alertTexts_;
};

}  // namespace session
