// Bodies (record type 1200; made as 1201 polygon, 1202 oval or 1203 rectangle, each head
// record followed by the common body record 1200) and the ground body every world embeds
// (id 0, never moves). A body's motion is free (integrated), position-driven (pose from its
// formulas) or velocity-driven; bodies welded together form a compound that moves as one.
#pragma once

#include "engine/containers.h"
#include "engine/geometry.h"
#include "engine/point.h"
#include "engine/shape.h"

namespace eng {

class body;

// The reference point every body embeds at its origin.
class body_point : public point {
 public:
  pose local_pose() override { return pose{}; }
  pose world_position() override;
  pose world_velocity() override;
  pose world_acceleration() override;
};

// Indexes of a body's property values.
enum body_value : int32_t {
  bv_x, bv_y, bv_angle, bv_vx, bv_vy, bv_omega, bv_mass, bv_moment, bv_static_friction,
  bv_dynamic_friction, bv_elasticity, bv_charge, bv_extra1, bv_extra2, kBodyValues
};

enum motion_mode : int16_t { motion_free = 0, motion_position = 1, motion_velocity = 2, motion_auto = 3 };

class body : public world_object {
 public:
  int32_t record_type() const override { return type_code::body_record; }
  void read(stream_reader& reader) override;
  void collect_formulas(world_objects& world) override;
  void prepare(world_objects& world) override;
  void unprepare() override;
  int32_t history_size() override { return 80; }
  void write_history(uint8_t*& cursor) override;
  void initialize(int32_t type) override;
  void release_resources() override;

  virtual void update_bounds();
  virtual void apply_force(int32_t kind, const pose& force, const vect2& at);
  virtual int32_t shape_count() { return 0; }
  virtual shape* shape_at(int32_t i) { (void)i; return nullptr; }
  virtual Extended outline_radius() { return 0; }
  Extended radius() const { return radius_value; }
  virtual int32_t vertex_count() { return 0; }
  virtual vect2 body_vertex(int32_t i) { (void)i; return {}; }
  virtual vect2 world_vertex(int32_t i) { (void)i; return {}; }

  bool is_member() const { return root != nullptr; }
  bool is_compound_root() const { return root == nullptr && next_member != nullptr; }
  body& root_or_self() { return root ? *root : *this; }
  uint16_t current_pose_stamp() const { return frame_boundary ? saved_pose_stamp : pose_stamp; }
  uint16_t current_acceleration_stamp() {
    body& r = root_or_self();
    // The acceleration follows the force sums: their stamp names it even before it is
    // recomputed.
    return frame_boundary ? r.saved_acceleration_stamp : r.force_stamp;
  }

  frame frame_value{};
  pose pose_value{};
  pose velocity{};
  pose acceleration{};
  pose force_sum1{};
  pose force_sum2{};
  frame saved_frame{};
  pose saved_pose{};
  pose saved_velocity{};
  pose saved_acceleration{};
  uint16_t saved_pose_stamp = 0;
  uint16_t saved_frame_stamp = 0;
  uint16_t saved_acceleration_stamp = 0;
  uint16_t pose_stamp = 1200;
  uint16_t frame_stamp = 1199;
  uint16_t force_stamp = 1199;
  uint16_t acceleration_stamp = 1199;
  int16_t force1_present = 0;
  int16_t force2_present = 0;
  body* root = nullptr;
  body* next_member = nullptr;
  pose relative{};
  pose centre{};
  pose centre_velocity{};
  Extended compound_mass = 0;
  Extended compound_moment = 0;
  body_point reference_point;
  property_value values[kBodyValues];
  int16_t mode = motion_free;
  int32_t unused_value = 0;
  int32_t collides = 1;
  Extended radius_value = 1e200L;
  uint16_t bounds_stamp = 0;
  bound_box bounds = kEmptyBox;
  uint16_t circle_box_stamp = 0;
  bound_box circle_box = kEmptyBox;

 protected:
  // The common body record 1200, after a head record.
  void read_body(stream_reader& reader);
  // Finds the body record that must follow a head record; 1013 when it is missing.
  void read_after_head(stream_reader& reader);
};

// The world's own immovable body, id 0. Its reference point is the ground point.
class ground_body : public body {
 public:
  void apply_force(int32_t, const pose&, const vect2&) override {}
};

class oval_body : public body {
 public:
  int32_t kind_code() const override { return type_code::oval_body; }
  void read(stream_reader& reader) override;
  void prepare(world_objects& world) override;
  void initialize(int32_t type) override;
  int32_t shape_count() override { return 1; }
  shape* shape_at(int32_t) override { return &circle; }
  Extended outline_radius() override { return size.x * 0.5L; }

  vect2 size{};  // the diameter, then a value that is not used
  circle_shape circle;
};

class polygon_body : public body {
 public:
  ~polygon_body() override;
  int32_t kind_code() const override { return type_code::polygon_body; }
  void read(stream_reader& reader) override;
  void prepare(world_objects& world) override;
  void unprepare() override;
  void initialize(int32_t type) override;
  void release_resources() override;
  void update_bounds() override;
  int32_t shape_count() override { return pieces.count(); }
  shape* shape_at(int32_t i) override;
  Extended outline_radius() override;
  int32_t vertex_count() override { return count; }
  vect2 body_vertex(int32_t i) override;
  vect2 world_vertex(int32_t i) override;

  int32_t table_id = 0;
  int32_t count = 0;
  vect2* body_vertices = nullptr;
  vect2* world_vertices = nullptr;
  uint16_t world_vertex_stamp = 0;
  pointer_list pieces;

 protected:
  void free_outline();
};

class rectangle_body : public polygon_body {
 public:
  int32_t kind_code() const override { return type_code::rectangle_body; }
  void read(stream_reader& reader) override;
  void prepare(world_objects& world) override;
  void unprepare() override;
  void initialize(int32_t type) override;
  int32_t shape_count() override { return 1; }
  shape* shape_at(int32_t) override { return &outline; }
  Extended outline_radius() override;
  int32_t vertex_count() override { return 4; }
  vect2 body_vertex(int32_t i) override;
  vect2 world_vertex(int32_t i) override;

  vect2 size{};  // half width, half height
  vect2 world_corners[4] = {};
  vect2 body_corners[4] = {};
  uint16_t corner_stamp = 0;
  rectangle_shape outline;
};

// State accessors; at a frame boundary they answer the saved state. Inline for the state
// already current, so that a caller needing one component reads only that one; the
// refreshing paths are out of line.
frame refreshed_body_frame(body& b);
pose refreshed_body_velocity(body& b);
pose refreshed_body_acceleration(body& b);
inline pose body_pose(body& b) { return frame_boundary ? b.saved_pose : b.pose_value; }
inline frame body_frame(body& b) {
  if (frame_boundary ? b.saved_frame_stamp != b.saved_pose_stamp : b.frame_stamp != b.pose_stamp)
    return refreshed_body_frame(b);
  return frame_boundary ? b.saved_frame : b.frame_value;
}
inline pose body_velocity(body& b) {
  if (b.root || b.mode == motion_position) return refreshed_body_velocity(b);
  return frame_boundary ? b.saved_velocity : b.velocity;
}
inline pose body_acceleration(body& b) {
  if (!b.root) {
    if (frame_boundary) return b.saved_acceleration;
    if (b.acceleration_stamp == b.force_stamp) return b.acceleration;
  }
  return refreshed_body_acceleration(b);
}
Extended body_mass(body& b);
Extended body_moment(body& b);
Extended pair_elasticity(body& a, body& b);
// Loads a pose and velocity from an integrator state.
void set_state(body& b, const pose& state_pose, const pose& state_velocity);
void initial_state(body& b);
pose centre_pose(body& b);
void save_state(body& b);
void save_acceleration(body& b);
// Welds two bodies (ids; 0 is the ground) so that the two points meet.
void join_bodies(world_objects& w, int32_t a, int32_t b, point& pa, point& pb);
void compound_mass_properties(body& root);
bool same_compound(body& a, body& b);
int32_t drive_priority(body& b);
void make_driven(body& b);
// m(vx² + vy²) + I ω², without the factor of one half.
Extended body_kinetic_energy(body& b);

}  // namespace eng
