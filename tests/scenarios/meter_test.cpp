// A meter made from the Measure menu: a body drawn and selected, Measure > Position, Run; the
// meter shows values while the world runs, and File > Export Meter Data writes them, frame by
// frame, where they read the body's position.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "tests/xsession/sk_screen.h"

namespace {

using namespace xs;

TEST(Meter, APositionMeterShowsAndExportsTheBodysPositionDuringARun) {
  const std::string folder = FreshFolder("export");
  Sk sk;
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);
  // From (0.8, -0.6) m to (1.8, -1.1) m at 100 pixels a metre: its centre at (1.3, -0.85).
  DrawRectangle(sk, w, {80, 60}, {180, 110});
  ChooseTool(sk, w, strip::kArrow);
  Click(w.At(130, 85));
  sk.WaitIdle();

  const QImage before = GrabScreen();
  ASSERT_TRUE(ChooseMenuAndPlace(sk, w, 'm', "p", w.At(220, 150))) << "the Measure menu drops down with a body selected";
  const QImage withMeter = GrabScreen();
  ASSERT_TRUE(Changed(before, withMeter, w.view)) << "the meter shows in the world";
  Save(withMeter, "1-meter");

  ASSERT_TRUE(ChooseMenu(sk, 'r', "r"));
  ASSERT_TRUE(WaitUntil([&] { return Changed(withMeter, GrabScreen(), w.view); }, "the meter's values"));
  std::this_thread::sleep_for(ms(500));
  Save(GrabScreen(), "2-running");
  ASSERT_TRUE(ChooseMenu(sk, 'r', "s"));
  sk.WaitIdle();

  const std::string file = folder + "/position.txt";
  ASSERT_TRUE(ChooseFile(sk, 'f', "e", "Export Meter Data", file));
  std::optional<std::string> text = FileBytes(file);

  // Header lines, then a line a frame; the body falls under the new world's gravity: it keeps
  // its drawn x, starts at its drawn centre and never rises (the meter shows two decimals), and
  // ends lower.
  std::istringstream lines(*text);
  std::string line;
  int frames = 0;
  double previous = 0;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<double> numbers;
    double v;
    while (fields >> v) numbers.push_back(v);
    if (numbers.size() < 2) continue;
    const double x = numbers[numbers.size() - 2], y = numbers[numbers.size() - 1];
    EXPECT_NEAR(x, 1.3, 1e-6) << line;
    if (frames == 0) EXPECT_NEAR(y, -0.85, 1e-6) << line;
    else EXPECT_LE(y, previous) << line;
    previous = y;
    ++frames;
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(frames, 2) << *text;
  EXPECT_LT(previous, -0.9) << "the body fell";
}

}  // namespace

namespace {

using namespace xs;

// With two bodies selected the Measure menu drops down too, and its item makes their meters.
TEST(Meter, TheMeasureMenuOpensWithTwoBodiesSelected) {
  Sk sk;
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);
  for (int x : {60, 220}) DrawRectangle(sk, w, {x, 150}, {x + 80, 190});
  ASSERT_TRUE(ChooseMenu(sk, 'e', "a"));  // Select All
  sk.WaitIdle();
  const QImage selected = GrabScreen();
  ASSERT_TRUE(ChooseMenuAndPlace(sk, w, 'm', "v", w.At(10, 10))) << "the Measure menu drops down with two bodies selected";
  Save(GrabScreen(), "meters");
  EXPECT_TRUE(Changed(selected, GrabScreen(), QRect(w.view.topLeft(), QSize(w.view.width(), 100))))
      << "Measure > Velocity places the meters";
}

}  // namespace
