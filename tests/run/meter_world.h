// A run world for meter tests: the engine with a fixed time step of 1 (frame n is at t = n),
// the document's unit handler, and the meters the test adds, unlinked and freed at the end.
#pragma once

#include <utility>
#include <vector>

#include "run/engine_binding.h"
#include "run/output.h"
#include "run/runworld.h"
#include "world/unithandler.h"

namespace metertest {

struct MeterWorld {
  MeterWorld() {
    world = new TRunWorld;
    world->Initialize();
    engine = new TEngine;
    engine->Initialize();
    engine->SetAccuracy(kPresetCustom);
    engine->fAutoTimeStep = engine->fAutoTolerance = 0;
    engine->fTimeStep = 1;
    TLink::LinkAdd(world, engine);
    units = NewUnitHandler();
    units->LoadUnitSystem(1);
    TLink::LinkAdd(world, units);
  }
  ~MeterWorld() {
    for (TOutput* m : meters) {
      TLink::LinkRemove(world, m);
      m->Free();
    }
    TLink::LinkRemove(world, units);
    units->Free();
    TLink::LinkRemove(world, engine);
    engine->Free();
    world->Free();
  }
  MeterWorld(const MeterWorld&) = delete;
  MeterWorld& operator=(const MeterWorld&) = delete;

  // A meter in the world with the given (label, formula) fields.
  TOutput* Add(const char* name, const std::vector<std::pair<const char*, const char*>>& fields) {
    TOutput* m = InitializeOrFree(NewOutput(), [](TOutput& o) { o.Initialize(); });
    m->SetName(PString(name));
    TLink::LinkAdd(world, m);
    meters.push_back(m);
    m->SetFieldCount(static_cast<int16_t>(fields.size()));
    for (size_t i = 0; i < fields.size(); ++i) {
      const auto n = static_cast<int16_t>(i + 1);
      m->SetFieldLabel(n, PString(fields[i].first));
      m->Field(n)->fSource->SetText(PString(fields[i].second));
    }
    return m;
  }
  // Computes the frames up to last; the failure's code, or 1.
  int16_t RunTo(int16_t last) {
    auto f = CatchFailure([&] { world->RunToFrame(last, nullptr); });
    return f ? f->code : 1;
  }

  TRunWorld* world = nullptr;
  TEngine* engine = nullptr;
  TUnitHandler* units = nullptr;
  std::vector<TOutput*> meters;
};

}  // namespace metertest
