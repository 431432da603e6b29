// Dense linear algebra for the constraint solver: LU with implicit scaling, rank-revealing
// elimination of possibly singular or rectangular systems, and a two-phase tableau simplex.
// Everything works in place on the caller's storage; only the simplex keeps a work area of
// its own, grown to the largest tableau it has seen. Matrices are row tables (entry
// [i][j]); magnitudes are compared after rounding to double precision.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ext80.h"

namespace eng {

using matrix_rows = Extended* const*;

constexpr int32_t kSingularMatrix = 2002;

// Work space of a decomposition that follows the matrix's profile (n entries each): each
// row's first and last nonzero column, and how far each row of the upper factor reaches.
// Filled by lu_decompose, read by lu_solve.
struct lu_profile {
  int32_t* lead;
  int32_t* last;
  int32_t* reach;
  // The caller has set lead and last to bounds outside which its rows are zero (lead past
  // last for a zero row), so only the entries inside them are read.
  bool spans_given = false;
  // Given (n entries), each column's pivot size as the pivot search compared it: its scaled
  // magnitude.
  Extended* pivot_size = nullptr;
  // Given, set by lu_decompose: every entry was finite, so lead and last are the rows' own.
  bool* rows_finite = nullptr;
};

// A (n x n) is replaced by its factors in pivoted row order; pivots[j] is the row exchanged
// with row j at step j; scale (n) is work space. Answers 0, or kSingularMatrix (a zero row,
// found before A is touched, or a negligible scaled pivot). With `profile` the entries known
// to be zero (before a row's first nonzero, past an upper row's reach) are skipped and only
// the rows that can hold a column's entries are visited: the same factors of a banded
// matrix in time of its band.
int32_t lu_decompose(matrix_rows a, int32_t n, int32_t* pivots, Extended* scale,
                     const lu_profile* profile = nullptr);
// Answer of lu_redo_rows when a row it was given would take a pivot of the rows above.
constexpr int32_t kRowsMove = -1;
// The factors of a matrix that differs from one lu_decompose factored with `profile` (spans
// given, pivot sizes kept, every entry finite) only in its rows from `from_row` on: rows
// above it of a, pivots, scale and the profile are as that decomposition left them (or this
// one), and the rows from from_row on hold the new rows, zero outside their given leads and
// lasts. Only those rows are eliminated, with the same operations in the same order as a
// decomposition of the whole, so the factors, pivots and verdict are those lu_decompose
// gives. Answers as it does, or kRowsMove when the rows above did not keep their places in
// the last decomposition, or a new row would take one of their pivots, is zero or is not
// finite; the new rows may then hold partial values, and the caller decomposes the whole.
int32_t lu_redo_rows(matrix_rows a, int32_t n, int32_t from_row, int32_t* pivots,
                     Extended* scale, lu_profile& profile);
// b (n) holds the right-hand side and receives the solution; `profile` as the
// decomposition left it, or none.
void lu_solve(matrix_rows a, int32_t n, const int32_t* pivots, Extended* b,
              const lu_profile* profile = nullptr);

// Work space of lu_decompose_listed, kept from one decomposition to the next: the lists of
// where each row (by the row it was in A) and each column may hold a nonzero, every row's
// place, and a mark of each listed entry (all clear between decompositions).
struct lu_sparse_work {
  std::vector<std::vector<int32_t>> row_columns, column_rows;
  std::vector<int32_t> place, row_at, columns;
  std::vector<uint8_t> listed;
  // The factors lie at the listed entries only (not when an entry was not finite, and
  // lu_decompose factored the whole matrix).
  bool factors_listed = false;
};

// Grows the work space to n rows and columns (its lists and marks as they were).
void size_sparse_work(lu_sparse_work& work, int32_t n);
// The factors and pivots lu_decompose gives without a profile of a matrix given by its
// nonzeros, for a caller that has them at hand: row i's entries are a[i][c] for the columns
// c of work.row_columns[i] (each listed once, none of them a zero), and every other entry of
// a, whatever it holds, is taken for a zero and left as it is: a need not be cleared. The
// elimination runs column by column with a term taken only where both its factors are
// nonzero: each column's rows and the pivot row's columns are read from the lists, grown
// with the fill-in, so that a decomposition takes time of its nonzero updates, for sparse
// matrices that no band describes (a basis of contact rows). The same verdict, pivots and
// factor values (but for the sign of a zero) as lu_decompose of the matrix with those zeros,
// but that the factors lie only at the entries work then lists (work.factors_listed;
// list_factors with `work` reads them). A matrix with a listed entry that is not finite is
// factored whole by lu_decompose, its other entries written as zeros first.
int32_t lu_decompose_listed(matrix_rows a, int32_t n, int32_t* pivots, Extended* scale,
                            lu_sparse_work& work);
// The transposed system: b (n) holds the right-hand side of A^T x = b and receives x, with
// the factors of A that lu_decompose left without a profile.
void lu_solve_transposed(matrix_rows a, int32_t n, const int32_t* pivots, Extended* b);

// The nonzero entries of the factors lu_decompose left without a profile, so that a solve
// visits only them: the lower factor (strictly below the diagonal, its diagonal ones
// implied) and the upper one (strictly above) each listed by row and by column, every
// line's entries in ascending order (but the lower factor's columns of lu_decompose_double,
// in the order its elimination reached their rows), the diagonal kept apart. Filled by
// list_factors; the storage is kept, so a refilling of no larger factors allocates nothing.
template <class Real>
struct lu_lists_of {
  struct lines {
    std::vector<int32_t> start;  // n + 1: where each line's entries begin, the last the end
    std::vector<int32_t> index;  // each entry's column (in a row) or row (in a column)
    std::vector<Real> value;
  };
  int32_t n = 0;
  lines lower_rows, lower_columns, upper_rows, upper_columns;
  std::vector<Real> diagonal;
  std::vector<int32_t> cursor;  // work space of the filling
};
using lu_lists = lu_lists_of<Extended>;
void list_factors(matrix_rows a, int32_t n, lu_lists& lists);
// The same lists of the factors lu_decompose_listed left, read from its work space's lists
// (from the whole of a when it factored the whole matrix).
void list_factors(matrix_rows a, int32_t n, const lu_sparse_work& work, lu_lists& lists);
// lu_solve and lu_solve_transposed on factors `lists` holds. Their terms are taken in the
// plain solves' order: the same results bit for bit, but for the sign of a zero in
// lu_solve's (which takes every term, zeros too, for a right-hand side or a value on the way
// that is not finite).
void lu_solve(int32_t n, const int32_t* pivots, Extended* b, const lu_lists& lists);
// lu_solve of two right-hand sides at once, b and c (distinct), each receiving what the solve
// of it alone gives, bit for bit, zeros' signs too.
void lu_solve(int32_t n, const int32_t* pivots, Extended* b, Extended* c, const lu_lists& lists);
void lu_solve_transposed(const lu_lists& lists, const int32_t* pivots, Extended* b);
// The transposed solve of two right-hand sides at once, b and c (distinct), each receiving
// what the solve of it alone gives, bit for bit: the two sums of a row are independent, so
// they run side by side over one reading of the factors.
void lu_solve_transposed(const lu_lists& lists, const int32_t* pivots, Extended* b, Extended* c);

// Factors in double precision of a matrix (n x n) given by its rows' nonzeros (row i's in
// index/value from row_start[i] to row_start[i + 1], each column once), for solves whose
// results a caller refines against the matrix in Extended arithmetic; the caller orders the
// rows and columns so that the factors stay sparse (row i paired with column i). A sparse
// left-looking elimination, column by column over the rows the column's nonzeros reach
// through the lower factor, so that the work is that of the factors' own arithmetic, not
// n x n: a column's pivot is its paired row while that row's magnitude over its row's
// largest entry is at least a tenth of the largest such among the rows not yet pivoted (the
// order's sparsity is kept so), else that largest. Answers 0 with the factors in `lists` and
// the row exchanges in pivots (n), as lu_decompose gives them, or kSingularMatrix: a zero
// row, an entry that is not finite in double, or a column whose largest scaled magnitude is
// negligible. `work` is work space kept from one factorisation to the next.
struct lu_double_work {
  std::vector<double> scale, x;  // each row's scale; the column being eliminated
  std::vector<int32_t> column_start, column_index, cursor;  // the matrix by columns
  std::vector<double> column_value;
  // Each row's step (pivoted) or mark (not yet), each step's row, the rows a column reaches,
  // and the set of bits of the steps and rows it reaches.
  std::vector<int32_t> step_of, row_of, reach;
  std::vector<uint64_t> steps;
};
int32_t lu_decompose_double(int32_t n, const int32_t* row_start, const int32_t* index,
                            const Extended* value, int32_t* pivots, lu_double_work& work,
                            lu_lists_of<double>& lists);
// Factors in Extended arithmetic rounded to double precision, for refined solves likewise.
void round_factors(const lu_lists& factors, lu_lists_of<double>& rounded);
// A x = b and A^T x = b on those factors: b (n) receives x.
void lu_solve(int32_t n, const int32_t* pivots, double* b, const lu_lists_of<double>& lists);
void lu_solve_transposed(const lu_lists_of<double>& lists, const int32_t* pivots, double* b);

// The product form of a square basis B (n x n) after column exchanges: B = B0 E1 ... Et,
// B0 the basis last factored (its solves are the caller's) and each Ei the identity but for
// the column at its position, the entering column solved on the basis before it. A pivot
// thus costs a solve and the entering column's nonzeros instead of a factorisation.
struct eta_file {
  std::vector<int32_t> position;  // the exchanged position of each eta
  std::vector<Extended> pivot;    // its entry there
  std::vector<int32_t> start;     // where each eta's other nonzeros begin (one more: the end)
  std::vector<int32_t> index;
  std::vector<Extended> value;

  int32_t count() const { return int32_t(position.size()); }
  void clear();
  // Appends the exchange of position p for a column whose solve on the present basis is d (n
  // entries). False, appending nothing, when an entry of d is not finite or its entry at p is
  // at most `small` times its largest: the basis is to be factored afresh instead.
  bool add(const Extended* d, int32_t n, int32_t p, Extended small);
  // x (n) holds B0^-1 b and receives B^-1 b. With `first`, only the etas from the first-th
  // on are applied: x then holds the solve on the basis the first-th eta updates.
  void forward(Extended* x, int32_t first = 0) const;
  // forward of two vectors at once (distinct), each as forward of it alone.
  void forward(Extended* x, Extended* y) const;
  // c (n) holds the right-hand side of B^T w = c and receives the one of B0^T w = c', so that
  // the caller's transposed solve on B0 gives w.
  void backward(Extended* c) const;
  // backward of two right-hand sides at once (distinct), each as backward of it alone.
  void backward(Extended* c, Extended* d) const;
};

// The rows of a packed sparse elimination and its columns' lists, in storage that grows
// with what each line holds: row i's values with the column of each (its entries from 0 up
// to its count), column l's rows with the entry of each row that holds it. A line's
// capacity is the size of its vectors (a row's two alike, a column's two alike). The
// elimination grows a line that its fill-in reaches and sizes the columns, which are its
// own (kept as it left them); the caller sizes the rows and keeps the lines from one
// elimination to the next, so that storage is allocated only where a line outgrows what it
// held before.
struct sparse_lines {
  sparse_lines() = default;
  // The tables point into the lines' own storage: lines move, and are not copied.
  sparse_lines(sparse_lines&&) = default;
  sparse_lines& operator=(sparse_lines&&) = default;
  sparse_lines(const sparse_lines&) = delete;
  sparse_lines& operator=(const sparse_lines&) = delete;
  struct row_line {
    std::vector<Extended> value;
    std::vector<int32_t> column;
  };
  struct column_line {
    std::vector<int32_t> row, place;
  };
  std::vector<row_line> rows;
  std::vector<column_line> columns;
  // Work space of the elimination: where each line's storage lies while it runs, and the
  // rows each column has room for.
  std::vector<Extended*> value_at;
  std::vector<int32_t*> column_at, rows_at, places_at;
  std::vector<int32_t> column_room;
  // Row i holds at least `entries` entries, its first ones as they were.
  void reserve_row(int32_t i, int32_t entries) {
    if (size_t(entries) > rows[size_t(i)].value.size()) grow_row(i, entries);
  }
  void grow_row(int32_t i, int32_t entries);
  // Column l's lists have room for more rows than they have, their first ones as they were
  // (its room and places in the tables with them).
  void grow_column(int32_t l);
};

// Work space of rank_eliminate's complete pivoting over sparse rows. Every row keeps the
// list of columns where it may be nonzero (unordered; every entry outside it is zero) and
// every column the list of rows that hold it, so that a step touches only the rows and
// entries it changes; every row keeps its largest magnitude over the columns not yet
// pivoted and the first column holding it. Without lines, lists hold up to columns
// (row_columns) and up to rows (column_rows) entries; size, column and row_count have rows
// entries, column_count, column_mark, column_place and scratch columns, peak_tree and
// peak_key 2 x rows (a tournament of the peaks, so that a pivot is found in time of log
// rows).
// rank_solve reads the rows' lists.
struct elimination_work {
  Extended* size;
  int32_t* column;
  int32_t* peak_tree;
  double* peak_key;
  int32_t* const* row_columns;
  int32_t* row_count;
  int32_t* const* column_rows;
  int32_t* column_count;
  int32_t* column_mark;
  int32_t* column_place;
  Extended* scratch;
  // The caller has filled row_columns (or the lines' rows) and row_count with lists that
  // hold every nonzero entry of its rows (zeros may be among them), so only those entries
  // are read.
  bool entries_given = false;
  // With entries given: the rows come and go packed in `lines`, row i's values in its
  // entries 0 to row_count[i] - 1 in the order of its columns there (each column listed
  // once), and the columns' lists are kept there too: the matrix a, row_columns, column_rows
  // and column_places are not used (a may be null). rank_solve reads the rows so. A row's
  // entries then lie together, and the storage is that of the entries the rows hold with
  // their fill-in.
  sparse_lines* lines = nullptr;
  // Parallel to column_rows: the entry of each listed row that holds the column.
  int32_t* const* column_places = nullptr;
};

// Row-scaled elimination of A (rows x columns) with b (rows); both are changed. The first
// `check` rows are pivot candidates before the others; diagonal = 1 pivots on the diagonal
// (square symmetric systems), 0 on the whole remaining block. pivots (min(rows, columns)
// entries): pivots[j] receives the column exchanged with column j. pivot_count receives
// the number of independent rows. Answers 1 when the dependent candidate rows are
// inconsistent (check then holds their number), else 0; rows beyond the columns count as
// dependent. check 0 never tests consistency.
// With `work` (complete pivoting only) the same pivots are found from each row's kept
// largest entry instead of a search of the whole remaining block at every step, and rows
// are exchanged and combined over the entries of their lists only: a step costs the rows
// it changes, not r x c. Entries known to be zero are left as they were, so only the sign
// of a zero may differ from the plain elimination. With work's lines the rows come and go
// there, a is not read, and rows grow with their fill-in.
int32_t rank_eliminate(matrix_rows a, Extended* b, int32_t* pivots, int32_t rows, int32_t columns,
                       int32_t* check, int32_t* pivot_count, int diagonal,
                       const elimination_work* work = nullptr);
// x (columns) receives a solution; unknowns without a pivot are 0. `entries`: the work of a
// complete-pivoting rank_eliminate, whose rows' lists name the terms of the sums (each
// list is left in ascending order; with lines, a is not read).
void rank_solve(matrix_rows a, Extended* x, const Extended* b, const int32_t* pivots,
                int32_t rows, int32_t columns, int32_t pivot_count,
                const elimination_work* entries = nullptr);

// Simplex tableau, rows and columns from 1: row 1 the objective to maximise (column 1 its
// constant, column k+1 the coefficient of variable k); rows 2..m+1 the constraints, first m1
// at-most, then m2 at-least, then m3 equalities, each as its non-negative right-hand side
// in column 1 and the negated coefficients after it; row m+2 is work space. So T needs
// m+3 rows of n+2 columns. Work vectors count from 1: column_vars (n), row_vars (m),
// column_candidates (n+1), row_candidates (m), open_surplus (m2); allocate one more each.
constexpr int32_t kSimplexOptimum = 0;
constexpr int32_t kSimplexUnbounded = 1;
constexpr int32_t kSimplexInfeasible = -1;

struct simplex_work {
  int32_t* column_vars;
  int32_t* row_vars;
  int32_t* column_candidates;
  int32_t* row_candidates;
  int32_t* open_surplus;
};

// The pivot tolerance of simplex_solve is this factor times the number of variables times the
// largest constraint coefficient.
constexpr Extended kSimplexToleranceFactor = 1e-12L;

// The exchanges are applied to the bulk of the tableau a few at a time (each entry takes
// the same operations in the same order as with one exchange at a time, so the tableau ends
// the same bit for bit); the rows and columns each choice reads are brought up to date first.
// result: 0 optimum (row_vars[i] is basic in row i with its value in T[i+1][1], every other
// variable 0, the optimum in T[1][1]), 1 unbounded, -1 infeasible. A problem that has not
// settled after pivot_cap exchanges (degenerate cycling) reports -1; a negative cap means
// simplex_pivot_cap(m, n).
void simplex_solve(matrix_rows t, int32_t m, int32_t n, int32_t m1, int32_t m2, int32_t m3,
                   int32_t* result, const simplex_work& work, int32_t pivot_cap = -1,
                   Extended tolerance_factor = kSimplexToleranceFactor);
int32_t simplex_pivot_cap(int32_t m, int32_t n);

}  // namespace eng
