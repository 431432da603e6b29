// The time steps of a run: the suggested frame step and accuracy for a world of a given
// size, the completion of a world's settings block before a run (bounds, the largest
// integration step fitted to the frame step, the derived switches and limits), and the gains
// of the element terms.
#pragma once

#include <cstdint>

#include "engine/ext80.h"
#include "engine/settings_object.h"

namespace eng {

struct step_suggestion {
  Extended step;
  Extended accuracy;
};

// A rounded frame step from the size (span) of the world, capped by span * k / c when a
// speed c > 0 is known (k = 10 when flag is 1, else 0.1); the accuracy is span / 100.
step_suggestion suggest_step(Extended span, int32_t flag, Extended c);

// Completes the settings block once per run, before its first frame.
void choose_time_step(settings_block& block, int32_t flag, Extended span, Extended c);

// Gains of the element terms.
constexpr Extended kp_gain() { return 1.0L; }
constexpr Extended kv_gain() { return 0.5L; }
constexpr Extended ka_gain() { return 0.5L; }
constexpr Extended limit_ka_gain() { return 0.2L; }
constexpr Extended limit_kv_gain() { return 1.0L; }

}  // namespace eng
