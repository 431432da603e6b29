// A point of the world (record 1500): a pose (x, y, angle) in the coordinates of a body, or
// of the ground for body id 0. Its world position, velocity and acceleration follow from its
// body and are cached under the body's stamps.
#pragma once

#include "engine/pose.h"
#include "engine/property_value.h"
#include "engine/stream_reader.h"
#include "engine/world_object.h"

namespace eng {

class body;

// While set, body and point accessors answer the state saved at the last recorded frame.
extern int32_t frame_boundary;

class point : public world_object {
 public:
  static constexpr uint16_t kResetStamp = 64036;
  // The local stamp of a point placed with its local pose kept: not reset, so the pose
  // stands (whatever the body's stamp) while the coordinates are constants.
  static constexpr uint16_t kPlacedStamp = kResetStamp - 1;

  int32_t kind_code() const override { return type_code::point; }
  int32_t record_type() const override { return type_code::point; }
  void read(stream_reader& reader) override;
  void collect_formulas(world_objects& world) override;
  void prepare(world_objects& world) override;
  int32_t history_size() override { return 30; }
  void write_history(uint8_t*& cursor) override;
  void initialize(int32_t type) override;
  void release_resources() override;

  // The point's pose in its body, in the world, its velocity and acceleration, each brought
  // up to date.
  virtual pose local_pose();
  virtual pose world_position();
  virtual pose world_velocity();
  virtual pose world_acceleration();

  int32_t body_id = 0;
  body* on = nullptr;  // the body, resolved at preparation
  // The stamps and the measures they keep come first, beside the body: a measure kept is
  // answered from the object's first cache lines.
  uint16_t local_stamp = kResetStamp;
  uint16_t arm_stamp = kResetStamp;
  uint16_t world_stamp = kResetStamp;
  uint16_t velocity_stamp = kResetStamp;
  uint16_t acceleration_stamp = kResetStamp;
  int16_t varying = 0;  // a formula on the ground: evaluated at every request
  // The coordinates were constants when `local` was read: it stands until local_stamp is
  // reset, which whoever changes the coordinates does.
  int16_t local_constant = 0;
  pose local{};
  pose world{};
  pose compound_offset_value{};
  pose arm{};
  pose velocity{};
  pose acceleration{};
  property_value x, y, angle;
  // While force elements of kinds 6 and 8 hold this point's angle at their reference
  // angle, its own angle waits here; it is given back when the last of them is unprepared.
  property_value own_angle;
  int32_t angle_loans = 0;

 protected:
  void reset_stamps();
};

// For a body in a compound its centre pose, otherwise its pose (the saved one at a frame
// boundary).
pose reference_pose(body& b);
pose point_arm(point& p);
// The point's pose in the coordinates of its body's compound; its local pose otherwise.
pose compound_offset(point& p);
// x and y become constants placing the point at a world position (angle 0). With
// set_angle false, for a point whose angle is the constant 0 already, the angle is left as
// it is and the local pose kept at once.
void place_at_world(point& p, const vect2& position, bool set_angle = true);
// x and y become the constants of body vertex i (modulo the vertex count), angle 0 (or
// left as it is, as for place_at_world).
void place_at_vertex(point& p, int32_t i, bool set_angle = true);
// x and y become the constants of a position on the point's body (angle as for
// place_at_world).
void place_at_body(point& p, const vect2& local, bool set_angle = true);
// Each coordinate takes over the given constant.
void copy_coordinates(point& p, const property_value& x, const property_value& y,
                      const property_value& angle);

// Composition of poses: a then b expressed in a's frame.
pose compose(const pose& a, const pose& b);
pose pose_inverse(const pose& p);

}  // namespace eng
