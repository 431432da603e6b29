/*
 * Works out where a point attached to a body is and how it moves, from coordinates that may be
 * constants or formulas. The queries build on one another: local pose, world position, then the
 * arm from the body's reference, which velocity and acceleration use. Each of these results is
 * kept with a stamp of the body and reused while that stamp stands, unless varying is set. prepare
 * has to find the body first, and the functions at the end set new constant coordinates.
 */
#include "engine/point.h"

#include "engine/body.h"
#include "engine/fault.h"
#include "engine/world_objects.h"

namespace eng {

// While non-zero, reference_pose takes a compound's centre from the root's saved pose instead of
// its current centre.
int32_t frame_boundary = 0;

namespace {

constexpr int32_t kMissingBody = 1340;

void put(uint8_t*& cursor, Extended v) {
  store_ext(cursor, v);
  cursor += kExtendedImage;
}

}  // namespace

void point::reset_stamps() {
  local_stamp = arm_stamp = world_stamp = velocity_stamp = acceleration_stamp = kResetStamp;
  local_constant = 0;
}

void point::initialize(int32_t type) {
  world_object::initialize(type);
  body_id = 0;
  on = nullptr;
  set_constant(x, 0);
  set_constant(y, 0);
  set_constant(angle, 0);
  local = world = compound_offset_value = arm = velocity = acceleration = pose{};
  reset_stamps();
  varying = 0;
  set_constant(own_angle, 0);
  angle_loans = 0;
}

void point::read(stream_reader& reader) {
  reader.check_body_header();
  body_id = reader.read_int();
  reader.read_value_field(x);
  reader.read_value_field(y);
  reader.read_value_field(angle);
  reader.skip_text_token();
  reader.skip_text_token();
  world_object::read(reader);
}

void point::collect_formulas(world_objects& world) {
  collect_formula(world, x);
  collect_formula(world, y);
  collect_formula(world, angle);
  world_object::collect_formulas(world);
}

void point::prepare(world_objects& world) {
  on = static_cast<body*>(world.find_object(type_code::body_record, body_id));
  if (!on) raise_error(kMissingBody);
  // A formula on body 0 makes every query recompute; on other bodies a formula is evaluated again
  // only when the pose stamp changes.
  varying = body_id == 0 && (x.is_formula || y.is_formula || angle.is_formula) ? 1 : 0;
  reset_stamps();
  world_object::prepare(world);
}

// Writes three images, x, y and angle, and leaves the caller's cursor just past them, so the
// buffer needs room for 3 * kExtendedImage bytes.
void point::write_history(uint8_t*& cursor) {
  const pose p = world_position();
  put(cursor, p.x);
  put(cursor, p.y);
  put(cursor, p.angle);
}

void point::release_resources() {
  clear_value(x);
  clear_value(y);
  clear_value(angle);
  clear_value(own_angle);
  angle_loans = 0;
  world_object::release_resources();
}

pose point::local_pose() {
  const uint16_t stamp = on ? on->current_pose_stamp() : 0;
  if (local_stamp != stamp || varying || !on) {
    // Constant coordinates read once stand until a change of them resets the stamp: a move
    // of the body does not touch them.
    if (local_constant && local_stamp != kResetStamp && on && !varying) {
      local_stamp = stamp;
      return local;
    }
    // Stamped before the formulas run: unless varying is set, a formula that asks for this same
    // local pose gets the previous value instead of recursing.
    local_stamp = stamp;
    local_constant = !x.is_formula && !y.is_formula && !angle.is_formula;
    if (local_constant) return keep_pose(local, x.value, y.value, angle.value);
    const Extended vx = evaluate(x), vy = evaluate(y), va = evaluate(angle);
    return keep_pose(local, vx, vy, va);
  }
  return local;
}

pose point::world_position() {
  if (!on) return local_pose();
  const uint16_t stamp = on->current_pose_stamp();
  if (world_stamp != stamp || varying) {
    const pose q = local_pose();
    const frame f = body_frame(*on);
    const vect2 at = frame_apply(f, vect2{q.x, q.y});
    world_stamp = stamp;
    return keep_pose(world, at.x, at.y, f.angle + q.angle);
  }
  return world;
}

pose reference_pose(body& b) {
  body& r = b.root_or_self();
  if (!r.is_compound_root()) return body_pose(b);
  if (!frame_boundary) return r.centre;
  // The compound's centre at the recorded frame, from the root's saved pose.
  const pose p = r.saved_pose;
  const frame f = frame_from_pose(p);
  // The frame has no translation, so the root's offset is only turned. With a saved pose of (10,
  // 5), angle 0, and an offset of (2, 1), the centre is (8, 4).
  const vect2 off = frame_apply(frame{f.cos, f.sin, 0, 0, f.angle}, vect2{r.relative.x, r.relative.y});
  return pose{p.x - off.x, p.y - off.y, p.angle - r.relative.angle};
}

// The arm is in world axes and, for a body in a compound, starts at the compound's centre.
pose point_arm(point& p) {
  if (!p.on) return pose{};
  const uint16_t stamp = p.on->current_pose_stamp();
  if (p.arm_stamp != stamp || p.varying) {
    const pose w = p.world_position();
    const pose r = reference_pose(*p.on);
    p.arm_stamp = stamp;
    return keep_pose(p.arm, w.x - r.x, w.y - r.y, w.angle - r.angle);
  }
  return p.arm;
}

pose point::world_velocity() {
  if (!on) return pose{};
  const uint16_t stamp = on->current_pose_stamp();
  if (velocity_stamp != stamp || varying) {
    const pose v = body_velocity(*on);
    const pose r = point_arm(*this);
    velocity_stamp = stamp;
    // Adds the turning part to the body's velocity: with v = (1, 0), angular velocity 2 and arm
    // (0, 3), the result is (1 - 2 * 3, 0) = (-5, 0).
    return keep_pose(velocity, v.x - v.angle * r.y, v.y + v.angle * r.x, v.angle);
  }
  return velocity;
}

pose point::world_acceleration() {
  if (!on) return pose{};
  const uint16_t stamp = on->current_acceleration_stamp();
  if (acceleration_stamp != stamp || varying) {
    const pose a = body_acceleration(*on);
    const Extended w = body_velocity(*on).angle;
    const pose r = point_arm(*this);
    acceleration_stamp = stamp;
    // Linear, centripetal and tangential parts: a body with no linear acceleration, angular
    // velocity 2, angular acceleration 1 and arm (3, 0) gives (-12, 3).
    return keep_pose(acceleration, a.x - w * w * r.x - a.angle * r.y, a.y - w * w * r.y + a.angle * r.x,
                     a.angle);
  }
  return acceleration;
}

pose compound_offset(point& p) {
  const pose q = p.local_pose();
  if (!p.on) return q;
  body& b = *p.on;
  if (!b.is_member() && !b.is_compound_root()) return q;
  // A member's offset goes through the root's own offset first; the root has just its own.
  const pose t = b.is_member() ? compose(b.root->relative, b.relative) : b.relative;
  p.compound_offset_value = compose(t, q);
  return p.compound_offset_value;
}

namespace {

// x and y become the constants of a local position. A point whose angle is the constant 0
// already keeps it and has its local pose at once, as local_pose would read it from the
// three values: it stands until the coordinates change.
void place_at_local(point& p, const vect2& at, bool set_angle) {
  set_constant(p.x, at.x);
  set_constant(p.y, at.y);
  if (set_angle) {
    set_constant(p.angle, 0);
    p.local_stamp = point::kResetStamp;
    return;
  }
  // Passing set_angle as false requires the angle to be the constant 0 already, because the pose
  // is stored here without reading it.
  p.local = pose{at.x, at.y, 0};
  p.local_constant = 1;
  p.local_stamp = point::kPlacedStamp;
}

}  // namespace

void place_at_body(point& p, const vect2& local, bool set_angle) { place_at_local(p, local, set_angle); }

void place_at_world(point& p, const vect2& position, bool set_angle) {
  vect2 local = position;
  // Undoes the body's frame: for an unturned body at (10, 5), world (12, 6) becomes local (2, 1).
  // Without a body the position is kept as it is, as world_position does.
  if (p.on) local = frame_apply(frame_inverse(body_frame(*p.on)), position);
  place_at_local(p, local, set_angle);
}

void place_at_vertex(point& p, int32_t i, bool set_angle) {
  vect2 v{};
  if (p.on && p.on->vertex_count() > 0) {
    const int32_t n = p.on->vertex_count();
    // Wraps any index, negative ones too: with 4 vertices, -1 gives 3 and 5 gives 1. Without a
    // body or vertices the point goes to the local origin.
    v = p.on->body_vertex(((i % n) + n) % n);
  }
  place_at_local(p, v, set_angle);
}

void copy_coordinates(point& p, const property_value& cx, const property_value& cy,
                      const property_value& ca) {
  copy_constant(p.x, cx);
  copy_constant(p.y, cy);
  copy_constant(p.angle, ca);
  // Makes local_pose read the three values again rather than keep its stored constant pose.
  p.local_stamp = point::kResetStamp;
}

}  // namespace eng
