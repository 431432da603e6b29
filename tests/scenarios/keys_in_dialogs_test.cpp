// Keys belong to the window that has them: Delete and Escape pressed in the Save dialog and in
// a body's dialog reach those dialogs and nothing of them reaches the world afterwards; once a
// dialog closes, the accelerators and the menus work at once (Ctrl+Z undoes, Edit > Clear is
// there the first time the menu opens).
#include <gtest/gtest.h>

#include "tests/xsession/sk_screen.h"

namespace {

using namespace xs;

class KeysInDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sk.Started());
    w = WaitForWorldWindow(sk);
    ASSERT_TRUE(w);
    DrawRectangle(sk, w, {80, 60}, {180, 110});
    ChooseTool(sk, w, strip::kArrow);
    Click(w.At(130, 85));
    sk.WaitIdle();
    drawn = GrabScreen();
  }
  // The rectangle is there and selected, as before the dialog.
  void ExpectTheWorldAsDrawn() {
    EXPECT_FALSE(Changed(drawn, GrabScreen(), w.view)) << "the world is as it was";
  }
  Sk sk;
  WorldWindow w;
  QImage drawn;
};

TEST_F(KeysInDialogs, DeleteAndEscapeInTheSaveDialogStayThere) {
  ASSERT_TRUE(ChooseMenu(sk, 'f', "a"));
  ASSERT_TRUE(sk.WaitForWindow("Save"));
  sk.WaitForActive("Save");
  sk.WaitIdle();
  Keys("End");
  Keys("BackSpace");
  Keys("Delete");
  Keys("Escape");
  ASSERT_TRUE(sk.WaitForNoWindow("Save"));
  sk.WaitIdle();
  ExpectTheWorldAsDrawn();

  // The accelerators work at once: Ctrl+Z takes the rectangle back.
  Keys("ctrl+z");
  sk.WaitIdle();
  EXPECT_TRUE(Changed(drawn, GrabScreen(), w.view)) << "Ctrl+Z right after the dialog undoes the drawing";
}

TEST_F(KeysInDialogs, DeleteInABodysDialogEditsTheFieldAndTheMenusAreRightAfterIt) {
  DoubleClick(w.At(130, 85));
  ASSERT_TRUE(sk.WaitForWindow("Body"));
  sk.WaitIdle();
  Keys("Delete");
  Keys("Escape");
  ASSERT_TRUE(sk.WaitForNoWindow("Body"));
  sk.WaitIdle();
  ExpectTheWorldAsDrawn();

  // The first Edit menu after the dialog offers Clear for the selected rectangle.
  ASSERT_TRUE(ChooseMenu(sk, 'e', "l"));
  sk.WaitIdle();
  EXPECT_TRUE(Changed(drawn, GrabScreen(), w.view)) << "Edit > Clear right after the dialog clears the rectangle";
}

}  // namespace
