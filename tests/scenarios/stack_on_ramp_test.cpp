// A user puts a low, wide stack of two boxes on a ramp: the ramp and the boxes drawn with the
// rectangle tool, their frictions typed into each body's dialog, each turned to the slope and
// placed in its position dialog, the ramp held by an anchor, meters of each box's position,
// angle, velocity and angular velocity placed, the standard preset chosen in the simulation
// settings and a stop condition set (every pair of bodies of a new world collides); the run
// ends by itself and the meters are exported.
// Below the friction angle the stack rests without drift for 10 s; well above it the stack
// slides down as one with the acceleration g (sin θ − μd cos θ), fitted from the frames.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/scenarios/lab_steps.h"

namespace {

using namespace xs;
using namespace lab;

constexpr double kG = 9.81;
// The ramp's friction; the boxes' own is higher, so that the stack moves as one body (a
// contact takes the lesser friction of its two bodies).
constexpr double kRampStatic = 0.6, kRampKinetic = 0.5, kBoxFriction = 0.9;
// The ramp: 4 m by 0.2 m, its centre at (2.1, -1.9) m. Each box 1.2 m wide and 0.2 m high.
constexpr double kRampThickness = 0.2, kBoxWidth = 1.2, kBoxHeight = 0.2;
constexpr double kRampX = 2.1, kRampY = -1.9;
// Columns of a box in the export: t x y, t angle, t vx vy, t omega.
constexpr int kColumnsPerBox = 10;

struct Place {
  double x, y;
};

struct State {
  double t, x, y, angle, vx, vy, omega;
};

class StackOnRamp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sk.Started());
    w = WaitForWorldWindow(sk);
    ASSERT_TRUE(w);
  }

  QPoint Screen(Place p) const { return w.At(int(std::lround(100 * p.x)), int(std::lround(-100 * p.y))); }
  // The world point `along` metres up the slope from the ramp's centre, `above` off its axis.
  Place OnSlope(double along, double above) const {
    return {kRampX + along * std::cos(theta) - above * std::sin(theta),
            kRampY + along * std::sin(theta) + above * std::cos(theta)};
  }
  Place BoxCentre(int i, double along) const { return OnSlope(along, kRampThickness / 2 + kBoxHeight / 2 + i * kBoxHeight); }

  static std::string Number(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9f", v);
    return buf;
  }

  // The body at `at`: its frictions in its dialog, then its place and angle in its position
  // dialog.
  void Set(QPoint at, double staticFriction, double kineticFriction, Place to) {
    DoubleClick(at);
    Dialog body = WaitForDialog(sk, "Body", 224, 212);
    ASSERT_TRUE(body) << "a double click on the body opens its dialog";
    body.Fill(80, 64, Number(staticFriction));
    body.Fill(80, 80, Number(kineticFriction));
    Keys("Tab");
    ASSERT_TRUE(PressOk(sk, "Body"));
    Click(at);
    ASSERT_TRUE(ChooseMenu(sk, 'o', "v Return"));
    Dialog place = WaitForDialog(sk, "Body position and velocity", 224, 124);
    ASSERT_TRUE(place);
    place.Fill(80, 6, Number(to.x));
    place.Fill(80, 22, Number(to.y));
    place.Fill(80, 38, Number(theta));
    Keys("Tab");
    Save(GrabScreen(), "placed");
    ASSERT_TRUE(PressOk(sk, "Body position and velocity"));
    sk.WaitIdle();
  }

  // The ramp at `degrees` and the stack's bottom box `along` metres up the slope from the
  // ramp's centre, each box measured.
  void Build(double degrees, double along) {
    theta = degrees * std::numbers::pi / 180;
    ChooseTool(sk, w, strip::kRectangles);
    sk.WaitIdle();
    Drag(w.At(10, 250), w.At(410, 270));
    sk.WaitIdle();
    for (int i = 0; i < 2; ++i) {
      ChooseTool(sk, w, strip::kRectangles);
      sk.WaitIdle();
      Drag(w.At(150, 60 + 40 * i), w.At(270, 80 + 40 * i));
      sk.WaitIdle();
    }
    ChooseTool(sk, w, strip::kArrow);
    sk.WaitIdle();
    Set(w.At(210, 260), kRampStatic, kRampKinetic, {kRampX, kRampY});
    for (int i = 0; i < 2; ++i) Set(w.At(210, 70 + 40 * i), kBoxFriction, kBoxFriction, BoxCentre(i, along));
    // The ramp held to the background by an anchor at its lower part.
    ChooseTool(sk, w, strip::kMisc, 1);
    sk.WaitIdle();
    Click(Screen(OnSlope(along > 0 ? -1.2 : 1.2, 0)));
    sk.WaitIdle();
    ChooseTool(sk, w, strip::kArrow);
    sk.WaitIdle();
    // Each box's position, angle, velocity and angular velocity.
    // The meters go down the view's left edge, each a little below the one before.
    int placed = 0;
    for (int i = 0; i < 2; ++i)
      for (const char* item : {"p", "n", "v", "l"}) {
        Click(Screen(BoxCentre(i, along)));
        sk.WaitIdle();
        ASSERT_TRUE(ChooseMenuAndPlace(sk, w, 'm', item, w.At(2, 2 + 8 * placed++)));
      }
    Save(GrabScreen(), "1-built");
  }

  // The world's environment and run settings, through the menus that will offer them (every
  // pair of bodies of a new world collides).
  void Settle(double seconds) {
    SetGravity(sk, "9.81");
    SetDigits(sk, "9");
    ChooseStandardPreset(sk);
    AddStopCondition(sk, "time > " + Number(seconds - 1e-6), 0);
  }

  // Run: the stop condition ends it; the export of every recorded frame, read per box.
  void RunAndExport() {
    ASSERT_TRUE(RunUntilItEnds(sk, w, ms(15000)));
    Save(GrabScreen(), "2-ended");
    std::optional<std::string> text = ExportMeterData(sk, FreshFolder("export") + "/stack.txt", -1, -1);
    ASSERT_TRUE(text);
    for (const std::vector<double>& row : Cells(*text).Numbers()) {
      ASSERT_EQ(row.size(), size_t(2 * kColumnsPerBox));
      for (int i = 0; i < 2; ++i) {
        const double* c = row.data() + i * kColumnsPerBox;
        boxes[i].push_back({c[0], c[1], c[2], c[4], c[6], c[7], c[9]});
      }
    }
    ASSERT_GT(boxes[0].size(), 4u);
  }

  Sk sk;
  WorldWindow w;
  double theta = 0;
  std::vector<State> boxes[2];
};

// 10 degrees against a friction angle of atan 0.6 = 31 degrees: at rest for 10 s.
TEST_F(StackOnRamp, BelowTheFrictionAngleTheStackRestsWithoutDrift) {
  Build(10, 0);
  Settle(10);
  {
            RunAndExport();
            ASSERT_FALSE(boxes[0].empty());
            const std::vector<State>& frames = boxes[0];
            EXPECT_NEAR(frames.back().t, 10, 0.05) << "the stop condition ended the run at 10 s";
            const double ux = std::cos(theta), uy = std::sin(theta);
            double along = 0, into = 0, turned = 0, fastest = 0, moved = 0;
            for (const std::vector<State>& box : boxes) {
              const State first = box.front();
              const State* calm = nullptr;
              for (const State& s : box) {
                along = std::max(along, std::fabs((s.x - first.x) * ux + (s.y - first.y) * uy));
                into = std::max(into, std::fabs(-(s.x - first.x) * uy + (s.y - first.y) * ux));
                turned = std::max(turned, std::fabs(s.angle - first.angle));
                if (s.t < 2) continue;
                if (!calm) calm = &s;
                fastest = std::max({fastest, std::hypot(s.vx, s.vy), std::fabs(s.omega) * kBoxWidth / 2});
                moved = std::max(moved, std::hypot(s.x - calm->x, s.y - calm->y));
              }
            }
            // The stack settles into its contacts by the engine's contact tolerance and slips less
            // than a millimetre while it does; then it stands still. The meters print nine
            // digits: the bounds are the in-process ones and the last printed digit.
            EXPECT_LT(along, 1e-3 + 1e-8);
            EXPECT_LT(into, 0.02 + 1e-8);
            EXPECT_LT(turned, 1e-9 + 1e-8);
            EXPECT_LT(fastest, 1e-6 + 1e-8);
            EXPECT_LT(moved, 1e-6 + 1e-8);
  }
}

// 45 degrees: the stack slides with g (sin 45° − 0.5 cos 45°) = 3.468 m/s².
TEST_F(StackOnRamp, AboveTheFrictionAngleTheStackSlidesWithTheKineticFriction) {
  Build(45, 1.2);
  Settle(1);
  {
            RunAndExport();
            ASSERT_FALSE(boxes[0].empty());
            const std::vector<State>& bottom = boxes[0];
            const std::vector<State>& top = boxes[1];
            EXPECT_NEAR(bottom.back().t, 1, 0.05);
            // The distance down the slope of the bottom box's centre, fitted by least squares to
            // s = s0 + v0 t + a t²/2 over every exported frame.
            const double ux = std::cos(theta), uy = std::sin(theta);
            double S[5] = {}, R[3] = {};
            for (size_t k = 0; k < bottom.size(); ++k) {
              const State& s = bottom[k];
              const double t = s.t, down = -((s.x - bottom[0].x) * ux + (s.y - bottom[0].y) * uy);
              for (int p = 0; p < 5; ++p) S[p] += std::pow(t, p);
              for (int p = 0; p < 3; ++p) R[p] += down * std::pow(t, p);
              // The two boxes move as one: no slip between them and no turn.
              EXPECT_NEAR((top[k].x - s.x) * ux + (top[k].y - s.y) * uy, 0, 0.01) << k;
              const double apart = -(top[k].x - s.x) * uy + (top[k].y - s.y) * ux;
              EXPECT_LE(apart, kBoxHeight + 0.01) << k;
              EXPECT_GT(apart, kBoxHeight - 0.02) << k;
              EXPECT_NEAR(s.angle, theta, 0.005) << k;
              EXPECT_NEAR(top[k].angle, theta, 0.005) << k;
            }
            auto det3 = [](double a, double b, double c, double d, double e, double f, double g, double h, double i) {
              return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
            };
            const double D = det3(S[0], S[1], S[2], S[1], S[2], S[3], S[2], S[3], S[4]);
            const double fitted = 2 * det3(S[0], S[1], R[0], S[1], S[2], R[1], S[2], S[3], R[2]) / D;
            const double expected = kG * (std::sin(theta) - kRampKinetic * std::cos(theta));
            // Half a percent, as in the engine's own test: it tells the kinetic friction from the
            // static one (2.775 m/s², 20 % less).
            EXPECT_NEAR(fitted, expected, 0.005 * expected) << "fitted " << fitted << " m/s², expected " << expected;
            const double speed = std::hypot(bottom.back().vx, bottom.back().vy);
            EXPECT_NEAR(speed, expected * bottom.back().t, 0.01 * expected);
  }
}

}  // namespace
