#include "engine/world_words.h"

#include "engine/body.h"
#include "engine/call_frame.h"
#include "engine/force_element.h"
#include "engine/point.h"
#include "engine/value_fields.h"
#include "engine/world_objects.h"
#include "engine/world_prepare.h"

#include <cmath>
#include <cstring>

namespace eng {

namespace {

const uint8_t* g_inputs = nullptr;

constexpr int kInputRecord = 14;
constexpr int32_t kTimeId = -1;
constexpr int32_t kTimeRecordKind = 1;
constexpr int32_t kFieldsRecordKind = 9;

int32_t input_id(const uint8_t* record) {
  int32_t id;
  std::memcpy(&id, record, 4);
  return id;
}

// floor(x) as a signed 32-bit integer; NaN and values beyond the range answer `outside`.
bool whole(Extended x, int32_t& out) {
  if (!(x >= Extended(INT32_MIN) && x < Extended(INT32_MAX) + 1.0L)) return false;
  out = static_cast<int32_t>(std::floor(x));
  return true;
}

void push_triple(stack_set& s, const pose& p, int32_t mode) {
  const Extended v[3] = {p.x, p.y, p.angle};
  push_n(s.v, 3, v);
  zero_derivatives(0, 3, s, mode);
}

void push_scalar(stack_set& s, Extended x, int32_t mode) {
  push_x(s.v, x);
  zero_derivatives(0, 1, s, mode);
}

world_objects& objects() { return *current_objects(); }

body& pop_body(stack_set& s) { return *static_cast<body*>(pop_ref(s.v)); }
point& pop_point(stack_set& s) { return *static_cast<point*>(pop_ref(s.v)); }
force_element& pop_element(stack_set& s) { return *static_cast<force_element*>(pop_ref(s.v)); }

void property_word(stack_set& s, int32_t mode, int index) {
  push_scalar(s, evaluate(pop_body(s).values[index]), mode);
}

void output_value(stack_set& s, int32_t mode, int32_t i) {
  auto* record = static_cast<value_fields*>(pop_ref(s.v));
  push_scalar(s, record ? record->recorded_value(i) : 0, mode);
}

}  // namespace

void set_current_inputs(const uint8_t* inputs) { g_inputs = inputs; }
const uint8_t* current_inputs() { return g_inputs; }

void word_time_or_output(stack_set& s, int32_t mode) {
  const int32_t id = pop_id(s.v);
  world_objects& w = objects();
  value_fields* record = nullptr;
  if (id > 0) record = recorder_by_id(w, id);
  else if (id == kTimeId) record = &w.time_record;
  if (!record) record = &w.fallback_record;
  if (record->record_kind == kTimeRecordKind) {
    push_x(s.v, record->recorded_value(0));
    if (mode >= 1) push_x(s.d1, 1);
    if (mode >= 2) push_x(s.d2, 0);
  } else if (record->record_kind == kFieldsRecordKind) {
    push_ref(s.v, record);
  } else {
    push_ref(s.v, nullptr);
  }
}

void word_body(stack_set& s, int32_t) { push_ref(s.v, body_by_id(objects(), pop_id(s.v))); }

void word_point(stack_set& s, int32_t) { push_ref(s.v, point_by_id(objects(), pop_id(s.v))); }

void word_constraint(stack_set& s, int32_t) {
  push_ref(s.v, element_by_id(objects(), pop_id(s.v)));
}

void word_table(stack_set& s, int32_t) {
  pop_id(s.v);
  push_ref(s.v, &objects().container_table);
}

void member_body_p(stack_set& s, int32_t mode) { push_triple(s, body_pose(pop_body(s)), mode); }
void member_body_v(stack_set& s, int32_t mode) { push_triple(s, body_velocity(pop_body(s)), mode); }
void member_body_a(stack_set& s, int32_t mode) {
  push_triple(s, body_acceleration(pop_body(s)), mode);
}
void member_body_mass(stack_set& s, int32_t mode) { property_word(s, mode, bv_mass); }
void member_body_moment(stack_set& s, int32_t mode) { property_word(s, mode, bv_moment); }
void member_body_charge(stack_set& s, int32_t mode) { property_word(s, mode, bv_charge); }
void member_body_staticfric(stack_set& s, int32_t mode) { property_word(s, mode, bv_static_friction); }
void member_body_dynamicfric(stack_set& s, int32_t mode) {
  property_word(s, mode, bv_dynamic_friction);
}
void member_body_elasticity(stack_set& s, int32_t mode) { property_word(s, mode, bv_elasticity); }
void member_body_cofm(stack_set& s, int32_t) { push_ref(s.v, &pop_body(s).reference_point); }

void member_point_p(stack_set& s, int32_t mode) { push_triple(s, pop_point(s).world_position(), mode); }
void member_point_v(stack_set& s, int32_t mode) { push_triple(s, pop_point(s).world_velocity(), mode); }
void member_point_a(stack_set& s, int32_t mode) {
  push_triple(s, pop_point(s).world_acceleration(), mode);
}

void member_constraint_length(stack_set& s, int32_t mode) {
  push_scalar(s, element_position(pop_element(s)).x, mode);
}
void member_constraint_dp(stack_set& s, int32_t mode) {
  push_triple(s, element_position(pop_element(s)), mode);
}
void member_constraint_dv(stack_set& s, int32_t mode) {
  push_triple(s, element_velocity(pop_element(s)), mode);
}
void member_constraint_da(stack_set& s, int32_t mode) {
  push_triple(s, element_acceleration(pop_element(s)), mode);
}

void member_output_x(stack_set& s, int32_t mode) { output_value(s, mode, 0); }
void member_output_y1(stack_set& s, int32_t mode) { output_value(s, mode, 1); }
void member_output_y2(stack_set& s, int32_t mode) { output_value(s, mode, 2); }
void member_output_y3(stack_set& s, int32_t mode) { output_value(s, mode, 3); }
void member_output_y4(stack_set& s, int32_t mode) { output_value(s, mode, 4); }

void word_input(stack_set& s, int32_t mode) {
  const Extended arg = pop_x(s.v);
  zero_derivatives(1, 1, s, mode);
  Extended result = 0;
  int32_t k;
  if (g_inputs && whole(arg, k)) {
    for (const uint8_t* r = g_inputs;; r += kInputRecord) {
      const int32_t id = input_id(r);
      if (id <= 0) break;  // the terminator carries no value
      if (id == k) {
        result = load_ext(r + 4);
        break;
      }
    }
  }
  push_x(s.v, result);
}

void word_dyn(stack_set& s, int32_t mode) {
  const Extended arg = pop_x(s.v);
  zero_derivatives(1, 1, s, mode);
  Extended result = 0;
  int32_t k;
  if (g_inputs && whole(arg, k) && k >= 0) {
    int64_t records = 0;
    while (input_id(g_inputs + records * kInputRecord) > 0) ++records;
    const int64_t extent = records * kInputRecord + 4;  // the records and the terminator's id
    const int64_t at = int64_t(k) * kExtendedImage;
    if (at + kExtendedImage <= extent) result = load_ext(g_inputs + at);
  }
  push_x(s.v, result);
}

}  // namespace eng
