#include "engine/contact.h"

#include "engine/body.h"
#include "engine/call_frame.h"
#include "engine/integration_group.h"
#include "engine/element_term.h"
#include "engine/force_apply.h"
#include "engine/engine_manager.h"
#include "engine/world_objects.h"

namespace eng {

namespace {

// The contact carries no friction term; its own is parked for a later use of the contact.
void park_friction_term(force_element& c) {
  if (c.term_count < 2) return;
  if (c.contact.parked_term) destroy_object(current_manager(), c.contact.parked_term);
  c.contact.parked_term = c.terms[1];
  c.terms[1] = nullptr;
  c.term_count = 1;
}

// The contact's two terms as a contact has them when it is made.
void make_contact_terms(force_element& c) {
  // The separation's lower limit comes with the world (make_contact).
  make_internal_term(*c.terms[0], 1, 1, 0, &c, 0);
  make_internal_term(*c.terms[1], 2, 3, 1, &c, 0);
}

bool frictionless(body& b) {
  return evaluate(b.values[bv_static_friction]) == 0 && evaluate(b.values[bv_dynamic_friction]) == 0;
}

// The point joins a body with constant coordinates; its caches start afresh.
void give_body(point& p, body& b) {
  p.on = &b;
  p.body_id = b.id;
  p.varying = 0;
  p.local_stamp = p.arm_stamp = p.world_stamp = p.velocity_stamp = p.acceleration_stamp =
      point::kResetStamp;
}

// A contact's own points only ever take constant coordinates with the angle 0 (from
// their making on), so placing one leaves its angle as it is.
void place(point& p, body& b, int32_t vertex) {
  give_body(p, b);
  place_at_vertex(p, vertex, false);
}

void place(point& p, body& b, const vect2& at) {
  give_body(p, b);
  place_at_world(p, at, false);
}

Extended solved_component(element_term* t, int16_t component) {
  if (!t) return 0;
  pose triple{};
  term_value_for_mode(*t, 1, triple);
  term_value_for_mode(*t, 2, triple);
  return component == 0 ? triple.x : triple.y;
}

}  // namespace

void init_contact(force_element& c) {
  engine_manager& m = current_manager();
  c.term_count = 0;
  c.point_count = 0;
  c.pair_total = 1;
  try {
    for (int i = 0; i < 2; ++i)
      c.terms[c.term_count++] = static_cast<element_term*>(create_object(m, type_code::element_term));
    for (int i = 0; i < 3; ++i)
      c.contact.points[c.point_count++] = static_cast<point*>(create_object(m, type_code::point));
  } catch (...) {
    // A half-made contact gives back what it made; the caller never sees it.
    for (int32_t i = 0; i < c.term_count; ++i) destroy_object(m, c.terms[i]);
    c.term_count = 0;
    release_contact(c);
    throw;
  }
  make_contact_terms(c);
}

void renew_contact(force_element& c) {
  element_term* terms[2] = {c.terms[0], c.term_count == 2 ? c.terms[1] : c.contact.parked_term};
  point* points[3] = {c.contact.points[0], c.contact.points[1], c.contact.points[2]};
  c.initialize_state(type_code::contact);
  // Its points are read only through its link, whose points make_contact places afresh
  // (body, coordinates and caches), so they keep what they hold until then.
  for (int i = 0; i < 3; ++i) c.contact.points[i] = points[i];
  c.point_count = 3;
  c.pair_total = 1;
  c.terms[0] = terms[0];
  c.term_count = 1;
  c.terms[1] = terms[1] ? terms[1]
                        : static_cast<element_term*>(create_object(current_manager(), type_code::element_term));
  c.term_count = 2;
  make_contact_terms(c);
}

void release_contact(force_element& c) {
  for (point*& p : c.contact.points) {
    if (p) destroy_object(current_manager(), p);
    p = nullptr;
  }
  c.point_count = 0;
  if (c.contact.parked_term) destroy_object(current_manager(), c.contact.parked_term);
  c.contact.parked_term = nullptr;
}

namespace {

// The contact's link and its own points as the kind has them: the edge's ends on a, the
// touching point on b (or the bodies' reference points).
void place_contact_points(force_element& c, body& a, body& b, int32_t e, int32_t v, const vect2* at,
                          int16_t kind) {
  point_link& l = c.embedded_link;
  point** p = c.contact.points;
  switch (kind) {
    case -5:
      link_set(l, &a.reference_point, &b.reference_point, nullptr, -5);
      break;
    case -4:
      place(*p[0], a, e);
      place(*p[1], a, e + 1);
      link_set(l, p[0], &b.reference_point, p[1], -4);
      break;
    case -3:
      place(*p[0], b, v);
      link_set(l, &a.reference_point, p[0], nullptr, -3);
      break;
    case -2:
      place(*p[0], a, e);
      place(*p[1], a, e + 1);
      if (at) place(*p[2], b, *at);
      else place(*p[2], b, v);
      link_set(l, p[0], p[2], p[1], -2);
      break;
    default:
      break;
  }
}

// A point placed at a vertex stays there: what a contact handed on moves is only its point
// given by a world position (kind -2's third).
bool moves(const force_element& c) { return c.contact.kind == -2 && c.contact.has_point; }

}  // namespace

void make_contact(world_objects& w, force_element& c, body& a, body& b, int32_t e, int32_t v,
                  const vect2* at, force_element* link, int16_t kind) {
  c.world = &w;
  // The separation may not fall below minus the link tolerance.
  set_constant(c.terms[0]->value, -w.settings.link_tolerance);
  c.contact.link = link;
  if (link) park_friction_term(c);  // the chain's friction is carried by its first
  if (frictionless(a) || frictionless(b)) {
    c.contact.link = nullptr;
    park_friction_term(c);
  }
  place_contact_points(c, a, b, e, v, at, kind);
  c.contact.edge_vertex = e;
  c.contact.other_vertex = v;
  c.contact.has_point = at ? 1 : 0;
  c.contact.linked = link ? 1 : 0;
  c.contact.kind = kind;
  body *first, *second;
  c.contact_bodies[0] = c.contact_bodies[1] = nullptr;
  pair_bodies(c, 0, first, second);
  c.contact.body_ids[0] = first->id;
  c.contact.body_ids[1] = second->id;
  c.contact_bodies[0] = first;
  c.contact_bodies[1] = second;
}

bool hand_on_contact(world_objects& w, force_element& c, body& a, body& b, const vect2* at,
                     force_element* link, const pointer_list* from) {
  const bool friction_free = frictionless(a) || frictionless(b);
  const int32_t terms = link || friction_free ? 1 : 2;
  if (c.term_count != terms || c.world != &w || c.contact.handed_from) return false;
  contact_fields::held_state& h = c.contact.held;
  point_link& l = c.embedded_link;
  point& moving = *c.contact.points[2];
  if (moves(c)) h.local = vect2{moving.x.value, moving.y.value};
  h.direction = l.d;
  h.length = l.length;
  h.link = c.contact.link;
  h.impact = c.contact.impact;
  h.pair_in_force = c.contact.pair_in_force;
  h.impact_flag = c.impact_flag;
  c.contact.handed_from = from;
  c.impact_flag = 0;
  const Extended floor = -w.settings.link_tolerance;
  if (c.terms[0]->value.is_formula || c.terms[0]->value.value != floor)
    set_constant(c.terms[0]->value, floor);
  c.contact.link = friction_free ? nullptr : link;
  c.contact.pair_in_force = 1;
  if (moves(c)) place(moving, b, *at);
  link_invalidate(l);
  l.d = vect2{1, 0};
  l.minus_d = vect2{-1, 0};
  l.length = 0;
  return true;
}

void give_back_contact(force_element& c) {
  contact_fields::held_state& h = c.contact.held;
  point_link& l = c.embedded_link;
  c.contact.handed_from = nullptr;
  if (moves(c)) {
    point& p = *c.contact.points[2];
    give_body(p, *p.on);
    place_at_body(p, h.local, false);
  }
  link_invalidate(l);
  l.d = h.direction;
  l.minus_d = vect2{-h.direction.x, -h.direction.y};
  l.length = h.length;
  c.contact.link = h.link;
  c.contact.impact = h.impact;
  c.contact.pair_in_force = h.pair_in_force;
  c.impact_flag = h.impact_flag;
}

void hand_over_contact(force_element& c) {
  c.contact.handed_from = nullptr;
  for (int32_t i = 0; i < c.term_count; ++i) set_zero(c.terms[i]->solved_force, c.terms[i]->solved_impulse);
  set_zero(c.direct_forces, c.constraint_forces);
}

contact_features features_of(const force_element& c) {
  return contact_features{c.contact.edge_vertex, c.contact.other_vertex, c.contact.has_point,
                          c.contact.linked, c.contact.kind};
}

bool same_contact(const force_element& a, const force_element& b) {
  return features_of(a) == features_of(b);
}

vect2 contact_point(force_element& c) { return link_contact_point(c.embedded_link); }

element_term* contact_friction_term(force_element& c) {
  if (!c.pair_force) return nullptr;
  // A chain is short (at most four contacts per pair of pieces); the walk is bounded anyway.
  force_element* at = &c;
  for (int guard = 0; at->contact.link && guard < 64; ++guard) at = at->contact.link;
  if (at->contact.link) return nullptr;
  return at->term_count == 2 ? at->terms[1] : nullptr;
}

namespace {

vect2 contact_force(force_element& c, int32_t toward_second, bool normal) {
  element_term* t = normal ? (c.term_count > 0 ? c.terms[0] : nullptr)
                           : (c.term_count == 2 ? c.terms[1] : nullptr);
  if (!t) return vect2{};
  Extended kept = solved_component(t, normal ? 0 : 1);
  if (!toward_second) kept = -kept;
  link_direction(c.embedded_link);
  const pose w = link_to_world(c.embedded_link, normal ? pose{kept, 0, 0} : pose{0, kept, 0});
  return vect2{w.x, w.y};
}

}  // namespace

vect2 contact_normal_force(force_element& c, int32_t toward_second) {
  return contact_force(c, toward_second, true);
}

vect2 contact_friction_force(force_element& c, int32_t toward_second) {
  return contact_force(c, toward_second, false);
}

}  // namespace eng
