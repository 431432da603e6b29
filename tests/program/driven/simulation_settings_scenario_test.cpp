// The simulation settings' 'more' part shows the engine's step limit and the two report
// switches of the constraint solver, and OK sets them on the world's engine.
#include <gtest/gtest.h>

#include <string>

#include "dialogs/native_dialog.h"
#include "platform/dialog.h"
#include "scenario_steps.h"
#include "world/world_commands.h"

using namespace plat;

namespace {

constexpr int kCustom = 8, kFixedStep = 12, kStepLimit = 32, kReportRedundant = 34, kReportInconsistent = 35;

TEST(SimulationSettingsScenario, TheStepLimitAndTheReportSwitchesAreShownAndSet) {
  session::ProgramSession s;
  ASSERT_TRUE(s.Started());
  TUIWorld* world = scenario::StartingWorld(s);
  ASSERT_NE(world, nullptr);
  TEngine* engine = world->fEngine;
  ASSERT_NE(engine, nullptr);
  // Opposite starting values: one press on each switch must take the first from 0 to 1 and the
  // second from 1 to 0, so two switches wired to each other's flag would show up both in the
  // dialog and after OK.
  engine->fRCFlag = 0;
  engine->fICFlag = 1;

  // These start at values the checks below reject (-1 is neither checked nor unchecked), so a look
  // that never ran cannot pass.
  bool visible = false;
  int redundant = -1, inconsistent = -1;
  // Queued before the command is posted, since the dialog takes its answers while it is open. The
  // look comes before the typing and the switch presses, so it reads the switches as the engine's
  // flags set them; its results go into locals because the dialog is gone when they are checked.
  QueueDialogAnswer({PressButton(kButtonMore), PressButton(kCustom), PressButton(kFixedStep),
                     Look([&](HWND dlg) {
                       visible = IsWindowVisible(GetDlgItem(dlg, kStepLimit)) &&
                                 IsWindowVisible(GetDlgItem(dlg, kReportRedundant)) &&
                                 IsWindowVisible(GetDlgItem(dlg, kReportInconsistent));
                       redundant = IsDlgButtonChecked(dlg, kReportRedundant);
                       inconsistent = IsDlgButtonChecked(dlg, kReportInconsistent);
                       s.WriteArtifact(s.Grab(dlg), "SimulationSettingsScenario.StepLimitAndReports");
                     }),
                     TypeText(kStepLimit, "0.002"), FocusItem(kReportRedundant), PressButton(kReportRedundant),
                     PressButton(kReportInconsistent), PressButton(IDOK)});
  int16_t handled = 0;
  TCommand* c = engine->DoMenuCommand(cSimulationSettings, &handled);
  ASSERT_NE(c, nullptr);
  gApplication->PostCommand(c);
  s.WaitForIdle();
  // Zero means the queued answers were taken by a dialog that did open.
  EXPECT_EQ(UnansweredDialogs(), 0);

  EXPECT_TRUE(visible);
  // The switches show the engine's flags as the dialog opens.
  EXPECT_EQ(redundant, BST_UNCHECKED);
  EXPECT_EQ(inconsistent, BST_CHECKED);
  EXPECT_NEAR(static_cast<double>(engine->fStepLimit), 0.002, 1e-12);
  EXPECT_EQ(engine->fRCFlag, 1);
  EXPECT_EQ(engine->fICFlag, 0);
}

}  // namespace
