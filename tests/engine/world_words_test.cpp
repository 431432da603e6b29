/*
 * Compiles formulas that name things of the running world, such as time, output, input, mass and
 * point, and checks what they yield. Number words go through run, which returns a value with its
 * first and second derivative. Object words leave a reference instead, so the last test calls
 * their routine by hand on the engine's stacks. Tests place objects directly in the world's lists,
 * without reading or preparing a stream. An id that names nothing gives 0 or a built-in fallback
 * object, not an error.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/call_frame.h"
#include "engine/engine_manager.h"
#include "engine/equation_context.h"
#include "engine/property_value.h"
#include "engine/world_objects.h"
#include "tests/engine/world_fixture.h"

namespace eng {
namespace {

class WorldWords : public CurrentWorld {
 protected:
  // Recorders are made through the manager and must go back to it, before the base class does its
  // own teardown.
  void TearDown() override {
    for (value_fields* r : recorders) destroy_object(manager(), r);
    CurrentWorld::TearDown();
  }

  // Value, first and second derivative of a formula in the running world.
  std::vector<long double> run(const std::string& text, int32_t mode = 2) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    compile_result r;
    EXPECT_EQ(compile_in(*current_context(), buf.data(), r), 0) << text;
    // Starts at -1 so that a slot run_in leaves unwritten is not mistaken for a real 0.
    std::vector<long double> out(3, -1);
    // A constant formula compiles to a literal with no code to run, and its derivatives are 0.
    if (!r.code) return {r.literal, 0, 0};
    run_in(*current_context(), r.code, r.code_length, mode, out.data());
    return out;
  }

  value_fields* recorder(int32_t id, std::vector<long double> values) {
    auto* r = static_cast<value_fields*>(create_object(manager(), 1600));
    r->id = id;
    r->count = static_cast<int32_t>(values.size());
    for (size_t i = 0; i < values.size(); ++i) set_constant(r->value_at(i), values[i]);
    world.recorder_list.append(r);
    // Keeps the list in id order, as preparing a world does; the test below adds 5 before 2.
    world.recorder_list.sort_by_key(object_id);
    recorders.push_back(r);
    return r;
  }

  std::vector<value_fields*> recorders;
};

TEST_F(WorldWords, TimeCarriesItsDerivatives) {
  world.set_time(4);
  for (const char* text : {"time", "t", "output[-1]"}) {
    EXPECT_EQ(run(text), (std::vector<long double>{4, 1, 0})) << text;
  }
  // At time 4 the product gives 4 * 4 = 16, its slope 2 * 4 = 8 and its second derivative 2.
  EXPECT_EQ(run("time*time"), (std::vector<long double>{16, 8, 2}));
  EXPECT_EQ(run("time", 1)[1], 1);
}

TEST_F(WorldWords, OutputRecordsReadTheirValues) {
  recorder(5, {10, 11, 12});
  recorder(2, {7});
  // The fields x, y1 and y2 read the values at 0, 1 and 2, here 10, 11 and 12.
  EXPECT_EQ(run("output[5].x")[0], 10);
  EXPECT_EQ(run("output[5].y2")[0], 12);
  EXPECT_EQ(run("output[5].y4")[0], 0);  // fewer values
  EXPECT_EQ(run("output[2].x")[0], 7);
  EXPECT_EQ(run("output[9].x")[0], 0);  // the world's own record
  // A recorded value carries no derivative of its own; the time still does.
  EXPECT_EQ(run("output[5].y1*time", 2), (std::vector<long double>{0, 11, 0}));
}

TEST_F(WorldWords, InputsAreFoundByTheirIdRoundedDown) {
  // Records (2, 10.0), (3, 20.0), then an end record of only its id.
  std::vector<uint8_t> inputs(2 * 14 + 4, 0);
  // Each record is a 4-byte id followed by a 10-byte value, so the second starts at byte 14. The
  // zeroed last 4 bytes are the end record's id.
  int32_t id = 2;
  std::memcpy(inputs.data(), &id, 4);
  store_ext(inputs.data() + 4, 10);
  id = 3;
  std::memcpy(inputs.data() + 14, &id, 4);
  store_ext(inputs.data() + 18, 20);
  set_current_inputs(inputs.data());
  EXPECT_EQ(run("input[2.7]")[0], 10);
  EXPECT_EQ(run("input[3]")[0], 20);
  EXPECT_EQ(run("input[1+2]")[0], 20);
  EXPECT_EQ(run("input[4]")[0], 0);
  EXPECT_EQ(run("input[-1]")[0], 0);
  // An id far beyond the 32-bit range matches no record and reads as 0.
  EXPECT_EQ(run("input[1e30]")[0], 0);
  // Time is 0 here, so the value is 0 while the slope is the input's 10.
  EXPECT_EQ(run("input[2]*time", 2), (std::vector<long double>{0, 10, 0}));
  // dyn reads 10-byte steps of the array and nothing past its records.
  EXPECT_EQ(run("dyn(1)")[0], load_ext(inputs.data() + 10));
  EXPECT_EQ(run("dyn(1.9)")[0], load_ext(inputs.data() + 10));
  EXPECT_EQ(run("dyn(2)")[0], 0);  // bytes 20..29 pass the records' end (28)
  EXPECT_EQ(run("dyn(-1)")[0], 0);
  // The engine holds a pointer into the local vector, so it is reset before the vector goes; with
  // no inputs set, a lookup gives 0.
  set_current_inputs(nullptr);
  EXPECT_EQ(run("input[2]")[0], 0);
}

// The own routines turn ids into objects of the running world, with fall-backs.
TEST_F(WorldWords, IdsBecomeObjects) {
  auto* b = static_cast<body*>(create_object(manager(), 1202));
  b->id = 3;
  world.body_list.append(b);
  auto* p = static_cast<point*>(create_object(manager(), 1500));
  p->id = 7;
  world.point_list.append(p);
  auto* f = static_cast<force_element*>(create_object(manager(), 1310));
  f->id = 2;
  world.element_list.append(f);

  // Runs the code of an object word and answers the reference it leaves.
  auto object_of = [&](const char* text) -> void* {
    std::vector<char> buf(text, text + std::strlen(text) + 1);
    compile_result r;
    EXPECT_EQ(compile_in(*current_context(), buf.data(), r), 0) << text;
    int32_t id, index;
    // The word's code carries the id at byte 4 and the index of its routine at byte 12. The
    // routine takes the id from the value stack and leaves the object's reference there.
    std::memcpy(&id, r.code + 4, 4);
    std::memcpy(&index, r.code + 12, 4);
    eval_stacks& st = current_context()->stacks;
    stack_set s{st.base[0], st.base[1], st.base[2]};
    push_id(s.v, id);
    current_context()->symbols.routines[index](s, 0);
    return pop_ref(s.v);
  };
  EXPECT_EQ(object_of("mass[3]"), b);
  EXPECT_EQ(object_of("mass[0]"), &world.ground);
  EXPECT_EQ(object_of("mass[-4]"), &world.ground);
  EXPECT_EQ(object_of("mass[99]"), &world.ground);
  EXPECT_EQ(object_of("ground"), &world.ground);
  EXPECT_EQ(object_of("self"), &world.ground);
  EXPECT_EQ(object_of("other"), &world.ground);
  world.current_self = b;
  EXPECT_EQ(object_of("self"), b);
  // Reset because b is destroyed at the end of the test.
  world.current_self = nullptr;
  EXPECT_EQ(object_of("point[7]"), p);
  EXPECT_EQ(object_of("point[8]"), &world.ground.reference_point);
  EXPECT_EQ(object_of("constraint[2]"), f);
  EXPECT_EQ(object_of("constraint[0]"), &world.placeholder_element);
  EXPECT_EQ(object_of("table[1]"), &world.container_table);
  EXPECT_EQ(object_of("output[5]"), &world.fallback_record);

  // The lists are emptied first so that the world keeps no pointers to the destroyed objects.
  world.body_list.clear();
  world.point_list.clear();
  world.element_list.clear();
  destroy_object(manager(), b);
  destroy_object(manager(), p);
  destroy_object(manager(), f);
}

}  // namespace
}  // namespace eng
