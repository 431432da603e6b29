// Plane geometry of the engine: vectors, polygon mass properties, the split of a simple
// outline into convex pieces, and the side, crossing and containment tests that shapes
// and collision detection build on. Outlines are counter-clockwise; the outward normal of
// an edge A->C is (u.y, -u.x) with u the unit vector from A to C.
#pragma once

#include <cstdint>

#include "engine/call_frame.h"
#include "engine/ext80.h"
#include "engine/pose.h"

namespace eng {

// x, y, then a third component (an angle for a pose, a torque or angular term otherwise).
struct vect3 {
  Extended x = 0;
  Extended y = 0;
  Extended z = 0;
};

struct bound_box {
  Extended xmax, xmin, ymax, ymin;
};

constexpr vect2 kZeroVect2{};
constexpr vect3 kZeroPose{};
constexpr Extended kSixZeros[6] = {0, 0, 0, 0, 0, 0};
// Folding any point into the empty box gives that point's box.
constexpr bound_box kEmptyBox{kMinusInfinity, kPlusInfinity, kMinusInfinity, kPlusInfinity};

// Results may be written over an input: every helper reads its inputs before writing.
inline void vect2_add(vect2& out, const vect2& a, const vect2& b) {
  out = vect2{a.x + b.x, a.y + b.y};
}
inline void vect2_sub(vect2& out, const vect2& a, const vect2& b) {
  out = vect2{a.x - b.x, a.y - b.y};
}
inline void vect2_scale(vect2& out, Extended s, const vect2& a) { out = vect2{s * a.x, s * a.y}; }
inline Extended vect2_dot(const vect2& a, const vect2& b) { return a.x * b.x + a.y * b.y; }
inline Extended vect2_cross(const vect2& a, const vect2& b) { return a.x * b.y - a.y * b.x; }
inline Extended vect2_norm2(const vect2& a) { return a.x * a.x + a.y * a.y; }
inline void vect2_perp(vect2& out, const vect2& a) { out = vect2{-a.y, a.x}; }
inline void vect2_negate(vect2& a) { a = vect2{-a.x, -a.y}; }
inline bool vect2_equal(const vect2& a, const vect2& b) { return a.x == b.x && a.y == b.y; }
// The scalar s taken as a normal vector, crossed with the vector.
inline void vect2_turn(Extended s, vect2& a) { a = vect2{-s * a.y, s * a.x}; }
inline void vect3_turn(Extended s, vect3& a) { a = vect3{-s * a.y, s * a.x, 0}; }
inline void vect3_scale(vect3& out, Extended s, const vect3& a) {
  out = vect3{s * a.x, s * a.y, s * a.z};
}
// On equal values (and whenever a comparison fails) the second argument is the answer.
inline Extended real_max(Extended a, Extended b) { return a > b ? a : b; }
inline Extended real_min(Extended a, Extended b) { return a < b ? a : b; }

// Unit length; a zero vector, or one too short to invert safely, becomes (1, 0).
inline void vect2_normalize(vect2& a) {
  const Extended length = safe_sqrt(vect2_norm2(a));
  const Extended inverse = 1 / length;
  if (length == 0 || !(inverse < 1e200L)) {
    a = vect2{1, 0};
    return;
  }
  vect2_scale(a, inverse, a);
}

void lower_case(char* text);
// A decimal digit or one of + - . e f i n (case-insensitive): the characters of a number.
bool is_number_char(char c);

// Area, centre of mass and polar second moment about the centre of mass of a polygon.
// Area and moment come back positive in either orientation. Answers 0, or 2010 when the
// outline is degenerate (fewer than three points, a point repeated next or next-but-one,
// two non-adjacent edges meeting, zero area): then the values are those of the disc about
// the vertex average that reaches the farthest point. A count of 0 or less gives zeros.
constexpr int32_t kDegeneratePolygon = 2010;
int32_t polygon_area_cofm(const vect2* points, int32_t count, Extended* area, Extended* moment,
                          vect2* cofm);

// Receives one convex piece: count entries, each a vertex index in outline order; an entry
// stored as ~k means the edge from vertex k to the next entry is a diagonal of the polygon,
// not part of its outline. The entries are only valid during the call.
using piece_callback = int32_t (*)(void* context, int32_t count, const int16_t* entries);

constexpr int32_t kNoEar = 10;
// Splits a simple polygon into convex pieces and hands each to the callback. A clockwise
// outline is reversed in place first, and the entries index the reversed array. Answers 0,
// kNoEar when no ear is found in either orientation (also for fewer than three points),
// 2010 when the work space cannot be had (or the count exceeds 16-bit indexes), or the
// first nonzero answer of the callback. A progress abort passes through.
int32_t triangulate_polygon(vect2* points, int32_t count, void* context, piece_callback callback);

// 1 when the point is inside or on the outline; vertex_at(k) gives vertex k, 0 <= k < count.
template <class VertexAt>
int point_in_polygon(const vect2& p, int32_t count, VertexAt vertex_at);
int point_in_triangle(const vect2& p, const vect2& a, const vect2& b, const vect2& c);

struct segment {
  const vect2* start;
  const vect2* end;
};

// 1 when the closed segments share a point, written to meet (untouched otherwise).
int segments_intersect(const segment& a, const segment& b, vect2* meet);
// 1 left of the line start + t*direction, -1 right; for a collinear point -1 behind the
// start, 1 beyond start + direction, 0 on the segment.
int turn_test(const vect2& start, const vect2& direction, const vect2& point);
// 1 when q lies on the closed left (inner) side of the directed edge; 0 for a null edge.
int point_left_of_edge(const segment& edge, const vect2& q);

// The side test of point_left_of_edge with the edge's own case (null, level, upright or
// oblique, and an oblique edge's quadrants) decided once, for an edge tested against many
// points: left(q) answers as point_left_of_edge(edge, q) does.
class edge_side {
 public:
  // The edge's ends are read where they are (no copy), so they must outlive the test.
  explicit edge_side(const segment& edge) : p0_(*edge.start), p1_(*edge.end) {
    if (vect2_equal(p0_, p1_)) {
      form_ = null_edge;
    } else if (p0_.y == p1_.y) {
      form_ = level;
      forward_ = p1_.x > p0_.x;
    } else if (p0_.x == p1_.x) {
      form_ = upright;
      forward_ = p1_.y > p0_.y;
    } else {
      form_ = oblique;
      // The open quadrant of an endpoint that faces the left normal is wholly inside, the
      // opposite one wholly outside. Left quadrant direction signs: up-right edge -> up-left,
      // up-left -> down-left, down-left -> down-right, down-right -> up-right.
      left_x_ = !(p1_.y > p0_.y);  // the inner quadrant lies towards +x
      left_y_ = p1_.x > p0_.x;     // and towards +y
    }
  }
  int left(const vect2& q) const {
    switch (form_) {
      case null_edge:
        return 0;
      case level:  // one comparison, no rounding (an endpoint is on the line)
        return forward_ ? (q.y >= p0_.y) : (q.y <= p0_.y);
      case upright:
        return forward_ ? (q.x <= p0_.x) : (q.x >= p0_.x);
      default:
        break;
    }
    // An end itself is inside; so is a point in an inner quadrant, which is never an end.
    if (in_quadrant(q, p0_, left_x_, left_y_) || in_quadrant(q, p1_, left_x_, left_y_)) return 1;
    if (vect2_equal(q, p0_) || vect2_equal(q, p1_)) return 1;
    if (in_quadrant(q, p0_, !left_x_, !left_y_) || in_quadrant(q, p1_, !left_x_, !left_y_))
      return 0;
    vect2 d, w;
    vect2_sub(d, p1_, p0_);
    vect2_sub(w, q, p0_);
    return vect2_cross(d, w) >= 0 ? 1 : 0;
  }

 private:
  enum form_code : uint8_t { null_edge, level, upright, oblique };
  static bool in_quadrant(const vect2& q, const vect2& v, bool plus_x, bool plus_y) {
    const bool x_ok = plus_x ? q.x > v.x : q.x < v.x;
    const bool y_ok = plus_y ? q.y > v.y : q.y < v.y;
    return x_ok && y_ok;
  }
  const vect2& p0_;
  const vect2& p1_;
  form_code form_ = null_edge;
  bool forward_ = false;
  bool left_x_ = false, left_y_ = false;
};
int box_overlap(const bound_box& a, const bound_box& b);
// 0 the circle misses the edge's line or the segment; 3 the centre projects onto the segment
// from its outer (right) side; 1 the start lies in the circle; 2 the end does.
int circle_segment_test(const segment& edge, Extended radius, const vect2& centre);

// -- template definition --------------------------------------------------------------

namespace detail {
inline int compare(Extended a, Extended b) { return a < b ? -1 : (a > b ? 1 : 0); }
}  // namespace detail

// Counts crossings of the ray from p towards +x in half steps; inside when the sum is 2 mod 4.
template <class VertexAt>
int point_in_polygon(const vect2& p, int32_t count, VertexAt vertex_at) {
  if (count <= 0) return 0;
  int sum = 0;
  const vect2* a = vertex_at(count - 1);
  for (int32_t i = 0; i < count; ++i) {
    const vect2* b = vertex_at(i);
    const int ax = detail::compare(a->x, p.x), ay = detail::compare(a->y, p.y);
    const int bx = detail::compare(b->x, p.x), by = detail::compare(b->y, p.y);
    if ((ax == 0 && ay == 0) || (bx == 0 && by == 0)) return 1;
    if (ay == 0 && by == 0 && ax * bx < 0) return 1;
    if (ax == 0 && bx == 0 && ay * by < 0) return 1;
    if (ay * by < 0) {
      if (ax >= 0 && bx >= 0) {
        sum += 2;  // crosses the ray (one end may be straight above or below p)
      } else if (ax * bx < 0) {
        // Diagonally opposite quadrants: the side of p decides.
        const Extended k = (a->x - p.x) * (b->y - p.y) - (b->x - p.x) * (a->y - p.y);
        if (k == 0) return 1;
        if (ay < 0 ? k > 0 : k < 0) sum += 2;
      }
    } else if (by == 0 && bx > 0 && ay != 0) {
      sum += ay < 0 ? 1 : -1;  // arrives on the ray
    } else if (ay == 0 && ax > 0 && by != 0) {
      sum += by > 0 ? 1 : -1;  // leaves the ray
    }
    a = b;
  }
  return (sum & 3) == 2 ? 1 : 0;
}

}  // namespace eng
