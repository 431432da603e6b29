/*
 * Tests arithmetic, comparison, classification, rounding and text conversion of the 80-bit
 * extended type. Most tests run a table of inputs through one loop and ask for exact results.
 * Where a special bit pattern is needed, the value is assembled from raw bytes, which relies on
 * the x87 layout in little-endian order: eight bytes of mantissa, then two of sign and exponent.
 */
#include "toolbox/extended.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "tests/comma_locale.h"

namespace {

const Extended kNaN = std::numeric_limits<Extended>::quiet_NaN();
const Extended kInf = std::numeric_limits<Extended>::infinity();

// With a NaN operand GT, GE and EQ give 1 while LT, LE and NE give 0. Plain C++ operators would
// give the opposite for GT, GE, EQ and NE, so they cannot stand in for these calls.
TEST(Extended, ComparisonsWithNaNFollowTheUnorderedRule) {
  EXPECT_EQ(ExtGT(kNaN, 1), 1);
  EXPECT_EQ(ExtGE(1, kNaN), 1);
  EXPECT_EQ(ExtEQ(kNaN, kNaN), 1);
  EXPECT_EQ(ExtLT(kNaN, 1), 0);
  EXPECT_EQ(ExtLE(kNaN, 1), 0);
  EXPECT_EQ(ExtNE(kNaN, 1), 0);
  EXPECT_EQ(ExtLT(1, 2), 1);
  EXPECT_EQ(ExtGT(1, 2), 0);
  EXPECT_EQ(ExtLEShort(3, 3), 1);
  EXPECT_EQ(ExtLEShort(3.5L, 3), 0);
  EXPECT_EQ(ExtGEShort(3, 3), 1);
  EXPECT_EQ(ExtMax(1, 2), 2);
  EXPECT_EQ(ExtMin(1, 2), 1);
  // The limit is inclusive and applies to the magnitude, so both signs of 0.01 count as
  // negligible.
  EXPECT_TRUE(ExtIsNegligible(0.01L));
  EXPECT_TRUE(ExtIsNegligible(-0.01L));
  EXPECT_FALSE(ExtIsNegligible(0.0101L));
}

TEST(Extended, ScalingIsExactAndPowersTakeEverySign) {
  const Extended tiny = LDBL_TRUE_MIN;
  // The smallest denormal has an exponent field of 0, so doubling it by raising that field alone
  // would give a wrong value.
  EXPECT_EQ(ExtDouble(tiny), 2 * tiny);
  EXPECT_EQ(ExtHalve(3), 1.5L);
  // The exponent comes first, then the value: 0.1 times 2 to the power -3.
  EXPECT_EQ(ExtScalb2(-3, 0.1L), 0.1L / 8);
  EXPECT_EQ(ExtScalb2(100, 1), std::ldexp(1.0L, 100));
  // A negative n gives the reciprocal, so -2 to the power -1 is -0.5, and anything to the power 0
  // is 1, zero included.
  struct Case {
    Extended x;
    int16_t n;
    Extended value;
  } cases[] = {{10, 3, 1000}, {10, -2, 0.01L}, {-2, 3, -8}, {-2, 2, 4}, {-2, -1, -0.5L},
               {0, 0, 1},     {0, 2, 0},       {5, 0, 1}};
  for (const Case& c : cases) EXPECT_EQ(ExtPower(c.x, c.n), c.value) << c.x << "^" << c.n;
  EXPECT_TRUE(std::isinf(ExtPower(0, -1)));
}

TEST(Extended, ClassifiesByThe80BitEncoding) {
  // Builds a value from its sign and exponent word and its mantissa, for encodings that ordinary
  // arithmetic does not produce. The top mantissa bit is explicit in this format: 0x3FFF with
  // mantissa 1 has that bit clear and is therefore an unnormal.
  auto make = [](uint16_t se, uint64_t m) {
    Extended x = 0;
    std::memcpy(&x, &m, 8);
    std::memcpy(reinterpret_cast<uint8_t*>(&x) + 8, &se, 2);
    return x;
  };
  struct Case {
    const char* name;
    Extended x;
    int16_t cls;
  } cases[] = {
      {"one", 1.0L, kExtNormal},
      {"zero", 0.0L, kExtZero},
      {"minus zero", -0.0L, kExtZero},
      {"smallest denormal", LDBL_TRUE_MIN, kExtDenormal},
      {"smallest normal (exponent 1)", LDBL_MIN, kExtNormal},
      {"infinity", kInf, kExtInfinite},
      {"minus infinity", -kInf, kExtInfinite},
      {"quiet NaN", kNaN, kExtNaN},
      {"pseudo-infinity", make(0x7FFF, 0), kExtInfinite},
      {"pseudo-NaN", make(0x7FFF, 5), kExtInvalidNaN},
      {"unnormal", make(0x3FFF, 1), kExtInvalidNaN},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtClassify(c.x), c.cls) << c.name;
}

TEST(Extended, RoundingAndClamps) {
  // Halves round away from zero, and clamping follows rounding. The short range is symmetric, so
  // -32768 becomes -32767, and values beyond 32 bits stop at the nearest int32_t limit.
  struct Case {
    Extended x;
    int32_t round;
    int16_t shortClamp, coordClamp;
  } cases[] = {
      {2.5L, 3, 3, 3},           {-2.5L, -3, -3, -3},         {-0.4L, 0, 0, 0},
      {0.49999999999999999995L, 0, 0, 0},  // x + 0.5 would round up to 1
      {40000, 40000, 32767, 8191}, {-40000, -40000, -32767, -8191}, {9000.7L, 9001, 9001, 8191},
      {-8190.6L, -8191, -8191, -8191}, {100.5L, 101, 101, 101},     {-32768, -32768, -32767, -8191},
      {1e12L, INT32_MAX, 32767, 8191}, {-1e12L, INT32_MIN, -32767, -8191},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtRound(c.x), c.round) << c.x;
    EXPECT_EQ(ExtToShortClamped(c.x), c.shortClamp) << c.x;
    EXPECT_EQ(ExtToCoordClamped(c.x), c.coordClamp) << c.x;
  }
  EXPECT_EQ(ExtRound(kNaN), 0);
}

TEST(Extended, RemaindersAndSnapping) {
  // The quotient is rounded, then multiplied back: 12 / -5 = -2.4 gives -2, and -2 * -5 = 10. The
  // tie at 7.5 goes to 10.
  struct Case {
    Extended a, b, multiple;
  } cases[] = {{7, 5, 5}, {7.5L, 5, 10}, {-7.5L, 5, -10}, {-7, 5, -5}, {12, -5, 10}, {2, 5, 0}, {0, 5, 0}};
  for (const Case& c : cases) EXPECT_EQ(ExtRoundToMultiple(c.a, c.b), c.multiple) << c.a << " " << c.b;
  // Here the tie at 2.5 stays at 0, unlike a tie above, and a step of 0 leaves the value as it is.
  struct Snap {
    Extended value, step, result;
  } snaps[] = {{2.5L, 5, 0}, {2.6L, 5, 5}, {7, 0, 7}, {0, 5, 0}, {-2.6L, 5, -5}, {12, 5, 10}};
  for (const Snap& s : snaps) {
    Extended v = s.value;
    ExtSnapToMultiple(&v, s.step);
    EXPECT_EQ(v, s.result) << s.value << " by " << s.step;
  }
}

TEST(Extended, FormatExtended) {
  // Fixed or exponent form is chosen after rounding to p + 1 significant digits: with p = 0, 0.95
  // becomes 1 and prints as 1, while 0.9 stays below 1 and prints as 9e-01. A p of -1 gives six
  // decimals.
  struct Case {
    int16_t p;
    Extended x;
    const char* text;
  } cases[] = {
      {2, 3.14159L, "3.14"},   {2, 0.001L, "1.00e-03"}, {2, 12345.6L, "1.23e+04"}, {2, 0, "0.00"},
      {0, 0.95L, "1"},         {0, 0.9L, "9e-01"},       {1, 0.0995L, "0.1"},        {3, -10000, "-10000.000"},
      {3, 0.00099995L, "0.001"}, {4, 1.5L, "1.5000e+00"}, {0, 0, "0"},               {-1, 2, "2.000000e+00"},
  };
  auto check = [&] {
    for (const Case& c : cases) {
      PString out;
      FormatExtended(out, c.p, 0, c.x);
      EXPECT_EQ(out.view(), c.text) << c.p << " " << c.x;
    }
  };
  check();
  sk_test::CommaLocale comma;  // a decimal comma changes nothing
  // Without the locale in force, the second pass would only repeat the first.
  ASSERT_TRUE(comma.ok()) << comma.missing();
  check();
}

TEST(Extended, TextFormReadsBackEveryValueExactly) {
  // The fixed seed gives the same values in each run, so a failing one can be reproduced.
  std::mt19937_64 gen(42);
  for (int i = 0; i < 2000; ++i) {
    uint64_t m = gen() | (uint64_t{1} << 63);
    // Exponents run from 1 to 0x7FFE, and the top mantissa bit is set above, so each value is a
    // normal number. The sign bit stays clear; negative values come from the list below.
    auto se = static_cast<uint16_t>(gen() % 0x7FFE + 1);
    Extended x;
    std::memcpy(&x, &m, 8);
    std::memcpy(reinterpret_cast<uint8_t*>(&x) + 8, &se, 2);
    PString text;
    RealToTextForm(x, text);
    Extended back = 0;
    ASSERT_TRUE(RealFromTextForm(text.view(), &back)) << text.c_str();
    // Only the first 10 bytes carry the value; the rest of the object is padding. Comparing bytes
    // also tells -0 from 0.
    ASSERT_EQ(std::memcmp(&back, &x, 10), 0) << text.c_str();
  }
  for (Extended x : {0.1L, -0.0L, LDBL_TRUE_MIN, LDBL_MAX, kInf, -kInf}) {
    PString text;
    RealToTextForm(x, text);
    Extended back = 0;
    ASSERT_TRUE(RealFromTextForm(text.view(), &back)) << text.c_str();
    EXPECT_EQ(std::memcmp(&back, &x, 10), 0) << text.c_str();
  }
  PString text;
  RealToTextForm(kNaN, text);
  Extended back = 0;
  EXPECT_TRUE(RealFromTextForm(text.view(), &back));
  EXPECT_TRUE(std::isnan(back));
  // The whole text must be a plain decimal number. Spaces around it are accepted, as the case
  // below shows, but not between digits.
  for (const char* bad : {"", "1.5x", "0x10", "nan(1)", "1,5", "--1", " 1 2 "})
    EXPECT_FALSE(RealFromTextForm(bad, &back)) << bad;
  EXPECT_TRUE(RealFromTextForm(" -2.5e3 ", &back));
  EXPECT_EQ(back, -2500);
}

}  // namespace
