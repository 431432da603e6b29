#include "worldview/uiworld.h"

#include <new>

#include "app/application.h"
#include "app/property_commands.h"
#include "toolbox/resources.h"
#include "toolbox/worldstream.h"
#include "world/gadget.h"
#include "world/thing.h"
#include "worldview/mainview.h"
#include "worldview/worldwindow.h"
#include "run/input.h"
#include "world/unithandler.h"
#include "run/output.h"

namespace {
// The command number of a move made for an object (the world window's drag command).
constexpr int16_t kMoveCommand = 2004;
constexpr int16_t kFirstFrameOnlyMessage = 1503;

// Moves its target things to one world pose; undo and redo restore their position records. The
// target list lets go of a thing freed while the command waits in the queue.
class TMoveThingCommand : public TTargetListCommand {
 public:
  explicit TMoveThingCommand(const ExtTriple& pose) : pose_(pose) {}
  void QueueTargets() override {
    struct Queue {
      TWorldChangeCommand* command;
      TLink* thing;
    } queue{this, nullptr};
    for (int32_t i = 1; i <= fTargets->fCount; ++i) {
      queue.thing = fTargets->LinkedAt(i);
      if (auto* thing = dynamic_cast<TThing*>(queue.thing))
        thing->GetPositionTag([](int16_t tag, void* data) {
          auto* q = static_cast<Queue*>(data);
          q->command->RecordTag(q->thing, tag);
        }, &queue);
    }
  }
  void ApplyToTarget(TLink* object) override {
    if (auto* thing = dynamic_cast<TThing*>(object)) thing->SetWorldPose(pose_);
  }

 private:
  ExtTriple pose_;
};
}  // namespace

TUIWorld::~TUIWorld() {
  TellFloatingWindows(0);  // also for a world freed without its objects freed first
  if (fSelectionCommand) fSelectionCommand->Free();  // it leaves the queue as it goes
  fSelectionCommand = nullptr;
  FreeSelectTrackers();
  FreeTrackerCache();
  if (fMainView) fMainView->fWorld = nullptr;
  fMainView = nullptr;
  fOffScreenMgr = nullptr;
  fWindow = nullptr;
  if (fMeters) fMeters->Free();
  fMeters = nullptr;
  if (fViews) fViews->Free();
  fViews = nullptr;
  if (fFloatingWindows) fFloatingWindows->Free();  // the list, not the palettes
  fFloatingWindows = nullptr;
}

void TUIWorld::IUIWorld(TLink* document) {
  InitializeFor(document);
  fMeters = NewList();
  FailIfNull(fMeters);
  fViews = NewList();
  FailIfNull(fViews);
  JoinFloatingPalettes();
  fSelectionCommand = new (std::nothrow) TSelectionChangedCommand;
  FailIfNull(fSelectionCommand);
  fSelectionCommand->ISelectionChangedCommand(this);
  // Without an application (a world built in code) it waits unqueued and never runs.
  if (AppServices().application) PostToApplication(fSelectionCommand);
  ReadDefaultWorld();
  UpdateGadgetsSelectable();
}

void TSelectionChangedCommand::ISelectionChangedCommand(TUIWorld* world) {
  Initialize(world, 7000);
  fFreesOnCompletion = 0;  // the world's own, for its whole life
  fUIWorld = world;
  fAnalysePending = fSelectionFlags = fTrackersPending = 0;
}

void TSelectionChangedCommand::NoteSelectionChanged(int16_t flag) {
  fSelectionFlags = (fSelectionFlags || flag) ? 1 : 0;
  fAnalysePending = 1;
  fReady = 1;
}

void TSelectionChangedCommand::NoteTrackersStale() {
  fTrackersPending = 1;
  fReady = 1;
}

void TSelectionChangedCommand::DoQueuedWork() {
  TWorldQueuedCommand::DoQueuedWork();
  if (!fUIWorld) return;
  if (fAnalysePending) {
    fUIWorld->AnalyzeSelection(fSelectionFlags);
    fSelectionFlags = fAnalysePending = 0;
  }
  if (fTrackersPending) {
    fUIWorld->PrepareSelectTrackers();
    fTrackersPending = 0;
  }
}

void TUIWorld::SelectionChanged(int16_t flag) {
  TRunWorld::SelectionChanged(flag);
  ObjectsEdited(flag);
  // A selected text box's text area is edited in place: the cursor regions follow.
  if (fMainView) fMainView->ResetCursorRegions();
}

TUIWorld* NewUIWorld(TLink* document) {
  return InitializeOrFree(new (std::nothrow) TUIWorld, [&](TUIWorld& w) { w.IUIWorld(document); });
}

TStreamObject* TUIWorld::NewEmptyWorld() {
  TUIWorld* w = NewUIWorld(nullptr);
  w->FreeLinkedObjects();  // the default world's objects: a document brings its own
  // A world read back from a document file writes what this one writes, its frames included.
  w->fKeepHistory = fKeepHistory;
  w->fWritingFile = fWritingFile;
  return w;
}

void TUIWorld::ReadDefaultWorld() {
  ReadWorldResourceAll(kDefaultWorldResource, this);
  if (fCount == 0) RaiseFailure(kBadWorldResource, 0);
  // A new world's window steps 10 pixels down and right for every document already open.
  const int32_t open = gApplication && gApplication->fDocuments ? gApplication->fDocuments->fCount : 0;
  // Kept by the world itself: a world read for another purpose (a check, a snapshot) must not
  // move the next window placed.
  fCascadeOffset = kWindowCascadeStep * open;
}

void TUIWorld::LinkAdded(TLink* o) {
  TRunWorld::LinkAdded(o);
  if (fMainView && dynamic_cast<TGadget*>(o)) fMainView->ResetCursorRegions();
  if (o->IsMember(TOutput::kClassId)) {
    if (ListGetIndex(o, fMeters) <= 0) ListInsertLast(o, fMeters);
    InvalidateAll();
  } else if (o->IsMember(TUnitHandler::kClassId)) {
    fUnitHandler = o;
  }
}

void TUIWorld::LinkRemoved(TLink* o) {
  if (fMainView) {
    fMainView->BoxLeaving(dynamic_cast<TDrawLink*>(o));
    if (dynamic_cast<TGadget*>(o)) fMainView->ResetCursorRegions();
  }
  if (fMeters && ListGetIndex(o, fMeters) > 0) {
    ListDelete(o, fMeters);
    InvalidateAll();
  }
  if (o == fUnitHandler) fUnitHandler = nullptr;
  if (o == fMeasureFirst || o == fMeasureSecond) fMeasureFirst = fMeasureSecond = nullptr;
  TRunWorld::LinkRemoved(o);
}

void TUIWorld::InputChanged(TLink* o) { LinkChanged(o, o->IsMember(TInput::kClassId) ? 1 : 0); }

bool TUIWorld::HistoryFitsLayout() {
  THistory* history = History();
  if (!history || history->FrameCount() == 0) return true;
  if (history->ValuesPerFrame() == CountFrameValues()) return true;
  history->Clear();
  return false;
}

int32_t TUIWorld::DiskSpaceNeeded() { return 12288 + 256 * fCount; }

void TUIWorld::InvalidateScene() {
  if (fMainView) fMainView->InvalSceneWhole();
}

void TUIWorld::InvalidateAll() {
  if (fMainView) fMainView->InvalAllWhole();
}

void TUIWorld::InvalidateRect(const SKRect& rect) {
  if (fMainView) fMainView->InvalAll(rect);
}

void TUIWorld::InvalidateSceneRect(const SKRect& rect) {
  if (fMainView) fMainView->InvalScene(rect);
}

void TUIWorld::LinkNeedsRedraw(TLink* object) {
  auto* drawn = dynamic_cast<TDrawLink*>(object);
  if (drawn && drawn->IsInBackground())
    InvalidateAll();
  else
    InvalidateScene();
}

void TUIWorld::FrameChanged() {
  if (!fMainView) return;
  // The first frame still kept: a ring of the latest frames has dropped the earlier ones.
  fMainView->FrameChanged(GetCurrentFrame(), fHistory ? fHistory->WrappedFrames() : 0, GetLastFrame());
  fMainView->InvalSceneWhole();
}

void TUIWorld::UpdateMainView() {
  if (fMainView) fMainView->UpdateNow();
}

void TUIWorld::RunStateChanged(int16_t state) {
  if (fMainView) fMainView->RunStateChanged(state);
}

void TUIWorld::MoveThingTo(TThing* thing, const ExtTriple& pose) {
  if (!AppServices().application) {
    TRunWorld::MoveThingTo(thing, pose);
    return;
  }
  auto* command = new (std::nothrow) TMoveThingCommand(pose);
  FailIfNull(command);
  OnFailure(
      [&] {
        command->ITargetListCommand(kMoveCommand, this, 1);
        command->AddTarget(thing);
      },
      [&](const Failure&) { command->Free(); });
  PostToApplication(command);
}

void TUIWorld::EndInPlaceEditing() {
  if (fMainView) fMainView->SetEditTarget(nullptr, 0);
}

void TUIWorld::PrepareForEdit() {
  EndInPlaceEditing();
  if (fRunState != 0 || !fOptionFRS || GetCurrentFrame() <= 0) return;
  // The rewind runs from the queue as the Rewind command does; the edit is given up either way.
  if (WarningAlert(kFirstFrameOnlyMessage)) PostFrameCommand(kRewindCommand, 1);
  RaiseFailure(kCancelled, 0);
}

void TUIWorld::ObjectsEdited(int16_t flag) {
  if (fActive) TellFloatingWindowsEdited(flag);
  if (fSelectionCommand) fSelectionCommand->NoteSelectionChanged(flag);
}

void TUIWorld::SetSelected(TDrawLink* object, int16_t on, int16_t redraw) {
  if (!object || object->IsSelected() == (on != 0)) return;
  if (on && !fGadgetsSelectable && object->IsGadget()) return;
  TRunWorld::SetSelected(object, on, redraw);
}

void TUIWorld::UpdateGadgetsSelectable() {
  int16_t selectable = !fGadgetsLocked && !fPlayerMode && fTool != kRotateTool ? 1 : 0;
  if (selectable == fGadgetsSelectable) return;
  fGadgetsSelectable = selectable;
  if (!selectable)
    for (TDrawLink* o : Selection())
      if (o->IsGadget()) SetSelectedState(o, 0, 1);
  CursorsChanged();
}
