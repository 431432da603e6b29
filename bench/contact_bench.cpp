// Frames of colliding worlds, one run_world call per frame: a stack of boxes (its contacts
// in one component, searched up to four boxes and solved by the linear program beyond),
// and a row of discs resting on a floor (many small components: the broad phase and the
// narrow phase dominate).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/frames_bench.h"

namespace {

using namespace sktest;

constexpr long double kG = 9.81L;

// Runge-Kutta with impact location, and a driven floor of the given width.
void settings_and_floor(world_stream& s, long double width) {
  run_settings r;
  r.method = 2;
  r.collisions = 1;
  settings_record(s, 1, r);
  s.rectangle(2, width, 1).body_record(0, -0.5L, 0, 0, 0, 0, 1, 1, 1).end();
}

void weight(world_stream& s, int id, int body) {
  s.point(id, body, 0, 0).end();
  s.element(id + 1, 0, 0, {0, id}, {{0, 0, 1, -kG}}).end();
}

world_stream stack(int boxes) {
  world_stream s;
  settings_and_floor(s, 10);
  std::vector<int> ids{2};
  for (int i = 0; i < boxes; ++i) {
    s.rectangle(10 + i, 1, 1).body_record(0, 0.5L + i * (1 - 0.0005L) - 0.0005L, 0, 0, 0, 0, 1, 1.0L / 6).end();
    weight(s, 1000 + 2 * i, 10 + i);
    ids.push_back(10 + i);
  }
  s.pair_set(3, 1, -1, ids, true).end();
  return s;
}

world_stream row_of_discs(int discs) {
  world_stream s;
  settings_and_floor(s, 2.0L * discs + 2);
  std::vector<int> ids{2};
  for (int i = 0; i < discs; ++i) {
    disc(s, 10 + i, -discs + 2.0L * i + 1, 0.5L - 0.0005L, 0, 0);
    weight(s, 1000 + 2 * i, 10 + i);
    ids.push_back(10 + i);
  }
  s.pair_set(3, 1, -1, ids, true).end();
  return s;
}

template <world_stream (*Make)(int)>
void BM_Contacts(benchmark::State& state) {
  time_frames(state, [](benchmark::State& st) { return Make(int(st.range(0))); });
}
BENCHMARK(BM_Contacts<stack>)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Contacts<row_of_discs>)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
