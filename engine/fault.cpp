/*
 * Keeps one process-wide code of the latest failure, set both when a failure is thrown and when a
 * caught one is turned into a code.
 */
#include "engine/fault.h"

#include <exception>
#include <new>

namespace eng {

namespace {
int32_t g_engine_error = 0;
}

void raise_error(int32_t code) {
  g_engine_error = code;
  throw engine_failure{code};
}

int32_t last_engine_error() { return g_engine_error; }

int32_t current_failure_code() noexcept {
  try {
    throw;
  } catch (const engine_failure& f) {
    g_engine_error = f.code;
  } catch (...) {
    g_engine_error = kOutOfMemory;
  }
  return g_engine_error;
}

}  // namespace eng
