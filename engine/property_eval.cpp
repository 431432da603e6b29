// Evaluation of property values. Formulas need the equation evaluator: until a formula
// has compiled code there is nothing to run, and asking for its value is a failure of
// the world's formulas rather than a made-up number.
#include "engine/fault.h"
#include "engine/property_value.h"

namespace eng {

Extended evaluate(property_value& v) {
  if (!v.is_formula || v.busy) return v.value;
  raise_error(kWorldFormula);
}

void evaluate_d1(property_value& v, Extended& value, Extended& d1) {
  value = evaluate(v);
  d1 = v.is_formula && !v.busy ? v.first_derivative : 0;
}

void evaluate_d2(property_value& v, Extended& value, Extended& d1, Extended& d2) {
  value = evaluate(v);
  d1 = v.is_formula && !v.busy ? v.first_derivative : 0;
  d2 = v.is_formula && !v.busy ? v.second_derivative : 0;
}

void force_value(property_value& v, Extended x) {
  if (v.is_formula) {
    const int32_t was_forced = v.forced;
    v.forced = 0;
    try {
      v.offset = x - evaluate(v);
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
