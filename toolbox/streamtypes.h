// Value types that the record items carry, in the field orders the record layouts fix.
#pragma once

#include <cstdint>

#include "toolbox/ext_geometry.h"
#include "toolbox/types.h"

// Three unsigned 16-bit channels in the order red, BLUE, green.
struct SKColor {
  uint16_t red = 0;
  uint16_t blue = 0;
  uint16_t green = 0;
  bool operator==(const SKColor&) const = default;
};
