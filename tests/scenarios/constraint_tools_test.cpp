// The constraint tools as a user works them: a rope dragged from one box to another is made
// where it was dragged and Edit > Undo takes it away whole; a click with the rope tool alone
// still gives a rope; a click with the force tool without a drag makes nothing (a force needs
// a tail); a force dragged out from a box acts on it, so a run moves that box and not the other (gravity set
// to 0 first, so that nothing else moves).
#include <gtest/gtest.h>

#include "tests/scenarios/lab_steps.h"
#include "tests/scenarios/user_steps.h"

namespace {

using namespace xs;

constexpr int kRope = 3, kForce = 3;  // their cells in the Real Passive and Passive groups

TEST(ConstraintTools, CreationsFinishAsTheyWereDrawn) {
  Sk sk;
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);
  // Nothing falls: what moves is moved by the tools' objects alone.
  lab::SetGravity(sk, "0");
  DrawRectangle(sk, w, {60, 60}, {140, 140});
  DrawRectangle(sk, w, {260, 60}, {340, 140});
  ChooseTool(sk, w, strip::kArrow);
  Click(w.At(380, 240));
  sk.WaitIdle();
  WaitForStillScreen();
  const QImage boxes = GrabScreen();
  const QRect between(w.At(150, 80), w.At(250, 120));

  // A rope from box to box, then taken back.
  ChooseTool(sk, w, strip::kRealPassive, kRope);
  sk.WaitIdle();
  Drag(w.At(100, 100), w.At(300, 100));
  sk.WaitIdle();
  WaitForStillScreen();
  const QImage rope = GrabScreen();
  Save(rope, "1-rope");
  EXPECT_TRUE(Changed(boxes, rope, between)) << "the rope runs between the boxes";
  ASSERT_TRUE(ChooseMenu(sk, 'e', "u"));
  sk.WaitIdle();
  WaitForStillScreen();
  EXPECT_FALSE(Changed(boxes, GrabScreen(), between)) << "undo takes the rope away whole";

  // A click alone with the rope tool: a rope one default size long from the click.
  ChooseTool(sk, w, strip::kRealPassive, kRope);
  sk.WaitIdle();
  Click(w.At(100, 200));
  sk.WaitIdle();
  WaitForStillScreen();
  const QImage clicked = GrabScreen();
  Save(clicked, "2-clicked-rope");
  EXPECT_TRUE(Changed(boxes, clicked, QRect(w.At(95, 195), w.At(200, 205)))) << "a click still makes a usable rope";
  ASSERT_TRUE(ChooseMenu(sk, 'e', "u"));
  sk.WaitIdle();

  // A click alone with the force tool makes no force.
  ChooseTool(sk, w, strip::kPassive, kForce);
  sk.WaitIdle();
  Click(w.At(200, 200));
  sk.WaitIdle();
  WaitForStillScreen();
  EXPECT_FALSE(Changed(boxes, GrabScreen(), QRect(w.At(150, 150), w.At(250, 250)))) << "a force without a tail is not kept";

  // A force dragged out of the first box's centre, its tail to the right: it pushes the box left,
  // away from the other, which it would otherwise strike.
  ChooseTool(sk, w, strip::kPassive, kForce);
  sk.WaitIdle();
  Drag(w.At(100, 100), w.At(160, 100));
  sk.WaitIdle();
  ChooseTool(sk, w, strip::kArrow);
  Click(w.At(380, 240));
  sk.WaitIdle();
  WaitForStillScreen();
  const QImage force = GrabScreen();
  Save(force, "3-force");
  Keys("ctrl+r");
  WaitUntil([&] { return Changed(force, GrabScreen(), QRect(w.At(55, 55), w.At(145, 145))); }, "the pushed box moving",
            ms(10000));
  Click(w.RunStop());
  sk.WaitIdle();
  WaitForStillScreen();
  const QImage ran = GrabScreen();
  Save(ran, "4-ran");
  EXPECT_TRUE(Changed(force, ran, QRect(w.At(55, 55), w.At(145, 145)))) << "the force moves its box";
  EXPECT_FALSE(Changed(force, ran, QRect(w.At(255, 55), w.At(345, 145)))) << "and not the other";
}

}  // namespace
