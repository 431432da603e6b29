// The message loop's calls beyond the queue itself: timers, queue status, key translation,
// mouse capture, the application-wide input filter and the second-instance lock.
#pragma once

#include "platform/window.h"

#include <string>

namespace plat {

enum : UINT { PM_NOYIELD = 0x0002 };

// Queue status bits: the high word tells what is waiting now.
enum : UINT {
  QS_KEY = 0x0001, QS_MOUSEMOVE = 0x0002, QS_MOUSEBUTTON = 0x0004, QS_POSTMESSAGE = 0x0008,
  QS_TIMER = 0x0010, QS_PAINT = 0x0020, QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON,
  QS_INPUT = QS_MOUSE | QS_KEY, QS_ALLINPUT = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT
};
// What waits in the queue (high word), selected by `flags`; lets Qt deliver pending input
// first. The low word (what arrived since the last call) is the same here.
DWORD GetQueueStatus(UINT flags);

// Timers: WM_TIMER (wParam the id) comes when nothing else waits, at most one pending per
// timer, at the timer's interval (milliseconds; 0 counts as 1). A window's id replaces the
// same id; hwnd 0 answers a new id. Answers the id, 0 on failure.
using TIMERPROC = void (*)(HWND, UINT, UINT, DWORD);
UINT SetTimer(HWND hwnd, UINT id, UINT ms, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT id);

// Puts the characters of a WM_KEYDOWN (or WM_SYSKEYDOWN) in front of the queue as WM_CHAR.
BOOL TranslateMessage(const MSG* msg);

// Mouse input goes to the capture window (in its client coordinates) while one is set.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

// The application-wide input filter: key events for every widget of the layer's windows
// become queued messages of the window they belong to, so that the program's loop sees them
// before anything else (accelerators work whatever has the focus). A key of a widget that is
// not a window's own goes back to that widget when the loop dispatches its message; a key the
// loop translated as an accelerator never reaches it. Installed once a Qt application exists;
// safe to call again.
void InstallInputFilter();

// The second-instance test: a lock file in the configuration directory. Answers true when
// this process holds the lock (kept until ReleaseInstanceLock or exit) (no other instance runs), false when another process holds it.
bool AcquireInstanceLock();
void ReleaseInstanceLock();

}  // namespace plat
