// The simulation settings: the block a settings record fills and the world keeps a copy of.
#pragma once

#include "engine/ext80.h"

#include <cstdint>

namespace eng {

struct settings_block {
  Extended frame_step = 0;
  Extended max_step = 0;
  int32_t step_method = 0;      // 0 Euler, 1 predictor-corrector, 2 fourth-order Runge-Kutta
  int32_t settings_mode = 0;    // above 0 as given; 0, -1, -2 automatic
  Extended accuracy = 0;
  Extended collision_setting = 0;
  Extended error_setting = 0;
  Extended solver_tolerance = 0;
  int16_t velocity_check = 0;
  int16_t acceleration_check = 0;
  int16_t warning_2107 = 0;
  int16_t warning_2130 = 0;
  Extended reserved = 0;
  int16_t merge_contacts = 0;
  int16_t reserved16 = 0;
};

// A real taken whole: rounded down, NaN as 0, saturated to the signed 32-bit range.
int32_t take_whole(Extended x);

// The low 16 bits of a whole value, for the 16-bit fields of the block.
inline int16_t low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

}  // namespace eng
