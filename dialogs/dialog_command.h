// Dialog commands: the modal run of an object dialog as one world change. Before the run the
// records the dialog can change go into the before-snapshot; each change the user makes is
// performed at once; Cancel fails quietly and the snapshot puts every record back; any other
// end keeps the changes, which are not offered for undo.
#pragma once

#include <cstdint>

#include "app/world_change.h"
#include "toolbox/dynarray.h"

class TObjectDialogWindow;

class TDialogCommand : public TWorldChangeCommand {
 public:
  SK_CLASS(525, TWorldChangeCommand)

  TObjectDialogWindow* fWindow = nullptr;  // until the end of its modal run

  void DoIt() override;
  void PrepareChange() override;
  void DoChange() override;
  // A before-snapshot that runs out of memory does not keep the dialog from running.
  void HandleSnapshotMemoryFull(int16_t, int32_t) override {}
  // The dialog `number` over the objects of `target` (a world); -108 when the id makes no
  // object dialog or memory is short, the command freed.
  virtual void IDialogCommand(int16_t number, TLink* target, TObjectList* objects);
  // The window while its modal run is under way, else null.
  TObjectDialogWindow* RunningWindow() const { return runningWindow_; }

 private:
  TObjectDialogWindow* runningWindow_ = nullptr;
};

class TObjectDialogCommand : public TDialogCommand {
 public:
  SK_CLASS(526, TDialogCommand)
  ~TObjectDialogCommand() override;

  TObjectList* fObjects = nullptr;  // owned: the one edited object

  // The dialog `number` over one object of a world.
  virtual void IObjectDialogCommand(int16_t number, TLink* object);
};

// Null when memory is short.
TDialogCommand* ConstructDialogCommand();
TObjectDialogCommand* NewDialogCommand();

// A dialog command whose dialog already shows its object brings that window forward and
// fails quietly (kQuietCancelErr) instead of opening a second one.
