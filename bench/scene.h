// The benchmark scenes, described once and built by every engine under test from the same
// description: the record stream of our engine and the peers' own APIs.
// Units: metres, kilograms, seconds, radians; y grows upwards.
#pragma once

#include <string>
#include <vector>

namespace skbench {

struct body_desc {
  enum shape_kind { disc, box };
  shape_kind shape = disc;
  double width = 0, height = 0;  // a disc's diameter is its width
  double mass = 1, moment = 1;   // moment about the centre
  double x = 0, y = 0, angle = 0;
  double vx = 0, vy = 0, omega = 0;
  bool fixed = false;  // a floor or a wall: held where it is, never moves
};

// Body indexes count from 1; 0 is the ground (the fixed background).
// A rod holds two points at a fixed distance; a point is given in its body's coordinates
// (on the ground: in the world).
struct rod_desc {
  int a = 0, b = 0;
  double ax = 0, ay = 0, bx = 0, by = 0;
  double length = 0;
};

// A linear spring between two body centres, without damping.
struct spring_desc {
  int a = 0, b = 0;
  double stiffness = 0, rest = 0;
};

struct scene {
  std::string name;    // e.g. "chain 10"
  std::string family;  // scenes of one family differ only in size
  bool accuracy = false;
  double duration = 1;  // simulated seconds
  // When 0 or more, the largest body speed is taken over the run from this time on (a stack
  // must stay at rest); otherwise from the final state.
  double watch_from = -1;
  double gravity = 0;   // uniform, downwards
  // Pairwise attraction G m1 m2 / (r^2 + softening^2) between every two bodies, when G > 0.
  double G = 0, softening = 0;
  bool collide = false;  // every two bodies may collide
  double friction = 0.5, elasticity = 0;
  std::vector<body_desc> bodies;  // bodies[i] is body i + 1
  std::vector<rod_desc> rods;
  std::vector<spring_desc> springs;

  int free_bodies() const;
};

// The scenes of the comparison, smallest variant of each family first.
scene chain(int links);
scene pyramid(int rows);
scene rain(int discs);
scene stack(int count, double width, double height, double offset);
scene gravity_cluster(int count);
scene lattice(int side);
scene pendulum();
scene orbit();
std::vector<scene> all_scenes();

// Known answers of the accuracy scenes.
double pendulum_period(const scene& s);  // exact, for its amplitude
double orbit_period(const scene& s);     // of the circular two-body orbit

}  // namespace skbench
