// Instruments as a user places, edits and works them: a meter and an input placed where the
// click puts them; the meter's own dialog from a double click, its graph style chosen there
// drawing the run; a slider dragged during a run driving a body's x velocity from that frame
// on; an anchored box that a spring pulls holding its drawn place while the free box on the
// spring's other end moves; a value typed into a freshly opened dialog kept when the next field
// is clicked; and the steps that once overflowed the stack (a meter's palette, a second world,
// a step forward in the first) running to the end. Nothing here depends on gravity: what moves
// is given a sideways velocity, what must stay is anchored.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "tests/scenarios/lab_steps.h"

namespace {

using namespace xs;
using namespace lab;

// The meter's and the body's motion dialogs, by their templates' sizes in dialog units.
constexpr int kMeterW = 344, kMeterH = 192;
constexpr int kMotionW = 224, kMotionH = 124;
constexpr int kXVelocityTop = 54;

// Object > Body Position and Velocity... of the selected body: its x velocity typed in, OK.
void SetXVelocity(const Sk& sk, const std::string& v) {
  ASSERT_TRUE(ChooseMenu(sk, 'o', "v Return"));
  Dialog motion = WaitForDialog(sk, "Body position and velocity", kMotionW, kMotionH);
  ASSERT_TRUE(motion);
  motion.Fill(80, kXVelocityTop, v);
  ASSERT_TRUE(PressOk(sk, "Body position and velocity"));
}

// One column of the export's numeric rows.
std::vector<double> Column(const std::string& text, size_t column) {
  std::vector<double> values;
  for (const std::vector<double>& row : Cells(text).Numbers()) values.push_back(row.at(column));
  return values;
}

TEST(Instruments, AMeterAndAnInputArePlacedWhereTheClickPutsThem) {
  Sk sk;
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);
  DrawCircle(sk, w, {60, 60}, {120, 120});

  // The meter follows the mouse from where the menu was chosen, and the click places it.
  MoveTo(w.At(90, 200));
  const QImage before = GrabScreen();
  ASSERT_TRUE(ChooseMenu(sk, 'm', "p"));
  ASSERT_TRUE(WaitUntil([&] { return Changed(before, GrabScreen(), w.view); }, "the meter at the mouse"));
  const QPoint meterAt = w.At(220, 150);
  Click(meterAt);
  sk.WaitIdle();
  const QImage withMeter = GrabScreen();
  Save(withMeter, "1-meter");
  const QRect meter = ChangedRect(before, withMeter, w.view);
  EXPECT_LE(std::abs(meter.left() - meterAt.x()), 4) << "the meter's left edge at the click";
  EXPECT_LE(std::abs(meter.top() - meterAt.y()), 4) << "the meter's top edge at the click";
  EXPECT_FALSE(Changed(before, withMeter, QRect(w.At(80, 190), QSize(40, 20)))) << "nothing stays where the menu was chosen";

  // The input (Define > x Velocity of the circle, still selected): its slider's top-left at the
  // click, its name above it.
  Click(w.At(90, 90));
  sk.WaitIdle();
  const QImage beforeInput = GrabScreen();
  const QPoint inputAt = w.At(300, 40);
  ASSERT_TRUE(ChooseMenuAndPlace(sk, w, 'd', "f e", inputAt)) << "Define > x Velocity";
  const QRect input = ChangedRect(beforeInput, GrabScreen(), QRect(w.At(240, 0), w.view.bottomRight()));
  Save(GrabScreen(), "2-input");
  EXPECT_LE(std::abs(input.left() - inputAt.x()), 4) << "the slider's left edge at the click";
  EXPECT_LT(input.top(), inputAt.y()) << "the name above the slider";
  EXPECT_GT(input.bottom(), inputAt.y() + 100) << "the slider below the click";
}

TEST(Instruments, AGraphStyleChosenInTheMetersDialogDrawsTheRun) {
  Sk sk;
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);
  DrawCircle(sk, w, {40, 200}, {80, 240});
  SetXVelocity(sk, "1");
  const QImage empty = GrabScreen();
  ASSERT_TRUE(ChooseMenuAndPlace(sk, w, 'm', "p", w.At(120, 20)));
  const QRect text = ChangedRect(empty, GrabScreen(), w.view);

  // A double click on the meter opens its dialog: Graph, no paging, field 1 (the time) ranged
  // automatically.
  DoubleClick(w.At(200, 40));
  Dialog d = WaitForDialog(sk, "Meter", kMeterW, kMeterH);
  ASSERT_TRUE(d) << "a double click on a meter opens its dialog";
  Save(GrabScreen(), "1-dialog");
  Click(d.Item(158, 22, 12, 5));  // Graph
  sk.WaitIdle();
  if (Checked(d.Item(236, 38, 12, 5))) Click(d.Item(236, 38, 12, 5));  // Paging off
  sk.WaitIdle();
  if (!Checked(d.Item(296, 84, 12, 5))) Click(d.Item(296, 84, 12, 5));  // field 1: Auto on
  sk.WaitIdle();
  EXPECT_TRUE(Checked(d.Item(296, 84, 12, 5))) << "the time's scale follows the run";
  Save(GrabScreen(), "2-graph-chosen");
  ASSERT_TRUE(PressOk(sk, "Meter"));
  Click(w.At(300, 250));  // nothing selected
  sk.WaitIdle();
  const QImage graph = GrabScreen();
  const QRect plot = ChangedRect(empty, graph, w.view);
  Save(graph, "3-graph");
  EXPECT_GT(plot.height(), text.height() + 40) << "the meter takes the graph's size";

  RunFor(sk, 1.5);
  const QImage run = GrabScreen();
  Save(run, "4-run");
  // The curve of x and y against the time, from the left of the plot to its right part: far
  // wider than the bead that marks the shown frame.
  const QRect curve = ChangedRect(graph, run, plot.adjusted(30, 4, -4, -4));
  EXPECT_GT(curve.width(), 60) << "a curve across the plot";
}

TEST(Instruments, ASliderDraggedDuringARunDrivesTheXVelocityFromThatFrameOn) {
  const std::string file = FreshFolder("export") + "/velocity.txt";
  Sk sk;
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);
  DrawCircle(sk, w, {40, 120}, {80, 160});
  // Define > x Velocity: a slider from -10 to 10 at 0, its thumb in the middle of its track.
  const QImage beforeSlider = GrabScreen();
  ASSERT_TRUE(ChooseMenuAndPlace(sk, w, 'd', "f e", w.At(330, 40)));
  const QRect slider = ChangedRect(beforeSlider, GrabScreen(), QRect(w.At(320, 0), w.view.bottomRight()));
  ASSERT_FALSE(slider.isEmpty());
  Click(w.At(60, 140));
  sk.WaitIdle();
  ASSERT_TRUE(ChooseMenuAndPlace(sk, w, 'm', "v", w.At(120, 10)));

  ASSERT_TRUE(ChooseMenu(sk, 'r', "r"));
  std::this_thread::sleep_for(ms(700));
  const QPoint thumb(w.At(330, 40).x() + 6, w.At(330, 40).y() + 60);
  Drag(thumb, QPoint(thumb.x(), w.At(330, 40).y() - 30), 12);
  std::this_thread::sleep_for(ms(700));
  ASSERT_TRUE(ChooseMenu(sk, 'r', "s"));
  sk.WaitIdle();
  Save(GrabScreen(), "1-stopped");

  ASSERT_TRUE(ChooseFile(sk, 'f', "e", "Export Meter Data", file));
  std::optional<std::string> text = FileBytes(file);
  ASSERT_TRUE(text);
  const std::vector<double> vx = Column(*text, 1);
  ASSERT_GT(vx.size(), 10u) << *text;
  EXPECT_EQ(vx.front(), 0) << "the run starts at the slider's value";
  const double last = vx.back();
  EXPECT_GT(last, 9) << "the thumb at the top of its track: the largest velocity";
  size_t from = 0;
  while (from < vx.size() && vx[from] != last) ++from;
  EXPECT_GT(from, 3u) << "frames before the drag kept the value they had";
  for (size_t k = from; k < vx.size(); ++k) EXPECT_EQ(vx[k], last) << "frame " << k << " on keeps the new value";
}

TEST(Instruments, AnAnchoredBoxOnASpringHoldsItsDrawnPlaceWhileTheFreeBoxMoves) {
  const std::string file = FreshFolder("export") + "/anchored.txt";
  Sk sk;
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);
  // The anchored box from (0.6, -0.6) to (1.4, -1.0) m, its centre (1, -0.8); the free box from
  // (2.6, -0.6) to (3.4, -1.0) m; the anchor at (0.8, -0.8), the spring from (1.2, -0.8) to the
  // free box's centre, 2 m long at the default constant.
  DrawRectangle(sk, w, {60, 60}, {140, 100});
  DrawRectangle(sk, w, {260, 60}, {340, 100});
  ChooseTool(sk, w, strip::kMisc, 1);
  sk.WaitIdle();
  Click(w.At(80, 80));
  sk.WaitIdle();
  ChooseTool(sk, w, strip::kActive);
  sk.WaitIdle();
  Drag(w.At(120, 80), w.At(300, 80));
  sk.WaitIdle();
  ChooseTool(sk, w, strip::kArrow);
  sk.WaitIdle();
  Click(w.At(320, 90));
  sk.WaitIdle();
  SetXVelocity(sk, "2");
  Click(w.At(130, 95));
  sk.WaitIdle();
  ASSERT_TRUE(ChooseMenuAndPlace(sk, w, 'm', "p", w.At(20, 150)));
  Click(w.At(350, 250));  // nothing selected
  sk.WaitIdle();
  const QImage drawn = GrabScreen();
  Save(drawn, "1-drawn");

  RunFor(sk, 1.5);
  Save(GrabScreen(), "2-run");
  EXPECT_TRUE(Changed(drawn, GrabScreen(), QRect(w.At(250, 50), w.At(415, 110)))) << "the free box moves";
  EXPECT_FALSE(Changed(drawn, GrabScreen(), QRect(w.At(55, 55), w.At(110, 105)))) << "the anchored box stays";

  ASSERT_TRUE(ChooseFile(sk, 'f', "e", "Export Meter Data", file));
  std::optional<std::string> text = FileBytes(file);
  ASSERT_TRUE(text);
  const std::vector<std::vector<std::string>> rows = Cells(*text).NumberTexts();
  ASSERT_GT(rows.size(), 10u) << *text;
  for (size_t k = 0; k < rows.size(); ++k) {
    ASSERT_EQ(rows[k].size(), 3u);
    EXPECT_EQ(std::stod(rows[k][1]), 1.0) << "frame " << k << ": x of the anchored box as drawn";
    EXPECT_EQ(std::stod(rows[k][2]), -0.8) << "frame " << k << ": y of the anchored box as drawn";
    if (::testing::Test::HasFailure()) break;
  }
}

// Typed into a dialog just opened, then the next field clicked: the value is kept.
TEST(Instruments, AValueTypedIntoAFreshDialogIsKeptWhenTheNextFieldIsClicked) {
  Sk sk;
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);
  DrawCircle(sk, w, {200, 120}, {260, 180});
  ChooseTool(sk, w, strip::kActive);
  sk.WaitIdle();
  Drag(w.At(230, 40), w.At(230, 150));  // a spring from the background to the circle
  sk.WaitIdle();
  ChooseTool(sk, w, strip::kArrow);
  sk.WaitIdle();

  struct Row {
    const char* what;
    std::function<void()> open;
    const char* title;
    int width, height;
    int field, next;  // the tops of the typed field and of the field clicked after it
    const char* typed;
  };
  const std::vector<Row> rows = {
      {"the body's mass", [&] { DoubleClick(w.At(230, 165)); }, "Body", 224, 212, 6, 22, "2.5"},
      {"the x velocity",
       [&] { Click(w.At(230, 165)); sk.WaitIdle(); ChooseMenu(sk, 'o', "v Return"); },
       "Body position and velocity", kMotionW, kMotionH, kXVelocityTop, 70, "1.5"},
      {"the spring's constant", [&] { Click(w.At(350, 250)); sk.WaitIdle(); DoubleClick(w.At(230, 80)); }, "Spring",
       224, 92, 6, 22, "12"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    r.open();
    Dialog d = WaitForDialog(sk, r.title, r.width, r.height);
    ASSERT_TRUE(d) << r.title;
    d.Fill(80, r.field, r.typed);
    Click(d.Item(80, r.next, 12));
    sk.WaitIdle();
    Save(GrabScreen(), std::string("typed-") + r.title);
    ASSERT_TRUE(PressOk(sk, r.title));
    r.open();
    Dialog again = WaitForDialog(sk, r.title, r.width, r.height);
    ASSERT_TRUE(again);
    EXPECT_EQ(std::stod(again.Read(80, r.field)), std::stod(r.typed)) << "kept after the next field's click";
    Keys("Escape");
    ASSERT_TRUE(sk.WaitForNoWindow(r.title));
  }
}

// A meter's dialog from a double click, a point's information palette, a second world, back
// to the first from the Window menu, a click on the circle and a step forward: the program
// lives on and its menus answer.
TEST(Instruments, TheStepsOfAMetersPaletteAndASecondWorldRunToTheEnd) {
  Sk sk;
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);
  DrawCircle(sk, w, {60, 60}, {140, 140});
  ASSERT_TRUE(ChooseMenuAndPlace(sk, w, 'm', "p", w.At(200, 20)));
  DoubleClick(w.At(280, 40));
  ASSERT_TRUE(WaitForDialog(sk, "Meter", kMeterW, kMeterH)) << "the meter's dialog";
  Keys("Escape");
  ASSERT_TRUE(sk.WaitForNoWindow("Meter"));
  // A point on the circle; a double click on it shows the information palette.
  ChooseTool(sk, w, strip::kMisc);
  sk.WaitIdle();
  Click(w.At(80, 100));
  sk.WaitIdle();
  ChooseTool(sk, w, strip::kArrow);
  sk.WaitIdle();
  DoubleClick(w.At(80, 100));
  EXPECT_TRUE(sk.WaitForWindow("Information")) << "the information palette";
  Save(GrabScreen(), "1-palette");

  Keys("ctrl+n");
  WorldWindow second;
  ASSERT_TRUE(WaitUntil([&] { return (second = WaitForWorldWindow(sk)).caption != w.caption; }, "a second world"));
  sk.WaitIdle();
  // The palette kept the keyboard: a click on the new world's caption gives it to the frame.
  Click(second.caption.center());
  sk.WaitIdle();
  ASSERT_TRUE(ChooseMenu(sk, 'n', "1")) << "Window > 1 Untitled #1";
  sk.WaitIdle();
  WorldWindow first = WaitForWorldWindow(sk);
  ASSERT_TRUE(first);
  Click(first.At(100, 80));
  sk.WaitIdle();
  ASSERT_TRUE(ChooseMenu(sk, 'r', "f")) << "Run > Step Forward";
  sk.WaitIdle();
  Save(GrabScreen(), "2-stepped");
  ASSERT_TRUE(sk.Running()) << "the program lives on";
  EXPECT_TRUE(ChooseMenu(sk, 'r', "b")) << "its menus answer: Run > Step Back";
  sk.WaitIdle();
  EXPECT_TRUE(sk.Running());
}

}  // namespace
