// Locale-free reading of decimal numbers: an optional sign, digits on at least one side of
// an optional point, and an optional exponent with digits. No hex forms, no inf or nan.
#pragma once

#include <cstddef>

#include "engine/ext80.h"

namespace eng {

// True when the n characters at s are exactly one such number; its nearest Extended is
// stored in out. Reads nothing beyond s[n - 1].
bool read_decimal(const char* s, size_t n, Extended& out);

}  // namespace eng
