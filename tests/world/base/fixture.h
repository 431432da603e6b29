// The world classes registered once per test program, and small helpers.
#pragma once

#include <string>

#include "toolbox/failure.h"
#include "toolbox/worldstream.h"
#include "world/drawworld.h"
#include "world/table.h"
#include "world/unithandler.h"

namespace worldtest {

constexpr int16_t kNone = 1;

template <class F>
int16_t CodeOf(F&& f) {
  auto r = CatchFailure(std::forward<F>(f));
  return r ? r->code : kNone;
}

void SetUpClasses();

// A body for the drawing-order tests: a thing of the body class that keeps its in-front link.
class TTestBody : public TThing {
 public:
  SK_CLASS(440, TThing)
  void SetInFront(TDrawLink* object, int16_t redraw) override {
    fInFront = object;
    TThing::SetInFront(object, redraw);
  }
  TDrawLink* GetInFront() override { return fInFront; }
  ExtVector GetOriginScreen() override { return fScreen; }
  void LocalToWorld(ExtTriple* v, int16_t withAngle) override {
    v->x += fPose.x;
    v->y += fPose.y;
    if (withAngle) v->third += fPose.third;
  }
  TDrawLink* fInFront = nullptr;
  ExtVector fScreen{0, 0};
  ExtTriple fPose{0, 0, 0};
};

TTestBody* NewTestBody(const char* name);
TThing* NewThing(const char* name);

std::string WriteWorldBytes(TWorld* world, int16_t kind, int16_t document);
int16_t ReadWorldBytes(const std::string& bytes, int16_t kind, TWorld* world);

}  // namespace worldtest
