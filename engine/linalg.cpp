#include "engine/linalg.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include <utility>

#include "engine/call_frame.h"

namespace eng {

namespace {

// |x| as the pivot searches compare it: rounded to double first.
inline Extended magnitude(Extended x) {
  return static_cast<Extended>(std::fabs(static_cast<double>(x)));
}

inline double magnitude(double x) { return std::fabs(x); }

// Whether x is a zero of either sign, read from its bits (no exponent, no significand):
// cheaper than loading it for a comparison, and the same answer for every number the
// arithmetic makes.
inline bool is_zero(const Extended& x) {
  uint64_t significand;
  uint16_t top;
  std::memcpy(&significand, &x, sizeof significand);
  std::memcpy(&top, reinterpret_cast<const unsigned char*>(&x) + sizeof significand, sizeof top);
  return significand == 0 && (top & 0x7fff) == 0;
}
inline bool is_zero(double x) { return x == 0; }

// The progress reports of an elimination over n columns, one every kReportSpan / n columns
// (every column from kReportSpan on) and always at the first: a banded system of a hundred
// rows, eliminated in a few microseconds, then reports three times instead of a hundred (a
// callback that reads a clock costs about as much as one of its columns), while one of a
// thousand rows still reports at every fourth column.
constexpr int32_t kReportSpan = 4096;
class column_reports {
 public:
  explicit column_reports(int32_t n)
      : n_(n), every_(n > 0 && n < kReportSpan ? kReportSpan / n : 1) {}
  void at(int32_t j) {
    if (left_-- > 0) return;
    left_ = every_ - 1;
    report_count(j, n_);
  }

 private:
  int32_t n_, every_, left_ = 0;
};

// Exchanges `count` entries of two rows as raw bytes, which moves every value unchanged.
void swap_entries(Extended* x, Extended* y, int32_t count) {
  for (int32_t k = 0; k < count; ++k) {
    unsigned char held[sizeof(Extended)];
    std::memcpy(held, x + k, sizeof held);
    std::memcpy(x + k, y + k, sizeof held);
    std::memcpy(y + k, held, sizeof held);
  }
}

// A row's largest magnitude and the first and last columns of its nonzero entries (first
// = columns, last = -1 for a zero row), and whether every entry is finite. Zeros cannot
// raise the largest magnitude, so only the other entries are measured.
struct row_measure {
  Extended largest = 0;
  int32_t first, last = -1;
  bool finite = true;
};

row_measure measure_row(const Extended* row, int32_t columns) {
  row_measure m;
  m.first = columns;
  for (int32_t j = 0; j < columns; ++j) {
    if (is_zero(row[j])) continue;
    const Extended x = row[j];
    m.largest = std::max(m.largest, magnitude(x));
    m.finite = m.finite && std::isfinite(x);
    if (m.first == columns) m.first = j;
    m.last = j;
  }
  return m;
}

}  // namespace

// ---- LU decomposition (Crout's order, implicit scaling) ------------------------------

int32_t lu_decompose(matrix_rows a, int32_t n, int32_t* pivots, Extended* scale,
                     const lu_profile* profile) {
  int32_t* lead = profile ? profile->lead : nullptr;
  int32_t* last = profile ? profile->last : nullptr;
  int32_t* reach = profile ? profile->reach : nullptr;
  bool finite = true;
  for (int32_t i = 0; i < n; ++i) {
    int32_t from = 0, to = n - 1;
    if (profile && profile->spans_given) {
      from = std::max(0, lead[i]);
      to = std::min(n - 1, last[i]);
    }
    row_measure m = measure_row(a[i] + from, std::max(0, to - from + 1));
    if (m.largest == 0) return kSingularMatrix;
    m.first += from;
    m.last += from;
    scale[i] = 1 / m.largest;
    finite = finite && m.finite;
    if (profile) {
      lead[i] = m.first;
      last[i] = m.last;
    }
  }
  // A zero times an entry that is not finite is not a number: such a matrix has the whole
  // rows as its profile.
  if (profile && profile->rows_finite) *profile->rows_finite = finite;
  if (profile && !finite) {
    for (int32_t i = 0; i < n; ++i) {
      lead[i] = 0;
      last[i] = n - 1;
    }
  }
  // Until step j sets it, reach[j] holds the last row that can hold an entry in column j:
  // the last whose lead is at most j. Rows below it have not moved, since every exchange
  // so far was between rows above it.
  if (profile) {
    for (int32_t l = 0; l < n; ++l) reach[l] = -1;
    for (int32_t i = 0; i < n; ++i) reach[lead[i]] = std::max(reach[lead[i]], i);
    for (int32_t l = 1; l < n; ++l) reach[l] = std::max(reach[l], reach[l - 1]);
  }
  // A row's entries before its lead stay zero throughout, so every sum starts there; an
  // entry of the upper factor past its row's reach is zero and is not computed.
  auto first_term = [&](int32_t i) { return lead ? lead[i] : 0; };
  int32_t top = 0;  // rows of the upper factor above it reach no further column
  column_reports reports(n);
  for (int32_t j = 0; j < n; ++j) {
    reports.at(j);
    if (reach) {
      while (top < j && reach[top] < j) ++top;
    }
    for (int32_t i = top; i < j; ++i) {
      if (reach && reach[i] < j) continue;
      Extended sum = a[i][j];
      for (int32_t k = first_term(i); k < i; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    const int32_t bottom = reach ? reach[j] : n - 1;
    Extended big = 0;
    int32_t imax = j;
    for (int32_t i = j; i <= bottom; ++i) {
      // A row that starts after column j has a zero there: it cannot win over a row with a
      // nonzero entry, and if no row has one the matrix is singular either way.
      if (lead && lead[i] > j) continue;
      Extended sum = a[i][j];
      for (int32_t k = first_term(i); k < j; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      const Extended d = scale[i] * magnitude(sum);
      if (d >= big) {  // on equal values the later row wins
        big = d;
        imax = i;
      }
    }
    if (imax != j) {
      if (profile) {
        // Both rows are zero outside their leads, their last entries and column j.
        const int32_t from = std::min(lead[imax], lead[j]);
        const int32_t to = std::max({last[imax], last[j], j});
        swap_entries(a[imax] + from, a[j] + from, to - from + 1);
        std::swap(lead[imax], lead[j]);
        std::swap(last[imax], last[j]);
      } else {
        swap_entries(a[imax], a[j], n);
      }
      std::swap(scale[imax], scale[j]);
    }
    pivots[j] = imax;
    if (profile && profile->pivot_size) profile->pivot_size[j] = big;
    if (profile) {
      // Row j of the upper factor reaches its own last entry and what its lower part
      // brings in from the rows above.
      int32_t r = last[j];
      for (int32_t k = lead[j]; k < j; ++k) r = std::max(r, reach[k]);
      reach[j] = r;
    }
    // A pivot that is negligible against its row, or not a number, is singular.
    if (!(magnitude(a[j][j]) * scale[j] >= 1e-15L)) return kSingularMatrix;
    const Extended inverse = 1 / a[j][j];
    for (int32_t i = j + 1; i <= bottom; ++i) {
      if (lead && lead[i] > j) continue;
      a[i][j] *= inverse;
    }
  }
  return 0;
}

int32_t lu_redo_rows(matrix_rows a, int32_t n, int32_t from_row, int32_t* pivots,
                     Extended* scale, lu_profile& profile) {
  const int32_t q = from_row;
  int32_t* lead = profile.lead;
  int32_t* last = profile.last;
  int32_t* reach = profile.reach;
  Extended* size = profile.pivot_size;
  for (int32_t j = 0; j < q; ++j)
    if (pivots[j] >= q) return kRowsMove;
  for (int32_t i = q; i < n; ++i) {
    const int32_t from = std::max(0, lead[i]), to = std::min(n - 1, last[i]);
    row_measure m = measure_row(a[i] + from, std::max(0, to - from + 1));
    if (m.largest == 0 || !m.finite) return kRowsMove;
    scale[i] = 1 / m.largest;
    lead[i] = m.first + from;
    last[i] = m.last + from;
  }
  // The steps of lu_decompose on the rows from q on; the rows above hold their factors.
  column_reports reports(n);
  for (int32_t j = 0; j < n; ++j) {
    reports.at(j);
    for (int32_t i = q; i < j; ++i) {
      if (reach[i] < j) continue;
      Extended sum = a[i][j];
      for (int32_t k = lead[i]; k < i; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    // Before column q the rows above keep their pivots: every row below must lose to them.
    const bool kept = j < q;
    Extended big = kept ? size[j] : 0;
    int32_t imax = j;
    for (int32_t i = std::max(j, q); i < n; ++i) {
      if (lead[i] > j) continue;
      Extended sum = a[i][j];
      for (int32_t k = lead[i]; k < j; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      const Extended d = scale[i] * magnitude(sum);
      if (d >= big) {
        if (kept) return kRowsMove;
        big = d;
        imax = i;
      }
    }
    if (!kept) {
      if (imax != j) {
        const int32_t from = std::min(lead[imax], lead[j]);
        const int32_t to = std::max({last[imax], last[j], j});
        swap_entries(a[imax] + from, a[j] + from, to - from + 1);
        std::swap(lead[imax], lead[j]);
        std::swap(last[imax], last[j]);
        std::swap(scale[imax], scale[j]);
      }
      pivots[j] = imax;
      size[j] = big;
      int32_t r = last[j];
      for (int32_t k = lead[j]; k < j; ++k) r = std::max(r, reach[k]);
      reach[j] = r;
      if (!(magnitude(a[j][j]) * scale[j] >= 1e-15L)) return kSingularMatrix;
    }
    const Extended inverse = 1 / a[j][j];
    for (int32_t i = std::max(j + 1, q); i < n; ++i) {
      if (lead[i] > j) continue;
      a[i][j] *= inverse;
    }
  }
  return 0;
}

namespace {

// Forward and back substitution on P A = L U (b, n entries, holds the right-hand side and
// receives the solution): lower(i, first, s, finite) takes row i's terms of L off s, first
// the row of the permuted right-hand side's first nonzero (the rows before it are zero and
// take no terms), and upper(i, s, finite) gives row i's unknown from s; `finite` tells
// whether every value found so far is finite.
template <class Lower, class Upper>
void substitute(int32_t n, const int32_t* pivots, Extended* b, Lower lower, Upper upper) {
  bool finite = true;
  int32_t first = -1;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t p = pivots[i];
    Extended s = b[p];
    b[p] = b[i];
    if (first >= 0) {
      s = lower(i, first, s, finite);
    } else if (s != 0) {
      first = i;
    }
    b[i] = s;
    finite = finite && std::isfinite(s);
  }
  for (int32_t i = n - 1; i >= 0; --i) {
    b[i] = upper(i, b[i], finite);
    finite = finite && std::isfinite(b[i]);
  }
}

}  // namespace

void lu_solve(matrix_rows a, int32_t n, const int32_t* pivots, Extended* b,
              const lu_profile* profile) {
  // A right-hand side that is not finite spreads through the zeros too: no profile then.
  for (int32_t i = 0; profile && i < n; ++i) {
    if (!std::isfinite(b[i])) profile = nullptr;
  }
  substitute(
      n, pivots, b,
      [&](int32_t i, int32_t first, Extended s, bool) {
        const int32_t from = profile ? std::max(first, profile->lead[i]) : first;
        for (int32_t k = from; k < i; ++k) s -= a[i][k] * b[k];
        return s;
      },
      [&](int32_t i, Extended s, bool) {
        const int32_t to = profile ? std::min(n - 1, profile->reach[i]) : n - 1;
        for (int32_t k = i + 1; k <= to; ++k) s -= a[i][k] * b[k];
        return s / a[i][i];
      });
}

void size_sparse_work(lu_sparse_work& work, int32_t n) {
  if (work.row_columns.size() < size_t(n)) {
    work.row_columns.resize(size_t(n));
    work.column_rows.resize(size_t(n));
  }
  if (work.listed.size() < size_t(n) * size_t(n)) work.listed.assign(size_t(n) * size_t(n), 0);
  work.place.resize(size_t(n));
  work.row_at.resize(size_t(n));
  work.columns.resize(size_t(n));
}

namespace {

// The marks of the listed entries of the first `rows` rows cleared however a decomposition
// ends.
struct clear_marks {
  lu_sparse_work& w;
  int32_t rows;
  ~clear_marks() {
    const size_t stride = w.row_columns.size();
    for (int32_t r = 0; r < rows; ++r)
      for (const int32_t c : w.row_columns[size_t(r)]) w.listed[size_t(r) * stride + size_t(c)] = 0;
  }
};

// The decomposition over the lists of A's nonzeros (work's row and column lists and marks,
// each row at its own place, scale its rows' scales). Column j is eliminated from the rows
// below it at step j. Each entry takes its terms in the order of the steps, which is the
// order of the inner products of lu_decompose, and the pivot is chosen from the same values
// with the same rule. Only the listed entries are read, moved and written.
int32_t eliminate_listed(matrix_rows a, int32_t n, int32_t* pivots, Extended* scale,
                         lu_sparse_work& work) {
  const size_t stride = work.row_columns.size();
  int32_t* columns = work.columns.data();
  column_reports reports(n);
  for (int32_t j = 0; j < n; ++j) {
    reports.at(j);
    Extended big = 0;
    int32_t imax = j;
    for (const int32_t r : work.column_rows[size_t(j)]) {
      const int32_t i = work.place[size_t(r)];
      // A zero measures 0 (the scales are positive and finite): it could win only while
      // nothing larger has been seen, and then only as the column's last row, set below.
      if (i < j || is_zero(a[i][j])) continue;
      const Extended d = scale[i] * magnitude(a[i][j]);
      if (d > big || (d == big && i > imax)) {  // on equal values the later row wins
        big = d;
        imax = i;
      }
    }
    if (big == 0) imax = n - 1;  // every entry measured 0: the last row, as by the rule
    if (imax != j) {
      const int32_t r = work.row_at[size_t(imax)], q = work.row_at[size_t(j)];
      // The entries either row lists; the others are zeros in both.
      const uint8_t* r_marks = work.listed.data() + size_t(r) * stride;
      for (const int32_t c : work.row_columns[size_t(r)]) swap_entries(a[imax] + c, a[j] + c, 1);
      for (const int32_t c : work.row_columns[size_t(q)])
        if (!r_marks[c]) swap_entries(a[imax] + c, a[j] + c, 1);
      std::swap(scale[imax], scale[j]);
      work.row_at[size_t(j)] = r;
      work.row_at[size_t(imax)] = q;
      work.place[size_t(r)] = j;
      work.place[size_t(q)] = imax;
    }
    pivots[j] = imax;
    const bool diagonal_listed =
        work.listed[size_t(work.row_at[size_t(j)]) * stride + size_t(j)] != 0;
    if (!diagonal_listed || !(magnitude(a[j][j]) * scale[j] >= 1e-15L)) return kSingularMatrix;
    const Extended inverse = 1 / a[j][j];
    const Extended* pivot = a[j];
    int32_t count = 0;
    for (const int32_t c : work.row_columns[size_t(work.row_at[size_t(j)])])
      if (c > j && !is_zero(pivot[c])) columns[count++] = c;
    for (const int32_t r : work.column_rows[size_t(j)]) {
      const int32_t i = work.place[size_t(r)];
      if (i <= j) continue;
      Extended* row = a[i];
      if (is_zero(row[j])) continue;
      row[j] *= inverse;
      const Extended l = row[j];
      uint8_t* marks = work.listed.data() + size_t(r) * stride;
      for (int32_t q = 0; q < count; ++q) {
        const int32_t c = columns[q];
        if (marks[c]) {
          row[c] -= l * pivot[c];
        } else {  // fill-in, listed for the steps to come
          marks[c] = 1;
          work.row_columns[size_t(r)].push_back(c);
          work.column_rows[size_t(c)].push_back(r);
          row[c] = Extended(0) - l * pivot[c];  // what the subtraction from a zero gives
        }
      }
    }
  }
  return 0;
}

}  // namespace

int32_t lu_decompose_listed(matrix_rows a, int32_t n, int32_t* pivots, Extended* scale,
                            lu_sparse_work& work) {
  size_sparse_work(work, n);
  const size_t stride = work.row_columns.size();
  work.factors_listed = false;
  clear_marks clearing{work, n};
  for (int32_t j = 0; j < n; ++j) work.column_rows[size_t(j)].clear();
  // The rows measured in order: the first that is zero, or that holds an entry that is not
  // finite, decides.
  bool finite = true;
  for (int32_t i = 0; i < n; ++i) {
    Extended largest = 0;
    bool row_finite = true;
    const Extended* row = a[i];
    for (const int32_t j : work.row_columns[size_t(i)]) {
      work.column_rows[size_t(j)].push_back(i);
      work.listed[size_t(i) * stride + size_t(j)] = 1;
      largest = std::max(largest, magnitude(row[j]));
      row_finite = row_finite && std::isfinite(row[j]);
    }
    if (finite && largest == 0) return kSingularMatrix;
    finite = finite && row_finite;
    scale[i] = 1 / largest;
    work.place[size_t(i)] = work.row_at[size_t(i)] = i;
  }
  if (!finite) {
    // A zero times an entry that is not finite is not a number: the whole matrix, its zeros
    // written, is factored by lu_decompose.
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t* marks = work.listed.data() + size_t(i) * stride;
      for (int32_t j = 0; j < n; ++j)
        if (!marks[j]) a[i][j] = 0;
    }
    return lu_decompose(a, n, pivots, scale);
  }
  const int32_t code = eliminate_listed(a, n, pivots, scale, work);
  work.factors_listed = code == 0;
  return code;
}

void lu_solve_transposed(matrix_rows a, int32_t n, const int32_t* pivots, Extended* b) {
  // P A = L U, so A^T x = b is U^T L^T (P x) = b: forward through U^T, back through L^T
  // (unit diagonal), then the row exchanges undone in the reverse of their order.
  for (int32_t i = 0; i < n; ++i) {
    Extended s = b[i];
    for (int32_t k = 0; k < i; ++k)
      if (!is_zero(a[k][i])) s -= a[k][i] * b[k];
    b[i] = s / a[i][i];
  }
  for (int32_t i = n - 1; i >= 0; --i) {
    Extended s = b[i];
    for (int32_t k = i + 1; k < n; ++k)
      if (!is_zero(a[k][i])) s -= a[k][i] * b[k];
    b[i] = s;
  }
  for (int32_t i = n - 1; i >= 0; --i) std::swap(b[i], b[pivots[i]]);
}

// ---- solves over the factors' nonzeros ---------------------------------------------------

namespace {

// The column lists of the factors, from their row lists taken in the order of the rows:
// ascending rows. Each column's count is at the place after it.
template <class Real>
void transpose_factors(int32_t n, lu_lists_of<Real>& lists) {
  using lines = typename lu_lists_of<Real>::lines;
  lists.cursor.resize(size_t(n));
  auto transpose = [&](const lines& rows, lines& columns) {
    for (int32_t j = 0; j < n; ++j) columns.start[size_t(j) + 1] += columns.start[size_t(j)];
    columns.index.resize(rows.index.size());
    columns.value.resize(rows.value.size());
    std::copy(columns.start.begin(), columns.start.end() - 1, lists.cursor.begin());
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t l = rows.start[size_t(i)]; l < rows.start[size_t(i) + 1]; ++l) {
        const int32_t at = lists.cursor[size_t(rows.index[size_t(l)])]++;
        columns.index[size_t(at)] = i;
        columns.value[size_t(at)] = rows.value[size_t(l)];
      }
    }
  };
  transpose(lists.lower_rows, lists.lower_columns);
  transpose(lists.upper_rows, lists.upper_columns);
}

template <class Real>
void start_lists(int32_t n, lu_lists_of<Real>& lists) {
  lists.n = n;
  lists.diagonal.resize(size_t(n));
  for (auto* l : {&lists.lower_rows, &lists.upper_rows}) {
    l->start.assign(size_t(n) + 1, 0);
    l->index.clear();
    l->value.clear();
  }
  for (auto* l : {&lists.lower_columns, &lists.upper_columns}) l->start.assign(size_t(n) + 1, 0);
}

// Entry (i, j) of the factors into the lists (the diagonal's apart), row i's entries in
// ascending columns, each row ended by end_listed_row.
template <class Real>
void list_entry(lu_lists_of<Real>& lists, int32_t i, int32_t j, Real x) {
  if (j == i) {
    lists.diagonal[size_t(i)] = x;
    return;
  }
  auto& line = j < i ? lists.lower_rows : lists.upper_rows;
  line.index.push_back(j);
  line.value.push_back(x);
  ++(j < i ? lists.lower_columns : lists.upper_columns).start[size_t(j) + 1];
}

template <class Real>
void end_listed_row(lu_lists_of<Real>& lists, int32_t i) {
  lists.lower_rows.start[size_t(i) + 1] = int32_t(lists.lower_rows.index.size());
  lists.upper_rows.start[size_t(i) + 1] = int32_t(lists.upper_rows.index.size());
}

}  // namespace

void list_factors(matrix_rows a, int32_t n, const lu_sparse_work& work, lu_lists& lists) {
  if (!work.factors_listed) {
    list_factors(a, n, lists);
    return;
  }
  start_lists(n, lists);
  std::vector<int32_t>& order = lists.cursor;
  for (int32_t i = 0; i < n; ++i) {
    const Extended* row = a[i];
    const std::vector<int32_t>& listed = work.row_columns[size_t(work.row_at[size_t(i)])];
    order.assign(listed.begin(), listed.end());
    std::sort(order.begin(), order.end());
    for (const int32_t j : order)
      if (j == i || !is_zero(row[j])) list_entry(lists, i, j, row[j]);
    end_listed_row(lists, i);
  }
  transpose_factors(n, lists);
}

void list_factors(matrix_rows a, int32_t n, lu_lists& lists) {
  start_lists(n, lists);
  lu_lists::lines& lr = lists.lower_rows;
  lu_lists::lines& ur = lists.upper_rows;
  for (int32_t i = 0; i < n; ++i) {
    const Extended* row = a[i];
    for (int32_t j = 0; j < i; ++j) {
      if (is_zero(row[j])) continue;
      lr.index.push_back(j);
      lr.value.push_back(row[j]);
      ++lists.lower_columns.start[size_t(j) + 1];
    }
    lists.diagonal[size_t(i)] = row[i];
    for (int32_t j = i + 1; j < n; ++j) {
      if (is_zero(row[j])) continue;
      ur.index.push_back(j);
      ur.value.push_back(row[j]);
      ++lists.upper_columns.start[size_t(j) + 1];
    }
    lr.start[size_t(i) + 1] = int32_t(lr.index.size());
    ur.start[size_t(i) + 1] = int32_t(ur.index.size());
  }
  transpose_factors(n, lists);
}

namespace {

// Row i's terms over columns from..to-1 of a line taken off s, every column's, a zero where
// none is listed.
Extended every_term(const lu_lists::lines& line, const Extended* v, int32_t i, int32_t from,
                    int32_t to, Extended s) {
  int32_t l = line.start[size_t(i)];
  const int32_t end = line.start[size_t(i) + 1];
  while (l < end && line.index[size_t(l)] < from) ++l;
  for (int32_t k = from; k < to; ++k) {
    const bool listed = l < end && line.index[size_t(l)] == k;
    const Extended factor = listed ? line.value[size_t(l++)] : Extended(0);
    s -= factor * v[k];
  }
  return s;
}

// Row i's terms of the lower factor from column `first` on taken off s: the listed ones
// while every value found is finite, else every one.
Extended lower_terms(const lu_lists& lists, const Extended* v, int32_t i, int32_t first,
                     Extended s, bool finite) {
  const lu_lists::lines& lower = lists.lower_rows;
  if (!finite) return every_term(lower, v, i, first, i, s);
  int32_t l = lower.start[size_t(i)];
  const int32_t end = lower.start[size_t(i) + 1];
  while (l < end && lower.index[size_t(l)] < first) ++l;
  for (; l < end; ++l) s -= lower.value[size_t(l)] * v[lower.index[size_t(l)]];
  return s;
}

// Row i's unknown: its terms of the upper factor taken off s, as lower_terms takes them,
// and divided by its diagonal entry.
Extended upper_terms(const lu_lists& lists, int32_t n, const Extended* v, int32_t i, Extended s,
                     bool finite) {
  const lu_lists::lines& upper = lists.upper_rows;
  if (!finite) {
    s = every_term(upper, v, i, i + 1, n, s);
  } else {
    for (int32_t l = upper.start[size_t(i)]; l < upper.start[size_t(i) + 1]; ++l)
      s -= upper.value[size_t(l)] * v[upper.index[size_t(l)]];
  }
  return s / lists.diagonal[size_t(i)];
}

// The terms of a line's entries from..to-1 taken off s for b and off t for c, side by side.
inline void take_two(const lu_lists::lines& line, int32_t from, int32_t to, const Extended* b,
                     const Extended* c, Extended& s, Extended& t) {
  for (int32_t l = from; l < to; ++l) {
    const Extended u = line.value[size_t(l)];
    const int32_t k = line.index[size_t(l)];
    s -= u * b[k];
    t -= u * c[k];
  }
}

}  // namespace

void lu_solve(int32_t n, const int32_t* pivots, Extended* b, const lu_lists& lists) {
  // A skipped term is a zero factor times a finite value: a zero, which changes at most a
  // zero's sign. Once a value that is not finite is found, its products with the zeros count
  // (not numbers), so every later row takes all its terms, zeros too, as the plain solve does.
  substitute(
      n, pivots, b,
      [&](int32_t i, int32_t first, Extended s, bool finite) {
        return lower_terms(lists, b, i, first, s, finite);
      },
      [&](int32_t i, Extended s, bool finite) { return upper_terms(lists, n, b, i, s, finite); });
}

namespace {

// The transposed solve over the listed factors, in either precision.
template <class Real>
void solve_listed_transposed(const lu_lists_of<Real>& lists, const int32_t* pivots, Real* b) {
  const int32_t n = lists.n;
  const auto& upper = lists.upper_columns;
  const auto& lower = lists.lower_columns;
  for (int32_t i = 0; i < n; ++i) {
    Real s = b[i];
    for (int32_t l = upper.start[size_t(i)]; l < upper.start[size_t(i) + 1]; ++l)
      s -= upper.value[size_t(l)] * b[upper.index[size_t(l)]];
    b[i] = s / lists.diagonal[size_t(i)];
  }
  for (int32_t i = n - 1; i >= 0; --i) {
    Real s = b[i];
    for (int32_t l = lower.start[size_t(i)]; l < lower.start[size_t(i) + 1]; ++l)
      s -= lower.value[size_t(l)] * b[lower.index[size_t(l)]];
    b[i] = s;
  }
  for (int32_t i = n - 1; i >= 0; --i) std::swap(b[i], b[pivots[i]]);
}

}  // namespace

void lu_solve_transposed(const lu_lists& lists, const int32_t* pivots, Extended* b) {
  // The plain transposed solve skips the zero factors itself: the same terms in the same
  // order, whatever the values.
  solve_listed_transposed(lists, pivots, b);
}

void lu_solve(int32_t n, const int32_t* pivots, Extended* b, Extended* c, const lu_lists& lists) {
  // Each right-hand side keeps its own first nonzero and its own finiteness, as its solve
  // alone would; while both are finite and under way a row's terms are taken for both in
  // one pass over its listed entries, else each as lu_solve takes them.
  const lu_lists::lines& lower = lists.lower_rows;
  const lu_lists::lines& upper = lists.upper_rows;
  bool finite_b = true, finite_c = true;
  int32_t first_b = -1, first_c = -1;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t p = pivots[i];
    Extended s = b[p], t = c[p];
    b[p] = b[i];
    c[p] = c[i];
    if (first_b >= 0 && first_c >= 0 && finite_b && finite_c) {
      int32_t l = lower.start[size_t(i)];
      const int32_t end = lower.start[size_t(i) + 1];
      while (l < end && lower.index[size_t(l)] < std::min(first_b, first_c)) ++l;
      // The terms before the later first nonzero belong to the other side only.
      for (; l < end && lower.index[size_t(l)] < first_c; ++l)
        s -= lower.value[size_t(l)] * b[lower.index[size_t(l)]];
      for (; l < end && lower.index[size_t(l)] < first_b; ++l)
        t -= lower.value[size_t(l)] * c[lower.index[size_t(l)]];
      take_two(lower, l, end, b, c, s, t);
    } else {
      if (first_b >= 0) {
        s = lower_terms(lists, b, i, first_b, s, finite_b);
      } else if (s != 0) {
        first_b = i;
      }
      if (first_c >= 0) {
        t = lower_terms(lists, c, i, first_c, t, finite_c);
      } else if (t != 0) {
        first_c = i;
      }
    }
    b[i] = s;
    c[i] = t;
    finite_b = finite_b && std::isfinite(s);
    finite_c = finite_c && std::isfinite(t);
  }
  for (int32_t i = n - 1; i >= 0; --i) {
    if (finite_b && finite_c) {
      Extended s = b[i], t = c[i];
      take_two(upper, upper.start[size_t(i)], upper.start[size_t(i) + 1], b, c, s, t);
      const Extended d = lists.diagonal[size_t(i)];
      b[i] = s / d;
      c[i] = t / d;
    } else {
      b[i] = upper_terms(lists, n, b, i, b[i], finite_b);
      c[i] = upper_terms(lists, n, c, i, c[i], finite_c);
    }
    finite_b = finite_b && std::isfinite(b[i]);
    finite_c = finite_c && std::isfinite(c[i]);
  }
}

void lu_solve_transposed(const lu_lists& lists, const int32_t* pivots, Extended* b, Extended* c) {
  const int32_t n = lists.n;
  const lu_lists::lines& upper = lists.upper_columns;
  const lu_lists::lines& lower = lists.lower_columns;
  for (int32_t i = 0; i < n; ++i) {
    Extended s = b[i], t = c[i];
    take_two(upper, upper.start[size_t(i)], upper.start[size_t(i) + 1], b, c, s, t);
    const Extended d = lists.diagonal[size_t(i)];
    b[i] = s / d;
    c[i] = t / d;
  }
  for (int32_t i = n - 1; i >= 0; --i) {
    Extended s = b[i], t = c[i];
    take_two(lower, lower.start[size_t(i)], lower.start[size_t(i) + 1], b, c, s, t);
    b[i] = s;
    c[i] = t;
  }
  for (int32_t i = n - 1; i >= 0; --i) {
    std::swap(b[i], b[pivots[i]]);
    std::swap(c[i], c[pivots[i]]);
  }
}

// ---- factors in double precision, for refined solves -------------------------------------

// The least scaled pivot (a pivot over its row's largest entry) a factorisation in double
// precision takes; a smaller one leaves the basis to the Extended factorisation.
constexpr double kDoublePivotFloor = 1e-15;
// The least share of a column's largest scaled magnitude at which its own row stays its pivot.
constexpr double kDoublePivotThreshold = 0.1;

int32_t lu_decompose_double(int32_t n, const int32_t* row_start, const int32_t* index,
                            const Extended* value, int32_t* pivots, lu_double_work& w,
                            lu_lists_of<double>& lists) {
  // The rows' scales, and the matrix by columns rounded to double.
  w.scale.resize(size_t(n));
  w.column_start.assign(size_t(n) + 1, 0);
  for (int32_t i = 0; i < n; ++i) {
    double largest = 0;
    for (int32_t l = row_start[i]; l < row_start[i + 1]; ++l) {
      const double x = static_cast<double>(value[l]);
      if (!std::isfinite(x)) return kSingularMatrix;
      largest = std::max(largest, std::fabs(x));
      ++w.column_start[size_t(index[l]) + 1];
    }
    if (largest == 0) return kSingularMatrix;
    w.scale[size_t(i)] = 1 / largest;
  }
  for (int32_t j = 0; j < n; ++j) w.column_start[size_t(j) + 1] += w.column_start[size_t(j)];
  w.column_index.resize(size_t(row_start[n]));
  w.column_value.resize(size_t(row_start[n]));
  w.cursor.assign(w.column_start.begin(), w.column_start.end() - 1);
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t l = row_start[i]; l < row_start[i + 1]; ++l) {
      const int32_t at = w.cursor[size_t(index[l])]++;
      w.column_index[size_t(at)] = i;
      w.column_value[size_t(at)] = static_cast<double>(value[l]);
    }
  }

  // Column q eliminated at step q, left-looking: the earlier steps that reach it (through
  // its nonzeros' rows and the lower factor's columns of the steps they reach) are applied
  // in the order of the steps over a work column that is zero elsewhere, so a step costs
  // its own arithmetic. The steps and rows a column reaches are one set of bits: step s's
  // bit s, and the bit open + i of row i while it is not pivoted (its step_of until then),
  // so each term marks what it reaches without a branch (which one it is, nothing foretells)
  // and the steps come out of the set in order. The pivot is the column's own row where its
  // scaled magnitude is at least kDoublePivotThreshold of the largest among the rows not yet
  // pivoted, else the largest (on equal ones the later row).
  const int32_t words = (n + 63) / 64, open = words * 64;
  w.x.assign(size_t(n), 0.0);
  w.step_of.resize(size_t(n));
  for (int32_t i = 0; i < n; ++i) w.step_of[size_t(i)] = open + i;
  w.reach.resize(size_t(n));
  w.row_of.resize(size_t(n));
  w.steps.assign(2 * size_t(words), 0);
  // The factors' columns are listed as they are found: the lower factor's over A's rows
  // until every row has its step.
  start_lists(n, lists);
  lu_lists_of<double>::lines& lower = lists.lower_columns;
  lu_lists_of<double>::lines& upper = lists.upper_columns;
  for (auto* line : {&lower, &upper}) {
    line->index.clear();
    line->value.clear();
  }
  double* x = w.x.data();
  int32_t* step_of = w.step_of.data();
  int32_t* row_of = w.row_of.data();
  int32_t* rows = w.reach.data();  // the rows not yet pivoted that a column reaches
  uint64_t* steps = w.steps.data();
  column_reports reports(n);
  for (int32_t q = 0; q < n; ++q) {
    reports.at(q);
    auto reach = [&](int32_t i) {
      const int32_t s = step_of[i];
      steps[s >> 6] |= uint64_t(1) << (s & 63);
    };
    for (int32_t l = w.column_start[size_t(q)]; l < w.column_start[size_t(q) + 1]; ++l) {
      const int32_t i = w.column_index[size_t(l)];
      x[i] = w.column_value[size_t(l)];
      reach(i);
    }
    const int32_t* l_start = lower.start.data();
    const int32_t* l_index = lower.index.data();
    const double* l_value = lower.value.data();
    for (int32_t word = 0; word < words; ++word) {
      while (steps[word] != 0) {
        const uint64_t bits = steps[word];
        steps[word] = bits & (bits - 1);
        const int32_t s = word * 64 + __builtin_ctzll(bits);
        const int32_t i = row_of[s];
        const double u = x[i];
        x[i] = 0;
        if (u == 0) continue;
        upper.index.push_back(s);
        upper.value.push_back(u);
        for (int32_t e = l_start[s]; e < l_start[s + 1]; ++e) {
          const int32_t r = l_index[e];
          x[r] -= l_value[e] * u;
          reach(r);
        }
      }
    }
    // The rows not yet pivoted that the column reaches, in ascending order.
    int32_t count = 0;
    for (int32_t word = words; word < 2 * words; ++word) {
      for (uint64_t bits = steps[word]; bits != 0; bits &= bits - 1)
        rows[count++] = (word - words) * 64 + __builtin_ctzll(bits);
      steps[word] = 0;
    }
    double big = 0;
    int32_t p = -1;
    for (int32_t t = 0; t < count; ++t) {
      const int32_t i = rows[t];
      const double d = w.scale[size_t(i)] * std::fabs(x[i]);
      if (d > big || (d == big && d != 0 && i > p)) {
        big = d;
        p = i;
      }
    }
    if (!(big >= kDoublePivotFloor)) {
      for (int32_t t = 0; t < count; ++t) x[rows[t]] = 0;
      return kSingularMatrix;
    }
    if (step_of[q] >= open &&
        w.scale[size_t(q)] * std::fabs(x[q]) >= kDoublePivotThreshold * big)
      p = q;
    const double pivot = x[p];
    step_of[p] = q;
    row_of[q] = p;
    lists.diagonal[size_t(q)] = pivot;
    for (int32_t t = 0; t < count; ++t) {
      const int32_t i = rows[t];
      const double v = x[i];
      x[i] = 0;
      if (v == 0 || i == p) continue;
      lower.index.push_back(i);
      lower.value.push_back(v / pivot);
    }
    lower.start[size_t(q) + 1] = int32_t(lower.index.size());
    upper.start[size_t(q) + 1] = int32_t(upper.index.size());
  }

  // The lower factor's rows by their steps, and the lists by rows from those by columns
  // (each row's entries in ascending columns).
  for (int32_t& r : lower.index) r = step_of[r];
  auto list_rows = [&](const lu_lists_of<double>::lines& columns, lu_lists_of<double>::lines& rows) {
    rows.index.resize(columns.index.size());
    rows.value.resize(columns.index.size());
    for (const int32_t r : columns.index) ++rows.start[size_t(r) + 1];
    for (int32_t i = 0; i < n; ++i) rows.start[size_t(i) + 1] += rows.start[size_t(i)];
    lists.cursor.assign(rows.start.begin(), rows.start.end() - 1);
    for (int32_t j = 0; j < n; ++j) {
      for (int32_t e = columns.start[size_t(j)]; e < columns.start[size_t(j) + 1]; ++e) {
        const int32_t place = lists.cursor[size_t(columns.index[size_t(e)])]++;
        rows.index[size_t(place)] = j;
        rows.value[size_t(place)] = columns.value[size_t(e)];
      }
    }
  };
  list_rows(lower, lists.lower_rows);
  list_rows(upper, lists.upper_rows);

  // The row pivoted at each step as the exchanges of the rows as given that bring it there.
  std::vector<int32_t>& at = w.step_of;  // the row at each place (the steps used up)
  std::vector<int32_t>& place = w.reach;  // each row's place
  for (int32_t i = 0; i < n; ++i) at[size_t(i)] = place[size_t(i)] = i;
  for (int32_t q = 0; q < n; ++q) {
    const int32_t r = w.row_of[size_t(q)], from = place[size_t(r)];
    pivots[q] = from;
    at[size_t(from)] = at[size_t(q)];
    place[size_t(at[size_t(q)])] = from;
    at[size_t(q)] = r;
    place[size_t(r)] = q;
  }
  return 0;
}

void round_factors(const lu_lists& factors, lu_lists_of<double>& rounded) {
  rounded.n = factors.n;
  auto round = [](const std::vector<Extended>& from, std::vector<double>& to) {
    to.resize(from.size());
    for (size_t e = 0; e < from.size(); ++e) to[e] = static_cast<double>(from[e]);
  };
  const lu_lists::lines* from[] = {&factors.lower_rows, &factors.lower_columns,
                                   &factors.upper_rows, &factors.upper_columns};
  lu_lists_of<double>::lines* to[] = {&rounded.lower_rows, &rounded.lower_columns,
                                      &rounded.upper_rows, &rounded.upper_columns};
  for (int l = 0; l < 4; ++l) {
    to[l]->start = from[l]->start;
    to[l]->index = from[l]->index;
    round(from[l]->value, to[l]->value);
  }
  round(factors.diagonal, rounded.diagonal);
}

void lu_solve(int32_t n, const int32_t* pivots, double* b, const lu_lists_of<double>& lists) {
  const auto& lower = lists.lower_rows;
  const auto& upper = lists.upper_rows;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t p = pivots[i];
    double s = b[p];
    b[p] = b[i];
    for (int32_t l = lower.start[size_t(i)]; l < lower.start[size_t(i) + 1]; ++l)
      s -= lower.value[size_t(l)] * b[lower.index[size_t(l)]];
    b[i] = s;
  }
  for (int32_t i = n - 1; i >= 0; --i) {
    double s = b[i];
    for (int32_t l = upper.start[size_t(i)]; l < upper.start[size_t(i) + 1]; ++l)
      s -= upper.value[size_t(l)] * b[upper.index[size_t(l)]];
    b[i] = s / lists.diagonal[size_t(i)];
  }
}

void lu_solve_transposed(const lu_lists_of<double>& lists, const int32_t* pivots, double* b) {
  solve_listed_transposed(lists, pivots, b);
}

// ---- product-form updates of a basis ---------------------------------------------------

void eta_file::clear() {
  position.clear();
  pivot.clear();
  start.assign(1, 0);
  index.clear();
  value.clear();
}

bool eta_file::add(const Extended* d, int32_t n, int32_t p, Extended small) {
  // One pass over d: its nonzeros are appended as they are measured (zeros are finite and
  // raise no largest magnitude), and taken back when the column is refused.
  if (start.empty()) start.push_back(0);
  const size_t held = index.size();
  Extended largest = 0;
  bool finite = true;
  for (int32_t i = 0; i < n; ++i) {
    if (is_zero(d[i])) continue;
    if (!std::isfinite(d[i])) {
      finite = false;
      break;
    }
    largest = std::max(largest, magnitude(d[i]));
    if (i == p) continue;
    index.push_back(i);
    value.push_back(d[i]);
  }
  if (!finite || !(magnitude(d[p]) > small * largest)) {
    index.resize(held);
    value.resize(held);
    return false;
  }
  position.push_back(p);
  pivot.push_back(d[p]);
  start.push_back(int32_t(index.size()));
  return true;
}

namespace {

// v's exchanged entry p divided by the eta's (finite, nonzero) pivot, answered; a zero stays
// a zero, with the quotient's sign, and answers 0.
Extended divide_exchanged(Extended* v, int32_t p, Extended pivot) {
  if (is_zero(v[p])) {
    if (pivot < 0) v[p] = -v[p];
    return 0;
  }
  v[p] /= pivot;
  return v[p];
}

}  // namespace

void eta_file::forward(Extended* x, int32_t first) const {
  // E^-1 x: the exchanged entry divided by the pivot, the others less its multiples.
  for (int32_t t = first; t < count(); ++t) {
    const Extended xp = divide_exchanged(x, position[size_t(t)], pivot[size_t(t)]);
    if (xp == 0) continue;
    for (int32_t l = start[size_t(t)]; l < start[size_t(t) + 1]; ++l) x[index[size_t(l)]] -= value[size_t(l)] * xp;
  }
}

void eta_file::forward(Extended* x, Extended* y) const {
  // Each vector's exchanged entry as forward takes it; the others of both in one pass over
  // the eta's nonzeros.
  for (int32_t t = 0; t < count(); ++t) {
    const int32_t p = position[size_t(t)];
    const Extended xp = divide_exchanged(x, p, pivot[size_t(t)]);
    const Extended yp = divide_exchanged(y, p, pivot[size_t(t)]);
    const int32_t from = start[size_t(t)], to = start[size_t(t) + 1];
    if (xp != 0 && yp != 0) {
      for (int32_t l = from; l < to; ++l) {
        const Extended v = value[size_t(l)];
        const int32_t i = index[size_t(l)];
        x[i] -= v * xp;
        y[i] -= v * yp;
      }
    } else if (xp != 0) {
      for (int32_t l = from; l < to; ++l) x[index[size_t(l)]] -= value[size_t(l)] * xp;
    } else if (yp != 0) {
      for (int32_t l = from; l < to; ++l) y[index[size_t(l)]] -= value[size_t(l)] * yp;
    }
  }
}

void eta_file::backward(Extended* c) const {
  // E^-T c, the last eta first: only the exchanged entry changes.
  for (int32_t t = count() - 1; t >= 0; --t) {
    const int32_t p = position[size_t(t)];
    Extended s = c[p];
    for (int32_t l = start[size_t(t)]; l < start[size_t(t) + 1]; ++l) s -= value[size_t(l)] * c[index[size_t(l)]];
    c[p] = s / pivot[size_t(t)];
  }
}

void eta_file::backward(Extended* c, Extended* d) const {
  for (int32_t t = count() - 1; t >= 0; --t) {
    const int32_t p = position[size_t(t)];
    Extended s = c[p], u = d[p];
    for (int32_t l = start[size_t(t)]; l < start[size_t(t) + 1]; ++l) {
      const Extended v = value[size_t(l)];
      const int32_t i = index[size_t(l)];
      s -= v * c[i];
      u -= v * d[i];
    }
    c[p] = s / pivot[size_t(t)];
    d[p] = u / pivot[size_t(t)];
  }
}

// ---- rank-revealing elimination ---------------------------------------------------------

namespace {

struct pivot_choice {
  int32_t row, column;
  Extended size;
};

pivot_choice find_pivot(matrix_rows a, int32_t j, int32_t last_row, int32_t columns,
                        int diagonal) {
  pivot_choice best{j, j, magnitude(a[j][j])};
  for (int32_t k = j; k < last_row; ++k) {
    if (diagonal) {
      if (k >= columns) break;  // a diagonal exists only inside the columns
      const Extended v = magnitude(a[k][k]);
      if (v > best.size) best = pivot_choice{k, k, v};
    } else {
      for (int32_t l = j; l < columns; ++l) {
        const Extended v = magnitude(a[k][l]);
        if (v > best.size) best = pivot_choice{k, l, v};
      }
    }
  }
  return best;
}

void swap_lists(int32_t* x, int32_t& x_count, int32_t* y, int32_t& y_count) {
  const int32_t n = std::max(x_count, y_count);
  for (int32_t i = 0; i < n; ++i) std::swap(x[i], y[i]);
  std::swap(x_count, y_count);
}

// The complete-pivoting elimination's matrix as sparse rows, packed into the caller's rows
// or into the work's lines: while it runs, row k holds its entries' values one after another
// from its first entry on, and its list names the column of each (its label), every column
// outside the list holding a zero; a column's list names the rows that hold it. A column
// exchange then only changes labels, and a row's entries lie together. At the end every
// value goes back to its column, unless the caller takes the rows packed (in the lines).
// Every value is computed exactly as the plain elimination computes it, a known zero taken
// as +0; only entries known to be zero are passed over.
// Rows come packed only with the entries given.
sparse_lines* packed_lines(const elimination_work& w) {
  return w.entries_given ? w.lines : nullptr;
}

class sparse_elimination {
 public:
  sparse_elimination(matrix_rows a, Extended* b, int32_t r, int32_t c, const elimination_work& w)
      : a_(a), b_(b), r_(r), c_(c), w_(w), lines_(packed_lines(w)) {
    if (!lines_) {
      values_ = a_;
      row_lists_ = w_.row_columns;
      column_rows_ = w_.column_rows;
      column_places_ = w_.column_places;
    }
  }
  sparse_elimination(const sparse_elimination&) = delete;
  sparse_elimination& operator=(const sparse_elimination&) = delete;

  // Row scaling, the lists, the packed rows and every row's peak. When an entry is not
  // finite every row lists all its columns in order (so that its packed entries are the
  // whole row), since a zero times such an entry is not a number.
  void start() {
    bool finite = true;
    if (lines_) point_at_lines();
    for (int32_t l = 0; l < c_; ++l) {
      w_.column_count[l] = 0;
      w_.column_mark[l] = -1;
    }
    for (int32_t i = 0; i < r_; ++i) {
      int32_t* list = row_list(i);
      Extended* row = values(i);
      int32_t& count = w_.row_count[i];
      if (!w_.entries_given) {
        count = 0;
        for (int32_t l = 0; l < c_; ++l)
          if (!is_zero(a_[i][l])) list[count++] = l;
      }
      // Only the nonzero entries stay listed, each once.
      const int32_t stamp = next_stamp();
      int32_t kept = 0;
      Extended largest = 0;
      for (int32_t e = 0; e < count; ++e) {
        const int32_t l = list[e];
        Extended* at = lines_ ? row + e : row + l;
        if (!lines_) {
          if (l < 0 || l >= c_ || w_.column_mark[l] == stamp) continue;
          w_.column_mark[l] = stamp;
        }
        if (is_zero(*at)) {
          *at = 0;
          continue;
        }
        const Extended x = *at;
        largest = std::max(largest, magnitude(x));
        finite = finite && std::isfinite(x);
        if (lines_ && kept != e) {
          copy_value(row + kept, at);
          row[e] = 0;
        }
        list[kept++] = l;
      }
      count = kept;
      if (largest > 1e-200L) {  // a zero scaled stays as it was
        const Extended inverse = 1 / largest;
        for (int32_t e = 0; e < count; ++e) (lines_ ? row[e] : row[list[e]]) *= inverse;
        b_[i] *= inverse;
      }
    }
    if (!finite) {
      if (lines_) {
        spread_lines();
      } else {
        for (int32_t i = 0; i < r_; ++i) {
          for (int32_t l = 0; l < c_; ++l) w_.row_columns[i][l] = l;
          w_.row_count[i] = c_;
        }
      }
    } else if (!lines_) {
      for (int32_t i = 0; i < r_; ++i) {
        const int32_t* list = w_.row_columns[i];
        const int32_t count = w_.row_count[i];
        for (int32_t e = 0; e < count; ++e) copy_value(w_.scratch + e, a_[i] + list[e]);
        for (int32_t e = 0; e < count; ++e) a_[i][list[e]] = 0;
        for (int32_t e = 0; e < count; ++e) copy_value(a_[i] + e, w_.scratch + e);
      }
    }
    for (int32_t i = 0; i < r_; ++i) {
      const int32_t* list = row_list(i);
      for (int32_t e = 0; e < w_.row_count[i]; ++e) add_to_column(list[e], i, e);
    }
    for (int32_t i = 0; i < r_; ++i) row_peak(i, 0);
    // The tournament of the peaks: leaf r + k holds row k, every other node the better of
    // its two children.
    for (int32_t k = 0; k < r_; ++k) {
      w_.peak_tree[r_ + k] = k;
      w_.peak_key[r_ + k] = static_cast<double>(w_.size[k]);
    }
    for (int32_t i = r_ - 1; i >= 1; --i) set_node(i);
    tree_ready_ = true;
  }

  // The rows as the caller takes them: packed in the lines as they are, or every value back
  // in its column.
  void finish() {
    if (!lines_) unpack();
  }

  // Every value back in its column, the rest of each row zero.
  void unpack() {
    for (int32_t i = 0; i < r_; ++i) {
      const int32_t* list = w_.row_columns[i];
      const int32_t count = w_.row_count[i];
      for (int32_t e = 0; e < count; ++e) copy_value(w_.scratch + e, a_[i] + e);
      for (int32_t e = 0; e < count; ++e) a_[i][e] = 0;
      for (int32_t e = 0; e < count; ++e) copy_value(a_[i] + list[e], w_.scratch + e);
    }
  }

  // The complete-pivot search of find_pivot over the rows' kept peaks: a row wins exactly
  // when its peak is strictly larger than the best so far in row order, at the peak's first
  // column; so the winner is the first row of the largest peak, unless that peak is no
  // larger than the entry (j, j) the search starts from.
  pivot_choice pivot(int32_t j, int32_t last_row) const {
    const int32_t at = place(j, j);
    pivot_choice best{j, j, at < 0 ? Extended(0) : magnitude(values(j)[at])};
    int32_t node = -1;
    auto take = [&](int32_t other) { node = node < 0 ? other : better_node(node, other); };
    for (int32_t lo = j + r_, hi = last_row + r_; lo < hi; lo >>= 1, hi >>= 1) {
      if (lo & 1) take(lo++);
      if (hi & 1) take(--hi);
    }
    if (node < 0) return best;
    const int32_t winner = w_.peak_tree[node];
    if (w_.size[winner] > best.size)
      best = pivot_choice{winner, w_.column[winner], w_.size[winner]};
    return best;
  }

  // Column j changes places with column pc in every row that holds either: only labels
  // change.
  void exchange_columns(int32_t j, int32_t pc) {
    const int32_t* rows_j = column_list(j);
    const int32_t* places_j = place_list(j);
    for (int32_t e = 0; e < w_.column_count[j]; ++e) row_list(rows_j[e])[places_j[e]] = pc;
    const int32_t* rows_pc = column_list(pc);
    const int32_t* places_pc = place_list(pc);
    for (int32_t e = 0; e < w_.column_count[pc]; ++e) row_list(rows_pc[e])[places_pc[e]] = j;
    if (lines_) {
      std::swap(lines_->columns[size_t(j)], lines_->columns[size_t(pc)]);
      std::swap(lines_->rows_at[size_t(j)], lines_->rows_at[size_t(pc)]);
      std::swap(lines_->places_at[size_t(j)], lines_->places_at[size_t(pc)]);
      std::swap(lines_->column_room[size_t(j)], lines_->column_room[size_t(pc)]);
      std::swap(w_.column_count[j], w_.column_count[pc]);
      return;
    }
    int32_t count_j = w_.column_count[j], count_pc = w_.column_count[pc];
    swap_lists(w_.column_places[j], count_j, w_.column_places[pc], count_pc);
    swap_lists(w_.column_rows[j], w_.column_count[j], w_.column_rows[pc], w_.column_count[pc]);
  }

  // Rows j and pr (both not yet pivoted) change places, with their lists and peaks; the
  // right-hand side is the caller's.
  void exchange_rows(int32_t j, int32_t pr) {
    int32_t* row_j = row_list(j);
    int32_t* row_p = row_list(pr);
    // Every column either row holds names the other row instead; each entry keeps its
    // place, since the entries change rows with their places.
    const int32_t seen = next_stamp();
    auto rename = [&](int32_t l) {
      if (w_.column_mark[l] == seen) return;
      w_.column_mark[l] = seen;
      int32_t* rows = column_list(l);
      for (int32_t q = 0; q < w_.column_count[l]; ++q) {
        if (rows[q] == j) rows[q] = pr;
        else if (rows[q] == pr) rows[q] = j;
      }
    };
    for (int32_t e = 0; e < w_.row_count[j]; ++e) rename(row_j[e]);
    for (int32_t e = 0; e < w_.row_count[pr]; ++e) rename(row_p[e]);
    if (lines_) {
      // The lines themselves change places.
      std::swap(lines_->rows[size_t(j)], lines_->rows[size_t(pr)]);
      std::swap(lines_->value_at[size_t(j)], lines_->value_at[size_t(pr)]);
      std::swap(lines_->column_at[size_t(j)], lines_->column_at[size_t(pr)]);
      std::swap(w_.row_count[j], w_.row_count[pr]);
    } else {
      // Past its count a packed row is zero.
      swap_entries(a_[j], a_[pr], std::max(w_.row_count[j], w_.row_count[pr]));
      swap_lists(row_j, w_.row_count[j], row_p, w_.row_count[pr]);
    }
    std::swap(w_.size[j], w_.size[pr]);
    std::swap(w_.column[j], w_.column[pr]);
    tree_update(j);
    tree_update(pr);
  }

  // The pivot row divided by its pivot, which becomes 1, with its right-hand side.
  void normalise(int32_t j) {
    const int32_t at = place(j, j);
    Extended* row = values(j);
    const Extended inverse = 1 / row[at];
    row[at] = 1;
    for (int32_t e = 0; e < w_.row_count[j]; ++e)
      if (e != at) row[e] *= inverse;
    b_[j] *= inverse;
  }

  // Every lower row that holds the pivot column becomes its difference from f times the
  // pivot row (f its entry there, when larger than eps) and loses that entry; the peak of
  // a lower row that sat in one of the exchanged columns j and pc is searched again.
  void eliminate_below(int32_t j, int32_t pc, Extended eps) {
    const int32_t* pivot_list = row_list(j);
    const int32_t pivot_count = w_.row_count[j];
    const Extended* pivot_row = values(j);
    const Extended zero = 0;
    // The pivot row's columns, each with its place.
    const int32_t in_pivot = next_stamp(), used = next_stamp();
    for (int32_t e = 0; e < pivot_count; ++e) {
      w_.column_mark[pivot_list[e]] = in_pivot;
      w_.column_place[pivot_list[e]] = e;
    }
    // Column j's list is only read and shortened below: no row gains column j.
    int32_t* rows_j = column_list(j);
    int32_t* places_j = place_list(j);
    for (int32_t e = 0; e < w_.column_count[j]; ++e) {
      const int32_t k = rows_j[e];
      if (k <= j) continue;
      const int32_t at = places_j[e];
      const Extended f = values(k)[at];
      remove_entry(k, at);
      if (magnitude(f) > eps) {
        // Room for the fill-in: the pivot row's columns the row does not hold.
        if (lines_) make_room(k, w_.row_count[k] + pivot_count);
        int32_t* own = row_list(k);
        Extended* row = values(k);
        const int32_t count = w_.row_count[k];
        for (int32_t q = 0; q < count; ++q) {
          const int32_t l = own[q];
          if (w_.column_mark[l] == in_pivot) {
            row[q] = f * pivot_row[w_.column_place[l]] - row[q];
            w_.column_mark[l] = used;
          } else {
            row[q] = f * zero - row[q];
          }
        }
        for (int32_t q = 0; q < pivot_count; ++q) {
          const int32_t l = pivot_list[q];
          if (w_.column_mark[l] == used) {
            w_.column_mark[l] = in_pivot;
            continue;
          }
          if (l == j) continue;
          row[w_.row_count[k]] = f * pivot_row[q] - zero;
          own[w_.row_count[k]] = l;
          add_to_column(l, k, w_.row_count[k]++);
        }
        b_[k] = f * b_[j] - b_[k];
        row_peak(k, j + 1);
      } else {
        update_peak(k, j, pc);
      }
    }
    const int32_t* rows_pc = column_list(pc);
    for (int32_t e = 0; e < w_.column_count[pc]; ++e) {
      const int32_t k = rows_pc[e];
      if (k > j) update_peak(k, j, pc);
    }
    // The pivot column is now zero below the pivot.
    int32_t kept = 0;
    for (int32_t e = 0; e < w_.column_count[j]; ++e) {
      if (rows_j[e] > j) continue;
      places_j[kept] = places_j[e];
      rows_j[kept++] = rows_j[e];
    }
    w_.column_count[j] = kept;
  }

 private:
  int32_t next_stamp() { return stamp_++; }

  // Row k's values, its list of columns; column l's list of rows and of their places.
  Extended* values(int32_t k) const { return values_[k]; }
  int32_t* row_list(int32_t k) const { return row_lists_[k]; }
  int32_t* column_list(int32_t l) const { return column_rows_[l]; }
  int32_t* place_list(int32_t l) const { return column_places_[l]; }

  // The lines' storage reached through their tables, as a's rows and the work's lists are:
  // the rows' as the caller left them, every column's as the last elimination did (new
  // columns empty).
  void point_at_lines() {
    sparse_lines& s = *lines_;
    s.value_at.resize(size_t(r_));
    s.column_at.resize(size_t(r_));
    for (size_t i = 0; i < size_t(r_); ++i) {
      s.value_at[i] = s.rows[i].value.data();
      s.column_at[i] = s.rows[i].column.data();
    }
    if (s.columns.size() < size_t(c_)) {
      s.columns.resize(size_t(c_));
      s.rows_at.resize(size_t(c_), nullptr);
      s.places_at.resize(size_t(c_), nullptr);
      s.column_room.resize(size_t(c_), 0);
    }
    values_ = s.value_at.data();
    row_lists_ = s.column_at.data();
    column_rows_ = s.rows_at.data();
    column_places_ = s.places_at.data();
    column_room_ = s.column_room.data();
  }

  // Row k of the lines has room for `entries` entries; its tables follow its storage.
  void make_room(int32_t k, int32_t entries) {
    sparse_lines::row_line& line = lines_->rows[size_t(k)];
    if (size_t(entries) <= line.value.size()) return;
    lines_->grow_row(k, entries);
    lines_->value_at[size_t(k)] = line.value.data();
    lines_->column_at[size_t(k)] = line.column.data();
  }

  // Every line's value at its column and zeros elsewhere, each row listing all its columns
  // in order: the whole rows, packed.
  void spread_lines() {
    for (int32_t i = 0; i < r_; ++i) {
      make_room(i, c_);
      Extended* row = values(i);
      int32_t* list = row_list(i);
      const int32_t count = w_.row_count[i];
      for (int32_t e = 0; e < count; ++e) copy_value(w_.scratch + e, row + e);
      for (int32_t l = 0; l < c_; ++l) row[l] = 0;
      for (int32_t e = 0; e < count; ++e) copy_value(row + list[e], w_.scratch + e);
      for (int32_t l = 0; l < c_; ++l) list[l] = l;
      w_.row_count[i] = c_;
    }
  }

  // Row k holds column l at its entry e.
  void add_to_column(int32_t l, int32_t k, int32_t e) {
    int32_t& count = w_.column_count[l];
    if (column_room_ && count == column_room_[l]) lines_->grow_column(l);
    column_places_[l][count] = e;
    column_rows_[l][count++] = k;
  }

  static void copy_value(Extended* to, const Extended* from) {
    std::memcpy(to, from, sizeof(Extended));
  }

  // Where row k holds column l in its packed entries, from column l's list (short: the
  // rows that hold a column); -1 when it does not.
  int32_t place(int32_t k, int32_t l) const {
    const int32_t* rows = column_list(l);
    for (int32_t e = 0; e < w_.column_count[l]; ++e)
      if (rows[e] == k) return place_list(l)[e];
    return -1;
  }

  // The row's last entry takes the place of entry e, and the row stays zero past its count.
  void remove_entry(int32_t k, int32_t e) {
    int32_t& count = w_.row_count[k];
    int32_t* list = row_list(k);
    Extended* row = values(k);
    --count;
    if (e != count) {
      const int32_t moved = list[count];
      list[e] = moved;
      const int32_t* rows = column_list(moved);
      int32_t* places = place_list(moved);
      for (int32_t q = 0; q < w_.column_count[moved]; ++q)
        if (rows[q] == k) places[q] = e;
      copy_value(row + e, row + count);
    }
    row[count] = 0;
  }

  // Row k's largest |entry| over its columns from `from` on and the first column holding
  // it (0 for a row of zeros).
  void row_peak(int32_t k, int32_t from) {
    Extended best = -1;
    int32_t at = from;
    const int32_t* list = row_list(k);
    const Extended* row = values(k);
    for (int32_t e = 0; e < w_.row_count[k]; ++e) {
      const int32_t l = list[e];
      if (l < from) continue;
      const Extended v = magnitude(row[e]);
      if (v > best || (v == best && l < at)) {
        best = v;
        at = l;
      }
    }
    if (best < 0 && from < c_) best = 0;
    w_.size[k] = best;
    w_.column[k] = at;
    if (tree_ready_) tree_update(k);
  }

  // Of two nodes of the tournament, the one whose row has the larger peak, the first row on
  // equal peaks. A node's key is its row's peak, which is a double (a magnitude).
  int32_t better_node(int32_t x, int32_t y) const {
    if (w_.peak_key[x] > w_.peak_key[y]) return x;
    if (w_.peak_key[y] > w_.peak_key[x]) return y;
    return w_.peak_tree[x] < w_.peak_tree[y] ? x : y;
  }

  void set_node(int32_t i) {
    const int32_t from = better_node(2 * i, 2 * i + 1);
    w_.peak_tree[i] = w_.peak_tree[from];
    w_.peak_key[i] = w_.peak_key[from];
  }

  // Row k's peak changed. Above a node whose winner stays another row nothing changes.
  void tree_update(int32_t k) {
    w_.peak_key[r_ + k] = static_cast<double>(w_.size[k]);
    for (int32_t i = (r_ + k) >> 1; i >= 1; i >>= 1) {
      const int32_t was = w_.peak_tree[i];
      set_node(i);
      if (w_.peak_tree[i] == was && was != k) return;
    }
  }

  // Keeps row k's peak true for columns j+1 on after step j exchanged columns j and pc
  // (the row's entries are otherwise unchanged). Only a peak at j or pc moved: it is
  // searched again. A peak elsewhere stays the first of its size, since the entry that came
  // to pc was at j, before the peak, and so smaller.
  void update_peak(int32_t k, int32_t j, int32_t pc) {
    if (w_.size[k] <= 0) return;  // all zero: it can never be chosen
    const int32_t at = w_.column[k];
    if (at == j || at == pc) row_peak(k, j + 1);
  }

  matrix_rows a_;
  Extended* b_;
  int32_t r_, c_;
  const elimination_work w_;
  sparse_lines* const lines_;  // the rows packed in lines, or null: in a's rows
  // Each row's values and list, each column's lists: a's rows and the work's lists, or the
  // lines' tables.
  Extended* const* values_ = nullptr;
  int32_t* const* row_lists_ = nullptr;
  int32_t* const* column_rows_ = nullptr;
  int32_t* const* column_places_ = nullptr;
  const int32_t* column_room_ = nullptr;  // the rows each column's lines have room for
  int32_t stamp_ = 0;
  bool tree_ready_ = false;
};

}  // namespace

void sparse_lines::grow_column(int32_t l) {
  column_line& line = columns[size_t(l)];
  const size_t size = std::max<size_t>(8, 2 * line.row.size());
  line.row.resize(size);
  line.place.resize(size);
  rows_at[size_t(l)] = line.row.data();
  places_at[size_t(l)] = line.place.data();
  column_room[size_t(l)] = int32_t(size);
}

void sparse_lines::grow_row(int32_t i, int32_t entries) {
  row_line& line = rows[size_t(i)];
  const size_t size = std::max({size_t(entries), 2 * line.value.size(), size_t(8)});
  line.value.resize(size);
  line.column.resize(size);
}

int32_t rank_eliminate(matrix_rows a, Extended* b, int32_t* pivots, int32_t rows, int32_t columns,
                       int32_t* check, int32_t* pivot_count, int diagonal,
                       const elimination_work* kept) {
  const int32_t r = rows, c = columns;
  // Complete pivoting over sparse rows with kept peaks: each row's peak is searched again
  // only when the row or its peak column changes, and a step touches only the rows that
  // hold the pivot column or one of the exchanged columns.
  const elimination_work* peaks = diagonal ? nullptr : kept;
  sparse_elimination sparse(a, b, r, c, peaks ? *peaks : elimination_work{});
  if (peaks) {
    sparse.start();
  } else {
    for (int32_t i = 0; i < r; ++i) {
      const row_measure m = measure_row(a[i], c);
      if (m.largest > 1e-200L) {  // a zero scaled stays as it was
        const Extended inverse = 1 / m.largest;
        for (int32_t j = m.first; j <= m.last; ++j) a[i][j] *= inverse;
        b[i] *= inverse;
      }
    }
  }
  auto search = [&](int32_t j, int32_t last_row) {
    return peaks ? sparse.pivot(j, last_row) : find_pivot(a, j, last_row, c, diagonal);
  };
  const Extended eps = c * 1e-10L;
  int32_t g = r;
  bool extended = *check <= 0;
  int32_t dependent = 0;
  column_reports reports(c);
  auto steps = [&] {
    for (int32_t j = 0; j < r; ++j) {
      if (j == c) {  // every column has its pivot
        g = j;
        // The candidate rows left over have no pivot: they are dependent and are tested.
        if (dependent == 0 && *check > j) dependent = *check - j;
        break;
      }
      reports.at(j);
      if (*check <= j) extended = true;
      pivot_choice p = search(j, extended ? r : std::min(*check, r));
      if (p.size < eps) {
        if (extended) {
          g = j;
          break;
        }
        extended = true;
        dependent = *check - j;
        p = search(j, r);
        if (p.size < eps) {
          g = j;
          break;
        }
      }
      if (p.column != j) {
        if (peaks) {
          sparse.exchange_columns(j, p.column);
        } else {
          for (int32_t k = 0; k < r; ++k) std::swap(a[k][j], a[k][p.column]);
        }
      }
      pivots[j] = p.column;
      if (p.row != j) {
        std::swap(b[j], b[p.row]);
        if (peaks) {
          sparse.exchange_rows(j, p.row);
        } else {
          swap_entries(a[j] + j, a[p.row] + j, c - j);
        }
      }
      // Each lower row becomes its difference from f times the pivot row: the sign changes,
      // the solutions do not.
      if (peaks) {
        sparse.normalise(j);
        sparse.eliminate_below(j, p.column, eps);
        continue;
      }
      const Extended inverse = 1 / a[j][j];
      a[j][j] = 1;
      for (int32_t l = j + 1; l < c; ++l) a[j][l] *= inverse;
      b[j] *= inverse;
      for (int32_t k = j + 1; k < r; ++k) {
        const Extended f = a[k][j];
        if (magnitude(f) > eps) {
          for (int32_t l = j + 1; l < c; ++l) a[k][l] = f * a[j][l] - a[k][l];
          b[k] = f * b[j] - b[k];
        }
        a[k][j] = 0;
      }
    }
  };
  if (peaks) {
    // A progress report may end the elimination; the matrix keeps the values reached.
    try {
      steps();
    } catch (...) {
      sparse.finish();
      throw;
    }
    sparse.finish();
  } else {
    steps();
  }
  *pivot_count = g;


  if (*check == 0 || dependent == 0) {
    *check = 0;
    return 0;
  }
  Extended h = 0;
  for (int32_t k = 0; k < r; ++k) h = std::max(h, magnitude(b[k]));
  if (h < 1e-10L) h = 1e-10L;
  const Extended tau = c * 1e-4L * h;
  const int32_t first_free = *check - dependent;
  *check = dependent;
  // Right-hand sides are indexed by row; a pivot column beyond the rows has no entry.
  auto exchange = [&](int32_t i) {
    const int32_t q = pivots[i];
    if (q < r) std::swap(b[i], b[q]);
  };
  for (int32_t i = g - 1; i >= first_free; --i) exchange(i);
  for (int32_t i = first_free; i < r; ++i) {
    if (magnitude(b[i]) > tau) return 1;
  }
  for (int32_t i = first_free; i < g; ++i) exchange(i);
  return 0;
}

void rank_solve(matrix_rows a, Extended* x, const Extended* b, const int32_t* pivots,
                int32_t /*rows*/, int32_t columns, int32_t pivot_count,
                const elimination_work* entries) {
  const int32_t g = pivot_count, c = columns;
  for (int32_t k = g; k < c; ++k) x[k] = 0;
  // Once an unknown is not finite, a zero times it is not a number: the sums then run over
  // whole rows, as without lists.
  bool finite = true;
  for (int32_t j = g - 1; j >= 0; --j) {
    Extended s = b[j];
    if (entries && entries->entries_given && entries->lines) {
      // The row's terms in the order of their columns, as a sum over the whole row adds
      // them: the packed entries are sorted by their columns first.
      sparse_lines::row_line& line = entries->lines->rows[size_t(j)];
      int32_t* list = line.column.data();
      const int32_t count = entries->row_count[j];
      Extended* row = line.value.data();
      int32_t* order = entries->column_place;
      for (int32_t e = 0; e < count; ++e) order[e] = e;
      std::sort(order, order + count, [&](int32_t p, int32_t q) { return list[p] < list[q]; });
      for (int32_t e = 0; e < count; ++e)
        std::memcpy(entries->scratch + e, row + order[e], sizeof(Extended));
      for (int32_t e = 0; e < count; ++e) order[e] = list[order[e]];
      std::memcpy(list, order, size_t(count) * sizeof(int32_t));
      std::memcpy(row, entries->scratch, size_t(count) * sizeof(Extended));
      if (finite) {
        for (int32_t e = 0; e < count; ++e) {
          if (list[e] > j) s -= row[e] * x[list[e]];
        }
      } else {
        const Extended zero = 0;  // every column not listed
        int32_t e = 0;
        while (e < count && list[e] <= j) ++e;
        for (int32_t k = j + 1; k < c; ++k) s -= (e < count && list[e] == k ? row[e++] : zero) * x[k];
      }
    } else if (entries && finite) {
      // The row's terms in the order of their columns, as a sum over the whole row adds them.
      int32_t* list = entries->row_columns[j];
      std::sort(list, list + entries->row_count[j]);
      for (int32_t e = 0; e < entries->row_count[j]; ++e) {
        const int32_t k = list[e];
        if (k > j) s -= a[j][k] * x[k];
      }
    } else {
      for (int32_t k = j + 1; k < c; ++k) s -= a[j][k] * x[k];
    }
    x[j] = s;
    finite = finite && std::isfinite(s);
  }
  for (int32_t i = g - 1; i >= 0; --i) std::swap(x[i], x[pivots[i]]);
}

// ---- two-phase simplex ------------------------------------------------------------------

namespace {

// Set at the start of every simplex_solve; read by its ratio test.
Extended simplex_tolerance = 0;

struct entering {
  int32_t column;
  Extended value;  // keeps its sign
};

// The candidate column of the row with the largest entry, by value or by magnitude; on
// equal values the earlier candidate stays. No candidates: value 0. The entries are
// compared in their own type, which picks as their difference on Extended reals would: the
// difference of two numbers of one type is above zero exactly when the first is larger.
template <class T>
entering simplex_entering(T* const* t, int32_t row, const int32_t* candidates, int32_t count,
                          bool by_magnitude) {
  if (count <= 0) return entering{0, 0};
  const T* entries = t[row] + 1;
  int32_t column = candidates[1];
  T best = entries[column];
  if (by_magnitude) {
    T size = magnitude(best);
    for (int32_t i = 2; i <= count; ++i) {
      const int32_t k = candidates[i];
      const T v = entries[k];
      if (magnitude(v) > size) {
        column = k;
        best = v;
        size = magnitude(v);
      }
    }
  } else {
    for (int32_t i = 2; i <= count; ++i) {
      const int32_t k = candidates[i];
      const T v = entries[k];
      if (v > best) {
        column = k;
        best = v;
      }
    }
  }
  return entering{column, best};
}

// The least T at or above x: a T is below x exactly when it is below that.
template <class T>
T at_or_above(Extended x) {
  T d = static_cast<T>(x);
  if (static_cast<Extended>(d) < x) d = std::nextafter(d, std::numeric_limits<T>::infinity());
  return d;
}

// Exchange steps whose updates of the bulk of the tableau are put off and then applied
// several at a time. An exchange at (R, C) changes every other entry (r, c) by
//   T_rc = T_rc - T_Rc x f_r,   f_r = T_rC x p,   p = 1 / T_RC,
// skipped when f_r or T_Rc is zero, scales the pivot column by p and the pivot row by -p.
// Every entry undergoes the same operations in the same order as when each exchange is
// applied to the whole tableau at once, so every entry ends bit for bit the same; but an
// entry is loaded and stored once per batch of exchanges instead of once per exchange.
//
// An entry's version is the number of exchanges it has taken: the largest of the version
// of the bulk, of its row and of its column. The objective row, the auxiliary row and the
// constant column are brought up to date at every exchange, since each exchange reads
// them; the pivot row and column are brought up to date when they are chosen; any other
// row a decision reads (a tie-break, an artificial variable driven out, a row negated) is
// brought up to date first.
class deferred_exchanges {
 public:
  static constexpr int32_t kBatch = 6;

  // rows: the tableau's last row (m + 2); columns: its last column (n + 1).
  deferred_exchanges(matrix_rows t, int32_t rows, int32_t columns)
      : t_(t), rows_(rows), columns_(columns) {
    state().resize(rows, columns);
  }
  ~deferred_exchanges() { flush(); }
  deferred_exchanges(const deferred_exchanges&) = delete;
  deferred_exchanges& operator=(const deferred_exchanges&) = delete;

  // The row's multipliers of the pending exchanges are read once; each entry then takes
  // the exchanges newer than both its row's and its column's version.
  void bring_row(int32_t r) {
    work& w = state();
    if (w.row_version[r] == now_) return;
    const int32_t base = now_ - pending_;
    const int32_t first = std::max(base, w.row_version[r]) - base;
    Extended f[kBatch] = {};
    for (int32_t j = first; j < pending_; ++j) f[j] = w.multiplier(j)[r];
    for (int32_t c = 1; c <= columns_; ++c) {
      Extended x = t_[r][c];
      bool changed = false;
      for (int32_t j = std::max(first, w.column_version[c] - base); j < pending_; ++j) {
        const Extended a = w.pivot_row(j)[c];
        if (f[j] != 0 && a != 0) {
          x -= a * f[j];
          changed = true;
        }
      }
      if (changed) t_[r][c] = x;
    }
    w.row_version[r] = now_;
  }
  // The same for a column, whose pivot-row entries are read once.
  void bring_column(int32_t c) {
    work& w = state();
    if (w.column_version[c] == now_) return;
    const int32_t base = now_ - pending_;
    const int32_t first = std::max(base, w.column_version[c]) - base;
    Extended a[kBatch] = {};
    for (int32_t j = first; j < pending_; ++j) a[j] = w.pivot_row(j)[c];
    for (int32_t r = 1; r <= rows_; ++r) {
      Extended x = t_[r][c];
      bool changed = false;
      for (int32_t j = std::max(first, w.row_version[r] - base); j < pending_; ++j) {
        const Extended f = w.multiplier(j)[r];
        if (f != 0 && a[j] != 0) {
          x -= a[j] * f;
          changed = true;
        }
      }
      if (changed) t_[r][c] = x;
    }
    w.column_version[c] = now_;
  }

  // The exchange at T[pr+1][pc+1] over rows 1..i1+1 (and every column).
  void exchange(int32_t pr, int32_t pc, int32_t i1) {
    work& w = state();
    const int32_t R = pr + 1, C = pc + 1, last = i1 + 1;
    bring_row(R);
    bring_column(C);
    const int32_t slot = pending_;
    Extended* prow = w.pivot_row(slot);
    Extended* mult = w.multiplier(slot);
    for (int32_t c = 1; c <= columns_; ++c) prow[c] = t_[R][c];
    const Extended p = 1 / t_[R][C];
    for (int32_t r = 1; r <= rows_; ++r) {
      if (r == R || r > last) {
        mult[r] = 0;
        continue;
      }
      t_[r][C] *= p;
      mult[r] = t_[r][C];
    }
    // The rows and the column that are always kept up to date take the exchange now.
    for (const int32_t r : {int32_t(1), rows_}) {
      const Extended f = mult[r];
      if (f == 0) continue;
      for (int32_t c = 1; c <= columns_; ++c)
        if (c != C && prow[c] != 0) t_[r][c] -= prow[c] * f;
    }
    if (prow[1] != 0 && C != 1) {
      for (int32_t r = 2; r < rows_; ++r)
        if (mult[r] != 0) t_[r][1] -= prow[1] * mult[r];
    }
    for (int32_t c = 1; c <= columns_; ++c)
      if (c != C) t_[R][c] *= -p;
    t_[R][C] = p;
    ++now_;
    ++pending_;
    w.row_version[R] = w.row_version[1] = w.row_version[rows_] = now_;
    w.column_version[C] = w.column_version[1] = now_;
    if (pending_ == kBatch) flush();
  }

  // Every entry takes the exchanges it has not taken yet.
  void flush() {
    if (pending_ == 0) return;
    work& w = state();
    const int32_t base = now_ - pending_;
    // The pivot rows side by side, column by column, with whether each entry is to be taken
    // (nonzero, and the column has not taken that exchange yet); the columns that some
    // pending exchange changes (the others have a zero in every pending pivot row).
    int32_t touched = 0;
    for (int32_t c = 1; c <= columns_; ++c) {
      const int32_t from = std::max(base, w.column_version[c]) - base;
      bool changes = false;
      for (int32_t j = 0; j < kBatch; ++j) {
        const Extended a = j < pending_ ? w.pivot_row(j)[c] : 0;
        const bool takes = a != 0 && j >= from;
        w.across[size_t(c) * kBatch + size_t(j)] = a;
        w.taken[size_t(c) * kBatch + size_t(j)] = takes;
        changes = changes || takes;
      }
      if (changes) w.touched[size_t(touched++)] = c;
    }
    for (int32_t r = 1; r <= rows_; ++r) {
      const int32_t first = std::max(base, w.row_version[r]) - base;
      if (first == pending_) continue;
      Extended f[kBatch];
      bool row_takes[kBatch];
      bool any = false;
      for (int32_t j = 0; j < kBatch; ++j) {
        f[j] = j >= first && j < pending_ ? w.multiplier(j)[r] : 0;
        row_takes[j] = f[j] != 0;
        any = any || row_takes[j];
      }
      if (!any) continue;
      take_all(t_[r], f, row_takes, touched);
    }
    pending_ = 0;
  }

 private:
  // Work space shared by every solve (the engine runs one at a time), grown as needed.
  struct work {
    std::vector<Extended> rows_and_multipliers;
    std::vector<int32_t> row_version, column_version, touched;
    std::vector<Extended> across;  // entry c x kBatch + j: pending pivot row j at column c
    std::vector<uint8_t> taken;  // whether that entry is to be taken
    int32_t stride = 0;
    void resize(int32_t rows, int32_t columns) {
      stride = std::max(rows, columns) + 1;
      rows_and_multipliers.assign(size_t(2 * kBatch) * size_t(stride), 0);
      row_version.assign(size_t(rows) + 1, 0);
      column_version.assign(size_t(columns) + 1, 0);
      touched.assign(size_t(columns) + 1, 0);
      across.assign((size_t(columns) + 1) * kBatch, 0);
      taken.assign((size_t(columns) + 1) * kBatch, 0);
    }
    Extended* pivot_row(int32_t j) { return &rows_and_multipliers[size_t(j) * size_t(stride)]; }
    Extended* multiplier(int32_t j) {
      return &rows_and_multipliers[size_t(kBatch + j) * size_t(stride)];
    }
  };
  static work& state() {
    static work w;
    return w;
  }

  // The row's entries of the touched columns take the pending exchanges: exchange j where
  // row_takes[j] and the column's flag for j are set (the multiplier f[j] and the pivot
  // row's entry are nonzero, and the entry has not taken it yet).
  void take_all(Extended* row, const Extended* f, const bool* row_takes, int32_t touched) {
    work& w = state();
    for (int32_t at = 0; at < touched; ++at) {
      const int32_t c = w.touched[size_t(at)];
      const Extended* a = &w.across[size_t(c) * kBatch];
      const uint8_t* takes = &w.taken[size_t(c) * kBatch];
      Extended x = row[c];
#pragma GCC unroll 8
      for (int32_t j = 0; j < kBatch; ++j) {
        if (takes[j] && row_takes[j]) x -= a[j] * f[j];
      }
      row[c] = x;
    }
  }

  matrix_rows t_;
  int32_t rows_, columns_;
  int32_t now_ = 0;      // exchanges made
  int32_t pending_ = 0;  // of which the bulk has not taken the last pending_
};

// The row that limits the entering column first, ties broken by the ratios of the
// following columns; 0 when no row limits it. The entering column must be up to date; the
// rows compared on a tie are brought up to date.
template <class T, class Exchanges>
int32_t simplex_leaving(T* const* t, int32_t m, int32_t n, const int32_t* row_candidates,
                        int32_t pc, Exchanges& d) {
  const T below = at_or_above<T>(-simplex_tolerance);  // a pivot is below -tolerance
  int32_t pr = 0;
  T q = 0;
  for (int32_t idx = 1; idx <= m; ++idx) {
    const int32_t i = row_candidates[idx];
    const T piv = t[i + 1][pc + 1];
    if (!(piv < below)) continue;
    const T qi = -t[i + 1][1] / piv;
    if (pr == 0 || qi < q) {
      pr = i;
      q = qi;
    } else if (qi == q) {
      d.bring_row(pr + 1);
      d.bring_row(i + 1);
      for (int32_t k = 1; k <= n; ++k) {
        const T old_ratio = -t[pr + 1][k + 1] / t[pr + 1][pc + 1];
        const T new_ratio = -t[i + 1][k + 1] / piv;
        if (old_ratio != new_ratio) {
          if (new_ratio < old_ratio) pr = i;
          break;
        }
      }
    }
  }
  return pr;
}

// The two-phase simplex on a tableau of T, its exchanges made by Exchanges.
template <class T, class Exchanges>
void simplex_run(T* const* t, int32_t m, int32_t n, int32_t m1, int32_t m2, int32_t m3,
                 int32_t* result,
                 const simplex_work& w, int32_t pivot_cap, Extended tolerance_factor) {
  T big = 0;  // zeros cannot raise it
  for (int32_t i = 2; i <= m + 1; ++i) {
    for (int32_t k = 2; k <= n + 1; ++k)
      if (!is_zero(t[i][k])) big = std::max(big, magnitude(t[i][k]));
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
  Exchanges d(t, m + 2, n + 1);
  auto exchange = [&](int32_t pr, int32_t pc) {
    std::swap(w.column_vars[pc], w.row_vars[pr]);
    report_fraction(0.5L);
  };

  if (m2 + m3 != 0) {
    const int32_t aux = m + 2;
    for (int32_t k = 1; k <= n + 1; ++k) {
      T sum = 0;
      for (int32_t i = m1 + 1; i <= m; ++i) sum += t[i + 1][k];
      t[aux][k] = -sum;
    }
    // The sum of the values of the artificial variables still basic, read from the basis
    // itself: after many exchanges the auxiliary row can drift from it by far more than
    // the tolerance, and only the basis tells whether a feasible point has been reached.
    auto artificial_left = [&] {
      T sum = 0;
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
          *result = kSimplexInfeasible;
          return;
        }
        feasible = true;
      }
      if (!feasible) {
        d.bring_column(pc + 1);
        pr = simplex_leaving(t, m, n, w.row_candidates, pc, d);
        if (pr == 0) {
          // No row limits a column that seems to lower the infeasibility: when no
          // artificial variable is left with a value, that column is the auxiliary row's
          // drift and the basis is already feasible.
          if (artificial_left() > tol) {
            *result = kSimplexInfeasible;
            return;
          }
          feasible = true;
        }
      }
      if (feasible) {
        // Feasible: drive the artificial variables still basic at zero out of the basis.
        for (int32_t r = m1 + m2 + 1; r <= m; ++r) {
          if (w.row_vars[r] != n + r) continue;
          d.bring_row(r + 1);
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
              d.bring_row(i + 1);
              for (int32_t k = 1; k <= n + 1; ++k) t[i + 1][k] = -t[i + 1][k];
            }
          }
          break;
        }
      }
      if (--pivots_left < 0) {
        *result = kSimplexInfeasible;
        return;
      }
      d.exchange(pr, pc, m + 1);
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
      *result = kSimplexOptimum;
      return;
    }
    d.bring_column(e.column + 1);
    const int32_t pr = simplex_leaving(t, m, n, w.row_candidates, e.column, d);
    if (pr == 0) {
      *result = kSimplexUnbounded;
      return;
    }
    if (--pivots_left < 0) {
      *result = kSimplexInfeasible;
      return;
    }
    d.exchange(pr, e.column, m);
    exchange(pr, e.column);
  }
}

}  // namespace

int32_t simplex_pivot_cap(int32_t m, int32_t n) { return 100 + 20 * (m + n); }

void simplex_solve(matrix_rows t, int32_t m, int32_t n, int32_t m1, int32_t m2, int32_t m3,
                   int32_t* result, const simplex_work& w, int32_t pivot_cap,
                   Extended tolerance_factor) {
  // m = m1 + m2 + m3 is the caller's duty
  simplex_run<Extended, deferred_exchanges>(t, m, n, m1, m2, m3, result, w, pivot_cap,
                                            tolerance_factor);
}

}  // namespace eng
