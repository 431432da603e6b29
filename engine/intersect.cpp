#include "engine/intersect.h"

#include <utility>

#include "engine/call_frame.h"
#include "engine/memory.h"

namespace eng {

constexpr int kWorkArrays = 12;
// The crossing points (two a vertex at most) and the inside vertices of the other piece.
constexpr size_t kCandidatesPerVertex = 3;

polygon_work_buffer::~polygon_work_buffer() { free_work_buffer(*this); }

void reserve_work_buffer(polygon_work_buffer& buffer, int32_t n) {
  if (n <= buffer.capacity) return;
  free_work_buffer(buffer);
  const size_t count = static_cast<size_t>(n);
  auto* block = static_cast<int32_t*>(engine_alloc(checked_size(kWorkArrays, count, sizeof(int32_t))));
  buffer.block = block;
  const size_t depth_bytes = checked_size(2, count, sizeof(Extended));
  const size_t vector_bytes = checked_size(4, count, sizeof(vect2));
  const size_t candidate_bytes =
      checked_size(kCandidatesPerVertex, count, sizeof(polygon_work_buffer::candidate));
  try {
    // Each size is below 2^38 bytes (n is a 32-bit count): their sum does not wrap.
    buffer.real_block = engine_alloc(depth_bytes + vector_bytes + candidate_bytes);
  } catch (...) {
    free_work_buffer(buffer);
    throw;
  }
  buffer.capacity = n;
  int32_t** arrays[kWorkArrays] = {
      &buffer.run_start[0],      &buffer.run_start[1],       &buffer.run_end[0],
      &buffer.run_end[1],        &buffer.first_crossing[0],  &buffer.first_crossing[1],
      &buffer.second_crossing[0], &buffer.second_crossing[1], &buffer.inside[0],
      &buffer.inside[1],         &buffer.measured[0],        &buffer.measured[1]};
  for (int i = 0; i < kWorkArrays; ++i) *arrays[i] = block + static_cast<size_t>(i) * count;
  auto* reals = static_cast<Extended*>(buffer.real_block);
  buffer.depth[0] = reals;
  buffer.depth[1] = reals + count;
  auto* vectors = reinterpret_cast<vect2*>(reals + 2 * count);
  buffer.direction[0] = vectors;
  buffer.direction[1] = vectors + count;
  buffer.vertices[0] = vectors + 2 * count;
  buffer.vertices[1] = vectors + 3 * count;
  buffer.candidates = reinterpret_cast<polygon_work_buffer::candidate*>(vectors + 4 * count);
}

void free_work_buffer(polygon_work_buffer& buffer) {
  if (buffer.block != nullptr) engine_free(buffer.block);
  if (buffer.real_block != nullptr) engine_free(buffer.real_block);
  buffer.block = nullptr;
  buffer.real_block = nullptr;
  buffer.candidates = nullptr;
  buffer.capacity = 0;
  for (int s = 0; s < 2; ++s) {
    buffer.run_start[s] = buffer.run_end[s] = nullptr;
    buffer.first_crossing[s] = buffer.second_crossing[s] = buffer.inside[s] = nullptr;
    buffer.measured[s] = nullptr;
    buffer.depth[s] = nullptr;
    buffer.direction[s] = buffer.vertices[s] = nullptr;
  }
}

void set_pair(polygon_work_buffer& buffer, const convex_piece& a, const convex_piece& b) {
  buffer.piece[0] = &a;
  buffer.piece[1] = &b;
  reserve_work_buffer(buffer, a.count > b.count ? a.count : b.count);
}

namespace {

// The cyclic neighbours of index i of n (0 <= i < n), without a division.
int32_t next_index(int32_t i, int32_t n) { return i + 1 == n ? 0 : i + 1; }
int32_t previous_index(int32_t i, int32_t n) { return i == 0 ? n - 1 : i - 1; }

struct pair_view {
  polygon_work_buffer& w;
  const convex_piece& p(int s) const { return *w.piece[s]; }
  int32_t n(int s) const { return w.piece[s]->count; }
  const vect2& vertex(int s, int32_t k) const { return w.vertices[s][k]; }
  segment edge(int s, int32_t k) const {
    return segment{&vertex(s, k), &vertex(s, next_index(k, n(s)))};
  }
};

// Step 1: for each edge of each piece, the cyclic run of the other's vertices on its inner
// side, and the piece's single partial edge when all others hold the whole other piece.
// False as soon as an edge has none of the other's vertices on its inner side: the pieces
// are apart (the runs are then left unfinished).
bool find_runs(const pair_view& v) {
  for (int s = 0; s < 2; ++s) {
    const int o = 1 - s;
    const int32_t np = v.n(s), nq = v.n(o);
    int32_t whole = 0, last_partial = -1;
    for (int32_t k = 0; k < np; ++k) {
      const edge_side side(v.edge(s, k));
      int32_t start = -1, end = -1;
      int state = 0;
      for (int32_t j = 0; j < nq && state != 3; ++j) {
        const bool inner = side.left(v.vertex(o, j)) != 0;
        switch (state) {
          case 0:
            if (inner) start = end = j, state = 1;
            break;
          case 1:
            if (inner) {
              end = j;
            } else {
              state = 2;
            }
            break;
          default:
            if (inner) start = j, state = 3;  // wraps round into the first run
            break;
        }
      }
      if (start == -1) return false;
      if (start == 0 && end == nq - 1) {
        start = nq;
        ++whole;
      } else {
        last_partial = k;
      }
      v.w.run_start[s][k] = start;
      v.w.run_end[s][k] = end;
    }
    v.w.single_edge[s] = whole == np - 1 ? last_partial : -1;
  }
  return true;
}

// Step 3: a vertex is inside the other piece unless some edge's run leaves it out.
void mark_inside(const pair_view& v) {
  for (int s = 0; s < 2; ++s) {
    const int o = 1 - s;
    const int32_t nq = v.n(o);
    for (int32_t j = 0; j < nq; ++j) v.w.inside[o][j] = 1;
    for (int32_t k = 0; k < v.n(s); ++k) {
      const int32_t start = v.w.run_start[s][k];
      if (start == nq) continue;
      for (int32_t j = next_index(v.w.run_end[s][k], nq); j != start; j = next_index(j, nq)) {
        v.w.inside[o][j] = 0;
      }
    }
  }
}

void note_crossing(int32_t* first, int32_t* second, int32_t at, int32_t value) {
  if (first[at] < 0) {
    first[at] = value;
  } else {
    second[at] = value;
  }
}

// Step 4: pairs of edges that cross, from the ends of the runs.
void find_crossings(const pair_view& v) {
  int ps;
  if (v.w.single_edge[0] >= 0) {
    ps = 0;
  } else if (v.w.single_edge[1] >= 0) {
    ps = 1;
  } else {
    ps = v.n(0) < v.n(1) ? 0 : 1;
  }
  const int qs = 1 - ps;
  const int32_t np = v.n(ps), nq = v.n(qs);
  for (int s = 0; s < 2; ++s) {
    for (int32_t k = 0; k < v.n(s); ++k) {
      v.w.first_crossing[s][k] = v.w.second_crossing[s][k] = -1;
      v.w.measured[s][k] = 0;
    }
  }
  const int32_t single = v.w.single_edge[ps];
  if (single >= 0) {
    // The other piece pokes in through this edge only.
    const int32_t entering = previous_index(v.w.run_start[ps][single], nq);
    const int32_t leaving = v.w.run_end[ps][single];
    v.w.first_crossing[ps][single] = entering;
    v.w.second_crossing[ps][single] = leaving;
    v.w.first_crossing[qs][entering] = single;
    v.w.first_crossing[qs][leaving] = single;
    return;
  }
  for (int32_t k = 0; k < np; ++k) {
    const int32_t start = v.w.run_start[ps][k];
    if (start == nq) continue;
    const int32_t candidates[2] = {previous_index(start, nq), v.w.run_end[ps][k]};
    for (int32_t d : candidates) {
      const int32_t qstart = v.w.run_start[qs][d];
      if (qstart == np) continue;
      if (k != previous_index(qstart, np) && k != v.w.run_end[qs][d]) continue;
      note_crossing(v.w.first_crossing[ps], v.w.second_crossing[ps], k, d);
      note_crossing(v.w.first_crossing[qs], v.w.second_crossing[qs], d, k);
    }
  }
}

// Step 5: how far the other piece reaches past the line of edge k into piece s (measured
// once an edge for the pair).
Extended edge_depth(const pair_view& v, int s, int32_t k) {
  if (v.w.measured[s][k]) return v.w.depth[s][k];
  const int o = 1 - s;
  const int32_t no = v.n(o);
  const segment e = v.edge(s, k);
  vect2 u;
  vect2_sub(u, *e.end, *e.start);
  vect2_normalize(u);
  Extended best = kMinusInfinity;
  for (int32_t i = 0; i < no; ++i) {
    const bool counts = v.w.inside[o][i] == 1 || v.w.first_crossing[o][i] >= 0 ||
                        v.w.first_crossing[o][previous_index(i, no)] >= 0;
    if (!counts) continue;
    vect2 w;
    vect2_sub(w, v.vertex(o, i), *e.start);
    best = real_max(vect2_cross(u, w), best);
  }
  v.w.measured[s][k] = 1;
  v.w.depth[s][k] = best;
  v.w.direction[s][k] = u;
  return best;
}

struct edge_choice {
  Extended depth;
  int32_t edge;
};

// Step 6: from edge k, walk both ways to the shallowest eligible edge; equal depths move on.
edge_choice walk_to_shallowest_edge(const pair_view& v, int s, int32_t k0) {
  const int32_t n = v.n(s), other_count = v.n(1 - s);
  edge_choice best{edge_depth(v, s, k0), k0};
  auto eligible = [&](int32_t k) {
    return !v.p(s).marked(k) && v.w.run_start[s][k] != other_count;
  };
  int32_t stop = k0;  // where the forward walk stopped; k0 when it went all the way round
  for (int32_t k = next_index(k0, n); k != k0; k = next_index(k, n)) {
    if (!eligible(k)) continue;
    const Extended d = edge_depth(v, s, k);
    if (d > best.depth) {
      stop = k;
      break;
    }
    best = edge_choice{d, k};
  }
  for (int32_t k = previous_index(k0, n); k != stop; k = previous_index(k, n)) {
    if (!eligible(k)) continue;
    const Extended d = edge_depth(v, s, k);
    if (d > best.depth) break;
    best = edge_choice{d, k};
  }
  return best;
}

// Two features of a contact closer than this fraction of the reference edge's length are
// one point (they differ by rounding only).
constexpr Extended kDistinctFeatures = 1e-9L;

}  // namespace

polygon_overlap_result polygon_overlap(polygon_work_buffer& buffer) {
  polygon_overlap_result out;
  if (buffer.piece[0] == nullptr || buffer.piece[1] == nullptr) return out;
  const pair_view v{buffer};
  if (v.n(0) < 3 || v.n(1) < 3) return out;
  for (int s = 0; s < 2; ++s)
    for (int32_t k = 0; k < v.n(s); ++k) buffer.vertices[s][k] = v.p(s).vertex(k);

  if (!find_runs(v)) return out;
  mark_inside(v);
  find_crossings(v);

  // Step 7: the reference piece and edge.
  edge_choice chosen[2];
  bool covers[2], inner[2];
  for (int s = 0; s < 2; ++s) {
    const int o = 1 - s;
    int32_t start = -1;
    for (int32_t k = 0; k < v.n(s); ++k) {
      if (buffer.first_crossing[s][k] >= 0 && !v.p(s).marked(k)) {
        start = k;
        break;
      }
    }
    if (start < 0) return out;
    chosen[s] = walk_to_shallowest_edge(v, s, start);
    const int32_t e = chosen[s].edge;
    covers[s] = buffer.run_start[s][e] == v.n(o);
    const int32_t c1 = buffer.first_crossing[s][e], c2 = buffer.second_crossing[s][e];
    inner[s] = (c1 >= 0 && v.p(o).marked(c1)) || (c2 >= 0 && v.p(o).marked(c2));
  }
  int ref;
  if (covers[0] && covers[1]) return out;
  if (covers[0]) {
    ref = 1;
  } else if (covers[1]) {
    ref = 0;
  } else if (!inner[0] && !inner[1]) {
    ref = chosen[0].depth < chosen[1].depth ? 0 : 1;
  } else {
    // Crossing an inner edge of a decomposed polygon: the side on which the other body
    // lies decides.
    Extended score[2];
    for (int s = 0; s < 2; ++s) {
      const segment e = v.edge(s, chosen[s].edge);
      vect2 d, w;
      vect2_sub(d, *e.end, *e.start);
      vect2_sub(w, v.p(1 - s).body_position, *e.start);
      score[s] = vect2_cross(d, w);
    }
    ref = score[0] < score[1] ? 0 : 1;
  }

  // Step 8: the deepest crossing points and inside vertices of the other piece.
  const int o = 1 - ref;
  const int32_t e = chosen[ref].edge;
  const segment ref_edge = v.edge(ref, e);
  edge_depth(v, ref, e);  // measured already by the walk that chose it
  const vect2 u = buffer.direction[ref][e];
  auto depth_of = [&](const vect2& x) {
    vect2 w;
    vect2_sub(w, x, *ref_edge.start);
    return vect2_cross(u, w);
  };
  // The candidates in a fixed order: the crossing points, edge by edge, then the inside
  // vertices. The first feature is the first deepest candidate; the second is the first
  // deepest of the others that lies apart from the first. Where two boxes of one width
  // stand corner above corner, a corner is both a crossing point and an inside vertex:
  // kept twice, it would leave the other corner of the contact carrying nothing.
  using candidate = polygon_work_buffer::candidate;
  candidate* const list = buffer.candidates;
  int32_t count = 0;
  for (int32_t i = 0; i < v.n(o); ++i) {
    const int32_t crossings[2] = {buffer.first_crossing[o][i], buffer.second_crossing[o][i]};
    for (int32_t t : crossings) {
      if (t < 0 || t == e) continue;
      vect2 x;
      // Decided crossings whose meeting point rounding cannot find give no feature.
      if (!segments_intersect(v.edge(o, i), v.edge(ref, t), &x)) continue;
      list[count++] = candidate{kSlotCrossing, x, depth_of(x)};
    }
  }
  for (int32_t i = 0; i < v.n(o); ++i) {
    if (buffer.inside[o][i] != 1) continue;
    const vect2& x = v.vertex(o, i);
    list[count++] = candidate{i, x, depth_of(x)};
  }
  vect2 edge_vector;
  vect2_sub(edge_vector, *ref_edge.end, *ref_edge.start);
  const Extended apart2 = kDistinctFeatures * kDistinctFeatures * vect2_norm2(edge_vector);
  candidate first{kSlotEmpty, vect2{}, kMinusInfinity}, second = first;
  int32_t first_index = -1;
  for (int32_t i = 0; i < count; ++i) {
    if (list[i].depth > first.depth) {
      first = list[i];
      first_index = i;
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    vect2 gap;
    vect2_sub(gap, list[i].at, first.at);
    if (i != first_index && list[i].depth > second.depth && vect2_norm2(gap) > apart2) second = list[i];
  }
  // Crossing points are read from point[0] on, in slot order.
  int32_t points = 0;
  for (int k = 0; k < 2; ++k) {
    const candidate& c = k == 0 ? first : second;
    out.slot[k] = c.slot;
    if (c.slot == kSlotCrossing) out.point[points++] = c.at;
  }
  for (int32_t s : out.slot) {
    if (s >= 0) ++out.vertex_count;
    if (s == kSlotCrossing) ++out.point_count;
  }
  // A lone vertex is read from the first slot; a crossing point stays point[0].
  if (out.vertex_count == 1 && out.slot[0] < 0) std::swap(out.slot[0], out.slot[1]);
  out.reference = ref;
  out.edge = e;
  return out;
}

}  // namespace eng
