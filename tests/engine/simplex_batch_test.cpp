// The simplex's batched exchanges against the tableau that takes every exchange at once:
// same verdicts, same bases and every tableau entry the same bit for bit, on random
// problems built for ties and degeneracy and on rows recorded from runs.
#include "engine/linalg.h"
#include "plain_simplex.h"
#include "recorded_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using eng::Extended;

struct tableau {
  int32_t m, n, m1, m2, m3;
  std::vector<Extended> store;  // (m + 3) x (n + 2)
  std::vector<Extended*> row;
  std::vector<int32_t> vectors[5];
  int32_t result = 99;

  tableau(int32_t m1_, int32_t m2_, int32_t m3_, int32_t n_)
      : m(m1_ + m2_ + m3_), n(n_), m1(m1_), m2(m2_), m3(m3_),
        store(size_t(m + 3) * size_t(n + 2), 0), row(size_t(m + 3)) {
    for (int32_t i = 0; i < m + 3; ++i) row[size_t(i)] = &store[size_t(i) * size_t(n + 2)];
    for (auto& v : vectors) v.assign(size_t(m + n + 3), 0);
  }
  eng::simplex_work work() {
    return {vectors[0].data(), vectors[1].data(), vectors[2].data(), vectors[3].data(),
            vectors[4].data()};
  }
};

// Verdict, row and column variables and every entry's 10 bytes.
void expect_same(const tableau& plain, const tableau& batched, const std::string& what) {
  ASSERT_EQ(plain.result, batched.result) << what;
  for (int32_t i = 1; i <= plain.m; ++i)
    ASSERT_EQ(plain.vectors[1][size_t(i)], batched.vectors[1][size_t(i)]) << what << " row " << i;
  for (int32_t k = 1; k <= plain.n; ++k)
    ASSERT_EQ(plain.vectors[0][size_t(k)], batched.vectors[0][size_t(k)]) << what << " column " << k;
  for (int32_t i = 1; i <= plain.m + 2; ++i)
    for (int32_t k = 1; k <= plain.n + 1; ++k)
      ASSERT_EQ(std::memcmp(&plain.row[size_t(i)][k], &batched.row[size_t(i)][k], 10), 0)
          << what << " entry " << i << ", " << k << ": " << double(plain.row[size_t(i)][k])
          << " against " << double(batched.row[size_t(i)][k]);
}

void solve_both(const tableau& problem, const std::string& what, int32_t cap = -1,
                Extended factor = eng::kSimplexToleranceFactor) {
  tableau plain = problem, batched = problem;
  for (int32_t i = 0; i < problem.m + 3; ++i) {
    plain.row[size_t(i)] = &plain.store[size_t(i) * size_t(problem.n + 2)];
    batched.row[size_t(i)] = &batched.store[size_t(i) * size_t(problem.n + 2)];
  }
  plain_simplex::simplex_solve(plain.row.data(), plain.m, plain.n, plain.m1, plain.m2, plain.m3,
                               &plain.result, plain.work(), cap, factor);
  eng::simplex_solve(batched.row.data(), batched.m, batched.n, batched.m1, batched.m2,
                     batched.m3, &batched.result, batched.work(), cap, factor);
  expect_same(plain, batched, what);
}

TEST(SimplexBatches, RandomProblemsMatchThePlainTableau) {
  // Few distinct values, many zeros and zero right-hand sides: ties in both the entering
  // and the leaving choice, degenerate exchanges, and rows and columns the exchanges skip.
  const Extended values[] = {0, 0, 0, 0, 1, -1, 2, -2, 0.5L, -0.5L, 1.0L / 3, -3};
  const Extended constants[] = {0, 0, 1, 2, 0.5L, 3};
  uint32_t seed = 20261227;
  auto next = [&](uint32_t bound) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % bound;
  };
  int32_t verdicts[3] = {};
  for (int trial = 0; trial < 600; ++trial) {
    const int32_t n = 1 + int32_t(next(24));
    const int32_t m1 = int32_t(next(10)), m2 = int32_t(next(10)), m3 = int32_t(next(6));
    if (m1 + m2 + m3 == 0) continue;
    tableau t(m1, m2, m3, n);
    for (int32_t k = 1; k <= n; ++k) t.row[1][k + 1] = values[next(12)];
    for (int32_t i = 1; i <= t.m; ++i) {
      t.row[size_t(i + 1)][1] = constants[next(6)];
      for (int32_t k = 1; k <= n; ++k) t.row[size_t(i + 1)][k + 1] = values[next(12)];
    }
    // Some problems are stopped by the exchange cap part way through a batch.
    const int32_t cap = trial % 5 == 0 ? int32_t(next(9)) : -1;
    solve_both(t, "trial " + std::to_string(trial), cap);
    if (HasFatalFailure()) return;
    tableau probe = t;
    for (int32_t i = 0; i < t.m + 3; ++i) probe.row[size_t(i)] = &probe.store[size_t(i) * size_t(n + 2)];
    eng::simplex_solve(probe.row.data(), t.m, n, m1, m2, m3, &probe.result, probe.work(), cap);
    ++verdicts[probe.result + 1];
  }
  // Every verdict was reached many times.
  for (const int32_t count : verdicts) EXPECT_GT(count, 30);
}

// Rows recorded from runs (a resting pyramid of ten rows, a rain of discs piling up), as
// the contact solver's fallback puts them into its program (separating rows as at-most
// constraints first, then the resting rows as at-least constraints), at both of its pivot
// tolerances.
TEST(SimplexBatches, RecordedProgramsMatchThePlainTableau) {
  for (const char* file : {"resting_pyramid_program.txt", "rain_program.txt"}) {
    SCOPED_TRACE(file);
    const recorded_rows rec = read_recorded_rows(std::string(SK_ENGINE_TEST_DATA) + "/" + file);
    ASSERT_GT(rec.n, 0) << "fixture missing";
    const int32_t n = rec.n;
    int32_t at_most = 0;
    for (const Extended r : rec.rhs) at_most += r < 0;
    tableau t(at_most, n - at_most, 0, n);
    for (int32_t j = 0; j < n; ++j) t.row[1][j + 2] = -rec.a[size_t(j) * size_t(n) + size_t(j)];
    int32_t row = 2;
    for (const bool separating : {true, false}) {
      for (int32_t i = 0; i < n; ++i) {
        if ((rec.rhs[size_t(i)] < 0) != separating) continue;
        const Extended sign = separating ? -1 : 1;
        t.row[size_t(row)][1] = sign * rec.rhs[size_t(i)];
        for (int32_t j = 0; j < n; ++j)
          t.row[size_t(row)][j + 2] = -sign * rec.a[size_t(i) * size_t(n) + size_t(j)];
        ++row;
      }
    }
    solve_both(t, "standard tolerance");
    solve_both(t, "coarser tolerance", -1, 1e-10L);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
