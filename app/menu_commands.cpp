/*
 * Carries out the framework's menu commands by handing them to the application, or for undo to the
 * target's last command.
 */
#include "app/menu_commands.h"

#include "app/application.h"
#include "app/document.h"
#include "platform/message_loop.h"

using namespace plat;

void TAboutCommand::DoIt() {
  if (gApplication) gApplication->ShowAboutDialog();
}

void TNewCommand::DoIt() {
  if (gApplication) gApplication->OpenNew(fNumber);
}

void TOpenCommand::DoIt() {
  if (!gApplication) return;
  OpenFileReply reply;
  if (!AskFileToOpen(gApplication, fNumber, &reply)) return;
  WaitCursor wait;
  gApplication->OpenOld(fNumber, reply);
}

void TQuitCommand::DoIt() {
  WaitCursor wait;
  gQuitting = 1;
  // A cancelled close clears gQuitting, and the program goes on.
  if (gApplication && !gApplication->CloseAllDocuments()) gQuitting = 0;
  if (gQuitting) PostQuitMessage(0);
}

void TUndoCommand::DoIt() {
  TCommand* last = gTarget ? gTarget->GetLastCommand() : nullptr;
  if (!last) return;
  int32_t delta;
  // fDone picks the direction, so repeating the command alternates undo and redo. A change count
  // of 3 becomes 2 on undo and 3 again on redo; the unsigned sum wraps instead of overflowing.
  if (last->fDone) {
    last->UndoIt();
    last->fDone = 0;
    delta = -1;
  } else {
    last->RedoIt();
    last->fDone = 1;
    delta = 1;
  }
  if (last->fCausesChange && last->fDocument)
    last->fDocument->SetChangeCount(int32_t(uint32_t(last->fDocument->GetChangeCount()) + uint32_t(delta)));
}
