// Worlds of bodies, constraints, springs, dampers and fields built in code and run headless;
// the values read back from the recorded frames against their closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "headless_fixture.h"
#include "world/constraint_kinds.h"
#include "world/forcefields.h"
#include "world/group.h"
#include "world/shapes.h"
#include "world/springs.h"

namespace headless {
namespace {

constexpr double kG = 9.81;

struct Physics : HeadlessWorld {
  Physics() {
    // Fourth order Runge-Kutta with a locked step: exact for constant accelerations.
    FixStep(0.01L);
    world->fEngine->fMethod = 2;
  }
  TOval* Disc(int16_t id, Extended x, Extended y, Extended radius = 0.1L) {
    TOval* d = Add(NewOval(), id);
    d->SetDefaultSize(radius);
    d->SetWorldPose(ExtTriple{x, y, 0});
    return d;
  }
  TRectangle* Box(int16_t id, Extended x, Extended y, Extended w, Extended h) {
    TRectangle* r = Add(NewRectangle(), id);
    r->fShapeSize = {w, h};
    r->CalcRadius();
    r->SetWorldPose(ExtTriple{x, y, 0});
    return r;
  }
  // A point at (x, y) of the world on the body (the ground when null).
  TPoint* Dot(int16_t id, TMass* body, Extended x, Extended y) {
    TPoint* p = Add(NewPoint(), id);
    p->SetWorldPose(ExtTriple{x, y, 0});
    p->AttachToMass(body ? body : static_cast<TMass*>(ground));
    return p;
  }
  template <class T>
  T* Between(int16_t id, TPoint* p, TPoint* q) {
    T* k = NewConstraintOf<T>();
    k->SetID(id);
    if (k->fTextStyle.size == 0) k->fTextStyle.size = 10;
    TLink::LinkAdd(world, k);
    Activate(k);
    p->AddAttached(k);
    if (q) q->AddAttached(k);
    return k;
  }
  // A constraint the program makes is inactive until its tool or the user switches it on.
  static void Activate(TConstraint* c) { c->SetBooleanProperty(MakeFourCharCode("A Al"), 1); }
  void Gravity(int16_t groupId, int16_t fieldId) {
    TGravGroup* group = NewGroupOf<TGravGroup>();
    group->SetID(groupId);
    TLink::LinkAdd(world, group);
    group->SetMode(0, 0);
    group->SetReference(ground);
    TGravCnstr* g = NewConstraintOf<TGravCnstr>();
    g->SetID(fieldId);
    TLink::LinkAdd(world, g);
    Activate(g);
    g->SetGroup(group);
    g->SetKindAndValue(1, 9.81L);
  }
  ExtTriple PoseAt(TMass* body, int16_t frame) {
    world->GoToFrame(frame, 0);
    ExtTriple pose;
    body->GetWorldPose(&pose, 1);
    return pose;
  }
  static double Distance(const ExtTriple& a, const ExtTriple& b) {
    return std::hypot(double(a.x - b.x), double(a.y - b.y));
  }
};

TEST_F(Physics, ABoxFallsUnderTheGravityField) {
  TRectangle* box = Box(5, 0, 10, 1, 1);
  Gravity(20, 21);
  world->RunToFrame(100, nullptr);
  for (int16_t k : {0, 1, 50, 100}) {
    double t = 0.01 * k;
    ExtTriple pose = PoseAt(box, k);
    EXPECT_NEAR(double(pose.x), 0, 1e-12) << k;
    EXPECT_NEAR(double(pose.y), 10 - 0.5 * kG * t * t, 1e-9) << k;
    EXPECT_NEAR(double(box->fVY->fValue), -kG * t, 1e-9) << k;
  }
}

}  // namespace
}  // namespace headless
