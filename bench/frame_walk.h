// A scene run frame by frame on the engine's shared library, for the tools that read the
// stored frames (frame_hashes, contact_metrics): the world read from the scene's record
// stream, a history of the header, frame 0 and one ring slot that every later frame reuses.
#pragma once

#include "bench/engine_stream.h"
#include "bench/scene.h"
#include "engine/engine.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace skbench {

// The scene of a name: "chain N", "pyramid N", "rain N" or another scene of the comparison.
// False when none has it.
inline bool scene_named(const std::string& name, scene& s) {
  const size_t space = name.find(' ');
  if (space != std::string::npos) {
    const std::string family = name.substr(0, space);
    const int size = std::atoi(name.c_str() + space + 1);
    if (size > 0 && family == "chain") return s = chain(size), true;
    if (size > 0 && family == "pyramid") return s = pyramid(size), true;
    if (size > 0 && family == "rain") return s = rain(size), true;
  }
  for (const scene& c : all_scenes())
    if (c.name == name) return s = c, true;
  return false;
}

class frame_walk {
 public:
  // False (with a message) when the engine does not start or does not read the scene.
  bool start(const scene& s) {
    if (init_engine() != 0) return false;
    started_ = true;
    world_ = new_world();
    const std::vector<uint8_t> stream = engine_stream(s, run_settings{});
    const size_t n = s.bodies.size(), points = n + 2 * s.rods.size();
    history_.assign(46 + 2 * 10 * (n * 8 + points * 3 + 16), 0);
    const int32_t one = 1;
    std::memcpy(history_.data() + 34, &one, 4);
    if (read_world(world_, stream.data(), int32_t(stream.size())) != 0) {
      std::fprintf(stderr, "read_world failed\n");
      return false;
    }
    return true;
  }
  ~frame_walk() {
    if (!started_) return;
    free_world(world_);
    free_engine();
  }
  // Computes frame f (counted from 0) and answers its bytes, `size` receiving their count;
  // null (with a line saying why) when run_world fails.
  const uint8_t* next(int f, size_t& size) {
    const uint8_t inputs[14] = {};
    const int32_t rc = run_world(world_, inputs, history_.data(), int32_t(history_.size()), nullptr, nullptr);
    if (rc != 0 && rc < 2102) {
      std::printf("frame %d: run_world %d\n", f, rc);
      return nullptr;
    }
    int32_t reals;
    std::memcpy(&reals, history_.data() + 42, 4);
    size = size_t(reals) * 10;
    return history_.data() + 46 + (f == 0 ? 0 : size);
  }

 private:
  bool started_ = false;
  int32_t world_ = 0;
  std::vector<uint8_t> history_;
};

}  // namespace skbench
