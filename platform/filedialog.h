// The program's file dialog: open or save a world document, the two document types as
// filters ("*.sk" first, "*.kvm" the text form), ".sk" added to a name without extension and,
// in a save dialog that offers it, the check box that decides whether the recorded frames are
// saved. Tests answer it through a responder instead of a user.
#pragma once

#include <functional>
#include <string>

#include <QString>

#include "platform/types.h"

namespace plat {

struct FileDialogRequest {
  HWND owner = nullptr;
  std::string title;  // Windows-1252
  std::string name;   // Windows-1252: the proposed name or path
  bool save = false;
  bool historyBox = false;  // show the recorded-frames check box
  bool history = false;     // its state when shown
};

struct FileDialogAnswer {
  bool ok = false;   // false: cancelled
  QString path;      // the chosen file's full path
  bool history = false;
};

// While set, every file dialog is answered by the responder and none is shown.
using FileDialogResponder = std::function<FileDialogAnswer(const FileDialogRequest&)>;
void SetFileDialogResponder(FileDialogResponder responder);

FileDialogAnswer RunFileDialog(const FileDialogRequest& request);

}  // namespace plat
