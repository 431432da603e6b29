// The world's editing hooks: editing only at the first frame, and gadgets that cannot be
// selected while they are locked, in player mode or with the rotate tool.
#include <gtest/gtest.h>

#include "headless_fixture.h"
#include "run_fixture.h"
#include "tests/platform/qt_app.h"
#include "toolbox/failure.h"
#include "world/gadget.h"
#include "world/shapes.h"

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
