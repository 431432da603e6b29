// The fixture of the tests that drive the real program with the one untitled world it starts
// with: the session, that world's document and the world.
#pragma once

#include <gtest/gtest.h>

#include "program/skdoc.h"
#include "tests/session/program_session.h"
#include "worldview/mainview.h"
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
  // A menu choice, run until the program is idle again; a Define or Measure command's gadget is
  // placed by a click at the view's top-left corner.
  void Choose(int16_t command) {
    // Menu items carry the commands also under their twin numbers (command + 0x4000).
    if (const int plain = command & ~0x4000; plain >= 5000 && plain <= 5399) return Place(command, 2, 2);
    s.ChooseCommand(command);
    s.WaitForIdle();
  }
  // A menu choice whose gadget follows the mouse, placed by a click at (h, v) of the main view.
  void Place(int16_t command, int h, int v) {
    const plat::POINT at = s.ScreenPoint(world->fMainView, {h, v});
    s.MoveTo(at);
    s.WaitForIdle();
    s.Gesture({[&] { s.ChooseCommand(command); }, [&] { s.Press(at); }, [&] { s.Release(at); }});
    s.WaitForIdle();
  }
};
