#include "scene.h"

#include <cmath>

namespace skbench {
namespace {

constexpr double kG = 9.81;
constexpr double kPi = 3.14159265358979323846;

body_desc disc(double diameter, double mass, double x, double y) {
  body_desc b;
  b.shape = body_desc::disc;
  b.width = b.height = diameter;
  b.mass = mass;
  b.moment = mass * diameter * diameter / 8;  // m r^2 / 2
  b.x = x;
  b.y = y;
  return b;
}

body_desc box(double w, double h, double mass, double x, double y) {
  body_desc b;
  b.shape = body_desc::box;
  b.width = w;
  b.height = h;
  b.mass = mass;
  b.moment = mass * (w * w + h * h) / 12;
  b.x = x;
  b.y = y;
  return b;
}

body_desc wall(double w, double h, double x, double y) {
  body_desc b = box(w, h, 1, x, y);
  b.fixed = true;
  return b;
}

// A repeatable pseudo-random sequence in [0, 1), the same for every engine.
struct lcg {
  unsigned long long state;
  double next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return double(state >> 11) / double(1ULL << 53);
  }
};

}  // namespace

int scene::free_bodies() const {
  int n = 0;
  for (const body_desc& b : bodies) n += !b.fixed;
  return n;
}

// Discs in a horizontal line from a fixed pivot, each held to the one before by a rod, let
// fall under gravity.
scene chain(int links) {
  scene s;
  s.name = "chain " + std::to_string(links);
  s.family = "chain";
  s.duration = 5;
  s.gravity = kG;
  const double spacing = 0.25;
  for (int i = 1; i <= links; ++i) {
    s.bodies.push_back(disc(0.1, 1, i * spacing, 0));
    rod_desc r;
    r.a = i - 1;
    r.b = i;
    if (i == 1) r.ax = r.ay = 0;  // the pivot at the origin
    r.length = spacing;
    s.rods.push_back(r);
  }
  return s;
}

// Rows of unit boxes resting on a floor, each row one box shorter and centred on the one
// below, started at rest in touch.
scene pyramid(int rows) {
  scene s;
  s.name = "pyramid " + std::to_string(rows);
  s.family = "pyramid";
  s.duration = 10;
  s.watch_from = 5;
  s.gravity = kG;
  s.collide = true;
  s.friction = 0.6;
  s.bodies.push_back(wall(rows * 3.0 + 10, 1, 0, -0.5));
  const double side = 1, gap = 0.05;
  for (int row = 0; row < rows; ++row) {
    const int n = rows - row;
    for (int j = 0; j < n; ++j) {
      const double x = (j - (n - 1) / 2.0) * (side + gap);
      s.bodies.push_back(box(side, side, 1, x, side / 2 + row * side));
    }
  }
  return s;
}

// `count` boxes of one size stacked on a floor, each shifted `offset` sideways from the one
// below, started at rest in touch.
scene stack(int count, double width, double height, double offset) {
  scene s;
  s.name = "stack " + std::to_string(count);
  s.family = "stack";
  s.duration = 10;
  s.watch_from = 5;
  s.gravity = kG;
  s.collide = true;
  s.friction = 0.6;
  s.bodies.push_back(wall(count * (width + std::fabs(offset)) + 10, 1, 0, -0.5));
  for (int i = 0; i < count; ++i)
    s.bodies.push_back(box(width, height, 1, i * offset, height / 2 + i * height));
  return s;
}

// Discs started in loose rows above an open box, falling in.
scene rain(int discs) {
  scene s;
  s.name = "rain " + std::to_string(discs);
  s.family = "rain";
  s.duration = 4;
  s.gravity = kG;
  s.collide = true;
  s.friction = 0.3;
  s.elasticity = 0.2;
  const double inner = 3, wall_h = 4, t = 0.2;
  s.bodies.push_back(wall(inner + 2 * t, t, 0, -t / 2));
  s.bodies.push_back(wall(t, wall_h, -(inner + t) / 2, wall_h / 2));
  s.bodies.push_back(wall(t, wall_h, (inner + t) / 2, wall_h / 2));
  lcg rnd{7};
  const int per_row = 10;
  for (int i = 0; i < discs; ++i) {
    const double x = -1.35 + (i % per_row) * 0.3 + (rnd.next() - 0.5) * 0.05;
    const double y = 1.0 + (i / per_row) * 0.35 + rnd.next() * 0.05;
    s.bodies.push_back(disc(0.2, 0.1, x, y));
  }
  return s;
}

// Bodies scattered in a disc, turning slowly about its centre, held together only by their
// pairwise attraction.
scene gravity_cluster(int count) {
  scene s;
  s.name = "gravity " + std::to_string(count);
  s.family = "gravity";
  s.duration = 10;
  s.G = 1;
  s.softening = 0.5;
  lcg rnd{11};
  for (int i = 0; i < count; ++i) {
    const double r = 5 * std::sqrt(rnd.next()), a = 2 * kPi * rnd.next();
    body_desc b = disc(0.2, 1, r * std::cos(a), r * std::sin(a));
    b.vx = -0.3 * b.y;
    b.vy = 0.3 * b.x;
    s.bodies.push_back(b);
  }
  return s;
}

// A square lattice of discs joined to their neighbours by springs, its top corners held by
// rods to fixed pivots, sagging under gravity.
scene lattice(int side) {
  scene s;
  s.name = "lattice " + std::to_string(side) + "x" + std::to_string(side);
  s.family = "lattice";
  s.duration = 4;
  s.gravity = kG;
  const double spacing = 0.5, k = 200;
  auto index = [side](int i, int j) { return j * side + i + 1; };
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) s.bodies.push_back(disc(0.1, 0.1, i * spacing, -j * spacing));
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      if (i + 1 < side) s.springs.push_back({index(i, j), index(i + 1, j), k, spacing});
      if (j + 1 < side) s.springs.push_back({index(i, j), index(i, j + 1), k, spacing});
    }
  for (int i : {0, side - 1}) {
    rod_desc r;
    r.a = 0;
    r.b = index(i, 0);
    r.ax = i * spacing;
    r.ay = spacing;
    r.length = spacing;
    s.rods.push_back(r);
  }
  return s;
}

// One disc on a rod of 1 m from a fixed pivot, released at rest 60 degrees from the vertical.
scene pendulum() {
  scene s;
  s.name = "pendulum";
  s.family = "pendulum";
  s.accuracy = true;
  s.duration = 20;
  s.gravity = kG;
  const double L = 1, a = kPi / 3;
  s.bodies.push_back(disc(0.1, 1, L * std::sin(a), -L * std::cos(a)));
  rod_desc r;
  r.a = 0;
  r.b = 1;
  r.length = L;
  s.rods.push_back(r);
  return s;
}

// Two equal bodies on a circular orbit about their common centre.
scene orbit() {
  scene s;
  s.name = "orbit";
  s.family = "orbit";
  s.accuracy = true;
  s.duration = 20;
  s.G = 1;
  const double d = 1, m = 1;
  const double v = std::sqrt(s.G * m / (2 * d));  // each body circles the centre at d / 2
  body_desc a = disc(0.1, m, -d / 2, 0), b = disc(0.1, m, d / 2, 0);
  a.vy = -v;
  b.vy = v;
  s.bodies = {a, b};
  return s;
}

std::vector<scene> all_scenes() {
  return {pendulum(),   orbit(),     chain(10),   chain(25), chain(50),           chain(200),
          pyramid(10),  pyramid(15), pyramid(20), rain(100), gravity_cluster(20), lattice(10)};
}

double pendulum_period(const scene& s) {
  // T = 4 sqrt(L / g) K(k), k = sin(a / 2), K by the arithmetic-geometric mean.
  const body_desc& b = s.bodies[0];
  const double L = std::hypot(b.x, b.y), a = std::atan2(b.x, -b.y);
  const double k = std::sin(a / 2);
  double x = 1, y = std::sqrt(1 - k * k);
  for (int i = 0; i < 30; ++i) {
    const double m = (x + y) / 2;
    y = std::sqrt(x * y);
    x = m;
  }
  return 4 * std::sqrt(L / s.gravity) * kPi / (2 * x);
}

double orbit_period(const scene& s) {
  const body_desc &a = s.bodies[0], &b = s.bodies[1];
  const double d = std::hypot(b.x - a.x, b.y - a.y);
  return 2 * kPi * std::sqrt(d * d * d / (s.G * (a.mass + b.mass)));
}

}  // namespace skbench
