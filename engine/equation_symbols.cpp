/*
 * Fills the symbol table: each registered record goes to the list for its kind, and the routines
 * it refers to are gathered in one shared array. A routine's position in that array is the number
 * compiled calls carry, so entries are only appended and never moved.
 */
#include "engine/equation_symbols.h"

#include "engine/fault.h"

namespace eng {

namespace {

void add_routine(symbol_table& t, routine_fn fn) {
  // A routine shared by several records keeps its first index and takes one slot.
  if (!fn || routine_index(t, fn) >= 0) return;
  if (t.routine_count >= kRoutineCapacity) raise_error(kOutOfMemory);
  t.routines[t.routine_count++] = fn;
}

void add_routines(symbol_table& t, routine_list list) {
  // The list ends at a null pointer, and a null list adds nothing.
  for (; list && *list; ++list) add_routine(t, (*list)->routine);
}

template <typename T, int N>
void append(T* (&list)[N], int32_t& count, T* record) {
  if (count >= N) raise_error(kOutOfMemory);
  // A null record is stored and counted like any other, which is how a list gets its end marker.
  list[count++] = record;
}

}  // namespace

int32_t routine_index(const symbol_table& t, routine_fn fn) {
  for (int32_t i = 0; i < t.routine_count; ++i)
    if (t.routines[i] == fn) return i;
  return -1;
}

const type_record* type_of(const symbol_table& t, int32_t value_type) {
  // Type numbers start at 1 and follow registration order. With three types and an end marker the
  // count is 4, so 3 gives the last type and 4 gives the null marker.
  if (value_type < 1 || value_type > t.type_count) return nullptr;
  return t.types[value_type - 1];
}

void register_symbol(symbol_table& t, const void* record, int32_t kind) {
  switch (kind) {
    case kTypeSymbol: {
      auto* r = static_cast<const type_record*>(record);
      if (r) {
        add_routine(t, r->own.routine);
        add_routines(t, r->members);
      }
      append(t.types, t.type_count, r);
      return;
    }
    case kConstantSymbol:
      append(t.constants, t.constant_count, static_cast<const constant_record*>(record));
      return;
    case kFunctionSymbol:
    case kIndexedSymbol: {
      auto* r = static_cast<const function_record*>(record);
      if (r) add_routines(t, r->variants);
      if (kind == kFunctionSymbol)
        append(t.functions, t.function_count, r);
      else
        append(t.indexed_words, t.indexed_count, r);
      return;
    }
    case kPrefixSymbol:
    case kBinarySymbol:
    case kEnclosingSymbol: {
      auto* r = static_cast<const operator_record*>(record);
      if (r) add_routines(t, r->variants);
      if (kind == kPrefixSymbol)
        append(t.prefix_ops, t.prefix_count, r);
      else if (kind == kBinarySymbol)
        append(t.binary_ops, t.binary_count, r);
      else
        append(t.enclosing_ops, t.enclosing_count, r);
      return;
    }
    default:
      return;
  }
}

}  // namespace eng
