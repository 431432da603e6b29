// What constraints hand the editing layer: the creation tracker each kind is placed with, the
// force's handle drag, and the measure a rope takes from its placed points.
#include "world/constraint_kinds.h"
#include "world/slot.h"

namespace {

// Pairs each constraint kind with a placement variant and passes it, with the constraint itself as
// prototype, to a maker looked up in WorldTrackerMakers. A maker that is not set yields a null
// command, so callers must be ready for null. The force asks for its handle drag the same way, and
// a rope reads its measure from its points.
enum : int16_t { kPlacedByDrag = 0, kPlacedByClick = 1, kMotorPlacement = 2, kForcePlacement = 3, kSlotPlacement = 4 };

TCommand* MakeConstraintCreate(int16_t tool, void* view, TLink* world, TTagReader* reader, TDrawLink* prototype,
                               int16_t variant) {
  auto make = WorldTrackerMakers().constraintCreate;
  return make ? make(tool, view, world, reader, prototype, variant) : nullptr;
}

}  // namespace

TCommand* TLRCnstr::MakeCreateTracker(int16_t tool, void* view, TLink* world, TTagReader* reader) {
  // A rotational joint is placed with the click variant, a linear constraint with the drag
  // variant.
  return MakeConstraintCreate(tool, view, world, reader, this, fRotational ? kPlacedByClick : kPlacedByDrag);
}

TCommand* TRPiston::MakeCreateTracker(int16_t tool, void* view, TLink* world, TTagReader* reader) {
  return MakeConstraintCreate(tool, view, world, reader, this, kMotorPlacement);
}

TCommand* TForce::MakeCreateTracker(int16_t tool, void* view, TLink* world, TTagReader* reader) {
  return MakeConstraintCreate(tool, view, world, reader, this, kForcePlacement);
}

TCommand* TSlot::MakeCreateTracker(int16_t tool, void* view, TLink* world, TTagReader* reader) {
  return MakeConstraintCreate(tool, view, world, reader, this, kSlotPlacement);
}

TCommand* TForce::MakeResizeTracker(void* view, TLink* world, int16_t handle, const TrackerPress& press) {
  auto make = WorldTrackerMakers().forceDrag;
  return make ? make(view, world, this, handle, press) : nullptr;
}

void TLRope::AdjustToPoints() {
  Extended length = 0;
  GetCurrentLength(&length);
  // TLRope::PrepareGeometry compares this value with the distance of the points, so a rope set to
  // its current length has no slack.
  fValue->SetValue(length);
  Invalidate();
}
