/*
 * Answers bounds, containment and nearest-edge queries for the pieces of a body's outline. The
 * base class answers from the body's centre, radius and box; polygon pieces work on vertex numbers
 * that they own and that the body turns into world points. The polygon queries reach corners
 * through the virtual entry methods, so a rectangle reuses them without a list. A polygon's box is
 * cached under the body's pose stamp and recomputed when the stamp changes.
 */
#include "engine/shape.h"

#include "engine/body.h"
#include "engine/memory.h"

#include <cmath>
#include <cstring>

namespace eng {

bound_box shape::shape_bounds() {
  if (!owner) return kEmptyBox;
  owner->update_bounds();
  return owner->bounds;
}

void shape::attach(body* b, int32_t, const int16_t*) { owner = b; }

// Compares squares, which needs no root; a point exactly on the circle counts as inside.
bool shape::contains_point(const vect2& p) {
  if (!owner) return false;
  const pose c = body_pose(*owner);
  const Extended dx = p.x - c.x, dy = p.y - c.y, r = owner->radius();
  return dx * dx + dy * dy <= r * r;
}

pose shape::owner_pose() { return owner ? body_pose(*owner) : pose{}; }

Extended shape::owner_radius() { return owner ? owner->radius() : 0; }

// -- polygon pieces -----------------------------------------------------------------------

polygon_shape::~polygon_shape() { free_entries(); }

void polygon_shape::free_entries() {
  engine_free(entries);
  entries = nullptr;
  count = 0;
}

void polygon_shape::initialize(int32_t type) {
  shape::initialize(type);
  free_entries();
  bounds = kEmptyBox;
  bounds_stamp = 0;
}

void polygon_shape::release_resources() {
  free_entries();
  shape::release_resources();
}

// Copies the list, so the caller keeps its own; the list must not be this piece's entries, which
// are freed first. The count is set after the allocation, so a raise there leaves the piece empty.
void polygon_shape::attach(body* b, int32_t n, const int16_t* list) {
  free_entries();
  owner = b;
  if (n <= 0 || !list) return;
  entries = static_cast<int16_t*>(engine_alloc(checked_size(size_t(n), sizeof(int16_t))));
  std::memcpy(entries, list, size_t(n) * sizeof(int16_t));
  count = n;
  // One less than the body's stamp, so the cached box counts as stale; a stamp of 0 wraps to
  // 65535.
  bounds_stamp = b ? uint16_t(b->pose_stamp - 1) : 0;
}

int32_t polygon_shape::entry_vertex(int32_t i) {
  if (i < 0 || i >= entry_count()) return 0;
  const int16_t e = entries[i];
  // The complement lets vertex 0 carry a mark too, which a minus sign could not: -1 gives 0 and -4
  // gives 3.
  return e < 0 ? ~e : e;
}

bool polygon_shape::entry_mark(int32_t i) { return i >= 0 && i < count && entries[i] < 0; }

bool polygon_shape::entry_world_vertex(int32_t i, vect2& out) {
  if (!owner || i < 0 || i >= entry_count()) return false;
  out = owner->world_vertex(entry_vertex(i));
  return true;
}

void polygon_shape::compute_bounds() {
  bound_box box = kEmptyBox;
  vect2 v;
  for (int32_t i = 0; i < entry_count(); ++i) {
    if (!entry_world_vertex(i, v)) continue;
    box.xmax = real_max(v.x, box.xmax);
    box.xmin = real_min(v.x, box.xmin);
    box.ymax = real_max(v.y, box.ymax);
    box.ymin = real_min(v.y, box.ymin);
  }
  bounds = box;
}

// Without an owner the last box is returned unchanged, which is the empty box after initialize.
bound_box polygon_shape::shape_bounds() {
  if (owner && bounds_stamp != owner->current_pose_stamp()) {
    compute_bounds();
    bounds_stamp = owner->current_pose_stamp();
  }
  return bounds;
}

bool polygon_shape::contains_point(const vect2& p) {
  const int32_t n = entry_count();
  if (!owner || n == 0) return false;
  vect2 corners[16];
  // Up to 16 corners stay on the stack; a larger piece takes a heap block that must be freed
  // before returning.
  vect2* pts = n <= 16 ? corners : static_cast<vect2*>(engine_alloc(checked_size(size_t(n), sizeof(vect2))));
  for (int32_t i = 0; i < n; ++i) entry_world_vertex(i, pts[i]);
  const int inside = point_in_polygon(p, n, [&](int32_t k) { return &pts[k]; });
  if (pts != corners) engine_free(pts);
  return inside != 0;
}

// Only the outline's own edges count: an inner edge of a decomposed polygon has no surface
// normal. A piece with no outer edge at all falls back to every edge.
int32_t polygon_shape::nearest_edge(const vect2& p) {
  const int32_t n = entry_count();
  int32_t first_outer = 0;
  while (first_outer < n && entry_mark(first_outer)) ++first_outer;
  const bool any_outer = first_outer < n;
  // Starting from an outer edge keeps the answer on the outline even when no distance compares as
  // smaller, as with NaN.
  int32_t best = any_outer ? first_outer : 0;
  Extended best_distance = kPlusInfinity;
  for (int32_t i = 0; i < n; ++i) {
    if (any_outer && entry_mark(i)) continue;
    vect2 a, c;
    entry_world_vertex(i, a);
    // The last edge closes the outline: with four entries, edge 3 runs from entry 3 to entry 0.
    entry_world_vertex((i + 1) % n, c);
    vect2 u{c.x - a.x, c.y - a.y};
    vect2_normalize(u);
    // The distance to the edge's infinite line, not to the segment: for an edge from (0, 0) to (2,
    // 0), the point (5, 1) is at distance 1. On a tie the lower index stays.
    const Extended d = std::fabs(u.x * (p.y - a.y) - u.y * (p.x - a.x));
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return best;
}

// The corners are the body's vertices 0 to 3, so the list is ignored and only the cached box is
// made stale.
void rectangle_shape::attach(body* b, int32_t, const int16_t*) {
  owner = b;
  bounds_stamp = b ? uint16_t(b->pose_stamp - 1) : 0;
}

bool rectangle_shape::entry_world_vertex(int32_t i, vect2& out) {
  if (!owner || i < 0 || i >= 4) return false;
  out = owner->world_vertex(i);
  return true;
}

}  // namespace eng
