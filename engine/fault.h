// Engine failures: a code raised to the innermost guarded region. Guarded regions are
// try blocks; a region that only releases what it holds rethrows the same failure.
// No failure crosses the exported interface: every exported call catches and returns it.
#pragma once

#include <cstdint>

namespace eng {

struct engine_failure {
  int32_t code;
};

// Codes that reach the program.
constexpr int32_t kUnknownWorld = 1100;     // a world call names no world
constexpr int32_t kBadHistory = 1101;       // a history block whose header does not fit the world
constexpr int32_t kHistoryFull = 1201;      // the history block has no room for the next frame
constexpr int32_t kOutOfMemory = 1202;      // out of memory, everywhere in the engine
constexpr int32_t kWorldFormula = 1310;     // a formula of the world cannot be compiled
constexpr int32_t kTooManyItems = 1312;     // a force element record gives more than 15 points or terms
constexpr int32_t kUnknownType = 1360;      // the factory does not know a type code (never leaves the reader)
constexpr int32_t kAborted = 2101;          // the progress callback asked to stop
// Run status: a body's position or velocity is infinite or not a number. Above every other
// kept status, so that the frame it happens in always reports it.
constexpr int32_t kStateNotANumber = 2140;

// Stores the code as the engine's current error and throws it.
[[noreturn]] void raise_error(int32_t code);

// The code of the failure raised last.
int32_t last_engine_error();

// Turns whatever escaped a guarded call into its code: an engine_failure carries its own,
// an allocation failure of the standard library is out of memory, anything else as well
// (the engine raises nothing else). Call only from inside a catch block.
int32_t current_failure_code() noexcept;

}  // namespace eng
