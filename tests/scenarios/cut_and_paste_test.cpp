// Cut and Paste as a user does them: a rectangle drawn, cut with Edit > Cut (it goes from the
// view), then Edit > Paste and a click in the view to place it: it is back, also when Paste was
// chosen with the mouse outside the view.
#include <gtest/gtest.h>

#include "tests/xsession/sk_screen.h"

namespace {

using namespace xs;

// A rectangle drawn in a new world and selected with the arrow; the empty view before it.
struct CutAndPaste : ::testing::Test {
  Sk sk;
  WorldWindow w;
  QImage empty;
  void SetUp() override {
    ASSERT_TRUE(sk.Started());
    w = WaitForWorldWindow(sk);
    ASSERT_TRUE(w);
    empty = GrabScreen();
    DrawRectangle(sk, w, {80, 60}, {180, 110});
    ChooseTool(sk, w, strip::kArrow);
    Click(w.At(130, 85));
    sk.WaitIdle();
  }
  // Edit > Cut; the view as it shows afterwards.
  QImage Cut() {
    EXPECT_TRUE(ChooseMenu(sk, 'e', "t"));
    sk.WaitIdle();
    const QImage cut = GrabScreen();
    EXPECT_FALSE(Changed(empty, cut, w.view)) << "Cut takes the rectangle from the world";
    return cut;
  }
};

TEST_F(CutAndPaste, ACutRectangleIsPastedBack) {
  const QImage cut = Cut();
  // Paste follows the mouse until a click places it.
  MoveTo(w.At(130, 85));
  ASSERT_TRUE(ChooseMenu(sk, 'e', "p"));
  ASSERT_TRUE(WaitUntil([&] { return Changed(cut, GrabScreen(), w.view); }, "the pasted rectangle at the mouse"));
  Click(w.At(130, 85));
  sk.WaitIdle();
  Save(GrabScreen(), "pasted");
  EXPECT_TRUE(Changed(empty, GrabScreen(), QRect(w.At(70, 50), w.At(190, 120)))) << "Paste brings the rectangle back";
}

// Cut and Paste chosen with the keys while the mouse rests outside the view: the pasted
// rectangle waits where it was cut from until the mouse comes into the view, then follows it
// from there and is placed by a click, where it used to follow from the mouse's place outside
// and land out of sight.
TEST_F(CutAndPaste, APasteChosenWithTheMouseOutsideTheViewComesBackIntoSight) {
  const QPoint outside(w.view.right() + 60, w.view.bottom() + 60);
  MoveTo(outside);
  sk.WaitIdle();
  const QImage cut = Cut();
  MoveTo(outside);
  // (The placement follows the mouse from the menu command on: the program is busy tracking.)
  ASSERT_TRUE(ChooseMenu(sk, 'e', "p"));
  // Into the view, 20 pixels right and down of where the rectangle was cut from.
  MoveTo(w.At(150, 105));
  ASSERT_TRUE(WaitUntil([&] { return Changed(cut, GrabScreen(), w.view); }, "the pasted rectangle in the view"));
  Click(w.At(150, 105));
  sk.WaitIdle();
  Save(GrabScreen(), "pasted-from-outside");
  EXPECT_TRUE(Changed(empty, GrabScreen(), QRect(w.At(70, 50), w.At(200, 130)))) << "the rectangle is back in sight";
}

}  // namespace
