// The complementarity solve of one component, on rows given directly: equalities, limits,
// friction, the search and the linear-programming fallback, and the warnings they raise.
#include "engine/contact_solver.h"

#include "bench/engine_stream.h"
#include "bench/scene.h"
#include "engine/body.h"
#include "engine/call_frame.h"
#include "engine/fault.h"
#include "engine/ext80.h"
#include "engine/force_element.h"
#include "engine/invariant_checks.h"
#include "engine/world_state.h"

#include "read_world_fixture.h"
#include "recorded_rows.h"
#include "run_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <limits>
#include <vector>

namespace {

using eng::Extended;

// One component: modes per row (sorted), A row by row, rhs, and for friction the map from
// each unilateral row to its friction row and the coefficients of the friction rows.
struct rows_case {
  std::string what;
  std::vector<int> modes;
  std::vector<Extended> a;
  std::vector<Extended> rhs;
  std::vector<Extended> expected;
  std::vector<int> friction_of = {};       // per row, -1 none
  std::vector<Extended> static_mu = {};    // per row (friction rows)
  std::vector<Extended> dynamic_mu = {};   // per row (friction rows)
  bool searched = true;                    // false: the fallback, no decomposition at all
};

struct solved {
  std::vector<Extended> forces;
  int32_t passes;
};

// The rows of a case into the solver, as a frame's build leaves them.
void load(eng::contact_solver& s, const rows_case& c) {
  const int32_t n = int32_t(c.modes.size());
  int32_t counts[5] = {};
  for (int m : c.modes) ++counts[m];
  int32_t running = 0;
  for (int j = 0; j < 5; ++j) s.mode_ends[j] = running += counts[j];
  eng::ensure_solver_capacity(s, s.mode_ends[0] + n + 4);
  s.diagonal_max = 0;
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) s.system_matrix[i][j] = c.a[size_t(i * n + j)];
    s.diagonal_max = std::max(s.diagonal_max, std::fabs(s.system_matrix[i][i]));
    s.rhs[i] = c.rhs[size_t(i)];
    s.friction_row[i] = c.friction_of.empty() ? -1 : c.friction_of[size_t(i)];
    s.row_ratio[i] = c.dynamic_mu.empty() || c.modes[size_t(i)] != 3 ? 1 : c.dynamic_mu[size_t(i)];
    s.static_friction[i] = c.static_mu.empty() ? 0 : c.static_mu[size_t(i)];
  }
}

solved solve(eng::contact_solver& s, const rows_case& c) {
  const int32_t n = int32_t(c.modes.size());
  load(s, c);
  s.passes = 0;
  eng::solve_rows(s, n);
  return solved{std::vector<Extended>(s.forces, s.forces + n), s.passes};
}

std::vector<Extended> identity(int n) {
  std::vector<Extended> a(size_t(n * n), 0);
  for (int i = 0; i < n; ++i) a[size_t(i * n + i)] = 1;
  return a;
}

// Ten contacts through the fallback, rows 0 and 1 coupled (A_01 = coupling, A_11 = 5), their
// targets 1 and `target`; the others apart, each with a target of 1.
rows_case two_coupled_rows(Extended coupling, Extended target = 2.4L) {
  rows_case c{"two coupled rows", {}, identity(10), {}, {}};
  c.modes.assign(10, 1);
  c.rhs.assign(10, 1);
  c.rhs[1] = target;
  c.a[11] = 5;
  c.a[1] = c.a[10] = coupling;
  return c;
}

rows_case many_unilateral(const std::string& what, int equalities, int unilateral, bool searched) {
  rows_case c{what, {}, identity(equalities + unilateral), {}, {}};
  for (int i = 0; i < equalities; ++i) {
    c.modes.push_back(0);
    c.rhs.push_back(i + 1);
    c.expected.push_back(i + 1);
  }
  for (int i = 0; i < unilateral; ++i) {
    c.modes.push_back(1);
    const Extended r = i % 2 ? -1 : 2;  // every second one separates
    c.rhs.push_back(r);
    c.expected.push_back(r > 0 ? r : 0);
  }
  c.searched = searched;
  return c;
}

// Nine contacts, so the fallback solves them: rows 0 and 1 push against each other and can
// meet their targets only while rhs0 + rhs1 <= 0 (the first program: forces 1 and 0), and the
// friction row of row 0 (force 0.25, the dynamic times the static share of its normal force)
// moves both targets up by 0.125, past what any forces can meet. The second program has no
// feasible point: the first program's normal forces stand with the friction force.
rows_case second_program_infeasible() {
  rows_case c{"second program without a feasible point", {}, identity(10), {}, {}};
  c.modes.assign(9, 1);
  c.modes.push_back(3);
  c.rhs = {1, -1, 0, 0, 0, 0, 0, 0, 0, 0.5L};
  c.expected = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0.25L};
  auto at = [&](int i, int j) -> Extended& { return c.a[size_t(i * 10 + j)]; };
  at(0, 1) = at(1, 0) = -1;
  at(0, 9) = at(9, 0) = at(1, 9) = at(9, 1) = -0.5L;
  c.friction_of.assign(10, -1);
  c.friction_of[0] = 9;
  c.static_mu.assign(10, 0);
  c.dynamic_mu.assign(10, 0);
  c.static_mu[9] = c.dynamic_mu[9] = 0.5L;
  c.searched = false;
  return c;
}

// Nine contacts through the fallback, each row pushed by its own force and by the sum of
// all: every force 0.1 meets every row at the least cost (A_ii = 2 weighs each force alike),
// where carrying it all on one contact (force 1) costs more.
rows_case shared_load() {
  rows_case c{"the fallback's least cost shares the load", {}, identity(9), {}, {}};
  c.modes.assign(9, 1);
  for (Extended& x : c.a) x += 1;
  c.rhs.assign(9, 1);
  c.expected.assign(9, 0.1L);
  c.searched = false;
  return c;
}

TEST(ContactSolver, RowsTable) {
  const std::vector<rows_case> cases = {
      {"equalities", {0, 0}, {2, 0, 0, 1}, {2, 3}, {1, 3}},
      {"no coupling at all", {0}, {0}, {1}, {0}},
      {"resting contact clamped by the trial", {1}, {2}, {4}, {2}},
      {"separating contact released", {1}, {2}, {-4}, {0}},
      {"one of two contacts separates", {1, 1}, {2, 1, 1, 2}, {3, -3}, {1.5L, 0}},
      {"equality with a separating limit", {0, 1}, {1, 0.5L, 0.5L, 1}, {1, -2}, {1, 0}},
      {"upper limit pushes back", {2}, {1}, {-2}, {-2}},
      {"upper limit not reached", {2}, {1}, {2}, {0}},
      {"friction sticks", {1, 3}, {1, 0, 0, 1}, {1, 0.2L}, {1, 0.2L}, {1, -1}, {0, 0.5L}, {0, 0.3L}},
      {"friction slides with the dynamic force", {1, 3}, {1, 0, 0, 1}, {1, 2}, {1, 0.3L}, {1, -1},
       {0, 0.5L}, {0, 0.3L}},
      {"friction slides backwards", {1, 3}, {1, 0, 0, 1}, {1, -2}, {1, -0.3L}, {1, -1},
       {0, 0.5L}, {0, 0.3L}},
      {"frictionless row takes no force", {1, 3}, {1, 0, 0, 1}, {1, 2}, {1, 0}, {1, -1}, {0, 0},
       {0, 0}},
      {"friction leaves with its released normal", {1, 3}, {1, 0.5L, 0.5L, 1}, {-1, 1}, {0, 0},
       {1, -1}, {0, 0.5L}, {0, 0.3L}},
      many_unilateral("eight unilateral rows are searched", 0, 8, true),
      many_unilateral("nine unilateral rows go to the fallback", 0, 9, false),
      many_unilateral("five unilateral in 24 rows are searched", 19, 5, true),
      many_unilateral("five unilateral in 25 rows go to the fallback", 20, 5, false),
      second_program_infeasible(),
      shared_load(),
  };
  for (const rows_case& c : cases) {
    SCOPED_TRACE(c.what);
    eng::contact_solver s;
    const solved r = solve(s, c);
    ASSERT_EQ(r.forces.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_NEAR(double(r.forces[i]), double(c.expected[i]), 1e-12) << "row " << i;
    if (c.searched) EXPECT_GT(r.passes, 0);
    else EXPECT_EQ(r.passes, 0);
  }
}

// Turning an upper limit into a lower one negates its row and column, zeros included: the
// negative zeros are recorded in the rows' spans, so the next build of the matrix clears
// them as a whole clear would.
TEST(ContactSolver, NegatedUpperLimitWidensTheMatrixSpans) {
  eng::contact_solver s;
  eng::ensure_solver_capacity(s, 6);
  for (int32_t i = 0; i < s.capacity; ++i) {
    for (int32_t j = 0; j < s.capacity; ++j) s.system_matrix[i][j] = i == j && i < 3 ? 1 : 0;
    s.matrix_first[i] = i < 3 ? i : s.capacity;  // as a build of the diagonal leaves them
    s.matrix_last[i] = i < 3 ? i : -1;
  }
  ASSERT_EQ(eng::matrix_span_fault(s), nullptr);
  const int32_t ends[5] = {0, 1, 2, 3, 3};  // a lower limit, an upper limit, a lower limit
  for (int j = 0; j < 5; ++j) s.mode_ends[j] = ends[j];
  for (int32_t i = 0; i < 3; ++i) {
    s.rhs[i] = 1;
    s.friction_row[i] = -1;
    s.row_ratio[i] = 1;
    s.static_friction[i] = 0;
  }
  s.diagonal_max = 1;
  eng::solve_rows(s, 3);
  EXPECT_TRUE(std::signbit(s.system_matrix[1][0]));  // the negation left a negative zero
  EXPECT_EQ(eng::matrix_span_fault(s), nullptr) << eng::matrix_span_fault(s);
}

// Rows recorded from a run into the solver, as the frame's build left them.
void load_recorded(eng::contact_solver& s, const recorded_rows& rec) {
  const int32_t n = rec.n;
  s.mode_ends[0] = rec.ends[0];
  s.mode_ends[1] = rec.ends[1];
  s.mode_ends[2] = rec.ends[2];
  s.mode_ends[3] = s.mode_ends[4] = n;
  eng::ensure_solver_capacity(s, s.mode_ends[0] + n + 4);
  s.diagonal_max = 0;
  for (int32_t i = 0; i < n; ++i) {
    s.rhs[i] = rec.rhs[size_t(i)];
    for (int32_t j = 0; j < n; ++j) s.system_matrix[i][j] = rec.a[size_t(i) * size_t(n) + size_t(j)];
    s.diagonal_max = std::max(s.diagonal_max, std::fabs(s.system_matrix[i][i]));
    s.friction_row[i] = rec.friction_of[size_t(i)];
    s.static_friction[i] = rec.static_mu[size_t(i)];
    s.row_ratio[i] = i >= rec.ends[2] ? rec.dynamic_mu[size_t(i)] : rec.ratio[size_t(i)];
  }
}

recorded_rows recorded(const std::string& file) {
  return read_recorded_rows(std::string(SK_ENGINE_TEST_DATA) + "/" + file);
}

// The largest difference of the first m forces.
Extended largest_change(const std::vector<Extended>& a, const std::vector<Extended>& b, int32_t m) {
  Extended d = 0;
  for (int32_t i = 0; i < m; ++i) d = std::max(d, std::fabs(a[size_t(i)] - b[size_t(i)]));
  return d;
}

// The normal rows of resting pyramids of ten rows (55 unit boxes), each taken from one solve
// of a run: with the standard pivot tolerance the tableau's first phase grows until it
// reports no feasible point, and the stopped tableau's values once came out as forces of
// ten times the weight of a box. Coarser tolerances, tried in turn, find each program
// feasible (the second one only at the third try): its forces meet every row, and no
// contact carries more than the whole pyramid weighs.
TEST(ContactSolver, ResolvesFalseInfeasibleVerdictsOfTheFallback) {
  for (const char* file : {"resting_pyramid_program.txt", "coarse_retry_program.txt"}) {
    SCOPED_TRACE(file);
    const recorded_rows rec = recorded(file);
    ASSERT_GT(rec.n, 0) << "fixture missing";
    const int32_t n = rec.n;
    eng::contact_solver s;
    load_recorded(s, rec);
    eng::solve_rows(s, n);
    const Extended weight = 55 * 9.81L;
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_GE(s.forces[i], 0) << "row " << i;
      EXPECT_LE(s.forces[i], weight) << "row " << i;
      Extended y = 0;
      for (int32_t j = 0; j < n; ++j) y += s.system_matrix[i][j] * s.forces[j];
      EXPECT_GE(y, s.rhs[i] - 1e-9L) << "row " << i;
    }
  }
}

// A force-mode solve of the rows of the last one, as their key and place say. Every row
// here has the same key and place, so each is the kept row of its own index.
std::vector<Extended> warm_solve(eng::contact_solver& s, int32_t n) {
  s.warm_start = true;
  for (int32_t i = 0; i < n; ++i) {
    s.row_keys[i] = 0;
    s.row_x[i] = s.row_y[i] = 0;
  }
  eng::solve_rows(s, n);
  s.warm_start = false;
  return std::vector<Extended>(s.forces, s.forces + n);
}

// A force-mode solve whose rows carry the given keys, all acting at one place, so that a row
// is the kept row of its key.
std::vector<Extended> keyed_warm_solve(eng::contact_solver& s, const std::vector<int32_t>& keys) {
  const int32_t n = int32_t(keys.size());
  s.warm_start = true;
  for (int32_t i = 0; i < n; ++i) {
    s.row_keys[i] = keys[size_t(i)];
    s.row_x[i] = s.row_y[i] = 0;
  }
  eng::solve_rows(s, n);
  s.warm_start = false;
  return std::vector<Extended>(s.forces, s.forces + n);
}

// Two evaluations of one step of a resting pyramid of ten rows, through the fallback. The
// optimum of a statically indeterminate stack is not unique, and the tableau's rounding
// picks among its vertices: from the first evaluation to the second its normal forces could
// move by tens of newtons at a contact (a box weighs 9.81 N), the friction forces sized on
// them would not hold, and the pyramid was kicked. A force-mode solve of the same rows
// starts from the basis the last one kept, which stands while it is feasible and costs no
// more than the tableau's optimum; with the friction rows too, the normal forces stay by
// that vertex.
TEST(ContactSolver, AStepOfARestingPyramidKeepsItsVertex) {
  const recorded_rows first = recorded("pyramid_step_first.txt");
  const recorded_rows second = recorded("pyramid_step_second.txt");
  ASSERT_GT(first.n, 0) << "fixture missing";
  ASSERT_EQ(first.n, second.n);
  const int32_t m = first.ends[2];
  // The forces of the rows 0 to rows - 1 of a recording (the normal rows when rows is m).
  auto solve_rows_of = [&](eng::contact_solver& s, const recorded_rows& rec, int32_t rows,
                           bool warm) {
    load_recorded(s, rec);
    if (warm) return warm_solve(s, rows);
    eng::solve_rows(s, rows);
    return std::vector<Extended>(s.forces, s.forces + rows);
  };
  auto cost = [&](const std::vector<Extended>& f) {
    Extended z = 0;
    for (int32_t i = 0; i < m; ++i)
      z += second.a[size_t(i) * size_t(second.n) + size_t(i)] * f[size_t(i)];
    return z;
  };
  eng::contact_solver normals, whole, fresh;
  const std::vector<Extended> start = solve_rows_of(normals, first, m, true);
  const std::vector<Extended> kept = solve_rows_of(normals, second, m, true);
  solve_rows_of(whole, first, first.n, true);
  const std::vector<Extended> both = solve_rows_of(whole, second, second.n, true);
  const std::vector<Extended> tableau = solve_rows_of(fresh, second, m, false);
  EXPECT_LT(largest_change(kept, start, m), 1);
  EXPECT_LT(largest_change(both, kept, m), 0.1L);
  for (int32_t i = 0; i < m; ++i) EXPECT_GE(both[size_t(i)], 0) << "row " << i;
  EXPECT_LE(cost(kept), cost(tableau) * (1 + 1e-9L));
}

// A recorded program solved twice in force mode: the second time its first program, and
// with friction rows its second too, are answered by the basis the first solve kept, an
// optimum, without a tableau (nor the programs met again), and its forces are the first
// solve's to rounding.
TEST(ContactSolver, AKeptOptimumIsAnsweredWithoutATableau) {
  struct row {
    const char* file;
    int32_t second_programs;  // solved by the fallback after its friction pass
  };
  for (const row& r : {row{"rain_program.txt", 0}, row{"pyramid_step_second.txt", 1}}) {
    SCOPED_TRACE(r.file);
    const recorded_rows rec = recorded(r.file);
    ASSERT_GT(rec.n, 0) << "fixture missing";
    eng::contact_solver s;
    load_recorded(s, rec);
    const std::vector<Extended> first = warm_solve(s, rec.n);
    EXPECT_EQ(s.stats.programs_solved[0], 1);
    EXPECT_EQ(s.stats.programs_solved[1], r.second_programs);
    EXPECT_EQ(s.stats.kept_optima[0] + s.stats.kept_optima[1], 0);
    load_recorded(s, rec);
    const std::vector<Extended> again = warm_solve(s, rec.n);
    EXPECT_EQ(s.stats.kept_optima[0], 1);
    EXPECT_EQ(s.stats.kept_optima[1], r.second_programs);
    EXPECT_EQ(s.stats.tableaux[0] + s.stats.tableaux[1], 0);
    Extended largest = 0;
    for (const Extended f : first) largest = std::max(largest, std::fabs(f));
    EXPECT_LE(largest_change(first, again, rec.n), largest * 1e-9L);
  }
}

// The solver's storage grown between two solves of the same rows (a group that gained rows
// in between): the second solve is still answered by the basis the first kept, with the
// first's forces to rounding, rather than searched from no basis.
TEST(ContactSolver, AKeptBasisOutlivesTheGrowthOfTheStorage) {
  const recorded_rows rec = recorded("rain_program.txt");
  ASSERT_GT(rec.n, 0) << "fixture missing";
  eng::contact_solver s;
  load_recorded(s, rec);
  const std::vector<Extended> first = warm_solve(s, rec.n);
  const int32_t searches = s.stats.searches[0];
  eng::ensure_solver_capacity(s, 2 * s.capacity);
  load_recorded(s, rec);
  const std::vector<Extended> again = warm_solve(s, rec.n);
  EXPECT_EQ(s.stats.kept_optima[0], 1);
  EXPECT_EQ(s.stats.searches[0], searches);
  Extended largest = 0;
  for (const Extended f : first) largest = std::max(largest, std::fabs(f));
  EXPECT_LE(largest_change(first, again, rec.n), largest * 1e-9L);
}

// Two evaluations of one step of a resting pyramid: the second's basis is the first's, over
// a matrix the step has moved. It is solved on the factors the first solve kept, refined
// against its own matrix, and its forces are those of factors found afresh to rounding. (A
// basis the search found is checked on the search's own factors, which are not kept: the
// first evaluation is solved twice, the second time from its kept basis, which factors it.)
TEST(ContactSolver, AKeptBasisIsSolvedOnTheFactorsOfTheLastSolve) {
  const recorded_rows first = recorded("pyramid_step_first.txt");
  const recorded_rows second = recorded("pyramid_step_second.txt");
  ASSERT_GT(first.n, 0) << "fixture missing";
  ASSERT_EQ(first.n, second.n);
  const int32_t n = first.n;
  eng::contact_solver kept, afresh;
  for (int32_t pass = 0; pass < 2; ++pass) {
    load_recorded(kept, first);
    warm_solve(kept, n);
    load_recorded(afresh, first);
    warm_solve(afresh, n);
  }
  for (eng::contact_solver::kept_factors& f : afresh.factors) f.shape.clear();
  const int32_t taken = kept.stats.factors_taken, taken_afresh = afresh.stats.factors_taken;
  load_recorded(kept, second);
  const std::vector<Extended> on_kept = warm_solve(kept, n);
  load_recorded(afresh, second);
  const std::vector<Extended> on_fresh = warm_solve(afresh, n);
  // Within a solve the second program may take the first's factors in either.
  EXPECT_GT(kept.stats.factors_taken - taken, afresh.stats.factors_taken - taken_afresh);
  EXPECT_EQ(kept.stats.kept_optima[0], afresh.stats.kept_optima[0]);
  Extended largest = 0;
  for (const Extended f : on_fresh) largest = std::max(largest, std::fabs(f));
  EXPECT_LE(largest_change(on_kept, on_fresh, n), largest * 1e-15L);
}

// A basis factored afresh is solved to Extended rounding, not to double's, near singular
// too: ten contacts, two of them nearly parallel (A = [1, 1 - d; 1 - d, 1] over
// rows 0 and 1, every force 1 at the optimum). Each row held tight is met by the forces to
// Extended rounding of its terms, which a solve in double precision (the rounding of
// 1e-16 of them) does not reach, and a second solve on the factors kept from the first
// (refined from them) does as well.
TEST(ContactSolver, ABasisFactoredAfreshIsSolvedToExtendedRounding) {
  for (const Extended d : {Extended(0.25L), Extended(1e-4L), Extended(1e-7L)}) {
    SCOPED_TRACE(::testing::Message() << "d " << double(d));
    rows_case c{"nearly parallel contacts", {}, identity(10), {}, {}};
    c.modes.assign(10, 1);
    c.a[1] = c.a[10] = 1 - d;
    c.rhs.assign(10, 1);
    c.rhs[0] = c.rhs[1] = 2 - d;
    eng::contact_solver s;
    for (int solve_count = 0; solve_count < 2; ++solve_count) {
      const std::vector<Extended> f = solve(s, c).forces;
      for (int32_t i = 0; i < 10; ++i) {
        ASSERT_GT(f[size_t(i)], 0.5L) << "row " << i;
        Extended r = -c.rhs[size_t(i)], size = std::fabs(c.rhs[size_t(i)]);
        for (int32_t j = 0; j < 10; ++j) {
          r += c.a[size_t(i * 10 + j)] * f[size_t(j)];
          size += std::fabs(c.a[size_t(i * 10 + j)] * f[size_t(j)]);
        }
        EXPECT_LE(std::fabs(r), size * 1e-17L) << "row " << i << ", solve " << solve_count;
      }
    }
  }
}

// A program solved again with its rows in another order (as a new detection pass finds the
// contacts). Where each row keeps its key, the kept factors are taken with their rows and
// columns mapped onto the new order; where the rows share their keys (the contacts of one
// pair of bodies, at one place), the factors are of a matrix far from the new one, their
// refined solves do not converge, and the basis is factored afresh. Either way the forces
// are the tableau's. (The start is solved twice: a basis the search found is checked on the
// search's own factors, and is factored and its factors kept by the check of the second
// solve, from its kept basis.)
// Rows and columns 1 and 9 of a case of ten rows exchanged.
int32_t swap_index(int32_t i) { return i == 1 ? 9 : i == 9 ? 1 : i; }
rows_case turned_rows(const rows_case& start) {
  rows_case turned = start;
  for (int32_t i = 0; i < 10; ++i) {
    turned.rhs[size_t(i)] = start.rhs[size_t(swap_index(i))];
    for (int32_t j = 0; j < 10; ++j)
      turned.a[size_t(i * 10 + j)] = start.a[size_t(swap_index(i) * 10 + swap_index(j))];
  }
  return turned;
}

TEST(ContactSolver, KeptFactorsFollowTheirRowsIntoAnotherOrder) {
  const rows_case start = two_coupled_rows(2);
  // Row 9 is now the one coupled to row 0.
  const rows_case turned = turned_rows(start);
  for (const bool keyed : {true, false}) {
    SCOPED_TRACE(keyed ? "each row its own key" : "one key for all");
    std::vector<int32_t> keys(10, 0), turned_keys(10, 0);
    for (int32_t i = 0; keyed && i < 10; ++i) {
      keys[size_t(i)] = i;
      turned_keys[size_t(i)] = swap_index(i);
    }
    eng::contact_solver s, cold;
    cold.settings.warm_pivot_limit = 0;  // the tableau's answer
    cold.settings.double_search = false;
    for (int32_t pass = 0; pass < 2; ++pass) {
      load(s, start);
      keyed_warm_solve(s, keys);
    }
    const int32_t taken = s.stats.factors_taken;
    load(s, turned);
    const std::vector<Extended> forces = keyed_warm_solve(s, turned_keys);
    EXPECT_LE(largest_change(forces, solve(cold, turned).forces, 10), 1e-15L);
    EXPECT_EQ(s.stats.tableaux[0], 0);
    if (keyed) {
      EXPECT_GT(s.stats.factors_taken, taken);
    }
  }
}

// Rows that come in one order and in another by turns (a resting stack's from one detection
// pass to the next), each of its own key: every solve is answered by the basis kept from the
// last, on the factors kept from the first, both mapped onto the order there is, and has the
// tableau's forces, whichever order came before. (The first order is solved twice: the first
// solve's basis, found by the search, is checked on the search's own factors, which are not
// kept; the second factors it.)
TEST(ContactSolver, KeptBasesAndFactorsFollowRowsBackAndForth) {
  const rows_case start = two_coupled_rows(2);
  const rows_case turned = turned_rows(start);
  std::vector<int32_t> keys(10), turned_keys(10);
  for (int32_t i = 0; i < 10; ++i) {
    keys[size_t(i)] = i;
    turned_keys[size_t(i)] = swap_index(i);
  }
  eng::contact_solver s, cold;
  cold.settings.warm_pivot_limit = 0;  // the tableau's answer
  cold.settings.double_search = false;
  const std::vector<Extended> at_start = solve(cold, start).forces;
  const std::vector<Extended> at_turned = solve(cold, turned).forces;
  for (int32_t pass = 0; pass < 2; ++pass) {
    load(s, start);
    keyed_warm_solve(s, keys);
  }
  for (int32_t round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    const bool is_turned = round % 2 == 0;
    const int32_t kept = s.stats.kept_optima[0], taken = s.stats.factors_taken;
    load(s, is_turned ? turned : start);
    const std::vector<Extended> forces = keyed_warm_solve(s, is_turned ? turned_keys : keys);
    EXPECT_LE(largest_change(forces, is_turned ? at_turned : at_start, 10), 1e-15L);
    EXPECT_EQ(s.stats.kept_optima[0], kept + 1);
    EXPECT_GT(s.stats.factors_taken, taken);
  }
  EXPECT_EQ(s.stats.tableaux[0], 0);
}

// Equality rows in the fallback's program are forces free in sign (each the difference of two
// variables, one of them basic): a kept basis with negative equality forces and separating
// contacts is answered as well, with the forces the rows ask for.
TEST(ContactSolver, AKeptOptimumHoldsEqualityForcesOfEitherSign) {
  rows_case c = many_unilateral("equalities and limits", 20, 5, false);
  for (int i = 1; i < 20; i += 2) c.rhs[size_t(i)] = c.expected[size_t(i)] = -c.rhs[size_t(i)];
  eng::contact_solver s;
  load(s, c);
  warm_solve(s, 25);
  load(s, c);
  const std::vector<Extended> again = warm_solve(s, 25);
  EXPECT_EQ(s.stats.kept_optima[0], 1);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(again[size_t(i)], c.expected[size_t(i)]) << "row " << i;
}

// Ten contacts through the fallback. With A_01 = 0.5 rows 0 and 1 hold tight at the least
// cost (forces 0.8 and 0.4), and a second solve is answered by that basis. With A_01 = 2
// (> A_00) the kept basis, both rows tight at forces 0.2 and 0.4, still meets every row, but
// row 0's dual value is negative, so it is no optimum: one pivot releases row 0 and row 1
// is carried by force 1.2 of row 0 alone (cost 1.2 against 2.2), the tableau's answer with
// no kept basis, and that basis is kept: the next solve takes it as it is. With no pivot
// allowed the tableau finds the same; so does the double search.
TEST(ContactSolver, AKeptBasisThatIsNoOptimumIsPivotedToTheLeastCost) {
  auto program = [](Extended coupling) { return two_coupled_rows(coupling); };
  eng::contact_solver cold;
  cold.settings.warm_pivot_limit = 0;  // the tableau's answer
  cold.settings.double_search = false;
  const std::vector<Extended> least = solve(cold, program(2)).forces;
  EXPECT_NEAR(double(least[0]), 1.2, 1e-15);
  EXPECT_NEAR(double(least[1]), 0, 1e-15);
  for (const int32_t limit : {64, 0}) {
    SCOPED_TRACE(limit);
    eng::contact_solver s;
    s.settings.warm_pivot_limit = limit;
    s.settings.double_search = false;  // the Extended pivots from the kept basis
    load(s, program(0.5L));
    const std::vector<Extended> start = warm_solve(s, 10);
    EXPECT_NEAR(double(start[0]), 0.8, 1e-15);
    EXPECT_NEAR(double(start[1]), 0.4, 1e-15);
    load(s, program(0.5L));
    warm_solve(s, 10);
    EXPECT_EQ(s.stats.kept_optima[0], 1);
    load(s, program(2));
    const std::vector<Extended> moved = warm_solve(s, 10);
    EXPECT_EQ(s.stats.programs_solved[0], 3);
    EXPECT_EQ(s.stats.warm_optima[0], limit > 0 ? 1 : 0);
    EXPECT_EQ(s.stats.warm_pivots[0], limit > 0 ? 1 : 0);
    EXPECT_EQ(largest_change(moved, least, 10), 0);
    load(s, program(2));
    EXPECT_EQ(largest_change(warm_solve(s, 10), least, 10), 0);
    EXPECT_EQ(s.stats.kept_optima[0], 2);
  }
  eng::contact_solver s;
  load(s, program(0.5L));
  warm_solve(s, 10);
  load(s, program(2));
  EXPECT_LE(largest_change(warm_solve(s, 10), least, 10), 1e-15L);
  EXPECT_EQ(s.stats.searched[0], 2);
  EXPECT_EQ(s.stats.tableaux[0], 0);
}

// The textbook program built to make a simplex that takes the largest reduced cost cycle:
// four forces of costs -3/4, 150, -1/50 and 6 (each its own row's diagonal entry), two rows
// at 0 through the point 0, where the first pivots are all degenerate, one row bounding
// force 2 by 1, padded with rows that never bind. From the kept basis of a program solved
// at 0 with no row tight, the continued simplex ends at the tableau's least cost (forces
// 1/25 and 1, cost -1/20) well inside its cap.
TEST(ContactSolver, ADegenerateProgramBuiltToCycleEnds) {
  eng::contact_solver s, cold;
  s.settings.double_search = false;  // the Extended pivots from the kept basis
  cold.settings.warm_pivot_limit = 0;  // the tableau's answer
  cold.settings.double_search = false;
  rows_case open{"no row tight", {}, identity(10), {}, {}};
  open.modes.assign(10, 1);
  open.rhs.assign(10, -1);
  load(s, open);
  warm_solve(s, 10);
  rows_case c = open;
  const Extended rows[4][4] = {{-0.75L, 180, 0.12L, -27},
                               {-5 / 6.0L, 150, 1 / 30.0L, -5},
                               {0, 0, -0.02L, 0},
                               {0, 0, 0, 6}};
  const Extended targets[4] = {0, 0, -0.02L, -1};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) c.a[size_t(i * 10 + j)] = rows[i][j];
    c.rhs[size_t(i)] = targets[i];
  }
  load(s, c);
  const std::vector<Extended> forces = warm_solve(s, 10);
  EXPECT_EQ(s.stats.warm_optima[0], 1);
  EXPECT_LT(s.stats.warm_pivots[0], s.settings.warm_pivot_limit);
  EXPECT_NEAR(double(forces[0]), 0.04, 1e-15);
  EXPECT_NEAR(double(forces[2]), 1, 1e-15);
  EXPECT_LE(largest_change(forces, solve(cold, c).forces, 10), 1e-15L);
}

// A uniform draw in [0, 1) from a fixed sequence.
struct drawer {
  uint64_t state = 0x9e3779b97f4a7c15ULL;
  Extended operator()() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return Extended(state >> 11) / Extended(uint64_t(1) << 53);
  }
};

// n rows over `velocities` body velocities, each with up to three drawn entries.
std::vector<Extended> drawn_rows(drawer& draw, int n, int velocities) {
  std::vector<Extended> g(size_t(n * velocities), 0);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) g[size_t(i * velocities + int(draw() * velocities))] = draw() - 0.3L;
  return g;
}

// n targets, about half of them 0 (a degenerate program), the others drawn in [0, 1).
std::vector<Extended> drawn_targets(drawer& draw, int n) {
  std::vector<Extended> rhs(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) rhs[size_t(i)] = draw() < 0.5L ? 0 : draw();
  return rhs;
}

// A program shaped like a stack's: A = H H^T + 1e-3 I, H = G (n rows over `velocities`) with
// each entry moved by up to half of `moved` of itself; its first `equalities` rows are
// equalities.
rows_case stack_shaped(drawer& draw, const std::vector<Extended>& g, int n, int velocities,
                       int equalities, const std::vector<Extended>& rhs, Extended moved) {
  rows_case c{"drawn", {}, std::vector<Extended>(size_t(n * n), 0), rhs, {}};
  c.modes.assign(size_t(n), 1);
  for (int i = 0; i < equalities; ++i) c.modes[size_t(i)] = 0;
  std::vector<Extended> h = g;
  for (Extended& x : h) x *= 1 + moved * (draw() - 0.5L);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      Extended v = 0;
      for (int k = 0; k < velocities; ++k)
        v += h[size_t(i * velocities + k)] * h[size_t(j * velocities + k)];
      c.a[size_t(i * n + j)] = v;
    }
  for (int i = 0; i < n; ++i) c.a[size_t(i * n + i)] += 1e-3L;
  return c;
}

// Forces that meet the rows of c and cost what `least` costs, to 1e-9.
void expect_least_cost(const rows_case& c, const std::vector<Extended>& forces,
                       const std::vector<Extended>& least, int equalities) {
  const int n = int(c.modes.size());
  Extended cost = 0, least_cost = 0, size = 0;
  for (int i = equalities; i < n; ++i) {
    const Extended aii = c.a[size_t(i * n + i)];
    cost += aii * forces[size_t(i)];
    least_cost += aii * least[size_t(i)];
    size += std::fabs(aii * least[size_t(i)]);
    EXPECT_GE(forces[size_t(i)], 0) << "row " << i;
  }
  EXPECT_LE(std::fabs(cost - least_cost), 1e-9L * (size + 1e-12L));
  for (int i = 0; i < n; ++i) {
    Extended y = 0;
    for (int j = 0; j < n; ++j) y += c.a[size_t(i * n + j)] * forces[size_t(j)];
    if (i < equalities)
      EXPECT_NEAR(double(y), double(c.rhs[size_t(i)]), 1e-9) << "row " << i;
    else
      EXPECT_GE(y, c.rhs[size_t(i)] - 1e-9L) << "row " << i;
  }
}

// Drawn programs shaped like a stack's: A = G G^T over fewer body velocities than rows
// (statically indeterminate, so many optimal vertices), many right-hand sides 0 (highly
// degenerate), a few equality rows. Each is solved from the basis a nearby program kept,
// with its rows moved a little. Whatever answers (the kept basis, the double search, the
// Extended simplex continued from a basis, or the tableau), the forces meet the rows at the
// least cost a cold tableau finds; with the double search off many are answered by
// pivoting on in Extended arithmetic, and none of those reaches the cap.
TEST(ContactSolver, DrawnDegenerateProgramsPivotOnToTheLeastCost) {
  for (const bool searched : {false, true}) {
  SCOPED_TRACE(searched);
  drawer draw;
  int32_t warm = 0;
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE(round);
    const int n = 12 + round % 17, velocities = n / 2 + 1, equalities = round % 3;
    const std::vector<Extended> g = drawn_rows(draw, n, velocities);
    const std::vector<Extended> rhs = drawn_targets(draw, n);
    const rows_case before = stack_shaped(draw, g, n, velocities, equalities, rhs, 0);
    const rows_case after = stack_shaped(draw, g, n, velocities, equalities, rhs, 0.3L);
    eng::contact_solver s, cold;
    s.settings.double_search = searched;
    cold.settings.warm_pivot_limit = 0;  // the tableau's answer
    cold.settings.double_search = false;
    load(s, before);
    warm_solve(s, n);
    load(s, after);
    const std::vector<Extended> forces = warm_solve(s, n);
    expect_least_cost(after, forces, solve(cold, after).forces, equalities);
    warm += s.stats.warm_optima[0];
    EXPECT_LT(s.stats.warm_pivots[0], s.settings.warm_pivot_limit);
    if (searched) {
      EXPECT_EQ(s.stats.tableaux[0], 0);
    }
  }
  if (!searched) {
    EXPECT_GT(warm, 10);
  }
  }
}

// The same stack-shaped programs with other right-hand sides: the matrix and the costs are
// the kept basis's, so it still prices as an optimum, but its point mostly misses the new
// rows. The dual simplex goes on from it to the least cost a cold tableau finds; with no
// pivot allowed the tableau answers, with the cold forces.
TEST(ContactSolver, AKeptBasisThatMissesNewTargetsIsAnsweredByTheDualSimplex) {
  drawer draw;
  for (const int32_t limit : {64, 0}) {
    SCOPED_TRACE(limit);
    int32_t dual = 0;
    for (int round = 0; round < 120; ++round) {
      SCOPED_TRACE(round);
      const int n = 12 + round % 17, velocities = n / 2 + 1, equalities = round % 3;
      const std::vector<Extended> g = drawn_rows(draw, n, velocities);
      const std::vector<Extended> rhs = drawn_targets(draw, n);
      std::vector<Extended> moved(static_cast<size_t>(n), 0);
      for (int i = 0; i < n; ++i) moved[size_t(i)] = draw() < 0.3L ? 0 : draw() - 0.2L;
      const rows_case before = stack_shaped(draw, g, n, velocities, equalities, rhs, 0);
      rows_case after = before;
      after.rhs = moved;
      eng::contact_solver s, cold;
      s.settings.warm_pivot_limit = limit;
      s.settings.double_search = false;  // the Extended pivots from the kept basis
      cold.settings.warm_pivot_limit = 0;  // the tableau itself
      cold.settings.double_search = false;
      load(s, before);
      warm_solve(s, n);
      const int32_t pivots = s.stats.dual_pivots[0], duals = s.stats.dual_optima[0];
      const int32_t tableaux = s.stats.tableaux[0];
      load(s, after);
      const std::vector<Extended> forces = warm_solve(s, n);
      const std::vector<Extended> least = solve(cold, after).forces;
      expect_least_cost(after, forces, least, equalities);
      dual += s.stats.dual_optima[0] - duals;
      if (s.stats.tableaux[0] > tableaux) {
        EXPECT_EQ(largest_change(forces, least, n), 0);  // the tableau's own answer
      }
      EXPECT_LE(s.stats.dual_pivots[0] - pivots, limit);
    }
    if (limit > 0) {
      EXPECT_GT(dual, 50);
    } else {
      EXPECT_EQ(dual, 0);
    }
  }
}

// Ten contacts through the fallback, rows 0 and 1 coupled by 0.5 (A_11 = 5). At targets 1
// and 2.4 both hold tight at the least cost (forces 0.8 and 0.4). At targets 1 and 12 that
// basis would need force -0.21 at row 0: it prices as an optimum but misses the program, and
// one pivot of the dual simplex releases row 0, which force 2.4 of row 1 holds (1.2): the
// forces a cold tableau gives.
TEST(ContactSolver, AKeptBasisBelowZeroIsPivotedByTheDualSimplex) {
  auto program = [](Extended target) { return two_coupled_rows(0.5L, target); };
  eng::contact_solver cold;
  cold.settings.warm_pivot_limit = 0;  // the tableau's answer
  cold.settings.double_search = false;
  const std::vector<Extended> least = solve(cold, program(12)).forces;
  EXPECT_EQ(least[0], 0);
  EXPECT_NEAR(double(least[1]), 2.4, 1e-15);
  eng::contact_solver s;
  s.settings.double_search = false;  // the Extended pivots from the kept basis
  load(s, program(2.4L));
  warm_solve(s, 10);
  const int32_t pivots = s.stats.dual_pivots[0], duals = s.stats.dual_optima[0];
  load(s, program(12));
  const std::vector<Extended> moved = warm_solve(s, 10);
  EXPECT_EQ(s.stats.dual_optima[0] - duals, 1);
  EXPECT_EQ(s.stats.dual_pivots[0] - pivots, 1);
  EXPECT_LE(largest_change(moved, least, 10), 1e-15L);
  load(s, program(12));
  warm_solve(s, 10);
  EXPECT_EQ(s.stats.kept_optima[0], 1);  // the basis it reached is kept
  // Coupled by 2 instead, the kept basis (both rows tight) misses the rows (force -19 at
  // row 0) and row 0's dual value is -5: it is no start for the dual simplex, which hands
  // over; the answer is a cold tableau's.
  const rows_case other = two_coupled_rows(2, 12);
  load(s, program(2.4L));
  warm_solve(s, 10);
  const int32_t answered = s.stats.dual_optima[0];
  load(s, other);
  const std::vector<Extended> handed = warm_solve(s, 10);
  EXPECT_EQ(s.stats.dual_optima[0], answered);
  eng::contact_solver fresh;
  fresh.settings.warm_pivot_limit = 0;  // the tableau's answer
  fresh.settings.double_search = false;
  EXPECT_LE(largest_change(handed, solve(fresh, other).forces, 10), 1e-15L);
}

// An impact solve keeps no basis: a program of ten contacts, few of them asking for a
// force, is answered by the double search from no basis, at the tableau's forces; with the
// search off by the Extended dual simplex from no basis; with no pivot allowed either by
// the tableau.
TEST(ContactSolver, AProgramWithNoBasisKeptIsAnsweredFromNone) {
  const rows_case c = two_coupled_rows(0.5L, 12);
  eng::contact_solver s, pivoted, tableau;
  pivoted.settings.double_search = false;
  tableau.settings.warm_pivot_limit = 0;
  tableau.settings.double_search = false;
  const std::vector<Extended> least = solve(tableau, c).forces;
  EXPECT_EQ(tableau.stats.tableaux[0], 1);
  EXPECT_LE(largest_change(solve(s, c).forces, least, 10), 1e-15L);
  EXPECT_EQ(s.stats.searched[0], 1);
  EXPECT_LE(largest_change(solve(pivoted, c).forces, least, 10), 1e-15L);
  EXPECT_EQ(pivoted.stats.dual_optima[0], 1);
  EXPECT_EQ(pivoted.stats.searches[0] + pivoted.stats.tableaux[0], 0);
}

// A chain of 400 contacts, each coupled to the next, 120 of them asking for a force, with no
// basis kept: the double search from no basis answers it, its basis taken up in Extended
// arithmetic, at the cost of the tableau's forces.
rows_case contact_chain(int n) {
  rows_case c{"a chain of contacts", {}, identity(n), {}, {}};
  c.modes.assign(size_t(n), 1);
  for (int i = 0; i < n; ++i) {
    c.a[size_t(i * n + i)] = 2 + (i % 5) * 0.25L;
    if (i + 1 < n) c.a[size_t(i * n + i + 1)] = c.a[size_t((i + 1) * n + i)] = -0.5L;
    c.rhs.push_back(i % 10 < 3 ? 1 + (i % 7) * 0.1L : -0.2L);
  }
  return c;
}

TEST(ContactSolver, ALargeProgramIsAnsweredByTheDoubleSearch) {
  const int n = 400;
  const rows_case c = contact_chain(n);
  eng::contact_solver s, tableau;
  tableau.settings.warm_pivot_limit = 0;  // the tableau's answer
  tableau.settings.double_search = false;
  const std::vector<Extended> forces = solve(s, c).forces;
  EXPECT_EQ(s.stats.searched[0] + s.stats.searched_pivoted[0], 1);
  EXPECT_EQ(s.stats.tableaux[0], 0);
  expect_least_cost(c, forces, solve(tableau, c).forces, 0);
}

// The chain with its first rows equalities whose targets alternate in sign (their forces
// then take either sign, some of them basic below 0): the basis the own dual simplex ends at
// is checked on that simplex's factors, each force with its sign, and the first program's
// forces are the tableau's.
TEST(ContactSolver, ASearchedBasisIsCheckedOnTheSearchsFactors) {
  const int n = 240, equalities = 40;
  rows_case c = contact_chain(n);
  for (int i = 0; i < equalities; ++i) {
    c.modes[size_t(i)] = 0;
    c.rhs[size_t(i)] = (i % 2 ? -1 : 1) * (0.5L + (i % 3) * 0.25L);
  }
  eng::contact_solver s, tableau;
  tableau.settings.warm_pivot_limit = 0;  // the tableau's answer
  tableau.settings.double_search = false;
  const std::vector<Extended> forces = solve(s, c).forces;
  EXPECT_EQ(s.stats.searched[0], 1);
  EXPECT_GE(s.stats.factors_held, 1);
  EXPECT_EQ(s.stats.tableaux[0], 0);
  const std::vector<Extended> least = solve(tableau, c).forces;
  expect_least_cost(c, forces, least, equalities);
  bool negative = false;
  for (int i = 0; i < equalities; ++i) negative = negative || forces[size_t(i)] < 0;
  EXPECT_TRUE(negative);
}

int32_t g_progress_calls = 0, g_stop_at = 0;
void count_progress(int32_t* answer, long double*, long double*, long double*) {
  if (++g_progress_calls == g_stop_at) *answer = 1;
}

// A progress callback that asks to stop at its k-th report, whether the double search, a
// factorisation or the tableau reports it, stops the solve with 2101; the solver then
// answers the next solve as a fresh one does.
TEST(ContactSolver, AProgressCallbackStopsASolve) {
  const int n = 400;
  const rows_case c = contact_chain(n);
  eng::contact_solver plain;
  const std::vector<Extended> least = solve(plain, c).forces;
  eng::set_progress_callback(count_progress);
  g_progress_calls = g_stop_at = 0;
  eng::contact_solver counted;
  solve(counted, c);
  const int32_t calls = g_progress_calls;
  EXPECT_GE(calls, counted.stats.search_iterations[0]);  // every iteration reports
  for (const int32_t k : {1, 2, calls / 2, calls}) {
    SCOPED_TRACE(k);
    eng::contact_solver s;
    g_progress_calls = 0;
    g_stop_at = k;
    try {
      solve(s, c);
      ADD_FAILURE() << "not stopped";
    } catch (const eng::engine_failure& f) {
      EXPECT_EQ(f.code, eng::kAborted);
    }
    g_stop_at = 0;
    EXPECT_EQ(largest_change(solve(s, c).forces, least, n), 0);
  }
  eng::set_progress_callback(nullptr);
}

// Programs that no kept basis answers: drawn stack-shaped programs of 50 to 80 rows, most
// of their rows asking for a force, and the rain's recorded program. The double search
// finds the basis; taken up in Extended arithmetic it answers most of them as it stands, at
// the least cost the tableau on Extended reals finds, the forces meeting the rows.
TEST(ContactSolver, TheDoubleSearchFindsTheBasisAndExtendedRealsTheForces) {
  drawer draw;
  int32_t answered = 0;
  const int rounds = 40;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    const int n = 50 + round % 31, velocities = n / 2 + 1, equalities = round % 3;
    const std::vector<Extended> g = drawn_rows(draw, n, velocities);
    std::vector<Extended> rhs(static_cast<size_t>(n), 0);
    for (Extended& r : rhs) r = draw() < 0.2L ? 0 : draw();
    const rows_case c = stack_shaped(draw, g, n, velocities, equalities, rhs, 0);
    eng::contact_solver s, tableau;
    tableau.settings.warm_pivot_limit = 0;
    tableau.settings.double_search = false;
    const std::vector<Extended> forces = solve(s, c).forces;
    expect_least_cost(c, forces, solve(tableau, c).forces, equalities);
    EXPECT_EQ(s.stats.tableaux[0], 0);
    answered += s.stats.searched[0];
  }
  EXPECT_GT(answered, rounds / 2);

  const recorded_rows rec =
      read_recorded_rows(std::string(SK_ENGINE_TEST_DATA) + "/rain_program.txt");
  ASSERT_GT(rec.n, 0) << "fixture missing";
  eng::contact_solver s, tableau;
  tableau.settings.double_search = false;
  load_recorded(s, rec);
  eng::solve_rows(s, rec.n);
  load_recorded(tableau, rec);
  eng::solve_rows(tableau, rec.n);
  EXPECT_EQ(s.stats.searched[0], 1);
  EXPECT_EQ(tableau.stats.searches[0], 0);
  const int32_t m = rec.ends[2], e = rec.ends[0];
  Extended cost = 0, least = 0;
  for (int32_t i = e; i < m; ++i) {
    EXPECT_GE(s.forces[i], 0) << "row " << i;
    cost += s.system_matrix[i][i] * s.forces[i];
    least += tableau.system_matrix[i][i] * tableau.forces[i];
  }
  EXPECT_LE(std::fabs(cost - least), 1e-9L * std::fabs(least));
}

// Forty contacts each pushed by its own force and by the sum of all, every entry and target
// below a double's range (Extended reals reach 1e-4951): in doubles the program is all
// zeros, and the basis its search ends at misses the rows. With no pivot allowed the tableau on
// Extended reals answers, every force 1/41.
TEST(ContactSolver, AProgramBelowADoublesRangeIsLeftToTheTableau) {
  const int n = 40;
  rows_case c{"below a double's range", {}, identity(n), {}, {}};
  c.modes.assign(size_t(n), 1);
  for (Extended& x : c.a) x = (x + 1) * 1e-400L;
  c.rhs.assign(size_t(n), 1e-400L);
  c.searched = false;
  eng::contact_solver s, tableau;
  s.settings.warm_pivot_limit = 0;
  tableau.settings.warm_pivot_limit = 0;
  tableau.settings.double_search = false;
  const std::vector<Extended> forces = solve(s, c).forces;
  EXPECT_EQ(s.stats.searched[0], 0);
  EXPECT_EQ(s.stats.tableaux[0], 1);
  EXPECT_EQ(forces, solve(tableau, c).forces);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(double(forces[size_t(i)]), 1.0 / 41, 1e-15) << i;
}

// A step of a resting pyramid with its friction rows, solved with no basis kept. The second
// program (the normal rows over the targets the friction forces have moved) has the first's
// matrix and costs, so the basis the first ended at prices as its optimum: it is answered
// from there, as it stands or by a search started there, without a tableau, at the least
// cost a tableau of the second program finds, its forces meeting its rows.
TEST(ContactSolver, TheSecondProgramGoesOnFromTheFirstsBasis) {
  const recorded_rows rec = recorded("pyramid_step_second.txt");
  ASSERT_GT(rec.n, 0) << "fixture missing";
  const int32_t m = rec.ends[2], e = rec.ends[0];
  // A force solve, or an impact solve (which keeps no basis between solves).
  for (const bool force : {true, false}) {
    SCOPED_TRACE(force);
    eng::contact_solver s, cold;
    load_recorded(s, rec);
    std::vector<Extended> forces;
    if (force) {
      forces = warm_solve(s, rec.n);
    } else {
      eng::solve_rows(s, rec.n);
      forces.assign(s.forces, s.forces + rec.n);
    }
    EXPECT_EQ(s.stats.programs_solved[1], 1);
    EXPECT_EQ(s.stats.tableaux[1], 0);
    EXPECT_EQ(s.stats.from_first_optima + s.stats.searched[1] + s.stats.searched_pivoted[1], 1);
    // The second program alone: the normal rows over the targets s moved them to.
    cold.settings.warm_pivot_limit = 0;  // the tableau's answer
    cold.settings.double_search = false;
    load_recorded(cold, rec);
    for (int32_t i = 0; i < m; ++i) cold.rhs[i] = s.rhs[i];
    eng::solve_rows(cold, m);
    Extended cost = 0, least = 0, size = 0;
    for (int32_t i = 0; i < m; ++i) {
      Extended y = 0;
      for (int32_t j = 0; j < m; ++j) y += s.system_matrix[i][j] * forces[size_t(j)];
      EXPECT_GE(y, s.rhs[i] - 1e-9L) << "row " << i;
      if (i < e) continue;
      EXPECT_GE(forces[size_t(i)], 0) << "row " << i;
      cost += s.system_matrix[i][i] * forces[size_t(i)];
      least += cold.system_matrix[i][i] * cold.forces[i];
      size += std::fabs(cold.system_matrix[i][i] * cold.forces[i]);
    }
    EXPECT_LE(std::fabs(cost - least), 1e-9L * size);
  }
}

// Contacts made and broken since the last solve: the kept basis does not fit the rows there
// are, and it is no answer (the optima so reached kept a settling pyramid moving), only the
// double search's start. Ten contacts, rows 0 and 1 coupled by 2 (A_11 = 5, targets 1 and
// 2.4), rest at force 1.2 of row 0 alone with row 1 tight. Then row 1 is gone and a new row
// 10 is coupled to row 0 by 0.5; or row 10 comes with the rows kept, coupled to row 1 by 1
// with a target of 3. Either way the search answers, with a cold tableau's forces.
TEST(ContactSolver, AKeptBasisOntoRowsAddedAndDroppedIsOnlyAStart) {
  auto program = [](bool dropped) {
    const int n = dropped ? 10 : 11, added = n - 1;
    rows_case c{"rows added and dropped", {}, identity(n), {}, {}};
    c.modes.assign(size_t(n), 1);
    c.rhs.assign(size_t(n), 1);
    if (dropped) {
      c.a[size_t(added)] = c.a[size_t(added * n)] = 0.5L;
    } else {
      c.rhs[1] = 2.4L;
      c.a[size_t(n + 1)] = 5;
      c.a[1] = c.a[size_t(n)] = 2;
      c.a[size_t(n + added)] = c.a[size_t(added * n + 1)] = 1;
      c.rhs[size_t(added)] = 3;
    }
    return c;
  };
  const rows_case start = two_coupled_rows(2);
  std::vector<int32_t> keys(10);
  for (int32_t i = 0; i < 10; ++i) keys[size_t(i)] = i;
  for (const bool dropped : {true, false}) {
    SCOPED_TRACE(dropped ? "a row dropped and one added" : "a row added");
    eng::contact_solver s, cold;
    cold.settings.warm_pivot_limit = 0;  // the tableau's answer
    cold.settings.double_search = false;
    eng::ensure_solver_capacity(s, 16);  // storage that grows forgets the kept bases
    load(s, start);
    const std::vector<Extended> before = keyed_warm_solve(s, keys);
    EXPECT_NEAR(double(before[0]), 1.2, 1e-15);
    std::vector<int32_t> now = keys;
    if (dropped) now.erase(now.begin() + 1);
    now.push_back(10);
    const rows_case c = program(dropped);
    load(s, c);
    const int32_t from_kept = s.stats.kept_optima[0], searched = s.stats.searched[0];
    const std::vector<Extended> forces = keyed_warm_solve(s, now);
    const int32_t n = int32_t(now.size());
    EXPECT_EQ(s.stats.kept_optima[0], from_kept);
    EXPECT_EQ(s.stats.searched[0], searched + 1);
    EXPECT_LE(largest_change(forces, solve(cold, c).forces, n), 1e-15L);
  }
}

// Two piles of ten contacts, their rows keyed apart, solved in turn as the components of one
// scene are. With no basis kept, each is answered by the double search from no basis, with
// a cold tableau's forces; each then keeps its own basis, so that every later solve of either
// is answered by it, not by the other pile's.
TEST(ContactSolver, EachComponentKeepsItsOwnBasis) {
  const rows_case piles[2] = {two_coupled_rows(0.5L), two_coupled_rows(2)};
  std::vector<int32_t> keys[2] = {std::vector<int32_t>(10), std::vector<int32_t>(10)};
  for (int32_t i = 0; i < 10; ++i) keys[0][size_t(i)] = i, keys[1][size_t(i)] = 100 + i;
  eng::contact_solver s;
  for (int round = 0; round < 3; ++round)
    for (int p = 0; p < 2; ++p) {
      SCOPED_TRACE(round * 2 + p);
      load(s, piles[p]);
      const std::vector<Extended> forces = keyed_warm_solve(s, keys[p]);
      eng::contact_solver cold;
      cold.settings.warm_pivot_limit = 0;  // the tableau's answer
      cold.settings.double_search = false;
      EXPECT_LE(largest_change(forces, solve(cold, piles[p]).forces, 10), 1e-15L);
      EXPECT_EQ(s.stats.searched[0], round == 0 ? p + 1 : 2);
      EXPECT_EQ(s.stats.kept_optima[0], round == 0 ? 0 : 2 * (round - 1) + p + 1);
    }
}

// The rows of a case as a build lists them (each row's nonzeros, ascending, with A written
// from them already).
void load_listed(eng::contact_solver& s, const rows_case& c) {
  load(s, c);
  const int32_t n = int32_t(c.modes.size());
  eng::matrix_build_work& w = s.matrix_work;
  w.entry_start.assign(1, 0);
  w.entry_column.clear();
  w.entry_value.clear();
  w.diagonal.clear();
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      const Extended x = c.a[size_t(i * n + j)];
      if (x == 0) continue;
      w.entry_column.push_back(j);
      w.entry_value.push_back(x);
    }
    w.entry_start.push_back(int32_t(w.entry_column.size()));
    w.diagonal.push_back(c.a[size_t(i * n + i)]);
  }
  w.negated.clear();
  w.listed = true;
  w.written = true;
}

// Solves of one component whose kept basis stays the optimum while its matrix's values move
// (the coupling of rows 0 and 1) and, in the last, its nonzeros too (no coupling): each is
// answered by the kept basis with the forces of its own matrix, those a solve with no
// history gives.
TEST(ContactSolver, AKeptBasisIsCheckedOnItsMatrixAsItIsNow) {
  std::vector<int32_t> keys(10);
  for (int32_t i = 0; i < 10; ++i) keys[size_t(i)] = 7 * i + 3;
  eng::contact_solver s;
  int32_t round = 0;
  for (const Extended coupling : {0.5L, 0.6L, 0.7L, 0.0L}) {
    SCOPED_TRACE(double(coupling));
    const rows_case c = two_coupled_rows(coupling);
    load_listed(s, c);
    const std::vector<Extended> forces = keyed_warm_solve(s, keys);
    EXPECT_EQ(s.stats.kept_optima[0], round++);
    eng::contact_solver cold;
    load_listed(cold, c);
    EXPECT_LE(largest_change(forces, keyed_warm_solve(cold, keys), 10), 1e-18L);
  }
}

// The second evaluation's normal rows solved with no basis kept (contacts that have just
// changed). At the standard pivot tolerance the tableau grows and stops at an "optimum"
// whose forces cost 13,717, nearly twice the least (7,020.22), and do not meet the rows. The
// answer is checked against the rows, and the coarser tries give the least.
TEST(ContactSolver, ATableausFalseOptimumIsFoundAndSolvedAgain) {
  const recorded_rows rec = recorded("pyramid_step_second.txt");
  ASSERT_GT(rec.n, 0) << "fixture missing";
  const int32_t m = rec.ends[2];
  eng::contact_solver s;
  s.settings.warm_pivot_limit = 0;  // the tableau's answer
  s.settings.double_search = false;
  load_recorded(s, rec);
  eng::solve_rows(s, m);
  Extended cost = 0;
  for (int32_t i = 0; i < m; ++i) {
    EXPECT_GE(s.forces[i], 0) << "row " << i;
    Extended y = 0;
    for (int32_t j = 0; j < m; ++j) y += s.system_matrix[i][j] * s.forces[j];
    EXPECT_GE(y, s.rhs[i] - 1e-9L) << "row " << i;
    if (i >= rec.ends[0]) cost += s.system_matrix[i][i] * s.forces[i];
  }
  EXPECT_NEAR(double(cost), 7020.2197, 1e-3);
}

// The signs the search and the fallback guarantee, on random positive definite systems
// with a mix of lower and upper limits.
TEST(ContactSolver, LimitSignsAfterSearchAndFallback) {
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return Extended((seed >> 8) % 2001) / 1000 - 1;  // -1 .. 1
  };
  for (int trial = 0; trial < 40; ++trial) {
    const int n = trial % 2 ? 6 : 10;  // 10 limit rows always take the fallback
    rows_case c{"random", {}, std::vector<Extended>(size_t(n * n), 0), {}, {}};
    std::vector<Extended> g(size_t(n * n));
    for (auto& x : g) x = next();
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        Extended sum = i == j ? 0.5L : 0;
        for (int k = 0; k < n; ++k) sum += g[size_t(i * n + k)] * g[size_t(j * n + k)];
        c.a[size_t(i * n + j)] = sum;
      }
    for (int i = 0; i < n; ++i) {
      c.modes.push_back(i < n / 2 ? 1 : 2);
      c.rhs.push_back(next());
    }
    eng::contact_solver s;
    const solved r = solve(s, c);
    const bool fallback = r.passes == 0;
    for (int i = 0; i < n; ++i) {
      const Extended f = r.forces[size_t(i)];
      ASSERT_TRUE(std::isfinite(double(f)));
      const Extended slack = fallback ? 0 : s.tol_x;
      if (c.modes[size_t(i)] == 1) EXPECT_GE(f, -slack) << trial << " row " << i;
      else EXPECT_LE(f, slack) << trial << " row " << i;
    }
  }
}

class SolverWarnings : public WorldTest {
 protected:
  int32_t run(const rows_case& c, int16_t w2107, int16_t w2130) {
    eng::world_objects& w = enter();
    w.settings.warning_2107 = w2107;
    w.settings.warning_2130 = w2130;
    eng::set_run_status(0);
    eng::contact_solver s;
    solve(s, c);
    return eng::run_status();
  }
};

TEST_F(SolverWarnings, DependentAndInconsistentRows) {
  const rows_case redundant{"redundant", {0, 0}, {1, 1, 1, 1}, {1, 1}, {}};
  const rows_case contradictory{"contradictory", {0, 0}, {1, 1, 1, 1}, {1, 2}, {}};
  struct row {
    const rows_case& c;
    int16_t w2107, w2130;
    int32_t status;
  };
  const row rows[] = {
      {redundant, 1, 1, 2107}, {redundant, 0, 1, 0},      {contradictory, 1, 1, 2130},
      {contradictory, 1, 0, 2107}, {contradictory, 0, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.c.what + " " + std::to_string(r.w2107) + std::to_string(r.w2130));
    EXPECT_EQ(run(r.c, r.w2107, r.w2130), r.status);
  }
}

TEST_F(SolverWarnings, RedundantRowsStillSatisfied) {
  eng::world_objects& w = enter();
  w.settings.warning_2107 = 1;
  eng::contact_solver s;
  const rows_case c{"redundant", {0, 0, 0}, {2, 1, 3, 1, 1, 2, 3, 2, 5}, {1, 2, 3}, {}};
  const solved r = solve(s, c);
  // The third row is the sum of the first two: the forces satisfy all three.
  for (int i = 0; i < 3; ++i) {
    Extended y = 0;
    for (int j = 0; j < 3; ++j) y += c.a[size_t(i * 3 + j)] * r.forces[size_t(j)];
    EXPECT_NEAR(double(y), double(c.rhs[size_t(i)]), 1e-12);
  }
  EXPECT_EQ(eng::run_status(), 2107);
}

// The position correction on a state buffer: a bar pinned at its end to the ground point,
// its pose in the buffer moved off the pin.
class Correction : public WorldTest {
 protected:
  struct item {
    eng::force_element* element;
    int32_t pair;
  };
  static eng::problem_item_view view(const void* p) {
    const auto* it = static_cast<const item*>(p);
    return eng::problem_item_view{it->element, it->pair};
  }
  void load(bool twice) {
    sktest::world_stream s;
    sktest::settings_record(s, 1, sktest::run_settings{});
    s.rectangle(2, 2, 0.1L).body_record(1, 0, 0, 0, 0, 0, 1, 1).end();
    s.point(3, 2, -1, 0).end();
    s.element(4, 0, 0, {0, 3}, {{1, 0, 0, 0}, {1, 0, 1, 0}}).end();
    if (twice) s.element(5, 0, 0, {0, 3}, {{1, 0, 0, 0}, {1, 0, 1, 0}}).end();
    ASSERT_EQ(read(s), 0);
    ASSERT_EQ(prepare(), 0);
    eng::world_objects& w = enter();
    eng::start_objects(w);
    w.settings.solver_tolerance = 1e-9L;
    w.settings.warning_2107 = w.settings.warning_2130 = 1;
    items_store.clear();
    for (int id : twice ? std::vector<int>{4, 5} : std::vector<int>{4})
      items_store.push_back(item{&object<eng::force_element>(1310, id), 0});
    for (item& it : items_store) items.append(&it);
    items.append(nullptr);
    bodies.append(&object<eng::body>(1200, 2));
    bodies.append(nullptr);
    buffer.assign(12, 0);
    // Moved 0.1 along x and turned by 0.05.
    buffer[0] = 1.1L;
    buffer[2] = 0.05L;
    eng::set_run_status(0);
  }
  long double pin_error() const {
    const long double px = buffer[0] - std::cos(buffer[2]), py = buffer[1] - std::sin(buffer[2]);
    return std::sqrt(px * px + py * py);
  }
  std::vector<item> items_store;
  eng::pointer_list items, bodies;
  std::vector<Extended> buffer;
  eng::contact_solver solver;
};

TEST_F(Correction, MovesTheStateBackOntoThePin) {
  load(false);
  EXPECT_EQ(eng::correct_state(enter(), solver, bodies, items, view, buffer.data(), 1, 1), 1);
  EXPECT_LT(double(pin_error()), 1e-9);
  EXPECT_NEAR(double(buffer[2]), 0.05, 0.05);  // a small turn, not a jump
  EXPECT_EQ(eng::run_status(), 0);
}

TEST_F(Correction, CheckOnlyFindsDependentPinsAndChangesNothing) {
  load(true);
  EXPECT_EQ(eng::correct_state(enter(), solver, bodies, items, view, buffer.data(), 0, 1), 0);
  EXPECT_EQ(buffer[0], 1.1L);
  EXPECT_EQ(eng::run_status(), 2107);
}

// A state that is not finite has no correction: it is left as it is at once, with the
// warning that the rows could not be met.
TEST_F(Correction, AStateThatIsNotFiniteIsLeftAsItIs) {
  load(false);
  buffer[0] = std::numeric_limits<Extended>::quiet_NaN();
  EXPECT_EQ(eng::correct_state(enter(), solver, bodies, items, view, buffer.data(), 1, 1), 0);
  EXPECT_TRUE(std::isnan(buffer[0]));
  EXPECT_EQ(buffer[2], 0.05L);
  EXPECT_EQ(eng::run_status(), 2130);
}

TEST_F(Correction, DependentPinsAreStillCorrected) {
  load(true);
  EXPECT_EQ(eng::correct_state(enter(), solver, bodies, items, view, buffer.data(), 1, 0), 1);
  EXPECT_LT(double(pin_error()), 1e-9);
  EXPECT_EQ(eng::run_status(), 2107);
}

// A matrix written from a build's listing clears only the entries it held before, as it
// takes the new ones. In a rain of discs the rows come and go and their number moves from
// solve to solve: after every frame the matrix, as its readers take it, holds the last
// build's listed entries, the same on both sides of the diagonal, and +0 everywhere else,
// however many rows the builds before it had and whichever of them were written.
TEST(MatrixBuild, ARebuiltMatrixHoldsOnlyItsOwnEntries) {
  ASSERT_EQ(init_engine(), 0);
  const skbench::scene rain = skbench::rain(30);
  const std::vector<uint8_t> stream = skbench::engine_stream(rain, skbench::run_settings{});
  std::vector<uint8_t> history(sktest::kHeader + 2 * 10 * (rain.bodies.size() * 11 + 16), 0);
  sktest::put32(history.data(), 34, 1);
  const int32_t world = new_world();
  ASSERT_EQ(read_world(world, stream.data(), int32_t(stream.size())), 0);
  const uint8_t inputs[14] = {};
  const Extended zero = 0;
  int32_t last_rows = -1, shrunk = 0, grown = 0;
  for (int frame = 0; frame < 150; ++frame) {
    const int32_t answer = run_world(world, inputs, history.data(), int32_t(history.size()), nullptr, nullptr);
    ASSERT_TRUE(answer == 0 || answer > 2101) << "frame " << frame << ": " << answer;
    eng::contact_solver& s = eng::world_of(world)->solver;
    const eng::matrix_build_work& w = s.matrix_work;
    if (!w.listed || !w.negated.empty()) continue;
    eng::write_listed_matrix(s);
    const int32_t rows = int32_t(w.entry_start.size()) - 1;
    if (last_rows >= 0 && rows < last_rows) ++shrunk;
    if (last_rows >= 0 && rows > last_rows) ++grown;
    last_rows = rows;
    for (int32_t i = 0; i < s.capacity; ++i) {
      int32_t l = i < rows ? w.entry_start[size_t(i)] : 0;
      const int32_t end = i < rows ? w.entry_start[size_t(i) + 1] : 0;
      for (int32_t j = 0; j < s.capacity; ++j) {
        const Extended& a = s.system_matrix[i][j];
        if (l < end && w.entry_column[size_t(l)] == j) {
          ASSERT_EQ(std::memcmp(&a, &w.entry_value[size_t(l)], 10), 0) << "frame " << frame << " (" << i << ", " << j << ")";
          ASSERT_EQ(std::memcmp(&a, &s.system_matrix[j][i], 10), 0) << "frame " << frame << " (" << i << ", " << j << ")";
          ++l;
        } else {
          ASSERT_EQ(std::memcmp(&a, &zero, 10), 0) << "frame " << frame << " (" << i << ", " << j << ") holds " << a;
        }
      }
      ASSERT_EQ(l, end) << "row " << i << "'s entries ascend";
    }
  }
  EXPECT_GT(shrunk, 0);  // the frames did take the builds through fewer rows
  EXPECT_GT(grown, 0);   // and more
  free_world(world);
  free_engine();
}

}  // namespace
