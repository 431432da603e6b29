// The world's own dialogs as a user reaches them: Frame Step > Other... and Track Every >
// Other... take the number typed, World > Settings... the options checked, World > Window...
// what the window shows, World > Drawing... the scale.
#include <gtest/gtest.h>

#include <string>

#include "one_world_fixture.h"
#include "platform/dialog.h"
#include "worldview/mainview.h"

namespace {

constexpr int16_t kTwin = 0x4000;

struct WorldDialogs : OneWorld {
  void Answer(std::vector<plat::DialogStep> steps, int16_t command) {
    plat::ClearDialogAnswers();
    steps.push_back(plat::PressButton(1));
    plat::QueueDialogAnswer(std::move(steps));
    Choose(int16_t(command | kTwin));
    EXPECT_EQ(plat::UnansweredDialogs(), 0) << command;
    plat::ClearDialogAnswers();
  }
};

TEST_F(WorldDialogs, EachOtherDialogTakesItsNumber) {
  Answer({plat::TypeText(1401, "3")}, 1400);
  EXPECT_EQ(world->fFrameStep, 3);
  Answer({plat::TypeText(1501, "5")}, 1500);
  EXPECT_EQ(world->fTrackEvery, 5);
  // Settings shows both, and its velocity box switches the velocities on.
  Answer({plat::Look([](plat::HWND d) {
            char step[16] = {}, track[16] = {};
            plat::GetDlgItemText(d, 1401, step, sizeof step);
            plat::GetDlgItemText(d, 1501, track, sizeof track);
            EXPECT_EQ(std::string(step), "3");
            EXPECT_EQ(std::string(track), "5");
          }),
          plat::PressButton(3)},
         1005);
  EXPECT_EQ(world->fShowVelocity, 1);
}

TEST_F(WorldDialogs, WindowAndDrawingChangeWhatTheWindowShows) {
  ASSERT_EQ(world->fShowCoords, 0);
  Answer({plat::PressButton(8)}, 1077);
  EXPECT_NE(world->fHRuler, nullptr);
  Answer({plat::PressButton(7)}, 1077);
  EXPECT_EQ(world->fShowCoords, 1);
  EXPECT_NE(world->fHRuler, nullptr);
  Answer({plat::TypeText(4, "0.01")}, 1014);
  EXPECT_NEAR(double(world->ViewScale()), 0.01 * 2834.64576, 1e-6);
}

}  // namespace
