// Frames of free bodies under a pair-set gravity field and a chain of springs, one
// run_world call per frame: the cost of a frame grows with the bodies and the force pairs,
// and a world of independent parts still costs one pass per step.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/frames_bench.h"

namespace {

using namespace sktest;

world_stream field_and_springs(int bodies, int method) {
  world_stream s;
  run_settings r;
  r.method = method;
  settings_record(s, 1, r);
  std::vector<int> ids;
  for (int i = 0; i < bodies; ++i) {
    disc(s, 100 + i, 2 * i, 0, 0, 0, 1);
    s.point(1000 + i, 100 + i, 0, 0).end();
    ids.push_back(100 + i);
  }
  s.pair_set(5, 0, 0, ids).end();
  s.element(4, 0, 0, {}, {{0, 0, 1, "-9.81*self.mass"}}, 5).end();
  for (int i = 0; i + 1 < bodies; ++i) {
    const std::string f = "-50*(constraint[" + std::to_string(2000 + i) + "].length-2)";
    s.element(2000 + i, -1, 0, {1000 + i, 1001 + i}, {{0, 0, 0, f.c_str()}}).end();
  }
  return s;
}

void BM_Frames(benchmark::State& state) {
  time_frames(state, [](benchmark::State& st) {
    return field_and_springs(int(st.range(0)), int(st.range(1)));
  });
}
BENCHMARK(BM_Frames)->ArgsProduct({{10, 100}, {0, 2}})->Unit(benchmark::kMillisecond);

}  // namespace
