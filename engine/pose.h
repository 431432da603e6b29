// 2-D vectors, poses (x, y, angle) and frames (a rotation by the angle followed by the
// translation, with its cosine and sine kept beside it). An angle of exactly 0 gives
// cos 1 and sin 0 exactly, so unrotated frames translate without rounding.
#pragma once

#include "engine/ext80.h"

namespace eng {

struct vect2 {
  Extended x = 0, y = 0;
};

struct pose {
  Extended x = 0, y = 0, angle = 0;
};

struct frame {
  Extended cos = 1, sin = 0, x = 0, y = 0, angle = 0;
};

frame frame_identity();
frame frame_from_pose(const pose& p);
frame frame_from_angle(Extended angle);
// Inline: a frame handed back through memory is read back in 80-bit loads, which wait for
// their stores.
inline vect2 frame_apply(const frame& f, const vect2& p) {
  if (f.angle == 0) return {p.x + f.x, p.y + f.y};
  return {f.cos * p.x - f.sin * p.y + f.x, f.sin * p.x + f.cos * p.y + f.y};
}
inline frame frame_inverse(const frame& f) {
  frame r;
  r.angle = -f.angle;
  r.cos = f.cos;
  r.sin = -f.sin;
  r.x = -(f.cos * f.x + f.sin * f.y);
  r.y = f.sin * f.x - f.cos * f.y;
  return r;
}
// Stores (x, y, angle) in a cache and answers them from the registers they are in, not
// from the cache just written: an 80-bit load waits for its store to reach memory.
inline pose keep_pose(pose& cache, Extended x, Extended y, Extended angle) {
  cache.x = x;
  cache.y = y;
  cache.angle = angle;
  return pose{x, y, angle};
}
inline void vect2_copy(const vect2& source, vect2& destination) { destination = source; }

}  // namespace eng
