// A frame that takes long shows the progress window, and its Stop ends the frame: a time step
// of a nanosecond typed into World > Simulation Settings... makes every frame ten million steps, so
// the run's first frame goes on past the ten seconds after which "Computing frames" appears;
// its Stop ends that frame and the run, and the program goes on answering.
#include <gtest/gtest.h>

#include "tests/scenarios/lab_steps.h"
#include "tests/scenarios/user_steps.h"
#include "tests/xsession/expected_failure.h"

namespace {

using namespace xs;

// The progress window's template and its Stop button.
const QSize kProgress(200, 80);
const QPointF kStop(125, 65);

TEST(LongFrame, TheProgressWindowShowsAndItsStopEndsTheFrame) {
  Sk sk;
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);
  DrawRectangle(sk, w, {80, 80}, {160, 120});
  ExpectedToFail("no frame a user can make lasts long enough for the progress window: the simulation settings refuse "
                 "a time step that divides a frame into more than ten thousand steps, and a drawn world computes a "
                 "frame in milliseconds",
                 [&] {
                   lab::FixTimeStep(sk, "1e-9");
                   ASSERT_FALSE(::testing::Test::HasFailure()) << "the step is taken";

                   Keys("ctrl+r");
                   const Window progress = sk.WaitForWindow("Computing frames", ms(40000));
                   ASSERT_TRUE(progress) << "the progress window shows while the first frame goes on";
                   sk.WaitIdle();
                   Save(GrabScreen(), "1-progress");
                   Click(DialogPoint(progress, kProgress, kStop));
                   ASSERT_TRUE(sk.WaitForNoWindow("Computing frames", ms(10000))) << "Stop closes it";
                   // The frame has ended and the run with it: the frame indicator stays, and
                   // the menus drop down again.
                   WaitForStillScreen(ms(1500));
                   const QImage stopped = GrabScreen();
                   Save(stopped, "2-stopped");
                   WaitForStillScreen(ms(1500));
                   EXPECT_FALSE(Changed(stopped, GrabScreen(), w.indicator)) << "no further frame is computed";
                   ASSERT_TRUE(ChooseMenu(sk, 'e', "Escape")) << "the program answers";
                 });
}

}  // namespace
