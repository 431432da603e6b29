// The frame and its document windows: the system keys, handled by the program's loop (Ctrl+F6
// and Ctrl+Tab go through the windows one after the other, with Shift back, and Ctrl+F4
// closes the active one), and the front document window, the only one that sets the cursor.
#include <gtest/gtest.h>

#include <set>

#include "app/document_window.h"
#include "app/view.h"
#include "toolbox/shapes.h"
#include "platform/window.h"
#include "tests/session/session_driver.h"

using namespace plat;
using session::Session;

namespace {

struct FrameWindows : ::testing::Test {
  void TearDown() override {
    NoteKeyEvent(VK_CONTROL, false);
    NoteKeyEvent(VK_SHIFT, false);
  }
  // The key with Ctrl (and Shift) held, as the keyboard gives it, run until idle.
  void ControlKey(Session& s, int qtKey, bool shift = false) {
    NoteKeyEvent(VK_CONTROL, true);
    NoteKeyEvent(VK_SHIFT, shift);
    s.Key(qtKey, shift ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
    s.WaitForIdle();
    NoteKeyEvent(VK_SHIFT, false);
    NoteKeyEvent(VK_CONTROL, false);
  }
};

TEST_F(FrameWindows, ControlF6VisitsEveryWindowShiftGoesBackControlF4Closes) {
  Session s;
  TDocumentWindow* one = s.NewDocumentWindow({}, "One", {10, 10, 330, 250});
  TDocumentWindow* two = s.NewDocumentWindow({}, "Two", {40, 40, 360, 280});
  TDocumentWindow* three = s.NewDocumentWindow({}, "Three", {70, 70, 390, 310});
  ASSERT_EQ(ActiveDocumentWindow(), three);

  std::set<TDocumentWindow*> visited{three};
  ControlKey(s, Qt::Key_F6);
  TDocumentWindow* next = ActiveDocumentWindow();
  EXPECT_NE(next, three);
  visited.insert(next);
  ControlKey(s, Qt::Key_Tab);
  visited.insert(ActiveDocumentWindow());
  EXPECT_EQ(visited, (std::set<TDocumentWindow*>{one, two, three})) << "each window in turn";
  ControlKey(s, Qt::Key_F6, true);
  EXPECT_EQ(ActiveDocumentWindow(), next) << "Shift goes back to the window before";
  EXPECT_EQ(GetTopWindow(s.Client()), next->PlatformWindow()) << "the active window is on top";

  const int32_t open = s.App()->fDocuments->fCount;
  HWND closed = next->PlatformWindow();
  ControlKey(s, Qt::Key_F4);
  EXPECT_FALSE(IsWindow(closed));
  EXPECT_EQ(s.App()->fDocuments->fCount, open - 1);
  ASSERT_NE(ActiveDocumentWindow(), nullptr) << "another window is active";
  s.WriteArtifact(s.Grab(s.Frame()));
}

TEST_F(FrameWindows, OnlyTheFrontDocumentWindowSetsTheCursor) {
  Session s;
  auto oneView = [&](TDocumentWindow* w) { s.AddView(w, "view", {0, 0}, {100, 70}); };
  TDocumentWindow* back = s.NewDocumentWindow(oneView, "Back", {10, 10, 330, 250});
  TDocumentWindow* front = s.NewDocumentWindow(oneView, "Front", {400, 10, 720, 250});
  EXPECT_EQ(s.App()->FrontDocumentWindow(), front);
  EXPECT_EQ(s.App()->FrontDocument(), front->fDocument);
  struct Row {
    TDocumentWindow* window;
    bool sets;
  } rows[] = {{front, true}, {back, false}};
  for (const Row& r : rows) {
    POINT at = s.ScreenPoint(r.window->SubViewAt(1), {30, 20});
    NoteCursorPos(at);
    EXPECT_EQ(s.App()->UpdateCursorRegion(), r.sets);
    POINT corner = s.ScreenPoint(r.window->SubViewAt(1), {99, 69});
    EXPECT_EQ(bool(skPtInRgn(MakeSKPoint(int16_t(corner.x), int16_t(corner.y)), CursorRegion())), r.sets)
        << "the view's extent, or the one pixel under the mouse";
  }
}

}  // namespace
