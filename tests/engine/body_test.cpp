#include "engine/body.h"
#include "engine/force_element.h"
#include "engine/point.h"
#include "read_world_fixture.h"

#include <cmath>
#include <numbers>

namespace {

using namespace eng;
using sktest::world_stream;

// A quarter turn in long double, so that its own rounding stays far below the tolerance of
// expect_pose.
constexpr long double kHalfPi = std::numbers::pi_v<long double> / 2;

// The values are narrowed to double before the comparison. Near 4 neighbouring doubles lie about
// 9e-16 apart, so the tolerance of 1e-15 allows for little more than one rounding step.
void expect_pose(const pose& p, long double x, long double y, long double a, const char* what) {
  EXPECT_NEAR(double(p.x), double(x), 1e-15) << what;
  EXPECT_NEAR(double(p.y), double(y), 1e-15) << what;
  EXPECT_NEAR(double(p.angle), double(a), 1e-15) << what;
}

TEST_F(WorldTest, BodyKindsTakeTheirOutlines) {
  world_stream s;
  s.rectangle(1, 4, 2).body_record(0, 0, 0, 0, 0, 0, 1, 1).end();
  s.oval(2, 3).body_record(0, 0, 0, 0, 0, 0, 1, 1).end();
  // The rows are pairs: (0,0), (0,0), (3,0), (3,4). Dropping the repeat leaves three vertices, and
  // the radius of 5 is the length of (3,4).
  s.table(10, 2, {0, 0, 0, 0, 3, 0, 3, 4}).end();
  s.polygon(3, 10).body_record(0, 0, 0, 0, 0, 0, 1, 1).end();
  ASSERT_EQ(read(s), 0);
  ASSERT_EQ(prepare(), 0);
  auto& rect = object<rectangle_body>(1200, 1);
  const vect2 corners[] = {{2, 1}, {-2, 1}, {-2, -1}, {2, -1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rect.body_vertex(i).x, corners[i].x);
    EXPECT_EQ(rect.body_vertex(i).y, corners[i].y);
  }
  EXPECT_EQ(rect.shape_count(), 1);
  // The oval's second argument is a diameter: 3 gives a radius of 1.5.
  EXPECT_EQ(object<oval_body>(1200, 2).radius(), 1.5L);
  auto& poly = object<polygon_body>(1200, 3);
  EXPECT_EQ(poly.vertex_count(), 3);  // the repeated first row is dropped
  EXPECT_EQ(poly.radius(), 5);
  EXPECT_EQ(poly.shape_count(), 1);
}

// The last argument of body_record is the mode. With 3, the place of the formula decides: "time"
// among the velocities makes the body velocity-driven, "time" among the positions makes it
// position-driven.
TEST_F(WorldTest, AutomaticMotionFollowsTheFormulas) {
  world_stream s;
  s.oval(1, 1).body_record(0, 0, 0, 0, "time", 0, 1, 1, 3).end();
  s.oval(2, 1).body_record("time", 0, 0, 0, 0, 0, 1, 1, 3).end();
  s.oval(3, 1).body_record(0, 0, 0, 0, 0, 0, 1, 1, 9).end();
  ASSERT_EQ(read(s), 0);
  EXPECT_EQ(object<body>(1200, 1).mode, motion_velocity);
  EXPECT_EQ(object<body>(1200, 2).mode, motion_position);
  EXPECT_EQ(object<body>(1200, 3).mode, motion_free);  // an unknown mode moves freely
}

TEST_F(WorldTest, PointsFollowTheirBodies) {
  world_stream s;
  s.oval(1, 1).body_record(2, 3, kHalfPi, 0, 0, 0, 1, 1).end();
  s.oval(2, 1).body_record(0, 0, 0, 0, 0, 2, 1, 1).end();
  s.point(10, 1, 1, 0).end();
  s.point(11, 2, 0, 1).end();
  ASSERT_EQ(read(s), 0);
  ASSERT_EQ(prepare(), 0);
  start_objects(enter());
  auto& p = object<point>(1500, 10);
  // The body at (2,3) is turned a quarter, so the point's local (1,0) becomes (0,1) and lands on
  // (2,4).
  expect_pose(p.world_position(), 2, 4, kHalfPi, "turned body");
  auto& q = object<point>(1500, 11);
  // With an angular velocity of 2 and an arm of (0,1), the velocity is 2 * (-1,0) = (-2,0) and the
  // acceleration -2 * 2 * (0,1) = (0,-4).
  expect_pose(q.world_velocity(), -2, 0, 2, "velocity of a spinning body");
  expect_pose(q.world_acceleration(), 0, -4, 0, "centripetal");
  // The body's reference point is its pose.
  expect_pose(object<body>(1200, 1).reference_point.world_position(), 2, 3, kHalfPi, "cofm");
}

// The saved state holds x = 1 and the live state x = 5, and the point adds its arm of 1. While
// frame_boundary is set, body and point alike answer from the saved state (1 and 2). Clearing it
// brings the live 6 back, so neither state overwrites the other.
TEST_F(WorldTest, FrameBoundaryAnswersTheSavedState) {
  world_stream s;
  s.oval(1, 1).body_record(1, 0, 0, 0, 0, 0, 1, 1).end();
  s.point(10, 1, 1, 0).end();
  ASSERT_EQ(read(s), 0);
  ASSERT_EQ(prepare(), 0);
  start_objects(enter());
  body& b = object<body>(1200, 1);
  save_state(b);
  set_state(b, pose{5, 0, 0}, pose{});
  auto& p = object<point>(1500, 10);
  EXPECT_EQ(p.world_position().x, 6);
  frame_boundary = 1;
  EXPECT_EQ(body_pose(b).x, 1);
  EXPECT_EQ(p.world_position().x, 2);
  EXPECT_EQ(point_arm(p).x, 1);
  frame_boundary = 0;
  EXPECT_EQ(p.world_position().x, 6);
}

// A point's coordinates are read once while they are constants: each way of giving it new
// ones must be seen at the body's next move, and a formula is evaluated again at each.
TEST_F(WorldTest, APointsNewCoordinatesAreSeenAtItsBodysNextMove) {
  world_stream s;
  s.oval(1, 1).body_record(1, 0, 0, 0, 0, 0, 1, 1).end();
  s.point(10, 1, 1, 0).end();
  s.point(11, 1, "2+1", 0).end();
  ASSERT_EQ(read(s), 0);
  ASSERT_EQ(prepare(), 0);
  start_objects(enter());
  body& b = object<body>(1200, 1);
  auto& p = object<point>(1500, 10);
  auto& f = object<point>(1500, 11);
  EXPECT_EQ(p.world_position().x, 2);
  EXPECT_EQ(f.world_position().x, 4);
  set_state(b, pose{5, 0, 0}, pose{});
  EXPECT_EQ(p.world_position().x, 6);
  property_value three, zero;
  set_constant(three, 3);
  copy_coordinates(p, three, zero, zero);
  set_state(b, pose{0, 0, 0}, pose{});
  EXPECT_EQ(p.world_position().x, 3) << "copied coordinates";
  place_at_world(p, vect2{10, 0});
  set_state(b, pose{1, 0, 0}, pose{});
  EXPECT_EQ(p.world_position().x, 11) << "placed at a world position";
  set_constant(f.x, 7);
  f.local_stamp = point::kResetStamp;
  set_state(b, pose{2, 0, 0}, pose{});
  EXPECT_EQ(f.world_position().x, 9) << "a formula replaced by a constant";
}

TEST_F(WorldTest, JoiningBodies) {
  world_stream s;
  s.oval(1, 1).body_record(0, 0, 0, 0, 0, 0, 2, 1).end();
  s.oval(2, 1).body_record(4, 0, 0, 0, 0, 0, 2, 1).end();
  s.oval(3, 1).body_record(0, 0, 0, 0, 0, 0, 1, 1).end();
  s.point(10, 1, 1, 0).end();
  s.point(11, 2, -1, 0).end();
  s.point(12, 3, 0, 0).end();
  ASSERT_EQ(read(s), 0);
  ASSERT_EQ(prepare(), 0);
  body& a = object<body>(1200, 1);
  body& b = object<body>(1200, 2);
  // The points lie at 1 on the first body and at -1 on the second, so the second body's origin
  // goes to 1 - (-1) = 2. Its recorded position of 4 plays no part in the join.
  join_bodies(enter(), 1, 2, object<point>(1500, 10), object<point>(1500, 11));
  ASSERT_TRUE(same_compound(a, b));
  // b's origin sits 2 to the right of a's so that the points meet.
  EXPECT_EQ(b.root, &a);
  EXPECT_EQ(b.relative.x, 2);
  // Joining two members of one compound must leave the member list as it is. Linking b a second
  // time could make the list point back into itself, and a walk along next_member would not end.
  join_bodies(enter(), 1, 2, object<point>(1500, 10), object<point>(1500, 11));  // already one compound
  EXPECT_EQ(a.next_member, &b);
  EXPECT_EQ(b.next_member, nullptr);
  // This moves the origin of the relative positions to the centre of mass: (2 * 0 + 2 * 2) / 4 =
  // 1, so a goes from 0 to -1. The moment is each mass times its squared distance of 1, plus each
  // body's own moment: 2 + 2 + 1 + 1 = 6.
  compound_mass_properties(a);
  EXPECT_EQ(a.compound_mass, 4);
  EXPECT_EQ(a.relative.x, -1);  // the centre of mass is midway
  EXPECT_EQ(a.compound_moment, 2 * 1 + 2 * 1 + 1 + 1);
  // Started, the compound keeps the welded points together and moves as one body.
  initial_state(a);
  initial_state(b);
  const pose pa = object<point>(1500, 10).world_position();
  const pose pb = object<point>(1500, 11).world_position();
  EXPECT_EQ(pa.x, pb.x);
  EXPECT_EQ(pa.y, pb.y);
  EXPECT_EQ(body_pose(b).x, 2);
  EXPECT_EQ(body_mass(b), 4);  // a member answers its compound's mass
  // The root's state is that of the compound's centre, not of body a's own origin. Point 10 lies
  // at -1 + 1 = 0 from that centre, so turning leaves it in place and spinning gives it no
  // velocity.
  set_state(a, pose{1, 0, kHalfPi}, pose{0, 0, 1});  // the centre turned a quarter
  const pose qa = object<point>(1500, 10).world_position();
  const pose qb = object<point>(1500, 11).world_position();
  EXPECT_NEAR(double(qa.x), double(qb.x), 1e-15);
  EXPECT_NEAR(double(qa.y), double(qb.y), 1e-15);
  EXPECT_NEAR(double(qa.y), 0, 1e-15);  // the weld point is the centre of mass
  EXPECT_NEAR(double(object<point>(1500, 11).world_velocity().x), 0, 1e-15);
  // Joined to the ground, a body becomes position-driven.
  join_bodies(enter(), 0, 3, object<point>(1500, 0), object<point>(1500, 12));
  EXPECT_EQ(object<body>(1200, 3).mode, motion_position);
}

// The result is mass times squared speed: 2 * (3 * 3 + 4 * 4) = 50, where the physical energy is
// 25. Code that needs the physical value has to halve it.
TEST_F(WorldTest, KineticEnergyWithoutTheHalf) {
  world_stream s;
  s.oval(1, 1).body_record(0, 0, 0, 3, 4, 0, 2, 1).end();
  ASSERT_EQ(read(s), 0);
  ASSERT_EQ(prepare(), 0);
  // Before start_objects the recorded velocities are not yet in the state, so the sum is 0.
  EXPECT_EQ(kinetic_energy(enter()), 0);
  start_objects(enter());
  EXPECT_EQ(body_kinetic_energy(object<body>(1200, 1)), 50);
  EXPECT_EQ(kinetic_energy(enter()), 50);
}

TEST_F(WorldTest, AMasslessBodyIsNotedAndForcesGiveNoInfiniteAcceleration) {
  world_stream s;
  s.oval(1, 1).body_record(0, 0, 0, 0, 0, 0, 0, 0).end();
  ASSERT_EQ(read(s), 0);
  ASSERT_EQ(prepare(), 0);
  // Clearing the status here ties the 2109 below to start_objects and not to an earlier step.
  set_run_status(0);
  start_objects(enter());
  EXPECT_EQ(run_status(), 2109);
  body& b = object<body>(1200, 1);
  // The force acts off the centre, so it also makes a torque of 0 * 0 - 1 * 1 = -1. Both the
  // linear and the angular division by zero are therefore put to the test.
  b.apply_force(0, pose{1, 0, 0}, vect2{0, 1});
  const pose a = body_acceleration(b);
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.angle, 0);
}

}  // namespace

namespace {

using namespace eng;
using sktest::world_stream;

TEST_F(WorldTest, ShapesAnswerForTheirBodiesInTheWorld) {
  world_stream s;
  s.oval(1, 2).body_record(5, 0, 0, 0, 0, 0, 1, 1).end();
  s.rectangle(2, 4, 2).body_record(0, 10, 0, 0, 0, 0, 1, 1).end();
  // An L-shaped outline: concave, so it splits into several convex pieces.
  s.table(7, 2, {0, 0, 2, 0, 2, 1, 1, 1, 1, 2, 0, 2}).end();
  s.polygon(3, 7).body_record(20, 0, 0, 0, 0, 0, 1, 1).end();
  ASSERT_EQ(read(s), 0);
  ASSERT_EQ(prepare(), 0);
  start_objects(enter());
  shape& circle = *object<body>(1200, 1).shape_at(0);
  // The circle has a radius of 1 around (5,0). This point is about 0.71 from the centre, the next
  // one 1.5.
  EXPECT_TRUE(circle.contains_point(vect2{5.5L, 0.5L}));
  EXPECT_FALSE(circle.contains_point(vect2{6.5L, 0}));
  shape& rect = *object<body>(1200, 2).shape_at(0);
  EXPECT_EQ(rect.entry_count(), 4);
  EXPECT_TRUE(rect.contains_point(vect2{2, 11}));  // a corner is on the outline
  EXPECT_FALSE(rect.contains_point(vect2{2.5L, 10}));
  const bound_box box = rect.shape_bounds();
  EXPECT_EQ(box.xmax, 2);
  EXPECT_EQ(box.ymin, 9);
  // The point is 0.1 below the top edge at y = 11 and much farther from the other three. Edge k
  // starts at corner k.
  EXPECT_EQ(rect.nearest_edge(vect2{0, 10.9L}), 0);  // the top edge, from corner 0 to 1
  body& l = object<body>(1200, 3);
  ASSERT_GE(l.shape_count(), 2);
  // The point sits in the upper arm of the L. At least one piece must contain it; more than one
  // may, since neighbouring pieces share the edge of a cut.
  int inside = 0;
  for (int32_t i = 0; i < l.shape_count(); ++i) inside += l.shape_at(i)->contains_point(vect2{20.5L, 1.5L});
  EXPECT_GE(inside, 1);
  for (int32_t i = 0; i < l.shape_count(); ++i)
    EXPECT_FALSE(l.shape_at(i)->contains_point(vect2{21.5L, 1.5L}));  // the notch
}

// A point just inside a piece, beside an edge the decomposition made, is nearest to that
// inner edge; the nearest edge that answers it must still be one of the outline's.
TEST_F(WorldTest, TheNearestEdgeOfAPieceIsAnOuterEdge) {
  world_stream s;
  s.table(7, 2, {0, 0, 2, 0, 2, 1, 1, 1, 1, 2, 0, 2}).end();
  s.polygon(3, 7).body_record(20, 0, 0, 0, 0, 0, 1, 1).end();
  ASSERT_EQ(read(s), 0);
  ASSERT_EQ(prepare(), 0);
  start_objects(enter());
  body& l = object<body>(1200, 3);
  int inner_edges = 0;
  for (int32_t i = 0; i < l.shape_count(); ++i) {
    shape& piece = *l.shape_at(i);
    const int32_t n = piece.entry_count();
    // The mean of the vertices lies inside a convex piece, so a step from an edge toward it leads
    // inward.
    vect2 middle{0, 0};
    for (int32_t k = 0; k < n; ++k) {
      vect2 v;
      ASSERT_TRUE(piece.entry_world_vertex(k, v));
      middle.x += v.x / n;
      middle.y += v.y / n;
    }
    for (int32_t k = 0; k < n; ++k) {
      // A marked entry is an edge that the decomposition made; the others belong to the outline
      // and need no test here.
      if (!piece.entry_mark(k)) continue;
      ++inner_edges;
      vect2 a, b;
      piece.entry_world_vertex(k, a);
      // Edge k ends at the following vertex, and the last edge wraps round to vertex 0.
      piece.entry_world_vertex((k + 1) % n, b);
      // The edge's midpoint, a hundredth of the way toward the piece's centre.
      const vect2 m{(a.x + b.x) / 2, (a.y + b.y) / 2};
      // The short step keeps the point inside the piece, yet closer to the inner edge than to the
      // others. A plain search by distance would thus answer the marked edge.
      const vect2 p{m.x + (middle.x - m.x) * 0.01L, m.y + (middle.y - m.y) * 0.01L};
      ASSERT_TRUE(piece.contains_point(p));
      EXPECT_FALSE(piece.entry_mark(piece.nearest_edge(p))) << "piece " << i << " edge " << k;
    }
  }
  // Without this count the test would also pass if no edge were marked and the loop checked
  // nothing.
  EXPECT_GE(inner_edges, 2);  // one cut, seen from both of its pieces
}

}  // namespace
