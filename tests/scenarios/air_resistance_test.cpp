// A user lets a ball fall through air: a circle of 1 m drawn, its mass of 1 kg typed into its
// dialog, a speed meter placed, World > Air Resistance... made linear in the speed with a
// coefficient typed in, nine digits chosen for the numbers and a stop condition at 5 s. The
// speed from File > Export Meter Data approaches the law's terminal speed: the linear law's
// force is the coefficient times the speed times the body's section (its radius), so the
// terminal speed is m g / (c r).
#include <gtest/gtest.h>

#include <cmath>

#include "tests/scenarios/lab_steps.h"

namespace {

using namespace xs;
using namespace lab;

TEST(AirResistance, ALinearLawGivesItsTerminalSpeed) {
  constexpr double kMass = 1, kRadius = 0.5, kCoefficient = 2, kG = 9.81;
  Sk sk;
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);
  DrawCircleOfMass(sk, w, {100, 50}, {200, 150}, "1");
  ASSERT_TRUE(ChooseMenuAndPlace(sk, w, 'm', "s", w.At(260, 30))) << "Measure > Speed, the meter placed at a click";

  ASSERT_TRUE(ChooseMenu(sk, 'w', "a")) << "World > Air Resistance...";
  Dialog air = WaitForDialog(sk, "Air resistance", 224, 124, ms(3000));
  ASSERT_TRUE(air);
  Click(air.Item(8, 20, 12));  // "Linear in the speed"
  sk.WaitIdle();
  air.Fill(80, 34, "2");  // "Coefficient"
  Keys("Tab");
  Save(GrabScreen(), "1-air");
  ASSERT_TRUE(PressOk(sk, "Air resistance"));
  SetDigits(sk, "9");
  AddStopCondition(sk, "time > 4.999999", 0);

  ASSERT_TRUE(RunUntilItEnds(sk, w, ms(30000)));
  Save(GrabScreen(), "2-ended");
  std::optional<std::string> text = ExportMeterData(sk, FreshFolder("export") + "/speed.txt", -1, -1);
  ASSERT_TRUE(text);
  std::vector<std::vector<double>> rows;
  for (const std::vector<double>& row : Cells(*text).Numbers())
    if (row.size() == 2) rows.push_back(row);
  ASSERT_GT(rows.size(), 10u) << *text;
  EXPECT_NEAR(rows.back()[0], 5, 0.05);
  // Five time constants m / (c r) of 1 s: the speed falls short of the terminal one by e^-5 of it.
  const double terminal = kMass * kG / (kCoefficient * kRadius);
  EXPECT_NEAR(rows.back()[1], terminal * (1 - std::exp(-5.0)), 0.01 * terminal) << "the terminal speed";
  for (size_t k = 1; k < rows.size(); ++k) ASSERT_LE(rows[k][1], terminal * (1 + 1e-6)) << rows[k][0];
}

}  // namespace
