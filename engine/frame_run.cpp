// The frame computation of a world is not part of this build: run_world and load_hist
// answer 1399 and change nothing, and a world never becomes prepared, so there is no
// run to release.
#include "engine/fault.h"
#include "engine/world_state.h"

namespace eng {

void run_frame(world_state& w, const uint8_t* inputs, uint8_t* history, int32_t history_size) {
  (void)w;
  (void)inputs;
  (void)history;
  (void)history_size;
  raise_error(kRunUnavailable);
}

void load_world_history(world_state& w, uint8_t* history) {
  (void)w;
  (void)history;
  raise_error(kRunUnavailable);
}

void release_run(world_state& w) { (void)w; }

}  // namespace eng
