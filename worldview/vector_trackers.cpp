/*
 * Turns a mouse drag into the velocity of a body. MakeVectorDrag chooses a tracker by the pressed
 * part, initialises it and then hands it the press. TrackPhase holds painting in phase 0, sets the
 * velocity from the point's offset to the body in phase 1 and restores painting in phase 2, while
 * TrackFeedback draws the arrow as the point changes. The trackers share the global gPaintEnabled
 * with the windows, and fPaintHeld records whether this tracker is the one holding it.
 */
#include "worldview/vector_trackers.h"

#include "app/offscreen.h"
#include "app/view.h"
#include "toolbox/failure.h"
#include "toolbox/port.h"
#include "world/vectorthing.h"
#include "worldview/trackers.h"
#include "worldview/uiworld.h"

// ---- TVectorTracker ----

TVectorTracker::~TVectorTracker() {
  // A drag given up or failed between its press and its release repaints again.
  RestorePainting();
}

void TVectorTracker::IVectorTracker(int16_t command, TUIWorld* world, TVectorMass* thing, int16_t kind,
                                    TGlobalVectorHandler* handler) {
  // The pointers stay null until the arguments have been checked, so a failure below leaves a
  // tracker whose methods find no thing to work on.
  fVectorHandler = nullptr;
  fThing = nullptr;
  fVectorKind = kind;
  ITracker(command, world, 1, 2);
  if (!world || !handler || !thing) RaiseFailure(kMemFullErr, 0);
  fWorld = world;
  fVectorHandler = handler;
  fThing = thing;
  // This is the arrow's tail: the drags take fNext minus this point as the arrow.
  fStartPoint = thing->GetWorldPosition();
  // The dragged point snaps to the grid in the body's own coordinates.
  thing->GetWorldToBody(&fToGridTransform);
  thing->GetBodyToWorld(&fFromGridTransform);
  fCausesChange = 1;
  fRedrawWhenMoved = 0;
  // The resting value is 1; TrackFeedback sets it to 0 around the base call and then back.
  fRedrawWhenChanged = 1;
  fNoScroll = 0;
}

void TVectorTracker::TakePress(const TrackerPress& press) {
  InitTrackerFromTarget(SKLongPt{press.h, press.v}, press.tick, press.keys);
  // A press held still for 20 ticks starts the drag without a move, whatever the world's mode.
  fTrackMode = 2;
  // The index matches the fTrackMode set above.
  fHoldDelay = kHoldDelays[2];
  fTrackState = 2;
}

void TVectorTracker::NoteChangedRecords() {
  // The callback captures nothing, so the tracker travels through the data pointer and is cast
  // back inside.
  if (fThing) fThing->EachVelocityTag([](int16_t tag, void* self) {
    auto* t = static_cast<TVectorTracker*>(self);
    t->AddToSnapshots(t->fThing, tag);
  }, this);
}

void TVectorTracker::PrepareChange() {
  // The records are queued before the base class prepares the change, and only for a command that
  // can be undone.
  if (fCanUndo) NoteChangedRecords();
  if (fThing) fThing->SetMark1(1);
  TMouseTracker::PrepareChange();
}

void TVectorTracker::AfterChange() {
  if (fThing) fThing->ClearMarks();
  TMouseTracker::AfterChange();
}

// Drawing the same arrow twice in XOR takes it off again, so pen size, colour and mode must be the
// same both times. The fore colour is saved and restored apart from the pen state.
void TVectorTracker::DrawXor() {
  if (!fThing) return;
  TPortVectorCanvas canvas;
  SKPenState pen;
  skGetPenState(&pen);
  SKColor fore;
  skGetForeColor(&fore);
  if (fVectorHandler) skPenSize(fVectorHandler->fVectorPenWidth, fVectorHandler->fVectorPenWidth);
  if (TVector* entry = fThing->GetVector(fVectorKind)) skRGBForeColor(&entry->fVectorColor);
  skPenMode(10);
  fThing->DrawVectorXor(&canvas, fVectorKind);
  skSetPenState(&pen);
  skRGBForeColor(&fore);
}

void TVectorTracker::TrackFeedback(SKLongPt anchor, SKLongPt previous, bool turnOn, bool moved) {
  // The base asks for no redraw because the point changed: the arrow is drawn in XOR instead.
  fRedrawWhenChanged = 0;
  TMouseTracker::TrackFeedback(anchor, previous, turnOn, moved);
  fRedrawWhenChanged = 1;
  if (fPointChanged && fThing) DrawXor();
  // The coordinate displays show the dragged arrow in world units, not the mouse's offset.
  ExtVector arrow{0, 0};
  if (turnOn && fWorldView && fThing && fThing->GetVectorArrow(fVectorKind, &arrow)) fWorldView->MouseAt(arrow);
}

// ArrowToValue writes its answer over its input, so from then on arrow holds the velocity and no
// longer the drawn offset. Callers must have checked fThing and fVectorHandler first.
void TVectorTracker::SetFromArrow(ExtVector arrow) {
  fVectorHandler->ArrowToValue(fVectorKind, arrow, &arrow);
  fThing->SetVectorFromArrow(fVectorKind, arrow);
  fThing->BroadcastToLinks(1);
}

void TVectorTracker::HoldPainting() {
  if (fPaintHeld) return;
  fPaintHeld = 1;
  gPaintEnabled = 0;
}

void TVectorTracker::RestorePainting() {
  // Both the release and the destructor come here. The flag lets only the first act, and a tracker
  // that never held painting does not switch it on.
  if (!fPaintHeld) return;
  fPaintHeld = 0;
  gPaintEnabled = 1;
  // The windows did not repaint during the hold, so the whole world is drawn afresh.
  if (fWorld) fWorld->InvalidateAll();
}

// ---- TNewVelocityTracker ----

void TNewVelocityTracker::INewVelocityTracker(TUIWorld* world, TVectorMass* thing, int16_t kind,
                                              TGlobalVectorHandler* handler) {
  IVectorTracker(kNewVelocityCommand, world, thing, kind, handler);
}

TCommand* TNewVelocityTracker::TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) {
  TCommand* result = TVectorTracker::TrackPhase(phase, mouse, moved);
  if (!fThing || !fVectorHandler) return result;
  if (phase == 0) {
    HoldPainting();
    fAnchor = fStartPoint;
    fThing->ShowVector(fVectorKind, 1, 1, 0);
  } else if (phase == 1) {
    // Nothing is set until the drag has begun. With the body at (2, 1) and the point at (5, 5) the
    // arrow is (3, 4).
    if (!fWaitingToBegin && fPointChanged) SetFromArrow({fNext.x - fStartPoint.x, fNext.y - fStartPoint.y});
  } else if (phase == 2) {
    fThing->ClearMarks();
    ExtVector v{fNext.x - fStartPoint.x, fNext.y - fStartPoint.y};
    // No offset: the vector shown for the drag goes again.
    if (v.x == 0 && v.y == 0) fThing->ShowVector(fVectorKind, 0, 1, 0);
    fThing->BroadcastToLinks(1);
    // Painting returns after the vector has been kept or dropped and the links told, so the
    // repaint shows the final state.
    RestorePainting();
  }
  return result;
}

// ---- TVectorHeadTracker ----

void TVectorHeadTracker::IVectorHeadTracker(TUIWorld* world, TVectorMass* thing, int16_t kind,
                                            TGlobalVectorHandler* handler, int16_t mode) {
  IVectorTracker(kVectorHeadCommand, world, thing, kind, handler);
  // The base initialiser has already failed for a null thing, so none reaches this line.
  TVector* entry = thing->GetVector(kind);
  if (!entry) RaiseFailure(kMemFullErr, 0);
  if (!entry->GetScaledVelocity(kind, &fStartArrow)) RaiseFailure(kNoVectorClass, 0);
  fDragMode = mode;
}

void TVectorHeadTracker::ConstrainPoint(const ExtVector& anchor, const ExtVector& previous, ExtVector* point) {
  TVectorTracker::ConstrainPoint(anchor, previous, point);
  // The point stays on the line of the component being dragged.
  if (fDragMode == 0) point->y = fStartPoint.y;
  if (fDragMode == 1) point->x = fStartPoint.x;
}

TCommand* TVectorHeadTracker::TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) {
  TCommand* result = TVectorTracker::TrackPhase(phase, mouse, moved);
  if (!fThing || !fVectorHandler) return result;
  if (phase == 0) {
    HoldPainting();
    DrawXor();
  } else if (phase == 1) {
    if (!fWaitingToBegin && fPointChanged) {
      // The component not being dragged keeps its value from the press. With fStartArrow (3, 4),
      // the body at (2, 1) and the point at (7, 1), mode 0 gives (5, 4).
      ExtVector v = fStartArrow;
      if (fDragMode != 1) v.x = fNext.x - fStartPoint.x;
      if (fDragMode != 0) v.y = fNext.y - fStartPoint.y;
      SetFromArrow(v);
    }
  } else if (phase == 2) {
    RestorePainting();
    fThing->ClearMarks();
  }
  return result;
}

// ---- the maker bodies call ----

namespace {

TCommand* MakeVectorDrag(void*, TLink* world, TDrawLink* thing, int16_t kind, int16_t part, const TrackerPress& press) {
  auto* ui = dynamic_cast<TUIWorld*>(world);
  auto* body = dynamic_cast<TVectorMass*>(thing);
  if (!ui || !body) return nullptr;
  // A null handler is not tested here; IVectorTracker raises a failure for it.
  TGlobalVectorHandler* handler = body->fVectorHandler;
  if (part == 1)
    return MakeTracker<TNewVelocityTracker>([&](TNewVelocityTracker* t) {
      t->INewVelocityTracker(ui, body, kind, handler);
      t->TakePress(press);
    });
  // Part 2 gives mode 2, both components; part 3 gives mode 0, x only; the remaining parts give
  // mode 1, y only.
  const int16_t mode = part == 2 ? 2 : part == 3 ? 0 : 1;
  return MakeTracker<TVectorHeadTracker>([&](TVectorHeadTracker* t) {
    t->IVectorHeadTracker(ui, body, kind, handler, mode);
    t->TakePress(press);
  });
}

}  // namespace

void InstallVectorTrackerMaker() { WorldTrackerMakers().vectorDrag = MakeVectorDrag; }
