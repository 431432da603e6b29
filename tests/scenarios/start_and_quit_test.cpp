// Starting sk as a user does and leaving it: the frame shows with the untitled world's
// window; Exit from the File menu ends the program with status 0 and the frame's placement in
// sk.ini; the next start shows the frame where the user left it.
#include <gtest/gtest.h>

#include <QSettings>

#include "tests/xsession/sk_screen.h"

namespace {

using namespace xs;

TEST(StartAndQuit, TheFramesPlacementIsKeptFromOneStartToTheNext) {
  const std::string config = FreshFolder("config");
  QRect left;
  {
    Sk sk(SkOptions::In(config));
    ASSERT_TRUE(sk.Started());
    Window frame = sk.Frame();
    ASSERT_TRUE(frame) << sk.Output();
    WorldWindow world = WaitForWorldWindow(sk);
    ASSERT_TRUE(world);
    Save(GrabScreen(), "1-started");

    // The user moves the frame by its title bar, then leaves by File > Exit.
    QPoint title(frame.rect.center().x(), frame.rect.top() - 8);
    Drag(title, title + QPoint(-120, -90), 20);
    ASSERT_TRUE(WaitUntil([&] { return sk.Frame().rect.topLeft() != frame.rect.topLeft(); }, "the frame to move"));
    sk.WaitIdle();
    left = sk.Frame().rect;
    ASSERT_TRUE(ChooseMenu(sk, 'f', "x"));
    std::optional<int> status = sk.WaitForExit();
    ASSERT_TRUE(status.has_value()) << "Exit ends the program";
    EXPECT_EQ(*status, 0);
  }
  QSettings ini(QString::fromStdString(config) + "/sk.ini", QSettings::IniFormat);
  ASSERT_TRUE(ini.contains("Init/X")) << "the placement is written when the frame goes";

  Sk again(SkOptions::In(config));
  ASSERT_TRUE(again.Started());
  Window frame = again.Frame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame.rect.topLeft(), left.topLeft()) << "the frame opens where it was left";
  EXPECT_EQ(frame.rect.size(), left.size());
  Save(GrabScreen(), "2-started-again");
}

}  // namespace
