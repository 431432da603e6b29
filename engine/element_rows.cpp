// What the solver and the step control ask of a force element: the choice of its terms,
// the direction and lever of a pair at one end, whether a limit is engaged or crossed, and
// the violation and Jacobian row of each constraint kind for the position correction.
#include "engine/body.h"
#include "engine/call_frame.h"
#include "engine/element_term.h"
#include "engine/force_apply.h"
#include "engine/force_element.h"
#include "engine/world_objects.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace eng {

bool holds_bodies_together(const force_element& e) {
  return (e.kind >= 5 && e.kind <= 8) || (e.kind >= 15 && e.kind <= 23);
}

vect2 pair_direction(force_element& e, int32_t i, int32_t end) {
  point_link* l = pair_link(e, i);
  return l ? link_direction_for(*l, end) : vect2{1, 0};
}

vect2 pair_lever(force_element& e, int32_t i, int32_t end) {
  point_link* l = pair_link(e, i);
  if (!l) return vect2{};
  const pose p = link_lever(*l, end);
  return vect2{p.x, p.y};
}

impact_check element_impact_check(force_element& e, Extended scale) {
  impact_check r;
  for (int32_t i = 0; i < e.term_count; ++i) {
    element_term& t = *e.terms[i];
    if (!t.is_limit()) continue;
    int32_t crossed = 0;
    Extended offset = 0;
    const int32_t approaching = term_impact_check(t, crossed, offset, scale);
    if (approaching) r.approaching = 1;
    if (crossed) {
      r.crossed = 1;
      if (offset < r.earliest) r.earliest = offset;
    }
  }
  return r;
}

// -- the position correction --------------------------------------------------------------

namespace {

struct placed {
  Extended x, y, angle;  // the point in the world
  Extended body_angle;
  vect2 arm;             // the point's offset turned into the world
  int32_t index;         // the state record's index; -1 the ground
  bool free;
};

// The cosine and sine of a body's angle in Extended arithmetic, which for an angle past a
// quarter turn cost a multiple-precision reduction each. A position pass places a body's
// points at each of its joints, a few placements apart (a chain's link at the pin before
// it and at the pin after it), so the values of recent angles are kept in a small table,
// each found by its bits: the same bits give the same values.
struct turn {
  Extended c, s;
};
turn turn_of(const Extended& angle) {
  struct kept_turn {
    unsigned char bits[10];
    bool set;
    turn t;
  };
  constexpr int kKeptBits = 6;
  thread_local kept_turn kept[1 << kKeptBits] = {};
  uint64_t significand;
  uint16_t top;
  std::memcpy(&significand, &angle, sizeof significand);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&angle);
  std::memcpy(&top, bytes + sizeof significand, sizeof top);
  const uint64_t mixed = (significand ^ (significand >> 29) ^ top) * 0x9e3779b97f4a7c15ULL;
  kept_turn& k = kept[mixed >> (64 - kKeptBits)];
  if (!k.set || std::memcmp(k.bits, &angle, sizeof k.bits) != 0) {
    k.t = turn{std::cos(angle), std::sin(angle)};
    std::memcpy(k.bits, &angle, sizeof k.bits);
    k.set = true;
  }
  return k.t;
}

placed place_point(point* p, const Extended* buffer) {
  placed r{0, 0, 0, 0, {}, -1, false};
  if (!p) return r;
  const pose q = compound_offset(*p);
  body* b = p->on;
  if (!b || b->id == 0) {
    r.x = q.x;
    r.y = q.y;
    r.angle = q.angle;
    return r;
  }
  body& root = b->root_or_self();
  const Extended* s = buffer + size_t(root.index) * 6;
  const turn t = turn_of(s[2]);
  const Extended c = t.c, sn = t.s;
  r.arm = vect2{c * q.x - sn * q.y, sn * q.x + c * q.y};
  r.x = s[0] + r.arm.x;
  r.y = s[1] + r.arm.y;
  r.body_angle = s[2];
  r.angle = s[2] + q.angle;
  r.index = root.index;
  r.free = root.mode == motion_free;
  return r;
}

Extended term_target_of(force_element& e, int32_t k) {
  return k < e.term_count ? term_target(*e.terms[k]) : 0;
}

Extended larger_radius(force_element& e) {
  body *a, *b;
  pair_bodies(e, 0, a, b);
  return real_max(a->radius(), b->radius());
}

// The violation of component c with the two points placed.
Extended violation_at(force_element& e, const placed& A, const placed& B, int32_t c,
                      Extended& measure) {
  const Extended dx = B.x - A.x, dy = B.y - A.y;
  Extended v = 0;
  if (e.kind >= 5 && e.kind <= 8) {
    const Extended phi = A.body_angle + evaluate(e.reference_angle);
    const Extended fx = std::cos(phi), fy = std::sin(phi);
    if (c == 0) v = fx * dx + fy * dy;
    else if (c == 1) v = -fy * dx + fx * dy;
    else v = (B.angle - A.angle - term_target_of(e, 1)) * larger_radius(e);
    measure = v;
  } else if (e.kind >= 10 && e.kind <= 13) {
    const Extended V = term_target_of(e, 0), X = dx * dx + dy * dy;
    v = X - V * V;
    measure = std::sqrt(X) - std::fabs(V);
    if ((e.kind == 10 && v < 0) || (e.kind == 11 && v > 0)) v = measure = 0;
  } else if (e.kind >= 15 && e.kind <= 22) {
    if (c == 0) v = dx;
    else if (c == 1) v = dy;
    else if (e.kind != 17 && e.kind != 22) v = (B.angle - A.angle - term_target_of(e, 0)) * larger_radius(e);
    measure = v;
  }
  return v;
}

// Whether the kind has a row for component c.
bool has_row_for(const force_element& e, int32_t c) {
  const bool none = e.kind == 1 || e.kind == 9 || e.kind == 14 || e.kind == 23 ||
                    (c == 2 && (e.kind == 17 || e.kind == 22)) || e.point_count < 2 ||
                    !((e.kind >= 5 && e.kind <= 8) || (e.kind >= 10 && e.kind <= 22));
  return !none;
}

// The row of component c with the two points placed (row cleared by the caller).
void row_at(force_element& e, const placed& A, const placed& B, int32_t* bodies, Extended* row,
            int32_t c) {
  bodies[0] = A.index;
  bodies[1] = B.index;
  // perp(x, y) = (-y, x): the change of a turned offset per unit angle.
  const vect2 pa{-A.arm.y, A.arm.x}, pb{-B.arm.y, B.arm.x};
  const Extended dx = B.x - A.x, dy = B.y - A.y;
  // Each row is the exact derivative of the violation above, so that one linearised step
  // removes a small violation.
  if (e.kind >= 5 && e.kind <= 8 && c != 2) {
    const Extended phi = A.body_angle + evaluate(e.reference_angle);
    const Extended fx = std::cos(phi), fy = std::sin(phi);
    const vect2 g = c == 0 ? vect2{fx, fy} : vect2{-fy, fx};
    const vect2 dg = c == 0 ? vect2{-fy, fx} : vect2{-fx, -fy};
    row[0] = -g.x;
    row[1] = -g.y;
    row[2] = dg.x * dx + dg.y * dy - (g.x * pa.x + g.y * pa.y);
    row[3] = g.x;
    row[4] = g.y;
    row[5] = g.x * pb.x + g.y * pb.y;
  } else if (c == 2) {
    const Extended r = larger_radius(e);
    row[2] = -r;
    row[5] = r;
  } else if (e.kind >= 10 && e.kind <= 13) {
    const Extended ux = -dx, uy = -dy;  // A - B
    row[0] = 2 * ux;
    row[1] = 2 * uy;
    row[2] = 2 * (ux * pa.x + uy * pa.y);
    row[3] = -2 * ux;
    row[4] = -2 * uy;
    row[5] = -2 * (ux * pb.x + uy * pb.y);
  } else {
    const vect2 g = c == 0 ? vect2{1, 0} : vect2{0, 1};
    row[0] = -g.x;
    row[1] = -g.y;
    row[2] = -(g.x * pa.x + g.y * pa.y);
    row[3] = g.x;
    row[4] = g.y;
    row[5] = g.x * pb.x + g.y * pb.y;
  }
  if (!A.free) row[0] = row[1] = row[2] = 0;
  if (!B.free) row[3] = row[4] = row[5] = 0;
}

}  // namespace

Extended constraint_violation(force_element& e, const Extended* buffer, int32_t c, Extended& measure) {
  measure = 0;
  if (e.point_count < 2) return 0;
  const placed A = place_point(e.points[0], buffer), B = place_point(e.points[1], buffer);
  return violation_at(e, A, B, c, measure);
}

int32_t constraint_row(force_element& e, const Extended* buffer, int32_t* bodies,
                       Extended* row, int32_t c) {
  for (int k = 0; k < 6; ++k) row[k] = 0;
  if (!has_row_for(e, c)) return 0;
  const placed A = place_point(e.points[0], buffer), B = place_point(e.points[1], buffer);
  row_at(e, A, B, bodies, row, c);
  return 1;
}

Extended constraint_violation_and_row(force_element& e, const Extended* buffer, int32_t c,
                                      Extended& measure, int32_t* bodies, Extended* row,
                                      int32_t& has_row) {
  measure = 0;
  for (int k = 0; k < 6; ++k) row[k] = 0;
  has_row = has_row_for(e, c) ? 1 : 0;
  if (e.point_count < 2) return 0;
  const placed A = place_point(e.points[0], buffer), B = place_point(e.points[1], buffer);
  if (has_row) row_at(e, A, B, bodies, row, c);
  return violation_at(e, A, B, c, measure);
}

}  // namespace eng
