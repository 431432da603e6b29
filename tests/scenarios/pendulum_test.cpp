// A user's whole task: a circle drawn, its mass typed into its dialog, moved in its position
// dialog so that a spot 0.3 m from its centre lies on a grid point, pinned to the background
// there with the pin tool, an angle meter placed, the world run for 10 s and exported: the
// period from the interpolated zero crossings is the compound pendulum's exact period within
// 0.1 %. The world saved with its frames and opened again in a new start of the program
// exports the same angles; run on, a Close chosen from the File menu during the run closes it.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>

#include "tests/scenarios/lab_steps.h"

namespace {

using namespace xs;
using namespace lab;

// The complete elliptic integral of the first kind, by the arithmetic-geometric mean.
double EllipticK(double k) {
  double a = 1, b = std::sqrt(1 - k * k);
  for (int i = 0; i < 40; ++i) {
    double m = (a + b) / 2;
    b = std::sqrt(a * b);
    a = m;
  }
  return std::numbers::pi / (2 * a);
}

// The period from the times at which the angle crosses `level` going up, interpolated between
// frames: the mean spacing of the first and last of them.
double PeriodFromCrossings(const std::vector<std::vector<double>>& rows, double level, int* count) {
  std::vector<double> up;
  for (size_t i = 1; i < rows.size(); ++i) {
    const double a = rows[i - 1][1] - level, b = rows[i][1] - level;
    if (a < 0 && b >= 0) up.push_back(rows[i - 1][0] + (rows[i][0] - rows[i - 1][0]) * (-a) / (b - a));
  }
  *count = int(up.size());
  return up.size() < 2 ? 0 : (up.back() - up.front()) / double(up.size() - 1);
}

TEST(Pendulum, APendulumSwingsAtItsExactPeriodAndIsKeptWithItsRun) {
  const std::string folder = FreshFolder("documents");
  const std::string document = folder + "/pendulum.sk";
  const double kG = 9.8125, d = 0.3, theta0 = 0.6, mass = 2.5, r = 0.5;
  const double pivotX = 1.5, pivotY = -1.2;
  std::string firstExport;
  {
    Sk sk;
    ASSERT_TRUE(sk.Started());
    WorldWindow w = WaitForWorldWindow(sk);
    ASSERT_TRUE(w);
    // The bob: a circle of 1 m, its mass typed into its dialog.
    DrawCircle(sk, w, {100, 100}, {200, 200});
    DoubleClick(w.At(150, 150));
    ASSERT_TRUE(WaitForDialog(sk, "Body", 224, 212));
    Type("2.5");
    Keys("Tab");
    ASSERT_TRUE(PressOk(sk, "Body"));
    // Released at theta0 from below the pivot: its centre d from the pivot.
    ASSERT_TRUE(ChooseMenu(sk, 'o', "v Return"));
    Dialog place = WaitForDialog(sk, "Body position and velocity", 224, 124);
    ASSERT_TRUE(place);
    char x[32], y[32];
    std::snprintf(x, sizeof x, "%.9f", pivotX + d * std::sin(theta0));
    std::snprintf(y, sizeof y, "%.9f", pivotY - d * std::cos(theta0));
    place.Fill(80, 6, x);
    place.Fill(80, 22, y);
    Keys("Tab");
    ASSERT_TRUE(PressOk(sk, "Body position and velocity"));
    sk.WaitIdle();
    // The pin at the pivot, joining the bob to the background.
    const QImage unpinned = GrabScreen();
    ChooseTool(sk, w, strip::kPins);
    sk.WaitIdle();
    const QPoint pivot = w.At(int(pivotX * 100), int(-pivotY * 100));
    Click(pivot);
    sk.WaitIdle();
    EXPECT_TRUE(Changed(unpinned, GrabScreen(), QRect(pivot - QPoint(8, 8), QSize(17, 17)))) << "the pin shows";
    ChooseTool(sk, w, strip::kArrow);
    Click(w.At(150, 170));
    sk.WaitIdle();
    // Its moment of inertia about its centre, as its inertia dialog shows it: m r^2 / 2.
    ASSERT_TRUE(ChooseMenu(sk, 'o', "i"));
    Dialog inertia = WaitForDialog(sk, "Body inertia", 224, 60);
    ASSERT_TRUE(inertia);
    const std::string moment = inertia.Read(80, 6);
    EXPECT_NEAR(std::stod(moment), mass * r * r / 2, HalfLastDigit(moment));
    Keys("Escape");
    ASSERT_TRUE(sk.WaitForNoWindow("Body inertia"));
    // A meter of its angle.
    ASSERT_TRUE(ChooseMenuAndPlace(sk, w, 'm', "n", w.At(2, 2)));
    Save(GrabScreen(), "1-built");

    SetGravity(sk, "9.8125");
    FixTimeStep(sk, "0.01");

    // 10 s of frames, computed by the export of frames 0 to 1000.
    std::optional<std::string> text = ExportMeterData(sk, folder + "/pendulum.txt", 0, 1000);
    ASSERT_TRUE(text);
    firstExport = *text;
    const std::vector<std::vector<double>> rows = Cells(*text).Numbers();
    ASSERT_EQ(rows.size(), 1001u) << "one line a frame";
    Save(GrabScreen(), "2-run");
    EXPECT_NEAR(rows[1000][0], 10.0, 1e-9);
    {
      // The bob's angle reads 0 as drawn; the pendulum's angle is theta0 more.
      const double pivotMoment = mass * r * r / 2 + mass * d * d;
      const double exact = 4 * std::sqrt(pivotMoment / (mass * kG * d)) * EllipticK(std::sin(theta0 / 2));
      int crossings = 0;
      const double period = PeriodFromCrossings(rows, -theta0, &crossings);
      EXPECT_GE(crossings, 4);
      EXPECT_NEAR(period, exact, 0.001 * exact) << "measured " << period << " s, exact " << exact << " s";
    }

    ASSERT_TRUE(SaveAs(sk, document, true)) << "saved with its frames";
    ASSERT_TRUE(ChooseMenu(sk, 'f', "x"));
    ASSERT_TRUE(sk.WaitForExit()) << "nothing was left unsaved";
  }

  // The program again, with the saved world: its run and its meter came back.
  Sk sk(SkOptions::In("", {document}));
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);
  Save(GrabScreen(), "3-reopened");
  std::optional<std::string> again = ExportMeterData(sk, FreshFolder("export") + "/again.txt", 0, 1000);
  ASSERT_TRUE(again) << "the meter came back";
  const std::vector<std::vector<double>> first = Cells(firstExport).Numbers(), back = Cells(*again).Numbers();
  ASSERT_EQ(back.size(), first.size());
  for (size_t k = 0; k < back.size(); k += 50) EXPECT_EQ(back[k], first[k]) << "frame " << k;

  // Run on; Close from the File menu while it runs stops the run, asks to save, and No closes
  // the world.
  ASSERT_TRUE(ChooseMenu(sk, 'r', "r"));
  std::this_thread::sleep_for(ms(500));
  Missing(sk, "File > Close chosen during a run neither stops the run nor asks to save and close the world", [&] {
    ASSERT_TRUE(ChooseMenu(sk, 'f', "c"));
    ASSERT_TRUE(sk.WaitForWindow("pendulum", ms(5000))) << "Close asks to save the changed world";
    sk.WaitForActive("pendulum", ms(3000));
    Keys("alt+n");
    ASSERT_TRUE(WaitUntil([&] { return !FindWorldWindow(GrabScreen(), sk.Frame().rect); }, "the world closed", ms(5000)));
    EXPECT_TRUE(sk.Running());
  });
}

}  // namespace
