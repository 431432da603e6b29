#include "engine/body.h"
#include "engine/property_value.h"
#include "engine/world_words.h"
#include "read_world_fixture.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace eng;
using sktest::term;
using sktest::world_stream;

// Formulas evaluated against a prepared and started world, as its property values are.
class WorldFormula : public WorldTest {
 protected:
  Extended value_of(const std::string& text) {
    property_value v;
    set_text(v, text.c_str());
    const int32_t rc = compile_value(v, *current_context());
    EXPECT_EQ(rc, 0) << text;
    if (rc != 0) return -12345;
    return evaluate(v);
  }
};

TEST_F(WorldFormula, WorldWordsReadThePreparedWorld) {
  world_stream s;
  s.settings(1, 0.1L).values({"time + 1"}).end();
  s.oval(4, 2).body_record(1, 2, 0.5L, 3, 4, 0, 5, 6).values({10, 20, 30}).end();
  s.oval(6, 2).body_record(4, 6, 0, 0, 0, 2, 1, 1).end();
  s.point(30, 6, 0, 1).end();
  s.element(51, -1, 0, {30, 0}, {{0, 0, 0, 1}}).end();
  s.element(52, -1, 0, {}, {{0, 0, 0, "self.mass"}}, 60).end();
  s.pair_set(60, 1, -1, {4, 6}).end();
  ASSERT_EQ(read(s), 0);
  ASSERT_EQ(prepare(), 0);
  world_objects& w = enter();
  start_objects(w);
  // A body's pose, velocity and properties.
  EXPECT_EQ(value_of("mass[4].p.x"), 1);
  EXPECT_EQ(value_of("mass[4].p.r"), 0.5L);
  EXPECT_EQ(value_of("mass[4].v.y"), 4);
  EXPECT_EQ(value_of("mass[4].mass"), 5);
  EXPECT_EQ(value_of("mass[4].moment"), 6);
  EXPECT_EQ(value_of("mass[4].charge"), 3);
  EXPECT_EQ(value_of("mass[4].elasticity"), 0.75L);
  EXPECT_EQ(value_of("mass[4].cofm.p.y"), 2);
  EXPECT_EQ(value_of("mass[99].p.x"), 0);  // no such body: the ground
  // A point's velocity on a body spinning at 2: (0, 1) from its centre moves at (-2, 0).
  EXPECT_EQ(value_of("point[30].v.x"), -2);
  EXPECT_EQ(value_of("point[30].p.y"), 7);
  // A constraint's read-out: the distance from point 30 at (4, 7) to the ground's origin.
  EXPECT_NEAR(double(value_of("constraint[51].length")), std::sqrt(65.0), 1e-15);
  EXPECT_EQ(value_of("constraint[51].length"), value_of("constraint[51].dp.x"));
  EXPECT_EQ(value_of("constraint[77].dp.x"), 0);  // the placeholder element
  // Recorded outputs and the time.
  EXPECT_EQ(value_of("output[4].y2"), 30);
  EXPECT_EQ(value_of("output[4].y4"), 0);
  EXPECT_EQ(value_of("output[1].x"), 1);
  w.set_time(4);
  EXPECT_EQ(value_of("output[-1]"), 4);
  EXPECT_EQ(value_of("t * 2"), 8);
  // The input values of the program.
  std::vector<uint8_t> inputs(3 * 14, 0);
  const int32_t ids[] = {2, 3, 0};
  for (int i = 0; i < 3; ++i) {
    std::memcpy(inputs.data() + 14 * i, &ids[i], 4);
    store_ext(inputs.data() + 14 * i + 4, 10.0L * (i + 1));
  }
  set_current_inputs(inputs.data());
  EXPECT_EQ(value_of("input[2.7]"), 10);
  EXPECT_EQ(value_of("input[3]"), 20);
  EXPECT_EQ(value_of("input[5]"), 0);
  set_current_inputs(nullptr);
}

TEST_F(WorldFormula, SelfAndOtherArePairOfThePairSetBeingMeasured) {
  world_stream s;
  s.oval(4, 2).body_record(1, 0, 0, 0, 0, 0, 5, 1).end();
  s.oval(6, 2).body_record(4, 0, 0, 0, 0, 0, 2, 1).end();
  s.element(52, -1, 0, {}, {{0, 0, 0, 1}}, 60).end();
  s.pair_set(60, 0, 4, {6}).end();
  ASSERT_EQ(read(s), 0);
  ASSERT_EQ(prepare(), 0);
  world_objects& w = enter();
  start_objects(w);
  EXPECT_EQ(value_of("self.mass"), 0);  // outside a pair: the ground
  // The pair's link is aimed from the reference (4) to the listed body (6).
  EXPECT_EQ(value_of("constraint[52].length"), 3);
  EXPECT_EQ(w.current_self, nullptr);
}

}  // namespace
