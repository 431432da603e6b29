// The fuzz entry points. They use the engine only through its exported calls, as the
// program does, and bound the work one input may ask for.
#include "fuzz_targets.h"

#include "engine/engine.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace skfuzz {
namespace {

// Larger inputs add nothing that smaller ones do not reach, and only slow the search.
constexpr size_t kMaxStream = 64 * 1024;
constexpr size_t kMaxRunStream = 4096;
constexpr size_t kMaxFormula = 512;
// The run target computes at most this many frames, and aborts a frame through the progress
// callback once this many calls have been spent on the input: a short valid stream may ask
// for a very long computation (a tiny step over a long frame).
constexpr int kMaxFrames = 4;
constexpr long kProgressBudget = 20000;
// Room for the frames of every world that fits the input bound (a body takes 80 bytes).
constexpr size_t kHistoryBytes = 1 << 20;

// One engine and one world serve every input; each input leaves the world empty.
int32_t the_world() {
  static const int32_t world = [] {
    if (init_engine() != 0) std::abort();
    const int32_t w = new_world();
    if (w == 0) std::abort();
    return w;
  }();
  return world;
}

int read_with_header(const std::string& header, const uint8_t* data, size_t size) {
  if (size > kMaxStream) return 0;
  std::vector<uint8_t> stream(header.begin(), header.end());
  stream.insert(stream.end(), data, data + size);
  const int32_t world = the_world();
  read_world(world, stream.data(), static_cast<int32_t>(stream.size()));
  clear_world(world);
  return 0;
}

long progress_calls = 0;

void count_progress(int32_t* answer, long double*, long double*, long double*) {
  if (++progress_calls > kProgressBudget) *answer = 1;
}

}  // namespace

int read_binary(const uint8_t* data, size_t size) {
  return read_with_header(std::string("JqqX\0\0", 6), data, size);
}

int read_text(const uint8_t* data, size_t size) {
  return read_with_header("KVMX\n0000\n1\n1\n1\n1\n0\n0\n0\n0\n0\n0\n", data, size);
}

int parse_formula(const uint8_t* data, size_t size) {
  if (size > kMaxFormula) return 0;
  the_world();  // the compiler needs a started engine
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  int32_t type = 0, length = 0;
  int8_t unit[8];
  long double value = 0;
  const uint8_t* code = nullptr;
  parse_equation(text.data(), &type, unit, &value, &length, &code);
  return 0;
}

int run_frames(const uint8_t* data, size_t size) {
  if (size > kMaxRunStream) return 0;
  const int32_t world = the_world();
  // The stream in a block of its own, so that a read past its end is seen.
  std::vector<uint8_t> stream(data, data + size);
  if (read_world(world, stream.data(), static_cast<int32_t>(stream.size())) == 0) {
    std::vector<uint8_t> history(kHistoryBytes, 0);
    // No input control: the array holds only the end record (id 0, value 0).
    const uint8_t inputs[14] = {};
    progress_calls = 0;
    for (int frame = 0; frame < kMaxFrames; ++frame) {
      const int32_t rc = run_world(world, inputs, history.data(), static_cast<int32_t>(history.size()),
                                   nullptr, count_progress);
      if (rc != 0 && rc < 2102) break;  // a failure; run statuses let the run go on
    }
    unlock_world(world);
  }
  clear_world(world);
  return 0;
}

}  // namespace skfuzz
