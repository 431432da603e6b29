// One term of a force element (type 1301): an applied force, or a constraint on one
// component of the element's relative position, velocity or acceleration, with an equality
// or a one-sided limit. Read inside the element's record.
#pragma once

#include "engine/property_value.h"
#include "engine/stream_reader.h"
#include "engine/world_object.h"

namespace eng {

class force_element;

class element_term : public world_object {
 public:
  int32_t kind_code() const override { return type_code::element_term; }
  int32_t record_type() const override { return type_code::element_term; }
  // The term's items inside its element's record: kind, mode, component, value and seven
  // reserved items. A term has no tail of its own.
  void read(stream_reader& reader) override;
  void collect_formulas(world_objects& world) override;
  void initialize(int32_t type) override;
  void release_resources() override;

  bool is_limit() const { return kind == 1 && (mode == 1 || mode == 2); }

  force_element* element = nullptr;
  property_value value;
  int16_t internal = 0;
  int16_t kind = 0;       // 0 force, 1 position, 2 velocity, 3 acceleration
  int16_t mode = 0;       // 0 equality, 1 lower, 2 upper limit, 3 friction, 4 correction only
  int16_t component = 0;  // 0, 1 or 2 of the pair's relative triple
  int16_t word1 = 0, word2 = 0;
  Extended solved_force = 0;
  Extended solved_impulse = 0;
  Extended integrated_position = 0;
  Extended last_velocity = 0;
  Extended last_time = 0;
  Extended saved_position = 0;
  Extended saved_velocity = 0;
  Extended saved_time = 0;
};

void make_internal_term(element_term& t, int16_t kind, int16_t mode, int16_t component,
                        force_element* element, Extended value);
// At the start of a run a position constraint adopts the configuration the world starts in
// (status 2115 when it had to); a velocity term starts its integral there.
void check_initial_term(element_term& t);

}  // namespace eng
