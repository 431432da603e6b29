// The world's tools: the current tool and its press count, the creation trackers made from the
// tools' prototype worlds and kept in a cache, the trackers the arrow keeps ready, and what a
// press in the main view does.
#include <new>

#include <algorithm>

#include "app/application.h"
#include "app/document.h"
#include "app/view.h"
#include "core/event_handler.h"
#include "app/world_change.h"
#include "platform/window.h"
#include "toolbox/failure.h"
#include "toolbox/blocks.h"
#include "toolbox/pictures.h"
#include "toolbox/resources.h"
#include "toolbox/tagreader.h"
#include "toolbox/utilities.h"
#include "toolbox/worldstream.h"
#include "world/body_points.h"
#include "world/vectorthing.h"
#include "run/runcmd.h"
#include "worldview/mainview.h"
#include "worldview/trackers.h"
#include "worldview/uiworld.h"

namespace {

// The tools whose trackers idle time prepares, most used first.
constexpr int16_t kPreloadedTools[] = {kRectangleTool, kCircleTool, kSquareTool, kPolygonTool, kRodTool};
// Five degrees, as the angle snap has always computed it.
constexpr Extended kAngleSnap = 3.1415927L / 36;

int16_t CommandNumberOf(NonAbstractObject* o) { return static_cast<TCommand*>(o)->fNumber; }

// The key against the element: negative when the key comes first.
int SearchNumber(NonAbstractObject* element, void* key) {
  int16_t e = CommandNumberOf(element), k = *static_cast<int16_t*>(key);
  return k < e ? -1 : (k > e ? 1 : 0);
}

int16_t KeysOf(const SKMouseEvent* event) {
  if (!event) return 0;
  int keys = (event->shift ? int{plat::MK_SHIFT} : 0) | (event->control ? int{plat::MK_CONTROL} : 0);
  return static_cast<int16_t>(keys);
}

}  // namespace

// ---- the cache ----

TTrackerCache::~TTrackerCache() {
  while (fCount > 0) {
    auto* tracker = static_cast<TCommand*>(ListLast(this));
    ListDelete(tracker, this);
    tracker->Free();
  }
}

int TTrackerCache::Compare(NonAbstractObject* a, NonAbstractObject* b) {
  int16_t x = CommandNumberOf(a), y = CommandNumberOf(b);
  return x > y ? 1 : (x < y ? -1 : 0);
}

TTrackerCache* NewTrackerCache() {
  auto* cache = InitializeOrFree(new (std::nothrow) TTrackerCache, [](TTrackerCache& c) { ListInit(&c); });
  if (!cache) RaiseFailure(kMemFullErr, 0);
  return cache;
}

TCommand* FindCachedTracker(int16_t number, TTrackerCache* cache) {
  if (!cache || cache->fCount == 0) return nullptr;
  int32_t index = 0;
  return static_cast<TCommand*>(ListBinarySearch(SearchNumber, &number, &index, cache));
}

// ---- tools ----

void TUIWorld::SetTool(int16_t tool, int16_t presses) {
  if (tool != cArrowTool && IsMemoryLow()) {
    // Low memory: only the arrow; the application's warning is due at once.
    LoopState().nextWarningTick = skTickCount();
    tool = cArrowTool;
    presses = 2;
  }
  int16_t oldTool = fTool, oldPresses = fToolClicks;
  TXWorld::SetTool(tool, presses);
  if (IsCreationTool(tool)) {
    if (tool == kTextTool && fGadgetsLocked) fGadgetsLocked = 0;
    OnFailure([&] { fCreationTracker = CreationTracker(tool); },
              [&](const Failure&) {
                fCreationTracker = nullptr;
                fTool = cArrowTool;
                fToolClicks = 2;
                fPreviousTool = cArrowTool;
              });
  } else {
    fCreationTracker = nullptr;
  }
  // Any tool but the text tool ends the in-place editing; the cursor regions follow the tool.
  if (fMainView && fTool != kTextTool) fMainView->SetEditTarget(nullptr, 0);
  if (fMainView) fMainView->ResetCursorRegions();
  if (fTool != oldTool || fToolClicks != oldPresses) {
    UpdateGadgetsSelectable();
    for (int32_t i = 1; fViews && i <= fViews->fCount; ++i)
      if (auto* view = dynamic_cast<TWorldView*>(ListAt(i, fViews))) view->ToolChanged(fTool, fToolClicks);
  }
  UpdateCursor();
}

TCommand* TUIWorld::CreationTracker(int16_t tool) {
  if (!fTrackerCache) fTrackerCache = NewTrackerCache();
  if (TCommand* found = FindCachedTracker(tool, fTrackerCache)) return found;
  TTagReader* reader = ReadPrototypeWorld(tool);
  TCommand* tracker = nullptr;
  OnFailure(
      [&] {
        // The prototype is the first drawn object read (a polygon's vertex table comes before it).
        TStreamObject* root = reader->RootLink();
        TDrawLink* prototype = nullptr;
        for (int32_t i = 1; root && !prototype && i <= root->CountLinks(); ++i)
          prototype = dynamic_cast<TDrawLink*>(root->LinkAt(i));
        if (!prototype) RaiseFailure(kBadWorldResource, 0);
        tracker = prototype->MakeCreateTracker(tool, fMainView, this, reader);
        if (!tracker) RaiseFailure(kBadWorldResource, 0);
      },
      [&](const Failure&) {
        reader->FreeRootLink();
        delete reader;
      });
  // The reader and the prototype are the tracker's now.
  OnFailure([&] { fTrackerCache->Insert(tracker); }, [&](const Failure&) { tracker->Free(); });
  return tracker;
}

TTagReader* TUIWorld::ReadPrototypeWorld(int16_t number) {
  TTagReader* reader = nullptr;
  Guard([&] { reader = ReadWorldResource(number, this, nullptr, nullptr); },
        [&](const Failure& f) {
          // A number without a prototype world is a missing resource.
          if (f.code == kMissingErr) RaiseFailure(kBadWorldResource, 0);
          return Handled::PassOn;
        });
  if (!reader) RaiseFailure(kMemFullErr, 0);
  return reader;
}

void TUIWorld::FreeTrackerCache() {
  fCreationTracker = nullptr;
  if (fTrackerCache) fTrackerCache->Free();
  fTrackerCache = nullptr;
}

void TUIWorld::PreloadTrackers() {
  CatchFailure([&] {
    if (IsMemoryLow()) {
      UnlockEngineWorld();
      return;
    }
    // Ticks are compared by difference, so a wrap never stalls the preparation.
    if (fPreloadWaits && int32_t(uint32_t(skTickCount()) - uint32_t(fNextPreloadTick)) <= 0) return;
    fPreloadWaits = 0;
    if (!gPreloadAllowed) return;
    for (int16_t tool : kPreloadedTools) {
      if (FindCachedTracker(tool, fTrackerCache)) continue;
      bool failed = CatchFailure([&] { CreationTracker(tool); }).has_value();
      if (!failed && IsMemoryLow()) {
        // Made as memory turned low: it is thrown away.
        if (TCommand* made = FindCachedTracker(tool, fTrackerCache)) {
          ListDelete(made, fTrackerCache);
          if (made == fCreationTracker) fCreationTracker = nullptr;
          made->Free();
        }
        failed = true;
      }
      if (failed) {
        fNextPreloadTick = int32_t(uint32_t(skTickCount()) + uint32_t(kPreloadBackOffTicks));
        fPreloadWaits = 1;
        gPreloadAllowed = false;
      }
      return;
    }
  });
}

void TUIWorld::PrepareSelectTrackers() {
  if (!fLinkDragTracker)
    fLinkDragTracker = MakeTracker<TLinkDragTracker>([&](TLinkDragTracker* t) { t->ILinkDragTracker(kSelectCommand, this, 0, 0); });
  if (!fMarqueeTracker)
    fMarqueeTracker = MakeTracker<TMarqueeTracker>([&](TMarqueeTracker* t) { t->IMarqueeTracker(this); });
  if (!fRotateTracker) fRotateTracker = MakeTracker<TRotateTracker>([&](TRotateTracker* t) { t->IMoveTracker(this); });
  if (!fMoveObjectTracker)
    fMoveObjectTracker = MakeTracker<TMoveObjectTracker>([&](TMoveObjectTracker* t) { t->IMoveTracker(this); });
  if (!fMoveSelectionTracker)
    fMoveSelectionTracker = MakeTracker<TMoveSelectionTracker>([&](TMoveSelectionTracker* t) { t->IMoveTracker(this); });
}

void TUIWorld::FreeSelectTrackers() {
  auto drop = [](auto*& tracker) {
    if (tracker) tracker->Free();
    tracker = nullptr;
  };
  drop(fLinkDragTracker);
  drop(fMarqueeTracker);
  drop(fRotateTracker);
  drop(fMoveObjectTracker);
  drop(fMoveSelectionTracker);
}

// ---- a press ----

TCommand* TUIWorld::MouseDown(SKPoint point, const SKMouseEvent* event) {
  // A press while the simulation runs does nothing.
  if (fRunState != 0) return nullptr;
  if (!fMainView) return nullptr;
  PrepareForEdit();
  SKLongPt at{SKPointH(point), SKPointV(point)};
  int16_t keys = KeysOf(event);
  int32_t tick = event ? event->tick : skTickCount();
  int16_t clicks = event ? event->clicks : 1;
  TCommand* result = nullptr;
  PrepareSelectTrackers();

  auto handOut = [](auto*& field) {
    auto* tracker = field;
    field = nullptr;
    return tracker;
  };
  auto linkDrag = [&](TDrawLink* o) -> TCommand* {
    fLinkDragTracker->SetObject(o);
    fLinkDragTracker->SetUpFromEvent(at, tick, keys, clicks);
    if (fPlayerMode) fLinkDragTracker->fOpensDialog = 0;
    return handOut(fLinkDragTracker);
  };
  auto marquee = [&]() -> TCommand* {
    fMarqueeTracker->SetUpFromEvent(at, tick, keys);
    return handOut(fMarqueeTracker);
  };
  auto rotate = [&](TDrawLink* o) -> TCommand* {
    if (!dynamic_cast<TThing*>(o)) o = nullptr;
    TDrawLink* target = (fHandlesObject && (keys & plat::MK_CONTROL)) ? std::exchange(fHandlesObject, nullptr)
                                                                    : FindThingNear(point);
    if (!o && target && target->CanBeDragged()) o = target;
    if (!o && IsSelectionEmpty()) return marquee();
    fRotateTracker->SetTarget(o);
    fRotateTracker->SetUpFromEvent(at, tick, keys, clicks);
    return handOut(fRotateTracker);
  };

  if (fTool == cArrowTool || fTool == kRotateTool) {
    int16_t handle = 0;
    if (TCommand* arrow = VelocityArrowTracker(point, event)) {
      result = arrow;
    } else if (TDrawLink* owner = fMainView->SelectedHandleAt(point, &handle)) {
      TrackerPress press{at.h, at.v, tick, keys};
      result = owner->MakeResizeTracker(fMainView, this, handle, press);
    }
    if (!result) {
      TDrawLink* o = fMainView->ObjectUnderPoint(point);
      if (!o) {
        if (fPlayerMode)
          DeselectAll();
        else if (!fJustActivated)
          result = fTool == cArrowTool ? marquee() : rotate(nullptr);
      } else if (!fPlayerMode && o->CanBeDragged()) {
        if (fTool == kRotateTool) {
          result = rotate(o);
        } else {
          auto* p = dynamic_cast<TPoint*>(o);
          if (p && o->IsMember(kPointClass) && p->AllAttachedAgree()) {
            fMoveObjectTracker->SetTarget(o);
            fMoveObjectTracker->SetUpFromEvent(at, tick, keys, clicks);
            result = handOut(fMoveObjectTracker);
          } else {
            fMoveSelectionTracker->SetObject(o);
            fMoveSelectionTracker->SetUpFromEvent(at, tick, keys, clicks);
            result = handOut(fMoveSelectionTracker);
          }
        }
      } else if ((fPlayerMode && o->IsMember(kMassClass)) || (!fPlayerMode && o->IsSelectable())) {
        result = linkDrag(o);
      }
    }
  } else if (IsCreationTool(fTool)) {
    TCommand* t = CreationTracker(fTool);
    auto* tracker = dynamic_cast<TMouseTracker*>(t);
    auto* shape = dynamic_cast<TShapeCreateTracker*>(t);
    if (tracker) tracker->InitTrackerFromTarget(at, tick, keys);
    result = t;
    if (shape && fDrawMode != 1) {
      if (TCommand* feedback = shape->HandOver(at, tick, keys)) result = feedback;
    }
    fCreationTracker = nullptr;
    if (fTrackerCache) ListDelete(t, fTrackerCache);  // it belongs to whoever performs it now
  }
  fJustActivated = 0;
  // A tracker handed out is missing now: the queue's next run prepares it again.
  if (fSelectionCommand) fSelectionCommand->NoteTrackersStale();
  UpdateCursor();
  return result;
}

TCommand* TUIWorld::VelocityArrowTracker(SKPoint point, const SKMouseEvent* event) {
  // The bodies' own handle test: the front-most body whose velocity arrow or grab area is under
  // the press makes the drag.
  if (!fShowVelocity || fPlayerMode || !fMainView) return nullptr;
  fMainView->PrepareToDraw();
  for (int32_t i = fMasses ? fMasses->fCount : 0; i >= 1; --i) {
    auto* body = dynamic_cast<TVectorMass*>(ListAt(i, fMasses));
    int16_t part = 0;
    if (!body || !body->IsShown() || !body->HitVectors(point, &part)) continue;
    TrackerPress press{SKPointH(point), SKPointV(point), event ? event->tick : skTickCount(),
                       KeysOf(event)};
    if (TCommand* tracker = body->MakeVectorTracker(fMainView, this, part, press)) return tracker;
  }
  return nullptr;
}

void TUIWorld::OpenObjectDialog(TDrawLink* object) {
  if (!gApplication) return;
  const int16_t dialog = object && !fDoubleClickInfo ? object->GetDialogCommand() : int16_t(0);
  TCommand* command = nullptr;
  // A window that already shows the object comes forward and fails quietly; any other failure
  // is the user's to see, and the double-click leaves the world as it was.
  if (auto failed = CatchFailure([&] {
        if (dialog != 0) {
          command = MakeObjectDialogCommand(dialog, object);
        } else if (gTarget) {
          // The world answers 10000 by showing the information palette (no command).
          command = gTarget->DoMenuCommand(cInformationPalette);
        }
      })) {
    if (failed->code != kQuietCancelErr) skErrorAlert(failed->code, failed->message);
    return;
  }
  if (command) gApplication->PostCommand(command);
}

bool TUIWorld::ChooseBackColor() {
  if (gHideWorldPalettes) gHideWorldPalettes();
  if (!TXWorld::ChooseBackColor()) return false;
  // The colour change is not undoable: the document counts it as one change.
  if (TDocument* document = fMainView ? fMainView->fDocument : nullptr)
    document->SetChangeCount(int32_t(uint32_t(document->GetChangeCount()) + 1));
  return true;
}

void TUIWorld::NoteDocumentChanged() {
  if (TDocument* document = RunDocument())
    document->SetChangeCount(std::max<int32_t>(int16_t(uint16_t(document->GetChangeCount()) + 1), 1));
}

void TUIWorld::TrackHandles(SKPoint point, bool inside) {
  if (fRunState != 0 || fTool != kRotateTool || !fRotateTracker) {
    fHandlesObject = nullptr;
    return;
  }
  if (!inside) return;
  if (!(fHandlesObject && plat::GetKeyState(plat::VK_CONTROL) < 0)) fHandlesObject = FindThingNear(point);
}

void TUIWorld::UpdateCursor() {
  auto* tracker = dynamic_cast<TMouseTracker*>(fCreationTracker);
  if (!tracker || !fMainView) {
    TXWorld::UpdateCursor();
    return;
  }
  SKCursor cursor;
  if (skGetCursor(&cursor, tracker->fCursorId)) fMainView->SetViewCursor(cursor);
}

void TUIWorld::Activate(int16_t flag) {
  int16_t was = fActive;
  TXWorld::Activate(flag);
  if (was == fActive) return;
  if (flag) {
    fJustActivated = 1;
    TellFloatingWindows(1);
  } else {
    FreeTrackerCache();
  }
}

bool TUIWorld::IsTracking() { return fMainView && static_cast<TMainViewTracking*>(fMainView->Tracking())->fState != 0; }

Extended TUIWorld::PositionSnapStep() {
  if (fSnapOn && !fSnapToViewGrid) return fSnapStep;
  if (!fMainView) return TRunWorld::GetSnapStep();
  fMainView->ComputeGrid();
  return fSnapOn ? fMainView->fMinorStep : fMainView->fFinestStep;
}

Extended TUIWorld::AngleSnapStep() { return fSnapOn ? kAngleSnap : 0; }

// ---- what the trackers ask ----

TrackingView* TUIWorld::TrackingViewOf() { return fMainView ? fMainView->Tracking() : nullptr; }

void TUIWorld::EndTracking() { InvalidateAll(); }

bool TUIWorld::ForwardToRunCmd(TMainWorldView* view, TDrawLink* gadget, SKPoint point) {
  auto* target = dynamic_cast<RunDragTarget*>(gadget);
  if (!target || !view || !fCurrentRun || fCurrentRun->IsStopped() || fRunState != 1) return false;
  fCurrentRun->StartTracking(view, target, point);
  return true;
}

void TUIWorld::EndCreation(TLink*) {
  // The queued tool reset runs once the tracking is over.
  if (fToolClicks == 1) RequestToolReset();
}
