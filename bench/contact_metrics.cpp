// Runs one contact scene on the engine's shared library and measures its frames: the energy
// (kinetic plus potential, relative to the first frame's), the deepest overlap of two bodies,
// the fastest free body over the last 5 s of the run (the whole run when shorter) and the
// bodies in touch, so that two builds of the engine can be compared scene by scene:
//   contact_metrics SCENE [FRAMES]
// The overlaps and touches are measured from the bodies' shapes in each stored frame: discs
// and boxes, a touch being a gap of at most 1 mm. Run the same binary with LD_LIBRARY_PATH
// pointing at another build's libengine.so to compare engines.
#include "bench/frame_walk.h"
#include "bench/scene.h"
#include "engine/engine.h"
#include "engine/ext80.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kTouch = 1e-3;  // m: a gap this small counts as a touch

struct placed {
  const skbench::body_desc* d;
  double x, y, angle;
};

// The signed gap between a disc and a box (negative: the disc's overlap).
double disc_box_gap(const placed& c, const placed& b) {
  const double r = c.d->width / 2, hw = b.d->width / 2, hh = b.d->height / 2;
  const double cs = std::cos(b.angle), sn = std::sin(b.angle);
  const double dx = c.x - b.x, dy = c.y - b.y;
  const double lx = cs * dx + sn * dy, ly = -sn * dx + cs * dy;  // in the box's frame
  const double ox = std::fabs(lx) - hw, oy = std::fabs(ly) - hh;
  if (ox <= 0 && oy <= 0) return std::max(ox, oy) - r;  // the centre inside the box
  return std::hypot(std::max(ox, 0.0), std::max(oy, 0.0)) - r;
}

// The signed gap between two boxes by the separating axes of both: the largest separation
// over the axes (negative: the least overlap, the boxes' depth).
double box_box_gap(const placed& a, const placed& b) {
  double gap = -1e300;
  const placed* boxes[2] = {&a, &b};
  for (const placed* owner : boxes) {
    for (int k = 0; k < 2; ++k) {
      const double th = owner->angle + k * M_PI / 2;
      const double ux = std::cos(th), uy = std::sin(th);
      auto extent = [&](const placed& p) {
        const double c = std::cos(p.angle - th), s = std::sin(p.angle - th);
        return std::fabs(c) * p.d->width / 2 + std::fabs(s) * p.d->height / 2;
      };
      const double d = std::fabs((b.x - a.x) * ux + (b.y - a.y) * uy);
      gap = std::max(gap, d - extent(a) - extent(b));
    }
  }
  return gap;
}

double gap_of(const placed& a, const placed& b) {
  const bool da = a.d->shape == skbench::body_desc::disc, db = b.d->shape == skbench::body_desc::disc;
  if (da && db) return std::hypot(a.x - b.x, a.y - b.y) - (a.d->width + b.d->width) / 2;
  if (da) return disc_box_gap(a, b);
  if (db) return disc_box_gap(b, a);
  return box_box_gap(a, b);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SCENE [FRAMES]\n", argv[0]);
    return 2;
  }
  const std::string name = argv[1];
  skbench::scene s;
  const bool found = skbench::scene_named(name, s) && s.collide;
  if (!found) {
    std::fprintf(stderr, "no scene of contacts \"%s\"\n", name.c_str());
    return 2;
  }
  const skbench::run_settings settings{};
  const int frames = argc > 2 ? std::atoi(argv[2]) : int(std::lround(s.duration / settings.frame_step));
  skbench::frame_walk walk;
  if (!walk.start(s)) return 1;
  const size_t n = s.bodies.size();
  const double watch_from = std::max(0.0, frames * settings.frame_step - 5);
  double e0 = 0, energy_low = 0, energy_high = 0, energy_last = 0, deepest = 0, fastest = 0;
  long touches = 0, last_touches = 0;
  int measured = 0;
  for (int f = 0; f < frames; ++f) {
    size_t size = 0;
    const uint8_t* frame = walk.next(f, size);
    if (!frame) break;
    std::vector<placed> at(n);
    double energy = 0;
    for (size_t i = 0; i < n; ++i) {
      const skbench::body_desc& d = s.bodies[i];
      const uint8_t* v = frame + i * 80;
      at[i] = placed{&d, double(eng::load_ext(v)), double(eng::load_ext(v + 10)),
                     double(eng::load_ext(v + 20))};
      if (d.fixed) continue;
      const double vx = double(eng::load_ext(v + 30)), vy = double(eng::load_ext(v + 40)),
                   w = double(eng::load_ext(v + 50));
      energy += 0.5 * d.mass * (vx * vx + vy * vy) + 0.5 * d.moment * w * w + d.mass * s.gravity * at[i].y;
      if ((f + 1) * settings.frame_step > watch_from) fastest = std::max(fastest, std::hypot(vx, vy));
    }
    if (f == 0) e0 = energy;
    energy_low = std::min(energy_low, energy - e0);
    energy_high = std::max(energy_high, energy - e0);
    energy_last = energy - e0;
    long touching = 0;
    for (size_t i = 0; i < n; ++i)
      for (size_t j = i + 1; j < n; ++j) {
        if (s.bodies[i].fixed && s.bodies[j].fixed) continue;
        const double gap = gap_of(at[i], at[j]);
        if (gap <= kTouch) ++touching;
        deepest = std::max(deepest, -gap);
      }
    touches += touching;
    last_touches = touching;
    ++measured;
  }
  std::printf("%s: %d frames; energy from the first frame's %.6g J: lowest %+.6g, highest %+.6g, "
              "last %+.6g J; deepest overlap %.3e m; fastest over the last 5 s %.3e m/s; bodies in "
              "touch %.1f a frame, %ld at the end\n",
              name.c_str(), measured, e0, energy_low, energy_high, energy_last, deepest, fastest,
              measured ? double(touches) / measured : 0.0, last_touches);
  return 0;
}
