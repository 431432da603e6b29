// Building worlds in code: points on bodies, constraints between points and the gravity field,
// as the tools would make them. Shared by the headless tests and the benchmarks.
#pragma once

#include <string>

#include "run/stopwhen.h"
#include "world/constraint_kinds.h"
#include "world/forcefields.h"
#include "world/group.h"
#include "world/point.h"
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
// the ground.
inline void Gravity(TWorld* world, TLink* ground, int16_t groupId, int16_t fieldId, Extended g = 9.81L) {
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

// A stop condition that stops the run when the formula comes true.
inline TStopWhen* StopWhen(TWorld* world, int16_t id, const std::string& formula) {
  TStopWhen* stop = NewStopWhen();
  stop->SetID(id);
  TLink::LinkAdd(world, stop);
  stop->SetSpecialProperty(MakeFourCharCode("  Ns"));
  TEquation condition;
  condition.Initialize();
  condition.SetText(PString(formula.c_str()));
  stop->SetValueProperty(MakeFourCharCode("e0  "), &condition);
  stop->SetPopupProperty(MakeFourCharCode("m0  "), kStopAction);
  return stop;
}

}  // namespace world_builder
