// A started engine with a world container current, as inside run_world.
#pragma once

#include "engine/call_frame.h"
#include "engine/world_objects.h"
#include "engine/world_words.h"
#include "tests/engine/engine_fixture.h"

#include <optional>

class CurrentWorld : public StartedEngine {
 protected:
  void SetUp() override {
    StartedEngine::SetUp();
    running.emplace(world);
  }
  void TearDown() override {
    running.reset();
    eng::set_current_inputs(nullptr);
    StartedEngine::TearDown();
  }

  eng::world_objects world;
  std::optional<eng::running_world> running;
};
