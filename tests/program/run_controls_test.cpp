// The ways a running world is stopped in the real program, each used while the run computes
// its frames: the tool strip's Stop button, the frame indicator's Stop button, Ctrl+. and a
// Stop action button. Each stops the run at once, and none starts a second run afterwards.
#include <gtest/gtest.h>

#include <functional>

#include "platform/window.h"
#include "run/actionbutton.h"
#include "run/runcmd.h"
#include "run_clock.h"
#include "tests/session/program_session.h"
#include "toolbox/text.h"
#include "worldview/frameindic.h"
#include "worldview/mainview.h"
#include "worldview/toolstrip.h"
#include "worldview/uiworld.h"

namespace {

struct RunControls : ::testing::Test {
  session::ProgramSession s;
  TUIWorld* world = nullptr;

  void SetUp() override {
    ASSERT_EQ(s.Documents().size(), 1u);
    world = s.Documents()[0]->fSKWorld;
    world->fWindow->Locate(0, 0, true);
    world->fWindow->Show(true, true);
    s.WaitForIdle();
  }
  // Runs the world (at most 2000 frames) and gives the input at frame 20; answers the last
  // frame the world reached once everything the input set off is done.
  int16_t RunAndStopWith(const std::function<void()>& input) {
    RunClock script{world, {{20, input}}};
    script.Start();
    s.ChooseCommand(kRunCommand | kTwinBit);
    s.WaitForIdle();
    script.End();
    EXPECT_EQ(script.given.size(), 1u) << "the input came while the world ran";
    EXPECT_EQ(ListGetSize(world->fRunCommands), 0) << "no run is left, and none was started again";
    EXPECT_EQ(world->fRunState, 0);
    return world->GetLastFrame();
  }
};

TEST_F(RunControls, EveryStopOfTheWindowStopsTheRunAtOnceAndStartsNoOther) {
  auto* strip = static_cast<TPaletteFrame*>(world->fToolStrip);
  auto* indicator = static_cast<TFrameIndic*>(world->fFrameIndicator);
  ASSERT_NE(strip, nullptr);
  ASSERT_NE(indicator, nullptr);
  const struct {
    const char* name;
    std::function<void()> input;
  } stops[] = {
      {"the tool strip's Stop", [&] { s.Click(s.ScreenPoint(strip->ButtonShowing(kStopCommand), {14, 10})); }},
      {"the frame indicator's Stop", [&] { s.Click(s.ScreenPoint(indicator, {indicator->Layout().button + 4, 6})); }},
      {"Ctrl+.",
       [&] {
         // Control is let go before the program reads the key: the key still counts with it.
         plat::NoteKeyEvent(plat::VK_CONTROL, true);
         s.Key(Qt::Key_Period, Qt::ControlModifier, ".");
         plat::NoteKeyEvent(plat::VK_CONTROL, false);
       }},
  };
  for (const auto& stop : stops) {
    world->ResetRecording(1);
    s.WaitForIdle();
    const int16_t last = RunAndStopWith(stop.input);
    EXPECT_LT(last, 40) << stop.name;
    EXPECT_GE(last, 20) << stop.name;
    EXPECT_EQ(strip->ButtonShowing(kRunCommand), strip->Buttons().front()) << stop.name << ": the strip shows Run again";
  }
}

TEST_F(RunControls, AStopActionButtonStopsTheRun) {
  TActionButton* button = NewActionButton();
  button->Initialize();
  button->SetID(300);
  button->fShow = 1;
  button->SetActionKind(kActionStop);
  TLink::LinkAdd(world, button);
  button->FitSize();
  button->fPosition = MakeSKPoint(200, 100);
  s.WaitForIdle();
  TMainWorldView* view = world->fMainView;
  view->ResetCursorRegions();
  const SKRect face = button->GetFaceRect();
  const plat::POINT at = s.ScreenPoint(view, {(face.left + face.right) / 2, (face.top + face.bottom) / 2});
  s.MoveTo(at);
  s.WaitForIdle();
  const int16_t last = RunAndStopWith([&] { s.Click(at); });
  EXPECT_LT(last, 40);
}

}  // namespace
