// A small world for the constraint, group and field tests: round bodies and points of the
// world model, the ground, a world that knows its ground, and the resource library compiled
// from the project's sources (record types, materials, vector names, the field samples).
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"
#include "stream_fixture.h"
#include "world/bodies.h"
#include "world/forcefields.h"
#include "world/body_points.h"
#include "world/shape_masses.h"
#include "world/springs.h"
#include "world/world.h"
#include "world/zeromass.h"

namespace fieldtest {

class TTestWorld : public TWorld {
 public:
  TLink* GetZeroMass() override { return fGround; }
  TLink* fGround = nullptr;
};

// A world with its ground (id 0); objects are given their id and linked to it.
struct Scene {
  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  TOval* Disc(int16_t id, Extended x, Extended y, Extended charge = 0);
  TPoint* Dot(int16_t id, TMass* body, Extended dx = 0, Extended dy = 0);
  template <class T>
  T* Add(int16_t id) {
    T* object = NewConstraintOf<T>();
    object->SetID(id);
    if (object->fTextStyle.size == 0) object->fTextStyle.size = 10;  // as the program's default
    TLink::LinkAdd(world, object);
    return object;
  }
  template <class T>
  T* Group(int16_t id) {
    T* group = NewGroupOf<T>();
    group->SetID(id);
    TLink::LinkAdd(world, group);
    return group;
  }
  // The points attach themselves to the constraint, in order.
  static void Attach(TConstraint* c, std::initializer_list<TPoint*> points);
  // Every object but the ground, in the order linked.
  std::vector<TStreamObject*> Objects() const { return Without({}); }
  std::vector<TStreamObject*> Without(const std::vector<TLink*>& skip) const;

  HINSTANCE__* library = nullptr;
  TTestWorld* world;
  TZeroMass* ground;
};

// The engine's answer for reading the stream into a new world.
int32_t EngineRead(const std::string& bytes);

// An element as (kind, sense, component, text), the text the formula or the number.
struct Term {
  int kind, sense, component;
  std::string text;
  bool operator==(const Term&) const = default;
};
std::vector<Term> TermsOf(TConstraint* c);
std::string TextOf(const TEquation& e);
std::string Str(const PString& s);

}  // namespace fieldtest
