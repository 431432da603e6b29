#include "engine/intersect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using eng::Extended;
using eng::vect2;

// A convex piece owning its world vertices; entries default to 0..n-1, unmarked.
struct piece {
  std::vector<vect2> vertices;
  std::vector<int16_t> entries;
  vect2 body;
  eng::convex_piece view;
  piece(std::vector<vect2> v, vect2 b, std::vector<int16_t> e = {})
      : vertices(std::move(v)), entries(std::move(e)), body(b) {
    if (entries.empty()) {
      for (size_t i = 0; i < vertices.size(); ++i) entries.push_back(static_cast<int16_t>(i));
    }
    aim();
  }
  piece(const piece& o) : vertices(o.vertices), entries(o.entries), body(o.body) { aim(); }
  piece& operator=(const piece&) = delete;
  void aim() {
    view = eng::convex_piece{vertices.data(), entries.data(),
                             static_cast<int32_t>(entries.size()), body};
  }
};

piece box(Extended x0, Extended y0, Extended x1, Extended y1, std::vector<int16_t> e = {}) {
  return piece({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, {(x0 + x1) / 2, (y0 + y1) / 2},
               std::move(e));
}

eng::polygon_overlap_result overlap(const piece& a, const piece& b) {
  eng::polygon_work_buffer buffer;
  eng::set_pair(buffer, a.view, b.view);
  return eng::polygon_overlap(buffer);
}

void expect_point(const vect2& got, Extended x, Extended y) {
  EXPECT_NEAR(static_cast<double>(got.x), static_cast<double>(x), 1e-15);
  EXPECT_NEAR(static_cast<double>(got.y), static_cast<double>(y), 1e-15);
}

TEST(PolygonOverlap, NoReference) {
  struct row {
    const char* what;
    piece a, b;
  };
  const std::vector<row> rows = {
      {"apart along x", box(0, 0, 1, 1), box(1.5L, 0, 2.5L, 1)},
      {"small inside large", box(0, 0, 10, 10), box(4, 4, 5, 5)},
      {"large around small", box(4, 4, 5, 5), box(0, 0, 10, 10)},
      {"the same square twice", box(0, 0, 1, 1), box(0, 0, 1, 1)},
      {"too few vertices", piece({{0, 0}, {1, 0}}, {}), box(0, 0, 1, 1)},
  };
  for (const row& r : rows) EXPECT_EQ(overlap(r.a, r.b).reference, -1) << r.what;
}

TEST(PolygonOverlap, TouchingFacesMakeAContactOfZeroDepth) {
  // Vertices on an edge's line count as inner, so facing edges that touch are not
  // separated: the contact points lie on the common line.
  const piece a = box(0, 0, 1, 1), b = box(1, 0, 2, 1);
  const eng::polygon_overlap_result r = overlap(a, b);
  EXPECT_EQ(r.reference, 1);
  EXPECT_EQ(r.edge, 3);  // b's left edge
  EXPECT_EQ(r.point_count, 2);
  EXPECT_EQ(r.vertex_count, 0);
  for (const vect2& p : r.point) EXPECT_EQ(p.x, 1);
}

TEST(PolygonOverlap, CornerPokesThroughOneEdge) {
  // A diamond whose left corner is 0.2 inside the square's right edge.
  const piece square = box(0, 0, 2, 2);
  const piece diamond({{3, 1}, {2.4L, 1.6L}, {1.8L, 1}, {2.4L, 0.4L}}, {2.4L, 1});
  for (int order = 0; order < 2; ++order) {
    const eng::polygon_overlap_result r =
        order == 0 ? overlap(square, diamond) : overlap(diamond, square);
    EXPECT_EQ(r.reference, order == 0 ? 0 : 1);
    EXPECT_EQ(r.edge, 1);  // (2, 0) -> (2, 2)
    EXPECT_EQ(r.vertex_count, 1);
    EXPECT_EQ(r.point_count, 0);
    EXPECT_EQ(r.slot[0], 2);
  }
}

TEST(PolygonOverlap, CornerOverlapGivesAVertexAndACrossingPoint) {
  const piece a = box(0, 0, 2, 2), b = box(1.5L, 1.5L, 3.5L, 3.5L);
  const eng::polygon_overlap_result r = overlap(a, b);
  ASSERT_GE(r.reference, 0);
  EXPECT_EQ(r.vertex_count, 1);
  EXPECT_EQ(r.point_count, 1);
  EXPECT_GE(r.slot[0], 0);
  EXPECT_EQ(r.slot[1], eng::kSlotCrossing);
  const piece& other = r.reference == 0 ? b : a;
  const vect2& corner = other.view.vertex(r.slot[0]);
  // The corner of the other square inside the reference one, and the crossing of the
  // outlines away from the reference edge.
  if (r.reference == 1) {
    expect_point(corner, 2, 2);
  } else {
    expect_point(corner, 1.5L, 1.5L);
  }
  const bool at_left = std::fabs(r.point[0].x - 1.5L) < 1e-15L;
  expect_point(r.point[0], at_left ? 1.5L : 2, at_left ? 2 : 1.5L);
}

// A box standing on one of its own width, corner above corner, its left side a hair deeper:
// each lower corner is a crossing point of the outlines and an inside vertex of the other
// box at once. The two features must be the two corners, not one corner twice.
TEST(PolygonOverlap, AlignedCornersGiveBothCorners) {
  for (Extended w : {0.4L, 0.6L, 0.7L, 0.8L, 1.2L}) {
    SCOPED_TRACE(static_cast<double>(w));
    const Extended d1 = 1.5e-3L, d2 = 1.5e-3L - 1e-15L;
    const piece lower = box(0, 0, w, 1);
    for (bool swapped : {false, true}) {
      const piece upper({{0, 1 - d1}, {w, 1 - d2}, {w, 2 - d2}, {0, 2 - d1}}, {w / 2, 1.5L});
      const eng::polygon_overlap_result r = swapped ? overlap(upper, lower) : overlap(lower, upper);
      ASSERT_GE(r.reference, 0);
      const piece& other = (r.reference == 0) != swapped ? upper : lower;
      std::vector<Extended> xs;
      for (int k = 0, points = 0; k < 2; ++k) {
        ASSERT_NE(r.slot[k], eng::kSlotEmpty);
        xs.push_back(r.slot[k] == eng::kSlotCrossing ? r.point[points++].x : other.view.vertex(r.slot[k]).x);
      }
      std::sort(xs.begin(), xs.end());
      EXPECT_NEAR(static_cast<double>(xs[0]), 0, 1e-15);
      EXPECT_NEAR(static_cast<double>(xs[1]), static_cast<double>(w), 1e-15);
    }
  }
}

TEST(PolygonOverlap, InnerEdgeCrossingIsDecidedByBodyPositions) {
  // b reaches 0.5 into a through a's right edge and a 0.5 into b through b's left edge:
  // equal depths make b the reference. When b's bottom edge is an inner edge of its
  // polygon, the body positions decide instead and a becomes the reference.
  const piece a = box(0, 0, 2, 2);
  const piece plain = box(1.5L, 0.5L, 3.5L, 1.5L);
  const eng::polygon_overlap_result r_plain = overlap(a, plain);
  EXPECT_EQ(r_plain.reference, 1);
  EXPECT_EQ(r_plain.edge, 3);
  EXPECT_EQ(r_plain.point_count, 2);
  EXPECT_EQ(r_plain.vertex_count, 0);

  const piece inner = box(1.5L, 0.5L, 3.5L, 1.5L, {~0, 1, 2, 3});
  const eng::polygon_overlap_result r_inner = overlap(a, inner);
  EXPECT_EQ(r_inner.reference, 0);
  EXPECT_EQ(r_inner.edge, 1);
  EXPECT_EQ(r_inner.vertex_count, 2);
  EXPECT_EQ(r_inner.point_count, 0);
}

TEST(PolygonOverlap, BufferGrowsOnlyForLargerPieces) {
  eng::polygon_work_buffer buffer;
  eng::reserve_work_buffer(buffer, 20);
  EXPECT_EQ(buffer.capacity, 20);
  const piece a = box(0, 0, 2, 2), b = box(1, 1, 3, 3);
  eng::set_pair(buffer, a.view, b.view);
  EXPECT_EQ(buffer.capacity, 20);
  std::vector<vect2> ring;
  for (int i = 0; i < 24; ++i) {
    const Extended t = 2 * 3.14159265358979323846L * i / 24;
    ring.push_back({1 + std::cos(t), 1 + std::sin(t)});
  }
  const piece big(ring, {1, 1});
  eng::set_pair(buffer, big.view, b.view);
  EXPECT_EQ(buffer.capacity, 24);
  EXPECT_GE(eng::polygon_overlap(buffer).reference, 0);
  eng::free_work_buffer(buffer);
  EXPECT_EQ(buffer.capacity, 0);
}

// Random convex pairs: separated pairs never get a reference, overlapping pairs that do not
// contain one another always do, and no feature lies outside the reference edge's line.
TEST(PolygonOverlap, RandomConvexPairsAgreeWithSeparatingAxes) {
  std::mt19937 gen(11);
  auto unit = [&gen] { return static_cast<Extended>(gen()) / 4294967296.0L; };
  auto make = [&](Extended cx, Extended cy, int n) {
    std::vector<Extended> angles;
    for (int i = 0; i < n; ++i) angles.push_back(unit() * 2 * 3.14159265358979323846L);
    std::sort(angles.begin(), angles.end());
    const Extended r = 0.5L + unit();
    std::vector<vect2> p;
    for (Extended t : angles) p.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
    return piece(p, {cx, cy});
  };
  // 1: some edge of p has all of q strictly outside; 0: q's vertices all on or inside p.
  auto outside_all = [](const piece& p, const piece& q) {
    const size_t n = p.vertices.size();
    for (size_t k = 0; k < n; ++k) {
      const vect2 &a = p.vertices[k], &b = p.vertices[(k + 1) % n];
      bool all_out = true;
      for (const vect2& v : q.vertices) {
        if ((b.x - a.x) * (v.y - a.y) - (b.y - a.y) * (v.x - a.x) >= 0) all_out = false;
      }
      if (all_out) return true;
    }
    return false;
  };
  auto contains = [](const piece& p, const piece& q) {
    const size_t n = p.vertices.size();
    for (const vect2& v : q.vertices) {
      for (size_t k = 0; k < n; ++k) {
        const vect2 &a = p.vertices[k], &b = p.vertices[(k + 1) % n];
        if ((b.x - a.x) * (v.y - a.y) - (b.y - a.y) * (v.x - a.x) < 0) return false;
      }
    }
    return true;
  };
  int overlapping = 0;
  for (int t = 0; t < 3000; ++t) {
    const piece a = make(0, 0, 3 + static_cast<int>(gen() % 6));
    const piece b = make(unit() * 3 - 1.5L, unit() * 3 - 1.5L, 3 + static_cast<int>(gen() % 6));
    const eng::polygon_overlap_result r = overlap(a, b);
    if (outside_all(a, b) || outside_all(b, a)) {
      EXPECT_EQ(r.reference, -1) << t;
      continue;
    }
    if (contains(a, b) || contains(b, a)) continue;
    ++overlapping;
    ASSERT_GE(r.reference, 0) << t;
    EXPECT_GT(r.vertex_count + r.point_count, 0) << t;
    const piece& ref = r.reference == 0 ? a : b;
    const piece& other = r.reference == 0 ? b : a;
    const vect2& v0 = ref.view.vertex(r.edge);
    const vect2& v1 = ref.view.vertex((r.edge + 1) % ref.view.count);
    vect2 u;
    eng::vect2_sub(u, v1, v0);
    eng::vect2_normalize(u);
    int next_point = 0;
    for (int32_t s : r.slot) {
      if (s == eng::kSlotEmpty) continue;
      const vect2& x = s >= 0 ? other.view.vertex(s) : r.point[next_point++];
      vect2 w;
      eng::vect2_sub(w, x, v0);
      EXPECT_GE(eng::vect2_cross(u, w), -1e-15L) << t;
    }
  }
  EXPECT_GT(overlapping, 1000);
}

}  // namespace
