// Building worlds in code: points on bodies, constraints between points and the gravity field,
// as the tools would make them. Shared by the headless tests and the benchmarks.
#pragma once

#include <string>

#include "run/stopwhen.h"
#include "world/constraint_kinds.h"
#include "world/forcefields.h"
#include "world/group.h"
#include "world/body_points.h"
#include "world/world.h"

namespace world_builder {

// A point at (x, y) of the world on the body.
inline TPoint* Dot(TWorld* world, int16_t id, TMass* body, Extended x, Extended y) {
  TPoint* p = NewPoint();
  p->SetID(id);
  TLink::LinkAdd(world, p);
  p->AttachToMass(body);
  p->SetWorldPose(ExtTriple{x, y, 0});  // through the body's frame
  return p;
}

// A constraint the program makes is inactive until its tool or the user switches it on.
inline void Activate(TConstraint* c) { c->SetBooleanProperty(MakeFourCharCode("A Al"), 1); }

template <class T>
T* Between(TWorld* world, int16_t id, TPoint* p, TPoint* q) {
  T* k = NewConstraintOf<T>();
  k->SetID(id);
  if (k->fTextStyle.size == 0) k->fTextStyle.size = 10;
  TLink::LinkAdd(world, k);
  Activate(k);
  p->AddAttached(k);
  if (q) q->AddAttached(k);
  return k;
}

// Gravity of g (9.81 m/s^2 unless given) on every body, through a group that pairs each with
// the ground. A world that holds a gravity field with its group already (every new world
// does) has that one set to g; the ids are then not used.
inline void Gravity(TWorld* world, TLink* ground, int16_t groupId, int16_t fieldId, Extended g = 9.81L) {
  for (int32_t i = 1; i <= world->CountLinks(); ++i)
    if (auto* existing = dynamic_cast<TGravCnstr*>(world->LinkedAt(i)); existing && existing->fGroup) {
      existing->SetKindAndValue(1, g);
      return;
    }
  TGravGroup* group = NewGroupOf<TGravGroup>();
  group->SetID(groupId);
  TLink::LinkAdd(world, group);
  group->SetMode(0, 0);
  group->SetReference(ground);
  TGravCnstr* field = NewConstraintOf<TGravCnstr>();
  field->SetID(fieldId);
  TLink::LinkAdd(world, field);
  Activate(field);
  field->SetGroup(group);
  field->SetKindAndValue(1, g);
}

// The default world's environment taken out of a new world (its force fields with their groups,
// the collision group and the stop conditions), for worlds built in code from nothing.
inline void RemoveEnvironment(TWorld* world) {
  constexpr int16_t kForceFieldClass = 357, kGroupClass = 355, kStopConditionsClass = 487;
  for (TLink* o : world->LinksSnapshot())
    if (o->IsMember(kForceFieldClass) || o->IsMember(kGroupClass) || o->IsMember(kStopConditionsClass)) o->UnlinkAll();
}

// A stop condition that stops the run when the formula comes true: one more condition of the
// world's stop conditions, or (in a world without them) of new ones with the id.
inline TStopWhen* StopWhen(TWorld* world, int16_t id, const std::string& formula) {
  TStopWhen* stop = nullptr;
  for (int32_t i = 1; !stop && i <= world->CountLinks(); ++i) stop = dynamic_cast<TStopWhen*>(world->LinkedAt(i));
  if (!stop) {
    stop = NewStopWhen();
    stop->SetID(id);
    TLink::LinkAdd(world, stop);
  }
  stop->SetSpecialProperty(MakeFourCharCode("  Ns"));
  const char index = char('0' + stop->fConditions->fCount - 1);
  const char value[5] = {'e', index, ' ', ' ', 0}, action[5] = {'m', index, ' ', ' ', 0};
  TEquation condition;
  condition.Initialize();
  condition.SetText(PString(formula.c_str()));
  stop->SetValueProperty(MakeFourCharCode(value), &condition);
  stop->SetPopupProperty(MakeFourCharCode(action), kStopAction);
  return stop;
}

// The world's gravity switched off (a world built at rest).
inline void NoGravity(TWorld* world) {
  for (int32_t i = 1; i <= world->CountLinks(); ++i)
    if (auto* field = dynamic_cast<TGravCnstr*>(world->LinkedAt(i))) field->SetKind(0);
}

}  // namespace world_builder
