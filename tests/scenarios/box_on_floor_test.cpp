// A user's whole task in a new world: a box drawn with the tool strip above a floor, the floor
// anchored with the anchor tool, a position meter on the box, nine digits chosen for the
// numbers, a tolerance of a millimetre in the simulation settings and a stop condition set, Run. Under the new world's gravity the box falls, lands and
// rests on the floor (its height settles at the floor's top plus half its height and does not
// sink); with World > Gravity... set to 0 it stays where it was drawn; Object > Do Not Collide
// on the two lets it fall through the floor, and Object > Collide makes it land again. The
// heights are read from File > Export Meter Data.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/scenarios/lab_steps.h"

namespace {

using namespace xs;
using namespace lab;

// The floor: 4 m by 0.2 m from x = 0.1 m, its top at y = -2.5 m. The box: 1 m by 0.5 m, its centre drawn at
// (2, -1.25) m, so that it rests with its centre at -2.25 m.
constexpr double kDrawnHeight = -1.25, kRestingHeight = -2.5 + 0.25, kFloorTop = -2.5;

struct BoxOnFloor : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(sk.Started());
    w = WaitForWorldWindow(sk);
    ASSERT_TRUE(w);
    kFloor = w.At(300, 260);
    kBox = w.At(200, 125);
    DrawRectangle(sk, w, {10, 250}, {410, 270});
    DrawRectangle(sk, w, {150, 100}, {250, 150});
    // The floor held to the background by an anchor.
    ChooseTool(sk, w, strip::kMisc, 1);
    sk.WaitIdle();
    Click(kFloor);
    sk.WaitIdle();
    ChooseTool(sk, w, strip::kArrow);
    sk.WaitIdle();
    Save(GrabScreen(), "0-drawn");
    Click(kBox);
    sk.WaitIdle();
    ASSERT_TRUE(ChooseMenuAndPlace(sk, w, 'm', "p", w.At(260, 170))) << "Measure > Position";
    sk.WaitIdle();
    SetDigits(sk, "9");
    // A contact sinks by up to a part of the engine's tolerance, which the engine suggests from
    // the world's size (2 cm here): a millimetre asked for in the simulation settings.
    SetTolerance(sk, "0.001");
  }

  // The box and the floor selected, and an item of the Object menu chosen for the pair.
  void ForThePair(const std::string& item) {
    ChooseTool(sk, w, strip::kArrow);
    Click(kBox);
    KeyDown("shift");
    Click(w.At(100, 260));  // the floor, away from its anchor
    KeyUp("shift");
    sk.WaitIdle();
    ASSERT_TRUE(ChooseMenu(sk, 'o', item));
    sk.WaitIdle();
    Click(w.At(380, 20));  // empty space: nothing selected
    sk.WaitIdle();
  }

  // A stop condition at `seconds` (none when it is 0: the one set before holds), Run until it
  // ends the run, and every frame's (t, height).
  std::vector<std::pair<double, double>> RunFor(double seconds, const std::string& step) {
    std::vector<std::pair<double, double>> heights;
    if (seconds > 0) AddStopCondition(sk, "time > " + std::to_string(seconds - 1e-6), 0);
    EXPECT_TRUE(RunUntilItEnds(sk, w, ms(30000)));
    Save(GrabScreen(), step);
    std::optional<std::string> text = ExportMeterData(sk, FreshFolder("export") + "/box.txt", -1, -1);
    EXPECT_TRUE(text);
    if (!text) return heights;
    for (const std::vector<double>& row : Cells(*text).Numbers())
      if (row.size() == 3) heights.push_back({row[0], row[2]});
    return heights;
  }
  // The height at the frame nearest to `t`.
  static double At(const std::vector<std::pair<double, double>>& heights, double t) {
    double best = 0, distance = 1e9;
    for (const auto& [time, y] : heights)
      if (std::fabs(time - t) < distance) distance = std::fabs(time - t), best = y;
    EXPECT_LT(distance, 0.05) << "a frame at " << t << " s";
    return best;
  }

  Sk sk;
  WorldWindow w;
  QPoint kFloor, kBox;
};

TEST_F(BoxOnFloor, TheBoxFallsLandsAndRests) {
  const auto heights = RunFor(10, "1-rested");
  ASSERT_FALSE(heights.empty());
  EXPECT_NEAR(heights.front().second, kDrawnHeight, 1e-9) << "frame 0 holds the drawn box";
  EXPECT_LT(At(heights, 0.3), kDrawnHeight - 0.3) << "it falls";
  const double at5 = At(heights, 5), at10 = At(heights, 10);
  EXPECT_NEAR(at10, kRestingHeight, 1e-3) << "it rests on the floor's top";
  EXPECT_NEAR(at5, at10, 1e-9) << "and does not sink";
}

TEST_F(BoxOnFloor, WithoutGravityTheBoxStaysWhereItWasDrawn) {
  SetGravity(sk, "0");
  const auto heights = RunFor(2, "1-still");
  ASSERT_FALSE(heights.empty());
  EXPECT_NEAR(heights.back().first, 2, 0.05);
  for (const auto& [t, y] : heights) EXPECT_NEAR(y, kDrawnHeight, 1e-9) << "at " << t << " s";
}

TEST_F(BoxOnFloor, DoNotCollideLetsItFallThroughAndCollideMakesItLand) {
  ForThePair("o");  // Do Not Collide
  auto heights = RunFor(2, "1-through");
  ASSERT_FALSE(heights.empty());
  EXPECT_LT(heights.back().second, kFloorTop - 1) << "it fell through the floor";

  // Back to frame 0, the pair made to collide again, the recording erased and run again.
  ASSERT_TRUE(ChooseMenu(sk, 'r', "w")) << "Run > Rewind";
  sk.WaitIdle();
  ForThePair("c");  // Collide
  heights = RunFor(0, "2-landed");  // the condition of 2 s ends it again
  ASSERT_FALSE(heights.empty());
  EXPECT_NEAR(heights.back().second, kRestingHeight, 1e-3) << "it landed on the floor";
}

}  // namespace
