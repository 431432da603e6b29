// The constraint and contact force solver: for one problem at one instant, the values of
// all constraint rows together. Equalities hold exactly, one-sided limits and contacts
// never pull and act only while engaged, friction stays within a Coulomb cone with a static
// and a dynamic coefficient. Force mode gives the forces that produce the demanded
// accelerations; impact mode the forces that, over the time scale, change the velocities
// as an impact demands. A second entry moves positions back onto the position constraints.
//
// A row is one element term of kind above 0. Rows are ordered by mode (0 equality, 1 lower
// limit, 2 upper limit, 3 friction, 4 correction only). The matrix A is symmetric: entry
// (i, j) is the change of row i's measured quantity per unit value of row j.
#pragma once

#include "engine/contact_ladder.h"
#include "engine/containers.h"
#include "engine/element_term.h"
#include "engine/ext80.h"
#include "engine/linalg.h"
#include "engine/pose.h"

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace eng {

class body;
class element_term;
class force_element;
class world_objects;

// What the solver reads of one item of a problem list (an edge of the body graph): the
// force element or contact it stands for and the index of its pair. A list holds the
// components of a problem one after another, each ended by a null item.
struct problem_item_view {
  force_element* element;
  int32_t pair;
};
using item_view_fn = problem_item_view (*)(const void* item);

// Pointers mapped to numbers by open addressing, for lookups of a build's elements and
// compounds without sorting them.
class pointer_map {
 public:
  // Empty, with room for `count` pointers.
  void reset(size_t count);
  // The number of p, or -1 when it has none.
  int32_t find(const void* p) const;
  // The number of p; one it has none of takes `value`.
  int32_t find_or_add(const void* p, int32_t value);

 private:
  size_t slot_of(const void* p) const;
  std::vector<std::pair<const void*, int32_t>> slots_;
  int shift_ = 64;
};

// Work space of the matrix build, kept from one build to the next so that a build that fits
// the storage it has allocates nothing.
struct matrix_build_work {
  // A pair of the component's elements, as the body graph's edges would give them, with its
  // place in `terms`.
  struct edge {
    force_element* element;
    int32_t pair;
    body* a;
    body* b;
    int32_t first_term, end_term;  // its rows are terms[first_term..end_term)
    bool lone;  // the only pair of an element that is not of a set
    // The pair's direction and lever arm at either end, once looked at: its terms share them.
    bool measured[2];
    vect2 direction[2], lever[2];
  };
  // A row of an edge's element, with the direction and lever arm of its term at either end
  // of the edge's pair, worked out once a build (a rotational term needs neither).
  struct edge_term {
    element_term* term;
    int32_t row, edge;
    bool foreign;  // of another element than the edge's
    bool turn;     // rotational
    bool known[2];
    vect2 direction[2];
    Extended arm[2];
  };
  std::vector<std::pair<force_element*, int32_t>> elements;  // each row's element, first row
  std::vector<force_element*> row_element;  // each row's element
  // A build's edges and terms are at the front of these lists, which do not shrink.
  std::vector<edge> edges;
  std::vector<edge_term> terms;
  // A listed term at a compound: its row, the end of its edge's pair that the compound is
  // at (1: the second body's), whether it is rotational, and (at a free compound) its
  // direction and lever arm there.
  struct compound_term {
    int32_t row, end;
    bool turn;
    vect2 direction;
    Extended arm;
  };
  std::vector<compound_term> at_body;  // by compound, row, edge
  // Each compound's terms at at_body[first..end), with the inverse mass and moment of the
  // body x they were last worked out for.
  struct compound_run {
    body* root;
    int32_t first, end;
    body* x;
    Extended inv_m, inv_i;
  };
  std::vector<compound_run> compounds;
  pointer_map compound_of;  // each compound's place in `compounds`
  pointer_map element_of;   // work space: each element's place in `elements`
  // Work space of the runs: each edge end's compound (at 2 edge + end), the terms by row.
  std::vector<int32_t> end_compound, row_terms, term_order;
  // Each row's place in `terms` at the first edge that lists it, with that edge's pair (-1:
  // none), so that a row's own direction and lever arm are the ones its couplings use.
  std::vector<int32_t> own_term, own_pair;
  // The right-hand sides' measures of each element of the rows, at the row of its first term.
  std::vector<pair_measures> measures;
  // The entries of A the last build wrote, by row: row i's columns, ascending, each once, at
  // entry_column[entry_start[i]..entry_start[i + 1]) (entry_value: what the build wrote
  // there), while `listed`; otherwise A is cleared over the rows' spans. Every entry that
  // can be nonzero is among them.
  std::vector<int32_t> entry_start, entry_column;
  std::vector<Extended> entry_value;
  // A holds the entries listed at held_column[held_start[i]..held_start[i + 1]) of each row
  // (those of the build it was last written from), and those of the last build once
  // `written`: the build leaves A as it was, and its first reader writes the listing into it
  // (write_listed_matrix), so that a solve that reads only the listing leaves A alone.
  std::vector<int32_t> held_start, held_column;
  bool written = true;
  // Rows whose whole row and column over columns 0..negated_span-1 a solve negated after
  // the build (their zeros negative zeros): the next build clears them whole.
  std::vector<int32_t> negated;
  int32_t negated_span = 0;
  bool listed = false;
  // Work space of the build: each row's entries with the rows before it as they are summed
  // (sum_mark[j] == i: column j of row i has a sum, sum_columns[0..sum_count) the columns
  // summed), then all rows' by row: row i's columns j <= i at lower_column[lower_start[i]..
  // lower_start[i + 1]) with their values, and how many later rows couple with each row.
  std::vector<Extended> sum;
  std::vector<int32_t> sum_mark, sum_columns;
  int32_t sum_count = 0;
  std::vector<int32_t> lower_start, lower_column, upper_count;
  std::vector<Extended> lower_value;
  // The fallback's friction pass, from the listed entries: the columns of each row that couple a
  // unilateral row (below m) with a friction row (from m), at couplings[coupling_start[i]..
  // coupling_end[i]), ascending without repeats; each friction row's ratio-weighted normal
  // force.
  std::vector<int32_t> coupling_start, coupling_end, couplings;
  std::vector<Extended> friction_normal;
  std::vector<Extended> coupling_value;  // A's value at each of `couplings`
  // A's diagonal as the last build listed it (a negation leaves it).
  std::vector<Extended> diagonal;
  // Work space of the rows' listing: each item's terms with their modes, and their items.
  std::vector<std::pair<element_term*, int32_t>> item_terms;
  std::vector<int32_t> term_items;
  void release();
};

class contact_solver {
 public:
  contact_solver() = default;
  ~contact_solver();
  contact_solver(const contact_solver&) = delete;
  contact_solver& operator=(const contact_solver&) = delete;

  Extended diagonal_max = 0;  // the largest |A_ii| of the current system
  Extended tol_b = 0;         // the right-hand-side tolerance
  Extended tol_x = 0;         // the force tolerance
  pointer_list rows;          // element terms, the rows of the current component
  pointer_list row_items;     // the item through which each row was taken
  pointer_list row_bodies;    // the bodies of the component being corrected
  int32_t mode_ends[5] = {};  // mode_ends[j]: the number of rows of mode at most j

  Extended** system_matrix = nullptr;  // A
  Extended** work_matrix = nullptr;    // W: the reduced system, the tableau
  Extended* rhs = nullptr;
  Extended* work_rhs = nullptr;
  Extended* forces = nullptr;
  Extended* solution = nullptr;
  Extended* trial_forces = nullptr;
  Extended* static_friction = nullptr;
  Extended* row_ratio = nullptr;  // a friction row's dynamic coefficient, else the row's ratio
  Extended* scale = nullptr;      // work space of the decomposition and the correction
  int32_t* peak_column = nullptr;  // work space of the correction's elimination
  int32_t* row_lead = nullptr;  // work space of the decomposition: the rows' first and last
                                // nonzero columns and the upper factor's reach
  int32_t* row_last = nullptr;
  int32_t* row_reach = nullptr;
  // Work space of the correction's sparse elimination: each Jacobian row's packed entries
  // with their columns and each column's list of the rows holding it, grown with what they
  // hold (fill-in included) and kept from one correction to the next; the rows' and columns'
  // counts (capacity each).
  sparse_lines correction_lines;
  int32_t* row_column_count = nullptr;
  int32_t* column_row_count = nullptr;
  int32_t* column_mark = nullptr;
  int32_t* column_place = nullptr;
  int32_t* peak_tree = nullptr;  // 2 x capacity
  double* peak_key = nullptr;    // 2 x capacity
  // Work space of the correction: each row's Jacobian row (6 x capacity) and its two bodies
  // with whether it has one (3 x capacity), taken with its violation from one placement of
  // its points.
  Extended* jacobian_rows = nullptr;
  int32_t* jacobian_bodies = nullptr;
  // Outside columns work_first[i]..work_last[i] row i of W is zero: every user that needs
  // zeros clears only what was written since (first > last: nothing).
  int32_t* work_first = nullptr;
  int32_t* work_last = nullptr;
  // Outside columns matrix_first[i]..matrix_last[i] row i of A is zero, so that a build
  // clears only what the last one wrote (every row of the capacity; first > last: none).
  int32_t* matrix_first = nullptr;
  int32_t* matrix_last = nullptr;
  int32_t* pivots = nullptr;
  int32_t* simplex_vectors[5] = {};
  int32_t* order = nullptr;
  int32_t* row_state = nullptr;  // friction rows: 1 sticking, 2 and 3 sliding
  int32_t* friction_row = nullptr;
  int32_t* normal_count = nullptr;
  // A basis of the fallback's first linear program, for the next solve: for each row
  // whether the basis holds it tight and whether its force variable is basic.
  int32_t* lp_basis = nullptr;
  int32_t* lp_rows = nullptr;     // the row each tableau constraint came from; work space
  int32_t* lp_tight = nullptr;    // work space: the rows held tight
  int32_t* lp_columns = nullptr;  // work space: the rows whose forces are basic
  // The first optimum of a program whose forces missed its rows, with its basis, kept while
  // coarser tolerances are tried (work space).
  Extended* lp_first = nullptr;
  int32_t* lp_first_basis = nullptr;
  // A force-mode solve's first program, and apart from it its second, is checked against the
  // basis the last one kept when the rows are the same (row_keys against the kept keys: each
  // row's bodies or element, and its term), so that of the many optima of a statically
  // indeterminate stack the one of the last instant goes on while it stays one.
  int32_t* row_keys = nullptr;
  int32_t* kept_map = nullptr;  // work space: the kept row that each row is
  // Where each row acts (a contact's point; 0 for other rows): of the rows of one pair of
  // bodies, a row is the kept row nearest to it.
  Extended* row_x = nullptr;
  Extended* row_y = nullptr;
  struct kept_vertex {
    int32_t* keys = nullptr;
    int32_t* basis = nullptr;  // lp_basis of the kept basis, in the kept rows' order
    Extended* x = nullptr;
    Extended* y = nullptr;
    std::vector<int32_t> by_key;  // the kept rows in the order of their keys (equal keys in row order)
    bool unique_keys = false;     // no two kept rows share a key
    int32_t rows = -1;       // the rows of the kept basis; -1 none
    int32_t equalities = 0;  // its equality rows
    int64_t used = 0;        // kept_clock when a solve last took it
    // The solves in a row that took it and found it no answer as it stood (from
    // kScreenAfterMisses on its next is screened in double precision before the Extended
    // check: see the ladder's kept rung).
    int32_t misses = 0;
    // A bit of each kept row's key (key_bit), so that rows whose keys it cannot hold are told
    // without a search.
    static constexpr int32_t kKeyWords = 16;
    uint64_t key_bits[kKeyWords] = {};
  };
  // The bit of a row's key among a kept basis's key bits.
  static int32_t key_bit(int32_t key) { return int32_t((uint32_t(key) * 2654435761u) >> 22); }
  // Each of the last components solved keeps its own (a scene of many piles solves them in
  // turn); a solve takes the one that most of its rows map to.
  static constexpr int32_t kKeptComponents = 8;
  kept_vertex kept_first[kKeptComponents], kept_second[kKeptComponents];
  // The bases of the last impact solves' first programs, each component's: the start of the
  // next impact program of the rows (impacts keep no vertex to check).
  kept_vertex kept_impact[kKeptComponents];
  int64_t kept_clock = 0;
  int64_t validated_programs = 0;  // programs a validation build has counted for its sampling
  Extended* lp_dual = nullptr;  // work space: the dual values of the rows a basis holds tight
  Extended* lp_step = nullptr;  // work space: how the basic forces move as a variable enters
  // The nonzero entries of a program's matrix, by row (columns ascending) and by column
  // (rows ascending), and sums over them (work space of the revised simplexes).
  struct matrix_pattern {
    std::vector<int32_t> row_start, row_index, cursor;
    std::vector<Extended> row_value;  // each listed entry's value
    // By column: the rows' own lists where the matrix is symmetric, else the column lists.
    std::span<const int32_t> column_start, column_index;
    std::span<const Extended> column_value;
    std::vector<int32_t> column_start_list, column_index_list;
    std::vector<Extended> column_value_list;
    std::vector<Extended> diagonal;                 // A_jj of each row
    std::vector<Extended> sum, rate, size;
    // A count that moves on whenever the listed entries change places (the rows' number, a
    // row's entries or their columns), so that what was gathered from them may keep them.
    int64_t structure = 0;
    int32_t rows = -1;  // the rows listed
  };
  matrix_pattern lp_pattern;
  // The basis matrix (its tight rows over its basic forces, with their signs) by row, as a
  // basis was last gathered from lp_pattern: each entry's column (the basic force's place)
  // and value, and where in the pattern's row lists it was read; with the pattern's
  // structure and the basis (its flags) it was gathered for.
  struct basis_rows {
    std::vector<int32_t> start, index, at, basis;
    std::vector<Extended> value;
    int64_t structure = -1;
  };
  basis_rows gathered;
  lu_sparse_work lu_work;  // work space of the factorisations of bases
  // The factors of the bases last factored afresh in force solves, each with the keys of its
  // tight rows and of its basic forces (with their signs). A basis of a later solve with the
  // same keys (a resting stack's, from one instant to the next) takes them for its own, its
  // solves refined against its own matrix in place of a factorisation afresh.
  struct kept_factors {
    std::vector<int64_t> shape;  // the tight rows' keys, then each basic force's key and sign
    std::vector<Extended> x, y;  // where each of those rows acts, in the same order
    // The tight rows' keys with their places, sorted, then the basic forces' likewise.
    std::vector<std::pair<int64_t, int32_t>> order;
    uint64_t sum = 0;  // a sum over the keys that their order within a part does not change
    bool unique = false;  // no key twice in a part
    std::vector<int32_t> pivots;
    lu_lists_of<double> lists;  // in double precision: every solve on them is refined
    // The dual values of the last pricing of a basis on them, in their order (the start of
    // the next one's refined solve), or empty.
    std::vector<Extended> duals;
    // The shape (in its order) of the basis that last took them through maps, and those
    // maps: each tight row's and basic force's place in them. An empty shape: none.
    struct seen_map {
      std::vector<int64_t> shape;
      std::vector<int32_t> rows, columns;
    } seen;
    int64_t used = 0;  // kept_clock when a solve last took or made them
  };
  static constexpr int32_t kKeptFactors = 2 * kKeptComponents;
  kept_factors factors[kKeptFactors];
  // The double factors of the basis last factored afresh, before they are kept (or of an
  // impact solve's, which keeps none), and their work space.
  kept_factors fresh_factors;
  lu_double_work double_work;
  // The ladder's counters of this run, per first and second program.
  struct ladder_stats {
    int32_t programs_solved[2] = {};    // programs solved
    int32_t kept_optima[2] = {};        // answered by the kept basis as it stood
    int32_t kept_screened = 0;          // first programs' kept bases the double search found far infeasible
    int32_t from_first_optima = 0;      // second programs answered by their first's basis
    int32_t warm_optima[2] = {};        // answered by primal Extended pivots from a basis
    int32_t warm_pivots[2] = {};        // their pivots
    int32_t dual_optima[2] = {};        // answered by dual Extended pivots from a basis
    int32_t dual_pivots[2] = {};        // their pivots
    int32_t searches[2] = {};           // double searches run
    int64_t search_iterations[2] = {};  // their iterations
    int32_t searched[2] = {};           // their bases that the Extended check took as they stood
    int32_t searched_pivoted[2] = {};   // answered by Extended pivots from their bases
    int32_t tableaux[2] = {};           // programs left to the Extended tableau
    int32_t factors_taken = 0;          // bases solved on factors kept from an earlier solve
    int32_t factors_held = 0;           // bases solved on the factors the double search held
  } stats;
  // How the ladder answers a program.
  struct solver_settings {
    // The most Extended pivots (a count) a simplex takes from a basis before the program
    // goes on to the tableau.
    int32_t warm_pivot_limit = 64;
    // The search in double precision; off, a program that its kept basis does not answer is
    // pivoted on in Extended arithmetic from that basis (or from none), then left to the
    // tableau.
    bool double_search = true;
    // The relative slack (a fraction of the sizes it is made of) by which a dual value of a
    // tight row, or a reduced cost, may fall below 0 in the check that a basis is an optimum.
    Extended optimality_slack = 1e-9L;
    // A kept basis stands beside the tableau's answer while its objective falls short of
    // the tableau's optimum by at most this fraction of the optimum.
    Extended objective_tie = 1e-9L;
    // An Extended pivot's step is bounded only by a basic force whose rate is above this
    // fraction of the step's largest, or by a row whose rate is above it times the row's
    // largest entry times that.
    Extended pivot_rate = 1e-9L;
    // The most blocking variables (a count) a step tries in turn while each makes the next
    // basis singular.
    int32_t singular_tries = 16;
    // The exchanges (a count) a basis's factors take as etas before they are found afresh;
    // an exchange whose eta pivot is at most eta_pivot (a fraction) of its column's largest
    // entry makes a basis that counts as singular.
    int32_t etas_before_refactoring = 32;
    Extended eta_pivot = 1e-8L;
    // The double search's own (contact_ladder.h).
    search_settings search;
  } settings;
  std::unique_ptr<double_search> search;  // made at the first search
  bool warm_start = false;      // this solve may use the kept basis, and keeps its own
  bool rows_keyed = false;      // row_keys, row_x and row_y hold this solve's rows
  bool row_points_pending = false;  // row_x and row_y are found from the rows at their first use
  int32_t capacity = 0;

  // Solver passes (decompositions) since the counters were last read by the run.
  int32_t passes = 0;
  matrix_build_work matrix_work;
  // The largest position violation the last correction measured before it stopped.
  Extended violation = 0;
};

// Grows the storage to `size` (contents are not kept); nothing when it is large enough.
void ensure_solver_capacity(contact_solver& s, int32_t size);
void release_solver_storage(contact_solver& s);
// The next solve starts from no kept basis (a run begun, or taken up from a stored frame).
void forget_kept_bases(contact_solver& s);

// mode 1 force, 2 impact; tau the time scale of the right-hand sides; record: a velocity
// target advances only on record evaluations. The values are stored into the terms.
int32_t solve_problem(contact_solver& s, const pointer_list& items, item_view_fn view,
                      int32_t mode, Extended tau, int32_t record);

// Moves the poses of the state records (six reals per body, at the body's world index)
// back onto the position constraints of the engaged elements. Answers 1 when the buffer
// was changed.
int32_t correct_state(const world_objects& w, contact_solver& s, const pointer_list& bodies,
                      const pointer_list& items, item_view_fn view, Extended* buffer,
                      int32_t correct, int32_t check);

void note_warning_2107();
void note_warning_2130();

// The solve of one component after its rows, right-hand sides, matrix and friction data are
// in place (n rows, ordered by mode as mode_ends says): upper limits are turned into lower
// limits, the complementarity problem is solved and the forces are turned back.
void solve_rows(contact_solver& s, int32_t n);
// Writes the last build's listed entries into A where it does not hold them yet, with the
// rows' spans; every reader of A calls it first.
void write_listed_matrix(contact_solver& s);
// The engine-wide count of leaves of the complementarity search.
int32_t& solver_leaf_count();

}  // namespace eng
