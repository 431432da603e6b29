// A property of an engine object: a constant, or a formula text that is compiled once
// per run and evaluated with up to two time derivatives. A new value is the constant 0.
#pragma once

#include "engine/ext80.h"
#include "engine/handle_object.h"

#include <cstdint>

namespace eng {

class world_objects;
class equation_context;

class property_value : public handle_object {
 public:
  static constexpr int32_t kShortText = 20;  // texts of up to 19 characters stay inline

  property_value() = default;
  ~property_value() override;

  // The formula text (inline or the heap copy); empty for a constant.
  const char* text() const;

  int32_t is_formula = 0;
  int32_t busy = 0;      // 1 while the formula is being evaluated
  int32_t compiled = 0;  // 1 once a compilation was tried since the text was set
  Extended value = 0;    // the constant, or the result of the last evaluation
  Extended first_derivative = 0;
  Extended second_derivative = 0;
  char* long_text = nullptr;
  char short_text[kShortText] = {};
  uint8_t* code = nullptr;
  uint32_t code_length = 0;
  int32_t forced = 0;  // 1 while the offset is added to the formula's value
  Extended offset = 0;
};

// Drops text and code; the value becomes a constant, not forced.
void clear_value(property_value& v);
// Clears, then stores x as the constant.
void set_constant(property_value& v, Extended x);
// Clears, then stores the text as the formula (not compiled). Raises 1202 when the copy
// cannot be had. A bad formula is found only when it is compiled.
int32_t set_text(property_value& v, const char* text);
// The target becomes a constant: the source's value for a constant source, 0 for a formula.
void copy_constant(property_value& target, const property_value& source);
// Appends the value to the world's formula list when it is a formula.
void collect_formula(world_objects& world, property_value& v);

// Compiles a formula once (nothing when it is marked compiled): 0, the compiler's code
// (1180 to 1185), or 1310 for a formula that does not yield a scalar. A failed formula stays
// uncompiled, so the next preparation reports it again; a plain number becomes a constant.
int32_t compile_value(property_value& v, equation_context& context);

// A formula's current value (not busy): its code is run; without code raises 1310.
Extended evaluate_formula(property_value& v);
// The current value. Constants (and formulas while busy) answer the stored value; a
// formula without code raises 1310. The constant's answer is inline: the strengths and
// limits of every element are asked at each force application and solve.
inline Extended evaluate(property_value& v) {
  if (!v.is_formula || v.busy) return v.value;
  return evaluate_formula(v);
}
// The current value with its first (and second) time derivative; constants, and formulas
// while busy, answer the stored value with derivatives 0. A forcing offset is added to the
// value only.
void evaluate_d1(property_value& v, Extended* value, Extended* d1);
void evaluate_d2(property_value& v, Extended* value, Extended* d1, Extended* d2);
// The same through references.
void evaluate_d1(property_value& v, Extended& value, Extended& d1);
void evaluate_d2(property_value& v, Extended& value, Extended& d1, Extended& d2);
// Makes the current value x: a constant's value, or a formula's offset.
void force_value(property_value& v, Extended x);

}  // namespace eng
