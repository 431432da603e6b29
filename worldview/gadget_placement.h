// Placing new instruments that come from world prototypes of the resource library: the
// objects of the prototype are laid out in columns down the world's main view (the world's
// placement cursor remembers where the last block went) and join the world undoably; a meter
// is then attached to the objects it measures. Placed from the menus, the new gadgets follow
// the mouse, their top-left corner at its point, until a click in the view puts them there.
#pragma once

#include <cstdint>

#include "app/application.h"
#include "app/mouse_trackers.h"
#include "toolbox/drawing_types.h"
#include "worldview/place_trackers.h"

class TUIWorld;

// The world's placement cursor for new gadgets, in view pixels; all zero at first.
struct PlacementCursor {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
// Where the next block of width w and height h goes in a view of (vw, vh): below the previous
// block in its column; a new column to the right when it would reach the bottom (equality
// counts); back to the top-left corner when it would not fit to the right. Moves the cursor.
void PlaceBlock(PlacementCursor* cursor, int32_t w, int32_t h, int32_t vw, int32_t vh);

class TNewGadgetTracker : public TDragTracker {
 public:
  SK_CLASS(502, TDragTracker)
  // The objects to place are the world prototype of the number (or the block's); the
  // selection is cleared before the change unless a subclass keeps it.
  virtual void INewGadgetTracker(int16_t number, TUIWorld* world, int16_t canUndo, Handle data, int16_t flag);
  // Lays the new gadgets out below the last placed ones, then lets them join the world.
  void BeforeChange() override;
  // The first object being placed, or null.
  TLink* FirstTrackedObject() const;
  // The gadgets follow the mouse when performed, until a click in the view places them there;
  // Escape gives the placement up. Without it they stay where the column layout puts them.
  void PlaceWithMouse();
  bool ButtonReleased() override { return fDrag.Ended(this); }
  bool TakeTrackingKey(const plat::MSG& key) override { return fDrag.TakeKey(this, key); }
  TCommand* TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) override;

  TUIWorld* fWorld = nullptr;
  PlacementDrag fDrag;
};

class TNewInOutputTracker : public TNewGadgetTracker {
 public:
  SK_CLASS(470, TNewGadgetTracker)
  // The measured objects (a meter) or the driven object and none (an input); they stay selected.
  virtual void INewInOutputTracker(int16_t number, TUIWorld* world, TLink* first, TLink* second);

  TLink* fFirstObject = nullptr;
  TLink* fSecondObject = nullptr;
};

// Places a meter (commands 5000 to 5199) attached to the world's measured objects.
class TNewOutputTracker : public TNewInOutputTracker {
 public:
  SK_CLASS(471, TNewInOutputTracker)
  virtual void INewOutputTracker(int16_t number, TUIWorld* world, TLink* first, TLink* second);
  // The meter is attached to the measured objects, fitted, and made as wide as its name + 31
  // when it shows its frame and name.
  void DoChange() override;
};

// Places one or two inputs (commands 5200 to 5399; a vector quantity's prototype holds two)
// that drive the property the command names of the driven object, which stays selected.
class TNewInputTracker : public TNewInOutputTracker {
 public:
  SK_CLASS(472, TNewInOutputTracker)
  virtual void INewInputTracker(int16_t number, TUIWorld* world, TLink* driven);
  // The driven object is kept whole in both snapshots, so Undo gives its property back.
  void PrepareChange() override;
  // The inputs are named Input[id] in the driven property, attached to the driven object, and
  // start at its present value, their ranges widened to hold it.
  void DoChange() override;
};

class TInput;
// The pixels a vertical slider's gadget keeps right of its track for the value.
constexpr int16_t kInputValueRoom = 64;
// A new input shows its name (the command's menu text, and the driven object's name when it
// has one, unless the input is named already) above it and its value beside the slider.
void ShowLabelAndValue(TInput* input, int16_t command, TLink* driven);

// Places an action button of the kind (command 1104): an open-document button (prototype 1302)
// for kind 20, else an action button (prototype 1104) performing the kind's command.
class TNewGadgetKindTracker : public TNewGadgetTracker {
 public:
  SK_CLASS(476, TNewGadgetTracker)
  virtual void INewGadgetKindTracker(TUIWorld* world, int16_t kind);
  // The button takes its action, is marked just placed and fitted, then joins the world.
  void DoChange() override;

  int16_t fKind = 0;
};

// Places a button that opens the chosen document.
class TNewOpenButtonTracker : public TNewGadgetKindTracker {
 public:
  SK_CLASS(477, TNewGadgetKindTracker)
  virtual void INewOpenButtonTracker(TUIWorld* world, int16_t kind, const OpenFileReply& file);
};

// The driven object's Define answer: makes the property the item names follow the inputs'
// names, replaces the values by the property's present ones and may set the ranges; false
// when the object has no such property.
bool DefineFromInputs(TLink* object, int16_t item, const PString& name1, const PString& name2, Extended* value1,
                      Extended* value2, Extended* low1, Extended* high1, Extended* low2, Extended* high2);
