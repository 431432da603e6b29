// What a new world holds, and how a world that lacks part of it gets it: the program's own new
// world has gravity on every body, the air, electric and custom forces off, every pair of bodies
// colliding and stop conditions with none yet; a world without them (a document written before)
// still offers their commands, and choosing one adds the part from the default world and opens
// its dialog as one change that Undo takes back.
#include <gtest/gtest.h>

#include <string>

#include "app/application.h"
#include "one_world_fixture.h"
#include "platform/dialog.h"
#include "run/stopwhen.h"
#include "tests/world_objects.h"
#include "tests/worldview/world_builder.h"
#include "world/forcefields.h"
#include "world/group.h"
#include "world/shape_masses.h"
#include "worldview/world_parts.h"
#include "app/app_commands.h"

namespace {


struct WorldParts : OneWorld {
  bool Enabled(int16_t command) {
    gApplication->SetupTheMenus();
    const plat::UINT state = s.MenuState(int16_t(command | kTwinBit));
    return state != plat::UINT(-1) && !(state & (plat::MF_GRAYED | plat::MF_DISABLED));
  }
  template <class T>
  T* Only() {
    std::vector<T*> found = ObjectsOf<T>(world);
    EXPECT_EQ(found.size(), 1u) << typeid(T).name();
    return found.empty() ? nullptr : found[0];
  }
  TRectangle* Body(int16_t id, Extended x) {
    TRectangle* r = NewRectangle();
    r->SetID(id);
    TLink::LinkAdd(world, r);
    r->fShapeSize = {0.5L, 0.5L};
    r->CalcRadius();
    r->SetWorldPose(ExtTriple{x, -1, 0});
    return r;
  }
  void SelectBoth(TDrawLink* a, TDrawLink* b) {
    world->DeselectAll();
    world->SetSelectedState(a, 1, 1);
    world->SetSelectedState(b, 1, 1);
    s.WaitForIdle();
  }
};

TEST_F(WorldParts, ANewWorldIsALaboratory) {
  TLink* ground = world->GetZeroMass();
  TGravCnstr* gravity = Only<TGravCnstr>();
  ASSERT_NE(gravity, nullptr);
  EXPECT_EQ(gravity->fFieldKind, 1);
  EXPECT_NEAR(double(gravity->fStrength), 9.81, 1e-6);
  auto* group = dynamic_cast<TGravGroup*>(gravity->fGroup);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Code(), 3);
  EXPECT_EQ(group->fReference, ground);
  EXPECT_EQ(gravity->fRefBody, ground);
  // The other fields are off, each with a group of its kind.
  ASSERT_NE(Only<TAirCnstr>(), nullptr);
  EXPECT_EQ(Only<TAirCnstr>()->IsInEffect(), 0);
  EXPECT_NE(dynamic_cast<TAirGroup*>(Only<TAirCnstr>()->fGroup), nullptr);
  ASSERT_NE(Only<TElectCnstr>(), nullptr);
  EXPECT_EQ(Only<TElectCnstr>()->IsInEffect(), 0);
  EXPECT_NE(dynamic_cast<TElectGroup*>(Only<TElectCnstr>()->fGroup), nullptr);
  ASSERT_NE(Only<TCustomCnstr>(), nullptr);
  EXPECT_EQ(Only<TCustomCnstr>()->IsInEffect(), 0);
  EXPECT_NE(dynamic_cast<TCustomGroup*>(Only<TCustomCnstr>()->fGroup), nullptr);
  // Every pair collides, later bodies included; the group knows its world.
  TCollisionGroup* hits = Only<TCollisionGroup>();
  ASSERT_NE(hits, nullptr);
  EXPECT_EQ(hits->Code(), 5);
  EXPECT_EQ(hits->fWorld, world);
  TRectangle* a = Body(40, 0);
  TRectangle* b = Body(41, 2);
  EXPECT_EQ(hits->IncludesPair(a, b), 1);
  TStopWhen* stop = world->StopConditions();
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->fConditions->fCount, 0);
  // The commands of every part are offered; Collide and Do Not Collide with two bodies selected.
  for (int16_t command : {10420, 10421, 10422, 10423, 1056}) EXPECT_TRUE(Enabled(command)) << command;
  world->DeselectAll();
  world->SetSelectedState(a, 1, 1);
  s.WaitForIdle();
  EXPECT_FALSE(Enabled(cCollisionExclude));
  SelectBoth(a, b);
  EXPECT_TRUE(Enabled(cCollisionInclude));
  EXPECT_TRUE(Enabled(cCollisionExclude));
  Choose(cCollisionExclude | kTwinBit);
  EXPECT_EQ(hits->IncludesPair(a, b), 0) << "Do Not Collide";
  Choose(cCollisionInclude | kTwinBit);
  EXPECT_EQ(hits->IncludesPair(a, b), 1) << "Collide";
}

// A world written before new worlds held their environment: each part's command is offered, and
// choosing it adds the part from the default world and opens its dialog; OK keeps what was
// typed, Undo takes the part away again, Redo brings it back; Cancel adds nothing.
TEST_F(WorldParts, AWorldWithoutItsEnvironmentGetsEachPartFromItsCommand) {
  world_builder::RemoveEnvironment(world);
  s.WaitForIdle();
  gApplication->CommitLastCommand();
  struct Case {
    int16_t command;
    int16_t classId;
  };
  for (Case c : {Case{10420, 358}, Case{10421, 359}, Case{10422, 361}, Case{10423, 360}, Case{1056, 487}}) {
    SCOPED_TRACE(c.command);
    ASSERT_EQ(FindWorldPart(world, c.classId), nullptr);
    ASSERT_TRUE(Enabled(c.command));
    // Cancel: nothing is added.
    plat::ClearDialogAnswers();
    std::string title;
    plat::QueueDialogAnswer({plat::Look([&](plat::HWND d) {
                               char text[128] = {};
                               plat::GetWindowText(d, text, sizeof text);
                               title = text;
                             }),
                             plat::PressButton(2)});
    Choose(int16_t(c.command | kTwinBit));
    EXPECT_EQ(plat::UnansweredDialogs(), 0);
    EXPECT_FALSE(title.empty()) << "its dialog opened";
    EXPECT_EQ(FindWorldPart(world, c.classId), nullptr) << "Cancel adds nothing";
    // OK: the part stays, with its group for a force field.
    plat::QueueDialogAnswer({plat::PressButton(1)});
    Choose(int16_t(c.command | kTwinBit));
    EXPECT_EQ(plat::UnansweredDialogs(), 0);
    TLink* part = FindWorldPart(world, c.classId);
    ASSERT_NE(part, nullptr);
    if (auto* field = dynamic_cast<TEnvCnstr*>(part)) {
      EXPECT_NE(field->fGroup, nullptr);
    }
    Choose(cUndo);
    EXPECT_EQ(FindWorldPart(world, c.classId), nullptr) << "Undo";
    Choose(cUndo);
    EXPECT_NE(FindWorldPart(world, c.classId), nullptr) << "Redo";
    gApplication->CommitLastCommand();
    plat::ClearDialogAnswers();
  }
  EXPECT_EQ(Only<TGravCnstr>()->fFieldKind, 1) << "the default world's gravity";
  EXPECT_EQ(dynamic_cast<TGroup*>(Only<TGravCnstr>()->fGroup)->fReference, world->GetZeroMass());
}

TEST_F(WorldParts, CollideInAWorldWithoutACollisionGroupAddsItWithThePair) {
  world_builder::RemoveEnvironment(world);
  TRectangle* a = Body(40, 0);
  TRectangle* b = Body(41, 2);
  TRectangle* c = Body(42, 4);
  s.WaitForIdle();
  gApplication->CommitLastCommand();
  world->DeselectAll();
  world->SetSelectedState(a, 1, 1);
  s.WaitForIdle();
  EXPECT_FALSE(Enabled(cCollisionExclude)) << "one body";
  SelectBoth(a, b);
  ASSERT_TRUE(Enabled(cCollisionExclude));
  Choose(cCollisionExclude | kTwinBit);
  auto* hits = dynamic_cast<TCollisionGroup*>(FindWorldPart(world, 367));
  ASSERT_NE(hits, nullptr);
  EXPECT_EQ(hits->fWorld, world);
  EXPECT_EQ(hits->IncludesPair(a, b), 0);
  EXPECT_EQ(hits->IncludesPair(a, c), 1);
  Choose(cUndo);
  EXPECT_EQ(FindWorldPart(world, 367), nullptr);
}

}  // namespace
