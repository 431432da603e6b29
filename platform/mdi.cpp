/*
 * Runs the client window that holds a frame's document windows, and the default handling for the
 * frame and those children. Each client has a ClientState, made at WM_CREATE and erased at
 * WM_NCDESTROY, which records the active child, the maximised child and the popup placed in the
 * frame's menu bar. Keyboard shortcuts and that popup's commands become WM_SYSCOMMAND for the
 * active child, whose default procedure shows, closes or asks the client to switch windows.
 * Changes of the active child to another window go through activate, and the detail functions let
 * the window code report children that vanish or change their maximised state.
 */
#include "platform/mdi.h"

#include "platform/menu.h"
#include "platform/window_internal.h"

#include <algorithm>
#include <map>
#include <vector>

namespace plat {
using namespace detail;

namespace {

// sysMenu and sysMenuIn are set and cleared together; a nonzero sysMenu means the popup exists and
// insertSysMenu must not add another.
struct ClientState {
  HWND active = 0;
  HWND maximized = 0;     // the maximised child, whose system menu leads the frame's menu bar
  HMENU sysMenuIn = 0;    // the menu bar that holds it
  HMENU sysMenu = 0;
};

std::map<HWND, ClientState>& clients() {
  static std::map<HWND, ClientState> m;
  return m;
}

// The pointer survives changes to other clients' entries, as map nodes do not move, but dangles
// once this client's entry is erased. Look it up again after sending messages that could destroy
// the client.
ClientState* stateOf(HWND client) {
  auto it = clients().find(client);
  return it == clients().end() ? nullptr : &it->second;
}

void repaintCaption(HWND child) {
  if (IsWindow(child)) SendMessage(child, WM_NCACTIVATE, 0, 0);
}

// The popup is found by its handle, since its position may have shifted, and the bar is checked
// first because it may have been destroyed already. RemoveMenu only detaches a popup, so
// DestroyMenu must follow. The bar is not redrawn here; that is left to the callers.
void removeSysMenu(ClientState& st) {
  if (!st.sysMenu) return;
  if (IsMenu(st.sysMenuIn)) {
    int n = GetMenuItemCount(st.sysMenuIn);
    for (int i = 0; i < n; ++i)
      if (GetSubMenu(st.sysMenuIn, i) == st.sysMenu) {
        RemoveMenu(st.sysMenuIn, UINT(i), MF_BYPOSITION);
        break;
      }
  }
  DestroyMenu(st.sysMenu);
  st.sysMenu = 0;
  st.sysMenuIn = 0;
}

// Does nothing without a frame menu, or while the popup is already in place, so one popup serves
// whichever child is maximised. Its item ids are SC_ values, which DefFrameProc recognises in
// WM_COMMAND and passes to the active child.
void insertSysMenu(HWND client, ClientState& st) {
  HWND frame = GetParent(client);
  HMENU bar = frame ? GetMenu(frame) : 0;
  if (!bar || st.sysMenu) return;
  HMENU pop = CreatePopupMenu();
  AppendMenu(pop, MF_STRING, SC_RESTORE, "&Restore");
  AppendMenu(pop, MF_STRING, SC_MINIMIZE, "Mi&nimize");
  AppendMenu(pop, MF_SEPARATOR, 0, nullptr);
  AppendMenu(pop, MF_STRING, SC_CLOSE, "&Close");
  InsertMenu(bar, 0, MF_BYPOSITION | MF_POPUP, uintptr_t(pop), "-");
  st.sysMenu = pop;
  st.sysMenuIn = bar;
  DrawMenuBar(frame);
}

// A child of 0 just deactivates the current one; a window that is not a direct child of this
// client is refused. The new value is stored before any message goes out, so a handler that asks
// for the active child already gets the new one.
void activate(HWND client, HWND child) {
  ClientState* st = stateOf(client);
  if (!st || st->active == child) return;
  if (child && (!IsWindow(child) || GetParent(child) != client)) return;
  HWND old = st->active;
  st->active = child;
  if (child) BringWindowToTop(child);
  if (old && IsWindow(old)) {
    repaintCaption(old);
    SendMessage(old, WM_MDIACTIVATE, FALSE, reinterpret_cast<LPARAM>(child));
  }
  // The old child's handler may have destroyed the client or the new child, or activated a third
  // window. The state is therefore fetched afresh, and the activation message is sent only if the
  // child is still the active one.
  st = stateOf(client);
  if (child && st && st->active == child && IsWindow(child)) {
    repaintCaption(child);
    SendMessage(child, WM_MDIACTIVATE, TRUE, reinterpret_cast<LPARAM>(old));
  }
}

// The client's shown children, bottom of the z-order first.
std::vector<HWND> shownChildren(HWND client) {
  std::vector<HWND> out;
  HWND top = GetTopWindow(client);
  // Walks upwards from the last sibling, so callers that place windows in this order handle the
  // front one last.
  for (HWND c = top ? GetWindow(top, GW_HWNDLAST) : 0; c; c = GetWindow(c, GW_HWNDPREV))
    if (IsWindowVisible(c)) out.push_back(c);
  return out;
}

// Cascade: every window that is not an icon, restored, one caption further down and right than
// the one behind it, the front one last; each as large as the client less the steps.
void cascade(HWND client) {
  std::vector<HWND> windows;
  for (HWND c : shownChildren(client))
    if (!IsIconic(c)) windows.push_back(c);
  RECT area;
  GetClientRect(client, &area);
  const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
  const int n = int(windows.size());
  // With three windows, a step of 24 and a 640 by 480 client, each is 592 by 432 at offsets 0, 24
  // and 48, so the last ends exactly at the client's corner. The minimum of 100 by 60 also covers
  // a client too small for the steps.
  const int w = std::max(100, int(area.right) - (n - 1) * step), h = std::max(60, int(area.bottom) - (n - 1) * step);
  for (int k = 0; k < n; ++k) {
    if (IsZoomed(windows[size_t(k)])) ShowWindow(windows[size_t(k)], SW_RESTORE);
    MoveWindow(windows[size_t(k)], k * step, k * step, w, h, TRUE);
  }
}

// Tile: the windows that are not icons share the client in a grid of nearly equal columns
// and rows, above the row of icons when there are any.
void tile(HWND client) {
  std::vector<HWND> windows;
  bool icons = false;
  for (HWND c : shownChildren(client)) {
    if (IsIconic(c)) icons = true;
    else windows.push_back(c);
  }
  if (windows.empty()) return;
  RECT area;
  GetClientRect(client, &area);
  // Keeps a strip one caption and two frames high free for the icons, but leaves the tiles at
  // least 60 pixels of height to share.
  if (icons) area.bottom = std::max(60, int(area.bottom) - GetSystemMetrics(SM_CYCAPTION) - 2 * GetSystemMetrics(SM_CYFRAME));
  const int n = int(windows.size());
  // Takes the smallest column count whose square reaches n, then rounds the rows up: five windows
  // give 3 columns and 2 rows.
  int columns = 1;
  while (columns * columns < n) ++columns;
  const int rows = (n + columns - 1) / columns;
  for (int k = 0; k < n; ++k) {
    const int row = k / columns, column = k % columns;
    // The last row may be short, and its windows widen to fill it: with five windows it holds 5 -
    // 3 = 2, each half the client's width, while those above get a third.
    const int inRow = row == rows - 1 ? n - row * columns : columns;
    const int w = int(area.right) / inRow, h = int(area.bottom) / rows;
    if (IsZoomed(windows[size_t(k)])) ShowWindow(windows[size_t(k)], SW_RESTORE);
    MoveWindow(windows[size_t(k)], column * w, row * h, w, h, TRUE);
  }
}

// Arrange Icons: the icons in a row along the client's bottom edge, from the left.
void arrangeIcons(HWND client) {
  RECT area;
  GetClientRect(client, &area);
  int x = 0;
  for (HWND c : shownChildren(client)) {
    if (!IsIconic(c)) continue;
    RECT r;
    GetWindowRect(c, &r);
    const int w = int(r.right - r.left), h = int(r.bottom - r.top);
    // Each icon keeps its size; only its position changes, with x advancing by the width of the
    // icon just placed.
    MoveWindow(c, x, int(area.bottom) - h, w, h, TRUE);
    x += w;
  }
}

LRESULT clientProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: clients()[hwnd] = ClientState{}; return 0;
    case WM_NCDESTROY: {
      // The popup must go first: its handles are kept only in the entry that is erased next.
      if (ClientState* st = stateOf(hwnd)) removeSysMenu(*st);
      clients().erase(hwnd);
      return 0;
    }
    case WM_MDIACTIVATE: activate(hwnd, reinterpret_cast<HWND>(wp)); return 0;
    case WM_MDIGETACTIVE: {
      ClientState* st = stateOf(hwnd);
      return st ? reinterpret_cast<LRESULT>(st->active) : 0;
    }
    case WM_MDIDESTROY: DestroyWindow(reinterpret_cast<HWND>(wp)); return 0;
    case WM_MDINEXT: {
      // The next child is the one below the active one, which goes to the bottom; the
      // previous child is the bottom one. Hidden children are passed over.
      ClientState* st = stateOf(hwnd);
      // A wParam of 0 means the active child. A window that is not this client's child ends the
      // request.
      HWND from = wp ? reinterpret_cast<HWND>(wp) : st ? st->active : 0;
      if (!from || GetParent(from) != hwnd) return 0;
      HWND to = 0;
      if (lp == 0) {
        for (HWND c = GetWindow(from, GW_HWNDNEXT); c && !to; c = GetWindow(c, GW_HWNDNEXT))
          if (IsWindowVisible(c)) to = c;
        if (!to) return 0;
        // Sinking the old window makes repeated requests visit every shown child: from the order
        // 1, 2, 3 the next is 2, leaving 2, 3, 1, and then 3. With no shown window below, nothing
        // moves.
        SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      } else {
        // Searches up from the bottom and stops at the starting window: from 1, 2, 3 it picks 3,
        // which activate raises to give 3, 1, 2.
        for (HWND c = GetWindow(from, GW_HWNDLAST); c && c != from && !to; c = GetWindow(c, GW_HWNDPREV))
          if (IsWindowVisible(c)) to = c;
        if (!to) return 0;
      }
      activate(hwnd, to);
      return 0;
    }
    case WM_MDICASCADE: cascade(hwnd); return 0;
    case WM_MDITILE: tile(hwnd); return 0;
    case WM_MDIICONARRANGE: arrangeIcons(hwnd); return 0;
    case WM_MDIMAXIMIZE: ShowWindow(reinterpret_cast<HWND>(wp), SW_SHOWMAXIMIZED); return 0;
    case WM_MDIRESTORE: ShowWindow(reinterpret_cast<HWND>(wp), SW_RESTORE); return 0;
    case WM_MDISETMENU: {
      HWND frame = GetParent(hwnd);
      HMENU old = frame ? GetMenu(frame) : 0;
      ClientState* st = stateOf(hwnd);
      // Without a new menu the message only reports the current one.
      if (!frame || !wp) return LRESULT(old);
      bool hadSys = st && st->sysMenu;
      // The popup has to leave the old bar before the switch, so that the old menu is handed back
      // without it and insertSysMenu, which refuses while sysMenu is set, can build one for the
      // new bar.
      if (st) removeSysMenu(*st);
      SetMenu(frame, HMENU(wp));
      if (st && hadSys && st->maximized) insertSysMenu(hwnd, *st);
      return LRESULT(old);
    }
    case WM_SIZE: {
      ClientState* st = stateOf(hwnd);
      // Restoring and maximising again makes the child take the client's new size. The copy in m
      // keeps the handle in case the restore clears st->maximized through mdiChildMaximized.
      if (st && st->maximized && IsWindow(st->maximized)) {
        HWND m = st->maximized;
        ShowWindow(m, SW_RESTORE);
        ShowWindow(m, SW_SHOWMAXIMIZED);
      }
      return 0;
    }
    default: return DefWindowProc(hwnd, msg, wp, lp);
  }
}

}  // namespace

namespace detail {
// The style test matters because GetParent also returns the owner of a popup window, which is not
// a document child.
bool isMdiChild(HWND hwnd) {
  HWND p = IsWindow(hwnd) ? GetParent(hwnd) : 0;
  return p && stateOf(p) && (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD);
}
HWND mdiActiveChild(HWND client) {
  ClientState* st = stateOf(client);
  return st ? st->active : 0;
}
void mdiChildGone(HWND client, HWND child) {
  ClientState* st = stateOf(client);
  if (!st) return;
  if (st->maximized == child) {
    st->maximized = 0;
    removeSysMenu(*st);
    if (HWND frame = GetParent(client)) DrawMenuBar(frame);
  }
  // Clearing active before calling activate means there is no old window there, so the vanished
  // child is sent no deactivation messages.
  if (st->active != child) return;
  st->active = 0;
  if (HWND next = GetTopWindow(client)) activate(client, next);
}
void mdiChildMaximized(HWND client, HWND child, bool maximized) {
  ClientState* st = stateOf(client);
  if (!st) return;
  if (maximized) {
    st->maximized = child;
    // When another child is already maximised, the new one replaces it in the record and the
    // existing popup stays. A later report that the former child was restored then no longer
    // matches and leaves the popup alone.
    insertSysMenu(client, *st);
  } else if (st->maximized == child) {
    st->maximized = 0;
    removeSysMenu(*st);
    if (HWND frame = GetParent(client)) DrawMenuBar(frame);
  }
}
}  // namespace detail

HWND CreateMDIClient(HWND frame) {
  static bool registered = false;
  // The class must exist before CreateWindow. The flag is set only on success, so a failed
  // registration is tried again at the next call.
  if (!registered) {
    WNDCLASS wc;
    wc.lpfnWndProc = clientProc;
    wc.lpszClassName = kMDIClientClass;
    wc.hbrBackground = HBRUSH(12 + 1);  // the application work space
    registered = RegisterClass(&wc) != 0;
  }
  // The client starts out filling the frame's client area; DefFrameProc keeps it that way on each
  // WM_SIZE.
  RECT r{};
  GetClientRect(frame, &r);
  CLIENTCREATESTRUCT ccs;
  return CreateWindow(kMDIClientClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, r.right, r.bottom, frame,
                      0, nullptr, &ccs);
}

LRESULT DefFrameProc(HWND frame, HWND client, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SIZE:
      if (IsWindow(client)) {
        RECT r{};
        GetClientRect(frame, &r);
        MoveWindow(client, 0, 0, r.right, r.bottom, TRUE);
      }
      return 0;
    case WM_COMMAND: {
      UINT id = LOWORD(uint32_t(wp));
      // System command values start at 0xF000, so this catches the items of the popup that
      // insertSysMenu adds. Lower ids are the application's own and get no action here.
      if (id >= 0xF000 && IsWindow(client))
        if (HWND active = mdiActiveChild(client)) SendMessage(active, WM_SYSCOMMAND, id, 0);
      return 0;
    }
    default: return DefWindowProc(frame, msg, wp, lp);
  }
}

// TRUE means the key was used up as a command and the message needs no further handling. Ctrl must
// be down and Alt up; GetKeyState is negative while a key is held.
BOOL TranslateMDISysAccel(HWND client, const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) || !IsWindow(client)) return FALSE;
  const bool control = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
  if (!control || alt) return FALSE;
  HWND active = mdiActiveChild(client);
  if (!active) return FALSE;
  UINT command = 0;
  switch (int(msg->wParam)) {
    case VK_F4: command = SC_CLOSE; break;
    case VK_F6:
    case VK_TAB: command = GetKeyState(VK_SHIFT) < 0 ? SC_PREVWINDOW : SC_NEXTWINDOW; break;
    default: return FALSE;
  }
  // Goes to the child rather than the client, so the child's own procedure sees the command before
  // DefMDIChildProc acts on it.
  SendMessage(active, WM_SYSCOMMAND, command, 0);
  return TRUE;
}

LRESULT DefMDIChildProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SYSCOMMAND:
      // The low four bits of a system command are reserved for the system, so they are masked off:
      // 0xF063 compares as 0xF060.
      switch (UINT(wp) & 0xFFF0) {
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_SHOWMAXIMIZED); return 0;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_SHOWMINIMIZED); return 0;
        // Sent as WM_CLOSE, not as a direct destroy, so the child's procedure can ask or refuse.
        case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); return 0;
        case SC_NEXTWINDOW:
        case SC_PREVWINDOW:
          // The client does the switching, as it knows the z-order. The comparison yields lParam 1
          // for the previous window and 0 for the next, as its WM_MDINEXT case expects.
          if (HWND client = GetParent(hwnd))
            SendMessage(client, WM_MDINEXT, reinterpret_cast<WPARAM>(hwnd), (UINT(wp) & 0xFFF0) == SC_PREVWINDOW);
          return 0;
        default: return 0;
      }
    default: return DefWindowProc(hwnd, msg, wp, lp);
  }
}

}  // namespace plat
