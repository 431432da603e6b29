// Worlds built in code, run headless through the document world, the engine object and the
// history, and read back from the recorded frames.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ext80.h"
#include "headless_fixture.h"
#include "toolbox/resources.h"
#include "toolbox/services.h"
#include "toolbox/validate.h"
#include "world/shape_masses.h"

namespace headless {
namespace {

// Built during static initialization, so the environment is in place before the first test runs.
// GoogleTest takes ownership of the pointer and calls SetUp once around all tests of the binary,
// whichever source file they are in, so this single registration also serves fixtures defined
// elsewhere.
[[maybe_unused]] ::testing::Environment* const kModules = ::testing::AddGlobalTestEnvironment(new Modules);

struct FreeMotion : HeadlessWorld {
  // A spinning box drifting at constant velocity, with a point one metre from its centre.
  void Build() {
    box = Add(NewRectangle(), 5);
    box->fShapeSize = {1, 0.5L};
    box->CalcRadius();
    box->SetWorldPose(ExtTriple{1, -2, 0});
    box->SetVelocity({2, 0.5L});
    box->fOmega->SetValue(0.25L);
    point = Add(NewPoint(), 4);
    // The pose is given in world coordinates before the point is attached: (2, -2) against the
    // box's centre (1, -2) puts it one metre along the box's own x axis. The closed forms with cos
    // and sin of the angle depend on that offset.
    point->SetWorldPose(ExtTriple{2, -2, 0});
    point->AttachToMass(box);
    // Frame k therefore stands for t = 0.1 k, which the expected values of all the FreeMotion
    // tests rely on.
    FixStep(0.1L);
  }
  TRectangle* box = nullptr;
  TPoint* point = nullptr;
};

TEST_F(FreeMotion, EveryRecordedFrameIsTheClosedForm) {
  Build();
  world->RunToFrame(40, nullptr);
  ASSERT_EQ(History()->FrameCount(), 41);
  // Eight values for the one body and three for the one point, followed by whatever formula values
  // the two objects count for themselves.
  EXPECT_EQ(History()->ValuesPerFrame(), 8 + 3 + box->CountValues() + point->CountValues());
  for (int16_t k = 0; k <= 40; ++k) {
    world->GoToFrame(k, 0);
    long double t = 0.1L * k, angle = 0.25L * t;
    ExtTriple pose;
    box->GetWorldPose(&pose, 1);
    EXPECT_NEAR(double(pose.x), double(1 + 2 * t), 1e-12) << k;
    EXPECT_NEAR(double(pose.y), double(-2 + 0.5L * t), 1e-12) << k;
    EXPECT_NEAR(double(pose.third), double(angle), 1e-12) << k;
    EXPECT_NEAR(double(box->fVX->fValue), 2.0, 1e-12) << k;
    // The point's recorded place is one metre along the box's turning axis.
    History()->SeekFrame(k);
    // Bodies are recorded ahead of points, so stepping over the box's eight values leaves the
    // history at the point's x, with y next. At k = 40, t is 4 and the angle 1, so x should be 1 +
    // 8 + cos 1, about 9.54.
    History()->SkipValues(8);
    EXPECT_NEAR(double(History()->ReadNextValue()), double(1 + 2 * t + std::cos(angle)), 1e-12) << k;
    EXPECT_NEAR(double(History()->ReadNextValue()), double(-2 + 0.5L * t + std::sin(angle)), 1e-12) << k;
    point->GetWorldPose(&pose, 1);
    EXPECT_NEAR(double(pose.x), double(1 + 2 * t + std::cos(angle)), 1e-12) << k;
  }
  EXPECT_EQ(world->FrameReadFlag(), 1);
}

TEST_F(FreeMotion, AFrameReadBackEqualsTheFrameComputed) {
  Build();
  world->RunToFrame(12, nullptr);
  THistory* h = History();
  world->GoToFrame(7, 0);
  h->SeekFrame(7);
  // A braced list is evaluated from left to right, so the six reads land in recorded order: x, y,
  // angle, then the three velocities. The last two elements are zero and are not compared.
  const Extended expected[8] = {h->ReadNextValue(), h->ReadNextValue(), h->ReadNextValue(),
                                h->ReadNextValue(), h->ReadNextValue(), h->ReadNextValue()};
  EXPECT_EQ(box->fX->fValue, expected[0]);
  EXPECT_EQ(box->fY->fValue, expected[1]);
  EXPECT_EQ(box->fAngle->fValue, expected[2]);
  EXPECT_EQ(box->fVX->fValue, expected[3]);
  EXPECT_EQ(box->fVY->fValue, expected[4]);
  EXPECT_EQ(box->fOmega->fValue, expected[5]);
  // The same frame again does nothing unless forced; forced, the objects read it again.
  box->fX->StoreValue(99);
  world->GoToFrame(7, 0);
  EXPECT_EQ(box->fX->fValue, 99.0L);
  world->GoToFrame(7, 1);
  EXPECT_EQ(box->fX->fValue, expected[0]);
  // No frame: nothing is read.
  world->GoToFrame(-1, 0);
  EXPECT_EQ(h->CurrentFrame(), -1);
  EXPECT_EQ(world->FrameReadFlag(), 0);
  // The field still holds what the forced read of frame 7 put there; going to no frame leaves the
  // objects' values alone.
  EXPECT_EQ(box->fX->fValue, expected[0]);
}

TEST_F(FreeMotion, TheHistoryGrowsAndEveryFrameIsKept) {
  Build();
  uint32_t initial = static_cast<uint32_t>(History()->BlockSize());
  world->RunToFrame(3000, nullptr);
  EXPECT_EQ(History()->FrameCount(), 3001);
  EXPECT_GT(static_cast<uint32_t>(History()->BlockSize()), initial);
  EXPECT_FALSE(History()->IsWrapping());
  world->GoToFrame(3000, 0);
  EXPECT_NEAR(double(box->fX->fValue), 1 + 2 * 300.0, 1e-9);
  world->GoToFrame(1, 0);
  // An early frame is checked after the block has grown, since growth must carry the old contents
  // along: 1 + 2 * 0.1 = 1.2.
  EXPECT_NEAR(double(box->fX->fValue), 1.2, 1e-12);
}

// Answers the wrap question in place of the user.
struct WrapAnswer {
  // The dialog handler captures nothing, so the answer and the count have to be static; both are
  // set afresh here for each guard. What is saved is the fixture's own handler, already installed
  // by AnsweredDialogs, and the destructor puts that one back.
  WrapAnswer(int answer) : saved(Services()) {
    gAnswer = answer;
    gAsked = 0;
    Services().runMessageDialog = [](int16_t n, const PString&) {
      if (n == kWrapQuestion) ++gAsked;
      // Other dialogs get the same answer, but only the wrap question is counted.
      return gAnswer;
    };
  }
  ~WrapAnswer() { Services() = saved; }
  ToolboxServices saved;
  static inline int gAnswer = 1;
  static inline int gAsked = 0;
};

TEST_F(FreeMotion, UnderABudgetTheRecordingBecomesARingThatKeepsFrameZero) {
  Build();
  world->fHistoryBudget = 100000;
  WrapAnswer ask(1);
  world->RunToFrame(3000, nullptr);
  THistory* h = History();
  // Consent is asked for once, however many frames are overwritten afterwards.
  EXPECT_EQ(WrapAnswer::gAsked, 1);
  EXPECT_TRUE(h->IsWrapping());
  EXPECT_LE(static_cast<uint32_t>(h->BlockSize()), 100000u);
  EXPECT_EQ(h->LastFrame(), 3000);
  EXPECT_GT(h->WrappedFrames(), 1);
  world->GoToFrame(3000, 0);
  EXPECT_NEAR(double(box->fX->fValue), 1 + 2 * 300.0, 1e-9);
  world->GoToFrame(h->WrappedFrames(), 0);
  EXPECT_NEAR(double(box->fX->fValue), double(1 + 0.2L * h->WrappedFrames()), 1e-9);
  world->GoToFrame(0, 0);
  // Exact equality is right here: frame 0 is the starting state, with no integration error in it.
  EXPECT_EQ(box->fX->fValue, 1.0L);
  // Running to frame 0 keeps only frame 0 and shows it.
  world->RunToFrame(0, nullptr);
  EXPECT_EQ(h->FrameCount(), 1);
  EXPECT_FALSE(h->IsWrapping());
  EXPECT_EQ(h->CurrentFrame(), 0);
}

TEST_F(FreeMotion, AWrapTheUserDeclinesOrTheWorldForbidsStopsTheRun) {
  Build();
  world->fHistoryBudget = 70000;
  {
    WrapAnswer ask(0);
    auto f = CatchFailure([&] { world->RunToFrame(3000, nullptr); });
    ASSERT_TRUE(f);
    // A refusal by the user and a ban by the world must stay distinguishable: the first gives
    // kCancelled, the second, below, kMemFullErr.
    EXPECT_EQ(f->code, kCancelled);
    EXPECT_FALSE(History()->IsWrapping());
  }
  int16_t kept = History()->LastFrame();
  EXPECT_GT(kept, 10);
  // The declining guard has gone out of scope, and the fixture's handler answers 1 to everything.
  // The next failure therefore comes from this setting and not from an answer.
  world->fWrapAllowed = 0;
  auto f = CatchFailure([&] { world->RunToFrame(3000, nullptr); });
  ASSERT_TRUE(f);
  EXPECT_EQ(f->code, kMemFullErr);
  // Nothing recorded is lost, and the run can go on from the last frame once allowed.
  EXPECT_EQ(History()->LastFrame(), kept);
  world->fWrapAllowed = 1;
  world->fAskBeforeWrap = 0;
  world->RunToFrame(3000, nullptr);
  EXPECT_EQ(History()->LastFrame(), 3000);
  world->GoToFrame(3000, 0);
  EXPECT_NEAR(double(box->fX->fValue), 1 + 2 * 300.0, 1e-9);
}

TEST_F(FreeMotion, LoweringTheStoredFramesContinuesFromTheNewLastFrame) {
  Build();
  world->RunToFrame(20, nullptr);
  world->GoToFrame(5, 0);
  world->AfterRun();
  // AfterRun cuts the recording behind the frame being shown: frames 0 to 5 remain, which makes
  // six.
  EXPECT_EQ(History()->FrameCount(), 6);
  world->RunToFrame(20, nullptr);
  world->GoToFrame(20, 0);
  // Frame 20 is at t = 2, so x = 1 + 2 * 2 = 5. A run that resumed from the wrong state or time
  // would miss this.
  EXPECT_NEAR(double(box->fX->fValue), 5.0, 1e-12);
  // Back at frame 0 the recording starts again.
  world->GoToFrame(0, 0);
  world->AfterRun();
  // Unlike RunToFrame(0), which keeps one frame, this drops frame 0 as well and marks the engine
  // as not loaded.
  EXPECT_EQ(History()->FrameCount(), 0);
  EXPECT_EQ(world->fEngineLoaded, 0);
}

// An object that claims two recorded values the engine does not know of.
struct Overcounter : TLink {
  SK_CLASS(901, TLink)
  bool IsRecorder() override { return true; }
  // WriteRecords writes nothing, so the program's count for a frame is two higher than the
  // engine's.
  int16_t CountValues() override { return 2; }
  void WriteRecords(TTagWriter*) override {}
  void FreeObject() override {}
};

TEST_F(FreeMotion, AFrameLayoutTheEngineDoesNotShareFailsLoudly) {
  Build();
  Overcounter extra;
  extra.Initialize();
  Add(&extra, 9);
  auto f = CatchFailure([&] { world->RunToFrame(3, nullptr); });
  ASSERT_TRUE(f);
  EXPECT_EQ(f->code, kBadBinaryData);
  EXPECT_EQ(f->message, MakeMessage(kRunMessageList, kFrameLayoutMessage));
  // The object is a local variable and dies before the fixture's world does, so it must be
  // unlinked here or the world would keep a dangling pointer. With it gone the counts agree, and
  // the same world runs.
  TLink::LinkRemove(world, &extra);
  world->RunToFrame(3, nullptr);
  EXPECT_EQ(History()->FrameCount(), 4);
}

TEST_F(FreeMotion, ValidationBuildsCheckTheFrameLayoutOnEveryFrame) {
  if (!validation::kOn) GTEST_SKIP() << "validation builds only";
  Build();
  world->RunToFrame(3, nullptr);
  // A layout that changes after the first frame of a loading.
  History()->SetValuesPerFrame(static_cast<int16_t>(History()->ValuesPerFrame() + 1));
  // The death test runs its statement in a child process, so the abort does not end the test
  // program.
  EXPECT_DEATH(world->RunToFrame(5, nullptr), "the engine's frame layout is the program's");
}

TEST_F(FreeMotion, RecordersReadTheirOwnValuesBackAfterTheStates) {
  Build();
  // A charge given by a formula is recorded by the engine and read back by its body.
  box->fCharge->SetText(PString("2*time"));
  TOval* other = Add(NewOval(), 9);
  other->SetDefaultSize(0.5L);
  other->SetWorldPose(ExtTriple{5, 5, 0});
  other->fCharge->SetText(PString("-time"));
  world->RunToFrame(10, nullptr);
  // Two bodies of eight values, one point of three, and one charge formula for each body: 21.
  EXPECT_EQ(History()->ValuesPerFrame(), 16 + 3 + 2);
  for (int16_t k : {0, 4, 10}) {
    world->GoToFrame(k, 0);
    EXPECT_NEAR(double(box->fCharge->fValue), 0.2 * k, 1e-12) << k;
    EXPECT_NEAR(double(other->fCharge->fValue), -0.1 * k, 1e-12) << k;
  }
  // Each recorder's values, walked frame by frame at their own place in the record.
  struct Seen {
    std::vector<double> charges;
  } seen;
  // Both ends of the range are included, so frames 2, 3 and 4 give three calls. The box's charge
  // is recorded too, with the opposite sign; reading at the wrong recorder's place would give 0.4
  // instead of -0.2 at frame 2.
  world->EachRecorderFrameDo(2, 4, other,
                             [](int16_t, THistory* h, void* p) {
                               // The callback cannot capture, so the vector reaches it through the
                               // untyped pointer. The history already stands at this recorder's
                               // first value, and one read is enough.
                               static_cast<Seen*>(p)->charges.push_back(double(HistoryReadValue(h)));
                             },
                             &seen);
  ASSERT_EQ(seen.charges.size(), 3u);
  EXPECT_NEAR(seen.charges[0], -0.2, 1e-12);
  EXPECT_NEAR(seen.charges[2], -0.4, 1e-12);
}

TEST_F(HeadlessWorld, ListsKeepAscendingIdsAndJoiningOrLeavingResetsTheRecording) {
  EXPECT_EQ(ListAt(1, world->fRecorders), world);
  TRectangle* a = Add(NewRectangle(), 7);
  // Added after id 7 but with a lower id, so that insertion order and id order differ.
  TRectangle* b = Add(NewRectangle(), 3);
  for (TRectangle* r : {a, b}) {
    r->fShapeSize = {1, 1};
    r->CalcRadius();
  }
  b->SetWorldPose(ExtTriple{3, 0, 0});
  TPoint* p = Add(NewPoint(), 5);
  p->AttachToMass(a);
  ASSERT_EQ(ListGetSize(world->fBodiesById), 2);
  EXPECT_EQ(ListAt(1, world->fBodiesById), b);
  EXPECT_EQ(ListAt(2, world->fBodiesById), a);
  EXPECT_EQ(ListAt(1, world->fPointsById), p);
  EXPECT_EQ(ListAt(1, world->fRecorders), world);
  // List positions start at 1, so an index below 1 means the object is not in the list.
  EXPECT_LT(ListGetIndex(ground, world->fBodiesById), 1) << "the ground is no body of the frame";
  b->SetID(8);
  // The new id moves b behind a (7, then 8) at once; the recorder list is sorted again in the same
  // way.
  EXPECT_EQ(ListAt(2, world->fBodiesById), b);
  EXPECT_EQ(ListAt(ListGetSize(world->fRecorders), world->fRecorders), b);

  FixStep(0.1L);
  world->RunToFrame(2, nullptr);
  EXPECT_EQ(History()->FrameCount(), 3);
  p->UnlinkAll();  // leaves the world and its body, and is freed
  EXPECT_EQ(History()->FrameCount(), 0);
  EXPECT_EQ(ListGetSize(world->fPointsById), 0);
  TEngine* engine = world->fEngine;
  // Removal clears world->fEngine but does not free the object, hence the local pointer, through
  // which it is freed below.
  TLink::LinkRemove(world, engine);
  EXPECT_EQ(world->fEngine, nullptr);
  engine->Free();
  auto f = CatchFailure([&] { world->RunToFrame(2, nullptr); });
  ASSERT_TRUE(f) << "a world without its engine object cannot run";
  EXPECT_EQ(f->code, kBadWorldResource);
}

TEST_F(HeadlessWorld, TheDefaultWorldGivesTheEngineObjectAndItsSettings) {
  ASSERT_NE(world->fEngine, nullptr);
  EXPECT_EQ(world->fEngine->fAccuracy, kPresetFast);
  EXPECT_EQ(world->fEngine->fAutoTimeStep, 1);
  EXPECT_EQ(world->fEngine->fMethod, 0);
  EXPECT_GE(world->fEngine->fEngineWorld, 1);
  EXPECT_TRUE(world->IsMember(469));
  EXPECT_TRUE(world->IsMember(566));
  EXPECT_EQ(world->ClassIdAt(9), 257);
  EXPECT_EQ(world->ClassIdAt(10), 0);
  // A change of the settings invalidates the recorded frames.
  world->RunToFrame(1, nullptr);
  EXPECT_EQ(History()->FrameCount(), 2);
  // The setter itself discards the frames, since they were computed with the old step; no further
  // run is needed to bring that about.
  world->fEngine->SetRealProperty(MakeFourCharCode("dt_/"), 0.5L);
  EXPECT_EQ(History()->FrameCount(), 0);
}

}  // namespace
}  // namespace headless
