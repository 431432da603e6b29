// A document world built in code, shared by the headless tests and the benchmarks: made as the
// program makes a new world (with the default world's engine object), filled through the
// builders of world_builder.h and freed with everything it holds.
#pragma once

#include "run/engine_binding.h"
#include "run/input.h"
#include "run/stopwhen.h"
#include "world/constraint.h"
#include "world/forcefields.h"
#include "world/gadget.h"
#include "world/group.h"
#include "world/shape_masses.h"
#include "world/slot.h"
#include "world/springs.h"
#include "world/table.h"
#include "worldview/uiworld.h"
#include "world_builder.h"

namespace world_builder {

// Registers the classes a document's world holds besides its links and bodies: tables,
// constraints, springs, slots, force fields, groups, gadgets, instruments, stop conditions.
inline void RegisterWorldPartClasses() {
  RegisterTableClasses();
  RegisterConstraintClasses();
  RegisterSpringClasses();
  RegisterSlotClass();
  RegisterEnvClasses();
  RegisterGroupClass();
  RegisterGadgetClasses();
  RegisterInstrumentClasses();
  RegisterStopWhen();
}

struct BuiltWorld {
  // Unless the world keeps it, without the default world's environment (gravity, collisions,
  // stop conditions), which the worlds built in code bring themselves.
  explicit BuiltWorld(bool environment = true) : world(NewUIWorld(nullptr)) {
    if (!environment) RemoveEnvironment(world);
    ground = world->GetZeroMass();  // the default world's
  }
  ~BuiltWorld() {
    world->FreeLinkedObjects();
    world->Free();
  }
  BuiltWorld(const BuiltWorld&) = delete;
  BuiltWorld& operator=(const BuiltWorld&) = delete;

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
  // A point at (x, y) of the world on the body (the ground when null).
  TPoint* Dot(int16_t id, TMass* body, Extended x, Extended y) {
    return world_builder::Dot(world, id, body ? body : static_cast<TMass*>(ground), x, y);
  }
  template <class T>
  T* Between(int16_t id, TPoint* p, TPoint* q) {
    return world_builder::Between<T>(world, id, p, q);
  }
  void Gravity(int16_t groupId, int16_t fieldId) { world_builder::Gravity(world, ground, groupId, fieldId); }
  // A fixed frame step and a locked integration step, so that frames fall at known times; the
  // tolerance of 1 mm puts the acceleration limit at 200 m/s^2 for a step of 0.01 s.
  void FixStep(Extended dt) {
    world->fEngine->SetAccuracy(kPresetCustom);
    world->fEngine->fAutoTolerance = 0;
    world->fEngine->fTolerance = 1e-3L;
    world->fEngine->FixTimeStep(dt);
  }

  TUIWorld* world = nullptr;
  TLink* ground = nullptr;
};

}  // namespace world_builder
