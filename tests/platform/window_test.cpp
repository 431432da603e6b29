/*
 * Checks window creation, geometry, painting, the message queue, titles and input state through
 * Win32-style calls, in places against the Qt widget behind a window. A recording window procedure
 * adds each message to one shared list before answering it, and tests search that list for what a
 * call caused. SetUp empties the list, and some tests empty it again midway, so that messages from
 * creation cannot pass for those of the step under test. SetUp also fixes the frame and caption
 * sizes from which the expected rectangles are worked out.
 */
#include "fixture.h"

#include <QCoreApplication>
#include <QWidget>

#include <vector>

namespace plat::test {
namespace {

// Shared by all windows of the test class, so a test with several windows has to compare hwnd as
// well.
std::vector<MSG> gSeen;

LRESULT recordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Stored before handling, so messages sent from within DefWindowProc come after the one that
  // caused them. Time and cursor position are left zero and carry no meaning.
  gSeen.push_back(MSG{h, m, w, l, 0, {}});
  // A distinctive answer, to show that the procedure's result gets back to the caller of
  // SendMessage or DispatchMessage.
  if (m == WM_USER + 1000) return 2024;
  return DefWindowProc(h, m, w, l);
}

class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    // The class stays registered between tests, and a second registration fails, so this must run
    // once per process.
    static bool registered = false;
    if (!registered) {
      WNDCLASS wc;
      wc.lpfnWndProc = recordingProc;
      wc.lpszClassName = "TestRecording";
      wc.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
      ASSERT_TRUE(RegisterClass(&wc));
      EXPECT_FALSE(RegisterClass(&wc));  // one class per name, case-insensitive
      registered = true;
    }
    gSeen.clear();
    SetSystemMetric(SM_CXFRAME, 4);
    SetSystemMetric(SM_CYFRAME, 4);
    SetSystemMetric(SM_CYCAPTION, 20);
  }
  // Tells only that the message arrived since the last clear, not at which window or how often.
  static bool saw(UINT msg) {
    for (const MSG& m : gSeen)
      if (m.message == msg) return true;
    return false;
  }
};

TEST_F(Windows, CreationSendsItsMessagesAndFramesAddUp) {
  // The lower-case class name must find TestRecording. The outer size is a client area of 300 by
  // 200 plus borders: 300 + 2 * 4 = 308 and 200 + 2 * 4 + 20 = 228.
  HWND top = CreateWindow("testrecording", "Doc", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 60, 308, 228, 0, 0, 0, nullptr);
  ASSERT_TRUE(IsWindow(top));
  EXPECT_TRUE(saw(WM_NCCREATE));
  EXPECT_TRUE(saw(WM_CREATE));
  EXPECT_TRUE(saw(WM_SIZE));
  RECT wr, cr;
  GetWindowRect(top, &wr);
  GetClientRect(top, &cr);
  EXPECT_EQ(wr, (RECT{50, 60, 358, 288}));
  EXPECT_EQ(cr, (RECT{0, 0, 300, 200}));  // 2 frames across, 2 frames and a caption down
  POINT p{0, 0};
  ClientToScreen(top, &p);
  // The client area starts one frame in, and one frame and the caption down: 50 + 4 = 54 and 60 +
  // 4 + 20 = 84.
  EXPECT_EQ(p, (POINT{54, 84}));
  ScreenToClient(top, &p);
  EXPECT_EQ(p, (POINT{0, 0}));
  DestroyWindow(top);
  EXPECT_TRUE(saw(WM_DESTROY));
  EXPECT_FALSE(IsWindow(top));
}

TEST_F(Windows, AChildMadeHiddenStaysHiddenWhenItsParentShows) {
  HWND top = CreateWindow("TestRecording", "Frame", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, 0, 0, 0, nullptr);
  HWND shown = CreateWindow("TestRecording", "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, top, HMENU(1), 0, nullptr);
  // Showing a Qt widget also shows its children unless they were hidden explicitly, so a child
  // without WS_VISIBLE must be hidden in that way to stay unseen.
  HWND hidden = CreateWindow("TestRecording", "", WS_CHILD, 10, 40, 50, 20, top, HMENU(2), 0, nullptr);
  ShowWindow(top, SW_SHOW);
  EXPECT_TRUE(WindowWidget(shown)->isVisible());
  EXPECT_FALSE(WindowWidget(hidden)->isVisible()) << "as the platform reports it";
  EXPECT_FALSE(IsWindowVisible(hidden));
  ShowWindow(hidden, SW_SHOW);
  EXPECT_TRUE(WindowWidget(hidden)->isVisible());
  DestroyWindow(top);
}

TEST_F(Windows, MovesAndSizesWithFrames) {
  HWND top = CreateWindow("TestRecording", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 400, 0, 0, 0, nullptr);
  // For a child window the menu argument carries its identifier, read back below through GWL_ID.
  HWND child = CreateWindow("TestRecording", "Doc", WS_CHILD | WS_CAPTION | WS_THICKFRAME | WS_VISIBLE, 10, 20, 200, 150, top, HMENU(7), 0, nullptr);
  ASSERT_TRUE(IsWindow(child));
  EXPECT_EQ(GetParent(child), top);
  EXPECT_EQ(GetWindowLong(child, GWL_ID), 7);
  gSeen.clear();
  MoveWindow(child, 30, 40, 308, 228, TRUE);
  RECT cr, wr, tr;
  GetClientRect(child, &cr);
  EXPECT_EQ(cr, (RECT{0, 0, 300, 200}));
  GetWindowRect(child, &wr);
  GetWindowRect(top, &tr);
  POINT topClient{0, 0};
  ClientToScreen(top, &topClient);
  // The window rectangle is in screen coordinates while MoveWindow placed the child in its
  // parent's client area, so the parent's client origin is taken off first.
  EXPECT_EQ(wr.left - topClient.x, 30);
  EXPECT_EQ(wr.top - topClient.y, 40);
  // Each WM_SIZE of the child overwrites this, so the last one decides. It must carry the client
  // size, 300 by 200, not the outer 308 by 228.
  bool sized = false;
  for (const MSG& m : gSeen)
    if (m.hwnd == child && m.message == WM_SIZE) sized = LOWORD(uint32_t(m.lParam)) == 300 && HIWORD(uint32_t(m.lParam)) == 200;
  EXPECT_TRUE(sized);
  // The backing image has the outer size; its client part is offset by frame and caption.
  EXPECT_EQ(WindowImage(child)->size(), QSize(308, 228));
  EXPECT_EQ(ClientOrigin(child), (POINT{4, 24}));
  // The point finder sees the child over its parent, and the desktop elsewhere.
  EXPECT_EQ(WindowFromPoint(POINT{wr.left + 10, wr.top + 30}), child);
  // At (495, 395) the point is still just inside the parent's client area, which ends at 496 and
  // 396, and well clear of the child.
  EXPECT_EQ(WindowFromPoint(POINT{tr.right - 5, tr.bottom - 5}), top);
  EXPECT_EQ(WindowFromPoint(POINT{5000, 5000}), GetDesktopWindow());
  ShowWindow(child, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsZoomed(child));
  GetClientRect(child, &cr);
  RECT topCr;
  GetClientRect(top, &topCr);
  // The maximized child's client area is as wide as its parent's, so its own side frames do not
  // reduce it.
  EXPECT_EQ(cr.right, topCr.right);
  ShowWindow(child, SW_RESTORE);
  GetClientRect(child, &cr);
  EXPECT_EQ(cr, (RECT{0, 0, 300, 200}));
  ShowWindow(child, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(child));
  DestroyWindow(top);
  EXPECT_FALSE(IsWindow(child));  // children go with their parent
}

TEST_F(Windows, UpdateRegionsMakePaintMessagesWhenTheQueueIsEmpty) {
  HWND w = CreateWindow("TestRecording", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 80, 0, 0, 0, nullptr);
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);  // the first paint
  // GetUpdateRgn fills an existing region, so an empty one is made first and reused for each
  // query.
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetUpdateRgn(w, rgn, FALSE), NULLREGION);
  RECT a{10, 10, 20, 20}, b{30, 30, 40, 40};
  // The two rectangles do not touch, so together they form a complex region; validating b leaves a
  // alone, a simple one. Only a asks for erasing, which is enough for the WM_ERASEBKGND expected
  // below.
  InvalidateRect(w, &a, TRUE);
  InvalidateRect(w, &b, FALSE);
  EXPECT_EQ(GetUpdateRgn(w, rgn, FALSE), COMPLEXREGION);
  ValidateRect(w, &b);
  EXPECT_EQ(GetUpdateRgn(w, rgn, FALSE), SIMPLEREGION);
  // Posted after the invalidation yet delivered before the paint, which is made only once no
  // posted message is left.
  PostMessage(w, WM_USER + 5, 1, 2);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 5u);  // posted messages come before paint
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, UINT(WM_PAINT));
  gSeen.clear();
  DispatchMessage(&m);
  EXPECT_TRUE(saw(WM_ERASEBKGND));
  // DefWindowProc's handling of WM_PAINT has validated the region; were it left invalid, the next
  // peek would find another paint.
  EXPECT_EQ(GetUpdateRgn(w, rgn, FALSE), NULLREGION);
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  // Range filters select by number.
  PostMessage(w, WM_USER + 1000, 0, 0);
  PostMessage(w, WM_COMMAND, 3, 0);
  // Takes the second message and leaves the earlier one queued. The next peek has the range 0 to
  // 0, which means no filter on the number, and gets it.
  ASSERT_TRUE(PeekMessage(&m, 0, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(m.wParam, 3u);
  ASSERT_TRUE(PeekMessage(&m, w, 0, 0, PM_REMOVE));
  EXPECT_EQ(DispatchMessage(&m), 2024);
  EXPECT_EQ(SendMessage(w, WM_USER + 1000, 0, 0), 2024);
  DeleteObject(rgn);
  DestroyWindow(w);
}

TEST_F(Windows, AUserResizeIsBoundedByTheTrackingSizes) {
  HWND w = CreateWindow("TestRecording", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, 0, 0, 0, nullptr);
  gSeen.clear();
  WindowWidget(w)->resize(20, 10);  // as a window manager would
  // Lets Qt deliver the pending resize, so the size limits are applied before the rectangle is
  // read.
  QCoreApplication::processEvents();
  EXPECT_TRUE(saw(WM_GETMINMAXINFO));
  EXPECT_TRUE(saw(WM_SIZE));
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXMINTRACK));
  // The widget's height is the client height: the 10 asked for gains two frames and the caption,
  // 38 in all. Only the width had to be raised.
  EXPECT_EQ(r.bottom - r.top, 10 + 2 * 4 + 20);  // above the least height already
  DestroyWindow(w);
}

TEST_F(Windows, TextAndQuit) {
  HWND w = CreateWindow("TestRecording", "First", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  char buf[16];
  EXPECT_EQ(GetWindowText(w, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "First");
  SetWindowText(w, "A longer title");
  // The size includes the terminator, so 5 leaves room for four characters.
  EXPECT_EQ(GetWindowText(w, buf, 5), 4);
  EXPECT_STREQ(buf, "A lo");
  DestroyWindow(w);
  PostQuitMessage(3);
  MSG m;
  // GetMessage answers false for the quit message, which carries the exit code in wParam. Taking
  // it here also keeps it from a later test's loop.
  EXPECT_FALSE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.wParam, 3u);
}

TEST(Input, KeyStateAndTicks) {
  NoteKeyEvent(VK_SHIFT, true);
  // The high bit, 0x8000, means that the key is down; the low toggle bit is not looked at.
  EXPECT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);
  EXPECT_TRUE(GetAsyncKeyState(VK_SHIFT) & 0x8000);
  NoteKeyEvent(VK_SHIFT, false);
  EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
  NoteCursorPos({12, 34});
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p, (POINT{12, 34}));
  // The exact difference below needs a clock that does not run on between the two readings.
  // Unsigned subtraction keeps it right even if the tick count wraps.
  HeldClock held;
  DWORD t0 = GetTickCount();
  AdvanceClock(1000);
  EXPECT_EQ(GetTickCount() - t0, 1000u);
}

}  // namespace
}  // namespace plat::test
