// Boxes pinned end to end, the first to the ground, released level under gravity, as a new
// world runs them: Euler on a locked step of 0.02 s with the position correction. Each pin
// holds the end of one box at the end of the one before, so the boxes turn as they swing;
// the pendulum's energy may fall (the step damps it) but must not grow, and the pins hold.
#include "engine/engine.h"
#include "engine/ext80.h"
#include "tests/engine/world_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kLength = 0.2, kHeight = 0.04, kMass = 0.008, kG = 9.81;
constexpr double kMoment = kMass * (kLength * kLength + kHeight * kHeight) / 12;

sktest::value num(double x) { return sktest::value(static_cast<long double>(x)); }

// Record 40 as a new world's fast settings write it: Euler, the step locked to the frame.
void fast_settings(sktest::world_stream& w, double step, double accuracy) {
  w.object(30000, 40);
  w.real(0);         // no warnings
  w.real(step);      // largest step: the frame step
  w.i16(0);          // Euler
  w.real(accuracy);  // position correction
  w.real(0);
  w.real(step);
  w.real(0);  // no impact location
  w.real(0);  // no velocity check
  w.real(0);  // no error control
  w.real(accuracy);
  w.real(1);  // the values as given
  w.real(1);  // acceleration check
  w.end();
}

std::vector<uint8_t> chain_stream(int boxes, double step, double accuracy) {
  sktest::world_stream w;
  fast_settings(w, step, accuracy);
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
  return w.bytes;
}

struct run_outcome {
  double energy_gain = 0;  // the largest rise of the energy above its start, J
  double widest_gap = 0;   // the widest opening of a pin, m
  bool finite = true;
};

run_outcome run(int boxes, double step, double accuracy, int frames) {
  run_outcome out;
  EXPECT_EQ(init_engine(), 0);
  const int32_t world = new_world();
  const std::vector<uint8_t> stream = chain_stream(boxes, step, accuracy);
  EXPECT_EQ(read_world(world, stream.data(), int32_t(stream.size())), 0);
  const size_t points = 3 * size_t(boxes);
  std::vector<uint8_t> history(46 + 2 * 10 * (boxes * 8 + points * 3 + 16), 0);
  const int32_t ring = 1;
  std::memcpy(history.data() + 34, &ring, 4);
  const uint8_t inputs[14] = {};
  double start = 0;
  for (int f = 0; f < frames && out.finite; ++f) {
    const int32_t rc =
        run_world(world, inputs, history.data(), int32_t(history.size()), nullptr, nullptr);
    EXPECT_TRUE(rc == 0 || rc >= 2102) << rc;
    int32_t size;
    std::memcpy(&size, history.data() + 42, 4);
    const uint8_t* frame = history.data() + 46 + (f == 0 ? 0 : size_t(size) * 10);
    auto value = [&](size_t i) { return double(eng::load_ext(frame + i * 10)); };
    double energy = 0, ex = 0, ey = 0;  // the end of the box before
    for (int i = 0; i < boxes; ++i) {
      const double x = value(i * 8), y = value(i * 8 + 1), th = value(i * 8 + 2);
      const double vx = value(i * 8 + 3), vy = value(i * 8 + 4), w = value(i * 8 + 5);
      out.finite = out.finite && std::isfinite(x + y + th + vx + vy + w);
      energy += kMass * (vx * vx + vy * vy) / 2 + kMoment * w * w / 2 + kMass * kG * y;
      const double c = std::cos(th) * kLength / 2, s = std::sin(th) * kLength / 2;
      out.widest_gap = std::max(out.widest_gap, std::hypot(x - c - ex, y - s - ey));
      ex = x + c;
      ey = y + s;
    }
    if (f == 0) start = energy;
    out.energy_gain = std::max(out.energy_gain, energy - start);
  }
  free_world(world);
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
