// The fixture of the tests that drive the real program with the one untitled world it starts
// with: the session, that world's document and the world.
#pragma once

#include <gtest/gtest.h>

#include "app/program/skdoc.h"
#include "tests/session/program_session.h"
#include "worldview/uiworld.h"

struct OneWorld : ::testing::Test {
  session::ProgramSession s;
  TSKDoc* doc = nullptr;
  TUIWorld* world = nullptr;

  void SetUp() override {
    ASSERT_EQ(s.Documents().size(), 1u);
    doc = s.Documents()[0];
    world = doc->fSKWorld;
  }
  // A menu choice, run until the program is idle again.
  void Choose(int16_t command) {
    s.ChooseCommand(command);
    s.WaitForIdle();
  }
};
