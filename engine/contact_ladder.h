// The answer of the contact force solver's linear program, found by a ladder of rungs tried
// in order: each rung either answers the program (an optimal basis whose forces, computed in
// Extended arithmetic, pass the feasibility and optimality tests) or leaves it to the next.
//
// The program over m rows, the first e of them equalities: minimise the sum over the
// unilateral rows j of A_jj x_j subject to (Ax)_i = rhs_i on the equality rows, (Ax)_i at
// least rhs_i on the others, every unilateral force at least 0 and the equality forces free.
// A basis says for each row whether it is held tight and whether its force is basic.
#pragma once

#include "engine/ext80.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace eng {

// How a row stands in a basis of the program.
constexpr int32_t kBasicPositive = 1;  // its force is basic (an equality row's: at or above 0)
constexpr int32_t kBasicNegative = 2;  // an equality row's force is basic below 0
constexpr int32_t kTight = 4;          // the row is held tight (its slack is not basic)

// The program as the double search reads it: A by column over its nonzeros (A is
// symmetric, so these are its rows too), the right-hand sides and A's diagonal.
struct program_form {
  int32_t m = 0;
  int32_t e = 0;
  const int32_t* column_start = nullptr;  // m + 1 entries
  const int32_t* column_index = nullptr;
  const Extended* column_value = nullptr;
  const Extended* rhs = nullptr;
  const Extended* diagonal = nullptr;
};

// The double search's thresholds. Tolerances and shares are fractions of the sizes named.
struct search_settings {
  // The library's feasibility and optimality tolerances, on the program as it scales it:
  // tighter than its defaults, so that its final basis mostly passes the Extended check,
  // which is tighter still.
  double library_primal_tolerance = 1e-10;
  double library_dual_tolerance = 1e-10;
  // The most iterations (a count) a search takes per row of its program, and at least,
  // before it gives up (its program then goes on to the next rung).
  int32_t iterations_per_row = 20;
  int32_t least_iterations = 200;
  // The own simplex (dual_simplex.h). Feasibility of the basic values: of the largest
  // right-hand side (a row's slack; a force's over the largest cost, its row's scale).
  double primal_tolerance = 1e-13;
  // Dual feasibility of the reduced costs: of the largest cost (a slack's over its row's
  // largest entry).
  double dual_tolerance = 1e-11;
  // A pivot of the ratio test is taken only above this share of the row's largest (each
  // entry measured against its column's largest entry of A).
  double pivot_share = 1e-9;
  // A kernel's pivot below this share of A's largest entry makes it singular; a diagonal
  // pivot stands while it is at least diagonal_preference of its column's largest.
  double singular_pivot = 1e-12;
  double diagonal_preference = 0.1;
  // The basis is factored afresh after this many exchanges (a count).
  int32_t refactor_every = 40;
  // An exchange whose pivot in the entering column differs from the one in the pivot row
  // by more than this share of it factors the basis afresh instead.
  double pivot_agreement = 1e-7;
  // The least reference weight of a row (of the squared sizes of its entries).
  double least_weight = 1e-12;
  // A start is infeasible by far where one of its values is below its bound by this many
  // times its tolerance (of the own simplex: a share of the largest right-hand side far
  // above what a double solve of a basis can be off by).
  double far_infeasible = 1e8;
  // The largest kernel (pairs, a count) put in an order of little fill before it is
  // factored; the order's bit rows grow as the square of its pairs.
  int32_t ordered_kernel = 2048;
};

// A simplex search in double precision over the program's sparse form, started from a given
// basis (a warm start) or from the one with no row tight and no force basic, which prices as
// an optimum since every cost A_jj is at least 0. The dual simplex is the engine's own
// (dual_simplex.h); where it ends at no optimum, and for the primal simplex, the library's
// (Debian's Clp) searches. Its final basis is no answer by itself: the caller checks it in
// Extended arithmetic.
class double_search {
 public:
  // The search reads `settings` (which must outlive it) at every search; the first form
  // goes by the thresholds as they stand in search_settings.
  double_search();
  explicit double_search(const search_settings& settings);
  ~double_search();
  double_search(const double_search&) = delete;
  double_search& operator=(const double_search&) = delete;

  // The dual simplex suits a start that prices as an optimum or nearly (no basis; a basis of
  // the same matrix and costs over other right-hand sides; the basis a force solve kept,
  // mapped onto the rows there are); the primal simplex a start taken from a solve of
  // another kind (an impact program's, from a force solve's basis: there the dual simplex
  // wanders from a settling stack's vertex).
  enum class search_method { dual, primal };
  // Searches from `start` (m flags, or null for no basis); `basis` (m flags) receives the
  // final basis. True when the search ended at an optimum. A start whose tight rows and
  // basic forces differ in number is evened first (off rows holding one without the other),
  // here and in far_infeasible.
  bool solve(const program_form& p, const int32_t* start, int32_t* basis,
             search_method method = search_method::dual);
  // Whether the point of `start` (m flags) is infeasible by far in double precision: a basic
  // force, or a row's slack, below 0 by far more than any check's tolerance (an Extended
  // check then finds it infeasible too). The factored start is held for solve_screened.
  bool far_infeasible(const program_form& p, const int32_t* start);
  // The dual search of the program last given to far_infeasible, from the start it was
  // given, going on from the factors that found (the caller vouches that the program is the
  // same); as solve otherwise, or where anything but solve_screened came between.
  bool solve_screened(const program_form& p, const int32_t* start, int32_t* basis);
  // The program of the last solve that ended at an optimum, over other right-hand sides (the
  // same matrix, costs and rows: a second program after its first), by the dual simplex
  // from `start` (m flags), on the factors the own simplex kept where `start` is the basis
  // that solve ended at; a solve afresh otherwise. The caller vouches that the matrix and
  // costs are the last solve's. A null `start` (no basis) searches afresh.
  bool resolve(const program_form& p, const int32_t* start, int32_t* basis);
  // The simplex iterations of the last solve.
  int32_t iterations() const;
  // A count of the searches begun (solve, solve_screened, far_infeasible and resolve each
  // begin one): the factors below stand while it has not moved.
  int64_t searches() const;
  // Whether the own simplex's last search ended at an optimum whose basis is `basis` (m
  // flags) and holds its factors: the solves below then run on them, over all m rows of the
  // program it searched. z (m, by the basis's positions) = B^-1 a (a by rows); rho (by rows)
  // = B^-T g (g by positions, overwritten). B is the basis's full matrix: each basic force's
  // column of A (its sign as the force's, not the basis's) and minus the unit column of each
  // row not held tight. Force j's position in it (-1 where it is not basic).
  bool holds_basis(const int32_t* basis, int32_t m) const;
  void held_solve(const double* a, double* z);
  void held_solve_transposed(double* g, double* rho);
  int32_t held_position(int32_t j) const;
  // The held basis's value at position p, over the right-hand sides of the program it
  // searched last, and the dual value of row i, held tight in it.
  double held_value(int32_t p) const;
  double held_dual(int32_t i) const;

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

// The rungs of the ladder, in the order they are tried. Each answers true when it has put an
// optimum (its forces and its basis) in place, false to leave the program to the next.
class program_rungs {
 public:
  virtual ~program_rungs() = default;
  // The basis kept from the last solve of the same rows, checked in Extended arithmetic (a
  // first program's screened in double precision before: a point infeasible by far is no
  // answer, and the search goes on from its factors).
  virtual bool kept_vertex() = 0;
  // The double search from the best start at hand (the kept basis mapped onto the rows
  // there are, the first program's basis for the second), its final basis checked in
  // Extended arithmetic, and Extended pivots from it where the check fails.
  virtual bool searched_vertex() = 0;
  // The tableau in Extended arithmetic: the last resort, which always gives a verdict.
  virtual int32_t tableau() = 0;
};

// Which rung answered, for the solver's counters.
enum class rung : int32_t { kept = 0, searched = 1, tableau = 2 };

// Tries the rungs in order; answers the simplex result (0 an optimum, 1 unbounded, -1 no
// feasible point) and which rung gave it.
int32_t answer_program(program_rungs& rungs, rung& answered);

}  // namespace eng
