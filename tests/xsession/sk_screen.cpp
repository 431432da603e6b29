#include "tests/xsession/sk_screen.h"

#include <gtest/gtest.h>

#include <thread>

namespace xs {

namespace {

// What the program draws with, as the user sees it: the active caption's colour, the strip's
// width, a scroll bar's thickness.
constexpr QRgb kActiveCaption = 0x000080;
constexpr int kStripWidth = 30;
constexpr int kButtonWidth = 29;
constexpr int kScrollBar = 16;

QRgb Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

// The strip's buttons, top to bottom, with the number of cells of their popup (0: none).
int GroupSize(int top) {
  switch (top) {
    case strip::kZoom: return 2;
    case strip::kRectangles: return 2;
    case strip::kPassive:
    case strip::kRealPassive:
    case strip::kActive: return 5;
    case strip::kPins: return 6;
    case strip::kMisc: return 2;
    default: return 0;
  }
}

}  // namespace

QPoint WorldWindow::Tool(int top, int cell) const {
  QPoint button(content.left() + kButtonWidth / 2, content.top() + top + 10);
  // The popup lies over the button moved up a pixel, its cells 29 pixels wide from the
  // button's left; the tracker counts cells from the button's own cell.
  if (cell > 0) button += QPoint(cell * kButtonWidth, 0);
  return button;
}

QPoint WorldWindow::Rewind() const {
  int size = (indicator.left() - view.left()) / 2;
  return QPoint(view.left() + size / 2, indicator.center().y());
}

QPoint WorldWindow::RunStop() const {
  int size = (indicator.left() - view.left()) / 2;
  return QPoint(view.left() + size + size / 2, indicator.center().y());
}

QPoint WorldWindow::StepBack() const {
  int size = (indicator.left() - view.left()) / 2;
  return QPoint(indicator.right() + 1 + size / 2, indicator.center().y());
}

QPoint WorldWindow::StepForward() const {
  int size = (indicator.left() - view.left()) / 2;
  return QPoint(indicator.right() + 1 + size + size / 2, indicator.center().y());
}

WorldWindow FindWorldWindow(const QImage& screen, QRect area) {
  WorldWindow w;
  area = area.intersected(screen.rect());
  for (int y = area.top(); y <= area.bottom() && w.caption.isEmpty(); ++y) {
    int first = -1, last = -1;
    for (int x = area.left(); x <= area.right(); ++x)
      if (Rgb(screen, x, y) == kActiveCaption) {
        if (first < 0) first = x;
        last = x;
      }
    if (first < 0 || last - first < 80) continue;
    // The band goes on while a good part of its row is of the caption's colour (the title's
    // letters, white, cover the rest; a long title reaches both ends).
    auto bandRow = [&](int row) {
      int navy = 0;
      for (int x = first; x <= last; ++x) navy += Rgb(screen, x, row) == kActiveCaption;
      return navy * 4 >= last - first + 1;
    };
    int bottom = y;
    while (bottom + 1 <= area.bottom() && bandRow(bottom + 1)) ++bottom;
    w.caption = QRect(QPoint(first, y), QPoint(last, bottom));
  }
  if (w.caption.isEmpty()) return w;
  // The content runs down as far as the strip's right edge, a black line over its height.
  const int edge = w.caption.left() + kStripWidth - 1;
  int bottom = w.caption.bottom() + 1;
  while (bottom + 1 <= area.bottom() && Rgb(screen, edge, bottom + 1) == 0) ++bottom;
  w.content = QRect(QPoint(w.caption.left(), w.caption.bottom() + 1), QPoint(w.caption.right(), bottom));
  w.view = QRect(QPoint(w.content.left() + kStripWidth, w.content.top()),
                 QPoint(w.content.right() - kScrollBar - 1, w.content.bottom() - kScrollBar));
  // The indicator's number box: the first long white run of the scroll bar row.
  const int row = w.content.bottom() - kScrollBar / 2;
  for (int x = w.view.left(); x <= w.view.right(); ++x) {
    if (Rgb(screen, x, row) != 0xFFFFFF) continue;
    int end = x;
    while (end + 1 <= w.view.right() && Rgb(screen, end + 1, row) == 0xFFFFFF) ++end;
    if (end - x >= 30) {
      w.indicator = QRect(QPoint(x, w.content.bottom() - kScrollBar + 1), QPoint(end, w.content.bottom()));
      break;
    }
    x = end;
  }
  return w;
}

WorldWindow WaitForWorldWindow(const Sk& sk, ms bound) {
  WorldWindow found;
  WaitUntil(
      [&] {
        Window frame = sk.Frame();
        if (!frame) return false;
        found = FindWorldWindow(GrabScreen(), frame.rect);
        return bool(found) && !found.indicator.isEmpty();
      },
      "an active world window in the frame", bound);
  return found;
}

bool ChooseMenu(const Sk& sk, char menu, const std::string& item) {
  Keys(std::string("alt+") + menu);
  if (!sk.WaitForPopup(ms(5000))) return false;
  std::this_thread::sleep_for(ms(80));
  // An item by its letter, or a sequence of keys separated by spaces.
  size_t start = 0;
  while (start < item.size()) {
    size_t space = item.find(' ', start);
    if (space == std::string::npos) space = item.size();
    Keys(item.substr(start, space - start));
    start = space + 1;
  }
  return sk.WaitForNoPopup(ms(5000));
}

bool ChooseMenuAndPlace(const Sk& sk, const WorldWindow& w, char menu, const std::string& item, QPoint at) {
  MoveTo(at);
  std::this_thread::sleep_for(ms(100));
  const QImage before = GrabScreen();
  if (!ChooseMenu(sk, menu, item)) return false;
  if (!WaitUntil([&] { return Changed(before, GrabScreen(), w.view); }, "the new gadget at the mouse")) return false;
  Click(at);
  sk.WaitIdle();
  return true;
}

void ChooseTool(const Sk& sk, const WorldWindow& w, int top, int cell) {
  (void)sk;
  if (cell == 0 || GroupSize(top) == 0) {
    Click(w.Tool(top));
    return;
  }
  // Pressing and dragging more than 3 pixels to the right opens the group's popup.
  QPoint start = w.Tool(top);
  Press(start);
  MoveTo(start + QPoint(6, 0));
  std::this_thread::sleep_for(ms(60));
  MoveTo(w.Tool(top, cell));
  std::this_thread::sleep_for(ms(60));
  Release(w.Tool(top, cell));
}

void DrawRectangle(const Sk& sk, const WorldWindow& w, QPoint from, QPoint to) {
  ChooseTool(sk, w, strip::kRectangles);
  sk.WaitIdle();
  Drag(w.At(from.x(), from.y()), w.At(to.x(), to.y()));
  sk.WaitIdle();
}

bool ChooseFile(const Sk& sk, char menu, const std::string& item, const std::string& title, const std::string& path) {
  if (!ChooseMenu(sk, menu, item) || !sk.WaitForWindow(title)) return false;
  sk.WaitForActive(title);
  sk.WaitIdle();
  Type(path);
  Keys("Return");
  if (!sk.WaitForNoWindow(title) || !WaitForFile(path)) return false;
  sk.WaitIdle();
  return true;
}

bool Changed(const QImage& before, const QImage& after, QRect area) {
  area = area.intersected(before.rect()).intersected(after.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (before.pixel(x, y) != after.pixel(x, y)) return true;
  return false;
}

}  // namespace xs
