/*
 * Lets pasted objects follow the mouse until a press is released or Escape is hit. A tracker takes
 * over the data block, starts at the cursor, and in phase 0 begins the change, which brings in the
 * prototype's object for BeforeChange to fill. PlacementDrag then records the start poses;
 * afterwards Ended looks for keys and the press, and Step moves the objects. Things are set from
 * their start poses and gadgets by pixel steps, so Begin must run before Step. The block or
 * picture passes to the placed object, and whatever is still held is freed with the tracker.
 */
#include "worldview/place_trackers.h"

#include <algorithm>
#include <new>

#include "app/application.h"
#include "platform/window.h"
#include "run/textbox.h"
#include "toolbox/failure.h"
#include "toolbox/blocks.h"
#include "toolbox/object.h"
#include "toolbox/pictures.h"
#include "toolbox/tagreader.h"
#include "world/gadget.h"
#include "world/body_points.h"
#include "worldview/editcommands.h"
#include "worldview/uiworld.h"

using namespace plat;

namespace {

// These serve both as the command number and as the number of the prototype world.
constexpr int16_t kPastedTextPrototype = 2010;
constexpr int16_t kPastedPicturePrototype = 2011;

std::vector<TLink*> Tracked(TDragTracker* tracker, bool gadgets) {
  std::vector<TLink*> out;
  auto add = [](TLink* o, void* d) { static_cast<std::vector<TLink*>*>(d)->push_back(o); };
  if (gadgets)
    tracker->EachTrackedGadget(add, &out);
  else
    tracker->EachTrackedSimObject(add, &out);
  return out;
}

// A new tracker that owns the block from its initialiser on: with no memory for the tracker the
// block is freed and -108 raised; a failed initialiser frees the tracker (and so the block).
template <class Tracker, class Init>
Tracker* MakeTakingBlock(Handle block, Init&& init) {
  auto* tracker = new (std::nothrow) Tracker;
  if (!tracker) {
    FreeHandle(block);
    RaiseFailure(kMemFullErr, 0);
  }
  return InitializeOrFree(tracker, init);
}

void Redraw(TMouseTracker* tracker) {
  if (TWorld* world = tracker->TargetWorld()) world->InvalidateAll();
}

bool InView(TMouseTracker* tracker, SKLongPt mouse) {
  // A tracker without a world view counts as inside, so its drag does not wait for the mouse to
  // come in.
  if (!tracker->fWorldView) return true;
  const SKLongRect view = tracker->fWorldView->TrackExtent();
  return mouse.h >= view.left && mouse.h < view.right && mouse.v >= view.top && mouse.v < view.bottom;
}

}  // namespace

// ---- following the mouse ----

void PlacementDrag::StartAtCursor(TCommand* tracker) {
  ViewTracking& v = ViewTrackingServices();
  HWND window = tracker->fView && v.window ? v.window(tracker->fView) : nullptr;
  POINT p{0, 0};
  GetCursorPos(&p);
  if (window) ScreenToClient(window, &p);
  tracker->fMousePoint = {p.x, p.y};
}

std::vector<TThing*> PlacementDrag::PlacedThings(TDragTracker* tracker) {
  std::vector<TLink*> all = Tracked(tracker, false);
  std::vector<TThing*> things;
  for (TLink* o : all) {
    auto* thing = dynamic_cast<TThing*>(o);
    if (!thing) continue;
    auto* point = dynamic_cast<TPoint*>(o);
    // A point whose body is not among the placed objects stays in the list and is moved itself.
    if (point && point->fMass && std::find(all.begin(), all.end(), point->fMass) != all.end()) continue;
    things.push_back(thing);
  }
  return things;
}

std::vector<TGadget*> PlacementDrag::PlacedGadgets(TDragTracker* tracker) {
  std::vector<TGadget*> gadgets;
  for (TLink* o : Tracked(tracker, true))
    if (auto* g = dynamic_cast<TGadget*>(o)) gadgets.push_back(g);
  return gadgets;
}

void PlacementDrag::Begin(TDragTracker* tracker, SKLongPt mouse) {
  fViewPrevious = mouse;
  fOutside = InView(tracker, mouse) ? 0 : 1;
  fEntered = ExtVector{0, 0};
  fThings = PlacedThings(tracker);
  fPoses.clear();
  for (TThing* thing : fThings) {
    ExtTriple pose{0, 0, 0};
    thing->GetWorldPose(&pose, 1);
    fPoses.push_back(pose);
  }
  fGadgets = PlacedGadgets(tracker);
}

bool PlacementDrag::Ended(TMouseTracker* tracker) {
  if (tracker->fButtonReleased) return true;
  MSG m;
  // Keys are polled before the press, so Escape ends the placement even if no button was ever
  // pressed.
  if (gApplication && PollForEvent(gApplication, kSelectKeys, &m)) TakeKey(tracker, m);
  if (tracker->fButtonReleased) return true;
  if (!fPressed) {
    if (!gApplication || !PollForEvent(gApplication, kSelectButtonDown, &m)) return false;
    fPressed = fPressPending = 1;
    // The signed cast keeps coordinates left of or above the window: a low word of 0xFFFB is -5,
    // not 65531.
    POINT p{int16_t(LOWORD(uint32_t(m.lParam))), int16_t(HIWORD(uint32_t(m.lParam)))};
    ViewTracking& v = ViewTrackingServices();
    HWND window = tracker->fView && v.window ? v.window(tracker->fView) : nullptr;
    // The press may have landed in another window; its point is then carried over through screen
    // coordinates.
    if (window && m.hwnd && m.hwnd != window) {
      ClientToScreen(m.hwnd, &p);
      ScreenToClient(window, &p);
    }
    fPressPoint = {p.x, p.y};
    SetMouseStillDown();
  }
  // The base version is named outright because TPlaceTracker's ButtonReleased calls Ended; a
  // virtual call would recurse without end.
  return tracker->TMouseTracker::ButtonReleased();
}

bool PlacementDrag::TakeKey(TMouseTracker* tracker, const MSG& key) {
  if (key.message == WM_KEYDOWN && key.wParam == VK_ESCAPE) {
    // Raising fButtonReleased makes Ended report the end; fCancelled then lets PlacementPhase tell
    // giving up from a real release.
    fCancelled = 1;
    tracker->fButtonReleased = 1;
  }
  return true;
}

void PlacementDrag::Step(TMouseTracker* tracker, SKLongPt& mouse) {
  if (fPressPending) {
    // The press places the objects at its own point, wherever the last move left them.
    fPressPending = 0;
    // The press point replaces the caller's mouse and goes through TrackConstrain before fNext is
    // read below.
    mouse = fPressPoint;
    tracker->fConstrainedThisStep = 0;
    tracker->TrackConstrain(mouse, mouse, mouse);
  }
  if (fOutside) {
    // Still outside, the objects wait; a press anywhere places them where they wait.
    if (!InView(tracker, mouse) && !fPressed) return;
    fOutside = 0;
    // The way covered so far is set aside, so the objects start from where they stand: entering at
    // an x distance of 50 and moving on to 53 gives a delta of 3.
    fEntered = ExtVector{tracker->fNext.x - tracker->fAnchor.x, tracker->fNext.y - tracker->fAnchor.y};
    fViewPrevious = mouse;
  }
  const ExtVector delta{tracker->fNext.x - tracker->fAnchor.x - fEntered.x,
                        tracker->fNext.y - tracker->fAnchor.y - fEntered.y};
  bool changed = false;
  for (size_t i = 0; i < fThings.size(); ++i) {
    const ExtTriple& p = fPoses[i];
    ExtTriple now{0, 0, 0};
    fThings[i]->GetWorldPose(&now, 1);
    // Targets are measured from the start pose, so rounding does not build up over the steps. A
    // thing already in place is skipped, and a step without movement causes no redraw.
    if (now.x == p.x + delta.x && now.y == p.y + delta.y) continue;
    fThings[i]->SetWorldPose(ExtTriple{p.x + delta.x, p.y + delta.y, p.third});
    changed = true;
  }
  if (fToMouse && !fAtMouse) {
    // With the previous point set to the mouse, dh and dv below come out 0 and the gadgets are not
    // shifted twice in this step.
    fViewPrevious = mouse;
    GadgetsToMouse(tracker, mouse);
    changed = changed || fAtMouse;
  }
  const int32_t dh = mouse.h - fViewPrevious.h, dv = mouse.v - fViewPrevious.v;
  fViewPrevious = mouse;
  if (dh != 0 || dv != 0) {
    for (TGadget* g : fGadgets) g->OffsetBy(static_cast<int16_t>(dh), static_cast<int16_t>(dv));
    changed = changed || !fGadgets.empty();
  }
  if (changed) Redraw(tracker);
}

void PlacementDrag::MoveGadgetsTo(SKLongPt mouse) {
  if (fGadgets.empty()) return;
  // One offset for the whole group keeps its layout: with the first gadget at (10, 20) and the
  // mouse at (50, 60), each moves by (40, 40).
  const SKPoint at = fGadgets.front()->fPosition;
  const int32_t dh = mouse.h - SKPointH(at), dv = mouse.v - SKPointV(at);
  for (TGadget* g : fGadgets) g->OffsetBy(static_cast<int16_t>(dh), static_cast<int16_t>(dv));
}

void PlacementDrag::GadgetsToMouse(TMouseTracker* tracker, SKLongPt mouse) {
  // The wish is noted even while the mouse is outside, so Step tries again until it is in view;
  // fAtMouse then stops further jumps.
  fToMouse = 1;
  if (fAtMouse || !tracker->fWorldView) return;
  const SKLongRect view = tracker->fWorldView->TrackExtent();
  if (mouse.h < view.left || mouse.h >= view.right || mouse.v < view.top || mouse.v >= view.bottom) return;
  MoveGadgetsTo(mouse);
  fAtMouse = 1;
}

TCommand* PlacementPhase(TDragTracker* tracker, PlacementDrag& drag, int16_t phase, SKLongPt& mouse,
                         bool gadgetAtMouse) {
  if (phase == 0) {
    // The objects join the world (at the cascade's place for a paste) and show at once.
    tracker->TrackerBeginOnce();
    tracker->fWaitingToBegin = 0;
    drag.Begin(tracker, mouse);
    if (gadgetAtMouse) drag.GadgetsToMouse(tracker, mouse);
    Redraw(tracker);
    return tracker;
  }
  drag.Step(tracker, mouse);
  if (phase == 2 && drag.Cancelled()) return nullptr;
  return tracker;
}

// ---- TPlaceTracker ----

TPlaceTracker::~TPlaceTracker() {
  if (fData) FreeHandle(fData);
  fData = nullptr;
}

void TPlaceTracker::IPlaceTracker(int16_t number, TUIWorld* world, Handle data) {
  // The block is stored before the base initialiser runs, so the destructor frees it if that
  // initialiser fails.
  fData = data;
  fWorld = world;
  IDragTracker(number, world, 1, nullptr, 1);
  fResetsRecording = 0;
  PlacementDrag::StartAtCursor(this);
}

TLink* TPlaceTracker::PlacedObject() const {
  if (!fObjects || !fObjects->RootLink() || fObjects->RootLink()->CountLinks() < 1) return nullptr;
  return dynamic_cast<TLink*>(fObjects->RootLink()->LinkAt(1));
}

void TPlaceTracker::PrepareChange() {
  FailIfMemoryLow();
  TDragTracker::PrepareChange();
}

void TPlaceTracker::AfterChange() {
  FailIfMemoryLow();
  TDragTracker::AfterChange();
}

TCommand* TPlaceTracker::TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) {
  // The base result is dropped: PlacementPhase alone decides whether the command goes on.
  TDragTracker::TrackPhase(phase, mouse, moved);
  return PlacementPhase(this, fDrag, phase, mouse, true);
}

// ---- pictures ----

void TPlacePictureTracker::IPlacePictureTracker(TUIWorld* world, Handle data) {
  IPlaceTracker(kPastedPicturePrototype, world, data);
}

TPlaceMetafileTracker::~TPlaceMetafileTracker() {
  if (fPastedPicture) skKillPicture(fPastedPicture);
  fPastedPicture = nullptr;
}

void TPlaceMetafileTracker::Initialize(TUIWorld* world, Handle scrap) {
  fPastedPicture = nullptr;
  IPlacePictureTracker(world, scrap);
  // The block already belongs to the tracker, so these failures need no cleanup here. The size is
  // tested before the record is copied out.
  if (!scrap || GetHandleSize(scrap) < sizeof(METAFILEPICT)) RaiseFailure(kBadClipboardDataErr, 0);
  METAFILEPICT mp;
  std::copy_n(HandleData<uint8_t>(scrap), sizeof mp, reinterpret_cast<uint8_t*>(&mp));
  // The picture plays the clipboard's metafile into a copy of its own.
  fPastedPicture = skNewPictureFromMetafile(nullptr, mp.mm, mp.xExt, mp.yExt, mp.hMF);
  if (!fPastedPicture) RaiseFailure(kMemFullErr, 0);
  if (!fPastedPicture->metafile) RaiseFailure(kBadClipboardDataErr, 0);
  // The picture holds its own copy: the clipboard's record is no longer needed.
  FreeHandle(std::exchange(fData, nullptr));
}

void TPlaceMetafileTracker::BeforeChange() {
  TPlacePictureTracker::BeforeChange();
  auto* gadget = dynamic_cast<TPictGadget*>(PlacedObject());
  if (!gadget) RaiseFailure(kMemFullErr, 0);
  // The exchange clears the field as the picture is handed over, so the destructor cannot free
  // what the gadget now owns.
  gadget->SetPictureData(std::exchange(fPastedPicture, nullptr), 0);
}

TPlaceMetafileTracker* NewPlaceMetafileTracker(TUIWorld* world, Handle scrap) {
  return MakeTakingBlock<TPlaceMetafileTracker>(scrap, [&](TPlaceMetafileTracker& t) { t.Initialize(world, scrap); });
}

// ---- text ----

void TPlacePastedTracker::IPlacePastedTracker(TUIWorld* world, Handle text) {
  IPlaceTracker(kPastedTextPrototype, world, text);
}

void TPlacePastedTracker::BeforeChange() {
  TPlaceTracker::BeforeChange();
  auto* box = dynamic_cast<TNewAgeElectronicPaperText*>(PlacedObject());
  if (!box) RaiseFailure(kMemFullErr, 0);
  box->TakeTextBlock(std::exchange(fData, nullptr));
  // Fitting comes after the text is in the box, since the size depends on it.
  box->FitSize();
}

TPlacePastedTracker* NewPlacePastedTracker(TUIWorld* world, Handle text) {
  return MakeTakingBlock<TPlacePastedTracker>(text, [&](TPlacePastedTracker& t) { t.IPlacePastedTracker(world, text); });
}
