// The program's file dialog over the platform's. A reply
// carries the chosen name (Windows-1252) and its file type; a cancelled dialog is no failure
// (the reply's good flag is 0) but clears the application's quit flag.
#pragma once

#include <cstdint>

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
