/*
 * Rounds reals down to 32-bit integers, testing NaN and both limits before a cast that would
 * otherwise be undefined.
 */
#include "engine/settings_block.h"

#include <cmath>
#include <cstdint>

namespace eng {

int32_t take_whole(Extended x) {
  if (std::isnan(x)) return 0;
  const Extended f = std::floor(x);
  if (f <= Extended(INT32_MIN)) return INT32_MIN;
  if (f >= Extended(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(f);
}

}  // namespace eng
