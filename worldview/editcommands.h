// Clear (106), Cut (103) and Copy (104) of the world's selection, and the placement of pasted
// or duplicated objects. Clear and Cut are undoable world changes whose before-snapshot keeps
// the removed objects whole; Copy removes nothing and is not kept for undo.
#pragma once

#include <cstdint>
#include <vector>

#include "app/mouse_trackers.h"
#include "app/world_change.h"
#include "worldview/place_trackers.h"

class TDrawLink;
class TRootLink;
class TUIWorld;
class TMainWorldView;

// Pasted private data that the tag reader does not read: nothing is pasted.
constexpr int16_t kBadClipboardDataErr = -25004;
// Successive pastes of the same data are offset by this many pixels each.
constexpr int16_t kPasteStepPixels = 12;

class TClearCommand : public TWorldChangeCommand {
 public:
  SK_CLASS(501, TWorldChangeCommand)
  ~TClearCommand() override;
  // The selection and the objects that cannot exist without it go into the delete list (with
  // undo) and, with the copy flag, into the copy list. -108 when memory is short (the command
  // is freed).
  virtual void IClearCommand(int16_t number, TUIWorld* world, int16_t canUndo, int16_t copy);
  void PrepareChange() override;
  void DoChange() override;
  // Memory ran out while the before-snapshot was written: the warning 1511 names the command
  // and asks whether to go on without Undo; Cancel fails quietly.
  void HandleSnapshotMemoryFull(int16_t error, int32_t message) override;

  TRootLink* fDeleteList = nullptr;
  TRootLink* fCopyList = nullptr;
  TUIWorld* fWorld = nullptr;
};

class TCutCopyCommand : public TClearCommand {
 public:
  SK_CLASS(488, TClearCommand)
  virtual void ICutCopyCommand(int16_t number, TUIWorld* world, int16_t canUndo, TMainWorldView* view);
  // The copy list goes to the clipboard as the program's own records, with its picture and,
  // for Copy of meters of a recorded run, their values as text; Cut then removes it.
  void DoChange() override;
  SKPicture* DrawCopyPicture(const std::vector<TDrawLink*>& copied);
  Handle CopiedMeterValues(const std::vector<TDrawLink*>& copied);

  TMainWorldView* fView = nullptr;
};

// Places the objects of the program's own clipboard records (Paste) or of a copy of the
// selection (Duplicate); repeated pastes of the same data cascade by kPasteStepPixels and two
// grid steps each, and the user then drags them into place.
class TPastePlaceTracker : public TDragTracker {
 public:
  SK_CLASS(491, TDragTracker)
  virtual void IPastePlaceTracker(int16_t number, TUIWorld* world, Handle data, int16_t kind);
  void BeforeChange() override;
  bool ButtonReleased() override { return fDrag.Ended(this); }
  bool TakeTrackingKey(const plat::MSG& key) override { return fDrag.TakeKey(this, key); }
  TCommand* TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) override;

  TUIWorld* fWorld = nullptr;
  PlacementDrag fDrag;
};

// Null when memory is short; the Clear and Cut/Copy initialisers free a command they fail on.
TClearCommand* NewClearCommand();
TCutCopyCommand* NewCutCopyCommand();
// The objects of the block placed by a paste tracker; records the tag reader rejects fail with
// kBadClipboardDataErr and nothing changes. The block stays the caller's.
TPastePlaceTracker* NewPastePlaceTracker(int16_t number, TUIWorld* world, Handle data);
