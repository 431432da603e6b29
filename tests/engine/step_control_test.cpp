// The step control's verdict table, the error-controlled acceptance and the status filter.
#include "engine/integration_group.h"
#include "engine/integrator.h"
#include "engine/world_state.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace eng;

namespace {

// One row of the table: state and verdict go in, and the rest is what step_control must return and
// leave in the group. An accepted step keeps its length of 1; a refused one ends at the impact.
struct verdict_case {
  int16_t state;
  int32_t verdict;
  bool accepted;
  int16_t next_state;
  long double next_step;  // with h = 1, clock 0 and the impact at 0.5
};

// Verdicts 2 and 3 refuse the step, the others accept it. Verdict 1 also clears the state to 0, 3
// sets it to 2, and 2 raises 0 to 1 but leaves a 2 standing.
TEST(StepControl, FollowsItsTable) {
  const verdict_case cases[] = {
      {0, 0, true, 0, 1},     {0, 1, true, 0, 1},     {0, 2, false, 1, 0.5L}, {0, 3, false, 2, 0.5L},
      {1, 0, true, 1, 1},     {1, 1, true, 0, 1},     {1, 2, false, 1, 0.5L}, {1, 3, false, 2, 0.5L},
      {2, 0, true, 2, 1},     {2, 1, true, 0, 1},     {2, 2, false, 2, 0.5L}, {2, 3, false, 2, 0.5L},
      {1, 4, true, 1, 1},
  };
  for (const verdict_case& c : cases) {
    integration_group g;
    g.initialize(204);
    g.step = 1;
    g.step_state = c.state;
    EXPECT_EQ(step_control(g, c.verdict, 0.5L), c.accepted) << c.state << " " << c.verdict;
    EXPECT_EQ(g.step_state, c.next_state) << c.state << " " << c.verdict;
    EXPECT_EQ(g.step, c.next_step) << c.state << " " << c.verdict;
  }
}

TEST(StepControl, AnImpactCutsTheStepBetweenATenthAndEightTenths) {
  const long double impacts[][2] = {{0.05L, 0.1L}, {0.5L, 0.5L}, {0.95L, 0.8L}, {-1, 0.1L}};
  for (const auto& c : impacts) {
    integration_group g;
    g.initialize(204);
    // Impact times are absolute: with the clock at 2, an impact at 2.95 lies 0.95 of a step ahead
    // and is held to 0.8, and one at 1, already past, gives 0.1.
    g.clock = 2;
    g.step = 1;
    EXPECT_FALSE(step_control(g, 2, 2 + c[0]));
    EXPECT_NEAR(double(g.step), double(c[1]), 1e-18) << c[0];
  }
}

// The factor is 0.9 * (tol / error)^(1/4), held between 0.5 and 2. An error of tol / 1e6 would
// give about 28 and is held to 2. An accepted step changes only step_limit, for later steps; a
// refused one shortens step as well.
TEST(AcceptByError, ScalesTheStepWithinItsBounds) {
  struct error_case {
    long double error;
    bool accepted;
    long double limit;  // step_limit after, from 1
    long double step;   // step after, from 1
  };
  const long double tol = 1e-3L;
  const error_case cases[] = {
      {0, true, 2, 1},                                     // no error: doubled
      {tol, true, 0.9L, 1},                                // exactly met: 0.9
      {tol / 1e6L, true, 2, 1},                            // growth capped at 2
      {tol * 1.0001L, false, 0.9L * std::pow(1 / 1.0001L, 0.25L), 0.9L * std::pow(1 / 1.0001L, 0.25L)},
      {tol * 1e6L, false, 0.5L, 0.5L},                     // never below a half
  };
  for (const error_case& c : cases) {
    integration_group g;
    g.initialize(204);
    g.step = 1;
    g.step_limit = 1;
    g.error = c.error;
    EXPECT_EQ(accept_by_error(g, 0.01L, tol), c.accepted) << double(c.error);
    EXPECT_NEAR(double(g.step_limit), double(c.limit), 1e-15) << double(c.error);
    EXPECT_NEAR(double(g.step), double(c.step), 1e-15) << double(c.error);
    if (!c.accepted) {
      // A refusal also rescales the solver to sqrt(step * 0.01), 0.01 being the second argument: a
      // step of 0.5 gives about 0.0707.
      EXPECT_NEAR(double(g.solver_scale), std::sqrt(double(c.step) * 0.01), 1e-15);
    }
  }
}

TEST(AcceptByError, AnEstimateThatIsNotANumberOrAStepThatNoLongerMovesTheClockIsTaken) {
  integration_group g;
  g.initialize(204);
  g.step = 1;
  g.step_limit = 1;
  g.error = std::nanl("");
  EXPECT_TRUE(accept_by_error(g, 0.01L, 1e-3L));
  // Long doubles near 1e6 lie about 5.7e-14 apart, so adding 1e-20 leaves the clock as it was. The
  // error of 1 is 1000 times the tolerance and would otherwise be refused.
  g.clock = 1e6L;
  g.step = 1e-20L;
  g.error = 1;
  EXPECT_TRUE(accept_by_error(g, 0.01L, 1e-3L));
}

TEST(RunStatusFilter, PassesAKeptStatusOnlyAboveEveryOneReported) {
  run_statistics s;
  reset_run_statistics(s);
  // 2120 is never passed and raises no mark, so a later 2111 is passed.
  const int32_t frames[][2] = {{0, 0},       {2120, 0},    {2111, 2111}, {2111, 0}, {2103, 0},
                               {2130, 2130}, {2115, 0},    {2135, 2135}, {2010, 0}};
  for (const auto& f : frames) {
    int32_t status = f[0];
    filter_run_status(s, status);
    EXPECT_EQ(status, f[1]) << f[0];
  }
  // The reset clears the mark: 2103 was held back above, after 2111, and now passes.
  reset_run_statistics(s);
  int32_t status = 2103;
  filter_run_status(s, status);
  EXPECT_EQ(status, 2103);
}

}  // namespace
