/*
 * Turns mouse presses in the world window into commands that create, move, turn, resize or select
 * objects. The maker functions at the end check the classes of what they are given, build the
 * fitting tracker and are registered in a table of function pointers. A tracker is driven through
 * TrackPhase: phase 0 at the press, phase 1 while the mouse is followed, phase 2 at the end.
 * Creation trackers shape or place the new object in these phases and finish in DoChange. The move
 * trackers begin their change late: PrepareChange collects what moves, queues its records and
 * saves the start poses, and MoveStep then works from that state.
 */
#include "worldview/trackers.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "app/view.h"
#include "platform/gdi.h"
#include "toolbox/failure.h"
#include "toolbox/port.h"
#include "toolbox/tagreader.h"
#include "toolbox/tagwriter.h"
#include "toolbox/utilities.h"
#include "world/gadget.h"
#include "world/body_points.h"
#include "run/textbox.h"
#include "world/polygon.h"
#include "world/shape_masses.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"
#include "worldview/cnstr_trackers.h"
#include "worldview/vector_settings.h"
#include "worldview/vector_trackers.h"

namespace {

// The comparison is exact, with no tolerance. Callers use it to catch a mouse point that lies on
// the anchor, the fixed corner or the centre, where no size or direction can be derived.
bool SamePoint(const ExtVector& a, const ExtVector& b) { return a.x == b.x && a.y == b.y; }

// The frame at a point with the world's axes turned by the angle, and its inverse.
void FrameAt(const ExtVector& origin, Extended angle, TransformRecord* toWorld, TransformRecord* toLocal) {
  // The third member of the pose is the angle. The inverse is computed from the transform just
  // built, so the pair always describes the same frame.
  TransformFromPose(ExtTriple{origin.x, origin.y, angle}, toWorld);
  TransformInvert(*toWorld, toLocal);
}

// A view point in the coordinates of the focused port.
SKPoint FocusedPoint(TEventHandler* view, SKLongPt p) {
  // The view converts rectangles, so the point travels as a rectangle one pixel wide and high:
  // (40, 25) becomes 40, 25, 41, 26, and only the left top corner of the result is used.
  SKLongRect one{p.h, p.v, p.h + 1, p.v + 1};
  SKRect r;
  if (auto* v = dynamic_cast<TView*>(view))
    r = v->VRectToFocusedRect(one);
  else
    skVRectToRect(&one, &r);
  return MakeSKPoint(r.left, r.top);
}

void Redraw(TUIWorld* world) {
  if (world) world->InvalidateAll();
}

// Queues in both snapshots every record the object's report names.
template <class Report>
void QueueReported(TWorldChangeCommand* command, TLink* object, Report report) {
  // The reporting routine takes a plain function and a data pointer, so the lambda cannot capture.
  // The command and the object reach it through this local struct, which means the report has to
  // make its calls before it returns.
  struct Queue {
    TWorldChangeCommand* command;
    TLink* object;
  } queue{command, object};
  report([](int16_t tag, void* data) {
    auto* q = static_cast<Queue*>(data);
    q->command->RecordTag(q->object, tag);
  }, &queue);
}

}  // namespace

// ---- TShapeCreateTracker ----

TShapeCreateTracker::~TShapeCreateTracker() {
  // The pointer is still set only when HandOver was not called; after a hand-over the feedback is
  // no longer this tracker's to free. The two links back are cleared first so that the feedback
  // holds no pointer to a tracker that is being destroyed.
  if (fFeedback) {
    fFeedback->fParent = nullptr;
    fFeedback->fCommandToPost = nullptr;
    fFeedback->Free();
  }
}

void TShapeCreateTracker::IShapeCreateTracker(int16_t number, TUIWorld* world, TTagReader* objects,
                                              TShapeMass* newObject) {
  // The feedback first: until the creation tracker is set up the reader stays the caller's.
  auto* feedback = new (std::nothrow) TShapeSizeFeedback;
  if (!feedback) RaiseFailure(kMemFullErr, 0);
  // No member holds the feedback yet, so a failure in its setup has to free it here; the
  // destructor would not find it.
  OnFailure([&] { feedback->IShapeSizeFeedback(number, world, newObject); },
            [&](const Failure&) { feedback->Free(); });
  ICreateTracker(number, world, 1, 0, objects, newObject);
  fNewObject = newObject;
  fFeedback = feedback;
  fFeedback->fParent = this;
}

// Works once: the exchange clears fFeedback, so the destructor will not free the feedback and a
// second call returns null. From here the feedback follows the mouse from the given press, and
// this tracker stops tracking for itself.
TCommand* TShapeCreateTracker::HandOver(SKLongPt point, int32_t tick, int16_t keys) {
  if (!fFeedback) return nullptr;
  TShapeSizeFeedback* feedback = std::exchange(fFeedback, nullptr);
  feedback->InitTrackerFromTarget(point, tick, keys);
  feedback->fCommandToPost = this;  // the feedback posts this tracker, which makes the body
  fTracksMouse = 0;
  return feedback;
}

// Phase 0 builds an unturned frame at the press, and phase 1 resizes the body in it whenever the
// point changes. Points equal to the anchor are skipped, since they would span an empty box. If
// the mouse ends on the anchor, the press counts as a plain click and the body gets its default
// size there with angle 0.
TCommand* TShapeCreateTracker::TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) {
  TCommand* result = TCreateTracker::TrackPhase(phase, mouse, moved);
  if (!fNewObject) return result;
  auto* world = dynamic_cast<TUIWorld*>(fTarget);
  if (phase == 0) {
    FrameAt(fAnchor, 0, &fToWorld, &fToLocal);
  } else if (phase == 1 && fPointChanged && !SamePoint(fNext, fAnchor)) {
    fNewObject->Resize(fAnchor, fNext, fToLocal, fToWorld);
    Redraw(world);
  } else if (phase == 2) {
    if (SamePoint(fNext, fAnchor)) {
      fNewObject->SetDefaultSizeFor(world);
      fNewObject->SetWorldPose(ExtTriple{fAnchor.x, fAnchor.y, 0});
    }
    Redraw(world);
  }
  return result;
}

// The base class makes its part of the change first; the points are attached after it but still
// inside DoChange, so they belong to the same change as the new body.
void TShapeCreateTracker::DoChange() {
  TCreateTracker::DoChange();
  if (auto* world = dynamic_cast<TUIWorld*>(fTarget)) {
    world->AttachGroundPoints(fNewObject);
    Redraw(world);
  }
}

// ---- TShapeSizeFeedback ----

void TShapeSizeFeedback::IShapeSizeFeedback(int16_t number, TUIWorld* world, TShapeMass* newObject) {
  IFeedbackTracker(number, world);
  fNewObject = newObject;
  fCursorId = kCreationCursor;
}

// For a square body the longer of the two distances is cut to the shorter one and keeps its own
// sign. With the anchor at (0, 0), the point (3, -5) becomes (3, -3). A drag exactly along one
// axis has a shorter distance of 0 and so collapses onto the anchor.
void TShapeSizeFeedback::ConstrainPoint(const ExtVector& anchor, const ExtVector& previous, ExtVector* point) {
  TFeedbackTracker::ConstrainPoint(anchor, previous, point);
  if (!fNewObject || fNewObject->fSquare != 1) return;
  Extended dx = point->x - anchor.x, dy = point->y - anchor.y;
  auto withSign = [](Extended magnitude, Extended of) { return of < 0 ? -magnitude : magnitude; };
  if (std::fabs(dx) <= std::fabs(dy))
    point->y = anchor.y + withSign(std::fabs(dx), dy);
  else
    point->x = anchor.x + withSign(std::fabs(dy), dx);
}

// R2_NOT inverts the pixels under the pen, so drawing the same band twice restores the picture.
// TrackPhase relies on this to erase. The pen state is put back afterwards, otherwise later
// drawing in the port would invert as well.
void TShapeSizeFeedback::DrawBand(SKLongPt a, SKLongPt b) {
  if (!fNewObject) return;
  SKPenState saved;
  skGetPenState(&saved);
  skPenNormal();
  skPenMode(plat::R2_NOT);
  fNewObject->DrawResizeFeedback(FocusedPoint(fView, a), FocusedPoint(fView, b));
  skSetPenState(&saved);
}

TCommand* TShapeSizeFeedback::TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) {
  // The band is the body's own; the plain frame of the base is not drawn.
  TCommand* result = TMouseTracker::TrackPhase(phase, mouse, moved);
  if (!fWorldView) return result;
  if (phase == 0) {
    // No band is on the screen yet. With fBandShown at 0 the first move draws without erasing; an
    // erase at this point would leave a band behind.
    fBandStart = fBandEnd = fWorldView->WorldToView(fAnchor);
    fBandShown = 0;
  } else if (phase == 1 && (moved || fPointChanged)) {
    // The old band must be inverted away with its old end point, before fBandEnd is overwritten.
    // In the other order the stale band would stay on the screen.
    if (fBandShown) DrawBand(fBandStart, fBandEnd);
    fBandEnd = fWorldView->WorldToView(fNext);
    DrawBand(fBandStart, fBandEnd);
    fBandShown = 1;
  } else if (phase == 2) {
    if (fBandShown) DrawBand(fBandStart, fBandEnd);
    fBandShown = 0;
    // During the drag only the band moved; the body itself gets its size here, once. A release on
    // the anchor gives the default size, any other point a resize in an unturned frame at the
    // anchor.
    if (fNewObject) {
      auto* world = dynamic_cast<TUIWorld*>(fTarget);
      if (SamePoint(fNext, fAnchor)) {
        fNewObject->SetDefaultSizeFor(world);
        fNewObject->SetWorldPose(ExtTriple{fAnchor.x, fAnchor.y, 0});
      } else {
        TransformRecord toWorld, toLocal;
        FrameAt(fAnchor, 0, &toWorld, &toLocal);
        fNewObject->Resize(fAnchor, fNext, toLocal, toWorld);
      }
    }
  }
  return result;
}

// ---- TPointCreateTracker ----

void TPointCreateTracker::IPointCreateTracker(int16_t number, TUIWorld* world, TTagReader* objects, TPoint* point) {
  ICreateTracker(number, world, 1, 0, objects, point);
  fPoint = point;
  // An anchor names its own cursor; any other point uses cursor 11.
  auto* anchor = dynamic_cast<TAnchor*>(point);
  fCursorId = anchor ? anchor->ToolCursor() : 11;
}

void TPointCreateTracker::PrepareChange() {
  // The body the point lands on: undo unlinks the point, which gives the body back its points
  // and, for an anchor, its freedom.
  auto* world = dynamic_cast<TUIWorld*>(fTarget);
  // A press that hits no body falls back to the world's zero mass, so fBody stays null only if
  // neither lookup yields a TThing. It is settled before the base class prepares the change, and
  // PlacePoint reads it later.
  fBody = nullptr;
  if (world && world->fMainView) fBody = dynamic_cast<TThing*>(world->fMainView->BodyAtWorldPoint(fAnchor));
  if (!fBody && world) fBody = dynamic_cast<TThing*>(world->GetZeroMass());
  TCreateTracker::PrepareChange();
}

// The pose is set before the link, so the point is already at its world position when it joins the
// body. The test on fMass avoids linking it a second time to a body it already belongs to.
void TPointCreateTracker::PlacePoint(const ExtVector& at) {
  if (!fPoint) return;
  fPoint->SetWorldPose(ExtTriple{at.x, at.y, 0});
  if (fBody && fPoint->fMass != fBody) TLink::LinkAdd(fPoint, fBody);
  Redraw(dynamic_cast<TUIWorld*>(fTarget));
}

// The point is put down at the press; this method does not shift it when the mouse moves on.
TCommand* TPointCreateTracker::TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) {
  TCommand* result = TCreateTracker::TrackPhase(phase, mouse, moved);
  if (phase == 0) PlacePoint(fAnchor);
  return result;
}

// Looks for an anchor the body already has, so that DoChange can take it away and both snapshots
// know of it. The search runs from the end of fPoints, passes over the new anchor itself and stops
// at the first other one.
void TAnchorCreateTracker::PrepareChange() {
  TPointCreateTracker::PrepareChange();
  fDisplaced = nullptr;
  auto* body = dynamic_cast<TMass*>(fBody);
  // A body with ID 0 is the ground. DoChange refuses an anchor there, so there is nothing to
  // displace.
  if (!body || body->fID == 0) return;
  for (auto it = body->fPoints.rbegin(); it != body->fPoints.rend() && !fDisplaced; ++it)
    if (auto* other = dynamic_cast<TAnchor*>(*it); other && other != fPoint) fDisplaced = other;
  if (!fDisplaced) return;
  // Undo gives the old anchor back whole; Redo takes it away again.
  if (fBeforeWriter) fBeforeWriter->QueueObject(0, fDisplaced);
  if (fAfterWriter) fAfterWriter->QueueObject(1, fDisplaced);
}

// Acts as a switch: an anchor put on a free body stays, while one put on a body that already has
// an anchor removes the old one and is taken off again itself, leaving the body with none.
// RaiseFailure does not return, so nothing after it runs for an anchor on the ground.
void TAnchorCreateTracker::DoChange() {
  TPointCreateTracker::DoChange();
  auto* anchor = dynamic_cast<TAnchor*>(fPoint);
  TMass* body = anchor ? anchor->fMass : nullptr;
  // An anchor on the ground does not stay: the change is taken back and ends quietly.
  if (!anchor || !body || body->fID == 0) RaiseFailure(kQuietCancelErr, 0);
  // The old anchor counts only if it is still on the body the new one landed on. Its pointer is
  // cleared as it is unlinked, so nothing here can use it afterwards.
  if (fDisplaced && fDisplaced->fMass == body) {
    std::exchange(fDisplaced, nullptr)->UnlinkAll();
    // The new anchor leaves the world too: the after-snapshot does not make it again, and it
    // is freed once the before-snapshot has named it.
    if (fAfterWriter) std::erase_if(fAfterWriter->fPending, [&](const TSnapshotWriter::Entry& e) { return e.object == anchor; });
    TLink::LinkRemove(anchor, body);
    // Tells DoIt to unlink the new anchor entirely; here it is only taken off the body, because
    // the change is still running.
    fDropped = 1;
  }
  Redraw(dynamic_cast<TUIWorld*>(fTarget));
}

// Finishes what DoChange marked with fDropped. The flag is read and cleared in one step, and
// fPoint is cleared before the unlinking, so running DoIt again does not let go of the same anchor
// twice.
void TAnchorCreateTracker::DoIt() {
  TPointCreateTracker::DoIt();
  // A change that failed was read back, which freed the new anchor already.
  if (!std::exchange(fDropped, int16_t(0)) || !fPoint) return;
  std::exchange(fPoint, nullptr)->UnlinkAll();
  Redraw(dynamic_cast<TUIWorld*>(fTarget));
}

// ---- TTextBoxCreateTracker ----

void TTextBoxCreateTracker::ITextBoxCreateTracker(int16_t number, TUIWorld* world, TTagReader* objects,
                                                  TNewAgeElectronicPaperText* box) {
  // The pointer is null while the base class sets up and is filled in only afterwards, so if that
  // setup fails the tracker holds no box.
  fNewObject = nullptr;
  ICreateTracker(number, world, 0, 0, objects, box);
  fResetsRecording = 0;
  fNewObject = box;
  fCursorId = kTextBoxCursor;
}

// The box is anchored a little left of and above the press so that the first line of text meets
// the mouse: a press at (50, 40) with an ascent of 9 anchors it at (46, 29). Moving the mouse
// changes the width; the frame drawn is that of the size the box really took.
TCommand* TTextBoxCreateTracker::TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) {
  TCommand* result = TCreateTracker::TrackPhase(phase, mouse, moved);
  if (!fNewObject) return result;
  if (phase == 0) {
    // The first line of text lies where the user pressed.
    fBoxAnchor = {mouse.h - 4, mouse.v - (fNewObject->fFontInfo.ascent + 2)};
    fBoxPrevious = fBoxAnchor;
    fNewObject->fPosition = MakeSKPoint(static_cast<int16_t>(fBoxAnchor.h), static_cast<int16_t>(fBoxAnchor.v));
    fNewObject->FitSize();
  } else if (phase == 1 && moved) {
    // The width never falls below 100 pixels: a mouse 60 to the right of the anchor gives 100, one
    // 180 to the right gives 180. The height is passed as 0, and the resulting fSize is read back
    // from the box below.
    int32_t width = std::max<int32_t>(mouse.h - fBoxAnchor.h, 100);
    SKPoint size = MakeSKPoint(static_cast<int16_t>(width), 0);
    fNewObject->ConstrainSize(&size);
    fNewObject->SetSize(size);
    SKLongPt next{fBoxAnchor.h + SKPointH(fNewObject->fSize), fBoxAnchor.v + SKPointV(fNewObject->fSize)};
    // Erasing and drawing come as a pair, so an unchanged size skips both. The old frame is
    // inverted away before the new one is drawn and remembered.
    if (!(next == fBoxPrevious)) {
      DrawInvertedFrame(fView, fBoxAnchor, fBoxPrevious);
      DrawInvertedFrame(fView, fBoxAnchor, next);
      fBoxPrevious = next;
    }
  } else if (phase == 2) {
    // One more inversion removes the frame that is still on the screen.
    DrawInvertedFrame(fView, fBoxAnchor, fBoxPrevious);
  }
  return result;
}

// Editing starts in the new box after the base class has finished its own work. Without a main
// view the box simply does not become the edit target.
void TTextBoxCreateTracker::AfterChange() {
  TCreateTracker::AfterChange();
  auto* world = dynamic_cast<TUIWorld*>(fTarget);
  if (world && world->fMainView && fNewObject)
    world->fMainView->SetEditTarget(fNewObject, static_cast<int32_t>(fNewObject->fPosition));
}

// ---- TLinkDragTracker ----

void TLinkDragTracker::ILinkDragTracker(int16_t number, TUIWorld* world, int16_t canUndo, int16_t mode) {
  // The cleared flags below are the state of a press that changes nothing. TLinkMoveTracker sets
  // fCausesChange only when a move really begins.
  ITracker(number, world, canUndo, mode);
  fWorld = world;
  fObject = nullptr;
  fDoubleClick = 0;
  fOpensDialog = 1;
  fCausesChange = 0;
  fResetsRecording = 0;
}

void TLinkDragTracker::SetObject(TDrawLink* object) { fObject = object; }

void TLinkDragTracker::SetUpFromEvent(SKLongPt point, int32_t tick, int16_t keys, int16_t clicks) {
  // Any count above 1 is taken as a double click, a triple click too. It is set before
  // SelectOnMouseDown, which reads it.
  fDoubleClick = clicks > 1 ? 1 : 0;
  InitTrackerFromTarget(point, tick, keys);
  // Only a movement starts the tracking; the move trackers also begin after a held press.
  fTrackMode = 0;
  fHoldDelay = kHoldDelays[0];
  fTrackState = 2;
  SelectOnMouseDown();
}

// Pressing an object that is already selected keeps the whole selection, so several objects can be
// dragged together; with Shift it is taken out, except on a double click. Pressing an unselected
// object replaces the selection, or adds to it with Shift. A press on nothing clears the selection
// unless Shift is down.
void TLinkDragTracker::SelectOnMouseDown() {
  if (!fWorld) return;
  if (fObject && fObject->IsSelected()) {
    if (fShiftKey && !fDoubleClick) fWorld->SetSelectedState(fObject, 0, 1);
    return;
  }
  if (!fShiftKey) fWorld->DeselectAll();
  if (fObject) fWorld->SetSelectedState(fObject, 1, 1);
}

TCommand* TLinkDragTracker::TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) {
  TCommand* result = TMouseTracker::TrackPhase(phase, mouse, moved);
  // The dialog opens at the press, with the object as the only selected one. Holding the Command
  // key or clearing fOpensDialog keeps it shut.
  if (phase == 0 && fDoubleClick && fObject && fOpensDialog && !fCommandKey && fWorld) {
    fWorld->DeselectAll();
    fWorld->SetSelectedState(fObject, 1, 1);
    fWorld->OpenObjectDialog(fObject);
  }
  // Nothing changed: the framework performs nothing and keeps nothing for undo.
  if (phase == 2 && !ChangedSomething()) return nullptr;
  return result;
}

// ---- TLinkMoveTracker ----

void TLinkMoveTracker::ILinkMoveTracker(int16_t number, TUIWorld* world) {
  ILinkDragTracker(number, world, 1, 2);
  fBegan = fMoved = 0;
  fCursorId = kMoveCursor;
  fResetsRecording = 1;
}

std::vector<TThing*> TLinkMoveTracker::MovingThings() {
  std::vector<TThing*> things;
  if (!fWorld) return things;
  for (TDrawLink* o : fWorld->Selection())
    if (auto* thing = dynamic_cast<TThing*>(o); thing && o->IsThing()) things.push_back(thing);
  // A point whose body moves too goes with its body.
  std::erase_if(things, [&](TThing* t) {
    auto* point = dynamic_cast<TPoint*>(t);
    return point && point->fMass && std::find(things.begin(), things.end(), point->fMass) != things.end();
  });
  return things;
}

std::vector<TGadget*> TLinkMoveTracker::MovingGadgets() {
  std::vector<TGadget*> gadgets;
  if (!fWorld) return gadgets;
  for (TDrawLink* o : fWorld->Selection())
    if (auto* gadget = dynamic_cast<TGadget*>(o); gadget && o->IsGadget()) gadgets.push_back(gadget);
  return gadgets;
}

// A move changes where a gadget stands, so only its position records are queued.
// TGadgetHandleTracker overrides this to queue the shape records instead.
void TLinkMoveTracker::QueueGadget(TGadget* gadget) {
  QueueReported(this, gadget, [&](TagRoutine routine, void* data) { gadget->GetPositionTag(routine, data); });
}

// Moves by the difference between the last two mouse positions. These are whole pixels, so the
// steps add up without rounding: 3 and then 4 pixels give 7.
void TLinkMoveTracker::MoveGadgetsWithMouse() {
  int32_t dh = fViewNow.h - fViewPrevious.h, dv = fViewNow.v - fViewPrevious.v;
  if (dh == 0 && dv == 0) return;
  for (TGadget* gadget : fGadgets) {
    gadget->OffsetBy(static_cast<int16_t>(dh), static_cast<int16_t>(dv));
    MarkMoved();
  }
}

// Stores one pose per thing at the same index as in fThings. The MoveStep methods pair the two
// lists by index, so a change to fThings afterwards would need the poses saved again.
void TLinkMoveTracker::SavePoses() {
  fPoses.clear();
  for (TThing* t : fThings) {
    ExtTriple pose{0, 0, 0};
    t->GetWorldPose(&pose, 1);
    fPoses.push_back(pose);
  }
}

void TLinkMoveTracker::BeginChange() {
  TrackerBeginOnce();
  fWaitingToBegin = 0;
}

// The order matters. The list of things has to be complete, with everything that moves along,
// before records are queued and poses saved; a thing added later would move without being in the
// snapshots and without a start pose.
void TLinkMoveTracker::PrepareChange() {
  fBegan = 1;
  fCausesChange = 1;
  fThings = MovingThings();
  AddThingsMovingWith();
  fGadgets = MovingGadgets();
  for (TThing* t : fThings) RecordTag(t, -2);
  for (TGadget* g : fGadgets) QueueGadget(g);
  SavePoses();
  // Gadgets stand in the window, not in the simulated world: moving only them keeps the
  // recorded frames.
  fResetsRecording = fThings.empty() ? 0 : 1;
  // Things follow the mouse in world units, so the view scrolls after them when the mouse
  // leaves it; gadgets stand in the window and stay with the mouse.
  fNoScroll = fScrollsView && !fThings.empty() ? 0 : 1;
  TLinkDragTracker::PrepareChange();
}

// Finds what is carried along by means of marks: old marks are cleared, each moving thing sets its
// own, and the world's list is scanned for marked things not yet collected. Those are appended,
// behind the ones MovingThings returned, because TMoveObjectTracker takes the first entry as the
// dragged object.
void TLinkMoveTracker::AddThingsMovingWith() {
  if (!fWorld || !fWorld->fThings) return;
  ClearHighlights();
  // The loop runs over a copy, so it does not depend on fThings staying unchanged during the
  // calls.
  for (TThing* t : std::vector<TThing*>(fThings)) t->SetMarks(1, 0, 1);
  // ListAt counts from 1, so the loop includes fCount itself.
  for (int32_t i = 1; i <= fWorld->fThings->fCount; ++i) {
    auto* t = dynamic_cast<TThing*>(static_cast<TLink*>(ListAt(i, fWorld->fThings)));
    if (t && t->HasMark1() && std::find(fThings.begin(), fThings.end(), t) == fThings.end()) fThings.push_back(t);
  }
  // A point whose body moves too goes with its body.
  std::erase_if(fThings, [&](TThing* t) {
    auto* point = dynamic_cast<TPoint*>(t);
    return point && point->fMass && std::find(fThings.begin(), fThings.end(), point->fMass) != fThings.end();
  });
}

void TLinkMoveTracker::ClearHighlights() {
  if (fWorld) fWorld->ClearMarks();
}

void TLinkMoveTracker::AfterChange() {
  ClearHighlights();
  TLinkDragTracker::AfterChange();
  // A change that began but moved nothing is only redrawn; points are not dropped on new bodies
  // for it.
  if (!fBegan || !fWorld) return;
  // Inside the change, so that the after-snapshot holds the points on their new bodies.
  if (fMoved) {
    fWorld->DropDraggedPoints(fThings);
    fWorld->ObjectsEdited(0);
  }
  Redraw(fWorld);
}

// Keeps the mouse in view pixels beside the world points of the base class, because gadgets follow
// pixels and things follow world points. MoveStep is told separately which of the two changed.
TCommand* TLinkMoveTracker::TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) {
  TCommand* result = TLinkDragTracker::TrackPhase(phase, mouse, moved);
  // All three positions start equal, so the first pixel difference is measured from the press.
  if (phase == 0) fViewAnchor = fViewPrevious = fViewNow = mouse;
  if (phase == 1) {
    fViewPrevious = fViewNow;
    fViewNow = mouse;
    // A press held longer than kMoveHoldTicks begins the move even if the mouse has not left its
    // place.
    if (!fBegan && skTickCount() - fStartTick > kMoveHoldTicks) BeginChange();
    if (fBegan) MoveStep(fPointChanged != 0, fViewNow.h != fViewPrevious.h || fViewNow.v != fViewPrevious.v);
  }
  if (phase == 2 && !fMoved) ClearHighlights();  // nothing moved: no change ends the move
  return result;
}

// ---- TMoveSelectionTracker ----

void TMoveSelectionTracker::IMoveTracker(TUIWorld* world) { ILinkMoveTracker(kMoveCommandNumber, world); }

// Each thing is placed from its saved pose plus the whole way from the anchor, not from its last
// position. A start at (2, 3) with the anchor at (1, 1) and the mouse at (4, 1) always gives (5,
// 3), whatever steps lay between. The angle is kept.
void TMoveSelectionTracker::MoveStep(bool pointChanged, bool mouseMoved) {
  // Things follow the anchor exactly (no rounding drift); gadgets move on by pixels.
  if (pointChanged) {
    ExtVector delta{fNext.x - fAnchor.x, fNext.y - fAnchor.y};
    for (size_t i = 0; i < fThings.size() && i < fPoses.size(); ++i) {
      fThings[i]->SetWorldPose(ExtTriple{fPoses[i].x + delta.x, fPoses[i].y + delta.y, fPoses[i].third});
      MarkMoved();
    }
    Redraw(fWorld);
  }
  if (mouseMoved) MoveGadgetsWithMouse();
}

// ---- TMoveObjectTracker ----

void TMoveObjectTracker::IMoveTracker(TUIWorld* world) { ILinkMoveTracker(kMoveCommandNumber, world); }

void TMoveObjectTracker::SetTarget(TDrawLink* object) {
  fMovedObject = object;
  SetObject(object);
}

// The selection plays no part here: only the object given to SetTarget is moved, along with
// whatever AddThingsMovingWith finds.
std::vector<TThing*> TMoveObjectTracker::MovingThings() {
  if (auto* thing = dynamic_cast<TThing*>(fMovedObject)) return {thing};
  return {};
}

std::vector<TGadget*> TMoveObjectTracker::MovingGadgets() {
  auto* gadget = dynamic_cast<TGadget*>(fMovedObject);
  if (gadget && gadget->IsGadget()) return {gadget};
  return {};
}

// The first thing jumps to the mouse point itself, so its origin lies under the mouse wherever it
// was before. The others shift by the same way: if the first goes from (2, 2) to (5, 6), one that
// began at (1, 0) lands on (4, 4). Gadgets come first because the method returns early without
// things.
void TMoveObjectTracker::MoveStep(bool pointChanged, bool mouseMoved) {
  if (mouseMoved) MoveGadgetsWithMouse();
  if (!pointChanged || fThings.empty() || fPoses.empty()) return;
  fThings.front()->SetWorldPose(ExtTriple{fNext.x, fNext.y, fPoses.front().third});
  // What moves with it keeps its place relative to it.
  const ExtVector delta{fNext.x - fPoses.front().x, fNext.y - fPoses.front().y};
  for (size_t i = 1; i < fThings.size() && i < fPoses.size(); ++i)
    fThings[i]->SetWorldPose(ExtTriple{fPoses[i].x + delta.x, fPoses[i].y + delta.y, fPoses[i].third});
  MarkMoved();
  Redraw(fWorld);
}

// ---- TRotateTracker ----

void TRotateTracker::IMoveTracker(TUIWorld* world) {
  ILinkMoveTracker(kRotateCommand, world);
  // PrepareChange reads this and turns scrolling off, so the view does not move during a rotation.
  fScrollsView = 0;
  fAngle = 0;
}

// The turn is made about the origin of this object. For null or an object that is not a TThing the
// centre is the world's origin (0, 0).
void TRotateTracker::SetTarget(TDrawLink* object) {
  fCentre = {0, 0};
  if (auto* thing = dynamic_cast<TThing*>(object)) {
    ExtTriple pose{0, 0, 0};
    thing->GetWorldPose(&pose, 1);
    fCentre = {pose.x, pose.y};
  }
  SetObject(object);
}

TCommand* TRotateTracker::TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) {
  TCommand* result = TLinkMoveTracker::TrackPhase(phase, mouse, moved);
  if (phase == 2 && !fObject && !fBegan && !fShiftKey && fWorld) fWorld->DeselectAll();
  return result;
}

// The angle is the direction from the centre to the mouse minus the direction from the centre to
// the press. It is taken afresh from the start each time, so rounding does not build up. A mouse
// exactly on the centre has no direction and is skipped; a press there takes the first later point
// as its start.
void TRotateTracker::MoveStep(bool pointChanged, bool) {
  if (!pointChanged || SamePoint(fNext, fCentre)) return;
  if (SamePoint(fAnchor, fCentre)) {
    fAnchor = fNext;  // the rotation starts from here
    return;
  }
  Extended theta = VectorAngle({fNext.x - fCentre.x, fNext.y - fCentre.y}) -
                   VectorAngle({fAnchor.x - fCentre.x, fAnchor.y - fCentre.y});
  // With a snap step the angle goes to the nearest multiple: a step of 0.25 turns 0.6 into 0.5. A
  // step of 0 means no snapping and must not reach the division.
  if (Extended step = fWorld ? fWorld->AngleSnapStep() : 0; step != 0) theta = std::round(theta / step) * step;
  fAngle = theta;
  TransformRecord turn;
  TransformFromPose(ExtTriple{0, 0, theta}, &turn);
  // Each saved position is turned about the centre and each angle grows by theta. With the centre
  // at (1, 1) and a half turn, a thing at (3, 1) has the offset (2, 0), which becomes (-2, 0) and
  // puts it at (-1, 1). A thing on the centre only changes its angle.
  for (size_t i = 0; i < fThings.size() && i < fPoses.size(); ++i) {
    ExtTriple pose = fPoses[i];
    if (theta != 0 && (pose.x != fCentre.x || pose.y != fCentre.y)) {
      ExtVector offset{pose.x - fCentre.x, pose.y - fCentre.y}, turned;
      TransformPoint(turn, offset, &turned);
      pose.x = fCentre.x + turned.x;
      pose.y = fCentre.y + turned.y;
    }
    pose.third += theta;
    fThings[i]->SetWorldPose(pose);
    MarkMoved();
  }
  Redraw(fWorld);
}

// ---- TMarqueeTracker ----

void TMarqueeTracker::IMarqueeTracker(TUIWorld* world) {
  IFeedbackTracker(kSelectCommand, world);
  fWorld = world;
  fResetsRecording = 0;
}

void TMarqueeTracker::SetUpFromEvent(SKLongPt point, int32_t tick, int16_t keys) {
  InitTrackerFromTarget(point, tick, keys);
}

// Selects while the mouse moves, by comparing what lies in the box now with the selection or with
// the last step. Phase 2 returns null, so no command is left to perform or undo.
TCommand* TMarqueeTracker::TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) {
  TCommand* result = TFeedbackTracker::TrackPhase(phase, mouse, moved);
  if (phase == 2) return nullptr;  // selecting is no change of the world
  if (!fWorld || !fWorldView) return result;
  if (phase == 0) {
    if (!fShiftKey) fWorld->DeselectAll();
    fInRect.clear();
    fPrevInRect.clear();
    return result;
  }
  if (phase != 1 || !(moved || fPointChanged)) return result;
  // Both corners are converted from world points at each step, so the box still starts at the same
  // place in the world if the view has scrolled. Taking the minimum and maximum lets the user drag
  // in any direction.
  SKLongPt a = fWorldView->WorldToView(fAnchor), b = fWorldView->WorldToView(fNext);
  SKRect box{static_cast<int16_t>(std::min(a.h, b.h)), static_cast<int16_t>(std::min(a.v, b.v)),
             static_cast<int16_t>(std::max(a.h, b.h)), static_cast<int16_t>(std::max(a.v, b.v))};
  if (fWorld->fMainView) fWorld->fMainView->PrepareToDraw();
  fInRect.clear();
  for (TDrawLink* o : fWorld->SelectionCandidates())
    if (o->IsShown() && o->IsSelectable() && o->InRect(box)) fInRect.push_back(o);
  auto has = [](const std::vector<TDrawLink*>& list, TDrawLink* o) {
    return std::find(list.begin(), list.end(), o) != list.end();
  };
  // With Shift only objects that entered or left the box since the last step are toggled. One that
  // enters flips and one that leaves flips back, so shrinking the box restores its earlier state.
  // fPrevInRect has to be updated each time, or an object inside would flip at every step.
  if (fShiftKey) {
    for (TDrawLink* o : fInRect)
      if (!has(fPrevInRect, o)) fWorld->ToggleSelected(o, 1);
    for (TDrawLink* o : fPrevInRect)
      if (!has(fInRect, o)) fWorld->ToggleSelected(o, 1);
    fPrevInRect = fInRect;
  } else {
    // Without Shift the selection is made to match the box: what lies outside is dropped, what
    // lies inside is selected.
    for (TDrawLink* o : fWorld->Selection())
      if (!has(fInRect, o)) fWorld->SetSelectedState(o, 0, 1);
    for (TDrawLink* o : fInRect) fWorld->SetSelectedState(o, 1, 1);
  }
  return result;
}

// ---- TGadgetHandleTracker ----

void TGadgetHandleTracker::IGadgetHandleTracker(TUIWorld* world, TGadget* gadget, int16_t handle) {
  if (!gadget) RaiseFailure(kMemFullErr, 0);
  ILinkMoveTracker(kHandleCommand, world);
  fGadget = gadget;
  fHandle = handle;
  fStartSize = gadget->fSize;
  SetObject(gadget);
  fResetsRecording = 0;
  fCursorId = kTrackingCursor;
}

void TGadgetHandleTracker::QueueGadget(TGadget* gadget) {
  QueueReported(this, gadget, [&](TagRoutine routine, void* data) { gadget->GetShapeTag(routine, data); });
}

std::vector<TGadget*> TGadgetHandleTracker::MovingGadgets() {
  if (fGadget) return {fGadget};
  return {};
}

// The size is always taken from the size at the press. Handles 0 and 2 lie on the left and 0 and 1
// at the top, where moving outward is negative, so those signs are turned. From 80 by 20 with
// handle 0, a mouse moved by (-10, 5) gives 90 by 15.
void TGadgetHandleTracker::MoveStep(bool, bool mouseMoved) {
  if (!mouseMoved || !fGadget) return;
  // The pixels the mouse moved from the press, turned so that they grow the gadget away from
  // the kept corner.
  int32_t dh = fViewNow.h - fViewAnchor.h, dv = fViewNow.v - fViewAnchor.v;
  if (fHandle == 0 || fHandle == 2) dh = -dh;
  if (fHandle == 0 || fHandle == 1) dv = -dv;
  SKPoint size = MakeSKPoint(static_cast<int16_t>(SKPointH(fStartSize) + dh),
                             static_cast<int16_t>(SKPointV(fStartSize) + dv));
  // The area is redrawn before and after the change, so both the old and the new outline are
  // covered; after shrinking, the old edge would otherwise stay visible.
  fGadget->RedrawArea();
  fGadget->SetSizeFromHandle(size, fHandle);
  MarkMoved();
  fGadget->RedrawArea();
}

// ---- TPointDragTracker ----

void TPointDragTracker::IPointDragTracker(TUIWorld* world, TDrawLink* object, int16_t handle) {
  ILinkMoveTracker(kHandleCommand, world);
  fHandle = handle;
  fCursorId = kTrackingCursor;
  SetObject(object);
}

// Only the object whose handle was pressed is changed, even when others are selected too.
std::vector<TThing*> TPointDragTracker::MovingThings() {
  auto* thing = dynamic_cast<TThing*>(fObject);
  if (thing && fObject->IsThing()) return {thing};
  return {};
}

// ---- TShapeResizeTracker ----

void TShapeResizeTracker::IShapeHandleTracker(TUIWorld* world, TShapeMass* shape, int16_t handle) {
  if (!shape) RaiseFailure(kMemFullErr, 0);
  IPointDragTracker(world, shape, handle);
  fShape = shape;
  // The corner opposite the handle stays put (handles 0 to 3: left top, right top, left bottom,
  // right bottom of the body's box); another number fixes the body's own origin.
  const ExtRect& box = shape->fBox;
  ExtVector corner{0, 0};
  switch (handle) {
    case 0: corner = {box.right, box.bottom}; break;
    case 1: corner = {box.left, box.bottom}; break;
    case 2: corner = {box.right, box.top}; break;
    case 3: corner = {box.left, box.top}; break;
    default: break;
  }
  // The corner is kept in world coordinates, since the body's own coordinates shift as it is
  // resized.
  shape->LocalToWorldPoint(&corner);
  fFixedCorner = corner;
}

// The frame sits at the fixed corner and has the body's angle, so a turned body is resized along
// its own sides. It is built once, before the base class handles the press, and serves the whole
// drag.
TCommand* TShapeResizeTracker::TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) {
  if (phase == 0 && fShape) {
    FrameAt(fFixedCorner, fShape->GetAngle(), &fToWorld, &fToLocal);
  }
  return TLinkMoveTracker::TrackPhase(phase, mouse, moved);
}

// A mouse exactly on the fixed corner would span an empty box, so that step is skipped and the
// last size stays.
void TShapeResizeTracker::MoveStep(bool pointChanged, bool) {
  if (!pointChanged || !fShape || SamePoint(fNext, fFixedCorner)) return;
  fShape->Resize(fFixedCorner, fNext, fToLocal, fToWorld);
  MarkMoved();
  Redraw(fWorld);
}

// ---- TPolygonCreateTracker ----

void TPolygonCreateTracker::IPolygonCreateTracker(int16_t number, TUIWorld* world, TTagReader* objects,
                                                  TPolygon* polygon) {
  fPolygon = nullptr;
  ICreateTracker(number, world, 1, 0, objects, polygon);
  fClickClick = 1;
  fPolygon = polygon;
}

// The list holds the fixed corners followed by one vertex for the rubber band. With corner A and
// the band, a click at P moves the band to P and appends a new band there: A, P, P. If P equals
// the corner before the band, nothing is appended, so clicking twice on one spot adds no extra
// corner.
bool TPolygonCreateTracker::AcceptPoint(const ExtVector& point) {
  if (!fPolygon) return true;
  const int16_t n = fPolygon->CountVertices();
  // The rubber band (the last vertex, once there are two) lands on the clicked point: a click
  // taken ahead of the moves that led to it then leaves no corner where the band last was.
  if (n > 1) fPolygon->SetLastVertex(point);
  ExtVector lastFixed{0, 0};
  if (n > 1 && fPolygon->GetVertex(int16_t(n - 1), &lastFixed) && SamePoint(lastFixed, point)) return true;
  fPolygon->AppendVertex(point);
  return true;
}

// The band's changes come before the base class call and the first corner after it. At the end the
// last vertex is removed, because it is the band and not a clicked corner, and the outline is
// recentred before the base class handles phase 2.
TCommand* TPolygonCreateTracker::TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) {
  auto* world = dynamic_cast<TUIWorld*>(fTarget);
  if (fPolygon && phase == 1 && fPointChanged && fPolygon->CountVertices() > 1) {
    fPolygon->SetLastVertex(fNext);  // the rubber band follows the mouse
    Redraw(world);
  }
  if (fPolygon && phase == 2 && fPolygon->CountVertices() > 0) {
    fPolygon->RemoveLastVertex();
    fPolygon->Recentre();
    fPolygon->ShapeChanged(1);
    if (fPolygon->fBadOutline && world) world->HandleRunStatus(kBadOutlineCode, 0);
  }
  TCommand* result = TCreateTracker::TrackPhase(phase, mouse, moved);
  if (fPolygon && phase == 0) {
    if (world) world->MarkObject(fPolygon);
    // The first call sets the corner, the second the rubber band. The second appends even when
    // both points are equal, because the test for duplicates needs more than one vertex.
    AcceptPoint(fAnchor);
    AcceptPoint(fNext);
    Redraw(world);
  }
  return result;
}

void TPolygonCreateTracker::DoChange() {
  TCreateTracker::DoChange();
  if (auto* world = dynamic_cast<TUIWorld*>(fTarget)) {
    world->AttachGroundPoints(fPolygon);
    Redraw(world);
  }
}

// ---- TPolygonResizeTracker ----

void TPolygonResizeTracker::IPolygonResizeTracker(TUIWorld* world, TPolygon* polygon, int16_t handle) {
  if (!polygon) RaiseFailure(kMemFullErr, 0);
  ILinkMoveTracker(kHandleCommand, world);
  fPolygon = polygon;
  fHandle = handle;
  fCursorId = kTrackingCursor;
  SetObject(polygon);
  // Handles 0 to 3: left top, right top, left bottom, right bottom of the box; the opposite
  // corner stays put. Another number scales about the body's origin.
  const ExtRect& box = polygon->fBox;
  ExtVector corner{0, 0}, opposite{0, 0};
  switch (handle) {
    case 0: corner = {box.left, box.top}, opposite = {box.right, box.bottom}; break;
    case 1: corner = {box.right, box.top}, opposite = {box.left, box.bottom}; break;
    case 2: corner = {box.left, box.bottom}, opposite = {box.right, box.top}; break;
    case 3: corner = {box.right, box.bottom}, opposite = {box.left, box.top}; break;
    default: break;
  }
  // Both corners are converted while the box still has its size from before the drag. TrackPhase
  // hands them to BeginScale at the press.
  polygon->LocalToWorldPoint(&corner);
  polygon->LocalToWorldPoint(&opposite);
  fHandleCorner = corner;
  fAnchorCorner = opposite;
}

std::vector<TThing*> TPolygonResizeTracker::MovingThings() {
  if (fPolygon) return {fPolygon};
  return {};
}

void TPolygonResizeTracker::PrepareChange() {
  TLinkMoveTracker::PrepareChange();
  // The vertices live in the vertex table: its record goes into both snapshots.
  if (fPolygon && fPolygon->fVertexTable) AddToSnapshots(fPolygon->fVertexTable, kTableRecord);
}

// BeginScale comes before the base class call and EndScale after it, so each DragScale made from
// MoveStep falls between the two. They run even when the press ends without any movement.
TCommand* TPolygonResizeTracker::TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) {
  if (phase == 0 && fPolygon) fPolygon->BeginScale(fAnchorCorner, fHandleCorner);
  TCommand* result = TLinkMoveTracker::TrackPhase(phase, mouse, moved);
  if (phase == 2 && fPolygon) fPolygon->EndScale();
  return result;
}

void TPolygonResizeTracker::MoveStep(bool pointChanged, bool) {
  if (!pointChanged || !fPolygon) return;
  fPolygon->DragScale(fHandle, fAnchorCorner, fNext);
  MarkMoved();
  Redraw(fWorld);
}

// ---- the makers the objects call ----

namespace {

// A polygon is tested for first, because it is built click by click and needs its own tracker.
// Null is returned if the prototype or the world is of another class.
TCommand* MakeShapeCreate(int16_t tool, void*, TLink* world, TTagReader* reader, TDrawLink* prototype) {
  auto* shape = dynamic_cast<TShapeMass*>(prototype);
  auto* ui = dynamic_cast<TUIWorld*>(world);
  if (auto* polygon = dynamic_cast<TPolygon*>(prototype); polygon && ui)
    return MakeTracker<TPolygonCreateTracker>(
        [&](TPolygonCreateTracker* t) { t->IPolygonCreateTracker(tool, ui, reader, polygon); });
  if (!shape || !ui) return nullptr;
  return MakeTracker<TShapeCreateTracker>(
      [&](TShapeCreateTracker* t) { t->IShapeCreateTracker(tool, ui, reader, shape); });
}

// Both trackers are set up by the same method; the flag only chooses the class, and with it the
// handling of an anchor already on the body.
TCommand* MakePointCreate(int16_t tool, void*, TLink* world, TTagReader* reader, TDrawLink* point, int16_t anchor) {
  auto* p = dynamic_cast<TPoint*>(point);
  auto* ui = dynamic_cast<TUIWorld*>(world);
  if (!p || !ui) return nullptr;
  if (anchor)
    return MakeTracker<TAnchorCreateTracker>(
        [&](TAnchorCreateTracker* t) { t->IPointCreateTracker(tool, ui, reader, p); });
  return MakeTracker<TPointCreateTracker>([&](TPointCreateTracker* t) { t->IPointCreateTracker(tool, ui, reader, p); });
}

TCommand* MakeTextBoxCreate(int16_t tool, void*, TLink* world, TTagReader* reader, TDrawLink* box) {
  auto* b = dynamic_cast<TNewAgeElectronicPaperText*>(box);
  auto* ui = dynamic_cast<TUIWorld*>(world);
  if (!b || !ui) return nullptr;
  return MakeTracker<TTextBoxCreateTracker>(
      [&](TTextBoxCreateTracker* t) { t->ITextBoxCreateTracker(tool, ui, reader, b); });
}

// A handle tracker of the object's class, set up by `init` and started from the press.
template <class Tracker, class Object>
TCommand* MakeHandleTracker(TLink* world, TDrawLink* object, int16_t handle, const TrackerPress& press,
                            void (Tracker::*init)(TUIWorld*, Object*, int16_t)) {
  // The tracker and object classes are deduced from the member function passed as init, so the
  // casts here always fit its parameters. A wrong class gives null before a tracker is made.
  auto* ui = dynamic_cast<TUIWorld*>(world);
  auto* o = dynamic_cast<Object*>(object);
  if (!ui || !o) return nullptr;
  return MakeTracker<Tracker>([&](Tracker* t) {
    (t->*init)(ui, o, handle);
    // The click count is fixed at 1, so fDoubleClick stays 0 and a press on a handle does not open
    // the object's dialog.
    t->SetUpFromEvent(SKLongPt{press.h, press.v}, press.tick, press.keys, 1);
  });
}

TCommand* MakeShapeResize(void*, TLink* world, TDrawLink* shape, int16_t handle, const TrackerPress& press) {
  // The polygon test has to come first, since the general shape tracker would not scale its vertex
  // table.
  if (dynamic_cast<TPolygon*>(shape))
    return MakeHandleTracker(world, shape, handle, press, &TPolygonResizeTracker::IPolygonResizeTracker);
  return MakeHandleTracker(world, shape, handle, press, &TShapeResizeTracker::IShapeHandleTracker);
}

TCommand* MakeGadgetResize(void*, TLink* world, TDrawLink* gadget, int16_t handle, const TrackerPress& press) {
  return MakeHandleTracker(world, gadget, handle, press, &TGadgetHandleTracker::IGadgetHandleTracker);
}

TCommand* MakeMoveObject(void*, TLink* world, TDrawLink* object) {
  auto* ui = dynamic_cast<TUIWorld*>(world);
  if (!ui) return nullptr;
  return MakeTracker<TMoveObjectTracker>([&](TMoveObjectTracker* t) {
    // The setup must come before SetTarget, because ILinkDragTracker clears fObject and would wipe
    // out the target.
    t->IMoveTracker(ui);
    t->SetTarget(object);
  });
}

}  // namespace

// Fills the table through which objects obtain their trackers, so it has to run before the first
// of them is asked for. The entries are plain function pointers; storing them again changes
// nothing.
void InstallWorldTrackerMakers() {
  TrackerMakers& m = WorldTrackerMakers();
  m.shapeCreate = MakeShapeCreate;
  m.pointCreate = MakePointCreate;
  m.textBoxCreate = MakeTextBoxCreate;
  m.shapeResize = MakeShapeResize;
  m.moveObject = MakeMoveObject;
  m.gadgetResize = MakeGadgetResize;
  InstallVectorTrackerMaker();
  InstallConstraintTrackerMakers();
  // The vector display's dialogs come with the world window too.
  InstallVectorSettingsDialog();
}
