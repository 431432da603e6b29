// Preparing body-pair sets: a world in which every two bodies collide stores every pair at
// each preparation, so the time must follow the number of pairs and nothing else.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/call_frame.h"
#include "engine/engine.h"
#include "engine/world_objects.h"
#include "engine/world_prepare.h"
#include "engine/world_state.h"
#include "tests/engine/world_stream.h"

namespace {

// A world of n discs and one collision set: mode 5 with no exception (every pair, as a new
// world's collision group holds them) or mode 1 listing every body.
class pair_world {
 public:
  pair_world(int n, int mode) {
    init_engine();
    handle_ = new_world();
    sktest::world_stream s;
    std::vector<int> ids;
    for (int id = 1; id <= n; ++id) {
      s.oval(id, 1).body_record(2 * id, 0, 0, 0, 0, 0, 1, 1).end();
      ids.push_back(id);
    }
    s.pair_set(n + 1, mode, -1, mode == 5 ? std::vector<int>{} : ids, true).end();
    ok_ = read_world(handle_, s.bytes.data(), int32_t(s.bytes.size())) == 0;
    eng::enter_world(handle_);
    running_.emplace(*eng::world_of(handle_));
  }
  ~pair_world() {
    eng::world_objects& w = objects();
    if (w.prepared) eng::unprepare_objects(w);
    eng::leave_world(handle_, eng::leave_mode::release);
    running_.reset();
    free_world(handle_);
    free_engine();
  }
  bool ok() const { return ok_; }
  eng::world_objects& objects() { return *eng::world_of(handle_)->objects; }

 private:
  int32_t handle_ = 0;
  bool ok_ = false;
  std::optional<eng::running_world> running_;
};

// One preparation of the whole world (every body and the set), then its undoing.
void BM_PrepareCollisionSet(benchmark::State& state) {
  pair_world world(int(state.range(0)), int(state.range(1)));
  if (!world.ok()) {
    state.SkipWithError("the world was not read");
    return;
  }
  for (auto _ : state) {
    eng::prepare_objects(world.objects());
    benchmark::DoNotOptimize(world.objects().prepared);
    state.PauseTiming();
    eng::unprepare_objects(world.objects());
    state.ResumeTiming();
  }
  const int64_t n = state.range(0);
  state.counters["pairs"] = double(n * (n - 1) / 2);
}
BENCHMARK(BM_PrepareCollisionSet)
    ->ArgsProduct({{250, 500, 1000, 2000}, {5, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
