// The world's editing hooks: editing only at the first frame, and gadgets that cannot be
// selected while they are locked, in player mode or with the rotate tool.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/property_commands.h"
#include "headless_fixture.h"
#include "run_fixture.h"
#include "world_builder.h"
#include "tests/platform/qt_app.h"
#include "toolbox/failure.h"
#include "world/gadget.h"
#include "world/shape_masses.h"

namespace headless {
namespace {

struct EditingHooks : HeadlessWorld {
  EditingHooks() { TestApp(); }
  TOval* Disc(int16_t id) {
    TOval* d = Add(NewOval(), id);
    d->SetDefaultSize(0.1L);
    d->SetWorldPose(ExtTriple{0, 1, 0});
    return d;
  }
};

// With an application to queue the rewind the answer OK posts.
struct FirstFrameEditing : RunCommands {};

TEST_F(FirstFrameEditing, AWorldEditedOnlyAtItsFirstFrameAsksToGoBackAndMakesNoEdit) {
  world->RunToFrame(5, nullptr);
  world->fOptionFRS = 1;
  for (int answer : {2, 1}) {  // Cancel, then OK
    SCOPED_TRACE(answer);
    world->GoToFrame(5, 0);
    ASSERT_EQ(world->GetCurrentFrame(), 5);
    gShown.clear();
    static int gAnswer;
    gAnswer = answer;
    Services().runMessageDialog = [](int16_t n, const PString&) {
      gShown.push_back(n);
      return gAnswer;
    };
    auto failure = CatchFailure([&] { world->PrepareForEdit(); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, 0);  // the edit is given up without a message
    EXPECT_EQ(gShown, std::vector<int16_t>{1503});
    // OK posts the Rewind command; the frame changes only when the queue runs it.
    ASSERT_EQ(Queued(), answer == 1 ? 1 : 0);
    EXPECT_EQ(world->GetCurrentFrame(), 5);
    if (answer == 1) {
      EXPECT_EQ(QueuedAt(1)->fNumber, 1032);
    }
    PerformQueued();
    EXPECT_EQ(world->GetCurrentFrame(), answer == 1 ? 0 : 5);
  }
  // At the first frame, or without the option, editing goes on.
  EXPECT_FALSE(CatchFailure([&] { world->PrepareForEdit(); }));
  world->GoToFrame(5, 0);
  world->fOptionFRS = 0;
  EXPECT_FALSE(CatchFailure([&] { world->PrepareForEdit(); }));
}

TEST_F(EditingHooks, APropertyChangeAsksTheSelectionChangedCommandForOneAnalysis) {
  TOval* disc = Disc(5);
  TSelectionChangedCommand* queued = world->fSelectionCommand;
  ASSERT_NE(queued, nullptr);
  queued->fAnalysePending = queued->fSelectionFlags = 0;
  queued->fReady = 0;
  auto* command = NewSetBooleanCommand();
  command->ISetBooleanCommand(1, world, 0, MakeFourCharCode("trkO"), 1);
  command->AddTarget(disc);
  command->DoIt();
  command->Free();
  EXPECT_EQ(queued->fReady, 1) << "it waits in the queue";
  EXPECT_EQ(queued->fAnalysePending, 1);
  EXPECT_EQ(queued->fSelectionFlags, 0) << "values changed, not the selection";
}

TEST_F(EditingHooks, AGadgetCannotBeSelectedWhileLockedInPlayerModeOrWithTheRotateTool) {
  TOval* disc = Disc(5);
  TGadget* gadget = Add(NewGadget(), 6);
  auto check = [&](const char* what, bool gadgetSelectable) {
    SCOPED_TRACE(what);
    world->UpdateGadgetsSelectable();
    world->SetSelected(gadget, 1, 0);
    world->SetSelected(disc, 1, 0);
    EXPECT_EQ(gadget->IsSelected(), gadgetSelectable);
    EXPECT_TRUE(disc->IsSelected());
    world->SetSelected(gadget, 0, 0);
    world->SetSelected(disc, 0, 0);
  };
  check("arrow tool", true);
  world->fGadgetsLocked = 1;
  check("gadgets locked", false);
  world->fGadgetsLocked = 0;
  world->fPlayerMode = 1;
  check("player mode", false);
  world->fPlayerMode = 0;
  world->SetTool(2003, 0);
  check("rotate tool", false);
  world->SetTool(2000, 0);
  check("arrow tool again", true);
  // A selected gadget is let go when gadgets stop being selectable.
  world->SetSelected(gadget, 1, 0);
  world->fGadgetsLocked = 1;
  world->UpdateGadgetsSelectable();
  EXPECT_FALSE(gadget->IsSelected());
}

}  // namespace
}  // namespace headless

namespace headless {
namespace {

// A thing is attached to the body under its place: the body list is searched from its last
// body, a body the thing excludes is passed over, and with none under it the ground takes it.
struct Attaching : HeadlessWorld {
  TRectangle* Square(int16_t id, Extended x) {
    TRectangle* r = Add(NewRectangle(), id);
    r->fShapeSize = {2, 2};
    r->CalcRadius();
    r->SetWorldPose(ExtTriple{x, 0, 0});
    return r;
  }
  static ExtTriple Place(TThing* t) {
    ExtTriple p{0, 0, 0};
    t->GetWorldPose(&p, 1);
    return p;
  }
};

TEST_F(Attaching, APointJoinsTheLastBodyUnderItsPlaceOrTheGround) {
  TRectangle* a = Square(5, 0);    // -1 to 1
  TRectangle* b = Square(6, 1.5);  // 0.5 to 2.5, over a on 0.5 to 1
  TPoint* p = world_builder::Dot(world, 9, a, -0.5L, 0.25L);
  struct Case {
    Extended x;
    TLink* body;
  };
  const Case cases[] = {{-0.5L, a}, {0.75L, b}, {2, b}, {-0.75L, a}, {5, ground}};
  for (const Case& c : cases) {
    SCOPED_TRACE(double(c.x));
    p->SetWorldPose(ExtTriple{c.x, 0.25L, 0});
    world->AttachToBodyUnder(p);
    EXPECT_EQ(p->fMass, c.body);
    ExtTriple at = Place(p);
    EXPECT_NEAR(double(at.x), double(c.x), 1e-12) << "it keeps its world place";
    EXPECT_NEAR(double(at.y), 0.25, 1e-12);
  }
  // Without keep it is put at the given place on the new body.
  world->AttachPointAt(0, p, ExtTriple{-0.25L, -0.5L, 0});
  EXPECT_EQ(p->fMass, a);
  EXPECT_NEAR(double(Place(p).x), -0.25, 1e-12);
  EXPECT_NEAR(double(Place(p).y), -0.5, 1e-12);
  EXPECT_EQ(std::count(b->fPoints.begin(), b->fPoints.end(), p), 0);
  // A point left off its body by the world's point check is handed over the same way.
  world->AttachPointAt(1, p, ExtTriple{-0.5L, 0, 0});
  p->fLocalX->SetValue(2.0L);  // now at x 1.5: off a, on b
  world->CheckPointConnection(p, 0);
  EXPECT_EQ(p->fMass, b);
}

TEST_F(Attaching, APointKeepsOffTheBodyOfItsConstraintsOtherEnd) {
  TRectangle* a = Square(5, 0);
  TRectangle* b = Square(6, 1.5);
  TPoint* p = world_builder::Dot(world, 9, a, -0.5L, 0);
  TPoint* q = world_builder::Dot(world, 10, b, 2, 0);
  world_builder::Between<TLRope>(world, 11, p, q);
  p->SetWorldPose(ExtTriple{0.75L, 0, 0});  // over both: b is last, but holds the rope's other end
  world->AttachToBodyUnder(p);
  EXPECT_EQ(p->fMass, a);
  p->SetWorldPose(ExtTriple{2, 0, 0});  // over b alone: the ground
  world->AttachToBodyUnder(p);
  EXPECT_EQ(p->fMass, ground);
}

}  // namespace
}  // namespace headless
