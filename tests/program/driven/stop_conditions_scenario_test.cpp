// A user sets a world's stop condition through its dialog in the real program: the world's
// command 1056 opens the dialog on the world's stop conditions, a formula and its action are
// typed and chosen, OK keeps them, and a run then ends where the formula turns true, with the
// floating palettes hidden while it runs. Cancel
// gives back the exact records. Each dialog's image is in the artifacts folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/skapp.h"
#include "dialogs/dialog_window.h"
#include "dialogs/native_dialog.h"
#include "platform/dialog.h"
#include "scenario_steps.h"
#include "tests/written_records.h"
#include "world/world_commands.h"

using namespace plat;

namespace {

constexpr FourCharCode C(const char (&s)[5]) { return MakeFourCharCode(s); }
constexpr int kFirstFormula = 11, kFirstAction = 561, kSecondFormula = 15, kSecondAction = 563, kAddCondition = 30;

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
    stop_ = world_->StopConditions();
    ASSERT_NE(stop_, nullptr) << "a new world holds its stop conditions";
    stop_->SetSpecialProperty(C("  Ns"));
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
  bool secondEnabled = true, firstActionEnabled = false;
  QueueDialogAnswer({Seen("1-opened", [&](HWND dlg) {
                       shown = Text(dlg, kFirstFormula);
                       secondEnabled = IsWindowEnabled(GetDlgItem(dlg, kSecondFormula));
                       firstActionEnabled = IsWindowEnabled(GetDlgItem(dlg, kFirstAction));
                     }),
                     TypeText(kFirstFormula, "time > 0.495"), FocusItem(kSecondFormula), SelectEntry(kFirstAction, kEndFrameAction),
                     Seen("2-set"), PressButton(IDOK)});
  ASSERT_TRUE(scenario::Perform(s_, world_, cStopConditions));
  EXPECT_EQ(shown, "time > 1.0");
  EXPECT_FALSE(secondEnabled);
  EXPECT_TRUE(firstActionEnabled) << "a dimmed row leaves the row above it as it is";
  ASSERT_EQ(stop_->ConditionCount(), 1);
  EXPECT_EQ(Formula(0), "time > 0.495");
  EXPECT_EQ(stop_->ConditionAt(0)->fAction, kEndFrameAction);

  // The first floating palette is shown; a run hides it.
  scenario::Perform(s_, world_, cInformationPalette);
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
  scenario::Perform(s_, world_, cStopConditions);
  EXPECT_EQ(rows, 2);
  EXPECT_TRUE(secondEnabled);
  EXPECT_EQ(stop_->ConditionCount(), 1);
  EXPECT_EQ(Formula(0), "time > 1.0");
  EXPECT_EQ(stop_->ConditionAt(0)->fAction, kStopAction);
  EXPECT_EQ(Written(stop_), before);
}

// Six conditions, four rows: the dialog shows them a page at a time and edits every one.
// "Later" shows the fifth and sixth (the rows past them dimmed), a formula and an action set
// there reach the sixth condition, "Earlier" shows the first four again; on a full last page
// "Add condition" shows the new condition's page.
TEST_F(StopConditionsScenario, EveryConditionIsEditedThroughThePagesOfTheDialog) {
  constexpr int kEarlier = 31, kLater = 32, kPageText = 33, kThirdFormula = 19;
  stop_->SetConditionCount(6);
  for (int16_t i = 0; i < 6; ++i) {
    TEquation* e = NewEquation();
    e->SetText(PString("time > " + std::to_string(i + 1)));
    const char code[5] = {'e', char('0' + i), ' ', ' ', 0};
    stop_->SetValueProperty(skOSTypeFromCStr(code), e);
    e->Free();
  }
  struct Page {
    std::string first, second, text;
    bool thirdEnabled, earlier, later, secondAction;
  };
  auto look = [&](Page* page) {
    return [page](HWND dlg) {
      *page = {Text(dlg, kFirstFormula), Text(dlg, kSecondFormula), Text(dlg, kPageText),
               bool(IsWindowEnabled(GetDlgItem(dlg, kThirdFormula))), bool(IsWindowEnabled(GetDlgItem(dlg, kEarlier))),
               bool(IsWindowEnabled(GetDlgItem(dlg, kLater))), bool(IsWindowEnabled(GetDlgItem(dlg, kSecondAction)))};
    };
  };
  Page opened, later, back;
  QueueDialogAnswer({Seen("1-first-page", look(&opened)), PressButton(kLater), Seen("2-last-page", look(&later)),
                     TypeText(kSecondFormula, "time > 0.25"), FocusItem(kFirstFormula),
                     SelectEntry(kSecondAction, kRewindAction), PressButton(kEarlier), Seen("3-back", look(&back)),
                     PressButton(IDOK)});
  ASSERT_TRUE(scenario::Perform(s_, world_, cStopConditions));
  EXPECT_EQ(opened.first, "time > 1");
  EXPECT_EQ(opened.text, "Shown: 1 to 4 of 6");
  EXPECT_TRUE(opened.thirdEnabled);
  EXPECT_FALSE(opened.earlier);
  EXPECT_TRUE(opened.later);
  EXPECT_EQ(later.first, "time > 5");
  EXPECT_EQ(later.second, "time > 6");
  EXPECT_EQ(later.text, "Shown: 5 to 6 of 6");
  EXPECT_FALSE(later.thirdEnabled) << "no seventh condition";
  EXPECT_TRUE(later.secondAction) << "the sixth condition's action";
  EXPECT_TRUE(later.earlier);
  EXPECT_FALSE(later.later);
  EXPECT_EQ(back.first, "time > 1");
  EXPECT_EQ(back.second, "time > 2");
  ASSERT_EQ(stop_->ConditionCount(), 6);
  EXPECT_EQ(Formula(5), "time > 0.25");
  EXPECT_EQ(stop_->ConditionAt(5)->fAction, kRewindAction);
  EXPECT_EQ(Formula(1), "time > 2") << "the second row of the first page is the second condition";
  EXPECT_EQ(stop_->ConditionAt(1)->fAction, kStopAction);

  // Eight conditions fill two pages: a ninth is added and shown on its own page.
  stop_->SetConditionCount(8);
  Page added;
  QueueDialogAnswer({PressButton(kAddCondition), Seen("4-added", look(&added)), PressButton(IDOK)});
  ASSERT_TRUE(scenario::Perform(s_, world_, cStopConditions));
  EXPECT_EQ(stop_->ConditionCount(), 9);
  EXPECT_EQ(added.first, "time > 1.0") << "the new condition's formula";
  EXPECT_EQ(added.text, "Shown: 9 to 9 of 9");
  EXPECT_FALSE(added.later);
}

}  // namespace
