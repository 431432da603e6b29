#include "engine/pose.h"

#include <cmath>

namespace eng {

frame frame_identity() { return frame{}; }

frame frame_from_pose(const pose& p) {
  frame f;
  f.x = p.x;
  f.y = p.y;
  f.angle = p.angle;
  if (p.angle != 0) {
    // Taken in double precision, as the frames of bodies always were.
    const double a = static_cast<double>(p.angle);
    f.cos = std::cos(a);
    f.sin = std::sin(a);
  }
  return f;
}

frame frame_from_angle(Extended angle) { return frame_from_pose(pose{0, 0, angle}); }

}  // namespace eng
