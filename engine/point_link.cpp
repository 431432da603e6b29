/*
 * Measures how point b moves relative to point a and resolves that motion along a direction d and
 * across it. A request first brings the points' stamps up to date and adds them into a key; while
 * the key matches the one kept in the link, the stored relative measure stands. Components build
 * on the direction, which for kinds other than 0 also yields the length, and then on relative
 * position, velocity and acceleration. link_set or one of the attach functions must name the
 * points first; without both of them the functions return stored or zero values.
 */
#include "engine/point_link.h"

#include "engine/body.h"
#include "engine/call_frame.h"
#include "engine/force_element.h"
#include "engine/geometry.h"

#include <cmath>

namespace eng {

namespace {

// Indexes into point_link::keys, in the order documented there. A new slot needs a longer array
// and its own kStaleKey initializer.
enum key_slot { k_direction, k_levers, k_rel_position, k_rel_velocity, k_rel_acceleration,
                k_position, k_velocity, k_acceleration };

// A point's stamps brought up to date; one already current is answered without the measure,
// which would keep it.
inline uint16_t world_position_stamp(point& p) {
  // A point without a body has no stamp to compare with, and a varying one can change while its
  // body's stamp stands, so both go through the measure.
  if (p.on && !p.varying && p.world_stamp == p.on->current_pose_stamp()) return p.world_stamp;
  p.world_position();
  return p.world_stamp;
}

inline uint16_t world_velocity_stamp(point& p) {
  // Velocities are current under the body's pose stamp, the same one positions use; only
  // accelerations have a stamp of their own.
  if (p.on && !p.varying && p.velocity_stamp == p.on->current_pose_stamp()) return p.velocity_stamp;
  p.world_velocity();
  return p.velocity_stamp;
}

inline uint16_t world_acceleration_stamp(point& p) {
  if (p.on && !p.varying && p.acceleration_stamp == p.on->current_acceleration_stamp())
    return p.acceleration_stamp;
  p.world_acceleration();
  return p.acceleration_stamp;
}

// The sum wraps modulo 65536 and serves only for equality tests, so its sign means nothing: 64036
// + 64036 = 128072 wraps to 62536, which is -3000 as an int16_t.
int16_t stamp_sum(uint16_t a, uint16_t b) { return int16_t(uint16_t(a + b)); }

// Forming a key has a side effect the callers rely on: both points are brought up to date before
// the key is compared.
int16_t position_key(point_link& l) {
  return stamp_sum(world_position_stamp(*l.a), world_position_stamp(*l.b));
}
int16_t velocity_key(point_link& l) {
  return stamp_sum(world_velocity_stamp(*l.a), world_velocity_stamp(*l.b));
}
int16_t acceleration_key(point_link& l) {
  return stamp_sum(world_acceleration_stamp(*l.a), world_acceleration_stamp(*l.b));
}

// (x, y) seen in the frame whose first axis is d.
vect2 into_link(const vect2& d, Extended x, Extended y) {
  // For a unit vector, x equal to 1 means no rotation, so the values pass through without
  // rounding.
  if (d.x == 1) return vect2{x, y};
  // With d = (0, 1), the world vector (3, 4) becomes (4, -3): 4 along d and -3 across it.
  return vect2{d.x * x + d.y * y, -d.y * x + d.x * y};
}

body* body_of(point* p) { return p ? p->on : nullptr; }

bool is_contact_kind(int16_t kind) { return kind >= -5 && kind <= -2; }
// A missing point or a point without a body counts as a circle of radius 0, so the contact
// formulas need no separate case for it.
Extended radius_of(point* p) { return p && p->on ? p->on->radius() : 0; }
Extended spin_of(const pose& world_motion) { return world_motion.angle; }
Extended cross(const vect2& a, Extended x, Extended y) { return a.x * y - a.y * x; }

}  // namespace

void point_link::initialize(int32_t type) {
  world_object::initialize(type);
  a = b = c = nullptr;
  kind = 0;
  owner = nullptr;
  d = vect2{1, 0};
  minus_d = vect2{-1, 0};
  set_zero(length, lever_a, lever_b, rel_position, rel_velocity, rel_acceleration,
           position_components, velocity_components, acceleration_components);
  // The zeros just stored are not measurements; stale keys make the first request compute real
  // ones.
  link_invalidate(*this);
}

// Only the keys are reset. The stored measures and d keep their values, so the direction still has
// a fallback if the points coincide at the next measurement.
void link_invalidate(point_link& l) {
  for (int16_t& k : l.keys) k = point_link::kStaleKey;
}

// Kinds -2 and -4 take their edge from a to c, so they need c for a direction; without it d stays
// as it was. With the owner cleared, kind 0 measures along the world axes.
void link_set(point_link& l, point* a, point* b, point* c, int16_t kind) {
  l.a = a;
  l.b = b;
  l.c = c;
  l.kind = kind;
  l.owner = nullptr;
  link_invalidate(l);
}

void link_attach_points(point_link& l, point* a, point* b, force_element* owner) {
  l.a = a;
  l.b = b;
  l.c = nullptr;
  l.owner = owner;
  // A reference_body_id of zero or below is itself the kind: -1 measures along the line of the
  // points. A positive id names a body and gives kind 0, as does a null owner.
  l.kind = owner && owner->reference_body_id <= 0 ? int16_t(owner->reference_body_id) : int16_t(0);
  link_invalidate(l);
}

// The link keeps pointers to points that live inside the bodies, so both bodies must outlive it or
// be replaced in it first.
void link_attach_bodies(point_link& l, body& a, body& b, force_element* owner) {
  link_attach_points(l, &a.reference_point, &b.reference_point, owner);
}

vect2 owner_direction(force_element& e) {
  // A direction_mode of -1 means undecided. It becomes 1 when the reference body is the ground and
  // the angle is a constant, so the direction is computed once; otherwise it becomes 0 and the
  // direction is computed on every call. In mode 1 a later change of the angle has no effect until
  // the mode is -1 again.
  if (e.direction_mode == -1) {
    const bool on_ground = e.reference_body && e.reference_body->id == 0;
    e.direction_mode = on_ground && !e.reference_angle.is_formula ? 1 : 0;
    if (e.direction_mode == 1) {
      const Extended theta = (e.reference_body ? body_pose(*e.reference_body).angle : 0) +
                             evaluate(e.reference_angle);
      e.fixed_direction = theta == 0 ? vect2{1, 0}
                                     : vect2{std::cos(double(theta)), std::sin(double(theta))};
    }
  }
  if (e.direction_mode == 0) {
    const Extended theta = (e.reference_body ? body_pose(*e.reference_body).angle : 0) +
                           evaluate(e.reference_angle);
    // The body's angle and the reference angle add up: 0.5 and 0.25 give the direction at 0.75
    // radians. A zero sum gives (1, 0) directly, which lets into_link and link_to_world skip the
    // rotation.
    e.fixed_direction = theta == 0 ? vect2{1, 0}
                                   : vect2{std::cos(double(theta)), std::sin(double(theta))};
  }
  return e.fixed_direction;
}

namespace {

// The relative position, velocity or acceleration (the points' `measure`) at the key of
// their stamps, kept in `kept` under `slot`: as link_relative_position,
// link_relative_velocity and link_relative_acceleration give them.
// With `angles`, the points' own angles (a's, then b's) go there when they were measured.
template <pose (point::*measure)()>
inline pose relative_at(point_link& l, int16_t key, key_slot slot, pose& kept,
                        Extended* angles = nullptr) {
  // The caller passes the key in, so the stamps are not looked up again here. It must come from
  // the same kind of measure as the slot, or a stale difference could pass as current.
  if (key != l.keys[slot]) {
    const pose pb = (l.b->*measure)(), pa = (l.a->*measure)();
    l.keys[slot] = key;
    if (angles) {
      angles[0] = pa.angle;
      angles[1] = pb.angle;
    }
    return keep_pose(kept, pb.x - pa.x, pb.y - pa.y, pb.angle - pa.angle);
  }
  // Only the difference of the angles is cached, so a caller that wants the separate angles has
  // the points asked again even when the key is current.
  if (angles) {
    angles[0] = (l.a->*measure)().angle;
    angles[1] = (l.b->*measure)().angle;
  }
  return kept;
}
inline pose relative_position_at(point_link& l, int16_t key) {
  return relative_at<&point::world_position>(l, key, k_rel_position, l.rel_position);
}
inline pose relative_velocity_at(point_link& l, int16_t key) {
  return relative_at<&point::world_velocity>(l, key, k_rel_velocity, l.rel_velocity);
}
inline pose relative_acceleration_at(point_link& l, int16_t key) {
  return relative_at<&point::world_acceleration>(l, key, k_rel_acceleration, l.rel_acceleration);
}

// A link's direction (of a kind other than 0) at the key of its points' positions.
inline void direction_at(point_link& l, int16_t key) {
  if (l.kind == -1 || l.kind == -3 || l.kind == -5) {
    if (key != l.keys[k_direction]) {
      // The direction runs from a to b: r = (3, 4) gives length 5 and d = (0.6, 0.8).
      const pose r = relative_position_at(l, key);
      const Extended len = safe_sqrt(r.x * r.x + r.y * r.y);
      l.length = is_no_value(len) ? 0 : len;
      // Coinciding points keep the last direction: no division by a zero length.
      if (l.length > 0) l.d = vect2{r.x / l.length, r.y / l.length};
      l.keys[k_direction] = key;
    }
  } else if (l.kind == -2 || l.kind == -4) {
    if (key != l.keys[k_direction] && l.c) {
      const pose pa = l.a->world_position(), pc = l.c->world_position();
      // u runs along the edge from a to c, and d is u turned a quarter turn clockwise: u = (1, 0)
      // gives d = (0, -1). The contact functions recover u as (-d.y, d.x).
      vect2 u{pc.x - pa.x, pc.y - pa.y};
      vect2_normalize(u);
      l.d = vect2{u.y, -u.x};
      const pose r = relative_position_at(l, key);
      // This is the distance from a to b, not the length of the edge.
      l.length = safe_sqrt(r.x * r.x + r.y * r.y);
      l.keys[k_direction] = key;
    }
  }
  l.minus_d = vect2{-l.d.x, -l.d.y};
}

// A contact's components, each kept under its key: the position's along its direction d
// (its points' positions at key `position`), the velocity's from the relative position r
// and velocity v and the first point's spin wa (the second's wb), the acceleration's also
// from the relative acceleration acc, the points' angular accelerations aa and ab and the
// velocity's first component c0v (circles only).
inline pose contact_position(point_link& l, const vect2& d, int16_t position, int16_t key) {
  // The first component is the gap, negative on overlap: for kind -5, length 5 with radii 2 and 4
  // gives -1. The circle kinds with a at the centre read l.length, so direction_at must have run
  // for the current positions.
  Extended c0;
  if (l.kind == -5) {
    c0 = l.length - radius_of(l.a) - radius_of(l.b);
  } else if (l.kind == -3) {
    c0 = l.length - radius_of(l.a);
  } else {
    const pose r = relative_position_at(l, position);
    c0 = d.x * r.x + d.y * r.y;
    if (l.kind == -4) c0 -= radius_of(l.b);
  }
  l.keys[k_position] = key;
  return keep_pose(l.position_components, c0, 0, 0);
}

inline pose contact_velocity(point_link& l, const vect2& d, const pose& r, const pose& v, Extended wa,
                             Extended wb, int16_t key) {
  l.keys[k_velocity] = key;
  if (l.kind == -2 || l.kind == -4) {
    const vect2 u{-d.y, d.x};  // the edge direction
    const Extended nr = d.x * r.x + d.y * r.y;
    // The wa terms take out the turning of the edge with the first body. With d = (0, 1), r = (2,
    // 3), v = 0 and wa = 1, the components are -2 along d and -3 along u.
    Extended c1 = u.x * v.x + u.y * v.y - wa * nr;
    if (l.kind == -4) c1 -= wb * radius_of(l.b);
    return keep_pose(l.velocity_components, d.x * v.x + d.y * v.y + wa * cross(d, r.x, r.y), c1, v.angle);
  }
  // Along and across the line of centres; a zero length measures along the last direction
  // instead of dividing by it.
  const Extended len = l.length;
  const Extended c0 = len > 0 ? (r.x * v.x + r.y * v.y) / len : d.x * v.x + d.y * v.y;
  // The second component is the slip between the surfaces, so the spins enter times the radii. For
  // kind -5, radii 2 and 3 with spins 3 and -2 and v = 0 give -6 + 6 = 0: pure rolling.
  Extended c1 = (len > 0 ? (r.x * v.y - r.y * v.x) / len : cross(d, v.x, v.y)) - wa * radius_of(l.a);
  if (l.kind == -5) c1 -= wb * radius_of(l.b);
  return keep_pose(l.velocity_components, c0, c1, 0);
}

inline pose contact_acceleration(point_link& l, const vect2& d, const pose& r, const pose& v,
                                 const pose& acc, Extended wa, Extended aa, Extended ab, Extended c0v,
                                 int16_t key) {
  l.keys[k_acceleration] = key;
  if (l.kind == -2 || l.kind == -4) {
    const vect2 u{-d.y, d.x};
    const Extended nr = d.x * r.x + d.y * r.y, nxr = cross(d, r.x, r.y);
    const Extended nv = d.x * v.x + d.y * v.y, nxv = cross(d, v.x, v.y);
    // This is the derivative of the first velocity component with d turning along with the first
    // body: aa brings the angular term, wa * wa the centripetal one and 2 * wa the Coriolis one.
    const Extended c0 = d.x * acc.x + d.y * acc.y + aa * nxr - wa * wa * nr + 2 * wa * nxv;
    Extended c1 = u.x * acc.x + u.y * acc.y - aa * nr - wa * wa * nxr - 2 * wa * nv;
    if (l.kind == -4) c1 -= ab * radius_of(l.b);
    return keep_pose(l.acceleration_components, c0, c1, acc.angle);
  }
  const Extended len = l.length;
  // The second derivative of the distance, for which c0v must be its current rate. With r = (2,
  // 0), v = (0, 4), acc = 0 and c0v = 0 it is 16 / 2 = 8.
  const Extended c0 = len > 0 ? (r.x * acc.x + r.y * acc.y + v.x * v.x + v.y * v.y - c0v * c0v) / len
                              : d.x * acc.x + d.y * acc.y;
  Extended c1 = (len > 0 ? (r.x * acc.y - r.y * acc.x) / len : cross(d, acc.x, acc.y)) - aa * radius_of(l.a);
  if (l.kind == -5) c1 -= ab * radius_of(l.b);
  return keep_pose(l.acceleration_components, c0, c1, 0);
}

}  // namespace

vect2 link_direction(point_link& l) {
  if (!l.a || !l.b) return l.d;
  if (l.kind == 0) {
    body* ref = l.owner ? l.owner->reference_body : nullptr;
    // With a reference body the direction depends on that body's pose, so its stamp is the key
    // instead of the points'. Without one there is no stamp to watch, and the direction is looked
    // up on every call.
    const int16_t key = ref ? int16_t(ref->current_pose_stamp()) : position_key(l);
    if (key != l.keys[k_direction] || !ref) {
      l.d = l.owner ? owner_direction(*l.owner) : vect2{1, 0};
      l.keys[k_direction] = key;
    }
    l.minus_d = vect2{-l.d.x, -l.d.y};
    return l.d;
  }
  direction_at(l, position_key(l));
  return l.d;
}

Extended link_length(point_link& l) {
  // The length is a by-product of the direction, which is therefore brought up to date first. Kind
  // 0 does not measure it, and the stored value is returned.
  link_direction(l);
  return l.length;
}

pose link_relative_position(point_link& l) {
  // Without both points the relative measures answer zeros, whereas the component functions answer
  // their last stored values.
  if (!l.a || !l.b) return pose{};
  return relative_position_at(l, position_key(l));
}

pose link_relative_velocity(point_link& l) {
  if (!l.a || !l.b) return pose{};
  return relative_velocity_at(l, velocity_key(l));
}

pose link_relative_acceleration(point_link& l) {
  if (!l.a || !l.b) return pose{};
  return relative_acceleration_at(l, acceleration_key(l));
}

pose link_position_components(point_link& l) {
  if (!l.a || !l.b) return l.position_components;
  if (l.kind == 0) {
    const vect2 d = link_direction(l);
    const int16_t key = position_key(l);
    // The owner's direction can turn while the points' stamps stand, so with an owner the
    // components are redone on every call. Without one the frame is fixed and the key suffices.
    if (key != l.keys[k_position] || l.owner) {
      const pose r = link_relative_position(l);
      const vect2 w = into_link(d, r.x, r.y);
      l.keys[k_position] = key;
      return keep_pose(l.position_components, w.x, w.y, r.angle);
    }
  } else if (l.kind == -1) {
    // Always recomputed: the length follows the direction.
    const Extended len = link_length(l);
    l.position_components = pose{len, 0, link_relative_position(l).angle};
  } else if (is_contact_kind(l.kind)) {
    const int16_t position = position_key(l);
    int16_t key = position;
    // With c present its stamp joins the key of the components, while the relative position is
    // kept under the key of a and b alone; contact_position therefore receives both.
    if (l.c) key = int16_t(key + int16_t(world_position_stamp(*l.c)));
    if (key != l.keys[k_position]) return contact_position(l, link_direction(l), position, key);
  }
  return l.position_components;
}

pose link_velocity_components(point_link& l) {
  if (!l.a || !l.b) return l.velocity_components;
  const int16_t key = velocity_key(l);
  if (l.kind == 0) {
    if (key != l.keys[k_velocity] || l.owner) {
      const vect2 d = link_direction(l);
      const pose r = link_relative_position(l);
      const pose v = link_relative_velocity(l);
      body* ba = body_of(l.a);
      const Extended wa = ba ? body_velocity(*ba).angle : 0;
      // Subtracts the motion b would have if carried rigidly by a's body: wa = 2, r = (3, 0) and v
      // = (0, 6) leave (0, 0).
      const vect2 w = into_link(d, v.x + wa * r.y, v.y - wa * r.x);
      l.keys[k_velocity] = key;
      return keep_pose(l.velocity_components, w.x, w.y, v.angle);
    }
  } else if (l.kind == -1) {
    if (key != l.keys[k_velocity]) {
      // Must come before l.length is read below, since it refreshes the length together with d.
      const vect2 d = link_direction(l);
      const pose r = link_relative_position(l);
      const pose v = link_relative_velocity(l);
      const Extended along = l.length > 0 ? (r.x * v.x + r.y * v.y) / l.length : d.x * v.x + d.y * v.y;
      l.keys[k_velocity] = key;
      return keep_pose(l.velocity_components, along, 0, v.angle);
    }
  } else if (is_contact_kind(l.kind)) {
    if (key != l.keys[k_velocity]) {
      const vect2 d = link_direction(l);
      const pose r = link_relative_position(l);
      const pose v = link_relative_velocity(l);
      const Extended wa = spin_of(l.a->world_velocity()), wb = spin_of(l.b->world_velocity());
      return contact_velocity(l, d, r, v, wa, wb, key);
    }
  }
  return l.velocity_components;
}

pose link_acceleration_components(point_link& l) {
  if (!l.a || !l.b) return l.acceleration_components;
  const int16_t key = acceleration_key(l);
  if (l.kind == 0) {
    if (key != l.keys[k_acceleration] || l.owner) {
      const vect2 d = link_direction(l);
      const pose r = link_relative_position(l);
      const pose acc = link_relative_acceleration(l);
      body* ba = body_of(l.a);
      const Extended wa = ba ? body_velocity(*ba).angle : 0;
      const Extended aa = ba ? body_acceleration(*ba).angle : 0;
      // The wa and aa terms cancel the acceleration of a b carried rigidly by a's body: with wa =
      // 2, aa = 0 and r = (3, 0), acc = (-12, 0) leaves 0.
      vect2 w = into_link(d, acc.x + wa * wa * r.x + aa * r.y, acc.y + wa * wa * r.y - aa * r.x);
      // In mode 0 the axes can turn with the reference body, which adds a term from the velocity
      // components: omega = 2 and c = (0, 3) add 6 to w.x. A fixed direction, mode 1, needs none.
      if (l.owner && l.owner->direction_mode == 0) {
        const pose c = link_velocity_components(l);
        const Extended omega = l.owner->reference_body ? body_velocity(*l.owner->reference_body).angle : 0;
        w.x += omega * c.y;
        w.y -= omega * c.x;
      }
      l.keys[k_acceleration] = key;
      return keep_pose(l.acceleration_components, w.x, w.y, acc.angle);
    }
  } else if (l.kind == -1) {
    if (key != l.keys[k_acceleration]) {
      const vect2 d = link_direction(l);
      const pose r = link_relative_position(l);
      const pose v = link_relative_velocity(l);
      const pose acc = link_relative_acceleration(l);
      Extended along;
      if (l.length > 0) {
        // The rate of the length, subtracted squared so that only the motion across the line adds
        // to v.v: a straight approach along the line contributes nothing.
        const Extended c0 = link_velocity_components(l).x;
        along = (r.x * acc.x + r.y * acc.y + v.x * v.x + v.y * v.y - c0 * c0) / l.length;
      } else {
        along = d.x * acc.x + d.y * acc.y;
      }
      l.keys[k_acceleration] = key;
      return keep_pose(l.acceleration_components, along, 0, acc.angle);
    }
  } else if (is_contact_kind(l.kind)) {
    if (key != l.keys[k_acceleration]) {
      const vect2 d = link_direction(l);
      const pose r = link_relative_position(l);
      const pose v = link_relative_velocity(l);
      const pose acc = link_relative_acceleration(l);
      const Extended wa = spin_of(l.a->world_velocity());
      const Extended aa = spin_of(l.a->world_acceleration()), ab = spin_of(l.b->world_acceleration());
      // Only the circle formulas use the rate of the length, so the edge kinds are spared the call
      // and pass 0.
      const Extended c0v = l.kind == -3 || l.kind == -5 ? link_velocity_components(l).x : 0;
      return contact_acceleration(l, d, r, v, acc, wa, aa, ab, c0v, key);
    }
  }
  return l.acceleration_components;
}

bool link_contact_measures(point_link& l, pose measures[3], bool with_acceleration) {
  if (!l.a || !l.b || !is_contact_kind(l.kind)) return false;
  // As link_position_components, link_velocity_components and link_acceleration_components
  // give them, each point's stamps looked at once.
  const int16_t position = position_key(l);
  int16_t key = position;
  if (l.c) key = int16_t(key + int16_t(world_position_stamp(*l.c)));
  // Must precede contact_position, which reads l.length and receives d.
  direction_at(l, position);
  const vect2 d = l.d;
  measures[0] = key != l.keys[k_position] ? contact_position(l, d, position, key) : l.position_components;
  const int16_t velocity = velocity_key(l);
  // Without accelerations the kept key stands in for a new one, so the points are not asked for
  // accelerations, and measures[2] is left unwritten.
  const int16_t acceleration = with_acceleration ? acceleration_key(l) : l.keys[k_acceleration];
  const bool new_velocity = velocity != l.keys[k_velocity];
  const bool new_acceleration = with_acceleration && acceleration != l.keys[k_acceleration];
  if (!new_velocity && !new_acceleration) {
    measures[1] = l.velocity_components;
    if (with_acceleration) measures[2] = l.acceleration_components;
    return true;
  }
  // The spins and angular accelerations come with the relative measures: each point is
  // asked once for them.
  const pose r = relative_position_at(l, position);
  Extended w[2];
  // Needed even when only the acceleration is new: its formula takes v and the first spin.
  const pose v = relative_at<&point::world_velocity>(l, velocity, k_rel_velocity, l.rel_velocity, w);
  measures[1] = new_velocity ? contact_velocity(l, d, r, v, w[0], w[1], velocity) : l.velocity_components;
  if (new_acceleration) {
    Extended alpha[2];
    const pose acc =
        relative_at<&point::world_acceleration>(l, acceleration, k_rel_acceleration, l.rel_acceleration, alpha);
    // measures[1] is filled by now, kept or new, so its x is the current rate the circle formulas
    // need.
    measures[2] = contact_acceleration(l, d, r, v, acc, w[0], alpha[0], alpha[1], measures[1].x, acceleration);
  } else if (with_acceleration) {
    measures[2] = l.acceleration_components;
  }
  return true;
}

vect2 link_direction_for(point_link& l, int32_t end) {
  link_direction(l);
  // -d negated here rather than read back from minus_d, just stored.
  return end == 1 ? l.d : vect2{-l.d.x, -l.d.y};
}

vect2 link_contact_point(point_link& l) {
  if (!l.a || !l.b) return vect2{};
  const pose pb = l.b->world_position();
  if (l.kind == -5) {
    const pose pa = l.a->world_position();
    const pose r = link_relative_position(l);
    const Extended ra = radius_of(l.a), sum = ra + radius_of(l.b);
    // Divides the line of centres in the ratio of the radii: radii 2 and 3 with centres 10 apart
    // give k = 0.4, a point 4 from a. Two zero radii give k = 0, the position of a, instead of a
    // division by zero.
    const Extended k = sum > 0 ? ra / sum : 0;
    return vect2{pa.x + r.x * k, pa.y + r.y * k};
  }
  if (l.kind == -4) {
    const vect2 d = link_direction(l);
    const Extended rb = radius_of(l.b);
    // d points from the edge's side towards the circle when the gap is positive, so stepping back
    // by the radius reaches the surface facing the edge.
    return vect2{pb.x - d.x * rb, pb.y - d.y * rb};
  }
  return vect2{pb.x, pb.y};
}

pose link_lever(point_link& l, int32_t end) {
  if (!l.a || !l.b) return pose{};
  auto centre_of = [](point* p) { return p->on ? reference_pose(*p->on) : pose{}; };
  if (l.kind == 0) {
    if (end == 1) return point_arm(*l.b);
    const pose pb = l.b->world_position(), ca = centre_of(l.a);
    // For kind 0 the lever of end 0 runs from the centre of a's body to b's position, not to a's
    // own.
    return pose{pb.x - ca.x, pb.y - ca.y, pb.angle - ca.angle};
  }
  if (l.kind == -1) return point_arm(end == 1 ? *l.b : *l.a);
  if (!is_contact_kind(l.kind)) return pose{};
  const vect2 p = link_contact_point(l);
  const pose c = centre_of(end == 1 ? l.b : l.a);
  // A contact point has no angle of its own, so it counts as 0 and only the centre's angle is
  // subtracted.
  return pose{p.x - c.x, p.y - c.y, -c.angle};
}

bool link_contact_ends(point_link& l, vect2 direction[2], vect2 lever[2]) {
  if (!l.a || !l.b || !is_contact_kind(l.kind)) return false;
  link_direction(l);
  direction[1] = l.d;
  direction[0] = vect2{-l.d.x, -l.d.y};
  const vect2 p = link_contact_point(l);
  for (int32_t end = 0; end < 2; ++end) {
    point* q = end == 1 ? l.b : l.a;
    // An end without a body takes its lever from the world origin, so it equals the contact point
    // itself.
    const pose c = q->on ? reference_pose(*q->on) : pose{};
    lever[end] = vect2{p.x - c.x, p.y - c.y};
  }
  return true;
}

pose link_to_world(point_link& l, const pose& t) {
  // Uses the stored d without refreshing it, so the direction or the components must have been
  // requested first for the current positions. It undoes into_link: with d = (0, 1), (4, -3)
  // becomes (3, 4) again.
  const vect2 d = l.d;
  if (d.x == 1) return t;
  return pose{d.x * t.x - d.y * t.y, d.y * t.x + d.x * t.y, t.angle};
}

}  // namespace eng
