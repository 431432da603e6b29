// The symbol table of the equation language: the records through which the compiler knows
// the value types with their members, the named constants, the functions, the operators and
// the indexed words, and the routine table that call instructions index.
#pragma once

#include <cstdint>

#include "engine/equation_stack.h"
#include "engine/kmsr.h"

namespace eng {

// Value types of formula parts.
enum : int32_t {
  kScalar = 1,
  kVector2 = 2,
  kVector3 = 3,
  kTimeOrOutput = 4,
  kBodyType = 5,
  kPointType = 6,
  kConstraintType = 7,
  kTableType = 8,
  kOutputRecord = 9,
};

// One routine as the compiler sees it: a variant of a function or operator, a member of a
// type, or a type's own entry.
struct routine_record {
  routine_fn routine;        // none for the scalar and vector types' own entries
  unit_rule rule;
  int32_t result_type;
  const char* name;          // member name or type word; none for variants
  int32_t type_code;         // the type a type's own entry stands for; result type in members
  const int32_t* arg_types;  // value types ended by 0; none for members and type entries
};

using routine_list = const routine_record* const*;  // ended by a null entry

struct type_record {
  routine_record own;
  routine_list members;
};

struct constant_record {
  const char* name;
  int32_t count;  // components
  unit3 unit;
  Extended values[3];
};

struct function_record {
  const char* name;
  routine_list variants;
};

struct operator_record {
  char op[3];     // one or two characters
  int32_t level;  // binary operators: 1 (tightest) to 5 (loosest)
  routine_list variants;
};

// Symbol kinds (kind 7 does not exist).
enum : int32_t {
  kTypeSymbol = 1,
  kConstantSymbol = 2,
  kFunctionSymbol = 3,
  kPrefixSymbol = 4,
  kBinarySymbol = 5,
  kEnclosingSymbol = 6,
  kIndexedSymbol = 8,
};

constexpr int32_t kRoutineCapacity = 256;

// Seven lists of references, each searched in registration order; a null entry is a list's
// end marker and is skipped by every search.
struct symbol_table {
  int32_t type_count = 0, constant_count = 0, function_count = 0, prefix_count = 0,
          binary_count = 0, enclosing_count = 0, indexed_count = 0;
  const type_record* types[11] = {};
  const constant_record* constants[10] = {};
  const function_record* functions[67] = {};
  const operator_record* prefix_ops[5] = {};
  const operator_record* binary_ops[22] = {};
  const operator_record* enclosing_ops[5] = {};
  const function_record* indexed_words[5] = {};

  // Call instructions carry an index into this table, never a raw address.
  int32_t routine_count = 0;
  routine_fn routines[kRoutineCapacity] = {};
};

// Appends a record (or, for none, an end marker) to the list of its kind; other kinds are
// ignored. Registering routines into a full table is a defect of the engine and fails with
// 1202 like any other failure to set up the language.
void register_symbol(symbol_table& table, const void* record, int32_t kind);

// The index of a routine in the routine table, or -1.
int32_t routine_index(const symbol_table& table, routine_fn fn);

// The type record of a value type, or none.
const type_record* type_of(const symbol_table& table, int32_t value_type);

// Registers the vector types, constants, operators and functions of the language.
void register_builtins(symbol_table& table);

}  // namespace eng
