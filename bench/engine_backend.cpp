/*
 * Turns a scene into a record stream, reads it into a new engine world and advances that world one
 * run_world call per frame. The calls share one history buffer, from which the body states are
 * decoded for the observer. A failure leaves its message in out.error, which decides out.ok, and a
 * created world is freed on either way out.
 */
#include "backends.h"

#include "engine/engine.h"
#include "engine/ext80.h"

#include <chrono>
#include <cmath>
#include <cstring>

namespace skbench {
namespace {

int32_t le32(const uint8_t* p) {
  // Copied bytewise, since offset 42 is not aligned for an int32_t.
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void put32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

outcome run_engine(const scene& s, const run_settings& rs, const observer& obs, bool every_step) {
  outcome out;
  const int32_t world = new_world();
  if (world == 0) {
    out.error = "no engine world";
    return out;
  }
  const std::vector<uint8_t> stream = engine_stream(s, rs);
  const int frames = int(std::lround(s.duration / rs.frame_step));
  const size_t n = s.bodies.size();
  // The header, frame 0 and one ring slot that every later frame reuses.
  const size_t points = n + 2 * s.rods.size();
  // For 2 bodies and 1 rod, points is 4, a frame 16 + 12 + 16 = 44 reals of 10 bytes, and the
  // buffer 46 + 880 = 926 bytes.
  std::vector<uint8_t> history(46 + 2 * 10 * (n * 8 + points * 3 + 16), 0);
  put32(history.data() + 34, 1);
  const uint8_t inputs[14] = {};
  std::vector<body_state> states(n);

  const auto start = std::chrono::steady_clock::now();
  int32_t rc = read_world(world, stream.data(), int32_t(stream.size()));
  if (rc != 0) {
    out.error = "read_world " + std::to_string(rc);
    free_world(world);
    return out;
  }
  for (int f = 0; f <= frames; ++f) {
    rc = run_world(world, inputs, history.data(), int32_t(history.size()), nullptr, nullptr);
    // Codes from 2102 up do not end the run; its frame is still observed.
    if (rc != 0 && rc < 2102) {
      out.error = "run_world " + std::to_string(rc) + " at frame " + std::to_string(f);
      break;
    }
    out.simulated = f * rs.frame_step;
    if (every_step || f == frames) {
      // Bodies come first in a frame, in ascending id: scene order.
      const int32_t size = le32(history.data() + 42);
      // The size counts 10-byte reals: at 44, later frames start at 46 + 440 = 486.
      const uint8_t* frame = history.data() + 46 + (f == 0 ? 0 : size_t(size) * 10);
      for (size_t i = 0; i < n; ++i) {
        const uint8_t* v = frame + i * 80;
        states[i] = {double(eng::load_ext(v)),      double(eng::load_ext(v + 10)),
                     double(eng::load_ext(v + 20)), double(eng::load_ext(v + 30)),
                     double(eng::load_ext(v + 40)), double(eng::load_ext(v + 50))};
      }
      obs(out.simulated, states);
    }
  }
  out.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  free_world(world);
  out.ok = out.error.empty();
  return out;
}

}  // namespace skbench
