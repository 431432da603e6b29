// Compiling and evaluating formulas: every formula of a world is compiled once per run and
// evaluated at least once per integration step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/call_frame.h"
#include "engine/engine.h"
#include "engine/equation_context.h"
#include "engine/world_objects.h"

namespace {

// A started engine with a world container current, as inside run_world.
struct world_in_call {
  world_in_call() {
    init_engine();
    eng::enter_world(0);
    running.emplace(world);
    world.set_time(1.25L);
  }
  ~world_in_call() {
    running.reset();
    eng::leave_world(0, eng::leave_mode::plain);
    free_engine();
  }
  eng::world_objects world;
  std::optional<eng::running_world> running;
};

const char* const kFormulas[] = {
    "3*time^2-2*time+7",
    "if(time>1, sin(2*time)*cos(time), sqrt(abs(time)))",
    "(2*time+1)^2.5/(1+sqr(vector(time,1)))",
    "-|self.v|*mag(self.p.v2)*(0.47)",
};

void BM_Compile(benchmark::State& state) {
  world_in_call w;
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
  world_in_call w;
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
  world_in_call w;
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

// Formulas of a given length, each family built by repeating one pattern: the cost of a
// compilation must grow with the length of the text and no faster.
std::string formula_of_length(int family, size_t length) {
  std::string text;
  switch (family) {
    case 0:  // a chain of minus signs before a number: every split fails, prefixes nest
      text.assign(length - 1, '-');
      return text + "1";
    case 1: {  // functions nested in functions
      std::string inner = "time";
      while (inner.size() + 5 <= length) inner = "sin(" + inner + ")";
      while (inner.size() < length) inner = " " + inner;
      return inner;
    }
    case 2: {  // parentheses nested in parentheses
      const size_t depth = (length - 4) / 2;
      text.assign(depth, '(');
      text += "time";
      text.append(length - text.size(), ')');
      return text;
    }
    case 3:  // a sum whose first term is no word: every split of the chain is tried
      text = "x";
      while (text.size() + 2 <= length) text += "-1";
      text.resize(length, ' ');
      return text;
    default: {  // a formula of every kind of operator and operand, repeated
      const std::string piece = "2*self.p.x-time^2/3+|self.v|<=if(time>1,sin(time),0.5)+";
      while (text.size() + piece.size() + 1 <= length) text += piece;
      text += "1";
      text.resize(length, ' ');
      return text;
    }
  }
}

void BM_CompileLength(benchmark::State& state) {
  world_in_call w;
  const std::string text = formula_of_length(int(state.range(0)), size_t(state.range(1)));
  std::vector<char> buf(text.size() + 1);
  for (auto _ : state) {
    std::copy(text.begin(), text.end(), buf.begin());
    buf[text.size()] = 0;
    eng::compile_result r;
    benchmark::DoNotOptimize(eng::compile_in(*eng::current_context(), buf.data(), r));
  }
}
BENCHMARK(BM_CompileLength)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {64, 128, 255}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
