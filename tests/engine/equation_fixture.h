// A symbol table of the language's built-ins with a stand-in time word (and no other object
// type), for the tests of the compiler and the evaluator that need no world.
#pragma once

#include <memory>
#include <vector>

#include "engine/equation_compiler.h"
#include "engine/equation_eval.h"
#include "engine/world_words.h"

namespace eng::test {

inline Extended g_time = 0;

inline void time_word(stack_set& s, int32_t mode) {
  pop_id(s.v);
  push_x(s.v, g_time);
  if (mode >= 1) push_x(s.d1, 1);
  if (mode >= 2) push_x(s.d2, 0);
}

struct language {
  symbol_table table;
  compile_buffers buffers;
  eval_stacks stacks;
  std::vector<uint8_t> code{std::vector<uint8_t>(kCodeBufferSize)};
  std::vector<compile_buffers::memo_entry> memo{
      std::vector<compile_buffers::memo_entry>(kMemoSide * kMemoSide)};
  std::vector<compile_buffers::success_entry> successes{
      std::vector<compile_buffers::success_entry>(kSuccessSlots)};
  std::vector<uint8_t> success_code{std::vector<uint8_t>(kSuccessCodeSize)};
  std::vector<uint8_t> stack_memory{std::vector<uint8_t>(3 * kStackSize)};
  context_name names[kContextNames];
  type_record time_type{{time_word, unit_rule::keep, kTimeOrOutput, "output", kTimeOrOutput,
                         nullptr},
                        nullptr};

  language() {
    fill_context_names(names);
    register_builtins(table);
    register_symbol(table, &time_type, kTypeSymbol);
    buffers.code = code.data();
    buffers.memo = memo.data();
    buffers.successes = successes.data();
    buffers.success_code = success_code.data();
    for (int i = 0; i < 3; ++i) stacks.base[i] = stack_memory.data() + i * kStackSize;
  }

  int32_t compile(std::string text, compile_result& r) {
    text_buffer = text;
    text_buffer.resize(text.size() + 1);
    return equation_compile(names, kContextNames, table, buffers, text_buffer.data(), r);
  }

  // Compiles and runs; a literal answers its value with derivatives 0.
  void eval(const std::string& text, int32_t mode, Extended out[3]) {
    compile_result r;
    if (compile(text, r) != 0) {
      out[0] = out[1] = out[2] = -999;
      return;
    }
    if (!r.code) {
      out[0] = r.literal;
      out[1] = out[2] = 0;
      return;
    }
    run_code(table, stacks, r.code, r.code_length, mode, out);
  }

  std::string text_buffer;
};

}  // namespace eng::test
