// The constraint kind of a force element, derived from its terms when it is prepared.
#pragma once

#include <cstdint>

namespace eng {

// A force element's terms fit no kind.
constexpr int32_t kNoElementKind = 1361;

struct term_signature {
  int16_t kind;       // 0 force, 1 position, 2 velocity, 3 acceleration
  int16_t mode;       // 0 equality, 1 lower limit, 2 upper limit, 3 friction, 4 correction only
  int16_t component;  // 0, 1 or 2 of the pair's relative triple
  bool formula;       // the term's value is a formula
};

// The kind for n terms (n at most 15); -1 when the terms fit no kind.
int16_t classify_element(int32_t n, const term_signature* terms, int32_t pair_total,
                         bool has_reference);

}  // namespace eng
