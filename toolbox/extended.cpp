/*
 * Classifies, rounds, formats and parses 80-bit reals. The two 16-bit clamps settle out-of-range
 * values themselves and leave the rest, NaN included, to ExtRound; ExtSnapToMultiple reaches
 * ExtRemainder through the inline ExtRoundToMultiple. Both text writers share ToChars, and
 * RealFromTextForm reads back what RealToTextForm writes.
 */
#include "toolbox/extended.h"

#include "toolbox/ext_image.h"

#include <charconv>
#include <climits>
#include <cstring>

Extended gNegligibleBound = 0.01L;

namespace {
constexpr Extended kHalfPi = 1.570796326794896619231321691639751442L;

void ToChars(PString& out, Extended x, std::chars_format fmt, int precision) {
  char buf[5200];  // fixed notation of the largest Extended needs about 4933 digits
  auto r = std::to_chars(buf, buf + sizeof buf, x, fmt, precision);
  out = PString(std::string_view(buf, r.ec == std::errc() ? static_cast<size_t>(r.ptr - buf) : 0));
}
}  // namespace

void ExtSinCos(Extended* sine, Extended* cosine, Extended angle) {
  // Pi gives k = 2 and so exactly 0 and -1, where std::sin would leave a tiny residue. Minus a
  // quarter turn gives k = -1; fmod keeps the sign, so 4 is added to reach entry 3.
  Extended k = std::nearbyint(angle / kHalfPi);
  if (std::isfinite(angle) && std::fabs(k) < 1e15L &&
      std::fabs(angle - k * kHalfPi) <= std::fabs(angle) * 4 * LDBL_EPSILON) {
    static constexpr Extended s[4] = {0, 1, 0, -1}, c[4] = {1, 0, -1, 0};
    auto q = static_cast<int>(std::fmod(k, 4.0L));
    if (q < 0) q += 4;
    if (sine) *sine = s[q];
    if (cosine) *cosine = c[q];
    return;
  }
  if (sine) *sine = std::sin(angle);
  if (cosine) *cosine = std::cos(angle);
}

int16_t ExtClassify(Extended x) {
  uint8_t image[kExtImageSize];
  PutExt(image, x);
  uint64_t m;
  uint16_t se;
  std::memcpy(&m, image, 8);
  std::memcpy(&se, image + 8, 2);
  const int e = se & 0x7FFF;
  const bool leading = (m >> 63) != 0;
  const uint64_t fraction = m & ~(uint64_t{1} << 63);
  if (e == 0x7FFF) {
    if (leading) return fraction == 0 ? kExtInfinite : kExtNaN;
    return m == 0 ? kExtInfinite : kExtInvalidNaN;
  }
  // Any mantissa bit under a zero exponent makes a denormal, even the leading one.
  if (e == 0) return m == 0 ? kExtZero : kExtDenormal;
  // Exponents 1 to 32766 are normal numbers when the leading bit is set; without it the
  // value is an unnormal, which the x87 refuses as an invalid operand.
  return leading ? kExtNormal : kExtInvalidNaN;
}

int32_t ExtRound(Extended x) {
  if (std::isnan(x)) return 0;
  Extended r = std::round(x);  // halves away from zero, without the rounding of x + 0.5
  // Saturation comes before the cast, since converting an out-of-range real to an integer is
  // undefined.
  if (r >= static_cast<Extended>(INT32_MAX)) return INT32_MAX;
  if (r <= static_cast<Extended>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(r);
}

int16_t ExtToShortClamped(Extended x) {
  if (x >= 32767) return 32767;
  if (x <= -32767) return -32767;
  return static_cast<int16_t>(ExtRound(x));
}

int16_t ExtToCoordClamped(Extended x) {
  if (x >= 8191) return 8191;
  if (x <= -8191) return -8191;
  return static_cast<int16_t>(ExtRound(x));
}

Extended ExtRemainder(Extended a, Extended b) {
  Extended r = std::fmod(a, b);
  Extended m = std::fabs(b);
  // fmod keeps the sign of a, so each side folds separately: 7 by 4 leaves 3, which becomes -1,
  // and ExtRoundToMultiple then gives 8.
  if (r > 0 && r >= m / 2)
    r -= m;
  else if (r <= 0 && r <= -m / 2)
    r += m;
  return r;
}

void ExtSnapToMultiple(Extended* value, Extended step) {
  if (step == 0 || *value == 0) return;
  // Exactly half a step goes to 0 here, though ExtRoundToMultiple would move it outward: 2 with
  // step 4 gives 0, not 4.
  if (std::fabs(2 * *value) <= std::fabs(step))
    *value = 0;
  else
    *value = ExtRoundToMultiple(*value, step);
}

void FormatExtended(PString& out, int16_t precision, int16_t, Extended x) {
  static constexpr Extended kLowerBound[4] = {0.95L, 0.0995L, 0.009995L, 0.00099995L};
  int p = precision < 0 ? 6 : precision > 100 ? 100 : precision;
  Extended ax = std::fabs(x);
  // The precision test must come before the lookup, as the table has four entries.
  bool fixed = x == 0 || (precision >= 0 && precision <= 3 && ax <= 10000 && ax >= kLowerBound[precision]);
  ToChars(out, x, fixed ? std::chars_format::fixed : std::chars_format::scientific, p);
}

void RealToTextForm(Extended x, PString& out) {
  // A NaN with its sign bit set could otherwise be written as "-nan", which the reader's word list
  // lacks.
  if (std::isnan(x)) {
    out = PString("nan");
    return;
  }
  ToChars(out, x, std::chars_format::general, 21);
}

bool RealFromTextForm(std::string_view text, Extended* x) {
  auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text == "inf" || text == "+inf" || text == "-inf" || text == "nan") {
    *x = text == "nan" ? static_cast<Extended>(NAN) : text[0] == '-' ? -HUGE_VALL : HUGE_VALL;
    return true;
  }
  Extended v = 0;
  size_t n = ScanDecimalReal(text, &v);
  // A number followed by other characters is refused, and *x keeps its old value.
  if (n == 0 || n != text.size()) return false;
  *x = v;
  return true;
}
