// Decimal numbers in texts the engine reads, always in the C notation ('.' as the
// decimal point) whatever the locale; no hexadecimal, infinity or NaN forms.
#pragma once

#include "engine/ext80.h"

#include <cstddef>
#include <cstdint>

namespace eng {

// The length of the longest leading part of s (n bytes) that is an optionally signed
// decimal integer; 0 when there is none.
size_t scan_decimal_integer(const char* s, size_t n);
// The length of the longest leading part that is a decimal real: optional sign, digits
// with an optional decimal point (at least one digit), optional exponent of e or E with
// an optional sign and at least one digit; 0 when there is none.
size_t scan_decimal_real(const char* s, size_t n);

enum class number_result { ok, none, out_of_range };

// Converts the leading integer of a zero-terminated text; out_of_range beyond 32 bits.
number_result leading_integer(const char* s, int32_t* out, size_t* used = nullptr);
// Converts the leading real of a zero-terminated text, correctly rounded to Extended;
// out_of_range when its magnitude is beyond the largest Extended.
number_result leading_real(const char* s, Extended* out, size_t* used = nullptr);

}  // namespace eng
