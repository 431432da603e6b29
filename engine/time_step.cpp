/*
 * Turns the size of a world and a speed into a rounded frame step, and completes a settings block
 * so that its steps, accuracy, limits and switches agree. suggest_step looks the size up in a
 * table. choose_time_step takes that suggestion in modes 0, -1 and -2, then replaces out-of-range
 * values before deriving the rest from them, so its order matters.
 */
#include "engine/time_step.h"

#include <cmath>
#include <limits>

#include "engine/engine.h"

namespace eng {

namespace {

struct step_row {
  Extended above;
  Extended step;
};

// Ordered from large to small, because the search stops at the first row whose bound lies strictly
// below the span: 50 gives 0.05, exactly 10 gives 0.02.
constexpr step_row kSteps[] = {
    {1e11L, 200000}, {1e10L, 10000}, {1e9L, 300}, {1e8L, 10},     {1e7L, 5},       {1e6L, 2},
    {1e5L, 1},       {10000, 0.5L},  {1000, 0.2L}, {100, 0.1L},   {10, 0.05L},     {1, 0.02L},
    {0.1L, 0.01L},   {0.01L, 0.005L}, {0.001L, 0.002L},
};

}  // namespace

step_suggestion suggest_step(Extended span, int32_t flag, Extended c) {
  Extended d = 0.001L;
  for (const step_row& row : kSteps) {
    if (span > row.above) {
      d = row.step;
      break;
    }
  }
  if (c > 0) {
    Extended k = flag == 1 ? 10 : 0.1L;
    Extended crossing = span * k / c;
    // With span 50, c 1000 and flag 0 this is 50 * 0.1 / 1000 = 0.005, which replaces the table's
    // 0.05.
    if (crossing <= d) d = crossing;
  }
  return {d, span * 0.01L};
}

void choose_time_step(settings_block& b, int32_t flag, Extended span, Extended c) {
  b.merge_contacts = 0;
  b.constraint_correction = b.record_tolerance > 0 ? 1 : 0;
  if (b.settings_mode <= 0 && b.settings_mode >= -2) {
    step_suggestion s = suggest_step(span, flag, c);
    b.frame_step = s.step;
    b.max_step = std::numeric_limits<Extended>::infinity();
    b.step_method = b.settings_mode == -2 ? 1 : 0;
    b.accuracy = b.settings_mode == 0 ? s.accuracy * 4 : s.accuracy;
    b.collision_setting = b.settings_mode == 0 ? 0 : 1;
    b.error_setting = b.settings_mode == -2 ? 1 : 0;
  }
  // The negated comparisons also catch a NaN.
  if (!(b.frame_step > 0) || !(b.frame_step < 1e200L)) b.frame_step = 0.01L;
  if (b.max_step > b.frame_step || !(b.max_step > 0)) b.max_step = b.frame_step * 1.01L;
  if (b.max_step < b.frame_step) {
    // The frame step cut into n equal steps, each a little longer than a plain n-th.
    Extended q = b.frame_step / (b.max_step * 1.01L);
    // A frame step of 0.01 with a largest step of 0.004 gives q = 2.47 and n = 3, so the largest
    // step becomes 0.0101 / 3 = 0.00337.
    Extended n = std::floor(static_cast<double>(q)) + 1;
    b.max_step = b.frame_step * 1.01L / n;
  }
  if (!(b.accuracy > 0)) b.accuracy = 0.01L;
  b.velocity_limit = b.accuracy * 50 / b.max_step;
  b.acceleration_limit = b.accuracy * 20 / (b.max_step * b.max_step);
  b.link_tolerance = b.accuracy * 0.15L;
  b.collision_check = b.collision_setting > 0 ? 1 : 0;
  b.error_control = b.error_setting > 0 ? 1 : 0;
  // Error control gives up the division made above, but after the limits were derived, so they
  // still follow the divided step.
  if (b.error_control) b.max_step = b.frame_step * 1.01L;
  b.variable_step = (b.frame_step > b.max_step || b.error_control) ? 1 : 0;
  b.solver_tolerance = b.accuracy * 0.5L;
}

}  // namespace eng

extern "C" SK_ENGINE_API int32_t suggest_external_dt(long double span, int32_t flag,
                                                     long double c, long double unused1,
                                                     long double unused2, long double* step,
                                                     long double* accuracy) {
  (void)unused1;
  (void)unused2;
  eng::step_suggestion s = eng::suggest_step(span, flag, c);
  if (step) *step = s.step;
  if (accuracy) *accuracy = s.accuracy;
  return 0;
}
