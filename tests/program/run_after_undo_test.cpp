// Cut or Clear of the first box of the every-kind world, and then Undo, with the box selected
// so that the joints on its points are highlighted: the world, at rest before, runs at rest
// afterwards. Undo reads the joints' points back while their bodies are not all in place yet;
// a joint that pulled its other point to its first one then would hold the box to the ground
// at two places at once (the pin at one, the slot at another), and the run would stop early
// with its forces growing step by step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/application.h"
#include "every_kind_world.h"
#include "platform/dialog.h"
#include "tests/worldview/world_builder.h"
#include "world/mass.h"
#include "world/world_commands.h"
#include "app/app_commands.h"

namespace {

constexpr double kRunSeconds = 1;

struct RunAfterUndo : EveryKindWorld {
  void SetUp() override {
    EveryKindWorld::SetUp();
    world_builder::NoGravity(world);  // a world at rest
    world_builder::StopWhen(world, 450, "time > " + std::to_string(kRunSeconds - 1e-6));
    s.WaitForIdle();
    gApplication->CommitLastCommand();
  }

  // The program's Run command from the start, under the session's clock, until the run ends;
  // then every recorded frame is looked at.
  void RunAndCheckAtRest(const std::string& when) {
    SCOPED_TRACE(when);
    Choose(kResetRecordingCommand);  // the recording erased: the run starts from the start
    gApplication->CommitLastCommand();
    plat::ClearDialogAnswers();
    s.ChooseCommand(kRunCommand);
    for (int i = 0; i < 4000 && (world->fRunState != 0 || i == 0); ++i) {
      s.AdvanceTicks(2);
      s.WaitForIdle();
    }
    ASSERT_EQ(world->fRunState, 0) << "the run ended";
    EXPECT_EQ(plat::UnansweredDialogs(), 0) << "the run stopped with a message";
    const int16_t last = world->GetLastFrame();
    const double dt = double(world->CurrentTimeStep());
    EXPECT_NEAR(last * dt, kRunSeconds, dt + 1e-9) << "the stop condition ended the run";
    double speed = 0, turn = 0;
    for (int16_t k = 0; k <= last; ++k) {
      world->GoToFrame(k, 0);
      for (int32_t i = 1; world->fBodiesById && i <= world->fBodiesById->fCount; ++i) {
        auto* body = dynamic_cast<TMass*>(static_cast<TLink*>(ListAt(i, world->fBodiesById)));
        if (!body || !body->fVX || !body->fVY || !body->fOmega) continue;
        speed = std::max(speed, double(std::hypot(body->fVX->fValue, body->fVY->fValue)));
        turn = std::max(turn, double(std::fabs(body->fOmega->fValue)));
      }
    }
    EXPECT_LT(speed, 1e-9) << "m/s, the fastest body";
    EXPECT_LT(turn, 1e-9) << "rad/s, the fastest turn";
  }
};

TEST_F(RunAfterUndo, CutOrClearOfABoxWithHighlightedJointsAndUndoLeaveTheWorldAtRest) {
  RunAndCheckAtRest("before");
  for (int16_t command : {int16_t(103), int16_t(106)}) {
    world->DeselectAll();
    auto* box = dynamic_cast<TDrawLink*>(world->FindByID(300));  // Undo brings back a new object
    ASSERT_NE(box, nullptr);
    world->SetSelectedState(box, 1, 1);
    s.WaitForIdle();
    Choose(command);
    Choose(cUndo);  // Undo
    gApplication->CommitLastCommand();
    world->DeselectAll();
    s.WaitForIdle();
    RunAndCheckAtRest("after command " + std::to_string(command) + " and Undo");
  }
}

}  // namespace
