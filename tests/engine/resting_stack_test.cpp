// Stacks of boxes started at rest in touch on a driven floor, run through the exported calls
// for ten simulated seconds: they must stay at rest. Long runs, in an executable of their own.
#include "bench/backends.h"
#include "bench/scene.h"
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The largest speed of the free bodies from `from` seconds on, and whether the run
// completed.
struct settled {
  bool ok = false;
  std::string error;
  double fastest = 0;
  std::vector<skbench::body_state> last;  // the final states
};

settled run_and_watch(const skbench::scene& s, skbench::preset p, double from) {
  skbench::run_settings rs;
  rs.mode = p;
  settled out;
  const skbench::outcome o = skbench::run_engine(
      s, rs,
      [&](double t, const std::vector<skbench::body_state>& st) {
        out.last = st;
        if (t < from - 1e-9) return;
        for (size_t i = 0; i < st.size(); ++i)
          if (!s.bodies[i].fixed)
            out.fastest = std::max(out.fastest, std::hypot(st[i].vx, st[i].vy));
      },
      true);
  out.ok = o.ok;
  out.error = o.error;
  return out;
}

// A pyramid of boxes started at rest in touch on a driven floor must stay at rest. From
// seven rows on the contacts are too many for the search, so the linear program of the
// fallback carries every frame. Its first phase once reported a feasible basis as
// infeasible, and its second program (after the friction pass) once left a stopped tableau's
// values as forces: both flung boxes out. Settled after a second, no box moves faster than a
// millimetre a second.
void expect_pyramid_rests(int rows, skbench::preset p, double seconds) {
  ASSERT_EQ(init_engine(), 0);
  skbench::scene s = skbench::pyramid(rows);
  s.duration = seconds;
  const settled r = run_and_watch(s, p, 1);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_LT(r.fastest, 1e-3);
  free_engine();
}

TEST(RestingStacks, APyramidOfSevenRowsStaysAtRest) { expect_pyramid_rests(7, skbench::preset::standard, 10); }

// Ten rows: a statically indeterminate stack whose linear program has many optima. Once the
// tableau's vertex moved between them from one instant to the next (and, at its standard
// tolerance, to points that cost twice the optimum, or that it called infeasible or
// unbounded): the normal forces moved between contacts by the weight of boxes, the friction
// sized on them did not hold, and the pyramid was kicked to 0.2 m/s after four seconds.
// Too long under the sanitizers, which run the smaller stacks instead.
TEST(RestingStacks, APyramidOfTenRowsStaysAtRest) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "too long under the sanitizers";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "too long under the sanitizers";
#endif
#endif
  expect_pyramid_rests(10, skbench::preset::standard, 10);
}

// The variable step with error control costs more: two seconds, the first one settling.
TEST(RestingStacks, APyramidOfSevenRowsStaysAtRestWithErrorControl) {
  expect_pyramid_rests(7, skbench::preset::accurate, 2);
}

// Stacks of boxes of one size: shifted a little each (the centre of what stands on a box
// stays over it), and corner above corner as a grid snap makes them, where every lower
// corner of a box is both a crossing point and an inside vertex of the box below.
TEST(RestingStacks, StacksOfBoxesStayAtRest) {
  ASSERT_EQ(init_engine(), 0);
  struct row {
    int count;
    double width, height, offset;
  };
  const std::vector<row> rows = {{10, 1, 1, 0.05}, {10, 1, 0.5, -0.03}, {4, 0.4, 0.5, 0},
                                 {4, 0.6, 0.5, 0},  {4, 0.7, 0.5, 0},   {4, 0.8, 0.8, 0},
                                 {4, 1.2, 0.5, 0}};
  for (const row& k : rows) {
    SCOPED_TRACE(std::to_string(k.count) + " boxes " + std::to_string(k.width) + " x " +
                 std::to_string(k.height) + " shifted " + std::to_string(k.offset));
    const skbench::scene s = skbench::stack(k.count, k.width, k.height, k.offset);
    const settled r = run_and_watch(s, skbench::preset::standard, 1);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_LT(r.fastest, 1e-3);
  }
  free_engine();
}

// A heavy ball dropped onto a resting stack of aligned boxes: the impact is a new contact
// on a stack whose contacts all rest. The ball comes to rest on the top box, and the stack
// with it.
TEST(RestingStacks, ABallDroppedOnAStackSettlesAgain) {
  ASSERT_EQ(init_engine(), 0);
  skbench::scene s = skbench::stack(4, 1, 0.5, 0);
  skbench::body_desc ball;
  ball.width = ball.height = 0.3;
  ball.mass = 2;
  ball.moment = ball.mass * 0.3 * 0.3 / 8;
  ball.x = 0.2;
  ball.y = 4 * 0.5 + 1;
  s.bodies.push_back(ball);
  const settled r = run_and_watch(s, skbench::preset::standard, 1);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_LT(r.fastest, 1e-3);
  ASSERT_EQ(r.last.size(), s.bodies.size());
  EXPECT_NEAR(r.last.back().x, 0.2, 1e-3);
  // On the top box: each of the five contacts below the ball's centre settles a link tolerance
  // deep (0.15 of the accuracy of 0.01).
  EXPECT_NEAR(r.last.back().y, 4 * 0.5 + 0.15 - 5 * 0.0015, 1e-5);
}

}  // namespace
