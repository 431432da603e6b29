// A user's whole task: a circle drawn with its tool, pinned to the ground off its centre,
// released at an angle, its mass set, a meter of its angle placed, run for 10 s; the period
// read from the recorded frames by interpolated zero crossings is the compound pendulum's
// exact period within 0.1 %. The frames are exported, the world saved with its frames; after
// the program is started again and the world reopened, the run (as 4-byte reals) and the
// meter are there. Run on, a Close chosen from the menus during an engine call waits until
// the call returns and then closes the document.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "dialogs/progress_indicator.h"
#include "platform/msgbox.h"
#include "run/run_history.h"
#include "run/runcmd.h"
#include "run/output.h"
#include "tests/program/driven/scenario_steps.h"
#include "tests/session/program_session.h"
#include "world/constraint_kinds.h"
#include "world/shape_masses.h"
#include "worldview/uiworld.h"
#include "app/app_commands.h"
#include "world/world_commands.h"
#include "run/exportcmd.h"

namespace {

// The complete elliptic integral of the first kind, by the arithmetic-geometric mean.
double EllipticK(double k) {
  double a = 1, b = std::sqrt(1 - k * k);
  for (int i = 0; i < 40; ++i) {
    double m = (a + b) / 2;
    b = std::sqrt(a * b);
    a = m;
  }
  return std::numbers::pi / (2 * a);
}

// The meter's recorded values of one field (its recorded position) in every kept frame.
std::vector<double> Recorded(TUIWorld* world, TOutput* meter, int position) {
  struct Walk {
    std::vector<double> values;
    int position;
  } walk{{}, position};
  world->EachRecorderFrameDo(
      0, world->GetLastFrame(), meter,
      [](int16_t, THistory* history, void* p) {
        auto* w = static_cast<Walk*>(p);
        for (int i = 0; i < w->position; ++i) HistoryNextValue(history);
        w->values.push_back(static_cast<double>(HistoryReadValue(history)));
      },
      &walk);
  return walk.values;
}

// The period from the times at which the angle crosses zero going up, interpolated between
// frames: the mean spacing of the first and last of them.
double PeriodFromCrossings(const std::vector<double>& time, const std::vector<double>& angle, int* count) {
  std::vector<double> up;
  for (size_t i = 1; i < angle.size(); ++i)
    if (angle[i - 1] < 0 && angle[i] >= 0)
      up.push_back(time[i - 1] + (time[i] - time[i - 1]) * (-angle[i - 1]) / (angle[i] - angle[i - 1]));
  *count = static_cast<int>(up.size());
  return up.size() < 2 ? 0 : (up.back() - up.front()) / static_cast<double>(up.size() - 1);
}

// The run machinery's clock during the last run: three ticks a reading. The first reading
// inside an engine call past frame 1000 opens the menus and chooses Close, as the user does.
struct CloseDuringRun {
  static CloseDuringRun script;
  static inline int32_t now = 0;
  static int32_t Ticks() {
    now += 3;
    script.Step();
    return now;
  }
  bool Open() const {
    if (!session) return false;
    for (TSKDoc* d : session->Documents())
      if (d == document) return true;
    return false;
  }
  void Step() {
    if (!Open()) {  // closed: its world is gone
      if (chosenAt != 0 && gCurrRunCmd) closedDuringCall = true;
      return;
    }
    if (!world->InEngineCall()) return;
    if (chosenAt == 0 && world->GetCurrentFrame() >= 1005) {
      chosenAt = world->GetCurrentFrame();
      session->ChooseCommand(cClose);
    } else if (chosenAt != 0) {
      ++callbacksAfterChoice;
    }
  }
  session::ProgramSession* session = nullptr;
  TUIWorld* world = nullptr;
  TSKDoc* document = nullptr;
  int16_t chosenAt = 0;
  int callbacksAfterChoice = 0;
  bool closedDuringCall = false;
};
CloseDuringRun CloseDuringRun::script;

TEST(Scenario, APendulumSwingsAtItsExactPeriodAndIsKeptWithItsRun) {
  QTemporaryDir folder;
  const std::string document = folder.filePath("pendulum.sk").toStdString();
  const std::string exported = folder.filePath("pendulum.txt").toStdString();
  const std::string name = "Scenario." + std::string(testing::UnitTest::GetInstance()->current_test_info()->name());
  // g is a 4-byte real exactly, so that the saved world reads back to the same field: a
  // field of 9.81 comes back as 9.8100004 and rewrites its formula.
  const double kG = 9.8125, d = 0.3, theta0 = 0.6, mass = 2.5;
  const double pivotX = 3, pivotY = -1.5;
  std::vector<double> angles;
  scenario::RegisterInstrumentsUntilStartUpDoes();
  {
    session::ProgramSession s;
    TUIWorld* world = scenario::StartingWorld(s);
    ASSERT_NE(world, nullptr);

    // The bob: a circle drawn with the circle tool, then its mass, place and angle set as its
    // dialog's fields set them; released at theta0 from below the pivot.
    TOval* bob = scenario::DrawCircle(s, world, {300, 150}, {330, 150});
    ASSERT_NE(bob, nullptr);
    scenario::SetValueProperty(s, world, 10410, bob, "m___", mass);
    scenario::SetValueProperty(s, world, 10410, bob, "pM_x", pivotX + d * std::sin(theta0));
    scenario::SetValueProperty(s, world, 10410, bob, "pM_y", pivotY - d * std::cos(theta0));
    scenario::SetValueProperty(s, world, 10410, bob, "pM_ ", theta0);
    EXPECT_NEAR(static_cast<double>(bob->GetMass()), mass, 1e-12);
    // The pin: a point of the bob at the pivot and a ground point there, joined and active
    // (the pin tool has no prototype yet).
    TLink* ground = scenario::Ground(world);
    TPoint* onBob = world_builder::Dot(world, 910, bob, pivotX, pivotY);
    TPoint* onGround = world_builder::Dot(world, 911, static_cast<TMass*>(ground), pivotX, pivotY);
    world_builder::Between<TPin>(world, 912, onBob, onGround);
    scenario::AddGravity(world, kG);
    scenario::FixTimeStep(world, 0.01L);

    // A meter of its angle, from the Measure command of the selected bob.
    world->DeselectAll();
    world->SetSelected(bob, 1, 1);
    ASSERT_TRUE(scenario::Perform(s, world, 5003));
    ASSERT_EQ(ListGetSize(world->fMeters), 1);
    auto* meter = static_cast<TOutput*>(ListAt(1, world->fMeters));
    s.WriteArtifact(s.Grab(world->fWindow->PlatformWindow()), name + "-1-built");

    // 10 s of frames, by a run command of the world's document.
    TRunCmd* probe = world->NewRunCommand(kRunCommand, 0, 1, 0);
    EXPECT_EQ(probe->fDocument, s.Documents()[0]);
    probe->Free();
    scenario::RunToFrame(s, world, 1000);
    ASSERT_EQ(world->GetLastFrame(), 1000);
    s.WriteArtifact(s.Grab(world->fWindow->PlatformWindow()), name + "-2-run");
    std::vector<double> time = Recorded(world, meter, 0);
    angles = Recorded(world, meter, 1);
    ASSERT_EQ(angles.size(), 1001u);
    EXPECT_NEAR(angles[0], theta0, 1e-9);
    EXPECT_NEAR(time[1000], 10.0, 1e-9);

    const double m = static_cast<double>(bob->GetMass());
    const double pivotMoment = static_cast<double>(bob->GetMoment()) + m * d * d;
    const double exact = 4 * std::sqrt(pivotMoment / (m * kG * d)) * EllipticK(std::sin(theta0 / 2));
    int crossings = 0;
    const double period = PeriodFromCrossings(time, angles, &crossings);
    EXPECT_GE(crossings, 4);
    EXPECT_NEAR(period, exact, 0.001 * exact) << "measured " << period << " s, exact " << exact << " s";

    // Export the run, then save the world with its recorded frames.
    s.AnswerFileDialog(exported, {{1000, "0"}, {1010, "1000"}, {1001, "1"}, {1002, "0"}});
    ASSERT_TRUE(scenario::Perform(s, world, kExportDataCommand));
    QFile text(QString::fromStdString(exported));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = text.readAll().split('\n');
    EXPECT_EQ(lines.size(), 1001 + 1) << "one line a frame, each ended";
    s.AnswerAlerts(2);
    s.AnswerFileDialog(document, {{1002, "1"}});
    s.ChooseCommand(cSaveAs);
    s.WaitForIdle();
    for (const std::string& alert : s.AlertTexts()) ADD_FAILURE() << alert;
    ASSERT_EQ(std::string(s.Documents()[0]->fFileName.view()), document);
    s.ChooseCommand(cQuit);  // quit
    s.WaitForIdle();
  }

  // The program again; the saved world opened from its file.
  session::ProgramSession again;
  scenario::RegisterInstrumentsUntilStartUpDoes();
  again.AnswerAlerts(2);
  again.AnswerFileDialogs({document});
  again.ChooseCommand(cOpen);
  again.WaitForIdle();
  for (const std::string& alert : again.AlertTexts()) ADD_FAILURE() << alert;
  ASSERT_EQ(again.Documents().size(), 2u);
  TUIWorld* world = again.Documents()[1]->fSKWorld;
  ASSERT_EQ(world->GetLastFrame(), 1000) << "the run came back";
  ASSERT_EQ(ListGetSize(world->fMeters), 1) << "the meter came back";
  auto* meter = static_cast<TOutput*>(ListAt(1, world->fMeters));
  std::vector<double> back = Recorded(world, meter, 1);
  ASSERT_EQ(back.size(), angles.size());
  for (size_t k = 0; k < back.size(); k += 50)
    EXPECT_EQ(back[k], static_cast<double>(static_cast<float>(angles[k]))) << "frame " << k << " as a 4-byte real";
  scenario::BringWorldWindowIntoView(again, world);
  again.WriteArtifact(again.Grab(world->fWindow->PlatformWindow()), name + "-3-reopened");

  // It runs on; while a frame is being computed the user opens a menu and chooses Close. The
  // close waits until the engine call has returned (the world is never freed under it), then
  // stops the run and closes the document.
  CloseDuringRun::script = CloseDuringRun{&again, world, again.Documents()[1]};
  SetRunTickSource(CloseDuringRun::Ticks);
  again.AnswerMessageBoxes({plat::IDNO});  // "Save changes?": No
  world->DeselectAll();
  TRunCmd* run = world->NewRunCommand(kRunCommand, 2000, 0, 1);
  ASSERT_NE(run, nullptr) << "a reopened world runs";
  gApplication->PostCommand(run);
  again.WaitForIdle();
  SetRunTickSource(nullptr);
  const CloseDuringRun& seen = CloseDuringRun::script;
  EXPECT_GT(seen.chosenAt, 1000) << "Close was chosen during an engine call of the run";
  EXPECT_GT(seen.callbacksAfterChoice, 0) << "the engine call went on after the choice";
  EXPECT_FALSE(seen.closedDuringCall);
  EXPECT_EQ(again.Documents().size(), 1u) << "the document closed after the frame returned";
  for (const std::string& alert : again.AlertTexts()) ADD_FAILURE() << alert;
}

}  // namespace
