// Runs one benchmark scene on the engine's shared library and prints a hash of every stored
// frame's bytes, so that two builds of the engine can be compared frame by frame:
//   frame_hashes SCENE FRAMES [stack COUNT WIDTH HEIGHT OFFSET]
// SCENE is "chain N", "pyramid N", "rain N", another scene name of the comparison, or
// "stack" with its sizes. Prints "frame hash speed" lines (speed: the fastest moving body's,
// m/s), then "all hash" over every frame, and the process's CPU seconds on stderr. Run the same binary with LD_LIBRARY_PATH pointing at another build's
// libengine.so to compare engines.
#include "bench/engine_stream.h"
#include "bench/scene.h"
#include "engine/engine.h"
#include "engine/ext80.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

uint64_t fnv1a(const uint8_t* p, size_t n, uint64_t h = 1469598103934665603ULL) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ULL;
  return h;
}

int32_t le32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SCENE FRAMES [COUNT WIDTH HEIGHT OFFSET]\n", argv[0]);
    return 2;
  }
  const std::string name = argv[1];
  const int frames = std::atoi(argv[2]);
  skbench::scene s;
  bool found = false;
  if (name == "stack" && argc == 7) {
    s = skbench::stack(std::atoi(argv[3]), std::atof(argv[4]), std::atof(argv[5]),
                       std::atof(argv[6]));
    found = true;
  }
  const size_t space = name.find(' ');
  if (space != std::string::npos) {
    const std::string family = name.substr(0, space);
    const int size = std::atoi(name.c_str() + space + 1);
    if (size > 0 && family == "chain") s = skbench::chain(size), found = true;
    if (size > 0 && family == "pyramid") s = skbench::pyramid(size), found = true;
    if (size > 0 && family == "rain") s = skbench::rain(size), found = true;
  }
  for (const skbench::scene& c : skbench::all_scenes()) {
    if (!found && c.name == name) {
      s = c;
      found = true;
    }
  }
  if (!found || frames < 1) {
    std::fprintf(stderr, "no scene \"%s\"\n", name.c_str());
    return 2;
  }
  if (init_engine() != 0) return 1;
  const int32_t world = new_world();
  const std::vector<uint8_t> stream = skbench::engine_stream(s, skbench::run_settings{});
  const size_t n = s.bodies.size(), points = n + 2 * s.rods.size();
  // The header, frame 0 and one ring slot that every later frame reuses.
  std::vector<uint8_t> history(46 + 2 * 10 * (n * 8 + points * 3 + 16), 0);
  const int32_t one = 1;
  std::memcpy(history.data() + 34, &one, 4);
  const uint8_t inputs[14] = {};
  if (read_world(world, stream.data(), int32_t(stream.size())) != 0) {
    std::fprintf(stderr, "read_world failed\n");
    return 1;
  }
  uint64_t all = fnv1a(nullptr, 0);
  for (int f = 0; f < frames; ++f) {
    const int32_t rc =
        run_world(world, inputs, history.data(), int32_t(history.size()), nullptr, nullptr);
    if (rc != 0 && rc < 2102) {
      std::printf("frame %d: run_world %d\n", f, rc);
      break;
    }
    const int32_t size = le32(history.data() + 42);
    const uint8_t* frame = history.data() + 46 + (f == 0 ? 0 : size_t(size) * 10);
    const uint64_t h = fnv1a(frame, size_t(size) * 10);
    all = fnv1a(reinterpret_cast<const uint8_t*>(&h), sizeof h, all);
    // Bodies come first in a frame, in scene order, 8 reals each: x, y, angle, vx, vy, ...
    double fastest = 0;
    for (size_t i = 0; i < n; ++i) {
      if (s.bodies[i].fixed) continue;
      const uint8_t* v = frame + i * 80;
      const double vx = double(eng::load_ext(v + 30)), vy = double(eng::load_ext(v + 40));
      fastest = std::max(fastest, std::hypot(vx, vy));
    }
    std::printf("%d %016llx %.3e\n", f, static_cast<unsigned long long>(h), fastest);
  }
  std::printf("all %016llx\n", static_cast<unsigned long long>(all));
  std::fprintf(stderr, "cpu %.2f s\n", double(std::clock()) / CLOCKS_PER_SEC);
  free_world(world);
  free_engine();
  return 0;
}
