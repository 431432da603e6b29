// A world read from a record stream and entered the way a world call enters it, so that its
// objects can be prepared, started and asked for their state.
#pragma once

#include "engine/call_frame.h"
#include "engine/engine.h"
#include "engine/equation_context.h"
#include "engine/fault.h"
#include "engine/world_objects.h"
#include "engine/world_prepare.h"
#include "engine/world_state.h"
#include "world_stream.h"

#include <gtest/gtest.h>

#include <optional>

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_engine(), 0);
    handle = new_world();
    ASSERT_NE(handle, 0);
  }
  void TearDown() override {
    leave();
    free_world(handle);
    free_engine();
  }

  int32_t read(const sktest::world_stream& s) {
    leave();
    return read_world(handle, s.bytes.data(), int32_t(s.bytes.size()));
  }
  // Enters the world as a run does: it is the running world.
  eng::world_objects& enter() {
    if (!entered) {
      eng::enter_world(handle);
      running.emplace(*eng::world_of(handle));
      entered = true;
    }
    return *eng::world_of(handle)->objects;
  }
  void leave() {
    if (!entered) return;
    eng::world_objects& w = *eng::world_of(handle)->objects;
    if (w.prepared) eng::unprepare_objects(w);
    eng::leave_world(handle, eng::leave_mode::release);
    running.reset();
    entered = false;
  }
  // The code a preparation fails with, 0 when it succeeds.
  int32_t prepare() {
    try {
      eng::prepare_objects(enter());
      eng::compile_world_equations(*eng::current_context(), enter());
    } catch (const eng::engine_failure& f) {
      return f.code;
    }
    return 0;
  }
  template <class T>
  T& object(int32_t type, int32_t id) {
    auto* o = enter().find_object(type, id);
    EXPECT_NE(o, nullptr) << type << " " << id;
    return *static_cast<T*>(o);
  }

  int32_t handle = 0;
  bool entered = false;
  std::optional<eng::running_world> running;
};
