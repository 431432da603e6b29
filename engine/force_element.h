// A force element (record 1310): a force, a constraint or both, between the points of a
// chain of up to 15 points or between the body pairs of a pair set, made of up to 15 terms
// and joined to its points by point links. Collision detection makes contacts (1302) of the
// same class.
#pragma once

#include "engine/element_term.h"
#include "engine/point_link.h"
#include "engine/property_value.h"
#include "engine/stream_reader.h"
#include "engine/world_object.h"

namespace eng {

class body;
class pair_set;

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
  void prepare() override;
  void unprepare() override;
  void initialize(int32_t type) override;
  void release_resources() override;

  int16_t kind = 0;
  int32_t engaged_flag = 1;
  int32_t impact_flag = 0;
  int32_t has_limit_terms = 0;
  int32_t pair_force = 0;  // 1: made as a contact
  pose direct_forces{};
  pose constraint_forces{};
  property_value strength;
  int32_t reference_body_id = -1;  // -1 none, 0 the ground; an id beyond 16 bits names no body
  body* reference_body = nullptr;
  property_value reference_angle;
  vect2 contact_vector{};
  int32_t contact_word = 0;
  property_value restitution;
  int32_t term_count = 0;
  element_term* terms[kMaxItems] = {};
  int32_t point_count = 0;
  int32_t point_ids[kMaxItems] = {};
  point* points[kMaxItems] = {};
  pair_set* set = nullptr;
  int32_t pair_set_id = 0;
  int32_t pair_total = 0;
  int32_t representative_pair = 0;
  point_link embedded_link;
  point_link* links[kMaxItems] = {};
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
// The reference direction of the owner of a kind-0 link.
vect2 owner_direction(force_element& e);

}  // namespace eng
