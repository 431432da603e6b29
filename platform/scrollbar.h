// Scroll bars: the control class "ScrollBar" (SBS_VERT for a vertical one) with a signed
// 16-bit range and position. The layer draws it (arrows, shaft, thumb) and turns the user's
// presses into the old scroll codes sent to its parent: WM_HSCROLL or WM_VSCROLL with the
// code in the low word of wParam, the thumb position in its high word and the control in
// lParam. Changes the program makes itself send no notification.
#pragma once

#include "platform/window.h"

namespace plat {

constexpr const char* kScrollBarClass = "ScrollBar";
constexpr DWORD SBS_HORZ = 0x0000, SBS_VERT = 0x0001;
enum : int { SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2 };
enum : int {
  SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7, SB_ENDSCROLL = 8
};

// Registers the class (once); CreateWindow(kScrollBarClass, ...) makes a control.
void RegisterScrollBarClass();
// SB_CTL only: the control itself. The position is kept inside the range.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);  // answers the previous position
int GetScrollPos(HWND hwnd, int bar);
void SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);
void GetScrollRange(HWND hwnd, int bar, int* min, int* max);
// Whether the window is a scroll bar control of the layer.
bool IsScrollBarControl(HWND hwnd);
// How many times the control was drawn (tests: a redraw that should not happen).
int ScrollBarDrawCount(HWND hwnd);

}  // namespace plat
