// Timers, queue status, key translation, capture, the input filter and the instance lock.
#include "platform/message_loop.h"

#include "platform/cp1252.h"
#include "platform/profile.h"
#include "platform/window_internal.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLockFile>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace plat {
using namespace detail;

namespace {

struct Timer {
  HWND hwnd = 0;
  UINT id = 0;
  UINT interval = 1;      // milliseconds
  uint64_t due = 0;       // layer clock, milliseconds
  TIMERPROC proc = nullptr;
};
std::vector<Timer>& timers() {
  static std::vector<Timer> t;
  return t;
}
UINT gNextThreadTimer = 0x7F00;

HWND gCapture = 0;

// The characters a key-down brings, kept for TranslateMessage, by the message's place in the
// arrival order. Entries of messages taken without translation are dropped as they age.
struct PendingChars {
  uint64_t serial;
  std::string chars;
};
std::deque<PendingChars>& pendingChars() {
  static std::deque<PendingChars> d;
  return d;
}
uint64_t gKeySerial = 0;

// A key event of a widget that is not a window's own: queued for its window so that the loop
// sees it first (accelerators), then handed back to the widget when the loop dispatches it.
struct ReplayKey {
  QPointer<QWidget> target;
  std::unique_ptr<QKeyEvent> event;
};
std::map<DWORD, ReplayKey>& replays() {
  static std::map<DWORD, ReplayKey> r;
  return r;
}
bool gReplaying = false;


}  // namespace

namespace detail {

bool takeTimerMessage(MSG* msg, HWND hwnd, UINT min, UINT max, UINT remove) {
  if (!(min == 0 && max == 0) && !(WM_TIMER >= min && WM_TIMER <= max)) return false;
  uint64_t now = TickCount64();
  Timer* best = nullptr;
  for (Timer& t : timers())
    if (t.due <= now && (!hwnd || t.hwnd == hwnd || IsChild(hwnd, t.hwnd)) && (!best || t.due < best->due))
      best = &t;
  if (!best) return false;
  *msg = MSG{};
  msg->hwnd = best->hwnd;
  msg->message = WM_TIMER;
  msg->wParam = best->id;
  msg->lParam = LPARAM(reinterpret_cast<intptr_t>(best->proc));
  msg->time = GetTickCount();
  GetCursorPos(&msg->pt);
  // One pending WM_TIMER per timer: the next comes a whole interval after this one is taken.
  if (remove & PM_REMOVE) best->due = now + best->interval;
  return true;
}

void waitForEvents() {
  uint64_t now = TickCount64(), next = std::numeric_limits<uint64_t>::max();
  for (const Timer& t : timers()) next = std::min(next, t.due);
  if (next <= now) return;
  // The caller has just taken in what Qt had pending, so only the timer can end this wait.
  if (ClockHeld() && next != std::numeric_limits<uint64_t>::max()) {
    AdvanceClock(next - now);
    return;
  }
  std::unique_ptr<QTimer> wake;
  if (next != std::numeric_limits<uint64_t>::max()) {
    wake = std::make_unique<QTimer>();
    wake->setSingleShot(true);
    QObject::connect(wake.get(), &QTimer::timeout, [] {});
    wake->start(int(std::min<uint64_t>(next - now, 1u << 30)));
  }
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void postMouse(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (gCapture && gCapture != hwnd && IsWindow(gCapture)) {
    POINT p{int16_t(LOWORD(uint32_t(lp))), int16_t(HIWORD(uint32_t(lp)))};
    ClientToScreen(hwnd, &p);
    ScreenToClient(gCapture, &p);
    hwnd = gCapture;
    lp = LPARAM(MAKELONG(WORD(int16_t(p.x)), WORD(int16_t(p.y))));
  }
  PostMessage(hwnd, msg, wp, lp);
}

void postKey(HWND hwnd, UINT msg, WPARAM vk, LPARAM lp, const std::string& chars) {
  // PostMessage notes the modifiers held now with the key.
  if (!PostMessage(hwnd, msg, vk, lp) || chars.empty()) return;
  auto& q = messageQueue().posted;
  if (q.empty()) return;
  q.back().charsKey = DWORD(++gKeySerial);
  pendingChars().push_back({gKeySerial, chars});
  while (pendingChars().size() > 256) pendingChars().pop_front();
}

bool replayKey(const MSG* msg) {
  if (!msg || !msg->charsKey) return false;
  auto it = replays().find(msg->charsKey);
  if (it == replays().end()) return false;
  ReplayKey r = std::move(it->second);
  replays().erase(it);
  if (r.target) {
    gReplaying = true;
    QCoreApplication::sendEvent(r.target, r.event.get());
    gReplaying = false;
  }
  return true;
}

void windowGone(HWND hwnd) {
  std::erase_if(timers(), [&](const Timer& t) { return t.hwnd == hwnd && hwnd; });
  if (gCapture == hwnd) gCapture = 0;
  forgetWindowMenu(hwnd);
}

}  // namespace detail

DWORD GetQueueStatus(UINT flags) {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
  UINT have = 0;
  for (const MSG& m : messageQueue().posted) {
    if (m.message >= WM_KEYDOWN && m.message <= 0x108) have |= QS_KEY;
    else if (m.message == WM_MOUSEMOVE) have |= QS_MOUSEMOVE;
    else if (m.message >= WM_LBUTTONDOWN && m.message <= WM_MOUSELAST) have |= QS_MOUSEBUTTON;
    else have |= QS_POSTMESSAGE;
  }
  if (messageQueue().quitPosted) have |= QS_POSTMESSAGE;
  uint64_t now = TickCount64();
  for (const Timer& t : timers())
    if (t.due <= now) have |= QS_TIMER;
  MSG probe;
  if (!(have & ~QS_TIMER) && PeekMessage(&probe, 0, WM_PAINT, WM_PAINT, PM_NOREMOVE)) have |= QS_PAINT;
  have &= flags;
  return MAKELONG(WORD(have), WORD(have));
}

UINT SetTimer(HWND hwnd, UINT id, UINT ms, TIMERPROC proc) {
  if (hwnd && !IsWindow(hwnd)) return 0;
  if (!hwnd) id = ++gNextThreadTimer;
  UINT interval = std::max<UINT>(ms, 1);
  for (Timer& t : timers())
    if (t.hwnd == hwnd && t.id == id) {
      t.interval = interval;
      t.due = TickCount64() + interval;
      t.proc = proc;
      return hwnd ? UINT(TRUE) : id;
    }
  timers().push_back({hwnd, id, interval, TickCount64() + interval, proc});
  return hwnd ? (id ? id : TRUE) : id;
}

BOOL KillTimer(HWND hwnd, UINT id) {
  size_t before = timers().size();
  std::erase_if(timers(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  // A WM_TIMER already taken is gone; none of this timer stays behind.
  return timers().size() != before;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  auto& pend = pendingChars();
  auto it = std::find_if(pend.begin(), pend.end(), [&](const PendingChars& p) { return msg->charsKey && p.serial == msg->charsKey; });
  if (it == pend.end()) return FALSE;
  std::string chars = std::move(it->chars);
  pend.erase(it);
  auto& q = messageQueue().posted;
  UINT charMsg = msg->message == WM_SYSKEYDOWN ? UINT(0x0106) /* WM_SYSCHAR */ : UINT(WM_CHAR);
  for (auto c = chars.rbegin(); c != chars.rend(); ++c) {
    MSG m = *msg;
    m.message = charMsg;
    m.wParam = WPARAM(static_cast<unsigned char>(*c));
    m.charsKey = 0;
    q.push_front(m);
  }
  return TRUE;
}

HWND SetCapture(HWND hwnd) {
  HWND old = gCapture;
  gCapture = IsWindow(hwnd) ? hwnd : 0;
  if (QWidget* w = WindowWidget(gCapture)) w->grabMouse();
  return old;
}

BOOL ReleaseCapture() {
  if (QWidget* w = WindowWidget(gCapture)) w->releaseMouse();
  gCapture = 0;
  return TRUE;
}

HWND GetCapture() { return IsWindow(gCapture) ? gCapture : 0; }

namespace {

// The layer window a widget belongs to: the nearest ancestor that is a window's widget, within
// the widget's own top-level window. A top-level window that is not a layer window (a file,
// print or colour dialog, a message box, a menu's popup) keeps its keys: its own event loop
// runs while it is open and the program's queue would hold them until after it closed.
HWND layerWindowOf(QWidget* w) {
  for (; w; w = w->parentWidget()) {
    QVariant v = w->property("plat.hwnd");
    if (v.isValid()) return reinterpret_cast<HWND>(uintptr_t(v.toULongLong()));
    if (w->isWindow()) return 0;
  }
  return 0;
}

// The state of Shift, Ctrl and Alt as the program reads it (GetKeyState, the accelerators)
// follows every key event of the application, including those a menu's popup or a native
// dialog takes: a release the program never saw would leave the key held for it, so that
// Ctrl+Z read as Ctrl+Alt+Z after a menu opened with Alt. Any other key brings the state
// the event itself carries.
void NoteModifierKeys(const QKeyEvent* k) {
  bool down = k->type() == QEvent::KeyPress;
  switch (k->key()) {
    case Qt::Key_Shift: NoteKeyEvent(VK_SHIFT, down); return;
    case Qt::Key_Control: NoteKeyEvent(VK_CONTROL, down); return;
    case Qt::Key_Alt: NoteKeyEvent(VK_MENU, down); return;
    default: break;
  }
  Qt::KeyboardModifiers m = k->modifiers();
  auto held = [](int vk, bool now) {
    if (bool(GetKeyState(vk) & 0x8000) != now) NoteKeyEvent(vk, now);
  };
  held(VK_SHIFT, m & Qt::ShiftModifier);
  held(VK_CONTROL, m & Qt::ControlModifier);
  held(VK_MENU, m & Qt::AltModifier);
}

class InputFilter : public QObject {
 protected:
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (gReplaying || (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)) return false;
    NoteModifierKeys(static_cast<QKeyEvent*>(e));
    auto* w = qobject_cast<QWidget*>(obj);
    if (!w || w->property("plat.hwnd").isValid()) return false;  // a window's own widget posts itself
    HWND h = layerWindowOf(w);
    if (!h || !IsWindow(h)) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    int vk = virtualKeyOf(k->key());
    if (!vk) return false;
    bool down = e->type() == QEvent::KeyPress;
    NoteKeyEvent(vk, down);
    // The widget types its own characters when the key comes back to it.
    postKey(h, down ? WM_KEYDOWN : WM_KEYUP, WPARAM(vk), LPARAM(k->isAutoRepeat() ? 0x40000001 : 1), std::string());
    MSG& queued = messageQueue().posted.back();
    queued.charsKey = DWORD(++gKeySerial);
    replays()[queued.charsKey] = {w, std::make_unique<QKeyEvent>(k->type(), k->key(), k->modifiers(), k->text(),
                                                                  k->isAutoRepeat(), k->count())};
    while (replays().size() > 256) replays().erase(replays().begin());
    return true;
  }
};

}  // namespace

void InstallInputFilter() {
  static QPointer<InputFilter> filter;
  if (filter || !QCoreApplication::instance()) return;
  filter = new InputFilter;
  filter->setParent(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(filter);
}

namespace {
std::unique_ptr<QLockFile>& instanceLock() {
  static std::unique_ptr<QLockFile> lock;
  return lock;
}
}  // namespace

bool AcquireInstanceLock() {
  auto& lock = instanceLock();
  if (lock) return true;
  QString dir = QString::fromStdString(ConfigDirectory());
  QDir().mkpath(dir);
  auto l = std::make_unique<QLockFile>(dir + "/sk.lock");
  l->setStaleLockTime(0);  // a lock left by a process that died is taken over
  if (!l->tryLock(0)) return false;
  lock = std::move(l);
  return true;
}

void ReleaseInstanceLock() { instanceLock().reset(); }

}  // namespace plat

