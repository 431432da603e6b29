// A user sets a world's stop conditions through World > Stop Conditions...: a condition added,
// its formula typed and its action chosen, OK keeps them, and a run then ends by itself where
// the formula turns true (the export proposes the frames up to there, none later). Cancel gives back the
// conditions as they were (the world saved before and after holds the same bytes), and six
// conditions are shown and edited a page of four at a time.
#include <gtest/gtest.h>

#include "tests/scenarios/lab_steps.h"

namespace {

using namespace xs;
using namespace lab;

constexpr int kStopTheRun = 0, kGoBackToFrameZero = 2;

struct StopConditions : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(sk.Started());
    w = WaitForWorldWindow(sk);
    ASSERT_TRUE(w);
    // A ball of 1 m at (1.5, -1.5) m with a meter of its position, so that its frames export.
    DrawCircle(sk, w, {100, 100}, {200, 200});
    ASSERT_TRUE(ChooseMenuAndPlace(sk, w, 'm', "p", w.At(250, 10)));
  }

  // World > Stop Conditions...: the dialog, or a failure.
  Dialog Open() {
    EXPECT_TRUE(ChooseMenu(sk, 'w', "o")) << "World > Stop Conditions...";
    return WaitForDialog(sk, "Stop conditions", 300, 136, ms(3000));
  }
  // The formula of the dialog's row.
  static std::string Formula(const Dialog& d, int row) { return d.Read(34, kStopRowTop[row]); }
  static void Button(const Dialog& d, int x, int width) { Click(d.Item(x, 114, 14, width / 2)); }
  void ChooseAction(const Dialog& d, int row, int action) { ChooseStopAction(sk, d, row, action); }

  Sk sk;
  WorldWindow w;
};

TEST_F(StopConditions, AConditionSetInTheDialogEndsTheRunWhereItTurnsTrue) {
  FixTimeStep(sk, "0.01");
  {
    Dialog d = Open();
    ASSERT_TRUE(d) << "the Stop conditions dialog";
    Save(GrabScreen(), "1-opened");
    // A new world has no condition: Add condition makes one, shown in the first row.
    Button(d, 8, 70);
    sk.WaitIdle();
    EXPECT_EQ(Formula(d, 0), "time > 1.0") << "a new condition's formula";
    d.Fill(34, kStopRowTop[0], "time > 0.35");
    ChooseAction(d, 0, kStopTheRun);
    Save(GrabScreen(), "2-set");
    Button(d, 200, 42);  // OK
    ASSERT_TRUE(sk.WaitForNoWindow("Stop conditions"));

    // Reopened, the dialog shows the condition kept.
    d = Open();
    ASSERT_TRUE(d);
    EXPECT_EQ(Formula(d, 0), "time > 0.35");
    Button(d, 250, 42);  // Cancel
    ASSERT_TRUE(sk.WaitForNoWindow("Stop conditions"));

    // Run, and nothing else: the run stops by itself on the first frame past 0.35 s, frame 36,
    // and stays there.
    ASSERT_TRUE(RunUntilItEnds(sk, w, ms(15000)));
    Save(GrabScreen(), "3-ended");
    // The export proposes the recorded frames: 0 to 36, no later frame.
    ASSERT_TRUE(ChooseMenu(sk, 'f', "e"));
    Window exportDialog = sk.WaitForWindow("Export Meter Data");
    ASSERT_TRUE(exportDialog);
    sk.WaitForActive("Export Meter Data");
    sk.WaitIdle();
    Click(LastFrameField(exportDialog));
    EXPECT_EQ(FocusedFieldText(), "36") << "the last recorded frame";
    Keys("Escape");
    sk.WaitForNoWindow("Export Meter Data");
  }
}

TEST_F(StopConditions, AddingAConditionAndCancelLeaveTheConditionsAsTheyWere) {
  const std::string folder = FreshFolder("documents");
  {
    Dialog d = Open();
    ASSERT_TRUE(d) << "the Stop conditions dialog";
    Button(d, 8, 70);  // Add condition
    sk.WaitIdle();
    Button(d, 200, 42);  // OK
    ASSERT_TRUE(sk.WaitForNoWindow("Stop conditions"));
    ASSERT_TRUE(SaveAs(sk, folder + "/before.sk"));

    d = Open();
    ASSERT_TRUE(d);
    Button(d, 8, 70);  // Add condition: the second row
    sk.WaitIdle();
    d.Fill(34, kStopRowTop[1], "time > 3");
    ChooseAction(d, 1, kGoBackToFrameZero);
    EXPECT_EQ(Formula(d, 1), "time > 3");
    Save(GrabScreen(), "added");
    Button(d, 250, 42);  // Cancel
    ASSERT_TRUE(sk.WaitForNoWindow("Stop conditions"));

    d = Open();
    ASSERT_TRUE(d);
    EXPECT_EQ(Formula(d, 0), "time > 1.0");
    Button(d, 250, 42);
    ASSERT_TRUE(sk.WaitForNoWindow("Stop conditions"));
    ASSERT_TRUE(SaveAs(sk, folder + "/after.sk"));
    EXPECT_EQ(FileBytes(folder + "/after.sk"), FileBytes(folder + "/before.sk")) << "Cancel gave back the conditions";
  }
}

// Six conditions, four rows: "Later" shows the fifth and sixth, a formula typed there reaches
// the sixth condition, "Earlier" shows the first four again.
TEST_F(StopConditions, EveryConditionIsEditedThroughThePagesOfTheDialog) {
  {
    Dialog d = Open();
    ASSERT_TRUE(d) << "the Stop conditions dialog";
    // Each new condition shows in its page's next row.
    for (int i = 0; i < 6; ++i) {
      Button(d, 8, 70);
      sk.WaitIdle();
      d.Fill(34, kStopRowTop[i % 4], "time > " + std::to_string(i + 1));
    }
    Button(d, 200, 42);
    ASSERT_TRUE(sk.WaitForNoWindow("Stop conditions"));

    d = Open();
    ASSERT_TRUE(d);
    EXPECT_EQ(Formula(d, 0), "time > 1");
    EXPECT_EQ(Formula(d, 3), "time > 4");
    Button(d, 132, 46);  // Later
    sk.WaitIdle();
    Save(GrabScreen(), "1-last-page");
    EXPECT_EQ(Formula(d, 0), "time > 5");
    EXPECT_EQ(Formula(d, 1), "time > 6");
    d.Fill(34, kStopRowTop[1], "time > 0.25");
    ChooseAction(d, 1, kGoBackToFrameZero);
    Button(d, 82, 46);  // Earlier
    sk.WaitIdle();
    EXPECT_EQ(Formula(d, 0), "time > 1");
    EXPECT_EQ(Formula(d, 1), "time > 2") << "the second row of the first page is the second condition";
    Button(d, 200, 42);
    ASSERT_TRUE(sk.WaitForNoWindow("Stop conditions"));

    d = Open();
    ASSERT_TRUE(d);
    Button(d, 132, 46);  // Later
    sk.WaitIdle();
    EXPECT_EQ(Formula(d, 1), "time > 0.25") << "the sixth condition kept its formula";
    Button(d, 250, 42);
    ASSERT_TRUE(sk.WaitForNoWindow("Stop conditions"));
  }
}

}  // namespace
