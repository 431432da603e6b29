// A started engine with a world container current, as inside run_world.
#pragma once

#include "engine/call_frame.h"
#include "engine/world_objects.h"
#include "engine/world_words.h"
#include "tests/engine/engine_fixture.h"

class CurrentWorld : public StartedEngine {
 protected:
  void SetUp() override {
    StartedEngine::SetUp();
    eng::set_current_objects(&world);
  }
  void TearDown() override {
    eng::set_current_objects(nullptr);
    eng::set_current_inputs(nullptr);
    StartedEngine::TearDown();
  }

  eng::world_objects world;
};
