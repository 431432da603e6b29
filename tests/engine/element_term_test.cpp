// Element terms as the solver reads them: right-hand sides with their gains, and the
// couplings of rows through a shared body.
#include "engine/contact.h"
#include "engine/element_term.h"
#include "engine/engine_manager.h"
#include "engine/force_element.h"
#include "read_world_fixture.h"
#include "run_scene.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using eng::Extended;
using sktest::world_stream;

class Terms : public WorldTest {
 protected:
  eng::world_objects& load(const world_stream& s) {
    EXPECT_EQ(read(s), 0);
    EXPECT_EQ(prepare(), 0);
    eng::world_objects& w = enter();
    eng::start_objects(w);
    return w;
  }
};

TEST_F(Terms, ApproachingContactVelocityGainFollowsRestitution) {
  for (long double e : {0.0L, 1.0L}) {
    SCOPED_TRACE(double(e));
    world_stream s;
    sktest::settings_record(s, 1, sktest::run_settings{});
    s.elasticity = e;
    // Touching discs (radius 0.5), closing at speed 1; no forces.
    sktest::disc(s, 2, 0, 0, 0.5L, 0);
    sktest::disc(s, 3, 1, 0, -0.5L, 0);
    eng::world_objects& w = load(s);
    w.settings.link_tolerance = 0;
    auto* c = static_cast<eng::force_element*>(
        eng::create_object(eng::current_manager(), eng::type_code::contact));
    eng::make_contact(w, *c, object<eng::body>(1200, 2), object<eng::body>(1200, 3), 0, 0,
                      nullptr, nullptr, -5);
    Extended ratio = 0;
    // Position and acceleration errors are 0: the rhs is the velocity gain times 1 / tau.
    const Extended rhs = eng::term_row_rhs(*c->terms[0], 1, 1, ratio, 0);
    EXPECT_NEAR(double(rhs), double(1 + e), 1e-15);
    EXPECT_EQ(ratio, 1);
    // Impact mode: the velocity change that restitution asks for.
    EXPECT_NEAR(double(eng::term_row_rhs(*c->terms[0], 2, 0.5L, ratio, 0)), double(2 * (1 + e)), 1e-15);
    eng::destroy_object(eng::current_manager(), c);
    TearDown();
    SetUp();
  }
}

TEST_F(Terms, RotationalRowsCoupleThroughTheirSharedBody) {
  world_stream s;
  sktest::settings_record(s, 1, sktest::run_settings{});
  sktest::disc(s, 2, 0, 0, 0, 0, 1, 1);
  sktest::disc(s, 3, 2, 0, 0, 0, 1, 4);
  sktest::disc(s, 4, 4, 0, 0, 0, 1, 1);
  s.point(5, 2, 0, 0).end().point(6, 3, 0, 0).end().point(7, 4, 0, 0).end();
  s.element(8, -1, 0, {5, 6}, {{1, 0, 2, 0}}).end();  // relative angle of 3 to 2
  s.element(9, -1, 0, {6, 7}, {{1, 0, 2, 0}}).end();  // relative angle of 4 to 3
  load(s);
  eng::element_term& a = *object<eng::force_element>(1310, 8).terms[0];
  eng::element_term& b = *object<eng::force_element>(1310, 9).terms[0];
  eng::body& shared = object<eng::body>(1200, 3);
  // Body 3 ends the first pair and starts the second: -1 / I.
  EXPECT_NEAR(double(eng::term_coupling(a, 0, b, 0, shared)), -0.25, 1e-15);
  EXPECT_NEAR(double(eng::term_coupling(a, 0, a, 0, shared)), 0.25, 1e-15);
  EXPECT_NEAR(double(eng::term_coupling(b, 0, b, 0, shared)), 0.25, 1e-15);
}

TEST_F(Terms, VelocityTargetAdvancesOnRecordStepsAndStepsBack) {
  world_stream s;
  sktest::settings_record(s, 1, sktest::run_settings{});
  sktest::disc(s, 2, 0, 0, 0, 0);
  s.point(3, 2, 0, 0).end();
  s.element(4, 0, 0, {0, 3}, {{2, 0, 2, 3}}).end();  // turn at 3 rad/s
  eng::world_objects& w = load(s);
  eng::element_term& t = *object<eng::force_element>(1310, 4).terms[0];
  Extended x, v, a;
  struct row {
    Extended time;
    int32_t record;
    Extended x;
  };
  const row rows[] = {
      {0.1L, 1, 0.3L},    // a record step integrates the velocity up to its time
      {0.2L, 0, 0.6L},    // between record steps the target runs on, nothing kept
      {0.2L, 1, 0.6L},    // a record step keeps it (and saves the step before)
      {0.25L, 0, 0.75L},
      {0.15L, 0, 0.45L},  // a rejected try went back: the step before is restored
  };
  for (const row& r : rows) {
    SCOPED_TRACE(double(r.time));
    w.set_time(r.time);
    eng::term_row_targets(t, x, v, a, r.record);
    EXPECT_NEAR(double(x), double(r.x), 1e-15);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(a, 0);
  }
}

// The position correction's rows: for every constraint kind with a row, each entry is the
// derivative of the violation by one body coordinate, and the row taken with the violation
// from one placement of the points is the row and the violation taken apart, bit for bit.
TEST_F(Terms, CorrectionRowsAreTheDerivativesOfTheirViolations) {
  struct shape {
    const char* what;
    int reference;
    std::vector<sktest::term> terms;
    int kind;
  };
  const shape shapes[] = {
      {"distance", -1, {{1, 0, 0, 1}}, 12},
      {"along the reference", 0, {{1, 0, 0, 0}}, 5},
      {"across the reference", 0, {{1, 0, 1, 0}}, 6},
      {"along, with the angle", 0, {{1, 0, 0, 0}, {1, 0, 2, 0}}, 7},
      {"across, with the angle", 0, {{1, 0, 1, 0}, {1, 0, 2, 0}}, 8},
      {"both axes", 0, {{1, 0, 0, 0}, {1, 0, 1, 0}}, 18},
      {"the angle alone", 0, {{1, 0, 2, 0}}, 15},
      {"a fixed weld, which has no row", 0, {{1, 0, 2, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}}, 23},
  };
  for (const shape& sh : shapes) {
    SCOPED_TRACE(sh.what);
    world_stream s;
    sktest::settings_record(s, 1, sktest::run_settings{});
    sktest::disc(s, 2, 0, 0, 0, 0);
    sktest::disc(s, 3, 1, 0, 0, 0);
    s.point(5, 2, 0.3L, 0.1L).end().point(6, 3, -0.2L, 0.25L).end();
    s.element(8, sh.reference, 0.2L, {5, 6}, sh.terms).end();
    load(s);
    eng::force_element& e = object<eng::force_element>(1310, 8);
    ASSERT_EQ(e.kind, sh.kind);
    const int32_t ia = object<eng::body>(1200, 2).index, ib = object<eng::body>(1200, 3).index;
    std::vector<Extended> buffer(6 * 3, 0);
    const Extended poses[2][3] = {{0.1L, -0.2L, 0.7L}, {1.3L, 0.4L, -0.5L}};
    for (int m = 0; m < 3; ++m) {
      buffer[size_t(6 * ia + m)] = poses[0][m];
      buffer[size_t(6 * ib + m)] = poses[1][m];
    }
    for (int32_t k = 0; k < e.term_count; ++k) {
      eng::element_term& t = *e.terms[k];
      SCOPED_TRACE(t.component);
      Extended measure = 0, row[6], joint_measure = 0, joint_row[6];
      int32_t at[2] = {-1, -1}, joint_at[2] = {-1, -1}, joint_has = -1;
      const Extended v = eng::term_violation(t, buffer.data(), measure);
      const int32_t has = eng::term_row(t, buffer.data(), at, row);
      const Extended joint = eng::term_violation_and_row(t, buffer.data(), joint_measure,
                                                         joint_at, joint_row, joint_has);
      EXPECT_EQ(has, sh.kind == 23 ? 0 : 1);
      EXPECT_EQ(joint_has, has);
      EXPECT_EQ(joint, v);
      EXPECT_EQ(joint_measure, measure);
      if (!has) continue;
      EXPECT_EQ(at[0], ia);
      EXPECT_EQ(at[1], ib);
      EXPECT_EQ(joint_at[0], ia);
      EXPECT_EQ(joint_at[1], ib);
      for (int m = 0; m < 6; ++m) EXPECT_EQ(joint_row[m], row[m]) << m;
      // Central differences of the violation by each body coordinate.
      const Extended h = 1e-7L;
      for (int m = 0; m < 6; ++m) {
        Extended& x = buffer[size_t(6 * (m < 3 ? ia : ib) + m % 3)];
        const Extended kept = x;
        Extended unused;
        x = kept + h;
        const Extended up = eng::term_violation(t, buffer.data(), unused);
        x = kept - h;
        const Extended down = eng::term_violation(t, buffer.data(), unused);
        x = kept;
        EXPECT_NEAR(double((up - down) / (2 * h)), double(row[m]), 1e-8) << m;
      }
    }
    TearDown();
    SetUp();
  }
}

}  // namespace
