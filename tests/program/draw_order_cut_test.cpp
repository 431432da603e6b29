// Cutting or clearing a body closes up the drawing order behind it: the body drawn just behind
// the one that goes is drawn behind the next one, and Undo and Redo give each body the place it
// had, whatever Bring to Front and Send to Back made of the order before.
#include <gtest/gtest.h>

#include "app/application.h"
#include "every_kind_world.h"
#include "written_world.h"

namespace {

struct DrawOrderCut : EveryKindWorld {
  void SelectOnly(int16_t id) {
    world->DeselectAll();
    world->SetSelectedState(dynamic_cast<TDrawLink*>(world->FindByID(id)), 1, 1);
    s.WaitForIdle();
  }
};

TEST_F(DrawOrderCut, UndoAndRedoGiveEveryBodyItsPlace) {
  const int16_t circle = kinds.back().object ? ObjectsOf<TOval>(world).front()->GetID() : 0;
  ASSERT_NE(circle, 0);
  for (int16_t arrange : {int16_t(1094), int16_t(1095)}) {
    for (int16_t command : {int16_t(103), int16_t(106)}) {
      SCOPED_TRACE(std::to_string(arrange) + " then " + std::to_string(command));
      SelectOnly(circle);
      Choose(int16_t(arrange | 0x4000));
      gApplication->CommitLastCommand();
      SelectOnly(300);
      const auto before = ObjectsWritten(world);
      Choose(int16_t(command | 0x4000));
      const auto after = ObjectsWritten(world);
      for (TDrawLink* body : ObjectsOf<TDrawLink>(world))
        if (body->IsMember(kMassClass)) {
          EXPECT_NE(body->GetInFront(), body) << body->GetID();
        }
      ExpectUndoAndRedo(before, after);
      gApplication->CommitLastCommand();
    }
  }
}

}  // namespace
