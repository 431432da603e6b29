// The two-phase tableau simplex as it was before its exchanges were batched: every exchange
// is applied to the whole tableau at once. Kept as the reference that the engine's
// simplex_solve must match bit for bit (same verdicts, bases and tableau entries).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/linalg.h"

namespace plain_simplex {

using eng::Extended;
using eng::matrix_rows;
using eng::simplex_pivot_cap;

inline Extended magnitude(Extended x) {
  return static_cast<Extended>(std::fabs(static_cast<double>(x)));
}

inline Extended simplex_tolerance = 0;

struct entering {
  int32_t column;
  Extended value;  // keeps its sign
};

// The candidate column of the row with the largest entry, by value or by magnitude; on
// equal values the earlier candidate stays. No candidates: value 0.
inline entering simplex_entering(matrix_rows t, int32_t row, const int32_t* candidates, int32_t count,
                          bool by_magnitude) {
  if (count <= 0) return entering{0, 0};
  entering best{candidates[1], t[row][candidates[1] + 1]};
  for (int32_t i = 2; i <= count; ++i) {
    const int32_t k = candidates[i];
    const Extended v = t[row][k + 1];
    const Extended test =
        by_magnitude ? magnitude(v) - magnitude(best.value) : v - best.value;
    if (test > 0) best = entering{k, v};
  }
  return best;
}

// The row that limits the entering column first, ties broken by the ratios of the
// following columns; 0 when no row limits it.
inline int32_t simplex_leaving(matrix_rows t, int32_t m, int32_t n, const int32_t* row_candidates,
                        int32_t pc) {
  const Extended tol = simplex_tolerance;
  int32_t pr = 0;
  Extended q = 0;
  for (int32_t idx = 1; idx <= m; ++idx) {
    const int32_t i = row_candidates[idx];
    const Extended piv = t[i + 1][pc + 1];
    if (!(piv < -tol)) continue;
    const Extended qi = -t[i + 1][1] / piv;
    if (pr == 0 || qi < q) {
      pr = i;
      q = qi;
    } else if (qi == q) {
      for (int32_t k = 1; k <= n; ++k) {
        const Extended old_ratio = -t[pr + 1][k + 1] / t[pr + 1][pc + 1];
        const Extended new_ratio = -t[i + 1][k + 1] / piv;
        if (old_ratio != new_ratio) {
          if (new_ratio < old_ratio) pr = i;
          break;
        }
      }
    }
  }
  return pr;
}

// Exchange step at T[pr+1][pc+1] over rows 1..i1+1 and columns 1..k1+1.
// A row whose entry in the pivot column is zero, and a column whose entry in the pivot row is
// zero, take no change: only the pivot row's other nonzero columns are visited, in order.
inline void simplex_pivot(matrix_rows t, int32_t i1, int32_t k1, int32_t pr, int32_t pc) {
  const Extended p = 1 / t[pr + 1][pc + 1];
  const Extended* pivot_row = t[pr + 1];
  static std::vector<int32_t> columns;
  columns.clear();
  for (int32_t c = 1; c <= k1 + 1; ++c)
    if (c != pc + 1 && pivot_row[c] != 0) columns.push_back(c);
  for (int32_t r = 1; r <= i1 + 1; ++r) {
    if (r == pr + 1) continue;
    t[r][pc + 1] *= p;
    const Extended f = t[r][pc + 1];
    if (f == 0) continue;
    Extended* row = t[r];
    for (const int32_t c : columns) row[c] -= pivot_row[c] * f;
  }
  for (int32_t c = 1; c <= k1 + 1; ++c) {
    if (c != pc + 1) t[pr + 1][c] *= -p;
  }
  t[pr + 1][pc + 1] = p;
}

inline void simplex_solve(matrix_rows t, int32_t m, int32_t n, int32_t m1, int32_t m2, int32_t m3,
                          int32_t* result, const eng::simplex_work& w, int32_t pivot_cap = -1,
                          Extended tolerance_factor = eng::kSimplexToleranceFactor) {
  (void)m3;  // m = m1 + m2 + m3 is the caller's duty
  Extended big = 0;
  for (int32_t i = 2; i <= m + 1; ++i) {
    for (int32_t k = 2; k <= n + 1; ++k) big = std::max(big, magnitude(t[i][k]));
  }
  simplex_tolerance = n * big * tolerance_factor;
  const Extended tol = simplex_tolerance;

  int32_t candidate_count = n;
  for (int32_t k = 1; k <= n; ++k) w.column_vars[k] = w.column_candidates[k] = k;
  for (int32_t i = 1; i <= m; ++i) {
    w.row_candidates[i] = i;
    w.row_vars[i] = n + i;
  }
  for (int32_t i = 1; i <= m2; ++i) w.open_surplus[i] = 1;

  int32_t pivots_left = pivot_cap < 0 ? simplex_pivot_cap(m, n) : pivot_cap;
  auto exchange = [&](int32_t pr, int32_t pc) {
    std::swap(w.column_vars[pc], w.row_vars[pr]);
  };

  if (m2 + m3 != 0) {
    const int32_t aux = m + 2;
    for (int32_t k = 1; k <= n + 1; ++k) {
      Extended sum = 0;
      for (int32_t i = m1 + 1; i <= m; ++i) sum += t[i + 1][k];
      t[aux][k] = -sum;
    }
    // The sum of the values of the artificial variables still basic, read from the basis
    // itself: after many exchanges the auxiliary row can drift from it by far more than
    // the tolerance, and only the basis tells whether a feasible point has been reached.
    auto artificial_left = [&] {
      Extended sum = 0;
      for (int32_t r = m1 + 1; r <= m; ++r) {
        if (w.row_vars[r] != n + r) continue;
        if (r > m1 + m2 || w.open_surplus[r - m1] != 0) sum += t[r + 1][1];
      }
      return sum;
    };
    for (;;) {
      entering e = simplex_entering(t, aux, w.column_candidates, candidate_count, false);
      int32_t pr = 0, pc = e.column;
      bool feasible = e.value <= tol && t[aux][1] <= tol;
      if (e.value <= tol && t[aux][1] < -tol) {
        if (artificial_left() > tol) {
          *result = eng::kSimplexInfeasible;
          return;
        }
        feasible = true;
      }
      if (!feasible) {
        pr = simplex_leaving(t, m, n, w.row_candidates, pc);
        if (pr == 0) {
          // No row limits a column that seems to lower the infeasibility: when no
          // artificial variable is left with a value, that column is the auxiliary row's
          // drift and the basis is already feasible.
          if (artificial_left() > tol) {
            *result = eng::kSimplexInfeasible;
            return;
          }
          feasible = true;
        }
      }
      if (feasible) {
        // Feasible: drive the artificial variables still basic at zero out of the basis.
        for (int32_t r = m1 + m2 + 1; r <= m; ++r) {
          if (w.row_vars[r] != n + r) continue;
          const entering x = simplex_entering(t, r + 1, w.column_candidates, candidate_count,
                                              true);
          if (x.value > 0) {
            pr = r;
            pc = x.column;
            break;
          }
        }
        if (pr == 0) {
          for (int32_t i = m1 + 1; i <= m1 + m2; ++i) {
            if (w.open_surplus[i - m1] == 1) {
              for (int32_t k = 1; k <= n + 1; ++k) t[i + 1][k] = -t[i + 1][k];
            }
          }
          break;
        }
      }
      if (--pivots_left < 0) {
        *result = eng::kSimplexInfeasible;
        return;
      }
      simplex_pivot(t, m + 1, n, pr, pc);
      if (w.row_vars[pr] >= n + m1 + m2 + 1) {
        // An equality's artificial variable left: its column never enters again.
        int32_t at = 1;
        while (at <= candidate_count && w.column_candidates[at] != pc) ++at;
        if (at <= candidate_count) {
          for (int32_t i = at; i < candidate_count; ++i) {
            w.column_candidates[i] = w.column_candidates[i + 1];
          }
          --candidate_count;
        }
        t[aux][pc + 1] += 1;
        for (int32_t i = 1; i <= m + 2; ++i) t[i][pc + 1] = -t[i][pc + 1];
      } else if (w.row_vars[pr] >= n + m1 + 1) {
        const int32_t s = w.row_vars[pr] - m1 - n;
        if (w.open_surplus[s] != 0) {
          w.open_surplus[s] = 0;
          t[aux][pc + 1] += 1;
          for (int32_t i = 1; i <= m + 2; ++i) t[i][pc + 1] = -t[i][pc + 1];
        }
      }
      exchange(pr, pc);
    }
  }

  for (;;) {
    const entering e = simplex_entering(t, 1, w.column_candidates, candidate_count, false);
    if (e.value <= 0) {
      *result = eng::kSimplexOptimum;
      return;
    }
    const int32_t pr = simplex_leaving(t, m, n, w.row_candidates, e.column);
    if (pr == 0) {
      *result = eng::kSimplexUnbounded;
      return;
    }
    if (--pivots_left < 0) {
      *result = eng::kSimplexInfeasible;
      return;
    }
    simplex_pivot(t, m, n, pr, e.column);
    exchange(pr, e.column);
  }
}

}  // namespace plain_simplex
