/*
 * Interprets compiled postfix code on three parallel stacks, one for values and two for time
 * derivatives. Constants and ids are pushed directly, and calls go through the symbol table to
 * routines that pop their arguments and push a result. A routine may start another run, which
 * works above the items already on the shared stacks.
 */
#include "engine/equation_eval.h"

#include <cstring>

#include "engine/call_frame.h"
#include "engine/equation_compiler.h"

namespace eng {

namespace {

// The worst code needs 64 instructions times 30 bytes, 1920 in all, which fits in the 2048 asked
// for on each stack.
bool has_room(const eval_stacks& s) {
  return s.nesting < kMaxNesting &&
         static_cast<size_t>(s.base[0] + kStackSize - s.top.v) >= kRunRoom &&
         static_cast<size_t>(s.base[1] + kStackSize - s.top.d1) >= kRunRoom &&
         static_cast<size_t>(s.base[2] + kStackSize - s.top.d2) >= kRunRoom;
}

}  // namespace

void run_code(const symbol_table& table, eval_stacks& stacks, const uint8_t* code,
              int32_t length, int32_t mode, Extended out[3]) {
  if (!code) return;
  // Only an outermost run rewinds to the bases; a nested one must keep the pending items of the
  // runs around it.
  if (stacks.nesting == 0) stacks.top = stack_set{stacks.base[0], stacks.base[1], stacks.base[2]};
  if (!has_room(stacks)) {
    out[0] = no_value();
    if (mode >= 1) out[1] = 0;
    if (mode >= 2) out[2] = 0;
    return;
  }
  // Leaves the stacks as it found them, also when a routine raises a failure.
  struct run_scope {
    eval_stacks& st;
    const stack_set entry;
    explicit run_scope(eval_stacks& x) : st(x), entry(x.top) { ++st.nesting; }
    ~run_scope() {
      st.top = entry;
      --st.nesting;
    }
  } scope(stacks);
  const stack_set entry = scope.entry;
  stack_set& s = stacks.top;
  int32_t i = 0;
  while (i + 4 <= length) {
    int32_t op;
    std::memcpy(&op, code + i, 4);
    i += 4;
    if (op == kOpCall) {
      if (i + 4 > length) break;
      int32_t index;
      std::memcpy(&index, code + i, 4);
      i += 4;
      // An index outside the table or an empty slot is skipped; the final height check then
      // decides whether a result exists.
      if (index >= 0 && index < table.routine_count && table.routines[index])
        table.routines[index](s, mode);
    } else if (op == kOpConstant) {
      if (i + kItem > length) break;
      if (mode >= 2) push_x(s.d2, 0);
      if (mode >= 1) push_x(s.d1, 0);
      std::memcpy(s.v, code + i, kItem);
      s.v += kItem;
      i += kItem;
    } else if (op == kOpId) {
      if (i + 4 > length) break;
      // An id has no derivative, so the other two stacks stay as they are in every mode.
      std::memcpy(s.v, code + i, 4);
      s.v += 4;
      i += 4;
    }
  }
  // Well-formed code leaves exactly one scalar above where it started.
  if (s.v == entry.v + kItem && (mode < 1 || s.d1 == entry.d1 + kItem) &&
      (mode < 2 || s.d2 == entry.d2 + kItem)) {
    if (mode >= 2) out[2] = pop_x(s.d2);
    if (mode >= 1) out[1] = pop_x(s.d1);
    out[0] = pop_x(s.v);
  } else {
    out[0] = no_value();
    if (mode >= 1) out[1] = 0;
    if (mode >= 2) out[2] = 0;
  }
}

}  // namespace eng
