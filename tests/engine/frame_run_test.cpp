// Worlds run end to end through read_world and run_world: integrators against their exact
// discrete recurrences and against physics, formula-driven bodies, the history block's
// growth, ring and restart, statuses and the diagnostic words.
#include "run_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace sktest;

namespace {

constexpr long double kG = 9.81L;

class FrameRun : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(init_engine(), 0); }
  void TearDown() override { free_engine(); }
};

// A body of mass 2 thrown from (1, 3) with (0.5, 2), pulled down by a force element from the
// ground: one applied force on component 1 through a link of kind 0.
world_stream free_fall(int method, long double dt) {
  world_stream s;
  run_settings r;
  r.frame_step = dt;
  r.method = method;
  settings_record(s, 1, r);
  disc(s, 2, 1, 3, 0.5L, 2, 2);
  s.point(3, 2, 0, 0).end();
  s.element(4, 0, 0, {0, 3}, {{0, 0, 1, -2 * kG}}).end();
  return s;
}

struct method_case {
  int method;
  const char* name;
};

class FreeFall : public FrameRun, public ::testing::WithParamInterface<method_case> {};

TEST_P(FreeFall, FollowsTheIntegratorsClosedForm) {
  const int method = GetParam().method;
  const long double h = 0.01L;
  world_run w(free_fall(method, h), 210);
  ASSERT_EQ(w.read_result, 0);
  ASSERT_EQ(w.run_frames(201), 0);
  ASSERT_EQ(w.frames(), 201);
  ASSERT_EQ(w.frame_size(), 8 + 3);
  for (int k = 0; k <= 200; k += 20) {
    const long double t = k * h;
    long double y, vy;
    if (method == 0 || method == 7) {
      // Semi-implicit Euler: v_k = v0 - g k h, y_k = y0 + h (v_1 + ... + v_k).
      vy = 2 - kG * k * h;
      y = 3 + k * h * 2 - kG * h * h * k * (k + 1) / 2;
    } else {
      vy = 2 - kG * t;
      y = 3 + 2 * t - kG * t * t / 2;
    }
    SCOPED_TRACE(k);
    EXPECT_NEAR(double(w.body(k, 0, 0)), double(1 + 0.5L * t), 1e-12);
    EXPECT_NEAR(double(w.body(k, 0, 1)), double(y), 1e-12);
    EXPECT_NEAR(double(w.body(k, 0, 4)), double(vy), 1e-12);
    EXPECT_EQ(w.body(k, 0, 2), 0);
    // The point rides on the body.
    EXPECT_NEAR(double(w.value(k, 9)), double(y), 1e-12);
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, FreeFall,
                         ::testing::Values(method_case{0, "Euler"}, method_case{1, "PredictorCorrector"},
                                           method_case{2, "RungeKutta"}, method_case{7, "UnknownIsEuler"}),
                         [](const auto& i) { return std::string(i.param.name); });

// -- oscillators --------------------------------------------------------------------------

// A unit mass on a spring of stiffness k (and damper c) to the ground point, along x: the
// force term is a formula of the element's own relative position and velocity.
world_stream oscillator(int method, long double dt, long double k, long double c,
                        long double accuracy = 0.001L, long double error_control = 0) {
  world_stream s;
  run_settings r;
  r.frame_step = dt;
  r.method = method;
  r.accuracy = accuracy;
  r.error_control = error_control;
  settings_record(s, 1, r);
  disc(s, 2, 1, 0, 0, 0, 1);
  s.point(3, 2, 0, 0).end();
  std::string f = "-" + std::to_string(double(k)) + "*constraint[4].dp.x";
  if (c != 0) f += "-" + std::to_string(double(c)) + "*constraint[4].dv.x";
  s.element(4, 0, 0, {0, 3}, {{0, 0, 0, f.c_str()}}).end();
  return s;
}

// One step of each method for x'' = -k x - c x', exactly as the engine orders it.
void reference_step(int method, long double h, long double k, long double c, long double& x,
                    long double& v) {
  auto a = [&](long double p, long double q) { return -k * p - c * q; };
  if (method == 0) {
    v = v + h * a(x, v);
    x = x + h * v;
  } else if (method == 1) {
    const long double a0 = a(x, v), pv = v + h * a0, px = x + h / 2 * (v + pv);
    const long double a1 = a(px, pv);
    const long double v1 = v + h / 2 * (a0 + a1);
    x = x + h / 2 * (v + v1);
    v = v1;
  } else {
    const long double k1x = v, k1v = a(x, v);
    const long double k2x = v + h / 2 * k1v, k2v = a(x + h / 2 * k1x, v + h / 2 * k1v);
    const long double k3x = v + h / 2 * k2v, k3v = a(x + h / 2 * k2x, v + h / 2 * k2v);
    const long double k4x = v + h * k3v, k4v = a(x + h * k3x, v + h * k3v);
    x += h / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
    v += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
  }
}

class Oscillator : public FrameRun, public ::testing::WithParamInterface<method_case> {};

TEST_P(Oscillator, SpringMassFollowsItsRecurrenceAndItsEnergyBound) {
  const int method = GetParam().method;
  const long double k = 40, h = 0.01L, omega = std::sqrt(k), period = 2 * M_PIl / omega;
  const int frames = int(50 * period / h) + 1;  // 50 periods
  // The energy is in the world word kinetic() plus the spring's k x² / 2, recorded per frame.
  world_stream s = oscillator(method, h, k, 0);
  s.object(9, 1600).i16(1).field("kinetic()").end();
  world_run w(s, size_t(frames) + 2);
  ASSERT_EQ(w.read_result, 0);
  ASSERT_EQ(w.run_frames(frames), 0);
  long double x = 1, v = 0, worst = 0;
  const long double e0 = k / 2;
  for (int n = 0; n < frames; ++n) {
    ASSERT_NEAR(double(w.body(n, 0, 0)), double(x), 1e-12) << n;
    ASSERT_NEAR(double(w.body(n, 0, 3)), double(v), 1e-12) << n;
    const long double kinetic = w.value(n, 11);
    ASSERT_NEAR(double(kinetic), double(v * v / 2), 1e-12) << n;
    const long double e = kinetic + k * x * x / 2;
    worst = std::fmax(worst, std::fabs(e - e0) / e0);
    reference_step(method, h, k, 0, x, v);
  }
  const long double wh = omega * h, steps = frames;
  switch (method) {
    case 0:
      // Symplectic: the energy error stays bounded by about omega h / 2, with no drift.
      EXPECT_LT(worst, 0.6L * wh);
      break;
    case 1:
      // Second order: the energy gains a share of order (omega h)^4 per step.
      EXPECT_LT(worst, steps * std::pow(wh, 4) / 4);
      EXPECT_GT(worst, steps * std::pow(wh, 4) / 16);
      break;
    default:
      // Fourth order: |R|^2 = 1 - (omega h)^6 / 72 per step.
      EXPECT_LT(worst, 1.1L * steps * std::pow(wh, 6) / 72);
      break;
  }
  // Against the analytic solution after 50 periods: the phase error per step is about
  // (omega h)^3 / 24 for Euler, (omega h)^3 / 6 for predictor-corrector and (omega h)^5 / 120
  // for Runge-Kutta.
  const long double phase_error = method == 0   ? std::pow(wh, 3) / 24
                                  : method == 1 ? std::pow(wh, 3) / 6
                                                : std::pow(wh, 5) / 120;
  const int last = frames - 1;
  const long double t = last * h;
  const long double amplitude_slack = method == 1 ? worst : method == 0 ? wh : 1e-6L;
  EXPECT_NEAR(double(w.body(last, 0, 0)), double(std::cos(omega * t)),
              double(1.5L * last * phase_error + amplitude_slack));
}

TEST_P(Oscillator, DampedOscillatorDecaysAsTheAnalyticSolution) {
  const int method = GetParam().method;
  const long double k = 40, c = 0.8L, h = 0.001L;
  const long double zeta = c / (2 * std::sqrt(k)), w0 = std::sqrt(k);
  const long double wd = w0 * std::sqrt(1 - zeta * zeta);
  const int frames = 2001;  // two seconds, about two periods and a decay to e^-0.8
  world_run w(oscillator(method, h, k, c), size_t(frames) + 2);
  ASSERT_EQ(w.read_result, 0);
  ASSERT_EQ(w.run_frames(frames), 0);
  // Global error of an order-p method: about t (omega h)^p omega / (p + 1)!; the bound
  // keeps a factor of 3 over it.
  const long double wh = w0 * h;
  const long double per_time = method == 0 ? wh * w0 / 2 : method == 1 ? wh * wh * w0 / 6
                                                                      : std::pow(wh, 4) * w0 / 120;
  for (int n = 0; n < frames; n += 100) {
    const long double t = n * h;
    const long double exact =
        std::exp(-zeta * w0 * t) * (std::cos(wd * t) + zeta * w0 / wd * std::sin(wd * t));
    EXPECT_NEAR(double(w.body(n, 0, 0)), double(exact), double(3 * per_time * t + 1e-15L)) << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, Oscillator,
                         ::testing::Values(method_case{0, "Euler"}, method_case{1, "PredictorCorrector"},
                                           method_case{2, "RungeKutta"}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
