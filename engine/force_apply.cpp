/*
 * Turns the terms of a force element into forces on bodies. The terms' values are summed into one
 * triple in link components, the point link converts it to world axes, and the bodies at its two
 * ends receive it with opposite signs. The same steps serve the read-outs, which return the force
 * and apply nothing. The entry points that count, apply or read forces first test the strength,
 * while select_term and has_terms leave that test to their caller. Formulas of a pair-set element
 * may speak of self and other, so those words are bound to the pair while its terms are evaluated.
 */
#include "engine/force_apply.h"

#include "engine/body.h"
#include "engine/call_frame.h"
#include "engine/element_term.h"
#include "engine/force_element.h"
#include "engine/pair_set.h"
#include "engine/point_link.h"
#include "engine/world_objects.h"
#include "engine/world_prepare.h"

#include <cmath>

namespace eng {

namespace {

constexpr int32_t kForceTrouble = 2104;
constexpr Extended kForceCeiling = 1e200L;

// A component outside 0 to 2 reads as 0 here and is ignored by add_to_component, so neither needs
// a checked index.
Extended component_of(const pose& p, int16_t c) {
  return c == 0 ? p.x : c == 1 ? p.y : c == 2 ? p.angle : 0;
}

void add_to_component(pose& p, int16_t c, Extended v) {
  if (c == 0) p.x += v;
  else if (c == 1) p.y += v;
  else if (c == 2) p.angle += v;
}

// Strength may be a formula, so it is evaluated at each call. A result that is not a number
// compares false and counts as off.
bool switched_on(force_element& e) { return evaluate(e.strength) > 0; }

// Only filter 1 asks whether a limit is reached; filters 0 and 2 let a limit term through in
// either state. Applied-force terms (kind 0) never count.
bool term_counts(element_term& t, int32_t lo, int32_t hi, int32_t filter) {
  if (t.kind <= 0 || t.mode < lo || t.mode > hi) return false;
  return filter != 1 || term_is_active(t);
}

// A body that belongs to a compound is judged by its root's motion mode, and the ground is
// recognised by its address.
bool prescribed(const world_objects& w, body* b) {
  return b->root_or_self().mode != motion_free || b == &w.ground;
}

// The sum of every term's contribution for the mode.
pose term_values(force_element& e, int32_t mode) {
  pose t{};
  for (int32_t k = 0; k < e.term_count; ++k) term_value_for_mode(*e.terms[k], mode, t);
  return t;
}

pose negated(const pose& p) { return pose{-p.x, -p.y, -p.angle}; }

// Binds self and other for one evaluation of a pair-set force and restores them after.
struct self_other_scope {
  world_objects& w;
  body* self;
  body* other;
  // The former binding is saved before it is overwritten and comes back in the destructor, so
  // scopes can nest and a failure raised by a formula still restores it.
  self_other_scope(world_objects& world, body* s, body* o)
      : w(world), self(w.current_self), other(w.current_other) {
    w.current_self = s;
    w.current_other = o;
  }
  ~self_other_scope() {
    w.current_self = self;
    w.current_other = other;
  }
};

}  // namespace

bool term_is_active(element_term& t) {
  // An internal limit, or one whose element is not yet set, counts as reached without being
  // measured.
  if (!t.is_limit() || t.internal || !t.element) return true;
  const Extended tol = t.element->world->settings.accuracy;
  const Extended v = evaluate(t.value);
  const Extended p = component_of(element_position(*t.element), t.component);
  // Mode 1 is reached from above, any other mode from below. With a value of 2 and a tolerance of
  // 0.01, mode 1 is active for positions up to 2.01, the others from 1.99 upwards.
  return t.mode == 1 ? v + tol >= p : v - tol <= p;
}

int32_t count_terms(force_element& e, int32_t lo, int32_t hi, int32_t filter) {
  if (filter == 2 && !e.engaged_flag) return 0;
  if ((filter == 1 || filter == 2) && !switched_on(e)) return 0;
  // Kind 23 answers 3 whatever its term count, and only for a range ending at mode 4. has_terms
  // and append_terms_by_mode follow the same rule and must change with it.
  if (e.kind == 23) return hi == 4 ? 3 : 0;
  int32_t n = 0;
  for (int32_t k = 0; k < e.term_count; ++k)
    if (term_counts(*e.terms[k], lo, hi, filter)) ++n;
  return n;
}

bool has_terms(force_element& e, int32_t lo, int32_t hi) {
  if (e.kind == 23) return hi == 4;
  for (int32_t k = 0; k < e.term_count; ++k)
    if (term_counts(*e.terms[k], lo, hi, 0)) return true;
  return false;
}

// Gives the k-th term, from 0, among those that count. If terms 0, 2 and 3 count, k = 1 passes
// over term 0 and returns term 2. A k that is negative or too large gives null, as does a kind 23
// slot beyond the term count.
element_term* select_term(force_element& e, int32_t lo, int32_t hi, int32_t filter, int32_t k) {
  if (e.kind == 23 && hi > 3) return k >= 0 && k < e.term_count ? e.terms[k] : nullptr;
  for (int32_t j = 0; j < e.term_count; ++j) {
    if (!term_counts(*e.terms[j], lo, hi, filter)) continue;
    if (k-- == 0) return e.terms[j];
  }
  return nullptr;
}

// Flag and strength are tested once for all modes. Entries come out in term order, not grouped by
// mode: terms of modes 2, 0, 2 are appended as 2, 0, 2, and a caller that needs one mode picks by
// the second member.
void append_terms_by_mode(force_element& e, int32_t last_mode, int32_t filter,
                          std::vector<std::pair<element_term*, int32_t>>& out) {
  if (filter == 2 && !e.engaged_flag) return;
  if ((filter == 1 || filter == 2) && !switched_on(e)) return;
  if (e.kind == 23) {
    if (last_mode == 4)
      for (int32_t k = 0; k < 3; ++k) out.emplace_back(k < e.term_count ? e.terms[k] : nullptr, 4);
    return;
  }
  for (int32_t k = 0; k < e.term_count; ++k) {
    element_term& t = *e.terms[k];
    if (t.mode >= 0 && t.mode <= last_mode && term_counts(t, t.mode, t.mode, filter))
      out.emplace_back(&t, int32_t(t.mode));
  }
}

bool has_engaged_limit(force_element& e) {
  if (!switched_on(e)) return false;
  for (int32_t k = 0; k < e.term_count; ++k) {
    element_term& t = *e.terms[k];
    if (t.is_limit() && term_is_active(t)) return true;
  }
  return false;
}

// Kind 0 contributes its evaluated value, kinds 1 to 3 what the solver left in them. A limit that
// is not reached contributes nothing, even if it still holds a solved force from before.
void term_value_for_mode(element_term& t, int32_t mode, pose& triple) {
  if (t.kind < 0 || t.kind > 3) return;
  const bool solved = t.kind > 0 && term_is_active(t);
  switch (mode) {
    case apply_terms:
      if (t.kind == 0) add_to_component(triple, t.component, evaluate(t.value));
      break;
    case apply_solved:
      if (solved) add_to_component(triple, t.component, t.solved_force);
      break;
    case apply_impulses:
      if (solved) add_to_component(triple, t.component, t.solved_impulse);
      break;
    case read_all:
      if (t.kind == 0) add_to_component(triple, t.component, evaluate(t.value));
      else if (solved) add_to_component(triple, t.component, t.solved_force);
      break;
    default: break;
  }
}

Extended element_radius(force_element& e) {
  if (e.set || element_pair_total(e) == 0) return 0;
  body *a, *b;
  pair_bodies(e, 0, a, b);
  return real_max(a->radius(), b->radius());
}

void link_apply_force(point_link& l, int32_t mode, const pose& f) {
  if (!l.a || !l.b || l.kind < -5 || l.kind > 0) return;
  // Each component that is not a number or beyond the ceiling is noted; the components are
  // read where they are (a copy of them would be stored and read back).
  const auto troubled = [](Extended x) { return std::isnan(x) || std::fabs(x) > kForceCeiling; };
  if (troubled(f.x) || troubled(f.y) || troubled(f.angle)) {
    for (Extended x : {f.x, f.y, f.angle})
      if (troubled(x)) note_status(kForceTrouble);
    // An infinite component passes this test: it has been noted as beyond the ceiling and is still
    // applied.
    if (std::isnan(f.x) || std::isnan(f.y) || std::isnan(f.angle)) return;
  }
  link_direction(l);
  const pose F = link_to_world(l, f);
  // Both ends take their points as they are worked out, not copies of one another (each
  // copy would wait for the store before it).
  if (l.kind < -1) {
    const vect2 at = link_contact_point(l);  // a contact's forces act where it touches
    if (l.b->on) l.b->on->apply_force(mode, F, at);
    if (l.a->on) l.a->on->apply_force(mode, negated(F), at);
    return;
  }
  const pose pb = l.b->world_position();
  const vect2 at_b{pb.x, pb.y};
  if (l.kind == -1) {
    const pose pa = l.a->world_position();
    const vect2 at_a{pa.x, pa.y};
    if (l.b->on) l.b->on->apply_force(mode, F, at_b);
    if (l.a->on) l.a->on->apply_force(mode, negated(F), at_a);
    return;
  }
  // Force and reaction both act at B's point, so they share a line of action and have no net
  // moment. With ends at (0, 0) and (2, 0) and F = (0, 3), applying each at its own end would
  // leave a moment of 6.
  if (l.b->on) l.b->on->apply_force(mode, F, at_b);
  if (l.a->on) l.a->on->apply_force(mode, negated(F), at_b);
}

void apply_pair_forces(force_element& e, int32_t i, int32_t mode) {
  // Returning here leaves the former triple in place; element_total_force tests the strength
  // itself, so the old values are not read out.
  if (!switched_on(e)) return;
  pose& target = mode == apply_terms ? e.direct_forces : e.constraint_forces;
  // Zeros stored as bytes: through the floating-point registers the second and third are
  // copies of the first, each waiting for the store before it.
  set_zero(target);
  if (e.set) {
    body *a, *b;
    pair_at(*e.set, i, a, b);
    // Neither body can be moved by a force, so the pair is skipped with its triple already zeroed.
    if (prescribed(*e.world, a) && prescribed(*e.world, b)) return;
    point_link* l = pair_link(e, i);
    pair_binding bind(*e.set, a, b);
    // The triple is overwritten by each pair, so afterwards it holds the last pair's values and no
    // sum. That is why element_total_force answers zero for a pair-set element.
    target = term_values(e, mode);
    if (l) link_apply_force(*l, mode, target);
    return;
  }
  point_link* l = pair_link(e, i);
  if (!l) return;
  // The terms belong to the element and not to a link, so every link of a chain is given the
  // element's own term values.
  target = term_values(e, mode);
  link_apply_force(*l, mode, target);
}

pose element_total_force(force_element& e) {
  if (!switched_on(e) || e.set) return pose{};
  const pose& d = e.direct_forces;
  const pose& c = e.constraint_forces;
  return pose{d.x + c.x, d.y + c.y, d.angle + c.angle};
}

// With a pair set, sums the forces from each partner of b, numbered from 1; a negative partner id
// is an empty place. Otherwise link 0 alone is read, and a body on neither of its ends gets zero.
pose element_force_on_body(force_element& e, body* b) {
  if (!switched_on(e) || !b) return pose{};
  world_objects& w = *e.world;
  if (e.set) {
    pose sum{};
    const int32_t n = partners_per_body(*e.set);
    for (int32_t k = 1; k <= n; ++k) {
      const int32_t partner = partner_of(*e.set, b->id, k);
      if (partner < 0) continue;
      const pose f = pair_force_between(e, body_by_id(w, partner), b);
      sum = pose{sum.x + f.x, sum.y + f.y, sum.angle + f.angle};
    }
    return sum;
  }
  point_link* l = pair_link(e, 0);
  if (!l || !l->a || !l->b) return pose{};
  const bool first = l->a->on == b, second = l->b->on == b;
  if (!first && !second) return pose{};
  link_direction(*l);
  const pose f = link_to_world(*l, term_values(e, read_all));
  // The link's force acts on end B, so a body at end A gets the opposite. If b is at both ends,
  // end A decides.
  return first ? negated(f) : f;
}

pose pair_force_between(force_element& e, body* a, body* b) {
  if (!switched_on(e) || !a || !b) return pose{};
  if (!e.set) {
    point_link* l = pair_link(e, 0);
    if (!l || !l->a || !l->b || (l->a->on != a && l->b->on != a)) return pose{};
    return element_force_on_body(e, b);
  }
  if (a == b) return pose{};
  // The link runs from `from` to `to`, and its force acts on `to`. In the modes that pair
  // a reference with listed bodies it runs from the reference to the listed body, self
  // being the listed body; otherwise from the lower id to the higher, self the lower.
  body* from = a->id < b->id ? a : b;
  body* to = from == a ? b : a;
  pair_set& s = *e.set;
  if ((s.mode == 0 || s.mode == 3) && s.reference && (a == s.reference || b == s.reference)) {
    from = s.reference;
    to = from == a ? b : a;
  }
  const bool reference_first = s.mode == 0 || s.mode == 3;
  point_link& l = e.embedded_link;
  // This aims the element's shared link at another pair. pair_link compares the link's ends before
  // using it, so it aims the link again when needed.
  link_attach_bodies(l, *from, *to, &e);
  pose t;
  {
    self_other_scope bind(*e.world, reference_first ? to : from, reference_first ? from : to);
    // Only applied-force terms are evaluated here; the solver's forces are not part of a pair-set
    // read-out.
    t = term_values(e, apply_terms);
  }
  link_direction(l);
  const pose f = link_to_world(l, t);
  // In a mode without a reference, a with id 5 and b with id 3 give a link from b to a; its force
  // acts on a, so b's is the negated one.
  return to == b ? f : negated(f);
}

// Without a pair set, k is ignored. A null b leads to zero either way.
pose pair_force_of_partner(force_element& e, body* b, int32_t k) {
  if (e.set) {
    const int32_t partner = partner_of(*e.set, b ? b->id : -1, k);
    if (partner < 0) return pose{};
    return pair_force_between(e, body_by_id(*e.world, partner), b);
  }
  return element_force_on_body(e, b);
}

}  // namespace eng
