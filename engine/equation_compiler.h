// The equation compiler: turns one formula text into postfix code in the engine's one code
// buffer, with the value type and unit of its result. No tokenizer: ranges of the text are
// split at operators outside parentheses, loosest precedence first.
#pragma once

#include <cstdint>

#include "engine/equation_symbols.h"

namespace eng {

constexpr int32_t kMaxFormulaLength = 256;
constexpr int32_t kCodeBufferSize = 512;

// Opcodes of compiled code (each a 32-bit little-endian word, then its operand).
enum : int32_t { kOpCall = 2, kOpConstant = 4, kOpId = 5 };
constexpr int32_t kCallSize = 8, kConstantSize = 14, kIdSize = 8;

// Formula failure codes.
enum : int32_t {
  kNotFormula = 1180,
  kNoVariant = 1181,
  kCodeTooLong = 1182,
  kNoContextType = 1183,
  kTextTooLong = 1184,
  kBlankText = 1185,
};

struct context_name {
  int32_t value_type;
  int32_t id;
  int32_t count;
  char name[32];
  unit3 unit;
};

// Scratch of the compiler: the code buffer and a record of ranges already found not to
// compile, so that the re-compilation of abandoned splits stays polynomial.
struct compile_buffers {
  uint8_t* code = nullptr;  // kCodeBufferSize bytes
  struct memo_entry {
    uint32_t generation;
    int16_t max_pos;  // the range fails at every code position up to this one
    int16_t code;
    // Bit k: every split of the range at binary operator k (of levels 3 to 5) has a left
    // part that fails, so a longer range from the same start need not try those splits
    // again once its own split there has failed.
    uint32_t lefts_fail;
  };
  memo_entry* memo = nullptr;  // (kMaxFormulaLength + 1)^2 entries
  uint32_t generation = 0;
  // A record of ranges that compiled, with their code, so that a range asked for again at
  // the same code position is not compiled again: a table by range and position and the
  // code it points into. Without them (null) every range is compiled afresh.
  struct success_entry {
    uint32_t stamp;
    int16_t b, e, pos, length;
    int32_t type;
    unit3 unit;
    int32_t code_at;      // into success_code
    int32_t overflowed;   // an abandoned attempt inside met a full buffer
  };
  success_entry* successes = nullptr;  // kSuccessSlots entries
  uint8_t* success_code = nullptr;     // kSuccessCodeSize bytes
  uint32_t success_stamp = 0;
};
constexpr int32_t kMemoSide = kMaxFormulaLength + 1;
constexpr int32_t kSuccessSlots = 4096;
constexpr int32_t kSuccessCodeSize = 64 * 1024;

struct compile_result {
  int32_t value_type = 0;
  unit3 unit{};
  Extended literal = 0;
  int32_t code_length = 0;
  const uint8_t* code = nullptr;  // into the code buffer; none for a literal or a failure
};

// Compiles the zero-terminated text, lower-casing it in place unless it is too long.
// Answers 0 or one of 1180 to 1185. A literal (the text, blanks around it trimmed, is a
// plain number) answers type 1, dimensionless, its value and no code.
int32_t equation_compile(const context_name* names, int32_t name_count,
                         const symbol_table& table, compile_buffers& buffers, char* text,
                         compile_result& out);

}  // namespace eng
