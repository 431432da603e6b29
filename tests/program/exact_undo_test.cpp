// Undo and Redo of Cut, Clear and Paste give back every object of the world exactly, in a
// world whose bodies carry the points of every kind of constraint.
#include <gtest/gtest.h>

#include <string>

#include "app/application.h"
#include "every_kind_world.h"
#include "tests/session/program_session.h"
#include "written_world.h"

namespace {

// Every id whose records differ between the two images, with the first difference of each.
std::string AllDifferences(const std::map<int32_t, std::vector<uint8_t>>& a,
                           const std::map<int32_t, std::vector<uint8_t>>& b) {
  std::string out;
  for (const auto& [id, bytes] : a) {
    auto other = b.find(id);
    if (other == b.end())
      out += "object " + std::to_string(id) + " is not in the second\n";
    else if (other->second != bytes)
      out += "object " + std::to_string(id) + ": " + FirstDifference(bytes, other->second) + "\n";
  }
  for (const auto& [id, bytes] : b)
    if (!a.count(id)) out += "object " + std::to_string(id) + " is not in the first\n";
  return out;
}

struct ExactUndo : EveryKindWorld {
  void SelectOnly(TDrawLink* o) {
    world->DeselectAll();
    world->SetSelectedState(o, 1, 1);
    s.WaitForIdle();
  }
};

TEST_F(ExactUndo, CutAndClearOfABodyWithConstraintPointsUndoAndRedoExactly) {
  for (int16_t command : {int16_t(103), int16_t(106)}) {
    SCOPED_TRACE("command " + std::to_string(command));
    SelectOnly(a);
    const auto before = ObjectsWritten(world);
    { Extended e,c,sp,l,sm; world->GetRunScales(&e,&c,&sp,&l,&sm); fprintf(stderr,"DBGS %Lg %Lg %Lg %Lg %Lg %d %d\n",e,c,sp,l,sm,world->fMasses->fCount, world->fBodiesById->fCount);
  for (int32_t i = 1; i <= world->fBodiesById->fCount; ++i) { auto* m = dynamic_cast<TMass*>(static_cast<TLink*>(ListAt(i, world->fBodiesById))); ExtVector f{0,0}, g{0,0}; m->GetWorldBounds(&f,&g); fprintf(stderr, "DBGB %d %Lg %Lg %Lg %Lg\n", m->fID, f.x,f.y,g.x,g.y);} 
  for (int32_t i = 1; i <= world->fPointsById->fCount; ++i) { auto* m = dynamic_cast<TPoint*>(static_cast<TLink*>(ListAt(i, world->fPointsById))); if (!m) continue; ExtVector v = m->GetWorldPosition(); if (v.x < -0.6 || v.y < -2.6 || v.x > 3.9 || v.y > 0.4) fprintf(stderr, "DBGP %d %Lg %Lg\n", m->fID, v.x, v.y);} }
    { TLink* o = world->FindByID(37); auto* pt = dynamic_cast<TPoint*>(o); fprintf(stderr, "DBG %s mass %d attached %zu\n", typeid(*o).name(), pt && pt->fMass ? pt->fMass->fID : -9, pt ? pt->fAttached.size() : 0);
      for (TLink* x : pt->fAttached) fprintf(stderr, "DBG  att %s %d\n", typeid(*x).name(), x->fID);
      const auto& v = before.at(37); for (auto c : v) fprintf(stderr, "%d ", c); fprintf(stderr, "\n"); }
    Choose(command);
    const auto after = ObjectsWritten(world);
    Choose(101);  // Undo
    { Extended e,c,sp,l,sm; world->GetRunScales(&e,&c,&sp,&l,&sm); fprintf(stderr,"DBGS %Lg %Lg %Lg %Lg %Lg %d %d\n",e,c,sp,l,sm,world->fMasses->fCount, world->fBodiesById->fCount);
  for (int32_t i = 1; i <= world->fBodiesById->fCount; ++i) { auto* m = dynamic_cast<TMass*>(static_cast<TLink*>(ListAt(i, world->fBodiesById))); ExtVector f{0,0}, g{0,0}; m->GetWorldBounds(&f,&g); fprintf(stderr, "DBGB %d %Lg %Lg %Lg %Lg\n", m->fID, f.x,f.y,g.x,g.y);} 
  for (int32_t i = 1; i <= world->fPointsById->fCount; ++i) { auto* m = dynamic_cast<TPoint*>(static_cast<TLink*>(ListAt(i, world->fPointsById))); if (!m) continue; ExtVector v = m->GetWorldPosition(); if (v.x < -0.6 || v.y < -2.6 || v.x > 3.9 || v.y > 0.4) fprintf(stderr, "DBGP %d %Lg %Lg\n", m->fID, v.x, v.y);} }
    { const auto v = ObjectsWritten(world).at(37); for (auto c : v) fprintf(stderr, "%d ", c); fprintf(stderr, "\n"); 
      const auto w = after.at(37); for (auto c : w) fprintf(stderr, "%d ", c); fprintf(stderr, "\n"); }
    EXPECT_EQ(AllDifferences(ObjectsWritten(world), before), "") << "Undo";
    Choose(101);  // Redo
    EXPECT_EQ(AllDifferences(ObjectsWritten(world), after), "") << "Redo";
    Choose(101);  // Undo again: the walk goes on from the world as it was
    EXPECT_EQ(AllDifferences(ObjectsWritten(world), before), "") << "Undo after Redo";
    gApplication->CommitLastCommand();
  }
}

}  // namespace
