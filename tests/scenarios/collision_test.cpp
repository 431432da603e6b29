// A user's whole task: two circles of the same size drawn on a floor, the floor anchored, every
// body made frictionless and fully elastic in its dialog, the left circle given a velocity to
// the right in its position-and-velocity dialog (every pair of bodies of a new world collides),
// nine digits chosen for the world's numbers, a velocity meter
// on each circle, the world run and the meters exported: after the impact the circles have
// exchanged their velocities, and the momentum and the kinetic energy are those before to a millionth.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/scenarios/lab_steps.h"

namespace {

using namespace xs;
using namespace lab;

// The Body dialog's fields (template 10410).
constexpr int kBodyW = 224, kBodyH = 212;
constexpr int kElasticityTop = 38, kStaticTop = 64, kKineticTop = 80;

TEST(Collision, MomentumAndEnergyOfTwoEqualCirclesAreKeptThroughTheImpact) {
  const std::string file = FreshFolder("export") + "/collision.txt";
  Sk sk;
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);

  // Two circles of 0.6 m by the same drag 1.8 m apart, and a floor whose top they touch.
  const QPoint left = w.At(90, 130), right = w.At(270, 130), floor = w.At(200, 180);
  ChooseTool(sk, w, strip::kCircle);
  sk.WaitIdle();
  Drag(w.At(60, 100), w.At(120, 160));
  sk.WaitIdle();
  ChooseTool(sk, w, strip::kCircle);
  sk.WaitIdle();
  Drag(w.At(240, 100), w.At(300, 160));
  sk.WaitIdle();
  ChooseTool(sk, w, strip::kRectangles);
  sk.WaitIdle();
  Drag(w.At(20, 160), w.At(400, 200));
  sk.WaitIdle();
  ChooseTool(sk, w, strip::kArrow);
  sk.WaitIdle();
  Save(GrabScreen(), "0-drawn");

  // No friction and full elasticity, in each body's dialog; the dialog opened again keeps them.
  for (QPoint body : {left, right, floor}) {
    DoubleClick(body);
    Dialog d = WaitForDialog(sk, "Body", kBodyW, kBodyH);
    ASSERT_TRUE(d) << "a double click on a body opens its dialog";
    d.Fill(80, kElasticityTop, "1");
    d.Fill(80, kStaticTop, "0");
    d.Fill(80, kKineticTop, "0");
    Keys("Tab");
    ASSERT_TRUE(PressOk(sk, "Body"));
    sk.WaitIdle();
    DoubleClick(body);
    d = WaitForDialog(sk, "Body", kBodyW, kBodyH);
    ASSERT_TRUE(d);
    EXPECT_EQ(std::stod(d.Read(80, kElasticityTop)), 1);
    EXPECT_EQ(std::stod(d.Read(80, kStaticTop)), 0);
    EXPECT_EQ(std::stod(d.Read(80, kKineticTop)), 0);
    Keys("Escape");
    ASSERT_TRUE(sk.WaitForNoWindow("Body"));
  }

  // The floor fixed to the background with the anchor tool.
  const QImage unanchored = GrabScreen();
  ChooseTool(sk, w, strip::kMisc, 1);
  sk.WaitIdle();
  Click(floor);
  sk.WaitIdle();
  Save(GrabScreen(), "0-anchored");
  EXPECT_TRUE(Changed(unanchored, GrabScreen(), QRect(floor - QPoint(12, 12), QSize(25, 25)))) << "the anchor shows";
  ChooseTool(sk, w, strip::kArrow);
  sk.WaitIdle();

  // The left circle moves to the right at 1 m/s.
  Click(left);
  sk.WaitIdle();
  ASSERT_TRUE(ChooseMenu(sk, 'o', "v Return"));
  Dialog motion = WaitForDialog(sk, "Body position and velocity", 224, 124);
  ASSERT_TRUE(motion);
  motion.Fill(80, 54, "1");
  Keys("Tab");
  ASSERT_TRUE(PressOk(sk, "Body position and velocity"));
  Click(left);
  ASSERT_TRUE(ChooseMenu(sk, 'o', "v Return"));
  motion = WaitForDialog(sk, "Body position and velocity", 224, 124);
  ASSERT_TRUE(motion);
  EXPECT_EQ(std::stod(motion.Read(80, 54)), 1) << "the x velocity kept";
  Keys("Escape");
  ASSERT_TRUE(sk.WaitForNoWindow("Body position and velocity"));

  // A velocity meter on each circle.
  for (QPoint body : {left, right}) {
    Click(body);
    sk.WaitIdle();
    ASSERT_TRUE(ChooseMenuAndPlace(sk, w, 'm', "v", body == left ? w.At(2, 2) : w.At(200, 2)));
  }

  // Every pair of bodies of a new world collides; the numbers show nine digits.
  SetDigits(sk, "9");
  Save(GrabScreen(), "1-built");

  RunFor(sk, 2.0);
  Save(GrabScreen(), "2-run");
  std::optional<std::string> text = ExportMeterData(sk, file, 0, 150);
  ASSERT_TRUE(text) << "the export wrote its file";
  const std::vector<std::vector<std::string>> rows = Cells(*text).NumberTexts();
  ASSERT_EQ(rows.size(), 151u) << *text;
  // Each meter's fields: t, x and y velocity; the left circle's, then the right one's.
  ASSERT_EQ(rows[0].size(), 6u) << *text;
  const size_t n = rows[0].size();
  auto v = [&](size_t row, size_t column) { return std::stod(rows[row][column]); };
  auto tolerance = [&](size_t row, size_t column) { return HalfLastDigit(rows[row][column]) + 1e-9; };
  const size_t lx = n - 5, ly = n - 4, rx = n - 2, ry = n - 1;
  EXPECT_NEAR(v(1, lx), 1, tolerance(1, lx)) << "the left circle moves freely before the impact";
  EXPECT_NEAR(v(1, rx), 0, tolerance(1, rx));
  EXPECT_GT(v(150, 0), 1.2) << "the run goes on past the impact";

  // The impact comes at 1.2 s; at 2 s the right circle is still on the floor, which it leaves
  // past 4 m.
  size_t last = 1;
  while (last + 1 < rows.size() && v(last + 1, 0) <= 2.0 + 1e-9) ++last;
  ASSERT_NEAR(v(last, 0), 2.0, 0.05);
  EXPECT_NEAR(v(last, lx), 0, tolerance(last, lx)) << "equal masses exchange their velocities";
  EXPECT_NEAR(v(last, rx), 1, tolerance(last, rx));
  // They rest on the floor: with every body elastic, what is left of their first settling on it
  // under gravity is a bounce that dies away.
  EXPECT_LT(std::abs(v(last, ly)), 1e-4);
  EXPECT_LT(std::abs(v(last, ry)), 1e-4);
  // Equal masses: the momentum is the sum of the velocities, the energy that of their squares;
  // each the same after the impact to a millionth.
  const double momentum = v(1, lx) + v(1, rx), energy = v(1, lx) * v(1, lx) + v(1, rx) * v(1, rx);
  EXPECT_NEAR(v(last, lx) + v(last, rx), momentum, 1e-6 * std::abs(momentum));
  EXPECT_NEAR(v(last, lx) * v(last, lx) + v(last, rx) * v(last, rx), energy, 1e-6 * energy);
}  // namespace
}  // namespace
