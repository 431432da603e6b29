// Engine failures: a code raised to the innermost guarded region. Guarded regions are
// try blocks; a region that only releases what it holds rethrows the same failure.
#pragma once

#include <cstdint>

namespace eng {

struct engine_failure {
  int32_t code;
};

// Out of memory, everywhere in the engine.
constexpr int32_t kOutOfMemory = 1202;

// Stores the code as the engine's current error and throws it.
[[noreturn]] void raise_error(int32_t code);

// The code of the failure raised last.
int32_t last_engine_error();

}  // namespace eng
