// The message loop's calls: queue order and filters, made-up WM_PAINT, timers, key
// translation, capture and the instance lock, fed through Qt input where the user's input
// would come from.
#include "platform/message_loop.h"

#include "fixture.h"
#include "platform/profile.h"

#include <QKeyEvent>
#include <QLockFile>
#include <QMouseEvent>
#include <QWidget>

#include <vector>

namespace plat {
namespace {

using test::registerPlainClass;

void clearQueue() {
  messageQueue().posted.clear();
  messageQueue().quitPosted = false;
}

class MessageLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    registerPlainClass();
    hwnd = CreateWindow("TestPlain", "loop", WS_POPUP, 10, 10, 80, 60, 0, 0, 0, nullptr);
    other = CreateWindow("TestPlain", "other", WS_POPUP, 100, 10, 80, 60, 0, 0, 0, nullptr);
    ValidateRect(hwnd, nullptr);
    ValidateRect(other, nullptr);
    clearQueue();
    HoldClock(true);  // waits move the clock on to their timer instead of taking real time
  }
  void TearDown() override {
    HoldClock(false);
    ReleaseCapture();
    DestroyWindow(hwnd);
    DestroyWindow(other);
    clearQueue();
  }
  std::vector<UINT> takeAll(HWND filter = 0, UINT min = 0, UINT max = 0) {
    std::vector<UINT> got;
    MSG m;
    while (PeekMessage(&m, filter, min, max, PM_REMOVE) && m.message != WM_PAINT) got.push_back(m.message);
    return got;
  }
  void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QWidget* w = WindowWidget(hwnd);
    Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
  }
  HWND hwnd = 0, other = 0;
};

TEST_F(MessageLoop, QueueKeepsArrivalOrderAndRangeFiltersLeaveTheRest) {
  PostMessage(hwnd, WM_USER + 1, 0, 0);
  mouse(QEvent::MouseButtonPress, {5, 6});
  mouse(QEvent::MouseMove, {7, 8});
  mouse(QEvent::MouseButtonRelease, {7, 8});
  PostMessage(other, WM_USER + 2, 0, 0);

  // A peek for mouse moves only leaves the button messages queued.
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
  EXPECT_EQ(m.hwnd, hwnd);
  EXPECT_EQ(LOWORD(uint32_t(m.lParam)), 7);
  EXPECT_EQ(HIWORD(uint32_t(m.lParam)), 8);
  EXPECT_FALSE(PeekMessage(&m, 0, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
  // Without removal the message stays; a window filter skips other windows' messages.
  ASSERT_TRUE(PeekMessage(&m, other, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 2);
  EXPECT_EQ(takeAll(hwnd), (std::vector<UINT>{WM_USER + 1, WM_LBUTTONDOWN, WM_LBUTTONUP}));
  EXPECT_EQ(takeAll(), (std::vector<UINT>{WM_USER + 2}));
}

TEST_F(MessageLoop, StatusTellsWhatWaits) {
  EXPECT_EQ(HIWORD(GetQueueStatus(QS_ALLINPUT)), 0);
  PostMessage(hwnd, WM_USER, 0, 0);
  EXPECT_EQ(HIWORD(GetQueueStatus(QS_ALLINPUT)), QS_POSTMESSAGE);
  EXPECT_EQ(HIWORD(GetQueueStatus(QS_KEY)), 0);
  clearQueue();
  ShowWindow(hwnd, SW_SHOW);
  InvalidateRect(hwnd, nullptr, FALSE);
  EXPECT_EQ(HIWORD(GetQueueStatus(QS_ALLINPUT)), QS_PAINT);
}

int gPaints = 0;
LRESULT countingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) ++gPaints;
  return DefWindowProc(h, m, w, l);  // BeginPaint validates
}

TEST_F(MessageLoop, PaintIsMadeUpOnceWhenNothingElseWaits) {
  test::registerTestClass("TestCountPaint", countingProc);
  HWND w = CreateWindow("TestCountPaint", "p", WS_POPUP, 0, 0, 30, 30, 0, 0, 0, nullptr);
  ShowWindow(w, SW_SHOW);
  ValidateRect(w, nullptr);
  clearQueue();
  InvalidateRect(w, nullptr, FALSE);
  PostMessage(w, WM_USER, 0, 0);
  gPaints = 0;
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER);  // posted messages come before painting
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  EXPECT_EQ(gPaints, 1);
  DestroyWindow(w);
}

TEST_F(MessageLoop, TimerComesAtItsIntervalOncePerTaking) {
  SetTimer(hwnd, 7, 50, nullptr);
  MSG m;
  EXPECT_FALSE(PeekMessage(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE));
  AdvanceClock(60);
  // Posted messages go first; the timer is lowest of all.
  PostMessage(hwnd, WM_USER, 0, 0);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_FALSE(PeekMessage(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE));  // one per interval
  AdvanceClock(60);
  EXPECT_TRUE(PeekMessage(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_TRUE(KillTimer(hwnd, 7));
  AdvanceClock(60);
  EXPECT_FALSE(PeekMessage(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_FALSE(KillTimer(hwnd, 7));
}

TEST_F(MessageLoop, GetMessageWaitsUntilTheTimer) {
  const uint64_t start = TickCount64();
  SetTimer(hwnd, 1, 30, nullptr);
  MSG m;
  ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(TickCount64() - start, 30u);  // the held clock went on to the timer, no further
  // A message that comes first ends the wait without moving the clock.
  SetTimer(hwnd, 1, 30, nullptr);
  PostMessage(hwnd, WM_USER, 0, 0);
  ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.message, WM_USER);
  EXPECT_EQ(TickCount64() - start, 30u);
  KillTimer(hwnd, 1);
  PostQuitMessage(3);
  EXPECT_FALSE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
}

TEST_F(MessageLoop, TranslateMessageMakesTheCharactersOfAKey) {
  QWidget* w = WindowWidget(hwnd);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QCoreApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
  QCoreApplication::sendEvent(w, &release);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_KEYDOWN);
  EXPECT_EQ(m.wParam, WPARAM('A'));
  EXPECT_TRUE(TranslateMessage(&m));
  EXPECT_FALSE(TranslateMessage(&m));  // the characters come once
  EXPECT_EQ(takeAll(), (std::vector<UINT>{WM_CHAR, WM_KEYUP}));
  // A key-down taken without translation (an accelerator) leaves no character behind.
  QCoreApplication::sendEvent(w, &press);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(takeAll(), std::vector<UINT>{});
}

class KeyCounter : public QWidget {
 public:
  using QWidget::QWidget;
  std::vector<int> keys;

 protected:
  void keyPressEvent(QKeyEvent* e) override { keys.push_back(e->key()); }
};

TEST_F(MessageLoop, KeysOfAnyWidgetOfAWindowComeThroughTheQueueFirst) {
  InstallInputFilter();
  auto* inner = new KeyCounter(WindowWidget(hwnd));
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, "\x1a");
  QApplication::sendEvent(inner, &press);
  EXPECT_TRUE(inner->keys.empty());  // not yet: the loop sees it first
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, hwnd);
  EXPECT_EQ(m.message, WM_KEYDOWN);
  EXPECT_EQ(m.wParam, WPARAM('Z'));
  EXPECT_FALSE(TranslateMessage(&m));  // the widget types its own characters
  DispatchMessage(&m);                 // ... when the key comes back to it
  EXPECT_EQ(inner->keys, std::vector<int>{Qt::Key_Z});
  // A key the loop took as an accelerator never reaches the widget.
  QApplication::sendEvent(inner, &press);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(inner->keys.size(), 1u);
  delete inner;
}

// A top-level window of its own inside a layer window (a file dialog, a message box, a menu's
// popup) runs its own loop while it is open: its keys go to it at once, never through the
// program's queue, where they would wait until it closed and then reach the world.
TEST_F(MessageLoop, KeysOfANativeTopLevelWindowGoStraightToIt) {
  InstallInputFilter();
  QWidget dialog(WindowWidget(hwnd), Qt::Dialog);
  auto* field = new KeyCounter(&dialog);
  for (int key : {Qt::Key_A, Qt::Key_1, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Escape}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(field, &press);
  }
  EXPECT_EQ(field->keys, (std::vector<int>{Qt::Key_A, Qt::Key_1, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Escape}));
  MSG m;
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE)) << "nothing of them waits for the program";
}

// A modifier let go while a menu's popup has the keys is let go for the program too: after a
// menu opened with Alt, Ctrl+Z is Ctrl+Z, not Ctrl+Alt+Z.
TEST_F(MessageLoop, AModifierReleasedInAPopupIsReleasedForTheProgram) {
  InstallInputFilter();
  auto* inner = new KeyCounter(WindowWidget(hwnd));
  QWidget popup(WindowWidget(hwnd), Qt::Popup);
  QKeyEvent altDown(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
  QApplication::sendEvent(inner, &altDown);
  EXPECT_TRUE(GetKeyState(VK_MENU) & 0x8000);
  QKeyEvent altUp(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
  QApplication::sendEvent(&popup, &altUp);
  EXPECT_FALSE(GetKeyState(VK_MENU) & 0x8000);
  // A key's own modifiers set the state right when a release was missed altogether.
  QApplication::sendEvent(inner, &altDown);
  QKeyEvent ctrlZ(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, "\x1a");
  QApplication::sendEvent(inner, &ctrlZ);
  EXPECT_FALSE(GetKeyState(VK_MENU) & 0x8000);
  EXPECT_TRUE(GetKeyState(VK_CONTROL) & 0x8000);
  QKeyEvent ctrlUp(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
  QApplication::sendEvent(inner, &ctrlUp);
  EXPECT_FALSE(GetKeyState(VK_CONTROL) & 0x8000);
  clearQueue();
  delete inner;
}

TEST_F(MessageLoop, CaptureSendsMouseInputToItsWindow) {
  MoveWindow(other, 200, 100, 80, 60, FALSE);
  EXPECT_EQ(SetCapture(other), nullptr);
  EXPECT_EQ(GetCapture(), other);
  mouse(QEvent::MouseMove, {15, 25});
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, other);
  // (10 + 15, 10 + 25) on the screen is (-175, -65) in the capturing window.
  EXPECT_EQ(int16_t(LOWORD(uint32_t(m.lParam))), -175);
  EXPECT_EQ(int16_t(HIWORD(uint32_t(m.lParam))), -65);
  ReleaseCapture();
  mouse(QEvent::MouseMove, {15, 25});
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, hwnd);
  // A destroyed capture window releases the capture.
  SetCapture(other);
  DestroyWindow(other);
  EXPECT_EQ(GetCapture(), nullptr);
  other = CreateWindow("TestPlain", "other", WS_POPUP, 100, 10, 80, 60, 0, 0, 0, nullptr);
}

TEST(InstanceLock, ASecondInstanceIsRefused) {
  ASSERT_TRUE(AcquireInstanceLock());
  EXPECT_TRUE(AcquireInstanceLock());  // this process holds it already
  QLockFile second(QString::fromStdString(ConfigDirectory()) + "/sk.lock");
  EXPECT_FALSE(second.tryLock(0));
  ReleaseInstanceLock();
  EXPECT_TRUE(second.tryLock(0));
  second.unlock();
}

}  // namespace
}  // namespace plat
