// The own simplex of the contact program's double search, on small programs whose optimum
// is found by trying every basis: it ends at a basis whose point is feasible and costs the
// optimum, answers a program with no feasible point or an unbounded objective as such, and
// a stop raised by the progress callback leaves it usable.
#include "engine/call_frame.h"
#include "engine/dual_simplex.h"
#include "engine/fault.h"
#include "tests/engine/listed_program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using eng::dual_simplex;
using outcome = dual_simplex::outcome;

// A program of m rows (the first e equalities) given by its dense symmetric matrix.
struct dense_program : eng_test::listed_program {
  std::vector<std::vector<long double>> a;

  dense_program(int32_t equalities, std::vector<std::vector<long double>> matrix,
                std::vector<long double> right)
      : a(std::move(matrix)) {
    m = int32_t(a.size());
    e = equalities;
    rhs = std::move(right);
    start.push_back(0);
    for (int32_t j = 0; j < m; ++j) {
      for (int32_t i = 0; i < m; ++i)
        if (a[size_t(i)][size_t(j)] != 0) {
          index.push_back(i);
          value.push_back(a[size_t(i)][size_t(j)]);
        }
      start.push_back(int32_t(index.size()));
      diagonal.push_back(a[size_t(j)][size_t(j)]);
    }
  }
  long double cost(const std::vector<long double>& x) const {
    long double c = 0;
    for (int32_t j = e; j < m; ++j) c += a[size_t(j)][size_t(j)] * x[size_t(j)];
    return c;
  }
  // The point of a basis given by its tight rows and basic forces (all others 0), or none
  // where its kernel is singular.
  std::optional<std::vector<long double>> point(const std::vector<int32_t>& tight,
                                                const std::vector<int32_t>& basic) const {
    const size_t k = tight.size();
    std::vector<std::vector<long double>> s(k, std::vector<long double>(k + 1));
    for (size_t r = 0; r < k; ++r) {
      for (size_t c = 0; c < k; ++c) s[r][c] = a[size_t(tight[r])][size_t(basic[c])];
      s[r][k] = rhs[size_t(tight[r])];
    }
    for (size_t c = 0; c < k; ++c) {
      size_t p = c;
      for (size_t r = c; r < k; ++r)
        if (std::fabs(s[r][c]) > std::fabs(s[p][c])) p = r;
      if (std::fabs(s[p][c]) < 1e-12L) return std::nullopt;
      std::swap(s[c], s[p]);
      for (size_t r = 0; r < k; ++r) {
        if (r == c) continue;
        const long double l = s[r][c] / s[c][c];
        for (size_t q = c; q <= k; ++q) s[r][q] -= l * s[c][q];
      }
    }
    std::vector<long double> x(size_t(m), 0);
    for (size_t c = 0; c < k; ++c) x[size_t(basic[c])] = s[c][k] / s[c][c];
    return x;
  }
  bool feasible(const std::vector<long double>& x) const {
    for (int32_t i = 0; i < m; ++i) {
      long double y = 0;
      for (int32_t j = 0; j < m; ++j) y += a[size_t(i)][size_t(j)] * x[size_t(j)];
      if (i < e ? std::fabs(y - rhs[size_t(i)]) > 1e-9L : y < rhs[size_t(i)] - 1e-9L) return false;
      if (i >= e && x[size_t(i)] < -1e-9L) return false;
    }
    return true;
  }
  // The least cost over the feasible points of every basis (none: no feasible basis).
  std::optional<long double> least_cost() const {
    std::optional<long double> best;
    for (uint32_t t = 0; t < (1u << m); ++t)
      for (uint32_t x = 0; x < (1u << m); ++x) {
        if (__builtin_popcount(t) != __builtin_popcount(x)) continue;
        std::vector<int32_t> tight, basic;
        for (int32_t i = 0; i < m; ++i) {
          if (t & (1u << i)) tight.push_back(i);
          if (x & (1u << i)) basic.push_back(i);
        }
        const auto p = point(tight, basic);
        if (!p || !feasible(*p)) continue;
        const long double c = cost(*p);
        if (!best || c < *best) best = c;
      }
    return best;
  }
  // The point of a basis in the flags the search gives.
  std::optional<std::vector<long double>> point(const std::vector<int32_t>& flags) const {
    std::vector<int32_t> tight, basic;
    for (int32_t i = 0; i < m; ++i) {
      if (flags[size_t(i)] & eng::kTight) tight.push_back(i);
      if (flags[size_t(i)] & (eng::kBasicPositive | eng::kBasicNegative)) basic.push_back(i);
    }
    if (tight.size() != basic.size()) return std::nullopt;
    return point(tight, basic);
  }
};

// A contact-like matrix: a chain of n rows, d on the diagonal and -1 beside it.
std::vector<std::vector<long double>> chain(int32_t n, long double d) {
  std::vector<std::vector<long double>> a(size_t(n), std::vector<long double>(size_t(n), 0));
  for (int32_t i = 0; i < n; ++i) {
    a[size_t(i)][size_t(i)] = d;
    if (i > 0) a[size_t(i)][size_t(i - 1)] = a[size_t(i - 1)][size_t(i)] = -1;
  }
  return a;
}

// A contact that touches every other (the first row beside each): eliminated first, it would
// fill the whole kernel.
std::vector<std::vector<long double>> hub(int32_t n, long double d) {
  std::vector<std::vector<long double>> a(size_t(n), std::vector<long double>(size_t(n), 0));
  for (int32_t i = 0; i < n; ++i) {
    a[size_t(i)][size_t(i)] = d;
    if (i > 0) a[0][size_t(i)] = a[size_t(i)][0] = -1;
  }
  return a;
}

// Contacts in a grid of two rows of n: each row beside its neighbours along and across, so
// that eliminating rows fills in between others.
std::vector<std::vector<long double>> grid(int32_t n, long double d) {
  const int32_t m = 2 * n;
  std::vector<std::vector<long double>> a(size_t(m), std::vector<long double>(size_t(m), 0));
  auto join = [&](int32_t i, int32_t j) { a[size_t(i)][size_t(j)] = a[size_t(j)][size_t(i)] = -1; };
  for (int32_t i = 0; i < m; ++i) a[size_t(i)][size_t(i)] = d;
  for (int32_t c = 0; c < n; ++c) {
    join(c, n + c);
    if (c + 1 < n) {
      join(c, c + 1);
      join(n + c, n + c + 1);
    }
  }
  return a;
}

struct known_case {
  std::string what;
  dense_program program;
  std::vector<int32_t> start;  // empty: no basis
};

TEST(DualSimplex, EndsAtTheLeastCostOfEveryBasis) {
  // Two equal contacts side by side: their rows and columns are the same.
  std::vector<std::vector<long double>> twins = {{2, 2, 1, 0}, {2, 2, 1, 0}, {1, 1, 3, -1}, {0, 0, -1, 2}};
  const std::vector<known_case> cases = {
      {"rows that ask for forces", dense_program(0, chain(6, 4), {1, -1, 2, 0.5L, -2, 1}), {}},
      {"a degenerate program (most right-hand sides 0)", dense_program(0, chain(6, 3), {0, 0, 1, 0, 0, 0}), {}},
      {"every right-hand side 0", dense_program(0, chain(5, 3), {0, 0, 0, 0, 0}), {}},
      {"twin contacts", dense_program(0, twins, {1, 1, 0.5L, 0}), {}},
      {"equalities first", dense_program(2, chain(6, 4), {1, -2, 0.5L, 0, 1, -1}), {}},
      {"equalities with a free force below 0", dense_program(1, chain(4, 2), {-1, 1, 0, 0.5L}), {}},
      {"a warm start of two rows", dense_program(0, chain(6, 4), {1, 2, -1, 0.5L, 1, -2}),
       {eng::kTight | eng::kBasicPositive, eng::kTight | eng::kBasicPositive, 0, 0, 0, 0}},
      {"a warm start that does not price as an optimum", dense_program(0, chain(6, 4), {1, -1, 2, 0.5L, -2, 1}),
       {0, 0, eng::kTight, eng::kBasicPositive, eng::kTight | eng::kBasicPositive, 0}},
      {"a start with more tight rows than basic forces", dense_program(1, chain(5, 3), {0.5L, 1, 0, 1, 0}),
       {eng::kTight, eng::kTight, eng::kTight | eng::kBasicPositive, 0, eng::kTight}},
      // Started from a basis of every row, the kernels of these two are factored whole.
      {"a contact that touches every other", dense_program(0, hub(7, 7), {2, -1, 0.5L, -1, -1, 2, 1}),
       std::vector<int32_t>(7, eng::kTight | eng::kBasicPositive)},
      {"a grid of contacts", dense_program(0, grid(4, 4), {1, -2, 0.5L, 1, -1, -1, 1, 0.5L}),
       std::vector<int32_t>(8, eng::kTight | eng::kBasicPositive)},
      {"a grid of contacts, five of them equalities", dense_program(5, grid(4, 3.05L), {0.1L, -0.1L, 1, -1, 1, 1, -1, 1}),
       std::vector<int32_t>(8, eng::kTight | eng::kBasicPositive)},
      {"a grid of contacts from a start whose tight rows are not its basic forces' rows",
       dense_program(0, grid(4, 4), {1, 2, 0.5L, 1, 2, -1, 1, 0.5L}),
       {eng::kTight, eng::kBasicPositive, eng::kTight | eng::kBasicPositive, eng::kTight, eng::kBasicPositive,
        eng::kTight | eng::kBasicPositive, 0, eng::kBasicPositive}},
  };
  // The thresholds as they stand, and a basis factored afresh at every exchange, its kernels
  // in the order they come.
  eng::search_settings refactoring;
  refactoring.refactor_every = 1;
  refactoring.ordered_kernel = 0;
  for (const eng::search_settings& settings : {eng::search_settings{}, refactoring})
  for (const known_case& c : cases) {
    SCOPED_TRACE(c.what + (settings.refactor_every == 1 ? ", factored at every exchange" : ""));
    const dense_program& p = c.program;
    const std::optional<long double> least = p.least_cost();
    ASSERT_TRUE(least.has_value());
    dual_simplex s;
    ASSERT_TRUE(s.load(p.form(), settings));
    ASSERT_EQ(s.solve(c.start.empty() ? nullptr : c.start.data(), 200), outcome::optimal);
    std::vector<int32_t> flags(size_t(p.m));
    s.basis(flags.data());
    const auto x = p.point(flags);
    ASSERT_TRUE(x.has_value());
    EXPECT_TRUE(p.feasible(*x));
    EXPECT_NEAR(double(p.cost(*x)), double(*least), 1e-9);
    // An equality row's free force is told basic below 0 exactly where its value is.
    for (int32_t j = 0; j < p.e; ++j) {
      if (std::fabs((*x)[size_t(j)]) > 1e-9L) {
        EXPECT_EQ(bool(flags[size_t(j)] & eng::kBasicNegative), (*x)[size_t(j)] < 0) << "row " << j;
      }
    }
  }
}

// Five grids of contacts side by side, each started with its first row of contacts tight:
// a long run of exchanges on one factorisation, whose etas each reach one grid (short beside
// the program's rows) and whose pivot rows go back through the earlier etas and the kernel's
// border. The optimum is the sum of the grids' own. (A wrong eta or pivot row does not show
// in the optimum: the search takes fresh factors where an exchange's two pivots disagree.)
TEST(DualSimplex, ALongRunOfExchangesOnOneFactorisationEndsAtTheOptimum) {
  const int32_t blocks = 5, n = 8;
  const int32_t m = blocks * n;
  std::vector<std::vector<long double>> a(size_t(m), std::vector<long double>(size_t(m), 0));
  std::vector<long double> rhs(static_cast<size_t>(m));
  std::vector<int32_t> start(static_cast<size_t>(m), 0);
  long double least = 0;
  for (int32_t b = 0; b < blocks; ++b) {
    const auto g = grid(n / 2, 4 + 0.25L * b);
    std::vector<long double> right(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) right[size_t(i)] = ((i * 7 + b * 3) % 5 - 2) * (0.5L + 0.1L * i);
    const dense_program own(0, g, right);
    const std::optional<long double> block_least = own.least_cost();
    ASSERT_TRUE(block_least.has_value());
    least += *block_least;
    for (int32_t i = 0; i < n; ++i) {
      rhs[size_t(b * n + i)] = right[size_t(i)];
      for (int32_t j = 0; j < n; ++j) a[size_t(b * n + i)][size_t(b * n + j)] = g[size_t(i)][size_t(j)];
      if (i < n / 2) start[size_t(b * n + i)] = eng::kTight | eng::kBasicPositive;
    }
  }
  const dense_program p(0, a, rhs);
  // As the settings stand, factored at every exchange, and with no count of exchanges that
  // factors afresh (the etas' work sized by the positions, not by that count).
  eng::search_settings refactoring, never;
  refactoring.refactor_every = 1;
  never.refactor_every = std::numeric_limits<int32_t>::max();
  for (const eng::search_settings& settings : {eng::search_settings{}, refactoring, never}) {
    SCOPED_TRACE(settings.refactor_every == 1 ? "factored at every exchange"
                 : settings.refactor_every == never.refactor_every ? "never factored afresh by count"
                                                                  : "one factorisation");
    dual_simplex s;
    ASSERT_TRUE(s.load(p.form(), settings));
    ASSERT_EQ(s.solve(start.data(), 400), outcome::optimal);
    // A long run; where the settings allow it, on the start's factorisation alone: every
    // exchange's pivot from its column agreed with the one from its row.
    EXPECT_GT(s.iterations(), 10);
    if (settings.refactor_every > 1) {
      EXPECT_LT(s.iterations(), settings.refactor_every);
      EXPECT_EQ(s.factorisations(), 1);
    }
    std::vector<int32_t> flags(static_cast<size_t>(m));
    s.basis(flags.data());
    const auto x = p.point(flags);
    ASSERT_TRUE(x.has_value());
    EXPECT_TRUE(p.feasible(*x));
    EXPECT_NEAR(double(p.cost(*x)), double(least), 1e-9);
  }
}

TEST(DualSimplex, AnswersNoFeasiblePointAndAnUnboundedObjectiveAsSuch) {
  struct answer_case {
    std::string what;
    dense_program program;
    outcome expected;
  };
  const std::vector<answer_case> cases = {
      // x0 + x1 = 1 and x0 + x1 = 2.
      {"equalities that contradict", dense_program(2, {{1, 1}, {1, 1}}, {1, 2}), outcome::infeasible},
      // A row that no force at or above 0 can push up.
      {"a row only forces below 0 would meet", dense_program(0, {{1, -1}, {-1, 0}}, {0, 1}), outcome::infeasible},
      // -x0 + x1 >= -1, x0 >= 0: the cost -x0 falls without bound.
      {"a negative cost with room to fall", dense_program(0, {{-1, 1}, {1, 0}}, {-1, 0}), outcome::unbounded},
  };
  for (const answer_case& c : cases) {
    SCOPED_TRACE(c.what);
    dual_simplex s;
    ASSERT_TRUE(s.load(c.program.form()));
    EXPECT_EQ(s.solve(nullptr, 200), c.expected);
  }
}

TEST(DualSimplex, SearchesAgainOverOtherRightHandSidesFromItsOptimum) {
  const dense_program first(1, chain(6, 4), {1, -1, 2, 0.5L, -2, 1});
  const dense_program second(1, chain(6, 4), {0.5L, 1, -2, 1, 1, -1});
  dual_simplex s;
  ASSERT_TRUE(s.load(first.form()));
  ASSERT_EQ(s.solve(nullptr, 200), outcome::optimal);
  ASSERT_TRUE(s.holds_optimum());
  ASSERT_TRUE(s.load_rhs(second.form()));
  ASSERT_EQ(s.resume(200), outcome::optimal);
  std::vector<int32_t> flags(6);
  s.basis(flags.data());
  const auto x = second.point(flags);
  ASSERT_TRUE(x.has_value());
  EXPECT_TRUE(second.feasible(*x));
  EXPECT_NEAR(double(second.cost(*x)), double(*second.least_cost()), 1e-9);
}

int32_t g_reports = 0, g_stop_at = 0;
void count_reports(int32_t* answer, long double*, long double*, long double*) {
  if (++g_reports == g_stop_at) *answer = 1;
}

// Every iteration is reported; a stop asked at one of them leaves the search by 2101, and
// the same object then searches the next program to its optimum.
TEST(DualSimplex, AStopDuringASearchLeavesItUsable) {
  const dense_program p(0, chain(6, 4), {1, -1, 2, 0.5L, -2, 1});
  dual_simplex s;
  ASSERT_TRUE(s.load(p.form()));
  eng::set_progress_callback(count_reports);
  g_reports = g_stop_at = 0;
  ASSERT_EQ(s.solve(nullptr, 200), outcome::optimal);
  const int32_t iterations = s.iterations();
  EXPECT_EQ(g_reports, iterations);
  ASSERT_GE(iterations, 2);
  std::vector<int32_t> expected(6), flags(6);
  s.basis(expected.data());
  g_reports = 0;
  g_stop_at = 2;
  try {
    (void)s.solve(nullptr, 200);
    ADD_FAILURE() << "not stopped";
  } catch (const eng::engine_failure& f) {
    EXPECT_EQ(f.code, eng::kAborted);
  }
  EXPECT_FALSE(s.holds_optimum());
  g_stop_at = 0;
  ASSERT_TRUE(s.load(p.form()));
  EXPECT_EQ(s.solve(nullptr, 200), outcome::optimal);
  s.basis(flags.data());
  EXPECT_EQ(flags, expected);
  // The iteration limit: a search given fewer iterations than it needs stops at the limit.
  EXPECT_EQ(s.solve(nullptr, iterations - 1), outcome::limit);
  eng::set_progress_callback(nullptr);
}

}  // namespace
