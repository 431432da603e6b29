#include "engine/contact_solver.h"

#include "engine/body.h"
#include "engine/call_frame.h"
#include "engine/element_term.h"
#include "engine/force_element.h"
#include "engine/linalg.h"
#include "engine/memory.h"
#include "engine/world_objects.h"

#include <cmath>
#include <initializer_list>

namespace eng {

namespace {

constexpr Extended kToleranceFactor = 1e-12L;
constexpr Extended kMassRatioLimit = 1000;
constexpr int32_t kMostSearchedRows = 8;
constexpr int32_t kFewRows = 4;
constexpr int32_t kSmallSystem = 24;
constexpr Extended kLeafReportDivisor = 1000;
constexpr Extended kFrictionShrink = 0.7L;
constexpr int32_t kCorrectionPasses = 100;
constexpr int32_t kCorrectionWarnPass = 12;  // the warning stops it after its 14th evaluation

constexpr int32_t kDependentRows = 2107;
constexpr int32_t kMassRatio = 2110;
constexpr int32_t kInconsistentRows = 2130;

template <class T>
void free_vector(T*& v) {
  engine_free(v);
  v = nullptr;
}

void free_rows(Extended**& m) {
  if (m) free_matrix(m);
  m = nullptr;
}

Extended sign_of(Extended x) { return x >= 0 ? 1 : -1; }

}  // namespace

contact_solver::~contact_solver() { release_solver_storage(*this); }

int32_t& solver_leaf_count() {
  static int32_t leaves = 0;
  return leaves;
}

void note_warning_2107() {
  world_objects* w = current_objects();
  if (w && w->settings.warning_2107) note_status(kDependentRows);
}

void note_warning_2130() {
  world_objects* w = current_objects();
  if (w && w->settings.warning_2130) note_status(kInconsistentRows);
}

// -- storage ------------------------------------------------------------------------------

namespace {

void free_storage(contact_solver& s) {
  free_rows(s.system_matrix);
  free_rows(s.work_matrix);
  for (Extended** v : {&s.rhs, &s.work_rhs, &s.forces, &s.solution, &s.trial_forces,
                       &s.static_friction, &s.row_ratio, &s.scale})
    free_vector(*v);
  for (int32_t** v : {&s.pivots, &s.order, &s.row_state, &s.friction_row, &s.normal_count})
    free_vector(*v);
  for (int32_t*& v : s.simplex_vectors) free_vector(v);
  s.capacity = 0;
}

}  // namespace

void ensure_solver_capacity(contact_solver& s, int32_t size) {
  if (s.capacity >= size) return;
  free_storage(s);
  const size_t n = size_t(size);
  try {
    s.system_matrix = alloc_real_matrix(n, n);
    s.work_matrix = alloc_real_matrix(n, n);
    for (Extended** v : {&s.rhs, &s.work_rhs, &s.forces, &s.solution, &s.trial_forces,
                         &s.static_friction, &s.row_ratio, &s.scale})
      *v = alloc_real_vector(n);
    for (int32_t** v : {&s.pivots, &s.order, &s.row_state, &s.friction_row, &s.normal_count})
      *v = alloc_long_vector(n);
    for (int32_t*& v : s.simplex_vectors) v = alloc_long_vector(n + 2);
    s.rows.reserve(size);
    s.row_items.reserve(size);
    s.row_bodies.reserve(size);
  } catch (...) {
    free_storage(s);
    throw;
  }
  s.capacity = size;
}

void release_solver_storage(contact_solver& s) {
  s.rows.free_storage();
  s.row_items.free_storage();
  s.row_bodies.free_storage();
  free_storage(s);
}

// -- the complementarity problem ----------------------------------------------------------

namespace {

struct problem {
  contact_solver& s;
  int32_t n;

  Extended a(int32_t i, int32_t j) const { return s.system_matrix[i][j]; }

  // Sum of the ratio-weighted forces of the unilateral rows among the first m places that
  // carry friction row r.
  Extended normal_sum(int32_t r, int32_t m) const {
    Extended sum = 0;
    for (int32_t k = 0; k < m; ++k) {
      const int32_t q = s.order[k];
      if (s.friction_row[q] == r) sum += s.forces[q] * s.row_ratio[q];
    }
    return sum;
  }
  // Row r's measured change under the forces of the first m places.
  Extended row_response(int32_t r, int32_t m) const {
    Extended y = 0;
    for (int32_t k = 0; k < m; ++k) y += a(r, s.order[k]) * s.forces[s.order[k]];
    return y;
  }

  void reduce_system(int32_t k) {
    Extended** w = s.work_matrix;
    for (int32_t p = 0; p < k; ++p) {
      const int32_t r = s.order[p];
      s.work_rhs[p] = s.rhs[r];
      if (s.row_state[r] <= 1) {
        for (int32_t q = 0; q < k; ++q) w[p][q] = a(r, s.order[q]);
        continue;
      }
      // A sliding row fixes its force at the dynamic coefficient times the ratio-weighted
      // sum of its clamped normal forces, along or against the sign of its rhs.
      s.work_rhs[p] = 0;
      for (int32_t q = 0; q < k; ++q) w[p][q] = 0;
      const Extended sigma = sign_of(s.rhs[r]);
      w[p][p] = s.row_state[r] == 2 ? sigma : -sigma;
      for (int32_t q = 0; q < p; ++q) {
        const int32_t o = s.order[q];
        if (s.friction_row[o] == r) w[p][q] = -s.row_ratio[r] * s.row_ratio[o];
      }
    }
  }

  // Solves the system of the first k places; 1 when its dependent rows are inconsistent.
  int32_t leaf_solve(int32_t k, bool warned) {
    ++s.passes;
    reduce_system(k);
    int32_t result = 0;
    if (lu_decompose(s.work_matrix, k, s.pivots, s.scale) == 0) {
      lu_solve(s.work_matrix, k, s.pivots, s.work_rhs);
    } else {
      reduce_system(k);
      int32_t check = k, independent = 0;
      result = rank_eliminate(s.work_matrix, s.work_rhs, s.pivots, k, k, &check, &independent, 1);
      if (warned) {
        if (independent < k) note_warning_2107();
        if (result) note_warning_2130();
      }
      rank_solve(s.work_matrix, s.solution, s.work_rhs, s.pivots, k, k, independent);
      for (int32_t p = 0; p < k; ++p) s.work_rhs[p] = s.solution[p];
    }
    for (int32_t p = 0; p < k; ++p) s.forces[s.order[p]] = s.work_rhs[p];
    return result;
  }

  // Moves the row at place `from` to place `to`; the rows between shift by one.
  void move_place(int32_t from, int32_t to) {
    const int32_t r = s.order[from];
    if (from < to) {
      for (int32_t p = from; p < to; ++p) s.order[p] = s.order[p + 1];
    } else {
      for (int32_t p = from; p > to; --p) s.order[p] = s.order[p - 1];
    }
    s.order[to] = r;
  }
  int32_t place_of(int32_t r, int32_t m) const {
    for (int32_t p = 0; p < m; ++p)
      if (s.order[p] == r) return p;
    return -1;
  }

  // The current system is the first m places: b active, c undecided unilateral, d
  // undecided friction rows. 0 success.
  int32_t search_rows(int32_t m, int32_t b, int32_t c, int32_t d) {
    if (c > 0) {
      int32_t p = b;
      for (int32_t q = b + 1; q < b + c; ++q)
        if (s.trial_forces[s.order[q]] > s.trial_forces[s.order[p]]) p = q;
      const int32_t r = s.order[p];
      if (s.trial_forces[r] <= 0 && s.rhs[r] <= 0) {
        if (release_row(m, b, c, d, p) == 0) return 0;
        return clamp_row(m, b, c, d, p);
      }
      if (clamp_row(m, b, c, d, p) == 0) return 0;
      return release_row(m, b, c, d, p);
    }
    if (d > 0) {
      for (int32_t state = 1; state <= 3; ++state)
        if (try_state(m, b, d, state) == 0) return 0;
      return 1;
    }
    if (b == 0) return 0;
    ++solver_leaf_count();
    report_count(solver_leaf_count(), kLeafReportDivisor);
    return leaf_solve(b, false);
  }

  int32_t clamp_row(int32_t m, int32_t b, int32_t c, int32_t d, int32_t p) {
    const int32_t r = s.order[p];
    move_place(p, b);
    int32_t result = search_rows(m, b + 1, c - 1, d);
    move_place(b, p);
    if (result == 0 && s.forces[r] < -s.tol_x) result = 1;
    return result;
  }

  int32_t release_row(int32_t m, int32_t b, int32_t c, int32_t d, int32_t p) {
    const int32_t r = s.order[p];
    move_place(p, m - 1);  // parked just behind the system
    int32_t g = 0, f = -1, fplace = -1;
    if (d > 0 && s.friction_row[r] >= 0) {
      f = s.friction_row[r];
      if (--s.normal_count[f] == 0) {
        fplace = place_of(f, m - 1);
        if (fplace >= 0) {
          move_place(fplace, m - 2);
          g = 1;
        }
      }
    }
    int32_t result = search_rows(m - 1 - g, b, c - 1, d - g);
    if (g) move_place(m - 2, fplace);
    if (f >= 0) ++s.normal_count[f];
    move_place(m - 1, p);
    s.forces[r] = 0;
    if (g) s.forces[f] = 0;
    if (result == 0 && s.rhs[r] > row_response(r, m) + s.tol_b) result = 1;
    return result;
  }

  int32_t try_state(int32_t m, int32_t b, int32_t d, int32_t state) {
    const int32_t r = s.order[b];
    const int32_t previous = s.row_state[r];
    s.row_state[r] = state;
    int32_t result = search_rows(m, b + 1, 0, d - 1);
    s.row_state[r] = previous;
    if (result != 0) return result;
    const Extended sigma = sign_of(s.rhs[r]);
    if (state == 1) {
      if (std::fabs(s.forces[r]) > s.static_friction[r] * normal_sum(r, m) + s.tol_x) return 1;
    } else {
      const Extended y = sigma * row_response(r, m), target = sigma * s.rhs[r];
      if (state == 2 && y > target + s.tol_b) return 1;
      if (state == 3 && y < target - s.tol_b) return 1;
    }
    return 0;
  }

  // The linear program over the rows 0 to m-1; true when it has no feasible point.
  bool solve_lp(int32_t m, int32_t e, int32_t u) {
    Extended** t = s.work_matrix;
    const int32_t vars = 2 * e + u;
    for (int32_t i = 0; i <= m + 2; ++i)
      for (int32_t j = 0; j <= vars + 1; ++j) t[i][j] = 0;
    for (int32_t i = e; i < m; ++i) t[1][2 * e + (i - e) + 1] = -a(i, i);
    // One constraint row: its constant and, for variable v, the negated coefficient of
    // sgn times (Ax)_i.
    int32_t row = 2;
    auto put = [&](int32_t i, Extended sgn) {
      t[row][1] = sgn * s.rhs[i];
      for (int32_t j = 0; j < e; ++j) {
        t[row][2 * j + 2] = -sgn * a(i, j);
        t[row][2 * j + 3] = sgn * a(i, j);
      }
      for (int32_t j = e; j < m; ++j) t[row][2 * e + (j - e) + 2] = -sgn * a(i, j);
      ++row;
    };
    int32_t at_most = 0, at_least = 0;
    for (int32_t i = e; i < m; ++i)
      if (s.rhs[i] < 0) {
        put(i, -1);
        ++at_most;
      }
    for (int32_t i = e; i < m; ++i)
      if (!(s.rhs[i] < 0)) {
        put(i, 1);
        ++at_least;
      }
    for (int32_t i = 0; i < e; ++i) put(i, s.rhs[i] < 0 ? -1 : 1);
    int32_t result = 0;
    const simplex_work work{s.simplex_vectors[0], s.simplex_vectors[1], s.simplex_vectors[2],
                            s.simplex_vectors[3], s.simplex_vectors[4]};
    simplex_solve(t, m, vars, at_most, at_least, e, &result, work);
    for (int32_t i = 0; i < m; ++i) s.forces[i] = 0;
    for (int32_t i = 1; i <= m; ++i) {
      const int32_t v = work.row_vars[i];
      const Extended value = t[i + 1][1];
      if (v < 1 || v > vars) continue;
      if (v <= 2 * e) {
        const int32_t j = (v - 1) / 2;
        s.forces[j] += (v % 2 == 1) ? value : -value;
      } else {
        s.forces[e + (v - 2 * e - 1)] = value;
      }
    }
    return result == kSimplexInfeasible;
  }

  void simplex_fallback(int32_t e, int32_t u, int32_t f) {
    const int32_t m = e + u;
    const bool infeasible = solve_lp(m, e, u);
    if (infeasible) note_warning_2107();
    bool negative = false;
    for (int32_t r = e; r < m; ++r) {
      if (s.forces[r] < 0) {
        s.forces[r] = 0;
        negative = true;
      }
    }
    if (infeasible && negative) note_warning_2130();
    if (f == 0) return;
    for (int32_t r = m; r < n; ++r) {
      const Extended S = s.static_friction[r] * normal_sum(r, m);
      Extended l = s.rhs[r];
      for (int32_t q = 0; q < m; ++q) l -= a(r, q) * s.forces[q];
      const Extended arr = a(r, r);
      Extended R = s.row_ratio[r] * S * arr;
      if (arr == 0) {
        s.forces[r] = 0;  // a row that nothing moves takes no friction force
      } else if (R > std::fabs(l)) {
        s.forces[r] = kFrictionShrink * l / arr;
      } else {
        if (R > kFrictionShrink * std::fabs(l)) R = kFrictionShrink * R;
        s.forces[r] = l > 0 ? R / arr : -R / arr;
      }
    }
    for (int32_t r = m; r < n; ++r)
      for (int32_t q = 0; q < m; ++q) s.rhs[q] -= a(q, r) * s.forces[r];
    solve_lp(m, e, u);
  }

  void solve_complementarity() {
    const int32_t e = s.mode_ends[0];
    const int32_t u = s.mode_ends[2] - e;
    const int32_t f = n - s.mode_ends[2];
    for (int32_t r = 0; r < n; ++r) {
      s.order[r] = r;
      s.row_state[r] = r >= s.mode_ends[2] ? 1 : 0;
      s.normal_count[r] = 0;
      if (r < e || r >= s.mode_ends[2]) s.friction_row[r] = -1;
    }
    for (int32_t r = e; r < e + u; ++r)
      if (s.friction_row[r] >= 0) ++s.normal_count[s.friction_row[r]];
    if (u == 0) {
      leaf_solve(n, true);
      return;
    }
    if (u <= kMostSearchedRows && (u <= kFewRows || n <= kSmallSystem)) {
      const int32_t inconsistent = leaf_solve(n, false);
      bool accepted = inconsistent == 0;
      for (int32_t r = e; accepted && r < e + u; ++r)
        if (s.forces[r] < -s.tol_x) accepted = false;
      for (int32_t r = e + u; accepted && r < n; ++r)
        if (std::fabs(s.forces[r]) > s.static_friction[r] * normal_sum(r, n) + s.tol_x)
          accepted = false;
      if (accepted) return;
      for (int32_t r = 0; r < n; ++r) s.trial_forces[r] = s.forces[r];
      solver_leaf_count() = 0;
      if (search_rows(n, e, u, f) == 0) return;
    }
    for (int32_t r = 0; r < n; ++r) s.order[r] = r;
    simplex_fallback(e, u, f);
  }
};

}  // namespace

void solve_rows(contact_solver& s, int32_t n) {
  Extended R = 0;
  for (int32_t i = 0; i < n; ++i) R = real_max(R, std::fabs(s.rhs[i]));
  s.tol_b = R * kToleranceFactor;
  // With no coupling at all every force is 0 whatever the tolerance; keep it finite.
  s.tol_x = s.diagonal_max > 0 ? R / s.diagonal_max * kToleranceFactor : s.tol_b;
  auto negate_upper = [&] {
    for (int32_t i = s.mode_ends[1]; i < s.mode_ends[2]; ++i) {
      s.rhs[i] = -s.rhs[i];
      for (int32_t j = 0; j < n; ++j) {
        if (j == i) continue;
        s.system_matrix[i][j] = -s.system_matrix[i][j];
        s.system_matrix[j][i] = -s.system_matrix[j][i];
      }
    }
  };
  negate_upper();
  problem{s, n}.solve_complementarity();
  for (int32_t i = s.mode_ends[1]; i < s.mode_ends[2]; ++i) s.forces[i] = -s.forces[i];
}

}  // namespace eng
