// The frame's system keys of its document windows, handled by the program's loop: Ctrl+F6 and
// Ctrl+Tab go through the windows one after the other, with Shift back, and Ctrl+F4 closes
// the active one.
#include <gtest/gtest.h>

#include <set>

#include "app/document_window.h"
#include "platform/window.h"
#include "tests/session/session_driver.h"

using namespace plat;
using session::Session;

namespace {

struct FrameKeys : ::testing::Test {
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

TEST_F(FrameKeys, ControlF6VisitsEveryWindowShiftGoesBackControlF4Closes) {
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

}  // namespace
