// Overlap of two convex pieces (counter-clockwise in world coordinates): the reference edge
// through which the other piece has penetrated least, and the at most two deepest features
// of the other piece measured from that edge's line. Decided from side-of-edge tests only,
// so nearly parallel edges never give contradictory answers.
#pragma once

#include <cstdint>

#include "engine/geometry.h"

namespace eng {

// What the overlap test reads of a convex piece. Entry k is a vertex number of the owner;
// an entry stored as ~k marks the edge from it to the next entry as an inner edge of a
// decomposed polygon. The caller brings world_vertices up to date for the owner's pose
// before the test.
struct convex_piece {
  const vect2* world_vertices;
  const int16_t* entries;
  int32_t count;
  vect2 body_position;  // the owner body's position, used to score inner-edge contacts

  const vect2& vertex(int32_t i) const {
    const int16_t e = entries[i];
    return world_vertices[e < 0 ? ~e : e];
  }
  bool marked(int32_t i) const { return entries[i] < 0; }
};

// Work space reused for every pair of a run; grows only for a piece with more vertices.
struct polygon_work_buffer {
  const convex_piece* piece[2] = {nullptr, nullptr};
  void* block = nullptr;
  int32_t capacity = 0;
  // Per edge of piece s: the cyclic run of the other piece's vertices on its inner side
  // (start -1 when none, the other's count when all).
  int32_t* run_start[2] = {nullptr, nullptr};
  int32_t* run_end[2] = {nullptr, nullptr};
  // For piece s, the one edge whose run is partial when every other edge's run is whole.
  int32_t single_edge[2] = {-1, -1};
  // Per edge of piece s: edges of the other piece that cross it, or -1.
  int32_t* first_crossing[2] = {nullptr, nullptr};
  int32_t* second_crossing[2] = {nullptr, nullptr};
  // Per vertex of piece s: 1 when it lies on or inside every edge of the other piece.
  int32_t* inside[2] = {nullptr, nullptr};
  // Per edge of piece s: how far the other piece reaches past its line, once measured
  // (measured[s][k] is 1 then).
  int32_t* measured[2] = {nullptr, nullptr};
  Extended* depth[2] = {nullptr, nullptr};
  // Per edge of piece s, measured with its depth: the unit vector along it.
  vect2* direction[2] = {nullptr, nullptr};
  // Per entry of piece s: its world vertex, read once a test.
  vect2* vertices[2] = {nullptr, nullptr};
  // The features of the other piece that may touch the reference edge, in their fixed order.
  struct candidate {
    int32_t slot;
    vect2 at;
    Extended depth;
  };
  candidate* candidates = nullptr;  // room for three a vertex of the larger piece
  void* real_block = nullptr;

  polygon_work_buffer() = default;
  polygon_work_buffer(const polygon_work_buffer&) = delete;
  polygon_work_buffer& operator=(const polygon_work_buffer&) = delete;
  ~polygon_work_buffer();
};

// Grows the arrays to n entries each (raises out of memory through the engine allocator).
void reserve_work_buffer(polygon_work_buffer& buffer, int32_t n);
void set_pair(polygon_work_buffer& buffer, const convex_piece& a, const convex_piece& b);
void free_work_buffer(polygon_work_buffer& buffer);

// A feature slot: kSlotEmpty, kSlotCrossing (a crossing of the outlines, in point), or the
// entry index of a vertex of the other piece. Vertices are read from slot[0] on and
// points from point[0] on, by their counts.
constexpr int32_t kSlotEmpty = -2;
constexpr int32_t kSlotCrossing = -1;

struct polygon_overlap_result {
  int32_t reference = -1;  // 0 or 1: which piece of the pair; -1 no overlap
  int32_t edge = -1;       // the reference edge's entry index
  int32_t slot[2] = {kSlotEmpty, kSlotEmpty};
  vect2 point[2];          // crossing points; a single surviving one is point[0]
  int32_t vertex_count = 0;
  int32_t point_count = 0;
};

// After set_pair. reference -1 when the pieces do not overlap or no reference edge exists.
polygon_overlap_result polygon_overlap(polygon_work_buffer& buffer);

}  // namespace eng
