// The engine-wide context of the equation language: made by init_engine, destroyed by
// free_engine, locked while a call uses it (held between the frames of a run). It holds
// the symbol table, the five context names, the one 512-byte code buffer that every
// compilation writes into, and the evaluator's stacks.
#pragma once

#include "engine/equation_compiler.h"
#include "engine/equation_eval.h"
#include "engine/handle_object.h"
#include "engine/world_words.h"

namespace eng {

class property_value;
class world_objects;

class equation_context : public handle_object {
 public:
  // Fills the context names and the symbol table and allocates the buffers; raises 1202
  // when memory is short (what was allocated is freed again).
  equation_context();
  ~equation_context() override;

  symbol_table symbols;
  context_name names[kContextNames];
  compile_buffers buffers;
  eval_stacks stacks;

 private:
  void free_equation_buffers();
};

// Registers the diagnostic words (function list) into a table whose lists 1, 2, 4 and 5
// are already closed; defined with those words.
void register_diagnostic_words(symbol_table& table);

// Compiles one text in the context (the text is lower-cased in place).
int32_t compile_in(equation_context& context, char* text, compile_result& out);

// The work of parse_equation: 0 or one of 1180 to 1185, 1181 also for a formula that does
// not yield a scalar. For a literal *value gets the number and *code_length 0; otherwise
// *code points into the code buffer until the next compilation. On failure *code is none.
int32_t equation_parse_entry(equation_context& context, char* text, int32_t* value_type,
                             int8_t unit[8], Extended* value, int32_t* code_length,
                             const uint8_t** code);

// Compiles every property value of the world's formula list, in order; the first that does
// not compile raises 1310 (the ones before keep their code, the later ones are not tried).
void compile_world_equations(equation_context& context, world_objects& world);

// Runs code in the context's evaluator (see run_code).
void run_in(equation_context& context, const uint8_t* code, int32_t length, int32_t mode,
            Extended out[3]);

}  // namespace eng
