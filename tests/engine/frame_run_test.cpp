// Worlds run end to end through read_world and run_world: integrators against their exact
// discrete recurrences and against physics, formula-driven bodies, the history block's
// growth, ring and restart, statuses and the diagnostic words.
#include "engine/fault.h"
#include "engine/memory.h"
#include "run_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <array>
#include <functional>
#include <limits>

#include <sys/mman.h>
#include <unistd.h>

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
  s.object(10, 1600).i16(3).field("tries()").field("mindt()").field("maxdt()").end();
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
    // Fixed steps: one step of the whole frame each frame.
    ASSERT_EQ(w.value(n, 12), 1) << n;
    ASSERT_NEAR(double(w.value(n, 13)), double(h), 1e-15) << n;
    ASSERT_NEAR(double(w.value(n, 14)), double(h), 1e-15) << n;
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

// -- driven bodies ------------------------------------------------------------------------

TEST_F(FrameRun, BodiesDrivenByFormulasReportTheDerivativeVelocity) {
  world_stream s;
  settings_record(s, 1, run_settings{});
  // Positions prescribed (mode 1); velocities prescribed (mode 2).
  disc(s, 2, "sin(time)", "time*time", 0, 0, 1, 1, 1, "2*time");
  disc(s, 3, 0, 0, "3*time", 1, 1, 1, 2);
  world_run w(s, 110);
  ASSERT_EQ(w.read_result, 0);
  ASSERT_EQ(w.run_frames(101), 0);
  for (int k : {0, 1, 50, 100}) {
    const long double t = k * 0.01L;
    SCOPED_TRACE(k);
    EXPECT_NEAR(double(w.body(k, 0, 0)), std::sin(double(t)), 1e-15);
    EXPECT_NEAR(double(w.body(k, 0, 1)), double(t * t), 1e-15);
    EXPECT_NEAR(double(w.body(k, 0, 2)), double(2 * t), 1e-15);
    EXPECT_NEAR(double(w.body(k, 0, 3)), std::cos(double(t)), 1e-15);
    EXPECT_NEAR(double(w.body(k, 0, 4)), double(2 * t), 1e-15);
    EXPECT_NEAR(double(w.body(k, 0, 5)), 2, 1e-15);
    // The velocity-driven body takes its velocity and integrates its position.
    EXPECT_NEAR(double(w.body(k, 1, 3)), double(3 * t), 1e-15);
    EXPECT_NEAR(double(w.body(k, 1, 1)), double(t), 1e-12);
  }
}

// -- the history block --------------------------------------------------------------------

TEST_F(FrameRun, AFullBlockAnswers1201AndTheSameFrameSucceedsOnceItGrows) {
  const world_stream s = free_fall(2, 0.01L);
  world_run full(s, 8), grown(s, 8);
  const size_t frame_bytes = 11 * 10;
  full.history.resize(kHeader + 2 * frame_bytes + frame_bytes / 2);
  ASSERT_EQ(full.run_frames(2), 0);
  EXPECT_EQ(full.run(), 1201);
  EXPECT_EQ(full.frames(), 2);
  full.history.resize(kHeader + 4 * frame_bytes);
  EXPECT_EQ(full.run(), 0);
  ASSERT_EQ(grown.run_frames(3), 0);
  EXPECT_EQ(full.frames(), 3);
  EXPECT_EQ(0, std::memcmp(full.history.data(), grown.history.data(), kHeader + 3 * frame_bytes));
}

// A block that ends where the readable memory ends: any byte the engine touched past the
// block's end would fault.
class fenced_block {
 public:
  explicit fenced_block(size_t size) : page_(size_t(sysconf(_SC_PAGESIZE))) {
    base_ = static_cast<uint8_t*>(
        mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (base_ == MAP_FAILED) base_ = nullptr;
    if (base_ && mprotect(base_ + page_, page_, PROT_NONE) != 0) {
      munmap(base_, 2 * page_);
      base_ = nullptr;
    }
    size_ = size;
  }
  ~fenced_block() {
    if (base_) munmap(base_, 2 * page_);
  }
  fenced_block(const fenced_block&) = delete;
  fenced_block& operator=(const fenced_block&) = delete;
  uint8_t* data() const { return base_ + page_ - size_; }
  int32_t size() const { return int32_t(size_); }
  bool ok() const { return base_ != nullptr; }

 private:
  size_t page_;
  uint8_t* base_ = nullptr;
  size_t size_ = 0;
};

TEST_F(FrameRun, ABlockIsCheckedAgainstItsHeaderBeforeTheLastFrameIsRestored) {
  const world_stream s = free_fall(2, 0.01L);
  const int32_t frame_bytes = 11 * 10;
  const uint8_t in[4] = {};
  struct block_case {
    const char* name;
    int32_t size;
    int32_t frames;  // the header's count of stored frames
    int32_t ring;
    int32_t answer;
  };
  const block_case cases[] = {
      {"shorter than the header", kHeader - 1, 0, 0, 1201},
      {"a count past the end", kHeader + frame_bytes, 3, 0, 1101},
      {"a ring slot past the end", kHeader + 2 * frame_bytes, 4, 5, 1101},
  };
  for (const block_case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool unlocked : {false, true}) {
      world_run w(s);
      ASSERT_EQ(w.read_result, 0);
      if (unlocked) {
        ASSERT_EQ(w.run_frames(1), 0);
        ASSERT_EQ(unlock_world(w.handle), 0);
      }
      fenced_block block(size_t(c.size));
      ASSERT_TRUE(block.ok());
      std::memset(block.data(), 0, size_t(c.size));
      if (c.size >= kHeader) {
        put32(block.data(), 34, c.ring);
        put32(block.data(), 38, c.frames);
        put32(block.data(), 42, 11);
      }
      std::vector<uint8_t> before(block.data(), block.data() + c.size);
      EXPECT_EQ(run_world(w.handle, in, block.data(), block.size(), nullptr, nullptr), c.answer);
      EXPECT_EQ(0, std::memcmp(before.data(), block.data(), size_t(c.size)));
      // The refused block left the world as it was: a sound block runs it from frame 0.
      EXPECT_EQ(w.run(), 0);
      EXPECT_EQ(w.frames(), unlocked ? 2 : 1);
    }
  }
}

// load_hist has no size to check the header against: every count it cannot trust is refused
// before a byte past the header is read or the header is written.
TEST_F(FrameRun, LoadHistRefusesHeadersNoRunCouldHaveWritten) {
  const world_stream s = free_fall(2, 0.01L);
  struct header_case {
    const char* name;
    int32_t frames, ring, frame_size;
  };
  const header_case cases[] = {
      {"a negative count", -1, 0, 11},
      {"the most negative count", INT32_MIN, 0, 11},
      {"a count whose frame lies past any 32-bit offset", INT32_MAX, 0, 11},
      {"a count just past the last 32-bit frame", (INT32_MAX - kHeader) / 110 + 2, 0, 11},
      {"a negative ring capacity", 3, -1, 11},
      {"a ring slot past any 32-bit offset", INT32_MAX, INT32_MAX, 11},
      {"frames of another size", 2, 0, 12},
      {"frames of no size", 2, 0, 0},
  };
  for (const header_case& c : cases) {
    SCOPED_TRACE(c.name);
    world_run w(s);
    ASSERT_EQ(w.read_result, 0);
    fenced_block block(kHeader + 2 * 110);
    ASSERT_TRUE(block.ok());
    std::memset(block.data(), 0, size_t(block.size()));
    put32(block.data(), 34, c.ring);
    put32(block.data(), 38, c.frames);
    put32(block.data(), 42, c.frame_size);
    std::vector<uint8_t> before(block.data(), block.data() + block.size());
    EXPECT_EQ(load_hist(w.handle, block.data()), 1101);
    EXPECT_EQ(0, std::memcmp(before.data(), block.data(), before.size()));
    // The world was not restored from anything: it runs from frame 0.
    EXPECT_EQ(w.run(), 0);
    EXPECT_EQ(w.frames(), 1);
    EXPECT_EQ(w.body(0, 0, 0), 1);
  }
}

TEST_F(FrameRun, UnlockAndLoadContinueFromTheLastStoredFrame) {
  const world_stream s = oscillator(2, 0.01L, 40, 0.5L);
  world_run straight(s), unlocked(s), loaded(s);
  ASSERT_EQ(straight.run_frames(12), 0);
  ASSERT_EQ(unlocked.run_frames(5), 0);
  EXPECT_EQ(unlock_world(unlocked.handle), 0);
  ASSERT_EQ(unlocked.run_frames(7), 0);
  // Another world of the same stream picks the run up from a copy of the block.
  loaded.history = straight.history;
  put32(loaded.history.data(), 38, 6);
  EXPECT_EQ(load_hist(loaded.handle, loaded.history.data()), 0);
  ASSERT_EQ(loaded.run_frames(6), 0);
  const size_t bytes = kHeader + 12 * 11 * 10;
  EXPECT_EQ(0, std::memcmp(straight.history.data(), unlocked.history.data(), bytes));
  EXPECT_EQ(0, std::memcmp(straight.history.data(), loaded.history.data(), bytes));
}

TEST_F(FrameRun, RingModeKeepsFrameZeroAndWrapsTheRest) {
  const world_stream s = free_fall(1, 0.01L);
  world_run straight(s), ring(s, 4);
  ring.history.resize(kHeader + 4 * 11 * 10);
  put32(ring.history.data(), 34, 3);  // three slots after frame 0
  ASSERT_EQ(straight.run_frames(10), 0);
  ASSERT_EQ(ring.run_frames(8), 0);
  EXPECT_EQ(ring.frames(), 8);
  // Frame f > 0 lives in slot (f - 1) mod 3 + 1.
  const std::pair<int, int> slots[] = {{0, 0}, {1, 7}, {2, 5}, {3, 6}};
  for (auto [slot, frame] : slots)
    for (int v = 0; v < 11; ++v)
      EXPECT_EQ(ring.slot_value(slot, v), straight.value(frame, v)) << slot << " " << v;
  // A restart restores the newest frame, wherever its slot is.
  EXPECT_EQ(unlock_world(ring.handle), 0);
  ASSERT_EQ(ring.run_frames(2), 0);
  for (int v = 0; v < 11; ++v) {
    EXPECT_EQ(ring.slot_value(2, v), straight.value(8, v));
    EXPECT_EQ(ring.slot_value(3, v), straight.value(9, v));
  }
}

TEST_F(FrameRun, AnAbortAnswers2101AndTheNextFrameStartsFromTheLastStoredOne) {
  const world_stream s = oscillator(1, 0.01L, 40, 0);
  world_run straight(s), aborted(s);
  ASSERT_EQ(straight.run_frames(4), 0);
  ASSERT_EQ(aborted.run_frames(2), 0);
  EXPECT_EQ(aborted.run([](int32_t* answer, long double*, long double*, long double*) { *answer = 1; }), 2101);
  EXPECT_EQ(aborted.frames(), 2);
  ASSERT_EQ(aborted.run_frames(2), 0);
  EXPECT_EQ(0, std::memcmp(straight.history.data(), aborted.history.data(), kHeader + 4 * 11 * 10));
}

// -- pair-set fields and read-outs ------------------------------------------------------

TEST_F(FrameRun, APairSetFieldActsOnEachListedBodyAndIsReadOutForIt) {
  world_stream s;
  run_settings r;
  r.method = 2;
  settings_record(s, 1, r);
  disc(s, 2, 0, 5, 1, 0, 1);
  disc(s, 3, 3, 9, 0, 0, 3);
  s.pair_set(5, 0, 0, {2, 3}).end();
  // The program's gravity: self is the listed body, other the ground.
  s.element(4, 0, 0, {}, {{0, 0, 1, "-9.81*self.mass"}}, 5).end();
  s.object(9, 1600).i16(7);
  s.field("constraintforce(4,3).y").field("constraintforce(4,0,2).y");
  s.field("constraintforce(4,2,0).y").field("constraintforcepair(4,3,1).y");
  s.field("constraintpairs(4,0)").field("kinetic(2)").field("length(2,3)").end();
  world_run w(s);
  ASSERT_EQ(w.read_result, 0);
  ASSERT_EQ(w.run_frames(21), 0);
  ASSERT_EQ(w.frame_size(), 16 + 7);
  for (int k : {0, 10, 20}) {
    SCOPED_TRACE(k);
    const long double t = k * 0.01L;
    EXPECT_NEAR(double(w.body(k, 0, 1)), double(5 - kG * t * t / 2), 1e-12);
    EXPECT_NEAR(double(w.body(k, 1, 1)), double(9 - kG * t * t / 2), 1e-12);
    EXPECT_NEAR(double(w.value(k, 16)), double(-3 * kG), 1e-15);
    EXPECT_NEAR(double(w.value(k, 17)), double(-kG), 1e-15);
    EXPECT_NEAR(double(w.value(k, 18)), double(kG), 1e-15);  // on the ground, reversed
    EXPECT_NEAR(double(w.value(k, 19)), double(-3 * kG), 1e-15);
    EXPECT_EQ(w.value(k, 20), 2);
    const long double vy = -kG * t;
    EXPECT_NEAR(double(w.value(k, 21)), double((1 + vy * vy) / 2), 1e-12);
    EXPECT_NEAR(double(w.value(k, 22)), double(std::sqrt((3 - t) * (3 - t) + 16)), 1e-12);
  }
}

TEST_F(FrameRun, DiagnosticWordsWithoutContactsOrPairs) {
  world_stream s;
  settings_record(s, 1, run_settings{});
  disc(s, 2, 1, 2, 0, 0, 1);
  disc(s, 3, 3, 6, 0, 0, 3, 1, 1);  // driven: not in the free bodies' centre of mass
  disc(s, 4, 5, 0, 0, 0, 3);
  s.object(9, 1600).i16(8);
  s.field("kinetic(-2)").field("contactpairs(2)").field("contactpair(2,1).x");
  s.field("normalforce(2,3).y").field("overlap(2,3).x").field("section(mass[2],vector(1,0))");
  s.field("groupcofm(7).x").field("groupcofm(7).y").end();
  world_run w(s);
  ASSERT_EQ(w.read_result, 0);
  ASSERT_EQ(w.run(), 0);
  const int first = 3 * 8;
  const long double expected[] = {0, 0, 0, 0, 0, 0.5L, (1 + 15) / 4.0L, 2 / 4.0L};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(w.value(0, first + i), expected[i]) << i;
}

TEST_F(FrameRun, DiagnosticWordsCarryTheirUnits) {
  struct unit_case {
    const char* text;
    int8_t unit[5];
  };
  const unit_case cases[] = {{"kinetic()", {1, 2, -2, 0, 0}},   {"constraintforce(1).x", {1, 1, -2, 0, 0}},
                             {"length(1,2)", {0, 1, 0, 0, 0}},  {"mindt()", {0, 0, 0, 0, 0}},
                             {"frame()", {0, 0, 0, 0, 0}},      {"normalforce(1,2).x", {1, 1, -2, 0, 0}}};
  for (const unit_case& c : cases) {
    std::string text = c.text;
    int32_t type = 0, length = 0;
    int8_t unit[8] = {};
    long double value = 0;
    const uint8_t* code = nullptr;
    ASSERT_EQ(parse_equation(text.data(), &type, unit, &value, &length, &code), 0) << c.text;
    EXPECT_EQ(type, 1) << c.text;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(unit[i], c.unit[i]) << c.text << " " << i;
  }
}

TEST_F(FrameRun, SolverWordsCountSolvesAndTheCorrectionsRemainingError) {
  world_stream s;
  run_settings r;
  r.method = 2;
  r.solver_tolerance = 1;  // the position correction runs
  settings_record(s, 1, r);
  disc(s, 2, 0.2L, -1, 0, 0, 1, 0.01L);
  s.point(3, 2, 0, 0).end();
  s.element(4, -1, 0, {0, 3}, {{1, 0, 0, 1}}).end();  // a rod of length 1
  s.element(5, 0, 0, {0, 3}, {{0, 0, 1, -kG}}).end();
  s.object(9, 1600).i16(3).field("steps()").field("totalsteps()").field("constrainterror()").end();
  world_run w(s);
  ASSERT_EQ(w.read_result, 0);
  ASSERT_EQ(w.run_frames(30), 0);
  const int first = 8 + 3;
  for (int k = 0; k < 30; ++k) {
    SCOPED_TRACE(k);
    // One step per frame, four evaluations, each with one solve of the rod's row.
    EXPECT_EQ(w.value(k, first), 4);
    EXPECT_EQ(w.value(k, first + 1), 4 * (k + 1));
    // The correction stops once the violation is below its tolerance, half the accuracy.
    EXPECT_LE(w.value(k, first + 2), 0.0005L);
    EXPECT_GT(w.value(k, first + 2), 0);  // the rod's length drifts a little every step
  }
}

// -- error control ------------------------------------------------------------------------

TEST_F(FrameRun, ErrorControlMeetsItsAccuracyOnAStiffSpring) {
  // omega = 100: a frame of 0.01 s is a sixth of a period, far too long for one step.
  const long double k = 1e4L, omega = 100, tol = 1e-7L;
  world_stream s = oscillator(2, 0.01L, k, 0, tol, 1);
  s.object(9, 1600).i16(5).field("tries()").field("mindt()").field("maxdt()");
  s.field("integratorerror()").field("frame()").end();
  const int frames = 101;
  world_run w(s, frames + 2);
  ASSERT_EQ(w.read_result, 0);
  ASSERT_EQ(w.run_frames(frames), 0);
  long double tries = 0, smallest = 1, largest = 0;
  for (int n = 0; n < frames; ++n) {
    SCOPED_TRACE(n);
    const long double frame_tries = w.value(n, 11), mindt = w.value(n, 12), maxdt = w.value(n, 13);
    EXPECT_GE(frame_tries, 1);
    EXPECT_LE(mindt, maxdt);
    EXPECT_LE(maxdt, 0.01L * 1.01L);
    EXPECT_LE(w.value(n, 14), tol);  // every accepted step's estimate
    EXPECT_EQ(w.value(n, 15), n);    // frames stored before this one
    tries += frame_tries;
    smallest = std::fmin(smallest, mindt);
    largest = std::fmax(largest, maxdt);
    // The result of two half steps is about 16 times better than the full step, and the
    // estimate (their difference) is at most the accuracy: each accepted step adds about
    // accuracy / 15 to the error. The bound keeps a factor of 2 over that.
    const long double t = n * 0.01L;
    EXPECT_NEAR(double(w.body(n, 0, 0)), std::cos(double(omega * t)), double(tries * tol / 8));
  }
  // The steps are cut well below the frame step, and several steps make a frame.
  EXPECT_LT(largest, 0.005L);
  EXPECT_GT(smallest, 0);
  EXPECT_GT(tries, 2 * frames);
}

// -- force application through point links --------------------------------------------

TEST_F(FrameRun, ALinkWhosePointsCoincidePushesAlongItsLastDirection) {
  world_stream s;
  settings_record(s, 1, run_settings{});
  disc(s, 2, 0, 0, 0, 0, 2);
  s.point(3, 2, 0, 0).end();
  // Along the line of the points (no reference body), which start at the same place.
  s.element(4, -1, 0, {0, 3}, {{0, 0, 0, 4}}).end();
  world_run w(s);
  ASSERT_EQ(w.read_result, 0);
  ASSERT_EQ(w.run_frames(11), 0);
  for (int k = 0; k <= 10; ++k) {
    // Euler with a = 2 along (1, 0): x_k = h^2 a k (k + 1) / 2.
    EXPECT_NEAR(double(w.body(k, 0, 0)), double(0.0001L * 2 * k * (k + 1) / 2), 1e-15) << k;
    EXPECT_EQ(w.body(k, 0, 1), 0) << k;
  }
}

TEST_F(FrameRun, AForceThatIsNotANumberIsNotedAndNotApplied) {
  world_stream s;
  settings_record(s, 1, run_settings{});
  disc(s, 2, 0, 0, 1, 0, 1);
  s.point(3, 2, 0, 0).end();
  s.element(4, 0, 0, {0, 3}, {{0, 0, 0, "exp(20000)-exp(20000)"}, {0, 0, 1, -1}}).end();
  world_run w(s);
  ASSERT_EQ(w.read_result, 0);
  EXPECT_EQ(w.run(), 2104);
  EXPECT_EQ(w.run_frames(4), 0);  // reported once
  for (int k = 0; k < 5; ++k) {
    EXPECT_NEAR(double(w.body(k, 0, 0)), 0.01 * k, 1e-15) << k;
    EXPECT_EQ(w.body(k, 0, 4), 0) << k;  // the whole force is dropped, not only x
  }
}

TEST_F(FrameRun, MemoryRunningOutWhileARunIsPreparedLeavesTheNextCallToRunUnharmed) {
  const world_stream s = oscillator(2, 0.01L, 40, 0.5L);
  world_run straight(s);
  ASSERT_EQ(straight.run_frames(4), 0);
  bool succeeded = false;
  int failures = 0;
  for (long successes = 0; successes < 2000 && !succeeded; ++successes) {
    world_run w(s);
    ASSERT_EQ(w.read_result, 0);
    int32_t r;
    {
      eng::alloc_failure_scope refuse(successes);
      r = w.run();
    }
    ASSERT_TRUE(r == 0 || r == 1202) << successes << " " << r;
    succeeded = r == 0;
    if (!succeeded) {
      ++failures;
      EXPECT_EQ(w.frames(), 0);
    }
    ASSERT_EQ(w.run_frames(succeeded ? 3 : 4), 0) << successes;
    EXPECT_EQ(0, std::memcmp(straight.history.data(), w.history.data(), kHeader + 4 * 11 * 10))
        << successes;
  }
  EXPECT_TRUE(succeeded);
  EXPECT_GT(failures, 5);  // preparing a run allocates at many places
}

TEST_F(FrameRun, AWorldWithoutBodiesStoresItsPointsAndRecorders) {
  world_stream s;
  settings_record(s, 1, run_settings{});
  s.point(3, 0, "time", 2).end();
  s.object(9, 1600).i16(1).field("frame()").end();
  world_run w(s);
  ASSERT_EQ(w.read_result, 0);
  ASSERT_EQ(w.run_frames(3), 0);
  ASSERT_EQ(w.frame_size(), 4);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(double(w.value(k, 0)), 0.01 * k, 1e-18) << k;
    EXPECT_EQ(w.value(k, 1), 2);
    EXPECT_EQ(w.value(k, 3), k);
  }
}

// A stream may carry a body cluster or an integration group: each is read as an object of
// the world with its value fields, and the run builds its own clusters and groups beside it.
TEST_F(FrameRun, ClusterAndGroupRecordsAreReadAndTheRunIsUnchanged) {
  world_stream plain = free_fall(2, 0.01L), with = free_fall(2, 0.01L);
  with.object(20, 203).end();
  with.object(21, 204).values({"time"}).end();
  world_run a(plain), b(with);
  ASSERT_EQ(a.read_result, 0);
  ASSERT_EQ(b.read_result, 0);
  ASSERT_EQ(a.run_frames(3), 0);
  ASSERT_EQ(b.run_frames(3), 0);
  ASSERT_EQ(b.frame_size(), a.frame_size() + 1);
  for (int k = 0; k < 3; ++k) {
    for (int v = 0; v < a.frame_size(); ++v) EXPECT_EQ(b.value(k, v), a.value(k, v)) << k << v;
    EXPECT_NEAR(double(b.value(k, a.frame_size())), 0.01 * k, 1e-15) << k;
  }
}

// A welded member moves with its compound's root: its own state record is never loaded, so
// neither the error estimate nor the limit checks may read it. The member's outline size
// (which changes no dynamics here: masses and moments are given) then changes nothing.
TEST_F(FrameRun, ACompoundsMemberRecordsEnterNoErrorEstimateAndNoLimitCheck) {
  auto spun = [](long double member_diameter) {
    world_stream s;
    run_settings r;
    r.error_control = 1;
    r.velocity_check = 1;
    r.acceleration_check = 1;
    settings_record(s, 1, r);
    s.oval(2, 1).body_record(0, 0, 0, 0, 0, 2, 1, 1).end();  // the root, spinning
    s.oval(3, member_diameter).body_record(0, 0, 0, 0, 0, 2, 1, 1).end();
    s.point(4, 2, 0, 0).end();
    s.point(5, 3, 0, 0).end();
    s.point(6, 0, 0, 0).end();
    s.element(7, -1, 0, {4, 5}, {{1, 0, 0, 0}, {1, 0, 1, 0}, {1, 0, 2, 0}}).end();  // weld
    s.element(8, 0, 0, {6, 4}, {{0, 0, 2, 10}}).end();                             // torque
    return s;
  };
  world_run small(spun(1)), large(spun(1000));
  ASSERT_EQ(small.read_result, 0);
  ASSERT_EQ(large.read_result, 0);
  EXPECT_EQ(small.run_frames(5), 0);
  EXPECT_EQ(large.run_frames(5), 0);
  ASSERT_EQ(large.frame_size(), small.frame_size());
  const size_t bytes = kHeader + 5 * size_t(small.frame_size()) * 10;
  EXPECT_EQ(0, std::memcmp(small.history.data(), large.history.data(), bytes));
}

TEST_F(FrameRun, LoadingAnEmptyBlockStartsTheRunAtFrameZero) {
  const world_stream s = free_fall(1, 0.01L);
  world_run straight(s), loaded(s);
  ASSERT_EQ(straight.run_frames(3), 0);
  EXPECT_EQ(load_hist(loaded.handle, loaded.history.data()), 0);
  ASSERT_EQ(loaded.run_frames(3), 0);
  EXPECT_EQ(0, std::memcmp(straight.history.data(), loaded.history.data(), kHeader + 3 * 11 * 10));
}

std::vector<std::array<long double, 3>> g_progress;

TEST_F(FrameRun, ProgressReportsTheIntervalTheGroupsCross) {
  world_run w(free_fall(0, 0.01L));
  ASSERT_EQ(w.read_result, 0);
  for (int k = 0; k < 3; ++k) {
    g_progress.clear();
    ASSERT_EQ(w.run([](int32_t*, long double* a, long double* b, long double* c) {
      g_progress.push_back({*a, *b, *c});
    }), 0);
    // The step from frame k to k + 1: (interval start, clock, target).
    const std::array<long double, 3> step = {k * 0.01L, k * 0.01L, (k + 1) * 0.01L};
    EXPECT_NE(std::find(g_progress.begin(), g_progress.end(), step), g_progress.end()) << k;
    for (const auto& p : g_progress) {
      EXPECT_LE(p[0], p[1]);
      EXPECT_LE(p[1], p[2]);
      EXPECT_LT(p[0], p[2]);
    }
  }
}

// -- statuses -----------------------------------------------------------------------------

TEST_F(FrameRun, AStatusIsPassedOnceAndAHigherOneAgain) {
  world_stream s;
  run_settings r;
  r.velocity_check = 1;
  settings_record(s, 1, r);
  // Velocity limit: accuracy * 50 / max step, about 4.95. The body speeds up past it, and
  // from time 0.1 on its force is beyond 1e200.
  disc(s, 2, 0, 0, 4.8L, 0, 1);
  s.point(3, 2, 0, 0).end();
  s.element(4, 0, 0, {0, 3}, {{0, 0, 0, "if(time>0.105,1e300,10)"}}).end();
  world_run w(s, 20);
  ASSERT_EQ(w.read_result, 0);
  std::vector<int32_t> got;
  for (int k = 0; k < 15; ++k) got.push_back(w.run());
  // The limit is checked at the start of each step but the first: v = 4.8 + 0.1 k passes
  // 4.95 in frame 2. The force is noted in frame 11 (2104 is above 2103, so it passes too).
  std::vector<int32_t> expected(15, 0);
  expected[2] = 2103;
  expected[11] = 2104;
  EXPECT_EQ(got, expected);
}

// A state that stops being a number ends its frame with a status of its own, above every
// other, so that it is passed even after other statuses; later frames are no news.
TEST_F(FrameRun, AStateThatIsNoNumberEndsItsFrameWithItsOwnStatus) {
  struct state_case {
    const char* name;
    value vx, mass;
  };
  const state_case cases[] = {
      {"a velocity that is not a number", std::numeric_limits<long double>::quiet_NaN(), 1},
      {"a velocity that is infinite", std::numeric_limits<long double>::infinity(), 1},
      {"a mass too small for any acceleration", 0, 1e-4950L},
  };
  for (const state_case& c : cases) {
    SCOPED_TRACE(c.name);
    world_stream s;
    run_settings r;
    r.velocity_check = 1;  // 2103 is reported first where the velocity grows past its limit
    settings_record(s, 1, r);
    disc(s, 2, 0, 0, c.vx, 0, c.mass);
    s.point(3, 2, 0, 0).end();
    s.element(4, 0, 0, {0, 3}, {{0, 0, 1, -10}}).end();
    world_run w(s, 20);
    ASSERT_EQ(w.read_result, 0);
    int first = -1;
    std::vector<int32_t> got;
    for (int k = 0; k < 6; ++k) {
      got.push_back(w.run());
      if (first < 0 && got.back() == eng::kStateNotANumber) first = k;
    }
    ASSERT_GE(first, 0) << ::testing::PrintToString(got);
    // The frame that reports it is the first whose stored state is no number.
    auto finite_frame = [&](int k) {
      for (int v = 0; v < 6; ++v)
        if (!std::isfinite(w.body(k, 0, v))) return false;
      return true;
    };
    EXPECT_FALSE(finite_frame(first));
    for (int k = 0; k < first; ++k) EXPECT_TRUE(finite_frame(k)) << k;
    for (int k = first + 1; k < 6; ++k) EXPECT_EQ(got[size_t(k)], 0) << k;
  }
}

TEST_F(FrameRun, NoLimitIsCheckedForTheStepFromTimeZero) {
  world_stream s;
  run_settings r;
  r.velocity_check = 1;
  settings_record(s, 1, r);
  disc(s, 2, 0, 0, 10, 0, 1);  // twice the limit from the start
  world_run w(s);
  ASSERT_EQ(w.read_result, 0);
  EXPECT_EQ(w.run(), 0);
  EXPECT_EQ(w.run(), 2103);
  EXPECT_EQ(w.run(), 0);
}

}  // namespace
