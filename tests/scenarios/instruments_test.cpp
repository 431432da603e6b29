// Instruments as a user places, edits and works them: a meter and an input placed where the
// click puts them; the meter's own dialog from a double click, its graph style chosen there
// drawing the run; a slider dragged during a run driving a body's x velocity from that frame
// on; an anchored box that a spring pulls holding its drawn place while the free box on the
// spring's other end moves; a value typed into a freshly opened dialog kept when the next field
// is clicked; and the steps that once overflowed the stack (a meter's palette, a second world,
// a step forward in the first) running to the end. Nothing here depends on gravity: what moves
// is given a sideways velocity, what must stay is anchored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// The bytes of two reals as a document writes them: big-endian 4-byte floats.
std::string BigEndianFloats(float a, float b) {
  std::string out;
  for (float f : {a, b}) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    for (int shift = 24; shift >= 0; shift -= 8) out += char((bits >> shift) & 0xFF);
  }
  return out;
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
  // The screen the meter is measured against, once the closed dialog's area is redrawn.
  sk.WaitIdle();
  WaitForStillScreen(ms(300), kDefaultWait, sk.Pid());
  const QImage empty = GrabScreen();
  ASSERT_TRUE(ChooseMenuAndPlace(sk, w, 'm', "p", w.At(120, 20)));
  ASSERT_TRUE(sk.WaitForNoPopup()) << "the Measure menu's popup closes";
  sk.WaitIdle();
  WaitForStillScreen(ms(300), kDefaultWait, sk.Pid());  // the meter drawn where it was placed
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
  const std::vector<double> vx = ExportColumn(*text, 1);
  ASSERT_GT(vx.size(), 10u) << *text;
  EXPECT_EQ(vx.front(), 0) << "the run starts at the slider's value";
  const double last = vx.back();
  EXPECT_GT(last, 9) << "the thumb at the top of its track: the largest velocity";
  size_t from = 0;
  while (from < vx.size() && vx[from] != last) ++from;
  EXPECT_GT(from, 3u) << "frames before the drag kept the value they had";
  for (size_t k = from; k < vx.size(); ++k) EXPECT_EQ(vx[k], last) << "frame " << k << " on keeps the new value";
}

// The spring world: an anchored box from (0.6, -0.6) to (1.4, -1.0) m, its centre (1, -0.8), the
// anchor at (0.8, -0.8); a free box from (2.6, -0.6) to (3.4, -1.0) m, its centre (3, -0.8),
// moving off at 2 m/s to the right; a spring of the default constant from (1.2, -0.8) to the
// free box's centre. A position meter of the box clicked at `measured` is placed below them.
void DrawSpringWorld(const Sk& sk, const WorldWindow& w, QPoint measured) {
  // Along the spring alone: no gravity swings the free box across the anchored one.
  lab::SetGravity(sk, "0");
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
  Click(w.At(measured.x(), measured.y()));
  sk.WaitIdle();
  ASSERT_TRUE(ChooseMenuAndPlace(sk, w, 'm', "p", w.At(20, 150)));
  Click(w.At(350, 250));  // nothing selected
  sk.WaitIdle();
}

// Every place where the bytes occur in the text.
std::vector<size_t> Occurrences(const std::string& text, const std::string& bytes) {
  std::vector<size_t> at;
  for (size_t p = text.find(bytes); p != std::string::npos; p = text.find(bytes, p + 1)) at.push_back(p);
  return at;
}

float BigEndianFloatAt(const std::string& text, size_t at) {
  uint32_t bits = 0;
  for (size_t i = 0; i < 4; ++i) bits = (bits << 8) | uint8_t(text.at(at + i));
  float f = 0;
  std::memcpy(&f, &bits, 4);
  return f;
}

// File > Save As with the frames, then File > Export Meter Data: the document's bytes and the
// export's numeric rows (more than ten frames).
void SaveAndExport(const Sk& sk, const std::string& folder, std::string* saved,
                   std::vector<std::vector<std::string>>* rows) {
  ASSERT_TRUE(lab::SaveAs(sk, folder + "/spring.sk", true));
  ASSERT_TRUE(ChooseFile(sk, 'f', "e", "Export Meter Data", folder + "/meter.txt"));
  std::optional<std::string> text = FileBytes(folder + "/meter.txt");
  std::optional<std::string> document = FileBytes(folder + "/spring.sk");
  ASSERT_TRUE(text && document);
  *saved = *document;
  *rows = Cells(*text).NumberTexts();
  ASSERT_GT(rows->size(), 10u) << *text;
}

TEST(Instruments, AnAnchoredBoxOnASpringHoldsItsDrawnPlaceWhileTheFreeBoxMoves) {
  const std::string folder = FreshFolder("export");
  Sk sk;
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);
  DrawSpringWorld(sk, w, {130, 95});
  if (HasFatalFailure()) return;
  const QImage drawn = GrabScreen();
  Save(drawn, "1-drawn");

  RunFor(sk, 1.5);
  Save(GrabScreen(), "2-run");
  EXPECT_TRUE(Changed(drawn, GrabScreen(), QRect(w.At(250, 50), w.At(415, 110)))) << "the free box moves";
  EXPECT_FALSE(Changed(drawn, GrabScreen(), QRect(w.At(55, 55), w.At(110, 105)))) << "the anchored box stays";

  std::string saved;
  std::vector<std::vector<std::string>> rows;
  SaveAndExport(sk, folder, &saved, &rows);
  if (HasFatalFailure()) return;
  for (size_t k = 0; k < rows.size(); ++k) {
    ASSERT_EQ(rows[k].size(), 3u);
    EXPECT_EQ(std::stod(rows[k][1]), 1.0) << "frame " << k << ": x of the anchored box as drawn";
    EXPECT_EQ(std::stod(rows[k][2]), -0.8) << "frame " << k << ": y of the anchored box as drawn";
    if (HasFailure()) break;
  }
  // The document saved with its frames (its reals are big-endian 4-byte floats) holds the drawn
  // centre's bytes in the box's own record and in every recorded frame.
  EXPECT_GE(Occurrences(saved, BigEndianFloats(1.0f, -0.8f)).size(), rows.size() + 1)
      << "the drawn centre in the saved world and in each of its " << rows.size() << " frames";
}

TEST(Instruments, APositionMeterReadsTheFreeBoxsPositionThatEverySavedFrameHolds) {
  const std::string folder = FreshFolder("export");
  Sk sk;
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);
  DrawSpringWorld(sk, w, {320, 90});
  if (HasFatalFailure()) return;
  RunFor(sk, 1.5);
  std::string document;
  std::vector<std::vector<std::string>> rows;
  SaveAndExport(sk, folder, &document, &rows);
  if (HasFatalFailure()) return;
  const std::string* saved = &document;

  // The frames' records, one after the other: the anchored box's drawn centre stands in each at
  // the same place, which gives the record's length. A record holds the bodies' values before
  // the points' and the meter's, so the first place in frame 0 that holds the free box's drawn
  // centre is the box's own; it is the same place in every frame.
  const std::vector<size_t> anchored = Occurrences(*saved, BigEndianFloats(1.0f, -0.8f));
  ASSERT_GE(anchored.size(), rows.size());
  const size_t frames = rows.size();
  const size_t perFrame = anchored.size() / frames;  // the pose may stand more than once a frame
  ASSERT_GE(perFrame, 1u);
  const size_t stride = anchored.back() - anchored[anchored.size() - 1 - perFrame];
  const size_t first = anchored.back() - (frames - 1) * stride;  // in frame 0
  const std::vector<size_t> drawnFree = Occurrences(*saved, BigEndianFloats(3.0f, -0.8f));
  size_t offset = std::string::npos;
  for (size_t at : drawnFree)
    if (at + stride > first && at < first + stride) {
      offset = at - (first - stride);
      break;
    }
  ASSERT_NE(offset, std::string::npos) << "the free box's drawn centre in frame 0";
  const size_t base = first - stride;
  for (size_t k = 0; k < frames; ++k) {
    const size_t at = base + k * stride + offset;
    ASSERT_LE(at + 8, saved->size());
    const double x = BigEndianFloatAt(*saved, at), y = BigEndianFloatAt(*saved, at + 4);
    ASSERT_EQ(rows[k].size(), 3u);
    EXPECT_NEAR(std::stod(rows[k][1]), x, HalfLastDigit(rows[k][1]) + 1e-6) << "frame " << k << ": x";
    EXPECT_NEAR(std::stod(rows[k][2]), y, HalfLastDigit(rows[k][2]) + 1e-6) << "frame " << k << ": y";
    if (HasFailure()) break;
  }
  double farthest = 0;
  for (const std::vector<std::string>& row : rows) farthest = std::max(farthest, std::fabs(std::stod(row[1]) - 3.0));
  EXPECT_GT(farthest, 0.1) << "the free box moved";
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
