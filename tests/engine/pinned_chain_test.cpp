// Boxes pinned end to end, the first to the ground, released level under gravity, as a new
// world runs them: Euler on a locked step of 0.02 s with the position correction. Each pin
// holds the end of one box at the end of the one before, so the boxes turn as they swing;
// the pendulum's energy may fall (the step damps it) but must not grow, and the pins hold.
#include "engine/engine.h"
#include "engine/ext80.h"
#include "tests/engine/run_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kLength = 0.2, kHeight = 0.04, kMass = 0.008, kG = 9.81;
constexpr double kMoment = kMass * (kLength * kLength + kHeight * kHeight) / 12;

sktest::value num(double x) { return sktest::value(static_cast<long double>(x)); }

// A new world's fast settings: Euler, the step locked to the frame, the position correction.
sktest::world_stream chain_stream(int boxes, double step, double accuracy) {
  sktest::world_stream w;
  sktest::run_settings fast;
  fast.frame_step = fast.max_step = step;
  fast.method = 0;
  fast.accuracy = fast.solver_tolerance = accuracy;
  fast.acceleration_check = 1;
  sktest::settings_record(w, 30000, fast);
  for (int i = 1; i <= boxes; ++i) {
    w.rectangle(i, kLength, kHeight);
    w.body_record(num(kLength * (i - 0.5)), 0, 0, 0, 0, 0, num(kMass), num(kMoment)).end();
  }
  int point = 1000, element = 2000;
  for (int i = 1; i <= boxes; ++i) {
    const int centre = point++;
    w.point(centre, i, 0, 0).end();
    w.element(element++, 0, 0, {centre}, {{0, 0, 0, 0}, {0, 0, 1, num(-kMass * kG)}}).end();
    // A pin as the program writes it: both position components in the ground's frame,
    // between the box's left end and the right end of the box before (or the pivot).
    const int a = point++, b = point++;
    w.point(a, i, num(-kLength / 2), 0).end();
    if (i == 1) w.point(b, 0, 0, 0).end();
    else w.point(b, i - 1, num(kLength / 2), 0).end();
    w.element(element++, 0, 0, {a, b}, {{1, 0, 1, 0}, {1, 0, 0, 0}}).end();
  }
  return w;
}

struct run_outcome {
  double energy_gain = 0;  // the largest rise of the energy above its start, J
  double widest_gap = 0;   // the widest opening of a pin, m
  bool finite = true;
};

run_outcome run(int boxes, double step, double accuracy, int frames) {
  run_outcome out;
  EXPECT_EQ(init_engine(), 0);
  {
    sktest::world_run w(chain_stream(boxes, step, accuracy), size_t(frames) * 4 * boxes);
    EXPECT_EQ(w.read_result, 0);
    double start = 0;
    for (int f = 0; f < frames && out.finite; ++f) {
      const int32_t rc = w.run();
      EXPECT_TRUE(rc == 0 || rc >= 2102) << rc;
      auto value = [&](int i, int what) { return double(w.body(f, i, what)); };
      double energy = 0, ex = 0, ey = 0;  // the end of the box before
      for (int i = 0; i < boxes; ++i) {
        const double x = value(i, 0), y = value(i, 1), th = value(i, 2);
        const double vx = value(i, 3), vy = value(i, 4), om = value(i, 5);
        out.finite = out.finite && std::isfinite(x + y + th + vx + vy + om);
        energy += kMass * (vx * vx + vy * vy) / 2 + kMoment * om * om / 2 + kMass * kG * y;
        const double c = std::cos(th) * kLength / 2, s = std::sin(th) * kLength / 2;
        out.widest_gap = std::max(out.widest_gap, std::hypot(x - c - ex, y - s - ey));
        ex = x + c;
        ey = y + s;
      }
      if (f == 0) start = energy;
      out.energy_gain = std::max(out.energy_gain, energy - start);
    }
  }
  free_engine();
  return out;
}

// Before the rows of the Euler step asked for the velocity it ends at, one box gained about
// ninety times the energy it can hold (0.73 J) and chains of two and six boxes were not
// finite within 4 s.
TEST(PinnedChain, KeepsItsEnergyAndItsPinsOnTheFastSettings) {
  struct setting {
    int boxes;
    double accuracy;  // a new world's suggestion for the chain's span
  };
  for (const setting& c : {setting{1, 0.002}, setting{2, 0.004}, setting{6, 0.012}}) {
    SCOPED_TRACE(c.boxes);
    const run_outcome out = run(c.boxes, 0.02, c.accuracy, 250);
    const double scale = kMass * kG * kLength * c.boxes * c.boxes / 2;  // its energy when hanging
    EXPECT_TRUE(out.finite);
    EXPECT_LT(out.energy_gain, 0.05 * scale) << "of " << scale << " J";
    EXPECT_LT(out.widest_gap, 0.1 * kLength);
  }
}

}  // namespace
