// Windows: classes, window procedures, geometry, update regions, messages and their queue,
// system metrics, input state and ticks.
#pragma once

#include "platform/platform_types.h"

#include <deque>
#include <string>

class QImage;
class QWidget;

namespace plat {

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// Message numbers. Their values are fixed: the program selects messages by numeric range.
enum : UINT {
  WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
  WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A,
  WM_SETTEXT = 0x000C, WM_GETTEXT = 0x000D, WM_GETTEXTLENGTH = 0x000E, WM_PAINT = 0x000F,
  WM_CLOSE = 0x0010, WM_QUERYENDSESSION = 0x0011, WM_QUIT = 0x0012, WM_ERASEBKGND = 0x0014, WM_SHOWWINDOW = 0x0018,
  WM_SETCURSOR = 0x0020, WM_GETMINMAXINFO = 0x0024, WM_NCCREATE = 0x0081,
  WM_NCDESTROY = 0x0082, WM_NCACTIVATE = 0x0086, WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102,
  WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105, WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112,
  WM_TIMER = 0x0113, WM_HSCROLL = 0x0114, WM_VSCROLL = 0x0115, WM_INITMENU = 0x0116,
  WM_INITMENUPOPUP = 0x0117, WM_MOUSEFIRST = 0x0200, WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203,
  WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206,
  WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208, WM_MBUTTONDBLCLK = 0x0209,
  WM_MOUSELAST = 0x0209, WM_MDICREATE = 0x0220, WM_MDIDESTROY = 0x0221, WM_MDIACTIVATE = 0x0222,
  WM_MDIRESTORE = 0x0223, WM_MDINEXT = 0x0224, WM_MDIMAXIMIZE = 0x0225, WM_MDITILE = 0x0226,
  WM_MDICASCADE = 0x0227, WM_MDIICONARRANGE = 0x0228, WM_MDIGETACTIVE = 0x0229,
  WM_MDISETMENU = 0x0230, WM_USER = 0x0400
};
enum : int { WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2 };
// System commands (WM_SYSCOMMAND), also the ids of a maximised MDI child's menu.
enum : UINT {
  SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030,
  SC_NEXTWINDOW = 0xF040, SC_PREVWINDOW = 0xF050, SC_CLOSE = 0xF060, SC_RESTORE = 0xF120
};

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000, WS_POPUP = 0x80000000, WS_CHILD = 0x40000000,
                WS_MINIMIZE = 0x20000000, WS_VISIBLE = 0x10000000, WS_DISABLED = 0x08000000,
                WS_CLIPSIBLINGS = 0x04000000, WS_CLIPCHILDREN = 0x02000000,
                WS_MAXIMIZE = 0x01000000, WS_CAPTION = 0x00C00000, WS_BORDER = 0x00800000,
                WS_DLGFRAME = 0x00400000, WS_VSCROLL = 0x00200000, WS_HSCROLL = 0x00100000,
                WS_SYSMENU = 0x00080000, WS_THICKFRAME = 0x00040000,
                WS_MINIMIZEBOX = 0x00020000, WS_MAXIMIZEBOX = 0x00010000,
                WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                                      WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr UINT CS_VREDRAW = 0x0001, CS_HREDRAW = 0x0002, CS_DBLCLKS = 0x0008, CS_OWNDC = 0x0020,
               CS_BYTEALIGNCLIENT = 0x1000, CS_BYTEALIGNWINDOW = 0x2000;
// The layer's own class style: the window's widget paints nothing, so its parent's pixels
// show through it (windows whose parent draws for them).
constexpr UINT CS_SHOWSPARENT = 0x00010000;
constexpr UINT SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOACTIVATE = 0x0010;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(intptr_t(1));
constexpr int CW_USEDEFAULT = int(0x80000000u);

enum : int {
  SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_NORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3,
  SW_MAXIMIZE = 3, SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6, SW_SHOWMINNOACTIVE = 7,
  SW_SHOWNA = 8, SW_RESTORE = 9
};
enum : int { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
enum : int { GWL_WNDPROC = -4, GWL_ID = -12, GWL_STYLE = -16, GWL_USERDATA = -21 };
enum : UINT { PM_NOREMOVE = 0, PM_REMOVE = 1 };

// System metric indexes.
enum : int {
  SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4,
  SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7, SM_CYDLGFRAME = 8, SM_CYVTHUMB = 9,
  SM_CXHTHUMB = 10, SM_CXICON = 11, SM_CYICON = 12, SM_CXCURSOR = 13, SM_CYCURSOR = 14,
  SM_CYMENU = 15, SM_CXFULLSCREEN = 16, SM_CYFULLSCREEN = 17, SM_CYKANJIWINDOW = 18,
  SM_MOUSEPRESENT = 19, SM_CYVSCROLL = 20, SM_CXHSCROLL = 21, SM_DEBUG = 22, SM_SWAPBUTTON = 23,
  SM_CXMIN = 28, SM_CYMIN = 29, SM_CXSIZE = 30, SM_CYSIZE = 31, SM_CXFRAME = 32,
  SM_CYFRAME = 33, SM_CXMINTRACK = 34, SM_CYMINTRACK = 35, SM_CXDOUBLECLK = 36,
  SM_CYDOUBLECLK = 37, SM_CXICONSPACING = 38, SM_CYICONSPACING = 39, SM_MENUDROPALIGNMENT = 40,
  SM_PENWINDOWS = 41, SM_DBCSENABLED = 42
};

// Virtual key codes the program reads.
enum : int {
  VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04, VK_BACK = 0x08, VK_TAB = 0x09,
  VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25,
  VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
  VK_F1 = 0x70, VK_F4 = 0x73, VK_F6 = 0x75,
  // The punctuation keys of a US keyboard, by the key whatever the shift.
  VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE,
  VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE
};
enum : WPARAM { MK_LBUTTON = 1, MK_RBUTTON = 2, MK_SHIFT = 4, MK_CONTROL = 8, MK_MBUTTON = 16 };

struct WNDCLASS {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0, cbWndExtra = 0;
  HINSTANCE hInstance = 0;
  HICON hIcon = 0;
  HCURSOR hCursor = 0;
  HBRUSH hbrBackground = 0;
  const char* lpszMenuName = nullptr;
  const char* lpszClassName = nullptr;
};
struct CREATESTRUCT {
  void* lpCreateParams = nullptr;
  HINSTANCE hInstance = 0;
  HMENU hMenu = 0;
  HWND hwndParent = 0;
  int cy = 0, cx = 0, y = 0, x = 0;
  DWORD style = 0;
  const char* lpszName = nullptr;
  const char* lpszClass = nullptr;
};
struct MSG {
  HWND hwnd = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
  DWORD charsKey = 0;  // the layer's own: which characters TranslateMessage makes of a key-down
  // The layer's own: Shift, Ctrl and Alt as they were when a key message was posted (kModsKnown
  // set), so that the message is read with the keys held at its time, not at its taking.
  uint8_t modifiers = 0;
};
enum : uint8_t { kModShift = 1, kModControl = 2, kModAlt = 4, kModsKnown = 0x80 };
struct PAINTSTRUCT {
  HDC hdc = 0;
  BOOL fErase = FALSE;
  RECT rcPaint;
};
struct MINMAXINFO {
  POINT ptReserved, ptMaxSize, ptMaxPosition, ptMinTrackSize, ptMaxTrackSize;
};
struct WINDOWPLACEMENT {
  UINT length = 22;  // the old record's size
  UINT flags = 0;
  UINT showCmd = 0;  // SW_SHOWNORMAL, SW_SHOWMINIMIZED or SW_SHOWMAXIMIZED
  POINT ptMinPosition, ptMaxPosition;
  RECT rcNormalPosition;  // the restored rectangle (a child's in its parent's client area)
};

BOOL RegisterClass(const WNDCLASS* wc);
BOOL UnregisterClass(const char* name, HINSTANCE inst);
BOOL GetClassInfo(HINSTANCE inst, const char* name, WNDCLASS* out);

// Child windows take (x, y) in the parent's client coordinates, others in screen coordinates;
// (w, h) is the outer size. `menuOrId` is the child id for child windows.
HWND CreateWindow(const char* className, const char* title, DWORD style, int x, int y, int w,
                  int h, HWND parent, HMENU menuOrId, HINSTANCE inst, void* param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);  // visible with every ancestor
BOOL IsChild(HWND parent, HWND hwnd);
BOOL ShowWindow(HWND hwnd, int cmd);  // answers whether it was visible before
BOOL IsZoomed(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL MoveWindow(HWND hwnd, int x, int y, int w, int h, BOOL repaint);
BOOL BringWindowToTop(HWND hwnd);
// Moves the window to the bottom of its siblings (after HWND_BOTTOM, with SWP_NOMOVE and
// SWP_NOSIZE); other placements answer FALSE.
BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int w, int h, UINT flags);
HWND SetParent(HWND hwnd, HWND parent);
HWND GetParent(HWND hwnd);
HWND GetTopWindow(HWND parent);  // the top child in the z-order; 0 when none
// A window's sibling in the z-order: the top one, the bottom one, the one below or above it;
// 0 when there is none.
enum : UINT { GW_HWNDFIRST = 0, GW_HWNDLAST = 1, GW_HWNDNEXT = 2, GW_HWNDPREV = 3 };
HWND GetWindow(HWND hwnd, UINT cmd);
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp);
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp);
HWND GetDesktopWindow();
BOOL GetWindowRect(HWND hwnd, RECT* r);  // screen coordinates
BOOL GetClientRect(HWND hwnd, RECT* r);  // (0, 0, width, height)
BOOL ClientToScreen(HWND hwnd, POINT* p);
BOOL ScreenToClient(HWND hwnd, POINT* p);
HWND WindowFromPoint(POINT screen);
HWND ChildWindowFromPoint(HWND parent, POINT client);
BOOL SetWindowText(HWND hwnd, const char* text);
int GetWindowText(HWND hwnd, char* buf, int max);
int GetWindowTextLength(HWND hwnd);
intptr_t GetWindowLong(HWND hwnd, int index);  // extra bytes at offsets 0, 8, 16 ...
intptr_t SetWindowLong(HWND hwnd, int index, intptr_t value);
WORD GetWindowWord(HWND hwnd, int index);
WORD SetWindowWord(HWND hwnd, int index, WORD value);
HWND GetFocus();
HWND SetFocus(HWND hwnd);
HWND GetActiveWindow();
HWND SetActiveWindow(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);  // hwnd 0: a thread message
void PostQuitMessage(int code);
// Lets Qt process pending events, then takes the first queued message in [min, max] (0, 0: any)
// for the window (0: any); WM_PAINT is made up from update regions when nothing else waits.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT min, UINT max, UINT remove);
BOOL GetMessage(MSG* msg, HWND hwnd, UINT min, UINT max);  // FALSE for WM_QUIT
LRESULT DispatchMessage(const MSG* msg);

// Update regions (client coordinates).
BOOL InvalidateRect(HWND hwnd, const RECT* r, BOOL erase);  // null: the whole client area
// How often a window was invalidated, moved, sized, shown or hidden so far: what a user could
// see change on the screen (the tests ask whether a command changed anything).
int ScreenChangeCount();
BOOL ValidateRect(HWND hwnd, const RECT* r);
void InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase);
void ValidateRgn(HWND hwnd, HRGN rgn);
int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL erase);  // region type; the region receives a copy
BOOL GetUpdateRect(HWND hwnd, RECT* r, BOOL erase);
void UpdateWindow(HWND hwnd);  // sends WM_PAINT now when the update region is not empty
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);

int GetSystemMetrics(int index);

// Input state, from the layer's record of the input it delivered.
int16_t GetKeyState(int vk);       // bit 15 down, bit 0 toggled
int16_t GetAsyncKeyState(int vk);  // bit 15 down now
BOOL GetCursorPos(POINT* p);
BOOL SetCursorPos(int x, int y);
HCURSOR SetCursor(HCURSOR c);
enum : int { IDC_ARROW = 32512, IDC_IBEAM = 32513, IDC_WAIT = 32514, IDC_CROSS = 32515 };
HCURSOR LoadStandardCursor(int id);

// Milliseconds since start, from a 64-bit monotonic clock (32-bit value, wraps).
DWORD GetTickCount();
uint64_t TickCount64();

// The queue of posted and input messages, read by the program's loop.
struct MessageQueue {
  std::deque<MSG> posted;  // posted messages and input, in arrival order
  bool quitPosted = false;
  int quitCode = 0;
};
MessageQueue& messageQueue();

// Test and platform access.
QImage* WindowImage(HWND hwnd);  // the window's backing image (outer size, RGB32)
QWidget* WindowWidget(HWND hwnd);
POINT ClientOrigin(HWND hwnd);   // where the client area lies in the backing image
void AdvanceClock(uint64_t ms);  // moves the layer's clock forward (tests)
// Held (tests), the layer's clock stands still but for AdvanceClock, and a wait that only a
// timer can end moves the clock on to that timer at once instead of waiting in real time.
void HoldClock(bool held);
bool ClockHeld();
struct HeldClock {  // holds the clock for a scope (tests)
  HeldClock() { HoldClock(true); }
  ~HeldClock() { HoldClock(false); }
  HeldClock(const HeldClock&) = delete;
  HeldClock& operator=(const HeldClock&) = delete;
};
void NoteKeyEvent(int vk, bool down);  // records input as if delivered
void NoteCursorPos(POINT screen);
// The program as a whole was left for another one, or came back: its active window gets
// WM_ACTIVATE (WA_INACTIVE, or WA_ACTIVE again). The desktop's notices come here.
void NoteApplicationActive(bool active);
void SetSystemMetric(int index, int value);  // tests may drive metrics

}  // namespace plat
