#include "engine/decimal.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace eng {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the number at the start of s (at most n characters), or 0 when there is none.
size_t scan_number(const char* s, size_t n) {
  size_t i = 0;
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  size_t before = 0, after = 0;
  while (i < n && is_digit(s[i])) ++i, ++before;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && is_digit(s[i])) ++i, ++after;
  }
  if (before == 0 && after == 0) return 0;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
    size_t exp_digits = 0;
    while (j < n && is_digit(s[j])) ++j, ++exp_digits;
    if (exp_digits == 0) return 0;
    i = j;
  }
  return i;
}

locale_t c_locale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

}  // namespace

bool read_decimal(const char* s, size_t n, Extended& out) {
  if (n == 0 || scan_number(s, n) != n) return false;
  // The syntax is checked above; strtold_l only converts, in the C locale, so that the
  // result is correctly rounded whatever the user's locale.
  char local[320];
  char* buf = local;
  char* heap = nullptr;
  if (n >= sizeof local) {
    heap = static_cast<char*>(std::malloc(n + 1));
    if (!heap) return false;
    buf = heap;
  }
  std::memcpy(buf, s, n);
  buf[n] = 0;
  locale_t loc = c_locale();
  Extended v = loc ? strtold_l(buf, nullptr, loc) : std::strtold(buf, nullptr);
  std::free(heap);
  out = v;
  return true;
}

}  // namespace eng
