// A user sets a world's stop condition through its dialog in the real program: the world's
// command 1056 opens the dialog on the world's stop conditions, a formula and its action are
// typed and chosen, OK keeps them, and a run then ends where the formula turns true, with the
// floating palettes hidden while it runs. Cancel
// gives back the exact records. Each dialog's image is in the artifacts folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program/skapp.h"
#include "dialogs/dialog_window.h"
#include "dialogs/native_dialog.h"
#include "platform/dialog.h"
#include "scenario_steps.h"
#include "tests/written_records.h"

using namespace plat;

namespace {

constexpr FourCharCode C(const char (&s)[5]) { return MakeFourCharCode(s); }
constexpr int16_t kStopDialog = 1056;
constexpr int kFirstFormula = 11, kFirstAction = 561, kSecondFormula = 15, kAddCondition = 30;

std::string Text(HWND dlg, int id) {
  char buf[256] = {};
  GetDlgItemText(dlg, id, buf, sizeof buf);
  return buf;
}

class StopConditionsScenario : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(s_.Started());
    scenario::RegisterInstrumentsUntilStartUpDoes();
    world_ = scenario::StartingWorld(s_);
    ASSERT_NE(world_, nullptr);
    // A falling ball, frames 0.01 s apart, and the world's stop conditions with one condition.
    scenario::DrawCircle(s_, world_, {300, 200}, {320, 200});
    scenario::AddGravity(world_);
    scenario::FixTimeStep(world_, 0.01L);
    stop_ = NewStopWhen();
    stop_->SetID(950);
    stop_->SetSpecialProperty(C("  Ns"));
    TLink::LinkAdd(world_, stop_);
    s_.WaitForIdle();
  }
  void TearDown() override { EXPECT_EQ(UnansweredDialogs(), 0); }

  DialogStep Seen(const std::string& step, const std::function<void(HWND)>& look = {}) {
    return Look([this, step, look](HWND dlg) {
      const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
      s_.WriteArtifact(s_.Grab(dlg), "StopConditionsScenario." + test + "." + step);
      if (look) look(dlg);
    });
  }
  std::string Formula(int16_t index) {
    Extended lower = 0, upper = 0;
    UnitCode unit = 0;
    int16_t enabled = 0;
    const char code[5] = {'e', char('0' + index), ' ', ' ', 0};
    TEquation* e = stop_->GetValueProperty(skOSTypeFromCStr(code), &lower, &upper, &unit, &enabled);
    if (!e) return "";
    PString text;
    e->GetText(&text);
    return std::string(text.view());
  }

  session::ProgramSession s_;
  TUIWorld* world_ = nullptr;
  TStopWhen* stop_ = nullptr;
};

TEST_F(StopConditionsScenario, AConditionSetInTheDialogEndsTheRunWhereItTurnsTrue) {
  EXPECT_EQ(world_->StopConditions(), stop_);
  // The dialog opens on the one condition: its formula shown, the second row dimmed.
  std::string shown;
  bool secondEnabled = true;
  QueueDialogAnswer({Seen("1-opened", [&](HWND dlg) {
                       shown = Text(dlg, kFirstFormula);
                       secondEnabled = IsWindowEnabled(GetDlgItem(dlg, kSecondFormula));
                     }),
                     TypeText(kFirstFormula, "time > 0.495"), FocusItem(kSecondFormula), SelectEntry(kFirstAction, kEndFrameAction),
                     Seen("2-set"), PressButton(IDOK)});
  ASSERT_TRUE(scenario::Perform(s_, world_, kStopDialog));
  EXPECT_EQ(shown, "time > 1.0");
  EXPECT_FALSE(secondEnabled);
  ASSERT_EQ(stop_->ConditionCount(), 1);
  EXPECT_EQ(Formula(0), "time > 0.495");
  EXPECT_EQ(stop_->ConditionAt(0)->fAction, kEndFrameAction);

  // The first floating palette is shown; a run hides it.
  scenario::Perform(s_, world_, 10000);
  ASSERT_NE(gFirstPaletteDialog, nullptr);
  HWND palette = gFirstPaletteDialog->fNative->fHwnd;
  EXPECT_TRUE(IsWindowVisible(palette));

  // Run: the condition turns true at frame 50 (time 0.5) and the run ends there.
  ASSERT_TRUE(scenario::Perform(s_, world_, kRunCommand));
  EXPECT_FALSE(IsWindowVisible(palette));
  EXPECT_EQ(world_->GetLastFrame(), 50);
  EXPECT_EQ(world_->GetCurrentFrame(), 50);
  EXPECT_EQ(world_->CurrentRunCommand(), nullptr);
  s_.WriteArtifact(s_.Grab(world_->fWindow->PlatformWindow()), "StopConditionsScenario.RunEndedAtTheCondition");
}

TEST_F(StopConditionsScenario, AddingAConditionAndCancelLeaveTheRecordsAsTheyWere) {
  const std::vector<uint8_t> before = Written(stop_);
  int rows = 0;
  bool secondEnabled = false;
  QueueDialogAnswer({PressButton(kAddCondition), TypeText(kFirstFormula, "time > 3"), FocusItem(kSecondFormula),
                     SelectEntry(kFirstAction, kRewindAction),
                     Seen("added", [&](HWND dlg) {
                       secondEnabled = IsWindowEnabled(GetDlgItem(dlg, kSecondFormula));
                       rows = stop_->ConditionCount();
                     }),
                     PressButton(IDCANCEL)});
  scenario::Perform(s_, world_, kStopDialog);
  EXPECT_EQ(rows, 2);
  EXPECT_TRUE(secondEnabled);
  EXPECT_EQ(stop_->ConditionCount(), 1);
  EXPECT_EQ(Formula(0), "time > 1.0");
  EXPECT_EQ(stop_->ConditionAt(0)->fAction, kStopAction);
  EXPECT_EQ(Written(stop_), before);
}

}  // namespace
