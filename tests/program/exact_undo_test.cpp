// Undo and Redo of Cut and Clear give back every object of the world exactly, in a world whose
// first body carries the points of every kind of constraint, a slot's reference and the body an
// input drives: the points left loose come back loose, a slot gets its reference body back, a
// joint that is highlighted does not pull its other points while the snapshot is read, and the
// body whose x is a formula holds the x it held, so the engine's record (its automatic step
// follows the bodies' held places) is the same too. A world has one centre-of-mass point: a
// paste of a copied one leaves the world's own as it is (what names the copy names the world's
// own), and its Undo and Redo are exact.
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "app/application.h"
#include "every_kind_world.h"
#include "tests/session/program_session.h"
#include "written_world.h"
#include "app/app_commands.h"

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
  void Select(std::initializer_list<int16_t> ids) {
    world->DeselectAll();
    for (int16_t id : ids)
      if (auto* object = dynamic_cast<TDrawLink*>(world->FindByID(id))) world->SetSelectedState(object, 1, 1);
    s.WaitForIdle();
  }
  // Paste, placed by a click at the view point (200, 150).
  void PasteByClick() {
    const plat::POINT at = At(200, 150);
    s.MoveTo(at);
    s.WaitForIdle();
    s.Gesture({[&] { s.ChooseCommand(cPaste); }, [&] { s.Press(at); }, [&] { s.Release(at); }});
    s.WaitForIdle();
  }
  std::vector<TCOMPoint*> COMPoints() {
    std::vector<TCOMPoint*> out;
    for (TLink* o : world->LinksSnapshot())
      if (auto* com = dynamic_cast<TCOMPoint*>(o)) out.push_back(com);
    return out;
  }
  int16_t IdOf(const char* kind) {
    for (const EveryKind& k : kinds)
      if (std::string(k.name) == kind) return k.object->GetID();
    ADD_FAILURE() << kind;
    return -1;
  }
  // Undo gives back the world before the command, Redo the one after it, and Undo again.
  void ExpectExactUndo(const std::map<int32_t, std::vector<uint8_t>>& before,
                       const std::map<int32_t, std::vector<uint8_t>>& after) {
    Choose(cUndo);
    EXPECT_EQ(AllDifferences(ObjectsWritten(world), before), "") << "Undo";
    Choose(cUndo);
    EXPECT_EQ(AllDifferences(ObjectsWritten(world), after), "") << "Redo";
    Choose(cUndo);
    EXPECT_EQ(AllDifferences(ObjectsWritten(world), before), "") << "Undo after Redo";
    gApplication->CommitLastCommand();
  }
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
    Choose(cUndo);  // Undo
    EXPECT_EQ(HeldX(), 1) << "Undo";
    EXPECT_EQ(AllDifferences(ObjectsWritten(world), before), "") << "Undo";
    Choose(cUndo);  // Redo
    EXPECT_EQ(AllDifferences(ObjectsWritten(world), after), "") << "Redo";
    Choose(cUndo);  // Undo once more
    EXPECT_EQ(HeldX(), 1) << "Undo after Redo";
    EXPECT_EQ(AllDifferences(ObjectsWritten(world), before), "") << "Undo after Redo";
    gApplication->CommitLastCommand();
  }
}

TEST_F(ExactUndo, PasteOfACopiedCentreOfMassPointLeavesTheWorldsOwnAsItIs) {
  Select({400});
  Choose(cCopy);  // Copy
  TCOMPoint* own = dynamic_cast<TCOMPoint*>(world->FindByID(400));
  ASSERT_NE(own, nullptr);
  own->fTextStyle.face = 127;  // changed after the copy
  Select({IdOf("input")});
  const auto before = ObjectsWritten(world);
  PasteByClick();
  EXPECT_EQ(COMPoints(), std::vector<TCOMPoint*>{own}) << "one centre-of-mass point, the world's own";
  EXPECT_EQ(own->fTextStyle.face, 127);
  EXPECT_EQ(FirstDifference(Written(own), before.at(400)), "") << "the world's own point as it was";
  ExpectExactUndo(before, ObjectsWritten(world));
}

TEST_F(ExactUndo, AMeterOfTheCentreOfMassPastedWithItMeasuresTheWorldsOwnPoint) {
  Select({400});
  std::vector<TLink*> linked = world->LinksSnapshot();
  Choose(5025);  // Measure > Position of the centre of mass
  TOutput* meter = Made<TOutput>(linked);
  ASSERT_NE(meter, nullptr);
  gApplication->CommitLastCommand();
  auto* own = dynamic_cast<TCOMPoint*>(world->FindByID(400));
  ASSERT_NE(own, nullptr);
  ASSERT_GT(ListGetIndex(own, meter->fDependents), 0);
  Select({400, meter->GetID()});
  Choose(cCopy);  // Copy
  Select({});
  const auto before = ObjectsWritten(world);
  linked = world->LinksSnapshot();
  PasteByClick();
  TOutput* pasted = Made<TOutput>(linked);
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(COMPoints(), std::vector<TCOMPoint*>{own});
  EXPECT_GT(ListGetIndex(own, pasted->fDependents), 0) << "the pasted meter measures the world's own point";
  PString text, pastedText;
  meter->Field(1)->fSource->GetText(&text);
  pasted->Field(1)->fSource->GetText(&pastedText);
  EXPECT_EQ(std::string(pastedText.view()), std::string(text.view()));
  EXPECT_EQ(FirstDifference(Written(own), before.at(400)), "");
  ExpectExactUndo(before, ObjectsWritten(world));
}

TEST_F(ExactUndo, ACentreOfMassPointCutAndPastedComesBackAsItWas) {
  Select({400});
  const auto cut = Written(world->FindByID(400));
  Choose(cCut);  // Cut
  gApplication->CommitLastCommand();
  EXPECT_TRUE(COMPoints().empty());
  const auto before = ObjectsWritten(world);
  PasteByClick();
  ASSERT_EQ(COMPoints().size(), 1u) << "the world had none: the pasted one is its own";
  EXPECT_EQ(FirstDifference(Written(COMPoints()[0]), cut), "");
  ExpectExactUndo(before, ObjectsWritten(world));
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
  Choose(cCut);  // Cut
  Choose(cUndo);  // Undo
  auto* back = dynamic_cast<TMass*>(world->FindByID(301));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetMassValue()->fValue, mass);
  EXPECT_EQ(back->GetMomentValue()->fValue, moment);
}

}  // namespace
