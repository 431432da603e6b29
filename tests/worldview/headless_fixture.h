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
    RegisterTableClasses();
    RegisterConstraintClasses();
    RegisterSpringClasses();
    RegisterSlotClass();
    RegisterEnvClasses();
    RegisterGroupClass();
    RegisterGadgetClasses();
    RegisterInstrumentClasses();
    RegisterStopWhen();  // the default world holds stop conditions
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

struct HeadlessWorld : ::testing::Test {
  // A new world as the program makes it; unless the test keeps it as that laboratory, without
  // the default world's environment (gravity, collisions, stop conditions), which the worlds
  // built in code bring themselves.
  explicit HeadlessWorld(bool laboratory = false) : saved(Services()) {
    // Every message dialog is answered OK and noted, unless a test answers otherwise.
    gShown.clear();
    Services().runMessageDialog = [](int16_t n, const PString&) {
      gShown.push_back(n);
      return 1;
    };
    world = NewUIWorld(nullptr);
    if (!laboratory) world_builder::RemoveEnvironment(world);
    ground = world->GetZeroMass();  // the default world's
  }
  ~HeadlessWorld() override {
    world->FreeLinkedObjects();
    world->Free();
    Services() = saved;
  }
  template <class T>
  T* Add(T* object, int16_t id) {
    object->SetID(id);
    TLink::LinkAdd(world, object);
    return object;
  }
  // A rectangle of w by h centred at (x, y).
  TRectangle* Box(int16_t id, Extended x, Extended y, Extended w, Extended h) {
    TRectangle* r = Add(NewRectangle(), id);
    r->fShapeSize = {w, h};
    r->CalcRadius();
    r->SetWorldPose(ExtTriple{x, y, 0});
    return r;
  }
  // A fixed frame step and a locked integration step, so that frames fall at known times; the
  // tolerance of 1 mm puts the acceleration limit at 200 m/s^2 for a step of 0.01 s.
  void FixStep(Extended dt) {
    world->fEngine->SetAccuracy(kPresetCustom);
    world->fEngine->fAutoTolerance = 0;
    world->fEngine->fTolerance = 1e-3L;
    world->fEngine->FixTimeStep(dt);
  }
  THistory* History() { return world->History(); }

  ToolboxServices saved;
  static inline std::vector<int16_t> gShown;
  TUIWorld* world = nullptr;
  TLink* ground = nullptr;
};

}  // namespace headless
