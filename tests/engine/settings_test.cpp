/*
 * Checks how real settings turn into integers, how a settings record fills its block, and what
 * lookups by id answer when no object has that id. The two world tests write records into a
 * stream, read it and prepare the world before entering it to examine the settings in force or the
 * lookups.
 */
#include "engine/settings_object.h"
#include "read_world_fixture.h"

#include <cmath>
#include <limits>

namespace {

using namespace eng;
using sktest::world_stream;

TEST(TakeWhole, RoundsDownSaturatesAndTakesNaNAsZero) {
  const long double inf = std::numeric_limits<long double>::infinity();
  struct { long double x; int32_t whole; int16_t low; } rows[] = {
      {2.7L, 2, 2},          {0.9L, 0, 0},
      {-0.5L, -1, -1},       {std::nanl(""), 0, 0},
      {inf, INT32_MAX, -1},  {-inf, INT32_MIN, 0},
      {65537.5L, 65537, 1},  {1e30L, INT32_MAX, -1},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(take_whole(r.x), r.whole) << double(r.x);
    // 65537 is 65536 + 1, so its low 16 bits give 1; INT32_MAX has them all set and reads as -1.
    EXPECT_EQ(low16(take_whole(r.x)), r.low) << double(r.x);
  }
}

TEST_F(WorldTest, SettingsRecordFillsTheBlockAndTheLastPreparedCounts) {
  world_stream s;
  // The one value 2.7 sets both warning fields to 2; 65536 + 7 keeps only its low 16 bits, 7.
  s.object(1, 40).real(2.7L).real(0.02L).i16(1).real(0.5L).real(0).real(0.04L).real(1).real(3.9L)
      .real(-1).real(1e-4L).real(0.9L).real(65536 + 7).end();
  s.settings(2, 0.125L).end();
  ASSERT_EQ(read(s), 0);
  auto& first = object<settings_object>(40, 1);
  EXPECT_EQ(first.block.warning_2107, 2);
  EXPECT_EQ(first.block.warning_2130, 2);
  EXPECT_EQ(first.block.max_step, 0.02L);
  EXPECT_EQ(first.block.step_method, 1);
  EXPECT_EQ(first.block.solver_tolerance, 0.5L);
  EXPECT_EQ(first.block.frame_step, 0.04L);
  EXPECT_EQ(first.block.velocity_check, 3);
  EXPECT_EQ(first.block.error_setting, -1);
  EXPECT_EQ(first.block.accuracy, 1e-4L);
  EXPECT_EQ(first.block.settings_mode, 0);
  EXPECT_EQ(first.block.acceleration_check, 7);
  ASSERT_EQ(prepare(), 0);
  EXPECT_EQ(enter().settings.frame_step, 0.125L);
}

TEST_F(WorldTest, LookupsNeverAnswerNone) {
  world_stream s;
  s.oval(9, 1).body_record(0, 0, 0, 0, 0, 0, 1, 1).end();
  s.oval(4, 1).body_record(0, 0, 0, 0, 0, 0, 1, 1).end();
  s.element(5, -1, 0, {0, 0}, {{0, 0, 0, 1}}).end();
  ASSERT_EQ(read(s), 0);
  ASSERT_EQ(prepare(), 0);
  world_objects& w = enter();
  EXPECT_EQ(body_by_id(w, 7), &w.ground);
  // The id -2 means current_self, and the ground while none is set.
  EXPECT_EQ(body_by_id(w, -2), &w.ground);
  EXPECT_EQ(body_by_id(w, -3), &w.ground);
  EXPECT_EQ(body_by_id(w, 4)->id, 4);
  w.current_self = body_by_id(w, 9);
  EXPECT_EQ(body_by_id(w, -2)->id, 9);
  w.current_self = nullptr;
  EXPECT_EQ(element_by_id(w, 6), &w.placeholder_element);
  EXPECT_EQ(element_by_id(w, 5)->id, 5);
  // Both ends of element 5 are point 0, the ground's reference point.
  EXPECT_EQ(element_at_point(w, &w.ground.reference_point)->id, 5);
  EXPECT_EQ(point_by_id(w, 3), &w.ground.reference_point);
}

}  // namespace
