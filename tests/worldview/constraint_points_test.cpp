// What the points of a placed constraint tell it, seen through the real world window: the
// highlights that make the points of a locked joint move together, a constraint dragged with
// its points, a slot giving up the selection to its other point, and a rope placed click by
// click. Box A spans (60, 60)-(140, 140) in the view, box B (260, 60)-(340, 140).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/property_commands.h"
#include "drawing_fixture.h"
#include "world/springs.h"
#include "world/constraint_kinds.h"
#include "world/body_points.h"
#include "world/slot.h"
#include "toolbox/worldstream.h"
#include "worldview/cnstr_trackers.h"
#include "worldview/uiworld.h"

namespace headless {
namespace {

TPoint* PointOf(TConstraint* c, int32_t i) { return static_cast<TPoint*>(ListAt(i, c->fPoints)); }

struct ConstraintPoints : Drawing {
  ConstraintPoints() {
    a = Box(5, -5, 4, 4, 7);
    b = Box(15, -5, 4, 4, 8);
    session.WaitForIdle();
    Settle();
  }
  template <class T>
  T* Made(int16_t tool, const std::function<void()>& gesture) {
    EXPECT_EQ(Choose(tool), 0) << tool;
    gesture();
    std::vector<T*> made = All<T>();
    return made.empty() ? nullptr : made.back();
  }
  TRectangle* a = nullptr;
  TRectangle* b = nullptr;
};

// A point's highlight as each kind passes it on: a locked joint to all its points, a slot's
// base point to the others, an unlocked joint and a rope to none; the constraint itself is
// highlighted in every case, and a rope's point switched on leaves its other point switched on.
TEST_F(ConstraintPoints, APointsHighlightReachesThePointsThatMoveWithIt) {
  const struct {
    int16_t tool;
    int32_t marked;  // the point highlighted
    bool othersFollow;
  } cases[] = {{2524, 1, true}, {2524, 2, true}, {2517, 1, false}, {2516, 1, true}, {2516, 2, false}, {2504, 1, false}};
  for (const auto& c : cases) {
    TConstraint* k = Made<TConstraint>(c.tool, [&] { c.tool == 2504 ? Drag(100, 100, 300, 100) : Click(100, 100); });
    ASSERT_NE(k, nullptr) << c.tool;
    ASSERT_EQ(k->fPoints->fCount, 2) << c.tool;
    world->ClearMarks();
    PointOf(k, c.marked)->SetMarks(1, 0, 1);
    EXPECT_TRUE(k->HasMark1()) << c.tool << " " << c.marked;
    EXPECT_EQ(PointOf(k, 3 - c.marked)->HasMark1(), c.othersFollow) << c.tool << " " << c.marked;
    // Both on: switching the second on keeps the first.
    PointOf(k, 3 - c.marked)->SetMarks(1, 0, 1);
    EXPECT_TRUE(PointOf(k, c.marked)->HasMark1()) << c.tool;
    world->ClearMarks();
    Undo();
  }
}

// Dragging one point of a pin takes its other point along, onto the body under the drop, as
// one undoable move; a rope dragged by its middle takes both its points and keeps its length.
TEST_F(ConstraintPoints, ALockedJointAndADraggedConstraintMoveWithAllTheirPoints) {
  TPin* pin = Made<TPin>(2524, [&] { Click(100, 100); });
  ASSERT_NE(pin, nullptr);
  world->DeselectAll();
  Drag(100, 100, 300, 100);
  for (int32_t i = 1; i <= 2; ++i) {
    EXPECT_NEAR(double(Pose(PointOf(pin, i)).x), 15, 1e-9) << i;
    EXPECT_NEAR(double(Pose(PointOf(pin, i)).y), -5, 1e-9) << i;
  }
  EXPECT_TRUE(PointOf(pin, 1)->fMass == b || PointOf(pin, 2)->fMass == b) << "the pin now holds box B";
  Shot("ConstraintPoints.pin.dragged");
  Undo();
  for (int32_t i = 1; i <= 2; ++i) EXPECT_NEAR(double(Pose(PointOf(pin, i)).x), 5, 1e-9) << i;
  EXPECT_EQ(PointOf(pin, 1)->fMass, a);
  EXPECT_FALSE(a->HasMark1() || pin->HasMark1() || PointOf(pin, 2)->HasMark1()) << "no highlight outlives the move";

  TLRope* rope = Made<TLRope>(2504, [&] { Drag(100, 120, 300, 120); });
  ASSERT_NE(rope, nullptr);
  const Extended length = rope->fValue->fValue;
  world->DeselectAll();
  Drag(200, 120, 200, 130);
  EXPECT_NEAR(double(Pose(PointOf(rope, 1)).y), -6.5, 1e-9);
  EXPECT_NEAR(double(Pose(PointOf(rope, 2)).y), -6.5, 1e-9);
  EXPECT_EQ(PointOf(rope, 1)->fMass, a) << "still on the bodies under its ends";
  EXPECT_EQ(PointOf(rope, 2)->fMass, b);
  EXPECT_EQ(rope->fValue->fValue, length);
  Shot("ConstraintPoints.rope.dragged");
  Undo();
  EXPECT_NEAR(double(Pose(PointOf(rope, 1)).y), -6, 1e-9);
  EXPECT_NEAR(double(Pose(PointOf(rope, 2)).y), -6, 1e-9);
}

// Locking a rotational joint whose points lie apart brings them to its current point, as one
// change that undo takes back whole: the lock and the points where they were.
TEST_F(ConstraintPoints, LockingARotationalJointBringsItsPointsTogether) {
  TRSpring* spring = Made<TRSpring>(2512, [&] { Click(100, 100); });
  ASSERT_NE(spring, nullptr);
  ASSERT_EQ(spring->fLocked, 0) << "the rotary spring's tool makes it unlocked";
  ASSERT_EQ(spring->fPoints->fCount, 2);
  auto* current = static_cast<TPoint*>(spring->fCurrentPoint);
  ASSERT_NE(current, nullptr);
  TPoint* other = PointOf(spring, 1) == current ? PointOf(spring, 2) : PointOf(spring, 1);
  other->SetWorldPose(ExtTriple{8, -3, 0.5L});
  const ExtTriple at = Pose(current);
  EXPECT_NE(double(Pose(other).x), double(at.x)) << "an unlocked joint leaves its points apart";
  auto* lock = NewSetBooleanCommand();
  lock->ISetBooleanCommand(1, world, 1, MakeFourCharCode("loCk"), 1);
  lock->AddTarget(spring);
  lock->DoIt();
  EXPECT_EQ(spring->fLocked, 1);
  EXPECT_NEAR(double(Pose(other).x), double(at.x), 1e-9);
  EXPECT_NEAR(double(Pose(other).y), double(at.y), 1e-9);
  EXPECT_NEAR(double(Pose(other).third), double(at.third), 1e-9);
  EXPECT_NEAR(double(Pose(current).x), double(at.x), 1e-9) << "the current point stays";
  lock->UndoIt();
  EXPECT_EQ(spring->fLocked, 0);
  EXPECT_NEAR(double(Pose(other).x), 8, 1e-9) << "undo puts the point back";
  EXPECT_NEAR(double(Pose(other).y), -3, 1e-9);
  lock->RedoIt();
  EXPECT_EQ(spring->fLocked, 1);
  EXPECT_NEAR(double(Pose(other).x), double(at.x), 1e-9);
  lock->Free();
}

// Selecting a slot's other point deselects the slot; selecting its base point does not.
TEST_F(ConstraintPoints, ASlotGivesUpTheSelectionToItsOtherPoint) {
  TSlot* slot = Made<TSlot>(2516, [&] { Click(100, 100); });
  ASSERT_NE(slot, nullptr);
  for (int32_t i : {1, 2}) {
    world->DeselectAll();
    world->SetSelectedState(slot, 1, 1);
    world->SetSelectedState(PointOf(slot, i), 1, 1);
    EXPECT_EQ(slot->IsSelected(), i == 1) << i;
  }
}

// A rope prototype without points is placed click by click: every click a point, a second
// click within 3 pixels of the last adds nothing, no more than 13 points are made, and the end
// drops the rubber band; undo takes the rope and its points away, redo gives them back.
TEST_F(ConstraintPoints, APointlessRopeIsPlacedClickByClick) {
  // The rope tool's tracker, made from a rope prototype without points.
  ASSERT_EQ(Choose(2504), 0);
  world->FreeTrackerCache();
  TLRope* pointless = NewConstraintOf<TLRope>();
  pointless->fRopeType = 2;
  pointless->fActiveWhen->SetValue(1);
  TTagWriter* writer = WriteWorldObjects({pointless}, 1, nullptr, 2, nullptr);
  Handle block = writer->DetachHandle();
  delete writer;
  pointless->Free();
  TTagReader* reader = ReadWorldFromHandle(block, 2, world, nullptr, nullptr);
  FreeHandle(block);
  ASSERT_NE(reader, nullptr);
  auto* prototype = dynamic_cast<TLRope*>(reader->RootLink()->LinkAt(1));
  ASSERT_NE(prototype, nullptr);
  auto* tracker = dynamic_cast<TMultiPointCreateTracker*>(prototype->MakeCreateTracker(2504, view, world, reader));
  ASSERT_NE(tracker, nullptr);
  world->fTrackerCache = NewTrackerCache();
  world->fTrackerCache->Insert(tracker);
  world->fCreationTracker = tracker;
  auto click = [&](int h, int v) -> std::vector<std::function<void()>> {
    return {[=, this] { session.MoveTo(At(h, v)); }, [=, this] { session.Press(At(h, v)); },
            [=, this] { session.Release(At(h, v)); }};
  };
  std::vector<std::function<void()>> steps;
  std::vector<std::pair<int, int>> clicks{{20, 200}, {40, 200}, {42, 201}};  // the third too close
  for (int i = 3; i <= 14; ++i) clicks.push_back({20 * i, 200 + (i % 2) * 20});
  clicks.push_back({20, 200});  // back on the first point: the end
  for (auto [h, v] : clicks)
    for (auto& step : click(h, v)) steps.push_back(step);
  Gesture(steps);
  std::vector<TLRope*> ropes = All<TLRope>();
  ASSERT_EQ(ropes.size(), 1u);
  TLRope* rope = ropes[0];
  // Clicks 1, 2 and 4 to 13 made points 1 to 12; the rubber band went at the end.
  ASSERT_EQ(rope->fPoints->fCount, 12);
  EXPECT_NEAR(double(Pose(PointOf(rope, 2)).x), 2, 1e-9);
  EXPECT_NEAR(double(Pose(PointOf(rope, 3)).x), 3, 1e-9) << "the close click added nothing";
  EXPECT_NEAR(double(Pose(PointOf(rope, 12)).x), 12, 1e-9);
  EXPECT_EQ(All<TPoint>().size(), 12u);
  EXPECT_TRUE(All<TAnchor>().empty()) << "plain points: no body clicked on is anchored";
  Extended length = 0;
  rope->GetCurrentLength(&length);
  EXPECT_NEAR(double(rope->fValue->fValue), double(length), 1e-9) << "its length is the drawn one";
  Shot("ConstraintPoints.rope.clicks");
  Undo();
  EXPECT_TRUE(All<TLRope>().empty());
  EXPECT_TRUE(All<TPoint>().empty());
  Undo();
  ropes = All<TLRope>();
  ASSERT_EQ(ropes.size(), 1u);
  EXPECT_EQ(ropes[0]->fPoints->fCount, 12) << "redo gives the rope all its points";
}

// The pins group's joints (placed as the other click-placed kinds are): the rigid joint a
// locked rotation limit from 0 to 0, the slot pins a slot along the body's x and y axes.
TEST_F(ConstraintPoints, ThePinToolsMakeTheirJoints) {
  const struct {
    int16_t tool;
    Extended angle;  // of a slot
  } cases[] = {{2525, 0}, {2526, 0}, {2527, 1.5707963267948966L}};
  for (const auto& c : cases) {
    TConstraint* made = Made<TConstraint>(c.tool, [&] { Click(100, 100); });
    ASSERT_NE(made, nullptr) << c.tool;
    if (auto* rigid = dynamic_cast<TRRope*>(made)) {
      EXPECT_EQ(rigid->fLocked, 1);
      EXPECT_EQ(rigid->fMinRotation->fValue, 0);
      EXPECT_EQ(rigid->fMaxRotation->fValue, 0);
    } else {
      auto* slot = dynamic_cast<TSlot*>(made);
      ASSERT_NE(slot, nullptr) << c.tool;
      EXPECT_NEAR(double(slot->fRotation->fValue), double(c.angle), 1e-6) << c.tool;
      Shot("ConstraintPoints.pins." + std::to_string(c.tool));
      const bool vertical = SKPointH(slot->fSlotEnd1) == SKPointH(slot->fSlotEnd2);
      EXPECT_EQ(vertical, c.angle != 0) << c.tool;
    }
    Undo();
    EXPECT_TRUE(All<TConstraint>().empty()) << c.tool;
  }
}

}  // namespace
}  // namespace headless
