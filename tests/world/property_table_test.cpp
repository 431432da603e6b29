// Property codes through their classes' tables: what a set stores is what the get reads back,
// with the row's unit, bounds and editability, and a code's side effects (the material left,
// a refused item, a read-only value handed to the base).
#include <gtest/gtest.h>

#include "fields_fixture.h"
#include "world/constraint_kinds.h"
#include "world/mass.h"
#include "world/unitcode.h"

using namespace fieldtest;

namespace {

// A code from its four characters.
FourCharCode C(const char* s) {
  const char text[5] = {s[0], s[1], s[2], s[3], 0};
  return MakeFourCharCode(text);
}

// The outputs of a get, filled with marks first so that a row's untouched outputs show.
struct Answer {
  Extended lower = -7, upper = -7;
  UnitCode unit = 0xDEAD;
  int16_t enabled = 7;
};

TEquation* Constant(Extended x) {
  TEquation* e = NewEquation();
  e->SetValue(x);
  return e;
}

}  // namespace

TEST(PropertyTables, BodyValuesRoundTripWithTheirUnitsBoundsAndMaterial) {
  struct Row {
    const char* code;
    TEquation* TMass::*field;
    UnitCode unit;
    bool lowerZero;
    bool leavesMaterial;
  } rows[] = {
      {"elas", &TMass::fElasticity, 0, true, true},
      {"sfri", &TMass::fStaticFriction, 0, true, true},
      {"dfri", &TMass::fKineticFriction, 0, true, true},
      {"chrg", &TMass::fCharge, units::kCharge, false, true},
      {"pM_x", &TMass::fX, units::kLength, false, false},
      {"pM_y", &TMass::fY, units::kLength, false, false},
      {"pM_ ", &TMass::fAngle, units::kAngle, false, false},
      {"v__x", &TMass::fVX, units::kVelocity, false, false},
      {"v__y", &TMass::fVY, units::kVelocity, false, false},
      {"v__ ", &TMass::fOmega, units::kAngularVelocity, false, false},
  };
  for (const Row& r : rows) {
    Scene s;
    TOval* body = s.Disc(5, 0, 0);
    body->SetMaterial(1);
    body->fMaterial = 1;
    TEquation* v = Constant(0.625L);
    body->SetValueProperty(C(r.code), v);
    ::FreeObject(v);
    Answer a;
    TEquation* got = body->GetValueProperty(C(r.code), &a.lower, &a.upper, &a.unit, &a.enabled);
    ASSERT_EQ(got, body->*r.field) << r.code;
    EXPECT_EQ(got->GetConstant(), 0.625L) << r.code;
    EXPECT_EQ(a.unit, r.unit) << r.code;
    EXPECT_EQ(a.lower, r.lowerZero ? 0 : -7) << r.code;
    EXPECT_EQ(a.upper, -7) << r.code;
    EXPECT_EQ(a.enabled, 7) << r.code;
    EXPECT_EQ(body->fMaterial, r.leavesMaterial ? 0 : 1) << r.code;
  }

  // One friction for both: given to both, read as the kinetic one.
  Scene s;
  TOval* body = s.Disc(5, 0, 0);
  TEquation* v = Constant(0.25L);
  body->SetValueProperty(C("fri "), v);
  ::FreeObject(v);
  EXPECT_EQ(body->fStaticFriction->GetConstant(), 0.25L);
  EXPECT_EQ(body->fKineticFriction->GetConstant(), 0.25L);
  Answer a;
  EXPECT_EQ(body->GetValueProperty(C("fri "), &a.lower, &a.upper, &a.unit, &a.enabled), body->fKineticFriction);
  EXPECT_EQ(body->fMaterial, 0);
}

TEST(PropertyTables, BodyAreaIsShownNotEditedAndAppearanceKeepsOnlyTheBodysRecord) {
  Scene s;
  TOval* body = s.Disc(5, 0, 0);
  const Extended area = body->GetArea();
  Answer a;
  Extended value = 0;
  ASSERT_EQ(body->GetRealProperty(C("area"), &value, &a.lower, &a.upper, &a.unit, &a.enabled), 1);
  EXPECT_EQ(value, area);
  EXPECT_EQ(a.unit, units::kArea);
  EXPECT_EQ(a.enabled, 0);
  body->SetRealProperty(C("area"), area * 4);
  EXPECT_EQ(body->GetArea(), area);

  // Shown charge and the boolean appearance codes round trip.
  for (const char* code : {"trkO", "shwG", "shw "}) {
    for (int16_t on : {1, 0}) {
      body->SetBooleanProperty(C(code), on);
      int16_t got = -1, enabled = 7;
      ASSERT_EQ(body->GetBooleanProperty(C(code), &got, &enabled), 1) << code;
      EXPECT_EQ(got, on) << code;
      EXPECT_EQ(enabled, 7) << code;
    }
  }

  // The appearance codes' undo keeps the body's record alone; another code goes further.
  auto tags = [&](const char* code) {
    std::vector<int16_t> out;
    int16_t handled = 0;
    body->DoToProperty(
        C(code), &handled, [](int16_t tag, void* data) { static_cast<std::vector<int16_t>*>(data)->push_back(tag); },
        &out);
    return out;
  };
  for (const char* code : {"fiCo", "trkO", "shwG", "thik"}) EXPECT_EQ(tags(code), std::vector<int16_t>{kMassRecord}) << code;
  EXPECT_NE(tags("shw "), std::vector<int16_t>{kMassRecord});
}

TEST(PropertyTables, JointRopeAndPistonCodes) {
  Scene s;
  TOval* a = s.Disc(5, 0, 0);
  TOval* b = s.Disc(6, 3, 4);
  TPoint* pa = s.Dot(10, a);
  TPoint* pb = s.Dot(11, b);

  // The rotation rope's limits, in angles and editable.
  TRRope* rrope = s.Add<TRRope>(20);
  Scene::Attach(rrope, {pa, pb});
  for (const char* code : {"minR", "maxR"}) {
    TEquation* v = Constant(0.5L);
    rrope->SetValueProperty(C(code), v);
    ::FreeObject(v);
    Answer ans;
    TEquation* got = rrope->GetValueProperty(C(code), &ans.lower, &ans.upper, &ans.unit, &ans.enabled);
    ASSERT_NE(got, nullptr) << code;
    EXPECT_EQ(got->GetConstant(), 0.5L) << code;
    EXPECT_EQ(ans.unit, units::kAngle) << code;
    EXPECT_EQ(ans.enabled, 1) << code;
  }
  EXPECT_EQ(rrope->fMinRotation->GetConstant(), 0.5L);
  EXPECT_EQ(rrope->fMaxRotation->GetConstant(), 0.5L);

  // A rope's type takes 0 to 2 and refuses the rest; its elasticity is there once it stretches.
  TLRope* rope = s.Add<TLRope>(21);
  Scene::Attach(rope, {pa, pb});
  Answer ans;
  EXPECT_EQ(rope->GetValueProperty(C("eLas"), &ans.lower, &ans.upper, &ans.unit, &ans.enabled), nullptr);
  EXPECT_EQ(ans.enabled, 7);
  rope->SetPopupProperty(C("tyRo"), 1);
  rope->SetPopupProperty(C("tyRo"), 3);
  int16_t item = -1, enabled = 0;
  ASSERT_EQ(rope->GetPopupProperty(C("tyRo"), &item, &enabled), 1);
  EXPECT_EQ(item, 1);
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(rope->GetValueProperty(C("eLas"), &ans.lower, &ans.upper, &ans.unit, &ans.enabled), rope->fElasticity);
  EXPECT_EQ(ans.lower, 0);
  EXPECT_EQ(ans.unit, 0u);
  EXPECT_EQ(ans.enabled, 1);

  // The present length is shown, in length units, and not edited.
  Extended length = 0;
  Answer cur;
  ASSERT_EQ(rope->GetRealProperty(C("curL"), &length, &cur.lower, &cur.upper, &cur.unit, &cur.enabled), 1);
  EXPECT_NEAR(static_cast<double>(length), 5.0, 1e-12);
  EXPECT_EQ(cur.unit, units::kLength);
  EXPECT_EQ(cur.enabled, 0);
  EXPECT_EQ(cur.lower, -7);

  // The lock and its radio pair show one state.
  TPin* pin = s.Add<TPin>(22);
  Scene::Attach(pin, {pa, pb});
  for (const char* code : {"pivo", "toMa"}) {
    pin->SelectRadioProperty(C(code));
    int16_t toMass = -1, pivot = -1;
    pin->GetRadioProperty(C("toMa"), &toMass, nullptr);
    pin->GetRadioProperty(C("pivo"), &pivot, nullptr);
    EXPECT_EQ(pin->fLocked, code[0] == 't' ? 1 : 0) << code;
    EXPECT_EQ(toMass, pin->fLocked) << code;
    EXPECT_EQ(pivot, 1 - pin->fLocked) << code;
  }

  // A piston's drive kind refuses what is past 4.
  TLPiston* piston = s.Add<TLPiston>(23);
  Scene::Attach(piston, {pa, pb});
  piston->SetPopupProperty(C("kres"), 2);
  piston->SetPopupProperty(C("kres"), 5);
  piston->SetPopupProperty(C("kres"), -1);
  ASSERT_EQ(piston->GetPopupProperty(C("kres"), &item, &enabled), 1);
  EXPECT_EQ(item, 2);
}

TEST(PropertyTables, FieldStrengthsAreEditedWhileTheirKindIsChosen) {
  Scene s;
  struct Row {
    TEnvCnstr* field;
    const char* kind;
    const char* strength;
    Extended TEnvCnstr::*member;
    UnitCode unit;
    bool lowerZero;
  };
  TGravCnstr* gravity = s.Add<TGravCnstr>(30);
  TAirCnstr* air = s.Add<TAirCnstr>(31);
  TElectCnstr* electric = s.Add<TElectCnstr>(32);
  const Row rows[] = {
      {gravity, "line", "grLi", &TEnvCnstr::fStrength, units::kAcceleration, false},
      {gravity, "plan", "grPl", &TEnvCnstr::fStrength2, units::kGravitation, false},
      {air, "airV", "aiV ", &TEnvCnstr::fStrength, units::kViscosity, true},
      {air, "air2", "aiV2", &TEnvCnstr::fStrength2, units::kMassPerArea, true},
      {electric, "elon", "elEt", &TEnvCnstr::fStrength, units::kElectricConstant, false},
  };
  for (const Row& r : rows) {
    const FourCharCode strength = C(r.strength);
    r.field->SelectRadioProperty(C(r.kind));
    int16_t selected = -1, enabled = 0;
    ASSERT_EQ(r.field->GetRadioProperty(C(r.kind), &selected, &enabled), 1) << r.kind;
    EXPECT_EQ(selected, 1) << r.kind;
    EXPECT_EQ(enabled, 1) << r.kind;
    EXPECT_EQ(r.field->IsInEffect(), 1) << r.kind;
    r.field->SetRealProperty(strength, 0.375L);
    EXPECT_EQ(r.field->*r.member, 0.375L) << r.strength;
    Answer a;
    Extended value = 0;
    ASSERT_EQ(r.field->GetRealProperty(strength, &value, &a.lower, &a.upper, &a.unit, &a.enabled), 1);
    EXPECT_EQ(value, 0.375L) << r.strength;
    EXPECT_EQ(a.unit, r.unit) << r.strength;
    EXPECT_EQ(a.enabled, 1) << r.strength;
    EXPECT_EQ(a.lower, r.lowerZero ? 0 : -7) << r.strength;
  }
  // Switched off, a field's strength stays and is not editable.
  electric->SelectRadioProperty(C("elof"));
  EXPECT_EQ(electric->IsInEffect(), 0);
  Answer a;
  Extended value = 0;
  electric->GetRealProperty(C("elEt"), &value, &a.lower, &a.upper, &a.unit, &a.enabled);
  EXPECT_EQ(value, 0.375L);
  EXPECT_EQ(a.enabled, 0);
}
