// A user's whole task: two circles of the same radius drawn on a frictionless floor, one given
// a horizontal velocity by dragging its velocity arrow out of it, the world run, and the
// collision read back from the recorded frames: the horizontal momentum and the kinetic energy
// after the impact are those before. The window's image at each step is in the artifacts
// folder.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "run/run_history.h"
#include "run/runcmd.h"
#include "tests/session/program_session.h"
#include "tests/world_objects.h"
#include "tests/worldview/world_builder.h"
#include "toolbox/failure.h"
#include "world/group.h"
#include "world/body_points.h"
#include "world/refframe.h"
#include "world/shape_masses.h"
#include "world/vectorhandler.h"
#include "world/vectorthing.h"
#include "world/zeromass.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"
#include "world/world_commands.h"
#include "app/app_commands.h"

namespace {


struct Collision : ::testing::Test {
  Collision() {
    world = s.Documents().empty() ? nullptr : s.Documents()[0]->fSKWorld;
    view = world ? world->fMainView : nullptr;
    // Start-up does not place a new world's window yet: it is moved into the frame's client.
    if (view) {
      plat::MoveWindow(world->fWindow->PlatformWindow(), 0, 0, 640, 460, 1);
      // The scenario's zoom: 1 cm of the world is one 100th of a point.
      world->SetRealProperty(MakeFourCharCode("zSca"), 0.01L);
      s.WaitForIdle();
    }
  }

  // The view point of a world point, and the screen point of a view point.
  SKPoint ViewPoint(const ExtVector& w) {
    view->PrepareToDraw();
    SKLongPt p = view->Tracking()->WorldToView(w);
    return MakeSKPoint(int16_t(p.h), int16_t(p.v));
  }
  plat::POINT At(SKPoint p) { return s.ScreenPoint(view, {SKPointH(p), SKPointV(p)}); }
  void Choose(int16_t tool) {
    CatchFailure([&] {
      int16_t handled = 0;
      world->DoMenuCommand(tool, &handled);
    });
    s.WaitForIdle();
  }
  void Gesture(const std::vector<std::function<void()>>& steps) { s.Gesture(steps); }
  void Drag(SKPoint from, SKPoint to) {
    SKPoint mid = MakeSKPoint(int16_t((SKPointH(from) + SKPointH(to)) / 2), int16_t((SKPointV(from) + SKPointV(to)) / 2));
    // The program takes up the press before the mouse moves on (the empty step).
    Gesture({[=, this] { s.Press(At(from)); }, [] {}, [=, this] { s.MoveTo(At(mid)); }, [=, this] { s.MoveTo(At(to)); },
             [=, this] { s.Release(At(to)); }});
  }
  void Click(SKPoint p) {
    s.Click(At(p));
    s.WaitForIdle();
  }
  void Command(int16_t number) {
    s.ChooseCommand(number);
    s.WaitForIdle();
  }
  QImage Shot(const std::string& step) {
    view->InvalAllWhole();
    s.WaitForIdle();
    QImage image = s.Grab(world->fWindow->PlatformWindow());
    s.WriteArtifact(image, std::string("Collision.") + step);
    return image;
  }
  template <class T>
  std::vector<T*> All() {
    return ObjectsOf<T>(world);
  }
  static ExtVector Centre(TThing* t) {
    ExtTriple p{0, 0, 0};
    t->GetWorldPose(&p, 1);
    return {p.x, p.y};
  }
  // A point of the window image, from a point of the main view.
  QPoint InImage(SKPoint p) {
    plat::POINT screen = At(p);
    plat::RECT frame = s.WindowFrame(world->fWindow->PlatformWindow());
    return {int(screen.x - frame.left), int(screen.y - frame.top)};
  }
  void RunFrames(int16_t frames) {
    TRunCmd* run = world->NewRunCommand(kRunCommand, frames, 0, 1);
    ASSERT_NE(run, nullptr);
    s.Application()->PostCommand(run);
    for (int round = 0; round < 400 && (!world->History() || world->History()->FrameCount() <= frames); ++round) {
      s.AdvanceTicks(20);
      s.WaitForIdle();
    }
  }

  session::ProgramSession s;
  TUIWorld* world = nullptr;
  TMainWorldView* view = nullptr;
};

TEST_F(Collision, MomentumAndEnergyOfTwoEqualCirclesAreKeptThroughTheImpact) {
  ASSERT_NE(view, nullptr);
  // The press right after activation starts nothing; it lands on empty space of the main view.
  s.Click(At(MakeSKPoint(int16_t(view->fSize.h - 20), int16_t(view->fSize.v - 20))));
  s.WaitForIdle();

  // Two circles drawn by the same drag 3 m apart: the same size.
  const ExtVector o = view->Tracking()->ViewToWorld(SKLongPt{160, 200});
  auto W = [&](Extended x, Extended y) { return ExtVector{o.x + x, o.y + y}; };
  for (Extended x : {0.0L, 3.0L}) {
    Choose(kCircleTool);
    Drag(ViewPoint(W(x, 0)), ViewPoint(W(x + 1, -1)));
  }
  std::vector<TOval*> circles = All<TOval>();
  ASSERT_EQ(circles.size(), 2u);
  TOval* left = Centre(circles[0]).x < Centre(circles[1]).x ? circles[0] : circles[1];
  TOval* right = left == circles[0] ? circles[1] : circles[0];
  const Extended r = std::sqrt(left->fRadiusSquared);
  ASSERT_GT(r, 0);
  EXPECT_EQ(left->fRadiusSquared, right->fRadiusSquared);
  EXPECT_EQ(Centre(left).y, Centre(right).y);

  // The floor: a wide rectangle drawn below them, laid so that both circles touch it.
  Choose(kRectangleTool);
  Drag(ViewPoint(W(-2, -1)), ViewPoint(W(6, -2)));
  std::vector<TRectangle*> boxes = All<TRectangle>();
  ASSERT_EQ(boxes.size(), 1u);
  TRectangle* floor = boxes[0];
  const ExtVector floorSize = floor->fShapeSize;
  floor->SetWorldPose(ExtTriple{W(2, 0).x, Centre(left).y - r - floorSize.y / 2, 0});
  // What the object dialogs would set: no friction, fully elastic circles, the floor fixed.
  for (TMass* m : std::vector<TMass*>{left, right, floor}) {
    m->fStaticFriction->SetValue(0);
    m->fKineticFriction->SetValue(0);
    m->fElasticity->SetValue(1);
  }
  // The floor fixed to the background. (The anchor tool of the real program refuses its
  // prototype world as defective data, so the anchoring is set as its tracker would.)
  floor->SetAnchorMode(1);
  // A level floor: the impact alone, with no gravity pressing the circles onto it.
  world_builder::NoGravity(world);
  // The circles collide with each other and with the floor (the Define menu's collision group).
  auto* hits = NewGroupOf<TCollisionGroup>();
  hits->SetID(90);
  TLink::LinkAdd(world, hits);
  hits->SetMode(2, 1);
  hits->SetPair(left, right, 1);
  hits->SetPair(left, floor, 1);
  hits->SetPair(right, floor, 1);
  Shot("1-drawn");

  // The velocities shown; the left circle selected, and a velocity dragged out of its centre.
  Choose(cArrowTool);
  world->SetBooleanProperty(MakeFourCharCode("svv "), 1);
  s.WaitForIdle();
  const SKPoint centre = ViewPoint(Centre(left));
  Click(centre);
  ASSERT_TRUE(left->IsSelected());
  const SKPoint head = MakeSKPoint(int16_t(SKPointH(centre) + 30), SKPointV(centre));
  Drag(centre, head);
  auto* handler = dynamic_cast<TGlobalVectorHandler*>(world->GetVectorHandler());
  ASSERT_NE(handler, nullptr);
  ASSERT_GT(handler->fVelocityScale, 0);
  const ExtVector arrowHead = view->Tracking()->ViewToWorld(SKLongPt{SKPointH(head), SKPointV(head)});
  const Extended v0 = left->fVX->fValue;
  EXPECT_GT(v0, 0) << "the drag gave the circle a velocity to the right";
  // The arrow's head is the mouse point on the grid: the velocity is the arrow over the scale.
  const Extended step = world->PositionSnapStep();
  EXPECT_NEAR(double(v0 * handler->fVelocityScale), double(arrowHead.x - Centre(left).x), double(step) / 2 + 1e-9);
  EXPECT_NEAR(std::remainder(double(v0 * handler->fVelocityScale), double(step)), 0, 1e-9);
  EXPECT_EQ(left->fVY->fValue, 0) << "a horizontal drag";
  EXPECT_EQ(right->fVX->fValue, 0);
  // The body's own velocity shown (its vector menu's Velocity item): the arrow is drawn from
  // the circle to the right, in the velocity colour (black here).
  left->DoObjectCommand(cShowVelocity, 1);
  QImage dragged = Shot("2-velocity-dragged");
  const SKPoint tip = ViewPoint({Centre(left).x + v0 * handler->fVelocityScale * Extended(0.8L), Centre(left).y});
  const QPoint onArrow = InImage(tip);
  EXPECT_LT(qGray(dragged.pixel(onArrow)), 128) << "the velocity arrow at " << onArrow.x() << "," << onArrow.y();

  // Undo takes the velocity back; Redo gives it again.
  Command(cUndo);
  EXPECT_EQ(left->fVX->fValue, 0);
  Command(cUndo);
  EXPECT_EQ(left->fVX->fValue, v0);

  // The arrow's head dragged up: both components follow it; Undo gives the first velocity back.
  const SKPoint tipNow = ViewPoint({Centre(left).x + v0 * handler->fVelocityScale, Centre(left).y});
  Drag(tipNow, MakeSKPoint(SKPointH(tipNow), int16_t(SKPointV(tipNow) - 30)));
  EXPECT_NEAR(double(left->fVX->fValue), double(v0), 1e-9) << "the head stayed on the same vertical";
  EXPECT_GT(left->fVY->fValue, 0) << "the head went up";
  EXPECT_NEAR(std::remainder(double(left->fVY->fValue * handler->fVelocityScale), double(step)), 0, 1e-9);
  Shot("2b-head-dragged");
  Command(cUndo);
  EXPECT_EQ(left->fVX->fValue, v0);
  EXPECT_EQ(left->fVY->fValue, 0);

  // The run: until well after the impact.
  const Extended gap = Centre(right).x - Centre(left).x - 2 * r;
  const int16_t frames = int16_t(std::ceil(double(gap / v0) / 0.05)) + 40;  // frames of 1/20 s
  RunFrames(frames);
  THistory* history = world->History();
  ASSERT_NE(history, nullptr);
  ASSERT_GT(history->FrameCount(), frames);
  Shot("3-after-the-run");

  struct State {
    Extended momentum, energy, vLeft, vRight;
  };
  auto at = [&](int16_t frame) {
    world->GoToFrame(frame, 0);
    State st{0, 0, left->fVX->fValue, right->fVX->fValue};
    for (TOval* c : {left, right}) {
      const Extended m = c->GetMass(), vx = c->fVX->fValue, vy = c->fVY->fValue, w = c->fOmega->fValue;
      st.momentum += m * vx;
      st.energy += m * (vx * vx + vy * vy) / 2 + c->GetMoment() * w * w / 2;
    }
    return st;
  };
  const State before = at(1), after = at(frames);
  EXPECT_NEAR(double(before.vLeft), double(v0), 1e-9) << "the left circle moves freely before the impact";
  EXPECT_NEAR(double(before.vRight), 0, 1e-9);
  EXPECT_NEAR(double(after.vLeft), 0, 1e-6) << "equal masses exchange their velocities";
  EXPECT_NEAR(double(after.vRight), double(v0), 1e-6);
  EXPECT_NEAR(double(after.momentum), double(before.momentum), 1e-6);
  EXPECT_NEAR(double(after.energy), double(before.energy), 1e-6);
  // The session's shut-down frees the documents before the application's last command, so
  // the drag is committed here, as closing the world would.
  s.Program()->CommitLastCommand();
}

}  // namespace
