// A started engine for tests of the engine's internals: the manager is current, as it is
// inside every exported call.
#pragma once

#include "engine/call_frame.h"
#include "engine/engine.h"
#include "engine/engine_manager.h"

#include <gtest/gtest.h>

class StartedEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_engine(), 0);
    eng::enter_world(0);
  }
  void TearDown() override {
    eng::leave_world(0, eng::leave_mode::plain);
    free_engine();
  }
  eng::engine_manager& manager() { return eng::current_manager(); }
};
