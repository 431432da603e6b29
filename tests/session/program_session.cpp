/*
 * Runs the real program inside a test: it installs scripted dialog answers, starts the program
 * through StartProgram, pumps events past the first idle moment, and shuts it down in the
 * destructor. The file dialog responder takes answers from the front of a queue the test fills and
 * records what each dialog proposed. Responder and alert scripts hold a pointer to the session, so
 * the destructor removes them before the members go.
 */
#include "tests/session/program_session.h"

#include <gtest/gtest.h>

#include "program/startup.h"
#include "platform/dialog.h"
#include "platform/native_file_dialog.h"
#include "platform/msgbox.h"

using namespace plat;

namespace session {

ProgramSession::ProgramSession(const std::string& startDocument, int screenW, int screenH)
    : Session(ProgramStart{}, screenW, screenH) {
  ClearDialogAnswers();
  SetDialogScripting(true);
  // Installed before StartProgram, so a file dialog raised during start-up already finds it. With
  // no answer queued, the reply carries only the history setting.
  SetFileDialogResponder([this](const FileDialogRequest& r) {
    dialogTitles_.push_back(r.title);
    proposals_.push_back(r.values);
    FileDialogAnswer a;
    a.history = r.history;
    if (filePaths_.empty()) return a;
    FileAnswer answer = filePaths_.front();
    filePaths_.pop_front();
    a.ok = !answer.path.empty();
    a.path = QString::fromStdString(answer.path);
    a.values = r.values;
    for (const auto& [id, value] : answer.values) a.values[id] = value;
    // A document's save dialog: item 1002 is its recorded-frames check box.
    if (r.historyBox && answer.values.count(1002)) a.history = answer.values.at(1002) == "1";
    return a;
  });
  base_ = StartProgram(startDocument, SW_SHOWNORMAL);
  EXPECT_NE(base_, nullptr) << "the program did not start";
  if (!base_) return;
  // The first idle moment: the wait ends by its timer without a message. A failure there (the
  // start document cannot be opened) is shown as the event loop shows it.
  for (int i = 0; i < 100 && LoopState().firstIdle; ++i) {
    WaitForIdle();
    MSG m;
    if (auto f = CatchFailure([&] { WaitForEvent(base_, 1, &m); }); f && f->code != 0)
      base_->ShowError(f->code, f->message);
  }
  WaitForIdle();
}

ProgramSession::~ProgramSession() {
  SetMessageBoxResponder(nullptr);
  if (base_) {
    gQuitting = 1;  // a session that ends discards what the test left unsaved
    for (TSKDoc* d : Documents()) d->SetChangeCount(0);
    ShutDownProgram();
  }
  base_ = nullptr;
  SetFileDialogResponder(nullptr);
  SetDialogScripting(false);
  ClearDialogAnswers();
  gQuitting = 0;
}

std::vector<TSKDoc*> ProgramSession::Documents() const {
  std::vector<TSKDoc*> docs;
  if (!base_ || !base_->fDocuments) return docs;
  // The list counts from 1. The cast leaves out documents of other types.
  for (int32_t i = 1; i <= base_->fDocuments->fCount; ++i)
    if (auto* d = dynamic_cast<TSKDoc*>(static_cast<NonAbstractObject*>(ListAt(i, base_->fDocuments))))
      docs.push_back(d);
  return docs;
}

void ProgramSession::AnswerFileDialogs(std::vector<std::string> paths) {
  // Drops answers not yet used, whereas AnswerFileDialog adds to them, so a test that mixes the
  // two calls this one first.
  filePaths_.clear();
  for (std::string& p : paths) filePaths_.push_back({std::move(p), {}});
}

void ProgramSession::AnswerFileDialog(const std::string& path, std::map<int, std::string> values) {
  filePaths_.push_back({path, std::move(values)});
}

void ProgramSession::AnswerAlerts(int count, int button) {
  // Queues one script per alert. Each reads the text before pressing the button, while the dialog
  // is still there to be read.
  for (int i = 0; i < count; ++i)
    QueueDialogAnswer({Look([this](HWND dlg) {
                         char t[512];
                         GetDlgItemText(dlg, 100, t, sizeof t);
                         alertTexts_.push_back(t);
                       }),
                       PressButton(button)});
}

}  // namespace session
