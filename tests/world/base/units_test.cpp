/*
 * Tests the arithmetic on unit codes and the unit handler built on it. A code packs the powers of
 * the base dimensions into signed four-bit fields, so products add fields and quotients subtract
 * them. The Units fixture loads system 1 for each test, and the tests then check names, cached
 * entries, conversion in both directions and number formatting, some after changing the system or
 * a single unit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fixture.h"
#include "world/unitcode.h"

namespace {

using namespace units;
using worldtest::CodeOf;

TEST(UnitCodes, Arithmetic) {
  // Velocity is length 1 and time -1, stored as the nibbles 1 and F. Squared they are 2 and -2,
  // hence 2 and E.
  EXPECT_EQ(PowerDimension(kVelocity, 2), 0x02E00000u);
  // A nibble holds at most 7 as a positive power, so an eighth power gives the undefined code
  // instead of running into its neighbour.
  EXPECT_EQ(PowerDimension(kLength, 8), kUndefinedUnit);
  EXPECT_EQ(PowerDimension(0x07000000, 0), 0u);
  EXPECT_EQ(PowerDimension(kUndefinedUnit, 0), kUndefinedUnit);
  EXPECT_EQ(CombineDimensions(kForce, kArea), 0x13E00000u);
  EXPECT_EQ(CombineDimensions(0x07000000, kLength), kUndefinedUnit);
  EXPECT_EQ(DivideDimensions(kEnergy, kLength), kForce);
  // Equal codes divide to a plain number, even when both are undefined. One undefined operand
  // alone makes the result undefined.
  EXPECT_EQ(DivideDimensions(kUndefinedUnit, kUndefinedUnit), 0u);
  EXPECT_EQ(DivideDimensions(kForce, kUndefinedUnit), kUndefinedUnit);
  EXPECT_EQ(InvertDimension(kUndefinedUnit), kUndefinedUnit);
  EXPECT_EQ(InvertDimension(kAcceleration), 0x0F200000u);
  EXPECT_EQ(DimensionDistance(kForce, kTorque), 2);
  // The comparison takes the codes as unsigned numbers, so a leading F, a power of -1, ranks above
  // 1.
  EXPECT_EQ(CompareUnitCodes(0xF0000000, 0x10000000), 1);
  EXPECT_EQ(CompareUnitCodes(kMass, kMass), 0);
  EXPECT_EQ(CompareUnitCodes(kLength, kMass), -1);
}

TEST(UnitCodes, SubDimension) {
  // A part must have the same sign as the whole in each field and no larger magnitude: length 1
  // fits into length 2 but not into length -1.
  EXPECT_TRUE(IsSubDimension(kLength, 0x02E00000));
  EXPECT_FALSE(IsSubDimension(kLength, 0x0FE00000));  // opposite signs
  EXPECT_FALSE(IsSubDimension(0x02000000, kLength));  // larger magnitude
  for (UnitCode x : {0u, kForce, kTorque, 0x0FE00000u}) EXPECT_TRUE(IsSubDimension(0, x)) << x;
  EXPECT_FALSE(IsSubDimension(0, kUndefinedUnit));
}

struct Units : ::testing::Test {
  Units() {
    worldtest::SetUpClasses();
    h = NewUnitHandler();
    h->LoadUnitSystem(1);
  }
  ~Units() override { h->Free(); }
  std::string Name(UnitCode code) {
    PString s;
    h->GetUnitName(code, &s);
    return std::string(s.view());
  }
  TUnitHandler* h;
};

TEST_F(Units, NamesOfCodes) {
  // In composed names "-" joins the factors, and negative powers follow the "/" with their sign
  // dropped.
  struct Case {
    UnitCode code;
    const char* name;
  } cases[] = {
      {0, ""},
      {kUndefinedUnit, ""},
      {kMass, "kg"},
      {kLength, "m"},
      {kAngle, "rad"},
      {kVelocity, "m/s"},
      {kAcceleration, "m/s^2"},
      {kForce, "kg-m/s^2"},
      {kEnergy, "J"},
      {kTorque, "kg-m^2/s^2"},  // never the energy unit
      {kFrequency, "Hz"},
      {kAngularVelocity, "rad/s"},
      {kArea, "m^2"},
      {kMomentOfInertia, "kg-m^2"},
      {0x11F00000, "kg-m/s"},
      {kCharge, "s-A"},
  };
  for (const Case& c : cases) EXPECT_EQ(Name(c.code), c.name) << std::hex << c.code;
  // Asking twice gives the cached entry.
  EXPECT_EQ(h->GetUnitEntry(kForce), h->GetUnitEntry(kForce));
  EXPECT_EQ(h->GetUnitEntry(kTorque), h->GetUnitEntry(kTorque));
}

TEST_F(Units, GravitationEntryIsFoundAgain) {
  TUnitEntry* g = h->GetUnitEntry(kGravitation);
  ASSERT_NE(g, nullptr);
  // Counted after the first request, so a second entry made by the repeated one would be noticed.
  int32_t cached = h->fComposedEntries->fCount;
  EXPECT_EQ(h->GetUnitEntry(kGravitation), g);
  EXPECT_EQ(h->fComposedEntries->fCount, cached);
  EXPECT_EQ(g->fCode, kGravitation);
}

TEST_F(Units, WithoutABaseUnitThereIsNoEntry) {
  // A dimension no entry reaches (the third spare nibble) has no unit; values stay as they are.
  EXPECT_EQ(h->GetUnitEntry(0x00000010), nullptr);
  Extended v = 3.5L;
  h->ToDisplay(&v, 0x00000010);
  EXPECT_EQ(v, 3.5L);
  // Starts at 0 so that the 1 must come from the call: a plain number has the factor 1.
  Extended f = 0;
  h->GetFromDisplayFactor(0, &f);
  EXPECT_EQ(f, 1);
}

TEST_F(Units, ConversionsBothWays) {
  h->LoadUnitSystem(2);  // g, cm, s, deg
  EXPECT_EQ(Name(kForce), "g-cm/s^2");
  EXPECT_EQ(Name(kAngle), "deg");
  // Stored values are in kg, m, s and rad. The force factor is composed from the base units: 1000
  // for g times 100 for cm gives 1e5.
  struct Case {
    UnitCode code;
    Extended stored, shown;
  } cases[] = {
      {kMass, 2, 2000},
      {kLength, 1.5L, 150},
      {kForce, 1, 1e5L},
      {kAngle, std::numbers::pi_v<long double>, 180},
      {kVelocity, 3, 300},
  };
  for (const Case& c : cases) {
    Extended v = c.stored;
    h->ToDisplay(&v, c.code);
    EXPECT_NEAR(static_cast<double>(v), static_cast<double>(c.shown), 1e-9 * std::fabs(static_cast<double>(c.shown)))
        << std::hex << c.code;
    // The value was converted in place, so this call starts from the displayed number and has to
    // lead back to the stored one.
    h->FromDisplay(&v, c.code);
    EXPECT_NEAR(static_cast<double>(v), static_cast<double>(c.stored), 1e-12) << std::hex << c.code;
  }
  int16_t item = 0, enabled = 0;
  ASSERT_TRUE(h->GetPopupProperty(MakeFourCharCode("DMSS"), &item, &enabled));
  EXPECT_EQ(item, 2);
}

TEST_F(Units, ChoosingOneDimensionLeavesTheSystem) {
  h->SetPopupProperty(MakeFourCharCode("Ulen"), 3);  // mm
  // Changing one dimension means that no numbered system applies any more, and 0 says so.
  EXPECT_EQ(h->fUnitSystem, 0);
  EXPECT_EQ(Name(kVelocity), "mm/s");
  EXPECT_EQ(h->GetSpecialProperty(MakeFourCharCode("more")), 0);
  // A choice or a system that does not exist fails with an error code and is not replaced by a
  // default.
  EXPECT_EQ(CodeOf([&] { h->SetPopupProperty(MakeFourCharCode("Ulen"), 99); }), kMissingErr);
  EXPECT_EQ(CodeOf([&] { h->LoadUnitSystem(77); }), kMissingErr);
}

TEST_F(Units, WholeTurnsShowTheNearestTurn) {
  h->SetWholeTurns(1);
  // 7 rad is about 1.11 turns, so one whole turn is shown, about 6.283. The length of 7 below
  // shows that only angles are rounded.
  Extended a = 7;
  h->ToDisplay(&a, kAngle);
  EXPECT_NEAR(static_cast<double>(a), 2 * std::numbers::pi, 1e-15);
  Extended l = 7;
  h->ToDisplay(&l, kLength);
  EXPECT_EQ(l, 7);
}

TEST_F(Units, NumberFormats) {
  PString out;
  h->SetNumberStyle(1);
  h->FormatValue(kLength, 0, 9, 3.14159L, &out);
  // Style 1 gives fixed decimals. The handler's own count is 2, which is smaller than the 9 asked
  // for.
  EXPECT_EQ(std::string(out.view()), "3.14");
  h->FormatValue(kLength, 0, 1, 3.14159L, &out);  // the smaller digit count wins
  EXPECT_EQ(std::string(out.view()), "3.1");
  h->SetNumberStyle(0);
  h->FormatValue(kLength, 0, 9, 31415.9L, &out);
  // Style 0 gives an exponent, with the same two decimals.
  EXPECT_EQ(std::string(out.view()), "3.14e+04");
  h->LoadUnitSystem(2);
  h->SetNumberStyle(1);
  h->FormatValue(kLength, 0, 9, 0.25L, &out);  // shown in cm
  EXPECT_EQ(std::string(out.view()), "25.00");
  h->SetNumberStyle(2);
  h->FormatValue(kLength, 0, 9, 0.25L, &out);
  PString expected;
  // The expected text is made from 25, the value already converted to cm, so the check is that
  // style 2 converts before it formats.
  FormatExtended(expected, 2, 0, 25);
  EXPECT_EQ(std::string(out.view()), std::string(expected.view()));
}

}  // namespace
