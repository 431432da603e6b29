/*
 * Places a new constraint's points on the bodies under the mouse, and drags an existing force by
 * its handles. A variant number selects the creation tracker class, and the two maker functions at
 * the end are reached through a shared table. Phase 0 is the press, phase 1 the tracking and phase
 * 2 the release; the creation trackers override TrackPhase in layers, each adding its work around
 * the call to its base. The constraint layer puts points on bodies, and the layer above it fits
 * the constraint to them. Both read the prototype's own point list, not a copy.
 */
#include "worldview/cnstr_trackers.h"

#include <cstdlib>

#include "toolbox/dynarray.h"
#include "toolbox/failure.h"
#include "toolbox/tagwriter.h"
#include "world/constraint_kinds.h"
#include "world/body_points.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"

namespace {

// Exact, without tolerance: a release counts as a click without a drag only when it is at
// precisely the press position.
bool SamePoint(const ExtVector& a, const ExtVector& b) { return a.x == b.x && a.y == b.y; }

// Takes any link, so callers can pass fTarget as it is; null or a world of another type is
// ignored.
void Redraw(TLink* world) {
  if (auto* ui = dynamic_cast<TUIWorld*>(world)) ui->InvalidateAll();
}

}  // namespace

// ---- TConstraintCreateTracker ----

void TConstraintCreateTracker::IConstraintCreateTracker(int16_t tool, TUIWorld* world, TTagReader* objects,
                                                        TConstraint* prototype) {
  // Both stay null until ICreateTracker has returned, so a failure or a call back into this class
  // meanwhile finds no constraint and a point count of zero.
  fConstraint = nullptr;
  fPointList = nullptr;
  ICreateTracker(tool, world, 1, 0, objects, prototype);
  // Defaults that the subclasses overwrite; they have to call this method first, or their own
  // settings are lost here.
  fFollow = 1;
  fMadeByClick = 0;
  fConstraint = prototype;
  fPointList = prototype ? prototype->fPoints : nullptr;
}

int32_t TConstraintCreateTracker::PointCount() const { return fPointList ? fPointList->fCount : 0; }

// An index out of range gives null, so PointAt(PointCount()) on an empty list asks for index 0 and
// is harmless to cast.
TLink* TConstraintCreateTracker::PointAt(int32_t index) const {
  return index >= 1 && index <= PointCount() ? static_cast<TLink*>(ListAt(index, fPointList)) : nullptr;
}

// Walks the masses from the end of the list and counts those that contain the spot. If masses 5
// and 2 contain it, depth 1 gives mass 5, depth 2 gives mass 2 and depth 3 the zero mass.
void TConstraintCreateTracker::PlacePoint(TLink* object, const ExtVector& at, int32_t depth) {
  auto* point = dynamic_cast<TPoint*>(object);
  auto* world = dynamic_cast<TUIWorld*>(fTarget);
  if (!point || !world) return;
  // The bodies at the spot, front first; the ground lies below them all.
  TMass* body = nullptr;
  int32_t found = 0;
  for (int32_t i = world->fMasses ? world->fMasses->fCount : 0; i >= 1 && !body; --i) {
    auto* m = dynamic_cast<TMass*>(ListAt(i, world->fMasses));
    // The zero mass must not use up a depth; it is the fallback after the loop.
    if (!m || m == world->GetZeroMass()) continue;
    // WorldToLocalPoint converts in place, so each mass gets its own copy and `at` stays in world
    // coordinates.
    ExtVector local = at;
    m->WorldToLocalPoint(&local);
    if (m->Vect2Inside(local) && ++found == depth) body = m;
  }
  if (!body) body = dynamic_cast<TMass*>(world->GetZeroMass());
  // Links only on a change of body, and before the pose is set, so that the world position is
  // applied with the point already on its new body.
  if (body && point->fMass != body) TLink::LinkAdd(point, body);
  point->SetWorldPose(ExtTriple{at.x, at.y, 0});
}

TCommand* TConstraintCreateTracker::TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) {
  TCommand* result = TCreateTracker::TrackPhase(phase, mouse, moved);
  // After the base class has handled the phase, because FollowMouse works from fAnchor, fNext and
  // fPointChanged.
  if (fConstraint) FollowMouse(phase);
  // A kind made by a click alone is done at the press, at that spot.
  if (phase == 0 && fMadeByClick) fButtonReleased = 1;
  return result;
}

// With two points and a single body under the press, the first goes on that body and the second on
// the ground. The release moves nothing here: the last point stays where the latest phase 1 step
// put it.
void TConstraintCreateTracker::FollowMouse(int16_t phase) {
  auto* world = dynamic_cast<TUIWorld*>(fTarget);
  if (phase == 0) {
    if (world) {
      // The constraint and its points are marked before PlacePoint changes any of them.
      world->MarkObject(fConstraint);
      for (int32_t i = 1; i <= PointCount(); ++i)
        if (auto* p = dynamic_cast<TDrawLink*>(PointAt(i))) world->MarkObject(p);
    }
    // Every point at the press: the first on the body in front, the next on the one below.
    for (int32_t i = 1; i <= PointCount(); ++i) PlacePoint(PointAt(i), fAnchor, i);
    Redraw(world);
  } else if (phase == 1 && fFollow && fPointChanged && PointCount() > 1) {
    // Depth 1 puts the moving point on the front body at each new spot, whatever body it was given
    // at the press.
    PlacePoint(PointAt(PointCount()), fNext, 1);
    if (world) world->CheckPointConnection(PointAt(PointCount()), 0);
    Redraw(world);
  }
}

void TConstraintCreateTracker::DoChange() {
  TCreateTracker::DoChange();
  if (fConstraint) fConstraint->ShapeChanged(1);
  Redraw(fTarget);
}

// ---- TMultiPointCreateTracker ----

TCommand* TMultiPointCreateTracker::TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) {
  // Before the base class sees the release, so that it finds only the fixed points.
  if (phase == 2 && fClickClick) DropRubberBand();
  TCommand* result = TConstraintCreateTracker::TrackPhase(phase, mouse, moved);
  if (!fConstraint) return result;
  // After the mark step (the prototype's points have joined it by then): a prototype without
  // points is placed click by click.
  if (phase == 0 && PointCount() == 0) fClickClick = 1;
  // The order of the two calls matters: the last point in the list is the one FollowMouse moves,
  // so the second becomes the rubber band.
  if (phase == 0 && fClickClick) {
    AddPoint(fAnchor);  // fixed
    AddPoint(fAnchor);  // the rubber band
    Redraw(fTarget);
  }
  if (phase == 0 || (phase == 1 && fPointChanged)) {
    fConstraint->AdjustToPoints();
  } else if (phase == 2 && fClickClick) {
    fConstraint->AdjustToPoints();
    Redraw(fTarget);
  } else if (phase == 2) {
    TLink* first = PointAt(1);
    TLink* last = PointAt(PointCount());
    // Both points lie on one spot after a plain click. With a press at (2, 3) and a size of 0.1,
    // the first point moves to (2.1, 3) and the last stays. A constraint with one point has first
    // equal to last and is left alone.
    if (SamePoint(fNext, fAnchor) && first && last && first != last) {
      auto* world = dynamic_cast<TWorld*>(fTarget);
      const Extended size = world ? world->GetDefaultSize() : 0.1L;
      PlacePoint(first, ExtVector{fAnchor.x + size, fAnchor.y}, 1);
    }
    fConstraint->AdjustToPoints();
    Redraw(fTarget);
  }
  return result;
}

// Outside click-by-click placement a point is accepted without adding anything.
bool TMultiPointCreateTracker::AcceptPoint(const ExtVector& point) {
  if (!fClickClick) return true;
  return AddPoint(point);
}

// Reads a fresh point from the prototype world, queues it in the snapshots, places it and attaches
// it to the constraint. The refusals come before the read, so false means that nothing was
// changed.
bool TMultiPointCreateTracker::AddPoint(const ExtVector& at) {
  auto* world = dynamic_cast<TUIWorld*>(fTarget);
  if (!fConstraint || !world) return false;
  const int32_t n = PointCount();
  // The count includes the rubber band: at 12 one more is still added, which makes 13, or 12 fixed
  // points once the band is dropped.
  if (n > kMaxClickPoints) return false;
  // Point n is the rubber band, so n - 1 is the last fixed one. With only two points there is no
  // distance test.
  if (n > 2 && fWorldView) {
    auto* lastFixed = dynamic_cast<TThing*>(PointAt(n - 1));
    ExtTriple pose{0, 0, 0};
    if (lastFixed) lastFixed->GetWorldPose(&pose, 0);
    SKLongPt a = fWorldView->WorldToView(ExtVector{pose.x, pose.y}), b = fWorldView->WorldToView(at);
    // Measured in view pixels, so the limit does not depend on the zoom. Both axes must be near:
    // an offset of (3, 3) is refused, (3, 4) is accepted.
    if (lastFixed && std::abs(a.h - b.h) <= 3 && std::abs(a.v - b.v) <= 3) return false;
  }
  TTagReader* reader = world->ReadPrototypeWorld(kClickPointWorld);
  TPoint* point = nullptr;
  OnFailure(
      [&] {
        TStreamObject* root = reader->RootLink();
        // Stops at the first link that is a point; other objects in the prototype world are passed
        // over.
        for (int32_t i = 1; root && !point && i <= root->CountLinks(); ++i) point = dynamic_cast<TPoint*>(root->LinkAt(i));
        if (!point) RaiseFailure(kBadWorldResource, 0);
        reader->FinishRead();
      },
      [&](const Failure&) {
        // The objects read so far go before the reader that gives access to them. This path and
        // the delete below exclude each other, so the reader is deleted once.
        reader->FreeRootLink();
        delete reader;
      });
  delete reader;  // the point is the world's now
  // Made by the change: Undo takes it away, Redo makes it again.
  if (fBeforeWriter) fBeforeWriter->QueueObject(1, point);
  // The flags are the reverse of those for a deletion, since this object is absent before the
  // change and present after it.
  if (fAfterWriter) fAfterWriter->QueueObject(0, point);
  PlacePoint(point, at, 1);
  world->MarkObject(point);
  // From here on the point counts in PointCount.
  point->AddAttached(fConstraint);
  world->CheckPointConnection(point, 0);
  return true;
}

void TMultiPointCreateTracker::DropRubberBand() {
  auto* band = dynamic_cast<TPoint*>(PointAt(PointCount()));
  // A lone point is a fixed one and is kept.
  if (!band || PointCount() < 2) return;
  // The pending entries hold the band's pointer; left in, they would carry a dropped point into
  // Undo and Redo.
  for (TSnapshotWriter* w : {fBeforeWriter, fAfterWriter})
    if (w) std::erase_if(w->fPending, [&](const TSnapshotWriter::Entry& e) { return e.object == band; });
  band->UnlinkAll();
}

// ---- TRotationalCreateTracker ----

void TRotationalCreateTracker::IConstraintCreateTracker(int16_t tool, TUIWorld* world, TTagReader* objects,
                                                        TConstraint* prototype) {
  TConstraintCreateTracker::IConstraintCreateTracker(tool, world, objects, prototype);
  auto* joint = dynamic_cast<TJointCnstr*>(prototype);
  fCursorId = joint && joint->fLocked ? kLockedRotationalToolCursor : kRotationalToolCursor;
  // Tested last, so a pin gets its own cursor even when its joint is locked.
  if (prototype && prototype->IsMember(TPin::kClassId)) fCursorId = kPinToolCursor;
  fTrackMode = 0;
  fMadeByClick = 1;
}

void TMotorCreateTracker::IConstraintCreateTracker(int16_t tool, TUIWorld* world, TTagReader* objects,
                                                   TConstraint* prototype) {
  TRotationalCreateTracker::IConstraintCreateTracker(tool, world, objects, prototype);
  // Replaces whichever cursor the rotational set-up chose.
  fCursorId = kMotorToolCursor;
}

// ---- TSlotCreateTracker ----

void TSlotCreateTracker::IConstraintCreateTracker(int16_t tool, TUIWorld* world, TTagReader* objects,
                                                  TConstraint* prototype) {
  TConstraintCreateTracker::IConstraintCreateTracker(tool, world, objects, prototype);
  fTrackMode = 0;
  fCursorId = kCreationCursor;
  fMadeByClick = 1;
}

void TSlotCreateTracker::InitTrackerFromTarget(SKLongPt point, int32_t tick, int16_t keys) {
  TConstraintCreateTracker::InitTrackerFromTarget(point, tick, keys);
  // Set after the base call, so that these values are the ones that remain.
  fTrackState = 1;
  fHoldDelay = 0;
}

// ---- TForceCreateTracker ----

void TForceCreateTracker::IConstraintCreateTracker(int16_t tool, TUIWorld* world, TTagReader* objects,
                                                   TConstraint* prototype) {
  TMultiPointCreateTracker::IConstraintCreateTracker(tool, world, objects, prototype);
  // Null for any other constraint; TrackPhase then behaves as plain multi-point placement.
  fForce = dynamic_cast<TForce*>(prototype);
  fFollow = 0;  // the point stays at the press; the tail follows
}

TCommand* TForceCreateTracker::TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) {
  if (fForce) {
    // The tail is set before the base call, because AdjustToPoints runs inside it. At the press it
    // equals the anchor, so the force starts with no length.
    ExtVector tail = phase == 0 ? fAnchor : fNext;
    fForce->fTip = tail;
    if (fWorldView) {
      SKLongPt p = fWorldView->WorldToView(tail);
      fForce->fTipScreen = MakeSKPoint(int16_t(p.h), int16_t(p.v));
    }
    fForce->fGeometryValid = 0;
  }
  return TMultiPointCreateTracker::TrackPhase(phase, mouse, moved);
}

// ---- TForceDragTracker ----

void TForceDragTracker::IForceDragTracker(TUIWorld* world, TForce* force, int16_t handle) {
  ILinkMoveTracker(kHandleCommand, world);
  if (!force || !force->fCurrentPoint) RaiseFailure(kMemFullErr, 0);
  fForce = force;
  fHandle = handle;
  fCursorId = kTrackingCursor;
  SetObject(force);
  // Handle 0 starts from the point's world position, any other handle from the tail.
  if (handle == 0) {
    ExtTriple pose = PointWorldPose(force->fCurrentPoint);
    fStart = {pose.x, pose.y};
  } else {
    fStart = force->fTip;
  }
}

// Both objects are listed whichever handle is dragged, the force first.
std::vector<TThing*> TForceDragTracker::MovingThings() {
  std::vector<TThing*> things;
  if (!fForce) return things;
  things.push_back(fForce);
  if (auto* point = dynamic_cast<TThing*>(fForce->fCurrentPoint)) things.push_back(point);
  return things;
}

TCommand* TForceDragTracker::TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) {
  TCommand* result = TLinkMoveTracker::TrackPhase(phase, mouse, moved);
  // Links are told once, at the release, and only if something moved.
  if (phase == 2 && fMoved && fForce) fForce->BroadcastToLinks(1);
  return result;
}

// A step without a changed point returns before MarkMoved, so it does not count as a move.
void TForceDragTracker::MoveStep(bool pointChanged, bool) {
  if (!pointChanged || !fForce) return;
  if (fHandle == 3 && fWorldView) {
    SKLongPt p = fWorldView->WorldToView(fNext);
    fForce->fTipScreen = MakeSKPoint(int16_t(p.h), int16_t(p.v));
  }
  fForce->SetFromDrag(fHandle, fNext);
  MarkMoved();
  Redraw(fWorld);
}

// ---- the makers constraints call ----

namespace {

template <class T>
TCommand* MakeCreate(int16_t tool, TUIWorld* world, TTagReader* reader, TConstraint* prototype) {
  return MakeTracker<T>([&](T* t) { t->IConstraintCreateTracker(tool, world, reader, prototype); });
}

// Null when the world or the prototype has the wrong type. Variants other than 1 to 4 give the
// multi-point tracker.
TCommand* MakeConstraintCreate(int16_t tool, void*, TLink* world, TTagReader* reader, TDrawLink* prototype,
                               int16_t variant) {
  auto* ui = dynamic_cast<TUIWorld*>(world);
  auto* constraint = dynamic_cast<TConstraint*>(prototype);
  if (!ui || !constraint) return nullptr;
  switch (variant) {
    case 1: return MakeCreate<TRotationalCreateTracker>(tool, ui, reader, constraint);
    case 2: return MakeCreate<TMotorCreateTracker>(tool, ui, reader, constraint);
    case 3: return MakeCreate<TForceCreateTracker>(tool, ui, reader, constraint);
    case 4: return MakeCreate<TSlotCreateTracker>(tool, ui, reader, constraint);
    default: return MakeCreate<TMultiPointCreateTracker>(tool, ui, reader, constraint);
  }
}

TCommand* MakeForceDrag(void*, TLink* world, TDrawLink* force, int16_t handle, const TrackerPress& press) {
  auto* ui = dynamic_cast<TUIWorld*>(world);
  auto* f = dynamic_cast<TForce*>(force);
  if (!ui || !f) return nullptr;
  // The tracker must know its force and handle before the press is fed to it.
  return MakeTracker<TForceDragTracker>([&](TForceDragTracker* t) {
    t->IForceDragTracker(ui, f, handle);
    t->SetUpFromEvent(SKLongPt{press.h, press.v}, press.tick, press.keys, 1);
  });
}

}  // namespace

// Has to run before a constraint asks the table for a tracker; a second call stores the same two
// pointers.
void InstallConstraintTrackerMakers() {
  TrackerMakers& m = WorldTrackerMakers();
  m.constraintCreate = MakeConstraintCreate;
  m.forceDrag = MakeForceDrag;
}
