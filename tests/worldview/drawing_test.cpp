// Drawing a world with the mouse in a real world window, through the session driver: the tools
// and their press counts, creating bodies, points and anchors by press, drag and release with
// undo, selecting by click and marquee, moving in grid steps, rotating in angle steps, dragging
// handles and zooming with the magnifier. Twenty pixels make a metre, with the world origin at
// the view's top-left corner, so a view point (h, v) is the world point (h / 20, -v / 20).
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/application.h"
#include "drawing_fixture.h"
#include "headless_fixture.h"
#include "run/textbox.h"
#include "tests/session/session_driver.h"
#include "tests/written_records.h"
#include "toolbox/failure.h"
#include "toolbox/blocks.h"
#include "platform/gdi.h"
#include "toolbox/pictures.h"
#include "toolbox/utilities.h"
#include "world/constraint_kinds.h"
#include "world/gadget.h"
#include "world/vectorhandler.h"
#include "dialogs/dialog_command.h"
#include "worldview/vector_settings.h"
#include "world/body_points.h"
#include "world/polygon.h"
#include "world/springs.h"
#include "world/refframe.h"
#include "world/shape_masses.h"
#include "world/zeromass.h"
#include "worldview/mainview.h"
#include "worldview/trackers.h"
#include "world/world_commands.h"

namespace headless {
namespace {

TEST_F(Drawing, PressCountsAndToolsWithoutPrototypes) {
  ASSERT_NE(view, nullptr);
  struct Case {
    int16_t tool;
    int16_t code, tool_after, presses;
  };
  const Case cases[] = {
      {2503, 0, 2503, 1},              // a creation tool chosen once
      {2503, 0, 2503, 2},              // and again
      {2500, 0, 2500, 1},              // another tool starts at 1
      {2003, 0, 2003, 2},              // the rotate tool always counts 2
      {2005, 0, 2005, 2},              // so do the magnifiers
      {2000, 0, 2000, 2},              // and the arrow
      {2528, kBadWorldResource, 2000, 2},  // no prototype yet: the arrow, and -25005
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Choose(c.tool), c.code) << c.tool;
    EXPECT_EQ(world->fTool, c.tool_after) << c.tool;
    EXPECT_EQ(world->fToolClicks, c.presses) << c.tool;
  }
  // A creation tool's cursor is its tracker's.
  Choose(2534);
  EXPECT_EQ(view->fCursor.number, 11);
}

TEST_F(Drawing, IdleTimePreparesTheCommonToolsInOrderAndBacksOffAfterAFailure) {
  auto cached = [&](int16_t tool) { return FindCachedTracker(tool, world->fTrackerCache) != nullptr; };
  gPreloadAllowed = false;
  world->PreloadTrackers();
  EXPECT_FALSE(cached(2503)) << "nothing before a command was posted";
  gPreloadAllowed = true;
  // One a call, in the order 2503, 2500, 2502, 2511, 2509.
  for (int16_t tool : {2503, 2500, 2502, 2511, 2509}) {
    world->PreloadTrackers();
    EXPECT_TRUE(cached(tool)) << tool;
  }
  // A tracker made as memory turns low is thrown away, and the preparation backs off.
  world->FreeTrackerCache();
  static int figuresAsked;
  figuresAsked = 0;
  SetMemoryFiguresSource([] { return ++figuresAsked > 1 ? MemoryFigures{0, 0} : MemoryFigures{1u << 30, 100}; });
  world->PreloadTrackers();
  SetMemoryFiguresSource(nullptr);
  EXPECT_FALSE(cached(2503));
  EXPECT_FALSE(gPreloadAllowed);
  int32_t backOff = world->fNextPreloadTick;
  gPreloadAllowed = true;
  world->PreloadTrackers();
  EXPECT_EQ(world->fNextPreloadTick, backOff);
  EXPECT_FALSE(cached(2503)) << "it waits 1800 ticks";
  session.AdvanceTicks(1801);
  world->PreloadTrackers();
  EXPECT_TRUE(cached(2503)) << "then tries again";
}

TEST_F(Drawing, PressesWhileRunningDoNothingAndHandedOutTrackersAreMadeAgain) {
  Choose(kRectangleTool);
  world->fRunState = 1;
  Drag(100, 100, 160, 140);
  EXPECT_TRUE(All<TShapeMass>().empty());
  world->fRunState = 0;
  Choose(cArrowTool);
  Settle();
  Click(300, 200);  // the marquee is handed out
  EXPECT_NE(world->fMarqueeTracker, nullptr) << "the queue's next run prepared a new one";
}

TEST_F(Drawing, EachBodyToolMakesItsBodyOfTheDraggedSizeUndoably) {
  struct Case {
    int16_t tool;
    bool oval, square;
    Extended width, height;  // metres
  };
  // A drag from (100, 100) to (160, 140): 3 by 2 metres.
  const Case cases[] = {{2503, false, false, 3, 2}, {2502, false, true, 2, 2}, {2500, true, false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    ASSERT_EQ(Choose(c.tool), 0);
    size_t before = All<TShapeMass>().size();
    Drag(100, 100, 160, 140);
    std::vector<TShapeMass*> bodies = All<TShapeMass>();
    ASSERT_EQ(bodies.size(), before + 1);
    TShapeMass* made = bodies.back();
    EXPECT_EQ(dynamic_cast<TOval*>(made) != nullptr, c.oval);
    if (!c.oval) {
      EXPECT_EQ(made->fSquare == 1, c.square);
      EXPECT_NEAR(double(made->Width()), double(c.width), 1e-9);
      EXPECT_NEAR(double(made->Height()), double(c.height), 1e-9);
    } else {
      EXPECT_GT(made->Width(), 0);
    }
    // Chosen once: the arrow is back after the creation.
    EXPECT_EQ(world->fTool, 2000);
    Undo();
    EXPECT_EQ(All<TShapeMass>().size(), before) << "undo takes the new body away";
    Undo();
    EXPECT_EQ(All<TShapeMass>().size(), before + 1) << "redo makes it again";
  }
}

TEST_F(Drawing, AClickWithTheRectangleToolGivesTheDefaultSizeAtTheClick) {
  Choose(kRectangleTool);
  Click(100, 60);
  std::vector<TShapeMass*> bodies = All<TShapeMass>();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_NEAR(double(bodies[0]->Width()), double(world->GetDefaultSize()), 1e-9);
  ExtTriple p = Pose(bodies[0]);
  EXPECT_NEAR(double(p.x), 5.0, 1e-9);
  EXPECT_NEAR(double(p.y), -3.0, 1e-9);
}

TEST_F(Drawing, PointsLandOnTheBodyUnderThePressAndAnchorsFixIt) {
  TRectangle* box = Box(5, -5, 4, 4, 7);  // (60, 60)-(140, 140) in the view
  session.WaitForIdle();
  ASSERT_EQ(Choose(2534), 0);
  Click(120, 90);
  std::vector<TPoint*> points = All<TPoint>();
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0]->fMass, box);
  ExtTriple p = Pose(points[0]);
  EXPECT_NEAR(double(p.x), 6.0, 1e-9);
  EXPECT_NEAR(double(p.y), -4.5, 1e-9);
  Undo();
  EXPECT_TRUE(All<TPoint>().empty());
  EXPECT_TRUE(box->fPoints.empty()) << "the body lets go of the point it lost";

  ASSERT_EQ(Choose(2505), 0);
  Click(80, 120);
  std::vector<TAnchor*> anchors = All<TAnchor>();
  ASSERT_EQ(anchors.size(), 1u);
  EXPECT_EQ(anchors[0]->fMass, box);
  const ExtTriple first = Pose(anchors[0]);
  // An anchor on the ground does not stay, and leaves nothing to undo.
  session.App()->CommitLastCommand();
  ASSERT_EQ(Choose(2505), 0);
  Click(300, 250);
  EXPECT_EQ(All<TAnchor>().size(), 1u);
  EXPECT_EQ(session.App()->fLastCommand, nullptr);
  // A second one on the anchored body takes the anchoring off: neither anchor stays, undoably.
  ASSERT_EQ(Choose(2505), 0);
  Click(100, 100);
  EXPECT_TRUE(All<TAnchor>().empty());
  EXPECT_TRUE(box->fPoints.empty());
  ASSERT_NE(session.App()->fLastCommand, nullptr);
  Undo();
  anchors = All<TAnchor>();
  ASSERT_EQ(anchors.size(), 1u) << "undo gives the body its first anchor back";
  EXPECT_EQ(anchors[0]->fMass, box);
  EXPECT_NEAR(double(Pose(anchors[0]).x), double(first.x), 1e-9);
  EXPECT_NEAR(double(Pose(anchors[0]).y), double(first.y), 1e-9);
  Undo();
  EXPECT_TRUE(All<TAnchor>().empty()) << "redo takes it off again";
}

// The tools' own prototypes: an anchor pins its body, and a spring and a damper drawn with the
// tools act (a constant of 10 N/m, a coefficient of 1 N s/m). The anchored box stays exactly
// where it was drawn while the free one, started moving, pulls on the spring.
TEST_F(Drawing, AnAnchoredBoxHoldsAgainstASpringDrawnToAFreeOne) {
  TRectangle* a = Box(5, -5, 4, 4, 7);  // (60, 60)-(140, 140) in the view
  TRectangle* b = Box(15, -5, 4, 4, 8);  // (260, 60)-(340, 140)
  session.WaitForIdle();
  Settle();
  ASSERT_EQ(Choose(2505), 0);
  Click(80, 120);
  ASSERT_EQ(All<TAnchor>().size(), 1u);
  EXPECT_NE(All<TAnchor>()[0]->fAnchorKind, 0);
  EXPECT_EQ(a->fAnchorMode, All<TAnchor>()[0]->fAnchorKind) << "the anchor pins its body";
  ASSERT_EQ(Choose(2506), 0);
  Drag(100, 100, 300, 100);
  ASSERT_EQ(Choose(2508), 0);
  Drag(100, 80, 300, 80);
  ASSERT_EQ(All<TLSpring>().size(), 1u);
  ASSERT_EQ(All<TLDamper>().size(), 1u);
  EXPECT_EQ(double(All<TLSpring>()[0]->fValue->fValue), 10.0);
  EXPECT_EQ(double(All<TLDamper>()[0]->fValue->fValue), 1.0);
  b->fVX->SetValue(3);
  world->ResetRecording(1);
  const ExtTriple drawn = Pose(a), start = Pose(b);
  world->RunToFrame(30, nullptr);
  for (int16_t k = 0; k <= 30; ++k) {
    world->GoToFrame(k, 0);
    const ExtTriple at = Pose(a);
    EXPECT_EQ(at.x, drawn.x) << k;
    EXPECT_EQ(at.y, drawn.y) << k;
    EXPECT_EQ(at.third, drawn.third) << k;
  }
  EXPECT_GT(double(Pose(b).x - start.x), 0.5) << "the free box moves";
  EXPECT_LT(double(b->fVX->fValue), 3.0) << "and the spring and the damper hold it back";
}

TEST_F(Drawing, ClicksSelectWithoutUndoAndHeldPressesMoveNothing) {
  TRectangle* box = Box(5, -5, 4, 4, 7);
  session.WaitForIdle();
  Settle();
  TCommand* last = session.App()->fLastCommand;
  Click(100, 100);
  EXPECT_TRUE(box->IsSelected());
  EXPECT_EQ(session.App()->fLastCommand, last) << "a click keeps nothing for undo";
  // Held past 15 ticks without moving: a move begins, moves nothing and is discarded.
  Gesture({[&] { session.Press(At(100, 100)); }, [&] { session.AdvanceTicks(20); },
           [&] { session.Release(At(100, 100)); }});
  EXPECT_EQ(session.App()->fLastCommand, last);
  EXPECT_NEAR(double(Pose(box).x), 5.0, 1e-12);
  // Shift toggles the selection.
  Click(100, 100, Qt::ShiftModifier);
  EXPECT_FALSE(box->IsSelected());
}

TEST_F(Drawing, MovesGoInWholeGridStepsFromThePress) {
  TRectangle* box = Box(5, -5, 4, 4, 7);
  session.WaitForIdle();
  Extended step = world->PositionSnapStep();
  ASSERT_GT(step, 0);
  Settle();
  // 33 and 17 pixels: 1.65 and 0.85 metres, moved as whole steps.
  Drag(100, 100, 133, 117);
  ExtTriple p = Pose(box);
  EXPECT_NEAR(double(p.x), double(5 + std::round(1.65L / step) * step), 1e-9);
  EXPECT_NEAR(double(p.y), double(-5 - std::round(0.85L / step) * step), 1e-9);
  EXPECT_NE(session.App()->fLastCommand, nullptr);
  Undo();
  EXPECT_NEAR(double(Pose(box).x), 5.0, 1e-9);
  EXPECT_NEAR(double(Pose(box).y), -5.0, 1e-9);
}

// Things dragged out of the view scroll it after them, once a tick by as far as the mouse lies
// outside (at most 16 pixels a tick), and land under the mouse in the scrolled view; undo puts
// them back. A rectangle drawn out of the view scrolls it too; a drag inside scrolls nothing.
TEST_F(Drawing, DraggingOutOfTheViewScrollsItAfterTheMouse) {
  TRectangle* box = Box(5, -5, 4, 4, 7);
  session.WaitForIdle();
  Settle();
  const int right = view->fSize.h;
  auto origin = [&] { return view->Tracking()->ViewToWorld({0, 0}); };
  const ExtVector start = origin();
  Drag(100, 100, right - 20, 100);
  EXPECT_EQ(double(origin().x), double(start.x)) << "a drag inside the view does not scroll it";
  Undo();

  auto outAndBack = [&](int h0, int v0, int ticks) {
    std::vector<std::function<void()>> steps{[=, this] { session.Press(At(h0, v0)); },
                                             [=, this] { session.MoveTo(At(h0 + 20, v0)); },
                                             [=, this] { session.MoveTo(At(right + 40, v0)); }};
    for (int i = 0; i < ticks; ++i)
      steps.push_back([=, this] {
        session.AdvanceTicks(1);
        session.MoveTo(At(right + 40 + (i % 2), v0));
      });
    steps.push_back([=, this] { session.MoveTo(At(right - 20, v0)); });
    steps.push_back([=, this] { session.Release(At(right - 20, v0)); });
    Gesture(steps);
  };
  const int32_t tickAtPress = skTickCount();
  outAndBack(100, 100, 6);
  const int32_t ticks = skTickCount() - tickAtPress;
  const Extended scrolled = (origin().x - start.x) * kPixelsPerMetre;
  EXPECT_GE(double(scrolled), 16.0 * 3) << "the view scrolled right after the mouse";
  // However many rounds the tracking loop turns, the view moves on no more than 16 pixels a
  // tick of the program's clock.
  EXPECT_LE(double(scrolled), 16.0 * (ticks + 1)) << "at most 16 pixels a tick, over " << ticks << " ticks";
  const ExtVector under = view->Tracking()->ViewToWorld({right - 20, 100});
  const Extended step = world->PositionSnapStep();
  EXPECT_NEAR(double(Pose(box).x), double(under.x), double(step) + 1e-9) << "the box lies under the mouse";
  EXPECT_GT(double(Pose(box).x), 5 + (right - 20 - 100) / double(kPixelsPerMetre) + 2) << "beyond the unscrolled view";
  Undo();
  EXPECT_NEAR(double(Pose(box).x), 5.0, 1e-9);

  ASSERT_EQ(Choose(kRectangleTool), 0);  // the rectangle tool
  const ExtVector before = origin();
  outAndBack(60, 200, 4);
  EXPECT_GT(double(origin().x), double(before.x)) << "drawing out of the view scrolls it";
}

TEST_F(Drawing, RotationSnapsToTheAngleStep) {
  TRectangle* box = Box(5, -5, 4, 2, 7);
  session.WaitForIdle();
  Settle();
  Click(100, 100);  // selects the box
  ASSERT_EQ(Choose(kRotateTool), 0);
  // From (140, 100), 2 metres right of the centre, to (137, 83): about 23.5 degrees.
  Drag(140, 100, 137, 83);
  Extended angle = Pose(box).third;
  Extended step = world->AngleSnapStep();
  EXPECT_NEAR(double(angle / step), std::round(double(angle / step)), 1e-9) << "a whole number of steps";
  EXPECT_NEAR(double(angle), double(5 * step), 1e-9);
  EXPECT_NEAR(double(Pose(box).x), 5.0, 1e-9) << "it turns about its own centre";
}

TEST_F(Drawing, AMarqueeSelectsAndShiftTogglesWhatItCovers) {
  TRectangle* a = Box(3, -3, 2, 2, 7);   // (40, 40)-(80, 80)
  TRectangle* b = Box(8, -3, 2, 2, 8);   // (140, 40)-(180, 80)
  session.WaitForIdle();
  Settle();
  Drag(20, 20, 100, 100);
  EXPECT_TRUE(a->IsSelected());
  EXPECT_FALSE(b->IsSelected());
  // With Shift over both: a toggles off, b on.
  Drag(20, 20, 200, 100, 0, Qt::ShiftModifier);
  EXPECT_FALSE(a->IsSelected());
  EXPECT_TRUE(b->IsSelected());
}

TEST_F(Drawing, HandleDragsResizeARectangleAndMoveAPoint) {
  TRectangle* box = Box(5, -5, 4, 4, 7);  // (60, 60)-(140, 140)
  session.WaitForIdle();
  Settle();
  Click(100, 100);
  ASSERT_TRUE(box->IsSelected());
  // The bottom-right corner out by (20, 40) pixels: 5 by 6 metres, the top-left corner kept.
  Drag(140, 140, 160, 180);
  EXPECT_NEAR(double(box->Width()), 5.0, 1e-9);
  EXPECT_NEAR(double(box->Height()), 6.0, 1e-9);
  EXPECT_NEAR(double(Pose(box).x), 5.5, 1e-9);
  EXPECT_NEAR(double(Pose(box).y), -6.0, 1e-9);

  TPoint* point = NewPoint();
  point->SetID(9);
  TLink::LinkAdd(world, point);
  TLink::LinkAdd(point, box);
  point->SetWorldPose(ExtTriple{5, -5, 0});
  session.WaitForIdle();
  Click(300, 260);  // away from everything: the selection empties
  Drag(100, 100, 120, 80);
  ExtTriple p = Pose(point);
  EXPECT_NEAR(double(p.x), 6.0, 1e-9);
  EXPECT_NEAR(double(p.y), -4.0, 1e-9);
  EXPECT_NEAR(double(Pose(box).x), 5.5, 1e-9) << "the body stays";
}

TEST_F(Drawing, WithTheRotateToolTheThingUnderTheMouseShowsItsHandles) {
  TRectangle* box = Box(5, -5, 4, 4, 7);
  session.WaitForIdle();
  Settle();  // the first press prepares the trackers
  ASSERT_EQ(Choose(kRotateTool), 0);
  session.MoveTo(At(100, 100));
  session.WaitForIdle();
  view->DoIdle(kIdleContinue);
  EXPECT_EQ(world->fHandlesObject, box);
  EXPECT_EQ(view->fMouseInside, 1);
  // The world point the satellites are told is snapped to the grid.
  Extended step = world->PositionSnapStep();
  EXPECT_NEAR(double(view->fLastWorld.x / step), std::round(double(view->fLastWorld.x / step)), 1e-9);
  ASSERT_EQ(Choose(cArrowTool), 0);
  view->DoIdle(kIdleContinue);
  EXPECT_EQ(world->fHandlesObject, nullptr) << "only the rotate tool shows them";
}

TEST_F(Drawing, TheMagnifierZoomsAboutTheClickAndShiftZoomsOut) {
  ASSERT_EQ(Choose(kZoomInTool), 0);
  Click(100, 60);
  EXPECT_NEAR(double(world->fRefFrame->fScale->GetConstant()), 40.0, 1e-9);
  // The clicked world point (5, -3) is now at the view's centre.
  SKPoint c;
  view->WorldToViewPoint({5, -3}, &c);
  EXPECT_EQ(SKPointH(c), view->fSize.h / 2);
  EXPECT_EQ(SKPointV(c), view->fSize.v / 2);
  Click(view->fSize.h / 2, view->fSize.v / 2, Qt::ShiftModifier);
  EXPECT_NEAR(double(world->fRefFrame->fScale->GetConstant()), 20.0, 1e-9);
}

TEST_F(Drawing, ASessionBuildsMovesRotatesAndResizesAWorld) {
  Shot("Drawing.Scenario.0-empty");
  Choose(kRectangleTool);
  Drag(40, 40, 120, 80);  // a rectangle of 4 by 2 metres centred at (4, -3)
  Choose(kCircleTool);
  Drag(200, 40, 240, 80);
  Choose(2502);
  Drag(40, 140, 100, 170);
  std::vector<TShapeMass*> bodies = All<TShapeMass>();
  ASSERT_EQ(bodies.size(), 3u);
  TShapeMass* rect = bodies[0];
  TShapeMass* circle = bodies[1];
  Choose(2534);
  Click(100, 60);  // a point on the rectangle
  Choose(2505);
  Click(60, 150);  // an anchor on the square
  ASSERT_EQ(All<TPoint>().size(), 2u);
  EXPECT_EQ(All<TPoint>()[0]->fMass, rect);
  Shot("Drawing.Scenario.1-drawn");

  Settle();
  Drag(10, 10, 300, 250);  // the marquee over everything
  for (TShapeMass* b : bodies) EXPECT_TRUE(b->IsSelected());
  std::vector<ExtTriple> before;
  for (TShapeMass* b : bodies) before.push_back(Pose(b));
  Drag(80, 60, 100, 80);  // a metre right and down
  for (size_t i = 0; i < bodies.size(); ++i) {
    EXPECT_NEAR(double(Pose(bodies[i]).x), double(before[i].x + 1), 1e-9);
    EXPECT_NEAR(double(Pose(bodies[i]).y), double(before[i].y - 1), 1e-9);
  }
  Shot("Drawing.Scenario.2-moved");

  Click(300, 250);
  Click(70, 80);  // only the rectangle
  Choose(kRotateTool);
  ExtTriple r = Pose(rect);  // (5, -4): view (100, 80)
  Drag(140, 80, 100, 40);    // a quarter turn about its centre
  EXPECT_NEAR(double(Pose(rect).third), 3.14159265358979 / 2, 1e-6);
  EXPECT_NEAR(double(Pose(rect).x), double(r.x), 1e-9);
  Shot("Drawing.Scenario.3-rotated");

  Choose(cArrowTool);
  Click(300, 250);
  ExtTriple c = Pose(circle);  // a circle of 2 metres about (12, -4)
  SKPoint centre;
  view->WorldToViewPoint({c.x, c.y}, &centre);
  Click(SKPointH(centre), SKPointV(centre));
  ASSERT_TRUE(circle->IsSelected());
  Extended width = circle->Width();
  // Its bottom-right handle 20 pixels further out both ways.
  int h = SKPointH(centre) + int(std::lround(double(width * 10))), v = SKPointV(centre) + int(std::lround(double(width * 10)));
  Drag(h, v, h + 20, v + 20);
  Extended resized = circle->Width();
  EXPECT_NEAR(double(resized), double(width + 1), 1e-9);
  Shot("Drawing.Scenario.4-resized");

  Undo();
  EXPECT_NEAR(double(circle->Width()), double(width), 1e-9) << "undo: the old size";
  Shot("Drawing.Scenario.5-undone");
  Undo();
  EXPECT_NEAR(double(circle->Width()), double(resized), 1e-9) << "undo again redoes (one level)";
  Shot("Drawing.Scenario.6-redone");
  EXPECT_EQ(All<TShapeMass>().size(), 3u);
  EXPECT_NEAR(double(Pose(rect).third), 3.14159265358979 / 2, 1e-6);
}

TEST_F(Drawing, APointDraggedOntoAnotherBodyJoinsItUndoably) {
  TRectangle* a = Box(3, -3, 2, 2, 7);  // (40, 40)-(80, 80)
  TRectangle* b = Box(8, -3, 2, 2, 8);  // (140, 40)-(180, 80)
  TPoint* point = NewPoint();
  point->SetID(9);
  TLink::LinkAdd(world, point);
  TLink::LinkAdd(point, a);
  point->SetWorldPose(ExtTriple{3, -3, 0});
  session.WaitForIdle();
  Settle();
  Drag(60, 60, 160, 60);
  EXPECT_EQ(point->fMass, b) << "dropped on the second body";
  EXPECT_NEAR(double(Pose(point).x), 8.0, 1e-9);
  Shot("Drawing.PointDropped");
  Undo();
  EXPECT_EQ(point->fMass, a) << "undo: back on its first body";
  EXPECT_NEAR(double(Pose(point).x), 3.0, 1e-9);
  EXPECT_TRUE(b->fPoints.empty());
  Undo();
  EXPECT_EQ(point->fMass, b) << "redo";
  Drag(160, 60, 300, 200);  // onto the background
  EXPECT_EQ(point->fMass, ground);
}

// Gadgets live in window pixels: they move with the selection pixel for pixel (things in whole
// grid steps beside them) and resize from a corner handle with the opposite corner kept.
struct GadgetDrawing : Drawing {
  TNewAgeElectronicPaperText* Note(int16_t h, int16_t v, int16_t width, int16_t height, int16_t id) {
    TNewAgeElectronicPaperText* note = NewNewAgeElectronicPaperText();
    note->Initialize();
    note->SetID(id);
    note->fPosition = MakeSKPoint(h, v);
    note->fSize = MakeSKPoint(width, height);
    note->fTextStyle.size = 12;
    note->SetTextBytes("Note");
    TLink::LinkAdd(world, note);
    return note;
  }
  static SKRect RectOf(TGadget* g) { return g->GetRect(); }
  // The main view's pixels, cut from the window's image, in view coordinates.
  QImage ViewImage() {
    view->InvalAllWhole();
    session.WaitForIdle();
    QImage whole = session.Grab(window->PlatformWindow());
    plat::RECT frame{};
    plat::GetWindowRect(window->PlatformWindow(), &frame);
    plat::POINT viewOrigin = At(0, 0);
    return whole.copy(viewOrigin.x - frame.left, viewOrigin.y - frame.top, view->fSize.h, view->fSize.v);
  }
  // Whether any pixel of the rectangle is dark (the note's text on the white background).
  static bool AnyDark(const QImage& image, SKRect r) {
    for (int v = r.top; v < r.bottom; ++v)
      for (int h = r.left; h < r.right; ++h)
        if (qGray(image.pixel(h, v)) < 100) return true;
    return false;
  }
};

TEST_F(GadgetDrawing, GadgetsMoveByPixelsBesideThingsInGridStepsUndoably) {
  TRectangle* box = Box(5, -5, 4, 4, 7);  // (60, 60)-(140, 140)
  TNewAgeElectronicPaperText* note = Note(200, 40, 120, 60, 8);
  ViewImage();  // the first drawing fits the note's height to its text
  Settle();
  Click(250, 50);
  ASSERT_TRUE(note->IsSelected());
  Click(100, 100, Qt::ShiftModifier);
  ASSERT_TRUE(box->IsSelected());
  Extended step = world->PositionSnapStep();
  // Grabbed by its edge (23 and 11 pixels): a press inside a selected note's text area edits it.
  Drag(250, 42, 273, 53);
  EXPECT_EQ(SKPointH(note->fPosition), 223);
  EXPECT_EQ(SKPointV(note->fPosition), 51);
  EXPECT_NEAR(double(Pose(box).x), double(5 + std::round(1.15L / step) * step), 1e-9);
  EXPECT_NEAR(double(Pose(box).y), double(-5 - std::round(0.55L / step) * step), 1e-9);
  QImage moved = ViewImage();
  session.WriteArtifact(moved, "GadgetDrawing.moved");
  EXPECT_TRUE(AnyDark(moved, {227, 55, 263, 71})) << "the text at its new place";
  // (Short of the handle at its new top-left corner, which reaches 2 pixels out.)
  EXPECT_FALSE(AnyDark(moved, {200, 40, 220, 48})) << "nothing left where it began";
  Undo();
  EXPECT_EQ(SKPointH(note->fPosition), 200);
  EXPECT_EQ(SKPointV(note->fPosition), 40);
  EXPECT_NEAR(double(Pose(box).x), 5.0, 1e-9);
  Undo();
  EXPECT_EQ(SKPointH(note->fPosition), 223) << "undo again redoes";
}

TEST_F(GadgetDrawing, ACornerHandleResizesTheGadgetKeepingTheOppositeCorner) {
  struct Case {
    int16_t handle;
    int dh, dv;                          // the drag from the handle
    int left, top, right, bottom;        // how far each edge moves
  };
  // Each corner 10 pixels right and 8 away from the note's middle: the top-left handle to the
  // right makes the note narrower by 10, the bottom-right one wider by 10.
  const Case cases[] = {
      {0, 10, -8, 10, -8, 0, 0},  // the bottom-right corner kept
      {1, 10, -8, 0, -8, 10, 0},  // the bottom-left kept
      {2, 10, 8, 10, 0, 0, 8},    // the top-right kept
      {3, 10, 8, 0, 0, 10, 8},    // the top-left kept
  };
  TNewAgeElectronicPaperText* note = Note(200, 40, 120, 60, 8);
  ViewImage();
  Settle();
  const SKPoint size = note->fSize;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle);
    note->fPosition = MakeSKPoint(200, 40);
    note->fSize = size;
    SKRect r = RectOf(note);
    Click(210, r.top + 5);
    ASSERT_TRUE(note->IsSelected());
    int h = (c.handle & 1) ? r.right : r.left, v = (c.handle & 2) ? r.bottom : r.top;
    Drag(h, v, h + c.dh, v + c.dv);
    SKRect got = RectOf(note);
    EXPECT_EQ(got.left, r.left + c.left);
    EXPECT_EQ(got.top, r.top + c.top);
    EXPECT_EQ(got.right, r.right + c.right);
    EXPECT_EQ(got.bottom, r.bottom + c.bottom);
    if (c.handle == 0) {
      // The text follows the top-left corner, 10 pixels in.
      QImage resized = ViewImage();
      session.WriteArtifact(resized, "GadgetDrawing.resized");
      EXPECT_TRUE(AnyDark(resized, {214, 36, 250, 52}));
      // Nothing left of the old left edge, short of the new corners' handles (2 pixels out).
      EXPECT_FALSE(AnyDark(resized, {200, 30, 207, 60}));
    }
    Undo();
    // (A text box read back fits its height to its text again when next drawn.)
    EXPECT_EQ(RectOf(note).left, r.left) << "undo: the old place and width";
    EXPECT_EQ(RectOf(note).right, r.right);
    Click(400, 280);
  }
}

// The constraint tools: a linear constraint from the press to the release, its points on the
// bodies there; a click without a drag; the click-placed kinds with their tool cursors; a
// force by its tail and its tail handle dragged. Box A spans (60, 60)-(140, 140) in the view,
// box B (260, 60)-(340, 140).
TEST_F(Drawing, ConstraintToolsPlaceTheirPointsOnTheBodiesUnderTheMouse) {
  TRectangle* a = Box(5, -5, 4, 4, 7);
  TRectangle* b = Box(15, -5, 4, 4, 8);
  session.WaitForIdle();
  Settle();
  auto ends = [](TConstraint* k) {
    return std::pair{static_cast<TPoint*>(ListAt(1, k->fPoints)), static_cast<TPoint*>(ListAt(k->fPoints->fCount, k->fPoints))};
  };

  // A rope and a spring dragged from A to B.
  for (int16_t tool : {int16_t(2504), int16_t(2506)}) {
    ASSERT_EQ(Choose(tool), 0) << tool;
    Drag(100, 100, 300, 100);
    std::vector<TLRCnstr*> made = All<TLRCnstr>();
    ASSERT_EQ(made.size(), 1u) << tool;
    auto [first, last] = ends(made[0]);
    EXPECT_EQ(first->fMass, a) << tool;
    EXPECT_EQ(last->fMass, b) << tool;
    EXPECT_NEAR(double(Pose(first).x), 5, 1e-9) << tool;
    EXPECT_NEAR(double(Pose(last).x), 15, 1e-9) << tool;
    if (auto* rope = dynamic_cast<TLRope*>(made[0])) {
      EXPECT_NEAR(double(rope->fValue->fValue), 10, 1e-9) << "its length";
    }
    if (tool == 2506) Shot("Drawing.ConstraintTools.spring");
    Undo();
    EXPECT_TRUE(All<TLRCnstr>().empty()) << tool;
    EXPECT_TRUE(All<TPoint>().empty()) << tool;
    EXPECT_TRUE(a->fPoints.empty() && b->fPoints.empty()) << tool;
  }

  // The other linear and rotational kinds, dragged from A to B: one constraint of the tool's
  // class, undone again.
  const struct {
    int16_t tool;
    bool (*is)(TConstraint*);
  } others[] = {{2507, [](TConstraint* k) { return dynamic_cast<TLPiston*>(k) != nullptr; }},
                {2508, [](TConstraint* k) { return dynamic_cast<TLDamper*>(k) != nullptr; }},
                {2509, [](TConstraint* k) { auto* r = dynamic_cast<TLRope*>(k); return r && r->fRopeType == 0; }},
                {2501, [](TConstraint* k) { return dynamic_cast<TRRope*>(k) != nullptr; }},
                {2512, [](TConstraint* k) { return dynamic_cast<TRSpring*>(k) != nullptr; }},
                {2514, [](TConstraint* k) { return dynamic_cast<TRDamper*>(k) != nullptr; }}};
  for (const auto& o : others) {
    ASSERT_EQ(Choose(o.tool), 0) << o.tool;
    Drag(100, 100, 300, 100);
    std::vector<TConstraint*> made = All<TConstraint>();
    ASSERT_EQ(made.size(), 1u) << o.tool;
    EXPECT_TRUE(o.is(made[0])) << o.tool;
    Undo();
    EXPECT_TRUE(All<TConstraint>().empty()) << o.tool;
  }

  // A click with the rope tool: the second point at the click, the first one default size right.
  ASSERT_EQ(Choose(2504), 0);
  Click(100, 100);
  std::vector<TLRope*> ropes = All<TLRope>();
  ASSERT_EQ(ropes.size(), 1u);
  auto [first, last] = ends(ropes[0]);
  EXPECT_NEAR(double(Pose(last).x), 5, 1e-9);
  EXPECT_NEAR(double(Pose(first).x), double(5 + world->GetDefaultSize()), 1e-9);
  EXPECT_NEAR(double(ropes[0]->fValue->fValue), double(world->GetDefaultSize()), 1e-9);
  Undo();

  // Pin, motor, torque, slot, rigid joint and slot pins: one click each; both points at the
  // click, on A and on the ground.
  const struct {
    int16_t tool, cursor;
  } clicked[] = {{2524, 12}, {2513, 15}, {2517, 13}, {2516, 1012}, {2525, 14}, {2526, 1012}, {2527, 1012}};
  for (const auto& c : clicked) {
    ASSERT_EQ(Choose(c.tool), 0) << c.tool;
    auto* tracker = dynamic_cast<TMouseTracker*>(world->fCreationTracker);
    ASSERT_NE(tracker, nullptr) << c.tool;
    EXPECT_EQ(tracker->fCursorId, c.cursor) << c.tool;
    Click(100, 100);
    std::vector<TConstraint*> made = All<TConstraint>();
    ASSERT_EQ(made.size(), 1u) << c.tool;
    auto [p, q] = ends(made[0]);
    EXPECT_EQ(p->fMass, a) << c.tool;
    EXPECT_EQ(q->fMass, ground) << c.tool;
    EXPECT_NEAR(double(Pose(q).x), 5, 1e-9) << c.tool;
    Undo();
    EXPECT_TRUE(All<TConstraint>().empty()) << c.tool;
  }

  // A force: its point at the press on A, its tail at the release; the components follow.
  ASSERT_EQ(Choose(2518), 0);
  Drag(100, 100, 140, 100);
  std::vector<TForce*> forces = All<TForce>();
  ASSERT_EQ(forces.size(), 1u);
  TForce* force = forces[0];
  ASSERT_NE(force->fCurrentPoint, nullptr);
  EXPECT_EQ(static_cast<TPoint*>(force->fCurrentPoint)->fMass, a);
  const Extended scale = force->fScale != 0 ? force->fScale : 1;
  EXPECT_NEAR(double(force->fFx->fValue), double(-2 / scale), 1e-9);
  EXPECT_NEAR(double(force->fFy->fValue), 0, 1e-9);
  EXPECT_FALSE(force->fFx->IsFormula());
  // Its tail handle dragged down by 1 m: the y component changes, the point stays.
  world->SetSelectedState(force, 1, 1);
  Drag(SKPointH(force->fTipScreen), SKPointV(force->fTipScreen), 140, 120);
  EXPECT_NEAR(double(force->fFx->fValue), double(-2 / scale), 1e-9);
  EXPECT_NEAR(double(force->fFy->fValue), double(1 / scale), 1e-9);
  EXPECT_NEAR(double(Pose(static_cast<TPoint*>(force->fCurrentPoint)).x), 5, 1e-9);
  Shot("Drawing.ConstraintTools.force");
  Undo();
  EXPECT_NEAR(double(force->fFy->fValue), 0, 1e-9) << "undo gives the force its drawn tail back";
  // A click with the force tool leaves no tail: nothing is made.
  ASSERT_EQ(Choose(2518), 0);
  Click(100, 100);
  EXPECT_EQ(All<TForce>().size(), 1u);
}


// A constraint tool reads its prototype into the world: the world's constraints of the same
// kinds keep their records, and the tool makes a constraint of its own.
TEST_F(Drawing, ConstraintPrototypesLeaveTheWorldsConstraintsOfTheirKindAsTheyWere) {
  Box(5, -5, 4, 4, 7);
  Box(15, -5, 4, 4, 8);
  session.WaitForIdle();
  Settle();
  for (int16_t tool : {int16_t(2504), int16_t(2506)}) {
    ASSERT_EQ(Choose(tool), 0) << tool;
    Drag(100, 100, 300, 100);
  }
  world->DeselectAll();
  const std::vector<TConstraint*> kept = All<TConstraint>();
  ASSERT_EQ(kept.size(), 2u);
  std::vector<std::vector<uint8_t>> before;
  for (TConstraint* k : kept) before.push_back(Written(k));

  // Every constraint prototype read anew into this world.
  world->FreeTrackerCache();
  for (int16_t tool : {2501, 2504, 2506, 2507, 2508, 2509, 2512, 2513, 2514, 2516, 2517, 2518, 2524, 2525, 2526, 2527})
    ASSERT_EQ(Choose(tool), 0) << tool;
  ASSERT_EQ(All<TConstraint>(), kept);
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(Written(kept[i]), before[i]) << i;

  // A second rope beside the first.
  ASSERT_EQ(Choose(2504), 0);
  Drag(100, 120, 300, 120);
  std::vector<TLRope*> ropes = All<TLRope>();
  ASSERT_EQ(ropes.size(), 2u);
  EXPECT_NEAR(double(ropes[1]->fValue->fValue), 10, 1e-9) << "its length";
  world->DeselectAll();
  EXPECT_EQ(Written(kept[0]), before[0]);
}

// The polygon tool: a vertex a click, the rubber band dropped at the end and the body put on
// the centroid; a corner handle scales it, and undo gives the vertices back.
TEST_F(Drawing, APolygonByClicksAndItsCornerHandleWithUndo) {
  Settle();
  ASSERT_EQ(Choose(2511), 0);
  auto click = [&](int h, int v) -> std::vector<std::function<void()>> {
    return {[=, this] { session.MoveTo(At(h, v)); }, [=, this] { session.Press(At(h, v)); },
            [=, this] { session.Release(At(h, v)); }};
  };
  std::vector<std::function<void()>> steps;
  for (auto [h, v] : {std::pair{100, 100}, std::pair{200, 100}, std::pair{200, 100}, std::pair{100, 200},
                      std::pair{100, 100}})
    for (auto& step : click(h, v)) steps.push_back(step);
  Gesture(steps);
  std::vector<TPolygon*> polygons = All<TPolygon>();
  ASSERT_EQ(polygons.size(), 1u);
  TPolygon* polygon = polygons[0];
  ASSERT_EQ(polygon->CountVertices(), 3) << "the repeated click added nothing, the rubber band went";
  ExtTriple centre = Pose(polygon);
  EXPECT_NEAR(double(centre.x), 20.0 / 3, 1e-9);
  EXPECT_NEAR(double(centre.y), -20.0 / 3, 1e-9);
  auto vertex = [&](int16_t i) {
    ExtVector v{0, 0};
    polygon->GetVertex(i, &v);
    polygon->LocalToWorldPoint(&v);
    return v;
  };
  const ExtVector before = vertex(2);
  EXPECT_NEAR(double(before.x), 10, 1e-9);

  // Handle 3 (the box's lower right corner) dragged out: the polygon doubles about the upper left.
  world->SetSelectedState(polygon, 1, 1);
  Drag(200, 200, 300, 300);
  EXPECT_NEAR(double(vertex(2).x), 15, 1e-9);
  EXPECT_NEAR(double(vertex(3).y), -15, 1e-9);
  Shot("Drawing.Polygon.scaled");
  Undo();
  EXPECT_NEAR(double(vertex(2).x), 10, 1e-9) << "undo restores the vertices";
  EXPECT_NEAR(double(vertex(3).y), -10, 1e-9);
  Undo();
  EXPECT_NEAR(double(vertex(2).x), 15, 1e-9) << "and redo scales them again";
}


// A polygon ended by a double click, on a new corner or on its first one, is made with the
// corners clicked, with the tool chosen once (the arrow comes back) or twice (the tool stays):
// the double click's second press adds nothing, starts no other polygon and shows no message.
// The corners are clicked as quick clicks arrive, each press before the moves that led to it.
TEST_F(Drawing, APolygonEndedByADoubleClickKeepsItsCorners) {
  Settle();
  static int messages = 0;
  Services().runMessageDialog = [](int16_t, const PString&) {
    ++messages;
    return 1;
  };
  int left = 20;
  for (const bool onFirstCorner : {false, true})
    for (const bool toolStays : {false, true}) {
      SCOPED_TRACE(std::string(onFirstCorner ? "on the first corner" : "on a new corner") +
                   (toolStays ? ", the tool chosen twice" : ", the tool chosen once"));
      const size_t before = All<TPolygon>().size();
      messages = 0;
      ASSERT_EQ(Choose(cArrowTool), 0);
      ASSERT_EQ(Choose(2511), 0);
      if (toolStays) {
        ASSERT_EQ(Choose(2511), 0);
      }
      std::vector<std::function<void()>> steps;
      auto click = [&](int h, int v) {
        steps.push_back([=, this] { session.Press(At(h, v)); });
        steps.push_back([=, this] { session.Release(At(h, v)); });
      };
      const int l = left, r = left + 80;
      left += 100;
      click(l, 100);
      click(r, 100);
      click(r, 180);
      if (onFirstCorner) click(l, 180);
      const std::pair<int, int> last = onFirstCorner ? std::pair{l, 100} : std::pair{l, 180};
      click(last.first, last.second);
      steps.push_back([=, this] { session.PressAgain(At(last.first, last.second)); });
      steps.push_back([=, this] { session.Release(At(last.first, last.second)); });
      Gesture(steps);
      EXPECT_TRUE(session.App()->errors.empty()) << session.App()->errors[0].first;
      session.App()->errors.clear();
      EXPECT_EQ(messages, 0) << "no status message";
      std::vector<TPolygon*> polygons = All<TPolygon>();
      ASSERT_EQ(polygons.size(), before + 1);
      TPolygon* polygon = polygons.back();
      ASSERT_EQ(polygon->CountVertices(), 4);
      // The corners in world units (20 pixels a metre), in the order clicked.
      const std::pair<int, int> corners[] = {{l, 100}, {r, 100}, {r, 180}, {l, 180}};
      for (int16_t i = 1; i <= 4; ++i) {
        ExtVector v{0, 0};
        polygon->GetVertex(i, &v);
        polygon->LocalToWorldPoint(&v);
        EXPECT_NEAR(double(v.x), corners[i - 1].first / 20.0, 1e-9) << "corner " << i;
        EXPECT_NEAR(double(v.y), -corners[i - 1].second / 20.0, 1e-9) << "corner " << i;
      }
      EXPECT_EQ(world->fTool, toolStays ? 2511 : 2000);
    }
}

// A click that the tracker takes before the moves that led to it (quick clicks arrive so) still
// leaves its corner: the rubber band lands on the click, and a new one starts there.
TEST_F(Drawing, AClickTakenAheadOfItsMovesStillMakesItsCorner) {
  TPolygon* polygon = NewPolygon();
  TLink::LinkAdd(world, polygon);
  TPolygonCreateTracker tracker;
  tracker.fPolygon = polygon;
  tracker.AcceptPoint(ExtVector{1, 1});
  tracker.AcceptPoint(ExtVector{1, 1});  // the press: the first corner and the rubber band
  tracker.AcceptPoint(ExtVector{3, 1});  // the band was never moved here
  tracker.AcceptPoint(ExtVector{3, 1});  // the same place again adds nothing
  tracker.AcceptPoint(ExtVector{3, 4});
  const ExtVector expected[] = {{1, 1}, {3, 1}, {3, 4}, {3, 4}};
  ASSERT_EQ(polygon->CountVertices(), 4);
  for (int16_t i = 1; i <= 4; ++i) {
    ExtVector v{0, 0};
    polygon->GetVertex(i, &v);
    EXPECT_EQ(double(v.x), double(expected[i - 1].x)) << "vertex " << i;
    EXPECT_EQ(double(v.y), double(expected[i - 1].y)) << "vertex " << i;
  }
  tracker.fPolygon = nullptr;
}

// Attach picture (1012): a selected picture gadget and body are joined (the body draws the
// picture in its place); with the body alone selected the command takes the picture off again.
TEST_F(Drawing, AttachPictureDrawsTheBodyAsItsPictureAndTakesItOffAgain) {
  TRectangle* box = Box(5, -5, 4, 4, 7);  // (60, 60)-(140, 140) in the view
  plat::HDC dc = plat::CreateMetaFile(nullptr);
  plat::SelectObject(dc, plat::GetStockObject(plat::BLACK_BRUSH));
  plat::Rectangle(dc, 0, 0, 40, 40);
  plat::HMETAFILE mf = plat::CloseMetaFile(dc);
  SKPicture* picture = skNewPictureFromMetafile(nullptr, plat::MM_ANISOTROPIC, -40, -40, mf);
  plat::DeleteMetaFile(mf);
  TMetafileGadget* gadget = NewMetafileGadget();
  gadget->SetID(8);
  gadget->fTextStyle.size = 10;
  TLink::LinkAdd(world, gadget);
  gadget->SetPictureData(picture, 0);
  session.WaitForIdle();
  world->SetSelectedState(box, 1, 1);
  world->SetSelectedState(gadget, 1, 1);
  TDocument* document = window->fDocument;
  ASSERT_NE(document, nullptr);
  const int32_t changes = document->GetChangeCount();
  int16_t handled = 0;
  world->DoMenuCommand(cAttachPicture, &handled);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(document->GetChangeCount(), changes + 1) << "not undoable: the document counts the change";
  EXPECT_EQ(box->fPictureGadget, gadget);
  EXPECT_EQ(gadget->fAttachedMass, box);
  EXPECT_FALSE(gadget->IsSelectable()) << "an attached picture is drawn by its body";
  world->DeselectAll();
  Shot("Drawing.AttachPicture.attached");

  // The body alone: the command takes the picture off.
  world->SetSelectedState(box, 1, 1);
  world->DoMenuCommand(cAttachPicture, &handled);
  EXPECT_EQ(box->fPictureGadget, nullptr);
  EXPECT_EQ(gadget->fAttachedMass, nullptr);
  EXPECT_TRUE(gadget->IsSelected() && box->IsSelected());
  EXPECT_EQ(document->GetChangeCount(), changes + 2);
}


// The vector display's settings dialog (10424): made by the handler's command over the
// handler, its items bound to the handler's settings, its preview arrow drawn with them.
TEST_F(Drawing, TheVectorSettingsDialogShowsTheHandlersSettingsAndItsPreview) {
  TGlobalVectorHandler* handler = NewGlobalVectorHandler();
  TLink::LinkAdd(world, handler);
  handler->SetBooleanProperty(MakeFourCharCode("vdCx"), 0);
  handler->SetBooleanProperty(MakeFourCharCode("vdCy"), 0);
  handler->SetRealProperty(MakeFourCharCode("vly "), 0.25L);
  int16_t handled = 0;
  TCommand* command = handler->DoMenuCommand(kVectorSettingsDialog, &handled);
  ASSERT_EQ(handled, 1);
  ASSERT_NE(command, nullptr);
  std::string velocityScale;
  int magnitudeEnabled = -1, onArrow = 0;
  plat::SetDialogScripting(true);
  plat::QueueDialogAnswer({plat::Look([&](plat::HWND dlg) {
                             char text[64] = {};
                             plat::GetDlgItemText(dlg, 10, text, sizeof text);
                             velocityScale = text;
                             magnitudeEnabled = plat::IsWindowEnabled(plat::GetDlgItem(dlg, 5)) ? 1 : 0;
                             plat::RECT r;
                             plat::GetWindowRect(plat::GetDlgItem(dlg, kVectorPreviewItem), &r);
                             plat::InvalidateRect(dlg, nullptr, 1);
                             plat::UpdateWindow(dlg);
                             QImage shown = session.Grab(dlg);
                             session.WriteArtifact(shown, "Drawing.VectorSettings.dialog");
                             // The preview arrow runs from the lower left to the upper right of
                             // the area, 16 pixels inside it.
                             plat::POINT origin{0, 0};
                             plat::ClientToScreen(dlg, &origin);
                             const int left = r.left - origin.x + kVectorPreviewInset;
                             const int bottom = r.bottom - origin.y - kVectorPreviewInset;
                             const int w = r.right - r.left - 2 * kVectorPreviewInset;
                             const int h = r.bottom - r.top - 2 * kVectorPreviewInset;
                             for (int i = 1; i < 10; ++i)
                               for (int d = -2; d <= 2; ++d)
                                 if (qGray(shown.pixel(left + w * i / 10, bottom - h * i / 10 + d)) < 128) {
                                   ++onArrow;
                                   break;
                                 }
                           }),
                           plat::PressButton(plat::IDCANCEL)});
  session.App()->PostCommand(command);
  session.WaitForIdle();
  plat::SetDialogScripting(false);
  EXPECT_EQ(plat::UnansweredDialogs(), 0);
  EXPECT_EQ(session.App()->errors.size(), 0u);
  EXPECT_EQ(velocityScale, "0.25") << "the velocity scale's field shows the handler's scale";
  EXPECT_EQ(magnitudeEnabled, 0) << "the only component shown cannot be switched off";
  EXPECT_GE(onArrow, 7) << "the preview arrow along the area's diagonal";
}

}  // namespace
}  // namespace headless
