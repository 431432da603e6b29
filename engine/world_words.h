// The routines of the world's words of the equation language: the time and recorded
// outputs, bodies, points, constraints and the table by id, their members, the pair being
// computed, and the program's input values. They look objects up in the world that is
// current when the formula runs, so a formula compiled once serves every run of its world.
// Every routine follows the evaluator's calling convention; none carries derivatives but
// the time.
#pragma once

#include "engine/equation_stack.h"

#include <cstdint>

namespace eng {

// The InputValue array of the running run_world: 14-byte records (a 32-bit id and an
// Extended), ended by a record whose id is 0 or less. None outside run_world.
void set_current_inputs(const uint8_t* inputs);
const uint8_t* current_inputs();

// Own routines: pop an id, push a reference (the time pushes its value).
void word_time_or_output(stack_set& s, int32_t mode);
void word_body(stack_set& s, int32_t mode);
void word_point(stack_set& s, int32_t mode);
void word_constraint(stack_set& s, int32_t mode);
void word_table(stack_set& s, int32_t mode);

// Members of a body.
void member_body_p(stack_set& s, int32_t mode);
void member_body_v(stack_set& s, int32_t mode);
void member_body_a(stack_set& s, int32_t mode);
void member_body_mass(stack_set& s, int32_t mode);
void member_body_moment(stack_set& s, int32_t mode);
void member_body_charge(stack_set& s, int32_t mode);
void member_body_staticfric(stack_set& s, int32_t mode);
void member_body_dynamicfric(stack_set& s, int32_t mode);
void member_body_elasticity(stack_set& s, int32_t mode);
void member_body_cofm(stack_set& s, int32_t mode);
// Members of a point.
void member_point_p(stack_set& s, int32_t mode);
void member_point_v(stack_set& s, int32_t mode);
void member_point_a(stack_set& s, int32_t mode);
// Members of a constraint.
void member_constraint_length(stack_set& s, int32_t mode);
void member_constraint_dp(stack_set& s, int32_t mode);
void member_constraint_dv(stack_set& s, int32_t mode);
void member_constraint_da(stack_set& s, int32_t mode);
// Members of an output record: values 0 to 4.
void member_output_x(stack_set& s, int32_t mode);
void member_output_y1(stack_set& s, int32_t mode);
void member_output_y2(stack_set& s, int32_t mode);
void member_output_y3(stack_set& s, int32_t mode);
void member_output_y4(stack_set& s, int32_t mode);

// input[k]: the value of the first record whose id is floor(k); 0 when none carries it.
void word_input(stack_set& s, int32_t mode);
// dyn(k): the Extended at byte 10 floor(k) of the input array when it lies wholly inside
// the records and the terminator's id; 0 otherwise.
void word_dyn(stack_set& s, int32_t mode);

}  // namespace eng
