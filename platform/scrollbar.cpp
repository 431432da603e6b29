/*
 * Draws and runs scroll bar controls, holding one small record for each window in a map that its
 * creation message fills and its last message empties. A press is measured against the geometry of
 * arrows, shaft and thumb, and becomes a scroll code sent to the parent. The control does not move
 * its own thumb: the parent answers by setting a new position, which clamps it and, if asked,
 * redraws. Drawing and hit testing share one geometry calculation, so what is seen and what is
 * pressed agree.
 */
#include "platform/scrollbar.h"

#include "platform/message_loop.h"
#include "platform/window_internal.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <map>

namespace plat {
using namespace detail;

namespace {

struct Bar {
  int min = 0, max = 100, pos = 0;
  bool tracking = false;
  int draws = 0;
};

std::map<HWND, Bar>& bars() {
  static std::map<HWND, Bar> m;
  return m;
}

// Answers null for a window that is not a live scroll bar, which is how the public calls tell such
// handles apart. The pointer is into the map, so it must not be kept across a message that could
// destroy the control.
Bar* barOf(HWND h) {
  auto it = bars().find(h);
  return it == bars().end() ? nullptr : &it->second;
}

bool vertical(HWND h) { return (GetWindowLong(h, GWL_STYLE) & SBS_VERT) != 0; }

// Lengths along the bar: the arrow squares at both ends, the shaft between them, the thumb.
struct Geometry {
  int length = 0, arrow = 0, thumb = 0, thumbAt = 0;
};

// The thumb is square where room allows. For a vertical bar 16 wide and 116 long, arrow and thumb
// are 16 and the thumb's travel is 116 - 32 - 16 = 68. With range 0 to 100 and position 50 the
// thumb starts at 16 + 34 = 50. An empty or reversed range leaves it against the first arrow.
Geometry geometryOf(HWND h, const Bar& b) {
  RECT r{};
  GetClientRect(h, &r);
  bool v = vertical(h);
  Geometry g;
  g.length = v ? r.bottom : r.right;
  int breadth = v ? r.right : r.bottom;
  g.arrow = std::min(breadth, g.length / 2);
  g.thumb = std::min(breadth, std::max(0, g.length - 2 * g.arrow));
  int span = std::max(0, g.length - 2 * g.arrow - g.thumb);
  int range = b.max - b.min;
  g.thumbAt = g.arrow + (range > 0 ? int((long long)(b.pos - b.min) * span / range) : 0);
  return g;
}

void draw(HWND h) {
  Bar* b = barOf(h);
  QImage* img = windowImage(h);
  if (!b || !img) return;
  ++b->draws;
  QRect client = windowClientArea(h);
  QPainter p(img);
  p.setClipRect(client);
  p.translate(client.topLeft());
  bool v = vertical(h);
  Geometry g = geometryOf(h, *b);
  int breadth = v ? client.width() : client.height();
  auto along = [&](int at, int len) { return v ? QRect(0, at, breadth, len) : QRect(at, 0, len, breadth); };
  p.fillRect(QRect(QPoint(0, 0), client.size()), QColor(0xC0, 0xC0, 0xC0));
  p.setPen(Qt::black);
  for (QRect r : {along(0, g.arrow), along(g.length - g.arrow, g.arrow), along(g.thumbAt, g.thumb)}) {
    p.fillRect(r, QColor(0xE0, 0xE0, 0xE0));
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }
  p.end();
  // The picture is now complete, so the pending update is dropped; otherwise a direct redraw would
  // be followed by a needless paint message.
  ValidateRect(h, nullptr);
  windowDrawn(h);
}

void notify(HWND h, int code, int pos) {
  HWND parent = GetParent(h);
  if (!parent) return;
  UINT msg = vertical(h) ? WM_VSCROLL : WM_HSCROLL;
  SendMessage(parent, msg, WPARAM(MAKELONG(WORD(code), WORD(int16_t(pos)))), reinterpret_cast<LPARAM>(h));
}

// Inverse of the thumb placement, with the pointer held at the thumb's middle. In the bar of 116
// pixels, a pointer at 58 gives 58 - 16 - 8 = 34, and 34 * 100 / 68 = 50. A bar without travel
// answers its minimum.
int positionAt(HWND h, const Bar& b, int at) {
  Geometry g = geometryOf(h, b);
  int span = g.length - 2 * g.arrow - g.thumb;
  if (span <= 0) return b.min;
  int offset = std::clamp(at - g.arrow - g.thumb / 2, 0, span);
  return b.min + int((long long)offset * (b.max - b.min) / span);
}

LRESULT proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: bars()[h] = Bar{}; return 0;
    case WM_NCDESTROY: bars().erase(h); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      draw(h);
      return 0;
    }
    case WM_SIZE: InvalidateRect(h, nullptr, FALSE); return 0;
    case WM_LBUTTONDOWN: {
      Bar* b = barOf(h);
      if (!b) return 0;
      int x = int16_t(LOWORD(uint32_t(lp))), y = int16_t(HIWORD(uint32_t(lp)));
      int at = vertical(h) ? y : x;
      Geometry g = geometryOf(h, *b);
      if (at < g.arrow) notify(h, SB_LINEUP, 0);
      else if (at >= g.length - g.arrow) notify(h, SB_LINEDOWN, 0);
      else if (at < g.thumbAt) notify(h, SB_PAGEUP, 0);
      else if (at >= g.thumbAt + g.thumb) notify(h, SB_PAGEDOWN, 0);
      else {
        b->tracking = true;
        // Capture keeps moves and the release coming here when the pointer leaves the bar; the
        // end-of-scroll code waits for that release.
        SetCapture(h);
        return 0;
      }
      notify(h, SB_ENDSCROLL, 0);
      return 0;
    }
    case WM_MOUSEMOVE: {
      Bar* b = barOf(h);
      if (!b || !b->tracking) return 0;
      int at = vertical(h) ? int16_t(HIWORD(uint32_t(lp))) : int16_t(LOWORD(uint32_t(lp)));
      notify(h, SB_THUMBTRACK, positionAt(h, *b, at));
      return 0;
    }
    case WM_LBUTTONUP: {
      Bar* b = barOf(h);
      if (!b || !b->tracking) return 0;
      b->tracking = false;
      ReleaseCapture();
      int at = vertical(h) ? int16_t(HIWORD(uint32_t(lp))) : int16_t(LOWORD(uint32_t(lp)));
      notify(h, SB_THUMBPOSITION, positionAt(h, *b, at));
      notify(h, SB_ENDSCROLL, 0);
      return 0;
    }
    default: return DefWindowProc(h, msg, wp, lp);
  }
}

}  // namespace

void RegisterScrollBarClass() {
  static bool done = false;
  if (done) return;
  WNDCLASS wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = kScrollBarClass;
  done = RegisterClass(&wc) != 0;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  Bar* b = bar == SB_CTL ? barOf(hwnd) : nullptr;
  if (!b) return 0;
  int old = b->pos;
  // The bounds are sorted first because a range may be set with its minimum above its maximum, and
  // clamp needs them in order.
  b->pos = std::clamp(int(int16_t(pos)), std::min(b->min, b->max), std::max(b->min, b->max));
  if (redraw) draw(hwnd);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  Bar* b = bar == SB_CTL ? barOf(hwnd) : nullptr;
  return b ? b->pos : 0;
}

void SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
  Bar* b = bar == SB_CTL ? barOf(hwnd) : nullptr;
  if (!b) return;
  b->min = int16_t(min);
  b->max = int16_t(max);
  b->pos = std::clamp(b->pos, std::min(b->min, b->max), std::max(b->min, b->max));
  if (redraw) draw(hwnd);
}

void GetScrollRange(HWND hwnd, int bar, int* min, int* max) {
  Bar* b = bar == SB_CTL ? barOf(hwnd) : nullptr;
  if (min) *min = b ? b->min : 0;
  if (max) *max = b ? b->max : 0;
}

bool IsScrollBarControl(HWND hwnd) { return barOf(hwnd) != nullptr; }

int ScrollBarDrawCount(HWND hwnd) {
  Bar* b = barOf(hwnd);
  return b ? b->draws : 0;
}

}  // namespace plat
