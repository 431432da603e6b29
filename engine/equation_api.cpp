// The exported parse_equation: one formula compiled for the program, which checks a
// formula with it as the user types and learns its unit.
#include "engine/call_frame.h"
#include "engine/engine.h"
#include "engine/equation_context.h"
#include "engine/fault.h"

using namespace eng;

extern "C" SK_ENGINE_API int32_t parse_equation(char* text, int32_t* value_type, int8_t unit[8],
                                                long double* value, int32_t* code_length,
                                                const uint8_t** code) {
  // Outputs the caller did not hand in are written to scratch instead.
  int32_t type_scratch = 0, length_scratch = 0;
  int8_t unit_scratch[8];
  long double value_scratch = 0;
  const uint8_t* code_scratch = nullptr;
  if (!value_type) value_type = &type_scratch;
  if (!unit) unit = unit_scratch;
  if (!value) value = &value_scratch;
  if (!code_length) code_length = &length_scratch;
  if (!code) code = &code_scratch;
  *code_length = 0;
  *code = nullptr;
  if (!engine_started() || !context_object()) return kOutOfMemory;
  if (!text) return kBlankText;
  int32_t rc;
  enter_world(0);
  try {
    rc = equation_parse_entry(*current_context(), text, value_type, unit, value, code_length,
                              code);
  } catch (...) {
    rc = current_failure_code();
  }
  leave_world(0, leave_mode::plain);
  return rc;
}
