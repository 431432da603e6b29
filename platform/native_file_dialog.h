// The program's file dialog: open or save a world document, the two document types as
// filters ("*.sk" first, "*.kvm" the text form), ".sk" added to a name without extension and,
// in a save dialog that offers it, the check box that decides whether the recorded frames are
// saved. Tests answer it through a responder instead of a user.
#pragma once

#include <functional>
#include <map>
#include <string>

#include <QString>

#include "platform/platform_types.h"

namespace plat {

struct DialogTemplate;
struct FileDialogAnswer;

struct FileDialogRequest {
  HWND owner = nullptr;
  std::string title;  // Windows-1252
  std::string name;   // Windows-1252: the proposed name or path
  bool save = false;
  bool historyBox = false;  // show the recorded-frames check box
  bool history = false;     // its state when shown
  // false: any file (no document filters and no ".sk" added), as an export chooses its target.
  bool document = true;
  // Items shown below the file controls, from a dialog template: edit fields and check boxes,
  // with their values by item id (an edit's text in Windows-1252; a check box "1" or "0").
  const DialogTemplate* items = nullptr;
  std::map<int, std::string> values;
  // Asked on every OK with the answer; false keeps the dialog open with the same entries.
  std::function<bool(FileDialogAnswer&)> accept;
};

struct FileDialogAnswer {
  bool ok = false;   // false: cancelled
  QString path;      // the chosen file's full path
  bool history = false;
  std::map<int, std::string> values;  // the items' values when the dialog closed
};

// While set, every file dialog is answered by the responder and none is shown.
using FileDialogResponder = std::function<FileDialogAnswer(const FileDialogRequest&)>;
void SetFileDialogResponder(FileDialogResponder responder);

FileDialogAnswer RunFileDialog(const FileDialogRequest& request);

}  // namespace plat
