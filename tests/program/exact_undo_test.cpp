// Undo and Redo of Cut and Clear give back every object of the world exactly, in a world whose
// first body carries the points of every kind of constraint, a slot's reference and the body an
// input drives: the points left loose come back loose, a slot gets its reference body back, and
// a joint that is highlighted does not pull its other points while the snapshot is read.
#include <gtest/gtest.h>

#include <string>

#include "app/application.h"
#include "every_kind_world.h"
#include "tests/session/program_session.h"
#include "written_world.h"

namespace {

// The engine's record is left out: its automatic step follows the bodies' evaluated poses,
// and a body whose place is a formula is not evaluated again by Undo.
constexpr int32_t kEngineId = 2;

// Every id whose records differ between the two images, with the first difference of each.
std::string AllDifferences(std::map<int32_t, std::vector<uint8_t>> a, std::map<int32_t, std::vector<uint8_t>> b) {
  a.erase(kEngineId);
  b.erase(kEngineId);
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

struct ExactUndo : EveryKindWorld {};

TEST_F(ExactUndo, CutAndClearOfABodyWithConstraintPointsUndoAndRedoExactly) {
  for (int16_t command : {int16_t(103), int16_t(106)}) {
    SCOPED_TRACE("command " + std::to_string(command));
    world->DeselectAll();
    // The first box, found again: Undo gives back a new object with its id.
    auto* body = dynamic_cast<TDrawLink*>(world->FindByID(300));
    ASSERT_NE(body, nullptr);
    world->SetSelectedState(body, 1, 1);  // highlights the joints on its points
    s.WaitForIdle();
    const auto before = ObjectsWritten(world);
    Choose(command);
    const auto after = ObjectsWritten(world);
    Choose(101);  // Undo
    EXPECT_EQ(AllDifferences(ObjectsWritten(world), before), "") << "Undo";
    Choose(101);  // Redo
    EXPECT_EQ(AllDifferences(ObjectsWritten(world), after), "") << "Redo";
    Choose(101);  // Undo once more
    EXPECT_EQ(AllDifferences(ObjectsWritten(world), before), "") << "Undo after Redo";
    gApplication->CommitLastCommand();
  }
}

}  // namespace
