// A user's whole task: a body hung 1 m below the background on a spring and a damper drawn
// with their tools, the spring's constant typed into its dialog and then driven by a slider
// from Define > Spring Constant. Moving the slider's thumb at frame 40 of the recording
// changes the motion from that frame on; the frames before it stay as they were recorded
// (both read from a position meter's exports).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/scenarios/lab_steps.h"

namespace {

using namespace xs;
using namespace lab;

TEST(SpringSlider, ASliderDrivesASpringFromTheFrameItMovesAt) {
  const std::string folder = FreshFolder("export");
  Sk sk;
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);

  // The bob: a circle of 0.4 m round (3, -2) m; a meter of its position.
  DrawCircle(sk, w, {280, 180}, {320, 220});
  ASSERT_TRUE(ChooseMenuAndPlace(sk, w, 'm', "p", w.At(2, 2)));

  // The spring from the background at (3, -1) m to the bob's centre, its constant 10 N/m in its
  // dialog (opened by a double click on its line), and a slider that drives it from the
  // Define menu; then the damper along it, its constant 0.05 in its dialog.
  const QPoint onLine = w.At(300, 140);
  auto hang = [&](int tool) {
    const QImage before = GrabScreen();
    ChooseTool(sk, w, tool);
    sk.WaitIdle();
    Drag(w.At(300, 100), w.At(300, 200));
    sk.WaitIdle();
    EXPECT_TRUE(Changed(before, GrabScreen(), QRect(w.At(290, 110), w.At(310, 180)))) << "the element shows";
    ChooseTool(sk, w, strip::kArrow);
    sk.WaitIdle();
  };
  hang(strip::kActive);
  DoubleClick(onLine);
  ASSERT_TRUE(WaitForDialog(sk, "Spring", 224, 92)) << "a double click on the spring opens its dialog";
  Type("10");
  Keys("Tab");
  ASSERT_TRUE(PressOk(sk, "Spring"));
  Click(onLine);
  sk.WaitIdle();
  const QImage withoutSlider = GrabScreen();
  ASSERT_TRUE(ChooseMenuAndPlace(sk, w, 'd', "f s", w.At(200, 20))) << "Define > Spring Constant";
  const QImage withSlider = GrabScreen();
  const QRect slider = ChangedRect(withoutSlider, withSlider, w.view);
  Save(withSlider, "1-slider");
  ASSERT_FALSE(slider.isEmpty()) << "the slider shows";

  hang(strip::kRealPassive);
  Click(w.At(150, 250));  // nothing selected: the double click finds the damper, drawn last
  sk.WaitIdle();
  DoubleClick(onLine);
  ASSERT_TRUE(WaitForDialog(sk, "Damper", 224, 76)) << "a double click on the damper opens its dialog";
  Type("0.05");
  Keys("Tab");
  ASSERT_TRUE(PressOk(sk, "Damper"));
  Save(GrabScreen(), "2-hung");

  SetGravity(sk, "9.81");
  FixTimeStep(sk, "0.01");

  // 150 frames, then back to frame 40 with the frame indicator's buttons.
  std::optional<std::string> first = ExportMeterData(sk, folder + "/first.txt", 0, 150);
  ASSERT_TRUE(first);
  const std::vector<double> before = ExportColumn(*first, 2);
  ASSERT_EQ(before.size(), 151u);
  Click(w.Rewind());
  sk.WaitIdle();
  for (int k = 0; k < 40; ++k) {
    Click(w.StepForward());
    sk.WaitIdle(ms(3000));
  }
  Save(GrabScreen(), "3-frame-40");

  // The thumb dragged to the top of its track: the largest constant.
  {
    const QImage atFrame40 = GrabScreen();
    const QPoint thumb(slider.center().x(), slider.bottom() - 4);
    Drag(thumb, QPoint(thumb.x(), slider.top() - 20), 16);
    sk.WaitIdle();
    const QImage moved = GrabScreen();
    Save(moved, "4-thumb-moved");
    EXPECT_TRUE(Changed(atFrame40, moved, slider)) << "the thumb moved";
  }

  std::optional<std::string> second = ExportMeterData(sk, folder + "/second.txt", 0, 150);
  ASSERT_TRUE(second);
  const std::vector<double> after = ExportColumn(*second, 2);
  ASSERT_EQ(after.size(), 151u);
  for (int k = 0; k <= 40; ++k) EXPECT_EQ(after[k], before[k]) << "frame " << k << " stays as recorded";

  Missing(sk, "the slider's thumb dragged at frame 40 leaves the frames recorded after it: the export gives the "
              "soft spring's motion again",
          [&] {
            double largest = 0;
            for (int k = 41; k <= 150; ++k) largest = std::max(largest, std::fabs(after[k] - before[k]));
            EXPECT_GT(largest, 0.01) << "the stiffer spring changes the motion after frame 40";
            // The stiffer spring holds the bob higher: the soft one's rest stretch is m g / k.
            const double m = std::numbers::pi * 0.2 * 0.2;
            double mean = 0;
            for (int k = 51; k <= 150; ++k) mean += after[k];
            mean /= 100;
            EXPECT_GT(mean, -2 - m * 9.81 / 10) << "above the soft spring's rest";
          });
}

}  // namespace
