// The progress indicator in the running program: claimed by one job at a time, run mode with
// a bar that restarts per counter value and never moves back within one, counted mode with
// its total, and the totals and fractions that must not divide or convert undefined.
#include <gtest/gtest.h>

#include <limits>

#include "dialogs/progress_indicator.h"
#include "platform/dialog.h"
#include "tests/session/program_session.h"
#include "world/world_commands.h"

using namespace plat;

namespace {

struct Job : TProgressOwner {
  void StopRequest() override { ++stops; }
  void GetProgressTitle(PString& title) override { title = PString("Running"); }
  int stops = 0;
};

std::string Item(int id) {
  char t[64] = "";
  GetDlgItemText(gProgressIndicator->fDialog, id, t, sizeof t);
  return t;
}

TEST(Progress, RunModeRestartsPerCounterAndNeverMovesBack) {
  session::ProgramSession s;
  ASSERT_NE(gProgressIndicator, nullptr);
  // The dialog window of description 3002, its dialog made with it and hidden until claimed.
  EXPECT_NE(dynamic_cast<TDialogWindow*>(gProgressIndicator), nullptr);
  ASSERT_NE(gProgressIndicator->fDialog, nullptr);
  EXPECT_FALSE(IsWindowVisible(gProgressIndicator->fDialog));
  EXPECT_NE(GetDlgItem(gProgressIndicator->fDialog, 117), nullptr) << "its Stop button";
  Job a, b;
  ASSERT_TRUE(gProgressIndicator->Begin(&a));
  EXPECT_FALSE(gProgressIndicator->Begin(&b)) << "a second job is refused";
  EXPECT_TRUE(gProgressIndicator->Begin(&a)) << "the holder is answered at once";
  ASSERT_NE(gProgressIndicator->fDialog, nullptr);
  struct Step {
    int32_t counter;
    Extended fraction;
    const char* bar;
    const char* counterText;
  } steps[] = {{1, 0.5L, "50", "1"}, {1, 0.25L, "50", "1"}, {1, 0.75L, "75", "1"},
               {2, 0.1L, "10", "2"}, {2, std::numeric_limits<Extended>::quiet_NaN(), "10", "2"},
               {2, 1e30L, "100", "2"}, {-1, 0.0L, "0", ""}};
  for (const Step& st : steps) {
    gProgressIndicator->Update(&a, st.counter, st.fraction);
    EXPECT_EQ(Item(114), st.bar) << st.counter << " " << double(st.fraction);
    EXPECT_EQ(Item(108), st.counterText);
  }
  gProgressIndicator->Update(&b, 3, 0.9L);
  EXPECT_EQ(Item(114), "0") << "only the holder reports";
  s.WriteArtifact(s.Grab(gProgressIndicator->fDialog));
  EXPECT_EQ(gProgressIndicator->CloseFor(&a), nullptr);
  EXPECT_EQ(a.fProgressTimeout, 0x0FFFFFFF);
  EXPECT_TRUE(gProgressIndicator->Begin(&b)) << "free again, its dialog made anew";
  gProgressIndicator->DoMenuCommand(kStopCommand);
  EXPECT_EQ(b.stops, 1);
  EXPECT_EQ(gProgressIndicator->fOwner, nullptr);
}

TEST(Progress, CountedModeTakesTheLargerOfItsTotalAndAHundred) {
  session::ProgramSession s;
  struct Case {
    int32_t total, count;
    int32_t maximum;
    const char* bar;
  } cases[] = {{40, 20, 100, "50"}, {500, 250, 500, "50"}, {0, 7, 100, "0"}};
  for (const Case& c : cases) {
    Job job;
    ASSERT_TRUE(gProgressIndicator->BeginCounted(&job, 0, c.total, true));
    EXPECT_EQ(gProgressIndicator->fMaximum, c.maximum) << c.total;
    gProgressIndicator->UpdateCounted(&job, c.total, 3, c.count);
    EXPECT_EQ(Item(114), c.bar) << c.total;
    EXPECT_EQ(Item(109), "3");
    EXPECT_EQ(Item(107), std::to_string(c.total));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(gProgressIndicator->fDialog, 118))) << "no Close in counted mode";
    // Its Close button ends the claim as the user's close does.
    gProgressIndicator->CloseFor(&job);
    EXPECT_EQ(gProgressIndicator->fOwner, nullptr);
  }
}

}  // namespace
