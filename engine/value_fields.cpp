/*
 * Holds a list of values split between a fixed inline array and heap entries, reads it from a
 * stream and writes its current results into history frames. value_at hides the split but does not
 * check its index, so count must not exceed what both parts hold. Code that replaces the list
 * therefore clears the values while count still reaches them, and frees the heap part after that.
 */
#include "engine/value_fields.h"

#include "engine/stream_reader.h"

namespace eng {

value_fields::~value_fields() { free_further(); }

void value_fields::free_further() {
  for (int32_t i = 0; i < further.count(); ++i) free_object(further.at(i));
  further.free_storage();
}

void value_fields::lock() {
  world_object::lock();
  for (int32_t i = 0; i < further.count(); ++i) further.at(i)->lock();
}

void value_fields::unlock() {
  for (int32_t i = 0; i < further.count(); ++i) further.at(i)->unlock();
  world_object::unlock();
}

property_value& value_fields::value_at(int32_t i) {
  if (i < kInlineValues) return inline_values[i];
  return *static_cast<property_value*>(further.at(i - kInlineValues));
}

Extended value_fields::recorded_value(int32_t i) {
  if (i < 0 || i >= count) return 0;
  return evaluate(value_at(i));
}

void value_fields::set_single_value(Extended x) {
  for (int32_t i = 0; i < count; ++i) clear_value(value_at(i));
  free_further();
  count = 1;
  set_constant(inline_values[0], x);
}

void value_fields::read(stream_reader& reader) {
  reader.check_body_header();
  const int32_t n = reader.read_int();
  for (int32_t i = 0; i < count; ++i) clear_value(value_at(i));
  free_further();
  count = 0;
  // A count can only claim values the remaining bytes could hold (one byte each at
  // least), so a corrupt count fails as a short stream instead of exhausting memory.
  const int32_t room = reader.length() - reader.position();
  // One more than fits makes the read run out of data: with 40 bytes left, a count of 1000000
  // becomes 41. A negative count leaves the list empty.
  const int32_t wanted = n > room ? room + 1 : n;
  for (int32_t i = kInlineValues; i < wanted; ++i) {
    auto* v = new property_value();
    v->unlock();
    try {
      further.append_handle(v);
    } catch (...) {
      // The list has not taken the value, so nothing else would free it.
      free_object(v);
      throw;
    }
    // Raised with each append, so that if a later one throws, count still covers just the values
    // that exist.
    count = i + 1;
  }
  if (wanted > count) count = wanted;
  for (int32_t i = 0; i < count && reader.error() == 0; ++i) reader.read_value_field(value_at(i));
  world_object::read(reader);
}

void value_fields::collect_formulas(world_objects& world) {
  for (int32_t i = 0; i < count; ++i) collect_formula(world, value_at(i));
  world_object::collect_formulas(world);
}

void value_fields::write_history(uint8_t*& cursor) {
  for (int32_t i = 0; i < count; ++i) {
    store_ext(cursor, evaluate(value_at(i)));
    cursor += 10;
  }
}

void value_fields::initialize(int32_t type) {
  record_kind = kDefaultKind;
  for (int32_t i = 0; i < count; ++i) clear_value(value_at(i));
  count = 0;
  free_further();
  // All five are reset, also those beyond count, which the loop above leaves alone.
  for (auto& v : inline_values) set_constant(v, 0);
  world_object::initialize(type);
}

void value_fields::release_resources() {
  for (int32_t i = 0; i < count; ++i) clear_value(value_at(i));
  free_further();
  count = 0;
  world_object::release_resources();
}

}  // namespace eng
