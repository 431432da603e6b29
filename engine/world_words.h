// The world words of the equation language: the object types 4 to 9 (time or output, body,
// point, constraint, table, output record) with their members, the context names, the
// function dyn and the indexed word input. Objects are looked up when a formula runs, in
// the world that is current then, so one compilation serves every run.
#pragma once

#include <cstdint>

#include "engine/equation_compiler.h"

namespace eng {

// The five context names, in the order time, self, other, ground, t.
constexpr int32_t kContextNames = 5;
void fill_context_names(context_name (&names)[kContextNames]);

// Registers the object types (list 1, codes 4 to 9), dyn (list 3) and input (list 8).
void register_world_words(symbol_table& table);

// The program's InputValue array of the frame being computed (14-byte records: a 32-bit id,
// then a 10-byte Extended; the first id of 0 or less ends it), or none between frames.
void set_current_inputs(const uint8_t* inputs);
const uint8_t* current_inputs();

// Member routines of the body, point and constraint words, with the calling convention of
// the evaluator: each pops the object reference (a pointer) that the type's own routine
// pushed (a body*, point* or force_element*, null only when no world is current) and pushes its
// value: a vector3 (x, y, angle), a scalar, or for body_cofm a point reference; derivatives
// are 0. They read the bodies, points and force elements, and are defined with them.
namespace word {
void body_p(stack_set& s, int32_t mode);
void body_v(stack_set& s, int32_t mode);
void body_a(stack_set& s, int32_t mode);
void body_mass(stack_set& s, int32_t mode);
void body_moment(stack_set& s, int32_t mode);
void body_charge(stack_set& s, int32_t mode);
void body_static_friction(stack_set& s, int32_t mode);
void body_dynamic_friction(stack_set& s, int32_t mode);
void body_elasticity(stack_set& s, int32_t mode);
void body_cofm(stack_set& s, int32_t mode);
void point_p(stack_set& s, int32_t mode);
void point_v(stack_set& s, int32_t mode);
void point_a(stack_set& s, int32_t mode);
void constraint_length(stack_set& s, int32_t mode);
void constraint_dp(stack_set& s, int32_t mode);
void constraint_dv(stack_set& s, int32_t mode);
void constraint_da(stack_set& s, int32_t mode);
}  // namespace word

}  // namespace eng
