// A user hangs a mass on a spring in a new world: a circle drawn, its mass typed into its
// dialog, a spring drawn from the background to its centre with its constant typed into the
// spring's dialog, a position meter placed, the accurate preset chosen in the simulation
// settings, nine digits chosen for the numbers and a stop condition at 10 s, Run. The period of
// the bob's height, from the exported frames' crossings of its mean interpolated between
// frames, is 2 pi sqrt(m / k) within half a percent.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/scenarios/lab_steps.h"

namespace {

using namespace xs;
using namespace lab;

TEST(SpringPeriod, AMassOnASpringSwingsAtItsPeriod) {
  constexpr double kMass = 0.5, kConstant = 20;
  Sk sk;
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);

  // The bob: a circle of 0.4 m round (3, -2) m, its mass typed in; a meter of its position.
  DrawCircleOfMass(sk, w, {280, 180}, {320, 220}, "0.5");
  ASSERT_TRUE(ChooseMenuAndPlace(sk, w, 'm', "p", w.At(20, 20))) << "Measure > Position";
  sk.WaitIdle();

  // The spring from the background at (3, -1) m to the bob's centre, its constant typed into
  // its dialog (a double click on its line).
  ChooseTool(sk, w, strip::kActive);
  sk.WaitIdle();
  Drag(w.At(300, 100), w.At(300, 200));
  sk.WaitIdle();
  ChooseTool(sk, w, strip::kArrow);
  sk.WaitIdle();
  DoubleClick(w.At(300, 140));
  ASSERT_TRUE(WaitForDialog(sk, "Spring", 224, 92)) << "a double click on the spring opens its dialog";
  Type("20");
  Keys("Tab");
  ASSERT_TRUE(PressOk(sk, "Spring"));

  // The accurate preset.
  ASSERT_TRUE(ChooseMenu(sk, 'w', "l")) << "World > Simulation Settings...";
  Dialog settings = WaitForDialog(sk, "Simulation settings", 232, 84, ms(3000));
  ASSERT_TRUE(settings);
  Click(settings.Item(8, 34, 12));  // "Accurate"
  Save(GrabScreen(), "1-accurate");
  Click(settings.Item(132, 66, 14, 21));  // OK
  ASSERT_TRUE(sk.WaitForNoWindow("Simulation settings"));
  SetDigits(sk, "9");
  AddStopCondition(sk, "time > 9.999999", 0);

  ASSERT_TRUE(RunUntilItEnds(sk, w, ms(60000)));
  Save(GrabScreen(), "2-ended");
  std::optional<std::string> text = ExportMeterData(sk, FreshFolder("export") + "/spring.txt", -1, -1);
  ASSERT_TRUE(text);
  std::vector<std::pair<double, double>> heights;
  for (const std::vector<double>& row : Cells(*text).Numbers())
    if (row.size() == 3) heights.push_back({row[0], row[2]});
  ASSERT_GT(heights.size(), 100u) << *text;
  EXPECT_NEAR(heights.back().first, 10, 0.05);

  // The bob swings about its rest m g / k below the spring's drawn end; the times it crosses
  // that level going up, interpolated between frames.
  const double rest = -2 - kMass * 9.81 / kConstant;
  std::vector<double> up;
  for (size_t i = 1; i < heights.size(); ++i) {
    const double a = heights[i - 1].second - rest, b = heights[i].second - rest;
    if (a < 0 && b >= 0)
      up.push_back(heights[i - 1].first + (heights[i].first - heights[i - 1].first) * (-a) / (b - a));
  }
  ASSERT_GE(up.size(), 3u) << "the bob swings";
  const double period = (up.back() - up.front()) / double(up.size() - 1);
  const double exact = 2 * std::numbers::pi * std::sqrt(kMass / kConstant);
  EXPECT_NEAR(period, exact, 0.005 * exact) << "measured " << period << " s, exact " << exact << " s";
}

}  // namespace
