/*
 * Judges a run from body states handed over in time order. Each observation updates running maxima
 * and crossing times, with the first one's energy as the reference; the result is derived from
 * these without changing them. States match the scene's bodies by index.
 */
#include "metrics.h"

#include <algorithm>
#include <cmath>

namespace skbench {

double tracker::energy(const std::vector<body_state>& st) const {
  double e = 0;
  for (size_t i = 0; i < st.size(); ++i) {
    const body_desc& b = s_.bodies[i];
    if (b.fixed) continue;
    e += 0.5 * b.mass * (st[i].vx * st[i].vx + st[i].vy * st[i].vy) +
         0.5 * b.moment * st[i].omega * st[i].omega + b.mass * s_.gravity * st[i].y;
  }
  if (s_.G > 0)
    for (size_t i = 0; i < st.size(); ++i)
      for (size_t j = i + 1; j < st.size(); ++j) {
        const double dx = st[j].x - st[i].x, dy = st[j].y - st[i].y;
        e -= s_.G * s_.bodies[i].mass * s_.bodies[j].mass /
             std::sqrt(dx * dx + dy * dy + s_.softening * s_.softening);
      }
  return e;
}

void tracker::observe(double t, const std::vector<body_state>& st) {
  for (const body_state& b : st)
    for (double v : {b.x, b.y, b.angle, b.vx, b.vy, b.omega})
      if (!std::isfinite(v)) finite_ = false;
  final_ = st;
  // The flag is never reset, so one bad value ends all later tracking, while the final state is
  // still stored.
  if (!finite_) return;
  // The tolerance admits a time that rounding left just short of the start.
  if (s_.watch_from >= 0 && t >= s_.watch_from - 1e-9)
    for (size_t i = 0; i < st.size(); ++i)
      if (!s_.bodies[i].fixed) fastest_ = std::max(fastest_, std::hypot(st[i].vx, st[i].vy));
  const double e = energy(st);
  // The pendulum crosses the vertical below its pivot; the orbit's separation crosses the
  // positive x axis.
  double c = 0;
  bool watch = false;
  if (s_.family == "pendulum") {
    c = st[0].x;
    watch = true;
  } else if (s_.family == "orbit") {
    c = st[1].y - st[0].y;
    watch = st[1].x - st[0].x > 0;
  }
  if (!started_) {
    started_ = true;
    e0_ = e;
  } else {
    worst_ = std::max(worst_, std::fabs(e - e0_));
    // Linear interpolation: -0.1 at 1.00 s and 0.3 at 1.01 s give 1.0025 s. A sample of exactly 0
    // counts once, as the next step's last value is no longer negative.
    if (watch && last_c_ < 0 && c >= 0) crossings_.push_back(last_t_ + (0 - last_c_) / (c - last_c_) * (t - last_t_));
  }
  last_t_ = t;
  last_c_ = c;
}

metrics tracker::result() const {
  metrics m;
  m.finite = finite_;
  double scale = 1;
  if (s_.family == "pendulum") scale = s_.bodies[0].mass * s_.gravity * s_.rods[0].length;
  else if (s_.family == "orbit") scale = std::fabs(e0_);
  // Families without their own scale keep 1, so their drift is absolute, in joules.
  if (started_ && scale > 0) m.energy_drift = worst_ / scale;
  if (crossings_.size() >= 2) {
    // Crossings at 0.5, 2.5 and 4.5 s span two periods: 4 / 2 = 2 s.
    m.period = (crossings_.back() - crossings_.front()) / double(crossings_.size() - 1);
    const double exact = s_.family == "pendulum" ? pendulum_period(s_) : orbit_period(s_);
    m.period_error = std::fabs(m.period - exact) / exact;
  }
  if (s_.watch_from >= 0) {
    m.max_speed = fastest_;
  } else {
    for (size_t i = 0; i < final_.size(); ++i)
      if (!s_.bodies[i].fixed)
        m.max_speed = std::max(m.max_speed, std::hypot(final_[i].vx, final_[i].vy));
  }
  return m;
}

}  // namespace skbench
