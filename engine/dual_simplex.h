// A bounded dual simplex in double precision over the contact program (see contact_ladder.h),
// working on the basis's kernel: the tight rows T over the basic forces X, the k x k matrix
// A[T, X]. The basic forces solve A[T, X] x_X = b_T, the rows outside T have their slacks
// basic. The kernel pairs each tight row with its own force where that is basic, is put in
// a minimum-degree order and factored column by column (left-looking, each column
// eliminated over a work vector on just the rows its solve reaches) with threshold partial
// pivoting that prefers the diagonal, its factors listed sparse (U by columns and by rows),
// and each exchange of the simplex adds an eta to the basis's product form until the next
// factorisation (each eta spread over all positions: a vector goes through them all in one
// pass once their pivots' values are followed; a pivot row's backward solve, which starts
// from a unit vector, takes each eta's product over just the pivots met so far, and the
// kernel's border over just the columns that reach them).
//
// Variables: force j (0 <= j < m; at least 0 for a unilateral row, free for an equality
// row) and the slack m + i of row i ((Ax)_i - s_i = b_i; at least 0 for a unilateral row,
// fixed at 0 for an equality row). Every nonbasic variable is at 0.
#pragma once

#include "engine/contact_ladder.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace eng {

class dual_simplex {
 public:
  enum class outcome : int32_t {
    optimal = 0,
    infeasible = 1,         // no feasible point (the dual is unbounded)
    limit = 2,              // the iteration limit was reached
    singular = 3,           // a kernel could not be factored
    unbounded = 4,          // the objective falls without bound
  };

  // Takes the program's matrix, costs and right-hand sides in double precision, and the
  // thresholds the searches until the next load go by. False where one of them is beyond a
  // double's range (nothing is then held).
  bool load(const program_form& p, const search_settings& settings = search_settings{});
  // Only the right-hand sides of a program with the matrix, costs and rows of the last
  // load. False where one is beyond a double's range.
  bool load_rhs(const program_form& p);
  // Searches from `start` (m flags as contact_ladder.h gives them, or null: no row tight
  // and no force basic). At most `limit` iterations; each is reported to the progress
  // callback (a stop raised there leaves the object usable for the next load).
  outcome solve(const int32_t* start, int32_t limit);
  // The first part of solve: the start factored and its values found (false where its
  // kernel is singular); then, before go_on, whether a basic force or a unilateral row's
  // slack lies below 0, or an equality row's slack off 0, by more than `margin` times its
  // tolerance; and the search from there, as solve goes on.
  bool begin(const int32_t* start);
  bool far_infeasible(double margin) const;
  outcome go_on(int32_t limit);
  // Searches on from the basis and factors the last solve ended at (at an optimum), after
  // load_rhs. Only where holds_optimum().
  outcome resume(int32_t limit);
  // Whether the factors and prices of the last solve's optimum are held (the matrix and
  // costs unchanged since).
  bool holds_optimum() const { return held_; }
  // The final basis (m flags).
  void basis(int32_t* flags) const;
  // Solves on the factors and etas of the basis the last solve ended at, while
  // holds_optimum(): z (by positions) = B^-1 a (a by rows); rho (by rows) = B^-T g (g by
  // positions, overwritten). Force j's position in that basis (-1 where it is not basic).
  void basis_solve(const double* a, double* z) { ftran(a, z); }
  void basis_solve_transposed(double* g, double* rho) { btran(g, rho); }
  int32_t position(int32_t j) const { return pos_of_[size_t(j)]; }
  // The value at position p of that basis, and variable v's reduced cost (a slack's, of a
  // row held tight, is the row's dual value).
  double value(int32_t p) const { return xb_[size_t(p)]; }
  double reduced_cost(int32_t v) const { return d_[size_t(v)]; }
  int32_t iterations() const { return iterations_; }
  // The factorisations since the last solve, begin or resume (its start's among them).
  int32_t factorisations() const { return factorisations_; }
  int32_t rows() const { return m_; }
  int32_t equalities() const { return e_; }

 private:
  // The program and the thresholds.
  search_settings settings_;
  int32_t m_ = 0, e_ = 0;
  std::vector<int32_t> col_start_, col_index_;
  std::vector<double> col_value_, rhs_, cost_, shift_;
  std::vector<double> column_scale_;  // each column's largest entry of A (1 for none)
  double tol_row_ = 0, tol_force_ = 0, tol_dual_ = 0, scale_ = 0;
  // The basis: the variable at each position, each variable's position (-1 nonbasic), the
  // basic values by position, reduced costs by variable, dual steepest-edge weights.
  std::vector<int32_t> var_at_, pos_of_;
  std::vector<double> xb_, d_, weight_, weight_of_, column_weight_;
  std::vector<uint8_t> flags_;
  // The nonbasic variables that may enter (every fixed slack left out), in their order.
  std::vector<int32_t> nonbasic_;
  // The kernel's factors: its rows (T) and columns (X) in order, the pivot rows, each row's
  // place in T (-1 outside), L and U listed by columns.
  int32_t k_ = 0;
  std::vector<int32_t> krow_, kcol_, perm_, step_of_, row_place_;
  // The tight rows whose own force is not basic, and the basic forces whose own row is not
  // tight (paired with each other in the kernel).
  std::vector<int32_t> lone_rows_, lone_cols_;
  std::vector<double> dense_;
  // Work of the kernel's ordering: the pattern as bit rows, degrees, the order.
  std::vector<uint64_t> adjacent_, alive_;
  std::vector<int32_t> degree_, order_, col_place_, head_, next_, prev_;
  // Work of the factorisation's searches for each column's rows.
  std::vector<int32_t> mark_, stack_, child_, reached_;
  std::vector<int32_t> l_start_, l_index_, u_start_, u_index_;
  std::vector<double> l_value_, u_value_, u_diag_;
  // U by its rows (the steps' entries in the later columns).
  std::vector<int32_t> ur_start_, ur_index_;
  std::vector<double> ur_value_;
  // The kernel's border: each kernel column's entries in the rows outside T (by steps), and
  // for each row outside T the steps whose columns reach it.
  std::vector<int32_t> border_start_, border_index_, reach_start_, reach_step_;
  std::vector<double> border_value_;
  // The etas since the factorisation: pivot position, pivot, each spread over all m
  // positions (0 where it has no entry).
  std::vector<int32_t> eta_pivot_;
  std::vector<double> eta_diag_, eta_dense_;
  // The etas' distinct pivot positions, each position's place among them (-1 for none), and
  // the work of taking a vector through the etas: the values at the pivots, the etas whose
  // multiplier is not 0, the multipliers.
  std::vector<int32_t> eta_pivots_, eta_slot_, active_;
  std::vector<double> eta_work_, eta_multiplier_;
  // Each eta's entries at the pivots (pivot_stride_ a row: the etas a factorisation takes
  // or the positions, whichever is fewer, so at least its distinct pivots).
  std::vector<double> eta_at_pivots_;
  size_t pivot_stride_ = 1;
  // The positions where a unit vector's backward solve through the etas is not 0, in
  // order; the kernel's steps whose border meets them.
  std::vector<int32_t> support_, touched_, touch_mark_;
  // Work vectors.
  std::vector<double> work_, column_, rho_, alpha_, kwork_, kwork2_;
  std::vector<int32_t> candidates_, rows_;
  int32_t iterations_ = 0, factorisations_ = 0;
  bool held_ = false;

  double dual_tolerance(int32_t v) const;
  // An equality row's slack, fixed at 0.
  bool is_fixed(int32_t v) const { return v >= m_ && v - m_ < e_; }
  // Whether the basic value at position p lies beyond its bound by more than `margin` times
  // its tolerance (a force below 0, a unilateral row's slack below 0, an equality row's off
  // 0; an equality row's free force never).
  bool off_bound(int32_t p, double margin) const {
    const int32_t v = var_at_[size_t(p)];
    const double x = xb_[size_t(p)];
    if (v < m_) return v >= e_ && x < -margin * tol_force_;
    return v - m_ >= e_ ? x < -margin * tol_row_ : std::fabs(x) > margin * tol_row_;
  }
  // A nonbasic variable that is not fixed.
  bool may_enter(int32_t v) const { return pos_of_[size_t(v)] < 0 && !is_fixed(v); }
  bool pivots_agree(double pivot, double alpha) const;
  bool set_start(const int32_t* start);
  bool refactor();
  void order_kernel();
  bool factor_kernel();
  void kernel_solve(double* v);
  void kernel_solve_transposed(double* v);
  void ftran(const double* a, double* z);
  void apply_etas(double* z);
  void btran(double* g, double* rho);
  void btran_unit(int32_t r, double* rho);
  double border_dot(int32_t c, const double* g, double s) const;
  void finish_btran(const double* g, double* h, double* rho);
  void make_border();
  void compute_primal();
  void compute_duals();
  bool mend_prices();
  bool prices_feasible() const;
  double row_dot(int32_t j, const double* rho) const;
  outcome iterate(int32_t limit);
  outcome primal(int32_t limit);
  bool exchange(int32_t r, int32_t q, double entering, double theta_d);
  void pivot_row(int32_t r);
  void entering_column(int32_t q);
};

}  // namespace eng
