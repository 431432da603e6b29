// The world window's editing trackers: creating bodies, points and anchors with the tools, the
// click that selects, the marquee, dragging the selection or one object, rotating the selection
// about a centre, and dragging a body's corner handle. Each is an undoable world change that
// begins when the mouse first moves (the drag trackers also after a press held 15 ticks); one
// that changed nothing keeps nothing for undo.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "app/mouse_trackers.h"
#include "toolbox/failure.h"
#include "world/drawlink.h"

class TUIWorld;
class TMainWorldView;
class TShapeMass;
class TPoint;
class TAnchor;
class TThing;
class TShapeSizeFeedback;
class TNewAgeElectronicPaperText;
class TGadget;
class TPolygon;

// Command numbers of the trackers.
constexpr int16_t kSelectCommand = 2004;
constexpr int16_t kMoveCommandNumber = 2002;
constexpr int16_t kRotateCommand = 2003;
constexpr int16_t kHandleCommand = 2001;
// A press held this many ticks starts a move even without movement.
constexpr int32_t kMoveHoldTicks = 15;
constexpr int16_t kMoveCursor = 1013;
// The text areas and the text tool's placing.
constexpr int16_t kTextBoxCursor = 1014;

// Sizes a newly created rectangle or oval body between the press and the mouse. The body joins
// the world at the press when the tracker tracks itself; otherwise its size feedback takes the
// drag and the body joins when this tracker is performed afterwards.
class TShapeCreateTracker : public TCreateTracker {
 public:
  ~TShapeCreateTracker() override;
  void IShapeCreateTracker(int16_t number, TUIWorld* world, TTagReader* objects, TShapeMass* newObject);
  // The size feedback takes over the press (it posts this tracker when it ends); null when
  // there is none.
  TCommand* HandOver(SKLongPt point, int32_t tick, int16_t keys);
  TCommand* TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) override;
  void DoChange() override;

  TShapeMass* fNewObject = nullptr;
  TShapeSizeFeedback* fFeedback = nullptr;
  TransformRecord fToLocal = kIdentityTransform, fToWorld = kIdentityTransform;
};

// The rubber band of a body's creation: the body's own outline between the press and the
// mouse; at the release the body takes the size (a click gives the default size).
class TShapeSizeFeedback : public TFeedbackTracker {
 public:
  void IShapeSizeFeedback(int16_t number, TUIWorld* world, TShapeMass* newObject);
  TCommand* TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) override;
  // The grid snap, then a square-only body keeps to a square of the smaller extent.
  void ConstrainPoint(const ExtVector& anchor, const ExtVector& previous, ExtVector* point) override;
  // Draws (and, drawn again, erases) the body's band between the two view points.
  void DrawBand(SKLongPt a, SKLongPt b);

  TShapeMass* fNewObject = nullptr;
  TShapeCreateTracker* fParent = nullptr;
  SKLongPt fBandStart, fBandEnd;
  int16_t fBandShown = 0;
};

// Places a new point at the press on the body under it (the ground when there is none).
class TPointCreateTracker : public TCreateTracker {
 public:
  SK_CLASS(444, TCreateTracker)
  void IPointCreateTracker(int16_t number, TUIWorld* world, TTagReader* objects, TPoint* point);
  void PrepareChange() override;
  TCommand* TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) override;
  void PlacePoint(const ExtVector& at);

  TPoint* fPoint = nullptr;
  TThing* fBody = nullptr;
};

// An anchor fixes its body to the background. One placed on the ground leaves again and keeps
// nothing for undo; one placed on a body that is anchored already leaves again and takes the
// other anchor with it, so that the body is free once more, as one undoable change.
class TAnchorCreateTracker : public TPointCreateTracker {
 public:
  SK_CLASS(446, TPointCreateTracker)
  // The anchor the body under the press has already: it goes into the before-snapshot whole.
  void PrepareChange() override;
  void DoChange() override;
  // The new anchor of an anchored body is freed once the snapshots are written.
  void DoIt() override;

  TAnchor* fDisplaced = nullptr;
  int16_t fDropped = 0;  // the new anchor left the world with the old one
};

// Places a new text box at the press (its first line where the user pressed); a drag sets its
// width (at least 100 pixels). Editing the box begins as soon as it is placed; placing it keeps
// the recorded run.
class TTextBoxCreateTracker : public TCreateTracker {
 public:
  void ITextBoxCreateTracker(int16_t number, TUIWorld* world, TTagReader* objects, TNewAgeElectronicPaperText* box);
  TCommand* TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) override;
  // The tracker draws its own outline.
  void TrackFeedback(SKLongPt, SKLongPt, bool, bool) override {}
  void AfterChange() override;

  TNewAgeElectronicPaperText* fNewObject = nullptr;
  SKLongPt fBoxAnchor, fBoxPrevious;
};

// A click on an object: selects it, toggles it with Shift, keeps the selection to be dragged.
class TLinkDragTracker : public TMouseTracker {
 public:
  SK_CLASS(493, TMouseTracker)
  virtual void ILinkDragTracker(int16_t number, TUIWorld* world, int16_t canUndo, int16_t mode);
  virtual void SetObject(TDrawLink* object);
  // Takes the press (the point, its tick, the keys and the click count), then selects.
  virtual void SetUpFromEvent(SKLongPt point, int32_t tick, int16_t keys, int16_t clicks);
  virtual void SelectOnMouseDown();
  // Whether the release leaves a change to perform; a plain click leaves none.
  virtual bool ChangedSomething() { return false; }
  bool NeedsRunStopped() override { return false; }
  TCommand* TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) override;

  TDrawLink* fObject = nullptr;
  TUIWorld* fWorld = nullptr;
  int16_t fDoubleClick = 0;
  // Cleared in player mode: a double click there opens no dialog.
  int16_t fOpensDialog = 1;
};

// The base of the drag trackers: a press held 15 ticks begins the change without movement; a
// drag that moved nothing is discarded at the release. Things move in world units, gadgets in
// window pixels; the points moved on their own join the body they are dropped on.
class TLinkMoveTracker : public TLinkDragTracker {
 public:
  SK_CLASS(494, TLinkDragTracker)
  virtual void ILinkMoveTracker(int16_t number, TUIWorld* world);
  // The things and the gadgets that will move: things are queued whole in both snapshots,
  // gadgets with the record of their place (QueueGadget).
  virtual std::vector<TThing*> MovingThings();
  virtual std::vector<TGadget*> MovingGadgets();
  virtual void QueueGadget(TGadget* gadget);
  virtual void SavePoses();
  // Highlights the moving things; what they highlight in turn moves with them (the points of a
  // moved constraint, every point of a locked joint, the other points of a slot whose base
  // point moves). The highlights go again when the move ends.
  void AddThingsMovingWith();
  void ClearHighlights();
  // One step once the change has begun: the snapped world point changed, the mouse moved in
  // the view (fViewPrevious to fViewNow).
  virtual void MoveStep(bool pointChanged, bool mouseMoved) = 0;
  // Every moving gadget follows the mouse by the pixels it moved since the previous step.
  void MoveGadgetsWithMouse();
  void BeginChange();
  void PrepareChange() override;
  void AfterChange() override;
  bool NeedsRunStopped() override { return true; }
  bool ChangedSomething() override { return fMoved != 0; }
  TCommand* TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) override;
  void MarkMoved() { fMoved = 1; }

  int16_t fMoved = 0;
  int16_t fBegan = 0;
  // Set: dragging things out of the view scrolls it after them (a rotation and a gadget's
  // resize do not move anything towards the mouse).
  int16_t fScrollsView = 1;
  std::vector<TThing*> fThings;
  std::vector<ExtTriple> fPoses;
  std::vector<TGadget*> fGadgets;
  // The mouse in the view: at the press, at the previous step and now.
  SKLongPt fViewAnchor{0, 0}, fViewPrevious{0, 0}, fViewNow{0, 0};
};

// The trackers that keep the poses of the selected things at the start.
struct TPoseMoveTracker {
  SK_CLASS_IDS(495, TLinkMoveTracker)
};

// Drags the selected things: each lands at its pose at the press plus the snapped distance of
// the mouse from the press, so they move in whole grid steps without drift.
class TMoveSelectionTracker : public TLinkMoveTracker {
 public:
  SK_CLASS(496, TPoseMoveTracker)
  virtual void IMoveTracker(TUIWorld* world);
  void MoveStep(bool pointChanged, bool mouseMoved) override;
};

// Drags one object to the mouse point (a point alone on its body).
class TMoveObjectTracker : public TLinkMoveTracker {
 public:
  SK_CLASS(497, TPoseMoveTracker)
  virtual void IMoveTracker(TUIWorld* world);
  virtual void SetTarget(TDrawLink* object);
  std::vector<TThing*> MovingThings() override;
  std::vector<TGadget*> MovingGadgets() override;
  void MoveStep(bool pointChanged, bool mouseMoved) override;
  TDrawLink* fMovedObject = nullptr;
};

// Rotates the selected things about a centre (the object pressed, else the origin), by the
// angle between the press and the mouse seen from the centre, rounded to the angle step.
class TRotateTracker : public TLinkMoveTracker {
 public:
  SK_CLASS(498, TPoseMoveTracker)
  virtual void IMoveTracker(TUIWorld* world);
  virtual void SetTarget(TDrawLink* object);
  std::vector<TGadget*> MovingGadgets() override { return {}; }
  void MoveStep(bool pointChanged, bool mouseMoved) override;
  TCommand* TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) override;

  ExtVector fCentre{0, 0};
  Extended fAngle = 0;
};

// The box selection: the objects inside the box are selected (toggled with Shift).
class TMarqueeTracker : public TFeedbackTracker {
 public:
  SK_CLASS(492, TMouseTracker)
  virtual void IMarqueeTracker(TUIWorld* world);
  void SetUpFromEvent(SKLongPt point, int32_t tick, int16_t keys);
  bool NeedsRunStopped() override { return false; }
  TCommand* TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) override;

  TUIWorld* fWorld = nullptr;
  std::vector<TDrawLink*> fInRect, fPrevInRect;
};

// Drags a corner handle of a gadget: the gadget is resized by the pixels the mouse moved from
// the press, the opposite corner kept. Resizing a gadget keeps the recorded run.
class TGadgetHandleTracker : public TLinkMoveTracker {
 public:
  SK_CLASS(499, TLinkMoveTracker)
  virtual void IGadgetHandleTracker(TUIWorld* world, TGadget* gadget, int16_t handle);
  std::vector<TThing*> MovingThings() override { return {}; }
  std::vector<TGadget*> MovingGadgets() override;
  // A resize changes the gadget's size and place: the records of both are queued.
  void QueueGadget(TGadget* gadget) override;
  void MoveStep(bool pointChanged, bool mouseMoved) override;

  TGadget* fGadget = nullptr;
  int16_t fHandle = 0;  // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
  SKPoint fStartSize = 0;
};

// Drags a handle point of an object: the object is saved whole in both snapshots and nothing
// else moves with it; the movement itself is the subclasses' (a body's corner here, a
// constraint's end point with the constraints).
class TPointDragTracker : public TLinkMoveTracker {
 public:
  SK_CLASS(500, TLinkMoveTracker)
  virtual void IPointDragTracker(TUIWorld* world, TDrawLink* object, int16_t handle);
  std::vector<TThing*> MovingThings() override;
  std::vector<TGadget*> MovingGadgets() override { return {}; }
  void MoveStep(bool, bool) override {}

  int16_t fHandle = 0;
};

// Drags a corner of a rectangle or oval body: the opposite corner stays where it is and the
// body spans the two in its own rotated frame.
class TShapeResizeTracker : public TPointDragTracker {
 public:
  SK_CLASS(513, TPointDragTracker)
  virtual void IShapeHandleTracker(TUIWorld* world, TShapeMass* shape, int16_t handle);
  void MoveStep(bool pointChanged, bool mouseMoved) override;
  TCommand* TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) override;

  TShapeMass* fShape = nullptr;
  ExtVector fFixedCorner{0, 0};
  TransformRecord fToLocal = kIdentityTransform, fToWorld = kIdentityTransform;
};

// Builds a polygon click by click: every click adds a vertex, a rubber-band vertex follows the
// mouse; the end drops the rubber band and centres the polygon on its centroid. Fewer than
// three vertices undo the creation; an outline that crosses itself is reported.
class TPolygonCreateTracker : public TCreateTracker {
 public:
  void IPolygonCreateTracker(int16_t number, TUIWorld* world, TTagReader* objects, TPolygon* polygon);
  TCommand* TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) override;
  // A click's vertex; a click on the last fixed vertex adds none.
  bool AcceptPoint(const ExtVector& point) override;
  void DoChange() override;

  TPolygon* fPolygon = nullptr;
};

// Scales a polygon by a corner handle about the opposite corner of its box; undo and redo
// restore the vertices through the vertex table's record 1701.
class TPolygonResizeTracker : public TLinkMoveTracker {
 public:
  SK_CLASS(513, TPointDragTracker)
  // -108 when the polygon is missing.
  virtual void IPolygonResizeTracker(TUIWorld* world, TPolygon* polygon, int16_t handle);
  std::vector<TThing*> MovingThings() override;
  void PrepareChange() override;
  std::vector<TGadget*> MovingGadgets() override { return {}; }
  void MoveStep(bool pointChanged, bool mouseMoved) override;
  TCommand* TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) override;

  TPolygon* fPolygon = nullptr;
  int16_t fHandle = 0;
  ExtVector fAnchorCorner{0, 0}, fHandleCorner{0, 0};
};

// Installs the makers through which the world's objects make these trackers.
void InstallWorldTrackerMakers();

// A new tracker of the class set up by `setup`: memory full (-108) when it cannot be made, and
// freed again when its set-up fails.
template <class T, class Setup>
T* MakeTracker(Setup setup) {
  auto* tracker = new (std::nothrow) T;
  if (!tracker) RaiseFailure(kMemFullErr, 0);
  OnFailure([&] { setup(tracker); }, [&](const Failure&) { tracker->Free(); });
  return tracker;
}
