/*
 * Small worlds are read from a stream and prepared, and their force elements are then inspected
 * directly. The order matters: read, then prepare, then start_objects where positions, velocities
 * or start checks are needed, and unprepare_objects to undo the preparation. Objects are looked up
 * by a type number and the id given in the stream.
 */
#include "engine/body.h"
#include "engine/force_element.h"
#include "engine/point.h"
#include "read_world_fixture.h"

#include <numbers>

namespace {

using namespace eng;
using sktest::term;
using sktest::world_stream;

// Body 1 rests at the origin and body 2 stands at (3, 4) moving at (1, 0), so points 10 and 11 are
// 5 apart. Point 10 has an angle of its own, 0.25.
world_stream two_bodies() {
  world_stream s;
  s.settings(1, 0.1L, 0.01L).end();
  s.oval(1, 1).body_record(0, 0, 0, 0, 0, 0, 1, 1).end();
  s.oval(2, 1).body_record(3, 4, 0, 1, 0, 0, 1, 1).end();
  s.point(10, 1, 0, 0, 0.25L).end();
  s.point(11, 2, 0, 0).end();
  return s;
}

TEST_F(WorldTest, AReferenceAngleIsLentToPointZeroForTheRun) {
  world_stream s = two_bodies();
  // Two elements of kind 6 share point 10.
  s.element(20, 1, 0.5L, {10, 11}, {{1, 0, 1, 0}}).end();
  s.element(21, 1, 0.75L, {10, 11}, {{1, 0, 1, 0}}).end();
  ASSERT_EQ(read(s), 0);
  auto& p = object<point>(1500, 10);
  ASSERT_EQ(prepare(), 0);
  EXPECT_EQ(object<force_element>(1310, 20).kind, 6);
  EXPECT_EQ(object<force_element>(1310, 20).element_body, &object<body>(1200, 1));
  // While prepared, the point carries a lent angle. With two borrowers, its own 0.25 must come
  // back once both have returned it, and the loan count must reach 0; the second round shows that
  // nothing is left over from the first.
  EXPECT_NE(evaluate(p.angle), 0.25L);
  unprepare_objects(enter());
  EXPECT_EQ(evaluate(p.angle), 0.25L);
  EXPECT_EQ(p.angle_loans, 0);
  ASSERT_EQ(prepare(), 0);
  unprepare_objects(enter());
  EXPECT_EQ(evaluate(p.angle), 0.25L);
}

TEST_F(WorldTest, LinksMeasureAlongTheLineAndInTheReferenceFrame) {
  world_stream s = two_bodies();
  s.element(20, -1, 0, {10, 11}, {{1, 0, 0, 5}}).end();  // along the line
  s.element(21, 0, 0, {10, 11}, {{0, 0, 0, 1}}).end();    // in the ground's frame
  s.element(22, 1, 0, {10, 11}, {{0, 0, 0, 1}}).end();    // in body 1's frame
  ASSERT_EQ(read(s), 0);
  ASSERT_EQ(prepare(), 0);
  world_objects& w = enter();
  start_objects(w);
  auto& line = object<force_element>(1310, 20);
  const pose p = element_position(line);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 0);
  EXPECT_EQ(p.angle, -0.25L);  // point 10 stands at 0.25
  // Body 2 moves at (1, 0): along the line (3, 4)/5 that is 0.6.
  EXPECT_NEAR(double(element_velocity(line).x), 0.6, 1e-18);
  const pose g = element_position(object<force_element>(1310, 21));
  EXPECT_EQ(g.x, 3);
  EXPECT_EQ(g.y, 4);
  EXPECT_EQ(element_velocity(object<force_element>(1310, 21)).x, 1);
  // Turn body 1 (the reference) by a quarter: (3, 4) is (4, -3) in its frame.
  body& b1 = object<body>(1200, 1);
  // The state changes after start_objects, so element_position must work from the body's current
  // pose. The tolerance allows for a cosine of the rounded pi / 2 that is not exactly 0.
  set_state(b1, pose{0, 0, std::numbers::pi_v<long double> / 2}, pose{});
  const pose r = element_position(object<force_element>(1310, 22));
  EXPECT_NEAR(double(r.x), 4, 1e-15);
  EXPECT_NEAR(double(r.y), -3, 1e-15);
}

// Points 10 and 12 are both at the origin of body 1, so the line between them has length 0 and
// gives no direction to divide out.
TEST_F(WorldTest, CoincidingPointsKeepTheirDirection) {
  world_stream s = two_bodies();
  s.point(12, 1, 0, 0).end();
  s.element(20, -1, 0, {10, 12}, {{1, 0, 0, 0}}).end();
  ASSERT_EQ(read(s), 0);
  ASSERT_EQ(prepare(), 0);
  start_objects(enter());
  const pose p = element_position(object<force_element>(1310, 20));
  EXPECT_EQ(p.x, 0);
  const pose v = element_velocity(object<force_element>(1310, 20));
  EXPECT_EQ(v.x, 0);
  EXPECT_EQ(v.x, v.x);  // a number, not a division by zero
}

TEST_F(WorldTest, StartCheckAdoptsTheStartingConfiguration) {
  world_stream s = two_bodies();
  s.element(20, -1, 0, {10, 11}, {{1, 0, 0, 2}}).end();    // exactly 2, is 5
  s.element(21, -1, 0, {10, 11}, {{1, 1, 0, 4.995L}}).end();  // at least 4.995: holds
  s.element(22, -1, 0, {10, 11}, {{1, 2, 0, 4}}).end();    // at most 4, is 5
  s.element(23, -1, 0, {10, 11}, {{2, 0, 0, 1}}).end();    // velocity term
  ASSERT_EQ(read(s), 0);
  ASSERT_EQ(prepare(), 0);
  // Cleared first, so that the 2115 below can only come from start_objects.
  set_run_status(0);
  start_objects(enter());
  EXPECT_EQ(run_status(), 2115);
  // Terms that do not hold take the measured distance: the exact 2 and the upper limit 4 both
  // become 5. The lower limit 4.995 holds and is kept. The velocity term starts its integrated
  // position at 5.
  EXPECT_EQ(evaluate(object<force_element>(1310, 20).terms[0]->value), 5);
  EXPECT_EQ(evaluate(object<force_element>(1310, 21).terms[0]->value), 4.995L);
  EXPECT_EQ(evaluate(object<force_element>(1310, 22).terms[0]->value), 5);
  EXPECT_EQ(object<force_element>(1310, 23).terms[0]->integrated_position, 5);
}

TEST_F(WorldTest, ChainLinksComeFromTheFactoryAndGoBack) {
  world_stream s = two_bodies();
  s.point(12, 1, 1, 0).end();
  s.point(13, 2, 1, 0).end();
  s.element(20, -1, 0, {10, 11, 12, 13}, {{1, 0, 0, 0}}).end();
  ASSERT_EQ(read(s), 0);
  ASSERT_EQ(prepare(), 0);
  auto& e = object<force_element>(1310, 20);
  // Four points make three links. The first is the one embedded in the element, and the others are
  // separate objects that unpreparing takes away again.
  EXPECT_EQ(e.pair_total, 3);
  EXPECT_EQ(e.kind, 9);
  EXPECT_EQ(e.links[0], &e.embedded_link);
  EXPECT_NE(e.links[1], nullptr);
  EXPECT_NE(e.links[2], e.links[1]);
  unprepare_objects(enter());
  EXPECT_EQ(e.pair_total, 0);
  EXPECT_EQ(e.links[1], nullptr);
}

}  // namespace
