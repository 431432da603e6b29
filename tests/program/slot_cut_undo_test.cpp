// Cut and Undo of a body that carries the base point of a slot: the slot is framed on the
// body again, so its records, and the engine's reading of it as a slot, are what they were.
#include <gtest/gtest.h>

#include <string>

#include "app/application.h"
#include "every_kind_world.h"
#include "written_world.h"
#include "app/app_commands.h"

namespace {

struct SlotOnCutBody : EveryKindWorld {};

TEST_F(SlotOnCutBody, UndoOfTheCutGivesTheSlotItsReferenceBodyBack) {
  int16_t slotId = -1;
  for (const EveryKind& k : kinds)
    if (std::string(k.name) == "slot") slotId = k.object->GetID();
  ASSERT_GE(slotId, 0);
  auto* slot = dynamic_cast<TSlot*>(world->FindByID(slotId));
  ASSERT_NE(slot, nullptr);
  ASSERT_NE(slot->BasePoint(), nullptr);
  ASSERT_EQ(static_cast<TLink*>(slot->BasePoint()->fMass), static_cast<TLink*>(a));
  const std::vector<uint8_t> before = Written(slot);

  world->DeselectAll();
  world->SetSelectedState(a, 1, 1);
  s.WaitForIdle();
  Choose(cCut);  // Cut
  Choose(cUndo);  // Undo

  slot = dynamic_cast<TSlot*>(world->FindByID(slotId));
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(FirstDifference(Written(slot), before), "");
  slot->PrepareElements();
  TLink* body = world->FindByID(300);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(slot->EngineReferenceId(), body->GetID()) << "the engine would read the slot as a length";
}

}  // namespace
