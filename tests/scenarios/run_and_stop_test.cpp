// Running a world and stopping it in each of the ways the program offers: Run > Stop, the
// Ctrl+. key, the tool strip's first button (Stop while running), the frame indicator's
// run/stop button and a Stop action button placed from Object > Gadget Kind... (the run
// started from the Run menu, and with Ctrl+R for Ctrl+.). A stopped run shows the same frame a second later; stepping back and
// forward from the Run menu moves the shown frame one each way.
#include <gtest/gtest.h>

#include <thread>

#include "tests/scenarios/lab_steps.h"

namespace {

using namespace xs;

// Where the Stop button goes, in the main view, and a point on its face.
constexpr QPoint kStopButton(300, 20), kOnStopButton(310, 26);

// Object > Gadget Kind..., "Stop" (the list's second entry) and OK; the button follows the mouse
// until a click puts it at kStopButton.
void PlaceStopButton(const Sk& sk, const WorldWindow& w) {
  const QPoint at = w.At(kStopButton.x(), kStopButton.y());
  MoveTo(at);
  const QImage before = GrabScreen();
  ASSERT_TRUE(ChooseMenu(sk, 'o', "g"));
  lab::Dialog d = lab::WaitForDialog(sk, "Gadget Kind", 180, 156);
  ASSERT_TRUE(d);
  Click(d.Item(8, 18, 10));
  Keys("Home");
  Keys("Down");
  Keys("Return");
  ASSERT_TRUE(sk.WaitForNoWindow("Gadget Kind"));
  ASSERT_TRUE(WaitUntil([&] { return Changed(before, GrabScreen(), w.view); }, "the button at the mouse"));
  Click(at);
  sk.WaitIdle();
}

// What the frame indicator shows: its number box and the buttons round it.
QImage Indicator(const WorldWindow& w) { return Grab(w.indicator.adjusted(-40, 0, 40, 0)); }

bool Advancing(const WorldWindow& w, ms bound) {
  const QImage first = Indicator(w);
  for (auto end = Clock::now() + bound; Clock::now() < end;) {
    std::this_thread::sleep_for(ms(50));
    if (Indicator(w) != first) return true;
  }
  return false;
}

// The shown frame holds for a second: read twice, a second apart, the indicator is the same.
bool Stopped(const Sk& sk, const WorldWindow& w) {
  std::this_thread::sleep_for(ms(400));
  sk.WaitIdle(ms(3000));
  const QImage first = Indicator(w);
  std::this_thread::sleep_for(ms(1000));
  return Indicator(w) == first;
}

struct StopWay {
  const char* name;
  std::function<void(const Sk&, const WorldWindow&)> stop;
  const char* expectedFailure;  // null: it works
  // How the run is started: Run > Run, or the Ctrl+R key.
  bool startWithKey = false;
  // What the stop needs in the world before the run.
  std::function<void(const Sk&, const WorldWindow&)> prepare = nullptr;
};

void PrintTo(const StopWay& way, std::ostream* os) { *os << way.name; }

class RunAndStop : public ::testing::TestWithParam<StopWay> {};

TEST_P(RunAndStop, TheRunStopsAndStaysStopped) {
  Sk sk;
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);
  DrawRectangle(sk, w, {80, 60}, {180, 110});
  if (GetParam().prepare) {
    GetParam().prepare(sk, w);
    if (HasFatalFailure()) return;
  }

  if (GetParam().startWithKey) Keys("ctrl+r");
  else ASSERT_TRUE(ChooseMenu(sk, 'r', "r"));
  ASSERT_TRUE(Advancing(w, ms(10000))) << "the run shows its frames";
  Save(GrabScreen(), "1-running");
  auto stopAndCheck = [&] {
    GetParam().stop(sk, w);
    EXPECT_TRUE(Stopped(sk, w)) << "the run stops " << GetParam().name;
  };
  if (GetParam().expectedFailure) {
    ExpectedToFail(GetParam().expectedFailure, stopAndCheck);
    return;
  }
  stopAndCheck();
  Save(GrabScreen(), "2-stopped");

  // A step back shows another frame, a step forward the one it left.
  const QImage at = Indicator(w);
  ASSERT_TRUE(ChooseMenu(sk, 'r', "b"));
  sk.WaitIdle();
  EXPECT_NE(Indicator(w), at) << "Step Back shows the frame before";
  ASSERT_TRUE(ChooseMenu(sk, 'r', "f"));
  sk.WaitIdle();
  EXPECT_EQ(Indicator(w), at) << "Step Forward shows the frame it was at";
}

INSTANTIATE_TEST_SUITE_P(
    EveryWay, RunAndStop,
    ::testing::Values(
        StopWay{"from the Run menu", [](const Sk& sk, const WorldWindow&) { ChooseMenu(sk, 'r', "s"); }, nullptr},
        StopWay{"with Ctrl+.", [](const Sk&, const WorldWindow&) { Keys("ctrl+period"); }, nullptr, true},
        StopWay{"with the tool strip's button", [](const Sk&, const WorldWindow& w) { Click(w.Tool(strip::kRun)); },
                nullptr},
        StopWay{"with the frame indicator's button", [](const Sk&, const WorldWindow& w) { Click(w.RunStop()); },
                nullptr},
        StopWay{"with a Stop action button",
                [](const Sk&, const WorldWindow& w) { Click(w.At(kOnStopButton.x(), kOnStopButton.y())); }, nullptr,
                false, PlaceStopButton}),
    [](const ::testing::TestParamInfo<StopWay>& info) {
      std::string name;
      for (const char* c = info.param.name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      return name;
    });

}  // namespace
