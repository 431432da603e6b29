// Drawing with the tool strip: a rectangle dragged out with the rectangle tool and a circle
// from its centre to its rim; the rectangle moved with the arrow, the move undone and redone
// from the Edit menu. What the view shows after the undo is what it showed before the move,
// and after the redo what it showed after it; the world saved after the undo holds the same
// bytes as the world saved before the move.
#include <gtest/gtest.h>

#include "tests/scenarios/user_steps.h"

namespace {

using namespace xs;

TEST(DrawAndUndo, ShapesDrawnWithTheToolsAndAMoveUndoneAndRedone) {
  const std::string folder = FreshFolder("documents");
  Sk sk;
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);
  const QImage empty = GrabScreen();

  DrawRectangle(sk, w, {60, 60}, {160, 110});
  const QImage rectangle = GrabScreen();
  EXPECT_TRUE(Changed(empty, rectangle, w.view.adjusted(55, 55, -(w.view.width() - 170), -(w.view.height() - 120))))
      << "the rectangle shows where it was dragged out";

  // The circle's square is dragged out from one corner to the other.
  ChooseTool(sk, w, strip::kCircle);
  sk.WaitIdle();
  Drag(w.At(250, 120), w.At(310, 180));
  sk.WaitIdle();
  const QImage both = GrabScreen();
  EXPECT_TRUE(Changed(rectangle, both, QRect(w.At(250, 120), w.At(310, 180)))) << "the circle shows in its square";
  Save(both, "1-drawn");

  // The arrow; a click selects the rectangle, a drag from inside it moves it.
  ChooseTool(sk, w, strip::kArrow);
  sk.WaitIdle();
  Click(w.At(110, 85));
  sk.WaitIdle();
  ASSERT_TRUE(SaveAs(sk, folder + "/before-move.sk"));
  const QImage before = GrabScreen();
  Drag(w.At(110, 85), w.At(150, 175), 16);
  sk.WaitIdle();
  const QImage moved = GrabScreen();
  Save(moved, "2-moved");
  ASSERT_TRUE(Changed(before, moved, w.view)) << "the drag moves the rectangle";

  ASSERT_TRUE(ChooseMenu(sk, 'e', "u"));
  sk.WaitIdle();
  const QImage undone = GrabScreen();
  Save(undone, "3-undone");
  EXPECT_FALSE(Changed(before, undone, w.view)) << "the view shows the world as it was before the move";

  // Undo again redoes (one level of undo).
  ASSERT_TRUE(ChooseMenu(sk, 'e', "r"));
  sk.WaitIdle();
  const QImage redone = GrabScreen();
  Save(redone, "4-redone");
  EXPECT_FALSE(Changed(moved, redone, w.view)) << "the view shows the world moved again";

  Keys("ctrl+z");
  sk.WaitIdle();
  ASSERT_TRUE(SaveAs(sk, folder + "/undone.sk"));
  EXPECT_EQ(FileBytes(folder + "/undone.sk"), FileBytes(folder + "/before-move.sk"))
      << "the undone move leaves the world as it was before it";
}

}  // namespace
