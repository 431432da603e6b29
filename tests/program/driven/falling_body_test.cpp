// A user's whole task: draw a circle, let it fall, place a graph of its height and speed,
// run 100 frames, export frames 0 to 100 through the export's save dialog, and read the file
// as a spreadsheet would: the heights are y0 - g t^2 / 2 to the meter's precision.
#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cctype>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "app/document_window.h"
#include "run/output.h"
#include "run/runcmd.h"
#include "tests/program/driven/scenario_steps.h"
#include "tests/session/program_session.h"
#include "world/shape_masses.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"
#include "run/exportcmd.h"

namespace {

using scenario::Perform;

// Splits as a spreadsheet reads a text export: lines at CR LF, cells at TAB.
std::vector<std::vector<std::string>> Cells(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> row;
    std::string line = text.substr(at, end - at);
    size_t cell = 0;
    for (;;) {
      size_t tab = line.find('\t', cell);
      row.push_back(line.substr(cell, tab == std::string::npos ? std::string::npos : tab - cell));
      if (tab == std::string::npos) break;
      cell = tab + 1;
    }
    rows.push_back(row);
    at = end + 2;
  }
  return rows;
}

// Half a unit of the last decimal a printed number shows (and a little for the binary
// rounding of a value that lies on the half).
double HalfLastDigit(const std::string& number) {
  size_t point = number.find('.');
  int decimals = 0;
  if (point != std::string::npos)
    while (point + 1 + decimals < number.size() && std::isdigit(static_cast<unsigned char>(number[point + 1 + decimals])))
      ++decimals;
  return 0.5 * std::pow(10.0, -decimals) * (1 + 1e-6);
}

TEST(Scenario, AFallingBodyIsMeasuredRunAndExported) {
  QTemporaryDir folder;
  const std::string target = folder.filePath("fall.txt").toStdString();
  const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
  scenario::RegisterInstrumentsUntilStartUpDoes();
  session::ProgramSession s;
  TUIWorld* world = scenario::StartingWorld(s);
  ASSERT_NE(world, nullptr);

  // The circle, drawn with its tool in the main view.
  TOval* ball = scenario::DrawCircle(s, world, {200, 80}, {215, 80});
  ASSERT_NE(ball, nullptr);
  scenario::AddGravity(world);
  scenario::FixTimeStep(world, 0.01L);
  ExtTriple start;
  ball->GetWorldPose(&start, 1);
  const double y0 = static_cast<double>(start.y);

  // Its height and speed, measured with six decimals: the Measure command of the selected ball.
  const int16_t digitsBefore = scenario::SetDigits(world, 6);
  world->DeselectAll();
  world->SetSelected(ball, 1, 1);
  ASSERT_TRUE(Perform(s, world, 5006));
  ASSERT_EQ(ListGetSize(world->fMeters), 1);
  auto* meter = static_cast<TOutput*>(ListAt(1, world->fMeters));
  const std::string id = std::to_string(ball->GetID());
  // The name takes the ball's name (it has none), the formulas its id.
  EXPECT_EQ(std::string(meter->fName.view()), "Height and speed of " + std::string(ball->fName.view()));
  PString formula;
  meter->Field(2)->fSource->GetText(&formula);
  EXPECT_EQ(std::string(formula.view()), "mass[" + id + "].p.y");
  EXPECT_EQ(meter->fStyle, 3) << "a graph";
  EXPECT_EQ(SKPointH(meter->fPosition), 2) << "the meter goes where the click placed it";
  EXPECT_EQ(SKPointV(meter->fPosition), 2);

  // Run 100 frames, the window redrawn as they come.
  s.AnswerAlerts(3);
  scenario::RunToFrame(s, world, 100);
  ASSERT_EQ(world->GetCurrentFrame(), 100);
  ball->GetWorldPose(&start, 1);
  EXPECT_NEAR(static_cast<double>(start.y), y0 - 0.5 * 9.81, 1e-9);
  QImage image = s.Grab(world->fWindow->PlatformWindow());
  s.WriteArtifact(image, "Scenario." + name + "-1-run");
  // The graph's curve: pixels other than the background inside the meter's content.
  SKRect content = meter->GetContentRect();
  const QPoint origin = scenario::ViewOrigin(s, world);
  int drawn = 0;
  for (int y = content.top + 2; y < content.bottom - 2; ++y)
    for (int x = content.left + 2; x < content.right - 2; ++x)
      if (image.pixelColor(origin.x() + x, origin.y() + y) != QColor(Qt::white)) ++drawn;
  EXPECT_GT(drawn, 40) << "the graph shows its axes and curve";

  // Export frames 0 to 100 with the time column and the headers, through the save dialog.
  s.AnswerFileDialog(target, {{1000, "0"}, {1010, "100"}, {1001, "1"}, {1002, "1"}});
  ASSERT_TRUE(Perform(s, world, kExportDataCommand));
  s.WaitForIdle();
  ASSERT_FALSE(s.FileDialogProposals().empty());
  EXPECT_EQ(s.FileDialogProposals().back().at(1010), "100");
  QFile file(QString::fromStdString(target));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the export wrote its file";
  const std::string text = file.readAll().toStdString();
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "every line is ended";
  std::vector<std::vector<std::string>> rows = Cells(text.substr(0, text.size() - 2));
  // Two header lines, the meter's name, the labels, then one line per frame.
  ASSERT_EQ(rows.size(), 4u + 101u);
  EXPECT_EQ(rows[2][0], meter->fName.view());
  EXPECT_EQ(rows[3], (std::vector<std::string>{"t", "y", "speed"}));
  for (int k = 0; k <= 100; ++k) {
    const std::vector<std::string>& row = rows[4 + k];
    ASSERT_EQ(row.size(), 3u) << k;
    const double t = 0.01 * k;
    EXPECT_NEAR(std::stod(row[0]), t, HalfLastDigit(row[0]) + 1e-12) << k;
    EXPECT_NEAR(std::stod(row[1]), y0 - 0.5 * 9.81 * t * t, HalfLastDigit(row[1]) + 1e-12) << k;
    EXPECT_NEAR(std::stod(row[2]), 9.81 * t, HalfLastDigit(row[2]) + 1e-12) << k;
  }
  scenario::SetDigits(world, digitsBefore);
}

}  // namespace
