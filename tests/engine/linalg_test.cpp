#include "engine/linalg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

using eng::Extended;

// Row-table matrix over one contiguous store.
struct matrix {
  int32_t rows, columns;
  std::vector<Extended> store;
  std::vector<Extended*> row;
  matrix(int32_t r, int32_t c, std::vector<Extended> values = {})
      : rows(r), columns(c), store(static_cast<size_t>(r) * c), row(r) {
    for (size_t i = 0; i < values.size(); ++i) store[i] = values[i];
    for (int32_t i = 0; i < r; ++i) row[i] = &store[static_cast<size_t>(i) * c];
  }
  eng::matrix_rows rows_table() { return row.data(); }
};

// The worst row of |Ax - b| against the size of the terms that make it up.
Extended residual(const std::vector<Extended>& a, int32_t r, int32_t c,
                  const std::vector<Extended>& x, const std::vector<Extended>& b) {
  Extended worst = 0;
  for (int32_t i = 0; i < r; ++i) {
    Extended s = -b[i], size = std::fabs(b[i]);
    for (int32_t j = 0; j < c; ++j) {
      s += a[i * c + j] * x[j];
      size += std::fabs(a[i * c + j] * x[j]);
    }
    worst = std::max(worst, size > 0 ? std::fabs(s) / size : 0);
  }
  return worst;
}

// The worst row of |Ax - b| (of |A^T x - b| when `transposed`) against the largest sum of
// the sizes of a row's terms, A n x n: what rounding leaves of a stable solve, whatever the
// sizes of the single rows.
Extended worst_against_terms(const std::vector<Extended>& a, int32_t n,
                             const std::vector<Extended>& x, const std::vector<Extended>& b,
                             bool transposed = false) {
  Extended worst = 0, size = 0;
  for (int32_t i = 0; i < n; ++i) {
    Extended r = -b[size_t(i)], terms = std::fabs(b[size_t(i)]);
    for (int32_t j = 0; j < n; ++j) {
      const Extended entry = transposed ? a[size_t(j) * n + i] : a[size_t(i) * n + j];
      const Extended term = entry * x[size_t(j)];
      r += term;
      terms += std::fabs(term);
    }
    worst = std::max(worst, std::fabs(r));
    size = std::max(size, terms);
  }
  return size > 0 ? worst / size : worst;
}

TEST(LuDecompose, Cases) {
  const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
  struct row {
    const char* what;
    int32_t n;
    std::vector<Extended> a;
    int32_t code;
    std::vector<Extended> b;  // solved when the decomposition succeeds
  };
  const std::vector<row> rows = {
      {"zero row", 2, {1, 2, 0, 0}, 2002, {}},
      {"equal rows", 2, {1, 1, 1, 1}, 2002, {}},
      {"not a number", 2, {nan, 1, 1, 1}, 2002, {}},
      {"exchange", 2, {0, 1, 1, 0}, 0, {2, 3}},
      {"badly scaled rows", 3, {1e-12L, 2e-12L, 1e-12L, 4, 1, 3, 1e9L, -2e9L, 5e8L}, 0, {1, 2, 3}},
      {"leading zero right-hand side", 3, {2, 1, 0, 1, 3, 1, 0, 1, 4}, 0, {0, 0, 5}},
  };
  for (const row& r : rows) {
    matrix m(r.n, r.n, r.a);
    std::vector<int32_t> piv(r.n, -1);
    std::vector<Extended> scale(r.n);
    EXPECT_EQ(eng::lu_decompose(m.rows_table(), r.n, piv.data(), scale.data()), r.code) << r.what;
    if (r.code != 0) continue;
    std::vector<Extended> x = r.b;
    eng::lu_solve(m.rows_table(), r.n, piv.data(), x.data());
    EXPECT_LT(residual(r.a, r.n, r.n, x, r.b), 1e-17L) << r.what;
    // The same factors solve the transposed system.
    std::vector<Extended> at(r.a.size());
    for (int32_t i = 0; i < r.n; ++i)
      for (int32_t j = 0; j < r.n; ++j) at[size_t(j * r.n + i)] = r.a[size_t(i * r.n + j)];
    std::vector<Extended> y = r.b;
    eng::lu_solve_transposed(m.rows_table(), r.n, piv.data(), y.data());
    EXPECT_LT(residual(at, r.n, r.n, y, r.b), 1e-17L) << r.what << " (transposed)";
  }
}

TEST(LuDecompose, ZeroRowLeavesMatrixAndExchangeIsRecorded) {
  matrix z(2, 2, {1, 2, 0, 0});
  std::vector<int32_t> piv(2);
  std::vector<Extended> scale(2);
  EXPECT_EQ(eng::lu_decompose(z.rows_table(), 2, piv.data(), scale.data()), 2002);
  EXPECT_EQ(z.store, (std::vector<Extended>{1, 2, 0, 0}));

  matrix p(2, 2, {0, 1, 1, 0});
  EXPECT_EQ(eng::lu_decompose(p.rows_table(), 2, piv.data(), scale.data()), 0);
  EXPECT_EQ(piv, (std::vector<int32_t>{1, 1}));
  std::vector<Extended> b = {2, 3};
  eng::lu_solve(p.rows_table(), 2, piv.data(), b.data());
  EXPECT_EQ(b, (std::vector<Extended>{3, 2}));
}

// Bitwise equality of two stores of Extended values (their 10 significant bytes).
bool same_bits(const Extended* x, const Extended* y, size_t count) {
  for (size_t e = 0; e < count; ++e) {
    if (std::memcmp(&x[e], &y[e], 10) != 0) return false;
  }
  return true;
}

// The decomposition that follows the profile must give the plain one's factors and pivots,
// and its solutions bit for bit: banded matrices of several widths (pivoting moves rows
// across the band), rows that start late or end early, singular, dense and not finite ones.
// The profile's factors against the plain ones: banded and dense matrices, rows shuffled
// (so that leads do not grow with the rows and exchanges reach far), singular and not
// finite ones, with the profile found by the decomposition or given as loose bounds.
TEST(LuDecompose, ProfileGivesThePlainFactors) {
  std::mt19937 random(7);
  for (int t = 0; t < 600; ++t) {
    const int32_t n = 1 + int32_t(random() % (t % 4 == 3 ? 40 : 16));
    const int32_t below = int32_t(random() % 4), above = int32_t(random() % 4);
    const bool dense = t % 10 == 0;
    std::vector<Extended> a(size_t(n) * n, 0), b(n);
    for (int32_t i = 0; i < n; ++i) {
      b[i] = t % 4 == 1 && i < n / 2 ? 0 : Extended(int(random() % 19) - 9) / 4;
      for (int32_t j = 0; j < n; ++j) {
        if (!dense && (j < i - below || j > i + above)) continue;
        a[size_t(i) * n + j] = Extended(int(random() % 21) - 10) / 8;
      }
    }
    if (t % 9 == 3 && n > 1) {  // two equal rows
      for (int32_t j = 0; j < n; ++j) a[size_t(n - 1) * n + j] = a[j];
    }
    if (t % 3 == 2) {  // the rows shuffled
      std::vector<int32_t> order(n);
      for (int32_t i = 0; i < n; ++i) order[i] = i;
      std::shuffle(order.begin(), order.end(), random);
      std::vector<Extended> shuffled(a.size());
      for (int32_t i = 0; i < n; ++i)
        std::copy_n(&a[size_t(order[i]) * n], n, &shuffled[size_t(i) * n]);
      a = shuffled;
    }
    const bool infinite = t % 13 == 5;
    if (infinite) {  // not finite: a zero times it is not a number
      a[random() % a.size()] = std::numeric_limits<Extended>::infinity();
      b[random() % b.size()] = std::numeric_limits<Extended>::quiet_NaN();
    }
    const bool given = t % 2 == 1;
    matrix plain(n, n, a), banded(n, n, a);
    std::vector<int32_t> pp(n), pb(n), lead(n), last(n), reach(n);
    std::vector<Extended> sp(n), sb(n);
    eng::lu_profile profile{lead.data(), last.data(), reach.data()};
    if (given) {  // bounds one wider than the nonzero entries
      profile.spans_given = true;
      for (int32_t i = 0; i < n; ++i) {
        lead[i] = n;
        last[i] = -1;
        for (int32_t j = 0; j < n; ++j) {
          if (a[size_t(i) * n + j] == 0) continue;
          lead[i] = std::min(lead[i], std::max(0, j - 1));
          last[i] = std::min(n - 1, j + 1);
        }
      }
    }
    const int32_t cp = eng::lu_decompose(plain.rows_table(), n, pp.data(), sp.data());
    const int32_t cb = eng::lu_decompose(banded.rows_table(), n, pb.data(), sb.data(), &profile);
    ASSERT_EQ(cp, cb) << t;
    if (cp != 0) continue;  // a singular matrix is left partly changed, and is rebuilt
    ASSERT_EQ(pp, pb) << t;
    std::vector<Extended> xp = b, xb = b;
    eng::lu_solve(plain.rows_table(), n, pp.data(), xp.data());
    eng::lu_solve(banded.rows_table(), n, pb.data(), xb.data(), &profile);
    if (infinite) {
      for (size_t e = 0; e < plain.store.size(); ++e)
        ASSERT_EQ(std::isnan(plain.store[e]), std::isnan(banded.store[e])) << t;
      for (int32_t q = 0; q < n; ++q) ASSERT_EQ(std::isnan(xp[q]), std::isnan(xb[q])) << t;
      continue;
    }
    // Known zeros are left as they were, so a zero's sign may differ; no value does.
    ASSERT_EQ(plain.store, banded.store) << t;
    ASSERT_TRUE(same_bits(xp.data(), xb.data(), size_t(n))) << t;
    // Every row of the factors lies within its lead and reach.
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t j = 0; j < n; ++j) {
        if (j >= lead[i] && j <= reach[i]) continue;
        ASSERT_EQ(banded.row[i][j], 0) << t;
      }
    }
  }
}

// A matrix factored with its profile, then given new rows from a place on, one draw after
// another (as a search tries the states of its rows): redoing only their elimination gives
// the factors, pivots, profile and verdict of decomposing the whole, and declines exactly
// when a row above had moved, or a new row would take a pivot of the rows above, is zero or
// is not finite.
TEST(LuDecompose, RedoneRowsGiveTheWholeFactors) {
  std::mt19937 random(11);
  int32_t redone = 0, declined = 0;
  for (int t = 0; t < 400; ++t) {
    const int32_t n = 2 + int32_t(random() % 15);
    auto draw_row = [&](std::vector<Extended>& a, int32_t i, int kind) {
      for (int32_t j = 0; j < n; ++j) a[size_t(i) * n + j] = 0;
      if (kind == 0) return;  // a zero row
      if (kind == 1) {  // a sliding row: a unit pivot and a few small couplings
        a[size_t(i) * n + i] = random() % 2 ? 1 : -1;
        for (int32_t j = 0; j < i; ++j)
          if (random() % 3 == 0) a[size_t(i) * n + j] = -Extended(int(random() % 4) + 1) / 16;
        return;
      }
      for (int32_t j = 0; j < n; ++j)
        if (random() % 3 != 0) a[size_t(i) * n + j] = Extended(int(random() % 21) - 10) / 8;
      a[size_t(i) * n + i] += 2;
      if (kind == 3) a[size_t(i) * n + random() % n] = 40;  // likely to take a pivot
      if (kind == 4) a[size_t(i) * n + random() % n] = std::numeric_limits<Extended>::infinity();
    };
    std::vector<Extended> a(size_t(n) * n);
    for (int32_t i = 0; i < n; ++i) draw_row(a, i, 2);
    matrix kept(n, n, a);
    std::vector<int32_t> pk(n), lead(n, 0), last(n, n - 1), reach(n);
    std::vector<Extended> sk(n), sizes(n);
    bool finite = false;
    eng::lu_profile profile{lead.data(), last.data(), reach.data()};
    profile.spans_given = true;
    profile.pivot_size = sizes.data();
    profile.rows_finite = &finite;
    if (eng::lu_decompose(kept.rows_table(), n, pk.data(), sk.data(), &profile) != 0) continue;
    ASSERT_TRUE(finite);
    for (int step = 0; step < 4; ++step) {
      const int32_t q = step % 2 == 0 ? n - 1 : 1 + int32_t(random() % n);
      bool moved = false, unusable = false;
      for (int32_t j = 0; j < q; ++j) moved = moved || pk[j] >= q;
      for (int32_t i = q; i < n; ++i) {
        const int kind = int(random() % 9) % 5;
        unusable = unusable || kind == 0 || kind == 4;
        draw_row(a, i, kind);
      }
      matrix whole(n, n, a);
      std::vector<int32_t> pw(n), lw(n, 0), tw(n, n - 1), rw(n);
      std::vector<Extended> sw(n), zw(n);
      eng::lu_profile full{lw.data(), tw.data(), rw.data()};
      full.spans_given = true;
      full.pivot_size = zw.data();
      const int32_t cw = eng::lu_decompose(whole.rows_table(), n, pw.data(), sw.data(), &full);
      for (int32_t i = q; i < n; ++i) {
        std::copy_n(&a[size_t(i) * n], n, kept.row[i]);
        lead[i] = 0;
        last[i] = n - 1;
      }
      const int32_t ck = eng::lu_redo_rows(kept.rows_table(), n, q, pk.data(), sk.data(), profile);
      bool takes = false;
      for (int32_t j = 0; j < q && cw == 0; ++j) takes = takes || pw[j] >= q;
      if (ck == eng::kRowsMove) {
        // A decomposition that stops before column q cannot tell.
        if (cw == 0) {
          ASSERT_TRUE(moved || unusable || takes) << t << " " << step;
        }
        ++declined;
        break;
      }
      ASSERT_FALSE(moved || unusable || takes) << t << " " << step;
      ASSERT_EQ(ck, cw) << t << " " << step;
      if (ck != 0) break;
      ++redone;
      ASSERT_EQ(pk, pw) << t;
      ASSERT_TRUE(same_bits(kept.store.data(), whole.store.data(), kept.store.size())) << t;
      ASSERT_TRUE(same_bits(sk.data(), sw.data(), size_t(n))) << t;
      ASSERT_EQ(lead, lw) << t;
      ASSERT_EQ(last, tw) << t;
      ASSERT_EQ(reach, rw) << t;
      std::vector<Extended> b(n), xk, xw;
      for (int32_t i = 0; i < n; ++i) b[i] = Extended(int(random() % 19) - 9) / 4;
      xk = xw = b;
      eng::lu_solve(kept.rows_table(), n, pk.data(), xk.data(), &profile);
      eng::lu_solve(whole.rows_table(), n, pw.data(), xw.data(), &full);
      ASSERT_TRUE(same_bits(xk.data(), xw.data(), size_t(n))) << t;
    }
  }
  EXPECT_GT(redone, 100);
  EXPECT_GT(declined, 20);
}

// Draw t of the sparse decompositions' tests: a matrix of n rows with its nonzeros scattered
// (as a basis of contact rows holds them), row by row, some draws with two equal rows, a zero
// column, an entry that is not finite or (with `zero_rows`) a zero row, and a right-hand side.
struct sparse_draw {
  int32_t n;
  std::vector<Extended> a, b;
  bool infinite;
};
sparse_draw draw_sparse(std::mt19937& random, int t, bool zero_rows) {
  const int32_t n = 1 + int32_t(random() % (t % 5 == 4 ? 60 : 14));
  const int32_t per_row = 1 + int32_t(random() % 4);
  std::vector<Extended> a(size_t(n) * n, 0), b(n);
  for (int32_t i = 0; i < n; ++i) {
    b[i] = t % 4 == 1 && i < n / 2 ? 0 : Extended(int(random() % 19) - 9) / 4;
    if (zero_rows && t % 9 == 2 && i == n / 3) continue;
    a[size_t(i) * n + i] = Extended(int(random() % 9) + 1) / 2;
    for (int32_t k = 0; k < per_row; ++k)
      a[size_t(i) * n + random() % n] = Extended(int(random() % 21) - 10) / 8;
  }
  if (t % 7 == 3 && n > 2) {  // two equal rows
    for (int32_t j = 0; j < n; ++j) a[size_t(n - 1) * n + j] = a[size_t(1) * n + j];
  }
  if (t % 11 == 6) {  // a zero column
    for (int32_t i = 0; i < n; ++i) a[size_t(i) * n + size_t(n / 2)] = 0;
  }
  const bool infinite = t % 13 == 5;
  if (infinite) a[random() % a.size()] = std::numeric_limits<Extended>::infinity();
  return {n, std::move(a), std::move(b), infinite};
}

// Factors m (n x n) by its nonzeros: each row's nonzero columns listed in work (an entry
// that is no number counts as one), then lu_decompose_listed. One work space serves
// matrices of every size, however the last decomposition ended.
int32_t decompose_listed(matrix& m, int32_t n, int32_t* pivots, Extended* scale,
                         eng::lu_sparse_work& work) {
  eng::size_sparse_work(work, n);
  for (int32_t i = 0; i < n; ++i) {
    std::vector<int32_t>& listed = work.row_columns[size_t(i)];
    listed.clear();
    for (int32_t j = 0; j < n; ++j)
      if (m.row[size_t(i)][j] != 0) listed.push_back(j);
  }
  return eng::lu_decompose_listed(m.rows_table(), n, pivots, scale, work);
}

// Whether two solutions agree bit for bit but for the signs of their zeros.
bool same_but_zero_signs(const Extended* x, const Extended* y, size_t count) {
  for (size_t e = 0; e < count; ++e) {
    if (x[e] == 0 && y[e] == 0) continue;
    if (std::memcmp(&x[e], &y[e], 10) != 0) return false;
  }
  return true;
}

bool same_or_both_nan(const Extended& x, const Extended& y) {
  return std::isnan(x) ? std::isnan(y) : same_bits(&x, &y, 1);
}

// Sparse draws given by their nonzeros alone, every other entry of the matrix holding a value
// that is no number or a large one: the listed decomposition never reads them, and gives the
// plain one's verdict and pivots, factors whose lists equal the plain factors' lists bit for
// bit (the whole matrix factored, its zeros written, where an entry is not finite), and the
// plain factors' solutions of both systems. Draws with zero rows and without; one work space
// serves every draw, whatever its size and however the last one ended.
TEST(LuDecompose, FactorsOfTheListedNonzerosIgnoreTheOtherEntries) {
  for (const auto& [seed, zero_rows] : {std::pair{11u, false}, std::pair{17u, true}}) {
    std::mt19937 random(seed);
    eng::lu_sparse_work work;
    eng::lu_lists expected, got;
    for (int t = 0; t < 600; ++t) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " draw " << t);
      const auto [n, a, b, infinite] = draw_sparse(random, t, zero_rows);
      const Extended garbage =
          t % 2 ? Extended(1e3) : std::numeric_limits<Extended>::quiet_NaN();
      matrix plain(n, n, a), listed(n, n, a);
      eng::size_sparse_work(work, n);
      for (int32_t i = 0; i < n; ++i) {
        work.row_columns[size_t(i)].clear();
        for (int32_t j = 0; j < n; ++j) {
          Extended& x = listed.row[size_t(i)][j];
          if (x == 0)
            x = garbage;
          else
            work.row_columns[size_t(i)].push_back(j);
        }
      }
      std::vector<int32_t> pp(n), pl(n);
      std::vector<Extended> sp(n), sl(n);
      const int32_t cp = eng::lu_decompose(plain.rows_table(), n, pp.data(), sp.data());
      const int32_t cl =
          eng::lu_decompose_listed(listed.rows_table(), n, pl.data(), sl.data(), work);
      ASSERT_EQ(cp, cl);
      if (cp != 0) continue;
      ASSERT_EQ(pp, pl);
      ASSERT_EQ(work.factors_listed, !infinite);
      eng::list_factors(plain.rows_table(), n, expected);
      eng::list_factors(listed.rows_table(), n, work, got);
      for (auto [x, y] : {std::pair{&expected.lower_rows, &got.lower_rows},
                          std::pair{&expected.upper_rows, &got.upper_rows},
                          std::pair{&expected.lower_columns, &got.lower_columns},
                          std::pair{&expected.upper_columns, &got.upper_columns}}) {
        ASSERT_EQ(x->start, y->start);
        ASSERT_EQ(x->index, y->index);
        ASSERT_EQ(x->value.size(), y->value.size());
        for (size_t e = 0; e < x->value.size(); ++e)
          ASSERT_TRUE(same_or_both_nan(x->value[e], y->value[e]));
      }
      for (int32_t i = 0; i < n; ++i)
        ASSERT_TRUE(same_or_both_nan(expected.diagonal[size_t(i)], got.diagonal[size_t(i)]));
      // The solves on the listed factors give the plain factors' solutions.
      std::vector<Extended> xp = b, xl = b, yp = b, yl = b;
      eng::lu_solve(plain.rows_table(), n, pp.data(), xp.data());
      eng::lu_solve(n, pl.data(), xl.data(), got);
      eng::lu_solve_transposed(plain.rows_table(), n, pp.data(), yp.data());
      eng::lu_solve_transposed(got, pl.data(), yl.data());
      if (infinite) {
        for (int32_t q = 0; q < n; ++q) {
          ASSERT_EQ(std::isnan(xp[size_t(q)]), std::isnan(xl[size_t(q)]));
          ASSERT_EQ(std::isnan(yp[size_t(q)]), std::isnan(yl[size_t(q)]));
        }
        continue;
      }
      ASSERT_TRUE(same_but_zero_signs(xp.data(), xl.data(), size_t(n)));
      ASSERT_TRUE(same_bits(yp.data(), yl.data(), size_t(n)));
      // The transposed system, met to rounding against the sizes of its terms.
      ASSERT_LE(worst_against_terms(a, n, yl, b, true), 1e-15L);
    }
  }
}

// The solves over the listed nonzeros of the factors against the plain solves on the same
// factors, forward and transposed, for matrices drawn to show where a skipped zero could
// count: rows of the factors left empty, fill, a right-hand side or a value on the way that
// is not finite, leading zeros, n = 0 and 1. One list is refilled for every case, so a
// smaller case after a larger one reads nothing stale.
TEST(LuLists, SolvesOverTheNonzerosGiveThePlainSolves) {
  const Extended inf = std::numeric_limits<Extended>::infinity();
  const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
  const Extended big = std::numeric_limits<Extended>::max();
  struct row {
    const char* what;
    int32_t n;
    std::vector<Extended> a;
    std::vector<Extended> b;
  };
  std::vector<row> rows = {
      {"empty", 0, {}, {}},
      {"one", 1, {-3}, {2}},
      {"one, not a number", 1, {4}, {nan}},
      {"diagonal: no entry off it", 3, {2, 0, 0, 0, -1, 0, 0, 0, 5}, {1, 2, 3}},
      {"triangular: the lower factor empty", 3, {1, 2, 0, 0, 1, 3, 0, 0, 1}, {1, 1, 1}},
      {"rows exchanged, zeros below", 3, {0, 0, 1, 0, 2, 0, 3, 0, 0}, {3, 2, 1}},
      {"arrow: a dense first row and column fill everything", 4,
       {1, 1, 1, 1, 1, 2, 0, 0, 1, 0, 3, 0, 1, 0, 0, 4}, {1, -1, 2, -2}},
      {"leading zeros of the right-hand side", 4,
       {2, 0, 1, 0, 0, 3, 0, 1, 1, 0, 4, 0, 0, 1, 0, 5}, {0, 0, 1, 2}},
      {"an infinite right-hand side", 4,
       {2, 0, 1, 0, 0, 3, 0, 1, 1, 0, 4, 0, 0, 1, 0, 5}, {1, inf, 0, 2}},
      {"a right-hand side not a number", 4,
       {2, 0, 1, 0, 0, 3, 0, 1, 1, 0, 4, 0, 0, 1, 0, 5}, {0, 0, nan, 0}},
      // y1 = b1 + y0 / 2 overflows, and row 2's zero multiplier meets it.
      {"a forward value that overflows", 3, {1, 0, 0, -0.5L, 1, 0, 0.25L, 0, 1}, {big, big, 1}},
      // x2 = big / 0.5 overflows, and row 0's zero above the diagonal meets it.
      {"a backward value that overflows", 3, {1, 0, 1, 0, 1, 1, 0, 0, 0.5L}, {1, 1, big}},
  };
  // Drawn sparse matrices, a few nonzeros a row scattered over it, as bases of contact rows.
  std::mt19937 random(23);
  for (int t = 0; t < 200; ++t) {
    const int32_t n = 2 + int32_t(random() % (t % 5 == 4 ? 50 : 12));
    std::vector<Extended> a(static_cast<size_t>(n) * n, 0), b(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      b[size_t(i)] = t % 3 == 1 && i < n / 2 ? 0 : Extended(int(random() % 19) - 9) / 4;
      a[size_t(i) * n + i] = Extended(int(random() % 9) + 1) / 2;
      for (int32_t k = int32_t(random() % 4); k > 0; --k)
        a[size_t(i) * n + random() % n] = Extended(int(random() % 21) - 10) / 8;
    }
    rows.push_back({"drawn", n, a, b});
  }
  eng::lu_lists lists;
  for (const row& r : rows) {
    for (const bool listed_entries : {true, false}) {
      SCOPED_TRACE(::testing::Message() << r.what << " (n " << r.n << ", "
                                        << (listed_entries ? "listed" : "plain") << " factors)");
      matrix m(r.n, r.n, r.a);
      std::vector<int32_t> pivots(size_t(r.n));
      eng::lu_sparse_work work;
      std::vector<Extended> scale(size_t(r.n));
      const int32_t code =
          listed_entries ? decompose_listed(m, r.n, pivots.data(), scale.data(), work)
                         : eng::lu_decompose(m.rows_table(), r.n, pivots.data(), scale.data());
      if (code != 0) continue;  // a singular draw
      if (listed_entries)
        eng::list_factors(m.rows_table(), r.n, work, lists);
      else
        eng::list_factors(m.rows_table(), r.n, lists);
      std::vector<Extended> plain = r.b, listed = r.b;
      eng::lu_solve(m.rows_table(), r.n, pivots.data(), plain.data());
      eng::lu_solve(r.n, pivots.data(), listed.data(), lists);
      EXPECT_TRUE(same_but_zero_signs(plain.data(), listed.data(), size_t(r.n)));
      plain = r.b, listed = r.b;
      eng::lu_solve_transposed(m.rows_table(), r.n, pivots.data(), plain.data());
      eng::lu_solve_transposed(lists, pivots.data(), listed.data());
      EXPECT_TRUE(same_bits(plain.data(), listed.data(), size_t(r.n))) << "transposed";
      // Two right-hand sides solved at once, beside one whose leading zeros, values that are
      // not finite and overflows lie elsewhere (the reverse): each as solved alone, bit for bit.
      const std::vector<Extended> reversed(r.b.rbegin(), r.b.rend());
      for (const bool transposed : {false, true}) {
        auto alone = [&](std::vector<Extended> v) {
          if (transposed)
            eng::lu_solve_transposed(lists, pivots.data(), v.data());
          else
            eng::lu_solve(r.n, pivots.data(), v.data(), lists);
          return v;
        };
        std::vector<Extended> first = r.b, second = reversed;
        if (transposed)
          eng::lu_solve_transposed(lists, pivots.data(), first.data(), second.data());
        else
          eng::lu_solve(r.n, pivots.data(), first.data(), second.data(), lists);
        EXPECT_TRUE(same_bits(alone(r.b).data(), first.data(), size_t(r.n)))
            << "first of two, transposed " << transposed;
        EXPECT_TRUE(same_bits(alone(reversed).data(), second.data(), size_t(r.n)))
            << "second of two, transposed " << transposed;
      }
    }
  }
}

// A matrix by its rows' nonzeros, as lu_decompose_double takes it.
struct nonzeros {
  std::vector<int32_t> start{0}, index;
  std::vector<Extended> value;
  nonzeros(const std::vector<Extended>& a, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t j = 0; j < n; ++j) {
        if (a[size_t(i) * n + j] == 0) continue;
        index.push_back(j);
        value.push_back(a[size_t(i) * n + j]);
      }
      start.push_back(int32_t(index.size()));
    }
  }
};

// The worst row of |A^T y - b| against the size of its terms.
Extended transposed_residual(const std::vector<Extended>& a, int32_t n,
                             const std::vector<Extended>& y, const std::vector<Extended>& b) {
  std::vector<Extended> t(size_t(n) * n);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) t[size_t(j) * n + i] = a[size_t(i) * n + j];
  return residual(t, n, n, y, b);
}

// Factors in double precision of sparse draws (rows dominated by their diagonal entry, put
// in a drawn order, so that a column's own row is seldom its pivot): solves of both systems
// that meet them to double rounding, as do the solves on the Extended factors rounded to
// double. One work space serves every draw, whatever its size.
TEST(LuDecomposeDouble, FactorsOfSparseDrawsSolveBothSystems) {
  std::mt19937 random(29);
  eng::lu_double_work work;
  eng::lu_lists_of<double> factors, rounded;
  eng::lu_lists extended;
  for (int t = 0; t < 300; ++t) {
    const int32_t n = 1 + int32_t(random() % (t % 5 == 4 ? 120 : 14));
    std::vector<int32_t> order(n);
    for (int32_t i = 0; i < n; ++i) order[i] = i;
    if (t % 2 == 0) std::shuffle(order.begin(), order.end(), random);
    std::vector<Extended> a(size_t(n) * n, 0), b(n);
    for (int32_t i = 0; i < n; ++i) {
      Extended* row = &a[size_t(order[i]) * n];
      row[i] = 4 + Extended(int(random() % 9)) / 3;
      for (int32_t k = int32_t(random() % 4); k > 0; --k) {
        const int32_t j = int32_t(random() % n);
        if (j != i) row[j] = Extended(int(random() % 11) - 5) / 10;
      }
      b[i] = t % 3 == 1 && i < n / 2 ? 0 : Extended(int(random() % 19) - 9) / 7;
    }
    const nonzeros z(a, n);
    std::vector<int32_t> pivots(n), plain_pivots(n);
    ASSERT_EQ(eng::lu_decompose_double(n, z.start.data(), z.index.data(), z.value.data(),
                                       pivots.data(), work, factors),
              0)
        << t;
    matrix plain(n, n, a);
    std::vector<Extended> scale(n);
    ASSERT_EQ(eng::lu_decompose(plain.rows_table(), n, plain_pivots.data(), scale.data()), 0);
    eng::list_factors(plain.rows_table(), n, extended);
    eng::round_factors(extended, rounded);
    for (const auto& [f, p] : {std::pair{&factors, &pivots}, std::pair{&rounded, &plain_pivots}}) {
      std::vector<double> x(b.begin(), b.end()), y(b.begin(), b.end());
      eng::lu_solve(n, p->data(), x.data(), *f);
      eng::lu_solve_transposed(*f, p->data(), y.data());
      EXPECT_LE(residual(a, n, n, std::vector<Extended>(x.begin(), x.end()), b), 1e-14L) << t;
      EXPECT_LE(transposed_residual(a, n, std::vector<Extended>(y.begin(), y.end()), b), 1e-14L)
          << t;
    }
  }
}

// A column's own row stays its pivot while its magnitude over its row's largest is at least a
// tenth of the largest such below it (where the plain decomposition takes the largest), and
// gives way to the largest under that; the factors solve the system either way.
TEST(LuDecomposeDouble, OwnRowPivotsDownToATenthOfTheLargest) {
  struct row {
    const char* what;
    Extended own;     // the first column's entry in the first row
    int32_t pivot;    // the row that first column's step takes
  };
  const std::vector<row> rows = {
      {"own row as large", 1, 0},
      {"own row a fifth of the largest", 0.2L, 0},
      {"own row a tenth", 0.1L, 0},
      {"own row under a tenth", 0.099L, 1},
      {"own row zero", 0, 1},
  };
  eng::lu_double_work work;
  eng::lu_lists_of<double> factors;
  for (const row& r : rows) {
    // The rows' largest entries are 1 (the first row's in its second column) and 1.
    const std::vector<Extended> a = {r.own, 1, 0, 1, 0.5L, 0.25L, 0, 0.5L, 1};
    const nonzeros z(a, 3);
    std::vector<int32_t> pivots(3);
    ASSERT_EQ(eng::lu_decompose_double(3, z.start.data(), z.index.data(), z.value.data(),
                                       pivots.data(), work, factors),
              0)
        << r.what;
    EXPECT_EQ(pivots[0], r.pivot) << r.what;
    const std::vector<Extended> b = {1, -2, 3};
    std::vector<double> x(b.begin(), b.end());
    eng::lu_solve(3, pivots.data(), x.data(), factors);
    EXPECT_LE(residual(a, 3, 3, std::vector<Extended>(x.begin(), x.end()), b), 1e-15L) << r.what;
  }
}

// What the double factors refuse, and so leave to the Extended decomposition: entries
// beyond double's range or below it (a row that rounds to zeros), a singular matrix (its
// rows dependent, or a column without an entry); a large sparse one they factor.
TEST(LuDecomposeDouble, RefusesWhatDoublePrecisionCannotHold) {
  // A tridiagonal matrix of 1,000 rows, its diagonal dominant.
  const int32_t large = 1000;
  std::vector<Extended> band(size_t(large) * large, 0);
  for (int32_t i = 0; i < large; ++i) {
    band[size_t(i) * large + i] = 4;
    if (i > 0) band[size_t(i) * large + i - 1] = -1;
    if (i + 1 < large) band[size_t(i) * large + i + 1] = -1;
  }
  struct row {
    const char* what;
    int32_t n;
    std::vector<Extended> a;
    int32_t code;
  };
  const std::vector<row> rows = {
      {"beyond double's range", 2, {1e400L, 1, 1, 1}, eng::kSingularMatrix},
      {"a row below double's range", 2, {1, 1, 1e-400L, 2e-400L}, eng::kSingularMatrix},
      {"dependent rows", 3, {1, 2, 3, 2, 4, 6, 0, 1, 1}, eng::kSingularMatrix},
      {"a column without an entry", 3, {1, 0, 2, 3, 0, 1, 0, 0, 1}, eng::kSingularMatrix},
      {"a large sparse matrix", large, band, 0},
  };
  eng::lu_double_work work;
  eng::lu_lists_of<double> factors;
  for (const row& r : rows) {
    const nonzeros z(r.a, r.n);
    std::vector<int32_t> pivots(size_t(r.n));
    EXPECT_EQ(eng::lu_decompose_double(r.n, z.start.data(), z.index.data(), z.value.data(),
                                       pivots.data(), work, factors),
              r.code)
        << r.what;
  }
  // The large one's factors hold its band and no more.
  EXPECT_EQ(factors.lower_rows.index.size() + factors.upper_rows.index.size(),
            size_t(2 * (large - 1)));
}

// A basis walked through column exchanges, each kept as an eta over the last factorisation
// and factored afresh after every fourth, or when an eta is refused: every solve and
// transposed solve on the updated factors meets the system the fresh factors of the same
// matrix solve, to rounding against the sizes of its terms.
TEST(EtaFile, UpdatedFactorsSolveAsFreshOnes) {
  std::mt19937 random(5);
  constexpr int32_t kRefactorCount = 4;
  for (int t = 0; t < 40; ++t) {
    const int32_t n = 2 + int32_t(random() % 24);
    // A sparse column whose own place outweighs the others together: every basis of such
    // columns, each at its place, is regular.
    auto column = [&](int32_t i) {
      std::vector<Extended> c(size_t(n), 0);
      c[size_t(i)] = Extended(int(random() % 9) + 8) / 2;
      for (int k = 0; k < 3; ++k) {
        const size_t at = random() % size_t(n);
        if (at != size_t(i)) c[at] = Extended(int(random() % 21) - 10) / 8;
      }
      return c;
    };
    std::vector<std::vector<Extended>> basis;  // the basis's columns
    for (int32_t j = 0; j < n; ++j) basis.push_back(column(j));
    auto as_rows = [&] {
      std::vector<Extended> a(size_t(n) * n);
      for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) a[size_t(i) * n + j] = basis[size_t(j)][size_t(i)];
      return a;
    };
    matrix base(n, n);
    std::vector<int32_t> pivots(n);
    eng::lu_sparse_work work;
    std::vector<Extended> scale(n);
    eng::eta_file etas;
    int refactored = 0;
    auto refactor = [&] {
      base = matrix(n, n, as_rows());
      ASSERT_EQ(decompose_listed(base, n, pivots.data(), scale.data(), work), 0);
      etas.clear();
      ++refactored;
    };
    refactor();
    for (int step = 0; step < 12; ++step) {
      SCOPED_TRACE(testing::Message() << "walk " << t << " step " << step);
      const int32_t place = int32_t(random() % size_t(n));
      std::vector<Extended> entering = column(place);
      std::vector<Extended> d = entering;
      eng::lu_solve(base.rows_table(), n, pivots.data(), d.data());
      etas.forward(d.data());
      const bool added = etas.count() < kRefactorCount && etas.add(d.data(), n, place, 1e-8L);
      basis[size_t(place)] = entering;
      if (!added) refactor();
      // Both solves on the updated factors against the present matrix.
      const std::vector<Extended> a = as_rows();
      std::vector<Extended> b(static_cast<size_t>(n)), x, y;
      for (auto& v : b) v = Extended(int(random() % 19) - 9) / 4;
      x = b;
      eng::lu_solve(base.rows_table(), n, pivots.data(), x.data());
      // Two vectors at once, each as alone, bit for bit: beside x one with zeros and signs
      // changed here and there, beside b its reverse.
      auto as_alone = [n](std::vector<Extended> first, std::vector<Extended> second,
                          auto both, auto one) {
        std::vector<Extended> first_alone = first, second_alone = second;
        both(first.data(), second.data());
        one(first_alone.data());
        one(second_alone.data());
        EXPECT_TRUE(same_bits(first_alone.data(), first.data(), size_t(n)));
        EXPECT_TRUE(same_bits(second_alone.data(), second.data(), size_t(n)));
      };
      std::vector<Extended> changed = x, reversed(b.rbegin(), b.rend());
      for (int32_t i = 0; i < n; i += 2) changed[size_t(i)] = i % 4 == 0 ? 0 : -changed[size_t(i)];
      as_alone(x, changed, [&](Extended* u, Extended* v) { etas.forward(u, v); },
               [&](Extended* u) { etas.forward(u); });
      as_alone(b, reversed, [&](Extended* u, Extended* v) { etas.backward(u, v); },
               [&](Extended* u) { etas.backward(u); });
      etas.forward(x.data());
      EXPECT_LE(worst_against_terms(a, n, x, b), 1e-17L);
      y = b;
      etas.backward(y.data());
      eng::lu_solve_transposed(base.rows_table(), n, pivots.data(), y.data());
      EXPECT_LE(worst_against_terms(a, n, y, b, true), 1e-17L);
      // And the answers a fresh factorisation gives, to rounding.
      matrix fresh(n, n, a);
      std::vector<int32_t> fresh_pivots(n);
      ASSERT_EQ(decompose_listed(fresh, n, fresh_pivots.data(), scale.data(), work), 0);
      std::vector<Extended> xf = b, yf = b;
      eng::lu_solve(fresh.rows_table(), n, fresh_pivots.data(), xf.data());
      eng::lu_solve_transposed(fresh.rows_table(), n, fresh_pivots.data(), yf.data());
      Extended size = 0;
      for (int32_t i = 0; i < n; ++i) size = std::max({size, std::fabs(xf[i]), std::fabs(yf[i])});
      for (int32_t i = 0; i < n; ++i) {
        EXPECT_LE(std::fabs(x[i] - xf[i]), 1e-13L * size) << i;
        EXPECT_LE(std::fabs(y[i] - yf[i]), 1e-13L * size) << i;
      }
    }
      EXPECT_GE(refactored, 2);  // the walk took a refactoring
  }
}

// An exchange whose eta pivot is small against its column (the entering column nearly
// depends on the others), or whose column is not finite, is refused and nothing is
// appended: the basis is to be factored afresh.
TEST(EtaFile, ASmallOrNonFinitePivotIsRefused) {
  eng::eta_file etas;
  etas.clear();
  const Extended inf = std::numeric_limits<Extended>::infinity();
  const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
  struct exchange {
    std::vector<Extended> d;
    int32_t place;
    bool added;
  };
  const std::vector<exchange> cases = {
      {{2, 0.5L, 1}, 0, true},
      {{1, 1e-9L, 3}, 1, false},  // 1e-9 of 3: below 1e-8 of the column's largest
      {{1, 1e-7L, 3}, 1, true},
      {{0, 0, 0}, 2, false},
      {{1, inf, 2}, 2, false},
      {{nan, 1, 2}, 2, false},
  };
  int32_t count = 0;
  for (const exchange& c : cases) {
    EXPECT_EQ(etas.add(c.d.data(), 3, c.place, 1e-8L), c.added) << c.place;
    count += c.added ? 1 : 0;
    EXPECT_EQ(etas.count(), count);
  }
  // The two kept etas solve x = E2^-1 E1^-1 b.
  std::vector<Extended> x = {2, 1, 3};
  etas.forward(x.data());
  // E1: column 0 = (2, 0.5, 1): x0 = 1, x1 = 0.5, x2 = 2. E2: column 1 = (1, 1e-7, 3).
  EXPECT_NEAR(double(x[1]), 0.5 / 1e-7, 1e-3);
  EXPECT_NEAR(double(x[0]), 1 - 0.5 / 1e-7, 1e-3);
  EXPECT_NEAR(double(x[2]), 2 - 3 * 0.5 / 1e-7, 1e-3);
}

TEST(RankEliminate, Cases) {
  struct row {
    const char* what;
    int32_t r, c;
    std::vector<Extended> a, b;
    int32_t check_in;
    int diagonal;
    int32_t answer, pivots_out, check_out;
  };
  const std::vector<row> rows = {
      {"dependent, consistent", 2, 2, {1, 1, 1, 1}, {1, 1}, 2, 1, 0, 1, 1},
      {"dependent, inconsistent", 2, 2, {1, 1, 1, 1}, {1, 2}, 2, 1, 1, 1, 1},
      {"inconsistent but unchecked", 2, 2, {1, 1, 1, 1}, {1, 2}, 0, 1, 0, 1, 0},
      // Rows left over once every column has its pivot are dependent rows and are tested.
      {"more rows than columns, consistent", 3, 2, {1, 0, 0, 1, 1, 1}, {1, 1, 2}, 3, 0, 0, 2, 1},
      {"more rows than columns, inconsistent", 3, 2, {1, 0, 0, 1, 1, 1}, {1, 1, 5}, 3, 0, 1, 2, 1},
      {"more rows than columns, unchecked", 3, 2, {1, 0, 0, 1, 1, 1}, {1, 1, 5}, 0, 0, 0, 2, 0},
      {"a dependent row, then more rows than columns", 4, 2, {1, 0, 2, 0, 0, 1, 1, 1},
       {1, 2, 1, 3}, 4, 0, 1, 2, 2},
      {"regular, complete pivoting", 3, 3, {2, 1, 1, 1, 3, 2, 1, 0, 0}, {4, 5, 6}, 3, 0, 0, 3, 0},
      {"rank 2 of 3, consistent", 3, 3, {1, 2, 3, 2, 4, 6.5L, 3, 6, 9.5L}, {1, 2.5L, 3.5L}, 3, 0,
       0, 2, 1},
      {"wide system", 2, 4, {1, 2, 0, 1, 0, 1, 3, 1}, {3, 4}, 2, 0, 0, 2, 0},
  };
  for (const row& r : rows) {
    matrix m(r.r, r.c, r.a);
    std::vector<Extended> b = r.b;
    std::vector<int32_t> piv(std::max(r.r, r.c), -1);
    int32_t check = r.check_in, g = -1;
    EXPECT_EQ(eng::rank_eliminate(m.rows_table(), b.data(), piv.data(), r.r, r.c, &check, &g,
                                  r.diagonal),
              r.answer)
        << r.what;
    EXPECT_EQ(g, r.pivots_out) << r.what;
    EXPECT_EQ(check, r.check_out) << r.what;
    if (r.answer != 0 || r.check_in == 0) continue;
    std::vector<Extended> x(r.c, -7);
    eng::rank_solve(m.rows_table(), x.data(), b.data(), piv.data(), r.r, r.c, g);
    EXPECT_LT(residual(r.a, r.r, r.c, x, r.b), 1e-17L) << r.what;
  }
}

TEST(RankEliminate, SingularSolveSetsFreeUnknownsToZero) {
  matrix m(2, 2, {1, 1, 1, 1});
  std::vector<Extended> b = {1, 1}, x(2, -7);
  std::vector<int32_t> piv(2);
  int32_t check = 2, g = 0;
  ASSERT_EQ(eng::rank_eliminate(m.rows_table(), b.data(), piv.data(), 2, 2, &check, &g, 1), 0);
  eng::rank_solve(m.rows_table(), x.data(), b.data(), piv.data(), 2, 2, g);
  EXPECT_EQ(x, (std::vector<Extended>{1, 0}));
}

// Products of random factors have a known rank: the elimination finds it, solves the
// consistent systems and finds the others inconsistent.
TEST(RankEliminate, RandomLowRankSystems) {
  std::mt19937 gen(3);
  auto entry = [&gen] { return static_cast<Extended>(static_cast<int>(gen() % 9) - 4); };
  for (int t = 0; t < 200; ++t) {
    const int32_t n = 2 + static_cast<int32_t>(gen() % 5);
    const int32_t rank = 1 + static_cast<int32_t>(gen() % (n - 1));
    const int diagonal = t % 2;
    std::vector<Extended> f(static_cast<size_t>(n) * rank), g(static_cast<size_t>(rank) * n);
    for (Extended& v : f) v = entry();
    for (Extended& v : g) v = entry();
    if (diagonal) {  // symmetric: F F^T
      for (int32_t k = 0; k < rank; ++k) {
        for (int32_t j = 0; j < n; ++j) g[k * n + j] = f[j * rank + k];
      }
    }
    std::vector<Extended> a(static_cast<size_t>(n) * n, 0);
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t j = 0; j < n; ++j) {
        for (int32_t k = 0; k < rank; ++k) a[i * n + j] += f[i * rank + k] * g[k * n + j];
      }
    }
    // The factors may be of lower rank themselves, so the rank found is at most theirs.
    std::vector<Extended> x0(n), consistent(n, 0);
    for (Extended& v : x0) v = entry();
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t j = 0; j < n; ++j) consistent[i] += a[i * n + j] * x0[j];
    }
    matrix m(n, n, a);
    std::vector<Extended> b = consistent;
    std::vector<int32_t> piv(n);
    int32_t check = n, found = 0;
    ASSERT_EQ(eng::rank_eliminate(m.rows_table(), b.data(), piv.data(), n, n, &check, &found,
                                  diagonal),
              0)
        << t;
    EXPECT_LE(found, rank) << t;
    std::vector<Extended> x(n);
    eng::rank_solve(m.rows_table(), x.data(), b.data(), piv.data(), n, n, found);
    EXPECT_LT(residual(a, n, n, x, consistent), 1e-15L) << t;
    if (found == n) continue;
    // Some unit change of the right-hand side leaves the column space.
    bool moved = false;
    for (int32_t probe = 0; probe < n && !moved; ++probe) {
      std::vector<Extended> trial = consistent;
      trial[probe] += 100;
      matrix mt(n, n, a);
      std::vector<int32_t> pt(n);
      int32_t ct = n, gt = 0;
      if (eng::rank_eliminate(mt.rows_table(), trial.data(), pt.data(), n, n, &ct, &gt,
                              diagonal) == 1) {
        moved = true;
        EXPECT_EQ(ct, n - gt) << t;
      }
    }
    EXPECT_TRUE(moved) << t;
  }
}

// Work space of the sparse complete-pivoting elimination for r rows and c columns.
struct sparse_work {
  std::vector<Extended> size, scratch;
  std::vector<double> key;
  std::vector<int32_t> column, tree, row_count, column_count, mark, place;
  std::vector<std::vector<int32_t>> row_lists, column_lists, column_places;
  std::vector<int32_t*> row_table, column_table, places_table;
  sparse_work(int32_t r, int32_t c)
      : size(r), scratch(c), key(2 * r), column(r), tree(2 * r), row_count(r), column_count(c), mark(c),
        place(c),
        row_lists(r, std::vector<int32_t>(c)), column_lists(c, std::vector<int32_t>(r)),
        column_places(c, std::vector<int32_t>(r)) {
    for (auto& l : row_lists) row_table.push_back(l.data());
    for (auto& l : column_lists) column_table.push_back(l.data());
    for (auto& l : column_places) places_table.push_back(l.data());
  }
  eng::elimination_work work(bool given) {
    eng::elimination_work w{size.data(),         column.data(),    tree.data(),
                            key.data(),          row_table.data(),    row_count.data(), column_table.data(),
                            column_count.data(), mark.data(),      place.data(),
                            scratch.data(),      given};
    w.column_places = places_table.data();
    return w;
  }
};

// A system for the sparse elimination: random entries (drawn from a few values, so that
// ties are common: the first of equal entries must win as in the full search), banded or
// dense, with zero rows, dependent rows and a not-a-number entry among the cases; with a
// shuffle of the columns a band's rows lie far apart, so that exchanges and fill-in
// scatter over the columns.
struct drawn_system {
  int32_t r, c;
  std::vector<Extended> a, b;
  bool with_nan = false;
};

drawn_system draw_system(std::mt19937& random, int t) {
  const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
  const Extended values[] = {0, 0, 0, 1, -1, 0.5L, -2, 2, 0.25L};
  drawn_system d;
  const bool large = t % 4 == 3;
  d.r = 1 + int32_t(random() % (large ? 40 : 12));
  d.c = 1 + int32_t(random() % (large ? 60 : 14));
  const int32_t r = d.r, c = d.c;
  const int32_t band = int32_t(random() % 4);  // 0: dense
  d.a.assign(size_t(r) * c, 0);
  d.b.resize(r);
  std::vector<int32_t> place(c);
  for (int32_t j = 0; j < c; ++j) place[j] = j;
  if (t % 3 == 2) std::shuffle(place.begin(), place.end(), random);
  for (int32_t i = 0; i < r; ++i) {
    d.b[i] = values[random() % 9];
    if (t % 11 == 4 && i == r / 2) continue;  // a zero row
    for (int32_t j = 0; j < c; ++j) {
      if (band && std::abs(j - (i * c) / r) > band) continue;
      d.a[size_t(i) * c + place[j]] =
          t % 3 ? values[random() % 9] : Extended(int(random() % 7) - 3) / 3;
    }
  }
  if (t % 5 == 1 && r > 1) {  // a dependent row: a multiple of another
    for (int32_t j = 0; j < c; ++j) d.a[size_t(r - 1) * c + j] = 2 * d.a[j];
  }
  d.with_nan = t % 7 == 2;
  if (d.with_nan) d.a[random() % d.a.size()] = nan;
  return d;
}

// The sparse elimination over kept row peaks must choose exactly the pivots of the full
// complete-pivot search: same pivots, rank, verdict and right-hand side bit for bit, and
// the same factor and solution values (a known zero keeps the sign it had, so only the sign
// of a zero may differ). Every entry outside a row's list is +0 afterwards, since callers
// clear the matrix through the lists. Packed rows come in lines kept from one system to the
// next, the matrix not given: every other system's rows start with room for their entries
// only (the fill-in grows them), the others with room to spare holding values that are not
// numbers past their entries (never read).
TEST(RankEliminate, SparseRowsChooseTheFullSearchsPivots) {
  std::mt19937 random(19);
  const Extended zero = 0;
  const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
  eng::sparse_lines lines;
  int32_t grown = 0;  // packed rows that ended with more entries than they had room for
  for (int t = 0; t < 800; ++t) {
    const drawn_system d = draw_system(random, t);
    const int32_t r = d.r, c = d.c;
    for (int32_t checked : {r, 0}) {
      // Lists found by the elimination, given by the caller, and given with packed rows.
      for (const int mode : {0, 1, 2}) {
        const bool given = mode > 0, packed = mode == 2;
        matrix plain(r, c, d.a), kept(r, c, d.a);
        std::vector<Extended> bp = d.b, bk = d.b;
        std::vector<int32_t> pp(std::max(r, c), -7), pk(std::max(r, c), -7);
        sparse_work sw(r, c);
        const bool tight = t % 2 == 1;
        std::vector<size_t> room(static_cast<size_t>(r));
        if (lines.rows.size() < size_t(r)) lines.rows.resize(size_t(r));
        if (given) {
          // Lists a caller gives: every nonzero, some zeros, unpacked a repeated column.
          for (int32_t i = 0; i < r; ++i) {
            sw.row_count[i] = 0;
            for (int32_t j = 0; j < c; ++j) {
              if (d.a[size_t(i) * c + j] != 0 || std::isnan(d.a[size_t(i) * c + j]) || j % 3 == 0)
                sw.row_lists[i][sw.row_count[i]++] = j;
            }
            if (!packed && sw.row_count[i] > 0 && sw.row_count[i] < c)
              sw.row_lists[i][sw.row_count[i]++] = sw.row_lists[i][0];
            if (!packed) continue;
            const int32_t count = sw.row_count[i];
            eng::sparse_lines::row_line& line = lines.rows[size_t(i)];
            room[size_t(i)] = size_t(tight ? count : c + 3);
            line.value.assign(room[size_t(i)], nan);
            line.column.assign(room[size_t(i)], -5);
            for (int32_t e = 0; e < count; ++e) {
              line.value[size_t(e)] = d.a[size_t(i) * c + sw.row_lists[i][e]];
              line.column[size_t(e)] = sw.row_lists[i][e];
            }
          }
        }
        eng::elimination_work work = sw.work(given);
        if (packed) work.lines = &lines;
        eng::matrix_rows kept_rows = packed ? nullptr : kept.rows_table();
        int32_t cp = checked, ck = checked, gp = -1, gk = -1;
        const int32_t vp = eng::rank_eliminate(plain.rows_table(), bp.data(), pp.data(), r, c,
                                               &cp, &gp, 0);
        const int32_t vk =
            eng::rank_eliminate(kept_rows, bk.data(), pk.data(), r, c, &ck, &gk, 0, &work);
        ASSERT_EQ(vp, vk) << t;
        ASSERT_EQ(cp, ck) << t;
        ASSERT_EQ(gp, gk) << t;
        ASSERT_EQ(pp, pk) << t;
        ASSERT_TRUE(same_bits(bp.data(), bk.data(), size_t(r))) << t;
        std::vector<Extended> xp(c), xk(c);
        eng::rank_solve(plain.rows_table(), xp.data(), bp.data(), pp.data(), r, c, gp);
        eng::rank_solve(kept_rows, xk.data(), bk.data(), pk.data(), r, c, gk, &work);
        // Every entry outside a row's list is +0, since callers clear the matrix through the
        // lists.
        matrix unpacked(r, c);
        for (int32_t i = 0; i < r; ++i) {
          if (packed) {
            const eng::sparse_lines::row_line& line = lines.rows[size_t(i)];
            ASSERT_GE(line.value.size(), size_t(sw.row_count[i])) << t;
            ASSERT_EQ(line.column.size(), line.value.size()) << t;
            if (size_t(sw.row_count[i]) > room[size_t(i)]) ++grown;
            for (int32_t e = 0; e < sw.row_count[i]; ++e)
              unpacked.row[i][line.column[size_t(e)]] = line.value[size_t(e)];
            continue;
          }
          std::vector<bool> listed(c, false);
          for (int32_t e = 0; e < sw.row_count[i]; ++e) {
            const int32_t j = sw.row_lists[i][e];
            listed[j] = true;
            unpacked.row[i][j] = kept.row[i][j];
          }
          for (int32_t j = 0; j < c; ++j) {
            if (listed[j]) continue;
            ASSERT_EQ(std::memcmp(&kept.row[i][j], &zero, 10), 0) << t << " " << i << " " << j;
            unpacked.row[i][j] = kept.row[i][j];
          }
        }
        if (d.with_nan) {  // not a number spreads as far
          for (size_t e = 0; e < plain.store.size(); ++e)
            ASSERT_EQ(std::isnan(plain.store[e]), std::isnan(unpacked.store[e])) << t;
          for (int32_t q = 0; q < c; ++q) ASSERT_EQ(std::isnan(xp[q]), std::isnan(xk[q])) << t;
          continue;
        }
        ASSERT_EQ(plain.store, unpacked.store) << t;
        ASSERT_EQ(xp, xk) << t;
      }
    }
  }
  EXPECT_GT(grown, 100);
}

// The correction's Jacobian of a hanging chain of 60 links, bent so that its entries
// differ: complete pivoting takes the rows out of order, so the elimination fills rows far
// outside their band, each row far past the room its entries had at the start (they grow
// with it). The packed sparse elimination gives the plain one's pivots, factors,
// right-hand side and solution bit for bit.
TEST(RankEliminate, ChainJacobianFillsOutsideItsBandWithThePlainBytes) {
  const int32_t links = 60, r = links, c = 3 * links;
  std::vector<Extended> a(size_t(r) * c, 0), b(r);
  Extended x = 0, y = 0;
  for (int32_t i = 0; i < links; ++i) {
    const Extended angle = -1.2L + 0.7L * std::sin(Extended(i) * 0.9L);
    const Extended dx = std::cos(angle), dy = std::sin(angle);
    x += dx / 4;
    y += dy / 4;
    // Link i joins body i - 1 (the fixed pivot for i = 0) to body i.
    a[size_t(i) * c + 3 * i] = dx;
    a[size_t(i) * c + 3 * i + 1] = dy;
    a[size_t(i) * c + 3 * i + 2] = (x * dy - y * dx) / 8;
    if (i > 0) {
      a[size_t(i) * c + 3 * (i - 1)] = -dx;
      a[size_t(i) * c + 3 * (i - 1) + 1] = -dy;
    }
    b[i] = Extended(int(i % 7) - 3) / 1000;
  }
  matrix plain(r, c, a);
  sparse_work sw(r, c);
  eng::sparse_lines lines;
  lines.rows.resize(size_t(r));
  int32_t listed = 0;
  for (int32_t i = 0; i < r; ++i) {
    sw.row_count[i] = 0;
    eng::sparse_lines::row_line& line = lines.rows[size_t(i)];
    for (int32_t j = 0; j < c; ++j) {
      if (a[size_t(i) * c + j] == 0) continue;
      line.value.push_back(a[size_t(i) * c + j]);
      line.column.push_back(j);
      ++sw.row_count[i];
    }
    listed += sw.row_count[i];
  }
  eng::elimination_work work = sw.work(true);
  work.lines = &lines;
  std::vector<Extended> bp = b, bk = b, xp(c), xk(c);
  std::vector<int32_t> pp(c, -7), pk(c, -7);
  int32_t cp = r, ck = r, gp = -1, gk = -1;
  ASSERT_EQ(eng::rank_eliminate(plain.rows_table(), bp.data(), pp.data(), r, c, &cp, &gp, 0),
            eng::rank_eliminate(nullptr, bk.data(), pk.data(), r, c, &ck, &gk, 0, &work));
  EXPECT_EQ(gp, r);
  ASSERT_EQ(gk, gp);
  ASSERT_EQ(pk, pp);
  ASSERT_TRUE(same_bits(bp.data(), bk.data(), size_t(r)));
  int32_t filled = 0, far = 0, widest = 0;
  matrix unpacked(r, c);
  for (int32_t i = 0; i < r; ++i) {
    filled += sw.row_count[i];
    widest = std::max(widest, sw.row_count[i]);
    const eng::sparse_lines::row_line& line = lines.rows[size_t(i)];
    for (int32_t e = 0; e < sw.row_count[i]; ++e) {
      unpacked.row[i][line.column[size_t(e)]] = line.value[size_t(e)];
      if (std::abs(line.column[size_t(e)] - 3 * i) > 6) ++far;
    }
  }
  EXPECT_GT(filled, listed);  // fill-in
  EXPECT_GT(far, 0);          // outside the band
  EXPECT_GT(widest, 40);      // far past the room of its five entries
  ASSERT_EQ(plain.store, unpacked.store);
  eng::rank_solve(plain.rows_table(), xp.data(), bp.data(), pp.data(), r, c, gp);
  eng::rank_solve(nullptr, xk.data(), bk.data(), pk.data(), r, c, gk, &work);
  EXPECT_TRUE(same_bits(xp.data(), xk.data(), size_t(c)));
}

// A tableau for maximise c.x under at-most, at-least and equality rows (in that order).
struct lp {
  int32_t n, m1, m2, m3;
  std::vector<Extended> objective;             // n
  std::vector<std::vector<Extended>> rows;     // each: rhs, then the n coefficients
};

struct lp_answer {
  int32_t result;
  Extended optimum;
  std::vector<Extended> x;
};

lp_answer solve(const lp& p, int32_t pivot_cap = -1) {
  const int32_t m = p.m1 + p.m2 + p.m3, n = p.n;
  matrix t(m + 3, n + 2);
  for (int32_t k = 1; k <= n; ++k) t.row[1][k + 1] = p.objective[k - 1];
  for (int32_t i = 1; i <= m; ++i) {
    t.row[i + 1][1] = p.rows[i - 1][0];
    for (int32_t k = 1; k <= n; ++k) t.row[i + 1][k + 1] = -p.rows[i - 1][k];
  }
  std::vector<int32_t> cv(n + 2), rv(m + 2), cc(n + 2), rc(m + 2), os(p.m2 + 2);
  const eng::simplex_work w{cv.data(), rv.data(), cc.data(), rc.data(), os.data()};
  lp_answer a{};
  eng::simplex_solve(t.rows_table(), m, n, p.m1, p.m2, p.m3, &a.result, w, pivot_cap);
  a.optimum = t.row[1][1];
  a.x.assign(n, 0);
  if (a.result == 0) {
    for (int32_t i = 1; i <= m; ++i) {
      if (rv[i] <= n) a.x[rv[i] - 1] = t.row[i + 1][1];
    }
  }
  return a;
}

TEST(Simplex, Cases) {
  struct row {
    const char* what;
    lp problem;
    int32_t result;
    Extended optimum;
    std::vector<Extended> x;
  };
  const std::vector<row> rows = {
      {"at most", {2, 1, 0, 0, {1, 1}, {{1, 1, 1}}}, 0, 1, {}},
      {"at least: unbounded", {2, 0, 1, 0, {1, 1}, {{1, 1, 1}}}, 1, 0, {}},
      {"empty", {1, 1, 1, 0, {1}, {{1, 1}, {2, 1}}}, -1, 0, {}},
      {"all kinds",
       {4, 2, 1, 1, {1, 1, 3, -0.5L},
        {{740, 1, 0, 2, 0}, {0, 0, 2, 0, -7}, {0.5L, 0, 1, -1, 2}, {9, 1, 1, 1, 1}}},
       0, 17.025L, {0, 3.325L, 4.725L, 0.95L}},
      {"equality fixes the point", {2, 0, 0, 2, {1, -1}, {{2, 1, 1}, {0, 1, -1}}}, 0, 0, {1, 1}},
      // Degenerate: cycles under the plain largest-coefficient rule.
      {"degenerate",
       {4, 3, 0, 0, {0.75L, -20, 0.5L, -6},
        {{0, 0.25L, -8, -1, 9}, {0, 0.5L, -12, -0.5L, 3}, {1, 0, 0, 1, 0}}},
       0, 1.25L, {1, 0, 1, 0}},
  };
  for (const row& r : rows) {
    const lp_answer a = solve(r.problem);
    EXPECT_EQ(a.result, r.result) << r.what;
    if (r.result != 0) continue;
    EXPECT_NEAR(static_cast<double>(a.optimum), static_cast<double>(r.optimum), 1e-15) << r.what;
    for (size_t k = 0; k < r.x.size(); ++k) {
      EXPECT_NEAR(static_cast<double>(a.x[k]), static_cast<double>(r.x[k]), 1e-15) << r.what;
    }
  }
}

// Two variables: the optimum is at a vertex made by two of the constraint lines and the
// axes; a box far out stands for an unbounded objective.
lp_answer brute_force(const lp& p) {
  struct line {
    Extended a, b, c;  // a x + b y (<=, >=, =) c
    int kind;          // 0 at most, 1 at least, 2 equal
  };
  std::vector<line> lines;
  const int32_t m = p.m1 + p.m2 + p.m3;
  for (int32_t i = 0; i < m; ++i) {
    lines.push_back({p.rows[i][1], p.rows[i][2], p.rows[i][0],
                     i < p.m1 ? 0 : (i < p.m1 + p.m2 ? 1 : 2)});
  }
  const size_t own = lines.size();
  lines.push_back({-1, 0, 0, 0});   // x >= 0
  lines.push_back({0, -1, 0, 0});   // y >= 0
  lines.push_back({1, 1, 1e6L, 0}); // the far box
  auto feasible = [&](Extended x, Extended y) {
    for (const line& l : lines) {
      const Extended v = l.a * x + l.b * y - l.c;
      const Extended tol = 1e-9L * (1 + std::fabs(l.c));
      if ((l.kind == 0 && v > tol) || (l.kind == 1 && v < -tol) ||
          (l.kind == 2 && std::fabs(v) > tol)) {
        return false;
      }
    }
    return true;
  };
  lp_answer best{-1, -std::numeric_limits<Extended>::infinity(), {0, 0}};
  bool on_box = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    for (size_t j = i + 1; j < lines.size(); ++j) {
      const line &u = lines[i], &v = lines[j];
      const Extended det = u.a * v.b - u.b * v.a;
      if (det == 0) continue;
      const Extended x = (u.c * v.b - u.b * v.c) / det, y = (u.a * v.c - u.c * v.a) / det;
      if (!feasible(x, y)) continue;
      const Extended z = p.objective[0] * x + p.objective[1] * y;
      if (z > best.optimum + 1e-9L) {
        best = lp_answer{0, z, {x, y}};
        on_box = i == own + 2 || j == own + 2;
      }
    }
  }
  if (best.result == 0 && on_box && best.optimum > 1e4L) best.result = 1;
  return best;
}

TEST(Simplex, RandomTwoVariableProblemsMatchVertexSearch) {
  std::mt19937 gen(5);
  auto small = [&gen](int lo, int hi) {
    return static_cast<Extended>(lo + static_cast<int>(gen() % (hi - lo + 1)));
  };
  int solved = 0;
  for (int t = 0; t < 400; ++t) {
    lp p{2, static_cast<int32_t>(gen() % 3), static_cast<int32_t>(gen() % 3),
         static_cast<int32_t>(gen() % 2), {small(-3, 3), small(-3, 3)}, {}};
    if (p.m1 + p.m2 + p.m3 == 0) p.m1 = 1;
    for (int32_t i = 0; i < p.m1 + p.m2 + p.m3; ++i) {
      p.rows.push_back({small(0, 5), small(-3, 3), small(-3, 3)});
    }
    const lp_answer want = brute_force(p);
    const lp_answer got = solve(p);
    ASSERT_EQ(got.result, want.result) << t;
    if (want.result != 0) continue;
    ++solved;
    EXPECT_NEAR(static_cast<double>(got.optimum), static_cast<double>(want.optimum), 1e-12) << t;
  }
  EXPECT_GT(solved, 100);
}

TEST(Simplex, PivotCapEndsAsInfeasible) {
  // Needs two exchanges: with room for one it stops and says so instead of going on.
  const lp p{2, 2, 0, 0, {1, 1}, {{1, 1, 0}, {1, 0, 1}}};
  EXPECT_EQ(solve(p).result, 0);
  EXPECT_EQ(solve(p, 1).result, -1);
}

}  // namespace
