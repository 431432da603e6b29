/*
 * Scans and converts numbers at the start of a text. The two scan functions only measure the
 * longest valid prefix; the two leading functions call them first and then convert just that many
 * characters. A length of 0 becomes none, the used length is reported even when the value is out
 * of range, and the output is written only on ok.
 */
#include "engine/decimal.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace eng {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

size_t digits_at(const char* s, size_t n, size_t i) {
  size_t k = i;
  while (k < n && is_digit(s[k])) ++k;
  return k - i;
}

locale_t c_locale() {
  // Created once, on the first call, and kept until the process ends.
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

size_t scan_decimal_integer(const char* s, size_t n) {
  size_t i = 0;
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  const size_t d = digits_at(s, n, i);
  return d == 0 ? 0 : i + d;
}

size_t scan_decimal_real(const char* s, size_t n) {
  size_t i = 0;
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  const size_t whole = digits_at(s, n, i);
  i += whole;
  size_t fraction = 0;
  if (i < n && s[i] == '.') {
    fraction = digits_at(s, n, i + 1);
    if (whole == 0 && fraction == 0) return 0;
    i += 1 + fraction;
  } else if (whole == 0) {
    return 0;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    size_t k = i + 1;
    if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
    const size_t e = digits_at(s, n, k);
    // An exponent without digits is left out of the number: 2e+ scans as length 1, 2e+5 as length
    // 4.
    if (e > 0) i = k + e;
  }
  return i;
}

number_result leading_integer(const char* s, int32_t* out, size_t* used) {
  const size_t len = scan_decimal_integer(s, std::strlen(s));
  if (used) *used = len;
  if (len == 0) return number_result::none;
  size_t i = 0;
  const bool negative = s[0] == '-';
  if (s[0] == '+' || s[0] == '-') ++i;
  int64_t v = 0;
  for (; i < len; ++i) {
    v = v * 10 + (s[i] - '0');
    // 2147483648 is let through so that -2147483648 can be formed; stopping here also keeps v far
    // from int64_t overflow on long inputs.
    if (v > int64_t{2147483648}) return number_result::out_of_range;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return number_result::out_of_range;
  *out = static_cast<int32_t>(v);
  return number_result::ok;
}

number_result leading_real(const char* s, Extended* out, size_t* used) {
  const size_t len = scan_decimal_real(s, std::strlen(s));
  if (used) *used = len;
  if (len == 0) return number_result::none;
  // Converted from a private copy of exactly the scanned part, so the conversion can
  // never see more (a hexadecimal or infinity form) than the decimal notation allows.
  char local[128];
  char* copy = len < sizeof(local) ? local : static_cast<char*>(std::malloc(len + 1));
  if (!copy) return number_result::out_of_range;
  std::memcpy(copy, s, len);
  copy[len] = 0;
  errno = 0;
  const Extended v = strtold_l(copy, nullptr, c_locale());
  // ERANGE can also report underflow, so infinity is tested as well and a tiny value is still
  // returned as ok.
  const bool overflow = errno == ERANGE && std::isinf(v);
  if (copy != local) std::free(copy);
  if (overflow) return number_result::out_of_range;
  *out = v;
  return number_result::ok;
}

}  // namespace eng
