// A group of contacts far larger than any stack: its first frame either completes or answers
// that memory has run out, in bounded time, and never crashes.
#include "bench/engine_stream.h"
#include "bench/scene.h"
#include "engine/engine.h"
#include "run_scene.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace {

// 500 discs of 0.2 m dropped into a square of 1 m, every one overlapping many others, with
// collisions between every two.
skbench::scene overlapping_discs() {
  skbench::scene s;
  s.name = "overlapping discs";
  s.gravity = 9.81;
  s.collide = true;
  uint64_t state = 12345;
  auto draw = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return double(state >> 11) / double(uint64_t(1) << 53);
  };
  for (int i = 0; i < 500; ++i) {
    skbench::body_desc b;
    b.shape = skbench::body_desc::disc;
    b.width = b.height = 0.2;
    b.mass = 0.1;
    b.moment = 0.1 * 0.01 / 2;
    b.x = draw();
    b.y = draw();
    s.bodies.push_back(b);
  }
  return s;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // its shadow memory needs more address space than the limit
#else
constexpr bool kSanitized = false;
#endif

// In a child process whose address space is limited to 4 GB, with 60 s to live: the first
// frame of the overlapping discs answers 0 or a run status (the frame was computed) or 1202
// (out of memory). The child exits 0 for either, 1 for any other answer; a crash or the
// alarm ends it by a signal.
TEST(LargeGroups, OverlappingDiscsCompleteAFrameOrRunOutOfMemoryWithinAMinute) {
  if (kSanitized) GTEST_SKIP() << "the address space limit does not hold a sanitized build";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlim_t limit = rlim_t(4) << 30;
    const rlimit space{limit, limit};
    setrlimit(RLIMIT_AS, &space);
    alarm(60);
    const skbench::scene discs = overlapping_discs();
    const std::vector<uint8_t> stream = skbench::engine_stream(discs, skbench::run_settings{});
    // The header, frame 0 and one ring slot that the next frame takes.
    std::vector<uint8_t> history(sktest::kHeader + 2 * 10 * (discs.bodies.size() * 11 + 16), 0);
    sktest::put32(history.data(), 34, 1);
    const uint8_t inputs[14] = {};
    init_engine();
    const int32_t world = new_world();
    int32_t answer = read_world(world, stream.data(), int32_t(stream.size()));
    // Frame 0 is the state as read; frame 1 is the first one computed.
    for (int frame = 0; frame < 2 && (answer == 0 || answer > 2101); ++frame)
      answer = run_world(world, inputs, history.data(), int32_t(history.size()), nullptr, nullptr);
    _exit(answer == 0 || answer == 1202 || (answer > 2000 && answer != 2101) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal "
                                 << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
