// A small world for the constraint, group and field tests: round bodies that write the
// engine's oval and body records, points on them that write the point record, a ground, and
// a world that knows its ground.
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"
#include "stream_fixture.h"
#include "world/forcefields.h"
#include "world/springs.h"
#include "world/world.h"

namespace fieldtest {

class TDisc : public TThing {
 public:
  SK_CLASS_CHAIN(440, 428, 427, 424, 423, 422, 421, 591, 590, 589, 257)
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  void GetWorldPose(ExtTriple* out, int16_t) override { *out = {fX, fY, 0}; }

  Extended fX = 0, fY = 0, fMass = 1, fCharge = 0;
};

class TGround : public TThing {
 public:
  SK_CLASS_CHAIN(564, 440, 428, 427, 424, 423, 422, 421, 591, 590, 589, 257)
};

class TDot : public TThing {
 public:
  SK_CLASS_CHAIN(441, 428, 427, 424, 423, 422, 421, 591, 590, 589, 257)
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  void GetWorldPose(ExtTriple* out, int16_t) override;

  TLink* fBody = nullptr;
  Extended fDX = 0, fDY = 0;
};

class TTestWorld : public TWorld {
 public:
  TLink* GetZeroMass() override { return fGround; }
  TLink* fGround = nullptr;
};

// A world with its ground (id 0); objects are given their id and linked to it.
struct Scene {
  Scene();
  ~Scene();
  TDisc* Disc(int16_t id, Extended x, Extended y, Extended charge = 0);
  TDot* Dot(int16_t id, TLink* body, Extended dx = 0, Extended dy = 0);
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
  // Links the points to the constraint in order.
  static void Attach(TConstraint* c, std::initializer_list<TLink*> points);
  // Every object but the ground, in the order linked.
  std::vector<TStreamObject*> Objects() const;
  std::vector<TStreamObject*> Without(const std::vector<TLink*>& skip) const;

  TTestWorld* world;
  TGround* ground;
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
