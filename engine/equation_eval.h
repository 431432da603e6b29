// The evaluator of compiled formulas: runs code in mode 0 (value), 1 (and first time
// derivative) or 2 (and second), carrying derivatives on stacks parallel to the values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/equation_symbols.h"

namespace eng {

// The most stack that the code of one compilation can need: at most 64 instructions fit the
// code buffer, and none pushes more than a vector3 (30 bytes) beyond what it pops.
constexpr size_t kRunRoom = 2048;
// Runs nest when a routine evaluates another property value; the stacks have room for this
// many runs of the worst code, and a run beyond them is not started.
constexpr int32_t kMaxNesting = 32;
constexpr size_t kStackSize = kMaxNesting * kRunRoom;

struct eval_stacks {
  uint8_t* base[3] = {};  // value, first and second derivative stacks, kStackSize each
  stack_set top{};
  int32_t nesting = 0;
};

// Runs code (length bytes). out receives the value, then in mode 1 or 2 the first derivative,
// in mode 2 the second. With no code nothing is written. A run nested deeper than the stacks'
// room answers no_value with derivatives 0 and runs nothing.
void run_code(const symbol_table& table, eval_stacks& stacks, const uint8_t* code,
              int32_t length, int32_t mode, Extended out[3]);

}  // namespace eng
