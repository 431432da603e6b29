/*
 * Builds frames from poses, applies them to points and inverts them; the cosine and sine are
 * computed once, in frame_from_pose, and reused from then on.
 */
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

vect2 frame_apply(const frame& f, const vect2& p) {
  if (f.angle == 0) return {p.x + f.x, p.y + f.y};
  return {f.cos * p.x - f.sin * p.y + f.x, f.sin * p.x + f.cos * p.y + f.y};
}

// Undoes rotation and translation, so the new translation is the old one negated and turned back.
// With cos 0, sin 1 and translation (1, 0) it becomes (0, 1), which the original frame maps to (0,
// 0).
frame frame_inverse(const frame& f) {
  frame r;
  r.angle = -f.angle;
  r.cos = f.cos;
  r.sin = -f.sin;
  r.x = -(f.cos * f.x + f.sin * f.y);
  r.y = f.sin * f.x - f.cos * f.y;
  return r;
}

}  // namespace eng
