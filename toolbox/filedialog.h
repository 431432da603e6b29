// The program's file dialog over the platform's. A reply
// carries the chosen name (Windows-1252) and its file type; a cancelled dialog is no failure
// (the reply's good flag is 0) but clears the application's quit flag.
#pragma once

#include <cstdint>

#include <string>

#include "platform/platform_types.h"
#include "toolbox/pstring.h"
#include "toolbox/types.h"

struct FileDialogReply {
  int16_t good = 0;
  FourCharCode fileType = 0;
  PString name;
};

// Whether the recorded frames are saved with a document: the save dialog's check box 1002
// shows it and the user's choice is kept here (gSaveHistoryOption of the file services).
// `name` is the proposed name in and the chosen one out. A chosen name that Windows-1252
// cannot hold fails with the file-not-found code (-35).
enum class FileDialogKind { kOpen, kSave, kSaveWithHistory };
void RunFileDialog(const PString& prompt, PString& name, FileDialogReply* reply, FileDialogKind kind);

// The small dialog of the free system resources (item 1010, in percent) and the free memory
// (item 1011, in thousands of bytes), as they stood when the dialog was made; the dialog
// resource is named by the caller ("ABOUTDIALOG" for the application's about command).
class TMemoryInfoDialog {
 public:
  TMemoryInfoDialog(plat::HWND parent, const char* resourceName);
  // Runs it modally; answers the button that closed it, -1 when the resource is missing.
  int Execute();
  // The two items' texts.
  std::string ResourcesText() const;
  std::string MemoryText() const;

  plat::HWND fParent;
  std::string fResourceName;
  uint16_t fFreeResources;
  int32_t fFreeMemoryK;
};
