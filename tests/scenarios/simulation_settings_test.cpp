// The simulation settings as a user reaches them from the World menu: the 'more' part shows
// the custom settings with the engine's step limit and the two report switches of the
// constraint solver; a step limit typed in and the switches turned over are kept with OK and
// shown again when the dialog opens once more.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/scenarios/user_steps.h"

namespace {

using namespace xs;

// The dialog's template: its closed size and its items' centres, in template units.
const QSize kClosed(232, 84);
const QPointF kMore(33, 73), kCustom(140, 40), kFixedStep(40, 122), kStepLimit(120, 232), kReportRedundant(14, 250),
    kReportInconsistent(126, 250), kOk(153, 73);

TEST(SimulationSettings, TheStepLimitAndTheReportSwitchesAreShownAndKept) {
  Sk sk;
  ASSERT_TRUE(sk.Started());
  ASSERT_TRUE(WaitForWorldWindow(sk));
  {
    ASSERT_TRUE(ChooseMenu(sk, 'w', "l")) << "World > Simulation Settings...";
    Window dialog = sk.WaitForWindow("Simulation settings", ms(4000));
    ASSERT_TRUE(dialog) << "the simulation settings";
    sk.WaitIdle();
    // The 'more' part grows the dialog downwards; the template's units keep their size.
    const Window closed = dialog;
    // The client area spans the template, inside three pixels of frame on every side.
    const double sx = (closed.rect.width() - 6) / double(kClosed.width()), sy = (closed.rect.height() - 6) / double(kClosed.height());
    auto at = [&](QPointF units) {
      return closed.rect.topLeft() + QPoint(3 + int(std::lround(units.x() * sx)), 3 + int(std::lround(units.y() * sy)));
    };
    Click(at(kMore));
    sk.WaitIdle();
    Save(GrabScreen(), "1-more");
    Click(at(kCustom));
    Click(at(kFixedStep));
    const QImage before = GrabScreen();
    Click(at(kStepLimit));
    Keys("ctrl+a");
    Type("0.002");
    Click(at(kReportRedundant));
    Click(at(kReportInconsistent));
    sk.WaitIdle();
    const QImage switched = GrabScreen();
    EXPECT_TRUE(Changed(before, switched, QRect(at(kReportRedundant) - QPoint(8, 8), at(kReportInconsistent) + QPoint(8, 8))))
        << "the switches turn over";
    Save(switched, "2-set");
    Click(at(kOk));
    ASSERT_TRUE(sk.WaitForNoWindow("Simulation settings"));

    // Opened again, the dialog shows what was kept.
    ASSERT_TRUE(ChooseMenu(sk, 'w', "l"));
    ASSERT_TRUE(sk.WaitForWindow("Simulation settings", ms(4000)));
    sk.WaitIdle();
    Click(at(kMore));
    sk.WaitIdle();
    Click(at(kStepLimit));
    const std::string limit = FocusedFieldText();
    EXPECT_NEAR(std::stod(limit.empty() ? "0" : limit), 0.002, 1e-9) << limit;
    EXPECT_FALSE(Changed(switched, GrabScreen(), QRect(at(kReportRedundant) - QPoint(8, 8), at(kReportInconsistent) + QPoint(8, 8))))
        << "the switches as they were set";
    Keys("Escape");
    EXPECT_TRUE(sk.WaitForNoWindow("Simulation settings"));
  }
}

}  // namespace
