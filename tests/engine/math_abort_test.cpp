// Progress aborts and allocation failures inside the geometry and linear algebra.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "engine/call_frame.h"
#include "engine/fault.h"
#include "engine/geometry.h"
#include "engine/linalg.h"
#include "engine/memory.h"

namespace {

using eng::Extended;
using eng::vect2;

int g_calls = 0;
int g_abort_at = 0;
void abort_later(int32_t* answer, long double*, long double*, long double*) {
  if (++g_calls >= g_abort_at) *answer = 1;
}

std::vector<Extended> g_fractions;
void record_fraction(int32_t*, long double*, long double* current, long double*) {
  g_fractions.push_back(*current);
}

// Installs the aborting callback for one test and removes it afterwards.
struct aborting {
  explicit aborting(int at) {
    g_calls = 0;
    g_abort_at = at;
    eng::set_progress_callback(abort_later);
  }
  ~aborting() { eng::set_progress_callback(nullptr); }
};

int32_t count_pieces(void* context, int32_t, const int16_t*) {
  ++*static_cast<int*>(context);
  return 0;
}

std::vector<vect2> star(int n) {
  std::vector<vect2> p;
  for (int i = 0; i < n; ++i) {
    const Extended r = i % 2 == 0 ? 3 : 1.5L;
    const Extended t = 2 * 3.14159265358979323846L * i / n;
    p.push_back({r * std::cos(t), r * std::sin(t)});
  }
  return p;
}

int32_t code_of(auto&& work) {
  try {
    work();
  } catch (const eng::engine_failure& f) {
    return f.code;
  }
  return 0;
}

TEST(MathAbort, ProgressAbortPassesThrough) {
  for (int n : {8, 30}) {  // fixed work space and engine blocks (freed on the way out)
    std::vector<vect2> p = star(n);
    int pieces = 0;
    aborting a(5);
    EXPECT_EQ(code_of([&] { eng::triangulate_polygon(p.data(), n, &pieces, count_pieces); }),
              2101);
  }
  {
    std::vector<Extended> store = {4, 1, 1, 3};
    Extended* rows[2] = {&store[0], &store[2]};
    int32_t piv[2];
    Extended scale[2];
    aborting a(1);
    EXPECT_EQ(code_of([&] { eng::lu_decompose(rows, 2, piv, scale); }), 2101);
  }
}

// The eliminations of a system of 200 rows (lu_decompose with and without its profile, by
// its listed nonzeros, in double precision, and the rank-revealing one) report at their
// first column and on to near their last, and a stop asked at their last report stops them
// with 2101.
TEST(MathAbort, LongEliminationsReportAlongTheWay) {
  constexpr int32_t n = 200;
  std::vector<Extended> entries(size_t(n) * n), b(n), scale(n);
  std::vector<Extended*> rows(n);
  std::vector<int32_t> pivots(n), start{0}, index, spans(3 * n);
  std::vector<Extended> value;
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      index.push_back(j);
      value.push_back(i == j ? 2 * n : Extended((i * 7 + j * 3) % 11 - 5));
    }
    start.push_back(int32_t(index.size()));
  }
  eng::lu_sparse_work listed;
  eng::lu_double_work dense;
  eng::lu_lists_of<double> factors;
  auto fill = [&] {
    std::copy(value.begin(), value.end(), entries.begin());
    for (int32_t i = 0; i < n; ++i) rows[size_t(i)] = &entries[size_t(i) * n];
    std::fill(b.begin(), b.end(), 1);
    eng::size_sparse_work(listed, n);
    for (int32_t i = 0; i < n; ++i)
      listed.row_columns[size_t(i)].assign(index.begin() + start[size_t(i)],
                                           index.begin() + start[size_t(i) + 1]);
  };
  const std::vector<std::pair<const char*, std::function<int32_t()>>> eliminations = {
      {"plain", [&] { return eng::lu_decompose(rows.data(), n, pivots.data(), scale.data()); }},
      {"profile",
       [&] {
         eng::lu_profile profile{spans.data(), spans.data() + n, spans.data() + 2 * n};
         return eng::lu_decompose(rows.data(), n, pivots.data(), scale.data(), &profile);
       }},
      {"listed",
       [&] {
         return eng::lu_decompose_listed(rows.data(), n, pivots.data(), scale.data(), listed);
       }},
      {"double",
       [&] {
         return eng::lu_decompose_double(n, start.data(), index.data(), value.data(),
                                         pivots.data(), dense, factors);
       }},
      {"rank",
       [&] {
         int32_t check = n, independent = 0;
         return eng::rank_eliminate(rows.data(), b.data(), pivots.data(), n, n, &check,
                                    &independent, 0);
       }},
  };
  for (const auto& [what, eliminate] : eliminations) {
    SCOPED_TRACE(what);
    g_fractions.clear();
    eng::set_progress_callback(record_fraction);
    fill();
    EXPECT_EQ(eliminate(), 0);
    eng::set_progress_callback(nullptr);
    ASSERT_FALSE(g_fractions.empty());
    EXPECT_EQ(g_fractions.front(), 0);
    EXPECT_GT(g_fractions.back(), 0.85L);
    aborting a(int(g_fractions.size()));
    fill();
    EXPECT_EQ(code_of(eliminate), 2101);
  }
}

TEST(MathAbort, SplitWithoutWorkSpaceAnswers2010) {
  std::vector<vect2> p = star(24);
  int pieces = 0;
  {
    eng::alloc_failure_scope no_memory(1);  // the first block is granted, the second is not
    EXPECT_EQ(eng::triangulate_polygon(p.data(), 24, &pieces, count_pieces), 2010);
  }
  EXPECT_EQ(pieces, 0);
  {
    eng::alloc_failure_scope no_memory(0);  // twenty vertices need no block at all
    std::vector<vect2> q = star(20);
    EXPECT_EQ(eng::triangulate_polygon(q.data(), 20, &pieces, count_pieces), 0);
  }
  EXPECT_GT(pieces, 1);
}

}  // namespace
