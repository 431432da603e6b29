// A force element (record 1310): a force, a constraint or both, between the points of a
// chain of up to 15 points or between the body pairs of a pair set, made of up to 15 terms
// and joined to its points by point links. Collision detection makes contacts (1302) of the
// same class.
#pragma once

#include "engine/call_frame.h"
#include "engine/element_term.h"
#include "engine/point_link.h"
#include "engine/property_value.h"
#include "engine/stream_reader.h"
#include "engine/world_object.h"

namespace eng {

class body;
class pair_set;
class pointer_list;
class world_objects;

// Binds the formula words self and other to the two bodies of a pair of a pair set while
// the pair is measured or its forces are evaluated; the previous binding comes back after.
struct pair_binding {
  world_objects& w;
  body* self;
  body* other;
  pair_binding(pair_set& s, body* first, body* second);
  ~pair_binding();
  pair_binding(const pair_binding&) = delete;
  pair_binding& operator=(const pair_binding&) = delete;
};

// The limit terms' verdict on the state at the end of a try: some limit approached faster
// than the speed tolerance, some limit crossed, and the earliest offset (from the end of the
// try, negative in the past) at which a crossed limit was reached.
struct impact_check {
  int32_t approaching = 0;
  int32_t crossed = 0;
  Extended earliest = kPlusInfinity;
};

// What a contact (an element made as 1302 by collision detection) adds: the contact made
// just before it for the same pair of pieces, its three own points, and the feature data
// that identify it from one pass to the next.
struct contact_fields {
  // What the contact is from one detection pass to the next: the contact of the pass before
  // of the same pair and features has the same serial (0: none given yet).
  uint32_t serial = 0;
  // 1 when a contact of the same pair of bodies was in force before the pass that made it.
  int32_t pair_in_force = 0;
  // The ids of its pair's bodies, as pair_bodies answers them, from when it was made.
  int32_t body_ids[2] = {-1, -1};
  force_element* link = nullptr;
  point* points[3] = {};
  int32_t edge_vertex = 0;   // kinds -4 and -2: the start of the edge
  int32_t other_vertex = 0;  // kinds -3 and -2 without a point: the touching vertex
  int32_t has_point = 0;
  int32_t linked = 0;
  int16_t kind = 0;  // -5 to -2
  // The friction term of a contact that carries none (a later member of a chain, or of a
  // frictionless body), kept for the contact's next use.
  element_term* parked_term = nullptr;
  // Its limit's impact check at the step limit, made by the pass that found it, on the state
  // it was found in.
  impact_check impact;
  // A contact in force found again by the next pass (the same pair and features) is handed on
  // to that pass's list as it is, its point given by a world position placed where the pass
  // finds it (its points at vertices stay): while both lists hold it, the list it was in force
  // in, and what it held there, given back to it when the pass's list goes first (a try taken
  // again).
  const pointer_list* handed_from = nullptr;
  struct held_state {
    vect2 local;  // the coordinates of its point given by a world position
    vect2 direction;
    Extended length = 0;
    force_element* link = nullptr;
    impact_check impact;
    int32_t pair_in_force = 0;
    int32_t impact_flag = 0;
  } held;
};

class force_element : public world_object {
 public:
  static constexpr int32_t kMaxItems = 15;

  void lock() override;
  void unlock() override;
  int32_t kind_code() const override {
    return pair_force ? type_code::contact : type_code::force_element;
  }
  int32_t record_type() const override { return type_code::force_element; }
  void read(stream_reader& reader) override;
  // Contacts are made by collision detection, never read from a stream.
  bool is_valid() override { return term_count > 0 && !pair_force; }
  void collect_formulas(world_objects& world) override;
  void prepare(world_objects& world) override;
  void unprepare() override;
  void initialize(int32_t type) override;
  // The fields as initialize sets them, the contact's own terms and points not made.
  void initialize_fields(int32_t type);
  // As initialize_fields, but for the strength, reference angle and restitution, which are
  // left as they are: a contact's keep the constants it was made with (nothing changes
  // them), so a contact renewed for another pair has them already.
  void initialize_state(int32_t type);
  void release_resources() override;

  // The members every solve and force application reads come first, on the object's first
  // lines: the kind and flags, the strength, the set and world, the terms and links.
  int16_t kind = 0;
  int32_t engaged_flag = 1;
  int32_t pair_force = 0;  // 1: made as a contact
  int32_t term_count = 0;
  int32_t pair_total = 0;
  int32_t representative_pair = 0;
  pair_set* set = nullptr;
  property_value strength;
  // The world the element was prepared in (a contact: made in); its read-outs and pairs
  // find the world's ground, settings and clock there.
  world_objects* world = nullptr;
  // A contact's pair of bodies as pair_bodies answers them, from when it was made (null
  // until then): its link's points keep their bodies while it lives.
  body* contact_bodies[2] = {};
  element_term* terms[kMaxItems] = {};
  point_link* links[kMaxItems] = {};
  contact_fields contact;
  int32_t impact_flag = 0;
  int32_t has_limit_terms = 0;
  pose direct_forces{};
  pose constraint_forces{};
  int32_t reference_body_id = -1;  // -1 none, 0 the ground; an id beyond 16 bits names no body
  body* reference_body = nullptr;
  property_value reference_angle;
  vect2 contact_vector{};
  int32_t contact_word = 0;
  property_value restitution;
  int32_t point_count = 0;
  int32_t point_ids[kMaxItems] = {};
  point* points[kMaxItems] = {};
  int32_t pair_set_id = 0;
  point_link embedded_link;
  // The owner's reference direction as its links read it: -1 not decided, 0 follows the
  // reference body, 1 fixed.
  int32_t direction_mode = -1;
  vect2 fixed_direction{1, 0};
  body* element_body = nullptr;  // kinds 6 and 8: the body of point 0
  point* lent_angle_point = nullptr;

 private:
  void destroy_terms();
  void destroy_links();
  void restore_lent_angle();
};

void check_initial_terms(force_element& e);

// Pairs and their relative triples, summed over the pairs by the read-outs.
int32_t element_pair_total(force_element& e);
// The link of pair i, aimed at its points (or, for a pair set, at its two bodies).
point_link* pair_link(force_element& e, int32_t i);
void pair_bodies(force_element& e, int32_t i, body*& a, body*& b);
pose pair_position(force_element& e, int32_t i);
pose pair_velocity(force_element& e, int32_t i);
pose pair_acceleration(force_element& e, int32_t i);
pose element_position(force_element& e);
pose element_velocity(force_element& e);
pose element_acceleration(force_element& e);
// Kinds 5 to 8 and 15 to 23 hold their two bodies together: they never collide.
bool holds_bodies_together(const force_element& e);
// The direction (d at end 1, -d at end 0) and lever of pair i at one end.
vect2 pair_direction(force_element& e, int32_t i, int32_t end);
vect2 pair_lever(force_element& e, int32_t i, int32_t end);

impact_check element_impact_check(force_element& e, Extended scale);

// The violation of component c by the poses of a state buffer (six reals per body at its
// world index), with its size as a length in measure, and the row of its derivatives by
// the two bodies' x, y and angle (1 when the kind has a row; a body that is not free gets
// zeros). bodies receives the two state indexes, -1 for the ground.
Extended constraint_violation(force_element& e, const Extended* buffer, int32_t c, Extended& measure);
int32_t constraint_row(force_element& e, const Extended* buffer, int32_t* bodies, Extended* row,
                       int32_t c);
// Both of the above from one placement of the element's points: the violation is answered,
// the row written with has_row telling whether the kind has one.
Extended constraint_violation_and_row(force_element& e, const Extended* buffer, int32_t c,
                                      Extended& measure, int32_t* bodies, Extended* row,
                                      int32_t& has_row);

// The reference direction of the owner of a kind-0 link.
vect2 owner_direction(force_element& e);

}  // namespace eng
