// Compiling and evaluating formulas: every formula of a world is compiled once per run and
// evaluated at least once per integration step.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/call_frame.h"
#include "engine/engine.h"
#include "engine/equation_context.h"
#include "engine/world_objects.h"

namespace {

// A started engine with a world container current, as inside run_world.
struct running_world {
  running_world() {
    init_engine();
    eng::enter_world(0);
    eng::set_current_objects(&world);
    world.set_time(1.25L);
  }
  ~running_world() {
    eng::set_current_objects(nullptr);
    eng::leave_world(0, eng::leave_mode::plain);
    free_engine();
  }
  eng::world_objects world;
};

const char* const kFormulas[] = {
    "3*time^2-2*time+7",
    "if(time>1, sin(2*time)*cos(time), sqrt(abs(time)))",
    "(2*time+1)^2.5/(1+sqr(vector(time,1)))",
    "-|self.v|*mag(self.p.v2)*(0.47)",
};

void BM_Compile(benchmark::State& state) {
  running_world w;
  const std::string text = kFormulas[state.range(0)];
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back(0);
  for (auto _ : state) {
    eng::compile_result r;
    benchmark::DoNotOptimize(eng::compile_in(*eng::current_context(), buf.data(), r));
  }
}
BENCHMARK(BM_Compile)->DenseRange(0, 3);

void BM_Evaluate(benchmark::State& state) {
  running_world w;
  const std::string text = kFormulas[state.range(0)];
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back(0);
  eng::compile_result r;
  eng::compile_in(*eng::current_context(), buf.data(), r);
  std::vector<uint8_t> code(r.code, r.code + r.code_length);
  const int32_t mode = static_cast<int32_t>(state.range(1));
  for (auto _ : state) {
    long double out[3];
    eng::run_in(*eng::current_context(), code.data(), static_cast<int32_t>(code.size()), mode,
                out);
    benchmark::DoNotOptimize(out[0]);
  }
}
BENCHMARK(BM_Evaluate)->ArgsProduct({{0, 1, 2, 3}, {0, 2}});

// A text whose splits all fail: the search must stay far from exponential.
void BM_CompileFailingChain(benchmark::State& state) {
  running_world w;
  std::string text = "x";
  while (text.size() < 250) text += "-1";
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back(0);
  for (auto _ : state) {
    eng::compile_result r;
    benchmark::DoNotOptimize(eng::compile_in(*eng::current_context(), buf.data(), r));
  }
}
BENCHMARK(BM_CompileFailingChain);

}  // namespace
