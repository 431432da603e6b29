/*
 * Checks plane geometry against answers known in advance: area and centre of mass of a polygon,
 * vector helpers, point, edge, circle and box predicates, and the split of an outline into convex
 * pieces. Most tests walk a table of inputs with expected results. The area tests pack points into
 * a byte image, call the C-style entry point and compare with shoelace sums or with a disc. The
 * split tests gather pieces through a callback, then verify them against the point array as the
 * split left it, since that call may reverse the points in place.
 */
#include "engine/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "engine/engine.h"
#include "engine/ext80.h"

namespace {

using eng::Extended;
using eng::vect2;

constexpr Extended kPi = std::numbers::pi_v<long double>;

::testing::AssertionResult near_rel(Extended got, Extended want, Extended rel = 1e-15L) {
  const Extended scale = std::fabs(want) > 1 ? std::fabs(want) : 1;
  if (std::fabs(got - want) <= rel * scale) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << static_cast<double>(got) << " want " << static_cast<double>(want)
         << " diff " << static_cast<double>(got - want);
}

// Closed forms for a polygon about its centre of mass (shoelace sums).
struct closed_form {
  Extended area, cx, cy, moment;
};
// Sums run about the origin and are then shifted to the centre. For the unit square, ixx + iyy is
// 2/3 and the shift takes off 1 * (0.25 + 0.25), leaving 1/6. The outline must not cross itself
// and must have non-zero area, because the centre is divided by it.
closed_form exact_of(const std::vector<vect2>& p) {
  Extended a = 0, cx = 0, cy = 0, ixx = 0, iyy = 0;
  const size_t n = p.size();
  for (size_t i = 0; i < n; ++i) {
    const vect2& u = p[i];
    const vect2& v = p[(i + 1) % n];
    const Extended c = u.x * v.y - v.x * u.y;
    // A clockwise outline makes each sum negative. The sign cancels when cx and cy are divided by
    // a, which is why a stays signed until the return, where area and moment lose their sign.
    a += c / 2;
    cx += (u.x + v.x) * c / 6;
    cy += (u.y + v.y) * c / 6;
    ixx += (u.y * u.y + u.y * v.y + v.y * v.y) * c / 12;
    iyy += (u.x * u.x + u.x * v.x + v.x * v.x) * c / 12;
  }
  cx /= a;
  cy /= a;
  const Extended polar = ixx + iyy - a * (cx * cx + cy * cy);
  return {std::fabs(a), cx, cy, std::fabs(polar)};
}

// Each point takes 20 bytes, x in the first ten and y in the next ten, with no padding. An array
// of vect2 can't be passed directly, since a compiler may pad an extended number to 12 or 16
// bytes.
std::vector<uint8_t> to_image(const std::vector<vect2>& p) {
  std::vector<uint8_t> bytes(p.size() * 20);
  for (size_t i = 0; i < p.size(); ++i) {
    eng::store_ext(&bytes[i * 20], p[i].x);
    eng::store_ext(&bytes[i * 20 + 10], p[i].y);
  }
  return bytes;
}

struct exported_result {
  int32_t code;
  Extended area, moment, cx, cy;
};
// The centre comes back as two packed ten-byte numbers, so it is decoded after the call, while
// area and moment are written straight into the result.
exported_result call_exported(const std::vector<vect2>& p) {
  const std::vector<uint8_t> bytes = to_image(p);
  exported_result r{};
  uint8_t cofm[20];
  r.code = area_cofm(bytes.data(), static_cast<int32_t>(p.size()), &r.area, &r.moment, cofm);
  r.cx = eng::load_ext(cofm);
  r.cy = eng::load_ext(cofm + 10);
  return r;
}

TEST(AreaCofm, UnitSquareInBothOrientationsIsExact) {
  const std::vector<vect2> ccw = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const std::vector<vect2> cw = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (const auto& square : {ccw, cw}) {
    const exported_result r = call_exported(square);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.area, 1.0L);
    // The L suffixes matter: this is an exact comparison, and a sixth rounded to double would
    // differ from one rounded to extended precision.
    EXPECT_EQ(r.moment, 1.0L / 6.0L);
    EXPECT_EQ(r.cx, 0.5L);
    EXPECT_EQ(r.cy, 0.5L);
  }
}

TEST(AreaCofm, ConvexAndConcaveMatchClosedForms) {
  const std::vector<std::vector<vect2>> shapes = {
      {{0, 0}, {4, 0}, {0, 3}},                                         // right triangle
      {{-2, -1}, {3, -1.5L}, {4, 2}, {1, 3.25L}, {-2.5L, 1}},           // convex pentagon
      {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}},                 // L shape
      {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}},                         // arrow notch
      {{10, 10}, {10, 12}, {13, 12}, {13, 10}},                         // clockwise, off origin
  };
  for (const auto& p : shapes) {
    const closed_form want = exact_of(p);
    const exported_result r = call_exported(p);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(near_rel(r.area, want.area));
    EXPECT_TRUE(near_rel(r.cx, want.cx));
    EXPECT_TRUE(near_rel(r.cy, want.cy));
    EXPECT_TRUE(near_rel(r.moment, want.moment));
  }
}

// Code 2010 reports that a disc replaced the polygon. Its centre is the mean of the vertices and
// its radius reaches the farthest one. For the four-point row with a repeated point the mean is
// (0.25, 0.25), and (1, 0) lies farthest, at the root of 0.75² + 0.25² = 0.625.
TEST(AreaCofm, DegenerateOutlinesTakeTheDisc) {
  struct row {
    const char* what;
    std::vector<vect2> points;
    vect2 centre;
    Extended radius;
  };
  const std::vector<row> rows = {
      {"one point", {{2, 3}}, {2, 3}, 0},
      {"two points", {{0, 0}, {2, 0}}, {1, 0}, 1},
      {"point 0 equals point 2", {{0, 0}, {1, 0}, {0, 0}, {0, 1}}, {0.25L, 0.25L},
       std::sqrt(0.625L)},
      {"bow tie", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, {1, 1}, std::sqrt(2.0L)},
      {"collinear, zero area", {{0, 0}, {1, 0}, {3, 0}}, {4.0L / 3, 0}, 5.0L / 3},
  };
  for (const row& r : rows) {
    const exported_result got = call_exported(r.points);
    EXPECT_EQ(got.code, 2010) << r.what;
    const Extended area = r.radius * r.radius * kPi;
    EXPECT_TRUE(near_rel(got.area, area)) << r.what;
    // The polar moment of a disc about its centre is area * r² / 2, so a single point, with radius
    // 0, must give zero for both values.
    EXPECT_TRUE(near_rel(got.moment, area * r.radius * r.radius / 2)) << r.what;
    EXPECT_TRUE(near_rel(got.cx, r.centre.x)) << r.what;
    EXPECT_TRUE(near_rel(got.cy, r.centre.y)) << r.what;
  }
}

TEST(AreaCofm, NoPointsGiveZerosAndNullOutputsAreSkipped) {
  for (int32_t count : {0, -5}) {
    // Outputs start with non-zero junk, so the zeros checked below prove that the call wrote them.
    Extended area = 7, moment = 7;
    uint8_t cofm[20];
    std::fill(cofm, cofm + 20, 0xAB);
    EXPECT_EQ(area_cofm(nullptr, count, &area, &moment, cofm), 2010);
    EXPECT_EQ(area, 0);
    EXPECT_EQ(moment, 0);
    EXPECT_EQ(eng::load_ext(cofm), 0);
    EXPECT_EQ(eng::load_ext(cofm + 10), 0);
  }
  const std::vector<uint8_t> square = to_image({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  EXPECT_EQ(area_cofm(square.data(), 4, nullptr, nullptr, nullptr), 0);
}

TEST(AreaCofm, TriangleIsNeverTestedForCrossing) {
  // A thin triangle: any crossing test on a triangle would see its edges touch.
  const std::vector<vect2> thin = {{0, 0}, {1e6L, 1}, {2e6L, 0}};
  const exported_result r = call_exported(thin);
  EXPECT_EQ(r.code, 0);
  // Base 2e6 and height 1 give an area of 1e6. The disc would give a far larger one, as its radius
  // is about 1e6.
  EXPECT_TRUE(near_rel(r.area, 1e6L));
}

TEST(Vect2, NormalizeAndTurn) {
  vect2 zero{0, 0};
  eng::vect2_normalize(zero);
  EXPECT_EQ(zero.x, 1);
  EXPECT_EQ(zero.y, 0);
  // The square of 1e-4000 is below the range of an 80-bit number, so a length taken from a plain
  // sum of squares would be zero here.
  vect2 tiny{1e-4000L, 0};
  eng::vect2_normalize(tiny);
  EXPECT_EQ(tiny.x, 1);
  vect2 v{3, 4};
  eng::vect2_normalize(v);
  EXPECT_TRUE(near_rel(v.x, 0.6L));
  EXPECT_TRUE(near_rel(v.y, 0.8L));
  vect2 w{1, 2};
  // The turn is a quarter circle counter-clockwise combined with scaling: (1, 2) becomes (-2, 1),
  // then times 3.
  eng::vect2_turn(3, w);
  EXPECT_EQ(w.x, -6);
  EXPECT_EQ(w.y, 3);
  vect2 s{1, 2};
  eng::vect2_sub(s, s, vect2{5, 5});  // output aliases an input
  EXPECT_EQ(s.x, -4);
  EXPECT_EQ(s.y, -3);
}

TEST(Text, NumberCharsAndLowerCase) {
  for (char c : std::string("0123456789+-.eEfFiInN")) EXPECT_TRUE(eng::is_number_char(c)) << c;
  for (char c : std::string("ax*/ ()")) EXPECT_FALSE(eng::is_number_char(c)) << c;
  char text[] = "Sin(X) + PI";
  eng::lower_case(text);
  EXPECT_STREQ(text, "sin(x) + pi");
}

// ---- predicates -----------------------------------------------------------------------

TEST(PointInPolygon, BoundaryCountsAsInside) {
  const std::vector<vect2> concave = {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}};
  // The predicate fetches vertices by index through this callable, which hands out pointers into
  // concave, so the vector has to stay alive and unresized during the calls.
  auto at = [&concave](int32_t k) { return &concave[k]; };
  struct row {
    vect2 p;
    int inside;
  };
  const row rows[] = {
      {{0, 0}, 1},    {{4, 4}, 1},   {{2, 1}, 1},    // vertices
      {{2, 0}, 1},    {{4, 2}, 1},   {{3, 2.5L}, 1},  // on edges (last on the slanted one)
      {{1, 1}, 1},    {{3, 0.5L}, 1},                // inside
      {{2, 2}, 0},    {{2, 3.5L}, 0}, {{5, 1}, 0},   // in the notch, outside
      {{-1, 0}, 0},   {{5, 0}, 0},   {{-1, 4}, 0},   // on the lines of edges, outside
      {{1, 4}, 0},    {{3, 1}, 1},                   // ray through the notch vertices
  };
  for (const row& r : rows) {
    EXPECT_EQ(eng::point_in_polygon(r.p, 5, at), r.inside)
        << static_cast<double>(r.p.x) << "," << static_cast<double>(r.p.y);
  }
}

TEST(SegmentsIntersect, CrossTouchAndMiss) {
  struct row {
    vect2 a0, a1, b0, b1;
    int hit;
    vect2 meet;
  };
  const row rows[] = {
      {{0, 0}, {2, 2}, {0, 2}, {2, 0}, 1, {1, 1}},          // proper crossing
      {{0, 0}, {2, 0}, {1, 0}, {1, 3}, 1, {1, 0}},          // T: b starts on a
      {{0, 0}, {2, 0}, {2, 0}, {3, 1}, 1, {2, 0}},          // shared end point
      {{0, 0}, {2, 0}, {1, 0}, {3, 0}, 1, {1.5L, 0}},       // collinear overlap: midpoint
      {{0, 0}, {2, 0}, {3, 0}, {4, 0}, 0, {}},              // collinear apart
      {{0, 0}, {2, 0}, {0, 1}, {2, 1}, 0, {}},              // parallel
      {{0, 0}, {2, 2}, {2, 1}, {3, 0}, 0, {}},              // boxes overlap, no meeting
  };
  for (const row& r : rows) {
    // The preset value shows that a miss leaves the output untouched. For the collinear overlap,
    // the shared stretch runs from x = 1 to 2, hence the expected 1.5.
    vect2 meet{-99, -99};
    EXPECT_EQ(eng::segments_intersect({&r.a0, &r.a1}, {&r.b0, &r.b1}, &meet), r.hit);
    if (r.hit) {
      EXPECT_TRUE(near_rel(meet.x, r.meet.x));
      EXPECT_TRUE(near_rel(meet.y, r.meet.y));
    } else {
      EXPECT_EQ(meet.x, -99);
    }
  }
}

// The edge is directed from p0 to p1 and the line through it counts as left, even beyond its ends.
// No tolerance applies: 1e-30 to the right already gives 0. For the edge to (2, 2) and the point
// (1.5, 1), the cross product is 2 * 1 - 2 * 1.5 = -1, so it is right, and reversing the edge
// flips the answer.
TEST(PointLeftOfEdge, ClosedInnerSide) {
  struct row {
    vect2 p0, p1, q;
    int left;
  };
  const row rows[] = {
      {{0, 0}, {0, 0}, {0, 0}, 0},        // null edge
      {{0, 0}, {2, 0}, {2, 0}, 1},        // an end point
      {{0, 0}, {2, 0}, {5, 0}, 1},        // on the line
      {{0, 0}, {2, 0}, {1, -1e-30L}, 0},  // right
      {{0, 0}, {0, 2}, {-1, 5}, 1},       // going up: left is -x
      {{0, 2}, {0, 0}, {-1, 5}, 0},       // going down
      {{2, 0}, {0, 0}, {1, -1}, 1},       // going left
      {{0, 0}, {2, 2}, {-1, 3}, 1},       // quadrant shortcut, up-right edge
      {{0, 0}, {2, 2}, {3, -1}, 0},
      {{0, 0}, {2, 2}, {1, 1}, 1},        // on the oblique line
      {{0, 0}, {2, 2}, {1.5L, 1}, 0},
      {{2, 2}, {0, 0}, {1.5L, 1}, 1},     // reversed edge
      {{0, 0}, {-2, 2}, {-2, 1}, 1},      // up-left edge, down-left quadrant of (-2,2)
      {{0, 0}, {2, -2}, {3, 0}, 1},       // down-right edge
  };
  for (const row& r : rows) {
    EXPECT_EQ(eng::point_left_of_edge({&r.p0, &r.p1}, r.q), r.left)
        << static_cast<double>(r.q.x) << "," << static_cast<double>(r.q.y);
  }
}

// Off the line, 1 means left and -1 right. On the line the same values tell position: -1 behind s,
// 1 beyond d, and 0 on the segment with d included.
TEST(TurnTest, SidesAndCollinearPositions) {
  const vect2 s{0, 0}, d{2, 0};
  EXPECT_EQ(eng::turn_test(s, d, {1, 1}), 1);
  EXPECT_EQ(eng::turn_test(s, d, {1, -1}), -1);
  EXPECT_EQ(eng::turn_test(s, d, {-1, 0}), -1);
  EXPECT_EQ(eng::turn_test(s, d, {3, 0}), 1);
  EXPECT_EQ(eng::turn_test(s, d, {1, 0}), 0);
  EXPECT_EQ(eng::turn_test(s, d, {2, 0}), 0);
}

// Codes 1 and 2 mean the circle reaches p0 or p1, as (-0.5, 0.5) does at a distance of about 0.71.
// Code 3 needs the centre on the right of the edge, so the same offset of 0.5 on the left yields
// 0.
TEST(CircleSegment, Classes) {
  const vect2 p0{0, 0}, p1{4, 0};
  struct row {
    vect2 c;
    Extended r;
    int code;
  };
  const row rows[] = {
      {{2, 3}, 1, 0},      // far from the line
      {{2, -0.5L}, 1, 3},  // outer side, projects onto the segment
      {{2, 0.5L}, 1, 0},   // inner side, away from both ends
      {{-0.5L, 0.5L}, 1, 1},
      {{4.5L, -0.5L}, 1, 2},
      {{6, 0}, 1, 0},      // on the line beyond the end
  };
  for (const row& r : rows) {
    EXPECT_EQ(eng::circle_segment_test({&p0, &p1}, r.r, r.c), r.code);
  }
}

TEST(BoxOverlap, ClosedIntervals) {
  // Each axis lists its upper bound before its lower one, x first, so this is the unit square.
  const eng::bound_box a{1, 0, 1, 0};
  EXPECT_EQ(eng::box_overlap(a, {2, 1, 1, 0}), 1);  // touching at x = 1
  EXPECT_EQ(eng::box_overlap(a, {2, 1.5L, 1, 0}), 0);
  EXPECT_EQ(eng::box_overlap(a, {1, 0, 3, 1}), 1);
  EXPECT_EQ(eng::box_overlap(a, eng::kEmptyBox), 0);
}

// ---- convex split ----------------------------------------------------------------------

struct collected {
  std::vector<std::vector<int16_t>> pieces;
  int32_t answer = 0;
};
int32_t collect(void* context, int32_t count, const int16_t* entries) {
  auto* c = static_cast<collected*>(context);
  // Entries are copied here, so the pieces can be examined once the split has returned.
  c->pieces.emplace_back(entries, entries + count);
  return c->answer;
}
// A marked entry holds the bitwise complement of its index, so -4 stands for vertex 3. Complement
// rather than negation lets vertex 0 be marked too, as -1.
int16_t vertex_of(int16_t e) { return e < 0 ? static_cast<int16_t>(~e) : e; }

// Every piece convex and counter-clockwise, pieces' areas sum to the polygon's, and an
// unmarked entry's edge is an outline edge.
void expect_sound_split(const std::vector<vect2>& pts, const collected& c) {
  const int32_t n = static_cast<int32_t>(pts.size());
  Extended total = 0;
  for (const auto& piece : c.pieces) {
    const size_t len = piece.size();
    ASSERT_GE(len, 3u);
    for (size_t i = 0; i < len; ++i) {
      const int16_t k = vertex_of(piece[i]);
      const int16_t next = vertex_of(piece[(i + 1) % len]);
      const int16_t prev = vertex_of(piece[(i + len - 1) % len]);
      vect2 e0, e1;
      eng::vect2_sub(e0, pts[k], pts[prev]);
      eng::vect2_sub(e1, pts[next], pts[k]);
      // Zero is accepted because a piece may keep a vertex in the middle of a straight side.
      EXPECT_GE(eng::vect2_cross(e0, e1), 0);
      EXPECT_EQ(piece[i] >= 0, next == (k + 1) % n);
      // Shoelace terms of a diagonal cancel, since the two pieces sharing it walk it in opposite
      // directions. What remains is the area of the outline, so gaps or overlaps show up in the
      // total.
      total += eng::vect2_cross(pts[k], pts[next]) / 2;
    }
  }
  EXPECT_TRUE(near_rel(total, exact_of(pts).area, 1e-12L));
}

TEST(Triangulate, ClockwiseQuadrilateralIsReversedIntoOnePiece) {
  std::vector<vect2> pts = {{0, 0}, {0, 2}, {3, 2}, {3, 0}};
  // Taken before the call, which overwrites pts.
  const std::vector<vect2> reversed(pts.rbegin(), pts.rend());
  collected c;
  EXPECT_EQ(eng::triangulate_polygon(pts.data(), 4, &c, collect), 0);
  for (size_t i = 0; i < pts.size(); ++i) EXPECT_TRUE(eng::vect2_equal(pts[i], reversed[i]));
  ASSERT_EQ(c.pieces.size(), 1u);
  // Entries refer to the reversed order, and none is marked because all four sides belong to the
  // outline.
  EXPECT_EQ(c.pieces[0], (std::vector<int16_t>{0, 1, 2, 3}));
}

TEST(Triangulate, ConcaveOutlinesGiveSoundPieces) {
  // L shape (two pieces at least), and star-like outlines with 20 and 24 vertices: the
  // second is above the fixed work space.
  std::vector<std::vector<vect2>> shapes = {{{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}}};
  for (int n : {20, 24}) {
    std::vector<vect2> star;
    for (int i = 0; i < n; ++i) {
      // Alternating radii make each inner vertex reflex, so no star can pass as a single piece. An
      // even n keeps the alternation intact where the outline closes.
      const Extended r = i % 2 == 0 ? 3 : 1.5L;
      const Extended t = 2 * kPi * i / n;
      star.push_back({r * std::cos(t), r * std::sin(t)});
    }
    shapes.push_back(star);
  }
  for (auto& pts : shapes) {
    collected c;
    ASSERT_EQ(eng::triangulate_polygon(pts.data(), static_cast<int32_t>(pts.size()), &c,
                                       collect),
              0);
    EXPECT_GE(c.pieces.size(), 2u);
    expect_sound_split(pts, c);
  }
}

TEST(Triangulate, RandomStarShapedOutlinesAndCollinearRuns) {
  std::vector<std::vector<vect2>> shapes = {
      {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}},  // mid-edge vertices
      {{0, 0}, {1, 0}, {1, 2}, {2, 2}, {2, 0}, {3, 0}, {3, 3}, {0, 3}},  // comb with one gap
  };
  // The fixed seed repeats the same 200 outlines on each run.
  std::mt19937 gen(7);
  for (int t = 0; t < 200; ++t) {
    const int n = 5 + static_cast<int>(gen() % 40);
    std::vector<vect2> star;
    for (int i = 0; i < n; ++i) {
      // The radius falls in [0.5, 1.5) and angles only increase, by at most 72 degrees with five
      // vertices. The outline therefore runs counter-clockwise around the origin and can't cross
      // itself.
      const Extended r = 0.5L + static_cast<Extended>(gen()) / 4294967296.0L;
      const Extended a = 2 * kPi * i / n;
      star.push_back({r * std::cos(a), r * std::sin(a)});
    }
    shapes.push_back(star);
  }
  for (auto& pts : shapes) {
    collected c;
    ASSERT_EQ(eng::triangulate_polygon(pts.data(), static_cast<int32_t>(pts.size()), &c,
                                       collect),
              0);
    expect_sound_split(pts, c);
  }
}

TEST(Triangulate, FailuresAndCallbackAnswer) {
  std::vector<vect2> bow = {{0, 0}, {2, 2}, {2, 0}, {0, 2}};
  collected c;
  EXPECT_EQ(eng::triangulate_polygon(bow.data(), 4, &c, collect), 10);
  std::vector<vect2> two = {{0, 0}, {1, 0}};
  EXPECT_EQ(eng::triangulate_polygon(two.data(), 2, &c, collect), 10);
  // Both failing calls share c, so this shows that neither reported a piece before giving up with
  // 10.
  EXPECT_TRUE(c.pieces.empty());

  std::vector<vect2> ell = {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}};
  collected stop;
  // The L shape needs at least two pieces, so a single one collected proves that the non-zero
  // answer stopped the split and came back as its result.
  stop.answer = 77;
  EXPECT_EQ(eng::triangulate_polygon(ell.data(), 6, &stop, collect), 77);
  EXPECT_EQ(stop.pieces.size(), 1u);
}

}  // namespace
