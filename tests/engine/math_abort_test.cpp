// Progress aborts and allocation failures inside the geometry and linear algebra.
#include <gtest/gtest.h>

#include <cmath>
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
