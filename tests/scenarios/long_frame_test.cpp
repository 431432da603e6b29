// A frame that takes long shows the progress window, and its Stop ends the frame: a time step
// of a nanosecond typed into the simulation settings makes every frame ten million steps, so
// the run's first frame goes on past the ten seconds after which "Computing frames" appears;
// its Stop ends that frame and the run, and the program goes on answering.
#include <gtest/gtest.h>

#include "tests/scenarios/user_steps.h"
#include "tests/xsession/expected_failure.h"

namespace {

using namespace xs;

// The simulation settings' template: its closed size and its items' centres, in template units.
const QSize kSettings(232, 84);
const QPointF kMore(33, 73), kCustom(140, 40), kFixedStep(40, 122), kTimeStep(120, 138), kOk(153, 73);
// The progress window's template and its Stop button.
const QSize kProgress(200, 80);
const QPointF kStop(125, 65);

TEST(LongFrame, TheProgressWindowShowsAndItsStopEndsTheFrame) {
  Sk sk;
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);
  DrawRectangle(sk, w, {80, 80}, {160, 120});
  ExpectedToFail("World > Settings... opens no dialog, so no time step that makes a frame long can be set (and a new "
                 "world's bodies make no contacts that could)",
                 [&] {
                   ASSERT_TRUE(ChooseMenu(sk, 'w', "s"));
                   const Window dialog = sk.WaitForWindow("Simulation settings", ms(4000));
                   ASSERT_TRUE(dialog) << "the simulation settings";
                   sk.WaitIdle();
                   auto at = [&](QPointF units) { return DialogPoint(dialog, kSettings, units); };
                   Click(at(kMore));
                   sk.WaitIdle();
                   Click(at(kCustom));
                   Click(at(kFixedStep));
                   Click(at(kTimeStep));
                   Keys("ctrl+a");
                   Type("1e-9");
                   Click(at(kOk));
                   ASSERT_TRUE(sk.WaitForNoWindow("Simulation settings")) << "the step is taken";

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
