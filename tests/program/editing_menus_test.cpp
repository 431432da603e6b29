// While a text box is edited in place with nothing selected, the menus offer the edit commands
// and the font command for its text, and the world hands them to the editor.
#include <gtest/gtest.h>

#include "app/application.h"
#include "one_world_fixture.h"
#include "platform/menu.h"
#include "worldview/mainview.h"
#include "app/app_commands.h"
#include "world/world_commands.h"

namespace {

struct EditingMenus : OneWorld {};

TEST_F(EditingMenus, TheEditCommandsAndTheFontAreOfferedForTheEditedText) {
  const plat::POINT at = s.ScreenPoint(world->fMainView, {60, 60});
  Choose(kTextTool);  // the text tool
  s.MoveTo(at);
  s.WaitForIdle();
  s.Click(at);
  s.WaitForIdle();
  ASSERT_TRUE(world->fMainView->EditingText()) << "the placed box is edited";
  ASSERT_TRUE(world->IsSelectionEmpty());
  gApplication->SetupTheMenus();
  for (int16_t c : {105, 106, 11200}) {
    // The normal menus carry the commands with the twin bit.
    const plat::UINT state = s.MenuState(int16_t(c | 0x4000));
    EXPECT_TRUE(state != plat::UINT(-1) && !(state & (plat::MF_GRAYED | plat::MF_DISABLED))) << "command " << c << " state " << state;
  }
  // Handed to the world, Clear goes to the editor and leaves the world's objects alone.
  int16_t handled = 1;
  EXPECT_EQ(world->DoMenuCommand(cClear, &handled), nullptr);
  EXPECT_TRUE(world->fMainView->EditingText());
}

}  // namespace
