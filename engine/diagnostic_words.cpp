// The diagnostic words of the language: the frame count, the integrator's and solver's
// statistics of the frame, kinetic energies, the forces of force elements and contacts,
// and a few measures between bodies. They join the function list after the end markers of
// the types, constants and operators. Every one has derivative 0: it drops its arguments'
// derivative items and pushes zeros of its result's size.
#include "engine/body.h"
#include "engine/call_frame.h"
#include "engine/equation_context.h"
#include "engine/force_apply.h"
#include "engine/force_element.h"
#include "engine/frame_run.h"
#include "engine/history.h"
#include "engine/settings_object.h"
#include "engine/world_objects.h"
#include "engine/world_prepare.h"
#include "engine/world_state.h"

namespace eng {

namespace {

world_objects* objects() { return running_world::objects(); }

// Points into the running state rather than at a copy, so a word reads the current figures; null
// when no world is running.
run_statistics* statistics() {
  world_state* w = running_world::state();
  return w ? &w->statistics : nullptr;
}

// The argument is popped before the world is looked up, so the stack ends up the same whether or
// not a world is running. Without one the result is null and the words push zeros.
body* pop_body(stack_set& s) {
  const int32_t id = take_whole(pop_x(s.v));
  world_objects* w = objects();
  return w ? body_by_id(*w, id) : nullptr;
}

force_element* pop_element(stack_set& s) {
  const int32_t id = take_whole(pop_x(s.v));
  world_objects* w = objects();
  return w ? element_by_id(*w, id) : nullptr;
}

// dropped is the number of derivative items the arguments left, one for each scalar: length with
// its two ids passes 2, frame passes 0. The value is pushed first, then zero_derivatives is told
// to put one zero in place of those items.
void push_scalar(stack_set& s, int32_t mode, int32_t dropped, Extended x) {
  push_x(s.v, x);
  zero_derivatives(dropped, 1, s, mode);
}

void push_v2(stack_set& s, int32_t mode, int32_t dropped, const vect2& v) {
  const Extended c[2] = {v.x, v.y};
  push_n(s.v, 2, c);
  zero_derivatives(dropped, 2, s, mode);
}

// The pose is only a carrier for three numbers, pushed in the order x, y, angle; forces and
// overlaps arrive in the same struct.
void push_v3(stack_set& s, int32_t mode, int32_t dropped, const pose& p) {
  const Extended c[3] = {p.x, p.y, p.angle};
  push_n(s.v, 3, c);
  zero_derivatives(dropped, 3, s, mode);
}

// -- statistics ---------------------------------------------------------------------------

void w_frame(stack_set& s, int32_t mode) {
  world_state* w = running_world::state();
  push_scalar(s, mode, 0, w ? history_frame_count(w->cursor.block) : 0);
}

// Counter is an index into the statistics' counters, fixed by the record that names the instance:
// 0 tries, 1 steps, 2 totalsteps, 3 solves, 4 totalsolves. Reordering that array without these
// indices would silently mix the words up.
template <int Counter>
void w_counter(stack_set& s, int32_t mode) {
  run_statistics* r = statistics();
  push_scalar(s, mode, 0, r ? Extended(r->counters[Counter]) : 0);
}

void w_mindt(stack_set& s, int32_t mode) {
  run_statistics* r = statistics();
  push_scalar(s, mode, 0, r ? r->min_step : 0);
}

void w_maxdt(stack_set& s, int32_t mode) {
  run_statistics* r = statistics();
  push_scalar(s, mode, 0, r ? r->max_step : 0);
}

// Measure is an index into errors: 0 integratorerror, 1 constrainterror, 2 contacterror, which is
// not the order of the records below.
template <int Measure>
void w_error(stack_set& s, int32_t mode) {
  run_statistics* r = statistics();
  push_scalar(s, mode, 0, r ? r->errors[Measure] : 0);
}

// -- forces -------------------------------------------------------------------------------

void w_force1(stack_set& s, int32_t mode) {
  force_element* e = pop_element(s);
  push_v3(s, mode, 1, e ? element_total_force(*e) : pose{});
}

// Arguments come off the stack last first, so the body, the second argument, is popped before the
// element. Swapping the two pops would look up the body's id among the elements.
void w_force2(stack_set& s, int32_t mode) {
  body* b = pop_body(s);
  force_element* e = pop_element(s);
  push_v3(s, mode, 2, e ? element_force_on_body(*e, b) : pose{});
}

// Pops body b, body a and then the element, the reverse of the written order. Only a missing
// element gives the zero triple here; the bodies are handed on as found.
void w_force3(stack_set& s, int32_t mode) {
  body* b = pop_body(s);
  body* a = pop_body(s);
  force_element* e = pop_element(s);
  push_v3(s, mode, 3, e ? pair_force_between(*e, a, b) : pose{});
}

// The argument is a point reference, not a number, so the dropped count is 0. The point serves
// twice: to find the element, and through its body to say whose force is wanted.
void w_force_point(stack_set& s, int32_t mode) {
  auto* p = static_cast<point*>(pop_ref(s.v));
  world_objects* w = objects();
  pose f{};
  if (w && p) {
    force_element* e = element_at_point(*w, p);
    f = element_force_on_body(*e, p->on);
  }
  push_v3(s, mode, 0, f);
}

// What is 1 for normalforce and 2 for frictionforce. Both bodies must be found, otherwise the
// vector is zero.
template <int What>
void w_contact_force(stack_set& s, int32_t mode) {
  body* b = pop_body(s);
  body* a = pop_body(s);
  world_state* w = running_world::state();
  push_v2(s, mode, 2, w && a && b ? pair_contact_force(*w, a, b, What) : vect2{});
}

// Hands the ids themselves to body_overlap, so unlike in the neighbouring words no body is looked
// up here.
void w_overlap(stack_set& s, int32_t mode) {
  const int32_t b = take_whole(pop_x(s.v));
  const int32_t a = take_whole(pop_x(s.v));
  world_objects* w = objects();
  push_v3(s, mode, 2, w ? body_overlap(*w, a, b) : pose{});
}

// Measures between the positions of the two poses, not between outlines: poses at (1, 2) and (4,
// 6) give dx 3, dy 4 and the result 5. With either body missing, d stays 0.
void w_length(stack_set& s, int32_t mode) {
  body* b = pop_body(s);
  body* a = pop_body(s);
  Extended d = 0;
  if (a && b) {
    const pose pa = body_pose(*a), pb = body_pose(*b);
    const Extended dx = pb.x - pa.x, dy = pb.y - pa.y;
    d = safe_sqrt(dx * dx + dy * dy);
  }
  push_scalar(s, mode, 2, d);
}

// The vector lies above the body reference, so it is popped first. Only its components count as
// derivative items, which is why Components is also the dropped count.
template <int Components>
void w_section(stack_set& s, int32_t mode) {
  Extended direction[3];
  pop_n(s.v, Components, direction);
  auto* b = static_cast<body*>(pop_ref(s.v));
  // Only the first two components form the direction; in the variant with three, the last is
  // popped and ignored.
  push_scalar(s, mode, Components, b ? body_section(*b, vect2{direction[0], direction[1]}) : 0);
}

// One half of m v² + I ω².
void w_kinetic0(stack_set& s, int32_t mode) {
  world_objects* w = objects();
  push_scalar(s, mode, 0, w ? kinetic_energy(*w) * 0.5L : 0);
}

// Halved like w_kinetic0, so that both variants of kinetic use the same scale.
void w_kinetic1(stack_set& s, int32_t mode) {
  body* b = pop_body(s);
  push_scalar(s, mode, 1, b ? body_kinetic_energy(*b) * 0.5L : 0);
}

// The centre of mass of the free bodies; the argument is not used.
void w_groupcofm(stack_set& s, int32_t mode) {
  pop_x(s.v);
  world_objects* w = objects();
  Extended total = 0, sx = 0, sy = 0;
  if (w) {
    for (int32_t i = 0; i < w->body_list.count(); ++i) {
      body& b = *w->body_list.at<body>(i);
      // The mode is asked of the root, so a body with a root counts or not by that root's mode,
      // while the mass and pose used below are its own.
      if (b.root_or_self().mode != motion_free) continue;
      const Extended m = evaluate(b.values[bv_mass]);
      const pose p = body_pose(b);
      // Masses 1 and 3 at x 0 and 4 give total 4 and sx 12, so the resulting x is 3.
      total += m;
      sx += m * p.x;
      sy += m * p.y;
    }
  }
  push_v3(s, mode, 1, pose{sx / total, sy / total, 0});
}

void w_contactpairs(stack_set& s, int32_t mode) {
  body* b = pop_body(s);
  world_state* w = running_world::state();
  push_scalar(s, mode, 1, w && b ? contact_count(*w, b) : 0);
}

// What selects the value: 0 for contactpair, 1 for normalforcepair, 2 for frictionforcepair. The
// index k is the last argument and so is popped before the body.
template <int What>
void w_contact_of_body(stack_set& s, int32_t mode) {
  const int32_t k = take_whole(pop_x(s.v));
  body* b = pop_body(s);
  world_state* w = running_world::state();
  push_v2(s, mode, 2, w && b ? contact_value(*w, b, k, What) : vect2{});
}

// The second argument is popped and discarded, but it still counts as a derivative item, so 2 are
// dropped.
void w_constraintpairs(stack_set& s, int32_t mode) {
  pop_x(s.v);
  force_element* e = pop_element(s);
  push_scalar(s, mode, 2, e ? Extended(element_pair_total(*e)) : 0);
}

// The written order is element, body, index, and the pops run backwards through it.
void w_constraintforcepair(stack_set& s, int32_t mode) {
  const int32_t k = take_whole(pop_x(s.v));
  body* b = pop_body(s);
  force_element* e = pop_element(s);
  push_v3(s, mode, 3, e ? pair_force_of_partner(*e, b, k) : pose{});
}

// -- records ------------------------------------------------------------------------------

constexpr int32_t kNone[] = {0};
// A 0 ends each argument list, so the lists carry no separate length.
constexpr int32_t kS[] = {kScalar, 0};
constexpr int32_t kSS[] = {kScalar, kScalar, 0};
constexpr int32_t kSSS[] = {kScalar, kScalar, kScalar, 0};
constexpr int32_t kP[] = {kPointType, 0};
constexpr int32_t kBV3[] = {kBodyType, kVector3, 0};
constexpr int32_t kBV2[] = {kBodyType, kVector2, 0};

// rule is written as a bare enumerator and joined to unit_rule:: here. A record has to come after
// the function and the argument list it names.
#define VARIANT(name, fn, rule, result, args) \
  const routine_record name{fn, unit_rule::rule, result, nullptr, 0, args}

VARIANT(v_frame, w_frame, none, kScalar, kNone);
VARIANT(v_mindt, w_mindt, none, kScalar, kNone);
VARIANT(v_maxdt, w_maxdt, none, kScalar, kNone);
VARIANT(v_tries, w_counter<0>, none, kScalar, kNone);
VARIANT(v_steps, w_counter<1>, none, kScalar, kNone);
VARIANT(v_totalsteps, w_counter<2>, none, kScalar, kNone);
VARIANT(v_solves, w_counter<3>, none, kScalar, kNone);
VARIANT(v_totalsolves, w_counter<4>, none, kScalar, kNone);
VARIANT(v_integratorerror, w_error<0>, none, kScalar, kNone);
VARIANT(v_contacterror, w_error<2>, none, kScalar, kNone);
VARIANT(v_constrainterror, w_error<1>, none, kScalar, kNone);
VARIANT(v_force1, w_force1, force, kVector3, kS);
VARIANT(v_force2, w_force2, force, kVector3, kSS);
VARIANT(v_force3, w_force3, force, kVector3, kSSS);
VARIANT(v_force_point, w_force_point, none, kVector3, kP);
VARIANT(v_normalforce, w_contact_force<1>, force, kVector2, kSS);
VARIANT(v_frictionforce, w_contact_force<2>, force, kVector2, kSS);
VARIANT(v_overlap, w_overlap, position, kVector3, kSS);
VARIANT(v_length, w_length, position, kScalar, kSS);
VARIANT(v_section3, w_section<3>, position, kScalar, kBV3);
VARIANT(v_section2, w_section<2>, position, kScalar, kBV2);
VARIANT(v_kinetic0, w_kinetic0, energy, kScalar, kNone);
VARIANT(v_kinetic1, w_kinetic1, energy, kScalar, kS);
VARIANT(v_groupcofm, w_groupcofm, position, kVector3, kS);
VARIANT(v_contactpairs, w_contactpairs, none, kScalar, kS);
VARIANT(v_contactpair, w_contact_of_body<0>, force, kVector2, kSS);
VARIANT(v_normalforcepair, w_contact_of_body<1>, force, kVector2, kSS);
VARIANT(v_frictionforcepair, w_contact_of_body<2>, force, kVector2, kSS);
VARIANT(v_constraintpairs, w_constraintpairs, none, kScalar, kSS);
VARIANT(v_constraintforcepair, w_constraintforcepair, position, kVector3, kSSS);

// Builds a null-terminated list of variants and the record that points at it. The list's name is
// made from the record's, and it is declared first because the record uses it.
#define WORD(name, text, ...)                                          \
  const routine_record* const name##_variants[] = {__VA_ARGS__, nullptr}; \
  const function_record name{text, name##_variants}

WORD(f_frame, "frame", &v_frame);
WORD(f_mindt, "mindt", &v_mindt);
WORD(f_maxdt, "maxdt", &v_maxdt);
WORD(f_tries, "tries", &v_tries);
WORD(f_steps, "steps", &v_steps);
WORD(f_totalsteps, "totalsteps", &v_totalsteps);
WORD(f_solves, "solves", &v_solves);
WORD(f_totalsolves, "totalsolves", &v_totalsolves);
WORD(f_integratorerror, "integratorerror", &v_integratorerror);
WORD(f_contacterror, "contacterror", &v_contacterror);
WORD(f_constrainterror, "constrainterror", &v_constrainterror);
// Four variants share this name and differ in their argument lists: one, two or three scalars, or
// a point.
WORD(f_constraintforce, "constraintforce", &v_force1, &v_force2, &v_force3, &v_force_point);
WORD(f_normalforce, "normalforce", &v_normalforce);
WORD(f_frictionforce, "frictionforce", &v_frictionforce);
WORD(f_overlap, "overlap", &v_overlap);
WORD(f_length, "length", &v_length);
WORD(f_section, "section", &v_section3, &v_section2);
WORD(f_kinetic, "kinetic", &v_kinetic0, &v_kinetic1);
WORD(f_groupcofm, "groupcofm", &v_groupcofm);
WORD(f_contactpairs, "contactpairs", &v_contactpairs);
WORD(f_contactpair, "contactpair", &v_contactpair);
WORD(f_normalforcepair, "normalforcepair", &v_normalforcepair);
WORD(f_frictionforcepair, "frictionforcepair", &v_frictionforcepair);
WORD(f_constraintpairs, "constraintpairs", &v_constraintpairs);
WORD(f_constraintforcepair, "constraintforcepair", &v_constraintforcepair);

// Registration goes through this array, so a record defined above but left out of it would not
// reach the symbol table.
const function_record* const words[] = {
    &f_frame,           &f_mindt,           &f_maxdt,           &f_tries,
    &f_steps,           &f_totalsteps,      &f_solves,          &f_totalsolves,
    &f_integratorerror, &f_contacterror,    &f_constrainterror, &f_constraintforce,
    &f_normalforce,     &f_frictionforce,   &f_overlap,         &f_length,
    &f_section,         &f_kinetic,         &f_groupcofm,       &f_contactpairs,
    &f_contactpair,     &f_normalforcepair, &f_frictionforcepair, &f_constraintpairs,
    &f_constraintforcepair};

}  // namespace

// The table is given pointers to the records above, which have static storage and stay valid until
// the program ends.
void register_diagnostic_words(symbol_table& table) {
  for (const function_record* f : words) register_symbol(table, f, kFunctionSymbol);
}

}  // namespace eng
