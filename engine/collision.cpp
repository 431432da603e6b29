#include "engine/collision.h"

#include "engine/body.h"
#include "engine/call_frame.h"
#include "engine/integration_group.h"
#include "engine/contact.h"
#include "engine/engine_manager.h"
#include "engine/pair_set.h"
#include "engine/point.h"
#include "engine/shape.h"
#include "engine/world_objects.h"
#include "engine/world_state.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace eng {

namespace {

// Endpoint records are taken and given back under this one pool number; the two sides must agree.
constexpr int32_t kEndpointPool = 202;
// Noted when a circle's centre lies inside a polygon piece and neither an edge nor a vertex was
// hit.
constexpr int32_t kCentreInside = 2111;
constexpr int32_t kFirstWorkVertices = 20;

}  // namespace

struct bound_endpoint {
  pool_record_header header;
  body* owner;
  int32_t index;
  int32_t is_maximum;
  bound_endpoint* previous;
  bound_endpoint* next;
};
// Endpoints live in pool records of fixed size, so a field that makes the struct too large stops
// the build here instead of overrunning a record.
static_assert(sizeof(bound_endpoint) <= size_t(kPoolRecordBytes), "endpoint fits a pool record");

namespace {

// Which value of the body's box an endpoint stands for: 0 x min, 1 x max, 2 y min, 3 y max.
Extended value_of(const bound_endpoint* e, int32_t axis) {
  // The endpoint holds no coordinate of its own: the value is read from the owner's current box.
  // Changing bounds without moving the endpoints therefore leaves the chain out of order.
  const bound_box& b = e->owner->bounds;
  if (axis == 0) return e->is_maximum ? b.xmax : b.xmin;
  return e->is_maximum ? b.ymax : b.ymin;
}

// The motion mode is read from the root of a compound, so a member counts as driven when its root
// does. Two driven bodies are not paired with each other.
bool is_driven(body& b) { return b.root_or_self().mode != motion_free; }

void set_allowed(broad_phase_state& s, body* a, body* b, bool on) {
  if (!a || !b || a->id == 0 || b->id == 0 || a == b) return;
  // The bit is set in both directions because find_contacts may reach the pair from either body's
  // row.
  s.allowed.set(a->index, b->index, on);
  s.allowed.set(b->index, a->index, on);
}

// The order matters: the collision sets switch pairs on first, then the elements switch pairs off,
// so a joint wins over a set that names the same two bodies.
void fill_allowed_pairs(broad_phase_state& s, world_objects& w) {
  // The overlap bits are changed only by endpoint crossings, so bits left from an earlier build
  // would never be corrected; all four matrices start empty.
  s.x_overlap.clear();
  s.y_overlap.clear();
  s.allowed.clear();
  s.candidates.clear();
  for (int32_t k = 0; k < w.collision_set_list.count(); ++k) {
    pair_set& set = *w.collision_set_list.at<pair_set>(k);
    const int32_t n = pair_count(set);
    for (int32_t i = 0; i < n; ++i) {
      body *a, *b;
      pair_at(set, i, a, b);
      if ((is_driven(*a) && is_driven(*b)) || same_compound(*a, *b)) continue;
      set_allowed(s, a, b, true);
    }
  }
  const int32_t elements = w.element_list.count();
  for (int32_t k = 0; k < elements; ++k) {
    force_element& e = *w.element_list.at<force_element>(k);
    if (!holds_bodies_together(e)) continue;
    body *a, *b;
    pair_bodies(e, 0, a, b);
    set_allowed(s, a, b, false);
    if (e.kind < 18 || e.kind > 22 || e.point_count < 2) continue;
    // Two joints that share a point keep the bodies at their far ends apart too.
    point *p1 = e.points[0], *p2 = e.points[1];
    // Starting at k + 1 meets each pair of joints once. Example: e joins a at p1 to b at p2 and f
    // joins c at q1 to d at q2; if q1 is p1, the far ends are b and d, and that pair is switched
    // off.
    for (int32_t m = k + 1; m < elements; ++m) {
      force_element& f = *w.element_list.at<force_element>(m);
      if (f.kind < 18 || f.kind > 22 || f.point_count < 2) continue;
      body *c, *d;
      pair_bodies(f, 0, c, d);
      point *q1 = f.points[0], *q2 = f.points[1];
      if (q1 == p1) set_allowed(s, b, d, false);
      if (q1 == p2) set_allowed(s, a, d, false);
      if (q2 == p1) set_allowed(s, b, c, false);
      if (q2 == p2) set_allowed(s, a, c, false);
    }
  }
}

// Appends without regard to order; the sorting is left to the moves at the end of broad_phase.
void append_to_chain(broad_phase_state& s, int32_t axis, bound_endpoint* e) {
  e->previous = s.tail[axis];
  e->next = nullptr;
  if (s.tail[axis]) s.tail[axis]->next = e;
  else s.head[axis] = e;
  s.tail[axis] = e;
}

// p directly before q in the chain of the axis; 1 when they were exchanged.
int32_t swap_endpoints(broad_phase_state& s, bound_endpoint* p, bound_endpoint* q, int32_t axis) {
  if (!p || !q) return 0;
  const Extended vp = value_of(p, axis), vq = value_of(q, axis);
  // During the initial build equal values are exchanged too, so boxes that just touch are found.
  // With A from 0 to 2 and B from 2 to 5, B's minimum passes A's maximum at 2 and the bit is set;
  // clearing needs a strict inequality, so passing back at 2 leaves it set.
  const bool out_of_order = s.initial_build ? vq <= vp : vq < vp;
  if (!out_of_order) return 0;
  if (p->is_maximum != q->is_maximum && p->owner != q->owner) {
    pair_bits& bits = axis == 0 ? s.x_overlap : s.y_overlap;
    const bool opens = p->is_maximum && !q->is_maximum && vq <= vp;
    const bool closes = !p->is_maximum && q->is_maximum && vq < vp;
    if (opens || closes)
      bits.set_and_combine(p->index, q->index, opens, s.x_overlap, s.y_overlap, s.allowed,
                           s.candidates);
  }
  // q takes p's place.
  bound_endpoint* before = p->previous;
  bound_endpoint* after = q->next;
  if (before) before->next = q;
  else s.head[axis] = q;
  if (after) after->previous = p;
  else s.tail[axis] = p;
  q->previous = before;
  q->next = p;
  p->previous = q;
  p->next = after;
  return 1;
}

// After an exchange e stands one place later, so e->next is read afresh on each round until the
// neighbour is in order or the chain ends.
void move_up(broad_phase_state& s, bound_endpoint* e, int32_t axis) {
  while (swap_endpoints(s, e, e->next, axis)) {
  }
}

void move_down(broad_phase_state& s, bound_endpoint* e, int32_t axis) {
  while (swap_endpoints(s, e->previous, e, axis)) {
  }
}

void give_back_endpoints(broad_phase_state& s) {
  // manager_object can answer null once the engine has stopped, which is tested below;
  // current_manager returns a reference and could not be tested.
  engine_manager* m = manager_object();
  for (pointer_list& list : s.endpoints) {
    for (int32_t i = 0; i < list.count(); ++i)
      if (list[i] && m) record_pool_give(*m, kEndpointPool, list[i]);
    list.clear();
  }
  s.head[0] = s.head[1] = s.tail[0] = s.tail[1] = nullptr;
}

void destroy_spare_contacts(broad_phase_state& s) {
  // Cleared before anything else, so that a contact retired from now on is destroyed instead of
  // joining a list that is being emptied.
  s.keeps_spares = 0;
  if (s.spare_contacts.count() == 0) return;
  engine_manager* m = manager_object();
  for (int32_t i = 0; i < s.spare_contacts.count(); ++i)
    if (m) destroy_object(*m, s.spare_contacts.at<world_object>(i));
  s.spare_contacts.clear();
}

}  // namespace

broad_phase_state::~broad_phase_state() {
  destroy_spare_contacts(*this);
  give_back_endpoints(*this);
  free_work_buffer(work);
}

void init_broad_phase(broad_phase_state& s) {
  // The matrices start at size 1; broad_phase resizes them to the number of bodies.
  for (pair_bits* b : {&s.x_overlap, &s.y_overlap, &s.allowed, &s.candidates}) b->init(1);
  s.initial_build = 0;
}

// last_serial is left as it is, so the next run goes on numbering contacts where this one stopped.
void free_broad_phase(broad_phase_state& s) {
  destroy_spare_contacts(s);
  s.spare_contacts.free_storage();
  free_work_buffer(s.work);
  give_back_endpoints(s);
  for (pointer_list& list : s.endpoints) list.free_storage();
  for (pair_bits* b : {&s.x_overlap, &s.y_overlap, &s.allowed, &s.candidates}) b->free();
  s.initial_build = 0;
}

void broad_phase(broad_phase_state& s, world_objects& w) {
  try {
    reserve_work_buffer(s.work, kFirstWorkVertices);
    const int32_t n = w.body_list.count();
    // Each list gets one place per body, null at first, so that a body's index is also its
    // position here. Bodies that do not collide keep their nulls.
    for (pointer_list& list : s.endpoints) {
      list.reserve(n);
      list.clear();
      for (int32_t i = 0; i < n; ++i) list.append(nullptr);
    }
    for (pair_bits* b : {&s.x_overlap, &s.y_overlap, &s.allowed, &s.candidates}) b->resize(n);
    // Must come before the sort: each crossing combines the overlap bits with the allowed bits
    // into candidates.
    fill_allowed_pairs(s, w);
    engine_manager& m = current_manager();
    for (int32_t i = 0; i < n; ++i) {
      body& b = *w.body_list.at<body>(i);
      if (!b.collides) continue;
      // Holds the records of the body being built until all four exist. If a take fails, these are
      // given back here, while those of earlier bodies are already in the lists and are given back
      // by free_broad_phase in the outer handler.
      bound_endpoint* e[4] = {};
      try {
        for (int k = 0; k < 4; ++k) {
          e[k] = static_cast<bound_endpoint*>(record_pool_take(m, kEndpointPool));
          e[k]->owner = &b;
          e[k]->index = i;
          e[k]->is_maximum = k % 2;
          e[k]->previous = e[k]->next = nullptr;
        }
      } catch (...) {
        for (bound_endpoint* x : e)
          if (x) record_pool_give(m, kEndpointPool, x);
        throw;
      }
      for (int k = 0; k < 4; ++k) s.endpoints[k].set(i, e[k]);
      // Each body's minimum and maximum go in side by side, so the chain starts as if no two boxes
      // overlapped, which agrees with the cleared matrices. The sort below then sets the bits as
      // endpoints cross.
      append_to_chain(s, 0, e[0]);
      append_to_chain(s, 0, e[1]);
      append_to_chain(s, 1, e[2]);
      append_to_chain(s, 1, e[3]);
    }
    s.initial_build = 1;
    // An insertion sort: each body in turn refreshes its box and moves its own endpoints into
    // place.
    for (int32_t i = 0; i < n; ++i) update_body_endpoints(s, *w.body_list.at<body>(i));
    s.initial_build = 0;
    s.keeps_spares = 1;
  } catch (...) {
    free_broad_phase(s);
    throw;
  }
}

// Bodies without endpoints, such as those that did not collide when broad_phase ran, are left
// alone.
void update_body_endpoints(broad_phase_state& s, body& b) {
  if (!b.collides || b.index < 0 || b.index >= s.endpoints[0].count()) return;
  b.update_bounds();
  auto* xmin = s.endpoints[0].at<bound_endpoint>(b.index);
  auto* xmax = s.endpoints[1].at<bound_endpoint>(b.index);
  auto* ymin = s.endpoints[2].at<bound_endpoint>(b.index);
  auto* ymax = s.endpoints[3].at<bound_endpoint>(b.index);
  if (!xmin || !xmax || !ymin || !ymax) return;
  // The leading side moves first: the maximum upwards, the minimum downwards. Take A going from
  // 0..1 to 5..6 past B at 3..4. A's maximum passes both of B's endpoints and sets the bit, then
  // A's minimum passes both and clears it. Were the minimum moved first, it would stop at once
  // below its own maximum (5 < 6) and stay on the wrong side of B.
  move_up(s, xmax, 0);
  move_up(s, xmin, 0);
  move_down(s, xmin, 0);
  move_down(s, xmax, 0);
  move_up(s, ymax, 1);
  move_up(s, ymin, 1);
  move_down(s, ymin, 1);
  move_down(s, ymax, 1);
}

// -- narrow phase -------------------------------------------------------------------------

namespace {

// Renewing a spare contact writes every line of its 5 KB, which have left the caches since
// it was retired: while the present one is made, the lines of the next spare's terms and
// points (its element asked for by the contact before) and of the element of the spare after
// it are asked for ahead.
void prefetch_lines(const void* p, size_t bytes) {
  const char* at = static_cast<const char*>(p);
  for (size_t k = 0; k < bytes; k += 64) __builtin_prefetch(at + k, 1);
}

// new_contact takes spares from the end of the list and calls this after its pop, so n - 1 is the
// next spare to be used and n - 2 the one after it.
void prefetch_spares(const pointer_list& spares) {
  const int32_t n = spares.count();
  if (n >= 2) prefetch_lines(spares[n - 2], sizeof(force_element));
  if (n >= 1) {
    const auto* next = static_cast<const force_element*>(spares[n - 1]);
    for (point* p : next->contact.points)
      if (p) prefetch_lines(p, sizeof(point));
    for (int32_t t = 0; t < 2; ++t) {
      // A spare may have fewer than two terms in use; the place of a missing one is taken by its
      // parked term.
      const element_term* term = t < next->term_count ? next->terms[t] : next->contact.parked_term;
      if (term) prefetch_lines(term, sizeof(element_term));
    }
  }
}

// A pair of body ids as one number: pairs sort by their lower id, then by their higher one.
uint64_t pair_key(int32_t first, int32_t second) {
  const int32_t low = first < second ? first : second;
  const int32_t high = first < second ? second : first;
  return uint64_t(uint32_t(low) ^ 0x80000000u) << 32 | (uint32_t(high) ^ 0x80000000u);
}

using in_force_entry = broad_phase_state::contact_in_force;

// The contacts in force of the pair of bodies with these ids.
std::pair<in_force_entry*, in_force_entry*> in_force_range(broad_phase_state& s, int32_t first,
                                                             int32_t second) {
  const uint64_t pair = pair_key(first, second);
  const uint64_t* pairs = s.in_force_pairs.data();
  const size_t count = s.in_force_pairs.size();
  size_t from = size_t(std::lower_bound(pairs, pairs + count, pair) - pairs), to = from;
  while (to < count && pairs[to] == pair) ++to;
  return {s.in_force.data() + from, s.in_force.data() + to};
}

// Where the pass hands contacts on: the contact in force of the pair (a the reference body)
// and features, handed on to the pass as it is, with its identity; none where there is none.
force_element* hand_on(world_objects& w, broad_phase_state& s, body& a, body& b, int32_t edge,
                       int32_t vertex, const vect2* at, force_element* link, int16_t kind) {
  if (!s.hands_on) return nullptr;
  const contact_features features{edge, vertex, at ? 1 : 0, link ? 1 : 0, kind};
  const auto [from, to] = in_force_range(s, a.id, b.id);
  for (in_force_entry* e = from; e < to; ++e) {
    if (e->taken || e->owner != a.id || !(e->features == features)) continue;
    force_element& c = *e->contact;
    if (c.contact_bodies[0] != &a || c.contact_bodies[1] != &b) return nullptr;
    if (!hand_on_contact(w, c, a, b, at, link, s.hands_on)) return nullptr;
    e->taken = 1;
    return &c;
  }
  return nullptr;
}

// A contact made and filled: the contact in force of its pair and features handed on where
// the pass hands them on, else a spare one of the run's made anew where there is one; a
// failure while it is made destroys it and passes on.
force_element* new_contact(world_objects& w, broad_phase_state& s, body& a, body& b, int32_t edge,
                           int32_t vertex, const vect2* at, force_element* link, int16_t kind) {
  if (force_element* kept = hand_on(w, s, a, b, edge, vertex, at, link, kind)) return kept;
  engine_manager& m = current_manager();
  pointer_list* spares = s.keeps_spares ? &s.spare_contacts : nullptr;
  force_element* c = nullptr;
  if (spares && spares->count() > 0) {
    c = static_cast<force_element*>(spares->pop());
    prefetch_spares(*spares);
    try {
      renew_contact(*c);
    } catch (...) {
      destroy_object(m, c);
      throw;
    }
  } else {
    c = static_cast<force_element*>(create_object(m, type_code::contact));
  }
  try {
    make_contact(w, *c, a, b, edge, vertex, at, link, kind);
  } catch (...) {
    destroy_object(m, c);
    throw;
  }
  return c;
}

void circle_circle_contact(world_objects& w, broad_phase_state& s, shape& a, shape& b, pointer_list& contacts) {
  const pose ca = a.owner_pose(), cb = b.owner_pose();
  const Extended dx = cb.x - ca.x, dy = cb.y - ca.y;
  const Extended d = std::sqrt(dx * dx + dy * dy);
  // Circles that just touch make no contact: radii 1 and 2 with centres 3 apart give 0, while 2.9
  // apart give -0.1 and a contact. Written as a negation, the test also turns away a NaN distance.
  if (!(d - a.owner_radius() - b.owner_radius() < 0)) return;
  contacts.append(new_contact(w, s, *a.owner, *b.owner, 0, 0, nullptr, nullptr, -5));
}

// Sides that only touch count as overlap, and an edge parallel to an axis, whose box has no width
// or no height, passes like any other.
bool closed_overlap(const bound_box& a, const bound_box& b) {
  return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

// Makes at most one contact, by rank: the first edge hit, else the nearest vertex hit, else the
// nearest edge when the centre lies inside the piece. An edge hit ends the loop and outranks
// vertices found before it.
void circle_polygon_contact(world_objects& w, broad_phase_state& s, shape& circle, shape& piece, pointer_list& contacts) {
  const bound_box cb = circle.shape_bounds();
  if (!box_overlap(cb, piece.shape_bounds())) return;
  const pose cp = circle.owner_pose();
  const vect2 centre{cp.x, cp.y};
  const Extended r = circle.owner_radius();
  const int32_t n = piece.entry_count();
  int32_t edge_hit = -1, vertex_hit = -1;
  Extended nearest = kPlusInfinity;
  for (int32_t k = 0; k < n && edge_hit < 0; ++k) {
    if (piece.entry_mark(k)) continue;  // an inner edge of a decomposed polygon
    vect2 v0, v1;
    piece.entry_world_vertex(k, v0);
    // The last edge closes the outline: with n = 4 and k = 3 the end vertex is entry 0.
    piece.entry_world_vertex((k + 1) % n, v1);
    const bound_box eb{real_max(v0.x, v1.x), real_min(v0.x, v1.x), real_max(v0.y, v1.y),
                       real_min(v0.y, v1.y)};
    if (!closed_overlap(eb, cb)) continue;
    const int test = circle_segment_test(segment{&v0, &v1}, r, centre);
    if (test == 3) {
      edge_hit = k;
    } else if (test == 2) {
      // Squared distances are enough to find the nearest vertex, so no root is taken.
      const Extended d2 = (v1.x - centre.x) * (v1.x - centre.x) + (v1.y - centre.y) * (v1.y - centre.y);
      if (d2 < nearest) {
        nearest = d2;
        vertex_hit = (k + 1) % n;
      }
    }
  }
  body& pb = *piece.owner;
  body& cb_body = *circle.owner;
  if (edge_hit >= 0) {
    // The body that gives the edge comes first: the polygon for an edge hit, the circle for a
    // vertex hit. entry_vertex turns the piece's entry into the vertex number the contact is
    // given.
    contacts.append(new_contact(w, s, pb, cb_body, piece.entry_vertex(edge_hit), 0, nullptr, nullptr, -4));
  } else if (vertex_hit >= 0) {
    contacts.append(new_contact(w, s, cb_body, pb, 0, piece.entry_vertex(vertex_hit), nullptr, nullptr, -3));
  } else if (piece.contains_point(centre)) {
    note_status(kCentreInside);
    const int32_t e = piece.nearest_edge(centre);
    contacts.append(new_contact(w, s, pb, cb_body, piece.entry_vertex(e), 0, nullptr, nullptr, -4));
  }
}

const int16_t kRectangleEntries[4] = {0, 1, 2, 3};

// The piece as the overlap test reads it, its world vertices brought up to date.
convex_piece piece_view(shape& s) {
  body& b = *s.owner;
  convex_piece p{};
  // Called for its effect on the stored vertices, its answer unused; it has to precede the reading
  // of the vertex arrays below.
  b.world_vertex(0);
  const pose at = body_pose(b);
  p.body_position = vect2{at.x, at.y};
  if (s.kind_code() == type_code::rectangle_shape) {
    auto& r = static_cast<rectangle_body&>(b);
    p.world_vertices = r.world_corners;
    p.entries = kRectangleEntries;
    p.count = 4;
  } else {
    auto& poly = static_cast<polygon_body&>(b);
    auto& ps = static_cast<polygon_shape&>(s);
    p.world_vertices = poly.world_vertices;
    p.entries = ps.entries;
    p.count = ps.count;
  }
  return p;
}

// The piece that owns the reference edge becomes the contact's first body, whichever of a and b it
// was. A negative reference means there is nothing to make.
void polygon_pair_contacts(world_objects& w, broad_phase_state& s, shape& a, shape& b, pointer_list& contacts) {
  if (!box_overlap(a.shape_bounds(), b.shape_bounds())) return;
  if (a.entry_count() < 3 || b.entry_count() < 3) return;
  const convex_piece pa = piece_view(a), pb = piece_view(b);
  set_pair(s.work, pa, pb);
  const polygon_overlap_result r = polygon_overlap(s.work);
  if (r.reference < 0) return;
  shape& R = r.reference == 0 ? a : b;
  shape& O = r.reference == 0 ? b : a;
  const int32_t E = R.entry_vertex(r.edge);
  // Contacts of one pair form a chain through their links, points before vertices. One point and
  // two vertices give c1 with no link, c2 linked to c1 and c3 linked to c2; a negative slot is
  // passed over without breaking the chain.
  force_element* previous = nullptr;
  for (int32_t k = 0; k < r.point_count; ++k) {
    force_element* c = new_contact(w, s, *R.owner, *O.owner, E, 0, &r.point[k], previous, -2);
    contacts.append(c);
    previous = c;
  }
  for (int32_t k = 0; k < r.vertex_count; ++k) {
    const int32_t slot = r.slot[k];
    if (slot < 0) continue;
    force_element* c = new_contact(w, s, *R.owner, *O.owner, E, O.entry_vertex(slot), nullptr, previous, -2);
    contacts.append(c);
    previous = c;
  }
}

void contact_bodies(force_element& c, body*& a, body*& b) { pair_bodies(c, 0, a, b); }

// A contact no longer in force joins the run's spares, or is destroyed when there is no run,
// the run keeps none or the spares cannot grow. A contact handed on stays with the other list
// that holds it: when `list` is the one it was in force in (or with no run, when both go) it
// is handed over, otherwise given back.
void retire_one(broad_phase_state* s, force_element* c, const pointer_list* list) {
  if (c->contact.handed_from) {
    if (!s || list == c->contact.handed_from) hand_over_contact(*c);
    else give_back_contact(*c);
    return;
  }
  if (s && s->keeps_spares && c->kind_code() == type_code::contact) {
    try {
      s->spare_contacts.append(c);
      return;
    } catch (...) {
    }
  }
  destroy_object(current_manager(), c);
}

}  // namespace

void collide_shapes(world_objects& w, broad_phase_state& s, shape& a, shape& b,
                    pointer_list& contacts) {
  const bool ca = a.kind_code() == type_code::circle_shape;
  const bool cb = b.kind_code() == type_code::circle_shape;
  if (!a.owner || !b.owner) return;
  if (ca && cb) circle_circle_contact(w, s, a, b, contacts);
  else if (!ca && !cb) polygon_pair_contacts(w, s, a, b, contacts);
  else if (ca) circle_polygon_contact(w, s, a, b, contacts);
  else circle_polygon_contact(w, s, b, a, contacts);
}

void drop_duplicate_contacts(broad_phase_state& s, pointer_list& contacts, int32_t first) {
  for (int32_t k = contacts.count() - 1; k > first; --k) {
    auto* ck = contacts.at<force_element>(k);
    if (!ck->contact.link) continue;
    body *ka, *kb;
    contact_bodies(*ck, ka, kb);
    bool duplicate = false;
    for (int32_t i = first; i < k && !duplicate; ++i) {
      auto* ci = contacts.at<force_element>(i);
      body *ia, *ib;
      contact_bodies(*ci, ia, ib);
      duplicate = ia == ka && ib == kb && same_contact(*ci, *ck);
    }
    if (!duplicate) continue;
    // Later members of the chain link past the dropped contact.
    for (int32_t m = k + 1; m < contacts.count(); ++m) {
      auto* cm = contacts.at<force_element>(m);
      if (cm->contact.link == ck) cm->contact.link = ck->contact.link;
    }
    contacts.remove_at(k);
    if (ck->contact.handed_from) {
      // Given back, it is untaken again: the pair's identities are found as without it.
      const auto [from, to] = in_force_range(s, ck->contact.body_ids[0], ck->contact.body_ids[1]);
      for (in_force_entry* e = from; e < to; ++e)
        if (e->contact == ck) e->taken = 0;
    }
    retire_one(&s, ck, nullptr);
  }
}

namespace {

// The pair of a contact as one number, from the ids kept in the contact (so that a contact in
// force is looked up without a walk to its bodies). `first` is the id of the pair's first body.
uint64_t pair_of(const force_element& c, int32_t& first) {
  first = c.contact.body_ids[0];
  return pair_key(first, c.contact.body_ids[1]);
}

}  // namespace

void index_contacts_in_force(broad_phase_state& s, const pointer_list* before, bool hand_on) {
  s.in_force.clear();
  s.in_force_pairs.clear();
  s.hands_on = hand_on ? before : nullptr;
  if (!before) return;
  s.in_force.reserve(size_t(before->count()));
  for (int32_t i = 0; i < before->count(); ++i) {
    force_element* c = before->at<force_element>(i);
    int32_t first;
    const uint64_t pair = pair_of(*c, first);
    s.in_force.push_back({pair, first, 0, i, features_of(*c), c->contact.serial, c});
  }
  // By pair, in list order within a pair (a sort that needs no buffer of its own).
  std::sort(s.in_force.begin(), s.in_force.end(),
            [](const broad_phase_state::contact_in_force& x,
               const broad_phase_state::contact_in_force& y) {
              return x.pair != y.pair ? x.pair < y.pair : x.order < y.order;
            });
  s.in_force_pairs.reserve(s.in_force.size());
  for (const auto& e : s.in_force) s.in_force_pairs.push_back(e.pair);
}

void keep_contact_identities(broad_phase_state& s, pointer_list& contacts, int32_t first) {
  using entry = broad_phase_state::contact_in_force;
  auto range_of = [&](force_element& c, int32_t& owner) {
    owner = c.contact.body_ids[0];
    return in_force_range(s, owner, c.contact.body_ids[1]);
  };
  // The same pair, the same reference body and the same features (a contact handed on has
  // its identity already).
  for (int32_t k = first; k < contacts.count(); ++k) {
    force_element& c = *contacts.at<force_element>(k);
    if (c.contact.handed_from) continue;
    int32_t owner;
    const auto [from, to] = range_of(c, owner);
    c.contact.pair_in_force = from != to ? 1 : 0;
    const contact_features features = features_of(c);
    for (entry* e = from; e < to; ++e) {
      if (e->taken || e->owner != owner || !(e->features == features)) continue;
      c.contact.serial = e->serial;
      e->taken = 1;
      break;
    }
  }
  // The rest: the nearest contact of the pair left over, else a new identity.
  for (int32_t k = first; k < contacts.count(); ++k) {
    force_element& c = *contacts.at<force_element>(k);
    if (c.contact.serial != 0) continue;
    int32_t owner;
    const auto [from, to] = range_of(c, owner);
    entry* best = nullptr;
    Extended nearest = 0;
    vect2 at{};
    bool placed = false;
    for (entry* e = from; e < to; ++e) {
      if (e->taken) continue;
      if (!placed) at = contact_point(c), placed = true;
      const vect2 p = contact_point(*e->contact);
      const Extended d = (p.x - at.x) * (p.x - at.x) + (p.y - at.y) * (p.y - at.y);
      if (!best || d < nearest) {
        best = e;
        nearest = d;
      }
    }
    if (best) {
      c.contact.serial = best->serial;
      best->taken = 1;
    } else {
      if (++s.last_serial == 0) ++s.last_serial;
      c.contact.serial = s.last_serial;
    }
  }
}

void retire_contacts(broad_phase_state* s, pointer_list& list) {
  for (int32_t i = 0; i < list.count(); ++i) retire_one(s, list.at<force_element>(i), &list);
  list.clear();
}

void find_contacts(world_objects& w, broad_phase_state& s, const pointer_list& bodies,
                   pointer_list& contacts, int32_t pass, const pair_pass& each_pair) {
  for (int32_t i = 0; i < bodies.count(); ++i) {
    body* a = bodies.at<body>(i);
    if (!a || !a->collides) continue;
    a->mark = pass;
    if (a->index < 0 || a->index >= w.body_list.count()) continue;
    int32_t j = -1;
    while (s.candidates.next(a->index, &j)) {
      if (j >= w.body_list.count()) break;
      body* b = w.body_list.at<body>(j);
      if (b->mark == pass) continue;
      if (!box_overlap(a->bounds, b->bounds)) continue;
      const int32_t first = contacts.count();
      for (int32_t p = 0; p < a->shape_count(); ++p)
        for (int32_t q = 0; q < b->shape_count(); ++q) {
          shape* sa = a->shape_at(p);
          shape* sb = b->shape_at(q);
          if (sa && sb) collide_shapes(w, s, *sa, *sb, contacts);
        }
      drop_duplicate_contacts(s, contacts, first);
      // The pair's contacts are still in the caches: what the pass wants of them is done now
      // rather than in a walk over the whole list.
      if (each_pair.keep_identities) keep_contact_identities(s, contacts, first);
      for (int32_t k = first; k < contacts.count(); ++k) {
        force_element& c = *contacts.at<force_element>(k);
        if (each_pair.deepest) {
          const Extended depth = -link_position_components(c.embedded_link).x;
          if (depth > *each_pair.deepest) *each_pair.deepest = depth;
        }
        if (each_pair.check_impacts)
          c.contact.impact = element_impact_check(c, each_pair.impact_scale);
      }
    }
  }
}

}  // namespace eng
