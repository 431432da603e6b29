/*
 * Turns the ids in formulas into objects of the current world, supplies the program's input
 * values, and describes these routines in constant records for the equation compiler. A type's own
 * routine pops an id and pushes an object pointer or, for the time, a number; a member routine
 * pops that pointer and pushes its value. Formulas reach the inputs through g_inputs, so
 * set_current_inputs has to run before a formula uses input or dyn; while it is null both words
 * give 0.
 */
#include "engine/world_words.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/call_frame.h"
#include "engine/world_objects.h"
#include "engine/world_prepare.h"

namespace eng {

namespace {

// Borrowed, not copied: the array has to stay alive until set_current_inputs is given another
// pointer or null.
const uint8_t* g_inputs = nullptr;

// Records are packed, so the second starts at byte 14, which is no multiple of 4; ids are
// therefore read with memcpy.
constexpr int kInputRecord = 14;

// ---- own routines: an id becomes an object ----


void body_of_id(stack_set& s, int32_t mode) {
  (void)mode;
  // The id is popped even when no world is current, so the stack stays balanced. As body_by_id
  // never answers none, a null reference here means that there is no world.
  int32_t id = pop_id(s.v);
  world_objects* w = running_world::objects();
  push_ref(s.v, w ? body_by_id(*w, id) : nullptr);
}

void point_of_id(stack_set& s, int32_t mode) {
  (void)mode;
  int32_t id = pop_id(s.v);
  world_objects* w = running_world::objects();
  push_ref(s.v, w ? point_by_id(*w, id) : nullptr);
}

void constraint_of_id(stack_set& s, int32_t mode) {
  (void)mode;
  int32_t id = pop_id(s.v);
  world_objects* w = running_world::objects();
  push_ref(s.v, w ? element_by_id(*w, id) : nullptr);
}

// The world holds one table, whatever the id.
void table_of_id(stack_set& s, int32_t mode) {
  (void)mode;
  // Popped though unused: the one result has to take the place of the one argument.
  pop_id(s.v);
  world_objects* w = running_world::objects();
  push_ref(s.v, w ? &w->container_table : nullptr);
}

// id -1: the time, with derivatives 1 and 0; any other id: the recorder of that id, or the
// world's own value-fields record when there is none.
void time_or_output(stack_set& s, int32_t mode) {
  int32_t id = pop_id(s.v);
  world_objects* w = running_world::objects();
  value_fields* record = nullptr;
  if (w) {
    // Id 0, ids below -1 and positive ids without a recorder all end at fallback_record, so record
    // stays null only when no world is current.
    if (id > 0) record = recorder_by_id(*w, id);
    else if (id == -1) record = &w->time_record;
    if (!record) record = &w->fallback_record;
  }
  // The kind of the record found decides, not the id, so a recorder of kind 1 also pushes a
  // number. Without a world only the id is left to go by, and the time then reads 0.
  bool time = record ? record->record_kind == 1 : id == -1;
  if (time) {
    push_x(s.v, record ? record->recorded_value(0) : 0);
    // Time grows at rate 1 and has no second derivative. Each derivative stack is pushed only when
    // the mode asks for it.
    if (mode >= 1) push_x(s.d1, 1);
    if (mode >= 2) push_x(s.d2, 0);
  } else {
    // A record of another kind becomes a null reference, which output_value reads as 0.
    push_ref(s.v, record && record->record_kind == value_fields::kDefaultKind ? record : nullptr);
  }
}

// Index 0 serves x, and 1 to 4 serve y1 to y4. A recorded value counts as a constant, so its
// derivatives are 0.
template <int Index>
void output_value(stack_set& s, int32_t mode) {
  auto* record = static_cast<value_fields*>(pop_ref(s.v));
  push_x(s.v, record ? record->recorded_value(Index) : 0);
  zero_derivatives(0, 1, s, mode);
}

// ---- inputs ----

// Number of records before the end record.
int32_t input_count(const uint8_t* a) {
  int32_t n = 0;
  // Only an id of 0 or less stops the count, so the array needs its end record even when it holds
  // no inputs.
  for (;; ++n) {
    int32_t id;
    std::memcpy(&id, a + n * kInputRecord, 4);
    if (id <= 0) return n;
  }
}

// The value of the first record whose id is floor(argument); 0 when no record has it.
void input_word(stack_set& s, int32_t mode) {
  Extended a = std::floor(pop_x(s.v));
  Extended value = 0;
  // The range test comes before the cast, which could not hold larger values. Ids start at 1, so
  // an argument of 0.9, floored to 0, matches nothing.
  if (g_inputs && a >= 1 && a <= INT32_MAX) {
    int32_t k = static_cast<int32_t>(a);
    for (const uint8_t* r = g_inputs;; r += kInputRecord) {
      int32_t id;
      std::memcpy(&id, r, 4);
      if (id <= 0) break;
      if (id == k) {
        value = load_ext(r + 4);
        break;
      }
    }
  }
  push_x(s.v, value);
  // One scalar argument is replaced by one scalar result, hence 1 and 1; output_value passes 0
  // first because it pops a reference.
  zero_derivatives(1, 1, s, mode);
}

// The Extended at byte 10 * floor(argument) of the input array, when it lies wholly within
// the records before the end record; 0 otherwise.
void dyn_word(stack_set& s, int32_t mode) {
  Extended a = std::floor(pop_x(s.v));
  Extended value = 0;
  if (g_inputs && a >= 0 && a <= INT32_MAX / kItem) {
    int64_t offset = static_cast<int64_t>(a) * kItem;
    // Items of 10 bytes ignore the 14-byte record borders. With two records (28 bytes), argument 1
    // reads bytes 10 to 19, across both records; argument 2 would need bytes 20 to 29 and gives 0.
    if (offset + kItem <= int64_t{input_count(g_inputs)} * kInputRecord)
      value = load_ext(g_inputs + offset);
  }
  push_x(s.v, value);
  zero_derivatives(1, 1, s, mode);
}

// ---- records ----

constexpr int32_t kS[] = {kScalar, 0};

#define MEMBER(name, word, fn, rule, result) \
  const routine_record name{fn, unit_rule::rule, result, word, result, nullptr}
#define OWN(word, fn, rule, code) \
  routine_record { fn, unit_rule::rule, code, word, code, nullptr }

MEMBER(body_p, "p", word::body_p, position, kVector3);
MEMBER(body_v, "v", word::body_v, velocity, kVector3);
MEMBER(body_a, "a", word::body_a, acceleration, kVector3);
MEMBER(body_mass, "mass", word::body_mass, mass, kScalar);
MEMBER(body_moment, "moment", word::body_moment, moment, kScalar);
MEMBER(body_charge, "charge", word::body_charge, charge, kScalar);
MEMBER(body_sfric, "staticfric", word::body_static_friction, none, kScalar);
MEMBER(body_dfric, "dynamicfric", word::body_dynamic_friction, none, kScalar);
MEMBER(body_elast, "elasticity", word::body_elasticity, none, kScalar);
// The result is a point reference, so the point members can be applied to it in turn.
MEMBER(body_cofm, "cofm", word::body_cofm, position, kPointType);
// The null pointer ends the list; new members go before it.
const routine_record* const body_members[] = {&body_p,    &body_v,     &body_a,     &body_mass,
                                              &body_moment, &body_charge, &body_sfric,
                                              &body_dfric, &body_elast, &body_cofm, nullptr};
MEMBER(point_p, "p", word::point_p, position, kVector3);
MEMBER(point_v, "v", word::point_v, velocity, kVector3);
MEMBER(point_a, "a", word::point_a, acceleration, kVector3);
const routine_record* const point_members[] = {&point_p, &point_v, &point_a, nullptr};
MEMBER(con_length, "length", word::constraint_length, position, kScalar);
MEMBER(con_dp, "dp", word::constraint_dp, position, kVector3);
MEMBER(con_dv, "dv", word::constraint_dv, velocity, kVector3);
MEMBER(con_da, "da", word::constraint_da, acceleration, kVector3);
const routine_record* const constraint_members[] = {&con_length, &con_dp, &con_dv, &con_da,
                                                    nullptr};
MEMBER(out_x, "x", output_value<0>, none, kScalar);
MEMBER(out_y1, "y1", output_value<1>, none, kScalar);
MEMBER(out_y2, "y2", output_value<2>, none, kScalar);
MEMBER(out_y3, "y3", output_value<3>, none, kScalar);
MEMBER(out_y4, "y4", output_value<4>, none, kScalar);
const routine_record* const output_members[] = {&out_x, &out_y1, &out_y2, &out_y3, &out_y4,
                                                nullptr};
const routine_record* const no_members[] = {nullptr};

const type_record output_type{OWN("output", time_or_output, keep, kTimeOrOutput), no_members};
// The word mass has two uses: here it makes a body from an id, while in body_members it reads that
// body's mass.
const type_record body_type{OWN("mass", body_of_id, none, kBodyType), body_members};
const type_record point_type{OWN("point", point_of_id, none, kPointType), point_members};
const type_record constraint_type{OWN("constraint", constraint_of_id, none, kConstraintType),
                                  constraint_members};
const type_record table_type{OWN("table", table_of_id, none, kTableType), no_members};
// Without a word or routine of its own, this type cannot be named in a formula. Its references
// come from time_or_output, and this record gives them the members x and y1 to y4.
const type_record record_type{OWN(nullptr, nullptr, none, kOutputRecord), output_members};

// The variant carries no word, since the name stands in the function_record. kS describes one
// scalar argument and ends with 0.
const routine_record dyn_variant{dyn_word, unit_rule::none, kScalar, nullptr, 0, kS};
const routine_record* const dyn_variants[] = {&dyn_variant, nullptr};
const function_record dyn_function{"dyn", dyn_variants};
const routine_record input_variant{input_word, unit_rule::none, kScalar, nullptr, 0, kS};
const routine_record* const input_variants[] = {&input_variant, nullptr};
const function_record input_indexed{"input", input_variants};

}  // namespace

void fill_context_names(context_name (&names)[kContextNames]) {
  const unit3 second{{unit_of(0, 0, 1)}};
  names[0] = context_name{kTimeOrOutput, -1, 1, "time", second};
  names[1] = context_name{kBodyType, -2, 0, "self", {}};
  names[2] = context_name{kBodyType, -3, 0, "other", {}};
  // Body_by_id takes ids of 0 or less other than -2 and -3 as the ground, so -4 leads there.
  names[3] = context_name{kBodyType, -4, 0, "ground", {}};
  names[4] = context_name{kTimeOrOutput, -1, 0, "t", second};
}

void register_world_words(symbol_table& t) {
  // The table is handed addresses, which stay valid because the records have static storage.
  for (const type_record* r :
       {&output_type, &body_type, &point_type, &constraint_type, &table_type, &record_type})
    register_symbol(t, r, kTypeSymbol);
  register_symbol(t, &dyn_function, kFunctionSymbol);
  register_symbol(t, &input_indexed, kIndexedSymbol);
}

void set_current_inputs(const uint8_t* inputs) { g_inputs = inputs; }
const uint8_t* current_inputs() { return g_inputs; }

}  // namespace eng
