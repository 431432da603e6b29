// Splitting a simple outline into convex pieces: ear clipping into triangles, then greedy
// merging of neighbouring triangles while the piece stays convex.
#include <algorithm>

#include "engine/call_frame.h"
#include "engine/fault.h"
#include "engine/geometry.h"
#include "engine/memory.h"

namespace eng {

namespace {

// Up to this many vertices the work space is on the stack.
constexpr int32_t kFixedVertices = 20;
constexpr int32_t kMaxVertices = 32767;  // entries are 16-bit

struct triangle {
  int16_t v[3];
  bool used;
};

struct split_state {
  vect2* points;
  int32_t n;
  uint8_t* removed;
  triangle* triangles;
  int32_t triangle_count;
  int16_t* piece;
  int32_t piece_length;
};

// Frees the work blocks however the split ends.
struct work_blocks {
  void* blocks[3] = {nullptr, nullptr, nullptr};
  ~work_blocks() {
    for (void* b : blocks) {
      if (b != nullptr) engine_free(b);
    }
  }
};

int32_t next_live(const split_state& s, int32_t i) {
  do {
    i = (i + 1) % s.n;
  } while (s.removed[i]);
  return i;
}

bool is_ear(const split_state& s, int32_t a, int32_t b, int32_t c) {
  const vect2 &pa = s.points[a], &pb = s.points[b], &pc = s.points[c];
  vect2 ab, bc;
  vect2_sub(ab, pb, pa);
  vect2_sub(bc, pc, pb);
  if (!(vect2_cross(ab, bc) > 0)) return false;
  if (s.n <= 3) return true;
  // Every vertex outside the ear's span, removed or not, must stay out of it.
  for (int32_t j = (c + 1) % s.n; j != a; j = (j + 1) % s.n) {
    if (point_in_triangle(s.points[j], pa, pb, pc)) return false;
  }
  return true;
}

bool clip_ears(split_state& s) {
  std::fill(s.removed, s.removed + s.n, uint8_t{0});
  s.triangle_count = 0;
  const int32_t goal = s.n - 2;
  int32_t cursor = 0, last_cut = 0, previous_count = 0;
  do {
    const int32_t a = next_live(s, cursor);
    const int32_t b = next_live(s, a);
    const int32_t c = next_live(s, b);
    cursor = a;
    if (is_ear(s, a, b, c)) {
      s.removed[b] = 1;
      s.triangles[s.triangle_count++] =
          triangle{{static_cast<int16_t>(a), static_cast<int16_t>(b), static_cast<int16_t>(c)},
                   false};
      last_cut = a;
    }
    report_fraction(0);
    // A whole pass along the outline without an ear.
    if (a == last_cut && s.triangle_count == previous_count) return false;
    previous_count = s.triangle_count;
  } while (s.triangle_count < goal);
  return true;
}

bool piece_is_convex(const split_state& s) {
  const int32_t len = s.piece_length;
  for (int32_t i = 0; i < len; ++i) {
    const vect2& prev = s.points[s.piece[(i + len - 1) % len]];
    const vect2& cur = s.points[s.piece[i]];
    const vect2& next = s.points[s.piece[(i + 1) % len]];
    vect2 e0, e1;
    vect2_sub(e0, cur, prev);
    vect2_sub(e1, next, cur);
    if (vect2_cross(e0, e1) < 0) return false;
  }
  return true;
}

// A triangle joins the piece when it shares exactly an edge's two vertices with it and the
// grown piece is still convex. The piece's entries in ascending order are its outline.
bool offer(split_state& s, const triangle& t) {
  int inside = 0;
  int16_t candidate = -1;
  for (int16_t v : t.v) {
    if (std::find(s.piece, s.piece + s.piece_length, v) != s.piece + s.piece_length) {
      ++inside;
    } else {
      candidate = v;
    }
  }
  if (inside != 2) return false;
  const int32_t at = static_cast<int32_t>(
      std::upper_bound(s.piece, s.piece + s.piece_length, candidate) - s.piece);
  std::copy_backward(s.piece + at, s.piece + s.piece_length, s.piece + s.piece_length + 1);
  s.piece[at] = candidate;
  ++s.piece_length;
  if (piece_is_convex(s)) return true;
  std::copy(s.piece + at + 1, s.piece + s.piece_length, s.piece + at);
  --s.piece_length;
  return false;
}

void start_piece(split_state& s, const triangle& t) {
  const int16_t a = t.v[0], b = t.v[1], c = t.v[2];
  int16_t* p = s.piece;
  if (a < b && a < c) {
    p[0] = a, p[1] = b, p[2] = c;
  } else if (b < c) {
    p[0] = b, p[1] = c, p[2] = a;
  } else {
    p[0] = c, p[1] = a, p[2] = b;
  }
  s.piece_length = 3;
}

// An entry whose successor is not the next vertex of the outline starts a diagonal.
void mark_internal_edges(split_state& s) {
  const int32_t len = s.piece_length;
  for (int32_t i = 0; i < len; ++i) {
    const int16_t k = s.piece[i];
    int16_t next = s.piece[(i + 1) % len];
    if (next < 0) next = static_cast<int16_t>(~next);
    if (next != (k + 1) % s.n) s.piece[i] = static_cast<int16_t>(~k);
  }
}

int32_t merge_and_deliver(split_state& s, void* context, piece_callback callback) {
  int32_t free_count = s.triangle_count;
  for (int32_t i = 0; i < s.triangle_count; ++i) s.triangles[i].used = false;
  while (free_count > 0) {
    int32_t first = 0;
    while (s.triangles[first].used) ++first;
    start_piece(s, s.triangles[first]);
    s.triangles[first].used = true;
    --free_count;
    report_fraction(0);
    // After every triangle taken, the scan starts again from the lowest index.
    bool grown = true;
    while (grown) {
      grown = false;
      for (int32_t u = 0; u < s.triangle_count; ++u) {
        if (s.triangles[u].used) continue;
        const bool taken = offer(s, s.triangles[u]);
        report_fraction(0);
        if (taken) {
          s.triangles[u].used = true;
          --free_count;
          grown = true;
          break;
        }
      }
    }
    mark_internal_edges(s);
    const int32_t code = callback(context, s.piece_length, s.piece);
    if (code != 0) return code;
  }
  return 0;
}

}  // namespace

int32_t triangulate_polygon(vect2* points, int32_t count, void* context,
                            piece_callback callback) {
  if (points == nullptr || callback == nullptr || count < 3) return kNoEar;
  if (count > kMaxVertices) return kDegeneratePolygon;

  uint8_t fixed_removed[kFixedVertices];
  triangle fixed_triangles[kFixedVertices];
  int16_t fixed_piece[kFixedVertices];
  work_blocks blocks;
  split_state s{points, count, fixed_removed, fixed_triangles, 0, fixed_piece, 0};
  if (count > kFixedVertices) {
    try {
      blocks.blocks[0] = engine_alloc(sizeof(triangle) * static_cast<size_t>(count));
      blocks.blocks[1] = engine_alloc(sizeof(int16_t) * static_cast<size_t>(count));
      blocks.blocks[2] = engine_alloc(static_cast<size_t>(count));
    } catch (const engine_failure&) {
      return kDegeneratePolygon;
    }
    s.triangles = static_cast<triangle*>(blocks.blocks[0]);
    s.piece = static_cast<int16_t*>(blocks.blocks[1]);
    s.removed = static_cast<uint8_t*>(blocks.blocks[2]);
  }

  if (!clip_ears(s)) {
    std::reverse(points, points + count);
    if (!clip_ears(s)) return kNoEar;
  }
  return merge_and_deliver(s, context, callback);
}

}  // namespace eng
