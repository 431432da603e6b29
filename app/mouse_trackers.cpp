/*
 * Turns a mouse press into a world change that runs live and is kept or dropped at the release.
 * ITracker sets the state up and InitTrackerFromTarget then takes the press. TrackConstrain
 * computes the snapped fNext and fPointChanged, TrackFeedback shows them, and TrackMouse drives
 * the phases and reopens TrackConstrain for another run. TrackerBeginOnce prepares the change and
 * takes its before-snapshot. Subclasses hook into TrackPhase, BeforeChange and AfterChange: point
 * trackers bring in objects from a reader, creation begins at the press, and the feedback tracker
 * draws a band and posts another command.
 */
#include "app/mouse_trackers.h"

#include <algorithm>
#include <utility>

#include "app/application.h"
#include "app/view.h"
#include "platform/window.h"
#include "toolbox/extended.h"
#include "toolbox/failure.h"
#include "toolbox/port.h"
#include "toolbox/shapes.h"
#include "toolbox/tagreader.h"
#include "toolbox/utilities.h"
#include "toolbox/worldstream.h"
#include "world/drawlink.h"
#include "world/handlerlink.h"
#include "world/world.h"

using namespace plat;

// ---- TMouseTracker ----

TrackingWorld* TMouseTracker::Tracking() const { return dynamic_cast<TrackingWorld*>(fTarget); }

void TMouseTracker::ITracker(int16_t number, TLink* target, int16_t canUndo, int16_t mode) {
  fWorldView = nullptr;
  fConstrainResult = 0;
  fTrackState = 0;
  fWaitingToBegin = 1;
  fShowsCursor = 1;
  fCursorId = kTrackingCursor;
  fStartTick = 0;
  fTrackMode = mode;
  fHoldDelay = 0;
  IWorldChangeCommand(number, nullptr, target, canUndo);
  // Tracking() casts fTarget, so the base takes the target first. A target that is no
  // TrackingWorld leaves fWorldView null, and the later steps then skip their work on the view.
  if (TrackingWorld* world = Tracking()) fWorldView = world->TrackingViewOf();
  if (fWorldView) {
    fView = fWorldView->TrackingHandler();
    fWorldView->GridTransforms(&fToGridTransform, &fFromGridTransform);
  }
  fTracksMouse = fView ? 1 : 0;
  fNoScroll = 1;
  fConstrainsMouse = 1;
  fNeedsRedraw = fRedrawWhenMoved = fRedrawWhenChanged = fRedrawnOnce = 0;
  fFirstConstrain = 1;
  fConstrainedThisStep = 0;
  fGridStep = 1;
  fCommandKey = fShiftKey = fOptionKey = 0;
  fButtonReleased = 0;
}

// The target's mode decides: mode 0 holds the press until the mouse moves (delay 32767, state
// 2), mode 1 tracks at once (delay 0, state 1), mode 2 holds until the mouse moves or 20 ticks
// pass (delay 20, state 2). The tracker takes the target's mode as its own, which is what
// UpdateTrackState reads.
void TMouseTracker::InitTrackerFromTarget(SKLongPt point, int32_t tick, int16_t keys) {
  int16_t mode = Tracking() ? Tracking()->TrackMode() : fTrackMode;
  // A mode outside 0 to 2 becomes 1, which also keeps the index into kHoldDelays in range.
  if (mode < 0 || mode > 2) mode = 1;
  fTrackMode = mode;
  fHoldDelay = kHoldDelays[mode];
  fTrackState = mode == 1 ? 1 : 2;
  fCommandKey = (keys & MK_CONTROL) ? 1 : 0;
  fShiftKey = (keys & MK_SHIFT) ? 1 : 0;
  // Control stands for both keys; no separate option key is read.
  fOptionKey = fCommandKey;
  fMousePoint = point;
  fStartTick = tick;
}

bool TMouseTracker::ButtonReleased() { return fButtonReleased || TCommand::ButtonReleased(); }

void TMouseTracker::SnapToGrid(ExtVector* point) {
  // Snapping happens in grid coordinates, because the grid's axes and origin can differ from the
  // world's. Without a tracking world the step is 0 and the point is not snapped.
  Extended step = Tracking() ? Tracking()->TrackGridStep() : 0;
  ExtVector grid;
  TransformPoint(fToGridTransform, *point, &grid);
  ExtSnapToMultiple(&grid.x, step);
  ExtSnapToMultiple(&grid.y, step);
  TransformPoint(fFromGridTransform, grid, point);
}

void TMouseTracker::ConstrainPoint(const ExtVector&, const ExtVector&, ExtVector* point) { SnapToGrid(point); }

void TMouseTracker::TrackConstrain(SKLongPt, SKLongPt, SKLongPt& next) {
  // The constraint runs once until the flag is cleared, by TrackMouse or by a click in
  // TCreateTracker.
  if (fConstrainedThisStep || !fWorldView) return;
  fConstrainedThisStep = 1;
  if (fFirstConstrain) {
    ExtVector w = fWorldView->ViewToWorld(next);
    SnapToGrid(&w);
    // The first point becomes anchor, previous and next at once, so later steps have something to
    // measure from. No scrolling happens on this step.
    fAnchor = fPrevious = fNext = w;
    fWorldView->SetTrackStart(w, next);
    fFirstConstrain = 0;
  } else if (fNoScroll) {
    fConstrainResult = 0;
  } else {
    // Scrolling comes before the extent is read, so the pin uses the view as scrolled. The
    // negative inset widens the extent: 0 to 300 becomes -16 to 316, and a mouse at 400 is pulled
    // back to that edge.
    fConstrainResult = fWorldView->AutoScroll(next) ? 1 : 0;
    fNeedsRedraw = fNeedsRedraw || fConstrainResult;
    SKLongRect extent = fWorldView->TrackExtent();
    skInsetVRect(&extent, -kPinMargin, -kPinMargin);
    SKLongPoint p{next.h, next.v};
    skPinVPt(&extent, &p);
    next = {p.h, p.v};
  }
  ExtVector w = fWorldView->ViewToWorld(next);
  ConstrainPoint(fAnchor, fPrevious, &w);
  // The old fNext is saved before it is replaced. When the point has not moved, fPrevious and
  // fNext end up equal.
  ExtVector last = fNext;
  fPointChanged = (w.x != fNext.x || w.y != fNext.y) ? 1 : 0;
  if (fPointChanged) fNext = w;
  fPrevious = last;
  if (fGridStep > 1) {
    // Rounds down to a multiple of the step for negative values too: with step 4, 10 becomes 8 and
    // -3 becomes -4. Plain truncation would send -3 to 0 and make the cell around zero twice as
    // wide.
    auto down = [this](int32_t v) { return v >= 0 ? v - v % fGridStep : v - (fGridStep + v % fGridStep) % fGridStep; };
    next = {down(next.h), down(next.v)};
  }
}

void TMouseTracker::TrackFeedback(SKLongPt, SKLongPt previous, bool turnOn, bool moved) {
  if (!turnOn || !fWorldView) return;
  // A request left by a scroll in TrackConstrain is kept here and joined by the move and change
  // requests.
  fNeedsRedraw = fNeedsRedraw || (fRedrawWhenMoved && moved) || (fRedrawWhenChanged && fPointChanged);
  fWorldView->MouseAt(fNext);
  fWorldView->ShowTracked(fNext, previous);
  if (fNeedsRedraw) {
    // The first request only sets the flag and redraws nothing.
    if (!fRedrawnOnce)
      fRedrawnOnce = 1;
    else
      RedrawView();
    fNeedsRedraw = 0;
  }
}

void TMouseTracker::RedrawView() {
  if (fWorldView) fWorldView->RedrawNow();
}

bool TMouseTracker::ModifierState(int16_t phase, uint8_t* mask, int16_t* flag) {
  if (phase != 1) return false;
  *mask = 12;
  *flag = 1;
  return true;
}

TCommand* TMouseTracker::TrackPhase(int16_t, SKLongPt&, bool) { return this; }

void TMouseTracker::TrackerBeginOnce() {
  // fPrepared keeps a later call from taking the snapshot of a world already changed. BeforeChange
  // follows the snapshot because subclasses bring their objects in there.
  if (!fPrepared) {
    PrepareChange();
    WriteBeforeSnapshot();
    BeforeChange();
    fPrepared = 1;
  }
  UpdateTrackState();
}

void TMouseTracker::UpdateTrackState() {
  auto start = [this] {
    fTrackState = 1;
    if (fWorldView) {
      fWorldView->SetTrackState(1);
      if (fShowsCursor) fWorldView->ShowTrackingCursor(fCursorId);
    }
  };
  // While the press waits, time alone can start tracking: in mode 2 a press at tick 1000 starts at
  // tick 1020. Mode 0 returns here and needs a move.
  if (fWaitingToBegin) {
    if ((fTrackMode != 1 && fTrackMode != 2) || fTrackState == 1) return;
    if (skTickCount() - fStartTick >= fHoldDelay) start();
  } else if (fTrackState == 0 && fTrackMode == 2) {
    if (fHoldDelay != 0) {
      fTrackState = 2;
      if (fWorldView) fWorldView->SetTrackState(2);
    } else {
      start();
    }
  }
}

TCommand* TMouseTracker::TrackMouse(int16_t phase, SKLongPt, SKLongPt, SKLongPt& next, bool moved) {
  fConstrainedThisStep = 0;
  if (phase == 0) {
    fPointChanged = 1;
    if (fWorldView) {
      fWorldView->SetTrackState(fTrackState);
      // In mode 2 the cursor waits until UpdateTrackState ends the hold.
      if (fTrackMode != 2 && fShowsCursor) fWorldView->ShowTrackingCursor(fCursorId);
    }
  }
  if (phase == 1 && fWaitingToBegin) {
    // The first move ends the waiting for good and begins the change; a still mouse only lets the
    // hold time run.
    fWaitingToBegin = moved ? 0 : 1;
    if (moved)
      TrackerBeginOnce();
    else
      UpdateTrackState();
  }
  uint8_t mask = 0;
  int16_t flag = 0;
  if (ModifierState(phase, &mask, &flag) && fWorldView) fWorldView->ShowInfoKind(mask, flag);
  ViewTracking& v = ViewTrackingServices();
  // The view is focused before TrackPhase, since overrides draw in it.
  if (fView && v.focus) v.focus(fView);
  TCommand* result = TrackPhase(phase, next, moved);
  if (phase == 2) {
    if (TrackingWorld* world = Tracking()) world->EndTracking();
    if (fWorldView) {
      fWorldView->TrackingEnded();
      fWorldView->SetTrackState(0);
    }
    // A change that never began changed nothing and keeps nothing for undo.
    if (result == this && fCausesChange && !fPrepared) return nullptr;
  }
  return result;
}

// ---- TPointTracker ----

TPointTracker::~TPointTracker() {
  AbandonChange();  // while the objects it reads back are still there
  if (fObjects) {
    fObjects->FreeRootLink();  // objects read but never handed to the world
    delete std::exchange(fObjects, nullptr);
  }
}

void TPointTracker::IPointTracker(int16_t number, TLink* target, int16_t canUndo, int16_t mode,
                                  TTagReader* objects) {
  ITracker(number, target, canUndo, mode);
  fObjects = objects;
  fCausesChange = 1;
  fNotifyWorld = 1;
}

int32_t TPointTracker::TrackedObjects() const {
  return fObjects && fObjects->RootLink() ? fObjects->RootLink()->CountLinks() : 0;
}

void TPointTracker::PrepareChange() {
  if (fNotifyWorld && Tracking()) Tracking()->BeforeTracking();
  TMouseTracker::PrepareChange();
}

void TPointTracker::BeforeChange() {
  if (fObjects && fObjects->RootLink()) {
    TStreamObject* root = fObjects->RootLink();
    // List positions count from 1. An entry that is no TLink goes into neither snapshot, and
    // either writer may be absent.
    for (int32_t i = 1, n = root->CountLinks(); i <= n; ++i) {
      auto* object = dynamic_cast<TLink*>(root->LinkAt(i));
      if (!object) continue;
      if (fBeforeWriter) fBeforeWriter->QueueObject(1, object);
      if (fAfterWriter) fAfterWriter->QueueObject(0, object);
    }
    fObjects->FinishRead();
  }
  TMouseTracker::BeforeChange();
}

void TPointTracker::AfterChange() {
  if (fObjects && fObjects->RootLink()) {
    TStreamObject* root = fObjects->RootLink();
    // The ids go into the names before the inherited AfterChange, so that step meets the finished
    // names.
    for (int32_t i = 1, n = root->CountLinks(); i <= n; ++i)
      if (auto* named = dynamic_cast<TNamedLink*>(root->LinkAt(i))) named->InsertIDIntoName();
  }
  TMouseTracker::AfterChange();
}

// The reader must last through the inherited DoIt, because AfterChange still walks its objects.
// Afterwards fObjects is null, so the destructor frees none of them and TrackedObjects answers 0.
void TPointTracker::DoIt() {
  TMouseTracker::DoIt();
  // The objects belong to the world now; the reader lets go of them.
  if (fObjects) delete std::exchange(fObjects, nullptr);
}

void TPointTracker::UndoIt() {
  TMouseTracker::UndoIt();
  // The restored objects can lie anywhere in the world, so all of it is redrawn.
  if (TWorld* world = TargetWorld()) world->InvalidateAll();
}

void TPointTracker::RedoIt() {
  TMouseTracker::RedoIt();
  if (TWorld* world = TargetWorld()) world->InvalidateAll();
}

// ---- TDragTracker ----

void TDragTracker::IDragTracker(int16_t number, TLink* world, int16_t canUndo, Handle block, int16_t kind) {
  // Mode 0 and the null reader are only starting values: InitTrackerFromTarget takes the target's
  // own mode, and the reader is set just below.
  IPointTracker(number, world, canUndo, 0, nullptr);
  // The block or resource is read into the world's reach; the objects join it at BeforeChange.
  fObjects = block ? ReadWorldFromHandle(block, kind, world, nullptr, nullptr)
                   : ReadWorldResource(number, world, nullptr, nullptr);
  if (!fObjects) RaiseFailure(kMemFullErr, 0);
}

namespace {
template <class Test>
void EachTracked(TTagReader* reader, Test test, LinkRoutine routine, void* data) {
  if (!reader || !reader->RootLink()) return;
  TStreamObject* root = reader->RootLink();
  // The count is taken once, so the routine must not remove objects from the list while it runs.
  for (int32_t i = 1, n = root->CountLinks(); i <= n; ++i)
    if (auto* object = dynamic_cast<TDrawLink*>(root->LinkAt(i)); object && test(object)) routine(object, data);
}
}  // namespace

void TDragTracker::EachTrackedGadget(LinkRoutine routine, void* data) {
  EachTracked(fObjects, [](TDrawLink* o) { return o->IsGadget(); }, routine, data);
}

void TDragTracker::EachTrackedSimObject(LinkRoutine routine, void* data) {
  // Bodies, points and constraints: what the engine simulates.
  EachTracked(fObjects, [](TDrawLink* o) { return o->IsThing(); }, routine, data);
}

void TDragTracker::AfterChange() {
  // FollowDrag goes first, so the inherited steps work on the world after it has followed the
  // drag.
  if (Tracking()) Tracking()->FollowDrag();
  TPointTracker::AfterChange();
}

// ---- TCreateTracker ----

bool TCreateTracker::ICreateTracker(int16_t number, TLink* target, int16_t changeRedraw, int16_t moveRedraw,
                                    TTagReader* objects, TLink* prototype) {
  IPointTracker(number, target, 1, 1, objects);
  fPrototype = prototype;
  fCursorId = kCreationCursor;
  fRedrawWhenChanged = changeRedraw;
  fRedrawWhenMoved = moveRedraw;
  fClickClick = 0;
  // Set in advance, so the first redraw request in TrackFeedback already redraws.
  fRedrawnOnce = 1;
  fNoScroll = changeRedraw ? 0 : 1;
  return !changeRedraw;
}

void TCreateTracker::FinishOnce() {
  // Both the end phase and AfterChange come here; the flag lets EndCreation run only once.
  if (fFinished) return;
  fFinished = 1;
  if (Tracking()) Tracking()->EndCreation(fPrototype);
}

bool TCreateTracker::ButtonReleased() {
  if (fButtonReleased) return true;
  // Between clicks the button is up, so in click-by-click mode its state cannot tell that the
  // creation has ended.
  if (!fClickClick) return TMouseTracker::ButtonReleased();
  // A double click or a key ends click-by-click creation. They are taken here, at the top of
  // the loop's round, before the loop hands the round's other events on.
  MSG m;
  if (gApplication && (PollForEvent(gApplication, kSelectDoubleClick, &m) || PollForEvent(gApplication, kSelectKeys, &m)))
    fButtonReleased = 1;
  return fButtonReleased != 0;
}

namespace {
// Kept outside the tracker, because the second press can arrive after the tracker is gone.
bool gCreationEndedByPress = false;
}  // namespace

void NoteCreationEndedByPress() { gCreationEndedByPress = true; }

bool TakeEndingDoubleClick(plat::UINT message) {
  if (message != plat::WM_LBUTTONDOWN && message != plat::WM_LBUTTONDBLCLK) return false;
  // Either kind of left press uses up the note, so a second double-click message in a row answers
  // false. Other messages leave the note in place.
  const bool ending = std::exchange(gCreationEndedByPress, false);
  return ending && message == plat::WM_LBUTTONDBLCLK;
}

TCommand* TCreateTracker::TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) {
  TCommand* result = TPointTracker::TrackPhase(phase, mouse, moved);
  if (phase == 0) {
    // A creation changes the world from the press on, so it begins here without waiting for a
    // move.
    TrackerBeginOnce();
  } else if (phase == 1 && fClickClick && gApplication) {
    MSG m;
    if (PollForEvent(gApplication, kSelectButtonDown, &m)) {
      // The casts keep the sign: a low word of 0xFFF6 is -10, a point left of the window's origin.
      SKLongPt p{int16_t(LOWORD(uint32_t(m.lParam))), int16_t(HIWORD(uint32_t(m.lParam)))};
      // This round's constraint may already have run for the mouse position; clearing the flag
      // lets it run again for the clicked point.
      fConstrainedThisStep = 0;
      TrackConstrain(mouse, mouse, p);
      // A click on the first point closes the object (and the double click it may begin ends
      // with it).
      if (fNext.x == fAnchor.x && fNext.y == fAnchor.y) {
        fButtonReleased = 1;
        NoteCreationEndedByPress();
      } else {
        TrackFeedback(mouse, p, true, true);
        if (AcceptPoint(fNext)) fPrevious = fNext;
      }
      // The loop goes on from the clicked point instead of the position it passed in.
      mouse = p;
    }
  } else if (phase == 2) {
    FinishOnce();
  }
  return result;
}

void TCreateTracker::DoChange() {
  auto* prototype = dynamic_cast<TDrawLink*>(fPrototype);
  // A rejected result ends silently; the rollback of the change takes the new objects out.
  if (prototype && !prototype->IsValid()) RaiseFailure(kCancelled, 0);
  TPointTracker::DoChange();
}

void TCreateTracker::AfterChange() {
  FinishOnce();
  TPointTracker::AfterChange();
}

// ---- TFeedbackTracker ----

TFeedbackTracker::~TFeedbackTracker() {
  if (fCommandToPost) fCommandToPost->Free();
}

void TFeedbackTracker::IFeedbackTracker(int16_t number, TLink* target) {
  fCommandToPost = nullptr;
  ITracker(number, target, 0, 1);
  // The band itself changes nothing, so TrackMouse returns this tracker at the end even when the
  // mouse never moved. The posted command makes the real change.
  fCausesChange = 0;
  fNoScroll = 0;
}

void DrawInvertedFrame(TEventHandler* view, SKLongPt a, SKLongPt b) {
  // Equal points draw nothing, so a band that starts at the anchor needs no erasing.
  if (a == b) return;
  // The corners are sorted, so a drag in any direction works: (50, 10) and (20, 40) give 20 to 50
  // across and 10 to 40 down.
  SKLongRect band{std::min(a.h, b.h), std::min(a.v, b.v), std::max(a.h, b.h), std::max(a.v, b.v)};
  SKRect r;
  if (auto* v = dynamic_cast<TView*>(view))
    r = v->VRectToFocusedRect(band);
  else
    skVRectToRect(&band, &r);
  skNormalizeRect(&r);
  // The pen is saved and put back, or later drawing would go on inverting.
  SKPenState saved;
  skGetPenState(&saved);
  skPenNormal();
  skPenMode(R2_NOT);
  skFrameRect(&r);
  skSetPenState(&saved);
}

void TFeedbackTracker::DrawFeedbackFrame(SKLongPt a, SKLongPt b) { DrawInvertedFrame(fView, a, b); }

TCommand* TFeedbackTracker::TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) {
  TCommand* result = TMouseTracker::TrackPhase(phase, mouse, moved);
  if (!fWorldView) return result;
  if (fConstrainResult || phase == 0) {
    // The view scrolled (or tracking begins): the band starts again at the anchor.
    fStart = fEnd = fWorldView->WorldToView(fAnchor);
    DrawFeedbackFrame(fStart, fEnd);
  }
  // With the anchor at (10, 10) and no scrolling, moves to (30, 30) and (40, 40) draw the first
  // band, invert it away and draw the second; the release inverts that one too.
  if (phase != 2 && moved) {
    SKLongPt p = fWorldView->WorldToView(fNext);
    if (!fPreviousScrolled) DrawFeedbackFrame(fStart, fEnd);  // erases the last band
    DrawFeedbackFrame(fStart, p);
    fEnd = p;
  } else if (phase == 2 && !fPreviousScrolled) {
    DrawFeedbackFrame(fStart, fEnd);  // nothing of the band stays behind
  }
  fPreviousScrolled = fConstrainResult;
  return result;
}

// The exchange clears the field before posting, so the destructor cannot free a command that was
// handed over.
void TFeedbackTracker::DoChange() { PostToApplication(std::exchange(fCommandToPost, nullptr)); }
