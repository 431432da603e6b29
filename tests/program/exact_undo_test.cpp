// Undo and Redo of Cut and Clear give back every object of the world exactly, in a world whose
// first body carries the points of every kind of constraint, a slot's reference and the body an
// input drives: the points left loose come back loose, a slot gets its reference body back, a
// joint that is highlighted does not pull its other points while the snapshot is read, and the
// body whose x is a formula holds the x it held, so the engine's record (its automatic step
// follows the bodies' held places) is the same too.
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
  // The first box, found again: Undo gives back a new object with its id.
  TMass* FirstBox() { return dynamic_cast<TMass*>(world->FindByID(300)); }
  // The number the first box's x holds; its formula text is what its records carry.
  Extended HeldX() {
    TMass* box = FirstBox();
    EXPECT_NE(box, nullptr);
    EXPECT_TRUE(box && box->fX->IsFormula()) << "the input drives the first box's x";
    return box ? box->fX->fValue : -1;
  }
};

TEST_F(ExactUndo, CutAndClearOfABodyWithConstraintPointsUndoAndRedoExactly) {
  // The x the box was drawn at, kept when the input made it a formula: no frame evaluated it.
  ASSERT_EQ(HeldX(), 1);
  for (int16_t command : {int16_t(103), int16_t(106)}) {
    SCOPED_TRACE("command " + std::to_string(command));
    world->DeselectAll();
    world->SetSelectedState(FirstBox(), 1, 1);  // highlights the joints on its points
    s.WaitForIdle();
    const auto before = ObjectsWritten(world);
    Choose(command);
    ASSERT_EQ(FirstBox(), nullptr);
    const auto after = ObjectsWritten(world);
    Choose(101);  // Undo
    EXPECT_EQ(HeldX(), 1) << "Undo";
    EXPECT_EQ(AllDifferences(ObjectsWritten(world), before), "") << "Undo";
    Choose(101);  // Redo
    EXPECT_EQ(AllDifferences(ObjectsWritten(world), after), "") << "Redo";
    Choose(101);  // Undo once more
    EXPECT_EQ(HeldX(), 1) << "Undo after Redo";
    EXPECT_EQ(AllDifferences(ObjectsWritten(world), before), "") << "Undo after Redo";
    gApplication->CommitLastCommand();
  }
}

// A mass or moment that an input drives holds the number it had when Define made it a
// formula; Cut and Undo give it that number back, not the one a new body starts with.
TEST_F(ExactUndo, CutOfABodyWhoseMassAndMomentInputsDriveGivesBothHeldNumbersBack) {
  for (int16_t define : {int16_t(5211), int16_t(5212)}) {
    world->DeselectAll();
    world->SetSelectedState(b, 1, 1);
    s.WaitForIdle();
    Choose(define);
    gApplication->CommitLastCommand();
  }
  ASSERT_TRUE(b->GetMassValue()->IsFormula() && b->GetMomentValue()->IsFormula());
  const Extended mass = b->GetMassValue()->fValue, moment = b->GetMomentValue()->fValue;
  world->DeselectAll();
  world->SetSelectedState(b, 1, 1);
  s.WaitForIdle();
  Choose(103);  // Cut
  Choose(101);  // Undo
  auto* back = dynamic_cast<TMass*>(world->FindByID(301));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetMassValue()->fValue, mass);
  EXPECT_EQ(back->GetMomentValue()->fValue, moment);
}

}  // namespace
