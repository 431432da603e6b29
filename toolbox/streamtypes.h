// Value types that the record items carry, in the field orders the record layouts fix.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

// A point in 32 bits: the horizontal coordinate in the low word, the vertical in the high.
using SKPoint = uint32_t;

// Three unsigned 16-bit channels in the order red, BLUE, green.
struct SKColor {
  uint16_t red = 0;
  uint16_t blue = 0;
  uint16_t green = 0;
};

struct ExtVector {
  Extended x = 0;
  Extended y = 0;
};

// x' = a·x - b·y + tx, y' = b·x + a·y + ty, a = scale·cos(angle), b = scale·sin(angle); the
// flag is 1 when the scale may differ from 1.
struct TransformRecord {
  Extended a = 1, b = 0, tx = 0, ty = 0, angle = 0, scale = 1;
  int16_t scaled = 0;
};
