/*
 * Owns the tables and buffers that formulas are compiled and run with, and puts thin entry points
 * over the compiler and the evaluator. compile_in lends the context's symbol table and its single
 * code buffer to a compilation, so code a caller wants to keep must be copied before the next one.
 * run_in needs the same context, because calls in the code are indexes into that symbol table's
 * routines.
 */
#include "engine/equation_context.h"

#include <cstring>
#include <initializer_list>

#include "engine/fault.h"
#include "engine/memory.h"
#include "engine/property_value.h"
#include "engine/world_objects.h"

namespace eng {

equation_context::equation_context() {
  fill_context_names(names);
  register_builtins(symbols);
  register_world_words(symbols);
  // The end markers of the types, constants and operators come before the diagnostic
  // words, those of the functions, enclosing operators and indexed words after them.
  for (int32_t kind : {kTypeSymbol, kConstantSymbol, kPrefixSymbol, kBinarySymbol})
    register_symbol(symbols, nullptr, kind);
  register_diagnostic_words(symbols);
  for (int32_t kind : {kFunctionSymbol, kEnclosingSymbol, kIndexedSymbol})
    register_symbol(symbols, nullptr, kind);
  // The destructor does not run when a constructor throws, so the buffers allocated so far are
  // released here before the failure is passed on.
  try {
    buffers.code = static_cast<uint8_t*>(engine_alloc(kCodeBufferSize));
    buffers.memo = static_cast<compile_buffers::memo_entry*>(
        engine_alloc(sizeof(compile_buffers::memo_entry) * kMemoSide * kMemoSide));
    // Entries start with generation 0 and all other fields zero instead of whatever the allocated
    // memory held.
    std::memset(buffers.memo, 0, sizeof(compile_buffers::memo_entry) * kMemoSide * kMemoSide);
    buffers.successes = static_cast<compile_buffers::success_entry*>(
        engine_alloc(sizeof(compile_buffers::success_entry) * kSuccessSlots));
    std::memset(buffers.successes, 0, sizeof(compile_buffers::success_entry) * kSuccessSlots);
    buffers.success_code = static_cast<uint8_t*>(engine_alloc(kSuccessCodeSize));
    for (auto& base : stacks.base) base = static_cast<uint8_t*>(engine_alloc(kStackSize));
  } catch (...) {
    free_equation_buffers();
    throw;
  }
}

equation_context::~equation_context() { free_equation_buffers(); }

void equation_context::free_equation_buffers() {
  engine_free(buffers.code);
  engine_free(buffers.memo);
  engine_free(buffers.successes);
  engine_free(buffers.success_code);
  buffers.code = nullptr;
  buffers.memo = nullptr;
  buffers.successes = nullptr;
  buffers.success_code = nullptr;
  for (auto& base : stacks.base) {
    engine_free(base);
    base = nullptr;
  }
}

int32_t compile_in(equation_context& c, char* text, compile_result& out) {
  return equation_compile(c.names, kContextNames, c.symbols, c.buffers, text, out);
}

int32_t equation_parse_entry(equation_context& c, char* text, int32_t* value_type,
                             int8_t unit[8], Extended* value, int32_t* code_length,
                             const uint8_t** code) {
  *code_length = 0;
  *code = nullptr;
  compile_result r;
  int32_t rc = compile_in(c, text, r);
  // Copied before the result is tested, so unit is written on failure too, while value_type is
  // left untouched then.
  std::memcpy(unit, r.unit.c[0].e, 8);
  if (rc != 0) return rc;
  *value_type = r.value_type;
  // Success without code means a literal: the number is already known and nothing has to be run.
  if (!r.code) {
    *value = r.literal;
    return 0;
  }
  // run_code hands back a single scalar, so a vector formula is refused even though it compiled;
  // its value_type and unit have been written by now.
  if (r.value_type != kScalar) return kNoVariant;
  *code_length = r.code_length;
  *code = r.code;
  return 0;
}

void compile_world_equations(equation_context& c, world_objects& world) {
  for (int32_t i = 0; i < world.formula_list.count(); ++i) {
    auto* v = static_cast<property_value*>(world.formula_list.at(i));
    if (compile_value(*v, c) != 0) raise_error(kWorldFormula);
  }
}

void run_in(equation_context& c, const uint8_t* code, int32_t length, int32_t mode,
            Extended out[3]) {
  run_code(c.symbols, c.stacks, code, length, mode, out);
}

}  // namespace eng
