// A user's whole task with documents: a new world, saved under a name typed letter by letter
// into the Save dialog, the program left, the document opened again from the command line and
// saved under a second name: the two files hold the same bytes.
#include <gtest/gtest.h>

#include "tests/xsession/sk_screen.h"

namespace {

using namespace xs;

TEST(SaveAndReopen, ANewWorldSavedUnderATypedNameReopensAndSavesTheSameBytes) {
  const std::string folder = FreshFolder("documents");
  const std::string first = folder + "/lab.sk", second = folder + "/lab-again.sk";
  {
    Sk sk;
    ASSERT_TRUE(sk.Started());
    WorldWindow untitled = WaitForWorldWindow(sk);
    ASSERT_TRUE(untitled);

    // File > New: a second world, its window 10 pixels further down and right.
    ASSERT_TRUE(ChooseMenu(sk, 'f', "n"));
    ASSERT_TRUE(WaitUntil(
        [&] { return FindWorldWindow(GrabScreen(), sk.Frame().rect).caption.topLeft() == untitled.caption.topLeft() + QPoint(10, 10); },
        "the new world's window"));
    sk.WaitIdle();

    ASSERT_TRUE(SaveAs(sk, first)) << sk.Output();
    EXPECT_EQ(FileBytes(first).substr(0, 4), "JqqX") << "a world document";
    Save(GrabScreen(), "saved");

    // Nothing is unsaved now, so Exit asks nothing.
    ASSERT_TRUE(ChooseMenu(sk, 'f', "x"));
    std::optional<int> status = sk.WaitForExit();
    ASSERT_TRUE(status.has_value()) << "Exit ends the program: nothing was left unsaved";
    EXPECT_EQ(*status, 0);
  }

  Sk sk(SkOptions::In("", {first}));
  ASSERT_TRUE(sk.Started());
  ASSERT_TRUE(WaitForWorldWindow(sk));
  Save(GrabScreen(), "reopened");
  ASSERT_TRUE(SaveAs(sk, second));
  EXPECT_EQ(FileBytes(second), FileBytes(first)) << "the reopened world is the world that was saved";
}

// A world with bodies and a spring drawn in it, saved, reopened from the command line and saved
// again: every value read back, and the spring's law built from them, is written as it was read.
TEST(SaveAndReopen, AWorldWithBodiesSavesTheSameBytesAfterItIsReopened) {
  const std::string folder = FreshFolder("documents");
  const std::string first = folder + "/bodies.sk", second = folder + "/bodies-again.sk";
  {
    Sk sk;
    ASSERT_TRUE(sk.Started());
    WorldWindow w = WaitForWorldWindow(sk);
    ASSERT_TRUE(w);
    DrawRectangle(sk, w, {60, 60}, {170, 95});
    ChooseTool(sk, w, strip::kCircle);
    sk.WaitIdle();
    Drag(w.At(230, 130), w.At(277, 177));
    sk.WaitIdle();
    // A spring from the rectangle's centre to the circle's: its law holds its drawn length,
    // which the document keeps in single precision.
    ChooseTool(sk, w, strip::kActive);
    sk.WaitIdle();
    Drag(w.At(115, 78), w.At(253, 153));
    sk.WaitIdle();
    ChooseTool(sk, w, strip::kArrow);
    sk.WaitIdle();
    Save(GrabScreen(), "drawn");
    ASSERT_TRUE(SaveAs(sk, first));
  }
  Sk sk(SkOptions::In("", {first}));
  ASSERT_TRUE(sk.Started());
  ASSERT_TRUE(WaitForWorldWindow(sk));
  ASSERT_TRUE(SaveAs(sk, second));
  EXPECT_EQ(FileBytes(second), FileBytes(first)) << "the reopened world is the world that was saved";
}

}  // namespace
