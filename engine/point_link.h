// The measuring link between two points of two bodies (type 1303): relative position,
// velocity and acceleration, plain (B minus A) and as three components in the link's frame.
// Kind 0 measures in the frame of the owner's reference direction, kind -1 along the line
// of the points; kinds -2 to -5 are the contact geometries.
#pragma once

#include "engine/point.h"
#include "engine/pose.h"
#include "engine/world_object.h"

namespace eng {

class body;
class force_element;

class point_link : public world_object {
 public:
  static constexpr int16_t kStaleKey = int16_t(0xFAE2);

  int32_t kind_code() const override { return type_code::point_link; }
  int32_t record_type() const override { return type_code::point_link; }
  void initialize(int32_t type) override;

  // The kind, the keys and the points come first, then the direction: a measure kept is
  // answered from the object's first lines.
  int16_t kind = 0;
  // Sums of the stamps each result was computed from, in the order: direction, levers,
  // relative position, velocity, acceleration, position, velocity, acceleration components.
  int16_t keys[8] = {kStaleKey, kStaleKey, kStaleKey, kStaleKey,
                     kStaleKey, kStaleKey, kStaleKey, kStaleKey};
  point* a = nullptr;
  point* b = nullptr;
  point* c = nullptr;
  force_element* owner = nullptr;
  vect2 d{1, 0};
  vect2 minus_d{-1, 0};
  Extended length = 0;
  pose position_components{}, velocity_components{}, acceleration_components{};
  pose rel_position{}, rel_velocity{}, rel_acceleration{};
  pose lever_a{}, lever_b{};
};

void link_invalidate(point_link& l);
void link_set(point_link& l, point* a, point* b, point* c, int16_t kind);
void link_attach_points(point_link& l, point* a, point* b, force_element* owner);
void link_attach_bodies(point_link& l, body& a, body& b, force_element* owner);
vect2 link_direction(point_link& l);
Extended link_length(point_link& l);
pose link_relative_position(point_link& l);
pose link_relative_velocity(point_link& l);
pose link_relative_acceleration(point_link& l);
pose link_position_components(point_link& l);
pose link_velocity_components(point_link& l);
pose link_acceleration_components(point_link& l);
// A contact's position, velocity and (with_acceleration) acceleration components at once,
// as the three functions above give them; false (nothing measured) for a link that is not a
// contact's or lacks a point.
bool link_contact_measures(point_link& l, pose measures[3], bool with_acceleration);
// d for end 1 (the second point), -d for end 0.
vect2 link_direction_for(point_link& l, int32_t end);
// Where a contact's forces act: between the circles, on the circle's surface facing the
// edge, else the second point.
vect2 link_contact_point(point_link& l);
// The lever of an end about the centre of its body's compound.
pose link_lever(point_link& l, int32_t end);
// A contact's direction and lever (x and y) at both ends, as link_direction_for and
// link_lever give them, the contact point found once; false (nothing written) for a link
// that is not a contact's or lacks a point.
bool link_contact_ends(point_link& l, vect2 direction[2], vect2 lever[2]);
// A triple in link components turned into the world.
pose link_to_world(point_link& l, const pose& t);

}  // namespace eng
