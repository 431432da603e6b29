// Helpers on Extended (80-bit) reals: arithmetic and comparisons, classification, rounding
// and clamping to screen coordinates, remainders and steps, and the program's text forms.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

#include "toolbox/pstring.h"
#include "toolbox/types.h"

inline Extended ExtAdd(Extended a, Extended b) { return a + b; }
inline Extended ExtSub(Extended a, Extended b) { return a - b; }
inline Extended ExtMul(Extended a, Extended b) { return a * b; }
inline Extended ExtDiv(Extended a, Extended b) { return a / b; }
inline Extended ExtMulShort(Extended x, int16_t n) { return x * n; }
inline Extended ExtDivShort(Extended x, int16_t n) { return x / n; }
inline Extended ExtMax(Extended a, Extended b) { return b >= a ? b : a; }
inline Extended ExtMin(Extended a, Extended b) { return b <= a ? b : a; }
inline Extended ExtAbs(Extended x) { return std::fabs(x); }
inline Extended ExtNegate(Extended x) { return -x; }
inline Extended ExtReciprocal(Extended x) { return 1 / x; }
inline Extended ExtSquare(Extended x) { return x * x; }
inline Extended ExtSqrt(Extended x) { return std::sqrt(x); }

// Comparisons. With a NaN operand ExtGT, ExtGE and ExtEQ answer 1, ExtLT, ExtLE, ExtNE 0.
// Two values whose single-precision images are equal or at most `ulps` places apart (1:
// neighbours): a value computed again from values a document held in single precision, which
// it may write back as it read it.
inline bool SameInSinglePrecision(Extended a, Extended b, int ulps = 1) {
  float x = static_cast<float>(a);
  const float y = static_cast<float>(b);
  for (int i = 0; i < ulps && x != y; ++i) x = std::nextafter(x, y);
  return x == y;
}

inline int ExtUnordered(Extended a, Extended b) { return std::isnan(a) || std::isnan(b); }
inline int ExtLT(Extended a, Extended b) { return !ExtUnordered(a, b) && a < b; }
inline int ExtLE(Extended a, Extended b) { return !ExtUnordered(a, b) && a <= b; }
inline int ExtGT(Extended a, Extended b) { return ExtUnordered(a, b) || a > b; }
inline int ExtGE(Extended a, Extended b) { return ExtUnordered(a, b) || a >= b; }
inline int ExtEQ(Extended a, Extended b) { return ExtUnordered(a, b) || a == b; }
inline int ExtNE(Extended a, Extended b) { return !ExtUnordered(a, b) && a != b; }
inline int ExtIsPositive(Extended x) { return ExtGT(x, 0); }
inline int ExtIsNegative(Extended x) { return ExtLT(x, 0); }
inline int ExtIsZero(Extended x) { return ExtEQ(x, 0); }
inline int ExtIsNonZero(Extended x) { return ExtNE(x, 0); }
inline int ExtIsNonNegative(Extended x) { return ExtGE(x, 0); }
inline int ExtIsNonPositive(Extended x) { return ExtLE(x, 0); }
inline int ExtGEShort(Extended x, int16_t n) { return ExtGE(x, n); }
inline int ExtLEShort(Extended x, int16_t n) { return !ExtGT(x, n); }

// The bound of ExtIsNegligible.
extern Extended gNegligibleBound;
inline int ExtIsNegligible(Extended x) { return -gNegligibleBound <= x && x <= gNegligibleBound; }

// x · 2^n, exact (only overflow or underflow round). Doubling and halving are exact.
inline Extended ExtScalb2(int16_t n, Extended x) { return std::ldexp(x, n); }
inline Extended ExtDouble(Extended x) { return ExtScalb2(1, x); }
inline Extended ExtHalve(Extended x) { return ExtScalb2(-1, x); }
// x^n for every sign of x (0^n is 1 for n = 0, 0 above, infinite below). A negative power
// divides once by the positive one, so 10^-n is the nearest real to its exact value while
// 10^n is exact.
inline Extended ExtPower(Extended x, int16_t n) {
  return n >= 0 ? std::pow(x, static_cast<Extended>(n)) : 1 / std::pow(x, -static_cast<Extended>(n));
}
inline Extended ExtLog(Extended x) { return std::log(x); }
// Sine and cosine; whole quarter turns (within rounding of the angle) give exact 0 and ±1.
void ExtSinCos(Extended* sine, Extended* cosine, Extended angle);

// Classes of ExtClassify.
enum ExtClass : int16_t {
  kExtInvalidNaN = 0,  // NaN without the explicit leading bit, and unnormals
  kExtNaN = 1,
  kExtInfinite = 2,
  kExtZero = 3,
  kExtNormal = 4,
  kExtDenormal = 5,
};
int16_t ExtClassify(Extended x);

// Nearest integer, halves away from zero; values beyond 32 bits saturate, NaN gives 0.
int32_t ExtRound(Extended x);
int16_t ExtToShortClamped(Extended x);
// Every conversion of a real to a screen coordinate goes through this clamp to ±8191.
int16_t ExtToCoordClamped(Extended x);

// a - n·b with n the integer nearest a / b, halves away from zero.
Extended ExtRemainder(Extended a, Extended b);
inline Extended ExtRoundToMultiple(Extended a, Extended b) { return a - ExtRemainder(a, b); }
void ExtSnapToMultiple(Extended* value, Extended step);

// The default number format handed to the dialogs' real-to-text conversion.
inline constexpr NumberFormat kDefaultNumberFormat{0, 20};

// Fixed notation with p decimals for 0 <= p <= 3 when 10000 >= |x| >= the bound of p (and
// for x = 0), else the exponent form with p decimals. Locale-free.
void FormatExtended(PString& out, int16_t precision, int16_t ignored, Extended x);

// The text form of reals in files, streams and generated formulas: 21 significant digits,
// enough for every Extended to read back exactly; "inf", "-inf" and "nan" for the rest.
void RealToTextForm(Extended x, PString& out);
// Reads a whole token of the text form (blanks around it allowed); false when the text is
// not one number.
bool RealFromTextForm(std::string_view text, Extended* x);

inline void InitExtendedModule() { gNegligibleBound = 0.01L; }
