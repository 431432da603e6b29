// The simulation settings (record 40) and the settings block that the world keeps a copy
// of; the integrators, the solver and collision detection read the world's copy.
#pragma once

#include "engine/ext80.h"
#include "engine/stream_reader.h"
#include "engine/world_object.h"

namespace eng {

struct settings_block {
  Extended frame_step = 0;  // seconds between two recorded frames
  Extended max_step = 0;
  int32_t step_method = 0;    // 0 Euler, 1 predictor-corrector, 2 fourth-order Runge-Kutta
  int32_t settings_mode = 0;  // above 0 as given; 0, -1, -2 automatic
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
  int16_t reserved_mode = 0;
  // The solver tolerance as the record gave it (0 without a record): choose_time_step
  // replaces solver_tolerance but never this, so preparing again derives the same switch.
  Extended record_tolerance = 0;

  // Derived from the fields above when a run is prepared (choose_time_step).
  int16_t collision_check = 0;
  int16_t error_control = 0;
  int16_t variable_step = 0;
  int16_t constraint_correction = 0;  // the record's solver tolerance was positive
  Extended velocity_limit = 0;
  Extended acceleration_limit = 0;
  Extended link_tolerance = 0;
};

class settings_object : public world_object {
 public:
  int32_t record_type() const override { return type_code::settings; }
  void read(stream_reader& reader) override;
  // Copies the block into the world's; of several settings objects the last prepared counts.
  void prepare(world_objects& world) override;
  void initialize(int32_t type) override;

  settings_block block;
};

// A real taken whole: rounded down, NaN as 0, saturated to the signed 32-bit range.
int32_t take_whole(Extended x);
// The low 16 bits of a whole value, for the 16-bit fields of the block.
inline int16_t low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

}  // namespace eng
