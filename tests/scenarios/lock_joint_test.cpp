// Locking a rotational joint brings its points together: a rotary spring placed where two
// boxes overlap, one box dragged away (the unlocked joint lets its points part), then "Locked"
// ticked in the information palette that a double click on the spring shows. Run, nothing
// moves: the locked joint's points already lie together, so it pulls on neither box.
#include <gtest/gtest.h>

#include "tests/scenarios/lab_steps.h"
#include "tests/scenarios/user_steps.h"

namespace {

using namespace xs;

// The information palette's template: its size and the centre of the "Locked" box.
const QSize kPalette(176, 124);
const QPointF kLocked(13, 30);

TEST(LockJoint, LockingARotaryJointBringsItsPointsTogether) {
  Sk sk;
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);
  // Nothing falls: what moves is moved by the tools' objects alone.
  lab::SetGravity(sk, "0");
  DrawRectangle(sk, w, {100, 100}, {200, 160});
  DrawRectangle(sk, w, {180, 120}, {280, 180});
  ChooseTool(sk, w, strip::kActive, 2);  // the rotary spring
  sk.WaitIdle();
  Click(w.At(190, 140));
  sk.WaitIdle();
  ChooseTool(sk, w, strip::kArrow);
  Click(w.At(380, 240));  // nothing there: the selection goes
  sk.WaitIdle();
  // The first box dragged up and left: its point of the spring goes with it.
  Drag(w.At(120, 110), w.At(60, 90));
  sk.WaitIdle();
  Save(GrabScreen(), "1-apart");

  DoubleClick(w.At(190, 140));
  Window palette = sk.WaitForWindow("Information", ms(5000));
  ASSERT_TRUE(palette) << "a double click on the spring shows the information palette";
  sk.WaitIdle();
  // Out of the world window's way, by its caption.
  Drag(QPoint(palette.rect.center().x(), palette.rect.top() - 8), QPoint(1050, 120));
  WaitUntil([&] { return (palette = sk.FindWindow("Information")) && palette.rect.left() > 800; }, "the palette moved");
  sk.WaitIdle();
  WaitForStillScreen();
  const QImage apart = GrabScreen();
  Click(DialogPoint(palette, kPalette, kLocked));
  // The joint shows as locked: its icon changes and its points' marks go.
  EXPECT_TRUE(WaitUntil([&] { return Changed(apart, GrabScreen(), w.view); }, "the joint drawn locked", ms(8000)));
  sk.WaitIdle();
  WaitForStillScreen();
  const QImage locked = GrabScreen();
  Save(locked, "2-locked");

  Keys("ctrl+r");
  WaitUntil([&] { return Changed(locked, GrabScreen(), w.indicator); }, "the frames counting", ms(8000));
  Click(w.RunStop());
  sk.WaitIdle();
  WaitForStillScreen();
  const QImage ran = GrabScreen();
  Save(ran, "3-ran");
  EXPECT_TRUE(Changed(locked, ran, w.indicator)) << "the run went on";
  EXPECT_FALSE(Changed(locked, ran, w.view.adjusted(0, 0, 0, -4))) << "neither box moved: the points lie together";
}

}  // namespace
