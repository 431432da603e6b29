/*
 * Keeps the motion state of the engine's bodies and derives frames, velocities, accelerations and
 * boxes from it on demand. Cached values carry stamps: a change of pose or force bumps a counter,
 * and an accessor recomputes when its own stamp differs. While frame_boundary is set the accessors
 * answer from the saved copies instead. Bodies are read and prepared, then join_bodies links them
 * into compounds and compound_mass_properties finds each centre of mass, which initial_state and
 * set_state need. Within a compound the root holds the velocity, forces and mode, and members
 * follow it through their relative poses. Ovals, polygons and rectangles add their outlines on
 * top.
 */
#include "engine/body.h"

#include "engine/call_frame.h"
#include "engine/engine_manager.h"
#include "engine/fault.h"
#include "engine/table_object.h"
#include "engine/world_objects.h"
#include "engine/world_prepare.h"

#include <cmath>

namespace eng {

namespace {

constexpr int32_t kMissingTable = 1330;

// Turns only the position; the angle passes through unchanged, so callers add angles themselves.
// (1, 0) turned by a quarter turn becomes (0, 1).
pose rotate(const pose& p, Extended angle) {
  if (angle == 0) return p;
  const Extended c = std::cos(angle), s = std::sin(angle);
  return pose{c * p.x - s * p.y, s * p.x + c * p.y, p.angle};
}

// Both ends are included: first = bv_x and last = bv_angle tests the whole x to angle range.
bool any_formula(body& b, int first, int last) {
  for (int i = first; i <= last; ++i)
    if (b.values[i].is_formula) return true;
  return false;
}

pose values_pose(body& b, int first) {
  return pose{evaluate(b.values[first]), evaluate(b.values[first + 1]),
              evaluate(b.values[first + 2])};
}

// A position-driven body's velocity: the time derivatives of its x, y and angle formulas.
pose driven_velocity(body& b) {
  pose v;
  Extended value;
  evaluate_d1(b.values[bv_x], &value, &v.x);
  evaluate_d1(b.values[bv_y], &value, &v.y);
  evaluate_d1(b.values[bv_angle], &value, &v.angle);
  return v;
}

// Moves the caller's cursor on by one stored number, so successive calls lay values end to end;
// the caller provides the room.
void put(uint8_t*& cursor, Extended v) {
  store_ext(cursor, v);
  cursor += kExtendedImage;
}

// Each axis takes its maximum first: centre (2, 3) with radius 1 gives 3, 1, 4, 2.
bound_box circle_box_of(const pose& p, Extended r) {
  return bound_box{p.x + r, p.x - r, p.y + r, p.y - r};
}

}  // namespace

// -- reference point ---------------------------------------------------------------------

// A reference point outside a compound is its body's pose; its stamps follow the body's,
// so that links keyed on them see every move.
pose body_point::world_position() {
  // Without a body the answer is a zero pose with stamp 0. Compound members and roots take the
  // general path of point instead.
  if (!on || (!on->is_member() && !on->is_compound_root())) {
    world_stamp = on ? on->current_pose_stamp() : 0;
    return on ? body_pose(*on) : pose{};
  }
  return point::world_position();
}

pose body_point::world_velocity() {
  if (!on || (!on->is_member() && !on->is_compound_root())) {
    velocity_stamp = on ? on->current_pose_stamp() : 0;
    return on ? body_velocity(*on) : pose{};
  }
  return point::world_velocity();
}

pose body_point::world_acceleration() {
  if (!on || (!on->is_member() && !on->is_compound_root())) {
    acceleration_stamp = on ? on->current_acceleration_stamp() : 0;
    return on ? body_acceleration(*on) : pose{};
  }
  return point::world_acceleration();
}

// -- body ---------------------------------------------------------------------------------

void body::initialize(int32_t type) {
  world_object::initialize(type);
  frame_value = frame_identity();
  saved_frame = frame_identity();
  pose_value = velocity = acceleration = force_sum1 = force_sum2 = pose{};
  saved_pose = saved_velocity = saved_acceleration = pose{};
  saved_pose_stamp = saved_frame_stamp = saved_acceleration_stamp = 0;
  // The frame and box stamps differ from the pose stamp, so their first use computes them. The
  // force and acceleration stamps are equal, so the zero acceleration counts as current.
  pose_stamp = 1200;
  frame_stamp = force_stamp = acceleration_stamp = 1199;
  force1_present = force2_present = 0;
  root = next_member = nullptr;
  relative = centre = centre_velocity = pose{};
  compound_mass = compound_moment = 0;
  for (property_value& v : values) set_constant(v, 0);
  mode = motion_free;
  unused_value = 0;
  collides = 1;
  // Stands until prepare puts the outline's radius here.
  radius_value = 1e200L;
  bounds_stamp = circle_box_stamp = 0;
  bounds = circle_box = kEmptyBox;
  reference_point.initialize(type_code::point);
}

void body::read_body(stream_reader& reader) {
  reader.check_body_header();
  for (int i = bv_x; i <= bv_moment; ++i) reader.read_value_field(values[i]);
  property_value dropped;
  // These two values are read only to bring the reader to the friction field; leaving them out
  // would shift every later field.
  reader.read_value_field(dropped);
  reader.read_value_field(dropped);
  for (int i = bv_static_friction; i <= bv_extra2; ++i) reader.read_value_field(values[i]);
  unused_value = reader.read_int();
  const int32_t m = reader.read_int();
  // A mode the engine does not know moves the body freely.
  mode = (m >= motion_free && m <= motion_auto) ? int16_t(m) : int16_t(motion_free);
  for (int i = 0; i < 3; ++i) reader.skip_text_token();
  property_value zero;
  // The reference point sits at the body's own origin, with no turn.
  copy_coordinates(reference_point, zero, zero, zero);
  // Automatic mode is settled here, after the values are read, because it depends on which of them
  // are formulas. A formula in any velocity component gives motion_velocity, otherwise
  // motion_position, so motion_auto does not outlast reading.
  if (mode == motion_auto) mode = any_formula(*this, bv_vx, bv_omega) ? motion_velocity : motion_position;
  world_object::read(reader);
}

// Entered once a derived body has read its own leading fields. A missing body record fails the
// reader and leaves the body's fields as they were.
void body::read_after_head(stream_reader& reader) {
  if (!reader.find_record(type_code::body_record)) {
    reader.fail(reader_code::missing_record);
    return;
  }
  read_body(reader);
}

void body::read(stream_reader& reader) {
  reader.check_body_header();
  read_after_head(reader);
}

void body::collect_formulas(world_objects& world) {
  for (property_value& v : values) collect_formula(world, v);
  world_object::collect_formulas(world);
}

void body::prepare(world_objects& world) {
  saved_pose = pose_value;
  saved_velocity = velocity;
  // outline_radius is virtual and may read vertices, so a derived body must have its outline ready
  // before it calls this prepare.
  radius_value = outline_radius();
  reference_point.body_id = id;
  reference_point.on = this;
  collides = covered_by_collision_set(world, id) ? 1 : 0;
  world_object::prepare(world);
}

// Clears this body's links only. A compound is fully dissolved when each of its bodies has been
// through here; join_bodies then builds the links anew.
void body::unprepare() {
  root = nullptr;
  next_member = nullptr;
  relative = pose{};
  world_object::unprepare();
}

// Writes eight numbers in a fixed order: x, y and angle of the pose, the same of the velocity,
// then the frame's cosine and sine. The cursor ends eight images further on.
void body::write_history(uint8_t*& cursor) {
  const pose p = body_pose(*this);
  const pose v = body_velocity(*this);
  const frame f = body_frame(*this);
  put(cursor, p.x);
  put(cursor, p.y);
  put(cursor, p.angle);
  put(cursor, v.x);
  put(cursor, v.y);
  put(cursor, v.angle);
  put(cursor, f.cos);
  put(cursor, f.sin);
}

void body::release_resources() {
  for (property_value& v : values) clear_value(v);
  reference_point.release_resources();
  world_object::release_resources();
}

// Without an outline of its own a body uses the circle's box for both boxes. Nothing is done while
// the pose stamp is unchanged.
void body::update_bounds() {
  if (circle_box_stamp == pose_stamp && bounds_stamp == pose_stamp) return;
  circle_box = circle_box_of(pose_value, radius_value);
  bounds = circle_box;
  circle_box_stamp = bounds_stamp = pose_stamp;
}

void body::apply_force(int32_t kind, const pose& force, const vect2& at) {
  // Forces on a member are summed at the root, since only the root's sums yield an acceleration.
  if (root) {
    root->apply_force(kind, force, at);
    return;
  }
  // Makes the cached acceleration stale, so refreshed_body_acceleration adds up the sums again.
  ++force_stamp;
  const pose& ref = is_compound_root() ? centre : pose_value;
  pose f = force;
  // Moves the force to the reference position by adding its torque. With the reference at (0, 0),
  // a force (0, 3) at (2, 0) adds 2 * 3 - 0 * 0 = 6 to the angle part.
  if (at.x != ref.x || at.y != ref.y) f.angle += (at.x - ref.x) * force.y - (at.y - ref.y) * force.x;
  // Kinds 0 and 1 share the first sum and kind 2 has the second; another kind adds to neither.
  if (kind == 0 || kind == 1) {
    force_sum1 = pose{force_sum1.x + f.x, force_sum1.y + f.y, force_sum1.angle + f.angle};
    force1_present = 1;
  } else if (kind == 2) {
    force_sum2 = pose{force_sum2.x + f.x, force_sum2.y + f.y, force_sum2.angle + f.angle};
    force2_present = 1;
  }
}

// -- state accessors ----------------------------------------------------------------------

frame refreshed_body_frame(body& b) {
  // At a frame boundary the saved pose is the source, with a stamp pair of its own, so the running
  // state's frame is not disturbed.
  if (frame_boundary) {
    if (b.saved_frame_stamp != b.saved_pose_stamp) {
      b.saved_frame = frame_from_pose(b.saved_pose);
      b.saved_frame_stamp = b.saved_pose_stamp;
    }
    return b.saved_frame;
  }
  if (b.frame_stamp != b.pose_stamp) {
    b.frame_value = frame_from_pose(b.pose_value);
    b.frame_stamp = b.pose_stamp;
  }
  return b.frame_value;
}

pose refreshed_body_velocity(body& b) {
  if (b.root) return body_velocity(*b.root);
  if (frame_boundary) {
    // A position-driven velocity comes from the formulas' derivatives at every call. It has no
    // stamp, because it can change without a new pose.
    if (b.mode == motion_position) b.saved_velocity = driven_velocity(b);
    return b.saved_velocity;
  }
  if (b.mode == motion_position) b.velocity = driven_velocity(b);
  return b.velocity;
}

pose refreshed_body_acceleration(body& b) {
  if (b.root) return body_acceleration(*b.root);
  if (frame_boundary) return b.saved_acceleration;
  if (b.acceleration_stamp != b.force_stamp) {
    // With no force since set_state, the zero acceleration stored there stands.
    if (b.force1_present || b.force2_present) {
      b.acceleration = pose{};
      // Driven bodies keep zero here: forces do not accelerate them.
      if (b.mode == motion_free) {
        const Extended m = body_mass(b), I = body_moment(b);
        // A zero mass or moment gives no acceleration instead of a division by zero. With mass 2,
        // sums of 6 and 4 in x give 3 + 2 = 5.
        const Extended c = m != 0 ? 1 / m : 0, d = I != 0 ? 1 / I : 0;
        for (int k = 0; k < 2; ++k) {
          if (!(k == 0 ? b.force1_present : b.force2_present)) continue;
          const pose& f = k == 0 ? b.force_sum1 : b.force_sum2;
          b.acceleration.x += c * f.x;
          b.acceleration.y += c * f.y;
          b.acceleration.angle += d * f.angle;
        }
      }
    }
    b.acceleration_stamp = b.force_stamp;
  }
  return b.acceleration;
}

// The root answers for its members, so a member reports the whole compound's mass. A driven body
// reports 0, whatever its mass value says.
Extended body_mass(body& b) {
  if (b.root) return body_mass(*b.root);
  if (b.mode != motion_free) return 0;
  if (b.is_compound_root()) return b.compound_mass;
  return evaluate(b.values[bv_mass]);
}

Extended body_moment(body& b) {
  if (b.root) return body_moment(*b.root);
  if (b.mode != motion_free) return 0;
  if (b.is_compound_root()) return b.compound_moment;
  return evaluate(b.values[bv_moment]);
}

Extended pair_elasticity(body& a, body& b) {
  return real_min(evaluate(a.values[bv_elasticity]), evaluate(b.values[bv_elasticity]));
}

// Takes b, given in a's coordinates, out to the coordinates a is given in. With a at (1, 2) turned
// a quarter turn and b at (3, 0), the result is at (1, 5).
pose compose(const pose& a, const pose& b) {
  const pose r = rotate(pose{b.x, b.y, 0}, a.angle);
  return pose{a.x + r.x, a.y + r.y, a.angle + b.angle};
}

// Composing p with this result gives the zero pose: the position is negated and turned back by p's
// angle.
pose pose_inverse(const pose& p) {
  const pose r = rotate(pose{-p.x, -p.y, 0}, -p.angle);
  return pose{r.x, r.y, -p.angle};
}

// The centre of a root's compound from the root body's own pose: pose ∘ relative⁻¹.
static pose centre_from_root(const body& b, const pose& p) {
  // Turning the offset by the body's angle fits because compound_mass_properties gives the root a
  // relative angle of 0.
  const pose r = rotate(pose{b.relative.x, b.relative.y, 0}, p.angle);
  return pose{p.x - r.x, p.y - r.y, p.angle - b.relative.angle};
}

pose centre_pose(body& b) {
  if (!b.is_compound_root()) return b.pose_value;
  b.centre = centre_from_root(b, b.pose_value);
  b.centre_velocity = b.velocity;
  return b.centre;
}

// For a compound root, state_pose is the pose of the centre of mass, not of the root body. Members
// are ignored, as they are placed from their root below.
void set_state(body& b, const pose& state_pose, const pose& state_velocity) {
  if (b.root) return;
  // The mode decides which arguments count: position-driven bodies ignore both, velocity-driven
  // bodies take only the pose, and the others take both.
  switch (b.mode) {
    case motion_position:
      b.pose_value = values_pose(b, bv_x);
      break;
    case motion_velocity:
      b.pose_value = state_pose;
      b.velocity = values_pose(b, bv_vx);
      break;
    default:
      b.pose_value = state_pose;
      b.velocity = state_velocity;
      break;
  }
  if (b.is_compound_root()) {
    if (b.mode == motion_position) {
      b.centre = centre_from_root(b, b.pose_value);
    } else {
      b.centre = state_pose;
      // The integrated state is the centre's, so the root body's own pose is worked back from it.
      b.pose_value = compose(b.centre, b.relative);
    }
    b.centre_velocity = b.velocity;
  }
  // The new pose stamp makes frames, vertices and boxes stale. The force sums start again from
  // nothing, and equal force and acceleration stamps mark the zero acceleration as current.
  ++b.pose_stamp;
  ++b.force_stamp;
  b.force1_present = b.force2_present = 0;
  b.acceleration_stamp = b.force_stamp;
  b.acceleration = b.force_sum1 = b.force_sum2 = pose{};
  // The negated comparisons also catch a value that is not a number, which a plain test for <= 0
  // would let through.
  if (!(evaluate(b.values[bv_mass]) > 0) || !(evaluate(b.values[bv_moment]) > 0)) note_status(2109);
  // Members are placed after the root's pose is final. Their force stamps stay as they are, since
  // their forces go to the root.
  for (body* m = b.next_member; m; m = m->next_member) {
    m->pose_value = compose(b.pose_value, m->relative);
    ++m->pose_stamp;
  }
}

void initial_state(body& b) {
  if (b.root) return;
  pose p = values_pose(b, bv_x);
  const pose v = values_pose(b, bv_vx);
  // The values describe the root body, while set_state expects the centre. With relative (-1, 0,
  // 0) and the body at (5, 0), the centre is (6, 0), and set_state composes it back to (5, 0).
  if (b.is_compound_root()) p = centre_from_root(b, p);
  set_state(b, p, v);
}

void save_state(body& b) {
  // Called for its effect: it brings frame_value up to the present pose before the copy below is
  // stored under that pose's stamp.
  body_frame(b);
  b.saved_pose = b.pose_value;
  b.saved_velocity = b.velocity;
  b.saved_frame = b.frame_value;
  b.saved_pose_stamp = b.saved_frame_stamp = b.pose_stamp;
}

void save_acceleration(body& b) {
  b.saved_acceleration = body_acceleration(b);
  // Taken after the acceleration is fetched, as fetching can move the stamp. For a member both
  // come from the root.
  b.saved_acceleration_stamp = b.root_or_self().acceleration_stamp;
}

// True for the body itself, for two members of one root, and for a root with its own member.
bool same_compound(body& a, body& b) {
  if (&a == &b) return true;
  if (a.root && a.root == b.root) return true;
  return a.root == &b || b.root == &a;
}

// Ranks who should lead a compound, from 0 to 7, judged by the root. A driven body with only
// velocity formulas scores 4 + 1 = 5 and outranks a free one with both kinds, 2 + 1 = 3.
int32_t drive_priority(body& b) {
  body& r = b.root_or_self();
  int32_t p = r.mode != motion_free ? 4 : 0;
  if (any_formula(r, bv_x, bv_angle)) p += 2;
  if (any_formula(r, bv_vx, bv_omega)) p += 1;
  return p;
}

// A velocity-driven body keeps its mode; only a free one changes.
void make_driven(body& b) {
  if (b.mode == motion_free) b.mode = motion_position;
}

void join_bodies(world_objects& w, int32_t ida, int32_t idb, point& pa, point& pb) {
  auto* a = static_cast<body*>(w.find_object(type_code::body_record, ida));
  auto* b = static_cast<body*>(w.find_object(type_code::body_record, idb));
  if (!a || !b) return;
  // Joining to body 0 forms no compound: the other body's root becomes position-driven instead.
  // Body 0 must still be found above, or nothing happens.
  if (ida == 0 || idb == 0) {
    body& other = ida == 0 ? *b : *a;
    make_driven(other.root_or_self());
    return;
  }
  // A second join within one compound is ignored; appending the chain to itself would make the
  // member list endless.
  if (same_compound(*a, *b)) return;
  point* qa = &pa;
  point* qb = &pb;
  // The body of higher priority stays on the root side, since the root's mode governs the
  // compound. A tie keeps the order given, and the points swap along with their bodies.
  if (drive_priority(*b) > drive_priority(*a)) {
    std::swap(a, b);
    std::swap(qa, qb);
  }
  // The pose of b in a's coordinates that makes the two points coincide. With points at (2, 0) on
  // a and (-1, 0) on b, unturned, b lies at (3, 0).
  pose t = compose(qa->local_pose(), pose_inverse(qb->local_pose()));
  // Members store poses relative to their root, so t is carried over to run from root to root
  // before the chains are merged.
  if (a->root) {
    t = compose(a->relative, t);
    a = a->root;
  }
  if (b->root) {
    t = compose(t, pose_inverse(b->relative));
    b = b->root;
  }
  // b's whole chain is hung on the end of a's. Its members were relative to b, so each is composed
  // with t and given the new root.
  body* tail = a;
  while (tail->next_member) tail = tail->next_member;
  tail->next_member = b;
  b->relative = t;
  b->root = a;
  for (body* m = b->next_member; m; m = m->next_member) {
    m->relative = compose(t, m->relative);
    m->root = a;
  }
}

// Must run after all joins, because it sums over the finished member list. It can be repeated: the
// root counts as the origin whatever its relative pose holds.
void compound_mass_properties(body& root) {
  if (!root.is_compound_root()) return;
  // Positions in the root's own coordinates: the root at the origin, members at their
  // relative poses.
  Extended total = 0, sx = 0, sy = 0;
  for (body* b = &root; b; b = b->next_member) {
    const Extended m = evaluate(b->values[bv_mass]);
    const pose p = b == &root ? pose{} : b->relative;
    total += m;
    sx += m * p.x;
    sy += m * p.y;
  }
  // Massless compounds keep their centre at the root's origin.
  const Extended cx = total != 0 ? sx / total : 0, cy = total != 0 ? sy / total : 0;
  // Each body adds its own moment plus mass times squared distance from the centre. Masses 1 and 3
  // at x = 0 and 4 put the centre at 3 and give 1 * 9 + 3 * 1 = 12 besides their own moments.
  Extended moment = 0;
  for (body* b = &root; b; b = b->next_member) {
    const Extended m = evaluate(b->values[bv_mass]);
    const pose p = b == &root ? pose{} : b->relative;
    const Extended dx = p.x - cx, dy = p.y - cy;
    moment += m * (dx * dx + dy * dy) + evaluate(b->values[bv_moment]);
  }
  root.compound_mass = total;
  root.compound_moment = moment;
  // The root's relative pose is measured from the centre of mass, unlike the members', which are
  // measured from the root. The pose set next puts the centre at the origin.
  root.relative = pose{-cx, -cy, 0};
  root.pose_value = root.relative;
  ++root.pose_stamp;
}

Extended body_kinetic_energy(body& b) {
  const pose v = body_velocity(b);
  return evaluate(b.values[bv_mass]) * (v.x * v.x + v.y * v.y) +
         evaluate(b.values[bv_moment]) * v.angle * v.angle;
}

// -- oval ---------------------------------------------------------------------------------

void oval_body::initialize(int32_t type) {
  body::initialize(type);
  size = vect2{};
  circle.initialize(type_code::circle_shape);
}

// The oval's own fields stand before the body record, so they must be read before read_after_head
// looks for it.
void oval_body::read(stream_reader& reader) {
  reader.check_body_header();
  size = reader.read_vect2();
  reader.skip_text_token();
  reader.skip_text_token();
  read_after_head(reader);
}

void oval_body::prepare(world_objects& world) {
  // The circle is part of the body, so it is only bound here, not created.
  circle.attach(this, 0, nullptr);
  body::prepare(world);
}

// -- polygon ------------------------------------------------------------------------------

polygon_body::~polygon_body() { free_outline(); }

void polygon_body::initialize(int32_t type) {
  body::initialize(type);
  free_outline();
  table_id = 0;
}

// Leaves an empty outline with null pointers, so it can be called repeatedly: initialize, prepare,
// unprepare, release_resources and the destructor all do.
void polygon_body::free_outline() {
  for (int32_t i = 0; i < pieces.count(); ++i) {
    auto* s = pieces.at<world_object>(i);
    if (manager_object()) destroy_object(*manager_object(), s);
  }
  pieces.free_storage();
  engine_free(body_vertices);
  engine_free(world_vertices);
  body_vertices = world_vertices = nullptr;
  count = 0;
  world_vertex_stamp = 0;
}

void polygon_body::read(stream_reader& reader) {
  reader.check_body_header();
  // Only the table's id is kept; prepare looks the table up.
  table_id = reader.read_int();
  reader.skip_text_token();
  reader.skip_text_token();
  read_after_head(reader);
}

namespace {

// Called by triangulate_polygon for each piece. Once appended, a shape belongs to the body and
// goes with free_outline; if attaching or appending fails, it is destroyed here and the failure
// passes on.
int32_t deliver_piece(void* context, int32_t n, const int16_t* entries) {
  auto* b = static_cast<polygon_body*>(context);
  auto* s = static_cast<polygon_shape*>(create_object(current_manager(), type_code::polygon_shape));
  try {
    s->attach(b, n, entries);
    b->pieces.append(s);
  } catch (...) {
    destroy_object(current_manager(), s);
    throw;
  }
  return 0;
}

}  // namespace

void polygon_body::prepare(world_objects& world) {
  auto* t = static_cast<table_object*>(world.find_object(type_code::table, table_id));
  // Checked before free_outline, so a missing table leaves the previous outline in place.
  if (!t) raise_error(kMissingTable);
  free_outline();
  // The first call, without a buffer, only counts the rows; the second fills the buffer sized from
  // that count.
  const int32_t rows = table_distinct_rows(*t, nullptr);
  if (rows > 0) {
    auto* distinct = alloc_real_vector(checked_size(size_t(rows), size_t(t->columns)));
    try {
      table_distinct_rows(*t, distinct);
      body_vertices = static_cast<vect2*>(engine_alloc(checked_size(size_t(rows), sizeof(vect2))));
      world_vertices = static_cast<vect2*>(engine_alloc(checked_size(size_t(rows), sizeof(vect2))));
    } catch (...) {
      // Only the temporary table copy is freed here. A vertex array already allocated is held by
      // the body and goes with free_outline.
      engine_free(distinct);
      throw;
    }
    // The outline is the first two columns of each row (a single column gives y = 0).
    for (int32_t r = 0; r < rows; ++r) {
      // Rows lie end to end: with 3 columns, row 2 starts at number 6, and its third column is not
      // used.
      const Extended* row = distinct + size_t(r) * t->columns;
      body_vertices[r] = vect2{row[0], t->columns > 1 ? row[1] : 0};
      world_vertices[r] = body_vertices[r];
    }
    engine_free(distinct);
    // Set once both arrays are filled; until then the vertex functions answer zero vectors.
    count = rows;
  }
  if (triangulate_polygon(body_vertices, count, this, deliver_piece) != 0)
    note_status(kDegeneratePolygon);
  // Comes last because it takes the radius from the vertices built above.
  body::prepare(world);
}

void polygon_body::unprepare() {
  free_outline();
  body::unprepare();
}

void polygon_body::release_resources() {
  free_outline();
  body::release_resources();
}

shape* polygon_body::shape_at(int32_t i) {
  return i >= 0 && i < pieces.count() ? pieces.at<shape>(i) : nullptr;
}

// The farthest vertex from the body's origin, compared by squares so that one root is enough: (3,
// 4) and (1, 0) give 25, hence 5. No vertices give 0.
Extended polygon_body::outline_radius() {
  Extended r2 = 0;
  for (int32_t i = 0; i < vertex_count(); ++i) {
    const vect2 v = body_vertex(i);
    r2 = real_max(vect2_norm2(v), r2);
  }
  return safe_sqrt(r2);
}

vect2 polygon_body::body_vertex(int32_t i) {
  return i >= 0 && i < count ? body_vertices[i] : vect2{};
}

vect2 polygon_body::world_vertex(int32_t i) {
  if (i < 0 || i >= count) return {};
  const uint16_t stamp = current_pose_stamp();
  // One stale stamp recomputes all vertices with a single frame, so a walk round the outline
  // transforms them once per pose.
  if (world_vertex_stamp != stamp) {
    const frame f = body_frame(*this);
    for (int32_t k = 0; k < count; ++k) world_vertices[k] = frame_apply(f, body_vertices[k]);
    world_vertex_stamp = stamp;
  }
  return world_vertices[i];
}

void polygon_body::update_bounds() {
  if (bounds_stamp == pose_stamp && circle_box_stamp == pose_stamp) return;
  // An outline without vertices keeps the empty box.
  bound_box box = kEmptyBox;
  for (int32_t i = 0; i < vertex_count(); ++i) {
    const vect2 v = world_vertex(i);
    box.xmax = real_max(v.x, box.xmax);
    box.xmin = real_min(v.x, box.xmin);
    box.ymax = real_max(v.y, box.ymax);
    box.ymin = real_min(v.y, box.ymin);
  }
  bounds = box;
  circle_box = circle_box_of(pose_value, radius_value);
  bounds_stamp = circle_box_stamp = pose_stamp;
}

// -- rectangle ----------------------------------------------------------------------------

void rectangle_body::initialize(int32_t type) {
  polygon_body::initialize(type);
  size = vect2{};
  for (vect2& c : world_corners) c = vect2{};
  for (vect2& c : body_corners) c = vect2{};
  corner_stamp = 0;
  outline.initialize(type_code::rectangle_shape);
}

void rectangle_body::read(stream_reader& reader) {
  reader.check_body_header();
  const vect2 s = reader.read_vect2();
  // The stream holds full width and height, size the halves. A 4 by 2 rectangle gets size (2, 1)
  // and corners (2, 1), (-2, 1), (-2, -1) and (2, -1).
  size = vect2{s.x * 0.5L, s.y * 0.5L};
  body_corners[0] = vect2{size.x, size.y};
  body_corners[1] = vect2{-size.x, size.y};
  body_corners[2] = vect2{-size.x, -size.y};
  body_corners[3] = vect2{size.x, -size.y};
  reader.skip_text_token();
  reader.skip_text_token();
  read_after_head(reader);
}

void rectangle_body::prepare(world_objects& world) {
  outline.attach(this, 4, nullptr);
  // Any stamp other than the present one forces the world corners to be computed at their first
  // use.
  corner_stamp = pose_stamp - 1;
  body::prepare(world);
}

void rectangle_body::unprepare() { body::unprepare(); }

// Half the diagonal, as size holds halves: (3, 4) gives 5.
Extended rectangle_body::outline_radius() { return safe_sqrt(vect2_norm2(size)); }

// Indexes wrap round in both directions, so a neighbour needs no check: -1 gives corner 3 and 5
// gives corner 1. A polygon answers a zero vector there instead.
vect2 rectangle_body::body_vertex(int32_t i) { return body_corners[((i % 4) + 4) % 4]; }

vect2 rectangle_body::world_vertex(int32_t i) {
  const uint16_t stamp = current_pose_stamp();
  if (corner_stamp != stamp) {
    const frame f = body_frame(*this);
    for (int k = 0; k < 4; ++k) world_corners[k] = frame_apply(f, body_corners[k]);
    corner_stamp = stamp;
  }
  return world_corners[((i % 4) + 4) % 4];
}

}  // namespace eng
