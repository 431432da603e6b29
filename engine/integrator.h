// Moving the bodies of a world forward in time: each integration group makes accepted
// steps with its own clock, step size and step control. A step is made of tries; a try
// integrates from the group's clock with Euler, predictor-corrector or fourth-order
// Runge-Kutta, through the fixed-step driver or the error-controlled (step-doubling)
// driver, and the step control accepts it or shrinks the step and tries again.
#pragma once

#include "engine/ext80.h"

#include <cstdint>

namespace eng {

class integration_group;
class pointer_list;
class world_state;
struct run_statistics;

// Verdicts of a try judged against its contacts and limits.
enum step_verdict : int32_t {
  verdict_clear = 0,      // nothing new touches
  verdict_touching = 1,   // contacts or limits are in force
  verdict_impact = 2,     // a limit was crossed inside the try: cut it to the impact time
  verdict_too_long = 3,   // crossed too early or not yet reached: halve the step
};

// The buffers hold one record per body plus the ground's; regrown when the world has more
// bodies than they hold, then the ground records are zeroed.
void allocate_state_buffers(world_state& w, int32_t bodies);
void free_state_buffers(world_state& w);

// Prepares a group at the run's start time: state buffer 0 holds the bodies' state, and
// bodies that overlap at the start switch impact location off for the run (2120).
void settle_group(integration_group& g, Extended t0);
// One accepted step of the group toward the target.
void advance_group(integration_group& g, Extended interval_start, Extended target, int32_t record);

// The step control's answer to a try: accepted or not; a rejection sets the next try's step.
bool step_control(integration_group& g, int32_t verdict, Extended impact_time);
// The error-controlled driver's acceptance test; scales the step limit or the step.
bool accept_by_error(integration_group& g, Extended frame_step, Extended accuracy);

void reset_run_statistics(run_statistics& s);
void reset_frame_statistics(run_statistics& s);
// Lets a kept status through only when it is above every status reported before in the
// run; any other becomes 0.
void filter_run_status(run_statistics& s, int32_t& status);

}  // namespace eng
