// Run commands on document worlds built in code: the frame commands, slices under a scripted
// clock, failures inside the engine's progress callback, commands that wait for the engine
// call, and the run state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/progress_indicator.h"
#include "run_fixture.h"
#include "toolbox/menus.h"

namespace headless {
namespace {

[[maybe_unused]] ::testing::Environment* const kModules = ::testing::AddGlobalTestEnvironment(new Modules);

TEST_F(RunCommands, FrameCommandsChooseTheirStopFrameAndMode) {
  world->RunToFrame(5, nullptr);
  world->GoToFrame(3, 0);
  const struct {
    int16_t command, stop, goTo;
  } cases[] = {{kRewindCommand, 0, 1},    {kPlayBackCommand, 0, 0},      {kNextFrameCommand, 4, 1},
               {kPreviousFrameCommand, 2, 1}, {kRunCommand, kNoEndFrame, 0}, {1234, kNoEndFrame, 0}};
  for (const auto& c : cases) {
    TRunCmd* run = world->NewFrameCommand(c.command, 0);
    ASSERT_NE(run, nullptr) << c.command;
    EXPECT_EQ(run->fStopFrame, c.stop) << c.command;
    EXPECT_EQ(run->fGoTo, c.goTo) << c.command;
    EXPECT_EQ(run->fNumber, c.command);
    run->Free();
  }
  // Frame 0 is computed only when no frame is shown.
  EXPECT_EQ(world->NewFrameCommand(kComputeFrameZeroCommand, 1), nullptr);
  world->GoToFrame(-1, 0);
  TRunCmd* zero = world->NewFrameCommand(kComputeFrameZeroCommand, 1);
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero->fStopFrame, 0);
  EXPECT_EQ(zero->fGoTo, 1);
  zero->Free();
  // No current frame: the next frame is 1; the previous frame stays on the first one kept.
  TRunCmd* next = world->NewFrameCommand(kNextFrameCommand, 0);
  EXPECT_EQ(next->fStopFrame, 1);
  next->Free();
  world->GoToFrame(0, 0);
  TRunCmd* previous = world->NewFrameCommand(kPreviousFrameCommand, 0);
  EXPECT_EQ(previous->fStopFrame, 0);
  previous->Free();
  EXPECT_EQ(ListGetSize(world->fRunCommands), 0) << "a freed command leaves the run list";
}

TEST_F(RunCommands, ComputeFrameZeroOnlyWithoutACurrentFrame) {
  world->RunToFrame(3, nullptr);
  world->GoToFrame(3, 0);
  TRunCmd* run = world->NewRunCommand(kComputeFrameZeroCommand, 0, 1, 0);
  run->DoIt();
  EXPECT_TRUE(run->IsStopped());
  EXPECT_EQ(world->GetCurrentFrame(), 3) << "nothing computed, nothing shown";
  EXPECT_EQ(History()->FrameCount(), 4);
  run->Free();
  world->ResetRecording(1);
  ASSERT_EQ(world->GetCurrentFrame(), -1);
  run = world->NewFrameCommand(kComputeFrameZeroCommand, 0);
  run->DoIt();
  EXPECT_TRUE(run->IsStopped());
  EXPECT_EQ(world->GetCurrentFrame(), 0);
  EXPECT_EQ(History()->FrameCount(), 1);
  run->Free();
}

TEST_F(RunCommands, AResetRecordingPostsFrameZeroWhenTheWorldAsks) {
  world->fAutoFrameZero = 1;
  world->RunToFrame(2, nullptr);
  world->GoToFrame(2, 0);
  world->ResetRecording(1);
  ASSERT_EQ(Queued(), 1);
  auto* posted = dynamic_cast<TRunCmd*>(QueuedAt(1));
  ASSERT_NE(posted, nullptr);
  EXPECT_EQ(posted->fNumber, kComputeFrameZeroCommand);
  EXPECT_EQ(PerformQueued(), 1);
  EXPECT_EQ(world->GetCurrentFrame(), 0);
  EXPECT_EQ(Queued(), 0);
  EXPECT_EQ(ListGetSize(world->fRunCommands), 0);
}

TEST_F(RunCommands, AStopFrameOfMinusOneEndsAtTheFirstDoneTest) {
  TRunCmd* run = world->NewRunCommand(kRunCommand, -5, 0, 0);
  EXPECT_EQ(run->fStopFrame, -1);
  run->DoIt();
  EXPECT_TRUE(run->IsStopped());
  EXPECT_EQ(History()->FrameCount(), 0);
  run->Free();
}

TEST_F(RunCommands, WithTwoDocumentsASliceEndsAtItsDeadline) {
  gSingleDocument = 0;
  gTickStep = 1;
  world->PostFrameCommand(kRunCommand, 1);
  ASSERT_EQ(Queued(), 1);
  auto* run = static_cast<TRunCmd*>(QueuedAt(1));
  EXPECT_EQ(PerformQueued(1), 1);
  int16_t afterOne = world->GetCurrentFrame();
  EXPECT_GT(afterOne, 0);
  EXPECT_FALSE(run->IsStopped());
  EXPECT_EQ(Queued(), 1) << "the command posts itself again";
  EXPECT_EQ(world->fRunState, 1);
  EXPECT_EQ(History()->LastFrame(), afterOne) << "the slice ends after the frame in progress";
  EXPECT_EQ(PerformQueued(1), 1);
  EXPECT_GT(world->GetCurrentFrame(), afterOne);
  // Stop while queued frees the command at once; the run state goes back to idle.
  int16_t handled = 0;
  EXPECT_EQ(world->DoMenuCommand(kStopCommand, &handled), nullptr);
  EXPECT_EQ(Queued(), 0);
  EXPECT_EQ(world->fRunState, 0);
  EXPECT_EQ(world->CurrentRunCommand(), nullptr);
}

TEST_F(RunCommands, WithOneDocumentTheSliceRunsUntilTheCommandStops) {
  gSingleDocument = 1;
  gTickStep = 1;
  TRunCmd* run = world->NewRunCommand(kRunCommand, 150, 0, 0);
  run->DoIt();
  EXPECT_TRUE(run->IsStopped());
  EXPECT_EQ(world->GetCurrentFrame(), 150);
  run->Free();
  // Backward to an earlier frame, one frame step at a time.
  world->fFrameStep = 10;
  run = world->NewRunCommand(kPlayBackCommand, 0, 0, 0);
  run->DoIt();
  EXPECT_EQ(world->GetCurrentFrame(), 0);
  EXPECT_EQ(History()->FrameCount(), 151) << "playing back computes nothing";
  run->Free();
}

// A progress report that fails: the failure must wait for the engine call to return.
struct FailingReport : TRunCmd {
  void Progress(Extended, Extended, Extended) override {
    ++reports;
    inCall = fWorld->InEngineCall();
    RaiseFailure(-50, 77);
  }
  int reports = 0;
  bool inCall = false;
};

TEST_F(RunCommands, AFailureInTheProgressCallbackAbortsTheFrameAndIsRaisedAfterIt) {
  gTickStep = 11;  // every callback finds its redraw tick reached
  auto* run = new FailingReport;
  run->Initialize();
  run->IRunCmd(kRunCommand, nullptr, nullptr, nullptr, world, 20, 0, 0);
  auto failure = CatchFailure([&] { run->DoIt(); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->code, -50);
  EXPECT_EQ(failure->message, 77);
  EXPECT_EQ(run->reports, 1) << "the engine was told to abort at once";
  EXPECT_TRUE(run->inCall);
  EXPECT_EQ(gCurrRunCmd, nullptr);
  EXPECT_EQ(run->fFreesOnCompletion, 1);
  EXPECT_FALSE(world->InEngineCall());
  EXPECT_LT(History()->FrameCount(), 21);
  run->Free();
}

// A command the user chooses while a frame is computed: it records what it found.
std::vector<std::string> gLog;
struct TCloseWorld : TCommand {
  explicit TCloseWorld(TRunWorld* w) : world(w) { InitCommand(this, 31, nullptr, nullptr, nullptr); }
  void DoIt() override {
    gLog.push_back(world->InEngineCall() || gCurrRunCmd ? "closed during the call" : "closed after the call");
    world->StopRunCommands();
  }
  TRunWorld* world;
};
struct ChoosesClose : TRunCmd {
  void Progress(Extended a, Extended b, Extended c) override {
    if (!posted) {
      posted = true;
      gLog.push_back("chosen");
      gApplication->PostCommand(new TCloseWorld(fWorld));
    }
    TRunCmd::Progress(a, b, c);  // handles events: the close must not run here
  }
  bool posted = false;
};

TEST_F(RunCommands, ACommandChosenDuringAFrameWaitsUntilTheFrameReturns) {
  gLog.clear();
  gSingleDocument = 0;
  gTickStep = 11;
  auto* run = new ChoosesClose;
  run->Initialize();
  run->IRunCmd(kRunCommand, nullptr, nullptr, nullptr, world, kNoEndFrame, 0, 0);
  app->PostCommand(run);
  PerformQueued(20);
  ASSERT_EQ(gLog.size(), 2u);
  EXPECT_EQ(gLog[0], "chosen");
  EXPECT_EQ(gLog[1], "closed after the call");
  EXPECT_EQ(ListGetSize(world->fRunCommands), 0) << "the close stopped the run";
  EXPECT_EQ(app->fCommandsHeld, 0);
}

TEST_F(RunCommands, RunOrStopAndTheRunList) {
  int16_t handled = 0;
  TCommand* first = world->DoMenuCommand(kRunOrStopCommand, &handled);
  auto* run = dynamic_cast<TRunCmd*>(first);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->fNumber, kRunCommand);
  EXPECT_EQ(world->CurrentRunCommand(), run);
  ASSERT_TRUE(MenuServices().runCommandActive);
  EXPECT_TRUE(MenuServices().runCommandActive());
  // A second run stops the first; Run or Stop now stops.
  TCommand* second = world->DoMenuCommand(kRunCommand, &handled);
  EXPECT_TRUE(run->IsStopped());
  first->Free();  // as the application does after its last performance
  EXPECT_EQ(world->CurrentRunCommand(), second);
  EXPECT_EQ(world->DoMenuCommand(kRunOrStopCommand, &handled), nullptr);
  EXPECT_TRUE(static_cast<TRunCmd*>(second)->IsStopped());
  EXPECT_FALSE(MenuServices().runCommandActive());
  second->Free();
  EXPECT_EQ(world->CurrentRunCommand(), nullptr);
}

TEST_F(RunCommands, ResetRecordingForgetsTheFramesAndReloads) {
  world->RunToFrame(4, nullptr);
  world->GoToFrame(4, 0);
  int16_t handled = 0;
  TCommand* reset = world->DoMenuCommand(kResetRecordingCommand, &handled);
  ASSERT_NE(reset, nullptr);
  reset->DoIt();
  EXPECT_EQ(History()->FrameCount(), 0);
  EXPECT_EQ(world->GetCurrentFrame(), -1);
  EXPECT_EQ(world->fEngineLoaded, 1);
  reset->Free();
}

}  // namespace
}  // namespace headless

namespace headless {
namespace {

// A gadget under the mouse and the view that forwarded its drag; the mouse is released after
// three moves.
struct FakeTarget : RunDragTarget {
  bool DragChangesWorld(SKPoint) override { return changes; }
  bool TrackDrag(int16_t phase, SKPoint, SKPoint, SKPoint, bool) override {
    phases.push_back(phase);
    return true;
  }
  bool changes = false;
  std::vector<int16_t> phases;
};
struct FakePartner : RunDragPartner {
  bool IsTracking() override { return true; }
  void DragTracked(RunDragTarget*, int16_t phase) override { told.push_back(phase); }
  bool TakeMouseEvent(SKPoint* point) override {
    *point = MakeSKPoint(static_cast<int16_t>(10 + n), 10);
    return ++n > 3;
  }
  int n = 0;
  std::vector<int16_t> told;
};

// A world emptied of the default world's objects, as a document is read into it, runs; one
// emptied while it closes makes no run commands.
TEST_F(RunCommands, AWorldEmptiedToBeFilledFromADocumentRuns) {
  auto* empty = static_cast<TUIWorld*>(world->NewEmptyWorld());
  ASSERT_NE(empty, nullptr);
  TRunCmd* run = empty->NewRunCommand(kRunCommand, 5, 0, 0);
  EXPECT_NE(run, nullptr);
  if (run) run->Free();
  empty->fClosing = 1;
  empty->FreeLinkedObjects();
  EXPECT_EQ(empty->NewRunCommand(kRunCommand, 5, 0, 0), nullptr);
  empty->Free();
}

TEST_F(RunCommands, ARunCarriesADragUntilTheMouseIsReleased) {
  gTickStep = 11;
  FakeTarget target;
  FakePartner partner;
  TRunCmd* run = world->NewRunCommand(kRunCommand, 8, 0, 0);
  run->StartTracking(&partner, &target, MakeSKPoint(10, 10));
  EXPECT_EQ(gRunTracking, 1);
  EXPECT_EQ(world->fTracking, 1);
  run->DoIt();
  EXPECT_EQ(world->GetCurrentFrame(), 8);
  EXPECT_EQ(target.phases, (std::vector<int16_t>{0, 1, 1, 1, 2}));
  EXPECT_EQ(partner.told, target.phases);
  EXPECT_EQ(gRunTracking, 0);
  EXPECT_EQ(world->fTracking, 0);
  run->Free();
}

TEST_F(RunCommands, ADragThatChangesTheWorldCutsTheFramesAfterTheCurrentOne) {
  world->RunToFrame(10, nullptr);
  world->GoToFrame(4, 0);
  gTickStep = 11;
  FakeTarget target;
  target.changes = true;
  FakePartner partner;
  TRunCmd* run = world->NewRunCommand(kRunCommand, 6, 0, 0);
  run->StartTracking(&partner, &target, MakeSKPoint(10, 10));
  app->PostCommand(run);
  EXPECT_GE(PerformQueued(), 1);
  EXPECT_EQ(Queued(), 0);
  EXPECT_EQ(world->GetCurrentFrame(), 6);
  EXPECT_EQ(History()->FrameCount(), 7) << "frames 5 to 10 were computed before the drag";
}

// Frames that take long report to the progress window, which the run holds until it goes;
// the window's Stop stops the run. Command 1042 never shows progress.
TEST_F(RunCommands, AFrameThatTakesLongShowsItsProgressUntilTheRunGoes) {
  CreateProgressIndicator();
  gSingleDocument = 1;
  gTickStep = 0;
  TRunCmd* quick = world->NewRunCommand(kRunCommand, 5, 0, 0);
  quick->DoIt();
  EXPECT_EQ(gProgressIndicator->fOwner, nullptr) << "frames that take no time show nothing";
  quick->Free();
  gTickStep = 40;  // every reading of the clock: 40 ticks on
  TRunCmd* slow = world->NewRunCommand(kRunCommand, 30, 0, 0);
  slow->DoIt();
  EXPECT_TRUE(slow->IsStopped());
  EXPECT_EQ(gProgressIndicator->fOwner, slow);
  EXPECT_GT(gProgressIndicator->fCounter, 5) << "the frame in progress was reported";
  TRunCmd* other = world->NewRunCommand(kRunCommand, 40, 0, 0);
  EXPECT_FALSE(other->ShowsProgress()) << "one run at a time";
  TRunCmd* zero = world->NewRunCommand(kComputeFrameZeroCommand, 0, 1, 0);
  EXPECT_FALSE(zero->ShowsProgress());
  zero->Free();
  slow->Free();
  EXPECT_EQ(gProgressIndicator->fOwner, nullptr) << "a freed run lets go of the window";
  ASSERT_TRUE(other->ShowsProgress());
  other->fStopped = 0;
  gProgressIndicator->fOwner->StopRequest();
  EXPECT_TRUE(other->IsStopped());
  other->Free();
  FreeProgressIndicator();
}

}  // namespace
}  // namespace headless
