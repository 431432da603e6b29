// A document world with an application to queue its run commands, the run machinery on a
// scripted clock, and one box drifting at 1 m/s with frames 0.1 s apart.
#pragma once

#include "app/application.h"
#include "headless_fixture.h"
#include "run/runcmd.h"
#include "tests/platform/qt_app.h"
#include "world/shape_masses.h"

namespace headless {

// The run machinery's clock: every reading advances it by gTickStep.
inline int32_t gNow = 0;
inline int32_t gTickStep = 0;
inline int32_t ScriptedTicks() { return gNow += gTickStep; }

struct RunCommands : HeadlessWorld {
  RunCommands() {
    TestApp();
    LoopState() = EventLoopState{};
    LoopState().firstIdle = false;
    app = new TFrameworkApp;
    IApplication(app);
    gNow = 0;
    gTickStep = 0;
    SetRunTickSource(ScriptedTicks);
    InitRunModule();
    box = Add(NewRectangle(), 5);
    box->fShapeSize = {1, 0.5L};
    box->CalcRadius();
    box->SetWorldPose(ExtTriple{0, 0, 0});
    box->SetVelocity({1, 0});
    FixStep(0.1L);
  }
  ~RunCommands() override {
    world->StopRunCommands();
    DrainQueue();
    app->Free();
    gApplication = nullptr;
    SetRunTickSource(nullptr);
    gSingleDocument = 1;
  }
  int32_t Queued() { return app->fCommandQueue ? app->fCommandQueue->fCount : 0; }
  TCommand* QueuedAt(int32_t i) { return static_cast<TCommand*>(ListAt(i, app->fCommandQueue)); }
  void DrainQueue() {
    while (Queued() > 0) {
      auto* c = QueuedAt(1);
      ListDeleteAt(1, app->fCommandQueue);
      c->Free();
    }
  }
  // Performs queued commands as the application does, until none is left or ready.
  int PerformQueued(int limit = 1000) {
    int n = 0;
    while (n < limit) {
      TCommand* c = app->NextQueuedCommand();
      if (!c) break;
      app->PerformCommand(c);
      ++n;
    }
    return n;
  }
  TFrameworkApp* app = nullptr;
  TRectangle* box = nullptr;
};

}  // namespace headless
