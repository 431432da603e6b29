/*
 * Wraps a platform scroll bar control in an object and keeps a map from control window to object,
 * so that a notification carrying just the window can be routed. Creation enters the bar in the
 * map and the destructor takes it out. Steps, thumb moves and transfers end in ScrollBarSetValue,
 * which clamps to the range read back from the control; the object stores neither range nor
 * position itself.
 */
#include "app/scroll_bar.h"

#include <algorithm>
#include <map>

using namespace plat;

namespace {
// The bars by their controls, so that a parent's scroll notification finds its bar.
std::map<HWND, TSSScrollBar*>& Bars() {
  static std::map<HWND, TSSScrollBar*> bars;
  return bars;
}
}  // namespace

bool TSSScrollBar::CreateControl(HWND parent, int identifier, int x, int y, int width, int height, bool horizontal) {
  RegisterScrollBarClass();
  if (!horizontal && width == 0) width = GetSystemMetrics(SM_CXVSCROLL);
  if (horizontal && height == 0) height = GetSystemMetrics(SM_CYHSCROLL);
  DWORD style = WS_CHILD | WS_VISIBLE | (horizontal ? SBS_HORZ : SBS_VERT);
  HWND h = CreateWindow(kScrollBarClass, "", style, x, y, width, height, parent, HMENU(identifier), nullptr, nullptr);
  if (!h) return false;
  fHWindow = h;
  Bars()[h] = this;
  return true;
}

TSSScrollBar* TSSScrollBar::NewScrollBar(HWND parent, int identifier, int x, int y, int width, int height,
                                         bool horizontal) {
  auto* bar = new TSSScrollBar;
  if (!bar->CreateControl(parent, identifier, x, y, width, height, horizontal)) {
    delete bar;
    return nullptr;
  }
  // CreateControl leaves the range alone, so it is set here, once the control exists.
  SetScrollRange(bar->fHWindow, SB_CTL, 0, 100, FALSE);
  return bar;
}

TSSScrollBar* TSSScrollBar::FromWindow(HWND control) {
  auto it = Bars().find(control);
  return it == Bars().end() ? nullptr : it->second;
}

TSSScrollBar::~TSSScrollBar() {
  // The entry goes before the window does, so messages sent during destruction no longer find this
  // bar.
  if (fHWindow) Bars().erase(fHWindow);
  if (fHWindow && IsWindow(fHWindow)) DestroyWindow(fHWindow);
}

void TSSScrollBar::ScrollBarGetRange(int16_t& minimum, int16_t& maximum) const {
  int mn = 0, mx = 0;
  GetScrollRange(fHWindow, SB_CTL, &mn, &mx);
  minimum = int16_t(mn);
  maximum = int16_t(mx);
}

int16_t TSSScrollBar::ScrollBarGetPos() const { return int16_t(GetScrollPos(fHWindow, SB_CTL)); }

void TSSScrollBar::ScrollBarSetRange(int16_t minimum, int16_t maximum) {
  SetScrollRange(fHWindow, SB_CTL, minimum, maximum, FALSE);
}

void TSSScrollBar::ScrollBarSetValue(int16_t position) {
  int16_t mn, mx;
  ScrollBarGetRange(mn, mx);
  // The upper bound is raised to at least mn, as std::clamp requires: a range of 10 to 4 pins the
  // position at 10.
  position = std::clamp(position, mn, std::max(mn, mx));
  if (position != ScrollBarGetPos()) SetScrollPos(fHWindow, SB_CTL, position, TRUE);
}

int16_t TSSScrollBar::ScrollBarDeltaPos(int16_t delta) {
  // The sum is an int, so 32760 + 100 is held at 32767 instead of wrapping to a negative position.
  if (delta != 0) ScrollBarSetValue(int16_t(std::clamp(ScrollBarGetPos() + delta, -32768, 32767)));
  return ScrollBarGetPos();
}

void TSSScrollBar::HandleScroll(int code, int16_t thumb) {
  int16_t mn, mx;
  ScrollBarGetRange(mn, mx);
  switch (code) {
    case SB_LINEUP: ScrollBarDeltaPos(int16_t(-fLineStep)); break;
    case SB_LINEDOWN: ScrollBarDeltaPos(fLineStep); break;
    case SB_PAGEUP: ScrollBarDeltaPos(int16_t(-fPageStep)); break;
    case SB_PAGEDOWN: ScrollBarDeltaPos(fPageStep); break;
    case SB_THUMBPOSITION: case SB_THUMBTRACK: ScrollBarSetValue(thumb); break;
    case SB_TOP: ScrollBarSetValue(mn); break;
    case SB_BOTTOM: ScrollBarSetValue(mx); break;
    default: break;
  }
}

int TSSScrollBar::ScrollBarTransfer(int16_t* buffer, int16_t direction) {
  if (!buffer) return 6;
  if (direction == kTransferGet) {
    ScrollBarGetRange(buffer[0], buffer[1]);
    buffer[2] = ScrollBarGetPos();
  } else if (direction == kTransferSet) {
    // The range must come first, because the position is clamped against it.
    ScrollBarSetRange(buffer[0], buffer[1]);
    ScrollBarSetValue(buffer[2]);
  }
  return 6;
}
