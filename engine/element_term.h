// One term of a force element (type 1301): an applied force, or a constraint on one
// component of the element's relative position, velocity or acceleration, with an equality
// or a one-sided limit. Read inside the element's record.
#pragma once

#include "engine/pose.h"
#include "engine/property_value.h"
#include "engine/stream_reader.h"
#include "engine/world_object.h"

namespace eng {

class force_element;

class element_term : public world_object {
 public:
  int32_t kind_code() const override { return type_code::element_term; }
  int32_t record_type() const override { return type_code::element_term; }
  // The term's items inside its element's record: kind, mode, component, value and seven
  // reserved items. A term has no tail of its own.
  void read(stream_reader& reader) override;
  void collect_formulas(world_objects& world) override;
  void initialize(int32_t type) override;
  void release_resources() override;

  bool is_limit() const { return kind == 1 && (mode == 1 || mode == 2); }

  // What every solve reads of a term comes first, beside the element: its kind and mode,
  // its force, then its value.
  force_element* element = nullptr;
  int16_t internal = 0;
  int16_t kind = 0;       // 0 force, 1 position, 2 velocity, 3 acceleration
  int16_t mode = 0;       // 0 equality, 1 lower, 2 upper limit, 3 friction, 4 correction only
  int16_t component = 0;  // 0, 1 or 2 of the pair's relative triple
  int16_t word1 = 0, word2 = 0;
  Extended solved_force = 0;
  property_value value;
  Extended solved_impulse = 0;
  Extended integrated_position = 0;
  Extended last_velocity = 0;
  Extended last_time = 0;
  Extended saved_position = 0;
  Extended saved_velocity = 0;
  Extended saved_time = 0;
};

void make_internal_term(element_term& t, int16_t kind, int16_t mode, int16_t component,
                        force_element* element, Extended value);
// At the start of a run a position constraint adopts the configuration the world starts in
// (status 2115 when it had to); a velocity term starts its integral there.
void check_initial_term(element_term& t);

struct pose;
struct vect2;
class body;

// The position a kind-1 or kind-2 term aims at now.
Extended term_target(element_term& t);
// The position, velocity and acceleration the row aims at. With record set a velocity
// term's running integral advances (and is saved first for one step back).
void term_row_targets(element_term& t, Extended& x, Extended& v, Extended& a, int32_t record);
// For a limit term: crossed past its penetration threshold, and then the offset (from the
// end of the try) at which it was reached. Answers whether the limit is being approached
// faster than accuracy / scale.
int32_t term_impact_check(element_term& t, int32_t& crossed, Extended& offset, Extended scale);
Extended term_restitution(element_term& t);
bool term_is_approaching(element_term& t);
// mode 1 keeps a force, mode 2 an impulse.
void store_term_result(element_term& t, int32_t mode, Extended value);
// The relative position, velocity and acceleration of a one-pair element, each measured at
// its first use and kept while the state does not change, so that the rows of one element
// (a contact's normal and friction) read one measurement.
struct pair_measures {
  force_element* element = nullptr;
  bool have[3] = {};
  pose at[3];  // position, velocity, acceleration
};
// The right-hand side of the term's row: mode 1 force, 2 impact; tau the time scale; kept:
// the measures of the term's element at this state, or nullptr.
Extended term_row_rhs(element_term& t, int32_t mode, Extended tau, Extended& ratio, int32_t record,
                      pair_measures* kept = nullptr);
// Body x's share of the matrix entry of rows i and j (x a free body of both pairs).
Extended term_coupling(element_term& i, int32_t pair_i, element_term& j, int32_t pair_j, body& x);
vect2 term_direction(element_term& t, int32_t pair, int32_t end);
// The direction of term t given its pair's direction at that end: the pair's own, or for
// the second component the perpendicular to it.
inline vect2 term_direction_along(const element_term& t, const vect2& pair_direction) {
  return t.component == 1 ? vect2{-pair_direction.y, pair_direction.x} : pair_direction;
}
// The static and dynamic coefficients of the bodies of pair 0.
void contact_friction(element_term& t, Extended& static_mu, Extended& dynamic_mu);
Extended term_violation(element_term& t, const Extended* buffer, Extended& measure);
int32_t term_row(element_term& t, const Extended* buffer, int32_t* bodies, Extended* row);
// term_violation and term_row at once, the element's points placed once: has_row receives
// what term_row would answer.
Extended term_violation_and_row(element_term& t, const Extended* buffer, Extended& measure,
                                int32_t* bodies, Extended* row, int32_t& has_row);
int32_t term_point_count(element_term& t);

}  // namespace eng
