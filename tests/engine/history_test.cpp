/*
 * Checks the bookkeeping of a history block on plain byte vectors, without a world. history_check
 * tests the header against the frame size and block length, places the cursor at the next frame's
 * slot and returns that frame's index; history_count_frame then raises the count in the header,
 * which the next check reads. last_frame_pointer finds the newest stored frame instead.
 */
#include "engine/history.h"

#include "engine/fault.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using eng::history_check;
using eng::history_cursor;

// Gives 0 when fn throws nothing, so 0 stands for success in the expected codes; exceptions of
// other types pass through.
int32_t failure_of(auto&& fn) {
  try {
    fn();
  } catch (const eng::engine_failure& f) {
    return f.code;
  }
  return 0;
}

// Stores one frame of s values, each the frame's index, the way a run does.
int32_t store_frame(std::vector<uint8_t>& block, int32_t s) {
  history_cursor cur;
  int32_t n = history_check(cur, block.data(), int64_t(block.size()), s, 0.25L);
  for (int32_t i = 0; i < s; ++i) cur.put(n);
  eng::history_count_frame(cur);
  return n;
}

TEST(History, LinearFramesFollowTheHeader) {
  // Two bodies and a point: 19 values a frame.
  std::vector<uint8_t> block(46 + 2 * 190, 0);
  history_cursor cur;
  EXPECT_EQ(history_check(cur, block.data(), int64_t(block.size()), 19, 0.25L), 0);
  EXPECT_EQ(cur.offset, 46);
  EXPECT_EQ(eng::hist_get32(block.data(), 4), 2);
  EXPECT_EQ(eng::load_ext(block.data() + 8), 0.25L);
  EXPECT_EQ(eng::hist_get32(block.data(), 42), 19);
  // No values were put: the next offset follows from the header's count, 46 + 1 * 19 * 10 = 236,
  // not from how far the cursor moved.
  eng::history_count_frame(cur);
  EXPECT_EQ(history_check(cur, block.data(), int64_t(block.size()), 19, 0.25L), 1);
  EXPECT_EQ(cur.offset, 236);
  eng::history_count_frame(cur);
  EXPECT_EQ(eng::history_frame_count(block.data()), 2);
  // Full: the next frame does not fit.
  EXPECT_EQ(failure_of([&] { history_check(cur, block.data(), int64_t(block.size()), 19, 0.25L); }),
            eng::kHistoryFull);
  EXPECT_EQ(eng::history_frame_count(block.data()), 2);
}

TEST(History, RingKeepsFrameZeroAndCyclesTheRest) {
  std::vector<uint8_t> block(46 + 4 * 10, 0);
  eng::hist_put32(block.data(), 34, 3);
  // Frame f > 0 goes to slot 1 + (f - 1) % 3, so frames 4, 5 and 6 replace 1, 2 and 3. The count
  // keeps rising past the number of slots, hence 7 below.
  for (int f = 0; f <= 6; ++f) EXPECT_EQ(store_frame(block, 1), f);
  auto slot_value = [&](int slot) { return eng::load_ext(block.data() + 46 + slot * 10); };
  EXPECT_EQ(slot_value(0), 0);
  EXPECT_EQ(slot_value(1), 4);
  EXPECT_EQ(slot_value(2), 5);
  EXPECT_EQ(slot_value(3), 6);
  const uint8_t* last = nullptr;
  EXPECT_EQ(eng::last_frame_pointer(block.data(), int64_t(block.size()), 1, 0.25L, &last), 7);
  EXPECT_EQ(last, block.data() + 46 + 30);
}

TEST(History, EmptyFramesNeedOnlyTheHeader) {
  std::vector<uint8_t> block(46, 0);
  // Frames without values take no room, so the count can grow while the block stays at 46 bytes.
  for (int f = 0; f < 5; ++f) EXPECT_EQ(store_frame(block, 0), f);
  std::vector<uint8_t> small(45, 0);
  EXPECT_EQ(failure_of([&] { store_frame(small, 0); }), eng::kHistoryFull);
}

TEST(History, HeaderThatDoesNotFitTheWorldIsRefused) {
  struct row {
    int32_t frames, ring, frame_size;
    int32_t code;
  } rows[] = {
      {-1, 0, 19, eng::kBadHistory},      // negative frame count
      {1, -2, 19, eng::kBadHistory},      // negative ring capacity
      {1, 0, 18, eng::kBadHistory},       // frames of another world
      {0, 0, 7, 0},                            // frame 0 rewrites the size
      {2000000000, 0, 19, eng::kHistoryFull},  // offset beyond 32 bits, still no room
  };
  // In the last row the offset is about 2000000000 * 190 = 380000000000 bytes; wrapped to 32 bits
  // it could seem to fit.
  for (const row& r : rows) {
    std::vector<uint8_t> block(46 + 3 * 190, 0);
    eng::hist_put32(block.data(), 38, r.frames);
    eng::hist_put32(block.data(), 34, r.ring);
    eng::hist_put32(block.data(), 42, r.frame_size);
    history_cursor cur;
    EXPECT_EQ(failure_of([&] { history_check(cur, block.data(), int64_t(block.size()), 19, 1); }),
              r.code)
        << r.frames << " " << r.ring << " " << r.frame_size;
    if (r.code == eng::kBadHistory) {
      EXPECT_EQ(eng::hist_get32(block.data(), 42), r.frame_size);
    }
  }
}

// One stored frame makes its size of 18 binding, so asking for 19 is refused before the header is
// written.
TEST(History, LoadingAnotherWorldsBlockLeavesItsHeader) {
  std::vector<uint8_t> block(46 + 190, 0);
  eng::hist_put32(block.data(), 38, 1);
  eng::hist_put32(block.data(), 42, 18);
  const uint8_t* last = nullptr;
  EXPECT_EQ(failure_of([&] {
              eng::last_frame_pointer(block.data(), int64_t(block.size()), 19, 1, &last);
            }),
            eng::kBadHistory);
  EXPECT_EQ(eng::hist_get32(block.data(), 42), 18);
  EXPECT_EQ(eng::hist_get32(block.data(), 4), 0);
  // An empty block: nothing to restore, the header is written.
  std::vector<uint8_t> empty(46, 0);
  EXPECT_EQ(eng::last_frame_pointer(empty.data(), int64_t(empty.size()), 19, 0.5L, &last), 0);
  EXPECT_EQ(last, nullptr);
  EXPECT_EQ(eng::hist_get32(empty.data(), 42), 19);
}

}  // namespace
