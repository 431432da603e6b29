// Compilation and evaluation of property values. Formulas run in the engine's one
// equation context on its shared stacks; a formula that asks for its own value while it is
// being evaluated gets its last value.
#include <cstring>

#include "engine/call_frame.h"
#include "engine/equation_context.h"
#include "engine/fault.h"
#include "engine/memory.h"
#include "engine/property_value.h"

namespace eng {

namespace {

// Runs the formula in a mode, leaving value and derivatives in the value's fields.
void run_formula(property_value& v, int32_t mode) {
  equation_context* c = current_context();
  if (!v.code || !c) raise_error(kWorldFormula);
  struct busy_scope {
    property_value& p;
    explicit busy_scope(property_value& x) : p(x) { p.busy = 1; }
    ~busy_scope() { p.busy = 0; }
  } busy(v);
  Extended out[3] = {v.value, v.first_derivative, v.second_derivative};
  run_in(*c, v.code, static_cast<int32_t>(v.code_length), mode, out);
  v.value = out[0];
  if (mode >= 1) v.first_derivative = out[1];
  if (mode >= 2) v.second_derivative = out[2];
  if (v.forced) v.value += v.offset;
}

}  // namespace

int32_t compile_value(property_value& v, equation_context& context) {
  if (v.compiled) return 0;
  if (!v.is_formula) return 0;
  v.compiled = 1;
  char* text = v.long_text ? v.long_text : v.short_text;
  compile_result r;
  int32_t rc = compile_in(context, text, r);
  if (rc == 0 && r.value_type != kScalar) rc = kWorldFormula;
  if (rc != 0) {
    v.compiled = 0;
    return rc;
  }
  if (!r.code) {
    set_constant(v, r.literal);
    return 0;
  }
  uint8_t* copy;
  try {
    copy = static_cast<uint8_t*>(engine_alloc(static_cast<size_t>(r.code_length)));
  } catch (...) {
    v.compiled = 0;  // compiled again next time, not left without code
    throw;
  }
  std::memcpy(copy, r.code, static_cast<size_t>(r.code_length));
  engine_free(v.code);
  v.code = copy;
  v.code_length = static_cast<uint32_t>(r.code_length);
  return 0;
}

Extended evaluate_formula(property_value& v) {
  run_formula(v, 0);
  return v.value;
}

void evaluate_d1(property_value& v, Extended* value, Extended* d1) {
  if (!v.is_formula || v.busy) {
    *value = v.value;
    *d1 = 0;
    return;
  }
  run_formula(v, 1);
  *value = v.value;
  *d1 = v.first_derivative;
}

void evaluate_d2(property_value& v, Extended* value, Extended* d1, Extended* d2) {
  if (!v.is_formula || v.busy) {
    *value = v.value;
    *d1 = 0;
    *d2 = 0;
    return;
  }
  run_formula(v, 2);
  *value = v.value;
  *d1 = v.first_derivative;
  *d2 = v.second_derivative;
}

void evaluate_d1(property_value& v, Extended& value, Extended& d1) { evaluate_d1(v, &value, &d1); }

void evaluate_d2(property_value& v, Extended& value, Extended& d1, Extended& d2) {
  evaluate_d2(v, &value, &d1, &d2);
}

void force_value(property_value& v, Extended x) {
  if (v.is_formula) {
    const int32_t was_forced = v.forced;
    v.forced = 0;
    try {
      v.offset = x - evaluate(v);
      v.value = x;
    } catch (...) {
      v.forced = was_forced;
      throw;
    }
  } else {
    v.value = x;
  }
  v.forced = 1;
}

}  // namespace eng
