// The timed loop of a frame benchmark: a world read afresh (not timed), then 100 frames of
// run_world (timed); the engine is started around it.
#pragma once

#include <benchmark/benchmark.h>

#include "tests/engine/run_scene.h"

namespace sktest {

inline void time_frames(benchmark::State& state, world_stream (*make)(benchmark::State&)) {
  init_engine();
  const world_stream s = make(state);
  for (auto _ : state) {
    state.PauseTiming();
    world_run w(s, 101);
    state.ResumeTiming();
    benchmark::DoNotOptimize(w.run_frames(100));
  }
  state.SetItemsProcessed(state.iterations() * 100);
  free_engine();
}

}  // namespace sktest
