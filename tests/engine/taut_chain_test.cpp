// A chain held taut vibrates sideways, and its fastest vibration grows with its tension: two
// beads of mass m on rods of length L between a pivot and a bob that pulls with T vibrate at
// up to sqrt(3 T / (m L)) rad/s. The predictor-corrector is stable for a vibration of w rad/s
// only while w h < 2 (h the step), so a locked frame step bounds the tension a chain may
// carry, and error control shortens the step where that bound is passed.
#include "bench/engine_stream.h"
#include "bench/scene.h"
#include "engine/engine.h"
#include "engine/ext80.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

skbench::body_desc bead(double mass, double y) {
  skbench::body_desc b;
  b.width = b.height = 0.1;
  b.mass = mass;
  b.moment = mass * 0.01 / 8;
  b.y = y;
  return b;
}

// Two beads of 1 kg and a bob hanging straight down from a pivot on rods of 0.25 m; the
// first bead is nudged sideways.
skbench::scene taut_chain(double bob) {
  skbench::scene s;
  s.name = "taut chain";
  s.gravity = 9.81;
  s.bodies = {bead(1, -0.25), bead(1, -0.5), bead(bob, -0.75)};
  s.bodies[0].vx = 0.01;
  for (int i = 1; i <= 3; ++i) {
    skbench::rod_desc r;
    r.a = i - 1;
    r.b = i;
    r.length = 0.25;
    s.rods.push_back(r);
  }
  return s;
}

struct run_outcome {
  double fastest = 0;   // the largest bead speed of any frame
  double stretch = 0;   // the largest error of a rod's length
  bool finite = true;
};

run_outcome run(const skbench::scene& s, const skbench::run_settings& rs, int frames) {
  run_outcome out;
  EXPECT_EQ(init_engine(), 0);
  const int32_t world = new_world();
  const std::vector<uint8_t> stream = skbench::engine_stream(s, rs);
  EXPECT_EQ(read_world(world, stream.data(), int32_t(stream.size())), 0);
  const size_t n = s.bodies.size(), points = n + 2 * s.rods.size();
  // The header, frame 0 and one ring slot that every later frame reuses.
  std::vector<uint8_t> history(46 + 2 * 10 * (n * 8 + points * 3 + 16), 0);
  const int32_t ring = 1;
  std::memcpy(history.data() + 34, &ring, 4);
  const uint8_t inputs[14] = {};
  for (int f = 0; f < frames; ++f) {
    const int32_t rc =
        run_world(world, inputs, history.data(), int32_t(history.size()), nullptr, nullptr);
    EXPECT_TRUE(rc == 0 || rc >= 2102) << rc;
    int32_t size;
    std::memcpy(&size, history.data() + 42, 4);
    const uint8_t* frame = history.data() + 46 + (f == 0 ? 0 : size_t(size) * 10);
    auto value = [&](size_t i) { return double(eng::load_ext(frame + i * 10)); };
    double px = 0, py = 0;
    for (size_t b = 0; b < n; ++b) {
      const double x = value(b * 8), y = value(b * 8 + 1);
      const double v = std::hypot(value(b * 8 + 3), value(b * 8 + 4));
      out.finite = out.finite && std::isfinite(x) && std::isfinite(y) && std::isfinite(v);
      if (b < 2) out.fastest = std::max(out.fastest, v);
      out.stretch = std::max(out.stretch, std::fabs(std::hypot(x - px, y - py) - 0.25));
      px = x;
      py = y;
    }
  }
  free_world(world);
  free_engine();
  return out;
}

TEST(TautChain, StaysBoundedWhileItsFastestVibrationIsWithinTheStepsLimit) {
  struct setting {
    const char* what;
    double bob, frame_step;
    skbench::preset mode;
  };
  // A bob of 320 kg pulls the top rod with about 3,160 N: w h = 1.95 at h = 0.01 s. A bob
  // of 400 kg (w h = 2.2) is past the limit of the locked 0.01 s step, and within that of
  // 0.008 s; error control finds its own step.
  const setting settings[] = {
      {"320 kg, locked 0.01 s", 320, 0.01, skbench::preset::standard},
      {"400 kg, locked 0.008 s", 400, 0.008, skbench::preset::standard},
      {"400 kg, error control", 400, 0.01, skbench::preset::accurate},
  };
  for (const setting& c : settings) {
    SCOPED_TRACE(c.what);
    skbench::run_settings rs;
    rs.frame_step = c.frame_step;
    rs.mode = c.mode;
    const run_outcome out = run(taut_chain(c.bob), rs, int(std::lround(4 / c.frame_step)));
    EXPECT_TRUE(out.finite);
    EXPECT_LT(out.fastest, 0.05);  // the nudge of 0.01 m/s does not grow
    EXPECT_LT(out.stretch, 0.005);  // the rods hold within the correction's tolerance
  }
}

}  // namespace
