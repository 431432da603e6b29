#include "engine/contact_solver.h"

#include "engine/body.h"
#include "engine/call_frame.h"
#include "engine/contact.h"
#include "engine/element_term.h"
#include "engine/force_apply.h"
#include "engine/force_element.h"
#include "engine/invariant_checks.h"
#include "engine/linalg.h"
#include "engine/memory.h"
#include "engine/world_objects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>
#include <initializer_list>
#include <limits>

namespace eng {

namespace {

constexpr Extended kToleranceFactor = 1e-12L;
constexpr Extended kMassRatioLimit = 1000;
constexpr int32_t kMostSearchedRows = 8;
constexpr int32_t kFewRows = 4;
constexpr int32_t kSmallSystem = 24;
// A first program's kept basis is screened in double precision before its Extended check
// once it was no answer at this many solves in a row.
constexpr int32_t kScreenAfterMisses = 3;
constexpr Extended kLeafReportDivisor = 1000;
constexpr Extended kFrictionShrink = 0.7L;
// The pivot tolerances of the second and the third try of a program reported infeasible
// or unbounded.
constexpr Extended kSimplexRetryFactor = 1e-10L;
constexpr Extended kSimplexLastFactor = 1e-8L;
#if SK_VALIDATE
// The validation builds' comparison of the ladder's answers with the tableau's.
constexpr int64_t kValidateSampling = 16;
constexpr int32_t kValidateRows = 400;
constexpr Extended kValidateAgreement = 1e-12L;
constexpr Extended kValidateForces = 1e-9L;
#endif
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

void note_warning_2107() { note_warning(kDependentRows, &settings_block::warning_2107); }

void note_warning_2130() { note_warning(kInconsistentRows, &settings_block::warning_2130); }

// -- storage ------------------------------------------------------------------------------

namespace {

// A copy of a value (Extended, or a struct of them) by plain moves of its bytes, not
// through the floating-point registers (an 80-bit store and load each take several steps).
template <class T>
void copy_value(T& to, const T& from) {
  std::memcpy(static_cast<void*>(&to), static_cast<const void*>(&from), sizeof(T));
}

// Whether x is a zero of either sign, read from its bits: a zero mantissa under a zero
// exponent.
bool is_zero_bits(const Extended& x) {
  uint64_t mantissa;
  uint16_t sign_exponent;
  std::memcpy(&mantissa, &x, sizeof mantissa);
  std::memcpy(&sign_exponent, reinterpret_cast<const unsigned char*>(&x) + sizeof mantissa,
              sizeof sign_exponent);
  return mantissa == 0 && (sign_exponent & 0x7fff) == 0;
}

void free_storage(contact_solver& s) {
  free_vector(s.peak_key);
  free_vector(s.jacobian_rows);
  free_vector(s.jacobian_bodies);
  free_rows(s.system_matrix);
  free_rows(s.work_matrix);
  for (Extended** v : {&s.rhs, &s.work_rhs, &s.forces, &s.solution, &s.trial_forces,
                       &s.static_friction, &s.row_ratio, &s.scale, &s.row_x, &s.row_y,
                       &s.lp_first, &s.lp_dual, &s.lp_step})
    free_vector(*v);
  for (contact_solver::kept_vertex* set : {s.kept_first, s.kept_second, s.kept_impact})
    for (int32_t c = 0; c < contact_solver::kKeptComponents; ++c) {
      free_vector(set[c].x);
      free_vector(set[c].y);
      free_vector(set[c].keys);
      free_vector(set[c].basis);
      set[c].by_key.clear();  // its keys are gone
    }
  for (int32_t** v : {&s.pivots, &s.order, &s.row_state, &s.friction_row, &s.normal_count,
                       &s.peak_column, &s.row_lead, &s.row_last, &s.row_reach,
                       &s.matrix_first, &s.matrix_last, &s.row_column_count,
                       &s.column_row_count, &s.column_mark, &s.column_place, &s.work_first,
                       &s.work_last, &s.peak_tree, &s.lp_rows, &s.lp_basis, &s.lp_tight,
                       &s.lp_columns, &s.row_keys, &s.kept_map, &s.lp_first_basis})
    free_vector(*v);
  for (int32_t*& v : s.simplex_vectors) free_vector(v);
  s.capacity = 0;
  forget_kept_bases(s);
}

// The kept bases' rows, held while the storage grows.
struct held_kept_basis {
  std::vector<int32_t> keys, basis, by_key;
  bool unique_keys = false;
  std::vector<Extended> x, y;
  int32_t rows = -1, equalities = 0;
  int64_t used = 0;
};

std::vector<held_kept_basis> hold_kept_bases(const contact_solver& s) {
  std::vector<held_kept_basis> held;
  for (const contact_solver::kept_vertex* set : {s.kept_first, s.kept_second, s.kept_impact})
    for (int32_t c = 0; c < contact_solver::kKeptComponents; ++c) {
      const contact_solver::kept_vertex& k = set[c];
      held_kept_basis h;
      if (k.rows >= 0) {
        const size_t rows = size_t(k.rows);
        h.keys.assign(k.keys, k.keys + rows);
        h.basis.assign(k.basis, k.basis + rows);
        h.x.assign(k.x, k.x + rows);
        h.y.assign(k.y, k.y + rows);
        h.by_key = k.by_key;
        h.unique_keys = k.unique_keys;
        h.rows = k.rows;
        h.equalities = k.equalities;
        h.used = k.used;
      }
      held.push_back(std::move(h));
    }
  return held;
}

void restore_kept_bases(contact_solver& s, const std::vector<held_kept_basis>& held) {
  size_t i = 0;
  for (contact_solver::kept_vertex* set : {s.kept_first, s.kept_second, s.kept_impact})
    for (int32_t c = 0; c < contact_solver::kKeptComponents; ++c) {
      const held_kept_basis& h = held[i++];
      contact_solver::kept_vertex& k = set[c];
      if (h.rows < 0) continue;
      std::copy(h.keys.begin(), h.keys.end(), k.keys);
      std::copy(h.basis.begin(), h.basis.end(), k.basis);
      std::copy(h.x.begin(), h.x.end(), k.x);
      std::copy(h.y.begin(), h.y.end(), k.y);
      k.by_key = h.by_key;
      k.unique_keys = h.unique_keys;
      k.rows = h.rows;
      k.equalities = h.equalities;
      k.used = h.used;
    }
}

}  // namespace

namespace {

// The storage for `size` rows in place of what there was; none where memory runs out.
void allocate_storage(contact_solver& s, int32_t size) {
  free_storage(s);
  const size_t n = size_t(size);
  try {
    s.system_matrix = alloc_real_matrix(n, n);
    s.work_matrix = alloc_real_matrix(n, n);
    for (Extended** v : {&s.rhs, &s.work_rhs, &s.forces, &s.solution, &s.trial_forces,
                         &s.static_friction, &s.row_ratio, &s.scale, &s.row_x, &s.row_y,
                         &s.lp_first, &s.lp_dual, &s.lp_step})
      *v = alloc_real_vector(n);
    for (contact_solver::kept_vertex* set : {s.kept_first, s.kept_second, s.kept_impact})
      for (int32_t c = 0; c < contact_solver::kKeptComponents; ++c) {
        set[c].x = alloc_real_vector(n);
        set[c].y = alloc_real_vector(n);
        set[c].keys = alloc_long_vector(n);
        set[c].basis = alloc_long_vector(n);
      }
    for (int32_t** v : {&s.pivots, &s.order, &s.row_state, &s.friction_row, &s.normal_count,
                       &s.peak_column, &s.row_lead, &s.row_last, &s.row_reach,
                       &s.matrix_first, &s.matrix_last, &s.row_column_count,
                       &s.column_row_count, &s.column_mark, &s.column_place, &s.work_first,
                       &s.work_last, &s.lp_rows, &s.lp_basis, &s.lp_tight, &s.lp_columns,
                       &s.row_keys, &s.kept_map, &s.lp_first_basis})
      *v = alloc_long_vector(n);
    s.peak_tree = alloc_long_vector(2 * n);
    s.peak_key = static_cast<double*>(alloc_block(2 * n, sizeof(double)));
    s.jacobian_rows = alloc_real_vector(6 * n);
    s.jacobian_bodies = alloc_long_vector(3 * n);
    // A new matrix holds anything: its first build clears it whole.
    s.matrix_work.listed = false;
    s.matrix_work.written = true;
    for (int32_t i = 0; i < size; ++i) {
      s.matrix_first[i] = s.work_first[i] = 0;
      s.matrix_last[i] = s.work_last[i] = size - 1;
    }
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

}  // namespace

void ensure_solver_capacity(contact_solver& s, int32_t size) {
  if (s.capacity >= size) return;
  // The kept bases outlive the storage they are kept in: a group that gains a few contacts
  // (a pile that grows) starts its programs from them as before.
  std::vector<held_kept_basis> held = hold_kept_bases(s);
  // Storage that grows is grown by a quarter at least, so that a pile gaining contacts a few
  // at a time does not find and clear its matrices afresh at each; where memory does not
  // hold that much, by what was asked.
  const int32_t grown = s.capacity > 0 ? std::max(size, s.capacity + s.capacity / 4) : size;
  if (grown == size) {
    allocate_storage(s, size);
  } else {
    try {
      allocate_storage(s, grown);
    } catch (...) {
      allocate_storage(s, size);
    }
  }
  restore_kept_bases(s, held);
}

void pointer_map::reset(size_t count) {
  size_t size = 16;
  int shift = 60;
  while (size < 2 * count) {
    size *= 2;
    --shift;
  }
  shift_ = shift;
  slots_.assign(size, {nullptr, -1});
}

size_t pointer_map::slot_of(const void* p) const {
  return size_t((uint64_t(reinterpret_cast<uintptr_t>(p)) * 0x9E3779B97F4A7C15ull) >> shift_);
}

int32_t pointer_map::find(const void* p) const {
  if (slots_.empty()) return -1;
  const size_t mask = slots_.size() - 1;
  for (size_t k = slot_of(p);; k = (k + 1) & mask) {
    if (slots_[k].first == p) return slots_[k].second;
    if (!slots_[k].first) return -1;
  }
}

int32_t pointer_map::find_or_add(const void* p, int32_t value) {
  const size_t mask = slots_.size() - 1;
  for (size_t k = slot_of(p);; k = (k + 1) & mask) {
    if (slots_[k].first == p) return slots_[k].second;
    if (!slots_[k].first) {
      slots_[k] = {p, value};
      return value;
    }
  }
}

void matrix_build_work::release() {
  elements = {};
  row_element = {};
  edges = {};
  terms = {};
  at_body = {};
  compounds = {};
  compound_of = {};
  element_of = {};
  end_compound = {};
  row_terms = {};
  term_order = {};
  measures = {};
  own_term = {};
  own_pair = {};
  entry_start = {};
  entry_column = {};
  held_start = {};
  held_column = {};
  written = true;
  entry_value = {};
  negated = {};
  negated_span = 0;
  listed = false;
  sum = {};
  sum_mark = {};
  sum_columns = {};
  lower_start = {};
  lower_column = {};
  lower_value = {};
  upper_count = {};
  coupling_start = {};
  coupling_end = {};
  couplings = {};
  friction_normal = {};
  coupling_value = {};
  diagonal = {};
  item_terms = {};
  term_items = {};
}

void forget_kept_bases(contact_solver& s) {
  for (int32_t c = 0; c < contact_solver::kKeptComponents; ++c) {
    s.kept_first[c].rows = s.kept_second[c].rows = s.kept_impact[c].rows = -1;
    s.kept_first[c].used = s.kept_second[c].used = s.kept_impact[c].used = 0;
  }
  for (contact_solver::kept_factors& f : s.factors) {
    f.shape.clear();
    f.order.clear();
    f.seen.shape.clear();
    f.used = 0;
  }
}

void release_solver_storage(contact_solver& s) {
  s.matrix_work.release();
  s.stats = contact_solver::ladder_stats();
  s.search.reset();
  s.lu_work = lu_sparse_work();
  s.double_work = lu_double_work();
  s.correction_lines = sparse_lines();
  s.rows.free_storage();
  s.row_items.free_storage();
  s.row_bodies.free_storage();
  free_storage(s);
}

// -- the complementarity problem ----------------------------------------------------------

namespace {

// Rows 0..rows-1 of W may hold nonzeros in columns 0..columns-1 from now on.
void mark_work_written(contact_solver& s, int32_t rows, int32_t columns) {
  for (int32_t i = 0; i < rows; ++i) {
    s.work_first[i] = 0;
    s.work_last[i] = std::max(s.work_last[i], columns - 1);
  }
}

// The sums of the fallback's friction pass over the entries of A that couple the unilateral
// rows (below m) with the friction rows (m to n-1), taken from the entries the build listed
// as it wrote them. Each sum adds its terms in the ascending order of the dense sum over
// the row's span; the terms it leaves out have a zero entry, and subtracting a zero
// product changes no sum that is not itself zero, so where the listed sum comes out zero or
// not finite, or a force it would multiply is not finite, the dense sum is taken instead.
}  // namespace

void write_listed_matrix(contact_solver& s) {
  matrix_build_work& w = s.matrix_work;
  if (w.written) return;
  w.written = true;
  // Row by row, the entries held before that the listing does not have cleared (both lists
  // ascend); the spans become those of the listed entries. Zeros and entries are stored as
  // bytes, not through the floating-point registers.
  const int32_t n = std::max(0, int32_t(w.entry_start.size()) - 1);
  const int32_t held_rows = std::max(0, int32_t(w.held_start.size()) - 1);
  const int32_t rows = std::max(n, held_rows);
  for (int32_t i = 0; i < rows; ++i) {
    Extended* row = s.system_matrix[i];
    int32_t l = 0, l_end = 0, k = 0, k_end = 0;
    if (i < n) {
      k = w.entry_start[size_t(i)];
      k_end = w.entry_start[size_t(i) + 1];
    }
    if (i < held_rows) {
      l = w.held_start[size_t(i)];
      l_end = w.held_start[size_t(i) + 1];
    }
    s.matrix_first[i] = s.capacity;
    s.matrix_last[i] = -1;
    if (k < k_end) {
      s.matrix_first[i] = w.entry_column[size_t(k)];
      s.matrix_last[i] = w.entry_column[size_t(k_end) - 1];
    }
    for (; k < k_end; ++k) {
      const int32_t j = w.entry_column[size_t(k)];
      for (; l < l_end && w.held_column[size_t(l)] < j; ++l) set_zero(row[w.held_column[size_t(l)]]);
      if (l < l_end && w.held_column[size_t(l)] == j) ++l;
      std::memcpy(static_cast<void*>(&row[j]), &w.entry_value[size_t(k)], sizeof(Extended));
    }
    for (; l < l_end; ++l) set_zero(row[w.held_column[size_t(l)]]);
  }
  for (int32_t i = rows; i < s.capacity; ++i) {
    s.matrix_first[i] = s.capacity;
    s.matrix_last[i] = -1;
  }
  w.held_start.assign(w.entry_start.begin(), w.entry_start.end());
  w.held_column.assign(w.entry_column.begin(), w.entry_column.end());
#if SK_VALIDATE
  validate(matrix_span_fault(s));  // A is zero outside the listed entries
#endif
}

namespace {

// The entries the build listed that `keep` takes, by row: row i's columns (i below rows) at
// columns[start[i]..end[i]), ascending, each once, with A's values there (those the build
// listed, or A's own where a negation changed A since).
template <class Keep>
void listed_by_row(const contact_solver& s, int32_t rows, Keep keep, std::vector<int32_t>& start,
                   std::vector<int32_t>& end, std::vector<int32_t>& columns,
                   std::vector<Extended>& values) {
  const matrix_build_work& w = s.matrix_work;
  start.assign(size_t(rows), 0);
  end.assign(size_t(rows), 0);
  columns.clear();
  values.clear();
  const bool as_built = w.negated.empty();  // a negation wrote A first
  const int32_t listed_rows = std::min(rows, int32_t(w.entry_start.size()) - 1);
  for (int32_t i = 0; i < rows; ++i) {
    start[size_t(i)] = int32_t(columns.size());
    if (i < listed_rows)
      for (int32_t l = w.entry_start[size_t(i)]; l < w.entry_start[size_t(i) + 1]; ++l) {
        const int32_t j = w.entry_column[size_t(l)];
        if (!keep(i, j)) continue;
        columns.push_back(j);
        values.push_back(as_built ? w.entry_value[size_t(l)] : s.system_matrix[i][j]);
      }
    end[size_t(i)] = int32_t(columns.size());
  }
}

class friction_couplings {
 public:
  friction_couplings(contact_solver& s, int32_t m, int32_t n) : s_(s), m_(m), n_(n) {
    matrix_build_work& w = s.matrix_work;
    listed_ = w.listed;
    if (!listed_) return;
    if (w.negated.empty()) {
      // A's entries are the listed ones as built, and a row's ascend by column: a unilateral
      // row's couplings are the run of its entries from column m on, a friction row's those
      // before column m. The runs are taken where they lie.
      w.coupling_start.resize(size_t(n));
      w.coupling_end.resize(size_t(n));
      const int32_t listed_rows = std::min(n, int32_t(w.entry_start.size()) - 1);
      const int32_t* column = w.entry_column.data();
      for (int32_t i = 0; i < n; ++i) {
        int32_t first = 0, end = 0;
        if (i < listed_rows) {
          first = w.entry_start[size_t(i)];
          end = w.entry_start[size_t(i) + 1];
          const int32_t at_m = int32_t(std::lower_bound(column + first, column + end, m) - column);
          if (i < m) first = at_m;
          else end = at_m;
        }
        w.coupling_start[size_t(i)] = first;
        w.coupling_end[size_t(i)] = end;
      }
      columns_ = column;
      values_ = w.entry_value.data();
    } else {
      listed_by_row(
          s, n, [&](int32_t i, int32_t j) { return j < n && (i < m) != (j < m); }, w.coupling_start,
          w.coupling_end, w.couplings, w.coupling_value);
      columns_ = w.couplings.data();
      values_ = w.coupling_value.data();
    }
#if SK_VALIDATE
    write_listed_matrix(s);
    validate(coupling_list_fault(s, m, n, columns_));
#endif
  }

  // Each friction row's sum of the ratio-weighted forces of the unilateral rows among the
  // first m places that carry it, each in the order of the places.
  void sum_normals() {
    std::vector<Extended>& normal = s_.matrix_work.friction_normal;
    normal.assign(size_t(n_), 0);
    for (int32_t k = 0; k < m_; ++k) {
      const int32_t q = s_.order[k];
      const int32_t r = s_.friction_row[q];
      if (r >= m_ && r < n_) normal[size_t(r)] += s_.forces[q] * s_.row_ratio[q];
    }
  }
  Extended normal(int32_t r) const { return s_.matrix_work.friction_normal[size_t(r)]; }

  // start minus row i's entries times x over the columns from..to-1 (the other side of m);
  // x_finite: every x in those columns is finite.
  Extended reduced(int32_t i, Extended start, const Extended* x, int32_t from, int32_t to,
                   bool x_finite) const {
    const matrix_build_work& w = s_.matrix_work;
    if (listed_ && x_finite) {
      Extended v = start;
      for (int32_t k = w.coupling_start[size_t(i)]; k < w.coupling_end[size_t(i)]; ++k) {
        const int32_t q = columns_[k];
        v -= values_[k] * x[q];
      }
      if (std::isfinite(v)) {
        if (v != 0) return v;
        // The sum over every column differs from this one only by zeros, and a zero it
        // comes to is -0 only when it starts at -0 and every product is +0 (x - x is +0, and
        // a difference is -0 only of -0 and +0): from any other start, or with a product
        // that is not zero, it is +0, whatever the zeros' signs.
        if (!std::signbit(start)) return 0;
        for (int32_t k = w.coupling_start[size_t(i)]; k < w.coupling_end[size_t(i)]; ++k)
          if (values_[k] * x[columns_[k]] != 0) return 0;
      }
    }
    Extended v = start;
    if (listed_ && !w.written && w.negated.empty()) {
      // Over the listed entries' span as over A's, A's zeros there being +0 until it is
      // written: the same terms, zero products included, in the same order.
      const int32_t l = w.entry_start[size_t(i)], l_end = w.entry_start[size_t(i) + 1];
      if (l == l_end) return v;
      const int32_t last = std::min(to - 1, w.entry_column[size_t(l_end) - 1]);
      int32_t k = w.coupling_start[size_t(i)];
      const int32_t k_end = w.coupling_end[size_t(i)];
      const Extended zero = 0;
      for (int32_t q = std::max(from, w.entry_column[size_t(l)]); q <= last; ++q) {
        if (k < k_end && columns_[k] == q) v -= values_[k++] * x[q];
        else v -= zero * x[q];
      }
      return v;
    }
    write_listed_matrix(s_);
    const int32_t last = std::min(to - 1, s_.matrix_last[i]);
    for (int32_t q = std::max(from, s_.matrix_first[i]); q <= last; ++q)
      v -= s_.system_matrix[i][q] * x[q];
    return v;
  }

  static bool finite(const Extended* x, int32_t from, int32_t to) {
    for (int32_t q = from; q < to; ++q)
      if (!std::isfinite(x[q])) return false;
    return true;
  }

 private:
  contact_solver& s_;
  int32_t m_, n_;
  bool listed_ = false;
  // Each row's couplings at columns_[coupling_start[i]..coupling_end[i]), their values at
  // values_ likewise: the listing's own runs, or copies of A's entries.
  const int32_t* columns_ = nullptr;
  const Extended* values_ = nullptr;
};

struct problem {
  contact_solver& s;
  int32_t n;

  // A's entry (i, j), A written from the build's listing at the first read.
  Extended a(int32_t i, int32_t j) const {
    if (!s.matrix_work.written) write_listed_matrix(s);
    return s.system_matrix[i][j];
  }
  // A's entry (i, i), from the build's listing where A was built.
  Extended diagonal(int32_t i) const {
    const matrix_build_work& w = s.matrix_work;
    return w.listed && i < int32_t(w.diagonal.size()) ? w.diagonal[size_t(i)] : a(i, i);
  }

  // The nonzero entries of the matrix over rows and columns 0 to m-1 into lp_pattern, found
  // at the first use of a solve (the matrix does not change in it). The revised simplexes'
  // sums over a row or a column run over them: the same terms in the same order as a loop
  // over every entry that skips the zeros (a contact row has about a dozen nonzeros in
  // hundreds).
  int32_t pattern_rows = -1;
  std::vector<int32_t> column_place = {};  // gather_basis: each basic force's place, or -1
  const contact_solver::matrix_pattern& pattern(int32_t m) {
    contact_solver::matrix_pattern& p = s.lp_pattern;
    if (pattern_rows == m) return p;
    pattern_rows = m;
    band_rows = -1;
    const matrix_build_work& w = s.matrix_work;
    if (w.listed && m < int32_t(w.entry_start.size())) {
      p.row_start.resize(size_t(m) + 1);
      // Every entry that can be nonzero is among those the build listed (its clearing
      // relies on it): each row's, ascending, are looked at instead of the row's whole span
      // (which the rows of one body, far apart in the order of the rows, make wide). A
      // built matrix is symmetric, negated rows and columns included: its entries by column
      // are those by row. The values are the build's where no row was negated since (read
      // without reaching into A's rows), else A's.
      p.diagonal.resize(size_t(m));
      const bool as_built = w.negated.empty();
      // Room for every entry of the rows, then each kept one moved as bytes (a zero told by
      // its bits), not through the floating-point registers.
      const size_t most = size_t(w.entry_start[size_t(m)]);
      // The entries as they were listed last (each compared before it is written over).
      const int32_t held = p.rows == m ? int32_t(p.row_index.size()) : -1;
      p.row_index.resize(most);
      p.row_value.resize(most);
      int32_t* index = p.row_index.data();
      Extended* value = p.row_value.data();
      int32_t at = 0;
      int32_t* row_start = p.row_start.data();
      bool same = held >= 0;
      for (int32_t r = 0; r < m; ++r) {
        same = same && row_start[r] == at;
        row_start[r] = at;
        copy_value(p.diagonal[size_t(r)], w.diagonal[size_t(r)]);
        for (int32_t l = w.entry_start[size_t(r)]; l < w.entry_start[size_t(r) + 1]; ++l) {
          const int32_t j = w.entry_column[size_t(l)];
          if (j >= m) break;
          if (as_built) {
            const Extended& v = w.entry_value[size_t(l)];
            if (is_zero_bits(v)) continue;
            copy_value(value[at], v);
          } else {
            const Extended v = a(r, j);
            if (v == 0) continue;
            value[at] = v;
          }
          same = same && at < held && index[at] == j;
          index[at++] = j;
        }
      }
      same = same && at == held;
      if (!same) ++p.structure;
      p.row_start[size_t(m)] = at;
      p.row_index.resize(size_t(at));
      p.row_value.resize(size_t(at));
      p.column_start = p.row_start;
      p.column_index = p.row_index;
      p.column_value = p.row_value;
    } else {
      ++p.structure;
      p.row_start.assign(size_t(m) + 1, 0);
      p.row_index.clear();
      std::vector<int32_t>& column_start = p.column_start_list;
      std::vector<int32_t>& column_index = p.column_index_list;
      std::vector<Extended>& column_value = p.column_value_list;
      column_start.assign(size_t(m) + 1, 0);
      p.diagonal.resize(size_t(m));
      for (int32_t j = 0; j < m; ++j) p.diagonal[size_t(j)] = a(j, j);
      for (int32_t r = 0; r < m; ++r) {
        p.row_start[size_t(r)] = int32_t(p.row_index.size());
        const int32_t last = std::min(m - 1, s.matrix_last[r]);
        for (int32_t j = std::max(0, s.matrix_first[r]); j <= last; ++j) {
          if (a(r, j) == 0) continue;
          p.row_index.push_back(j);
          ++column_start[size_t(j) + 1];
        }
      }
      p.row_start[size_t(m)] = int32_t(p.row_index.size());
      for (int32_t j = 0; j < m; ++j) column_start[size_t(j) + 1] += column_start[size_t(j)];
      p.cursor.assign(column_start.begin(), column_start.end() - 1);
      column_index.resize(p.row_index.size());
      p.row_value.resize(p.row_index.size());
      column_value.resize(p.row_index.size());
      for (int32_t r = 0; r < m; ++r) {
        for (int32_t l = p.row_start[size_t(r)]; l < p.row_start[size_t(r) + 1]; ++l) {
          const int32_t j = p.row_index[size_t(l)], at = p.cursor[size_t(j)]++;
          column_index[size_t(at)] = r;
          p.row_value[size_t(l)] = column_value[size_t(at)] = a(r, j);
        }
      }
      p.column_start = column_start;
      p.column_index = column_index;
      p.column_value = column_value;
    }
    p.rows = m;
    // Work space: each user writes a row's sums before it reads them.
    p.sum.resize(size_t(m));
    p.rate.resize(size_t(m));
    p.size.resize(size_t(m));
    return p;
  }

  // Into lp_pattern.sum, for each row r not held tight, the sum over the basic forces in
  // their order of A_rj times `forces` (the basic forces lp_columns lists, in the order of
  // their rows). Sums of a zero entry times a force that is not finite are not numbers:
  // those forces are summed over every entry.
  void sum_untight_rows(int32_t m, int32_t k) {
    contact_solver::matrix_pattern& p = s.lp_pattern;
    pattern(m);
    bool finite = true;
    for (int32_t q = 0; q < k && finite; ++q) finite = std::isfinite(s.forces[s.lp_columns[q]]);
    if (finite) {
      sum_untight_listed(m);
      return;
    }
    for (int32_t r = 0; r < m; ++r) p.sum[size_t(r)] = 0;
    for (int32_t q = 0; q < k; ++q) {
      const int32_t j = s.lp_columns[q];
      const Extended f = s.forces[j];
      for (int32_t r = 0; r < m; ++r)
        if (!(s.lp_basis[r] & kTight)) p.sum[size_t(r)] += a(r, j) * f;
    }
  }
  // Each row's place among the tight rows (lp_tight, k of them), or -1.
  std::vector<int32_t> tight_place = {};
  const std::vector<int32_t>& tight_places(int32_t m, int32_t k) {
    tight_place.assign(size_t(m), -1);
    for (int32_t q = 0; q < k; ++q) tight_place[size_t(s.lp_tight[q])] = q;
    return tight_place;
  }
  // The same sums over each untight row's listed nonzeros: its entries ascend by column, as
  // the basic forces do, so each sum takes the same terms in the same order, and the rows
  // held tight (most of a large stack's) are passed over.
  void sum_untight_listed(int32_t m) {
    contact_solver::matrix_pattern& p = s.lp_pattern;
    for (int32_t r = 0; r < m; ++r) {
      if (s.lp_basis[r] & kTight) continue;
      Extended sum = 0;
      for (int32_t l = p.row_start[size_t(r)]; l < p.row_start[size_t(r) + 1]; ++l) {
        const int32_t j = p.row_index[size_t(l)];
        if (s.lp_basis[j] & (kBasicPositive | kBasicNegative))
          sum += p.row_value[size_t(l)] * s.forces[j];
      }
      p.sum[size_t(r)] = sum;
    }
  }
  bool basis_singular = false;  // the last solve_on_basis found its basis matrix singular
  // The cost of a force in the objective the simplexes minimise: 0 for an equality row's free
  // force, A_jj for a unilateral one.
  Extended cost(int32_t j, int32_t e) const {
    return j < e ? 0 : j < pattern_rows ? s.lp_pattern.diagonal[size_t(j)] : diagonal(j);
  }
  // The double search's model holds this solve's first program, at the optimum it found.
  bool first_searched = false;
  // The basis this solve's first program ended at, when it found an optimum.
  std::vector<int32_t> first_basis = {};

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

  // W and work_rhs: the system of the first k places. Each row of W is cleared where it
  // was written and given its entries; row_lead and row_last receive bounds of each row's
  // entries, as the decomposition takes them.
  void reduce_system(int32_t k) {
    const bool in_order = begin_reduce(k);
    for (int32_t p = 0; p < k; ++p) reduce_row(p, k, in_order);
  }
  // The matrix written and checked before rows of W are given; whether the first k places
  // hold the rows in their own order.
  bool begin_reduce(int32_t k) {
    write_listed_matrix(s);
#if SK_VALIDATE
    validate(work_span_fault(s));
#endif
    bool in_order = true;
    for (int32_t p = 0; p < k && in_order; ++p) in_order = s.order[p] == p;
    return in_order;
  }
  // Place p of the system of the first k places into W and work_rhs.
  void reduce_row(int32_t p, int32_t k, bool in_order) {
    Extended** w = s.work_matrix;
    const int32_t r = s.order[p];
    for (int32_t l = s.work_first[p]; l <= s.work_last[p]; ++l) w[p][l] = 0;
    s.work_rhs[p] = s.rhs[r];
    s.row_lead[p] = 0;
    s.row_last[p] = k - 1;
    if (s.row_state[r] <= 1) {
      // In the order of the rows themselves a row is copied as raw bytes, over the span of
      // columns that its last build wrote.
      if (in_order) {
        const int32_t from = std::max(0, s.matrix_first[r]);
        const int32_t to = std::min(k - 1, s.matrix_last[r]);
        if (from <= to)
          std::memcpy(w[p] + from, s.system_matrix[r] + from, size_t(to - from + 1) * sizeof(Extended));
        s.row_lead[p] = from;
        s.row_last[p] = to;
      } else {
        for (int32_t q = 0; q < k; ++q) w[p][q] = a(r, s.order[q]);
      }
      s.work_first[p] = s.row_lead[p];
      s.work_last[p] = s.row_last[p];
      return;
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
    s.work_first[p] = 0;
    s.work_last[p] = k - 1;
  }

  // The rows and their states of the last system leaf_solve factored in W, kept while its
  // elimination can be redone from a place on (every entry was finite), and the size of each
  // column's pivot.
  std::vector<int32_t> factored_rows = {}, factored_states = {};
  std::vector<Extended> pivot_sizes = {};
  bool factors_kept = false;

  // The first place from which the system of the first k places differs from the factored
  // one, when it holds the same rows in the same places (each place is also a column of the
  // rows above) and differs only in states: the search tries the states of its friction
  // rows one after another on the same rows. -1 when it holds other rows.
  int32_t first_changed_place(int32_t k) const {
    if (!factors_kept || int32_t(factored_rows.size()) != k) return -1;
    int32_t changed = k;
    for (int32_t p = 0; p < k; ++p) {
      const int32_t r = s.order[p];
      if (factored_rows[size_t(p)] != r) return -1;
      if (changed == k && factored_states[size_t(p)] != s.row_state[r]) changed = p;
    }
    return changed;
  }
  // The factors of the first k places: the rows from the first changed place on eliminated
  // again against the rows above where those keep their pivots (`from` receives that place),
  // else the whole system (`from` 0). 0, or kSingularMatrix.
  int32_t factor_leaf(int32_t k, lu_profile& profile, int32_t& from) {
    from = first_changed_place(k);
    if (from > 0) {
      const bool in_order = begin_reduce(k);
      for (int32_t p = 0; p < from; ++p)
        s.work_rhs[p] = s.row_state[s.order[p]] <= 1 ? s.rhs[s.order[p]] : 0;
      for (int32_t p = from; p < k; ++p) reduce_row(p, k, in_order);
      const int32_t code = lu_redo_rows(s.work_matrix, k, from, s.pivots, s.scale, profile);
      if (code != kRowsMove) {
        for (int32_t p = from; p < k; ++p) {
          s.work_first[p] = 0;
          s.work_last[p] = k - 1;
        }
        return code;
      }
      mark_work_written(s, k, k);
    }
    from = 0;
    reduce_system(k);
    return lu_decompose(s.work_matrix, k, s.pivots, s.scale, &profile);
  }

  // Solves the system of the first k places; 1 when its dependent rows are inconsistent.
  int32_t leaf_solve(int32_t k, bool warned) {
    ++s.passes;
    int32_t result = 0;
    if (pivot_sizes.size() < size_t(k)) pivot_sizes.resize(size_t(k));
    lu_profile profile{s.row_lead, s.row_last, s.row_reach};
    profile.spans_given = true;
    profile.pivot_size = pivot_sizes.data();
    bool finite = false;
    profile.rows_finite = &finite;
    int32_t from = 0;
    const int32_t code = factor_leaf(k, profile, from);
    factors_kept = false;
    if (code == 0) {
      // The factors' rows lie within their leads and reaches.
      for (int32_t p = from; p < k; ++p) {
        s.work_first[p] = s.row_lead[p];
        s.work_last[p] = s.row_reach[p];
      }
      keep_factors(k, finite || from > 0);
      lu_solve(s.work_matrix, k, s.pivots, s.work_rhs, &profile);
    } else {
      mark_work_written(s, k, k);  // a decomposition stopped part way
      reduce_system(k);
      mark_work_written(s, k, k);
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
  // Notes the system just factored, for the next leaf to redo only the rows it changes.
  void keep_factors(int32_t k, bool finite) {
    factors_kept = finite;
    if (!factors_kept) return;
    factored_rows.resize(size_t(k));
    factored_states.resize(size_t(k));
    for (int32_t p = 0; p < k; ++p) {
      factored_rows[size_t(p)] = s.order[p];
      factored_states[size_t(p)] = s.row_state[s.order[p]];
    }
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
  // The tableau of the linear program over the rows 0 to m-1, into W, with the numbers of its
  // at-most and at-least constraints.
  void build_tableau(int32_t m, int32_t e, int32_t u, int32_t& at_most, int32_t& at_least) {
    Extended** t = s.work_matrix;
    const int32_t vars = 2 * e + u;
    mark_work_written(s, m + 3, vars + 2);
    for (int32_t i = 0; i <= m + 2; ++i)
      for (int32_t j = 0; j <= vars + 1; ++j) t[i][j] = 0;
    // The cost of row i's force (variable 2e + (i - e) + 1) sits in the column after it.
    for (int32_t i = e; i < m; ++i) t[1][2 * e + (i - e) + 2] = -a(i, i);
    // One constraint row: its constant and, for variable v, the negated coefficient of
    // sgn times (Ax)_i.
    int32_t row = 2;
    auto put = [&](int32_t i, Extended sgn) {
      s.lp_rows[row - 2] = i;
      t[row][1] = sgn * s.rhs[i];
      for (int32_t j = 0; j < e; ++j) {
        t[row][2 * j + 2] = -sgn * a(i, j);
        t[row][2 * j + 3] = sgn * a(i, j);
      }
      for (int32_t j = e; j < m; ++j) t[row][2 * e + (j - e) + 2] = -sgn * a(i, j);
      ++row;
    };
    at_most = at_least = 0;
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
  }

  // The linear program over the rows 0 to m-1 into `forces` by the tableau in Extended
  // arithmetic; answers simplex_solve's result. The final basis goes to lp_basis.
  int32_t solve_lp(int32_t m, int32_t e, int32_t u, [[maybe_unused]] int32_t which) {
    base_valid = false;  // the tableau is written over W
    Extended** t = s.work_matrix;
    const int32_t vars = 2 * e + u;
    int32_t result = 0, at_most = 0, at_least = 0;
    const simplex_work work{s.simplex_vectors[0], s.simplex_vectors[1], s.simplex_vectors[2],
                            s.simplex_vectors[3], s.simplex_vectors[4]};
    build_tableau(m, e, u, at_most, at_least);
    // A tableau that pivots on entries barely above the tolerance can grow until its first
    // phase ends with artificial variables far from zero: a program with no feasible point
    // that a resting stack's previous frame solved with ease; or until its second phase
    // finds an unbounded objective, which this one cannot be (every cost is -A_ii, at most
    // 0, and every force at least 0); or until it stops at an "optimum" whose forces miss the
    // rows (a resting pyramid's program stopped at nearly twice the least cost). Such a
    // verdict, and an optimum whose forces, computed again from the rows, do not meet them,
    // are tried again with coarser pivot tolerances, on tableaux built afresh.
    bool met = false, have_first = false;
    for (const Extended factor :
         {kSimplexToleranceFactor, kSimplexRetryFactor, kSimplexLastFactor}) {
      if (factor != kSimplexToleranceFactor) build_tableau(m, e, u, at_most, at_least);
      simplex_solve(t, m, vars, at_most, at_least, e, &result, work, -1, factor);
      if (result != kSimplexOptimum) continue;
      read_answer(m, e, vars, work);
      met = meets_rows(m, e);
      if (met) break;
      if (!have_first) {
        have_first = true;
        for (int32_t r = 0; r < m; ++r) {
          s.lp_first[r] = s.forces[r];
          s.lp_first_basis[r] = s.lp_basis[r];
        }
      }
    }
    if (!met && have_first) {
      // No try met the rows: the first optimum stands, as the tableau gave it.
      result = kSimplexOptimum;
      for (int32_t r = 0; r < m; ++r) {
        s.forces[r] = s.lp_first[r];
        s.lp_basis[r] = s.lp_first_basis[r];
      }
    } else if (!met) {
      read_answer(m, e, vars, work);  // the state the last tableau stopped at
    }
    return result;
  }

  // The basis (into lp_basis) of a tableau as simplex_solve left it, from its basic variables.
  void read_basis(int32_t m, int32_t e, int32_t vars, const simplex_work& work) {
    for (int32_t i = 0; i < m; ++i) s.lp_basis[i] = kTight;
    for (int32_t i = 1; i <= m; ++i) {
      const int32_t v = work.row_vars[i];
      if (v > vars) {
        // The slack of constraint v - vars is basic: its row need not hold tight.
        if (v - vars <= m) s.lp_basis[s.lp_rows[v - vars - 1]] &= ~kTight;
        continue;
      }
      if (v < 1) continue;
      if (v <= 2 * e)
        s.lp_basis[(v - 1) / 2] |= v % 2 == 1 ? kBasicPositive : kBasicNegative;
      else
        s.lp_basis[e + (v - 2 * e - 1)] |= kBasicPositive;
    }
  }

  // The forces and the basis (into lp_basis) of the tableau in W as simplex_solve left it.
  void read_answer(int32_t m, int32_t e, int32_t vars, const simplex_work& work) {
    Extended** t = s.work_matrix;
    read_basis(m, e, vars, work);
    for (int32_t i = 0; i < m; ++i) s.forces[i] = 0;
    for (int32_t i = 1; i <= m; ++i) {
      const int32_t v = work.row_vars[i];
      const Extended value = t[i + 1][1];
      if (v > vars || v < 1) continue;
      if (v <= 2 * e)
        s.forces[(v - 1) / 2] += (v % 2 == 1) ? value : -value;
      else
        s.forces[e + (v - 2 * e - 1)] = value;
    }
  }

  // Whether row r is met, within tol_b, by a response y of the forces.
  bool row_met(int32_t r, int32_t e, Extended y) const {
    return r < e ? std::fabs(y - s.rhs[r]) <= s.tol_b : y >= s.rhs[r] - s.tol_b;
  }

  // Whether `forces` meet every row of the program with no unilateral force below -tol_x
  // (not a number fails).
  bool meets_rows(int32_t m, int32_t e) {
    bool finite = true;
    for (int32_t r = 0; r < m; ++r) {
      if (r >= e && !(s.forces[r] >= -s.tol_x)) return false;
      finite = finite && std::isfinite(s.forces[r]);
    }
    // A zero entry times a force that is not finite is not a number: every entry then.
    const contact_solver::matrix_pattern& p = pattern(m);
    for (int32_t r = 0; r < m; ++r) {
      Extended y = 0;
      if (finite) {
        for (int32_t l = p.row_start[size_t(r)]; l < p.row_start[size_t(r) + 1]; ++l)
          y += p.row_value[size_t(l)] * s.forces[p.row_index[size_t(l)]];
      } else {
        for (int32_t j = 0; j < m; ++j) y += a(r, j) * s.forces[j];
      }
      if (!row_met(r, e, y)) return false;
    }
    return true;
  }

  // Whether a basis holds row j's force as its negative variable (an equality row's q).
  Extended column_sign(int32_t j) const { return (s.lp_basis[j] & kBasicNegative) ? -1 : 1; }

  // The basis in lp_basis factored: lp_tight its tight rows, lp_columns its basic forces, W
  // the factors of the tight rows over the basic forces (each force with its column's sign)
  // and work_rhs the basic variables' values, whatever their signs. False when the basis is
  // not square or its matrix is singular (basis_singular).
  bool factor_basis(int32_t m, int32_t& k) {
    int32_t tight = 0;
    k = 0;
    for (int32_t r = 0; r < m; ++r) {
      if (s.lp_basis[r] & kTight) s.lp_tight[tight++] = r;
      if (s.lp_basis[r] & (kBasicPositive | kBasicNegative)) s.lp_columns[k++] = r;
    }
    basis_singular = false;
    if (tight != k) return false;
    // Factors held by the double search stand until its next search.
    if (near_held && base_valid && search().searches() != held_search) base_valid = false;
    if (!updating && base_valid && etas.count() == 0 && int32_t(flags.size()) == m &&
        std::equal(flags.begin(), flags.end(), s.lp_basis)) {
      // The basis W's factors stand for, of this solve's matrix (a resting stack's second
      // program is mostly at its first program's vertex): factored afresh, it would give
      // them again bit for bit.
      for (int32_t q = 0; q < k; ++q) s.work_rhs[q] = s.rhs[s.lp_tight[q]];
      if (k > 0) factors_solve(k, s.work_rhs);
      return true;
    }
    if (updating && base_valid) {
      exchange_refused = false;
      if (update_basis(m, k)) {
        if (rhs_solved) {
          for (int32_t q = 0; q < k; ++q)
            s.work_rhs[q] = full_x2[size_t(position_of[size_t(s.lp_columns[q])])];
        } else {
          for (int32_t q = 0; q < k; ++q) s.work_rhs[q] = s.rhs[s.lp_tight[q]];
          basis_solve(k, s.work_rhs);
        }
        return true;
      }
      // The exchange is all but singular. Its basis is not factored afresh: in a large
      // statically indeterminate stack whole runs of the variables a step tries make a
      // singular basis, each factorisation of which cost as much as a hundred pivots. The
      // base and its etas stand as they were, for the next variable tried.
      if (exchange_refused) {
        basis_singular = true;
        return false;
      }
    }
    base_valid = false;
    // Each tight row's entries over the basic forces, from the row's listed nonzeros (a basis
    // of a large stack is hundreds of rows square, of about a dozen nonzeros each).
    gather_basis(m, k);
    if (k > 0 && !take_held_factors(m, k) && !take_kept_factors(k) && !factor_afresh(k))
      return false;
    record_base(m, k);
    return true;
  }

  // The basis matrix of the basis in lp_basis (k tight rows, lp_tight, over k basic forces,
  // lp_columns) into basis_start..., and its right-hand sides into work_rhs. Where the
  // pattern's entries and the basis are those of the last gathering (a resting stack's,
  // from one solve to the next), its entries lie at the same places: only their values are
  // read again.
  void gather_basis(int32_t m, int32_t k) {
    const contact_solver::matrix_pattern& pat = pattern(m);
    contact_solver::basis_rows& g = s.gathered;
    for (int32_t p = 0; p < k; ++p) s.work_rhs[p] = s.rhs[s.lp_tight[p]];
    if (g.structure == pat.structure && int32_t(g.basis.size()) == m &&
        std::equal(g.basis.begin(), g.basis.end(), s.lp_basis)) {
      const Extended* value = pat.row_value.data();
      const int32_t* column = pat.row_index.data();
      bool nonzero = true;
      const size_t entries = g.at.size();
      for (size_t e = 0; e < entries; ++e) {
        const int32_t l = g.at[e];
        const Extended x = column_sign(column[l]) * value[l];
        nonzero = nonzero && x != 0;
        basis_value[e] = x;
      }
      if (nonzero) return;  // else gathered afresh: an entry that is zero now is left out
    }
    column_place.assign(size_t(m), -1);
    for (int32_t q = 0; q < k; ++q) column_place[size_t(s.lp_columns[q])] = q;
    basis_start.assign(1, 0);
    basis_index.clear();
    basis_value.clear();
    g.at.clear();
    for (int32_t p = 0; p < k; ++p) {
      const int32_t r = s.lp_tight[p];
      for (int32_t l = pat.row_start[size_t(r)]; l < pat.row_start[size_t(r) + 1]; ++l) {
        const int32_t j = pat.row_index[size_t(l)], q = column_place[size_t(j)];
        if (q < 0) continue;
        const Extended x = column_sign(j) * pat.row_value[size_t(l)];
        if (x == 0) continue;
        basis_index.push_back(q);
        basis_value.push_back(x);
        g.at.push_back(l);
      }
      basis_start.push_back(int32_t(basis_index.size()));
    }
    g.structure = pat.structure;
    g.basis.assign(s.lp_basis, s.lp_basis + m);
  }

  // The basis (k > 0, its matrix in basis_start...) factored afresh, its right-hand sides in
  // work_rhs solved on the factors: in double precision with its solves refined against the
  // matrix, or where that does not converge in Extended arithmetic (W then holds the
  // factors). False when the basis is singular (basis_singular).
  bool factor_afresh(int32_t k) {
    const std::vector<Extended> rhs(s.work_rhs, s.work_rhs + k);
    if (factor_in_double(k)) {
      if (refined_solve(k, s.work_rhs, false)) {
        keep_factors(k);
        return true;
      }
      std::copy(rhs.begin(), rhs.end(), s.work_rhs);
    }
    if (!factor_extended(k)) {
      basis_singular = true;
      return false;
    }
    factors_solve(k, s.work_rhs);
    return true;
  }

  // The basis's matrix factored in double precision into fresh_factors, its solves refined
  // on them (refined). Its tight rows and basic forces are factored in the order of the rows'
  // band (band_order), in which the rows of neighbouring contacts lie near one another and
  // the factors stay sparse: row_map and column_map give each one's place there (permuted).
  // False when that factorisation fails, with the base's factors as they were.
  bool factor_in_double(int32_t k) {
    contact_solver::kept_factors& f = s.fresh_factors;
    f.pivots.resize(size_t(k));
    const std::vector<int32_t>& rank = band_order();
    std::vector<int32_t>& rows = band_tight;
    std::vector<int32_t>& columns = band_columns;
    for (std::vector<int32_t>* part : {&rows, &columns}) {
      part->resize(size_t(k));
      for (int32_t q = 0; q < k; ++q) (*part)[size_t(q)] = q;
    }
    std::sort(rows.begin(), rows.end(), [&](int32_t x, int32_t y) {
      return rank[size_t(s.lp_tight[x])] < rank[size_t(s.lp_tight[y])];
    });
    std::sort(columns.begin(), columns.end(), [&](int32_t x, int32_t y) {
      return rank[size_t(s.lp_columns[x])] < rank[size_t(s.lp_columns[y])];
    });
    row_map.resize(size_t(k));
    column_map.resize(size_t(k));
    for (int32_t q = 0; q < k; ++q) {
      row_map[size_t(rows[size_t(q)])] = q;
      column_map[size_t(columns[size_t(q)])] = q;
    }
    band_start.assign(1, 0);
    band_index.clear();
    band_value.clear();
    for (int32_t q = 0; q < k; ++q) {
      const int32_t p = rows[size_t(q)];
      for (int32_t l = basis_start[size_t(p)]; l < basis_start[size_t(p) + 1]; ++l) {
        band_index.push_back(column_map[size_t(basis_index[size_t(l)])]);
        band_value.push_back(basis_value[size_t(l)]);
      }
      band_start.push_back(int32_t(band_index.size()));
    }
    const int32_t code = lu_decompose_double(k, band_start.data(), band_index.data(),
                                             band_value.data(), f.pivots.data(), s.double_work,
                                             f.lists);
    if (code != 0) return false;
    point_base(&f.lists, f.pivots.data(), nullptr, true, false, true);
    return true;
  }
  // Work space of factor_in_double: the basis's tight rows and basic forces (by their
  // places) in the band's order, and its matrix in that order.
  std::vector<int32_t> band_tight = {}, band_columns = {}, band_start = {}, band_index = {};
  std::vector<Extended> band_value = {};

  // Each row's place in an order of the rows 0 to m-1 (the pattern's) along a narrow band
  // of the matrix: reverse Cuthill-McKee over the pattern's nonzeros, a walk breadth first
  // from a row of the fewest, each row's neighbours taken by their counts, then reversed.
  // Found once a solve.
  const std::vector<int32_t>& band_order() {
    const int32_t m = pattern_rows;
    if (band_rows == m) return band_rank;
    band_rows = m;
    const contact_solver::matrix_pattern& p = s.lp_pattern;
    auto degree = [&](int32_t r) { return p.row_start[size_t(r) + 1] - p.row_start[size_t(r)]; };
    std::vector<int32_t>& order = band_walk;
    order.clear();
    band_rank.assign(size_t(m), -1);  // -1: not reached
    std::vector<int32_t>& next = band_next;
    for (int32_t reached = 0; reached < m;) {
      int32_t root = -1;
      for (int32_t r = 0; r < m; ++r)
        if (band_rank[size_t(r)] < 0 && (root < 0 || degree(r) < degree(root))) root = r;
      band_rank[size_t(root)] = 0;
      order.push_back(root);
      ++reached;
      for (size_t q = order.size() - 1; q < order.size(); ++q) {
        const int32_t r = order[q];
        next.clear();
        for (int32_t l = p.row_start[size_t(r)]; l < p.row_start[size_t(r) + 1]; ++l) {
          const int32_t j = p.row_index[size_t(l)];
          if (band_rank[size_t(j)] >= 0) continue;
          band_rank[size_t(j)] = 0;
          next.push_back(j);
        }
        std::sort(next.begin(), next.end(), [&](int32_t x, int32_t y) {
          return degree(x) != degree(y) ? degree(x) < degree(y) : x < y;
        });
        order.insert(order.end(), next.begin(), next.end());
        reached += int32_t(next.size());
      }
    }
    for (int32_t q = 0; q < m; ++q) band_rank[size_t(order[size_t(q)])] = m - 1 - q;
    return band_rank;
  }
  int32_t band_rows = -1;  // the rows band_rank is of
  std::vector<int32_t> band_rank = {}, band_walk = {}, band_next = {};

  // The basis's matrix (basis_start...) factored in Extended arithmetic into W and listed in
  // base_lists, the base's solves then taken on them as they are, and kept rounded to double.
  // False when it is singular.
  bool factor_extended(int32_t k) {
    Extended** w = s.work_matrix;
    mark_work_written(s, k, k);
    size_sparse_work(s.lu_work, k);
    for (int32_t p = 0; p < k; ++p) {
      std::vector<int32_t>& listed = s.lu_work.row_columns[size_t(p)];
      listed.clear();
#if SK_VALIDATE
      for (int32_t q = 0; q < k; ++q) w[p][q] = 0;  // the plain solves that check the listed
#endif
      for (int32_t l = basis_start[size_t(p)]; l < basis_start[size_t(p) + 1]; ++l) {
        w[p][basis_index[size_t(l)]] = basis_value[size_t(l)];
        listed.push_back(basis_index[size_t(l)]);
      }
    }
    if (lu_decompose_listed(w, k, s.pivots, s.scale, s.lu_work) != 0) return false;
    list_factors(w, k, s.lu_work, base_lists);
    refined = false;
    permuted = false;
    near_held = false;
    // Kept rounded to double: a later basis of the same keys refines its solves on them.
    round_factors(base_lists, s.fresh_factors.lists);
    s.fresh_factors.pivots.assign(s.pivots, s.pivots + k);
    keep_factors(k);
    return true;
  }

  // ---- Factors kept from one solve to the next ----
  // The basis's matrix (its tight rows over its basic forces, with their signs) by row, as
  // factor_basis last wrote it: what the refined solves take their residuals against.
  std::vector<int32_t>& basis_start = s.gathered.start;
  std::vector<int32_t>& basis_index = s.gathered.index;
  std::vector<Extended>& basis_value = s.gathered.value;
  // The factors the base's solves run on: in double precision (refined: its own, found
  // afresh, or kept ones of an earlier matrix of the same basis, near_factors and
  // near_pivots), every solve refined against the base's matrix; or, where those solves do
  // not converge, its own in Extended arithmetic (base_lists and s.pivots).
  const lu_lists_of<double>* near_factors = nullptr;
  const int32_t* near_pivots = nullptr;
  bool near_own = false;  // the double factors are the base's own, found afresh
  bool pricing_duals = false;  // the transposed solve is of a basis's dual values
  bool refined = false;
  // The base's solves pointed at double factors: `lists` and `pivots` (none where they are
  // the ones the double search holds, `held`), kept in `slot` (none where they are not kept),
  // the base's own where `own`, their rows and columns in another order where `mapped`.
  void point_base(const lu_lists_of<double>* lists, const int32_t* pivots,
                  contact_solver::kept_factors* slot, bool own, bool held, bool mapped) {
    near_factors = lists;
    near_pivots = pivots;
    near_slot = slot;
    near_own = own;
    near_held = held;
    refined = true;
    permuted = mapped;
  }
  std::vector<Extended> refine_b = {}, refine_d = {};  // work space of the refined solves

  // row_x and row_y of this solve's rows (a contact's point; 0 for other rows), where they
  // are not found yet.
  void row_points() const {
    if (!s.row_points_pending) return;
    s.row_points_pending = false;
    for (int32_t i = 0; i < s.rows.count(); ++i) {
      const element_term& t = *s.rows.at<element_term>(i);
      const vect2 p = t.element->pair_force ? contact_point(*t.element) : vect2{};
      s.row_x[i] = p.x;
      s.row_y[i] = p.y;
    }
  }

  // The keys of the basis in lp_tight and lp_columns (k of each) into `shape`.
  void basis_shape(int32_t k, std::vector<int64_t>& shape) const {
    shape.resize(size_t(2 * k));
    for (int32_t q = 0; q < k; ++q) {
      const int32_t r = s.lp_tight[q], j = s.lp_columns[q];
      shape[size_t(q)] = s.row_keys[r];
      shape[size_t(k + q)] = int64_t(s.row_keys[j]) * 2 + ((s.lp_basis[j] & kBasicNegative) ? 1 : 0);
    }
  }
  // Where each of those rows acts, in the order of the shape.
  void basis_positions(int32_t k, std::vector<Extended>& x, std::vector<Extended>& y) const {
    row_points();
    x.resize(size_t(2 * k));
    y.resize(size_t(2 * k));
    for (int32_t q = 0; q < k; ++q) {
      const int32_t r = s.lp_tight[q], j = s.lp_columns[q];
      x[size_t(q)] = s.row_x[r];
      y[size_t(q)] = s.row_y[r];
      x[size_t(k + q)] = s.row_x[j];
      y[size_t(k + q)] = s.row_y[j];
    }
  }
  std::vector<int64_t> shape_now = {};
  std::vector<Extended> x_now = {}, y_now = {};

  // The keys of a shape of k tight rows and k basic forces, each with its place in its part,
  // sorted within each part: what map_onto compares.
  // A sum over the shape's keys that does not depend on their order within a part: shapes
  // whose sums differ never map onto each other.
  static uint64_t shape_sum(const std::vector<int64_t>& shape, int32_t k) {
    uint64_t sum = 0;
    for (int32_t q = 0; q < 2 * k; ++q) {
      uint64_t x = uint64_t(shape[size_t(q)]) ^ (q < k ? 0 : 0x9e3779b97f4a7c15ULL);
      x = (x ^ (x >> 31)) * 0xbf58476d1ce4e5b9ULL;
      sum += x ^ (x >> 29);
    }
    return sum;
  }

  static void shape_order(const std::vector<int64_t>& shape, int32_t k,
                          std::vector<std::pair<int64_t, int32_t>>& order) {
    order.resize(size_t(2 * k));
    for (int32_t from : {0, k}) {
      for (int32_t q = 0; q < k; ++q) order[size_t(from + q)] = {shape[size_t(from + q)], q};
      std::sort(order.begin() + from, order.begin() + from + k);
    }
  }

  // The double factors just found (fresh_factors) kept in place of the kept factors used the
  // longest ago (force solves only, whose rows have keys), and the base's solves pointed at
  // them.
  void keep_factors(int32_t k) {
    if (!s.warm_start) return;
    contact_solver::kept_factors* oldest = &s.factors[0];
    for (contact_solver::kept_factors& f : s.factors)
      if (f.used < oldest->used) oldest = &f;
    std::swap(oldest->lists, s.fresh_factors.lists);
    std::swap(oldest->pivots, s.fresh_factors.pivots);
    basis_shape(k, oldest->shape);
    basis_positions(k, oldest->x, oldest->y);
    oldest->seen.shape.clear();
    if (permuted) {
      // Factors in another order than the basis's: kept with the keys in their own order,
      // and with the maps that this basis, in its order, takes them through.
      oldest->seen.shape = oldest->shape;
      oldest->seen.rows = row_map;
      oldest->seen.columns = column_map;
      std::vector<Extended>& x = refine_b;  // free between solves
      for (std::vector<Extended>* part : {&oldest->x, &oldest->y}) {
        x.assign(part->begin(), part->end());
        for (int32_t q = 0; q < k; ++q) {
          (*part)[size_t(row_map[size_t(q)])] = x[size_t(q)];
          (*part)[size_t(k + column_map[size_t(q)])] = x[size_t(k + q)];
        }
      }
      for (int32_t q = 0; q < k; ++q) {
        oldest->shape[size_t(row_map[size_t(q)])] = oldest->seen.shape[size_t(q)];
        oldest->shape[size_t(k + column_map[size_t(q)])] = oldest->seen.shape[size_t(k + q)];
      }
    }
    shape_order(oldest->shape, k, oldest->order);
    oldest->sum = shape_sum(oldest->shape, k);
    oldest->unique = shape_unique(oldest->order, k);
    oldest->duals.clear();
    oldest->used = ++s.kept_clock;
    near_factors = &oldest->lists;
    near_pivots = oldest->pivots.data();
    near_slot = oldest;
  }

  // Kept factors of a basis with the keys of the one in lp_tight and lp_columns (k > 0) taken
  // for the base when the solve of its right-hand sides (work_rhs) refined on them converges:
  // work_rhs then holds that solve. False, with nothing changed, otherwise.
  bool take_kept_factors(int32_t k) {
    if (!s.warm_start) return false;
    basis_shape(k, shape_now);
    // Factors last taken by a basis of these keys in this order take it again with the same
    // maps: the solves between two detection passes (a frame's predictor and corrector)
    // take their rows in one order, so their maps are not sorted and matched afresh at each
    // check. A map whose solve does not converge (two rows of one key that changed places)
    // is found afresh below.
    if (take_seen_map(k)) return true;
    // Of the kept factors whose keys are the basis's, those that map onto it in order (the
    // same keys in the same places, none twice in a part: each row its own place, found
    // without sorting), else the first that maps.
    contact_solver::kept_factors* found = nullptr;
    bool in_order = false;
    for (contact_solver::kept_factors& f : s.factors) {
      if (!f.unique || f.shape != shape_now) continue;
      found = &f;
      in_order = true;
      for (std::vector<int32_t>* map : {&row_map, &column_map}) {
        map->resize(size_t(k));
        for (int32_t q = 0; q < k; ++q) (*map)[size_t(q)] = q;
      }
      break;
    }
    // Kept factors of the same keys in another order have the same sum of keys: where none
    // has, the keys are not sorted to look for them.
    bool candidate = false;
    if (!found) {
      sum_now = shape_sum(shape_now, k);
      for (const contact_solver::kept_factors& f : s.factors)
        candidate = candidate || (f.shape.size() == shape_now.size() &&
                                  f.order.size() == size_t(2 * k) && f.sum == sum_now);
    }
    if (candidate) {
      basis_positions(k, x_now, y_now);  // where rows of one key are told apart
      shape_order(shape_now, k, order_now);
      unique_now = shape_unique(order_now, k);
      for (contact_solver::kept_factors& f : s.factors) {
        if (f.shape.size() != shape_now.size() || !map_onto(f, k)) continue;
        in_order = true;
        for (int32_t q = 0; q < k && in_order; ++q)
          in_order = row_map[size_t(q)] == q && column_map[size_t(q)] == q;
        if (in_order || !found) found = &f;
        if (in_order) break;
      }
      if (found && !in_order) map_onto(*found, k);
    }
    if (!found || !solve_on_kept(*found, k, !in_order)) return false;
    if (!in_order) {
      contact_solver::kept_factors::seen_map& seen = found->seen;
      seen.shape = shape_now;
      seen.rows = row_map;
      seen.columns = column_map;
    }
    return true;
  }

  // take_kept_factors through the maps of kept factors that a basis of the shape in shape_now
  // in its order last took (the first such); a map whose solve does not converge is dropped.
  bool take_seen_map(int32_t k) {
    for (contact_solver::kept_factors& f : s.factors) {
      if (f.shape.size() != shape_now.size() || f.seen.shape != shape_now) continue;
      row_map = f.seen.rows;
      column_map = f.seen.columns;
      if (solve_on_kept(f, k, true)) return true;
      f.seen.shape.clear();
      return false;
    }
    return false;
  }

  // The base's solves pointed at kept factors `f` (row_map and column_map their places when
  // `mapped`), and the solve of work_rhs refined on them: true, with work_rhs holding it,
  // when it converges.
  bool solve_on_kept(contact_solver::kept_factors& f, int32_t k, bool mapped) {
    point_base(&f.lists, f.pivots.data(), &f, false, false, mapped);
    std::vector<Extended>& x = kept_solve;
    x.assign(s.work_rhs, s.work_rhs + k);
    if (!refined_solve(k, x.data(), false)) return false;
    std::copy(x.begin(), x.end(), s.work_rhs);
    f.used = ++s.kept_clock;
    ++s.stats.factors_taken;
    return true;
  }
  std::vector<Extended> kept_solve = {};  // work space of solve_on_kept

  // The factors the double search holds, where its last search, this solve's, ended at an
  // optimum of its own simplex at the basis in lp_basis (k > 0): the base's solves pointed at
  // them and the solve of work_rhs refined on them, as on kept factors (the search factored
  // and updated them in double precision over this matrix, so they are factors of a matrix
  // near the basis's). False, with nothing changed, where they are not held or that solve
  // does not converge. They are not kept for later solves: they stand only until the next
  // search.
  bool take_held_factors(int32_t m, int32_t k) {
    near_held = false;  // the base is factored afresh from here on
    if (own_search < 0 || !s.search || s.search->searches() != own_search ||
        !s.search->holds_basis(s.lp_basis, m))
      return false;
    held_rows.assign(s.lp_tight, s.lp_tight + k);
    held_places.resize(size_t(k));
    held_sign.resize(size_t(k));
    for (int32_t q = 0; q < k; ++q) {
      const int32_t j = s.lp_columns[q];
      held_places[size_t(q)] = s.search->held_position(j);
      held_sign[size_t(q)] = (s.lp_basis[j] & kBasicNegative) ? -1.0 : 1.0;
      if (held_places[size_t(q)] < 0) return false;  // not the held basis after all
    }
    held_in.assign(size_t(m), 0.0);
    held_out.resize(size_t(m));
    held_search = own_search;
    point_base(nullptr, nullptr, nullptr, false, true, false);
    // The search's own values of the basic forces start the refinement where they nearly
    // meet this system (they are of its right-hand sides unless a program came between).
    std::vector<Extended>& x = kept_solve;
    x.assign(s.work_rhs, s.work_rhs + k);
    refine_start.resize(size_t(k));
    for (int32_t q = 0; q < k; ++q)
      refine_start[size_t(q)] = held_sign[size_t(q)] * s.search->held_value(held_places[size_t(q)]);
    refine_b.assign(x.begin(), x.end());
    bool converged = false;
    if (near_solution(k, refine_start.data(), false)) {
      converged = refined_solve(k, x.data(), false, refine_start.data(), true);
      if (!converged) x.assign(s.work_rhs, s.work_rhs + k);
    }
    if (!converged && !refined_solve(k, x.data(), false)) {
      near_held = false;
      return false;
    }
    std::copy(x.begin(), x.end(), s.work_rhs);
    ++s.stats.factors_held;
    return true;
  }
  // The search's count when this solve's last search ended (-1: none yet), and when the
  // base took its factors.
  int64_t own_search = -1, held_search = -1;
  bool near_held = false;  // the base's solves run on the factors the double search holds
  // The base's tight rows, each basic force's position in the search's basis and its sign;
  // work space of the solves over all rows.
  std::vector<int32_t> held_rows = {}, held_places = {};
  std::vector<double> held_sign = {}, held_in = {}, held_out = {};

  // The transposed refined_solve of the base's dual values (v: its basic forces' costs) on
  // the factors the double search holds, started from the search's own dual values of the
  // tight rows where they nearly meet this system (the costs and the matrix are the
  // search's).
  bool held_duals(int32_t k, Extended* v) {
    refine_start.resize(size_t(k));
    for (int32_t p = 0; p < k; ++p) refine_start[size_t(p)] = s.search->held_dual(held_rows[size_t(p)]);
    refine_b.assign(v, v + k);
    if (near_solution(k, refine_start.data(), true)) {
      if (refined_solve(k, v, true, refine_start.data(), true)) return true;
      std::copy(refine_b.begin(), refine_b.end(), v);
    }
    return refined_solve(k, v, true);
  }

  // v (k) receives its solve on the factors the double search holds (near_held).
  void held_near_solve(int32_t k, Extended* v, bool transposed) {
    double* in = held_in.data();
    double* out = held_out.data();
    if (transposed) {
      for (int32_t q = 0; q < k; ++q) in[held_places[size_t(q)]] = held_sign[size_t(q)] * double(v[q]);
      s.search->held_solve_transposed(in, out);
      // The backward solve overwrites its right-hand side: cleared for the next.
      std::fill(held_in.begin(), held_in.end(), 0.0);
      for (int32_t p = 0; p < k; ++p) v[p] = out[held_rows[size_t(p)]];
    } else {
      for (int32_t p = 0; p < k; ++p) in[held_rows[size_t(p)]] = double(v[p]);
      s.search->held_solve(in, out);
      for (int32_t p = 0; p < k; ++p) in[held_rows[size_t(p)]] = 0;
      for (int32_t q = 0; q < k; ++q) v[q] = held_sign[size_t(q)] * out[held_places[size_t(q)]];
    }
  }

  // Whether no key of a shape's sorted keys (shape_order) is there twice in its part.
  static bool shape_unique(const std::vector<std::pair<int64_t, int32_t>>& order, int32_t k) {
    for (int32_t q = 1; q < 2 * k; ++q)
      if (q != k && order[size_t(q)].first == order[size_t(q - 1)].first) return false;
    return true;
  }

  // The transposed refined_solve of a basis's dual values (v: its basic forces' costs) on
  // kept factors, started from the dual values of the last pricing on them where those
  // nearly meet this system (the costs do not change, and a resting stack's basis matrix
  // moves by little from one solve to the next), else from the factors' own solve; its
  // solution then kept with them, in their order.
  bool duals_from_last(int32_t k, Extended* v) {
    contact_solver::kept_factors* f = near_slot;
    if (near_held) return held_duals(k, v);
    if (!f) return refined_solve(k, v, true);
    std::vector<Extended>& last = f->duals;
    bool converged = false;
    if (last.size() == size_t(k)) {
      refine_start.resize(size_t(k));
      for (int32_t q = 0; q < k; ++q)
        refine_start[size_t(q)] = last[size_t(permuted ? row_map[size_t(q)] : q)];
      refine_b.assign(v, v + k);
      if (near_solution(k, refine_start.data(), true)) {
        // The check's residual is the refinement's first.
        converged = refined_solve(k, v, true, refine_start.data(), true);
        if (!converged) std::copy(refine_b.begin(), refine_b.end(), v);
      }
    }
    if (!converged) converged = refined_solve(k, v, true);
    if (!converged) return false;
    last.resize(size_t(k));
    for (int32_t q = 0; q < k; ++q) last[size_t(permuted ? row_map[size_t(q)] : q)] = v[q];
    return true;
  }
  std::vector<Extended> refine_start = {};
  contact_solver::kept_factors* near_slot = nullptr;  // the kept factors near_factors are

  // Whether y (k) meets the basis's system of refine_b (its transpose with `transposed`) to
  // a small fraction of refine_b: near enough to its solution to start the refinement from.
  // refine_d then holds the residual, as refined_solve's first step takes it.
  bool near_solution(int32_t k, const Extended* y, bool transposed) {
    constexpr Extended kNear = 1e-8L;
    refine_d.resize(size_t(k));
    residual(k, y, transposed);
    const Extended* r = refine_d.data();
    Extended largest_c = 0;
    for (int32_t q = 0; q < k; ++q) largest_c = std::max(largest_c, std::fabs(refine_b[size_t(q)]));
    for (int32_t q = 0; q < k; ++q)
      if (!(std::fabs(r[q]) <= kNear * largest_c)) return false;  // not a number fails too
    return true;
  }

  // Kept factors whose keys are those of the basis, in its order or another (the rows of a
  // solve come in the order the contacts were found, which changes from one detection pass
  // to the next): row_map and column_map receive each tight row's and each basic force's
  // place in the factors, a row of a key that several share taking the one of them nearest
  // to where it acts. False when the keys differ.
  bool map_onto(const contact_solver::kept_factors& kept, int32_t k) {
    if (kept.order.size() != size_t(2 * k) || kept.sum != sum_now) return false;
    // The same keys in the same order, none twice in a part: each is its own place.
    if (unique_now && kept.shape == shape_now) {
      for (std::vector<int32_t>* map : {&row_map, &column_map}) {
        map->resize(size_t(k));
        for (int32_t q = 0; q < k; ++q) (*map)[size_t(q)] = q;
      }
      return true;
    }
    auto map_part = [&](int32_t from, std::vector<int32_t>& map) {
      const std::pair<int64_t, int32_t>* now = order_now.data() + from;
      for (int32_t q = 0; q < k; ++q)
        if (kept.order[size_t(from + q)].first != now[q].first) return false;
      map.resize(size_t(k));
      if (unique_now) {  // each key's one kept row
        for (int32_t q = 0; q < k; ++q) map[size_t(now[q].second)] = kept.order[size_t(from + q)].second;
        return true;
      }
      auto& then = order_then;
      then.assign(kept.order.begin() + from, kept.order.begin() + from + k);
      // Within a run of equal keys, each row takes the kept row of the run nearest to where
      // it acts (as the kept basis maps its rows), each taken once.
      for (int32_t q = 0; q < k;) {
        int32_t end = q;
        while (end < k && now[size_t(end)].first == now[size_t(q)].first) ++end;
        for (int32_t e = q; e < end; ++e)
          if (then[size_t(e)].first != now[size_t(q)].first) return false;
        for (int32_t e = q; e < end; ++e) {
          const int32_t at = from + now[size_t(e)].second;
          int32_t best = -1;
          Extended nearest = 0;
          for (int32_t c = q; c < end; ++c) {
            if (then[size_t(c)].second < 0) continue;
            const int32_t was = from + then[size_t(c)].second;
            const Extended dx = kept.x[size_t(was)] - x_now[size_t(at)],
                           dy = kept.y[size_t(was)] - y_now[size_t(at)];
            const Extended d = dx * dx + dy * dy;
            if (best < 0 || d < nearest) {
              best = c;
              nearest = d;
            }
          }
          map[size_t(now[size_t(e)].second)] = then[size_t(best)].second;
          then[size_t(best)].second = -1;  // taken
        }
        q = end;
      }
      return true;
    };
    return map_part(0, row_map) && map_part(k, column_map);
  }
  bool permuted = false;  // the kept factors' rows and columns are in another order
  bool unique_now = false;  // no key of the basis's shape twice in its part
  uint64_t sum_now = 0;     // shape_sum of the basis's shape
  std::vector<int32_t> row_map = {}, column_map = {};
  std::vector<std::pair<int64_t, int32_t>> order_now = {}, order_then = {};

  // A refined solve that did not converge: kept factors of a matrix too far from the base's
  // (two rows of one pair of bodies, which share their keys, in the other order), or the
  // base's own in double precision while it is too near singular for them. The base is
  // factored afresh from its matrix as factor_basis wrote it, in double precision where
  // its factors were kept ones, else in Extended arithmetic, and its solves run on those
  // factors from then on; true when the solve of refine_b converges on them into v (refine_b
  // is left as it was). A base so near singular that the factorisation in Extended
  // arithmetic fails keeps the factors it had: v then receives their solve as it is.
  bool refactor_base(int32_t k, Extended* v, bool transposed) {
    const std::vector<Extended> rhs = refine_b;  // the solve's right-hand side
    if (!near_own && factor_in_double(k)) {
      std::copy(rhs.begin(), rhs.end(), v);
      if (refined_solve(k, v, transposed)) {
        keep_factors(k);
        refine_b = rhs;
        return true;
      }
    }
    refine_b = rhs;
    std::copy(rhs.begin(), rhs.end(), v);
    if (factor_extended(k)) return false;
    near_solve(k, v, transposed);
    return true;
  }

  // v (k) receives its solve on the double factors, as they are (permuted: factors of a
  // basis in another order).
  std::vector<double> near_work = {};
  void near_solve(int32_t k, Extended* v, bool transposed) {
    if (near_held) {
      held_near_solve(k, v, transposed);
      return;
    }
    // On factors in another order: W x = b is W0 y = b with b's entries at their rows'
    // places in W0 and x the entries of y at its columns' places (the transpose likewise).
    const std::vector<int32_t>& into = transposed ? column_map : row_map;
    const std::vector<int32_t>& out = transposed ? row_map : column_map;
    near_work.resize(size_t(k));
    double* x = near_work.data();
    for (int32_t q = 0; q < k; ++q) x[permuted ? into[size_t(q)] : q] = double(v[q]);
    if (transposed)
      lu_solve_transposed(*near_factors, near_pivots, x);
    else
      lu_solve(k, near_pivots, x, *near_factors);
    for (int32_t q = 0; q < k; ++q) v[q] = x[permuted ? out[size_t(q)] : q];
  }

  // v (k) receives the solve of the basis's matrix (basis_start...), or of its transpose,
  // on factors of a matrix near it, refined in Extended arithmetic: each step solves the
  // residual on the factors and adds the correction, until the correction is at the
  // rounding of the solution or stops shrinking. True when it converged so: the solution
  // is then as close as a factorisation afresh gives. With `start` the refinement starts
  // from it; `residual_given`: refine_b holds v already and refine_d the residual of the
  // start (near_solution).
  bool refined_solve(int32_t k, Extended* v, bool transposed, const Extended* start = nullptr,
                     bool residual_given = false) {
    constexpr int32_t kMostSteps = 6;
    constexpr Extended kRounding = 16 * std::numeric_limits<Extended>::epsilon();
    constexpr Extended kAccepted = 1e-13L;  // the least correction a converged solve stops at
    if (!residual_given) refine_b.assign(v, v + k);
    refine_d.resize(size_t(k));
    auto solve = [&](Extended* x) { near_solve(k, x, transposed); };
    if (start)
      std::copy(start, start + k, v);
    else
      solve(v);
    Extended last = std::numeric_limits<Extended>::infinity();
    for (int32_t step = 0; step < kMostSteps; ++step) {
      Extended* d = refine_d.data();
      if (step > 0 || !residual_given) residual(k, v, transposed);
      solve(d);
      // The largest magnitudes over the even and the odd places apart, then together: the
      // same maxima (a maximum passes over a value that is not a number either way) in two
      // chains of comparisons each.
      Extended size = 0, change = 0, size_odd = 0, change_odd = 0;
      int32_t q = 0;
      for (; q + 1 < k; q += 2) {
        v[q] += d[q];
        v[q + 1] += d[q + 1];
        size = std::max(size, std::fabs(v[q]));
        size_odd = std::max(size_odd, std::fabs(v[q + 1]));
        change = std::max(change, std::fabs(d[q]));
        change_odd = std::max(change_odd, std::fabs(d[q + 1]));
      }
      if (q < k) {
        v[q] += d[q];
        size = std::max(size, std::fabs(v[q]));
        change = std::max(change, std::fabs(d[q]));
      }
      size = std::max(size, size_odd);
      change = std::max(change, change_odd);
      if (!std::isfinite(size) || !std::isfinite(change)) return false;
      if (change <= kRounding * size) return true;
      if (change > last / 2) return change <= kAccepted * size;  // no longer shrinking
      last = change;
    }
    return false;
  }
  // Into refine_d, refine_b minus the basis's matrix (its transpose with `transposed`) times
  // x (k).
  void residual(int32_t k, const Extended* x, bool transposed) {
    Extended* d = refine_d.data();
    if (transposed) {
      for (int32_t q = 0; q < k; ++q) d[q] = refine_b[size_t(q)];
      for (int32_t p = 0; p < k; ++p) {
        const Extended y = x[p];
        if (y == 0) continue;
        for (int32_t l = basis_start[size_t(p)]; l < basis_start[size_t(p) + 1]; ++l)
          d[basis_index[size_t(l)]] -= basis_value[size_t(l)] * y;
      }
    } else {
      for (int32_t p = 0; p < k; ++p) {
        Extended r = refine_b[size_t(p)];
        for (int32_t l = basis_start[size_t(p)]; l < basis_start[size_t(p) + 1]; ++l)
          r -= basis_value[size_t(l)] * x[basis_index[size_t(l)]];
        d[p] = r;
      }
    }
  }

  // ---- The factors of a simplex's basis, updated at each pivot ----
  // In full, a basis has m places, each a basic force (its column of A, with its sign) or the
  // slack of a row not held tight (minus that row's unit column); its tight rows over its
  // basic forces are the square system factor_basis solves. The base is the basis last
  // factored afresh (W its factors); inside a simplex (updating) each later exchange of one
  // variable for another, and each change of a basic free force's sign, appends an eta to
  // `etas` instead, the full basis being the base times them. A variable is a force j, or
  // m + r the slack of row r.
  bool updating = false;    // inside a simplex: factor_basis may update the factors
  bool base_valid = false;  // W holds the base's factors, and flags the basis they now stand for
  bool exchange_refused = false;  // update_basis: the exchange's eta pivot was too small
  bool rhs_solved = false;  // update_basis: the basis's right-hand sides solved, in full_x2
  int32_t base_k = 0;
  std::vector<int32_t> flags = {}, base_tight = {}, base_columns = {}, base_slacks = {};
  std::vector<int32_t> position_of = {};  // 2m: each variable's place in the full basis, or -1
  // The entries of the base's forces in the rows whose slack is basic (by place among them),
  // found at the first update after a factorisation.
  bool coupling_found = false;
  std::vector<int32_t> coupling_start = {}, coupling_slack = {};
  std::vector<int32_t> slack_place = {};  // work space: each slack row's place among them, or -1
  std::vector<Extended> coupling_value = {};
  eta_file etas = {};
  std::vector<Extended> full_b = {}, full_x = {}, base_work = {};
  // The second vector of the solves of two at once.
  std::vector<Extended> full_b2 = {}, full_x2 = {}, base_work2 = {};
  // The base's factors in W listed by their nonzeros: filled with them, valid while they are.
  lu_lists base_lists = {};

  // v (k) receives the solve on the base's factors, over their listed nonzeros.
  void factors_solve(int32_t k, Extended* v) {
    if (refined && (refined_solve(k, v, false) || refactor_base(k, v, false))) return;
#if SK_VALIDATE
    std::vector<Extended> plain(v, v + k);
    lu_solve(s.work_matrix, k, s.pivots, plain.data());
#endif
    lu_solve(k, s.pivots, v, base_lists);
#if SK_VALIDATE
    validate(listed_solve_fault(base_lists, k, plain.data(), v, false));
#endif
  }
  // factors_solve of two vectors (distinct) at once, each as by itself.
  void factors_solve(int32_t k, Extended* v, Extended* w) {
    if (refined) {
      factors_solve(k, v);
      factors_solve(k, w);
      return;
    }
#if SK_VALIDATE
    std::vector<Extended> plain_v(v, v + k), plain_w(w, w + k);
    lu_solve(s.work_matrix, k, s.pivots, plain_v.data());
    lu_solve(s.work_matrix, k, s.pivots, plain_w.data());
#endif
    lu_solve(k, s.pivots, v, w, base_lists);
#if SK_VALIDATE
    validate(listed_solve_fault(base_lists, k, plain_v.data(), v, false));
    validate(listed_solve_fault(base_lists, k, plain_w.data(), w, false));
#endif
  }
  // The transposed solve: v (k) over the basic forces receives the solve over the tight rows.
  void factors_solve_transposed([[maybe_unused]] int32_t k, Extended* v) {
    if (refined) {
      const bool converged = pricing_duals ? duals_from_last(k, v) : refined_solve(k, v, true);
      if (converged || refactor_base(k, v, true)) return;
    }
#if SK_VALIDATE
    std::vector<Extended> plain(v, v + k);
    lu_solve_transposed(s.work_matrix, k, s.pivots, plain.data());
#endif
    lu_solve_transposed(base_lists, s.pivots, v);
#if SK_VALIDATE
    validate(listed_solve_fault(base_lists, k, plain.data(), v, true));
#endif
  }

  // factors_solve_transposed of two vectors (distinct) at once, each as by itself.
  void factors_solve_transposed([[maybe_unused]] int32_t k, Extended* v, Extended* w) {
    if (refined) {
      factors_solve_transposed(k, v);
      factors_solve_transposed(k, w);
      return;
    }
#if SK_VALIDATE
    std::vector<Extended> plain_v(v, v + k), plain_w(w, w + k);
    lu_solve_transposed(s.work_matrix, k, s.pivots, plain_v.data());
    lu_solve_transposed(s.work_matrix, k, s.pivots, plain_w.data());
#endif
    lu_solve_transposed(base_lists, s.pivots, v, w);
#if SK_VALIDATE
    validate(listed_solve_fault(base_lists, k, plain_v.data(), v, true));
    validate(listed_solve_fault(base_lists, k, plain_w.data(), w, true));
#endif
  }

  // Inside a simplex: factor_basis updates the factors it can.
  struct update_scope {
    problem& p;
    explicit update_scope(problem& owner) : p(owner) { p.updating = true; }
    ~update_scope() { p.updating = false; }
    update_scope(const update_scope&) = delete;
    update_scope& operator=(const update_scope&) = delete;
  };

  // After a fresh factorisation of the basis in lp_basis (lp_tight, lp_columns, k): it is the
  // base, its forces in places 0 to k - 1 and its rows' slacks after them in row order.
  void record_base(int32_t m, int32_t k) {
    base_valid = true;
    base_k = k;
    coupling_found = false;
    etas.clear();
    flags.assign(s.lp_basis, s.lp_basis + m);
    base_tight.assign(s.lp_tight, s.lp_tight + k);
    base_columns.assign(s.lp_columns, s.lp_columns + k);
    base_slacks.clear();
    position_of.assign(size_t(2 * m), -1);
    for (int32_t q = 0; q < k; ++q) position_of[size_t(s.lp_columns[q])] = q;
    for (int32_t r = 0; r < m; ++r) {
      if (s.lp_basis[r] & kTight) continue;
      position_of[size_t(m + r)] = k + int32_t(base_slacks.size());
      base_slacks.push_back(r);
    }
    full_b.assign(size_t(m), 0);
    full_x.assign(size_t(m), 0);
    base_work.assign(size_t(std::max(k, 1)), 0);
    full_b2.assign(size_t(m), 0);
    full_x2.assign(size_t(m), 0);
    base_work2.assign(size_t(std::max(k, 1)), 0);
  }

  void find_coupling() {
    if (coupling_found) return;
    coupling_found = true;
    coupling_start.assign(1, 0);
    coupling_slack.clear();
    coupling_value.clear();
    // Each force's nonzeros in the slack rows, from its column's listed nonzeros: their rows
    // ascend, as the slacks' places do.
    const int32_t m = int32_t(flags.size());
    const contact_solver::matrix_pattern& pat = pattern(m);
    slack_place.assign(size_t(m), -1);
    for (size_t i = 0; i < base_slacks.size(); ++i) slack_place[size_t(base_slacks[i])] = int32_t(i);
    for (int32_t q = 0; q < base_k; ++q) {
      const int32_t j = base_columns[size_t(q)];
      const Extended sign = (flags[size_t(j)] & kBasicNegative) ? -1 : 1;
      for (int32_t l = pat.column_start[size_t(j)]; l < pat.column_start[size_t(j) + 1]; ++l) {
        const int32_t r = pat.column_index[size_t(l)], i = slack_place[size_t(r)];
        if (i < 0) continue;
        coupling_slack.push_back(i);
        coupling_value.push_back(sign * pat.column_value[size_t(l)]);
      }
      coupling_start.push_back(int32_t(coupling_slack.size()));
    }
  }

  // z (by place) = base^-1 b (by row, m entries; b is left as it was).
  void base_solve(const Extended* b, Extended* z) {
    const int32_t k = base_k;
    for (int32_t q = 0; q < k; ++q) base_work[size_t(q)] = b[base_tight[size_t(q)]];
    if (k > 0) factors_solve(k, base_work.data());
    for (int32_t q = 0; q < k; ++q) z[q] = base_work[size_t(q)];
    for (size_t i = 0; i < base_slacks.size(); ++i) z[size_t(k) + i] = -b[base_slacks[i]];
    for (int32_t q = 0; q < k; ++q) {
      const Extended x = z[q];
      if (x == 0) continue;
      for (int32_t l = coupling_start[size_t(q)]; l < coupling_start[size_t(q) + 1]; ++l)
        z[k + coupling_slack[size_t(l)]] += coupling_value[size_t(l)] * x;
    }
  }

  // base_solve of two right-hand sides at once (b into z, c into x), each as by itself.
  void base_solve(const Extended* b, Extended* z, const Extended* c, Extended* x) {
    const int32_t k = base_k;
    for (int32_t q = 0; q < k; ++q) {
      base_work[size_t(q)] = b[base_tight[size_t(q)]];
      base_work2[size_t(q)] = c[base_tight[size_t(q)]];
    }
    if (k > 0) factors_solve(k, base_work.data(), base_work2.data());
    for (int32_t q = 0; q < k; ++q) {
      z[q] = base_work[size_t(q)];
      x[q] = base_work2[size_t(q)];
    }
    for (size_t i = 0; i < base_slacks.size(); ++i) {
      z[size_t(k) + i] = -b[base_slacks[i]];
      x[size_t(k) + i] = -c[base_slacks[i]];
    }
    for (int32_t q = 0; q < k; ++q) {
      const Extended u = z[q], v = x[q];
      const int32_t from = coupling_start[size_t(q)], to = coupling_start[size_t(q) + 1];
      if (u != 0 && v != 0) {
        for (int32_t l = from; l < to; ++l) {
          const Extended a = coupling_value[size_t(l)];
          const int32_t at = k + coupling_slack[size_t(l)];
          z[at] += a * u;
          x[at] += a * v;
        }
      } else if (u != 0) {
        for (int32_t l = from; l < to; ++l) z[k + coupling_slack[size_t(l)]] += coupling_value[size_t(l)] * u;
      } else if (v != 0) {
        for (int32_t l = from; l < to; ++l) x[k + coupling_slack[size_t(l)]] += coupling_value[size_t(l)] * v;
      }
    }
  }

  // w (by row) with base^T w = c (by place; c is used up).
  void base_solve_transposed(Extended* c, Extended* w) {
    const int32_t k = base_k;
    for (size_t i = 0; i < base_slacks.size(); ++i) w[base_slacks[i]] = -c[size_t(k) + i];
    for (int32_t q = 0; q < k; ++q) {
      Extended sum = c[q];
      for (int32_t l = coupling_start[size_t(q)]; l < coupling_start[size_t(q) + 1]; ++l)
        sum -= coupling_value[size_t(l)] * w[base_slacks[size_t(coupling_slack[size_t(l)])]];
      base_work[size_t(q)] = sum;
    }
    if (k > 0) factors_solve_transposed(k, base_work.data());
    for (int32_t q = 0; q < k; ++q) w[base_tight[size_t(q)]] = base_work[size_t(q)];
  }

  // base_solve_transposed of two right-hand sides at once (c into w, d into x), each as by
  // itself.
  void base_solve_transposed(Extended* c, Extended* w, Extended* d, Extended* x) {
    const int32_t k = base_k;
    for (size_t i = 0; i < base_slacks.size(); ++i) {
      w[base_slacks[i]] = -c[size_t(k) + i];
      x[base_slacks[i]] = -d[size_t(k) + i];
    }
    for (int32_t q = 0; q < k; ++q) {
      Extended sum = c[q], other = d[q];
      for (int32_t l = coupling_start[size_t(q)]; l < coupling_start[size_t(q) + 1]; ++l) {
        const Extended v = coupling_value[size_t(l)];
        const int32_t r = base_slacks[size_t(coupling_slack[size_t(l)])];
        sum -= v * w[r];
        other -= v * x[r];
      }
      base_work[size_t(q)] = sum;
      base_work2[size_t(q)] = other;
    }
    if (k > 0) factors_solve_transposed(k, base_work.data(), base_work2.data());
    for (int32_t q = 0; q < k; ++q) {
      w[base_tight[size_t(q)]] = base_work[size_t(q)];
      x[base_tight[size_t(q)]] = base_work2[size_t(q)];
    }
  }

  // v (k) over the tight rows (lp_tight) receives the solve over the basic forces
  // (lp_columns) on the basis factor_basis last gave: the base's own solve while it is the
  // base itself.
  void basis_solve(int32_t k, Extended* v) {
    if (k == 0) return;
    if (etas.count() == 0) {
      factors_solve(k, v);
      return;
    }
    find_coupling();
    std::fill(full_b.begin(), full_b.end(), Extended(0));
    for (int32_t q = 0; q < k; ++q) full_b[size_t(s.lp_tight[q])] = v[q];
    base_solve(full_b.data(), full_x.data());
    etas.forward(full_x.data());
    for (int32_t q = 0; q < k; ++q) v[q] = full_x[size_t(position_of[size_t(s.lp_columns[q])])];
  }

  // The transposed solve: v (k) over the basic forces receives the solve over the tight rows.
  void basis_solve_transposed(int32_t k, Extended* v) {
    if (k == 0) return;
    if (etas.count() == 0) {
      factors_solve_transposed(k, v);
      return;
    }
    find_coupling();
    std::fill(full_x.begin(), full_x.end(), Extended(0));
    for (int32_t q = 0; q < k; ++q) full_x[size_t(position_of[size_t(s.lp_columns[q])])] = v[q];
    etas.backward(full_x.data());
    base_solve_transposed(full_x.data(), full_b.data());
    for (int32_t q = 0; q < k; ++q) v[q] = full_b[size_t(s.lp_tight[q])];
  }

  // basis_solve_transposed of two vectors (distinct) at once, each as by itself.
  void basis_solve_transposed(int32_t k, Extended* v, Extended* w) {
    if (k == 0) return;
    if (etas.count() == 0) {
      factors_solve_transposed(k, v, w);
      return;
    }
    find_coupling();
    std::fill(full_x.begin(), full_x.end(), Extended(0));
    std::fill(full_x2.begin(), full_x2.end(), Extended(0));
    for (int32_t q = 0; q < k; ++q) {
      const size_t at = size_t(position_of[size_t(s.lp_columns[q])]);
      full_x[at] = v[q];
      full_x2[at] = w[q];
    }
    etas.backward(full_x.data(), full_x2.data());
    base_solve_transposed(full_x.data(), full_b.data(), full_x2.data(), full_b2.data());
    for (int32_t q = 0; q < k; ++q) {
      v[q] = full_b[size_t(s.lp_tight[q])];
      w[q] = full_b2[size_t(s.lp_tight[q])];
    }
  }

  // solve_on_basis on factors found afresh: a simplex's answer is read and priced on them,
  // whatever rounding its etas gathered.
  bool solve_afresh(int32_t m, int32_t e) {
    updating = false;
    const bool feasible = solve_on_basis(m, e);
    updating = true;
    return feasible;
  }

  // Appends the exchange of the variable at `place` for the full column in full_b (by row).
  // The right-hand side in full_b2 (by row) is solved beside it, on the basis with the
  // exchange (into full_x2, by place) when it is appended.
  bool exchange(int32_t place) {
    base_solve(full_b.data(), full_x.data(), full_b2.data(), full_x2.data());
    etas.forward(full_x.data(), full_x2.data());
    const int32_t size = int32_t(full_x.size());
    if (!etas.add(full_x.data(), size, place, s.settings.eta_pivot)) return false;
    etas.forward(full_x2.data(), etas.count() - 1);
    return true;
  }

  // The factors of the basis in lp_basis from those of `flags` when it differs from it by
  // one exchange (a variable entering, one leaving) and any changes of a basic free force's
  // sign. False when it differs otherwise or the etas are many, and the caller factors afresh;
  // false too when the exchange's eta pivot is small, with exchange_refused set while nothing
  // of the base changed.
  bool update_basis(int32_t m, int32_t k) {
    rhs_solved = false;
    if (etas.count() >= s.settings.etas_before_refactoring) return false;
    constexpr int32_t basic = kBasicPositive | kBasicNegative;
    int32_t entering = -1, leaving = -1, flips = 0;
    for (int32_t r = 0; r < m; ++r) {
      const int32_t was = flags[size_t(r)], now = s.lp_basis[r];
      if (was == now) continue;
      if ((was & basic) && (now & basic)) {
        if ((was & basic) != (now & basic)) ++flips;
      } else if (now & basic) {
        if (entering >= 0) return false;
        entering = r;
      } else if (was & basic) {
        if (leaving >= 0) return false;
        leaving = r;
      }
      if ((was & kTight) && !(now & kTight)) {
        if (entering >= 0) return false;
        entering = m + r;
      } else if (!(was & kTight) && (now & kTight)) {
        if (leaving >= 0) return false;
        leaving = m + r;
      }
    }
    if ((entering < 0) != (leaving < 0)) return false;
    if (entering < 0 && flips == 0) return true;  // the basis factored already
    find_coupling();
    for (int32_t r = 0; flips > 0 && r < m; ++r) {
      const int32_t was = flags[size_t(r)], now = s.lp_basis[r];
      if (!((was & basic) && (now & basic) && (was & basic) != (now & basic))) continue;
      // A free force's column changes its sign: the eta of minus its unit column.
      std::fill(full_x.begin(), full_x.end(), Extended(0));
      const int32_t place = position_of[size_t(r)];
      full_x[size_t(place)] = -1;
      etas.add(full_x.data(), m, place, s.settings.eta_pivot);
    }
    if (entering >= 0) {
      // The basis's right-hand sides, its tight rows' (lp_tight, k of them), solved beside
      // the entering column: factor_basis reads their solve from full_x2 (rhs_solved).
      std::fill(full_b2.begin(), full_b2.end(), Extended(0));
      for (int32_t q = 0; q < k; ++q) full_b2[size_t(s.lp_tight[q])] = s.rhs[s.lp_tight[q]];
      std::fill(full_b.begin(), full_b.end(), Extended(0));
      if (entering < m) {
        // The column's listed nonzeros: a row of the matrix lies thousands of bytes from the
        // next in a large program.
        const Extended sign = column_sign(entering);
        const contact_solver::matrix_pattern& pat = pattern(m);
        for (int32_t l = pat.column_start[size_t(entering)];
             l < pat.column_start[size_t(entering) + 1]; ++l) {
          full_b[size_t(pat.column_index[size_t(l)])] = sign * pat.column_value[size_t(l)];
        }
      } else {
        full_b[size_t(entering - m)] = -1;
      }
      const int32_t place = position_of[size_t(leaving)];
      if (!exchange(place)) {
        exchange_refused = flips == 0;  // nothing of the base changed
        return false;
      }
      position_of[size_t(leaving)] = -1;
      position_of[size_t(entering)] = place;
      rhs_solved = true;
    }
    flags.assign(s.lp_basis, s.lp_basis + m);
    return true;
  }

  // The program's point on the basis in lp_basis: the rows the basis holds tight are held
  // tight and the forces outside it stay 0. False when that point is not feasible (or the
  // basis is singular); otherwise `forces` holds it, and W the factors of the basis matrix
  // (the tight rows over the basic forces, lp_tight by lp_columns).
  bool solve_on_basis(int32_t m, int32_t e) {
    int32_t k = 0;
    if (!factor_basis(m, k)) return false;
    for (int32_t q = 0; q < k; ++q)
      if (!(s.work_rhs[q] >= -s.tol_x)) return false;  // not a number fails too
    for (int32_t r = 0; r < m; ++r) s.forces[r] = 0;
    for (int32_t q = 0; q < k; ++q) {
      const int32_t j = s.lp_columns[q];
      s.forces[j] = column_sign(j) * real_max(s.work_rhs[q], 0);
    }
    sum_untight_rows(m, k);
    for (int32_t r = 0; r < m; ++r) {
      if (s.lp_basis[r] & kTight) continue;
      if (!row_met(r, e, s.lp_pattern.sum[size_t(r)])) return false;  // not a number fails too
    }
    return true;
  }

  // A variable that may enter the basis: the slack of a tight unilateral row (the row is
  // released) or a force outside the basis, entering with `sign` (-1: an equality row's free
  // force entering negative). Ordered by `key` for Bland's rule: a row's slack by its row,
  // a force by m + its row.
  struct entering {
    int32_t key = -1;    // -1: none, the basis is an optimum
    int32_t place = -1;  // a released row's place among the tight rows (lp_tight)
    int32_t force = -1;  // an entering force's row
    Extended sign = 1;
    bool fault = false;  // a dual value or a reduced cost is not a number
  };
  // first: the candidate that comes first by key (Bland's rule, and the quickest verdict);
  // steepest: the one whose dual value or reduced cost is the most negative relative to the
  // sizes it is made of.
  enum class pricing { first, steepest };

  // After a solve_on_basis that found its point feasible, the basis priced: the dual values
  // y of the rows held tight (B^T y = the costs of the basic forces, from the factors in W)
  // must be at least 0 on unilateral rows, and no force outside the basis may have a
  // negative reduced cost (its cost - A^T y; an equality row's force, free in sign, needs
  // 0), each within a small slack relative to the sizes it is made of. Answers a variable
  // that breaks that, or none.
  entering price_basis(int32_t m, int32_t e, pricing rule) {
    int32_t k = 0;
    for (int32_t r = 0; r < m; ++r)
      if (s.lp_basis[r] & (kBasicPositive | kBasicNegative)) ++k;
    // The cost of each basic variable: 0 for an equality row's p or q, A_jj for a force.
    for (int32_t q = 0; q < k; ++q) {
      const int32_t j = s.lp_columns[q];
      s.lp_dual[q] = cost(j, e);
    }
    pricing_duals = etas.count() == 0;  // the base's own dual values
    basis_solve_transposed(k, s.lp_dual);
    pricing_duals = false;
    Extended largest = 0;
    for (int32_t q = 0; q < k; ++q) largest = real_max(largest, std::fabs(s.lp_dual[q]));
    entering best;
    Extended best_score = 0;
    for (int32_t q = 0; q < k; ++q) {
      if (s.lp_tight[q] < e) continue;
      const Extended y = s.lp_dual[q];
      if (y >= -s.settings.optimality_slack * largest) continue;
      if (!(y == y)) {
        best.fault = true;
        return best;
      }
      const Extended score = y / largest;
      if (rule == pricing::first || score < best_score) {
        best.key = s.lp_tight[q];
        best.place = q;
        best_score = score;
        if (rule == pricing::first) return best;
      }
    }
    // Each force's A^T y over the tight rows in their order, with the sum of the terms'
    // sizes after the cost's: a zero entry adds a zero term while the dual values are
    // finite, so only the nonzeros are visited then.
    contact_solver::matrix_pattern& p = s.lp_pattern;
    pattern(m);
    bool finite = true;
    for (int32_t q = 0; q < k && finite; ++q) finite = std::isfinite(s.lp_dual[q]);
    if (finite) {
      // From each outside force's column: its listed rows ascend, as the tight rows do.
      const std::vector<int32_t>& place = tight_places(m, k);
      for (int32_t j = 0; j < m; ++j) {
        if (s.lp_basis[j] & (kBasicPositive | kBasicNegative)) continue;
        Extended sum = 0, size = std::fabs(cost(j, e));
        for (int32_t l = p.column_start[size_t(j)]; l < p.column_start[size_t(j) + 1]; ++l) {
          const int32_t q = place[size_t(p.column_index[size_t(l)])];
          if (q < 0) continue;
          const Extended y = s.lp_dual[q];
          if (y == 0) continue;
          const Extended term = y * p.column_value[size_t(l)];
          sum += term;
          size += std::fabs(term);
        }
        p.sum[size_t(j)] = sum;
        p.size[size_t(j)] = size;
      }
    } else {
      for (int32_t j = 0; j < m; ++j) {
        p.sum[size_t(j)] = 0;
        p.size[size_t(j)] = std::fabs(cost(j, e));
      }
      for (int32_t q = 0; q < k; ++q) {
        const Extended y = s.lp_dual[q];
        if (y == 0) continue;
        const int32_t t = s.lp_tight[q];
        for (int32_t j = 0; j < m; ++j) {
          if (s.lp_basis[j] & (kBasicPositive | kBasicNegative)) continue;
          const Extended term = y * a(t, j);
          p.sum[size_t(j)] += term;
          p.size[size_t(j)] += std::fabs(term);
        }
      }
    }
    for (int32_t j = 0; j < m; ++j) {
      if (s.lp_basis[j] & (kBasicPositive | kBasicNegative)) continue;
      const Extended c = cost(j, e);
      const Extended g = p.sum[size_t(j)], size = p.size[size_t(j)];
      const Extended slack = s.settings.optimality_slack * size, reduced = c - g;
      const bool priced = j < e ? std::fabs(reduced) <= slack : reduced >= -slack;
      if (priced) continue;
      if (!(reduced == reduced)) {
        best.fault = true;
        return best;
      }
      const Extended score = -std::fabs(reduced) / size;
      if (rule == pricing::first || score < best_score) {
        best.key = m + j;
        best.place = -1;
        best.force = j;
        best.sign = reduced < 0 ? 1 : -1;
        best_score = score;
        if (rule == pricing::first) return best;
      }
    }
    return best;
  }

  // Whether the basis solve_on_basis found feasible is an optimum too (price_basis).
  bool basis_is_optimal(int32_t m, int32_t e) {
    const entering in = price_basis(m, e, pricing::first);
    const bool optimal = in.key < 0 && !in.fault;
    if (optimal && etas.count() == 0) optimal_basis.assign(s.lp_basis, s.lp_basis + m);
    return optimal;
  }
  // The basis this solve last priced as an optimum on its base's own factors, or empty.
  std::vector<int32_t> optimal_basis = {};

  // One variable that bounds a step of warm_simplex: the step at which it does, its key as
  // price_basis orders them, and the basic force's place or the row that comes to hold tight.
  struct block {
    Extended ratio;
    int32_t key, index;
    bool row;
    bool sign_negative = false;  // dual_simplex: a free force entering as its negative
  };
  std::vector<block> blocks = {};  // work space of warm_simplex and dual_simplex

  // The blocks in the order a pivot tries them, least ratio first and ties to the first by
  // key; the basis they pivot from into lp_first_basis, to go back to between tries.
  void order_blocks(int32_t m) {
    std::sort(blocks.begin(), blocks.end(), [](const block& x, const block& y) {
      return x.ratio != y.ratio ? x.ratio < y.ratio : x.key < y.key;
    });
    for (int32_t r = 0; r < m; ++r) s.lp_first_basis[r] = s.lp_basis[r];
  }

  // The primal simplex continued from the feasible basis in lp_basis (solve_on_basis
  // accepted it, W holds its factors), on the program's own form: a basis is the square
  // system of its tight rows over its basic forces, and a pivot lets a force outside it
  // enter, or a tight unilateral row go slack, while a basic unilateral force falls to 0 or
  // a row not held tight comes to hold tight. Its entering variable is the steepest until a
  // pivot makes no step (the programs of resting stacks are highly degenerate), and from
  // then on the first by key, with ties of the ratio test to the first by key too: Bland's
  // rule, which cannot cycle. Each pivot updates the basis's factors (factor_basis), and the
  // answer is priced again on factors found afresh. True when it reached an optimum whose
  // forces meet the rows; forces and lp_basis then hold it. False after
  // warm_pivot_limit pivots, on an infeasible basis, a step whose every blocking variable
  // tried makes the basis singular, a number that is not one or an unbounded step: the
  // caller runs the tableau. lp_first_basis (free outside solve_lp) holds the basis a step
  // starts from.
  bool warm_simplex(int32_t m, int32_t e, int32_t which) {
    const update_scope scope(*this);
    bool bland = false;
    for (int32_t pivot = 0;; ++pivot) {
      const entering in = price_basis(m, e, bland ? pricing::first : pricing::steepest);
      if (in.fault) return false;
      if (in.key < 0) {
        if (etas.count() > 0 && !(solve_afresh(m, e) && basis_is_optimal(m, e))) return false;
        if (!meets_rows(m, e)) return false;
        s.stats.warm_pivots[which] += pivot;
        return true;
      }
      if (pivot == s.settings.warm_pivot_limit) return false;
      int32_t k = 0;
      for (int32_t r = 0; r < m; ++r)
        if (s.lp_basis[r] & (kBasicPositive | kBasicNegative)) ++k;
      // The basic variables move as v - t * step per unit t of the entering variable.
      Extended* step = s.lp_step;
      for (int32_t q = 0; q < k; ++q)
        step[q] = in.force >= 0 ? in.sign * a(s.lp_tight[q], in.force) : (q == in.place ? -1 : 0);
      basis_solve(k, step);
      Extended step_size = 0;
      for (int32_t q = 0; q < k; ++q) step_size = real_max(step_size, std::fabs(step[q]));
      if (!(step_size == step_size)) return false;
      // Ratio test: every basic unilateral force that falls and every row not held tight
      // that the step brings nearer its bound, with the step at which it stops it.
      blocks.clear();
      for (int32_t q = 0; q < k; ++q) {
        const int32_t j = s.lp_columns[q];
        if (j < e || !(step[q] > s.settings.pivot_rate * step_size)) continue;
        const Extended v = s.work_rhs[q] > s.tol_x ? s.work_rhs[q] : 0;
        blocks.push_back({v / step[q], m + j, q, false});
      }
      // Over the basic forces in their order, each row's response, rate and largest entry.
      contact_solver::matrix_pattern& p = s.lp_pattern;
      pattern(m);
      for (int32_t r = 0; r < m; ++r) p.sum[size_t(r)] = p.rate[size_t(r)] = p.size[size_t(r)] = 0;
      for (int32_t q = 0; q < k; ++q) {
        const int32_t j = s.lp_columns[q];
        const Extended move = column_sign(j) * step[q];
        for (int32_t l = p.column_start[size_t(j)]; l < p.column_start[size_t(j) + 1]; ++l) {
          const int32_t r = p.column_index[size_t(l)];
          if (s.lp_basis[r] & kTight) continue;
          const Extended arj = p.column_value[size_t(l)];
          p.sum[size_t(r)] += arj * s.forces[j];
          p.rate[size_t(r)] -= arj * move;
          p.size[size_t(r)] = real_max(p.size[size_t(r)], std::fabs(arj));
        }
      }
      for (int32_t r = 0; r < m; ++r) {
        if (s.lp_basis[r] & kTight) continue;
        // The rate is measured against the row's entries times the step's size: a row the
        // step barely touches has a rate of rounding only.
        const Extended y = p.sum[size_t(r)];
        Extended rate = p.rate[size_t(r)];
        Extended size = p.size[size_t(r)] * step_size;
        if (in.force >= 0) {
          rate += in.sign * a(r, in.force);
          size = real_max(size, std::fabs(a(r, in.force)));
        }
        if (!(rate == rate && y == y)) return false;
        if (r < e) {
          if (std::fabs(rate) > s.settings.pivot_rate * size) blocks.push_back({0, r, r, true});
          continue;
        }
        if (!(rate < -s.settings.pivot_rate * size)) continue;
        const Extended surplus = y - s.rhs[r] > s.tol_b ? y - s.rhs[r] : 0;
        blocks.push_back({surplus / -rate, r, r, true});
      }
      if (blocks.empty()) return false;  // no bound: no optimum this side of the tableau
      // The least step leaves, ties to the first by key. A row whose rate is only the
      // rounding of an ill-conditioned basis (it depends on the tight rows, so the step does
      // not move it) makes the next basis singular: it does not bound the step, and the next
      // block in that order leaves instead.
      order_blocks(m);
      bool pivoted = false;
      const size_t tries = size_t(s.settings.singular_tries);
      for (size_t b = 0; b < blocks.size() && b < tries && !pivoted; ++b) {
        const block& out = blocks[b];
        if (b > 0)
          for (int32_t r = 0; r < m; ++r) s.lp_basis[r] = s.lp_first_basis[r];
        if (out.ratio == 0) bland = true;
        // An equality row's basic force that the step carries through 0 goes on as the other
        // of its two variables.
        for (int32_t q = 0; q < k; ++q) {
          const int32_t j = s.lp_columns[q];
          if (j < e && s.work_rhs[q] - out.ratio * step[q] < -s.tol_x)
            s.lp_basis[j] ^= kBasicPositive | kBasicNegative;
        }
        const int32_t released = in.force >= 0 ? -1 : s.lp_tight[in.place];
        const int32_t left = out.row ? -1 : s.lp_columns[out.index];
        if (in.force >= 0)
          s.lp_basis[in.force] |= in.sign > 0 ? kBasicPositive : kBasicNegative;
        else
          s.lp_basis[released] &= ~kTight;
        if (out.row)
          s.lp_basis[out.index] |= kTight;
        else
          s.lp_basis[left] &= ~(kBasicPositive | kBasicNegative);
        pivoted = solve_on_basis(m, e);
        if (!pivoted && !basis_singular) return false;
      }
      if (!pivoted) return false;
    }
  }

  // The dual simplex from the basis in lp_basis, which must price as dual feasible (its
  // tight unilateral rows' dual values and the reduced costs of the forces outside it at
  // least 0, price_basis) while its point misses the program: a basic unilateral force below
  // 0, or a row not held tight that its forces miss. Each pivot the most infeasible of those
  // leaves (the force falls out of the basis at 0, the row comes to hold tight), and of the
  // variables outside the basis that move it towards its bound (a force, or a tight
  // unilateral row's slack: the row is released) the one whose reduced cost is the least
  // relative to its rate enters, so that every reduced cost stays at least 0; an equality
  // row's free force enters at a ratio of its reduced cost's size. After a pivot whose
  // least ratio is 0 (the programs of resting stacks are highly degenerate) both choices go
  // to the first by key, Bland's rule, which cannot cycle. Each pivot updates the basis's
  // factors (factor_basis), and the answer is solved and priced on factors found afresh.
  // True when it reached a basis that solve_on_basis finds feasible, price_basis an optimum
  // and meets_rows accepts; forces and lp_basis then hold it. False after warm_pivot_limit
  // pivots, on a basis not dual feasible at the start, a number that is not one, a leaving
  // variable that nothing outside the basis moves (no feasible point this side of the
  // tableau) or when every entering variable tried makes the basis singular: the caller runs
  // the tableau.
  bool dual_simplex(int32_t m, int32_t e, int32_t which) {
    const update_scope scope(*this);
    int32_t k = 0;
    if (!factor_basis(m, k)) return false;
    {
      const entering in = price_basis(m, e, pricing::first);
      if (in.key >= 0 || in.fault) return false;
    }
    bool bland = false;
    for (int32_t pivot = 0;; ++pivot) {
      for (int32_t r = 0; r < m; ++r) s.forces[r] = 0;
      for (int32_t q = 0; q < k; ++q) {
        const int32_t j = s.lp_columns[q];
        s.forces[j] = column_sign(j) * s.work_rhs[q];
      }
      // The leaving variable: a basic unilateral force below -tol_x, or a row not held
      // tight that misses its bound by more than tol_b, each measured in its tolerance.
      int32_t out_key = -1, out_place = -1, out_row = -1;
      Extended out_measure = 0, out_miss = 0;
      auto consider = [&](int32_t key, Extended measure, int32_t place, int32_t row,
                          Extended miss) {
        if (!(measure > 1)) return;
        if (bland ? (out_key >= 0 && key > out_key) : measure <= out_measure) return;
        out_key = key;
        out_measure = measure;
        out_place = place;
        out_row = row;
        out_miss = miss;
      };
      for (int32_t q = 0; q < k; ++q) {
        const int32_t j = s.lp_columns[q];
        if (j < e) continue;  // free in sign
        if (!(s.work_rhs[q] == s.work_rhs[q])) return false;
        consider(m + j, -s.work_rhs[q] / s.tol_x, q, -1, s.work_rhs[q]);
      }
      contact_solver::matrix_pattern& p = s.lp_pattern;
      pattern(m);
      sum_untight_listed(m);
      for (int32_t r = 0; r < m; ++r) {
        if (s.lp_basis[r] & kTight) continue;
        const Extended miss = p.sum[size_t(r)] - s.rhs[r];
        if (!(miss == miss)) return false;
        consider(r, (r < e ? std::fabs(miss) : -miss) / s.tol_b, -1, r, miss);
      }
      if (out_key < 0) {
        // The point meets the program: an equality row's force takes the variable of its sign.
        for (int32_t q = 0; q < k; ++q) {
          const int32_t j = s.lp_columns[q];
          if (j < e && s.work_rhs[q] < 0) s.lp_basis[j] ^= kBasicPositive | kBasicNegative;
        }
        if (!solve_afresh(m, e)) return false;
        if (!basis_is_optimal(m, e) || !meets_rows(m, e)) return false;
        s.stats.dual_pivots[which] += pivot;
        return true;
      }
      if (pivot == s.settings.warm_pivot_limit) return false;
      // The leaving variable's row of the basis inverse over the tight rows (rho, B^T rho =
      // its unit vector, or a row's entries over the basic forces) and the dual values y
      // (B^T y = the basic forces' costs).
      Extended* rho = s.lp_step;
      Extended* y = s.lp_dual;
      for (int32_t q = 0; q < k; ++q) {
        const int32_t j = s.lp_columns[q];
        rho[q] = out_row >= 0 ? column_sign(j) * a(out_row, j) : (q == out_place ? 1 : 0);
        y[q] = cost(j, e);
      }
      basis_solve_transposed(k, rho, y);
      // The leaving variable moves as beta - alpha * x per unit x of an entering variable;
      // it must rise (sigma 1) unless it is an equality row's residual above its target.
      const Extended sigma = out_row >= 0 && out_row < e && out_miss > 0 ? -1 : 1;
      Extended rho_size = 0;
      for (int32_t q = 0; q < k; ++q) rho_size = real_max(rho_size, std::fabs(rho[q]));
      if (!(rho_size == rho_size)) return false;
      blocks.clear();
      for (int32_t q = 0; q < k; ++q) {
        const int32_t t = s.lp_tight[q];
        if (t < e) continue;  // an equality row's artificial never enters
        const Extended alpha = -rho[q];
        if (!(sigma * alpha < -s.settings.pivot_rate * rho_size)) continue;
        blocks.push_back({real_max(y[q], 0) / std::fabs(alpha), t, t, true});
      }
      // Each force outside the basis: its alpha, A^T y and largest term over the tight rows
      // in their order, from its column's listed nonzeros (their rows ascend, as the tight
      // rows do).
      const std::vector<int32_t>& place = tight_places(m, k);
      for (int32_t j = 0; j < m; ++j) {
        if (s.lp_basis[j] & (kBasicPositive | kBasicNegative)) continue;
        Extended alpha = 0, size = 0, g = 0;
        for (int32_t l = p.column_start[size_t(j)]; l < p.column_start[size_t(j) + 1]; ++l) {
          const int32_t q = place[size_t(p.column_index[size_t(l)])];
          if (q < 0) continue;
          const Extended atj = p.column_value[size_t(l)];
          alpha += rho[q] * atj;
          g += y[q] * atj;
          size = real_max(size, std::fabs(rho[q] * atj));
        }
        if (out_row >= 0) {
          alpha -= a(out_row, j);
          size = real_max(size, std::fabs(a(out_row, j)));
        }
        if (!(alpha == alpha && g == g)) return false;
        const Extended reduced = cost(j, e) - g;
        if (j < e) {
          if (!(std::fabs(alpha) > s.settings.pivot_rate * size)) continue;
          blocks.push_back({std::fabs(reduced) / std::fabs(alpha), m + j, j, false});
        } else {
          if (!(sigma * alpha < -s.settings.pivot_rate * size)) continue;
          blocks.push_back({real_max(reduced, 0) / std::fabs(alpha), m + j, j, false});
        }
        // A free force enters with the sign that moves the leaving variable to its bound.
        if (j < e) blocks.back().sign_negative = sigma * alpha > 0;
      }
      if (blocks.empty()) return false;
      order_blocks(m);
      bool pivoted = false;
      const size_t tries = size_t(s.settings.singular_tries);
      for (size_t b = 0; b < blocks.size() && b < tries && !pivoted; ++b) {
        const block& in = blocks[b];
        if (b > 0)
          for (int32_t r = 0; r < m; ++r) s.lp_basis[r] = s.lp_first_basis[r];
        if (in.ratio == 0) bland = true;
        if (in.row)
          s.lp_basis[in.index] &= ~kTight;
        else
          s.lp_basis[in.index] |= in.sign_negative ? kBasicNegative : kBasicPositive;
        if (out_row >= 0)
          s.lp_basis[out_row] |= kTight;
        else
          s.lp_basis[s.lp_columns[out_place]] &= ~(kBasicPositive | kBasicNegative);
        pivoted = factor_basis(m, k);
        if (!pivoted && !basis_singular) return false;
      }
      if (!pivoted) return false;
    }
  }

  // The objective of the program at `forces`.
  Extended objective(int32_t m, int32_t e) const {
    Extended z = 0;
    for (int32_t r = e; r < m; ++r) z -= diagonal(r) * s.forces[r];
    return z;
  }

  // Maps every row to the row of `kept` it is (kept_map): of the kept rows with its key, the
  // nearest to where it acts, each taken once. False when some row has none.
  bool kept_basis_fits(const contact_solver::kept_vertex& kept, int32_t m, int32_t e) const {
    if (!s.warm_start || kept.rows != m || kept.equalities != e) return false;
    if (matched == &kept && matched_rows == m) return matched_count == m;  // kept_map holds it
    return match_kept_rows(kept, m) == m;
  }

  // Maps the rows to the rows of `kept` as kept_basis_fits does, the kept rows and this
  // solve's being of any number: a row with no kept row of its key left maps to -1. Answers
  // how many rows are mapped.
  int32_t match_kept_rows(const contact_solver::kept_vertex& kept, int32_t m) const {
    const int32_t rows = kept.rows;
    if (rows < 0 || kept.by_key.size() != size_t(rows)) return 0;
    // The kept rows by key, each key's in their own order, so that a row looks only at the
    // kept rows of its key, in the order of all.
    const int32_t* by_key = kept.by_key.data();
    for (int32_t q = 0; q < rows; ++q) s.lp_columns[q] = 0;  // kept rows taken
    int32_t mapped = 0;
    for (int32_t r = 0; r < m; ++r) {
      int32_t best = -1;
      Extended nearest = 0;
      const int32_t key = s.row_keys[r];
      // Rows mostly come in the kept rows' order: where keys are unique the kept row in the
      // same place, of the same key, is the only one there is.
      if (kept.unique_keys && r < rows && kept.keys[r] == key) {
        s.kept_map[r] = s.lp_columns[r] ? -1 : r;
        if (s.lp_columns[r]) continue;
        s.lp_columns[r] = 1;
        ++mapped;
        continue;
      }
      const int32_t* from = std::lower_bound(
          by_key, by_key + rows, key, [&](int32_t q, int32_t k) { return kept.keys[q] < k; });
      if (kept.unique_keys) {
        // The one kept row of the key, where it is not taken.
        const bool found = from < by_key + rows && kept.keys[*from] == key && !s.lp_columns[*from];
        s.kept_map[r] = found ? *from : -1;
        if (!found) continue;
        s.lp_columns[*from] = 1;
        ++mapped;
        continue;
      }
      row_points();
      for (const int32_t* p = from; p < by_key + rows && kept.keys[*p] == key; ++p) {
        const int32_t q = *p;
        if (s.lp_columns[q]) continue;
        const Extended dx = kept.x[q] - s.row_x[r], dy = kept.y[q] - s.row_y[r];
        const Extended d = dx * dx + dy * dy;
        if (best < 0 || d < nearest) {
          best = q;
          nearest = d;
        }
      }
      s.kept_map[r] = best;
      if (best < 0) continue;
      s.lp_columns[best] = 1;
      ++mapped;
    }
    matched = &kept;
    matched_rows = m;
    matched_count = mapped;
    return mapped;
  }
  // The kept basis whose map of m rows kept_map last received (until it is kept again),
  // and how many rows it maps.
  mutable const contact_solver::kept_vertex* matched = nullptr;
  mutable int32_t matched_rows = -1, matched_count = 0;

  // The basis of `kept` in this solve's row order into lp_basis, the basis there before into
  // lp_rows (the tableau's row map, free until the next tableau), after kept_basis_fits.
  void take_kept_basis(const contact_solver::kept_vertex& kept, int32_t m) {
    for (int32_t r = 0; r < m; ++r) s.lp_rows[r] = kept.basis[s.kept_map[r]];
    std::swap(s.lp_basis, s.lp_rows);
  }

  // An optimum from the basis in lp_basis, the basis there before in lp_rows: the basis
  // itself while it is one, or the simplex continued from it (warm_simplex) while it is
  // feasible, or the dual simplex (dual_simplex) while it prices as an optimum. `forces` and
  // lp_basis then hold the optimum and its basis. Otherwise lp_basis is as it was.
  enum class from_basis { none, as_it_stands, primal, dual };
  from_basis optimum_from_basis(int32_t m, int32_t e, int32_t which) {
    if (solve_on_basis(m, e)) {
      if (basis_is_optimal(m, e)) return from_basis::as_it_stands;
      // Feasible but no optimum: the optimum is mostly a few pivots away.
      if (warm_simplex(m, e, which)) return from_basis::primal;
    } else if (!basis_singular && dual_simplex(m, e, which)) {
      // Infeasible, but priced as an optimum would be: the dual simplex goes on from it.
      return from_basis::dual;
    }
    std::swap(s.lp_basis, s.lp_rows);
    return from_basis::none;
  }

  // Of the kept bases in `set`, the one of this component: the one that the most rows map
  // to (match_kept_rows), or when none does the one used the longest ago, which this solve
  // then takes for its own.
  contact_solver::kept_vertex& kept_of_component(contact_solver::kept_vertex* set, int32_t m) {
    int32_t oldest = 0, most = 0;
    for (int32_t c = 0; c < contact_solver::kKeptComponents; ++c)
      if (set[c].used < set[oldest].used) oldest = c;
    const int32_t best = most_mapped(set, m, most);
    contact_solver::kept_vertex& kept = set[best >= 0 ? best : oldest];
    kept.used = ++s.kept_clock;
    return kept;
  }

  // The basis in lp_basis kept in `kept` for the next solve of the same rows (none when the
  // solve found no optimum).
  void keep_basis(contact_solver::kept_vertex& kept, int32_t m, int32_t e, int32_t result) {
    // Every row mapped onto a kept row of its key, one for one (kept_map): the same keys,
    // perhaps in another order.
    const bool mapped = matched == &kept && matched_rows == m && matched_count == m &&
                        kept.rows == m && kept.by_key.size() == size_t(m);
    if (matched == &kept) matched = nullptr;
    // The keys as they were, row for row (a resting stack's, from one solve to the next):
    // their order by key stands.
    bool same_keys = kept.by_key.size() == size_t(m);
    kept.rows = result == kSimplexOptimum ? m : -1;
    kept.equalities = e;
    for (uint64_t& word : kept.key_bits) word = 0;
    for (int32_t r = 0; r < m; ++r) {
      same_keys = same_keys && kept.keys[r] == s.row_keys[r];
      kept.keys[r] = s.row_keys[r];
      kept.basis[r] = s.lp_basis[r];
      const int32_t b = contact_solver::key_bit(s.row_keys[r]);
      kept.key_bits[b >> 6] |= uint64_t(1) << (b & 63);
    }
    // Where the rows act, which tells the rows of one key apart (none where keys are unique).
    auto keep_points = [&] {
      if (kept.unique_keys) return;
      row_points();
      for (int32_t r = 0; r < m; ++r) {
        kept.x[r] = s.row_x[r];
        kept.y[r] = s.row_y[r];
      }
    };
    if (same_keys) {
      keep_points();
      return;
    }
    if (mapped) {
      // The kept order by key, each kept row replaced by the row that mapped onto it: ordered
      // by key still, only rows of one key (a handful) out of their order among themselves.
      std::vector<int32_t>& now = key_work;
      now.resize(size_t(m));
      for (int32_t r = 0; r < m; ++r) now[size_t(s.kept_map[r])] = r;
      int32_t* by_key = kept.by_key.data();
      for (int32_t q = 0; q < m; ++q) by_key[q] = now[size_t(by_key[q])];
      for (int32_t q = 1; q < m; ++q) {
        const int32_t row = by_key[q], key = kept.keys[row];
        int32_t at = q;
        for (; at > 0 && kept.keys[by_key[at - 1]] == key && by_key[at - 1] > row; --at)
          by_key[at] = by_key[at - 1];
        by_key[at] = row;
      }
#if SK_VALIDATE
      std::vector<int32_t> sorted = kept.by_key;
      std::sort(sorted.begin(), sorted.end(), [&](int32_t x, int32_t y) {
        return kept.keys[x] != kept.keys[y] ? kept.keys[x] < kept.keys[y] : x < y;
      });
      validate(sorted == kept.by_key ? nullptr : "a kept basis's rows by key are out of order");
#endif
      keep_points();
      return;
    }
    kept.by_key.resize(size_t(m));
    for (int32_t q = 0; q < m; ++q) kept.by_key[size_t(q)] = q;
    std::sort(kept.by_key.begin(), kept.by_key.end(), [&](int32_t x, int32_t y) {
      return kept.keys[x] != kept.keys[y] ? kept.keys[x] < kept.keys[y] : x < y;
    });
    kept.unique_keys = true;
    for (int32_t q = 1; q < m && kept.unique_keys; ++q)
      kept.unique_keys = kept.keys[kept.by_key[size_t(q)]] != kept.keys[kept.by_key[size_t(q - 1)]];
    keep_points();
  }

  std::vector<int32_t> key_work = {};  // work space of keep_basis

  // ---- The ladder's rungs ----
  // The optimum of a statically indeterminate stack is not unique, and which of its vertices
  // a search reaches turns on rounding: from one instant to the next the normal forces could
  // move between contacts by the weight of boxes, and the friction sized on them would kick
  // the stack. So the vertex of the last solve of the same rows goes on while it is an
  // optimum (the kept rung); otherwise the search in double precision starts from it, mapped
  // onto the rows there are, and its basis is taken up in Extended arithmetic (the searched
  // rung); the tableau in Extended arithmetic is the last resort.

  // The program in the form the double search reads.
  program_form form(int32_t m, int32_t e) {
    const contact_solver::matrix_pattern& p = pattern(m);
    program_form f;
    f.m = m;
    f.e = e;
    f.column_start = p.column_start.data();
    f.column_index = p.column_index.data();
    f.column_value = p.column_value.data();
    f.rhs = s.rhs;
    f.diagonal = p.diagonal.data();
    return f;
  }

  // Whether the basis in lp_basis is an optimum as it stands, checked in Extended arithmetic:
  // its point feasible (solve_on_basis) and priced as an optimum (basis_is_optimal).
  // `forces` then hold its point. Otherwise lp_basis is the basis there before (in lp_rows).
  bool basis_checked(int32_t m, int32_t e) {
    if (solve_on_basis(m, e) && (priced_before(m) || basis_is_optimal(m, e))) return true;
    std::swap(s.lp_basis, s.lp_rows);
    return false;
  }
  // Whether the point of the basis in lp_basis is infeasible by far, as the double search
  // finds it (its factored basis then starts the search of this program).
  bool far_infeasible(int32_t m, int32_t e) { return search().far_infeasible(form(m, e), s.lp_basis); }
  // The double search, made at its first use.
  double_search& search() {
    if (!s.search) s.search = std::make_unique<double_search>(s.settings.search);
    return *s.search;
  }

  // Whether the basis in lp_basis is the one a check of this solve priced as an optimum:
  // its dual values and reduced costs depend only on the matrix and the costs, which the
  // programs of one solve share (only the right-hand sides move between them), so its
  // pricing would give the same numbers and the same verdict again.
  bool priced_before(int32_t m) const {
    return int32_t(optimal_basis.size()) == m &&
           std::equal(optimal_basis.begin(), optimal_basis.end(), s.lp_basis);
  }

  // The double search from `start` (m flags, or null: no basis), its final basis checked in
  // Extended arithmetic and, where the check fails, Extended pivots from it
  // (optimum_from_basis). With the double search off, the start itself is checked and
  // pivoted on. `forces` and lp_basis then hold the optimum.
  bool searched_optimum(int32_t m, int32_t e, int32_t which, const int32_t* start,
                        double_search::search_method method, bool screened = false) {
    contact_solver::ladder_stats& st = s.stats;
    if (s.settings.double_search) {
      double_search& search = this->search();
      ++st.searches[which];
      // A second program after a first that the search answered: the model holds its
      // matrix and costs, and only the right-hand sides change.
      // (An empty first basis has no data: a null start is never the first program's.)
      const bool ended =
          which == 1 && first_searched && start && start == first_basis.data()
              ? search.resolve(form(m, e), start, s.lp_rows)
          : screened && method == double_search::search_method::dual
              ? search.solve_screened(form(m, e), start, s.lp_rows)
              : search.solve(form(m, e), start, s.lp_rows, method);
      first_searched = which == 0 && ended;
      own_search = search.searches();
      st.search_iterations[which] += search.iterations();
      if (!ended) return false;
    } else {
      for (int32_t r = 0; r < m; ++r) s.lp_rows[r] = start ? start[r] : 0;
    }
    std::swap(s.lp_basis, s.lp_rows);
    switch (optimum_from_basis(m, e, which)) {
      case from_basis::as_it_stands:
        ++st.searched[which];
        return true;
      case from_basis::primal:
        ++s.stats.warm_optima[which];
        ++st.searched_pivoted[which];
        return true;
      case from_basis::dual:
        ++s.stats.dual_optima[which];
        ++st.searched_pivoted[which];
        return true;
      case from_basis::none:
        break;
    }
    return false;
  }

  // Of the kept bases in `set`, the one that most of the rows map to (match_kept_rows), or
  // null when none has a row that maps.
  // null when none has a row that maps; `most` receives how many map onto it.
  contact_solver::kept_vertex* best_kept(contact_solver::kept_vertex* set, int32_t m, int32_t& most) {
    const int32_t best = most_mapped(set, m, most);
    return best >= 0 ? &set[best] : nullptr;
  }

  // Of the kept bases in `set`, the place of the one that the most of the rows map to
  // (match_kept_rows), the first of them where several do, its count into `most`; -1 when
  // none has a row that maps. Each is bounded first by the rows whose keys it may hold
  // (key_bits), and searched, the highest bounds first, only where its bound could make it
  // that one.
  int32_t most_mapped(const contact_solver::kept_vertex* set, int32_t m, int32_t& most) {
    constexpr int32_t kSets = contact_solver::kKeptComponents;
    int32_t bound[kSets] = {}, order[kSets] = {}, sets = 0;
    for (int32_t c = 0; c < kSets; ++c) {
      if (set[c].rows < 0) continue;
      bound[c] = mappable_rows(set[c], m);
      if (bound[c] == 0) continue;
      int32_t at = sets++;
      for (; at > 0 && bound[order[at - 1]] < bound[c]; --at) order[at] = order[at - 1];
      order[at] = c;
    }
    int32_t best = -1;
    most = 0;
    for (int32_t t = 0; t < sets; ++t) {
      const int32_t c = order[t];
      if (bound[c] < most || (bound[c] == most && c > best)) continue;
      const int32_t mapped = match_kept_rows(set[c], m);
      if (mapped > most || (mapped == most && mapped > 0 && c < best)) {
        most = mapped;
        best = c;
      }
    }
    return best;
  }
  // How many of the rows could map onto `kept` at most: those whose keys' bits it holds.
  int32_t mappable_rows(const contact_solver::kept_vertex& kept, int32_t m) {
    if (int32_t(row_bits.size()) != m) {
      row_bits.resize(size_t(m));
      for (int32_t r = 0; r < m; ++r) row_bits[size_t(r)] = contact_solver::key_bit(s.row_keys[r]);
    }
    int32_t count = 0;
    for (int32_t r = 0; r < m; ++r) {
      const int32_t b = row_bits[size_t(r)];
      count += int32_t((kept.key_bits[b >> 6] >> (b & 63)) & 1);
    }
    return std::min(count, kept.rows);
  }
  std::vector<int32_t> row_bits = {};  // each row's key_bit, found at the first use of a solve

  // The basis of `kept` mapped onto this solve's rows (each row that a kept row is takes
  // that row's standing; a row new since stands neither tight nor with a force; a kept row
  // lost is left out) into `start`. False when no row maps.
  bool mapped_start(const contact_solver::kept_vertex* kept, int32_t m) {
    if (!kept || kept->rows < 0) return false;
    // kept_map holds the map of the kept basis last matched.
    const bool held = matched == kept && matched_rows == m;
    if ((held ? matched_count : match_kept_rows(*kept, m)) == 0) return false;
    start_basis.resize(size_t(m));
    for (int32_t r = 0; r < m; ++r)
      start_basis[size_t(r)] = s.kept_map[r] >= 0 ? kept->basis[s.kept_map[r]] : 0;
    return true;
  }
  std::vector<int32_t> start_basis = {};  // work space: a start of the double search

  // The tableau in Extended arithmetic. A kept vertex that fits the rows then stands while
  // it is feasible and costs no more than the tableau's answer; it stands too when the
  // tableau reports no feasible point or an unbounded objective: it is a feasible point.
  int32_t tableau_answer(int32_t m, int32_t e, int32_t u, int32_t which,
                         const contact_solver::kept_vertex* kept) {
    ++s.stats.tableaux[which];
    int32_t result = solve_lp(m, e, u, which);
    if (kept && kept_basis_fits(*kept, m, e)) {
      for (int32_t r = 0; r < m; ++r) s.solution[r] = s.forces[r];
      const Extended best = objective(m, e);
      take_kept_basis(*kept, m);
      bool stands = solve_on_basis(m, e);
      if (stands && result == kSimplexOptimum)
        stands = objective(m, e) >= best - std::fabs(best) * s.settings.objective_tie;
      if (stands) {
        result = kSimplexOptimum;
      } else {
        std::swap(s.lp_basis, s.lp_rows);  // the tableau's basis
        for (int32_t r = 0; r < m; ++r) s.forces[r] = s.solution[r];
      }
    }
    return result;
  }

  // The rungs of one program: the first (which 0) or the second (1).
  struct program_ladder final : program_rungs {
    problem& p;
    int32_t m, e, u, which;
    contact_solver::kept_vertex* kept;  // this component's kept basis (force solves only)
    bool screened = false;  // the double search screened the kept basis (far_infeasible)
    program_ladder(problem& p, int32_t m, int32_t e, int32_t u, int32_t which,
                   contact_solver::kept_vertex* kept)
        : p(p), m(m), e(e), u(u), which(which), kept(kept) {}

    // The kept basis where it fits every row, and for the second program the basis its
    // first program ended at (the matrix and the costs are the same, so it prices as an
    // optimum of the second too, and only its point moves with the right-hand sides).
    bool kept_vertex() override {
      contact_solver& s = p.s;
      ++s.stats.programs_solved[which];
      if (kept && p.kept_basis_fits(*kept, m, e)) {
        p.take_kept_basis(*kept, m);
        // Where the kept basis was no answer at its last solve (the contacts keep changing),
        // a first program's is screened in double precision before the Extended check (the
        // second program's search goes on from the first's). A resting stack's, an answer
        // at every solve and checked on factors kept from the last, is not.
        screened = which == 0 && kept->misses >= kScreenAfterMisses && s.settings.double_search;
        ++kept->misses;
        if (screened && p.far_infeasible(m, e)) {
          ++s.stats.kept_screened;
          std::swap(s.lp_basis, s.lp_rows);
        } else if (p.basis_checked(m, e)) {
          ++s.stats.kept_optima[which];
          kept->misses = 0;
          return true;
        }
      } else if (kept) {
        ++kept->misses;
      }
      if (which == 1 && int32_t(p.first_basis.size()) == m) {
        for (int32_t r = 0; r < m; ++r) s.lp_rows[r] = p.first_basis[size_t(r)];
        std::swap(s.lp_basis, s.lp_rows);
        if (p.basis_checked(m, e)) {
          ++s.stats.from_first_optima;
          return true;
        }
      }
      return false;
    }

    // Started from the second program's first basis (by the dual simplex), else from the kept
    // basis mapped onto the rows, else from no basis (by the dual simplex). A force solve's
    // own kept basis, of the last solve of its rows over the same costs and a matrix that has
    // barely moved, still prices about as an optimum where its point is no longer feasible:
    // by the dual simplex, which takes fewer iterations from it than the primal. An impact
    // solve's start (the force solves' kept basis of its component, or the last impact
    // basis) is of a solve of another kind, where the dual simplex wanders from a settling
    // stack's vertex: by the primal simplex.
    bool searched_vertex() override {
      contact_solver& s = p.s;

      const int32_t* start = nullptr;
      double_search::search_method method = double_search::search_method::dual;
      if (which == 1 && int32_t(p.first_basis.size()) == m) {
        start = p.first_basis.data();
      } else {
        int32_t from_rows = 0;
        const contact_solver::kept_vertex* from =
            kept ? kept : p.best_kept(which == 0 ? s.kept_first : s.kept_second, m, from_rows);
        if (!kept && which == 0 && s.rows_keyed) {
          // An impact program: the basis of the last impact program of the rows, where more
          // of the rows map to it than to the force solves' basis.
          int32_t impact_rows = 0;
          const contact_solver::kept_vertex* impact = p.best_kept(s.kept_impact, m, impact_rows);
          if (impact && (!from || impact_rows >= from_rows)) from = impact;
        }
        if (p.mapped_start(from, m)) {
          start = p.start_basis.data();
          method = kept ? double_search::search_method::dual : double_search::search_method::primal;
        }
      }
      return p.searched_optimum(m, e, which, start, method, screened);
    }

    int32_t tableau() override { return p.tableau_answer(m, e, u, which, kept); }
  };

  // One program through the ladder; the basis it ends at is kept for the next solve of the
  // same rows (force solves only).
  int32_t program(int32_t m, int32_t e, int32_t u, int32_t which) {
    // W was written since: factors in it are lost, refined ones (kept apart) stand.
    if (!refined) base_valid = false;
    contact_solver::kept_vertex* kept =
        s.warm_start ? &kept_of_component(which == 0 ? s.kept_first : s.kept_second, m) : nullptr;
    // An impact's first program keeps its basis for the next impact program of the rows.
    contact_solver::kept_vertex* impact = !s.warm_start && s.rows_keyed && which == 0
                                              ? &kept_of_component(s.kept_impact, m)
                                              : nullptr;
    program_ladder ladder{*this, m, e, u, which, kept};
    rung answered = rung::kept;
    const int32_t result = answer_program(ladder, answered);
#if SK_VALIDATE
    if (answered != rung::tableau) validate(tableau_disagrees(m, e, u, which));
#endif
    if (kept) keep_basis(*kept, m, e, result);
    if (impact && result == kSimplexOptimum) keep_basis(*impact, m, e, result);
    return result;
  }

#if SK_VALIDATE
  // Whether the answer in forces and lp_basis is the program's only optimum: every tight
  // unilateral row's dual value and every outside force's reduced cost above the slack the
  // optimality test allows (an equality row's free force outside the basis never is). The
  // basis's point is solved again and priced (W then holds its factors).
  bool only_optimum(int32_t m, int32_t e) {
    if (!solve_on_basis(m, e) || price_basis(m, e, pricing::first).key >= 0) return false;
    int32_t k = 0;
    for (int32_t r = 0; r < m; ++r)
      if (s.lp_basis[r] & (kBasicPositive | kBasicNegative)) ++k;
    Extended largest = 0;
    for (int32_t q = 0; q < k; ++q) largest = real_max(largest, std::fabs(s.lp_dual[q]));
    const Extended slack = s.settings.optimality_slack;
    for (int32_t q = 0; q < k; ++q)
      if (s.lp_tight[q] >= e && !(s.lp_dual[q] > slack * largest)) return false;
    const contact_solver::matrix_pattern& p = s.lp_pattern;
    for (int32_t j = 0; j < m; ++j) {
      if (s.lp_basis[j] & (kBasicPositive | kBasicNegative)) continue;
      if (j < e) return false;
      if (!(cost(j, e) - p.sum[size_t(j)] > slack * p.size[size_t(j)])) return false;
    }
    return true;
  }

  // Of the programs a rung above the tableau answered, every kValidateSampling-th (counted by
  // each solver, so that a solve samples the same programs whatever ran before it) of at most
  // kValidateRows rows is solved again by the tableau in Extended arithmetic. Where the
  // tableau reaches an optimum that meets the rows, the two answers must cost the same to
  // kValidateAgreement of the cost's terms, and where the answer is the only optimum their
  // forces must agree to kValidateForces of the largest. Where the tableau reaches none,
  // the answer stands on the ladder's own check, and the program is logged. The answer and
  // its basis stay as they were.
  const char* tableau_disagrees(int32_t m, int32_t e, int32_t u, int32_t which) {
    static int64_t unchecked = 0;
    if (m > kValidateRows || ++s.validated_programs % kValidateSampling != 0) return nullptr;
    const Extended ours = objective(m, e);
    Extended size = 0, largest = 0;
    for (int32_t r = e; r < m; ++r) size += std::fabs(a(r, r) * s.forces[r]);
    for (int32_t r = 0; r < m; ++r) largest = real_max(largest, std::fabs(s.forces[r]));
    const std::vector<Extended> forces(s.forces, s.forces + m);
    const std::vector<int32_t> basis(s.lp_basis, s.lp_basis + m);
    const bool unique = only_optimum(m, e);
    std::copy(forces.begin(), forces.end(), s.forces);
    const int32_t result = solve_lp(m, e, u, which);
    const bool met = result == kSimplexOptimum && meets_rows(m, e);
    const Extended theirs = objective(m, e);
    Extended apart = 0;
    for (int32_t r = 0; r < m; ++r) apart = real_max(apart, std::fabs(s.forces[r] - forces[size_t(r)]));
    std::copy(forces.begin(), forces.end(), s.forces);
    std::copy(basis.begin(), basis.end(), s.lp_basis);
    base_valid = false;  // the tableau was written over W
    if (!met) {
      // Logged sparingly: the first few, then at each power of ten.
      ++unchecked;
      int64_t power = 10;
      while (power < unchecked) power *= 10;
      if (unchecked <= 5 || unchecked == power)
        std::fprintf(stderr,
                     "validation: the tableau reached no optimum that meets the rows (result %d) on a "
                     "sampled contact program of %d rows (%lld so far); the ladder's check stands\n",
                     result, m, static_cast<long long>(unchecked));
      return nullptr;
    }
    if (std::fabs(ours - theirs) > kValidateAgreement * real_max(size, std::fabs(theirs)))
      return "the contact program's answer costs other than the tableau's optimum";
    if (unique && apart > kValidateForces * largest)
      return "the contact program's only optimum has other forces than the tableau's";
    return nullptr;
  }
#endif

  // The first program; the basis it ends at is the second program's start (first_basis).
  int32_t first_program(int32_t m, int32_t e, int32_t u) {
    const int32_t result = program(m, e, u, 0);
    if (result == kSimplexOptimum)
      first_basis.assign(s.lp_basis, s.lp_basis + m);
    else
      first_basis.clear();
    return result;
  }

  // The second program, over the right-hand sides the friction forces have moved; answers
  // whether it has no feasible point.
  bool second_program(int32_t m, int32_t e, int32_t u) {
    // W still holds the factors the first program left (the friction pass between does not
    // write it), which a basis of the second that is the same may take.
    return program(m, e, u, 1) == kSimplexInfeasible;
  }

  void simplex_fallback(int32_t e, int32_t u, int32_t f) {
    const int32_t m = e + u;
    const bool infeasible = first_program(m, e, u) == kSimplexInfeasible;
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
    friction_couplings couplings{s, m, n};
    couplings.sum_normals();
    const bool normals_finite = friction_couplings::finite(s.forces, 0, m);
    for (int32_t r = m; r < n; ++r) {
      const Extended S = s.static_friction[r] * couplings.normal(r);
      const Extended l = couplings.reduced(r, s.rhs[r], s.forces, 0, m, normals_finite);
      const Extended arr = diagonal(r);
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
#if SK_VALIDATE
    validate(fallback_friction_fault(s, m, n));
#endif
    const bool frictions_finite = friction_couplings::finite(s.forces, m, n);
    for (int32_t q = 0; q < m; ++q)
      s.rhs[q] = couplings.reduced(q, s.rhs[q], s.forces, m, n, frictions_finite);
    // The second program's answer stands only when it found a feasible point: a tableau
    // stopped without one holds values that are no forces at all (in a resting pyramid they
    // came out hundreds of times the largest contact force and flung it apart). The first
    // program's forces, which the friction forces were sized on, stand instead.
    for (int32_t r = 0; r < m; ++r) s.solution[r] = s.forces[r];
    const bool no_feasible_point = second_program(m, e, u);
    if (no_feasible_point)
      for (int32_t r = 0; r < m; ++r) s.forces[r] = s.solution[r];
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
      if (accepted) {
        validate_search();
        return;
      }
      for (int32_t r = 0; r < n; ++r) s.trial_forces[r] = s.forces[r];
      solver_leaf_count() = 0;
      if (search_rows(n, e, u, f) == 0) {
        validate_search();
        return;
      }
    }
    for (int32_t r = 0; r < n; ++r) s.order[r] = r;
    simplex_fallback(e, u, f);
#if SK_VALIDATE
    validate(fallback_forces_fault(s, e, u));
#endif
  }

  void validate_search() const {
#if SK_VALIDATE
    write_listed_matrix(s);
    validate(search_result_fault(s, n));
#endif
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
    if (s.mode_ends[1] < s.mode_ends[2]) write_listed_matrix(s);
    for (int32_t i = s.mode_ends[1]; i < s.mode_ends[2]; ++i) {
      s.rhs[i] = -s.rhs[i];
      for (int32_t j = 0; j < n; ++j) {
        if (j == i) continue;
        s.system_matrix[i][j] = -s.system_matrix[i][j];
        s.system_matrix[j][i] = -s.system_matrix[j][i];
      }
      // The negated zeros of the row and the column are zeros the next build must clear.
      if (s.matrix_work.listed) {
        s.matrix_work.negated.push_back(i);
        s.matrix_work.negated_span = std::max(s.matrix_work.negated_span, n);
      }
      s.matrix_first[i] = 0;
      s.matrix_last[i] = std::max(s.matrix_last[i], n - 1);
      for (int32_t j = 0; j < n; ++j) {
        s.matrix_first[j] = std::min(s.matrix_first[j], i);
        s.matrix_last[j] = std::max(s.matrix_last[j], i);
      }
    }
  };
  negate_upper();
  problem{s, n}.solve_complementarity();
  for (int32_t i = s.mode_ends[1]; i < s.mode_ends[2]; ++i) s.forces[i] = -s.forces[i];
}

// -- building a component's rows ---------------------------------------------------------

namespace {

bool is_free(body& b) { return b.id != 0 && b.root_or_self().mode == motion_free; }

// The rows of the component at the position (items up to the next null) into rows and
// row_items, ordered by mode; false when the position holds no component.
bool build_rows(contact_solver& s, const pointer_list& items, item_view_fn view, int32_t& position,
                int32_t filter, int32_t last_mode) {
  s.rows.clear();
  s.row_items.clear();
  if (position >= items.count() || items[position] == nullptr) return false;
  int32_t end = position;
  while (end < items.count() && items[end] != nullptr) ++end;
  // Each item's terms of every mode at once, then the rows mode by mode, each mode's in the
  // order of the items.
  std::vector<std::pair<element_term*, int32_t>>& terms = s.matrix_work.item_terms;
  std::vector<int32_t>& term_items = s.matrix_work.term_items;
  terms.clear();
  term_items.clear();
  for (int32_t k = position; k < end; ++k) {
    const problem_item_view it = view(items[k]);
    if (!it.element || it.pair != it.element->representative_pair) continue;
    append_terms_by_mode(*it.element, last_mode, filter, terms);
    term_items.resize(terms.size(), k);
  }
  for (int32_t j = 0; j <= last_mode; ++j) {
    for (size_t q = 0; q < terms.size(); ++q) {
      element_term* t = terms[q].first;
      if (terms[q].second != j || !t) continue;
      t->index = s.rows.count();
      s.rows.append(t);
      s.row_items.append(items[term_items[q]]);
    }
    s.mode_ends[j] = s.rows.count();
  }
  for (int32_t j = last_mode + 1; j < 5; ++j) s.mode_ends[j] = s.rows.count();
  position = end + 1;
  // Room for the reduced systems and for the tableau of the fallback (2e + u variables).
  ensure_solver_capacity(s, last_mode == 4 ? s.mode_ends[4] + 1 : s.mode_ends[0] + s.mode_ends[3] + 4);
  return true;
}

// Friction data of row r (term t): a friction row's coefficients, a unilateral row's
// friction row.
void friction_of_row(contact_solver& s, element_term& t, int32_t r) {
  const int32_t n = s.rows.count();
  s.friction_row[r] = -1;
  if (r >= s.mode_ends[2]) {
    contact_friction(t, s.static_friction[r], s.row_ratio[r]);
  } else if (r >= s.mode_ends[0] && t.element) {
    element_term* f = contact_friction_term(*t.element);
    if (f && f->index >= s.mode_ends[2] && f->index < n && s.rows[f->index] == f)
      s.friction_row[r] = f->index;
  }
}

// What a row is from one solve to the next, mixed into one number: a contact's identity
// (kept by its pair and features from one detection pass to the next), another element's
// id, and the term's mode and component.
int32_t row_key(const element_term& t) {
  uint32_t h = 2166136261u;
  auto mix = [&](int32_t v) {
    h ^= uint32_t(v);
    h *= 16777619u;
  };
  force_element& e = *t.element;
  if (e.pair_force) {
    mix(-1);  // apart from the elements' ids
    mix(int32_t(e.contact.serial));
  } else {
    mix(e.id);
  }
  mix(t.mode);
  mix(t.component);
  return int32_t(h);
}

// The rows' right-hand sides, and with them (while each row's term and element are at hand)
// their friction data and keys.
void build_rhs(contact_solver& s, const pointer_list& items, item_view_fn view, int32_t mode,
               Extended tau, int32_t record) {
  (void)items;
  Extended smallest = kPlusInfinity, largest = 0;
  const int32_t n = s.rows.count();
  // The rows of one element share its measures, kept at the row of its first term that is a
  // row here; every place starts unmeasured.
  matrix_build_work& w = s.matrix_work;
  w.measures.resize(size_t(n));
  for (pair_measures& m : w.measures) m.element = nullptr;
  auto measures_of = [&](element_term& t) -> pair_measures* {
    force_element* e = t.element;
    if (!e) return nullptr;
    for (int32_t k = 0; k < e->term_count; ++k) {
      element_term* first = e->terms[k];
      if (first && first->index >= 0 && first->index < n && s.rows[first->index] == first)
        return &w.measures[size_t(first->index)];
    }
    return nullptr;
  };
  for (int32_t i = 0; i < n; ++i) {
    element_term& t = *s.rows.at<element_term>(i);
    pair_measures* kept = measures_of(t);
    s.rhs[i] = term_row_rhs(t, mode, tau, s.row_ratio[i], record, kept);
    friction_of_row(s, t, i);
    // Every solve's rows have their keys, so that an impact's program too maps the bases
    // kept for the rows onto its own.
    s.row_keys[i] = row_key(t);
    // An element's rows share its item (its representative pair) and so its bodies: they
    // are looked at once, at the row its measures are kept at.
    if (kept && kept != &w.measures[size_t(i)]) continue;
    const problem_item_view it = view(s.row_items[i]);
    body *a, *b;
    pair_bodies(*it.element, it.pair, a, b);
    for (body* x : {a, b}) {
      if (!is_free(*x)) continue;
      const Extended m = evaluate(x->values[bv_mass]);
      if (m > 0) {
        smallest = real_min(smallest, m);
        largest = real_max(largest, m);
      }
    }
  }
  if (largest > kMassRatioLimit * smallest) note_status(kMassRatio);
}

// The matrix of the rows, built from each row's own entries: a row couples only with the
// rows of the edges at its own bodies. Every entry adds its terms in the order of a scan of
// all edges (the edges at a compound in edge order), and each term's direction and lever arm
// are worked out once a build.
void build_matrix(contact_solver& s, item_view_fn view) {
  const int32_t n = s.rows.count();
  s.diagonal_max = 0;
#if SK_VALIDATE
  validate(matrix_span_fault(s));
#endif
  matrix_build_work& w = s.matrix_work;
  // The build lists the entries; A takes them when it is first read (write_listed_matrix).
  // What a negation of upper-limit rows wrote besides the entries A holds is cleared here;
  // when A holds no listed entries (a new matrix), the rows' spans are cleared. Zeros are
  // stored as bytes, not through the floating-point registers.
  if (w.listed) {
    for (const int32_t i : w.negated) {
      std::memset(static_cast<void*>(s.system_matrix[i]), 0, size_t(w.negated_span) * sizeof(Extended));
      for (int32_t j = 0; j < w.negated_span; ++j) set_zero(s.system_matrix[j][i]);
    }
  } else {
    for (int32_t i = 0; i < s.capacity; ++i) {
      if (s.matrix_first[i] <= s.matrix_last[i])
        std::memset(static_cast<void*>(s.system_matrix[i] + s.matrix_first[i]), 0,
                    size_t(s.matrix_last[i] - s.matrix_first[i] + 1) * sizeof(Extended));
      s.matrix_first[i] = s.capacity;
      s.matrix_last[i] = -1;
    }
    w.held_start.clear();
    w.held_column.clear();
  }
  w.negated.clear();
  w.negated_span = 0;
  w.listed = true;
  // The elements in the order of their first rows, each once; their pairs between bodies
  // of two compounds are the edges, in that order.
  w.elements.clear();
  w.element_of.reset(size_t(n));
  w.row_element.resize(size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    force_element* e = view(s.row_items[i]).element;
    w.row_element[size_t(i)] = e;
    if (w.element_of.find_or_add(e, int32_t(w.elements.size())) == int32_t(w.elements.size()))
      w.elements.emplace_back(e, i);
  }
  // The edges and their terms fill the work lists from the front, which keep their length
  // from build to build (a slot is written whole before it is read).
  int32_t edge_count = 0, term_count = 0;
  w.own_term.assign(size_t(n), -1);
  w.own_pair.assign(size_t(n), -1);
  for (const auto& element : w.elements) {
    force_element* e = element.first;
    const int32_t pairs = element_pair_total(*e);
    for (int32_t q = 0; q < pairs; ++q) {
      if (int32_t(w.edges.size()) == edge_count) w.edges.emplace_back();
      matrix_build_work::edge& r = w.edges[size_t(edge_count)];
      pair_bodies(*e, q, r.a, r.b);
      if (same_compound(*r.a, *r.b)) continue;
      r.element = e;
      r.pair = q;
      r.lone = !e->set && e->pair_total == 1;
      r.measured[0] = r.measured[1] = false;
      // The edge's rows: its element's terms that are rows of this component (the rows
      // are those terms that count, in the element's order of terms).
      r.first_term = term_count;
      for (int32_t m = 0; m < e->term_count; ++m) {
        element_term* tj = e->terms[m];
        if (!tj) continue;
        const int32_t j = tj->index;
        if (j < 0 || j >= n || s.rows[j] != tj) continue;
        if (w.own_term[size_t(j)] < 0) {
          w.own_term[size_t(j)] = term_count;
          w.own_pair[size_t(j)] = q;
        }
        if (int32_t(w.terms.size()) == term_count) w.terms.emplace_back();
        matrix_build_work::edge_term& added = w.terms[size_t(term_count++)];
        added.term = tj;
        added.row = j;
        added.edge = edge_count;
        added.foreign = tj->element != e;
        added.turn = tj->component == 2;
        added.known[0] = added.known[1] = false;
      }
      r.end_term = term_count;
      ++edge_count;
    }
  }
  // The listed terms at each compound, by row and, for one row, in edge order: each entry
  // (i, j) adds its terms in the order of a scan of all edges (the edges at a compound in
  // edge order), and row i's couplings at a compound are the run's terms up to its own row.
  // The compounds in the order the edges reach them, each edge end's among them (by its
  // place 2 edge + end), with the count of their terms.
  w.compounds.clear();
  w.compound_of.reset(2 * size_t(edge_count));
  w.end_compound.resize(2 * size_t(edge_count));
  for (int32_t k = 0; k < edge_count; ++k) {
    const matrix_build_work::edge& r = w.edges[size_t(k)];
    for (int32_t end = 0; end < 2; ++end) {
      body* root = &(end == 0 ? r.a : r.b)->root_or_self();
      const int32_t c = w.compound_of.find_or_add(root, int32_t(w.compounds.size()));
      if (c == int32_t(w.compounds.size())) w.compounds.push_back({root, 0, 0, nullptr, 0, 0});
      w.end_compound[size_t(2 * k + end)] = c;
      w.compounds[size_t(c)].end += r.end_term - r.first_term;  // a count until the runs are placed
    }
  }
  int32_t placed = 0;
  for (matrix_build_work::compound_run& c : w.compounds) {
    c.first = placed;
    placed += c.end;
    c.end = c.first;
  }
  // The lever arm of a direction d about a compound from a lever l.
  auto arm_along = [](const vect2& l, const vect2& d) -> Extended { return l.x * d.y - l.y * d.x; };
  // A term's lever arm about x's compound along its direction at `end` of pair `q`.
  auto arm_of = [&](element_term& t, int32_t q, int32_t end, const vect2& d) -> Extended {
    return arm_along(pair_lever(*t.element, q, end), d);
  };
  // A listed term's direction and lever arm at `end` of its edge's pair q, worked out once,
  // from the pair's direction and lever, which the edge's terms share: as term_direction
  // and arm_of give them.
  // Both are given in d and arm as they are worked out, not read back from where they were
  // just stored. A contact's pair is measured at both ends at once.
  auto known = [&](matrix_build_work::edge_term& t, int32_t q, int32_t end, vect2& d, Extended& arm) {
    if (t.known[end]) {
      d = t.direction[end];
      arm = t.arm[end];
      return;
    }
    matrix_build_work::edge& r = w.edges[size_t(t.edge)];
    if (t.foreign || r.pair != q) {
      d = term_direction(*t.term, q, end);
      arm = arm_of(*t.term, q, end, d);
    } else {
      if (!r.measured[end]) {
        point_link* l = r.element->set ? nullptr : pair_link(*r.element, q);
        if (l && link_contact_ends(*l, r.direction, r.lever)) {
          r.measured[0] = r.measured[1] = true;
        } else {
          r.direction[end] = pair_direction(*r.element, q, end);
          r.lever[end] = pair_lever(*r.element, q, end);
          r.measured[end] = true;
        }
      }
      d = term_direction_along(*t.term, r.direction[end]);
      arm = arm_along(r.lever[end], d);
    }
    t.direction[end] = d;
    t.arm[end] = arm;
    t.known[end] = true;
  };
  // The terms by row, each row's in edge order, then into their compounds' runs.
  w.row_terms.assign(size_t(n) + 1, 0);
  for (int32_t t = 0; t < term_count; ++t) ++w.row_terms[size_t(w.terms[size_t(t)].row) + 1];
  for (int32_t i = 0; i < n; ++i) w.row_terms[size_t(i) + 1] += w.row_terms[size_t(i)];
  w.term_order.resize(size_t(term_count));
  for (int32_t t = 0; t < term_count; ++t)
    w.term_order[size_t(w.row_terms[size_t(w.terms[size_t(t)].row)]++)] = t;
  w.at_body.resize(size_t(placed));
  for (const int32_t t : w.term_order) {
    const matrix_build_work::edge_term& term = w.terms[size_t(t)];
    const matrix_build_work::edge& r = w.edges[size_t(term.edge)];
    for (int32_t end = 0; end < 2; ++end) {
      matrix_build_work::compound_run& c = w.compounds[size_t(w.end_compound[size_t(2 * term.edge + end)])];
      // Which end of its pair the compound is at, for a term of another element.
      int32_t at = end;
      if (term.foreign) {
        body *a, *b;
        pair_bodies(*term.term->element, r.pair, a, b);
        at = same_compound(*c.root, *b) ? 1 : 0;
      }
      matrix_build_work::compound_term& placed_term = w.at_body[size_t(c.end++)];
      placed_term.row = term.row;
      placed_term.end = at;
      placed_term.turn = term.turn;
      if (!placed_term.turn && c.root->mode == motion_free) {
        vect2 d;
        Extended arm;
        known(w.terms[size_t(t)], r.pair, at, d, arm);
        placed_term.direction = d;
        placed_term.arm = arm;
      } else {
        set_zero(placed_term.direction, placed_term.arm);
      }
    }
  }
  // Row i's entries with the rows j <= i through body x, at end end_i of pair q of row i's
  // element. Entry (i, j) is the change of row i's quantity per unit force of row j: the
  // inverse mass times the product of the directions plus the inverse moment times the
  // product of the arms, a rotational term's arm being -1 at the pair's first end and 1 at
  // its second.
  // The compound's place in `compounds` is looked up unless given (place >= 0).
  auto gather = [&](int32_t i, element_term& ti, bool turn_i, body& x, int32_t q, int32_t end_i,
                    int32_t place) {
    if (!is_free(x)) return;
    if (place < 0) place = w.compound_of.find(&x.root_or_self());
    if (place < 0) return;
    matrix_build_work::compound_run* run = &w.compounds[size_t(place)];
    const int32_t first = run->first, end = run->end;
    if (first == end || w.at_body[size_t(first)].row > i) return;
    // Row i's own share.
    if (run->x != &x) {
      const Extended m = body_mass(x), I = body_moment(x);
      // A body without positive mass or moment cannot be accelerated through it.
      run->x = &x;
      run->inv_m = m > 0 ? 1 / m : 0;
      run->inv_i = I > 0 ? 1 / I : 0;
    }
    const Extended inv_m = run->inv_m, inv_i = run->inv_i;
    Extended arm_i = 0;
    vect2 d_i{};
    if (!turn_i && w.own_term[size_t(i)] >= 0 && w.own_pair[size_t(i)] == q) {
      matrix_build_work::edge_term& o = w.terms[size_t(w.own_term[size_t(i)])];
      known(o, q, end_i, d_i, arm_i);
    } else if (!turn_i) {
      d_i = term_direction(ti, q, end_i);
      arm_i = arm_of(ti, q, end_i, d_i);
    }
    // The work arrays do not move while a row is gathered: their bases are read once.
    Extended* const sums = w.sum.data();
    int32_t* const marks = w.sum_mark.data();
    int32_t* const columns = w.sum_columns.data();
    int32_t listed = w.sum_count;
    const matrix_build_work::compound_term* const at_body = w.at_body.data();
    Extended diagonal_max = s.diagonal_max;
    for (int32_t k = first; k < end; ++k) {
      const matrix_build_work::compound_term& at = at_body[k];
      const int32_t j = at.row;
      if (j > i) break;
      const int32_t end_j = at.end;
      const bool turn_j = at.turn;
      const vect2& d_j = at.direction;
      const Extended arm_j = at.arm;
      Extended c;
      if (!turn_j && !turn_i)
        c = (d_j.x * d_i.x + d_j.y * d_i.y) * inv_m + arm_j * arm_i * inv_i;
      else if (turn_j && !turn_i)
        c = (end_j == 0 ? -1 : 1) * arm_i * inv_i;
      else if (!turn_j && turn_i)
        c = (end_i == 0 ? -1 : 1) * arm_j * inv_i;
      else
        c = (end_j == 0 ? -1 : 1) * (end_i == 0 ? -1 : 1) * inv_i;
      // Every entry (i, j <= i) is summed while row i is built, in w.sum from 0.
      Extended sum;
      if (marks[j] != i) {
        marks[j] = i;
        columns[listed++] = j;
        sum = Extended(0) + c;
      } else {
        sum = sums[j] + c;
      }
      sums[j] = sum;
      if (j == i) diagonal_max = real_max(diagonal_max, std::fabs(sum));
    }
    w.sum_count = listed;
    s.diagonal_max = diagonal_max;
  };
  w.sum.resize(size_t(n));
  w.sum_mark.assign(size_t(n), -1);
  w.sum_columns.resize(size_t(n));  // a row's columns, each once
  w.diagonal.resize(size_t(n));
  for (Extended& d : w.diagonal) set_zero(d);  // an entry not listed is zero
  w.lower_start.resize(size_t(n) + 1);
  int32_t lower_count = 0;  // the lower entries listed so far
  w.upper_count.assign(size_t(n), 0);
  for (int32_t i = 0; i < n; ++i) {
    element_term& ti = *s.rows.at<element_term>(i);
    w.sum_count = 0;
    // A row of a one-pair element whose pair is an edge: its bodies, the ends they are at
    // and their compounds are the edge's, and its kind of term is its listed term's.
    const int32_t own = w.own_term[size_t(i)];
    const matrix_build_work::edge* r =
        own >= 0 && w.own_pair[size_t(i)] == 0 ? &w.edges[size_t(w.terms[size_t(own)].edge)] : nullptr;
    // The columns of row i's entries ascend from 0 to `ascending` and from there on (each
    // body's run of terms ascends by row, and a body lists the columns the one before it
    // did not); where more than two bodies add to the row they are sorted.
    int32_t ascending = 0;
    if (r && r->lone && r->element == w.row_element[size_t(i)] && !w.terms[size_t(own)].foreign) {
      const int32_t k = w.terms[size_t(own)].edge;
      const bool turn_i = w.terms[size_t(own)].turn;
      gather(i, ti, turn_i, *r->a, 0, 0, w.end_compound[size_t(2 * k)]);
      ascending = w.sum_count;
      gather(i, ti, turn_i, *r->b, 0, 1, w.end_compound[size_t(2 * k + 1)]);
    } else {
      const problem_item_view it = view(s.row_items[i]);
      force_element& e = *it.element;
      const bool turn_i = ti.component == 2;
      auto both = [&](int32_t q) {
        body *a, *b;
        pair_bodies(e, q, a, b);
        if (a == b) return;
        // The end of row i's pair each body is at: 1 where it is of the second body's compound.
        auto end_at = [&](body& x) {
          if (ti.element == &e) return same_compound(x, *b) ? 1 : 0;
          body *ta, *tb;
          pair_bodies(*ti.element, q, ta, tb);
          return same_compound(x, *tb) ? 1 : 0;
        };
        gather(i, ti, turn_i, *a, q, end_at(*a), -1);
        gather(i, ti, turn_i, *b, q, end_at(*b), -1);
      };
      if (e.set) {
        both(it.pair);
      } else {
        for (int32_t q = 0; q < element_pair_total(e); ++q) both(q);
      }
      std::sort(w.sum_columns.data(), w.sum_columns.data() + w.sum_count);
      ascending = w.sum_count;
    }
    // Row i's entries (i, j <= i), ascending (the two ascending parts merged); each j < i is
    // also an entry of row j's.
    const int32_t* const columns = w.sum_columns.data();
    const int32_t count = w.sum_count;
    const size_t at = size_t(lower_count);
    w.lower_start[size_t(i)] = lower_count;
    lower_count += count;
    if (w.lower_column.size() < size_t(lower_count)) {  // the lists keep their length
      const size_t size = std::max(size_t(lower_count), 2 * w.lower_column.size());
      w.lower_column.resize(size);
      w.lower_value.resize(size);
    }
    int32_t* const listed = w.lower_column.data() + at;
    Extended* const values = w.lower_value.data() + at;
    for (int32_t k = 0, p = 0, q = ascending; k < count; ++k) {
      const int32_t j = q == count || (p < ascending && columns[p] < columns[q]) ? columns[p++] : columns[q++];
      listed[k] = j;
      copy_value(values[k], w.sum[size_t(j)]);
      if (j == i) copy_value(w.diagonal[size_t(i)], w.sum[size_t(j)]);
      else ++w.upper_count[size_t(j)];
    }
  }
  w.lower_start[size_t(n)] = lower_count;
  // Each row's entries, ascending: its own (i, j <= i) as row i was built, then those of
  // the later rows it couples with, in the order of those rows.
  w.entry_start.resize(size_t(n) + 1);
  w.entry_start[0] = 0;
  for (int32_t i = 0; i < n; ++i)
    w.entry_start[size_t(i) + 1] = w.entry_start[size_t(i)] + w.lower_start[size_t(i) + 1] -
                                   w.lower_start[size_t(i)] + w.upper_count[size_t(i)];
  w.entry_column.resize(size_t(w.entry_start[size_t(n)]));
  w.entry_value.resize(w.entry_column.size());
  // Each row's next place for the entries of later rows.
  int32_t* const next = w.sum_mark.data();
  for (int32_t i = 0; i < n; ++i)
    next[i] = w.entry_start[size_t(i)] + w.lower_start[size_t(i) + 1] - w.lower_start[size_t(i)];
  int32_t* const entry_column = w.entry_column.data();
  Extended* const entry_value = w.entry_value.data();
  const int32_t* const lower_column = w.lower_column.data();
  const Extended* const lower_value = w.lower_value.data();
  for (int32_t i = 0; i < n; ++i) {
    const int32_t first = w.lower_start[size_t(i)], end = w.lower_start[size_t(i) + 1];
    const int32_t to = w.entry_start[size_t(i)];
    std::memcpy(entry_column + to, lower_column + first, size_t(end - first) * sizeof(int32_t));
    std::memcpy(static_cast<void*>(entry_value + to), lower_value + first,
                size_t(end - first) * sizeof(Extended));
    for (int32_t l = first; l < end; ++l) {
      const int32_t j = lower_column[l];
      if (j == i) continue;
      const int32_t place = next[j]++;
      entry_column[place] = i;
      copy_value(entry_value[place], lower_value[l]);
    }
  }
  w.written = false;
#if SK_VALIDATE
  validate(matrix_span_fault(s));  // A is zero outside its spans
#endif
}

}  // namespace

namespace {

constexpr int32_t kForceMode = 1;

}  // namespace

int32_t solve_problem(contact_solver& s, const pointer_list& items, item_view_fn view,
                      int32_t mode, Extended tau, int32_t record) {
  int32_t position = 0;
  while (build_rows(s, items, view, position, 1, 3)) {
    const int32_t n = s.rows.count();
    build_rhs(s, items, view, mode, tau, record);
    build_matrix(s, view);
    // Only force solves keep their bases as kept vertices.
    s.warm_start = mode == kForceMode;
    s.rows_keyed = true;
    // Where the rows act matters only where rows of one key are told apart: found then.
    s.row_points_pending = true;
    solve_rows(s, n);
    s.warm_start = s.rows_keyed = s.row_points_pending = false;
    for (int32_t i = 0; i < n; ++i) store_term_result(*s.rows.at<element_term>(i), mode, s.forces[i]);
  }
  return 0;
}

int32_t correct_state(const world_objects& w, contact_solver& s, const pointer_list& bodies,
                      const pointer_list& items, item_view_fn view, Extended* buffer,
                      int32_t correct, int32_t check) {
  const int32_t world_bodies = w.body_list.count();
  int32_t changed = 0, item_position = 0, body_position = 0;
  while (build_rows(s, items, view, item_position, 2, 4)) {
    s.row_bodies.clear();
    while (body_position < bodies.count() && bodies[body_position] != nullptr)
      s.row_bodies.append(bodies[body_position++]);
    ++body_position;
    const int32_t nb = s.row_bodies.count();
    ensure_solver_capacity(s, 3 * nb + 3);
    ensure_solver_capacity(s, world_bodies + 1);
    const int32_t n = s.rows.count(), c = 3 * nb;
    ensure_solver_capacity(s, n + 1);  // build_rows asked for this; the body sizes may have freed it
    for (int32_t k = 0; k <= world_bodies; ++k) s.pivots[k] = -1;
    for (int32_t q = 0; q < nb; ++q) {
      const int32_t at = s.row_bodies.at<body>(q)->index;
      if (at >= 0 && at < world_bodies) s.pivots[at] = q;
    }
    const Extended tol = w.settings.solver_tolerance;
    sparse_lines& lines = s.correction_lines;
    if (lines.rows.size() < size_t(n)) lines.rows.resize(size_t(n));
    for (int32_t pass = 0; pass < kCorrectionPasses; ++pass) {
      bool go = false;
      for (int32_t i = 0; i < n; ++i) s.rhs[i] = 0;
      // Each row's Jacobian row is taken with its violation, from the same placement of its
      // points: the buffer does not change between the two.
      bool rows_taken = false;
      if (correct) {
        Extended worst = 0;
        bool finite = true;
        for (int32_t i = 0; i < n; ++i) {
          Extended measure = 0;
          int32_t* at = s.jacobian_bodies + 3 * i;
          at[0] = at[1] = -1;
          s.rhs[i] = term_violation_and_row(*s.rows.at<element_term>(i), buffer, measure, at,
                                            s.jacobian_rows + 6 * i, at[2]);
          worst = real_max(worst, std::fabs(measure));
          finite = finite && std::isfinite(measure) && std::isfinite(s.rhs[i]);
        }
        rows_taken = true;
        s.violation = worst;
        if (!finite) {
          // A state that is not finite has no correction: every pass would eliminate the
          // whole Jacobian, filled to its full width, only to leave it as it is.
          note_warning_2130();
          break;
        }
        if (worst < tol) {
          if (!(check && pass == 0)) break;
        } else {
          go = true;
          if (pass > kCorrectionWarnPass) {
            note_warning_2130();
            break;
          }
        }
      }
      int32_t nonzero = 0;
      for (int32_t i = 0; i < n; ++i) {
        element_term& t = *s.rows.at<element_term>(i);
        int32_t* at = s.jacobian_bodies + 3 * i;
        Extended* row = s.jacobian_rows + 6 * i;
        int32_t& count = s.row_column_count[i];
        count = 0;
        if (!rows_taken) {
          at[0] = at[1] = -1;
          at[2] = term_row(t, buffer, at, row);
        }
        if (!at[2]) continue;
        ++nonzero;
        // Packed: the row's entries one after another, each body's three columns listed,
        // each entry the sum of its terms on a zero.
        lines.reserve_row(i, 6);
        Extended* entries = lines.rows[size_t(i)].value.data();
        int32_t* listed = lines.rows[size_t(i)].column.data();
        const int32_t points = term_point_count(t) < 2 ? term_point_count(t) : 2;
        for (int32_t k = 0; k < points; ++k) {
          if (at[k] < 0 || at[k] >= world_bodies || s.pivots[at[k]] < 0) continue;
          const int32_t q = s.pivots[at[k]];
          const int32_t to = count > 0 && listed[0] == 3 * q ? 0 : count;  // both on one body
          if (to == count)
            for (int32_t m = 0; m < 3; ++m) entries[to + m] = 0;
          for (int32_t m = 0; m < 3; ++m) entries[to + m] += row[3 * k + m];
          if (to < count) continue;
          for (int32_t m = 0; m < 3; ++m) listed[count++] = 3 * q + m;
        }
      }
      if (nonzero == 0) break;
      int32_t checked = correct ? n : 0, independent = 0;
      const elimination_work work{.size = s.scale,
                                  .column = s.peak_column,
                                  .peak_tree = s.peak_tree,
                                  .peak_key = s.peak_key,
                                  .row_columns = nullptr,
                                  .row_count = s.row_column_count,
                                  .column_rows = nullptr,
                                  .column_count = s.column_row_count,
                                  .column_mark = s.column_mark,
                                  .column_place = s.column_place,
                                  .scratch = s.solution,
                                  .entries_given = true,
                                  .lines = &lines};
      const int32_t inconsistent =
          rank_eliminate(nullptr, s.rhs, s.order, n, c, &checked, &independent, 0, &work);
      if (independent != nonzero) note_warning_2107();
      if (inconsistent) note_warning_2130();
      if (!go) break;
      changed = 1;
      rank_solve(nullptr, s.forces, s.rhs, s.order, n, c, independent, &work);
      for (int32_t q = 0; q < nb; ++q) {
        Extended* record = buffer + size_t(s.row_bodies.at<body>(q)->index) * 6;
        record[0] -= s.forces[3 * q];
        record[1] -= s.forces[3 * q + 1];
        record[2] -= s.forces[3 * q + 2];
      }
    }
  }
  return changed;
}

}  // namespace eng
