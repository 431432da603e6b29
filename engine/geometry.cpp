/*
 * Computes a polygon's area, centre of mass and polar moment, answers side, crossing and overlap
 * tests, and has two small text helpers. The mass properties go through one template,
 * area_cofm_of, which reads vertices through a callable, so polygon_area_cofm can feed it a vect2
 * array and the exported area_cofm a packed byte image. Outlines that repeat a point, cross
 * themselves or sum to zero area end in disc_fallback. The crossing check rests on
 * segments_intersect, which combines four turn_test answers. No state is kept between calls.
 */
#include "engine/geometry.h"

#include <cctype>
#include <numbers>

#include "engine/engine.h"
#include "engine/call_frame.h"

namespace eng {

void lower_case(char* text) {
  if (text == nullptr) return;
  // The cast to unsigned char is needed because tolower is undefined for negative char values
  // other than EOF.
  for (; *text != '\0'; ++text) {
    *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
  }
}

bool is_number_char(char c) {
  const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (l >= '0' && l <= '9') return true;
  switch (l) {
    case '+': case '-': case '.': case 'e': case 'f': case 'i': case 'n':
      return true;
    default:
      return false;
  }
}

// ---- area, centre of mass and moment -------------------------------------------------

namespace {

constexpr Extended kHalf = 0.5L;
constexpr Extended kThird = 1.0L / 3.0L;
constexpr Extended kPi = std::numbers::pi_v<long double>;

// The disc about the vertex average that reaches the farthest vertex.
template <class PointAt>
int32_t disc_fallback(PointAt point_at, int32_t n, Extended* area, Extended* moment,
                      vect2* cofm) {
  // For the two points (0,0) and (4,0) the centre is (2,0) and the radius 2, giving area 4*pi and
  // moment 8*pi. A repeated point counts each time in the average.
  vect2 centre;
  for (int32_t i = 0; i < n; ++i) vect2_add(centre, centre, point_at(i));
  vect2_scale(centre, 1 / static_cast<Extended>(n), centre);
  Extended radius = 0;
  for (int32_t i = 0; i < n; ++i) {
    vect2 d;
    vect2_sub(d, point_at(i), centre);
    // real_max answers its second argument when the comparison fails, so a NaN distance leaves the
    // radius as it was.
    radius = real_max(safe_sqrt(vect2_norm2(d)), radius);
  }
  *area = radius * radius * kPi;
  *moment = *area * radius * radius * kHalf;
  *cofm = centre;
  return kDegeneratePolygon;
}

template <class PointAt>
int32_t area_cofm_of(PointAt point_at, int32_t n, Extended* area, Extended* moment,
                     vect2* cofm) {
  // Must come before the fallback, which divides by n.
  if (n <= 0) {
    *area = 0;
    *moment = 0;
    *cofm = vect2{};
    return kDegeneratePolygon;
  }
  // Repeated points, next or next-but-one (one or two points always repeat).
  for (int32_t i = 0; i < n; ++i) {
    const vect2 p = point_at(i);
    if (vect2_equal(p, point_at((i + 1) % n)) || vect2_equal(p, point_at((i + 2) % n))) {
      return disc_fallback(point_at, n, area, moment, cofm);
    }
  }
  // Non-adjacent edges that meet.
  const int32_t last = n - 1;
  for (int32_t i = 0; i + 2 < n; ++i) {
    const vect2 a0 = point_at(i), a1 = point_at(i + 1);
    for (int32_t j = i + 2; j <= last; ++j) {
      // The last edge ends at vertex 0, where edge 0 starts; without this skip every outline would
      // count as crossing itself. Starting j at i + 2 does the same for consecutive edges.
      if (i == 0 && j == last) continue;
      const vect2 b0 = point_at(j), b1 = point_at((j + 1) % n);
      vect2 meet;
      if (segments_intersect(segment{&a0, &a1}, segment{&b0, &b1}, &meet)) {
        return disc_fallback(point_at, n, area, moment, cofm);
      }
    }
  }
  // A fan of triangles from the last point.
  const vect2 pl = point_at(last);
  Extended sum_area = 0;
  vect2 sum_centroid;
  for (int32_t i = 0; i + 2 < n; ++i) {
    const vect2 pi = point_at(i), pn = point_at(i + 1);
    vect2 a, b, c;
    vect2_sub(a, pi, pl);
    vect2_sub(b, pn, pi);
    // Signed: positive for a counter-clockwise triangle, so on a concave outline the parts outside
    // cancel. The unit square (0,0), (1,0), (1,1), (0,1) gives two triangles of 0.5.
    const Extended ai = vect2_cross(a, b) * kHalf;
    sum_area += ai;
    vect2_add(c, pl, pi);
    vect2_add(c, c, pn);
    vect2_scale(c, kThird, c);
    vect2_scale(c, ai, c);
    vect2_add(sum_centroid, sum_centroid, c);
  }
  if (sum_area == 0) {
    return disc_fallback(point_at, n, area, moment, cofm);
  }
  vect2 centre;
  // Dividing by the signed sum cancels the sign in the weighted centroids, so a clockwise outline
  // gets the same centre.
  vect2_scale(centre, 1 / sum_area, sum_centroid);
  // Each triangle's polar moment about its own centroid, moved to the centre of mass.
  Extended sum_moment = 0;
  for (int32_t i = 0; i + 2 < n; ++i) {
    const vect2 pi = point_at(i), pn = point_at(i + 1);
    vect2 a, b, c, d;
    vect2_sub(a, pi, pl);
    vect2_sub(b, pn, pi);
    const Extended cr = vect2_cross(a, b);
    const Extended ai = cr * kHalf;
    vect2_add(c, pl, pi);
    vect2_add(c, c, pn);
    vect2_scale(c, kThird, c);
    vect2_sub(d, c, centre);
    // The first term is the triangle's own moment from two of its edges, the second the
    // parallel-axis shift. Each triangle of the unit square adds 1/18 + 1/36, for a total of 1/6.
    // Clockwise outlines sum to a negative value, hence the sign change below.
    sum_moment += (vect2_norm2(a) + vect2_norm2(b) + vect2_dot(a, b)) * cr / 36 +
                  vect2_norm2(d) * ai;
  }
  *area = sum_area > 0 ? sum_area : -sum_area;
  *moment = sum_moment > 0 ? sum_moment : -sum_moment;
  *cofm = centre;
  return 0;
}

}  // namespace

int32_t polygon_area_cofm(const vect2* points, int32_t count, Extended* area, Extended* moment,
                          vect2* cofm) {
  Extended a = 0, m = 0;
  vect2 c;
  // A null array is treated as empty: zeros come back with kDegeneratePolygon.
  if (points == nullptr) count = 0;
  const int32_t code = area_cofm_of([points](int32_t i) { return points[i]; }, count, &a, &m, &c);
  if (area != nullptr) *area = a;
  if (moment != nullptr) *moment = m;
  if (cofm != nullptr) *cofm = c;
  return code;
}

// ---- predicates ------------------------------------------------------------------------

int point_in_triangle(const vect2& p, const vect2& a, const vect2& b, const vect2& c) {
  const vect2* corners[3] = {&a, &b, &c};
  return point_in_polygon(p, 3, [&corners](int32_t k) { return corners[k]; });
}

int turn_test(const vect2& start, const vect2& d, const vect2& r) {
  vect2 e;
  vect2_sub(e, r, start);
  const Extended left = d.x * e.y, right = d.y * e.x;
  if (left > right) return 1;
  if (left < right) return -1;
  // Only collinear points get this far. With start (0,0) and d (4,0), the point (-1,0) gives -1,
  // (5,0) gives 1 and (4,0) gives 0.
  if (d.x * e.x < 0 || d.y * e.y < 0) return -1;
  if (vect2_norm2(e) > vect2_norm2(d)) return 1;
  return 0;
}

int segments_intersect(const segment& a, const segment& b, vect2* meet) {
  const vect2& a0 = *a.start;
  const vect2& a1 = *a.end;
  const vect2& b0 = *b.start;
  const vect2& b1 = *b.end;
  // Strict comparisons, so boxes that merely touch go on to the exact tests.
  if (real_max(a0.x, a1.x) < real_min(b0.x, b1.x) || real_max(b0.x, b1.x) < real_min(a0.x, a1.x) ||
      real_max(a0.y, a1.y) < real_min(b0.y, b1.y) || real_max(b0.y, b1.y) < real_min(a0.y, a1.y)) {
    return 0;
  }
  vect2 da, db;
  vect2_sub(da, a1, a0);
  vect2_sub(db, b1, b0);
  const int s1 = turn_test(a0, da, b0), s2 = turn_test(a0, da, b1);
  const int s3 = turn_test(b0, db, a0), s4 = turn_test(b0, db, a1);
  // A positive product means both ends of one segment lie on the same side of the other, or beyond
  // the same end when collinear.
  if (s1 * s2 > 0 || s3 * s4 > 0) return 0;
  if (s1 != 0 && s2 != 0 && s3 != 0 && s4 != 0) {
    const Extended den = da.x * db.y - db.x * da.y;
    const Extended num = (a0.y - b0.y) * db.x - (a0.x - b0.x) * db.y;
    // t is the fraction along a. For a from (0,0) to (4,0) and b from (1,-1) to (1,3), num is 4
    // and den 16, so t is 0.25 and they meet at (1,0).
    Extended t = den == 0 ? 0 : num / den;
    // Written as a negation so that a NaN also becomes 0; the two clamps keep the meeting point on
    // a despite rounding.
    if (!(t >= 0)) t = 0;
    if (t > 1) t = 1;
    vect2 step;
    vect2_scale(step, t, da);
    vect2_add(*meet, a0, step);
    return 1;
  }
  // At least one turn was 0 here, so touched[0] is set. With several touching ends the first two
  // are averaged: (0,0)-(4,0) and (2,0)-(6,0) overlap from 2 to 4 and give (3,0).
  const vect2* touched[4] = {};
  int count = 0;
  if (s1 == 0) touched[count++] = &b0;
  if (s2 == 0) touched[count++] = &b1;
  if (s3 == 0) touched[count++] = &a0;
  if (s4 == 0) touched[count++] = &a1;
  if (count == 1) {
    *meet = *touched[0];
  } else {
    vect2 mid;
    vect2_add(mid, *touched[0], *touched[1]);
    vect2_scale(*meet, kHalf, mid);
  }
  return 1;
}

int point_left_of_edge(const segment& edge, const vect2& q) { return edge_side(edge).left(q); }

int box_overlap(const bound_box& a, const bound_box& b) {
  return (a.xmax >= b.xmin && b.xmax >= a.xmin && b.ymin <= a.ymax && b.ymax >= a.ymin) ? 1 : 0;
}

int circle_segment_test(const segment& edge, Extended r, const vect2& c) {
  const vect2& p0 = *edge.start;
  const vect2& p1 = *edge.end;
  vect2 e, w, w1;
  vect2_sub(e, p1, p0);
  vect2_sub(w, c, p0);
  vect2_sub(w1, c, p1);
  const Extended k = vect2_cross(e, w);
  // k / |e| is the centre's distance from the line; comparing squares avoids the root and the
  // division.
  if (k * k > r * r * vect2_norm2(e)) return 0;
  // For the edge (0,0)-(4,0) and radius 2, the centre (2,-1) gives k = -4 and answers 3. The
  // centre (2,1) on the inner side falls through and answers 0, as neither end is within the
  // radius. When both ends are, the start wins.
  if (vect2_dot(e, w) >= 0 && vect2_dot(e, w1) <= 0 && k < 0) return 3;
  if (vect2_norm2(w) <= r * r) return 1;
  if (vect2_norm2(w1) <= r * r) return 2;
  return 0;
}

}  // namespace eng

// Works without init_engine: it touches no engine-wide state.
extern "C" SK_ENGINE_API int32_t area_cofm(const uint8_t* points, int32_t count,
                                           long double* area, long double* moment,
                                           uint8_t cofm[20]) {
  using namespace eng;
  Extended a = 0, m = 0;
  vect2 c;
  // Set beforehand so that an exception, which must not leave this C entry point, still answers
  // kDegeneratePolygon, with zeroed results.
  int32_t code = kDegeneratePolygon;
  try {
    if (points == nullptr) count = 0;
    auto point_at = [points](int32_t i) {
      // Each point is two consecutive extended images, x then y. Widening the index first keeps
      // the offset from overflowing 32 bits.
      const uint8_t* p = points + static_cast<int64_t>(i) * 2 * kExtendedImage;
      return vect2{load_ext(p), load_ext(p + kExtendedImage)};
    };
    code = area_cofm_of(point_at, count, &a, &m, &c);
  } catch (...) {
    a = m = 0;
    c = vect2{};
  }
  if (area != nullptr) *area = a;
  if (moment != nullptr) *moment = m;
  if (cofm != nullptr) {
    store_ext(cofm, c.x);
    store_ext(cofm + kExtendedImage, c.y);
  }
  return code;
}
