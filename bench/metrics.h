// What a run is judged by, computed from the body states the engines report: energy drift,
// the period of the accuracy scenes and the largest speed left at the end.
#pragma once

#include "backends.h"
#include "scene.h"

#include <vector>

namespace skbench {

struct metrics {
  double energy_drift = -1;  // largest |E - E0| over the run, relative to the scene's scale
  double period = -1;        // measured period (accuracy scenes), -1 when not seen
  double period_error = -1;  // |measured - exact| / exact
  double max_speed = -1;     // largest body speed: in the final state, or over the watched time
  bool finite = true;        // no state ever became infinite or not a number
};

class tracker {
 public:
  explicit tracker(const scene& s) : s_(s) {}
  void observe(double t, const std::vector<body_state>& states);
  metrics result() const;

 private:
  double energy(const std::vector<body_state>& states) const;
  const scene& s_;
  bool started_ = false;
  double e0_ = 0, worst_ = 0;
  double last_t_ = 0, last_c_ = 0;  // the quantity whose upward zero crossings mark periods
  std::vector<double> crossings_;
  std::vector<body_state> final_;
  double fastest_ = 0;  // over the watched time
  bool finite_ = true;
};

}  // namespace skbench
