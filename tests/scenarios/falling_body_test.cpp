// A user's whole task: a circle drawn and let fall, a graph of its height and speed placed from
// the Measure menu, the world run, frames 0 to 100 exported through File > Export Meter Data
// and read as a spreadsheet would: the heights are y0 - g t^2 / 2 and the speeds g t to the
// meter's precision, with frames 0.01 s apart.
#include <gtest/gtest.h>

#include "tests/scenarios/lab_steps.h"

namespace {

using namespace xs;
using namespace lab;

TEST(FallingBody, AFallingBodyIsMeasuredRunAndExported) {
  const std::string file = FreshFolder("export") + "/fall.txt";
  Sk sk;
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);

  // The ball: a circle of 1 m dragged out corner to corner, its centre at (1.5, -1.5) m.
  DrawCircle(sk, w, {100, 100}, {200, 200});

  // Measure > Height and Speed: the graph placed at the view's top-left corner.
  const QImage before = GrabScreen();
  ASSERT_TRUE(ChooseMenuAndPlace(sk, w, 'm', "h", w.At(2, 2)));
  const QImage withMeter = GrabScreen();
  EXPECT_TRUE(Changed(before, withMeter, QRect(w.view.topLeft(), QSize(60, 40)))) << "the graph shows at the top left";
  Save(withMeter, "1-meter");

  SetGravity(sk, "9.81");
  FixTimeStep(sk, "0.01");

  RunFor(sk, 1.0);
  Save(GrabScreen(), "2-run");
  EXPECT_TRUE(Changed(withMeter, GrabScreen(), QRect(w.view.topLeft(), QSize(120, 80)))) << "the graph draws the run";

  std::optional<std::string> text = ExportMeterData(sk, file, 0, 100);
  ASSERT_TRUE(text) << "the export wrote its file";
  const Table table = Cells(*text);
  EXPECT_TRUE(table.ended) << "every line is ended";
  // Two header lines, the meter's name, the labels, then one line a frame.
  ASSERT_EQ(table.rows.size(), 4u + 101u) << *text;
  EXPECT_EQ(table.rows[2][0], "Height and speed of ");
  EXPECT_EQ(table.rows[3], (std::vector<std::string>{"t", "y", "speed"}));
  const std::vector<std::vector<std::string>> rows = table.NumberTexts();
  ASSERT_EQ(rows.size(), 101u);
  const double y0 = -1.5;
  EXPECT_NEAR(std::stod(rows[0][1]), y0, HalfLastDigit(rows[0][1])) << "frame 0 holds the drawn centre";

  for (int k = 0; k <= 100; ++k) {
    const std::vector<std::string>& row = rows[k];
    ASSERT_EQ(row.size(), 3u) << k;
    const double t = 0.01 * k;
    ASSERT_NEAR(std::stod(row[0]), t, HalfLastDigit(row[0]) + 1e-12) << k;
    ASSERT_NEAR(std::stod(row[1]), y0 - 0.5 * 9.81 * t * t, HalfLastDigit(row[1]) + 1e-12) << k;
    ASSERT_NEAR(std::stod(row[2]), 9.81 * t, HalfLastDigit(row[2]) + 1e-12) << k;
  }
}

}  // namespace
