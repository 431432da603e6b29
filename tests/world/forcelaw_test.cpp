// The formula texts of the force fields, springs and dampers, exactly as the engine gets them.
#include <gtest/gtest.h>

#include "fields_fixture.h"

using namespace fieldtest;

// A constant carries up to 21 significant digits with trailing zeros dropped. The extended value
// nearest to 9.81 lies slightly above it, hence the closing 38, while 0.5 is exact and stays
// short. Comparing whole strings also pins the spacing, which differs from law to law.
TEST(ForceLaws, TextsCarryTheirConstantsAtFullPrecision) {
  struct {
    PString text;
    const char* expected;
  } cases[] = {
      {GravityLineLaw(9.81L), "- self.mass * (9.81000000000000000038)"},
      {GravityPlanetLaw(6.674e-11L), "-self.mass*(6.67400000000000000001e-11)/sqr(self.p-other.p)*other.mass"},
      {ElectricLaw(8.9875517923e9L), "self.charge * (8987551792.29999999981)/sqr(self.p-other.p) * other.charge"},
      {AirLinearLaw(0.5L, 0), "-self.v.x*section(self,self.v)*(0.5)"},
      {AirLinearLaw(0.5L, 1), "-self.v.y*section(self,self.v)*(0.5)"},
      {AirQuadraticLaw(0.1L, 0), "-|self.v|*self.v.x*section(self,self.v)*(0.100000000000000000001)"},
      {AirQuadraticLaw(0.1L, 1), "-|self.v|*self.v.y*section(self,self.v)*(0.100000000000000000001)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Str(c.text), c.expected);
}

namespace {
// Wraps an equation that is initialized before it gets its content: the text constructor makes a
// formula, the number constructor a constant.
struct Value {
  TEquation e;
  explicit Value(const char* text) {
    e.Initialize();
    e.SetText(PString(text));
  }
  explicit Value(Extended x) {
    e.Initialize();
    e.SetValue(x);
  }
};
}  // namespace

TEST(ForceLaws, SpringAndDamperLawsNameTheirOwnDisplacementAndRate) {
  Value tenV("10"), twoV("2"), bV("[4].mass"), kV(Extended(5)), restV(0.5L);
  // The table below stores pointers to these equations, so their owners are named variables that
  // live to the end of the test.
  const TEquation &ten = tenV.e, &two = twoV.e, &b = bV.e, &k = kV.e, &rest = restV.e;
  struct {
    bool spring;
    const TEquation* kb;
    const TEquation* rest;
    int16_t id, e;
    bool rotary;
    const char* expected;
  } cases[] = {
      {true, &ten, &two, 3, 2, false, "-(10) * (Constraint[3].dp.x - (2))^2"},
      {true, &ten, &two, 3, -1, false, "-(10) * (Constraint[3].dp.x - (2))^(-1)"},
      {true, &k, &rest, 12, 1, true, "-(5) * (Constraint[12].dp.r - (0.5))"},
      {false, &b, nullptr, 7, 1, true, "-([4].mass) * Constraint[7].dv.r"},
      {false, &k, nullptr, 7, 3, false, "-(5) * Constraint[7].dv.x^3"},
      {false, &k, nullptr, 7, -2, false, "-(5) * Constraint[7].dv.x^(-2)"},
      {false, &b, nullptr, 7, 0, false, "[4].mass"},
  };
  // An exponent of 1 is not written, 2 becomes ^2, and a negative one is put in parentheses, as in
  // ^(-1). Rotary laws use the r component, the others x. With exponent 0 the damper's text is the
  // bare coefficient, without minus sign or rate.
  for (const auto& c : cases) {
    TEquation out;
    out.Initialize();
    if (c.spring)
      BuildSpringLaw(&out, *c.kb, *c.rest, c.id, c.e, c.rotary);
    else
      BuildDamperLaw(&out, *c.kb, c.id, c.e, c.rotary);
    EXPECT_EQ(TextOf(out), c.expected);
  }
  // A damper of exponent 0 hands its coefficient itself, a constant staying a constant.
  TEquation out;
  out.Initialize();
  BuildDamperLaw(&out, k, 7, 0, false);
  EXPECT_FALSE(out.IsFormula());
  EXPECT_EQ(out.fValue, 5);
}
