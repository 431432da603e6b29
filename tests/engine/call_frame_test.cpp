/*
 * The tests call the engine's public functions and then look at the manager, context and world
 * state behind them. A world handle is a slot number from 1 to 10, and running or loading a
 * history holds its world until another call releases it. The engine is shared by the whole
 * process, so a test that starts it must also stop it, or the next one would find old worlds.
 * Statuses, progress reports and number helpers are tested directly, without a started engine
 * where they need none.
 */
#include "engine/call_frame.h"
#include "engine/engine.h"
#include "engine/engine_manager.h"
#include "engine/equation_context.h"
#include "engine/fault.h"
#include "engine/world_objects.h"
#include "engine/world_state.h"
#include "stream_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace eng;

// The progress callback takes no user pointer, so its tests pass the answer in and the results out
// through these globals.
int g_calls = 0;
int32_t g_answer = 0;
// Fractions run from 0 to 1, so -1 shows a value that was never reported.
long double g_low = -1, g_current = -1, g_high = -1;
void progress(int32_t* answer, long double* low, long double* current, long double* high) {
  ++g_calls;
  g_low = *low;
  g_current = *current;
  g_high = *high;
  *answer = g_answer;
}

// A complete, valid stream: object 5 of type 1600 with one constant, then the end marker. A
// refusal in the tests below therefore comes from the handle or the arguments, not from the
// content.
const std::vector<uint8_t> kOneObject =
    binary_stream().header().i16(5).i16(1600).i16(1).constant(2).i16(-1).bytes;

// Every world call on a handle that names no world: the releasing calls answer 0, the
// others 1100, and nothing changes.
void expect_no_world(int32_t handle) {
  uint8_t history[64] = {};
  EXPECT_EQ(free_world(handle), 0) << handle;
  EXPECT_EQ(clear_world(handle), 0) << handle;
  EXPECT_EQ(unlock_world(handle), 0) << handle;
  EXPECT_EQ(read_world(handle, kOneObject.data(), static_cast<int32_t>(kOneObject.size())), kUnknownWorld)
      << handle;
  EXPECT_EQ(run_world(handle, nullptr, history, sizeof history, nullptr, progress), kUnknownWorld) << handle;
  EXPECT_EQ(load_hist(handle, history), kUnknownWorld) << handle;
}

TEST(EngineLifecycle, BeforeStartAndAfterStopOnlyNoWorldAnswers) {
  EXPECT_FALSE(engine_started());
  EXPECT_EQ(free_engine(), 0);
  EXPECT_EQ(new_world(), 0);
  for (int32_t h : {0, 1, 10}) expect_no_world(h);
  ASSERT_EQ(init_engine(), 0);
  EXPECT_TRUE(engine_started());
  const int32_t w = new_world();
  EXPECT_EQ(w, 1);
  EXPECT_EQ(free_engine(), 0);  // destroys the world it still had
  EXPECT_FALSE(engine_started());
  expect_no_world(w);
  EXPECT_EQ(new_world(), 0);
  // The refused run_world calls were given the callback, and none of them reached it.
  EXPECT_EQ(g_calls, 0);
}

// The second start answers 0 like the first, but it must not build a new manager, or the handle
// would lose its world.
TEST(EngineLifecycle, StartingTwiceKeepsTheWorlds) {
  ASSERT_EQ(init_engine(), 0);
  const int32_t w = new_world();
  EXPECT_EQ(init_engine(), 0);
  EXPECT_NE(world_of(w), nullptr);
  free_engine();
}

TEST(EngineLifecycle, AStartThatRunsOutOfMemoryAnswers1202) {
  {
    // One allocation succeeds and the next is refused, so the start fails halfway. It must leave
    // nothing behind that counts as started, and a later start must work.
    alloc_failure_scope refuse(1);
    EXPECT_EQ(init_engine(), kOutOfMemory);
  }
  EXPECT_FALSE(engine_started());
  EXPECT_EQ(new_world(), 0);
  ASSERT_EQ(init_engine(), 0);
  free_engine();
}

// Stopping the engine destroys the worlds that are left, so the tests need not free their own.
class Worlds : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(init_engine(), 0); }
  void TearDown() override { free_engine(); }
};

TEST_F(Worlds, TenSlotsLowestFreeFirst) {
  for (int32_t i = 1; i <= 10; ++i) EXPECT_EQ(new_world(), i);
  EXPECT_EQ(new_world(), 0);
  EXPECT_EQ(free_world(2), 0);
  EXPECT_EQ(free_world(7), 0);
  // The lowest free slot wins, not the one freed last: 7 was freed after 2, yet 2 comes first.
  EXPECT_EQ(new_world(), 2);
  EXPECT_EQ(new_world(), 7);
  EXPECT_EQ(new_world(), 0);
  for (int32_t i = 1; i <= 10; ++i) EXPECT_EQ(free_world(i), 0);
  EXPECT_EQ(new_world(), 1);
}

TEST_F(Worlds, HandlesThatNameNoWorld) {
  const int32_t w = new_world();
  // Zero and negative handles, one just past the table, one far past it, and w + 1, which is a
  // proper slot number with no world in it.
  for (int32_t h : {0, -1, 11, 1 << 30, w + 1}) expect_no_world(h);
  EXPECT_NE(world_of(w), nullptr);
  EXPECT_EQ(free_world(w), 0);
  expect_no_world(w);  // freed twice: still nothing
}

TEST_F(Worlds, ANewWorldThatCannotBeMadeIsNotHandedOut) {
  // The world itself, then its container.
  for (long successes : {0L, 1L}) {
    alloc_failure_scope refuse(successes);
    EXPECT_EQ(new_world(), 0) << successes;
  }
  // Slot 1 is still free, so neither failed attempt used up a slot.
  EXPECT_EQ(new_world(), 1);
}

// Holding sets a lock on the world, on the manager and on the shared context. The last two are
// flags and not counts: they stay 1 while any world is held and drop to 0 with the last release.
// Code that releases a world must therefore look at the other slots before it clears them.
TEST_F(Worlds, RunAndLoadHoldTheWorldUntilItIsReleased) {
  const int32_t w = new_world();
  const int32_t other = new_world();
  uint8_t history[256] = {};
  engine_manager* m = manager_object();
  EXPECT_EQ(m->locked, 0);
  // An empty world runs its frame, and the world stays held.
  EXPECT_EQ(run_world(w, nullptr, history, sizeof history, nullptr, nullptr), 0);
  EXPECT_TRUE(world_slot_held(w));
  EXPECT_EQ(held_world_count(), 1);
  EXPECT_EQ(m->locked, 1);
  EXPECT_EQ(context_object()->locked, 1);
  EXPECT_EQ(world_of(w)->locked, 1);
  EXPECT_EQ(load_hist(w, history), 0);
  EXPECT_EQ(held_world_count(), 1);  // the second call found it held
  EXPECT_EQ(load_hist(other, history), 0);
  EXPECT_EQ(held_world_count(), 2);
  EXPECT_EQ(unlock_world(w), 0);
  EXPECT_FALSE(world_slot_held(w));
  EXPECT_EQ(world_of(w)->locked, 0);
  EXPECT_EQ(m->locked, 1);  // another world is still held
  // Reading into a held world releases it, so no unlock_world is needed first.
  EXPECT_EQ(read_world(other, kOneObject.data(), static_cast<int32_t>(kOneObject.size())), 0);
  EXPECT_EQ(held_world_count(), 0);
  EXPECT_EQ(m->locked, 0);
  EXPECT_EQ(context_object()->locked, 0);
  // Freeing a held world releases it too.
  EXPECT_EQ(run_world(w, nullptr, history, sizeof history, nullptr, nullptr), 0);
  EXPECT_EQ(free_world(w), 0);
  EXPECT_EQ(held_world_count(), 0);
  EXPECT_EQ(m->locked, 0);
}

// A null block is refused only when its length is not 0. The arguments are checked before the
// world is held, so a refused call leaves nothing to unlock.
TEST_F(Worlds, BadBlocksAreRefusedWithoutTouchingTheWorld) {
  const int32_t w = new_world();
  uint8_t history[16] = {};
  EXPECT_EQ(read_world(w, nullptr, 10), 1000);
  EXPECT_EQ(read_world(w, kOneObject.data(), -1), 1000);
  EXPECT_EQ(read_world(w, nullptr, 0), 0);  // an empty stream
  EXPECT_EQ(run_world(w, nullptr, nullptr, 100, nullptr, nullptr), kHistoryFull);
  EXPECT_EQ(run_world(w, nullptr, history, -5, nullptr, nullptr), kHistoryFull);
  EXPECT_EQ(load_hist(w, nullptr), kBadHistory);
  EXPECT_FALSE(world_slot_held(w));
}

TEST_F(Worlds, ReadAndLoadNeverCallTheProgressCallback) {
  const int32_t w = new_world();
  uint8_t history[64] = {};
  // This run may report progress, so the count is set back to 0 before the calls under test.
  run_world(w, nullptr, history, sizeof history, nullptr, progress);
  EXPECT_EQ(progress_callback(), nullptr);  // only set during the call
  g_calls = 0;
  EXPECT_EQ(read_world(w, kOneObject.data(), static_cast<int32_t>(kOneObject.size())), 0);
  load_hist(w, history);
  EXPECT_EQ(g_calls, 0);
}

// A world keeps a block of memory in reserve, whose size depends on its state: kReserveIdle when
// it is new, cleared or failed to read, kReserveAfter once a read has succeeded. Failing to get
// the block is no error. The size is halved once, and then the world goes on without a reserve.
TEST_F(Worlds, TheReserveFallsBackToHalfThenToNone) {
  const int32_t w = new_world();
  world_state& ws = *world_of(w);
  EXPECT_EQ(ws.reserve_size, kReserveIdle);
  ASSERT_EQ(read_world(w, kOneObject.data(), static_cast<int32_t>(kOneObject.size())), 0);
  EXPECT_EQ(ws.reserve_size, kReserveAfter);
  EXPECT_EQ(read_world(w, bytes_of("@").data(), 1), 1006);
  EXPECT_EQ(ws.reserve_size, kReserveIdle);
  {
    // The second argument is the smallest size that is refused. Here the full reserve fails and
    // its half passes; in the next block both fail.
    alloc_failure_scope refuse(0, kReserveIdle);
    EXPECT_EQ(clear_world(w), 0);
    EXPECT_EQ(ws.reserve_size, kReserveIdle / 2);
  }
  {
    alloc_failure_scope refuse(0, kReserveIdle / 2);
    EXPECT_EQ(clear_world(w), 0);
    EXPECT_EQ(ws.reserve, nullptr);
  }
  EXPECT_EQ(world_of(w)->objects->object_list.count(), 0);
}

// While a running_world object is in scope, its world receives the statuses. A world keeps the
// largest one, so 2103 after 2104 changes nothing. Outside such a scope a status has nowhere to go
// and run_status answers 0.
TEST_F(Worlds, StatusesBelongToTheirWorld) {
  const int32_t a = new_world();
  const int32_t b = new_world();
  {
    const running_world in_a(*world_of(a));
    note_status(2104);
    note_status(2103);  // smaller: ignored
    EXPECT_EQ(run_status(), 2104);
  }
  {
    const running_world in_b(*world_of(b));
    EXPECT_EQ(run_status(), 0);
    note_status(2120);
    EXPECT_EQ(world_of(a)->run_status, 2104);
    EXPECT_EQ(world_of(b)->run_status, 2120);
  }
  note_status(2130);  // no world: dropped
  EXPECT_EQ(run_status(), 0);
}

TEST(Statuses, OnlyTheKeptOnesPass) {
  struct row {
    int32_t status, passed;
  };
  // The kept statuses are single values, not a range: 2115 and 2120 become 0 although 2111 and
  // 2130 on either side pass.
  const row rows[] = {{0, 0},       {2010, 0},    {2102, 2102}, {2103, 2103}, {2104, 2104},
                      {2107, 2107}, {2109, 2109}, {2110, 2110}, {2111, 2111}, {2115, 0},
                      {2120, 0},    {2130, 2130}, {2135, 2135}, {2101, 0},    {1202, 0}};
  for (const row& r : rows) EXPECT_EQ(kept_status(r.status), r.passed) << r.status;
}

TEST(Progress, ReportsTheFractionAndAbortsOnANonzeroAnswer) {
  set_progress_callback(nullptr);
  report_fraction(0.5L);  // no callback: nothing
  set_progress_callback(progress);
  g_answer = 0;
  g_calls = 0;
  // One of four is reported as 0.25, between the fixed limits 0 and 1.
  report_count(1, 4);
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(g_low, 0);
  EXPECT_EQ(g_current, 0.25L);
  EXPECT_EQ(g_high, 1);
  g_answer = 7;
  // The abort leaves report_fraction as an exception, so code that reports progress must be ready
  // to unwind from there.
  try {
    report_fraction(0.75L);
    ADD_FAILURE();
  } catch (const engine_failure& f) {
    EXPECT_EQ(f.code, kAborted);
  }
  // The answer and the callback outlive the test. A nonzero answer left here would abort the next
  // report made through this callback.
  g_answer = 0;
  set_progress_callback(nullptr);
}

TEST(Numbers, SafeSqrtAndNoValue) {
  const uint8_t image[10] = {0, 0, 0, 0, 0x20, 0, 0xF8, 0x7F, 0, 0};
  uint8_t got[10];
  store_ext(got, no_value());
  EXPECT_EQ(std::memcmp(got, image, 10), 0);
  // The mark for "no value" is an ordinary positive number, too small to change a sum: 1 plus it
  // is exactly 1. It does not spread through arithmetic as a NaN does, so code must ask
  // is_no_value before it calculates.
  EXPECT_GT(no_value(), 0);
  EXPECT_EQ(1 + no_value(), 1);
  EXPECT_EQ(safe_sqrt(4), 2);
  EXPECT_EQ(safe_sqrt(0), 0);
  EXPECT_TRUE(is_no_value(safe_sqrt(-1)));
  // A NaN is turned into the mark as well, while infinity passes through as a proper root.
  EXPECT_TRUE(is_no_value(safe_sqrt(NAN)));
  EXPECT_EQ(safe_sqrt(kPlusInfinity), kPlusInfinity);
  EXPECT_FALSE(is_no_value(0));
}

TEST(Numbers, FpuRunsAtFullPrecisionWithExceptionsMasked) {
  setup_fpu();
  uint16_t cw = 0;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  // The low six bits of the x87 control word mask its six exceptions. Bits 8 and 9, both set,
  // select the full 64-bit significand.
  EXPECT_EQ(cw & 0x3F, 0x3F);
  EXPECT_EQ(cw & 0x300, 0x300);
  // The volatile zero makes the division happen at run time, under the control word just set, and
  // not during compilation.
  volatile long double zero = 0;
  EXPECT_TRUE(std::isinf(1 / zero));  // no signal: the masked result
}

}  // namespace
