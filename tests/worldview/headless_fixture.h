// Worlds built in code and run headless: the classes registered once, a document world with
// its engine object from the default world, and helpers that read recorded frames back.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <vector>

#include "run/input.h"
#include "run/engine_binding.h"
#include "run/run_history.h"
#include "run/stopwhen.h"
#include "toolbox/services.h"
#include "world/bodies.h"
#include "world/constraint.h"
#include "world/forcefields.h"
#include "world/gadget.h"
#include "world/group.h"
#include "world/handlerlink.h"
#include "world/link.h"
#include "world/shape_masses.h"
#include "world/slot.h"
#include "world/springs.h"
#include "world/table.h"
#include "world/unithandler.h"
#include "worldview/uiworld.h"
#include "built_world.h"
#include "world_builder.h"

namespace headless {

class Modules : public ::testing::Environment {
 public:
  void SetUp() override {
    // Gadgets and constraints measure their text with the platform's fonts.
    static int argc = 1;
    static char name[] = "worldview_tests";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
    // Every class a document may hold, as the program registers them.
    RegisterLinkClasses();
    InitUnitModule();  // the default world holds a unit handler
    InitHistoryModule();
    RegisterBodyClasses();
    world_builder::RegisterWorldPartClasses();  // the default world holds stop conditions
    InitEngineModule();
    skFinishClassRegistry();
  }
  void TearDown() override {
    TermEngineModule();
    ExitConstraintModule();
    TermUnitModule();
    skFreeClassRegistry();
  }
};

// Every message dialog is answered OK and noted while a test runs, unless it answers otherwise;
// the services are restored after.
struct AnsweredDialogs {
  AnsweredDialogs() : saved(Services()) {
    gShown.clear();
    Services().runMessageDialog = [](int16_t n, const PString&) {
      gShown.push_back(n);
      return 1;
    };
  }
  ~AnsweredDialogs() { Services() = saved; }

  ToolboxServices saved;
  static inline std::vector<int16_t> gShown;
};

// A new world as the program makes it; unless the test keeps it as that laboratory, without
// the default world's environment. The world goes before the services are restored.
struct HeadlessWorld : ::testing::Test, AnsweredDialogs, world_builder::BuiltWorld {
  explicit HeadlessWorld(bool laboratory = false) : BuiltWorld(laboratory) {}
  THistory* History() { return world->History(); }
};

}  // namespace headless
