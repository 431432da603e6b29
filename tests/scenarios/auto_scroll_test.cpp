// The view scrolls while the mouse is dragged out of it: a box dragged past the view's right
// edge and held there takes the view along (a small box drawn near the left edge as a landmark
// scrolls out of sight), and let go back inside the view the box lies under the mouse; drawing
// a rectangle out of the view scrolls it the same way. A drag that stays inside scrolls nothing.
#include <gtest/gtest.h>

#include "tests/scenarios/user_steps.h"

namespace {

using namespace xs;

struct Way {
  const char* name;
  bool drawing;  // a rectangle drawn with its tool, else the box dragged with the arrow
};

class AutoScroll : public ::testing::TestWithParam<Way> {};

TEST_P(AutoScroll, TheViewFollowsTheMouseOutOfIt) {
  Sk sk;
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);
  const int right = w.view.width();
  DrawRectangle(sk, w, {20, 20}, {50, 50});    // the landmark
  DrawRectangle(sk, w, {120, 90}, {180, 130});  // the box
  ChooseTool(sk, w, strip::kArrow);
  sk.WaitIdle();
  const QRect landmark(w.At(15, 15), w.At(55, 55));
  const QRect back(w.At(right - 60, 80), w.At(right - 5, 140));
  const QImage before = GrabScreen();
  Save(before, "1-before");

  // Inside the view nothing scrolls: the box moves, the landmark stays.
  Press(w.At(150, 110));
  for (int x = 150; x <= 250; x += 20) MoveTo(w.At(x, 110));
  Release(w.At(250, 110));
  sk.WaitIdle();
  WaitForStillScreen();
  EXPECT_FALSE(Changed(before, GrabScreen(), landmark)) << "a drag inside the view leaves it where it is";

  if (GetParam().drawing) {
    ChooseTool(sk, w, strip::kRectangles);
    sk.WaitIdle();
  }
  const QPoint start = GetParam().drawing ? w.At(200, 180) : w.At(250, 110);
  const int row = start.y() - w.view.top();
  Press(start);
  for (int x = start.x() - w.view.left(); x < right + 40; x += 25) MoveTo(w.At(x, row));
  MoveTo(w.At(right + 40, row));
  // Held outside, the view scrolls on until the landmark has gone.
  EXPECT_TRUE(WaitUntil([&] { return Changed(before, GrabScreen(), landmark); }, "the landmark scrolled away", ms(8000)))
      << "the view scrolls while the mouse is held out of it";
  // A rectangle is drawn up to a corner above its start, a box let go on its own row.
  const int end = GetParam().drawing ? row - 60 : row;
  MoveTo(w.At(right - 30, end));
  Release(w.At(right - 30, end));
  sk.WaitIdle();
  WaitForStillScreen();
  const QImage after = GrabScreen();
  Save(after, "2-scrolled");
  EXPECT_TRUE(Changed(before, after, landmark)) << "the landmark stays out of sight";
  EXPECT_TRUE(Changed(before, after, QRect(w.At(right - 45, end - 10), w.At(right - 15, end + 10))))
      << "what was dragged reaches the mouse where it was let go";
  if (!GetParam().drawing) {
    EXPECT_TRUE(Changed(before, after, back)) << "the box lies under the mouse where it was let go";
    // It is the box: a double click on it opens its dialog.
    DoubleClick(w.At(right - 30, row));
    ASSERT_TRUE(sk.WaitForWindow("Body")) << "the box under the mouse";
    Keys("Escape");
    EXPECT_TRUE(sk.WaitForNoWindow("Body"));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWay, AutoScroll,
                         ::testing::Values(Way{"draggingABox", false}, Way{"drawingARectangle", true}),
                         [](const ::testing::TestParamInfo<Way>& info) { return std::string(info.param.name); });

}  // namespace
