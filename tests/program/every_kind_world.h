// A program test's world with one object of every kind a user can select: two boxes, a circle,
// every constraint kind made with its tool, a point, an anchor and a centre-of-mass point, and
// two gadgets (an input driving the first box's x and a meter of its position). The linear
// constraints are dragged from the first box to the second, and the force from its point on
// the first box; the joints whose tool makes them with one click (the rotation limit, the
// rotational spring, the motor, the rotational damper, the torque, the pin and the slot) are
// clicked on the first box and join it to the ground under it, at the click. The view shows
// 100 pixels a metre with the world origin at its top-left corner.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "one_world_fixture.h"
#include "run/actionbutton.h"
#include "run/input.h"
#include "run/output.h"
#include "run/textbox.h"
#include "tests/world_objects.h"
#include "written_world.h"
#include "world/constraint_kinds.h"
#include "world/body_points.h"
#include "world/polygon.h"
#include "world/shape_masses.h"
#include "world/slot.h"
#include "world/springs.h"
#include "worldview/mainview.h"
#include "app/app_commands.h"

struct EveryKind {
  const char* name;
  TDrawLink* object;
};

struct EveryKindWorld : OneWorld {
  std::vector<EveryKind> kinds;
  TRectangle* a = nullptr;
  TRectangle* b = nullptr;

  plat::POINT At(int h, int v) { return s.ScreenPoint(world->fMainView, {h, v}); }
  void Drag(int h0, int v0, int h1, int v1) {
    s.Gesture({[=, this] { s.Press(At(h0, v0)); }, [=, this] { s.MoveTo(At((h0 + h1) / 2, (v0 + v1) / 2)); },
               [=, this] { s.MoveTo(At(h1, v1)); }, [=, this] { s.Release(At(h1, v1)); }});
    s.WaitForIdle();
  }
  // Undo gives back the world as it was before the command, Redo as the command left it;
  // then the command is undone again, so that the test goes on from the world as it was.
  void ExpectUndoAndRedo(const std::map<int32_t, std::vector<uint8_t>>& before,
                         const std::map<int32_t, std::vector<uint8_t>>& after) {
    Choose(cUndo);
    EXPECT_EQ(FirstObjectDifference(ObjectsWritten(world), before), "") << "Undo";
    Choose(cUndo);
    EXPECT_EQ(FirstObjectDifference(ObjectsWritten(world), after), "") << "Redo";
    Choose(cUndo);
  }
  void Click(int h, int v) {
    s.Click(At(h, v));
    s.WaitForIdle();
  }
  TRectangle* Box(Extended x, Extended y, int16_t id) {
    TRectangle* box = NewRectangle();
    box->SetID(id);
    TLink::LinkAdd(world, box);
    box->fShapeSize = {1, 1};
    box->CalcRadius();
    box->SetWorldPose(ExtTriple{x, y, 0});
    return box;
  }
  // The one object of class T that the last step made.
  template <class T>
  T* Made(const std::vector<TLink*>& before) {
    T* found = nullptr;
    for (TLink* o : world->LinksSnapshot())
      if (auto* t = dynamic_cast<T*>(o); t && std::find(before.begin(), before.end(), o) == before.end()) found = t;
    return found;
  }
  template <class T>
  void Tool(const char* name, int16_t tool, const std::function<void()>& gesture) {
    const std::vector<TLink*> before = world->LinksSnapshot();
    ASSERT_EQ(s.HandleCommand(world, tool), 0) << name;
    gesture();
    T* made = Made<T>(before);
    ASSERT_NE(made, nullptr) << name << " was not made by tool " << tool;
    kinds.push_back({name, made});
  }

  void SetUp() override {
    OneWorld::SetUp();
    ASSERT_NE(world->fMainView, nullptr);
    a = Box(1, -1.5L, 300);
    b = Box(3.5L, -1.5L, 301);
    s.WaitForIdle();
    Click(460, 290);  // the first press after activation starts nothing
    kinds.push_back({"rectangle", a});
    int v = 108;
    auto between = [&] { return [this, v] { Drag(100, v, 350, v); }; };
    auto onFirst = [&] { return [this, v] { Click(100, v); }; };
    Tool<TLRope>("rope", 2504, between()), v += 6;
    Tool<TLRope>("rod", 2509, between()), v += 6;
    Tool<TLSpring>("spring", 2506, between()), v += 6;
    Tool<TLPiston>("actuator", 2507, between()), v += 6;
    Tool<TLDamper>("damper", 2508, between()), v += 6;
    Tool<TRRope>("rotation limit", 2501, onFirst()), v += 6;
    Tool<TRSpring>("rotational spring", 2512, onFirst()), v += 6;
    Tool<TRPiston>("motor", 2513, onFirst()), v += 6;
    Tool<TRDamper>("rotational damper", 2514, onFirst()), v += 6;
    Tool<TTorque>("torque", 2517, onFirst()), v += 6;
    Tool<TPin>("pin", 2524, onFirst()), v += 6;
    Tool<TSlot>("slot", 2516, onFirst()), v += 6;
    Tool<TForce>("force", 2518, between()), v += 6;
    Tool<TAnchor>("anchor", 2505, [this] { Click(370, 190); });
    Tool<TPoint>("point", 2534, [this] { Click(80, 190); });
    Tool<TOval>("circle", 2500, [this] { Drag(30, 240, 70, 280); });
    TCOMPoint* com = NewCOMPoint();
    com->SetID(400);
    TLink::LinkAdd(world, com);
    com->AttachToMass(static_cast<TMass*>(world->GetZeroMass()));
    com->fShow = 1;  // shown, so that it can be selected
    kinds.push_back({"centre of mass", com});
    s.WaitForIdle();
    // The gadgets: a slider driving the first box's x, a meter of its position.
    world->DeselectAll();
    world->SetSelectedState(a, 1, 1);
    s.WaitForIdle();
    const std::vector<TLink*> before = world->LinksSnapshot();
    Place(5201, 0, 0);
    Place(5000, 0, 130);
    kinds.push_back({"input", Made<TInput>(before)});
    kinds.push_back({"meter", Made<TOutput>(before)});
    ASSERT_NE(kinds.back().object, nullptr);
    ASSERT_NE(kinds[kinds.size() - 2].object, nullptr);
    world->DeselectAll();
    s.WaitForIdle();
    gApplication->CommitLastCommand();
  }
};
