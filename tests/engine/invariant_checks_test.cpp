// The force solver's invariant checks on results given directly: each broken invariant is
// named, a sound result passes, and a broken one aborts with its description.
#include "engine/invariant_checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using eng::contact_solver;
using eng::Extended;

// An equality row 0 and a contact: its normal row 1 and its friction row 2 (static 0.5,
// dynamic 0.4), uncoupled, each force meeting its right-hand side.
class SolverChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::ensure_solver_capacity(s, 8);
    s.mode_ends[0] = 1;
    s.mode_ends[1] = s.mode_ends[2] = 2;
    s.mode_ends[3] = s.mode_ends[4] = 3;
    for (int32_t i = 0; i < 3; ++i)
      for (int32_t j = 0; j < 3; ++j) s.system_matrix[i][j] = i == j ? 1 : 0;
    const Extended rhs[3] = {1, 2, 0.5L}, forces[3] = {1, 2, 0.5L};
    for (int32_t i = 0; i < 3; ++i) {
      s.rhs[i] = rhs[i];
      s.forces[i] = forces[i];
      s.friction_row[i] = -1;
      s.row_ratio[i] = 1;
      s.static_friction[i] = 0;
    }
    s.friction_row[1] = 2;
    s.static_friction[2] = 0.5L;
    s.row_ratio[2] = 0.4L;
    s.tol_b = s.tol_x = 2e-12L;
  }
  void TearDown() override { eng::release_solver_storage(s); }

  contact_solver s;
};

TEST_F(SolverChecks, SearchResults) {
  struct check_case {
    const char* what;
    std::function<void(contact_solver&)> change;
    const char* fault;  // the start of the description, or nullptr
  };
  const check_case cases[] = {
      {"sound", [](contact_solver&) {}, nullptr},
      {"a released contact",
       [](contact_solver& c) { c.rhs[1] = -1, c.forces[1] = 0, c.forces[2] = 0; }, nullptr},
      {"sticking at the cone", [](contact_solver& c) { c.forces[2] = c.rhs[2] = -1; }, nullptr},
      {"equality off", [](contact_solver& c) { c.forces[0] = 1.5L; },
       "an equality row does not hold"},
      {"pulling", [](contact_solver& c) { c.rhs[1] = c.forces[1] = -1; }, "a unilateral row pulls"},
      {"violated", [](contact_solver& c) { c.forces[1] = 0; }, "a unilateral row is violated"},
      {"pushing apart", [](contact_solver& c) { c.rhs[1] = -1; },
       "a unilateral row pushes while it separates"},
      {"outside the cone", [](contact_solver& c) { c.forces[2] = c.rhs[2] = 1.5L; },
       "a friction force leaves its cone"},
  };
  for (const check_case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.change(s);
    const char* got = eng::search_result_fault(s, 3);
    if (!c.fault) {
      EXPECT_EQ(got, nullptr) << got;
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(std::string(got).rfind(c.fault, 0), 0u) << got;
    }
    TearDown();
  }
}

TEST_F(SolverChecks, FallbackResults) {
  // The fallback's friction is bounded by dynamic x static x normal: 0.4 x 0.5 x 2.
  s.forces[2] = -0.4L;
  EXPECT_EQ(eng::fallback_friction_fault(s, 2, 3), nullptr);
  s.forces[2] = 0.41L;
  EXPECT_NE(eng::fallback_friction_fault(s, 2, 3), nullptr);
  EXPECT_EQ(eng::fallback_forces_fault(s, 1, 1), nullptr);
  s.forces[1] = 0;
  EXPECT_EQ(eng::fallback_forces_fault(s, 1, 1), nullptr);
  s.forces[1] = -1e-6L;
  const char* got = eng::fallback_forces_fault(s, 1, 1);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::string(got).rfind("a fallback normal force pulls: row 1", 0), 0u) << got;
}

TEST_F(SolverChecks, MatrixOutsideItsSpans) {
  // Row 1 is recorded as written at its diagonal only: its other entries must be +0.
  for (int32_t j = 3; j < s.capacity; ++j) s.system_matrix[1][j] = 0;
  s.matrix_first[1] = s.matrix_last[1] = 1;
  EXPECT_EQ(eng::matrix_span_fault(s), nullptr);
  s.system_matrix[1][5] = -0.0L;  // a negated zero is not what a cleared matrix holds
  const char* got = eng::matrix_span_fault(s);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::string(got).rfind(
                "the system matrix holds -0 outside its recorded span: row 1, column 5", 0),
            0u)
      << got;
  s.system_matrix[1][5] = 0;
  s.matrix_first[1] = s.capacity;  // nothing written
  s.matrix_last[1] = -1;
  EXPECT_NE(eng::matrix_span_fault(s), nullptr);  // the diagonal 1
}

TEST(SolverChecksDeath, ABrokenInvariantAbortsWithItsDescription) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(eng::validation_failed("a unilateral row pulls: row 3"),
               "engine invariant broken: a unilateral row pulls: row 3");
}

}  // namespace
