// A world built in code shown in a document window of the running frame, through the session
// driver: the world window's set-up puts the off-screen manager and the main view in the
// window, and what the user sees is the world drawn through the layers.
#include <gtest/gtest.h>

#include <QImage>

#include "headless_fixture.h"
#include "tests/session/session_driver.h"
#include "world/refframe.h"
#include "world/shape_masses.h"
#include "worldview/mainview.h"

namespace headless {
namespace {

struct WorldInDocumentWindow : HeadlessWorld {
  WorldInDocumentWindow() {
    InitOffScreenModule();
    InitMainWorldViewModule();
    ApplyApplicationGridLimits();
  }
  session::Session session;
};

TEST_F(WorldInDocumentWindow, TheWorldIsShownAndFollowsItsWindow) {
  TRectangle* box = Add(NewRectangle(), 5);
  box->fShapeSize = {4, 2};
  box->CalcRadius();
  box->SetWorldPose(ExtTriple{4, -3, 0});  // 20 pixels a metre: (40, 40)-(120, 80)
  world->fRefFrame->fScale->SetValue(20);
  world->fRefFrame->SetOriginFromPoint(MakeSKPoint(0, 0));
  TDocumentWindow* window = session.NewDocumentWindow([&](TDocumentWindow* w) { SetUpWorldWindow(world, w); }, "World");
  ASSERT_NE(window, nullptr);
  ASSERT_NE(world->fMainView, nullptr);
  EXPECT_EQ(world->fWindow, window);
  world->fMainView->fGridShown = 1;
  world->fMainView->InvalAllWhole();
  session.WaitForIdle();

  QImage shown = session.Grab(window->PlatformWindow());
  session.WriteArtifact(shown);
  // The client area starts inside the frame and caption; find the rectangle's outline there.
  plat::POINT origin = session.ScreenPoint(world->fMainView, {0, 0});
  plat::RECT frame = session.WindowFrame(window->PlatformWindow());
  int x0 = origin.x - frame.left, y0 = origin.y - frame.top;  // the view's origin in the image
  auto at = [&](const QImage& image, int h, int v) { return image.pixel(x0 + h, y0 + v) & 0xFFFFFF; };
  EXPECT_EQ(at(shown, 40, 60), 0u) << "the left edge";
  EXPECT_EQ(at(shown, 120, 60), 0u) << "the right edge";
  EXPECT_EQ(at(shown, 60, 50), 0xFFFFFFu) << "inside";
  // 20 pixels a metre with the application's limits: a major step of 5 metres, 100 pixels.
  EXPECT_EQ(at(shown, 100, 150), 0x02ABEAu) << "a grid line";
  EXPECT_GE(world->fMainView->fSize.h, 300) << "the view follows the window's size";

  // Moving the body redraws only the scene; the window shows it in its new place.
  box->SetWorldPose(ExtTriple{8, -3, 0});
  world->FrameChanged();
  session.WaitForIdle();
  QImage moved = session.Grab(window->PlatformWindow());
  EXPECT_EQ(at(moved, 200, 60), 0u) << "the new right edge";
  EXPECT_EQ(at(moved, 40, 60), 0xFFFFFFu) << "the old outline is gone";
  session.WriteArtifact(moved, "WorldInDocumentWindow.Moved");
}

}  // namespace
}  // namespace headless
