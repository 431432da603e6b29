// Constrained and colliding worlds run through read_world and run_world only, against
// their analytic answers.
#include "run_scene.h"

#include "engine/body_graph.h"
#include "engine/call_frame.h"
#include "engine/force_element.h"
#include "engine/frame_run.h"
#include "engine/integration_group.h"
#include "engine/world_objects.h"
#include "engine/world_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <set>
#include <vector>

using namespace sktest;

namespace {

constexpr long double kG = 9.81L;
constexpr long double kPi = 3.141592653589793238462643383279502884L;

class Scene : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(init_engine(), 0); }
  void TearDown() override { free_engine(); }
};

// Gravity on body `point`'s body through a force element from the ground point.
void gravity(world_stream& s, int id, int point, long double mass) {
  s.element(id, 0, 0, {0, point}, {{0, 0, 1, -mass * kG}}).end();
}

// The times at which a sampled signal crosses zero upwards, linearly interpolated.
std::vector<long double> rising_zeros(const std::vector<long double>& x, long double dt) {
  std::vector<long double> t;
  for (size_t k = 1; k < x.size(); ++k)
    if (x[k - 1] < 0 && x[k] >= 0) t.push_back((k - 1 + x[k - 1] / (x[k - 1] - x[k])) * dt);
  return t;
}

bool finite_frames(const world_run& w, int frames, int bodies) {
  for (int k = 0; k < frames; ++k)
    for (int b = 0; b < bodies; ++b)
      for (int v = 0; v < 6; ++v)
        if (!std::isfinite(double(w.body(k, b, v)))) return false;
  return true;
}

TEST_F(Scene, PendulumOnARod) {
  const long double L = 1, theta0 = 0.2L, m = 1, I = 0.01L, dt = 0.01L;
  world_stream s;
  run_settings r;
  r.frame_step = dt;
  r.method = 2;
  settings_record(s, 1, r);
  disc(s, 2, L * std::sin(theta0), -L * std::cos(theta0), 0, 0, m, I);
  s.point(3, 2, 0, 0).end();
  s.element(4, -1, 0, {0, 3}, {{1, 0, 0, L}}).end();  // a rod: distance exactly L
  gravity(s, 5, 3, m);
  const int frames = 500;
  world_run w(s, frames + 1);
  ASSERT_EQ(w.read_result, 0);
  ASSERT_EQ(w.run_frames(frames + 1), 0);
  std::vector<long double> x;
  long double worst_length = 0, e0 = 0, worst_energy = 0;
  for (int k = 0; k <= frames; ++k) {
    const long double px = w.body(k, 0, 0), py = w.body(k, 0, 1);
    const long double vx = w.body(k, 0, 3), vy = w.body(k, 0, 4), om = w.body(k, 0, 5);
    x.push_back(px);
    worst_length = std::max(worst_length, std::fabs(std::sqrt(px * px + py * py) - L));
    const long double e = m * kG * py + 0.5L * m * (vx * vx + vy * vy) + 0.5L * I * om * om;
    if (k == 0) e0 = e;
    worst_energy = std::max(worst_energy, std::fabs(e - e0));
  }
  // The rod holds the bob at its centre and gives it no torque: a simple pendulum, with the
  // finite-amplitude series of the period.
  const long double T0 = 2 * kPi * std::sqrt(L / kG);
  const long double T = T0 * (1 + theta0 * theta0 / 16 + 11 * std::pow(theta0, 4) / 3072);
  const std::vector<long double> z = rising_zeros(x, dt);
  ASSERT_GE(z.size(), 2u);
  const long double measured = (z.back() - z.front()) / (z.size() - 1);
  // Runge-Kutta at 100 steps per second keeps the phase error far below 1e-5 s over five
  // periods; the rod's row holds the length to the stabilisation's residue, well under a
  // micrometre, and the energy to a part in 1e5.
  EXPECT_NEAR(double(measured), double(T), 1e-5);
  EXPECT_LT(double(worst_length), 1e-6);
  EXPECT_LT(double(worst_energy / (m * kG * L)), 1e-5);
}


run_settings rk4(long double dt = 0.01L, long double collisions = 0) {
  run_settings r;
  r.frame_step = dt;
  r.method = 2;
  r.collisions = collisions;
  return r;
}

TEST_F(Scene, CompoundPendulumOnAPin) {
  const long double L = 2, wdt = 0.2L, m = 3, I = m * (L * L + wdt * wdt) / 12, theta0 = 0.2L;
  const long double dt = 0.01L;
  world_stream s;
  settings_record(s, 1, rk4(dt));
  // The bar hangs from its end at the origin, turned theta0 from the vertical.
  s.rectangle(2, L, wdt)
      .body_record(L / 2 * std::sin(theta0), -L / 2 * std::cos(theta0), theta0 - kPi / 2, 0, 0, 0, m, I)
      .end();
  s.point(3, 2, -L / 2, 0).end();
  s.element(4, 0, 0, {0, 3}, {{1, 0, 0, 0}, {1, 0, 1, 0}}).end();  // a pin
  s.point(5, 2, 0, 0).end();
  gravity(s, 6, 5, m);
  const int frames = 600;
  world_run w(s, frames + 1);
  ASSERT_EQ(w.read_result, 0);
  ASSERT_EQ(w.run_frames(frames + 1), 0);
  std::vector<long double> x;
  long double worst_pin = 0, e0 = 0, worst_energy = 0;
  for (int k = 0; k <= frames; ++k) {
    const long double cx = w.body(k, 0, 0), cy = w.body(k, 0, 1), a = w.body(k, 0, 2);
    const long double vx = w.body(k, 0, 3), vy = w.body(k, 0, 4), om = w.body(k, 0, 5);
    x.push_back(cx);
    const long double px = cx - L / 2 * std::cos(a), py = cy - L / 2 * std::sin(a);
    worst_pin = std::max(worst_pin, std::sqrt(px * px + py * py));
    const long double e = m * kG * cy + 0.5L * m * (vx * vx + vy * vy) + 0.5L * I * om * om;
    if (k == 0) e0 = e;
    worst_energy = std::max(worst_energy, std::fabs(e - e0));
  }
  const long double T0 = 2 * kPi * std::sqrt((I + m * L * L / 4) / (m * kG * L / 2));
  const long double T = T0 * (1 + theta0 * theta0 / 16 + 11 * std::pow(theta0, 4) / 3072);
  const std::vector<long double> z = rising_zeros(x, dt);
  ASSERT_GE(z.size(), 2u);
  const long double measured = (z.back() - z.front()) / (z.size() - 1);
  // As for the rod: the pin's two rows hold the point to well under a micrometre.
  EXPECT_NEAR(double(measured), double(T), 1e-5);
  EXPECT_LT(double(worst_pin), 1e-6);
  EXPECT_LT(double(std::fabs(worst_energy / e0)), 1e-5);
}

TEST_F(Scene, PositionCorrectionHoldsAPinWithoutWarnings) {
  // A bar swinging wide on a pin, the correction on and both warning switches on: a sound
  // pin is neither dependent nor inconsistent, and the corrected point stays on the pivot.
  const long double L = 2, m = 1, I = m * L * L / 12;
  world_stream s;
  run_settings r = rk4(0.02L);
  r.warnings = 1;
  r.solver_tolerance = 1;
  settings_record(s, 1, r);
  s.rectangle(2, L, 0.1L).body_record(L / 2, 0, 0, 0, 0, 0, m, I).end();
  s.point(3, 2, -L / 2, 0).end();
  s.element(4, 0, 0, {0, 3}, {{1, 0, 0, 0}, {1, 0, 1, 0}}).end();
  s.point(5, 2, 0, 0).end();
  gravity(s, 6, 5, m);
  world_run w(s, 202);
  ASSERT_EQ(w.read_result, 0);
  EXPECT_EQ(w.run_frames(201), 0);
  long double worst = 0;
  for (int k = 0; k <= 200; ++k) {
    const long double a = w.body(k, 0, 2);
    const long double px = w.body(k, 0, 0) - L / 2 * std::cos(a), py = w.body(k, 0, 1) - L / 2 * std::sin(a);
    worst = std::max(worst, std::sqrt(px * px + py * py));
  }
  // The correction's tolerance is half the accuracy (5e-4); it stays far inside.
  EXPECT_LT(double(worst), 5e-4);
}

TEST_F(Scene, MotorTurnsAPinnedDiscAgainstALoad) {
  const long double omega = 3, load = 0.5L;
  world_stream s;
  settings_record(s, 1, rk4());
  disc(s, 2, 0, 0, 0, 0, 1, 0.1L);
  s.point(3, 2, 0, 0).end();
  s.element(4, 0, 0, {0, 3}, {{1, 0, 0, 0}, {1, 0, 1, 0}}).end();  // pin
  s.element(5, 0, 0, {0, 3}, {{2, 0, 2, omega}}).end();             // motor
  s.element(6, 0, 0, {0, 3}, {{0, 0, 2, -load}}).end();             // load torque
  s.object(7, 1600).i16(1).field("constraintforce(5).r").end();
  world_run w(s, 102);
  ASSERT_EQ(w.read_result, 0);
  ASSERT_EQ(w.run_frames(101), 0);
  // At the set speed the motor's torque balances the load exactly: both are solved rows of
  // one linear system, so only rounding remains.
  EXPECT_NEAR(double(w.body(100, 0, 5)), double(omega), 1e-9);
  EXPECT_NEAR(double(w.value(100, 8 + 3)), double(load), 1e-9);
  EXPECT_NEAR(double(w.body(100, 0, 0)), 0, 1e-9);
  EXPECT_NEAR(double(w.body(100, 0, 1)), 0, 1e-9);
}

TEST_F(Scene, HeadOnDiscs) {
  for (long double e : {1.0L, 0.5L}) {
    const long double m1 = 1, m2 = 2, v1 = 1, v2 = -1;
    world_stream s;
    settings_record(s, 1, rk4(0.01L, 1));
    s.elasticity = e;
    disc(s, 2, -1, 0, v1, 0, m1, 0.1L);
    disc(s, 3, 1, 0, v2, 0, m2, 0.2L);
    s.pair_set(4, 1, -1, {2, 3}, true).end();
    world_run w(s, 102);
    ASSERT_EQ(w.read_result, 0);
    const int32_t r = w.run_frames(101);
    const long double u1 = (m1 * v1 + m2 * v2 + m2 * e * (v2 - v1)) / (m1 + m2);
    const long double u2 = (m1 * v1 + m2 * v2 + m1 * e * (v1 - v2)) / (m1 + m2);
    SCOPED_TRACE(double(e));
    EXPECT_EQ(r, 0);
    // The impact is one linear solve of the normal row: exact up to rounding.
    EXPECT_NEAR(double(w.body(100, 0, 3)), double(u1), 1e-9);
    EXPECT_NEAR(double(w.body(100, 1, 3)), double(u2), 1e-9);
    EXPECT_NEAR(double(m1 * w.body(100, 0, 3) + m2 * w.body(100, 1, 3)), double(m1 * v1 + m2 * v2), 1e-12);
    EXPECT_GT(double(w.body(100, 1, 0) - w.body(100, 0, 0)), 1);  // apart again
  }
}

TEST_F(Scene, BallBouncesOnADrivenFloor) {
  const long double e = 0.8L, h = 1;
  world_stream s;
  settings_record(s, 1, rk4(0.005L, 1));
  s.elasticity = 1;
  s.rectangle(2, 10, 1).body_record(0, -0.5L, 0, 0, 0, 0, 1, 1, 1).end();
  s.elasticity = e;
  disc(s, 3, 0, 0.5L + h, 0, 0, 1, 0.1L);
  s.point(4, 3, 0, 0).end();
  gravity(s, 5, 4, 1);
  s.pair_set(6, 1, -1, {2, 3}, true).end();
  const int frames = 400;
  world_run w(s, frames + 1);
  ASSERT_EQ(w.read_result, 0);
  ASSERT_EQ(w.run_frames(frames + 1), 0);
  long double lowest = 10, apex = 0;
  bool bounced = false;
  for (int k = 1; k <= frames; ++k) {
    const long double y = w.body(k, 1, 1), vy = w.body(k, 1, 4);
    lowest = std::min(lowest, y);
    if (vy > 0) bounced = true;
    if (bounced && vy > 0) apex = std::max(apex, y);
    if (bounced && w.body(k - 1, 1, 4) > 0 && vy <= 0) break;
  }
  // The impact is located inside the step and the apex sampled every 5 ms: the height after
  // the bounce is e² h to a part in a thousand.
  ASSERT_TRUE(bounced);
  EXPECT_NEAR(double((apex - 0.5L) / (e * e * h)), 1, 1e-3);
  EXPECT_GT(double(lowest), 0.5 - 1e-3);  // never deeper than the accuracy
}

void slope_world(world_stream& s, long double alpha, long double mu) {
  settings_record(s, 1, rk4(0.01L, 1));
  const long double nx = -std::sin(alpha), ny = std::cos(alpha);
  s.static_friction = s.dynamic_friction = 1;
  s.rectangle(2, 20, 2).body_record(0, 0, alpha, 0, 0, 0, 1, 1, 1).end();
  s.static_friction = s.dynamic_friction = mu;
  const long double d = 1 + 0.5L - 0.0005L;
  s.rectangle(3, 1, 1).body_record(d * nx, d * ny, alpha, 0, 0, 0, 1, 1.0L / 6).end();
  s.point(4, 3, 0, 0).end();
  gravity(s, 5, 4, 1);
  s.pair_set(6, 1, -1, {2, 3}, true).end();
}

TEST_F(Scene, BlockOnASlope) {
  const long double alpha = 0.3L;
  for (long double mu : {0.1L, 0.5L}) {
    world_stream s;
    slope_world(s, alpha, mu);
    world_run w(s, 102);
    ASSERT_EQ(w.read_result, 0);
    SCOPED_TRACE(double(mu));
    ASSERT_EQ(w.run_frames(101), 0);
    const long double ux = std::cos(alpha), uy = std::sin(alpha);
    auto along = [&](int k) {
      return (w.body(k, 1, 0) - w.body(0, 1, 0)) * ux + (w.body(k, 1, 1) - w.body(0, 1, 1)) * uy;
    };
    const long double a = mu < std::tan(alpha) ? -kG * (std::sin(alpha) - mu * std::cos(alpha)) : 0;
    // Constant forces under Runge-Kutta: the displacement is exact up to rounding, sliding
    // with the Coulomb acceleration or held by static friction.
    EXPECT_NEAR(double(along(100)), double(a / 2), 1e-9);
    EXPECT_NEAR(double(along(50)), double(a / 8), 1e-9);
    EXPECT_NEAR(double(w.body(100, 1, 2)), double(alpha), 1e-9);
  }
}

TEST_F(Scene, ContactWordsOfABlockHeldOnASlope) {
  const long double alpha = 0.3L;
  world_stream s;
  slope_world(s, alpha, 0.5L);
  s.object(7, 1600).i16(9)
      .field("contactpairs(3)")
      .field("normalforce(3,2).x").field("normalforce(3,2).y")
      .field("frictionforce(3,2).x").field("frictionforce(3,2).y")
      .field("normalforce(2,3).y")
      .field("normalforcepair(3,1).y+normalforcepair(3,2).y")
      .field("frictionforcepair(3,1).x+frictionforcepair(3,2).x")
      .field("contactpairs(4)").end();
  world_run w(s, 52);
  ASSERT_EQ(w.read_result, 0);
  ASSERT_EQ(w.run_frames(51), 0);
  const int rec = 2 * 8 + 3;
  auto at = [&](int v) { return w.value(50, rec + v); };
  const long double n = kG * std::cos(alpha), f = kG * std::sin(alpha);
  EXPECT_EQ(at(0), 2);  // two corners on the slope, one chain
  // The slope pushes along its normal and holds the block up the slope; together they
  // carry the weight. The block started 0.5 mm into the slope, and the push that settles
  // the separation on its target has decayed below a millionth of the weight by now.
  EXPECT_NEAR(double(at(1)), double(-n * std::sin(alpha)), 1e-5);
  EXPECT_NEAR(double(at(2)), double(n * std::cos(alpha)), 1e-5);
  EXPECT_NEAR(double(at(3)), double(f * std::cos(alpha)), 1e-9);
  EXPECT_NEAR(double(at(4)), double(f * std::sin(alpha)), 1e-9);
  EXPECT_NEAR(double(at(5)), double(-at(2)), 1e-12);
  EXPECT_NEAR(double(at(6)), double(at(2)), 1e-12);
  EXPECT_NEAR(double(at(7)), double(at(3)), 1e-12);
  EXPECT_EQ(at(8), 0);  // a body that touches nothing
}

TEST_F(Scene, RestingStack) {
  world_stream s;
  settings_record(s, 1, rk4(0.01L, 1));
  s.rectangle(2, 10, 1).body_record(0, -0.5L, 0, 0, 0, 0, 1, 1, 1).end();
  const long double masses[3] = {3, 2, 1};
  for (int i = 0; i < 3; ++i) {
    s.rectangle(3 + i, 1, 1).body_record(0, 0.5L + i * (1 - 0.0005L) - 0.0005L, 0, 0, 0, 0, masses[i], masses[i] / 6).end();
    s.point(10 + i, 3 + i, 0, 0).end();
    gravity(s, 20 + i, 10 + i, masses[i]);
  }
  s.pair_set(30, 1, -1, {2, 3, 4, 5}, true).end();
  s.object(31, 1600).i16(4)
      .field("normalforce(3,2).y")
      .field("normalforce(4,3).y")
      .field("normalforce(5,4).y")
      .field("contacterror()").end();
  world_run w(s, 102);
  ASSERT_EQ(w.read_result, 0);
  ASSERT_EQ(w.run_frames(101), 0);
  const int rec = 4 * 8 + 3 * 3;
  // Each contact carries the weight of the boxes above it; at rest the rows are exact up to
  // rounding.
  EXPECT_NEAR(double(w.value(100, rec) / (6 * kG)), 1, 1e-9);
  EXPECT_NEAR(double(w.value(100, rec + 1) / (3 * kG)), 1, 1e-9);
  EXPECT_NEAR(double(w.value(100, rec + 2) / (1 * kG)), 1, 1e-9);
  for (int i = 1; i < 4; ++i) {
    EXPECT_NEAR(double(w.body(100, i, 3)), 0, 1e-9);
    EXPECT_NEAR(double(w.body(100, i, 4)), 0, 1e-9);
  }
  // The contacts settle on their target separation, minus the link tolerance (0.15 of the
  // accuracy): the deepest penetration of the frame.
  EXPECT_NEAR(double(w.value(100, rec + 3)), 0.15 * 0.001, 1e-9);
}

TEST_F(Scene, BoxRestsInTheNotchOfAnLShapedFloor) {
  // A driven L-shaped polygon, split into convex pieces whose inner edges must never push:
  // a box on the lower arm, beside the upper arm, stays put on the arm's top face.
  world_stream s;
  settings_record(s, 1, rk4(0.01L, 1));
  s.table(10, 2, {0, 0, 4, 0, 4, 1, 1, 1, 1, 4, 0, 4}).end();
  s.polygon(2, 10).body_record(0, 0, 0, 0, 0, 0, 1, 1, 1).end();
  s.rectangle(3, 1, 1).body_record(1.7L, 1.5L - 0.0005L, 0, 0, 0, 0, 1, 1.0L / 6).end();
  s.point(4, 3, 0, 0).end();
  gravity(s, 5, 4, 1);
  s.pair_set(6, 1, -1, {2, 3}, true).end();
  s.object(7, 1600).i16(2).field("normalforce(3,2).x").field("normalforce(3,2).y").end();
  world_run w(s, 102);
  ASSERT_EQ(w.read_result, 0);
  ASSERT_EQ(w.run_frames(101), 0);
  const int rec = 2 * 8 + 3;
  EXPECT_NEAR(double(w.body(100, 1, 3)), 0, 1e-9);
  EXPECT_NEAR(double(w.body(100, 1, 4)), 0, 1e-9);
  EXPECT_NEAR(double(w.body(100, 1, 0)), 1.7, 1e-9);
  EXPECT_NEAR(double(w.body(100, 1, 1)), 1.5 - 0.15e-3, 1e-6);  // a link tolerance deep
  EXPECT_NEAR(double(w.value(100, rec)), 0, 1e-9);
  EXPECT_NEAR(double(w.value(100, rec + 1) / kG), 1, 1e-5);
}

TEST_F(Scene, TallStackGoesThroughTheFallback) {
  // Six boxes: twelve corner contacts in one component, more than the search takes, so
  // every solve is the linear program with its friction pass.
  const int n = 6;
  world_stream s;
  settings_record(s, 1, rk4(0.01L, 1));
  s.rectangle(2, 10, 1).body_record(0, -0.5L, 0, 0, 0, 0, 1, 1, 1).end();
  std::vector<int> ids{2};
  for (int i = 0; i < n; ++i) {
    s.rectangle(3 + i, 1, 1).body_record(0, 0.5L + i * (1 - 0.0005L) - 0.0005L, 0, 0, 0, 0, 1, 1.0L / 6).end();
    s.point(20 + i, 3 + i, 0, 0).end();
    gravity(s, 40 + i, 20 + i, 1);
    ids.push_back(3 + i);
  }
  s.pair_set(60, 1, -1, ids, true).end();
  s.object(61, 1600).i16(1).field("normalforce(3,2).y").end();
  world_run w(s, 102);
  ASSERT_EQ(w.read_result, 0);
  ASSERT_EQ(w.run_frames(101), 0);
  EXPECT_TRUE(finite_frames(w, 101, n + 1));
  // The fallback shrinks its friction forces and so lets the stack creep sideways by about a
  // millimetre a second; it stands, each contact a link tolerance deep, and the floor carries
  // the whole weight.
  for (int i = 1; i <= n; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(double(w.body(100, i, 0)), 0, 2e-3);
    EXPECT_NEAR(double(w.body(100, i, 1)), double(0.5L + (i - 1) - i * 0.15e-3L), 1e-5);
    EXPECT_NEAR(double(w.body(100, i, 4)), 0, 1e-4);
  }
  EXPECT_NEAR(double(w.value(100, (n + 1) * 8 + n * 3) / (n * kG)), 1, 1e-4);
}

// Two columns of two boxes side by side on a floor, run ten frames: fn is called inside the
// world with its state and the first group that has contacts.
template <class F>
void in_group_of_box_columns(F fn) {
  world_stream s;
  settings_record(s, 1, rk4(0.01L, 1));
  s.rectangle(2, 10, 1).body_record(0, -0.5L, 0, 0, 0, 0, 1, 1, 1).end();
  std::vector<int> ids{2};
  for (int i = 0; i < 4; ++i) {
    const long double x = i % 2 == 0 ? -0.6L : 0.6L;
    const int level = i / 2;
    s.rectangle(3 + i, 1, 1).body_record(x, 0.5L + level * (1 - 0.0005L) - 0.0005L, 0, 0, 0, 0, 1, 1.0L / 6).end();
    s.point(20 + i, 3 + i, 0, 0).end();
    gravity(s, 40 + i, 20 + i, 1);
    ids.push_back(3 + i);
  }
  s.pair_set(60, 1, -1, ids, true).end();
  world_run w(s, 12);
  ASSERT_EQ(w.read_result, 0);
  ASSERT_EQ(w.run_frames(10), 0);
  eng::world_state& ws = *eng::world_of(w.handle);
  eng::enter_world(w.handle);
  {
    eng::running_world scope(ws);
    eng::integration_group* g = ws.group_head;
    while (g && g->start_contacts.count() == 0) g = g->next;
    EXPECT_NE(g, nullptr);
    if (g) fn(ws, *g);
  }
  eng::leave_world(w.handle, eng::leave_mode::hold);
}

// A group's problem lists its contacts in one order however its contact list holds them
// (detection lists them in the order it meets them, which changes from pass to pass), so
// that a resting stack's rows come in the same order at every solve.
TEST_F(Scene, AGroupsProblemListsItsContactsInOneOrderWhateverTheirListsOrder) {
  in_group_of_box_columns([](eng::world_state& ws, eng::integration_group& g) {
    const int32_t n = g.start_contacts.count();
    EXPECT_EQ(n, 8);  // each box's two corners
    using item = std::pair<const eng::force_element*, int32_t>;
    // The problem's items with a contact list of the group's contacts in the order `at` gives.
    auto items_of = [&](auto at) {
      eng::pointer_list contacts;
      for (int32_t i = 0; i < n; ++i) contacts.append(g.start_contacts[at(i)]);
      EXPECT_GT(eng::collect_group_problem(ws, g, &contacts), 0);
      std::vector<item> items;
      for (int32_t i = 0; i < ws.problem_items.count(); ++i) {
        const auto* edge = ws.problem_items.at<eng::graph_edge>(i);
        items.push_back(edge ? item{edge->element, edge->pair} : item{nullptr, -1});
      }
      eng::release_group_problem(ws);
      return items;
    };
    const std::vector<item> forward = items_of([](int32_t i) { return i; });
    EXPECT_EQ(std::count_if(forward.begin(), forward.end(), [](const item& i) { return i.first; }), n);
    EXPECT_EQ(items_of([&](int32_t i) { return n - 1 - i; }), forward);
    EXPECT_EQ(items_of([&](int32_t i) { return (i * 3 + 1) % n; }), forward);
  });
}

// The contacts' edges and the problem's lists stay from one problem to the next only while
// the contacts are the same: a problem of fewer contacts, or of none, lists just its own.
TEST_F(Scene, AGroupsProblemListsTheContactsGivenWhateverTheProblemBefore) {
  in_group_of_box_columns([](eng::world_state& ws, eng::integration_group& g) {
    const int32_t n = g.start_contacts.count();
    ASSERT_EQ(n, 8);
    // The elements of the problem's items for the first k contacts (all: -1, none: 0).
    auto elements_of = [&](int32_t k) {
      eng::pointer_list contacts;
      for (int32_t i = 0; i < (k < 0 ? n : k); ++i) contacts.append(g.start_contacts[i]);
      const int32_t count = eng::collect_group_problem(ws, g, &contacts);
      std::multiset<const eng::force_element*> elements;
      for (int32_t i = 0; i < ws.problem_items.count(); ++i)
        if (const auto* edge = ws.problem_items.at<eng::graph_edge>(i)) elements.insert(edge->element);
      EXPECT_EQ(count, int32_t(elements.size()));
      eng::release_group_problem(ws);
      return elements;
    };
    auto contacts_of = [&](int32_t k) {
      std::multiset<const eng::force_element*> elements;
      for (int32_t i = 0; i < k; ++i) elements.insert(g.start_contacts.at<eng::force_element>(i));
      return elements;
    };
    for (int32_t k : {-1, -1, n - 1, n - 1, 0, -1, 1, -1})
      EXPECT_EQ(elements_of(k), contacts_of(k < 0 ? n : k)) << "the first " << k << " contacts";
  });
}

TEST_F(Scene, DiscSkidsThenRolls) {
  const long double r = 0.5L, m = 2, I = m * r * r / 2, v0 = 3, mu = 0.3L;
  world_stream s;
  settings_record(s, 1, rk4(0.01L, 1));
  s.static_friction = s.dynamic_friction = 1;
  s.rectangle(2, 100, 1).body_record(0, -0.5L, 0, 0, 0, 0, 1, 1, 1).end();
  s.static_friction = s.dynamic_friction = mu;
  s.oval(3, 2 * r).body_record(0, r - 0.0005L, 0, v0, 0, 0, m, I).end();
  s.point(4, 3, 0, 0).end();
  gravity(s, 5, 4, m);
  s.pair_set(6, 1, -1, {2, 3}, true).end();
  world_run w(s, 202);
  ASSERT_EQ(w.read_result, 0);
  ASSERT_EQ(w.run_frames(201), 0);
  const long double t_roll = v0 / (mu * kG * (1 + m * r * r / I));
  const long double v_roll = v0 / (1 + I / (m * r * r));
  // While it skids, dynamic friction decelerates the slip at a constant rate: the moment it
  // starts rolling is where that line reaches zero. Sticking takes over within one frame
  // step of it (the velocity row then holds the slip at zero).
  const long double rate = mu * kG * (1 + m * r * r / I);
  auto slip = [&](int k) { return w.body(k, 1, 3) + w.body(k, 1, 5) * r; };
  for (int k = 1; k < 30; k += 7) EXPECT_NEAR(double(slip(k)), double(v0 - rate * k * 0.01L), 1e-9) << k;
  EXPECT_NEAR(double(0.30L + slip(30) / rate), double(t_roll), 1e-9);
  EXPECT_LT(double(slip(int(t_roll / 0.01L) + 1)), 0.1);
  EXPECT_NEAR(double(w.body(200, 1, 3)), double(v_roll), 1e-9);
  EXPECT_NEAR(double(slip(200)), 0, 1e-9);
}

TEST_F(Scene, RopeCatchesAFallingBall) {
  const long double L = 1;
  world_stream s;
  settings_record(s, 1, rk4(0.01L, 1));
  disc(s, 2, 0, -0.2L, 0, 0, 1, 0.1L);
  s.point(3, 2, 0, 0).end();
  s.element(4, -1, 0, {0, 3}, {{1, 2, 0, L}}).end();  // a rope: distance at most L
  gravity(s, 5, 3, 1);
  world_run w(s, 202);
  ASSERT_EQ(w.read_result, 0);
  ASSERT_EQ(w.run_frames(201), 0);
  long double longest = 0;
  for (int k = 0; k <= 200; ++k) {
    const long double x = w.body(k, 0, 0), y = w.body(k, 0, 1);
    longest = std::max(longest, std::sqrt(x * x + y * y));
  }
  // The rope stops the ball within the accuracy (1e-3) of its length and then holds it.
  EXPECT_LT(double(longest), double(L + 1e-3));
  EXPECT_NEAR(double(w.body(200, 0, 4)), 0, 1e-9);
  EXPECT_NEAR(double(w.body(200, 0, 1)), double(-L), 1e-6);
}


// Two balls swing as one, the first hanging from the ground by a rope, the second by a rod,
// and a rod between them: one component in which the rope's upper-limit row shares no body
// with the second ball's rod, so the entry between them is a zero that no build writes and
// that turning the rope into a lower limit negates. In validation builds every build checks
// that it starts from a matrix zero throughout.
TEST_F(Scene, ARopeAndTwoRodsSwingAsOne) {
  const long double L = 1, d = 0.5L, tilt = 0.1L;
  world_stream s;
  settings_record(s, 1, rk4(0.01L, 1));
  disc(s, 2, L * std::sin(tilt), -L * std::cos(tilt), 0, 0, 1, 0.1L);
  disc(s, 3, d + L * std::sin(tilt), -L * std::cos(tilt), 0, 0, 1, 0.1L);
  s.point(4, 2, 0, 0).end();
  s.point(5, 3, 0, 0).end();
  s.point(6, 0, d, 0).end();
  s.element(7, -1, 0, {0, 4}, {{1, 2, 0, L}}).end();  // a rope: distance at most L
  s.element(8, -1, 0, {6, 5}, {{1, 0, 0, L}}).end();  // rods: distance exactly L, d
  s.element(9, -1, 0, {4, 5}, {{1, 0, 0, d}}).end();
  gravity(s, 10, 4, 1);
  gravity(s, 11, 5, 1);
  world_run w(s, 101);
  ASSERT_EQ(w.read_result, 0);
  ASSERT_EQ(w.run_frames(101), 0);
  ASSERT_TRUE(finite_frames(w, 101, 2));
  for (int k = 0; k <= 100; ++k) {
    const long double ax = w.body(k, 0, 0), ay = w.body(k, 0, 1);
    const long double bx = w.body(k, 1, 0), by = w.body(k, 1, 1);
    EXPECT_LT(double(std::hypot(ax, ay)), double(L + 1e-3)) << "frame " << k;
    EXPECT_NEAR(double(std::hypot(bx - d, by)), double(L), 1e-3) << "frame " << k;
    EXPECT_NEAR(double(std::hypot(bx - ax, by - ay)), double(d), 1e-3) << "frame " << k;
  }
  // The pair swings back through the bottom: the rope carried the first ball.
  EXPECT_LT(double(w.body(100, 0, 0)), double(L * std::sin(tilt) * 0.9L));
}

TEST_F(Scene, MissingReferenceBodyFailsTheRun) {
  world_stream s;
  settings_record(s, 1, rk4());
  disc(s, 2, 0, -1, 0, 0);
  s.point(3, 2, 0, 0).end();
  s.element(4, 99, 0, {0, 3}, {{1, 0, 0, 0}, {1, 0, 1, 0}}).end();
  world_run w(s, 4);
  ASSERT_EQ(w.read_result, 0);
  EXPECT_EQ(w.run(), 1341);
  EXPECT_EQ(w.run(), 1341);  // preparing again fails the same way, nothing half built
}

TEST_F(Scene, DegenerateRowsNeverGiveANaNState) {
  struct row {
    const char* what;
    value mass, length;
    int32_t status;
  };
  const row rows[] = {
      {"massless bob", 0, 1, 2109},
      {"length not a number", 1, "0/0", 2104},
      {"infinite length", 1, "1/0", 2104},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    world_stream s;
    settings_record(s, 1, rk4());
    disc(s, 2, 0.5L, -0.8L, 0, 0, r.mass, 0.1L);
    s.point(3, 2, 0, 0).end();
    s.element(4, -1, 0, {0, 3}, {{1, 0, 0, r.length}}).end();
    gravity(s, 5, 3, 1);
    world_run w(s, 22);
    ASSERT_EQ(w.read_result, 0);
    const int32_t result = w.run_frames(21);
    // A body without mass is reported (2109); a force that is not a number is reported
    // (2104) and not applied.
    EXPECT_EQ(result, r.status);
    EXPECT_TRUE(finite_frames(w, 21, 1));
  }
}

TEST_F(Scene, CoincidentPointsKeepTheirDirection) {
  // A rod of length 0 from the ground point to the disc's centre, and two discs on the same
  // spot in a collision set: every length is 0 and no direction can be divided out.
  world_stream s;
  settings_record(s, 1, rk4(0.01L, 1));
  disc(s, 2, 0, 0, 0, 0);
  s.point(3, 2, 0, 0).end();
  s.element(4, -1, 0, {0, 3}, {{1, 0, 0, 0}}).end();
  gravity(s, 5, 3, 1);
  disc(s, 6, 5, 0, 0, 0);
  disc(s, 7, 5, 0, 0, 0);
  s.pair_set(8, 1, -1, {6, 7}, true).end();
  world_run w(s, 22);
  ASSERT_EQ(w.read_result, 0);
  const int32_t r = w.run_frames(21);
  EXPECT_TRUE(r == 0 || r > 2000) << r;
  EXPECT_TRUE(finite_frames(w, 21, 3));
  // A rod of length 0 sees a direction only once the disc has left the pivot: it holds the
  // disc there to a few micrometres.
  EXPECT_NEAR(double(w.body(20, 0, 1)), 0, 1e-5);
}

TEST_F(Scene, DependentAndInconsistentRowsFollowTheirSwitches) {
  // Two pins on the same points: dependent rows. Two motors on one pinned disc asking for
  // different speeds: inconsistent rows.
  auto world = [](bool inconsistent, long double warnings) {
    world_stream s;
    run_settings r = rk4();
    r.warnings = warnings;
    settings_record(s, 1, r);
    disc(s, 2, 0, 0, 0, 0);
    s.point(3, 2, 0, 0).end();
    s.element(4, 0, 0, {0, 3}, {{1, 0, 0, 0}, {1, 0, 1, 0}}).end();
    if (inconsistent) {
      s.element(5, 0, 0, {0, 3}, {{2, 0, 2, 1}}).end();
      s.element(6, 0, 0, {0, 3}, {{2, 0, 2, 2}}).end();
    } else {
      s.element(5, 0, 0, {0, 3}, {{1, 0, 0, 0}, {1, 0, 1, 0}}).end();
    }
    return s;
  };
  struct row {
    bool inconsistent;
    long double warnings;
    int32_t status;
  };
  for (const row r : {row{false, 1, 2107}, row{false, 0, 0}, row{true, 1, 2130}, row{true, 0, 0}}) {
    SCOPED_TRACE(std::string(r.inconsistent ? "inconsistent" : "dependent") +
                 (r.warnings ? " warned" : " silent"));
    world_run w(world(r.inconsistent, r.warnings), 12);
    ASSERT_EQ(w.read_result, 0);
    EXPECT_EQ(w.run_frames(11), r.status);
    EXPECT_TRUE(finite_frames(w, 11, 1));
    EXPECT_NEAR(double(w.body(10, 0, 0)), 0, 1e-9);  // still on its pin
  }
}

TEST_F(Scene, MassRatioOfOneComponent) {
  for (long double heavy : {1000.0L, 1000.5L}) {
    world_stream s;
    settings_record(s, 1, rk4());
    disc(s, 2, 0, -1, 0, 0, 1, 0.1L);
    disc(s, 3, 0, -2, 0, 0, heavy, 0.1L);
    s.point(4, 2, 0, 0).end();
    s.point(5, 3, 0, 0).end();
    s.element(6, -1, 0, {0, 4}, {{1, 0, 0, 1}}).end();
    s.element(7, -1, 0, {4, 5}, {{1, 0, 0, 1}}).end();
    world_run w(s, 4);
    ASSERT_EQ(w.read_result, 0);
    EXPECT_EQ(w.run_frames(3), heavy > 1000 ? 2110 : 0) << double(heavy);
  }
}

TEST_F(Scene, OverlapAtTheStartStillSeparates) {
  // Discs of radius 0.5 whose centres are 0.5 apart: the impact location is switched off
  // for the run (2120, which the program never sees) and the contact pushes them apart.
  world_stream s;
  settings_record(s, 1, rk4(0.01L, 1));
  disc(s, 2, 0, 0, 0, 0);
  disc(s, 3, 0.5L, 0, 0, 0);
  s.pair_set(4, 1, -1, {2, 3}, true).end();
  world_run w(s, 102);
  ASSERT_EQ(w.read_result, 0);
  EXPECT_EQ(w.run_frames(101), 0);
  EXPECT_TRUE(finite_frames(w, 101, 2));
  EXPECT_GT(double(w.body(100, 1, 0) - w.body(100, 0, 0)), 1 - 1e-3);
  EXPECT_EQ(eng::world_of(w.handle)->objects->settings.collision_check, 0);
}

TEST_F(Scene, DiscSqueezedBetweenClosingWallsDoesNotStallTheRun) {
  // Two walls driven towards each other squeeze a disc: no force can keep it out of both,
  // so its contacts sink deeper at every step while still closing in.
  world_stream s;
  settings_record(s, 1, rk4(0.01L, 1));
  s.rectangle(2, 1, 4).body_record(-1, 0, 0, 0.5L, 0, 0, 1, 1, 2).end();
  s.rectangle(3, 1, 4).body_record(1, 0, 0, -0.5L, 0, 0, 1, 1, 2).end();
  disc(s, 4, 0, 0, 0, 0);
  s.pair_set(7, 1, -1, {2, 3, 4}, true).end();
  world_run w(s, 52);
  ASSERT_EQ(w.read_result, 0);
  EXPECT_EQ(w.run_frames(51), 0);  // every frame, in finite time
  EXPECT_TRUE(finite_frames(w, 51, 3));
  EXPECT_NEAR(double(w.body(50, 1, 0) - w.body(50, 0, 0)), 1.5, 1e-12);  // the walls went on
  EXPECT_NEAR(double(w.body(50, 2, 0)), 0, 1e-9);  // held in the middle by symmetry
}

}  // namespace
