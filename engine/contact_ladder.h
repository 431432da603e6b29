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

// A simplex search in double precision over the program's sparse form, started from a given
// basis (a warm start) or from the one with no row tight and no force basic, which prices as
// an optimum since every cost A_jj is at least 0. The dual simplex is the engine's own
// (dual_simplex.h); where it ends at no optimum, and for the primal simplex, the library's
// (Debian's Clp) searches. Its final basis is no answer by itself: the caller checks it in
// Extended arithmetic.
class double_search {
 public:
  double_search();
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
  // final basis. True when the search ended at an optimum.
  bool solve(const program_form& p, const int32_t* start, int32_t* basis,
             search_method method = search_method::dual);
  // The program of the last solve that ended at an optimum, over other right-hand sides (the
  // same matrix, costs and rows: a second program after its first), by the dual simplex
  // from `start` (m flags), on the factors the own simplex kept where `start` is the basis
  // that solve ended at; a solve afresh otherwise. The caller vouches that the matrix and
  // costs are the last solve's. A null `start` (no basis) searches afresh.
  bool resolve(const program_form& p, const int32_t* start, int32_t* basis);
  // The simplex iterations of the last solve.
  int32_t iterations() const;

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

// The rungs of the ladder, in the order they are tried. Each answers true when it has put an
// optimum (its forces and its basis) in place, false to leave the program to the next.
class program_rungs {
 public:
  virtual ~program_rungs() = default;
  // The basis kept from the last solve of the same rows, checked in Extended arithmetic and,
  // where it is feasible or priced as an optimum, a few Extended pivots continued from it.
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
