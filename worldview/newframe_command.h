// The new-frame command (1009): a new reference frame, copied from the world's current one and
// following the first selected body or point, named and set in the frame dialog, then added to
// the world's frames and made current. Undo takes the frame away and gives the view back.
#pragma once

#include <vector>

#include "dialogs/dialog_command.h"

class TReferenceFrame;
class TXWorld;

class TNewFrameCommand : public TObjectDialogCommand {
 public:
  ~TNewFrameCommand() override;

  // The frame dialog over the world's frame properties; frees itself and raises when the
  // dialog cannot be made.
  void INewFrameCommand(TXWorld* world);

  void DoIt() override;
  void UndoIt() override;
  void RedoIt() override;
  void PrepareChange() override;
  void DoChange() override;

  TXWorld* fWorld = nullptr;
  TReferenceFrame* fFrame = nullptr;  // owned until it joins the world's frames
  int16_t fFramesBefore = 0;
  // The frames Undo took away, owned until Redo gives them back: the frame dialog's last
  // changes reach the frame after the command's records are written, so Redo restores the
  // frames themselves rather than their records.
  std::vector<TReferenceFrame*> fUndone;
};

TNewFrameCommand* NewNewFrameCommand();
