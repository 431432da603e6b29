#include "engine/element_term.h"

#include "engine/call_frame.h"
#include "engine/force_element.h"
#include "engine/world_objects.h"

namespace eng {

namespace {
constexpr int32_t kStartViolation = 2115;
}

void element_term::initialize(int32_t type) {
  world_object::initialize(type);
  element = nullptr;
  set_constant(value, 0);
  internal = kind = mode = component = word1 = word2 = 0;
  solved_force = solved_impulse = integrated_position = last_velocity = last_time = 0;
  saved_position = saved_velocity = saved_time = 0;
}

// A value beyond 16 bits fits no kind, mode or component: it becomes -1, which none has.
static int16_t term_field(int32_t v) { return v >= INT16_MIN && v <= INT16_MAX ? int16_t(v) : int16_t(-1); }

void element_term::read(stream_reader& reader) {
  kind = term_field(reader.read_int());
  mode = term_field(reader.read_int());
  component = term_field(reader.read_int());
  reader.read_value_field(value);
  for (int i = 0; i < 7; ++i) reader.skip_text_token();
}

void element_term::collect_formulas(world_objects& world) {
  collect_formula(world, value);
  world_object::collect_formulas(world);
}

void element_term::release_resources() {
  clear_value(value);
  world_object::release_resources();
}

void make_internal_term(element_term& t, int16_t kind, int16_t mode, int16_t component,
                        force_element* element, Extended v) {
  t.initialize(type_code::element_term);
  t.internal = 1;
  t.kind = kind;
  t.mode = mode;
  t.component = component;
  t.element = element;
  set_constant(t.value, v);
}

static Extended component_of(const pose& p, int16_t c) {
  return c == 0 ? p.x : c == 1 ? p.y : c == 2 ? p.angle : 0;
}

void check_initial_term(element_term& t) {
  if (!t.element || t.component < 0 || t.component > 2) return;
  if (t.kind == 1) {
    const Extended tol = current_objects()->settings.accuracy;
    const Extended v = evaluate(t.value);
    const Extended c = component_of(element_position(*t.element), t.component);
    const bool below = (t.mode == 0 || t.mode == 1) && c < v - tol;
    const bool above = (t.mode == 0 || t.mode == 2) && c > v + tol;
    if (below || above) {
      force_value(t.value, c);
      note_status(kStartViolation);
    }
  } else if (t.kind == 2) {
    t.integrated_position = component_of(element_position(*t.element), t.component);
    t.last_time = 0;
  }
}

}  // namespace eng
