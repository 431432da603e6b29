// The member words of bodies, points and constraints: a body's pose, velocity,
// acceleration and property values, a point's place, velocity and acceleration in the
// world, a constraint's relative position, velocity and acceleration summed over its pairs.
// Derivatives are 0. The property members read the body's own values (not the compound or
// driven answers of body_mass and body_moment).
#include "engine/body.h"
#include "engine/call_frame.h"
#include "engine/force_element.h"
#include "engine/point.h"
#include "engine/world_objects.h"
#include "engine/world_words.h"

namespace eng::word {

namespace {

void push_triple(stack_set& s, const pose& p, int32_t mode) {
  const Extended v[3] = {p.x, p.y, p.angle};
  push_n(s.v, 3, v);
  zero_derivatives(0, 3, s, mode);
}

void push_scalar(stack_set& s, Extended x, int32_t mode) {
  push_x(s.v, x);
  zero_derivatives(0, 1, s, mode);
}

// The object references are null only when no world is current; they then read as rest.
template <class T>
T* pop_object(stack_set& s) {
  return static_cast<T*>(pop_ref(s.v));
}

template <pose (*Read)(body&)>
void body_triple(stack_set& s, int32_t mode) {
  body* b = pop_object<body>(s);
  push_triple(s, b ? Read(*b) : pose{}, mode);
}

template <int Index>
void body_property(stack_set& s, int32_t mode) {
  body* b = pop_object<body>(s);
  push_scalar(s, b ? evaluate(b->values[Index]) : 0, mode);
}

template <pose (point::*Read)()>
void point_triple(stack_set& s, int32_t mode) {
  point* p = pop_object<point>(s);
  push_triple(s, p ? (p->*Read)() : pose{}, mode);
}

template <pose (*Read)(force_element&)>
void element_triple(stack_set& s, int32_t mode) {
  force_element* e = pop_object<force_element>(s);
  push_triple(s, e ? Read(*e) : pose{}, mode);
}

}  // namespace

void body_p(stack_set& s, int32_t mode) { body_triple<body_pose>(s, mode); }
void body_v(stack_set& s, int32_t mode) { body_triple<body_velocity>(s, mode); }
void body_a(stack_set& s, int32_t mode) { body_triple<body_acceleration>(s, mode); }
void body_mass(stack_set& s, int32_t mode) { body_property<bv_mass>(s, mode); }
void body_moment(stack_set& s, int32_t mode) { body_property<bv_moment>(s, mode); }
void body_charge(stack_set& s, int32_t mode) { body_property<bv_charge>(s, mode); }
void body_static_friction(stack_set& s, int32_t mode) { body_property<bv_static_friction>(s, mode); }
void body_dynamic_friction(stack_set& s, int32_t mode) {
  body_property<bv_dynamic_friction>(s, mode);
}
void body_elasticity(stack_set& s, int32_t mode) { body_property<bv_elasticity>(s, mode); }
void body_cofm(stack_set& s, int32_t mode) {
  (void)mode;
  body* b = pop_object<body>(s);
  world_objects* w = running_world::objects();
  push_ref(s.v, b ? static_cast<point*>(&b->reference_point)
                  : w ? static_cast<point*>(&w->ground.reference_point) : nullptr);
}
void point_p(stack_set& s, int32_t mode) { point_triple<&point::world_position>(s, mode); }
void point_v(stack_set& s, int32_t mode) { point_triple<&point::world_velocity>(s, mode); }
void point_a(stack_set& s, int32_t mode) { point_triple<&point::world_acceleration>(s, mode); }
void constraint_length(stack_set& s, int32_t mode) {
  force_element* e = pop_object<force_element>(s);
  push_scalar(s, e ? element_position(*e).x : 0, mode);
}
void constraint_dp(stack_set& s, int32_t mode) { element_triple<element_position>(s, mode); }
void constraint_dv(stack_set& s, int32_t mode) { element_triple<element_velocity>(s, mode); }
void constraint_da(stack_set& s, int32_t mode) { element_triple<element_acceleration>(s, mode); }

}  // namespace eng::word
