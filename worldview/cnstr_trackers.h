// Constraints placed with the mouse. A constraint tool's prototype (a constraint with its
// points, read from the tool's prototype world) is placed by its creation tracker: at the press
// every point goes to the press, on the bodies there; a linear constraint's last point then
// follows the mouse to the release, a rotational one (pin, torque, rotation limit, motor, rotary
// spring and damper) is made by the click alone, and a force's tail follows the mouse while its
// point stays at the press. The creation is one undoable change; a result that is not valid
// (all points on one spot, a force without a tail) is taken back. A force's point and tail
// handles are dragged by a tracker of their own.
#pragma once

#include <cstdint>

#include "app/mouse_trackers.h"
#include "worldview/trackers.h"

class TConstraint;
class TForce;
class TObjectList;
class TUIWorld;

// The tool cursors of the click-placed kinds.
constexpr int16_t kPinToolCursor = 12;
constexpr int16_t kRotationalToolCursor = 13;
constexpr int16_t kLockedRotationalToolCursor = 14;
constexpr int16_t kMotorToolCursor = 15;

class TConstraintCreateTracker : public TCreateTracker {
 public:
  SK_CLASS(409, TCreateTracker)
  virtual void IConstraintCreateTracker(int16_t tool, TUIWorld* world, TTagReader* objects, TConstraint* prototype);
  TCommand* TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) override;
  void DoChange() override;
  // The points at the press, and the last one after the mouse while it follows.
  void FollowMouse(int16_t phase);
  // Puts the point at the world position, on the `depth`-th body there from the front (the
  // ground below the last).
  void PlacePoint(TLink* point, const ExtVector& at, int32_t depth);
  int32_t PointCount() const;
  TLink* PointAt(int32_t index) const;  // 1-based

  TConstraint* fConstraint = nullptr;
  TObjectList* fPointList = nullptr;
  int16_t fFollow = 1;
  int16_t fMadeByClick = 0;  // the press alone makes it: tracking ends there
};

// The world whose first object is the point that click-by-click placement adds for each click:
// the point tool's prototype. (World 2505 holds the anchor tool's prototype, and an anchor
// would fix every body clicked on.)
constexpr int16_t kClickPointWorld = 2534;
// Click-by-click placement adds points while the constraint has at most this many.
constexpr int32_t kMaxClickPoints = 12;

// Linear constraints: the last point follows the mouse; a click without a drag puts the first
// point one default size to the right, so that the constraint is still usable. A prototype
// without points is placed click by click: the press gives a fixed point and a rubber-band
// point that follows the mouse, every further click fixes the rubber band where it is and adds
// a new one, and the end drops the rubber band.
class TMultiPointCreateTracker : public TConstraintCreateTracker {
 public:
  TCommand* TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) override;
  // A click's point: refused (false) with more than 12 points, or with more than two within
  // 3 pixels of the last fixed point; a missing point world fails with -25005.
  bool AcceptPoint(const ExtVector& point) override;
  bool AddPoint(const ExtVector& at);
  // The rubber band leaves: out of both snapshots, then out of the world.
  void DropRubberBand();
};

// Rotational constraints: made by a click, every point on the bodies under it.
class TRotationalCreateTracker : public TConstraintCreateTracker {
 public:
  void IConstraintCreateTracker(int16_t tool, TUIWorld* world, TTagReader* objects, TConstraint* prototype) override;
};

// A motor: placed as a rotational constraint, with its own tool cursor.
class TMotorCreateTracker : public TRotationalCreateTracker {
 public:
  void IConstraintCreateTracker(int16_t tool, TUIWorld* world, TTagReader* objects, TConstraint* prototype) override;
};

// A slot: made by a click, tracked from the press on without a hold.
class TSlotCreateTracker : public TConstraintCreateTracker {
 public:
  void IConstraintCreateTracker(int16_t tool, TUIWorld* world, TTagReader* objects, TConstraint* prototype) override;
  void InitTrackerFromTarget(SKLongPt point, int32_t tick, int16_t keys) override;
};

// A force: its point at the press, its tail following the mouse; the drag becomes its
// components.
class TForceCreateTracker : public TMultiPointCreateTracker {
 public:
  void IConstraintCreateTracker(int16_t tool, TUIWorld* world, TTagReader* objects, TConstraint* prototype) override;
  TCommand* TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) override;

  TForce* fForce = nullptr;
};

// Drags a force's point (handle 0) or its tail (handle 3); the point's body and the force are
// kept whole for undo.
class TForceDragTracker : public TLinkMoveTracker {
 public:
  SK_CLASS(500, TLinkMoveTracker)
  // -108 when the force or its current point is missing.
  virtual void IForceDragTracker(TUIWorld* world, TForce* force, int16_t handle);
  std::vector<TThing*> MovingThings() override;
  std::vector<TGadget*> MovingGadgets() override { return {}; }
  void MoveStep(bool pointChanged, bool mouseMoved) override;
  TCommand* TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) override;

  TForce* fForce = nullptr;
  int16_t fHandle = 0;
  ExtVector fStart{0, 0};
};

// Installs the makers through which constraints make these trackers.
void InstallConstraintTrackerMakers();
