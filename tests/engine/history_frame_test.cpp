/*
 * Checks the layout of one frame in a history block and that bodies can be set back from it. A
 * small world is read from a stream, prepared and started, then written through one cursor that
 * history_check places, objects first and recorders after them. The tests read the raw block at
 * fixed offsets: a 46-byte header, then values of 10 bytes each.
 */
#include "engine/body.h"
#include "engine/history.h"
#include "read_world_fixture.h"

#include <vector>

namespace {

using namespace eng;
using sktest::world_stream;

// Bodies 7 and 3, points 20 and 12, recorders 7 (two values) and 1 (one value), each listed
// out of id order in the stream.
world_stream recorded_world() {
  world_stream s;
  s.settings(1, 0.25L).values({11}).end();
  s.oval(7, 2).body_record(7, 1, 0, 0.5L, 0, 0, 1, 1).values({71, 72}).end();
  s.oval(3, 2).body_record(3, 2, 0, 0, 0, 0, 1, 1).end();
  // The offset (1, 0) on body 7, which stands at (7, 1), gives the position (8, 1) expected in the
  // frame.
  s.point(20, 7, 1, 0).end();
  s.point(12, 3, 0, 1).end();
  return s;
}

// Frame 0 of the prepared world written as a run writes it.
int32_t store_frame(world_objects& w, std::vector<uint8_t>& block) {
  history_cursor cur;
  const int32_t n = history_check(cur, block.data(), int64_t(block.size()), frame_size(w),
                                  w.settings.frame_step);
  store_frame_objects(w, cur);
  store_frame_recorders(w, cur, n * w.settings.frame_step);
  history_count_frame(cur);
  return n;
}

// Slots are packed back to back: with s = 25, value 1 of slot 1 lies at 46 + 26 * 10 = 306.
std::vector<long double> frame_values(const std::vector<uint8_t>& block, int slot, int s) {
  std::vector<long double> v;
  for (int i = 0; i < s; ++i) v.push_back(load_ext(block.data() + 46 + (slot * s + i) * 10));
  return v;
}

TEST_F(WorldTest, FrameZeroHasBodiesThenPointsThenRecordersInIdOrder) {
  ASSERT_EQ(read(recorded_world()), 0);
  ASSERT_EQ(prepare(), 0);
  world_objects& w = enter();
  start_objects(w);
  const int32_t s = frame_size(w);
  ASSERT_EQ(s, 2 * 8 + 2 * 3 + 3);
  const std::vector<long double> expected = {
      3, 2, 0, 0, 0, 0, 1, 0,    // body 3
      7, 1, 0, 0.5L, 0, 0, 1, 0,  // body 7
      3, 3, 0,                   // point 12 on body 3
      8, 1, 0,                   // point 20 on body 7
      11,                        // recorder 1
      71, 72,                    // recorder 7
  };
  for (int ring : {0, 2}) {
    // Three slots leave room for frame 0 plus a ring of 2; frame 0 must land in slot 0 with or
    // without a ring.
    std::vector<uint8_t> block(46 + 3 * s * 10, 0);
    hist_put32(block.data(), 34, ring);
    EXPECT_EQ(store_frame(w, block), 0);
    EXPECT_EQ(hist_get32(block.data(), 4), 2);
    EXPECT_EQ(load_ext(block.data() + 8), 0.25L);
    EXPECT_EQ(hist_get32(block.data(), 38), 1);
    EXPECT_EQ(hist_get32(block.data(), 42), s);
    EXPECT_EQ(frame_values(block, 0, s), expected) << "ring " << ring;
  }
}

TEST_F(WorldTest, BodiesRestoreFromAStoredFrame) {
  ASSERT_EQ(read(recorded_world()), 0);
  ASSERT_EQ(prepare(), 0);
  world_objects& w = enter();
  start_objects(w);
  std::vector<uint8_t> block(46 + 2 * frame_size(w) * 10, 0);
  store_frame(w, block);
  body& b = object<body>(1200, 7);
  // Moves the body off its recorded state, so the values expected below can only come from the
  // frame.
  set_state(b, pose{100, 100, 1}, pose{9, 9, 9});
  const uint8_t* last = nullptr;
  ASSERT_EQ(last_frame_pointer(block.data(), int64_t(block.size()), frame_size(w),
                               w.settings.frame_step, &last),
            1);
  restore_bodies(w, last);
  EXPECT_EQ(body_pose(b).x, 7);
  EXPECT_EQ(body_pose(b).y, 1);
  EXPECT_EQ(body_velocity(b).x, 0.5L);
}

}  // namespace
