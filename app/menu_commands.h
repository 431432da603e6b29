// The framework's own menu commands: about, new document, quit, and undo or redo of the last
// command.
#pragma once

#include "core/command.h"

// Command 1: the application's about dialog.
class TAboutCommand : public TMenuCommand {
 public:
  SK_CLASS(602, TMenuCommand)
  void DoIt() override;
};

class TNewCommand : public TMenuCommand {
 public:
  SK_CLASS(597, TMenuCommand)
  void DoIt() override;
};

// Commands 20-29: the open-file dialog, then the application's OpenOld under the wait cursor.
class TOpenCommand : public TMenuCommand {
 public:
  SK_CLASS(598, TMenuCommand)
  void DoIt() override;
};

class TQuitCommand : public TMenuCommand {
 public:
  SK_CLASS(600, TMenuCommand)
  void DoIt() override;
};

class TUndoCommand : public TMenuCommand {
 public:
  SK_CLASS(601, TMenuCommand)
  void DoIt() override;
};
