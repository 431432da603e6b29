/*
 * Checks how a time step is suggested from a span and how a settings block is completed from it.
 * choose_time_step rewrites the block in place: it settles the frame step, fits max_step to it,
 * then derives limits from the accuracy and the fitted step. Most expectations compare long
 * doubles exactly and spell out the arithmetic, so even a reordered multiplication in the engine
 * can fail them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/time_step.h"

namespace eng {
namespace {

struct suggestion_row {
  long double span;
  int32_t flag;
  long double c;
  long double step;
};

// The span picks a step from a ladder whose upper bounds are inclusive: 1000 still gives 0.1, 1001
// gives 0.2. A positive c caps it at span * k / c, with k = 0.1 for flag 0 and 10 for flag 1. For
// span 5 and c 1000 that is 0.0005, which wins over 0.02, or 0.05, which does not.
TEST(TimeStep, SuggestionTable) {
  const suggestion_row rows[] = {
      {0, 0, 0, 0.001L},      {-3, 0, 0, 0.001L},      {0.001L, 0, 0, 0.001L},
      {0.002L, 0, 0, 0.002L}, {0.05L, 0, 0, 0.005L},   {0.5L, 0, 0, 0.01L},
      {5, 0, 0, 0.02L},       {50, 0, 0, 0.05L},       {1000, 0, 0, 0.1L},
      {1001, 0, 0, 0.2L},     {5e4L, 0, 0, 0.5L},      {5e5L, 0, 0, 1},
      {5e6L, 0, 0, 2},        {5e7L, 0, 0, 5},         {5e8L, 0, 0, 10},
      {5e9L, 0, 0, 300},      {5e10L, 0, 0, 10000},    {5e11L, 0, 0, 200000},
      {5, 0, 1000, 5 * 0.1L / 1000}, {5, 1, 1000, 0.02L}, {5, 1, 2500, 5 * 10.0L / 2500},
      {5, 0, -1, 0.02L},
  };
  for (const auto& row : rows) {
    step_suggestion s = suggest_step(row.span, row.flag, row.c);
    EXPECT_EQ(s.step, row.step) << (double)row.span << " " << row.flag << " " << (double)row.c;
    // The accuracy is not clamped: a span of -3 gives -0.03.
    EXPECT_EQ(s.accuracy, row.span * 0.01L);
  }
}

// Mode 1 keeps the caller's frame step. The accuracy is nonzero because a zero would be replaced
// by 0.01.
settings_block given(long double frame, long double max, int32_t mode = 1) {
  settings_block b;
  b.frame_step = frame;
  b.max_step = max;
  b.settings_mode = mode;
  b.accuracy = 0.001L;
  return b;
}

TEST(TimeStep, MaxStepIsFittedToTheFrameStep) {
  settings_block b = given(0.05L, 0.02L);
  choose_time_step(b, 0, 0, 0);
  // 0.05 / 0.02 = 2.5 is rounded up to 3 steps. The extra 1% makes each about 0.01683, so three of
  // them reach just past the frame.
  EXPECT_EQ(b.max_step, 0.05L * 1.01L / 3);
  EXPECT_EQ(b.variable_step, 1);

  b = given(0.05L, 0.1L);
  choose_time_step(b, 0, 0, 0);
  EXPECT_EQ(b.max_step, 0.05L * 1.01L);
  EXPECT_EQ(b.variable_step, 0);

  b = given(0.05L, 0.1L);
  b.error_setting = 1;
  choose_time_step(b, 0, 0, 0);
  EXPECT_EQ(b.error_control, 1);
  // Error control makes the step variable even where one step spans the frame.
  EXPECT_EQ(b.variable_step, 1);

  for (long double bad : {0.0L, -1.0L, 1e300L, std::numeric_limits<long double>::quiet_NaN()}) {
    b = given(bad, 0);
    choose_time_step(b, 0, 0, 0);
    EXPECT_EQ(b.frame_step, 0.01L);
    EXPECT_EQ(b.max_step, 0.01L * 1.01L);
  }

  b = given(1, 1e-30L);  // a frame cut into very many steps stays finite
  choose_time_step(b, 0, 0, 0);
  EXPECT_GT(b.max_step, 0);
  EXPECT_LT(b.max_step, 1.1e-30L);
  EXPECT_TRUE(std::isfinite(b.velocity_limit));
}

TEST(TimeStep, DerivedSwitchesAndLimits) {
  settings_block b = given(0.01L, 0.01L);
  b.accuracy = 0.002L;
  b.collision_setting = 1;
  b.solver_tolerance = b.record_tolerance = 0.5L;
  b.merge_contacts = 1;
  choose_time_step(b, 0, 0, 0);
  EXPECT_EQ(b.merge_contacts, 0);
  EXPECT_EQ(b.constraint_correction, 1);
  EXPECT_EQ(b.solver_tolerance, 0.002L * 0.5L);
  EXPECT_EQ(b.collision_check, 1);
  EXPECT_EQ(b.error_control, 0);
  // With max_step at 0.0101 this is about 9.9, and the acceleration limit about 392.
  EXPECT_EQ(b.velocity_limit, 0.002L * 50 / b.max_step);
  EXPECT_EQ(b.acceleration_limit, 0.002L * 20 / (b.max_step * b.max_step));
  EXPECT_EQ(b.link_tolerance, 0.002L * 0.15L);

  b = given(0.01L, 0.01L);
  b.solver_tolerance = b.record_tolerance = 0;
  b.accuracy = 0;
  choose_time_step(b, 0, 0, 0);
  EXPECT_EQ(b.constraint_correction, 0);
  EXPECT_EQ(b.accuracy, 0.01L);
}

TEST(TimeStep, AutomaticModes) {
  // No suggestion yields 7, so a value left over from the caller would show.
  settings_block b = given(7, 7, 0);
  choose_time_step(b, 0, 0, 0);
  EXPECT_EQ(b.frame_step, 0.001L);
  EXPECT_EQ(b.max_step, 0.001L * 1.01L);
  EXPECT_EQ(b.step_method, 0);
  EXPECT_EQ(b.accuracy, 0.01L);  // the suggestion 0 * 4 is replaced
  EXPECT_EQ(b.collision_check, 0);

  b = given(7, 7, -1);
  choose_time_step(b, 0, 5, 0);
  EXPECT_EQ(b.frame_step, 0.02L);
  EXPECT_EQ(b.accuracy, 5 * 0.01L);
  EXPECT_EQ(b.collision_check, 1);
  EXPECT_EQ(b.error_control, 0);

  b = given(7, 7, -2);
  choose_time_step(b, 0, 5, 0);
  EXPECT_EQ(b.step_method, 1);
  EXPECT_EQ(b.error_control, 1);
  EXPECT_EQ(b.max_step, 0.02L * 1.01L);
  EXPECT_EQ(b.variable_step, 1);

  b = given(0.5L, 0.5L, -3);  // other negative modes take nothing from the suggestion
  choose_time_step(b, 0, 5, 0);
  EXPECT_EQ(b.frame_step, 0.5L);
}

}  // namespace
}  // namespace eng
