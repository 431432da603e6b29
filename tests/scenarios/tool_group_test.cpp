// A tool group on the strip: pressing its button and dragging more than 3 pixels to the right
// opens its popup; releasing on the second cell chooses that tool, which the button then shows,
// and the tool draws. Releasing outside the popup chooses nothing.
#include <gtest/gtest.h>

#include "tests/xsession/sk_screen.h"

namespace {

using namespace xs;

QRect Button(const WorldWindow& w, int top) { return QRect(w.content.left(), w.content.top() + top, 29, 20); }

TEST(ToolGroup, APressDraggedIntoTheGroupsPopupChoosesItsTool) {
  Sk sk;
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);
  const QImage start = GrabScreen();

  // Dragged right and let go over the strip's own column: the popup closes, nothing chosen.
  QPoint button = w.Tool(strip::kRectangles);
  Press(button);
  MoveTo(button + QPoint(6, 0));
  ASSERT_TRUE(WaitUntil([&] { return Changed(start, GrabScreen(), QRect(w.view.left(), button.y() - 12, 60, 24)); },
                        "the group's popup beside the button"));
  Save(GrabScreen(), "1-popup");
  MoveTo(button + QPoint(0, 120));
  Release(button + QPoint(0, 120));
  sk.WaitIdle();
  EXPECT_FALSE(Changed(start, GrabScreen(), Button(w, strip::kRectangles))) << "the button shows the tool it showed";

  ChooseTool(sk, w, strip::kRectangles, 1);
  sk.WaitIdle();
  const QImage chosen = GrabScreen();
  Save(chosen, "2-chosen");
  EXPECT_TRUE(Changed(start, chosen, Button(w, strip::kRectangles))) << "the button shows the chosen tool";

  Drag(w.At(60, 60), w.At(140, 120));
  sk.WaitIdle();
  EXPECT_TRUE(Changed(chosen, GrabScreen(), QRect(w.At(55, 55), w.At(145, 125)))) << "the chosen tool draws";
}

}  // namespace
