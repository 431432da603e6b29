// Bodies: materials, shape areas and moments, the mass model's transitions, the records the
// engine reads, and the input formulas of the Define menu.
#include <cmath>
#include <numbers>

#include "fixture.h"
#include "world/material.h"

namespace bodytest {
namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;
// The parameter is an array of five characters, so a literal must have exactly four plus its
// terminator. Spaces count, as in " Mom".
FourCharCode C(const char (&s)[5]) { return MakeFourCharCode(s); }

// Byte 0 is the sign, byte 1 an exponent biased by 127, and the last three bytes a 23-bit
// fraction, high byte first. {1, 128, 0x20, 0, 0} gives -(2^1)·(1 + 32/128) = -2.5. Exponent 0
// means zero. Exponent 0x55 has special cases: with a plus sign and no fraction it gives 3.4E38,
// and the negative row gives 0, yet with a plus sign and a fraction it decodes like other numbers.
TEST(MaterialNumbers, DecodeTable) {
  struct {
    uint8_t bytes[5];
    long double value;
  } cases[] = {
      {{0, 0, 0, 0, 0}, 0},           {{1, 0, 0, 0, 0}, 0},  // zero whatever the sign
      {{0, 0x55, 0, 0, 0}, 3.4E38L},  {{1, 0x55, 1, 2, 3}, 0},
      {{0, 127, 0, 0, 0}, 1},         {{1, 128, 0x20, 0, 0}, -2.5L},
      {{0, 127, 0x80, 0, 0}, 1},  // the top bit of the first fraction byte carries nothing
      {{0, 0x55, 1, 0, 0}, std::ldexp(1 + std::ldexp(1.0L, -7), 0x55 - 127)},
      {{0, 127, 0, 0, 1}, 1 + std::ldexp(1.0L, -23)},
  };
  // The exponent byte is converted to int because a uint8_t would be printed as a character.
  for (const auto& c : cases) EXPECT_EQ(DecodeMaterialNumber(c.bytes), c.value) << int(c.bytes[1]);
}

TEST_F(BodiesTest, MaterialsFromTheLibrary) {
  MaterialValues m{};
  ASSERT_TRUE(LoadMaterial(1, &m));
  EXPECT_EQ(m.density, 1);
  EXPECT_EQ(m.staticFriction, 0.5L);
  ASSERT_TRUE(LoadMaterial(2, &m));
  EXPECT_EQ(m.density, 7.75L);
  EXPECT_FALSE(LoadMaterial(99, &m));
  // Ten bytes are too few for a material record, so decoding must refuse them by their size.
  uint8_t shortRecord[10] = {};
  EXPECT_FALSE(DecodeMaterial(shortRecord, sizeof shortRecord, &m));
}

TEST_F(BodiesTest, ShapeAreasAndMoments) {
  TOval* oval = Add(NewOval(), 3);
  oval->SetDefaultSize(2);
  oval->SetMass(3);
  TRectangle* rect = Add(NewRectangle(), 4);
  // The size is written straight to the field, so CalcRadius has to follow before values derived
  // from it are used.
  rect->fShapeSize = {2, 4};
  rect->CalcRadius();
  rect->SetMass(3);
  // With mass 3, the oval of diameter 2 has the planar moment m·r²/2 = 1.5, and the 2 by 4
  // rectangle has m·(w² + h²)/12 = 3·20/12 = 5. For both shapes the shell moment is twice the
  // planar one and the solid moment 0.8 times it.
  struct {
    TMass* body;
    long double area, planar, shell, solid;
  } cases[] = {{oval, kPi, 1.5L, 3, 1.2L}, {rect, 8, 5, 10, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.body->GetArea(), c.area);
    EXPECT_NEAR(static_cast<double>(c.body->GetPlanarMoment()), static_cast<double>(c.planar), 1e-15);
    EXPECT_NEAR(static_cast<double>(c.body->GetShellMoment()), static_cast<double>(c.shell), 1e-15);
    EXPECT_NEAR(static_cast<double>(c.body->Get3DSolidMoment()), static_cast<double>(c.solid), 1e-15);
  }
  // A square's height is its width, for its bounds and its area.
  rect->fSquare = 1;
  rect->CalcRadius();
  rect->ShapeChanged(true);
  EXPECT_EQ(rect->GetArea(), 4);
  // The box is centred on the body with y upward, so the width 2 used as height gives 1 and -1.
  // The stored height of 4 plays no part.
  EXPECT_EQ(rect->fBox.top, 1);
  EXPECT_EQ(rect->fBox.bottom, -1);
}

// A 2 by 1 rectangle of material 1 (density 1): mass 2, planar moment 2·5/12.
TRectangle* NewTwoByOne() {
  // The body is returned unlinked and without an ID; callers give it both through Add.
  TRectangle* r = NewRectangle();
  r->fShapeSize = {2, 1};
  r->CalcRadius();
  r->ShapeChanged(true);
  r->SetMaterial(1);
  return r;
}

TEST_F(BodiesTest, MassModelTransitions) {
  // Both equations serve every row and are freed after the loop, so an action may hand them to a
  // body but must not free or change them.
  TEquation* formula = NewEquation();
  formula->SetText(PString("Input[1]"));
  TEquation* four = NewEquation();
  four->SetValue(4);
  // Values expected after one action on a fresh 2 by 1 body. Its area is 2, so a given mass of 4
  // means density 4/2 = 2, and material 2 means mass 2·7.75 = 15.5. The planar moment (model 2) is
  // mass·(2² + 1²)/12, the shell moment (model 3) twice that, and model 1 is a given moment.
  // Changing mass, density or friction by hand drops the material to 0. Setting the density still
  // leaves the mass computed, while a friction change or a missing material keeps the mass as a
  // given one.
  struct Row {
    const char* what;
    void (*act)(TMass*, TEquation* formula, TEquation* four);
    long double mass, density, moment;
    int16_t material, model, massGiven;
  } rows[] = {
      {"new body", [](TMass*, TEquation*, TEquation*) {}, 2, 1, 10.0L / 12, 1, 2, 0},
      {"mass given", [](TMass* b, TEquation*, TEquation* v) { b->SetValueProperty(C("m___"), v); }, 4, 2,
       4 * 5.0L / 12, 0, 2, 1},
      // A mass not computed since the shape changed is given all the same, not computed over it.
      {"mass given after a shape change",
       [](TMass* b, TEquation*, TEquation* v) {
         b->ShapeChanged(1);
         b->SetValueProperty(C("m___"), v);
       },
       4, 2, 4 * 5.0L / 12, 0, 2, 1},
      // No moment follows from a formula mass: the moment stays as it stood (never computed).
      {"mass formula", [](TMass* b, TEquation* f, TEquation*) { b->SetValueProperty(C("m___"), f); }, 0, 1, 0,
       0, 1, 1},
      {"shell after a given moment",
       [](TMass* b, TEquation*, TEquation* v) {
         // The moment of 4 is given first, then choosing the shell model computes over it:
         // 2·10/12.
         b->SetValueProperty(C("mome"), v);
         b->SetPopupProperty(C(" Mom"), 3);
       },
       2, 1, 2 * 10.0L / 12, 1, 3, 0},
      {"missing material", [](TMass* b, TEquation*, TEquation*) { b->SetPopupProperty(C(" Mat"), 99); }, 2, 1,
       10.0L / 12, 0, 2, 1},
      {"material 2", [](TMass* b, TEquation*, TEquation*) { b->SetPopupProperty(C(" Mat"), 2); }, 15.5L, 7.75L,
       15.5L * 5 / 12, 2, 2, 0},
      {"density set", [](TMass* b, TEquation*, TEquation*) { b->SetRealProperty(C("dens"), 3); }, 6, 3,
       6 * 5.0L / 12, 0, 2, 0},
      {"friction changed", [](TMass* b, TEquation*, TEquation* v) { b->SetValueProperty(C("sfri"), v); }, 2, 1,
       10.0L / 12, 0, 2, 1},
  };
  for (const Row& r : rows) {
    TRectangle* body = Add(NewTwoByOne(), 3);
    r.act(body, formula, four);
    // A formula mass has no number to compare here, so the mass in that row goes unchecked. Its
    // other columns still count.
    if (!body->fMassValue->IsFormula()) {
      EXPECT_EQ(body->GetMass(), r.mass) << r.what;
    }
    EXPECT_EQ(body->GetDensity(), r.density) << r.what;
    EXPECT_NEAR(static_cast<double>(body->GetMoment()), static_cast<double>(r.moment), 1e-15) << r.what;
    // Starting at -1, which no row expects, shows up a property that leaves the item unset.
    int16_t item = -1, enabled = 1;
    body->GetPopupProperty(C(" Mat"), &item, &enabled);
    EXPECT_EQ(item, r.material) << r.what;
    body->GetPopupProperty(C(" Mom"), &item, &enabled);
    EXPECT_EQ(item, r.model) << r.what;
    EXPECT_EQ(body->fMassGiven, r.massGiven) << r.what;
    // The next row adds its own body under ID 3, so this one has to leave the world first.
    body->UnlinkAll();
  }
  formula->Free();
  four->Free();
}

TEST_F(BodiesTest, ChargeSign) {
  TRectangle* body = Add(NewTwoByOne(), 3);
  TEquation* v = NewEquation();
  // The sign is coded as 0 for negative, 1 for zero and 2 for positive. A formula counts as 1
  // until a frame supplies its value.
  struct {
    const char* text;
    int16_t sign;
  } cases[] = {{"0", 1}, {"-1", 0}, {"2.5", 2}, {"Input[2]", 1}};
  for (const auto& c : cases) {
    v->SetFromText(PString(c.text));
    body->SetValueProperty(C("chrg"), v);
    EXPECT_EQ(body->fChargeSign, c.sign) << c.text;
  }
  // A shown frame gives a formula charge the sign of its recorded value.
  std::vector<Extended> frame{-3};
  TValueArrayCursor cursor(frame);
  // The last case left a formula in the charge, the one formula this body has, so the cursor moves
  // on by exactly one value. That value, -3, turns the sign from 1 to 0.
  body->TellFrame(0, &cursor);
  EXPECT_EQ(body->fChargeSign, 0);
  EXPECT_EQ(cursor.Position(), 1u);
  v->Free();
}

// The engine stream of one body: header, the section, the shape record, then 1200.
std::string EngineBytes(TStreamObject* body) {
  return Write({body}, 1, 0);
}

// Builds the expected record 1200 item by item, so the order of the terms is the order in the
// stream. Swapping two of them breaks the match even where the values are right.
std::string BodyRecord(long double x, long double y, long double a, long double mass, long double moment,
                       int16_t anchorMode, const std::string& charge = "") {
  std::string r = Le16(1200) + Value(x) + Value(y) + Value(a) + Value(0) + Value(0) + Value(0) + Value(mass) +
                  Value(moment) + Value(0) + Value(0) + Value(0.5L) + Value(0.25L) + Value(0.5L);
  // A number is written as flag 1 and ten bytes, a formula as flag 0, its length and its text.
  // Without a charge text the item is the number zero.
  r += charge.empty() ? Value(0) : Formula(charge);
  return r + Value(0) + Value(0) + Le16(0) + Le16(anchorMode);
}

TEST_F(BodiesTest, EngineRecordsOfEveryShape) {
  const std::string head = std::string("JqqX") + Le16(0);
  TRectangle* rect = Add(NewTwoByOne(), 3);
  rect->SetWorldPose(ExtTriple{1, 2, 0.5L});
  TRectangle* square = Add(NewTwoByOne(), 4);
  // The record of a square still carries the stored size 2 by 1 and the moment factor 5/12, while
  // its mass is 4, from an area of 2·2.
  square->fSquare = 1;
  square->CalcRadius();
  square->ShapeChanged(true);
  TOval* oval = Add(NewOval(), 5);
  // Diameter 2 and density 1 give the mass π·1² = π and the planar moment π/2.
  oval->SetDefaultSize(2);
  oval->SetMaterial(1);
  TMass* plain = Add(NewMass(), 6);
  // An anchor of kind 3 on the oval sets its anchor mode item.
  TAnchor* anchor = Add(NewAnchor(), 7);
  anchor->SetAnchorKind(3);
  anchor->AttachToMass(oval);
  struct {
    TMass* body;
    std::string expected;
  } cases[] = {
      {rect, Le16(3) + Le16(1203) + Ext(2) + Ext(1) + BodyRecord(1, 2, 0.5L, 2, 10.0L / 12, 0)},
      {square, Le16(4) + Le16(1203) + Ext(2) + Ext(1) + BodyRecord(0, 0, 0, 4, 4 * 5.0L / 12, 0)},
      {oval, Le16(5) + Le16(1202) + Ext(2) + Ext(2) + BodyRecord(0, 0, 0, kPi, 0.5L * kPi, 3)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EngineBytes(c.body), head + c.expected + Le16(-1)) << c.body->fID;
  // A plain body (no shape) is not written to the engine at all; a document keeps it.
  EXPECT_EQ(EngineBytes(plain), head);
  // The ID directly followed by 5005 marks the start of this body's section, so the rest of the
  // document record can change without breaking the check.
  EXPECT_NE(Write({plain}, 1, 1).find(Le16(6) + Le16(5005)), std::string::npos);
  // A formula charge travels in 1200 and is recorded through 1600.
  TEquation* q = NewEquation();
  q->SetText(PString("Input[1]"));
  rect->SetValueProperty(C("chrg"), q);
  // The equation is freed before the stream is written, yet its text is expected there, so the
  // body must not depend on the caller's object.
  q->Free();
  // The formula after 1600 names the body by its ID, 3, which therefore has to match the section
  // number at the front.
  EXPECT_EQ(EngineBytes(rect), head + Le16(3) + Le16(1203) + Ext(2) + Ext(1) +
                                   BodyRecord(1, 2, 0.5L, 2, 10.0L / 12, 0, "Input[1]") + Le16(1600) + Le16(1) +
                                   Formula("Mass[3].charge") + Le16(-1));
  // The ground is an empty section in the engine stream.
  EXPECT_EQ(EngineBytes(ground), head + Le16(0) + Le16(-1));
}

TEST_F(BodiesTest, InputFormulas) {
  const PString in1("Input[1]"), in2("Input[2]");
  TRectangle* body = Add(NewTwoByOne(), 3);
  body->fVX->SetValue(3);
  body->fVY->SetValue(4);
  // The limits start at -1, a value not expected below, so an output that ApplyInput leaves
  // untouched fails the test.
  Extended old1 = 0, old2 = 0, lo1 = -1, hi1 = -1, lo2 = -1, hi2 = -1;
  // Item 5205 drives the velocity in polar form, with the first input as speed and the second as
  // direction. From (3, 4) the old values are 5 and atan2(4, 3), about 0.93. The speed range runs
  // from 0 to twice the old speed, the direction from 0 to a quarter turn.
  ASSERT_TRUE(body->ApplyInput(5205, in1, in2, &old1, &old2, 0, &lo1, &hi1, &lo2, &hi2));
  PString text;
  body->fVX->GetText(&text);
  EXPECT_STREQ(text.c_str(), "Input[1] * cos(Input[2])");
  body->fVY->GetText(&text);
  EXPECT_STREQ(text.c_str(), "Input[1] * sin(Input[2])");
  EXPECT_EQ(old1, 5);
  EXPECT_NEAR(static_cast<double>(old2), std::atan2(4.0, 3.0), 1e-15);
  EXPECT_EQ(lo1, 0);
  EXPECT_EQ(hi1, 10);
  EXPECT_EQ(lo2, 0);
  EXPECT_EQ(hi2, kPi / 2);

  // For mass and charge the range runs between the old value and a hundredth of it, lower end
  // first: mass 2 gives 0.02 to 2, charge -1 gives -1 to -0.01, and charge 0 leaves an empty
  // range. The column "before" is used for the charge rows alone; the mass of 2 comes from the
  // body itself.
  struct {
    int16_t item;
    long double before, low, high;
  } ranges[] = {{5201, 0, -6, 6}, {5211, 0, 0.02L, 2}, {5216, -1, -1, -0.01L}, {5216, 0, 0, 0}};
  for (const auto& r : ranges) {
    TRectangle* b = Add(NewTwoByOne(), 4);
    if (r.item == 5216) b->fCharge->SetValue(r.before);
    // Reset to 99 for every row, because 0 is a valid answer for the last one and leftovers from
    // the row before could hide a missing result.
    lo1 = hi1 = 99;
    ASSERT_TRUE(b->ApplyInput(r.item, in1, in2, &old1, &old2, 0, &lo1, &hi1, &lo2, &hi2)) << r.item;
    EXPECT_NEAR(static_cast<double>(lo1), static_cast<double>(r.low), 1e-18) << r.item;
    EXPECT_NEAR(static_cast<double>(hi1), static_cast<double>(r.high), 1e-18) << r.item;
    if (r.item == 5211) {
      // Once the mass is a formula, material and area no longer determine it, so the material is
      // cleared and the moment counts as given.
      EXPECT_TRUE(b->fMassValue->IsFormula());
      EXPECT_EQ(b->fMaterial, 0);
      EXPECT_EQ(b->fMomentModel, kMomentGiven);
    }
    b->UnlinkAll();
  }
  // A world whose objects reach x = 20 widens the x range.
  TRectangle* far = Add(NewTwoByOne(), 5);
  // The centre at 19 plus half the width of 2 puts the right edge at 20. The upper limit moves
  // there while the lower one stays at -6.
  far->SetWorldPose(ExtTriple{19, 0, 0});
  ASSERT_TRUE(body->ApplyInput(5201, in1, in2, &old1, &old2, 0, &lo1, &hi1, &lo2, &hi2));
  EXPECT_EQ(lo1, -6);
  EXPECT_EQ(hi1, 20);
  // An item that this body has no input formula for is refused with a false result.
  EXPECT_FALSE(body->ApplyInput(5208, in1, in2, &old1, &old2, 0, &lo1, &hi1, &lo2, &hi2));
}

}  // namespace
}  // namespace bodytest

namespace bodytest {
namespace {

TEST_F(BodiesTest, GeometryHandlesAndMarks) {
  TRectangle* body = Add(NewRectangle(), 3);
  body->fShapeSize = {4, 2};
  body->CalcRadius();
  body->SetWorldPose(ExtTriple{10, 10, 0});
  // 10 pixels a metre, v down: the world point (x, y) is at (10x, -10y).
  TransformRecord view{10, 0, 0, 0, 0, 10, 1};
  // The corners and hit tests below work in screen pixels, so the view has to be applied first.
  // The 4 by 2 body at (10, 10) then spans 80 to 120 across and -110 to -90 down.
  body->PrepareScreen(view);
  SKPoint c[4];
  body->GetScreenCorners(c);
  int16_t handle = -1;
  // Handle numbers are not corner indexes: corner 1 belongs to handle 3, and corner 2 to handle 1.
  ASSERT_TRUE(body->HitHandle(c[1], &handle));
  EXPECT_EQ(handle, 3) << "bottom-right";
  // A handle reaches 3 pixels from its corner in both directions; the check at 4 pixels misses.
  ASSERT_TRUE(body->HitHandle(MakeSKPoint(SKPointH(c[2]) + 3, SKPointV(c[2]) - 3), &handle));
  EXPECT_EQ(handle, 1) << "top-right";
  EXPECT_FALSE(body->HitHandle(MakeSKPoint(SKPointH(c[2]) + 4, SKPointV(c[2])), &handle));
  EXPECT_FALSE(body->IsTinyOnScreen());
  EXPECT_TRUE(body->HitTest(body->GetQDPos()));

  // A body 6 by 8 pixels on screen is tiny.
  body->fShapeSize = {0.6L, 0.8L};
  body->CalcRadius();
  // The size changed but the view did not, so ViewChanged comes before PrepareScreen to have the
  // screen geometry worked out again.
  body->ViewChanged();
  body->PrepareScreen(view);
  EXPECT_TRUE(body->IsTinyOnScreen());

  // World bounds of the box (-1, 2, 3, -0.5) at (10, 10).
  body->fBox = ExtRect{-1, 2, 3, -0.5L};
  // The bounds reach equally far on all sides, by the largest edge distance of the box. That is 3
  // here, so they run from 7 to 13 in x and in y.
  ExtVector first, second;
  body->GetWorldBounds(&first, &second);
  EXPECT_EQ(first.x, 7);
  EXPECT_EQ(first.y, 13);
  EXPECT_EQ(second.x, 13);
  EXPECT_EQ(second.y, 7);

  // A shown charge takes precedence over the centre-of-mass mark, but a charge of zero has no sign
  // to show and falls back to it. With both switched off there is no icon, and EXPECT_STREQ
  // accepts two null pointers as equal.
  struct {
    int16_t showCharge, showCofM;
    long double charge;
    const char* icon;
  } marks[] = {{1, 1, 2, "PlusIcon"}, {1, 1, -2, "MinusIcon"}, {1, 1, 0, "COMIcon"}, {0, 1, 2, "COMIcon"}, {0, 0, 2, nullptr}};
  TEquation* q = NewEquation();
  for (const auto& m : marks) {
    body->fShowCharge = m.showCharge;
    body->fShowCofM = m.showCofM;
    q->SetValue(m.charge);
    body->SetValueProperty(MakeFourCharCode("chrg"), q);
    EXPECT_STREQ(body->MarkIcon(), m.icon) << m.charge;
  }
  q->Free();
  struct {
    int16_t pen, inset;
  } insets[] = {{1, 0}, {5, 1}, {8, 2}};
  for (const auto& i : insets) {
    body->fPenWidth = i.pen;
    EXPECT_EQ(body->FrameInset(), i.inset) << i.pen;
  }
}

TEST_F(BodiesTest, ReadingMassRecordClampsThePattern) {
  for (int16_t pattern : {0, 99}) {
    // A fresh world for each pattern keeps ID 3 free for the body in the stream.
    TTestWorld* w = NewTestWorld();
    std::string bytes = std::string("JqqX") + Le16(0) + Le16(3) + Le16(5005) + Le16(1) + Le16(1) + Le16(pattern) +
                        Le16(0) + Le16(0) + Le16(0) + Le16(0) + Le16(1) + Le16(0) + Le16(0) + Le16(2) + Le16(-1);
    ASSERT_EQ(ReadInto(bytes, 1, w), kNone);
    TMass* m = nullptr;
    // The world also holds its ground, which is a mass too, so the body is looked up by its
    // section number.
    for (TLink* o : w->LinksSnapshot())
      if (o->fID == 3) m = dynamic_cast<TMass*>(o);
    ASSERT_NE(m, nullptr);
    // Patterns run from 1 to 24, and a value outside goes to the nearer end: 0 becomes 1 and 99
    // becomes 24.
    EXPECT_EQ(m->fPattern, pattern == 0 ? 1 : 24);
    EXPECT_EQ(m->fMaterial, 0);
    EXPECT_EQ(m->fMassGiven, 1) << "material 0: the mass is given";
    FreeWorld(w);
  }
}

}  // namespace
}  // namespace bodytest
