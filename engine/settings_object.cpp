/*
 * Reads a settings record into the object's own block and, at preparation, copies that block whole
 * into the world. Fields are recognised by position alone, so the order of the reads is the
 * record's format.
 */
#include "engine/settings_object.h"

#include "engine/call_frame.h"
#include "engine/world_objects.h"

#include <cmath>

namespace eng {

int32_t take_whole(Extended x) {
  if (std::isnan(x)) return 0;
  const Extended f = std::floor(x);
  if (f <= Extended(INT32_MIN)) return INT32_MIN;
  if (f >= Extended(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(f);
}

void settings_object::initialize(int32_t type) {
  world_object::initialize(type);
  block = settings_block{};
}

void settings_object::read(stream_reader& reader) {
  reader.check_body_header();
  // Rounding down comes before the cut to 16 bits: -0.5 gives -1, and 65536 gives 0.
  const int16_t warnings = low16(take_whole(reader.read_real()));
  block.warning_2107 = block.warning_2130 = warnings;
  block.max_step = reader.read_real();
  block.step_method = reader.read_int();
  block.solver_tolerance = block.record_tolerance = reader.read_real();
  block.reserved = reader.read_real();
  block.frame_step = reader.read_real();
  block.collision_setting = reader.read_real();
  block.velocity_check = low16(take_whole(reader.read_real()));
  block.error_setting = reader.read_real();
  block.accuracy = reader.read_real();
  block.settings_mode = take_whole(reader.read_real());
  block.acceleration_check = low16(take_whole(reader.read_real()));
  // Consumes eight tokens in a text stream and nothing in a binary one, so the base class starts
  // at the right place in both.
  for (int i = 0; i < 8; ++i) reader.skip_text_token();
  world_object::read(reader);
}

void settings_object::prepare(world_objects& world) {
  world.settings = block;
  world_object::prepare(world);
}

}  // namespace eng
