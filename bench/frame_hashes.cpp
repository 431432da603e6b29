// Runs one benchmark scene on the engine's shared library and prints a hash of every stored
// frame's bytes, so that two builds of the engine can be compared frame by frame:
//   frame_hashes SCENE FRAMES [stack COUNT WIDTH HEIGHT OFFSET]
// SCENE is "chain N", "pyramid N", "rain N", another scene name of the comparison, or
// "stack" with its sizes. Prints "frame hash speed" lines (speed: the fastest moving body's,
// m/s), then "all hash" over every frame, and the process's CPU seconds on stderr. Run the same binary with LD_LIBRARY_PATH pointing at another build's
// libengine.so to compare engines.
#include "bench/frame_walk.h"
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
  if (!found) found = skbench::scene_named(name, s);
  if (!found || frames < 1) {
    std::fprintf(stderr, "no scene \"%s\"\n", name.c_str());
    return 2;
  }
  skbench::frame_walk walk;
  if (!walk.start(s)) return 1;
  const size_t n = s.bodies.size();
  uint64_t all = fnv1a(nullptr, 0);
  for (int f = 0; f < frames; ++f) {
    size_t size = 0;
    const uint8_t* frame = walk.next(f, size);
    if (!frame) break;
    const uint64_t h = fnv1a(frame, size);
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
  return 0;
}
