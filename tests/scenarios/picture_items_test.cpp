// The dialog items that show pictures instead of words, as a user sees them: the body dialog's
// fill patterns, drawn in the body's fill colour as their background (which follows the colour
// chosen in the same dialog), and its line widths; the vector dialog's arrow directions, radio
// buttons drawn as pictures. The pictures are read from the screen, in the open lists.
#include <gtest/gtest.h>

#include "tests/scenarios/user_steps.h"

namespace {

using namespace xs;

constexpr QRgb kBlack = 0x000000, kRed = 0xFF0000, kBlue = 0x0000FF;
const QSize kBody(224, 212);
const QPointF kColour(120, 136), kPen(120, 152), kPattern(120, 168);

QRgb Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

// The pattern pictures of an open list: 20 x 20 squares framed in black at the top, left and
// right, whose inside holds only black and `fill` and some of each.
int PatternPictures(const QImage& list, QRgb fill) {
  int found = 0;
  for (int y = 0; y + 20 <= list.height(); ++y)
    for (int x = 0; x + 20 <= list.width(); ++x) {
      bool framed = true;
      for (int i = 0; i < 20 && framed; ++i)
        framed = Rgb(list, x + i, y) == kBlack && Rgb(list, x, y + i) == kBlack && Rgb(list, x + 19, y + i) == kBlack;
      if (!framed || Rgb(list, x + 1, y + 1) != fill) continue;
      int black = 0, filled = 0;
      for (int v = y + 2; v < y + 18; ++v)
        for (int h = x + 2; h < x + 18; ++h) {
          black += Rgb(list, h, v) == kBlack;
          filled += Rgb(list, h, v) == fill;
        }
      if (black > 0 && filled > 0 && black + filled == 256) ++found;
    }
  return found;
}

struct PictureItems : ::testing::Test {
  Sk sk;
  WorldWindow w;
  Window dialog;

  // A disc 0.8 m across, its dialog open.
  void SetUp() override {
    ASSERT_TRUE(sk.Started());
    w = WaitForWorldWindow(sk);
    ASSERT_TRUE(w);
    ChooseTool(sk, w, strip::kCircle);
    sk.WaitIdle();
    Drag(w.At(160, 110), w.At(240, 190));
    sk.WaitIdle();
    ChooseTool(sk, w, strip::kArrow);
    sk.WaitIdle();
  }
  void OpenBody() {
    DoubleClick(w.At(200, 175));
    dialog = sk.WaitForWindow("Body");
    ASSERT_TRUE(dialog);
    sk.WaitIdle();
  }
  // The drop-down's open list as it shows (the entry highlighted: the current one).
  QImage OpenList(QPointF item, const std::string& step) {
    Click(DialogPoint(dialog, kBody, item));
    Window list = sk.WaitForPopup(ms(5000));
    EXPECT_TRUE(list) << "the drop-down's list";
    sk.WaitIdle();
    const QImage seen = Grab(list.rect);
    Save(GrabScreen(), step);
    return seen;
  }
  void CloseList() {
    Keys("Escape");
    EXPECT_TRUE(sk.WaitForNoPopup(ms(5000)));
    sk.WaitIdle();
  }
  void ChooseEntry(QPointF item, int entry) { ChooseListEntry(sk, DialogPoint(dialog, kBody, item), entry); }
  QImage Item(QPointF item) {
    const QPoint c = DialogPoint(dialog, kBody, item);
    return Grab(QRect(c - QPoint(70, 10), c + QPoint(70, 10)));
  }
};

TEST_F(PictureItems, FillPatternsAreDrawnInTheChosenFillColour) {
  // Inside the disc, away from its centre's mark and its radius line: white while unfilled.
  const QRect inside(w.At(172, 125), w.At(192, 140));
  const int before = CountOf(Grab(inside), 0xFFFFFF);
  EXPECT_EQ(before, inside.width() * inside.height()) << "the body without fill";
  OpenBody();
  // Red chosen: the patterns are black on red, framed; "no" fill too shows on red.
  ChooseEntry(kColour, 2);
  QImage list = OpenList(kPattern, "1-patterns-red");
  EXPECT_GT(PatternPictures(list, kRed), 3) << "framed patterns on the red fill";
  EXPECT_EQ(CountOf(list, kBlue), 0);
  CloseList();
  // The colour list's first entry (the bodies differ) gives them black on white; blue redraws
  // them on blue.
  ChooseEntry(kColour, 0);
  list = OpenList(kPattern, "2-patterns-mixed");
  EXPECT_EQ(CountOf(list, kRed), 0);
  EXPECT_GT(PatternPictures(list, 0xFFFFFF), 3) << "framed patterns on white";
  CloseList();
  ChooseEntry(kColour, 4);
  list = OpenList(kPattern, "3-patterns-blue");
  EXPECT_EQ(CountOf(list, kRed), 0);
  EXPECT_GT(PatternPictures(list, kBlue), 3) << "framed patterns on the blue fill";
  CloseList();

  // Line widths: black lines on white, of growing depth.
  list = OpenList(kPen, "4-line-widths");
  EXPECT_GT(CountOf(list, kBlack), 40);
  EXPECT_EQ(CountOf(list, kRed) + CountOf(list, kBlue), 0);
  CloseList();

  // A pattern chosen with OK fills the body, and the dialog opened again shows the pattern and
  // the colour chosen.
  ChooseEntry(kPattern, 5);
  Save(GrabScreen(), "5-chosen");
  Keys("Return");
  ASSERT_TRUE(sk.WaitForNoWindow("Body"));
  sk.WaitIdle();
  Save(GrabScreen(), "6-filled");
  EXPECT_LT(CountOf(Grab(inside), 0xFFFFFF), before - 10) << "the body filled with the pattern";
  OpenBody();
  EXPECT_GT(CountOf(Item(kPattern), kBlue), 20) << "the closed drop-down shows the body's pattern in blue";
  EXPECT_GT(CountOf(Item(kColour), kBlue), 20) << "and the colour blue";
  // Entry 0 takes the fill off.
  ChooseEntry(kPattern, 0);
  Keys("Return");
  ASSERT_TRUE(sk.WaitForNoWindow("Body"));
  sk.WaitIdle();
  EXPECT_EQ(CountOf(Grab(inside), 0xFFFFFF), before) << "the body without its fill";
}

// World > Vector Display...: the arrows' direction is a pair of picture radios; a click on the
// second one turns both pictures over.
TEST_F(PictureItems, ArrowDirectionsArePictureRadios) {
  ASSERT_TRUE(ChooseMenu(sk, 'w', "y")) << "World > Vector Display...";
  Window dialog = sk.WaitForWindow("Vector Display", ms(4000));
  ASSERT_TRUE(dialog);
  sk.WaitForActive("Vector Display");
  sk.WaitIdle();
  const QSize units(260, 176);
  const QRect radios(DialogPoint(dialog, units, {124, 134}), DialogPoint(dialog, units, {154, 160}));
  const QImage before = GrabScreen();
  Save(before, "1-vector-display");
  Click(DialogPoint(dialog, units, {139, 154}));  // "Arrows to the object"
  sk.WaitIdle();
  const QImage after = GrabScreen();
  Save(after, "2-to-the-object");
  EXPECT_TRUE(Changed(before, after, radios)) << "the radios' pictures turn over";
  Keys("Escape");
  EXPECT_TRUE(sk.WaitForNoWindow("Vector Display"));
}

}  // namespace
