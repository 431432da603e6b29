// The engines under test, each running a scene from its description and reporting the
// state of every body to an observer.
#pragma once

#include "engine_stream.h"
#include "scene.h"

#include <functional>
#include <string>
#include <vector>

namespace skbench {

struct body_state {
  double x, y, angle, vx, vy, omega;
};

// Called with the time and the states of all bodies (in scene order); `every_step` asks for
// a call after every step (or frame), otherwise the observer sees only the final state.
using observer = std::function<void(double t, const std::vector<body_state>& states)>;

struct outcome {
  bool ok = false;
  std::string error;      // why the run did not complete
  double wall = 0;        // seconds of wall time, the building of the world included
  double simulated = 0;   // seconds of simulated time reached
};

// Our engine through its exported calls, one run_world per frame, in a world of its own; the
// engine must be started.
outcome run_engine(const scene& s, const run_settings& settings, const observer& obs, bool every_step);

// The peers: fixed steps of 1/hz seconds and their solvers' iteration counts (Chipmunk has
// one count: `velocity_iterations`).
struct peer_settings {
  std::string label;
  double hz = 60;
  int velocity_iterations = 8, position_iterations = 3;
};

bool have_box2d();
bool have_chipmunk();
outcome run_box2d(const scene& s, const peer_settings& settings, const observer& obs, bool every_step);
outcome run_chipmunk(const scene& s, const peer_settings& settings, const observer& obs, bool every_step);

}  // namespace skbench
