// Mouse trackers: undoable world changes that follow the mouse while the button is held. The
// tracking loop calls TrackConstrain, TrackFeedback and TrackMouse in steps (phase 0 begin,
// 1 continue, 2 end); the tracker turns each mouse point into a world point snapped to the
// world's grid, lets the tracked objects follow live, and keeps the snapshots that make the
// change undoable. The change and its before-snapshot begin only when the mouse first moves.
#pragma once

#include <cstdint>

#include "app/world_change.h"
#include "toolbox/drawing_types.h"
#include "toolbox/ext_geometry.h"

class TTagReader;

// What a tracker asks of the world view it tracks in. Points are in the view's coordinates,
// as the tracking loop hands them.
class TrackingView {
 public:
  virtual ~TrackingView() = default;
  // The view as the tracking loop knows it: capture, focus and containment.
  virtual TEventHandler* TrackingHandler() = 0;
  virtual ExtVector ViewToWorld(SKLongPt point) = 0;
  virtual SKLongPt WorldToView(const ExtVector& point) = 0;
  // Between world and grid coordinates: the grid's axes and origin as the view draws them.
  virtual void GridTransforms(TransformRecord* worldToGrid, TransformRecord* gridToWorld) = 0;
  // The part of the view the mouse is tracked in.
  virtual SKLongRect TrackExtent() = 0;
  // Scrolls when the point lies outside the view; answers whether it did.
  virtual bool AutoScroll(SKLongPt point) = 0;
  // 0 not tracking, 1 tracking, 2 held (waiting for the hold delay).
  virtual void SetTrackState(int16_t state) = 0;
  virtual void SetTrackStart(const ExtVector& world, SKLongPt mouse) = 0;
  // The mouse's world position, and the tracked point with the mouse, for the live displays.
  virtual void MouseAt(const ExtVector& world) = 0;
  virtual void ShowTracked(const ExtVector& world, SKLongPt mouse) = 0;
  virtual void ShowInfoKind(uint8_t mask, int16_t flag) = 0;
  virtual void ShowTrackingCursor(int16_t cursorId) = 0;
  virtual void TrackingEnded() = 0;
  virtual void RedrawNow() = 0;
};

// What a tracker asks of its target world.
class TrackingWorld {
 public:
  virtual ~TrackingWorld() = default;
  virtual TrackingView* TrackingViewOf() = 0;
  // The grid step in grid units; 0 does not snap.
  virtual Extended TrackGridStep() = 0;
  // 0: only a move starts tracking; 1: tracking starts at the press; 2: also a press held still
  // for 20 ticks.
  virtual int16_t TrackMode() = 0;
  virtual void EndTracking() = 0;
  virtual void EndCreation(TLink* prototype) = 0;
  virtual void BeforeTracking() = 0;
  virtual void FollowDrag() = 0;
};

// Ticks a held press waits before tracking starts, by the target's mode.
constexpr int32_t kHoldDelays[3] = {32767, 0, 20};
constexpr int16_t kTrackingCursor = 1020;
constexpr int16_t kCreationCursor = 1012;
// The margin beyond the view's edges into which a tracked point is pinned, in pixels.
constexpr int32_t kPinMargin = 16;

class TMouseTracker : public TWorldChangeCommand {
 public:
  SK_CLASS(410, TWorldChangeCommand)
  // A tracker freed after its change began, without performing it, leaves the world as before.
  ~TMouseTracker() override { AbandonChange(); }

  // The world change (no view), the target's tracking view and its grid transforms.
  virtual void ITracker(int16_t number, TLink* target, int16_t canUndo, int16_t mode);
  // Takes the press: the hold delay and the state from the target's mode, the modifier keys,
  // the point and the tick of the press.
  virtual void InitTrackerFromTarget(SKLongPt point, int32_t tick, int16_t keys);

  bool ButtonReleased() override;
  void TrackConstrain(SKLongPt anchor, SKLongPt previous, SKLongPt& next) override;
  void TrackFeedback(SKLongPt anchor, SKLongPt previous, bool turnOn, bool moved) override;
  TCommand* TrackMouse(int16_t phase, SKLongPt anchor, SKLongPt previous, SKLongPt& next, bool moved) override;

  // The change, its before-snapshot and BeforeChange the first time; the track state always.
  void TrackerBeginOnce();
  virtual void ConstrainPoint(const ExtVector& anchor, const ExtVector& previous, ExtVector* point);
  // The tracker that goes on tracking (this one).
  virtual TCommand* TrackPhase(int16_t phase, SKLongPt& mouse, bool moved);
  // Phase 1 shows the modifier state (mask 12, flag 1).
  virtual bool ModifierState(int16_t phase, uint8_t* mask, int16_t* flag);
  virtual void RedrawView();
  // The point through the grid: each grid coordinate to its nearest multiple of the step.
  void SnapToGrid(ExtVector* point);
  void UpdateTrackState();
  TrackingWorld* Tracking() const;

  int16_t fTrackState = 0;
  int16_t fTrackMode = 0;
  int32_t fHoldDelay = 0;
  int32_t fStartTick = 0;
  int16_t fShowsCursor = 1;
  int16_t fCursorId = kTrackingCursor;
  int16_t fWaitingToBegin = 1;
  int16_t fNeedsRedraw = 0;
  int16_t fRedrawWhenMoved = 0;
  int16_t fRedrawWhenChanged = 0;
  int16_t fRedrawnOnce = 0;
  int16_t fButtonReleased = 0;
  int16_t fPointChanged = 0;
  ExtVector fAnchor{0, 0}, fPrevious{0, 0}, fNext{0, 0};
  int16_t fGridStep = 1;  // pixel step of the mouse point; 1 none
  TrackingView* fWorldView = nullptr;
  TransformRecord fToGridTransform = kIdentityTransform;
  TransformRecord fFromGridTransform = kIdentityTransform;
  int16_t fCommandKey = 0, fShiftKey = 0, fOptionKey = 0;
  int16_t fConstrainResult = 0;
  int16_t fConstrainedThisStep = 0;
  int16_t fFirstConstrain = 1;
  // Set: the view does not scroll while the mouse is tracked.
  int16_t fNoScroll = 1;
};

// Tracks a set of objects, read by a tag reader it owns.
class TPointTracker : public TMouseTracker {
 public:
  SK_CLASS(411, TMouseTracker)
  ~TPointTracker() override;
  virtual void IPointTracker(int16_t number, TLink* target, int16_t canUndo, int16_t mode, TTagReader* objects);
  int32_t TrackedObjects() const;

  void PrepareChange() override;
  // The tracked objects are made by the change: Undo unlinks them, Redo makes them again.
  void BeforeChange() override;
  void AfterChange() override;
  void DoIt() override;
  void UndoIt() override;
  void RedoIt() override;

  TTagReader* fObjects = nullptr;
  int16_t fNotifyWorld = 1;
};

// Drags objects read from a block of record data, or from the world resource of its number.
class TDragTracker : public TPointTracker {
 public:
  SK_CLASS(412, TPointTracker)
  // -108 when no reader results.
  virtual void IDragTracker(int16_t number, TLink* world, int16_t canUndo, Handle block, int16_t kind);
  void EachTrackedGadget(LinkRoutine routine, void* data);
  void EachTrackedSimObject(LinkRoutine routine, void* data);
  void AfterChange() override;
};

// Creates an object from a prototype, by a drag or, in click-click mode, point after point.
class TCreateTracker : public TPointTracker {
 public:
  SK_CLASS(413, TPointTracker)
  // Answers whether the view stays put during the creation (not changeRedraw).
  virtual bool ICreateTracker(int16_t number, TLink* target, int16_t changeRedraw, int16_t moveRedraw,
                              TTagReader* objects, TLink* prototype);
  virtual void StartHook() {}
  virtual bool AcceptPoint(const ExtVector&) { return true; }
  void FinishOnce();

  bool ButtonReleased() override;
  TCommand* TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) override;
  void DoChange() override;
  void AfterChange() override;

  TLink* fPrototype = nullptr;
  int16_t fFinished = 0;
  int16_t fClickClick = 0;
};

// A click that ends a click-by-click creation can be the first press of a double click: the
// second press (a double-click message) then belongs to that click and starts nothing.
// TakeEndingDoubleClick answers whether a double-click press is such a one; any other press
// forgets the ended creation.
void NoteCreationEndedByPress();
bool TakeEndingDoubleClick(plat::UINT message);

// Inverts the frame between the two view points in the view (drawn again, it is erased).
void DrawInvertedFrame(TEventHandler* view, SKLongPt a, SKLongPt b);

// Draws a rubber-band frame while the mouse is dragged and posts its command at the end.
class TFeedbackTracker : public TMouseTracker {
 public:
  SK_CLASS(353, TMouseTracker)
  ~TFeedbackTracker() override;
  virtual void IFeedbackTracker(int16_t number, TLink* target);
  // Inverts the frame of the two points, so that drawing it again erases it.
  void DrawFeedbackFrame(SKLongPt a, SKLongPt b);

  TCommand* TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) override;
  void DoChange() override;

  TCommand* fCommandToPost = nullptr;  // owned until posted
  SKLongPt fStart, fEnd;
  int16_t fPreviousScrolled = 0;
};
