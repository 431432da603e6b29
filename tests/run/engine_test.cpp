#include "run/engine_binding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/ext80.h"
#include "run/run_history.h"
#include "toolbox/bytestream.h"
#include "toolbox/blocks.h"
#include "toolbox/tagreader.h"
#include "toolbox/tagwriter.h"
#include "world/world.h"

namespace {

constexpr FourCharCode C(const char (&s)[5]) { return MakeFourCharCode(s); }

// The library is prepared once per program, as at start-up.
class EngineModule : public ::testing::Environment {
 public:
  void SetUp() override { InitEngineModule(); }
  void TearDown() override { TermEngineModule(); }
};
[[maybe_unused]] ::testing::Environment* const kEngine = ::testing::AddGlobalTestEnvironment(new EngineModule);

struct EngineFixture : ::testing::Test {
  EngineFixture() { engine = NewEngine(); }
  ~EngineFixture() override { engine->Free(); }
  TEngine* engine;
};

// The bytes one record leaves in a fresh writer of the kind (1 engine, 2 document).
std::string RecordBytes(TEngine* e, int16_t tag, int16_t kind) {
  TTagWriter* w = kind == 2 ? NewJQQXWriter() : NewTagWriter();
  w->Initialize(nullptr);
  w->fDocument = kind == 2 ? 1 : 0;
  e->WriteRecord(tag, w);
  std::string bytes(reinterpret_cast<const char*>(HandleData(w->fHandle)), w->fStream->GetPosition());
  delete w;
  return bytes;
}

void ReadRecordBytes(TEngine* e, int16_t tag, int16_t kind, const std::string& bytes) {
  Handle block = AllocHandleFromData(bytes.data(), static_cast<uint32_t>(bytes.size()));
  TTagReader* r = kind == 2 ? NewJQQXReader() : NewTagReader();
  r->Initialize(MakeStream(kind, block), nullptr, nullptr, nullptr);
  e->ReadRecord(r, tag);
  delete r;
  FreeHandle(block);
}

// An image of record 40 assembled from its layout: eleven reals with a short at offset 20.
std::string Record40(const std::vector<long double>& reals, int16_t method) {
  std::string out(112, '\0');
  auto* b = reinterpret_cast<uint8_t*>(out.data());
  const size_t offsets[] = {0, 10, 22, 32, 42, 52, 62, 72, 82, 92, 102};
  for (size_t i = 0; i < 11; ++i) eng::store_ext(b + offsets[i], reals[i]);
  b[20] = static_cast<uint8_t>(method);
  b[21] = static_cast<uint8_t>(static_cast<uint16_t>(method) >> 8);
  return out;
}

TEST(EngineErrorMapping, EveryRange) {
  const struct {
    int32_t engine;
    int16_t mapped;
  } cases[] = {{0, 0}, {1202, -108}, {1201, -28798}, {2101, -27898}, {1017, -28982},
               {1100, -28899}, {1000, -28999}, {2999, -27000}, {2100, -27899}, {2199, -27800}};
  for (const auto& c : cases) EXPECT_EQ(EngineErrorToOSErr(c.engine), c.mapped) << c.engine;
}

TEST(EngineErrorMapping, ReaderResultsThatAreStreamDefects) {
  const struct {
    int32_t engine;
    int16_t mapped;
  } cases[] = {{0, 0},         {1000, -25002}, {1016, -25002}, {1017, -25002}, {1312, -25002},
               {1320, -28679}, {1100, -28899}, {1202, -108},   {1311, -28688}, {1313, -28686}};
  for (const auto& c : cases) EXPECT_EQ(EngineReadErrorToOSErr(c.engine), c.mapped) << c.engine;
}

TEST_F(EngineFixture, ReaderDefectsBecomeOneCodeOtherCodesStay) {
  const uint8_t garbage[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  EXPECT_EQ(engine->ReadWorld(garbage, sizeof garbage), kBadBinaryData);
  // A handle that names no engine world answers 1100, which is no stream defect.
  int32_t saved = engine->fEngineWorld;
  engine->fEngineWorld = 0;
  EXPECT_EQ(engine->ReadWorld(garbage, sizeof garbage), -28899);
  engine->fEngineWorld = saved;
  EXPECT_EQ(engine->ClearWorld(), 0);
  EXPECT_EQ(engine->UnlockWorld(), 0);
}

TEST(EngineObject, NewHasTheFastPresetAndAWorldOfItsOwn) {
  TEngine* e = NewEngine();
  EXPECT_GE(e->fEngineWorld, 1);
  EXPECT_LE(e->fEngineWorld, 10);
  EXPECT_EQ(e->fAccuracy, kPresetFast);
  EXPECT_EQ(e->fAutoTimeStep, 1);
  EXPECT_EQ(e->fAutoTolerance, 1);
  EXPECT_EQ(e->fMethod, 0);
  EXPECT_EQ(e->fVariableStep, 0);
  EXPECT_EQ(e->fTimeStep, 1.0L);
  EXPECT_EQ(e->fStepLimit, static_cast<long double>(3.4e38f));
  EXPECT_TRUE(e->IsMember(451));
  EXPECT_TRUE(e->IsMember(422));
  EXPECT_EQ(e->ClassIdAt(6), 257);
  e->Free();
}

TEST(EngineObject, AllEngineWorldsInUseIsMemoryFull) {
  std::vector<TEngine*> engines;
  int16_t code = 1;
  for (int i = 0; i < 11 && code == 1; ++i) {
    auto f = CatchFailure([&] { engines.push_back(NewEngine()); });
    if (f) code = f->code;
  }
  EXPECT_EQ(code, kMemFullErr);
  EXPECT_EQ(engines.size(), 10u);
  for (TEngine* e : engines) e->Free();
  // The slots are free again.
  TEngine* again = NewEngine();
  again->Free();
}

TEST_F(EngineFixture, PresetsSetTheSolverFlags) {
  struct Row {
    int16_t preset, method, variable, pos, res, presetFlag, limitV, limitA, rc, ic;
  };
  const Row rows[] = {{1, 1, 0, 1, 1, 0, 1, 1, 0, 1}, {2, 1, 1, 1, 1, 1, 0, 0, 0, 1},
                      {0, 0, 0, 1, 0, 0, 0, 1, 0, 0}};
  for (const Row& r : rows) {
    engine->fSolverWarning = 1;
    engine->fAutoTimeStep = 0;
    engine->SetAccuracy(r.preset);
    EXPECT_EQ(engine->fMethod, r.method) << r.preset;
    EXPECT_EQ(engine->fVariableStep, r.variable) << r.preset;
    EXPECT_EQ(engine->fPosCheck, r.pos) << r.preset;
    EXPECT_EQ(engine->fResCheck, r.res) << r.preset;
    EXPECT_EQ(engine->fPresetFlag, r.presetFlag) << r.preset;
    EXPECT_EQ(engine->fLimitV, r.limitV) << r.preset;
    EXPECT_EQ(engine->fLimitA, r.limitA) << r.preset;
    EXPECT_EQ(engine->fRCFlag, r.rc) << r.preset;
    EXPECT_EQ(engine->fICFlag, r.ic) << r.preset;
    EXPECT_EQ(engine->fSolverWarning, 0) << r.preset;
    EXPECT_EQ(engine->fAutoTimeStep, 1) << r.preset;
  }
  // Custom only records the choice; a value outside the presets sets the automatic flags.
  engine->fAutoTimeStep = 0;
  engine->fMethod = 2;
  engine->SetAccuracy(kPresetCustom);
  EXPECT_EQ(engine->fAutoTimeStep, 0);
  EXPECT_EQ(engine->fMethod, 2);
  engine->SetAccuracy(7);
  EXPECT_EQ(engine->fAccuracy, 7);
  EXPECT_EQ(engine->fAutoTimeStep, 1);
  EXPECT_EQ(engine->fMethod, 2);
}

// A linked object that counts the change notices it receives.
struct Listener : TLink {
  void LinkChanged(TLink*, int16_t code) override { codes.push_back(code); }
  std::vector<int16_t> codes;
};

TEST_F(EngineFixture, PropertiesSwitchPresetsAsTheUserExpects) {
  auto* listener = new Listener;
  listener->Initialize();
  TLink::LinkAdd(engine, listener);

  engine->SetRealProperty(C("dt_/"), 0.01L);
  EXPECT_EQ(engine->fStepLimit, 0.01L);
  // A step limit below the time step leaves it; above raises it and fixes it.
  engine->SetRealProperty(C("dtI/"), 0.005L);
  EXPECT_EQ(engine->fTimeStep, 0.01L);
  EXPECT_EQ(engine->fAutoTimeStep, 1);
  EXPECT_EQ(engine->fAccuracy, kPresetCustom);
  engine->SetAccuracy(kPresetFast);
  engine->SetRealProperty(C("dtI/"), 0.02L);
  EXPECT_EQ(engine->fTimeStep, 0.02L);
  EXPECT_EQ(engine->fAutoTimeStep, 0);
  EXPECT_EQ(engine->fAccuracy, kPresetCustom);

  engine->SetAccuracy(kPresetStandard);
  engine->SelectRadioProperty(C("erM/"));
  engine->SelectRadioProperty(C("dtM/"));
  EXPECT_EQ(engine->fAccuracy, kPresetStandard);
  EXPECT_EQ(engine->fAutoTolerance, 0);
  int16_t selected = -1, enabled = 1;
  ASSERT_TRUE(engine->GetRadioProperty(C("dtM/"), &selected, &enabled));
  EXPECT_EQ(selected, 1);
  ASSERT_TRUE(engine->GetRadioProperty(C("Std/"), &selected, &enabled));
  EXPECT_EQ(selected, 1);
  engine->SelectRadioProperty(C("RK4/"));
  EXPECT_EQ(engine->fMethod, 2);
  EXPECT_EQ(engine->fAccuracy, kPresetCustom);
  EXPECT_EQ(engine->GetSpecialProperty(C("more")), 0);

  // The variable step forces the two checks on and disables them.
  engine->fPosCheck = engine->fResCheck = 0;
  engine->SelectRadioProperty(C("VrT/"));
  EXPECT_EQ(engine->fPosCheck, 1);
  EXPECT_EQ(engine->fResCheck, 1);
  int16_t value = 0;
  enabled = 1;
  ASSERT_TRUE(engine->GetBooleanProperty(C("pos/"), &value, &enabled));
  EXPECT_EQ(enabled, 0);
  Extended real = 0, lower = -1, upper = 0;
  UnitCode unit = 0;
  EXPECT_FALSE(engine->GetRealProperty(C("dtI/"), &real, &lower, &upper, &unit, &enabled));
  EXPECT_EQ(unit, 0x00100000u);

  engine->SetAccuracy(kPresetFast);
  engine->SetBooleanProperty(C("lV^/"), 1);
  EXPECT_EQ(engine->fLimitV, 1);
  EXPECT_EQ(engine->fAccuracy, kPresetCustom);
  engine->FixTimeStep(0.25L);
  ASSERT_TRUE(engine->GetRealProperty(C("/dt/"), &real, &lower, &upper, &unit, &enabled));
  EXPECT_EQ(real, 4.0L);
  EXPECT_EQ(unit, 0x00F00000u);
  EXPECT_EQ(enabled, 1);

  // Every handled change was told to the linked objects with code 1.
  EXPECT_EQ(listener->codes, std::vector<int16_t>(9, 1));
  TLink::LinkRemove(engine, listener);
  listener->Free();
}

TEST_F(EngineFixture, Record40ImagesBothStepKinds) {
  engine->fTimeStep = 0.01L;
  engine->fStepLimit = 0.002L;
  engine->fTolerance = 0.001L;
  // Fast: locked step, position check on, residual check off, velocity limit off.
  EXPECT_EQ(RecordBytes(engine, 40, 1),
            Record40({0, 0.002L, 0.001L, 0, 0.01L, 0, 0, 0, 0.001L, 1, 1}, 0));
  engine->SetAccuracy(kPresetAccurate);
  engine->fTimeStep = 0.01L;
  engine->fTolerance = 0.001L;
  engine->fRCFlag = 1;
  EXPECT_EQ(RecordBytes(engine, 40, 1),
            Record40({1, 0, 0.001L, 0, 0.01L, 0.001L, 0, 1, 0.001L, 1, 0}, 1));
}

TEST_F(EngineFixture, Record5206WritesTheFlagsOnlyForCustom) {
  engine->fTimeStep = 0.5L;
  engine->fTolerance = 0.25L;
  std::string fast = RecordBytes(engine, 5206, 1);
  std::string expected(26, '\0');
  auto* b = reinterpret_cast<uint8_t*>(expected.data());
  b[0] = 0;                       // preset, as a word
  eng::store_ext(b + 2, 0.5L);    // time step
  b[12] = 1;                      // automatic time step
  eng::store_ext(b + 14, 0.25L);  // tolerance
  b[24] = 1;                      // automatic tolerance
  EXPECT_EQ(fast, expected);

  engine->SetAccuracy(kPresetCustom);
  engine->fAutoTimeStep = 0;
  engine->fStepLimit = 0.125L;
  engine->fLimitV = 1;
  engine->fSolverWarning = 1;
  std::string custom = RecordBytes(engine, 5206, 1);
  ASSERT_EQ(custom.size(), 26u + 10 + 9 * 2);
  EXPECT_EQ(static_cast<uint8_t>(custom[0]), 3);
  EXPECT_EQ(eng::load_ext(reinterpret_cast<const uint8_t*>(custom.data()) + 26), 0.125L);
  // flags: variable, pos, res, preset flag, limit v, limit a, rc, ic, solver warning
  const uint8_t flags[] = {0, 1, 0, 0, 1, 1, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(static_cast<uint8_t>(custom[36 + 2 * i]), flags[i]) << i;

  // Read back from a document, into an engine with other settings.
  TEngine* other = NewEngine();
  other->SetAccuracy(kPresetStandard);
  ReadRecordBytes(other, 5206, 2, RecordBytes(engine, 5206, 2));
  EXPECT_EQ(other->fAccuracy, kPresetCustom);
  EXPECT_EQ(other->fAutoTimeStep, 0);
  EXPECT_EQ(other->fStepLimit, 0.125L);
  EXPECT_EQ(other->fLimitV, 1);
  EXPECT_EQ(other->fLimitA, 1);
  EXPECT_EQ(other->fSolverWarning, 1);
  EXPECT_EQ(other->fICFlag, 0);
  // A preset record leaves the flags as the preset set them.
  engine->SetAccuracy(kPresetStandard);
  ReadRecordBytes(other, 5206, 2, RecordBytes(engine, 5206, 2));
  EXPECT_EQ(other->fAccuracy, kPresetStandard);
  EXPECT_EQ(other->fLimitV, 1);
  EXPECT_EQ(other->fSolverWarning, 0);
  EXPECT_EQ(other->fICFlag, 1);
  // Record 40 of a document gives only the method.
  engine->SetAccuracy(kPresetCustom);
  engine->fMethod = 2;
  other->fTimeStep = 7;
  ReadRecordBytes(other, 40, 2, RecordBytes(engine, 40, 2));
  EXPECT_EQ(other->fMethod, 2);
  EXPECT_EQ(other->fTimeStep, 7.0L);
  other->Free();
}

// A world whose time-scale figures the test chooses.
struct ScaledWorld : TWorld {
  void GetRunScales(Extended* extent, Extended* bodies, Extended* a, Extended* b, Extended* c) override {
    *extent = fExtent;
    *bodies = 3;
    *a = 0;
    *b = 2;
    *c = 0;
  }
  Extended fExtent = 4;
};

TEST_F(EngineFixture, AutomaticStepFollowsTheEngineSuggestion) {
  InitHistoryModule();
  auto* world = new ScaledWorld;
  world->Initialize();
  engine->fOwner = world;
  long double step = 0, tolerance = 0;
  ASSERT_EQ(suggest_external_dt(4, 3, 1, 2, 0, &step, &tolerance), 0);
  EXPECT_EQ(engine->CurrentDt(), step);
  EXPECT_EQ(engine->fStepLimit, step);
  EXPECT_EQ(engine->fTolerance, tolerance);
  // Custom keeps a smaller step limit.
  engine->SetAccuracy(kPresetCustom);
  engine->fAutoTimeStep = 1;
  engine->fStepLimit = step / 2;
  engine->SuggestTimeStep();
  EXPECT_EQ(engine->fStepLimit, step / 2);
  // Neither automatic: nothing is asked.
  engine->fAutoTimeStep = engine->fAutoTolerance = 0;
  engine->fTimeStep = 9;
  engine->SuggestTimeStep();
  EXPECT_EQ(engine->fTimeStep, 9.0L);
  engine->fOwner = nullptr;
  world->Free();
}

}  // namespace

// The time-step fields refuse the steps with which a frame would not end: the time step is at
// least a microsecond, and the largest step divides a frame into at most ten thousand steps.
TEST_F(EngineFixture, StepFieldsReportTheLowerLimitsWithWhichEveryFrameEnds) {
  engine->fAutoTimeStep = 0;
  engine->FixTimeStep(0.01L);
  Extended value = 0, lower = -1, upper = 0;
  UnitCode unit = 0;
  int16_t enabled = 1;
  ASSERT_EQ(engine->GetRealProperty(MakeFourCharCode("dt_/"), &value, &lower, &upper, &unit, &enabled), 1);
  EXPECT_EQ(lower, 1e-6L);
  ASSERT_EQ(engine->GetRealProperty(MakeFourCharCode("dtI/"), &value, &lower, &upper, &unit, &enabled), 1);
  EXPECT_NEAR(double(lower), 1e-6, 1e-18);
  EXPECT_LT(1e-9L, lower) << "a largest step of 1e-9 s is below the field's limit";
  ASSERT_EQ(engine->GetRealProperty(MakeFourCharCode("err/"), &value, &lower, &upper, &unit, &enabled), 1);
  EXPECT_EQ(lower, 0);
}
