#include "engine/property_value.h"

#include "engine/memory.h"
#include "engine/world_objects.h"

#include <cstring>

namespace eng {

property_value::~property_value() { clear_value(*this); }

const char* property_value::text() const {
  if (!is_formula) return "";
  return long_text ? long_text : short_text;
}

void clear_value(property_value& v) {
  // Most values hold no text or code: a constant is set without a call to free.
  if (v.long_text) engine_free(v.long_text);
  if (v.code) engine_free(v.code);
  v.long_text = nullptr;
  v.code = nullptr;
  v.code_length = 0;
  v.short_text[0] = 0;
  v.compiled = 0;
  v.is_formula = 0;
  v.forced = 0;
  set_zero(v.offset);
}

void set_constant(property_value& v, Extended x) {
  clear_value(v);
  v.value = x;
  set_zero(v.first_derivative, v.second_derivative);
}

int32_t set_text(property_value& v, const char* text) {
  // The new text is copied before the old one is dropped, so a value can be given a text
  // that it holds itself.
  const size_t n = std::strlen(text);
  char* copy = nullptr;
  char inline_copy[property_value::kShortText];
  if (n + 1 <= static_cast<size_t>(property_value::kShortText)) {
    std::memcpy(inline_copy, text, n + 1);
  } else {
    copy = static_cast<char*>(engine_alloc(n + 1));
    std::memcpy(copy, text, n + 1);
  }
  clear_value(v);
  if (copy) v.long_text = copy;
  else std::memcpy(v.short_text, inline_copy, n + 1);
  v.is_formula = 1;
  return 0;
}

void copy_constant(property_value& target, const property_value& source) {
  set_constant(target, source.is_formula ? 0 : source.value);
}

void collect_formula(world_objects& world, property_value& v) {
  if (v.is_formula) world.formula_list.append_handle(&v);
}

}  // namespace eng
