// The fixture of the tests that draw and edit a world with the mouse in a real world window,
// through the session driver. Twenty pixels make a metre, with the world origin at the view's
// top-left corner, so a view point (h, v) is the world point (h / 20, -v / 20).
#pragma once

#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <string>
#include <vector>

#include "app/application.h"
#include "headless_fixture.h"
#include "tests/session/session_driver.h"
#include "tests/world_objects.h"
#include "toolbox/failure.h"
#include "world/forcefields.h"
#include "world/refframe.h"
#include "world/shape_masses.h"
#include "world/zeromass.h"
#include "worldview/mainview.h"
#include "app/app_commands.h"

namespace headless {

constexpr Extended kPixelsPerMetre = 20;

struct Drawing : ::testing::Test {
  Drawing() : saved(Services()) {
    InitOffScreenModule();
    InitMainWorldViewModule();
    ApplyApplicationGridLimits();
    Services().runMessageDialog = [](int16_t, const PString&) { return 1; };
    // The world after the application, so that its queued tool reset is in the application's queue.
    world = NewUIWorld(nullptr);
    ground = world->GetZeroMass();  // the default world's
    world->fRefFrame->fScale->SetValue(kPixelsPerMetre);
    world->fRefFrame->SetOriginFromPoint(MakeSKPoint(0, 0));
    window = session.NewDocumentWindow([&](TDocumentWindow* w) { SetUpWorldWindow(world, w); }, "World",
                                       {10, 10, 450, 350});
    view = world->fMainView;
    session.WaitForIdle();
  }
  ~Drawing() override {
    session.App()->CommitLastCommand();  // it changed this world, which goes first
    world->FreeLinkedObjects();
    world->Free();
    Services() = saved;
  }

  // Chooses the tool as its command does; answers the failure code (0 when none).
  int16_t Choose(int16_t tool) { return session.HandleCommand(world, tool); }
  plat::POINT At(int h, int v) { return session.ScreenPoint(view, {h, v}); }
  void Gesture(const std::vector<std::function<void()>>& steps) { session.Gesture(steps); }
  void Drag(int h0, int v0, int h1, int v1, int32_t holdTicks = 0, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    std::vector<std::function<void()>> steps{[=, this] { session.Press(At(h0, v0), mods); }};
    if (holdTicks) steps.push_back([=, this] { session.AdvanceTicks(holdTicks); });
    steps.push_back([=, this] { session.MoveTo(At((h0 + h1) / 2, (v0 + v1) / 2)); });
    steps.push_back([=, this] { session.MoveTo(At(h1, v1)); });
    steps.push_back([=, this] { session.Release(At(h1, v1)); });
    Gesture(steps);
  }
  void Click(int h, int v, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    session.Click(At(h, v), mods);
    session.WaitForIdle();
  }
  void Undo() {
    session.ChooseCommand(cUndo);
    session.WaitForIdle();
  }
  // The world's objects of the class, less the force fields every new world holds (they are
  // constraints of the world, never drawn).
  template <class T>
  std::vector<T*> All() {
    std::vector<T*> found;
    for (T* o : ObjectsOf<T>(world))
      if (!dynamic_cast<TEnvCnstr*>(static_cast<TLink*>(o))) found.push_back(o);
    return found;
  }
  TRectangle* Box(Extended x, Extended y, Extended w, Extended h, int16_t id) {
    TRectangle* box = NewRectangle();
    box->SetID(id);
    TLink::LinkAdd(world, box);
    box->fShapeSize = {w, h};
    box->CalcRadius();
    box->SetWorldPose(ExtTriple{x, y, 0});
    return box;
  }
  static ExtTriple Pose(TThing* t) {
    ExtTriple p{0, 0, 0};
    t->GetWorldPose(&p, 1);
    return p;
  }
  void Shot(const std::string& name = {}) {
    view->InvalAllWhole();
    session.WaitForIdle();
    session.WriteArtifact(session.Grab(window->PlatformWindow()), name);
  }
  // A press on empty space first: the one right after activation starts nothing.
  void Settle() { Click(400, 280); }

  ToolboxServices saved;
  session::Session session;
  TUIWorld* world = nullptr;
  TLink* ground = nullptr;
  TDocumentWindow* window = nullptr;
  TMainWorldView* view = nullptr;
};

}  // namespace headless
