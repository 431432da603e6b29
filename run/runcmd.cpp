/*
 * Computes and shows one world's frames in slices until a stop frame is reached. DoIt calls Step,
 * which picks a target frame, has the world compute up to it, shows it and tests for the end.
 * During the computing the engine calls RunProgressCallback, which finds the command through
 * gCurrRunCmd and lets events in; both share gNextRedrawTick, so events keep one rhythm. A command
 * needs Initialize and then IRunCmd before it is performed.
 */
#include "run/runcmd.h"

#include <algorithm>
#include <new>

#include "app/application.h"
#include "app/document.h"
#include "dialogs/dialog_window.h"
#include "run/exportcmd.h"
#include "run/runworld.h"
#include "toolbox/blocks.h"
#include "toolbox/menus.h"
#include "toolbox/resources.h"
#include "toolbox/utilities.h"

TRunCmd* gCurrRunCmd = nullptr;
int16_t gSingleDocument = 1;
int16_t gRunTracking = 0;

namespace {

constexpr int32_t kSliceIdleInterval = 20;

RunTickSource gTicks = skTickCount;
// Run commands made and not yet stopped, for the menu layer's question.
int32_t gActiveRuns = 0;
// Events are handled from inside a slice only once the clock has reached this tick.
int32_t gNextRedrawTick = 0;

// The unsigned difference keeps the test right when the tick counter wraps, as long as both ticks
// lie less than 2^31 apart: now 0x80000002 and tick 0x7FFFFFFE differ by 4, so the tick is
// reached.
bool Reached(int32_t now, int32_t tick) { return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(tick)) >= 0; }

// Holds the application's queued commands for the life of the object: a slice is one engine
// call as far as the world is concerned.
class HoldCommands {
 public:
  HoldCommands() {
    if (gApplication) ++gApplication->fCommandsHeld;
  }
  ~HoldCommands() {
    if (gApplication) --gApplication->fCommandsHeld;
  }
  HoldCommands(const HoldCommands&) = delete;
  HoldCommands& operator=(const HoldCommands&) = delete;
};

}  // namespace

void SetRunTickSource(RunTickSource source) { gTicks = source ? source : skTickCount; }
int32_t RunTicks() { return gTicks(); }

TRunCmd* NewRunCmd() { return new (std::nothrow) TRunCmd; }

void TResetStartHereCmd::DoIt() {
  TRunWorld* world = fWorld;
  TRunCmd::DoIt();
  // A performance that posts the command again has not arrived at frame 0 yet, so the recording
  // stays until the one that stops.
  if (fStopped && world) world->ResetRecording(1);
}

TRunCmd* NewResetStartHereCmd(TRunWorld* world) {
  auto* command = new (std::nothrow) TResetStartHereCmd;
  FailIfNull(command);
  command->Initialize();
  OnFailure([&] { command->IRunCmd(kResetStartHereCommand, world->RunDocument(), nullptr, nullptr, world, 0, 1, 1); },
            [&](const Failure&) { command->Free(); });
  return command;
}

void TResetRecordingCmd::DoIt() {
  fWorld->ResetRecording(1);
  // Works only after the reset, which clears fEngineLoaded; with that flag still set the load
  // returns at once.
  fWorld->LoadWorldIntoEngine();
}

TCommand* NewResetRecordingCmd(TRunWorld* world) {
  auto* command = NewCommand<TResetRecordingCmd>();
  FailIfNull(command);
  InitCommand(command, kResetRecordingCommand, world->RunDocument(), nullptr, nullptr);
  command->fCanUndo = 0;
  command->fCausesChange = 0;
  command->fWorld = world;
  return command;
}

TRunCmd* SetCurrentRunCommand(TRunCmd* command) {
  TRunCmd* previous = gCurrRunCmd;
  gCurrRunCmd = command;
  if (gApplication) gApplication->fIdleInterval = command ? kSliceIdleInterval : kNeverIdle;
  return previous;
}

void InitRunModule() {
  MenuServices().runCommandActive = [] { return gActiveRuns > 0; };
  gSingleDocument = 1;
  gCurrRunCmd = nullptr;
  gRunTracking = 0;
  gNextRedrawTick = RunTicks();
  gExportFramesAvailable = 0;
}

TRunCmd::~TRunCmd() {
  // A command freed while running still counts as active; a stopped one was taken off the count by
  // Stop.
  if (!fStopped) --gActiveRuns;
  if (gApplication && gApplication->fCommandQueue && InQueue()) ListDelete(this, gApplication->fCommandQueue);
  if (fWorld) fWorld->RemoveRunCommand(this);
  if (gCurrRunCmd == this) gCurrRunCmd = nullptr;
  DetachProgress();
}

void TRunCmd::Initialize() {
  fStopped = 1;
  fWorld = nullptr;
  fLastFrame = -1;
  fStopFrame = 0;
  fSynchronous = 0;
  fFailureCode = 0;
  fFailureMessage = 0;
  fNextProgressTick = RunTicks() + kProgressDelayTicks;
  fFraction = 0;
  fTarget = nullptr;
  fPartner = nullptr;
  fDragChangesWorld = 0;
}

void TRunCmd::IRunCmd(int16_t number, TDocument* document, TEventHandler* view, NonAbstractObject* notify,
                      TRunWorld* world, int16_t stopFrame, int16_t goTo, int16_t stopOthers) {
  InitCommand(this, number, document, view, notify);
  fCausesChange = 0;
  fCanUndo = 0;
  fFreesOnCompletion = 0;
  fWorld = world;
  // Every negative stop frame becomes -1, which DoneTest takes as done: -5 ends the command in its
  // first Step.
  fStopFrame = stopFrame < 0 ? -1 : stopFrame;
  fGoTo = goTo;
  // Counted before the calls below can fail, so that the destructor, finding fStopped 0, takes the
  // count back.
  if (fStopped) ++gActiveRuns;
  fStopped = 0;
  fSynchronous = 0;
  // Must come before AddRunCommand: the world stops whatever is in its list, which would include
  // this command.
  if (stopOthers) world->StopRunCommands();
  world->AddRunCommand(this);
}

bool TRunCmd::InQueue() const {
  return gApplication && gApplication->fCommandQueue &&
         ListGetIndex(const_cast<TRunCmd*>(this), gApplication->fCommandQueue) > 0;
}

bool TRunCmd::IsReady() {
  // Not while a slice runs, nor while an object dialog runs modally.
  if (gCurrRunCmd || gCommitAtOnce) return false;
  // The question has a side effect: with something selected, IsCurrentRun deselects it and answers
  // false, so the command becomes ready only at a later asking.
  if (fWorld && !fWorld->IsCurrentRun(this)) return false;
  return TCommand::IsReady();
}

void TRunCmd::StoreFailure(int16_t code, int32_t message) {
  fFailureCode = code;
  fFailureMessage = message;
}

void TRunCmd::DoIt() {
  if (!fWorld) {
    // The world was closed while the command waited: there is nothing left to run.
    fFreesOnCompletion = 1;
    return;
  }
  if (!(fNumber == kComputeFrameZeroCommand && fWorld->GetCurrentFrame() >= 0)) {
    Guard(
        [&] {
          // A synchronous command repeats its slices here instead of going back to the queue
          // between them.
          do Step();
          while (fSynchronous && !fStopped);
        },
        [&](const Failure&) {
          if (fNumber == 0 || fNumber == kComputeFrameZeroCommand) RaiseFailure(0, 0);
          return Handled::PassOn;
        });
  } else {
    Stop();
  }
  if (fStopped) {
    if (!(fGoTo && !IsMemoryLow())) fWorld->UnlockEngineWorld();
    fFreesOnCompletion = 1;
  } else if (!fFreesOnCompletion && gApplication) {
    gApplication->PostCommand(this);
  }
}

void TRunCmd::DoneTest() {
  if (fStopFrame == -1 || fStopFrame == fLastFrame) FinishAndStop();
}

void TRunCmd::Step() {
  if (!fStopped) {
    // A world already standing on the stop frame ends the command here, before anything is
    // computed.
    fLastFrame = fWorld->GetCurrentFrame();
    DoneTest();
  }
  if (fStopped) return;
  int32_t deadline = RunTicks() + kSliceTicks;
  TRunCmd* previous = SetCurrentRunCommand(this);
  HoldCommands hold;
  auto ended = Guard(
      [&] {
        while (!fStopped) {
          // Tested between frames only: with a deadline of 1060, a frame begun at tick 1059 is
          // still finished and shown.
          if (gSingleDocument == 0 && Reached(RunTicks(), deadline)) break;
          // A failure stored during an earlier frame must not be raised in place of this frame's
          // own.
          fFailureCode = 0;
          fFailureMessage = 0;
          BeginStep();
          int16_t target;
          // SetRunning comes first because NextRunFrame steps by the run state. At frame 10 of 30
          // stored, with a frame step of 4, a forward run to 12 gets min(12, 14) = 12, and a
          // playback to 0 gets max(0, 6) = 6. A jump takes its stop frame directly.
          if (fGoTo) {
            fWorld->SetRunning(0);
            target = fStopFrame;
          } else if (fStopFrame == kNoEndFrame || fWorld->GetCurrentFrame() < fStopFrame) {
            fWorld->SetRunning(1);
            target = std::min(fStopFrame, fWorld->NextRunFrame());
          } else {
            fWorld->SetRunning(2);
            target = std::max(fStopFrame, fWorld->NextRunFrame());
          }
          if (fWorld->EndFrame() < target) {
            Stop();
            continue;
          }
          // Progress is reported only once one frame has taken 600 ticks, unless the window
          // already shows this command.
          if (!gProgressIndicator || gProgressIndicator->fOwner != this)
            fNextProgressTick = std::max(fNextProgressTick, RunTicks() + kProgressDelayTicks);
          Guard([&] { fWorld->RunToFrame(target, RunProgressCallback); },
                [&](const Failure& f) {
                  // The user has already answered the status dialog, so the failure goes on with
                  // code 0 rather than this one.
                  if (f.code == kRunDeclinedErr) {
                    Cancel();
                    RaiseFailure(0, 0);
                  }
                  // A failure the progress callback caught is the one that happened.
                  if (fFailureCode != 0) RaiseFailure(fFailureCode, fFailureMessage);
                  return Handled::PassOn;
                });
          if (Reached(RunTicks(), gNextRedrawTick)) {
            YieldToEvents();
            // Counted from the end of the event handling, so slow events do not use up the
            // interval.
            gNextRedrawTick = RunTicks() + kEventTicks;
          }
          fWorld->GoToFrame(target, 0);
          fLastFrame = target;
          UpdateMainView();
          DoneTest();
        }
      },
      [&](const Failure& f) {
        SetCurrentRunCommand(previous);
        if (f.code == kRunAbortedErr) return Handled::Resume;
        // A failure that passes on skips the end of DoIt, so the command is marked for freeing
        // here.
        fFreesOnCompletion = 1;
        return Handled::PassOn;
      });
  // After a resumed failure the handler above has already put the previous command back.
  if (!ended) SetCurrentRunCommand(previous);
  // Input changes made while this command was current were only marked pending by the world.
  fWorld->ApplyPendingInputChange();
}

void RunProgressCallback(int32_t* abort, Extended* a, Extended* b, Extended* c) {
  // No failure ever crosses the engine: whatever goes wrong here aborts the call.
  CatchFailure([&] {
    TRunCmd* command = gCurrRunCmd;
    if (!command) {
      *abort = 1;
      return;
    }
    if (!Reached(RunTicks(), gNextRedrawTick)) return;
    auto failed = CatchFailure([&] { command->Progress(*a, *b, *c); });
    if (failed) {
      command->StoreFailure(failed->code, failed->message);
      *abort = 1;
      return;
    }
    // An abort for a drag that changes the world comes back from RunToFrame as kRunAbortedErr,
    // which Step resumes from. DoIt then posts the command again, and the next BeginStep drops the
    // frames after the current one.
    gNextRedrawTick = RunTicks() + kEventTicks;
    *abort = command->IsStopped() || command->fDragChangesWorld ? 1 : 0;
  });
}

void TRunCmd::Progress(Extended a, Extended b, Extended c) {
  int32_t start = RunTicks();
  if (Reached(start, fNextProgressTick) && ShowsProgress()) {
    fNextProgressTick = start + kProgressTicks;
    // The engine's values are taken as start, present and end: 2, 3 and 6 give 0.25. An empty span
    // gives 0 instead of a division by zero.
    fFraction = c != a ? (b - a) / (c - a) : 0;
    ReportProgress();
  }
  YieldToEvents();
  // Time spent on events does not count towards a slow frame: a next tick of 1600 becomes 1650
  // after 50 ticks in here.
  fNextProgressTick += RunTicks() - start;
}

void TRunCmd::Resume(int16_t stopFrame) {
  fStopFrame = stopFrame;
  // A command still running only takes the new stop frame and is not counted twice. Posting a
  // stopped one again is left to the caller.
  if (!fStopped) return;
  fStopped = 0;
  ++gActiveRuns;
}

void TRunCmd::Stop() {
  if (fStopped) return;
  // Set before EndTracking, which calls out to the drag's target and partner: a Stop from there
  // returns at once.
  fStopped = 1;
  --gActiveRuns;
  EndTracking();
  // A waiting command is freed here, so a caller must not touch it after Stop unless it knows the
  // command was not queued.
  if (InQueue()) {
    Free();
    return;
  }
  fStopFrame = fWorld->GetCurrentFrame();
}

void TRunCmd::FinishAndStop() {
  RedrawMenuBar();
  Stop();
}

void TRunCmd::BeginStep() {
  fWorld->ApplyPendingInputChange();
  if (!fDragChangesWorld) return;
  fDragChangesWorld = 0;
  fWorld->AfterRun();
}

void TRunCmd::UpdateMainView() { fWorld->UpdateMainView(); }

void TRunCmd::YieldToEvents() {
  if (!fTarget) {
    if (!gApplication) return;
    gApplication->UpdateCursorRegion();
    gApplication->PollEvent(false);
    return;
  }
  if (!fPartner || !fPartner->IsTracking()) return;
  SKPoint point = fNext;
  // While a drag is carried, events go to the partner and not to the application; one that came is
  // taken as the release.
  bool came = fPartner->TakeMouseEvent(&point);
  if (!came) {
    TrackStep(1, point);
  } else {
    TrackStep(2, point);
    fTarget = nullptr;
    gRunTracking = 0;
  }
}

void TRunCmd::StartTracking(RunDragPartner* partner, RunDragTarget* target, SKPoint point) {
  fTarget = target;
  if (!target) return;
  gRunTracking = 1;
  if (fWorld) fWorld->fTracking = 1;
  // Makes the progress callback abort the engine call and BeginStep cut the stored frames.
  fDragChangesWorld = target->DragChangesWorld(point) ? 1 : 0;
  fAnchor = fPrevious = fNext = point;
  fPartner = partner;
  // Without a partner no later mouse position can arrive, so the drag is only the press step
  // below.
  if (!partner) {
    gRunTracking = 0;
    if (fWorld) fWorld->fTracking = 0;
  }
  TrackStep(0, point);
}

void TRunCmd::TrackStep(int16_t phase, SKPoint point) {
  RunDragTarget* target = fTarget;
  // Cleared before the target is called, so that a Stop from inside the call finds no drag and
  // sends no second release.
  if (phase == 2) fTarget = nullptr;
  if (target) {
    bool tell = target->TrackDrag(phase, fAnchor, fPrevious, point, fPrevious != point);
    if ((tell || phase == 2) && fPartner) fPartner->DragTracked(target, phase);
  }
  if (phase == 0) {
    fAnchor = point;
    SetMouseStillDown();
  }
  fPrevious = point;
  fNext = point;
}

void TRunCmd::ForgetDrag(const void* targetOrPartner) {
  // Addresses are compared as they are, so the caller must pass the RunDragTarget or
  // RunDragPartner pointer itself; the whole object's address can differ under multiple
  // inheritance.
  if (!targetOrPartner || (fPartner != targetOrPartner && fTarget != targetOrPartner)) return;
  if (fPartner == targetOrPartner) fPartner = nullptr;
  if (fTarget) gRunTracking = 0;
  fTarget = nullptr;
  if (fWorld) fWorld->fTracking = 0;
}

void TRunCmd::EndTracking() {
  // The release is given at the last known point, and only while both sides are still there.
  if (fTarget && fPartner) TrackStep(2, fNext);
  fTarget = nullptr;
  gRunTracking = 0;
  if (fWorld) fWorld->fTracking = 0;
}

bool TRunCmd::ShowsProgress() {
  if (fNumber == kComputeFrameZeroCommand || gProgressIndicator == nullptr) return false;
  return gProgressIndicator->fOwner == this || gProgressIndicator->Begin(this);
}

void TRunCmd::DetachProgress() {
  if (gProgressIndicator) gProgressIndicator->CloseFor(this);
}

void TRunCmd::ReportProgress() {
  if (gProgressIndicator) gProgressIndicator->Update(this, fLastFrame, fFraction);
}

PString TRunCmd::CommandLabel() {
  PString label;
  GetCommandLabel(fNumber, label);
  return label;
}

PString TRunCmd::ProgressTitle() {
  PString title;
  skGetIndString(title, kRunTitleList, kRunTitleEntry);
  return title;
}
