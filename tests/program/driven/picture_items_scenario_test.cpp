// A user meets the dialog items that show pictures instead of words, in the real program: the
// body dialog's fill patterns (drawn in the body's fill colour as their background, which
// follows the colour chosen in the same dialog) and line widths, and the vector dialog's arrow
// directions, radio buttons drawn as pictures. The entries' pictures are checked pixel by
// pixel; each dialog's image is in the artifacts folder.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "tests/program/driven/scenario_steps.h"
#include "tests/session/program_session.h"
#include "world/shape_masses.h"
#include "world/vectorhandler.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"
#include "world/refframe.h"

using namespace plat;

namespace {

constexpr FourCharCode C(const char (&s)[5]) { return MakeFourCharCode(s); }
constexpr QRgb kBlack = 0x000000, kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF;
constexpr int kPatternItem = 28, kPenItem = 26, kColourItem = 24;

QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

int CountOf(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += At(image, x, y) == colour;
  return n;
}

// The picture a drop-down shows for entry `position`, plain or highlighted in the open list.
QImage EntryPicture(HWND dlg, int id, int position, bool highlighted) {
  QWidget* host = WindowWidget(GetDlgItem(dlg, id));
  auto* combo = host ? host->findChild<QComboBox*>() : nullptr;
  if (!combo || position >= combo->count()) return {};
  return combo->itemIcon(position)
      .pixmap(combo->iconSize(), 1.0, highlighted ? QIcon::Selected : QIcon::Normal)
      .toImage();
}

class PictureItemsScenario : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(s_.Started());
    ASSERT_EQ(s_.Documents().size(), 1u);
    world_ = s_.Documents()[0]->fSKWorld;
    ASSERT_NE(world_->fMainView, nullptr);
    disc_ = NewOval();
    disc_->SetID(301);
    TLink::LinkAdd(world_, disc_);
    disc_->SetDefaultSize(0.4L);
    disc_->SetWorldPose(ExtTriple{0, 0, 0});
    world_->RelinkDrawingOrder();
    scenario::PlaceWorldView(s_, world_, 100, 300, 200);
  }
  void TearDown() override { EXPECT_EQ(UnansweredDialogs(), 0); }

  DialogStep Seen(const std::string& step, const std::function<void(HWND)>& look = {}) {
    return Look([this, step, look](HWND dlg) {
      InvalidateRect(dlg, nullptr, TRUE);
      UpdateWindow(dlg);
      s_.WriteArtifact(s_.Grab(dlg), "PictureItemsScenario." + step);
      if (look) look(dlg);
    });
  }
  // Double-clicks the body (a click on empty space first).
  void DoubleClickBodyWith(std::vector<DialogStep> steps) {
    scenario::DoubleClickWith(s_, s_.ScreenPoint(world_->fMainView, {300, 450}),
                              s_.ScreenPoint(world_->fMainView, {300, 212}), std::move(steps));
  }

  session::ProgramSession s_;
  TUIWorld* world_ = nullptr;
  TOval* disc_ = nullptr;
};

TEST_F(PictureItemsScenario, FillPatternsAreDrawnInTheChosenFillColour) {
  SKColor red;
  red.red = 0xFF00;
  disc_->SetColorProperty(C("fiCo"), red);
  disc_->SetPopupProperty(C("fiPa"), 2);
  QImage none, dark, darkLit, blueDark, whiteDark, shown, dotted, wide, wideLit, other;
  DoubleClickBodyWith(
              {Seen("1-body-red", [&](HWND dlg) {
                 none = EntryPicture(dlg, kPatternItem, 0, false);
                 dark = EntryPicture(dlg, kPatternItem, 2, false);
                 darkLit = EntryPicture(dlg, kPatternItem, 2, true);
                 shown = s_.Grab(GetDlgItem(dlg, kPatternItem));
                 dotted = EntryPicture(dlg, kPenItem, 0, false);
                 wide = EntryPicture(dlg, kPenItem, 4, false);
                 wideLit = EntryPicture(dlg, kPenItem, 4, true);
                 other = EntryPicture(dlg, kColourItem, 8, false);
               }),
               SelectEntry(kColourItem, 0),
               Look([&](HWND dlg) { whiteDark = EntryPicture(dlg, kPatternItem, 2, false); }),
               SelectEntry(kColourItem, 4),
               Seen("2-blue-chosen", [&](HWND dlg) { blueDark = EntryPicture(dlg, kPatternItem, 2, false); }),
               SelectEntry(kPatternItem, 5), PressButton(IDOK)});

  // Entry 0 (no fill): the word "no" in black on the fill colour, no frame.
  ASSERT_EQ(none.size(), QSize(20, 20));
  EXPECT_EQ(At(none, 0, 0), kRed);
  EXPECT_GT(CountOf(none, kBlack), 5) << "the text \"no\"";
  EXPECT_EQ(CountOf(none, kBlack) + CountOf(none, kRed), 400);
  // A pattern: framed in black, the pattern's pixels in black and red inside.
  ASSERT_EQ(dark.size(), QSize(20, 20));
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(At(dark, i, 0), kBlack);
    EXPECT_EQ(At(dark, 0, i), kBlack);
    EXPECT_EQ(At(dark, 19, i), kBlack);
  }
  EXPECT_EQ(At(dark, 1, 1), kRed) << "the fill between frame and pattern";
  int inside = 0, redInside = 0;
  for (int y = 2; y < 18; ++y)
    for (int x = 2; x < 18; ++x) {
      inside += At(dark, x, y) == kBlack;
      redInside += At(dark, x, y) == kRed;
    }
  EXPECT_GT(inside, 0);
  EXPECT_GT(redInside, 0);
  EXPECT_EQ(inside + redInside, 256);
  // Highlighted: the focus frame (black edge, white at insets 2 and 3, black at inset 4).
  EXPECT_EQ(At(darkLit, 0, 10), kBlack);
  EXPECT_EQ(At(darkLit, 2, 10), kWhite);
  EXPECT_EQ(At(darkLit, 3, 10), kWhite);
  EXPECT_EQ(At(darkLit, 4, 10), kBlack);
  EXPECT_EQ(At(darkLit, 10, 17), kWhite);
  // The closed drop-down shows the body's pattern.
  EXPECT_GT(CountOf(shown, kRed), 50);
  // The colour popup's first entry (the bodies differ) gives the patterns black on white;
  // choosing blue redraws them on blue.
  EXPECT_EQ(At(whiteDark, 1, 1), kWhite);
  EXPECT_EQ(CountOf(whiteDark, kRed), 0);
  EXPECT_EQ(At(blueDark, 1, 1), kBlue);
  EXPECT_EQ(CountOf(blueDark, kRed), 0);

  // The colour popup's last entry (any other colour) carries the white disc with a black
  // one inside.
  ASSERT_EQ(other.size(), QSize(20, 20));
  EXPECT_EQ(At(other, 10, 10), kBlack);
  EXPECT_EQ(At(other, 10, 5), kWhite);
  EXPECT_EQ(At(other, 5, 10), kWhite);

  // Line widths: width 0 dotted, width 4 solid four pixels deep, both from a seventh of the
  // width to a seventh from its end, on white.
  ASSERT_EQ(dotted.size(), QSize(20, 20));
  int dots = 0;
  for (int x = 2; x < 18; ++x) dots += At(dotted, x, 10) == kBlack;
  EXPECT_GT(dots, 3);
  EXPECT_LT(dots, 14) << "a dotted line has gaps";
  EXPECT_EQ(At(dotted, 1, 10), kWhite);
  // The wide pen's round ends reach the entry's edges; the line is four rows deep at the
  // middle height.
  int wideRows = 0;
  for (int y = 0; y < 20; ++y) wideRows += At(wide, 10, y) == kBlack;
  EXPECT_EQ(wideRows, 4);
  EXPECT_EQ(At(wide, 10, 8), kBlack);
  EXPECT_EQ(At(wide, 10, 11), kBlack);
  EXPECT_EQ(CountOf(wide, kBlack) + CountOf(wide, kWhite), 400);
  // Highlighted: the focus frame, and the line drawn inside it (inset by 4).
  EXPECT_EQ(At(wideLit, 0, 0), kBlack);
  EXPECT_EQ(At(wideLit, 2, 2), kWhite);
  EXPECT_EQ(At(wideLit, 4, 6), kBlack);
  EXPECT_EQ(At(wideLit, 2, 10), kWhite) << "inside the frame the line starts later";
  EXPECT_EQ(At(wideLit, 10, 10), kBlack);

  // OK: the pattern chosen is the body's, and the colour blue.
  int16_t pattern = 0, enabled = 0;
  ASSERT_TRUE(disc_->GetPopupProperty(C("fiPa"), &pattern, &enabled));
  EXPECT_EQ(pattern, 5);
  SKColor fill;
  ASSERT_TRUE(disc_->GetColorProperty(C("fiCo"), &fill, &enabled));
  EXPECT_EQ(fill.blue, 0xFF00);
  EXPECT_EQ(fill.red | fill.green, 0);

  // Entry 0 takes the fill off.
  DoubleClickBodyWith({SelectEntry(kPatternItem, 0), PressButton(IDOK)});
  ASSERT_TRUE(disc_->GetPopupProperty(C("fiPa"), &pattern, &enabled));
  EXPECT_EQ(pattern, 0);
}

TEST_F(PictureItemsScenario, ArrowDirectionsArePictureRadios) {
  TGlobalVectorHandler* handler = NewGlobalVectorHandler();
  TLink::LinkAdd(world_, handler);
  handler->SelectRadioProperty(C("d3  "));
  QImage from, to, fromAfter, toAfter, pressed;
  auto grab = [&](HWND dlg, int id) { return s_.Grab(GetDlgItem(dlg, id)); };
  scenario::CommandWith(s_, handler, kVectorSettingsDialog,
              {Seen("3-vectors", [&](HWND dlg) {
                 from = grab(dlg, 29);
                 to = grab(dlg, 30);
               }),
               PressButton(30),
               Seen("4-towards", [&](HWND dlg) {
                 fromAfter = grab(dlg, 29);
                 toAfter = grab(dlg, 30);
               }),
               PressButton(IDOK)});
  // Each shows its picture at its top left corner: the ring of the radio (filled at its
  // centre while selected), the arrow and the object's dot; the template's words are gone.
  ASSERT_GE(from.width(), 44);
  ASSERT_GE(from.height(), 15);
  EXPECT_EQ(At(from, 6, 7), kBlack) << "selected: the filled ring";
  EXPECT_EQ(At(to, 6, 7), kWhite) << "not selected: the empty ring";
  EXPECT_EQ(At(from, 1, 7), kBlack);
  EXPECT_EQ(At(to, 1, 7), kBlack);
  EXPECT_EQ(At(from, 19, 7), kBlack) << "the dot the arrow leaves";
  EXPECT_EQ(At(to, 40, 7), kBlack) << "the dot the arrow reaches";
  EXPECT_EQ(At(from, 19, 5), kBlack);
  EXPECT_EQ(At(to, 19, 5), kWhite) << "the other picture has no dot there";
  // Pressing the other: the pictures follow the selection, and the handler takes it on OK.
  EXPECT_EQ(At(fromAfter, 6, 7), kWhite);
  EXPECT_EQ(At(toAfter, 6, 7), kBlack);
  int16_t selected = 0, enabled = 0;
  ASSERT_TRUE(handler->GetRadioProperty(C("d4  "), &selected, &enabled));
  EXPECT_EQ(selected, 1);
}

}  // namespace
