// The double search of the contact program's ladder: a program searched again over other
// right-hand sides on the model of the last search ends where a search afresh does.
#include "engine/contact_ladder.h"

#include "engine/ext80.h"
#include "tests/engine/listed_program.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using eng::Extended;

// A program over m rows in the double search's form, its matrix tridiagonal (4 on the
// diagonal, -1 beside it: every optimum a vertex with no ties of its costs).
struct tridiagonal_program : eng_test::listed_program {
  tridiagonal_program(int32_t rows, int32_t equalities, std::vector<Extended> b) {
    m = rows;
    e = equalities;
    rhs = std::move(b);
    start.push_back(0);
    for (int32_t j = 0; j < m; ++j) {
      for (int32_t i = j - 1; i <= j + 1; ++i) {
        if (i < 0 || i >= m) continue;
        index.push_back(i);
        value.push_back(i == j ? 4 : -1);
      }
      start.push_back(int32_t(index.size()));
      diagonal.push_back(4);
    }
  }
};

TEST(DoubleSearch, AProgramSearchedAgainOverOtherRightHandSidesEndsWhereASearchAfreshDoes) {
  const std::vector<Extended> first = {1, -1, 2, 0.5L, -2, 1, 0.25L, 3};
  const std::vector<Extended> second = {0.5L, 1, 2, -0.5L, -1, 1.5L, 0.75L, 2};
  struct start_case {
    std::string what;
    int32_t equalities;
    bool from_first_basis;  // else from no row tight and no force basic
  };
  const std::vector<start_case> cases = {
      {"from the basis the first search ended at", 0, true},
      {"from another basis", 0, false},
      {"with equality rows, from the first basis", 2, true},
  };
  for (const start_case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t m = int32_t(first.size());
    const tridiagonal_program p1(m, c.equalities, first), p2(m, c.equalities, second);
    eng::double_search held, fresh;
    const size_t rows = static_cast<size_t>(m);
    std::vector<int32_t> basis1(rows), again(rows), afresh(rows);
    ASSERT_TRUE(held.solve(p1.form(), nullptr, basis1.data()));
    const std::vector<int32_t> none(rows, 0);
    const int32_t* start = c.from_first_basis ? basis1.data() : none.data();
    ASSERT_TRUE(held.resolve(p2.form(), start, again.data()));
    ASSERT_TRUE(fresh.solve(p2.form(), nullptr, afresh.data()));
    EXPECT_EQ(again, afresh);
    EXPECT_NE(again, basis1);  // the right-hand sides moved the optimum
  }
}

TEST(DoubleSearch, ASearchAgainOnAModelOfOtherRowsSearchesAfresh) {
  const tridiagonal_program small(4, 0, {1, -1, 2, 0.5L});
  const tridiagonal_program large(6, 0, {1, 2, -1, 0.5L, 1, -2});
  eng::double_search held, fresh;
  std::vector<int32_t> basis(4), again(6), afresh(6);
  ASSERT_TRUE(held.solve(small.form(), nullptr, basis.data()));
  const std::vector<int32_t> none(6, 0);
  ASSERT_TRUE(held.resolve(large.form(), none.data(), again.data()));
  ASSERT_TRUE(fresh.solve(large.form(), nullptr, afresh.data()));
  EXPECT_EQ(again, afresh);
  // With no start at all, on a model that does hold the same rows.
  std::vector<int32_t> unstarted(6);
  ASSERT_TRUE(held.resolve(large.form(), nullptr, unstarted.data()));
  EXPECT_EQ(unstarted, afresh);
}

}  // namespace

namespace {

// A diverged state reaches the search as costs, entries or right-hand sides beyond a
// double's range: the search gives no answer (the next rung's), and the process goes on.
TEST(DoubleSearch, AProgramWithANumberThatIsNotFiniteIsNotSearched) {
  const Extended inf = std::numeric_limits<Extended>::infinity();
  const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
  struct bad_case {
    std::string what;
    void (*spoil)(tridiagonal_program&, Extended);
    Extended value;
  };
  const std::vector<bad_case> cases = {
      {"a cost", [](tridiagonal_program& p, Extended x) { p.diagonal[2] = x; }, inf},
      {"a cost that is not a number", [](tridiagonal_program& p, Extended x) { p.diagonal[3] = x; }, nan},
      {"a right-hand side", [](tridiagonal_program& p, Extended x) { p.rhs[1] = x; }, -inf},
      {"an entry", [](tridiagonal_program& p, Extended x) { p.value[4] = x; }, nan},
  };
  // From no basis, and from a start of more tight rows than forces (evened by the right-hand
  // sides first), by either simplex.
  const std::vector<int32_t> uneven(6, eng::kTight);
  for (const bad_case& c : cases) {
    tridiagonal_program p(6, 0, {1, -1, 2, 0.5L, -2, 1});
    c.spoil(p, c.value);
    eng::double_search search;
    std::vector<int32_t> basis(6, 0);
    EXPECT_FALSE(search.solve(p.form(), nullptr, basis.data())) << c.what;
    for (const auto method :
         {eng::double_search::search_method::dual, eng::double_search::search_method::primal})
      EXPECT_FALSE(search.solve(p.form(), uneven.data(), basis.data(), method)) << c.what;
  }
}

}  // namespace

namespace {

// A kept basis whose point is far from feasible is told so by the double search, and the
// search that follows from it ends where one afresh from the same start does; a feasible
// start is not.
TEST(DoubleSearch, TellsAStartFarFromFeasibleAndGoesOnFromIt) {
  const tridiagonal_program p(8, 0, {1, -1, 2, 0.5L, -2, 1, 0.25L, 3});
  const size_t rows = 8;
  std::vector<int32_t> optimum(rows);
  {
    eng::double_search search;
    ASSERT_TRUE(search.solve(p.form(), nullptr, optimum.data()));
  }
  struct start_case {
    std::string what;
    std::vector<int32_t> start;
    bool far;
  };
  const int32_t both = eng::kTight | eng::kBasicPositive;
  const std::vector<start_case> cases = {
      {"every row tight (rows asking for no force get forces below 0)", std::vector<int32_t>(rows, both), true},
      {"the optimum", optimum, false},
      {"no row tight and no force basic (rows asking for forces unmet)", std::vector<int32_t>(rows, 0), true},
  };
  for (const start_case& c : cases) {
    SCOPED_TRACE(c.what);
    eng::double_search screened, fresh;
    std::vector<int32_t> on(rows), afresh(rows);
    EXPECT_EQ(screened.far_infeasible(p.form(), c.start.data()), c.far);
    ASSERT_TRUE(screened.solve_screened(p.form(), c.start.data(), on.data()));
    ASSERT_TRUE(fresh.solve(p.form(), c.start.data(), afresh.data()));
    EXPECT_EQ(on, afresh);
    EXPECT_EQ(screened.iterations(), fresh.iterations());
    EXPECT_EQ(on, optimum);
  }
  // Anything between the screen and its search (here a search of another program) makes the
  // search one afresh.
  const tridiagonal_program other(8, 0, {1, 1, 1, 1, 1, 1, 1, 1});
  eng::double_search screened, fresh;
  const std::vector<int32_t> start(rows, both);
  std::vector<int32_t> between(rows), on(rows), afresh(rows);
  ASSERT_TRUE(screened.far_infeasible(p.form(), start.data()));
  ASSERT_TRUE(screened.solve(other.form(), nullptr, between.data()));
  ASSERT_TRUE(screened.solve_screened(p.form(), start.data(), on.data()));
  ASSERT_TRUE(fresh.solve(p.form(), start.data(), afresh.data()));
  EXPECT_EQ(on, afresh);
}

}  // namespace

namespace {

// A start of more tight rows than basic forces, or more forces than tight rows, is evened
// before the primal search: off the rows that hold one standing without the other. The
// optimum with one such standing added is evened back to the optimum, where the search ends
// at once.
TEST(DoubleSearch, APrimalSearchFromAnUnevenStartEvensItFirst) {
  struct uneven_case {
    std::string what;
    int32_t equalities;
    int32_t added;  // the standing added to a row outside the optimum's tight set
  };
  const std::vector<uneven_case> cases = {
      {"a row tight with no force", 0, eng::kTight},
      {"a force basic in a row not tight", 0, eng::kBasicPositive},
      {"a row tight with no force, with equality rows", 2, eng::kTight},
      {"a force basic in a row not tight, with equality rows", 2, eng::kBasicPositive},
  };
  for (const uneven_case& c : cases) {
    SCOPED_TRACE(c.what);
    const tridiagonal_program p(8, c.equalities, {1, -1, 2, 0.5L, -2, 1, 0.25L, 3});
    const size_t rows = 8;
    std::vector<int32_t> optimum(rows), searched(rows);
    eng::double_search search;
    ASSERT_TRUE(search.solve(p.form(), nullptr, optimum.data()));
    int32_t outside = -1;
    for (size_t j = 0; j < rows; ++j) {
      const bool tight = optimum[j] & eng::kTight;
      const bool force = optimum[j] & (eng::kBasicPositive | eng::kBasicNegative);
      ASSERT_EQ(tight, force) << "row " << j;  // every row holds both standings or neither
      if (!tight && outside < 0) outside = int32_t(j);
    }
    ASSERT_GE(outside, 0);
    std::vector<int32_t> start = optimum;
    start[size_t(outside)] |= c.added;
    ASSERT_TRUE(search.solve(p.form(), start.data(), searched.data(),
                             eng::double_search::search_method::primal));
    EXPECT_EQ(searched, optimum);
    EXPECT_EQ(search.iterations(), 0);
  }
}

}  // namespace
