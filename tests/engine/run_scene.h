// Worlds run through the exported calls, frame by frame, into a history block the test
// owns, and the frames read back. Shared by the frame-run tests and the benchmarks.
#pragma once

#include "engine/engine.h"
#include "engine/ext80.h"
#include "world_stream.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace sktest {

struct run_settings {
  long double frame_step = 0.01L;
  long double max_step = 0;  // 0: the frame step
  int method = 0;            // 0 Euler, 1 predictor-corrector, 2 Runge-Kutta
  long double accuracy = 0.001L;
  long double error_control = 0;
  long double collisions = 0;
  long double velocity_check = 0;
  long double acceleration_check = 0;
  long double warnings = 0;          // 1: statuses 2107 and 2130 allowed
  long double solver_tolerance = 0;  // above 0: the position correction runs
};

// The settings record (40) with the fields in the order the engine reads them.
inline world_stream& settings_record(world_stream& s, int id, const run_settings& r) {
  s.object(id, 40);
  s.real(r.warnings);
  s.real(r.max_step);
  s.i16(r.method);
  s.real(r.solver_tolerance);
  s.real(0);  // reserved
  s.real(r.frame_step);
  s.real(r.collisions);
  s.real(r.velocity_check);
  s.real(r.error_control);
  s.real(r.accuracy);
  s.real(1);  // settings as given
  s.real(r.acceleration_check);
  return s.end();
}

// A round body (diameter 1) with its state, mass and moment.
inline world_stream& disc(world_stream& s, int id, value x, value y, value vx, value vy,
                          value mass = 1, value moment = 1, int mode = 0, value angle = 0,
                          value w = 0) {
  return s.oval(id, 1).body_record(x, y, angle, vx, vy, w, mass, moment, mode).end();
}

constexpr int kHeader = 46;

inline int32_t get32(const uint8_t* b, int at) {
  int32_t v;
  std::memcpy(&v, b + at, 4);
  return v;
}
inline void put32(uint8_t* b, int at, int32_t v) { std::memcpy(b + at, &v, 4); }

class world_run {
 public:
  explicit world_run(const world_stream& s, size_t frames_room = 64) {
    handle = new_world();
    read_result = read_world(handle, s.bytes.data(), int32_t(s.bytes.size()));
    history.assign(kHeader + frames_room * 10 * 64, 0);
  }
  ~world_run() { free_world(handle); }
  world_run(const world_run&) = delete;
  world_run& operator=(const world_run&) = delete;

  int32_t run(engine_progress_fn progress = nullptr) {
    const uint8_t end[4] = {};
    const uint8_t* in = inputs.empty() ? end : inputs.data();
    return run_world(handle, in, history.data(), int32_t(history.size()), nullptr, progress);
  }
  // Runs n frames, growing the block when it is full as the program does; answers the
  // first nonzero result, or 0.
  int32_t run_frames(int n) {
    int32_t first = 0;
    for (int i = 0; i < n; ++i) {
      int32_t r = run();
      if (r == 1201) {
        history.resize(history.size() * 2);
        r = run();
      }
      if (r != 0 && first == 0) first = r;
      if (r >= 1000 && r < 2000) return r;
    }
    return first;
  }
  int32_t frames() const { return get32(history.data(), 38); }
  int32_t frame_size() const { return get32(history.data(), 42); }
  int32_t ring() const { return get32(history.data(), 34); }
  // Value v of the stored frame in slot s.
  long double slot_value(int64_t slot, int v) const {
    return eng::load_ext(history.data() + kHeader + (slot * frame_size() + v) * 10);
  }
  // Value v of frame k (no ring).
  long double value(int k, int v) const { return slot_value(k, v); }
  // Body i's share: x, y, angle, vx, vy, w, cos, sin.
  long double body(int k, int i, int what) const { return value(k, i * 8 + what); }

  int32_t handle = 0;
  int32_t read_result = 0;
  std::vector<uint8_t> history;
  std::vector<uint8_t> inputs;
};

}  // namespace sktest
