// A user's session with the world window of the real program: the satellites switched and
// switched back one by one, the tool chosen and the zoom changed with the magnifier on the tool
// strip, player mode on and off, the world saved and reopened: the window comes back with the
// same layout and options.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "app/document_window.h"
#include "toolbox/resources.h"
#include "tests/session/program_session.h"
#include "world/refframe.h"
#include "worldview/mainview.h"
#include "worldview/toolstrip.h"
#include "worldview/uiworld.h"
#include "app/app_commands.h"

namespace {

FourCharCode Code(const char* s) { return skOSTypeFromCStr(s); }

struct Layout {
  int16_t toolStrip, scrollBars, coords, rulers, indicator, grid, playerMode;
  SKLongPoint size;
  Extended scale;
};

Layout LayoutOf(TUIWorld* w) {
  return {static_cast<int16_t>(w->fToolStrip != nullptr), static_cast<int16_t>(w->fHScrollBar && w->fVScrollBar),
          static_cast<int16_t>(w->fCoordsView != nullptr),  static_cast<int16_t>(w->fHRuler && w->fVRuler),
          static_cast<int16_t>(w->fFrameIndicator != nullptr), w->fMainView->fGridShown,
          w->fPlayerMode, w->fWindow->fSize, w->ViewScale()};
}

TEST(WorldWindowScenario, TheWindowComesBackWithItsLayoutAndOptions) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("layout.sk").toStdString();
  session::ProgramSession s;
  ASSERT_EQ(s.Documents().size(), 1u);
  TUIWorld* world = s.Documents()[0]->fSKWorld;
  ASSERT_NE(world->fWindow, nullptr) << "the document's window is the world window";
  ASSERT_NE(world->fMainView, nullptr);
  const SKLongPoint bare = world->fMainView->fSize;
  // A new world's window is not yet moved into place by the start-up: it is moved into the
  // frame here, so that its strip and main view can be clicked.
  world->fWindow->Locate(0, 0, true);
  world->fWindow->Show(true, true);

  // Each satellite switched through its view option and back (a new world shows the tool
  // strip, the scroll bars and the frame indicator; the rulers and coordinates are off).
  for (const char* option : {"pale", "rule", "coor", "scro", "indi"}) {
    int16_t shown = 0, enabled = 0;
    ASSERT_TRUE(world->GetBooleanProperty(Code(option), &shown, &enabled)) << option;
    EXPECT_EQ(shown, option[0] == 'r' || option[0] == 'c' ? 0 : 1) << option;
    world->SetBooleanProperty(Code(option), int16_t(!shown));
    s.WaitForIdle();
    world->SetBooleanProperty(Code(option), shown);
    s.WaitForIdle();
    EXPECT_EQ(world->fMainView->fSize.h, bare.h) << option;
    EXPECT_EQ(world->fMainView->fSize.v, bare.v) << option;
  }
  // The layout to keep: everything shown, the grid on, a tool and a zoom chosen.
  for (const char* option : {"pale", "rule", "coor", "scro", "indi"}) world->SetBooleanProperty(Code(option), 1);
  world->fMainView->fGridShown = 1;
  s.WaitForIdle();
  // A zoom through the strip's magnifier: in twice, out once with Shift.
  auto* strip = static_cast<TPaletteFrame*>(world->fToolStrip);
  ASSERT_NE(strip, nullptr);
  TMainWorldView* view = world->fMainView;
  const plat::POINT centre = s.ScreenPoint(view, {view->fSize.h / 2, view->fSize.v / 2});
  const Extended scale = world->ViewScale();
  s.Click(s.ScreenPoint(strip->ButtonShowing(2005), {14, 10}));
  s.WaitForIdle();
  ASSERT_EQ(world->fTool, 2005);
  s.Click(centre);
  s.WaitForIdle();
  s.Click(centre);
  s.WaitForIdle();
  s.Click(centre, Qt::ShiftModifier);
  s.WaitForIdle();
  EXPECT_NEAR(static_cast<double>(world->ViewScale()), static_cast<double>(2 * scale), 1e-9);
  // The tool to keep, chosen on the strip.
  s.Click(s.ScreenPoint(strip->ButtonShowing(2003), {14, 10}));
  s.WaitForIdle();
  EXPECT_EQ(world->fTool, 2003);
  world->SetPlayerMode(1);
  s.WaitForIdle();
  EXPECT_EQ(world->fToolStrip, nullptr);
  EXPECT_EQ(world->fTool, 2000);
  world->SetPlayerMode(0);
  s.WaitForIdle();
  const Layout kept = LayoutOf(world);
  EXPECT_EQ(kept.toolStrip + kept.scrollBars + kept.coords + kept.rulers + kept.indicator, 5);
  s.WriteArtifact(s.Grab(world->fWindow->PlatformWindow()));

  s.AnswerFileDialogs({path});
  s.ChooseCommand(cSaveAs);
  s.WaitForIdle();
  s.ChooseCommand(cClose);
  s.WaitForIdle();
  ASSERT_TRUE(s.Documents().empty());
  s.AnswerFileDialogs({path});
  s.ChooseCommand(cOpen);
  s.WaitForIdle();
  ASSERT_EQ(s.Documents().size(), 1u);
  TUIWorld* reopened = s.Documents()[0]->fSKWorld;
  ASSERT_NE(reopened->fMainView, nullptr);
  const Layout back = LayoutOf(reopened);
  EXPECT_EQ(back.toolStrip, kept.toolStrip);
  EXPECT_EQ(back.scrollBars, kept.scrollBars);
  EXPECT_EQ(back.coords, kept.coords);
  EXPECT_EQ(back.rulers, kept.rulers);
  EXPECT_EQ(back.indicator, kept.indicator);
  EXPECT_EQ(back.grid, kept.grid);
  EXPECT_EQ(back.playerMode, 0);
  EXPECT_EQ(back.size.h, kept.size.h);
  EXPECT_EQ(back.size.v, kept.size.v);
  EXPECT_NEAR(static_cast<double>(back.scale), static_cast<double>(kept.scale), 1e-3);
  s.WriteArtifact(s.Grab(reopened->fWindow->PlatformWindow()), "WorldWindowScenario.Reopened");
}

}  // namespace
