// The member words of bodies, points and constraints. Until the bodies, points and force
// elements answer their poses, velocities and property values, every member reads as the
// resting state: zero vectors and values, and the ground point as a body's reference point.
#include "engine/call_frame.h"
#include "engine/world_objects.h"
#include "engine/world_words.h"

namespace eng::word {

namespace {

void zero_vector(stack_set& s, int32_t mode) {
  pop_ref(s.v);
  const Extended zero[3] = {0, 0, 0};
  push_n(s.v, 3, zero);
  zero_derivatives(0, 3, s, mode);
}

void zero_scalar(stack_set& s, int32_t mode) {
  pop_ref(s.v);
  push_x(s.v, 0);
  zero_derivatives(0, 1, s, mode);
}

}  // namespace

void body_p(stack_set& s, int32_t mode) { zero_vector(s, mode); }
void body_v(stack_set& s, int32_t mode) { zero_vector(s, mode); }
void body_a(stack_set& s, int32_t mode) { zero_vector(s, mode); }
void body_mass(stack_set& s, int32_t mode) { zero_scalar(s, mode); }
void body_moment(stack_set& s, int32_t mode) { zero_scalar(s, mode); }
void body_charge(stack_set& s, int32_t mode) { zero_scalar(s, mode); }
void body_static_friction(stack_set& s, int32_t mode) { zero_scalar(s, mode); }
void body_dynamic_friction(stack_set& s, int32_t mode) { zero_scalar(s, mode); }
void body_elasticity(stack_set& s, int32_t mode) { zero_scalar(s, mode); }
void body_cofm(stack_set& s, int32_t mode) {
  (void)mode;
  pop_ref(s.v);
  world_objects* w = current_objects();
  push_ref(s.v, w ? &w->ground.reference_point : nullptr);
}
void point_p(stack_set& s, int32_t mode) { zero_vector(s, mode); }
void point_v(stack_set& s, int32_t mode) { zero_vector(s, mode); }
void point_a(stack_set& s, int32_t mode) { zero_vector(s, mode); }
void constraint_length(stack_set& s, int32_t mode) { zero_scalar(s, mode); }
void constraint_dp(stack_set& s, int32_t mode) { zero_vector(s, mode); }
void constraint_dv(stack_set& s, int32_t mode) { zero_vector(s, mode); }
void constraint_da(stack_set& s, int32_t mode) { zero_vector(s, mode); }

}  // namespace eng::word
