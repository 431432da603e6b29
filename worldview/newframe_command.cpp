#include "worldview/newframe_command.h"

#include <new>
#include <utility>

#include "toolbox/failure.h"
#include "toolbox/menus.h"
#include "world/drawworld.h"
#include "world/mass.h"
#include "world/body_points.h"
#include "world/refframe.h"
#include "world/xworld.h"

TNewFrameCommand* NewNewFrameCommand() { return new (std::nothrow) TNewFrameCommand; }

TNewFrameCommand::~TNewFrameCommand() {
  for (TReferenceFrame* f : fUndone) f->Free();
  if (fFrame) {
    if (fWorld && fWorld->fNewFrame == fFrame) fWorld->fNewFrame = nullptr;
    std::exchange(fFrame, nullptr)->Free();
  }
}

void TNewFrameCommand::INewFrameCommand(TXWorld* world) {
  fWorld = nullptr;
  IObjectDialogCommand(cNewFrame, world);  // frees itself when it fails
  fWorld = world;
}

void TNewFrameCommand::PrepareChange() {
  TObjectDialogCommand::PrepareChange();
  // The view that the new frame becomes, so that Undo shows the world as it was.
  if (fCanUndo) AddToSnapshots(fWorld, kDrawWorldRecord);
}

void TNewFrameCommand::DoIt() {
  fFramesBefore = fWorld->FrameCount();
  fFrame = NewReferenceFrame();
  FailIfNull(fFrame);
  OnFailure(
      [&] {
        fFrame->CopyFrom(*fWorld->fRefFrame);
        fFrame->fShowEye = 1;
        TLink* follow = nullptr;
        for (TDrawLink* o : fWorld->Selection())
          if (o->IsMember(kMassClass) || o->IsMember(kPointClass)) {
            follow = o;
            break;
          }
        fFrame->Follow(follow);
        RedrawMenuBar();
        fWorld->fNewFrame = fFrame;
        // The world change itself: the frame records before, the dialog, the new frame added,
        // the records after; a completed new frame stays undoable.
        TWorldChangeCommand::DoIt();
      },
      [&](const Failure&) {
        if (fWorld->fNewFrame == fFrame) fWorld->fNewFrame = nullptr;
        if (fFrame) std::exchange(fFrame, nullptr)->Free();
        // A failure after the frame joined the list (writing the records after it): the
        // rolled-back frame list keeps frames past its count, so the new one goes here.
        while (fWorld->FrameCount() > fFramesBefore) fWorld->DeleteFrame(fWorld->FrameCount());
      });
}

void TNewFrameCommand::DoChange() {
  TObjectDialogCommand::DoChange();  // the dialog's modal run; Cancel fails quietly
  ListInsertLast(std::exchange(fFrame, nullptr), fWorld->fFrames);
  fWorld->GoToFrame(fWorld->FrameCount());
  RedrawMenuBar();
}

// Reading the frame list back keeps frames past the count it holds (a list of none keeps
// them all), so the frames the command added are taken out here and kept for Redo.
void TNewFrameCommand::UndoIt() {
  TObjectDialogCommand::UndoIt();
  while (fWorld->FrameCount() > fFramesBefore) {
    TReferenceFrame* frame = fWorld->FrameAt(fWorld->FrameCount());
    ListDelete(frame, fWorld->fFrames);
    if (fWorld->fNewFrame == frame) fWorld->fNewFrame = nullptr;
    fUndone.insert(fUndone.begin(), frame);
  }
  RedrawMenuBar();
  fWorld->GoToFrame(0);
}

void TNewFrameCommand::RedoIt() {
  TObjectDialogCommand::RedoIt();
  while (fWorld->FrameCount() > fFramesBefore) fWorld->DeleteFrame(fWorld->FrameCount());
  for (TReferenceFrame* frame : fUndone) ListInsertLast(frame, fWorld->fFrames);
  if (!fUndone.empty()) fWorld->fNewFrame = fUndone.back();
  fUndone.clear();
  RedrawMenuBar();
  fWorld->GoToFrame(0);
}
