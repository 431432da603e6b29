/*
 * Tests solver forces, matrix bookkeeping, factor solves, history frames and contact bodies
 * against the rules they must keep. Each check only reads its input and returns null when the rule
 * holds, or else a text naming the first breach it meets. That text lives in one buffer per
 * thread, so it must be used before another check fails on the same thread. validation_failed
 * takes such a text, prints it and ends the process.
 */
#include "engine/invariant_checks.h"

#include "engine/body.h"
#include "engine/point_link.h"
#include "engine/world_objects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace eng {

namespace {

// A row equation solved through the elimination with dependent rows holds only within its
// consistency test, which is relative (1e-4 per column); a factor of ten above it leaves
// rounding alone and still catches a force that is plainly wrong.
constexpr Extended kEquationSlack = 1e-3L;
// Forces computed in closed form are exact up to rounding.
constexpr Extended kRoundingSlack = 1e-12L;

thread_local char message[160];

const char* fault(const char* what, int32_t row, Extended value, Extended bound) {
  std::snprintf(message, sizeof message, "%s: row %d, %.12Lg against %.12Lg", what, row, value,
                bound);
  return message;
}

// The ratio-weighted normal forces of the unilateral rows below `end` that carry friction
// row r.
Extended normal_sum(const contact_solver& s, int32_t r, int32_t end) {
  // Two rows carrying friction row r with forces 10 and 5 and ratios 1 and 0.5 give 12.5.
  Extended sum = 0;
  for (int32_t q = 0; q < end; ++q)
    if (s.friction_row[q] == r) sum += s.forces[q] * s.row_ratio[q];
  return sum;
}

}  // namespace

// Rows below e are equalities, those up to unilateral_end can only push, and the rest up to n are
// friction rows. A unilateral row needs a force and a gap that are both non-negative, with at most
// one of them above its tolerance.
const char* search_result_fault(const contact_solver& s, int32_t n) {
  const int32_t e = s.mode_ends[0], unilateral_end = s.mode_ends[2];
  for (int32_t r = 0; r < unilateral_end; ++r) {
    // The gap of row r under all forces; rows outside the final system carry force 0.
    Extended y = 0, size = std::fabs(s.rhs[r]);
    for (int32_t k = 0; k < n; ++k) {
      const Extended term = s.system_matrix[r][k] * s.forces[k];
      y += term;
      size += std::fabs(term);
    }
    const Extended gap = y - s.rhs[r];
    // The slack grows with the magnitudes summed, not with the result, because large terms that
    // cancel leave large rounding. Terms 1000 and -999 against a right side of 1 give size 2000,
    // so with n = 2 the slack is tol_b + 4.
    const Extended slack = s.tol_b + kEquationSlack * n * size;
    if (r < e) {
      if (std::fabs(gap) > slack) return fault("an equality row does not hold", r, gap, slack);
      continue;
    }
    if (s.forces[r] < -s.tol_x) return fault("a unilateral row pulls", r, s.forces[r], -s.tol_x);
    if (gap < -slack) return fault("a unilateral row is violated", r, gap, -slack);
    if (s.forces[r] > s.tol_x && gap > slack)
      return fault("a unilateral row pushes while it separates", r, gap, slack);
  }
  for (int32_t r = unilateral_end; r < n; ++r) {
    const Extended normal = std::fabs(normal_sum(s, r, unilateral_end));
    // The larger coefficient sets the cone, so a force within either one passes. With 0.5 and 0.3
    // on a normal sum of 10 the bound is 5 before slack.
    const Extended mu = std::fmax(s.static_friction[r], s.row_ratio[r]);
    const Extended bound = mu * normal * (1 + kEquationSlack * n) + s.tol_x;
    if (std::fabs(s.forces[r]) > bound)
      return fault("a friction force leaves its cone", r, s.forces[r], bound);
  }
  return nullptr;
}

// Here the limit is the product of ratio, coefficient and normal sum, with rounding slack only.
// When the normal sum is 0 the bound is exactly 0, and any friction force left on the row is
// reported.
const char* fallback_friction_fault(const contact_solver& s, int32_t m, int32_t n) {
  for (int32_t r = m; r < n; ++r) {
    const Extended limit = std::fabs(s.row_ratio[r] * s.static_friction[r] * normal_sum(s, r, m));
    const Extended bound = limit * (1 + kRoundingSlack);
    if (std::fabs(s.forces[r]) > bound)
      return fault("a fallback friction force leaves its cone", r, s.forces[r], bound);
  }
  return nullptr;
}

// Equality rows may pull, so they are not tested, but their forces still count towards the largest
// one, which scales the rounding allowance.
const char* fallback_forces_fault(const contact_solver& s, int32_t e, int32_t u) {
  Extended largest = 0;
  for (int32_t r = 0; r < e + u; ++r) largest = std::fmax(largest, std::fabs(s.forces[r]));
  const Extended bound = -(s.tol_x + kRoundingSlack * largest);
  for (int32_t r = e; r < e + u; ++r)
    if (s.forces[r] < bound) return fault("a fallback normal force pulls", r, s.forces[r], bound);
  return nullptr;
}

// Spans include both ends. The whole capacity is scanned, not just the rows in use, so values left
// behind by a larger system are found too.
const char* matrix_span_fault(const contact_solver& s) {
  const Extended zero = 0;
  for (int32_t i = 0; i < s.capacity; ++i) {
    for (int32_t j = 0; j < s.capacity; ++j) {
      if (j >= s.matrix_first[i] && j <= s.matrix_last[i]) continue;
      // Comparing bytes makes a negative zero count as a leftover, which a comparison with ==
      // would let through.
      if (std::memcmp(&s.system_matrix[i][j], &zero, kExtendedImage) == 0) continue;
      std::snprintf(message, sizeof message,
                    "the system matrix holds %.12Lg outside its recorded span: row %d, column %d",
                    s.system_matrix[i][j], i, j);
      return message;
    }
  }
  return nullptr;
}

const char* coupling_list_fault(const contact_solver& s, int32_t m, int32_t n,
                                const int32_t* columns) {
  const matrix_build_work& w = s.matrix_work;
  for (int32_t i = 0; i < n; ++i) {
    // Only the blocks that couple normal and friction rows are scanned. With m = 3 and n = 5, row
    // 1 looks at columns 3 and 4, and row 4 at columns 0 to 2.
    for (int32_t j = i < m ? m : 0; j < (i < m ? n : m); ++j) {
      if (s.system_matrix[i][j] == 0) continue;
      const int32_t* first = columns + w.coupling_start[size_t(i)];
      const int32_t* last = columns + w.coupling_end[size_t(i)];
      // The binary search needs each row's columns in ascending order, with coupling_end one past
      // the last. A listed column whose entry is zero is no fault.
      if (std::binary_search(first, last, j)) continue;
      std::snprintf(message, sizeof message,
                    "the friction pass misses %.12Lg of the system matrix: row %d, column %d",
                    s.system_matrix[i][j], i, j);
      return message;
    }
  }
  return nullptr;
}

// Unlike in matrix_span_fault, a zero of either sign is accepted outside the span.
const char* work_span_fault(const contact_solver& s) {
  for (int32_t i = 0; i < s.capacity; ++i) {
    for (int32_t j = 0; j < s.capacity; ++j) {
      if (j >= s.work_first[i] && j <= s.work_last[i]) continue;
      if (s.work_matrix[i][j] == 0) continue;
      std::snprintf(message, sizeof message,
                    "the work matrix holds %.12Lg outside its recorded span: row %d, column %d",
                    s.work_matrix[i][j], i, j);
      return message;
    }
  }
  return nullptr;
}

// Both solves must agree bit for bit, not within a tolerance. Unless exact is set, zeros of
// different sign also count as equal.
const char* listed_solve_fault(const lu_lists& lists, int32_t k, const Extended* plain,
                               const Extended* listed, bool exact) {
  if (lists.n != k) {
    std::snprintf(message, sizeof message,
                  "a basis of %d unknowns was solved on listed factors of order %d", k, lists.n);
    return message;
  }
  for (int32_t i = 0; i < k; ++i) {
    if (!exact && plain[i] == 0 && listed[i] == 0) continue;
    if (std::memcmp(&plain[i], &listed[i], kExtendedImage) == 0) continue;
    // 21 significant digits are enough to tell neighbouring 80-bit values apart, so a difference
    // in the last bit shows in the text.
    std::snprintf(message, sizeof message,
                  "%s solve on listed factors: unknown %d of %d is %.21Lg, not %.21Lg",
                  exact ? "a transposed" : "a", i, k, listed[i], plain[i]);
    return message;
  }
  return nullptr;
}

const char* history_frame_fault(int64_t slot, int64_t written_to, int32_t s) {
  // Widening s first keeps the product in 64 bits.
  const int64_t expected = slot + int64_t(s) * kExtendedImage;
  if (written_to == expected) return nullptr;
  std::snprintf(message, sizeof message,
                "a history frame of %d values took %lld bytes instead of %lld", s,
                static_cast<long long>(written_to - slot), static_cast<long long>(expected - slot));
  return message;
}

// A link end without a body stands for the world's ground, or for null when the element has no
// world. The order of the two bodies matters: the same pair swapped is a fault.
const char* contact_bodies_fault(const force_element& e) {
  const point_link* l = e.links[0];
  const body* ground = e.world ? &e.world->ground : nullptr;
  const body* a = l && l->a && l->a->on ? l->a->on : ground;
  const body* b = l && l->b && l->b->on ? l->b->on : ground;
  if (a == e.contact_bodies[0] && b == e.contact_bodies[1]) return nullptr;
  std::snprintf(message, sizeof message, "contact %u keeps bodies other than its link's",
                e.contact.serial);
  return message;
}

// Does not return. The flush comes first because abort need not write out buffered streams.
void validation_failed(const char* what) {
  std::fprintf(stderr, "engine invariant broken: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

}  // namespace eng
