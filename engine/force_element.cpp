/*
 * Carries a force element through its life and measures the pairs it acts between. Reading stores
 * only ids and terms; prepare resolves the ids to objects, builds the links along the chain of
 * points and classifies the element, and unprepare undoes what was borrowed or built for the run.
 * Pairs are then reached by index, through one link per pair of neighbouring points or, for a pair
 * set, through a single embedded link aimed at each pair in turn. The position, velocity and
 * acceleration read-outs all go through that access and sum over the pairs.
 */
#include "engine/force_element.h"

#include "engine/body.h"
#include "engine/call_frame.h"
#include "engine/contact.h"
#include "engine/element_kind.h"
#include "engine/engine_manager.h"
#include "engine/fault.h"
#include "engine/invariant_checks.h"
#include "engine/pair_set.h"
#include "engine/world_objects.h"

#include <utility>

namespace eng {

namespace {

constexpr int32_t kMissingReference = 1341;
constexpr int32_t kMissingPoint = 1342;

// Exchanges the whole state of two property values (kind, number, text and code).
void swap_values(property_value& a, property_value& b) {
  // Exchanging instead of copying keeps each text and code with just one of the two values. A
  // member added to property_value must be exchanged here too, or a lent angle comes back without
  // it.
  std::swap(a.is_formula, b.is_formula);
  std::swap(a.busy, b.busy);
  std::swap(a.compiled, b.compiled);
  std::swap(a.value, b.value);
  std::swap(a.first_derivative, b.first_derivative);
  std::swap(a.second_derivative, b.second_derivative);
  std::swap(a.long_text, b.long_text);
  std::swap(a.short_text, b.short_text);
  std::swap(a.code, b.code);
  std::swap(a.code_length, b.code_length);
  std::swap(a.forced, b.forced);
  std::swap(a.offset, b.offset);
}

// Null and ids below 1, the ground's among them, are not free; a member of a compound is judged by
// its root.
bool free_body(body* b) { return b && b->id >= 1 && b->root_or_self().mode == motion_free; }

pose add(const pose& a, const pose& b) { return pose{a.x + b.x, a.y + b.y, a.angle + b.angle}; }

}  // namespace

pair_binding::pair_binding(pair_set& s, body* first, body* second) : w(*s.world) {
  self = w.current_self;
  other = w.current_other;
  // In the modes that pair a reference with listed bodies, self is the listed body.
  const bool reference_first = s.mode == 0 || s.mode == 3;
  // In mode 0 with the reference as first, self becomes second, the listed body; in a mode such as
  // 1, self is first.
  w.current_self = reference_first ? second : first;
  w.current_other = reference_first ? first : second;
}

pair_binding::~pair_binding() {
  w.current_self = self;
  w.current_other = other;
}

void force_element::lock() {
  world_object::lock();
  for (int32_t i = 0; i < term_count; ++i) terms[i]->lock();
}

// The reverse of lock: the terms are let go while the element that lists them is still locked.
void force_element::unlock() {
  for (int32_t i = 0; i < term_count; ++i) terms[i]->unlock();
  world_object::unlock();
}

void force_element::initialize(int32_t type) {
  initialize_fields(type);
  // The type sets pair_force in initialize_state, so this test has to come after the fields are
  // initialized.
  if (pair_force) init_contact(*this);
}

void force_element::initialize_fields(int32_t type) {
  set_constant(strength, 1);
  set_constant(reference_angle, 0);
  set_constant(restitution, 0);
  initialize_state(type);
}

// Counts and pointers are reset without freeing anything, so terms and links held from an earlier
// use must be released before this is called.
void force_element::initialize_state(int32_t type) {
  world_object::initialize(type);
  kind = 0;
  engaged_flag = 1;
  impact_flag = has_limit_terms = 0;
  pair_force = type == type_code::contact ? 1 : 0;
  set_zero(direct_forces, constraint_forces);
  reference_body_id = -1;
  reference_body = nullptr;
  world = nullptr;
  contact_bodies[0] = contact_bodies[1] = nullptr;
  set_zero(contact_vector);
  contact_word = 0;
  term_count = point_count = pair_total = 0;
  for (auto& t : terms) t = nullptr;
  for (auto& p : points) p = nullptr;
  for (auto& id : point_ids) id = 0;
  for (auto& l : links) l = nullptr;
  set = nullptr;
  pair_set_id = 0;
  representative_pair = 0;
  direction_mode = -1;
  fixed_direction = vect2{1, 0};
  element_body = nullptr;
  lent_angle_point = nullptr;
  embedded_link.initialize(type_code::point_link);
  // Link 0 is the one embedded in the element; only links 1 and up are separate objects.
  links[0] = &embedded_link;
  contact = contact_fields{};
}

void force_element::destroy_terms() {
  for (int32_t i = 0; i < term_count; ++i) {
    if (terms[i]) destroy_object(current_manager(), terms[i]);
    terms[i] = nullptr;
  }
  term_count = 0;
}

void force_element::destroy_links() {
  // Starts at 1 because link 0 is part of this element and must not be destroyed; it is
  // initialized again instead. pair_total bounds the loop, so it is reset only afterwards.
  for (int32_t i = 1; i < pair_total && i < kMaxItems; ++i) {
    if (links[i]) destroy_object(current_manager(), links[i]);
    links[i] = nullptr;
  }
  pair_total = 0;
  embedded_link.initialize(type_code::point_link);
}

void force_element::read(stream_reader& reader) {
  reader.check_body_header();
  reference_body_id = reader.read_int();
  reader.skip_text_token();
  reader.read_value_field(reference_angle);
  reader.read_value_field(strength);
  reader.read_int();
  pair_set_id = reader.read_int();
  reader.skip_text_token();
  reader.read_value_field(restitution);
  for (int i = 0; i < 4; ++i) reader.skip_text_token();
  const int32_t p = reader.read_int();
  // Checked before the loop that fills point_ids, which has room for 15: a count of 15 is read, 16
  // fails the record.
  if (p < 0 || p > kMaxItems) {
    reader.fail(kTooManyItems);
    return;
  }
  point_count = p;
  for (int32_t i = 0; i < p; ++i) point_ids[i] = reader.read_int();
  const int32_t m = reader.read_int();
  if (m < 0 || m > kMaxItems) {
    reader.fail(kTooManyItems);
    return;
  }
  int32_t constraints = 0;
  for (int32_t i = 0; i < m && reader.error() == 0; ++i) {
    auto* t = static_cast<element_term*>(create_object(current_manager(), type_code::element_term));
    // The term is listed before it is read, so that one whose reading fails is still found and
    // destroyed by destroy_terms.
    terms[term_count++] = t;
    t->read(reader);
    if (t->kind > 0) ++constraints;
  }
  if (point_count == 1) {
    if (constraints > 0) {
      // With no terms left, is_valid answers false for the element.
      destroy_terms();  // not valid: dropped by the reader without an error
    } else {
      // A single point is paired with point id 0 as the first end: ids {7} become {0, 7}, which
      // gives prepare the two points a link needs.
      point_ids[1] = point_ids[0];
      point_ids[0] = 0;
      point_count = 2;
    }
  }
  world_object::read(reader);
}

void force_element::collect_formulas(world_objects& world) {
  collect_formula(world, strength);
  collect_formula(world, reference_angle);
  collect_formula(world, restitution);
  for (int32_t i = 0; i < term_count; ++i) terms[i]->collect_formulas(world);
  world_object::collect_formulas(world);
}

// The order matters: links are counted before the element is classified, and the kind then decides
// whether an angle is borrowed or bodies are joined. An id that finds nothing raises a failure at
// once.
void force_element::prepare(world_objects& w) {
  world = &w;
  direction_mode = -1;
  reference_body = nullptr;
  // Only -1 means no reference; id 0 is looked up like any other.
  if (reference_body_id != -1) {
    reference_body = static_cast<body*>(w.find_object(type_code::body_record, reference_body_id));
    if (!reference_body) raise_error(kMissingReference);
  }
  set = nullptr;
  if (pair_set_id > 0) {
    set = static_cast<pair_set*>(w.find_object(type_code::pair_set, pair_set_id));
    if (!set) raise_error(kMissingReference);
  }
  for (int32_t i = 0; i < point_count; ++i) {
    points[i] = static_cast<point*>(w.find_object(type_code::point, point_ids[i]));
    if (!points[i]) raise_error(kMissingPoint);
  }
  term_signature sig[kMaxItems];
  for (int32_t i = 0; i < term_count; ++i) {
    element_term& t = *terms[i];
    // term_is_active measures a limit through this pointer and takes a term without it as reached.
    t.element = this;
    if (t.is_limit()) has_limit_terms = 1;
    sig[i] = term_signature{t.kind, t.mode, t.component, t.value.is_formula != 0};
  }
  // Drops the links of an earlier preparation and sets pair_total to 0, from where the loop below
  // counts up.
  destroy_links();
  if (!set) {
    representative_pair = -1;
    // Neighbouring points are linked, so 4 points give 3 links, and fewer than 2 points give none.
    for (int32_t k = 0; k + 1 < point_count; ++k) {
      if (k > 0) links[k] = static_cast<point_link*>(create_object(current_manager(), type_code::point_link));
      link_attach_points(*links[k], points[k], points[k + 1], this);
      ++pair_total;
      // The first pair with a free body at either end is chosen. For points on the ground, the
      // ground and a free body, pair 0 has none, so pair 1 is taken; without any free body it
      // stays -1.
      if (representative_pair == -1) {
        for (int32_t e = k; e <= k + 1; ++e) {
          const int32_t bid = points[e]->body_id;
          auto* b = static_cast<body*>(w.find_object(type_code::body_record, bid));
          if (free_body(b)) representative_pair = k;
        }
      }
    }
  }
  // For a pair set, pair_total is still 0 here, since its pairs are counted by the set.
  const int16_t k = classify_element(term_count, sig, pair_total, reference_body_id != -1);
  if (k < 0) raise_error(kNoElementKind);
  kind = k;
  if ((kind == 6 || kind == 8) && point_count > 0) {
    point& p0 = *points[0];
    element_body = static_cast<body*>(w.find_object(type_code::body_record, p0.body_id));
    if (!element_body) raise_error(kMissingReference);
    // Point 0 takes the reference angle for this run; its own angle is given back when
    // the element is unprepared.
    if (p0.angle_loans++ == 0) {
      swap_values(p0.angle, p0.own_angle);
      property_value* lent = &p0.angle;
      // The formula, if there was one, has moved to own_angle, so the entry for the lent value is
      // taken off the list; the value now receives a constant.
      w.formula_list.remove_value(&lent);
    }
    lent_angle_point = &p0;
    copy_constant(p0.angle, reference_angle);
    // Both stamps are reset so that nothing worked out with the former angle passes as current.
    p0.local_stamp = point::kResetStamp;
    p0.world_stamp = point::kResetStamp;
  }
  if (kind == 23 && point_count >= 2)
    join_bodies(w, points[0]->body_id, points[1]->body_id, *points[0], *points[1]);
  world_object::prepare(w);
}

void force_element::restore_lent_angle() {
  point* p = lent_angle_point;
  // Forgetting the point first makes a second call do nothing; release_resources calls this again
  // after unprepare may already have done so.
  lent_angle_point = nullptr;
  if (!p || p->angle_loans <= 0) return;
  // Only the last borrower gives the angle back: with two loans the count goes from 2 to 1 and
  // nothing changes, then from 1 to 0 and the values are exchanged.
  if (--p->angle_loans == 0) {
    swap_values(p->angle, p->own_angle);
    // After the exchange own_angle holds the lent constant, which is no longer needed.
    clear_value(p->own_angle);
    p->local_stamp = point::kResetStamp;
    p->world_stamp = point::kResetStamp;
  }
}

void force_element::unprepare() {
  restore_lent_angle();
  if (!set) destroy_links();
  world_object::unprepare();
}

void force_element::release_resources() {
  // Comes first, while the contact still has its terms and links in place.
  if (pair_force) release_contact(*this);
  restore_lent_angle();
  clear_value(reference_angle);
  clear_value(strength);
  clear_value(restitution);
  destroy_terms();
  destroy_links();
  world_object::release_resources();
}

void check_initial_terms(force_element& e) {
  for (int32_t i = 0; i < e.term_count; ++i) check_initial_term(*e.terms[i]);
}

// -- pairs --------------------------------------------------------------------------------

int32_t element_pair_total(force_element& e) { return e.set ? pair_count(*e.set) : e.pair_total; }

// For a pair set every index returns the same embedded link, so the result stands only until
// another pair is asked for. Finish with one pair before fetching the next.
point_link* pair_link(force_element& e, int32_t i) {
  if (i < 0 || i >= element_pair_total(e)) return nullptr;
  if (!e.set) return e.links[i];
  body *a, *b;
  pair_at(*e.set, i, a, b);
  point_link& l = e.embedded_link;
  // A link already aimed at these bodies in this order is kept; the same bodies the other way
  // round are attached anew.
  if (l.a != &a->reference_point || l.b != &b->reference_point) link_attach_bodies(l, *a, *b, &e);
  return &l;
}

void pair_bodies(force_element& e, int32_t i, body*& a, body*& b) {
  // An index out of range answers the ground for both ends, so callers get usable bodies in every
  // case.
  if (i < 0 || i >= element_pair_total(e)) {
    a = b = &e.world->ground;
    return;
  }
  if (e.set) {
    pair_at(*e.set, i, a, b);
    return;
  }
  if (e.contact_bodies[0]) {
#if SK_VALIDATE
    validate(contact_bodies_fault(e));
#endif
    a = e.contact_bodies[0];
    b = e.contact_bodies[1];
    return;
  }
  // The world (for its ground) is looked up only for an end that is on no body.
  const point_link* l = e.links[i];
  body* on_a = l && l->a ? l->a->on : nullptr;
  body* on_b = l && l->b ? l->b->on : nullptr;
  if (!on_a || !on_b) {
    body* ground = &e.world->ground;
    if (!on_a) on_a = ground;
    if (!on_b) on_b = ground;
  }
  a = on_a;
  b = on_b;
}

namespace {

template <class F>
pose measure_pair(force_element& e, int32_t i, F measure) {
  point_link* l = pair_link(e, i);
  if (!l) return pose{};
  if (!e.set) return measure(*l);
  body *a, *b;
  pair_at(*e.set, i, a, b);
  // Must live until measure returns, since formulas evaluated during the measurement may refer to
  // self and other.
  pair_binding bind(*e.set, a, b);
  return measure(*l);
}

// An element without pairs sums to zero. Two links whose x components read 2 and 3 give 5, and it
// is this total that term_is_active compares with a limit's value.
template <class F>
pose sum_pairs(force_element& e, F measure) {
  pose s{};
  const int32_t n = element_pair_total(e);
  for (int32_t i = 0; i < n; ++i) s = add(s, measure_pair(e, i, measure));
  return s;
}

}  // namespace

pose pair_position(force_element& e, int32_t i) {
  return measure_pair(e, i, [](point_link& l) { return link_position_components(l); });
}
pose pair_velocity(force_element& e, int32_t i) {
  return measure_pair(e, i, [](point_link& l) { return link_velocity_components(l); });
}
pose pair_acceleration(force_element& e, int32_t i) {
  return measure_pair(e, i, [](point_link& l) { return link_acceleration_components(l); });
}
pose element_position(force_element& e) {
  return sum_pairs(e, [](point_link& l) { return link_position_components(l); });
}
pose element_velocity(force_element& e) {
  return sum_pairs(e, [](point_link& l) { return link_velocity_components(l); });
}
pose element_acceleration(force_element& e) {
  return sum_pairs(e, [](point_link& l) { return link_acceleration_components(l); });
}

}  // namespace eng
