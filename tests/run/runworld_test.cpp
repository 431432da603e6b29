// The run path against an engine object whose answers a test scripts: statuses, aborts and
// failures in the middle of a run, a full history, the inputs array and frame walks.
#include "run/runworld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "engine/ext80.h"
#include "run/runstatus.h"
#include "toolbox/resources.h"
#include "toolbox/services.h"

namespace {

class Modules : public ::testing::Environment {
 public:
  void SetUp() override {
    InitLinkModule();
    InitHistoryModule();
  }
};
[[maybe_unused]] ::testing::Environment* const kModules = ::testing::AddGlobalTestEnvironment(new Modules);

// The real engine, except for the codes queued for the next calls (0 runs the frame).
struct ScriptedEngine : TEngine {
  int16_t RunWorld(const uint8_t* inputs, uint8_t* history, int32_t size, engine_progress_fn cb) override {
    ++runs;
    int16_t scripted = 0;
    if (!script.empty()) {
      scripted = script.front();
      script.pop_front();
    }
    // A status ends a computed frame; the other codes leave the frame uncomputed.
    bool computes = scripted == 0 || (scripted >= kFirstRunStatusErr && scripted <= kLastRunStatusErr &&
                                      scripted != kRunAbortedErr);
    if (computes) {
      int16_t code = TEngine::RunWorld(inputs, history, size, cb);
      if (code != 0) return code;
    }
    return scripted;
  }
  int16_t UnlockWorld() override {
    ++unlocks;
    return TEngine::UnlockWorld();
  }
  std::deque<int16_t> script;
  int runs = 0, unlocks = 0;
};

// The drawn link's id directly under the link, as the run path's fake input answers it.
struct TDrawLinkIds {
  SK_CLASS_IDS(424, TLink)
};

// An input gadget as the run path sees it.
struct FakeInput : TLink {
  SK_CLASS(465, TDrawLinkIds)
  void FreeObject() override {}
};

// A world whose inputs hand the engine half their id.
struct TestWorld : TRunWorld {
  Extended InputValueOf(TLink* input) override { return input->fID * 0.5L; }
};

struct RunPath : ::testing::Test {
  RunPath() : saved(Services()) {
    shown.clear();
    answer = 1;
    Services().runMessageDialog = [](int16_t n, const PString& text) {
      shown.push_back(n);
      texts.push_back(std::string(text.view()));
      return answer;
    };
    world = new TestWorld;
    world->Initialize();
    engine = new ScriptedEngine;
    engine->Initialize();
    engine->SetAccuracy(kPresetCustom);
    engine->fAutoTimeStep = engine->fAutoTolerance = 0;
    engine->fTimeStep = 0.1L;
    TLink::LinkAdd(world, engine);
  }
  ~RunPath() override {
    TLink::LinkRemove(world, engine);
    engine->Free();
    world->Free();
    Services() = saved;
  }
  THistory* History() { return world->History(); }
  int16_t Run(int16_t target) {
    auto f = CatchFailure([&] { world->RunToFrame(target, nullptr); });
    return f ? f->code : 1;
  }
  ToolboxServices saved;
  TestWorld* world;
  ScriptedEngine* engine;
  static inline std::vector<int16_t> shown;
  static inline std::vector<std::string> texts;
  static inline int answer = 1;
};

constexpr int16_t Mapped(int16_t status) { return static_cast<int16_t>(status - 29999); }

TEST_F(RunPath, StatusesGoOnStopOrPassAsTheirSwitchesAndTheUserSay) {
  // Velocity limit off: the run goes on without a word.
  engine->fLimitV = 0;
  engine->script = {0, Mapped(2103), 0};
  EXPECT_EQ(Run(3), 1);
  EXPECT_EQ(History()->FrameCount(), 4);
  EXPECT_TRUE(shown.empty());
  // On and accepted: goes on; declined: the run stops with -25008, the frame kept.
  engine->fLimitV = 1;
  engine->script = {Mapped(2103)};
  EXPECT_EQ(Run(5), 1);
  EXPECT_EQ(History()->FrameCount(), 6);
  EXPECT_EQ(shown, std::vector<int16_t>{kStatusDialogNotice});
  answer = 0;
  engine->script = {Mapped(2109)};
  engine->fLimitA = 1;
  EXPECT_EQ(Run(9), kRunDeclinedErr);
  EXPECT_EQ(History()->FrameCount(), 7);
  EXPECT_EQ(shown.back(), kStatusDialogWarning);
}

TEST_F(RunPath, AbortsAndFailuresPassOnAndReleaseThePreparedWorld) {
  engine->script = {0, 0, kRunAbortedErr};
  EXPECT_EQ(Run(5), kRunAbortedErr);
  EXPECT_EQ(History()->FrameCount(), 2);
  EXPECT_EQ(engine->unlocks, 1);
  engine->script = {-28659};
  auto f = CatchFailure([&] { world->RunToFrame(5, nullptr); });
  ASSERT_TRUE(f);
  EXPECT_EQ(f->code, -28659);
  EXPECT_EQ(f->message, MakeMessage(kRunMessageList, kFrameNotComputedMessage));
  EXPECT_EQ(engine->unlocks, 2);
  // The run continues from the last stored frame.
  EXPECT_EQ(Run(5), 1);
  EXPECT_EQ(History()->FrameCount(), 6);
  // While a run carries a drag the prepared world is kept.
  world->fTracking = 1;
  engine->script = {kRunAbortedErr};
  EXPECT_EQ(Run(9), kRunAbortedErr);
  EXPECT_EQ(engine->unlocks, 2);
}

TEST_F(RunPath, AFullHistoryIsGrownAndTheFrameRetried) {
  engine->script = {0, kHistoryFullErr, 0};
  int32_t before = History()->BlockSize();
  EXPECT_EQ(Run(3), 1);
  EXPECT_EQ(History()->FrameCount(), 4);
  EXPECT_GT(History()->BlockSize(), before);
  EXPECT_EQ(engine->runs, 5);
}

// A history whose growth fails as exhausted memory does until the last command is committed.
struct TightHistory : THistory {
  void Grow() override {
    if (full) RaiseFailure(kMemFullErr, 0);
    THistory::Grow();
  }
  bool full = true;
};
TightHistory* gTight = nullptr;
int gCommits = 0;
bool CommitFreesMemory() {
  ++gCommits;
  gTight->full = false;
  return true;
}

TEST_F(RunPath, CommittingTheLastCommandFreesMemoryButNeverBudget) {
  THistory* old = History();
  gTight = new TightHistory;
  gTight->Initialize();
  gTight->Allocate();
  world->SetHistory(gTight);
  old->Free();
  gCommits = 0;
  SetCommitLastCommandHook(CommitFreesMemory);
  engine->script = {0, kHistoryFullErr};
  EXPECT_EQ(Run(2), 1);
  EXPECT_EQ(gCommits, 1);
  EXPECT_FALSE(History()->IsWrapping());
  EXPECT_TRUE(shown.empty());
  // At its budget the history gains nothing from a commit: the user keeps the undo, and is
  // asked whether the recording may become a ring.
  world->fHistoryBudget = static_cast<uint32_t>(History()->BlockSize());
  engine->script = {kHistoryFullErr};
  EXPECT_EQ(Run(4), 1);
  EXPECT_EQ(gCommits, 1);
  EXPECT_TRUE(History()->IsWrapping());
  EXPECT_EQ(shown, std::vector<int16_t>{kWrapQuestion});
  SetCommitLastCommandHook(nullptr);
}

TEST_F(RunPath, TheInputsArrayIsSizedToTheInputsAndEndsWithZero) {
  std::vector<FakeInput*> inputs;
  for (int16_t i = 0; i < 30; ++i) {
    auto* in = new FakeInput;
    in->Initialize();
    in->SetID(static_cast<int16_t>(100 - i));  // joined in falling ids, kept in rising ones
    TLink::LinkAdd(world, in);
    inputs.push_back(in);
  }
  world->FillInputValues();
  ASSERT_EQ(GetHandleSize(world->fInputValues), 30u * 14 + 4);
  const uint8_t* b = HandleData<uint8_t>(world->fInputValues);
  for (int i = 0; i < 30; ++i) {
    int32_t id;
    std::memcpy(&id, b + 14 * i, 4);
    EXPECT_EQ(id, 71 + i);
    EXPECT_EQ(eng::load_ext(b + 14 * i + 4), (71 + i) * 0.5L);
  }
  int32_t end;
  std::memcpy(&end, b + 420, 4);
  EXPECT_EQ(end, 0);
  EXPECT_EQ(Run(2), 1) << "the engine reads the array to its end";
  for (FakeInput* in : inputs) {
    TLink::LinkRemove(world, in);
    in->Free();
  }
  world->FillInputValues();
  EXPECT_EQ(GetHandleSize(world->fInputValues), 4u);
}

struct Walk {
  std::vector<int16_t> frames;
  int16_t failAt = -1;
};

TEST_F(RunPath, EachFrameDoWalksTheKeptFramesAndReturnsToTheShownOne) {
  ASSERT_EQ(Run(6), 1);
  world->GoToFrame(2, 0);
  Walk walk;
  FrameRoutine note = [](int16_t frame, void* p) {
    auto* w = static_cast<Walk*>(p);
    w->frames.push_back(frame);
    if (frame == w->failAt) RaiseFailure(-1, 0);
  };
  world->EachFrameDo(-5, 3, note, &walk);
  EXPECT_EQ(walk.frames, (std::vector<int16_t>{0, 1, 2, 3}));
  EXPECT_EQ(History()->CurrentFrame(), 2);
  walk.frames.clear();
  world->EachFrameDo(4, 3, note, &walk);
  EXPECT_TRUE(walk.frames.empty());
  world->EachFrameDo(5, 99, note, &walk);
  EXPECT_EQ(walk.frames, (std::vector<int16_t>{5, 6}));
  walk.failAt = 4;
  EXPECT_TRUE(CatchFailure([&] { world->EachFrameDo(3, 6, note, &walk); }));
  EXPECT_EQ(History()->CurrentFrame(), 2) << "a failed walk goes back to the frame shown";
}

TEST_F(RunPath, LoweringTheStoredFramesReleasesThePreparedWorld) {
  ASSERT_EQ(Run(6), 1);
  int unlocks = engine->unlocks;
  world->GoToFrame(3, 0);
  world->AfterRun();
  EXPECT_EQ(History()->FrameCount(), 4);
  EXPECT_EQ(engine->unlocks, unlocks + 1);
  // The end frame is forgotten once it lies outside the stored frames.
  world->SetEndFrame(3);
  EXPECT_EQ(world->EndFrame(), 3);
  world->GoToFrame(1, 0);
  world->AfterRun();
  EXPECT_EQ(world->EndFrame(), kNoEndFrame);
  EXPECT_EQ(world->fEndFrame, kNoEndFrame);
  world->fRunState = 2;
  world->fFrameStep = 5;
  EXPECT_EQ(world->NextRunFrame(), 0);
}

TEST_F(RunPath, AtTheFrameCapTheRecordingBecomesARingUpToTheLastFrameNumber) {
  world->fAskBeforeWrap = 0;
  ASSERT_EQ(Run(kMaxHistoryFrames - 1), 1);
  EXPECT_EQ(History()->FrameCount(), kMaxHistoryFrames);
  EXPECT_FALSE(History()->IsWrapping());
  ASSERT_EQ(Run(kNoEndFrame), 1);
  EXPECT_TRUE(History()->IsWrapping());
  EXPECT_EQ(History()->LastFrame(), kLastFrameNumber);
  // No frame number is left: the run stops with the plain status message, which says why, and
  // ends without another alert.
  shown.clear();
  texts.clear();
  auto f = CatchFailure([&] { world->RunToFrame(kNoEndFrame, nullptr); });
  ASSERT_TRUE(f);
  EXPECT_EQ(f->code, 0);
  EXPECT_EQ(shown, std::vector<int16_t>{kStatusDialogPlain});
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "The simulation stopped, because the recording has reached its last frame. ");
  EXPECT_EQ(History()->LastFrame(), kLastFrameNumber);
}

}  // namespace
