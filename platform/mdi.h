// The MDI client: the child window of a frame that holds its document windows, driven by the
// old MDI messages. It keeps the active child (WM_MDIACTIVATE goes to the old child with
// FALSE, then to the new one with TRUE), brings a child to the top when it activates, and
// while a child is maximised puts that child's system menu first in the frame's menu bar.
#pragma once

#include "platform/window.h"

namespace plat {

constexpr const char* kMDIClientClass = "MDIClient";

struct CLIENTCREATESTRUCT {
  HMENU hWindowMenu = 0;
  UINT idFirstChild = 0;
};

// Makes the client of a frame window, filling its client area (registers the class once).
HWND CreateMDIClient(HWND frame);
// The frame's default handling: keeps the client the size of the frame's client area and
// passes the system commands of a maximised child's menu to that child.
LRESULT DefFrameProc(HWND frame, HWND client, UINT msg, WPARAM wp, LPARAM lp);
// A child's default handling: the system commands (restore, maximise, minimise, close, next
// and previous window).
LRESULT DefMDIChildProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// The system-menu keys of the active child: Ctrl+F4 closes it, Ctrl+F6 and Ctrl+Tab activate
// the next child, with Shift the previous one. Answers whether the key was one of them.
BOOL TranslateMDISysAccel(HWND client, const MSG* msg);

}  // namespace plat
