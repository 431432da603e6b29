// Constraints and force fields: the elements every kind hands the engine, the engine stream
// of a world holding one of each, documents in the three encodings, and bad counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <fstream>
#include <sstream>

#include "../engine/run_scene.h"
#include "fields_fixture.h"
#include "platform/resource_library.h"
#include "rc_compile.h"
#include "toolbox/services.h"

using namespace fieldtest;
using streamtest::CodeOf;
using streamtest::kNone;

namespace {

void SetFormula(TEquation* e, const char* text) { e->SetText(PString(text)); }

// Discs 5 (0, 0), 6 (2, 0) and 7 (0, 2), the first two charged; points 10 to 17 on them.
struct ConstraintScene : Scene {
  TOval* a = Disc(5, 0, 0, 1e-6L);
  TOval* b = Disc(6, 2, 0, -2e-6L);
  TOval* c = Disc(7, 0, 2);
  TPoint* pa = Dot(10, a);
  TPoint* pb = Dot(11, b);
  TPoint* pc = Dot(12, c);
  TPoint* pinA = Dot(13, a, 1, 0);
  TPoint* pinB = Dot(14, b, -1, 0);
  TPoint* hingeA = Dot(15, a, 0, 1);
  TPoint* hingeC = Dot(16, c, 0, -1);
  TPoint* tip = Dot(17, c, 0.5L, 0);

  template <class T>
  T* Between(int16_t id, TPoint* p, TPoint* q) {
    T* k = Add<T>(id);
    Attach(k, {p, q});
    return k;
  }
};

struct Expect {
  TConstraint* object;
  std::vector<Term> terms;
  int16_t reference;  // the reference id the engine receives
};

// One constraint of each class, drive and limit, the four fields and a collision group.
std::vector<Expect> BuildAll(ConstraintScene& s) {
  std::vector<Expect> table;

  TPin* pin = s.Between<TPin>(30, s.pinA, s.pinB);
  table.push_back({pin, {{1, 0, 1, "0"}, {1, 0, 0, "0"}}, 0});

  TLRope* rope = s.Between<TLRope>(31, s.pa, s.pb);
  rope->fRopeType = 2;
  rope->fValue->SetValue(1.5L);
  table.push_back({rope, {{1, 2, 0, "1.5"}}, -1});

  TLRope* rod = s.Between<TLRope>(32, s.pa, s.pc);
  rod->fValue->SetValue(2);
  table.push_back({rod, {{1, 0, 0, "2"}}, -1});

  // A strut whose length is a formula also hands that length in its value record.
  TLRope* strut = s.Between<TLRope>(42, s.pb, s.pc);
  strut->fRopeType = 1;
  SetFormula(strut->fValue, "2+time");
  table.push_back({strut, {{1, 1, 0, "2+time"}}, -1});

  TRRope* limit = s.Between<TRRope>(33, s.hingeA, s.hingeC);
  limit->fMinRotation->SetValue(-0.5L);
  limit->fMaxRotation->SetValue(0.5L);
  table.push_back({limit, {{1, 1, 2, "-0.5"}, {1, 2, 2, "0.5"}}, 5});

  TLPiston* actuator = s.Between<TLPiston>(34, s.pb, s.pc);
  actuator->SetPopupProperty(MakeFourCharCode("kres"), 0);
  SetFormula(actuator->fValue, "2*time");
  actuator->fLimit->SetValue(3);
  table.push_back({actuator, {{0, 0, 0, "2*time"}, {2, 2, 0, "3"}}, -1});

  TRPiston* motor = s.Between<TRPiston>(35, s.hingeA, s.hingeC);
  motor->SetPopupProperty(MakeFourCharCode("kres"), 2);
  motor->SetPopupProperty(MakeFourCharCode("lres"), -1);
  motor->fValue->SetValue(3);
  table.push_back({motor, {{2, 0, 2, "3"}}, 5});

  TForce* force = s.Add<TForce>(36);
  Scene::Attach(force, {s.tip});
  force->fFx->SetValue(1);
  SetFormula(force->fFy, "-mass[7].mass");
  table.push_back({force, {{0, 0, 0, "1"}, {0, 0, 1, "-mass[7].mass"}}, 0});

  TTorque* torque = s.Between<TTorque>(37, s.hingeA, s.hingeC);
  torque->fValue->SetValue(0.25L);
  table.push_back({torque, {{0, 0, 2, "0.25"}}, 5});

  TLSpring* spring = s.Between<TLSpring>(38, s.pa, s.pb);
  spring->fValue->SetValue(10);
  spring->SetExponent(0);
  spring->SetExponent(1);  // leaving 0 takes the rest length from the points: 2
  table.push_back({spring, {{0, 0, 0, "-(10) * (Constraint[38].dp.x - (2))"}}, -1});

  TRSpring* coil = s.Between<TRSpring>(39, s.hingeA, s.hingeC);
  SetFormula(coil->fValue, "mass[5].mass");
  coil->fExponent = 0;
  table.push_back({coil, {{0, 0, 2, "-(mass[5].mass)"}}, 5});

  TLDamper* damper = s.Between<TLDamper>(40, s.pa, s.pc);
  damper->fValue->SetValue(0.5L);
  damper->fExponent = 2;
  table.push_back({damper, {{0, 0, 0, "-(0.5) * Constraint[40].dv.x^2"}}, -1});

  TRDamper* turning = s.Between<TRDamper>(41, s.hingeA, s.hingeC);
  turning->fValue->SetValue(0.125L);
  table.push_back({turning, {{0, 0, 2, "-(0.125) * Constraint[41].dv.r"}}, 5});

  TGravGroup* gravGroup = s.Group<TGravGroup>(50);
  TGravCnstr* gravity = s.Add<TGravCnstr>(51);
  gravity->SetGroup(gravGroup);
  gravity->SetKindAndValue(1, 9.81L);
  table.push_back({gravity, {{0, 0, 1, "- self.mass * (9.81000000000000000038)"}}, 0});

  TAirGroup* airGroup = s.Group<TAirGroup>(52);
  airGroup->SetMode(0, 0);
  airGroup->SetReference(s.ground);
  TAirCnstr* air = s.Add<TAirCnstr>(53);
  air->SetGroup(airGroup);
  air->SetKindAndValue(1, 0.5L);
  table.push_back({air, {{0, 0, 0, "-self.v.x*section(self,self.v)*(0.5)"}, {0, 0, 1, "-self.v.y*section(self,self.v)*(0.5)"}}, -1});

  TElectGroup* chargeGroup = s.Group<TElectGroup>(54);
  chargeGroup->SetMode(1, 1);
  chargeGroup->IncludeObject(s.a);
  chargeGroup->IncludeObject(s.b);
  TElectCnstr* electric = s.Add<TElectCnstr>(55);
  electric->SetGroup(chargeGroup);
  electric->SetOn(1);
  electric->SetRealProperty(MakeFourCharCode("elEt"), 8.9875517923e9L);
  table.push_back(
      {electric,
       {{0, 0, 0, "self.charge * (8987551792.29999999981)/sqr(self.p-other.p) * other.charge"}},
       -1});

  TCollisionGroup* hits = s.Group<TCollisionGroup>(56);
  hits->SetMode(1, 0);
  return table;
}

std::vector<TLink*> Fixtures(ConstraintScene& s) {
  return {s.a, s.b, s.c, s.pa, s.pb, s.pc, s.pinA, s.pinB, s.hingeA, s.hingeC, s.tip};
}

}  // namespace

TEST(Constraints, EveryKindDriveAndLimitHandsTheEngineItsTerms) {
  ConstraintScene s;
  std::vector<Expect> table = BuildAll(s);
  auto* gravity = dynamic_cast<TGravCnstr*>(s.world->FindByID(51));
  auto* gravGroup = dynamic_cast<TGroup*>(s.world->FindByID(50));
  ASSERT_TRUE(gravity && gravGroup);
  for (const Expect& e : table) {
    EXPECT_EQ(TermsOf(e.object), e.terms) << e.object->fID;
    EXPECT_EQ(e.object->EngineReferenceId(), e.reference) << e.object->fID;
  }
  // The fields' groups: gravity along the line from the ground to every body.
  EXPECT_EQ(gravGroup->Code(), 3);
  EXPECT_EQ(gravGroup->fReference, s.ground);
  EXPECT_EQ(gravity->fRefBody, s.ground);

  // An unlocked pin has no term, so it does not reach the engine at all.
  TPin* loose = s.Between<TPin>(60, s.pa, s.pc);
  loose->fLocked = 0;
  loose->Invalidate();

  std::string engine = streamtest::Write(s.Objects(), 1, 0);
  EXPECT_EQ(engine.find(streamtest::Hex("3C 00 1E 05")), std::string::npos);
  EXPECT_NE(engine.find(streamtest::Hex("1E 00 1E 05")), std::string::npos);
  EXPECT_EQ(EngineRead(engine), 0);
  // The rotation limit reaches the engine as two elements of one id, one limit each; the
  // actuator's velocity limit beside its force drive goes as an element of its own.
  auto sections = [&](const char* head) {
    int n = 0;
    for (size_t at = engine.find(streamtest::Hex(head)); at != std::string::npos;
         at = engine.find(streamtest::Hex(head), at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(sections("21 00 1E 05"), 2);
  EXPECT_EQ(sections("22 00 1E 05"), 2);

  // Every element is one the engine can run: one frame of the world, appended settings.
  sktest::world_stream settings;
  sktest::settings_record(settings, 99, sktest::run_settings{});
  std::string run = engine + std::string(settings.bytes.begin() + 6, settings.bytes.end());
  int32_t handle = new_world();
  ASSERT_EQ(read_world(handle, reinterpret_cast<const uint8_t*>(run.data()), int32_t(run.size())), 0);
  std::vector<uint8_t> history(sktest::kHeader + 64 * 1024, 0);
  const uint8_t none[4] = {};
  EXPECT_EQ(run_world(handle, none, history.data(), int32_t(history.size()), nullptr, nullptr), 0);
  free_world(handle);
}

TEST(Constraints, DocumentsReadBackWholeInEveryEncoding) {
  for (int16_t kind : {0, 1, 2}) {
    ConstraintScene s;
    BuildAll(s);
    std::string bytes = streamtest::Write(s.Without(Fixtures(s)), kind, 1);
    ConstraintScene t;
    ASSERT_EQ(streamtest::ReadInto(bytes, kind, t.world), kNone) << kind;
    std::string again = streamtest::Write(t.Without(Fixtures(t)), kind, 1);
    if (kind == 2) {
      // Binary documents keep reals as 4-byte numbers: the fields' constants come back rounded
      // once, and from then on unchanged; the laws generated from them are written as they were
      // read, since they differ only in numbers equal in single precision.
      EXPECT_EQ(again, bytes) << "a reopened document writes the laws it was read with";
      ConstraintScene u;
      ASSERT_EQ(streamtest::ReadInto(again, kind, u.world), kNone);
      EXPECT_EQ(streamtest::Write(u.Without(Fixtures(u)), kind, 1), again);
      auto* gravity = dynamic_cast<TGravCnstr*>(t.world->FindByID(51));
      ASSERT_NE(gravity, nullptr);
      EXPECT_EQ(gravity->fStrength, static_cast<Extended>(9.81f));
    } else {
      EXPECT_EQ(again, bytes) << kind;
      // The objects read hand the engine the same stream.
      EXPECT_EQ(streamtest::Write(t.Objects(), 1, 0), streamtest::Write(s.Objects(), 1, 0)) << kind;
    }
    auto* spring = dynamic_cast<TLSpring*>(t.world->FindByID(38));
    ASSERT_NE(spring, nullptr) << kind;
    EXPECT_EQ(spring->fPoints->fCount, 2);
    EXPECT_EQ(TextOf(*spring->fRestLength), "2");
  }
}

TEST(Constraints, CountsReadFromDocumentsAreChecked) {
  ConstraintScene s;
  TLRope* rope = s.Between<TLRope>(31, s.pa, s.pb);
  std::string bytes = streamtest::Write({rope}, 1, 1);
  // 5233 (user element count), 1310's point count and its element count, one at a time.
  struct {
    const char* find;
    size_t offset;
    const char* value;
  } cases[] = {
      {"71 14 00 00", 2, "63 00"},  // 5233: count 99
      {"02 00 0A 00 0B 00", 0, "10 00"},  // 16 points
      {"02 00 0A 00 0B 00 01 00", 6, "10 00"},  // 16 elements
  };
  for (const auto& c : cases) {
    std::string b = bytes;
    size_t at = b.find(streamtest::Hex(c.find));
    ASSERT_NE(at, std::string::npos) << c.find;
    b.replace(at + c.offset, 2, streamtest::Hex(c.value));
    ConstraintScene t;
    EXPECT_EQ(streamtest::ReadInto(b, 1, t.world), kBadBinaryData) << c.find;
  }
}

TEST(Constraints, GeneratedElementsStartCleanAndFollowTheSettings) {
  ConstraintScene s;
  TLPiston* piston = s.Between<TLPiston>(34, s.pb, s.pc);
  piston->fLimit->SetValue(4);
  piston->SetPopupProperty(MakeFourCharCode("lres"), 1);
  EXPECT_EQ(TermsOf(piston), (std::vector<Term>{{0, 0, 0, "0"}, {1, 2, 0, "4"}}));
  // Without its limit the piston stops answering 'limi' and hands one element fewer.
  piston->SetPopupProperty(MakeFourCharCode("lres"), -1);
  EXPECT_EQ(piston->GetValueProperty(MakeFourCharCode("limi"), nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(TermsOf(piston), (std::vector<Term>{{0, 0, 0, "0"}}));
  // A locked piston holds its slide: the lock's terms follow the drive; the limit that was
  // there before leaves nothing behind.
  piston->SetPopupProperty(MakeFourCharCode("lres"), 1);
  piston->SetLocked(1);
  EXPECT_EQ(TermsOf(piston),
            (std::vector<Term>{{0, 0, 0, "0"}, {1, 2, 0, "4"}, {1, 0, 1, "0"}, {1, 0, 2, "0"}}));
  piston->SetPopupProperty(MakeFourCharCode("lres"), -1);
  EXPECT_EQ(TermsOf(piston), (std::vector<Term>{{0, 0, 0, "0"}, {1, 0, 1, "0"}, {1, 0, 2, "0"}}));

  // A force in polar form hands the magnitude and turns the direction into the rotation.
  TForce* force = s.Add<TForce>(36);
  Scene::Attach(force, {s.tip});
  force->fFx->SetValue(3);
  force->fFy->SetValue(4);
  force->SelectRadioProperty(MakeFourCharCode("polr"));
  EXPECT_EQ(force->GetValueProperty(MakeFourCharCode("Fx__"), nullptr, nullptr, nullptr, nullptr),
            nullptr);
  std::vector<Term> polar = TermsOf(force);
  ASSERT_EQ(polar.size(), 1u);
  EXPECT_EQ(polar[0].text, "5");
  EXPECT_NEAR(static_cast<double>(force->fRotation->fValue), 0.927295218, 1e-9);
  force->SelectRadioProperty(MakeFourCharCode("cart"));
  EXPECT_EQ(TermsOf(force).size(), 2u);
  EXPECT_EQ(force->fRotation->fValue, 0);
  // Locked to its point, the force turns with the point's body.
  force->SetLocked(1);
  TermsOf(force);
  EXPECT_EQ(force->EngineReferenceId(), 7);

  // Choosing "always active" stores a constant that reads back as that choice.
  int16_t selected = 0;
  force->SelectRadioProperty(MakeFourCharCode("A Al"));
  ASSERT_TRUE(force->GetRadioProperty(MakeFourCharCode("A Al"), &selected, nullptr));
  EXPECT_EQ(selected, 1);
  SetFormula(force->fActiveWhen, "time<1");
  force->GetRadioProperty(MakeFourCharCode("A Al"), &selected, nullptr);
  EXPECT_EQ(selected, 0);
}

TEST(Constraints, SpringExponentResetsTheRestLengthOnlyAcrossTheSign) {
  ConstraintScene s;
  TLSpring* spring = s.Between<TLSpring>(38, s.pa, s.pb);  // points 2 apart
  spring->fRestLength->SetValue(1);
  struct {
    int16_t to;
    const char* rest;
  } steps[] = {{3, "1"}, {-2, "0"}, {1, "2"}, {0, "2"}, {2, "2"}};
  for (const auto& step : steps) {
    spring->SetPopupProperty(MakeFourCharCode("exp "), step.to);
    EXPECT_EQ(TextOf(*spring->fRestLength), step.rest) << step.to;
  }
  // With e <= 0 the rest length is disabled and cannot be set; exponent 0 gives -(k).
  spring->SetPopupProperty(MakeFourCharCode("exp "), 0);
  int16_t enabled = 1;
  spring->GetValueProperty(MakeFourCharCode("b___"), nullptr, nullptr, nullptr, &enabled);
  EXPECT_EQ(enabled, 0);
  TEquation five;
  five.Initialize();
  five.SetValue(5);
  spring->SetValueProperty(MakeFourCharCode("b___"), &five);
  EXPECT_EQ(TextOf(*spring->fRestLength), "2");
  spring->fValue->SetValue(10);
  spring->Invalidate();
  EXPECT_EQ(TermsOf(spring), (std::vector<Term>{{0, 0, 0, "-(10)"}}));
  // A formula rest length is never changed by the exponent.
  SetFormula(spring->fRestLength, "1+time");
  spring->SetPopupProperty(MakeFourCharCode("exp "), 1);
  EXPECT_EQ(TextOf(*spring->fRestLength), "1+time");
}

TEST(Constraints, InputMenusAndDefineCommandsDriveTheirValues) {
  ConstraintScene s;
  TPiston* piston = s.Between<TLPiston>(34, s.pb, s.pc);
  TRPiston* motor = s.Between<TRPiston>(35, s.hingeA, s.hingeC);
  TForce* force = s.Add<TForce>(36);
  TLRope* rope = s.Between<TLRope>(31, s.pa, s.pb);
  TRRope* limit = s.Between<TRRope>(33, s.hingeA, s.hingeC);
  TLSpring* spring = s.Between<TLSpring>(38, s.pa, s.pb);
  TRDamper* damper = s.Between<TRDamper>(41, s.hingeA, s.hingeC);
  TPin* pin = s.Between<TPin>(30, s.pinA, s.pinB);
  struct {
    TConstraint* object;
    const char* in;
    const char* out;
  } menus[] = {{piston, "InActuatorMenu", "OutLConstrMenu"}, {motor, "InMotorMenu", "OutRConstrMenu"},
               {force, "InForceMenu", "OutForceMenu"},     {rope, "InRopeMenu", "OutLConstrMenu"},
               {limit, "InRRopeMenu", "OutRConstrMenu"},    {spring, "InSpringMenu", "OutLConstrMenu"},
               {damper, "InDamperMenu", "OutRConstrMenu"},  {pin, "InPinMenu", "OutPinMenu"}};
  for (const auto& m : menus) {
    EXPECT_EQ(Str(m.object->GetInMenuName()), m.in) << m.object->fID;
    EXPECT_EQ(Str(m.object->GetOutMenuName()), m.out) << m.object->fID;
  }
  struct {
    TConstraint* object;
    int16_t item;
    TEquation* driven;
  } items[] = {{piston, 5270, piston->fActiveWhen}, {piston, 5273, piston->fValue},
               {piston, 5278, piston->fLimit},      {motor, 5252, motor->fValue},
               {force, 5303, force->fFy},           {rope, 5312, rope->fElasticity},
               {limit, 5351, limit->fMaxRotation},  {spring, 5322, spring->fRestLength},
               {damper, 5341, damper->fValue},      {pin, 5240, pin->fActiveWhen}};
  for (const auto& c : items) {
    Extended old = -1, low = 0, high = 0;
    c.driven->SetValue(8);
    ASSERT_TRUE(c.object->ApplyInput(c.item, PString("Input[1]"), PString(), &old, nullptr, 0, &low,
                                     &high, nullptr, nullptr))
        << c.item;
    EXPECT_EQ(TextOf(*c.driven), "Input[1]") << c.item;
    EXPECT_EQ(old, 8) << c.item;
  }
  EXPECT_EQ(piston->fDriveKind, 1);  // 5273: position
  EXPECT_EQ(motor->fDriveKind, 0);   // 5252 as 5272: force
  EXPECT_FALSE(pin->ApplyInput(5311, PString("x"), PString(), nullptr, nullptr, 0, nullptr, nullptr,
                               nullptr, nullptr));
  // The spring constant's input proposes a range from a hundredth of the constant.
  Extended old = 0, low = 0, high = 0;
  spring->fValue->SetValue(50);
  spring->ApplyInput(5321, PString("Input[2]"), PString(), &old, nullptr, 0, &low, &high, nullptr, nullptr);
  EXPECT_EQ(low, 0.5L);
  EXPECT_EQ(high, 50);
  // Force 5304: polar, magnitude and direction from the two values.
  force->ApplyInput(5304, PString("Input[3]"), PString("Input[4]"), &old, &old, 0, nullptr, nullptr,
                    nullptr, nullptr);
  EXPECT_EQ(force->fPolar, 1);
  EXPECT_EQ(TextOf(*force->fDirection), "Input[4]");
}

namespace {
// Runs the world's engine stream for n frames of 0.01 s; answers the run.
std::unique_ptr<sktest::world_run> RunFrames(Scene& s, int frames) {
  EngineRead("");  // starts the engine once
  sktest::world_stream stream;
  sktest::world_stream settings;
  sktest::settings_record(settings, 99, sktest::run_settings{});
  std::string engine = streamtest::Write(s.Objects(), 1, 0);
  stream.bytes.assign(engine.begin(), engine.end());
  stream.bytes.insert(stream.bytes.end(), settings.bytes.begin() + 6, settings.bytes.end());
  auto run = std::make_unique<sktest::world_run>(stream, size_t(frames + 8));
  EXPECT_EQ(run->read_result, 0);
  EXPECT_EQ(run->run_frames(frames), 0);
  return run;
}
}  // namespace

TEST(Constraints, FieldsMoveTheBodiesTheWayTheyPull) {
  {
    // Gravity along the line: a body falls g t^2 / 2.
    Scene s;
    s.Disc(5, 0, 0);
    TGravGroup* group = s.Group<TGravGroup>(50);
    TGravCnstr* gravity = s.Add<TGravCnstr>(51);
    gravity->SetGroup(group);
    gravity->SetKindAndValue(1, 9.81L);
    gravity->SelectRadioProperty(MakeFourCharCode("A Al"));  // as the creating tools make it
    auto run = RunFrames(s, 50);
    int last = run->frames() - 1;

    ASSERT_GT(last, 0);
    long double t = 0.01L * last;
    EXPECT_NEAR(static_cast<double>(run->body(last, 0, 1)), static_cast<double>(-9.81L * t * t / 2), 0.05);  // Euler steps
    EXPECT_NEAR(static_cast<double>(run->body(last, 0, 0)), 0, 1e-9);
  }
  {
    // Opposite charges attract: the two bodies move towards each other.
    Scene s;
    s.Disc(5, 0, 0, 1e-5L);
    s.Disc(6, 2, 0, -1e-5L);
    TElectGroup* group = s.Group<TElectGroup>(54);
    group->SetMode(1, 0);
    TElectCnstr* electric = s.Add<TElectCnstr>(55);
    electric->SetGroup(group);
    electric->SetOn(1);
    electric->SetRealProperty(MakeFourCharCode("elEt"), 8.9875517923e9L);
    electric->SelectRadioProperty(MakeFourCharCode("A Al"));
    auto run = RunFrames(s, 20);
    int last = run->frames() - 1;
    ASSERT_GT(last, 0);
    EXPECT_GT(run->body(last, 0, 0), 0);
    EXPECT_LT(run->body(last, 1, 0), 2);
  }
}

TEST(Constraints, AStretchedSpringPullsItsBodiesTogether) {
  Scene s;
  TOval* a = s.Disc(5, 0, 0);
  TOval* b = s.Disc(6, 3, 0);
  TPoint* p = s.Dot(10, a);
  TPoint* q = s.Dot(11, b);
  TLSpring* spring = s.Add<TLSpring>(38);
  Scene::Attach(spring, {p, q});
  spring->fValue->SetValue(10);
  spring->fRestLength->SetValue(2);
  spring->SelectRadioProperty(MakeFourCharCode("A Al"));
  auto run = RunFrames(s, 20);
  int last = run->frames() - 1;
  ASSERT_GT(last, 0);
  long double gap = run->body(last, 1, 0) - run->body(last, 0, 0);
  EXPECT_LT(gap, 3);
  EXPECT_GT(gap, 2);
  // Symmetric: the centre stays.
  EXPECT_NEAR(static_cast<double>(run->body(last, 0, 0) + run->body(last, 1, 0)), 3, 1e-6);
}

namespace {
struct Recorder : TLinkChangeRecorder {
  std::vector<std::pair<TLink*, int16_t>> tags;
  void RecordTag(TLink* object, int16_t tag) override { tags.push_back({object, tag}); }
};
}  // namespace

// A damaged document can name one point as a constraint's reference and as one of its
// points: letting go of that point clears both roles, so no freed point stays in the list.
TEST(Constraints, AnObjectInTwoRolesLeavesBothWhenItGoes) {
  ConstraintScene s;
  TLRope* rope = s.Between<TLRope>(31, s.pa, s.pb);
  ASSERT_EQ(rope->fPoints->fCount, 2);
  rope->SetRefBody(s.pa);
  TLink::LinkRemove(rope, s.pa);
  EXPECT_EQ(rope->fRefBody, nullptr);
  EXPECT_EQ(rope->fPoints->fCount, 1);
  EXPECT_LT(ListGetIndex(s.pa, rope->fPoints), 1);
}

TEST(Constraints, DeletingAPointTakesATwoPointConstraintAlongOrSnapshotsALongerOne) {
  ConstraintScene s;
  TLSpring* spring = s.Between<TLSpring>(38, s.pa, s.pb);
  TLRope* rope = s.Add<TLRope>(31);
  Scene::Attach(rope, {s.pa, s.pb, s.pc});
  TLink* doomed = NewLink();  // what the deleting command collects
  Recorder recorder;
  s.pb->AddLinksAndRelay(doomed, nullptr, &recorder);
  EXPECT_TRUE(doomed->IsLinkedTo(spring));
  EXPECT_FALSE(doomed->IsLinkedTo(rope));
  bool snapshot = false;
  for (auto& [object, tag] : recorder.tags) snapshot = snapshot || (object == rope && tag == 5232);
  EXPECT_TRUE(snapshot);
  doomed->UnlinkAll();  // unlinks, then frees it
}

namespace {
// One actuator or motor from a point of the ground at (-1, 0) to the centre of a free disc
// at (1, 0), run for 100 frames of 0.01 s.
struct DriveCase {
  const char* name;
  bool rotary;
  int16_t drive;  // 'kres'
  Extended value;
  int16_t limit;  // 'lres', -1 none
  Extended limitValue;
};
}  // namespace

TEST(Constraints, DrivesAndLimitsOfPistonsActInTheEngine) {
  const DriveCase cases[] = {
      {"force drive", false, 0, 2, -1, 0},
      {"velocity limit of a force drive", false, 0, 2, 2, 0.5L},
      {"acceleration limit of a force drive", false, 0, 2, 3, 1},
      {"force limit of a force drive", false, 0, 2, 0, 0.5L},
      {"power limit of a force drive", false, 0, 2, 4, 0.5L},
      {"power drive", false, 4, 1, -1, 0},
      {"power drive with a force limit", false, 4, 1, 0, 4},
      {"power drive of a motor", true, 4, 1, -1, 0},
      {"velocity limit of a motor", true, 0, 2, 2, 0.5L},
  };
  for (const DriveCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    TOval* disc = s.Disc(5, 1, 0);
    TPoint* anchor = s.Dot(10, s.ground, -1, 0);
    TPoint* centre = s.Dot(11, disc);
    TPiston* piston = c.rotary ? static_cast<TPiston*>(s.Add<TRPiston>(34)) : s.Add<TLPiston>(34);
    Scene::Attach(piston, {anchor, centre});
    piston->SetPopupProperty(MakeFourCharCode("kres"), c.drive);
    piston->SetPopupProperty(MakeFourCharCode("lres"), c.limit);
    piston->fValue->SetValue(c.value);
    piston->fLimit->SetValue(c.limitValue);
    piston->SelectRadioProperty(MakeFourCharCode("A Al"));
    auto run = RunFrames(s, 100);  // the engine reads the stream with 0 and runs every frame
    // The mass and moment the disc handed the engine, from its material.
    const long double m = c.rotary ? disc->fMomentValue->fValue : disc->fMassValue->fValue;
    ASSERT_GT(m, 0);
    const int last = run->frames() - 1;
    ASSERT_GE(last, 99);
    // The rate of the piston's length or angle, and the energy the disc gained, by frame.
    auto rate = [&](int k) { return static_cast<double>(run->body(k, 0, c.rotary ? 5 : 3)); };
    auto energy = [&](int k) { return static_cast<double>(m) * rate(k) * rate(k) / 2; };
    double top = 0;
    for (int k = 0; k <= last; ++k) top = std::max(top, rate(k));
    const double t = 0.01 * last;

    if (c.drive == 4 || c.limit == 4) {
      // Power: from frame 50 on the energy grows at P = F v. An Euler step of h gains
      // h a / (2 v) too much, under 1 % here; 2 % is the bound.
      double p = c.limit == 4 ? double(c.limitValue) : double(c.value);
      double gained = (energy(last) - energy(50)) / (0.01 * (last - 50));
      EXPECT_NEAR(gained, p, 0.02 * p);
      // From rest the force limit, not the stall force P / 0.1 = 10, bounds the push.
      if (c.limit == 0) {
        EXPECT_LE((rate(1) - rate(0)) / 0.01 * double(m), 4 + 1e-6);
      }
    } else if (c.limit == 2) {
      // The speed reaches the limit and never passes it.
      EXPECT_LE(top, 0.5 + 1e-6);
      EXPECT_GT(rate(last), 0.49);
    } else {
      // A constant force or acceleration: v = a t.
      double a = c.limit == 3 ? 1 : (c.limit == 0 ? 0.5 / double(m) : 2 / double(m));
      EXPECT_NEAR(rate(last), a * t, 1e-3 * a * t);
    }
  }
}

TEST(Constraints, ABodyChangeReachesTheCommandAsItsPointsRecordsButNotTheCentreOfMass) {
  ConstraintScene s;
  TCOMPoint* centre = NewCOMPoint();
  centre->SetID(20);
  TLink::LinkAdd(s.world, centre);
  centre->AttachToMass(s.ground);
  TPoint* onGround = s.Dot(21, s.ground);
  TLink* doomed = NewLink();
  Recorder recorder;
  s.a->AddLinksAndRelay(doomed, nullptr, &recorder);
  // The ground is never deleted itself; its notice is handed to its points directly.
  for (TPoint* p : {static_cast<TPoint*>(centre), onGround}) p->RelayToDependents(s.ground, doomed, nullptr, &recorder);
  auto recorded = [&](TLink* o) {
    for (auto& [object, tag] : recorder.tags)
      if (object == o && tag == kPointRecord) return true;
    return false;
  };
  EXPECT_TRUE(recorded(s.pa));
  EXPECT_TRUE(recorded(s.pinA));
  EXPECT_TRUE(recorded(onGround));
  EXPECT_FALSE(recorded(centre));  // the engine places it: nothing of it to undo
  EXPECT_FALSE(recorded(s.pb));
  doomed->UnlinkAll();
}

TEST(Constraints, APointIsDraggedAloneOnlyWhenEveryAttachedConstraintLetsIt) {
  ConstraintScene s;
  EXPECT_FALSE(s.tip->AllAttachedAgree());  // nothing attached
  s.Between<TLSpring>(38, s.pa, s.pb);
  EXPECT_TRUE(s.pa->AllAttachedAgree());
  TLRCnstr* hinge = s.Between<TLRCnstr>(39, s.pa, s.pc);
  EXPECT_TRUE(s.pa->AllAttachedAgree());
  hinge->fRotational = 1;
  EXPECT_FALSE(s.pa->AllAttachedAgree());
  EXPECT_TRUE(s.pb->AllAttachedAgree());
}

TEST(Constraints, APointMovedThroughAWorldWithoutUndoMovesAtOnce) {
  ConstraintScene s;
  s.tip->MoveToViaOwner(ExtTriple{3, 4, 0});
  ExtTriple pose;
  s.tip->GetWorldPose(&pose, 0);
  EXPECT_NEAR(static_cast<double>(pose.x), 3, 1e-12);
  EXPECT_NEAR(static_cast<double>(pose.y), 4, 1e-12);
}

// The current point stands for the constraint: offered points take it over when they are
// drawn in front of it (a later point on the same body, a point on no body), never when the
// current one is in front; removing it offers the rest.
TEST(Constraints, TheCurrentPointIsTheOneDrawnInFront) {
  ConstraintScene s;
  TPoint* later = s.Dot(20, s.a, 0, -1);  // after pa on disc a: drawn in front of it
  TLRope* rope = s.Between<TLRope>(40, s.pa, later);
  EXPECT_EQ(rope->fCurrentPoint, later) << "the later point on the body is in front";
  rope->OfferCurrentPoint(s.pa);
  EXPECT_EQ(rope->fCurrentPoint, later) << "a point behind the current one does not take over";
  TPoint* loose = s.Dot(21, nullptr, 4, 4);
  rope->OfferCurrentPoint(loose);
  EXPECT_EQ(rope->fCurrentPoint, loose) << "a point on no body is drawn in front of every other";
  rope->fCurrentPoint = later;
  TLink::LinkRemove(rope, later);
  EXPECT_EQ(rope->fCurrentPoint, s.pa) << "the one left takes over";
}
