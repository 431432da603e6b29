// Windows of the layer: each has a backing RGB32 image of its outer size and a Qt widget that
// only copies that image to the screen. The layer keeps the geometry itself; frames and captions
// of child windows are drawn by the layer with the sizes the system metrics report.
#include "platform/window.h"

#include "platform/cp1252.h"
#include "platform/gdi_internal.h"
#include "platform/window_internal.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

namespace plat {
using namespace detail;

namespace {
// Invalidations, moves, sizes and visibility changes of windows so far.
int gScreenChanges = 0;

// Owns copies of the class strings, because the caller's pointers may not outlive the
// registration. The pointers inside the stored structure are cleared, and GetClassInfo fills them
// from these strings.
struct ClassInfo {
  WNDCLASS wc;
  std::string name;
  std::string menuName;
};

// Makes the key under which classes are found without regard to case; null becomes the empty text.
// The cast matters because tolower is undefined for negative character values.
std::string lower(const char* s) {
  std::string r = s ? s : "";
  for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

std::map<std::string, ClassInfo>& classes() {
  static std::map<std::string, ClassInfo> m;
  return m;
}

class LayerWidget;

// The state of one window. The object table owns it, so a pointer to it can dangle after a message
// is sent, since the handler may destroy the window. That is why code here looks the handle up
// again after SendMessage. The outer rectangle is the stored geometry; the client area is derived
// from it, the style and the menu bar.
struct WindowObj : Object {
  WindowObj() : Object(Kind::Window) {}
  ~WindowObj() override;
  HWND self = 0;
  std::string className;
  WNDPROC proc = nullptr;
  UINT classStyle = 0;
  HBRUSH background = 0;
  DWORD style = 0;
  std::string text;
  HWND parent = 0;
  intptr_t id = 0;
  QRect outer;          // child: parent's client coordinates; others: screen coordinates
  QRect restore;        // outer rectangle before maximising or minimising
  // Visibility lives here and not in the style word, from which the visible bit is stripped.
  // GetWindowLong puts the bit back when the style is read.
  bool visible = false, maximized = false, minimized = false, enabled = true;
  // Set once destruction has begun, so that a handler calling DestroyWindow again on the same
  // window is refused.
  bool destroying = false;
  QImage image;
  QRegion update;       // client coordinates
  // Remembers that the background must be cleared before the next paint; it is dropped when the
  // update region becomes empty.
  bool erase = false;
  std::vector<HWND> children;  // bottom first, top last
  // The class's extra window bytes, kept as slots of eight bytes and addressed by byte offsets
  // that are multiples of eight.
  std::vector<intptr_t> extra;
  intptr_t userData = 0;
  // A guarded pointer: it turns null if Qt deletes the widget by itself, as it does with the
  // children of a deleted parent widget. It is also null when there is no GUI application.
  QPointer<LayerWidget> widget;
};

// Answers null for a handle that is not, or no longer, a window, so it serves both as lookup and
// as validity test.
WindowObj* win(HWND h) { return lookup<WindowObj>(handleOf(h), Kind::Window); }

std::vector<HWND>& topLevels() {
  static std::vector<HWND> v;  // bottom first
  return v;
}

HWND gDesktop = 0, gFocus = 0, gActive = 0;
std::array<int, 43> gMetrics{};
bool gMetricsReady = false;
std::array<uint8_t, 256> gKeys{};  // bit 7 down, bit 0 toggled
POINT gCursor;
uint64_t gClockOffset = 0;

// Fills the table at first use. Without a GUI application or a screen the size is 800 by 600, so
// code can run without a display. The flag makes it run once, which keeps values that
// SetSystemMetric changes later.
void initMetrics() {
  if (gMetricsReady) return;
  gMetricsReady = true;
  int sw = 800, sh = 600;
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    if (QScreen* s = app->primaryScreen()) {
      sw = s->geometry().width();
      sh = s->geometry().height();
    }
  auto& m = gMetrics;
  m[SM_CXSCREEN] = sw; m[SM_CYSCREEN] = sh;
  m[SM_CXVSCROLL] = 16; m[SM_CYHSCROLL] = 16; m[SM_CYCAPTION] = 20;
  m[SM_CXBORDER] = 1; m[SM_CYBORDER] = 1; m[SM_CXDLGFRAME] = 4; m[SM_CYDLGFRAME] = 4;
  m[SM_CYVTHUMB] = 16; m[SM_CXHTHUMB] = 16; m[SM_CXICON] = 32; m[SM_CYICON] = 32;
  m[SM_CXCURSOR] = 32; m[SM_CYCURSOR] = 32; m[SM_CYMENU] = 20;
  m[SM_CXFULLSCREEN] = sw; m[SM_CYFULLSCREEN] = sh - 20; m[SM_CYKANJIWINDOW] = 0;
  m[SM_MOUSEPRESENT] = 1; m[SM_CYVSCROLL] = 16; m[SM_CXHSCROLL] = 16; m[SM_DEBUG] = 0;
  m[SM_SWAPBUTTON] = 0; m[SM_CXMIN] = 100; m[SM_CYMIN] = 28; m[SM_CXSIZE] = 18;
  m[SM_CYSIZE] = 18; m[SM_CXFRAME] = 4; m[SM_CYFRAME] = 4; m[SM_CXMINTRACK] = 100;
  m[SM_CYMINTRACK] = 28; m[SM_CXDOUBLECLK] = 4; m[SM_CYDOUBLECLK] = 4;
  m[SM_CXICONSPACING] = 64; m[SM_CYICONSPACING] = 64; m[SM_MENUDROPALIGNMENT] = 0;
  m[SM_PENWINDOWS] = 0; m[SM_DBCSENABLED] = 0;
}

// The frame on each side and the caption above the client area, from the style.
QMargins nonClient(DWORD style) {
  // Example: a sizable frame with a caption has margins of 4 left, 4 + 20 = 24 at the top, 4 right
  // and 4 at the bottom with the initial metrics. Standard scroll bars widen the right and bottom
  // margins.
  initMetrics();
  int fx = 0, fy = 0;
  if (style & WS_THICKFRAME) {
    fx = gMetrics[SM_CXFRAME];
    fy = gMetrics[SM_CYFRAME];
  } else if ((style & WS_CAPTION) == WS_DLGFRAME) {
    // The caption style is the border and dialog frame bits together, so this branch is for a
    // dialog frame without the border bit. For the same reason the caption height below needs both
    // bits set.
    fx = gMetrics[SM_CXDLGFRAME];
    fy = gMetrics[SM_CYDLGFRAME];
  } else if (style & WS_BORDER) {
    fx = gMetrics[SM_CXBORDER];
    fy = gMetrics[SM_CYBORDER];
  }
  int cap = (style & WS_CAPTION) == WS_CAPTION ? gMetrics[SM_CYCAPTION] : 0;
  int right = fx + ((style & WS_VSCROLL) ? gMetrics[SM_CXVSCROLL] : 0);
  int bottom = fy + ((style & WS_HSCROLL) ? gMetrics[SM_CYHSCROLL] : 0);
  return QMargins(fx, fy + cap, right, bottom);
}

// A top-level window's menu bar lies between its caption and its client area.
int menuStrip(const WindowObj* w) {
  return (w->style & WS_CHILD) && w->parent ? 0 : menuBarHeight(w->self);
}

// Where the client area lies inside the window's image. A child of 200 by 100 with margins 4, 24,
// 4, 4 has its client at (4, 24), 192 by 72. A window smaller than its frame gets an empty client
// area instead of a negative size.
QRect clientInImage(const WindowObj* w) {
  QRect r(QPoint(0, 0), w->outer.size());
  QRect c = r.marginsRemoved(nonClient(w->style) + QMargins(0, menuStrip(w), 0, 0));
  if (c.width() < 0) c.setWidth(0);
  if (c.height() < 0) c.setHeight(0);
  return c;
}

// Climbs the chain of child windows, adding each parent's client corner. A child at (10, 10) whose
// top-level parent is at (100, 100) with its client corner at (4, 24) starts at (114, 134) on the
// screen.
QPoint screenOrigin(const WindowObj* w) {  // outer top-left on the screen
  if (w->parent && (w->style & WS_CHILD)) {
    const WindowObj* p = win(w->parent);
    if (p) return screenOrigin(p) + clientInImage(p).topLeft() + w->outer.topLeft();
  }
  return w->outer.topLeft();
}

bool isChildStyle(const WindowObj* w) { return (w->style & WS_CHILD) && w->parent; }

// Draws the frame into the window's own image. Top-level windows are left out, as the desktop's
// window manager gives them a frame.
void paintNonClient(WindowObj* w) {
  QMargins m = nonClient(w->style);
  if (m.isNull() || w->image.isNull() || !isChildStyle(w)) return;
  QPainter p(&w->image);
  QRect all = w->image.rect();
  QRegion frame = QRegion(all) - QRegion(clientInImage(w));
  // Clipping the client area away lets the frame be redrawn at will, for a new title or a change
  // of activation, without harming what the program has drawn.
  p.setClipRegion(frame);
  p.fillRect(all, QColor(0xC0, 0xC0, 0xC0));
  p.setPen(Qt::black);
  p.drawRect(all.adjusted(0, 0, -1, -1));
  if ((w->style & WS_CAPTION) == WS_CAPTION) {
    // The top margin is frame plus caption, so taking the caption off leaves the caption's upper
    // edge. Its width adds back a vertical scroll bar's share of the right margin, so the caption
    // runs across above the bar.
    int fy = m.top() - gMetrics[SM_CYCAPTION];
    QRect cap(m.left(), fy, all.width() - m.left() - (m.right() - ((w->style & WS_VSCROLL) ? gMetrics[SM_CXVSCROLL] : 0)),
              gMetrics[SM_CYCAPTION]);
    bool active = gActive == w->self || (isMdiChild(w->self) && mdiActiveChild(w->parent) == w->self);
    p.fillRect(cap, active ? QColor(0, 0, 0x80) : QColor(0x80, 0x80, 0x80));
    QFont f = defaultSystemFont();
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(cap, Qt::AlignCenter, FromCp1252(w->text));
  }
}

int vkOf(int k) {
  // Qt's codes for letters and digits equal the virtual key codes, both being the upper-case ASCII
  // values, so they pass unchanged. The function keys are consecutive in both sets and need an
  // offset.
  if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)) return k;
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return VK_F1 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    // Qt names the symbol produced, while a virtual key names the key, so the plain and the
    // shifted symbol of one key lead to the same code. The pairs are those of a US keyboard.
    case Qt::Key_Semicolon: case Qt::Key_Colon: return VK_OEM_1;
    case Qt::Key_Equal: case Qt::Key_Plus: return VK_OEM_PLUS;
    case Qt::Key_Comma: case Qt::Key_Less: return VK_OEM_COMMA;
    case Qt::Key_Minus: case Qt::Key_Underscore: return VK_OEM_MINUS;
    case Qt::Key_Period: case Qt::Key_Greater: return VK_OEM_PERIOD;
    case Qt::Key_Slash: case Qt::Key_Question: return VK_OEM_2;
    case Qt::Key_QuoteLeft: case Qt::Key_AsciiTilde: return VK_OEM_3;
    case Qt::Key_BracketLeft: case Qt::Key_BraceLeft: return VK_OEM_4;
    case Qt::Key_Backslash: case Qt::Key_Bar: return VK_OEM_5;
    case Qt::Key_BracketRight: case Qt::Key_BraceRight: return VK_OEM_6;
    case Qt::Key_Apostrophe: case Qt::Key_QuoteDbl: return VK_OEM_7;
    default: return 0;
  }
}

// Turns Qt's events into window messages and copies the window's image to the screen. It holds
// just the handle and looks the window up for each event, because the two may not die together.
// Mouse and key events are queued for the message loop, while a close request is sent at once.
class LayerWidget : public QWidget {
 public:
  LayerWidget(HWND h, QWidget* parent, bool showsParent) : QWidget(parent), hwnd_(h), showsParent_(showsParent) {
    // A window of a class that shows its parent paints nothing: its parent's pixels show.
    if (showsParent) setAttribute(Qt::WA_NoSystemBackground);
    else setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setProperty("plat.hwnd", qulonglong(uintptr_t(h)));
  }
  // True while the layer itself places the widget, so that fromQt does not take the resulting move
  // and resize events for the user's.
  bool settingGeometry = false;
  // The window is gone: events still pending for this widget reach no window (its handle
  // may be given to a new window before the widget is deleted).
  void detach() { hwnd_ = nullptr; }

 protected:
  void paintEvent(QPaintEvent*) override {
    WindowObj* w = win(hwnd_);
    if (!w || w->image.isNull() || showsParent_) return;
    QPainter p(this);
    // A child's widget covers its whole outer rectangle, frame included. A top-level widget begins
    // at its menu bar, so the frame part of the image is skipped.
    QPoint offset = isChildStyle(w) ? QPoint(0, 0) : clientInImage(w).topLeft() - QPoint(0, menuStrip(w));
    p.drawImage(QPoint(0, 0), w->image, QRect(offset, size()));
  }
  void closeEvent(QCloseEvent* e) override {
    // Qt must not close the widget by itself: the window's own procedure decides, and it may
    // refuse the close message or ask the user first.
    e->ignore();
    if (IsWindow(hwnd_)) SendMessage(hwnd_, WM_CLOSE, 0, 0);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (nonClientPress(e)) return;
    mouse(e, true, e->type() == QEvent::MouseButtonDblClick);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (nonClientPress(e)) return;
    // Qt delivers a double click in place of the second press, so it also has to count as the
    // button going down.
    mouse(e, true, true);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (drag_.active) {
      noteCursor(e);
      // During a frame drag the release ends the drag and does not reach the program as a button
      // message, just as the press did not.
      endDrag(e->globalPosition().toPoint());
      return;
    }
    mouse(e, false, false);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    noteCursor(e);
    if (drag_.active) return;  // the frame follows at the release, as an outline drag does
    post(WM_MOUSEMOVE, e);
  }
  void keyPressEvent(QKeyEvent* e) override { key(e, true); }
  void keyReleaseEvent(QKeyEvent* e) override { key(e, false); }
  void moveEvent(QMoveEvent*) override { fromQt(); }
  void resizeEvent(QResizeEvent*) override { fromQt(); }

 private:
  HWND hwnd_;
  bool showsParent_;

  void noteCursor(QMouseEvent* e) {
    QPoint g = e->globalPosition().toPoint();
    NoteCursorPos({g.x(), g.y()});
  }
  WPARAM keyFlags(QMouseEvent* e) const {
    WPARAM f = 0;
    if (e->buttons() & Qt::LeftButton) f |= MK_LBUTTON;
    if (e->buttons() & Qt::RightButton) f |= MK_RBUTTON;
    if (e->buttons() & Qt::MiddleButton) f |= MK_MBUTTON;
    if (e->modifiers() & Qt::ShiftModifier) f |= MK_SHIFT;
    if (e->modifiers() & Qt::ControlModifier) f |= MK_CONTROL;
    return f;
  }
  // Converts from widget to client coordinates: a child subtracts its frame and caption, a
  // top-level window just its menu bar, because its widget already starts below the frame. Points
  // left of or above the client area stay negative in the packed words.
  void post(UINT msg, QMouseEvent* e) {
    WindowObj* w = win(hwnd_);
    if (!w) return;
    QPoint c = e->position().toPoint();
    if (isChildStyle(w)) c -= clientInImage(w).topLeft();
    else c.ry() -= menuStrip(w);
    postMouse(hwnd_, msg, keyFlags(e), LPARAM(MAKELONG(WORD(int16_t(c.x())), WORD(int16_t(c.y())))));
  }
  void mouse(QMouseEvent* e, bool down, bool dbl) {
    noteCursor(e);
    int vk = e->button() == Qt::RightButton ? VK_RBUTTON : e->button() == Qt::MiddleButton ? VK_MBUTTON : VK_LBUTTON;
    // The key table is brought up to date before the message is queued, so the button's state is
    // already known when the message is handled.
    NoteKeyEvent(vk, down);
    UINT base = vk == VK_RBUTTON ? WM_RBUTTONDOWN : vk == VK_MBUTTON ? WM_MBUTTONDOWN : WM_LBUTTONDOWN;
    WindowObj* w = win(hwnd_);
    bool dblOk = w && (w->classStyle & CS_DBLCLKS);
    // The down, up and double-click messages of a button have consecutive numbers, hence the
    // offsets 1 and 2. A class that did not ask for double clicks gets a second plain press.
    post(down ? (dbl && dblOk ? base + 2 : base) : base + 1, e);
  }
  void key(QKeyEvent* e, bool down) {
    int vk = vkOf(e->key());
    // A key without a virtual key code is dropped entirely, with the characters it might have
    // produced.
    if (!vk) return;
    NoteKeyEvent(vk, down);
    // The low bit is a repeat count of one; bit 30 tells that the key was already down, which is
    // the case for an automatic repeat.
    LPARAM lp = LPARAM(e->isAutoRepeat() ? 0x40000000 : 0) | 1;
    // The characters follow from TranslateMessage, so that a translated accelerator leaves
    // none behind.
    std::string t = down ? ToCp1252(e->text()) : std::string();
    postKey(hwnd_, down ? WM_KEYDOWN : WM_KEYUP, WPARAM(vk), lp, t);
  }
  // A top-level window moved or sized by the user through the window manager.
  void fromQt();

  // A child window's own frame: a press on its caption moves it, on its frame sizes it.
  struct Drag {
    bool active = false;
    bool move = false;
    int edges = 0;  // 1 left, 2 top, 4 right, 8 bottom
    // The press point is kept in screen coordinates with the rectangle of that moment, so the
    // release can work out the whole change at once from the two.
    QPoint start;
    QRect outer;
  } drag_;
  bool nonClientPress(QMouseEvent* e);
  void endDrag(QPoint global);
};

WindowObj::~WindowObj() {
  if (widget) {
    // Detaching comes first so that hiding cannot send events to the dying window. The widget is
    // deleted later because this may run inside one of its own event handlers.
    widget->detach();
    widget->hide();
    widget->deleteLater();
  }
}

// Makes the Qt widget follow the stored geometry. It must be called after a change of outer
// rectangle, style or menu bar, since the widget's place depends on all three.
void placeWidget(WindowObj* w) {
  if (!w->widget) return;
  w->widget->settingGeometry = true;
  if (isChildStyle(w)) {
    WindowObj* p = win(w->parent);
    // A top-level parent's widget begins with its menu bar, a child's with its frame.
    QPoint off = !p ? QPoint(0, 0) : isChildStyle(p) ? clientInImage(p).topLeft() : QPoint(0, menuStrip(p));
    w->widget->setGeometry(QRect(w->outer.topLeft() + off, w->outer.size()));
  } else {
    QRect c = clientInImage(w).adjusted(0, -menuStrip(w), 0, 0);
    // The client rectangle is stretched upwards by the menu bar, which lies inside the widget. Qt
    // gets at least one pixel even when the client area is empty.
    w->widget->setGeometry(QRect(w->outer.topLeft() + c.topLeft(), c.size().expandedTo(QSize(1, 1))));
  }
  w->widget->settingGeometry = false;
  placeMenuBar(w->self);
  w->widget->update();
}

// Keeps the image at the outer size, at least one pixel each way. Old pixels stay at the top left
// and new area is white, so a window that repaints just the uncovered part still looks whole. The
// frame is then redrawn because its right and bottom edges have moved.
void resizeImage(WindowObj* w) {
  QSize s = w->outer.size().expandedTo(QSize(1, 1));
  if (w->image.size() == s) return;
  QImage img(s, QImage::Format_RGB32);
  img.fill(0xFFFFFFFF);
  if (!w->image.isNull()) {
    QPainter p(&img);
    p.drawImage(0, 0, w->image);
  }
  w->image = img;
  paintNonClient(w);
}

QRect clientRectOf(const WindowObj* w) { return QRect(QPoint(0, 0), clientInImage(w).size()); }

void invalidateAll(WindowObj* w, bool erase) {
  w->update = QRegion(clientRectOf(w));
  // A request to erase adds to an earlier one and does not cancel it, so a later call without
  // erasing keeps the pending erase.
  w->erase = w->erase || erase;
}

// The cast through 16 bits keeps the sign: -5 is stored as 0xFFFB and reads back as -5 when the
// word is taken as signed.
LPARAM packPoint(int x, int y) { return LPARAM(MAKELONG(WORD(int16_t(x)), WORD(int16_t(y)))); }

// Sends the size before the position, and looks the window up again in between because the size
// handler may destroy it. The position reported is the client area's corner, not the outer one.
void sendMoveSize(HWND h, bool moved, bool sized, int sizeType) {
  WindowObj* w = win(h);
  if (!w) return;
  if (sized) {
    QRect c = clientRectOf(w);
    SendMessage(h, WM_SIZE, WPARAM(sizeType), packPoint(c.width(), c.height()));
  }
  w = win(h);
  if (w && moved) {
    QPoint c = w->outer.topLeft() + clientInImage(w).topLeft();
    SendMessage(h, WM_MOVE, 0, packPoint(c.x(), c.y()));
  }
}

// Sets the outer rectangle; answers whether it moved and whether it changed size.
std::pair<bool, bool> setOuter(WindowObj* w, const QRect& r) {
  // Both answers and the old client area are taken before the new rectangle is stored. No message
  // is sent from here, so the caller's window pointer stays good; callers follow with
  // sendMoveSize.
  bool moved = r.topLeft() != w->outer.topLeft(), sized = r.size() != w->outer.size();
  QRect oldClient = clientRectOf(w);
  w->outer = r;
  if (sized) {
    resizeImage(w);
    QRect c = clientRectOf(w);
    // A class with a redraw style repaints its whole client area after a change of size. Otherwise
    // just the uncovered part is added: growing from 100 by 50 to 120 by 50 adds a strip of 20 by
    // 50, and shrinking cuts the pending region to the new area.
    if (w->classStyle & (CS_HREDRAW | CS_VREDRAW)) {
      invalidateAll(w, true);
    } else {
      w->update = (w->update | (QRegion(c) - QRegion(oldClient))) & QRegion(c);
      if (c != oldClient) w->erase = true;
    }
  }
  placeWidget(w);
  return {moved, sized};
}

void LayerWidget::fromQt() {
  if (settingGeometry) return;
  WindowObj* w = win(hwnd_);
  if (!w || isChildStyle(w) || !isWindow()) return;
  QRect c = clientInImage(w);
  QRect g = geometry().adjusted(0, menuStrip(w), 0, 0);
  // Reverses placeWidget: the frame sizes are taken from the present outer and client rectangles
  // and added to the widget's size. With a client from 4 to 195 in an outer width of 200, the
  // right frame is 200 - 195 - 1 = 4, so a widget 192 wide means an outer width of 200.
  QRect outer(g.topLeft() - c.topLeft(), QSize(g.width() + c.left() + (w->outer.width() - c.right() - 1),
                                               g.height() + c.top() + (w->outer.height() - c.bottom() - 1)));
  if (outer == w->outer) return;
  if (outer.size() != w->outer.size()) {
    // A resize by the user: the window may bound its tracking size.
    MINMAXINFO mmi;
    mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mmi.ptMaxTrackSize = {GetSystemMetrics(SM_CXSCREEN) * 4, GetSystemMetrics(SM_CYSCREEN) * 4};
    SendMessage(hwnd_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    if (!(w = win(hwnd_))) return;
    // The window may have put a maximum below its minimum; the minimum then wins, as clamp needs
    // ordered bounds.
    outer.setWidth(std::clamp(outer.width(), mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x)));
    outer.setHeight(std::clamp(outer.height(), mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y)));
  }
  auto [moved, sized] = setOuter(w, outer);
  sendMoveSize(hwnd_, moved, sized, SIZE_RESTORED);
}

// Answers true when the press was used up by the frame, so that the program gets no button message
// for it. A press in the client area, or of another button, is left to the normal path.
bool LayerWidget::nonClientPress(QMouseEvent* e) {
  WindowObj* w = win(hwnd_);
  if (!w || !isChildStyle(w) || e->button() != Qt::LeftButton) return false;
  QPoint at = e->position().toPoint();
  if (clientInImage(w).contains(at)) return false;
  noteCursor(e);
  // Activation comes before the drag and runs program code, so the window is looked up again. A
  // maximised or minimised child is still activated but cannot be dragged.
  if (isMdiChild(hwnd_) && mdiActiveChild(w->parent) != hwnd_) SendMessage(w->parent, WM_MDIACTIVATE, WPARAM(hwnd_), 0);
  if (!(w = win(hwnd_)) || w->maximized || w->minimized) return true;
  QMargins m = nonClient(w->style);
  // A corner sets two bits, for example 1 and 2 at the top left. The top edge is tested against
  // the frame height and not the top margin, which also holds the caption; a press lower in that
  // margin moves the window.
  int edges = 0;
  if (w->style & WS_THICKFRAME) {
    if (at.x() < m.left()) edges |= 1;
    if (at.y() < gMetrics[SM_CYFRAME]) edges |= 2;
    if (at.x() >= w->outer.width() - m.right()) edges |= 4;
    if (at.y() >= w->outer.height() - m.bottom()) edges |= 8;
  }
  bool caption = !edges && (w->style & WS_CAPTION) == WS_CAPTION && at.y() < m.top();
  if (!edges && !caption) return true;
  drag_ = Drag{true, caption, edges, e->globalPosition().toPoint(), w->outer};
  return true;
}

void LayerWidget::endDrag(QPoint global) {
  Drag d = drag_;
  // The drag is cleared before messages go out, so events that arrive during them do not find it
  // still active.
  drag_ = Drag{};
  WindowObj* w = win(hwnd_);
  if (!w) return;
  QPoint delta = global - d.start;
  QRect r = d.outer;
  if (d.move) {
    r.translate(delta);
  } else {
    MINMAXINFO mmi;
    mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mmi.ptMaxTrackSize = {GetSystemMetrics(SM_CXSCREEN) * 4, GetSystemMetrics(SM_CYSCREEN) * 4};
    SendMessage(hwnd_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    if (!(w = win(hwnd_))) return;
    auto bound = [&](int v, int lo, int hi) { return std::clamp(v, lo, std::max(lo, hi)); };
    int width = r.width() + ((d.edges & 4) ? delta.x() : (d.edges & 1) ? -delta.x() : 0);
    int height = r.height() + ((d.edges & 8) ? delta.y() : (d.edges & 2) ? -delta.y() : 0);
    width = bound(width, mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x);
    height = bound(height, mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y);
    // The edge opposite the dragged one must stay put even when the size was bounded. A window
    // from 50 to 200 whose left edge is pulled 90 to the right would be 60 wide; a minimum of 100
    // makes it 100, and its left edge becomes 100.
    int left = (d.edges & 1) ? r.right() + 1 - width : r.left();
    int top = (d.edges & 2) ? r.bottom() + 1 - height : r.top();
    r = QRect(left, top, width, height);
  }
  if (r != w->outer) MoveWindow(hwnd_, r.x(), r.y(), r.width(), r.height(), TRUE);
}

// In a parent area of 400 by 300, a child with margins 4, 24, 4, 4 is placed at (-4, -4) with a
// size of 408 by 308. Its borders fall outside and are cut off, the caption of 20 shows at the
// top, and 400 by 280 is left for its client.
QRect maximizedRect(WindowObj* w) {
  QMargins m = nonClient(w->style);
  QRect area;
  if (isChildStyle(w)) {
    WindowObj* p = win(w->parent);
    area = p ? clientRectOf(p) : QRect();
  } else {
    area = QRect(0, 0, gMetrics[SM_CXSCREEN], gMetrics[SM_CYSCREEN]);
  }
  // The frame lies outside the area; the caption stays inside it.
  int cap = (w->style & WS_CAPTION) == WS_CAPTION ? gMetrics[SM_CYCAPTION] : 0;
  return QRect(QPoint(area.left() - m.left(), area.top() - (m.top() - cap)),
               QPoint(area.right() + m.right(), area.bottom() + m.bottom()));
}

}  // namespace

// ---- Internal services for the drawing layer --------------------------------------------------

namespace detail {
QImage* windowImage(HWND h) {
  WindowObj* w = win(h);
  return w ? &w->image : nullptr;
}
// The client area in the coordinates of the window's image, where drawing code must add its
// corner. A handle that is no window gives an empty rectangle.
QRect windowClientArea(HWND h) {
  WindowObj* w = win(h);
  return w ? clientInImage(w) : QRect();
}
QImage* screenImage() {
  static QImage img;
  initMetrics();
  if (img.isNull()) {
    img = QImage(gMetrics[SM_CXSCREEN], gMetrics[SM_CYSCREEN], QImage::Format_RGB32);
    img.fill(0xFFFFFFFF);
  }
  return &img;
}
// Drawing changes the image alone; this asks Qt to copy it to the screen at its next repaint.
void windowDrawn(HWND h) {
  if (WindowObj* w = win(h))
    if (w->widget) w->widget->update();
}
void dcReleased(HWND) {}
int virtualKeyOf(int qtKey) { return vkOf(qtKey); }
// For a change that alters the client area while the outer size stays, which setOuter would not
// notice. The size message is therefore sent regardless.
void windowFrameChanged(HWND h) {
  WindowObj* w = win(h);
  if (!w) return;
  paintNonClient(w);
  invalidateAll(w, true);
  placeWidget(w);
  sendMoveSize(h, false, true, w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED);
}
}  // namespace detail

// ---- Classes ----------------------------------------------------------------------------------

BOOL RegisterClass(const WNDCLASS* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return FALSE;
  std::string key = lower(wc->lpszClassName);
  // A name already registered, in whatever case, is refused and the first registration stays as it
  // was.
  if (classes().count(key)) return FALSE;
  ClassInfo ci;
  ci.wc = *wc;
  ci.name = wc->lpszClassName;
  if (wc->lpszMenuName) ci.menuName = wc->lpszMenuName;
  ci.wc.lpszClassName = nullptr;
  ci.wc.lpszMenuName = nullptr;
  classes()[key] = ci;
  return TRUE;
}

BOOL UnregisterClass(const char* name, HINSTANCE) {
  return classes().erase(lower(name)) ? TRUE : FALSE;
}

BOOL GetClassInfo(HINSTANCE, const char* name, WNDCLASS* out) {
  auto it = classes().find(lower(name));
  if (it == classes().end() || !out) return FALSE;
  *out = it->second.wc;
  // These pointers lead into the registered entry and are good until the class is unregistered.
  out->lpszClassName = it->second.name.c_str();
  out->lpszMenuName = it->second.menuName.empty() ? nullptr : it->second.menuName.c_str();
  return TRUE;
}

// ---- Creation and destruction -----------------------------------------------------------------

namespace {
// The desktop tells when the program is left and when it comes back (once per process).
void watchApplicationState() {
  static bool watching = false;
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // Without an application yet the flag stays unset, so the next window created without a parent
  // tries again.
  if (watching || !app) return;
  watching = true;
  QObject::connect(app, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) NoteApplicationActive(true);
    else if (state == Qt::ApplicationInactive) NoteApplicationActive(false);
  });
}
}  // namespace

HWND CreateWindow(const char* className, const char* title, DWORD style, int x, int y, int w,
                  int h, HWND parent, HMENU menuOrId, HINSTANCE inst, void* param) {
  initMetrics();
  if (!parent) watchApplicationState();
  auto it = classes().find(lower(className));
  if (it == classes().end()) return 0;
  // A child needs a live parent. Other windows may do without one, but a parent that is named must
  // exist.
  if ((style & WS_CHILD) && !win(parent)) return 0;
  if (parent && !win(parent)) return 0;
  auto obj = std::make_unique<WindowObj>();
  WindowObj* wo = obj.get();
  wo->className = it->second.name;
  wo->proc = it->second.wc.lpfnWndProc;
  wo->classStyle = it->second.wc.style;
  wo->background = it->second.wc.hbrBackground;
  // The visible bit is held back so that the window is shown at the end through ShowWindow, with
  // its messages, after the creation handlers have set it up.
  wo->style = style & ~WS_VISIBLE;
  wo->text = title ? title : "";
  wo->parent = parent;
  // One parameter has two meanings: the identifier for a child window, the menu for others, which
  // is noted further down.
  wo->id = (style & WS_CHILD) ? intptr_t(menuOrId) : 0;
  // Rounds the requested bytes up to whole slots: 10 bytes give (10 + 7) / 8 = 2 slots, and none
  // or a negative number gives no slot.
  wo->extra.assign(size_t(std::max(0, it->second.wc.cbWndExtra) + 7) / 8, 0);
  static int cascade = 0;
  if (x == CW_USEDEFAULT) {
    // Default positions step diagonally by 24 and start again after eight windows: 0, 24 and so on
    // up to 168.
    x = y = 24 * (cascade++ % 8);
  }
  if (w == CW_USEDEFAULT) {
    w = gMetrics[SM_CXSCREEN] * 3 / 4;
    h = gMetrics[SM_CYSCREEN] * 3 / 4;
  }
  wo->outer = QRect(x, y, std::max(0, w), std::max(0, h));
  HWND hwnd = asHwnd(addObject(std::move(obj)));
  // The handle exists once the object is in the table; it is stored here because the menu bar and
  // frame code below find the window through it.
  wo->self = hwnd;
  if (!(style & WS_CHILD) && menuOrId) noteWindowMenu(hwnd, menuOrId);
  // The image must exist before the creation messages, since their handlers may already draw or
  // measure.
  resizeImage(wo);
  invalidateAll(wo, true);
  QWidget* parentWidget = nullptr;
  if (WindowObj* p = win(parent); p && (style & WS_CHILD)) {
    p->children.push_back(hwnd);
    parentWidget = p->widget;
  } else {
    // A window with a parent but without the child style is also listed here: it has an owner, yet
    // it lies on the screen and not inside that owner.
    topLevels().push_back(hwnd);
  }
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    wo->widget = new LayerWidget(hwnd, parentWidget, (wo->classStyle & CS_SHOWSPARENT) != 0);
    wo->widget->setWindowTitle(FromCp1252(wo->text));
    // A child made without WS_VISIBLE stays hidden when its parent is shown, until its own
    // ShowWindow: Qt would otherwise show it with the parent.
    if (parentWidget) wo->widget->hide();
    placeWidget(wo);
  }
  CREATESTRUCT cs;
  cs.lpCreateParams = param;
  cs.hInstance = inst;
  cs.hMenu = menuOrId;
  cs.hwndParent = parent;
  cs.x = x; cs.y = y; cs.cx = w; cs.cy = h;
  cs.style = style;
  cs.lpszName = title;
  cs.lpszClass = className;
  // Either handler can stop the creation. The half-made window then goes through normal
  // destruction, so its lists and widget are cleaned up.
  if (!SendMessage(hwnd, WM_NCCREATE, 0, LPARAM(&cs)) || SendMessage(hwnd, WM_CREATE, 0, LPARAM(&cs)) == -1) {
    DestroyWindow(hwnd);
    return 0;
  }
  // A creation handler may have destroyed the window itself and still have answered success.
  if (!IsWindow(hwnd)) return 0;
  sendMoveSize(hwnd, true, true, SIZE_RESTORED);
  if (style & WS_VISIBLE) ShowWindow(hwnd, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
  return IsWindow(hwnd) ? hwnd : 0;
}

BOOL DestroyWindow(HWND hwnd) {
  WindowObj* w = win(hwnd);
  if (!w || w->destroying || hwnd == gDesktop) return FALSE;
  w->destroying = true;
  if (w->visible) {
    w->visible = false;
    if (w->widget) w->widget->hide();
  }
  // The window hears of its destruction before its children do, so its handler can still read
  // them. The handle stays good until the final message below has returned.
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  w = win(hwnd);
  if (!w) return TRUE;
  // Works on a copy because destroying a child removes it from the original list. The topmost
  // child goes first.
  std::vector<HWND> kids = w->children;
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) DestroyWindow(*it);
  SendMessage(hwnd, WM_NCDESTROY, 0, 0);
  w = win(hwnd);
  if (!w) return TRUE;
  // Asked while the window is still listed with its parent; the MDI client is told after the
  // window has left the lists.
  bool mdi = isMdiChild(hwnd);
  HWND parent = w->parent;
  if (WindowObj* p = win(w->parent)) std::erase(p->children, hwnd);
  std::erase(topLevels(), hwnd);
  if (gFocus == hwnd) gFocus = 0;
  if (gActive == hwnd) gActive = 0;
  if (mdi) mdiChildGone(parent, hwnd);
  // Messages still waiting are removed, as the handle may later be given to a new window that
  // would receive them.
  std::erase_if(messageQueue().posted, [&](const MSG& m) { return m.hwnd == hwnd; });
  windowGone(hwnd);
  // Frees the window record, so nothing may use its pointer afterwards.
  removeObject(handleOf(hwnd));
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return win(hwnd) != nullptr; }

BOOL IsWindowVisible(HWND hwnd) {
  // A child counts as visible when its ancestors up to the top-level window are visible too. The
  // walk ends at a window without the child style, so an owner's visibility does not matter.
  for (WindowObj* w = win(hwnd); w; w = isChildStyle(w) ? win(w->parent) : nullptr)
    if (!w->visible && hwnd != gDesktop) return FALSE;
  return win(hwnd) != nullptr;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  // Looks through ancestors at whatever depth. A window is not its own child, and ownership
  // without the child style does not count.
  for (WindowObj* w = win(hwnd); w && isChildStyle(w); w = win(w->parent))
    if (w->parent == parent) return TRUE;
  return FALSE;
}

BOOL IsZoomed(HWND hwnd) { WindowObj* w = win(hwnd); return w && w->maximized; }
BOOL IsIconic(HWND hwnd) { WindowObj* w = win(hwnd); return w && w->minimized; }

// Answers whether the window was visible before. The show or hide message goes out before the
// state changes, then the state and rectangle are updated, and last come activation and the size
// messages.
BOOL ShowWindow(HWND hwnd, int cmd) {
  WindowObj* w = win(hwnd);
  if (!w) return FALSE;
  BOOL was = w->visible;
  bool show = cmd != SW_HIDE;
  if (show != bool(w->visible)) ++gScreenChanges;
  if (show && !w->visible) SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
  if (!show && w->visible) SendMessage(hwnd, WM_SHOWWINDOW, FALSE, 0);
  if (!(w = win(hwnd))) return was;
  // Stays at -1 when the command changes no state, and then no size message follows; maximising a
  // maximised window does nothing more.
  int sizeType = -1;
  switch (cmd) {
    case SW_SHOWMAXIMIZED:
      if (!w->maximized) {
        // The normal rectangle is saved when leaving the normal state. Going from minimised to
        // maximised keeps the earlier one, so restoring returns to the right place.
        if (!w->minimized) w->restore = w->outer;
        w->maximized = true;
        w->minimized = false;
        w->style |= WS_MAXIMIZE;
        w->style &= ~WS_MINIMIZE;
        QRect full = maximizedRect(w);
        if (isChildStyle(w)) {
          // A child window may place and size itself when maximised.
          MINMAXINFO mmi;
          mmi.ptMaxPosition = {full.x(), full.y()};
          mmi.ptMaxSize = {full.width(), full.height()};
          mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
          mmi.ptMaxTrackSize = {GetSystemMetrics(SM_CXSCREEN) * 4, GetSystemMetrics(SM_CYSCREEN) * 4};
          SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
          if (!(w = win(hwnd))) return was;
          // The handler's answer is taken whole, position and size, so an untouched structure
          // gives the full rectangle computed above.
          full = QRect(mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxSize.x, mmi.ptMaxSize.y);
        }
        setOuter(w, full);
        sizeType = SIZE_MAXIMIZED;
      }
      break;
    case SW_MINIMIZE: case SW_SHOWMINIMIZED: case SW_SHOWMINNOACTIVE:
      if (!w->minimized) {
        if (!w->maximized) w->restore = w->outer;
        w->minimized = true;
        w->maximized = false;
        w->style |= WS_MINIMIZE;
        w->style &= ~WS_MAXIMIZE;
        // Minimising keeps the outer rectangle and just hides the widget below; the size message
        // tells the program.
        sizeType = SIZE_MINIMIZED;
      }
      break;
    case SW_RESTORE: case SW_SHOWNORMAL:
      if (w->maximized || w->minimized) {
        w->maximized = w->minimized = false;
        w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
        setOuter(w, w->restore);
        sizeType = SIZE_RESTORED;
      }
      break;
    default: break;
  }
  // A window that reappears is repainted completely. The test must come before the flag is set on
  // the next line.
  if (show && !w->visible) invalidateAll(w, true);
  w->visible = show;
  if (w->widget) {
    if (show && !w->minimized) w->widget->show();
    else w->widget->hide();
  }
  if (show && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE && !isChildStyle(w))
    SetActiveWindow(hwnd);
  if (sizeType >= 0 && isMdiChild(hwnd)) mdiChildMaximized(w->parent, hwnd, sizeType == SIZE_MAXIMIZED);
  if (sizeType >= 0 && win(hwnd)) sendMoveSize(hwnd, true, true, sizeType);
  return was;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint) {
  WindowObj* w = win(hwnd);
  if (!w || hwnd == gDesktop) return FALSE;
  // Negative sizes become zero. Messages follow for what has really changed, so moving a window to
  // where it already is sends none.
  auto [moved, sized] = setOuter(w, QRect(x, y, std::max(0, cx), std::max(0, cy)));
  if (moved || sized) ++gScreenChanges;
  if (repaint && sized) w->erase = true;
  sendMoveSize(hwnd, moved, sized, w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED);
  return TRUE;
}

BOOL BringWindowToTop(HWND hwnd) {
  WindowObj* w = win(hwnd);
  if (!w) return FALSE;
  std::vector<HWND>& list = isChildStyle(w) ? win(w->parent)->children : topLevels();
  // The end of the list is the top, so taking the window out and appending it raises it; the
  // widget is raised to match.
  std::erase(list, hwnd);
  list.push_back(hwnd);
  if (w->widget) w->widget->raise();
  return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND after, int, int, int, int, UINT flags) {
  WindowObj* w = win(hwnd);
  // Only the order among siblings is served, and only to the bottom.
  if (!w || after != HWND_BOTTOM || (flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) return FALSE;
  std::vector<HWND>& list = isChildStyle(w) ? win(w->parent)->children : topLevels();
  std::erase(list, hwnd);
  list.insert(list.begin(), hwnd);
  if (w->widget) w->widget->lower();
  return TRUE;
}

HWND SetParent(HWND hwnd, HWND parent) {
  WindowObj* w = win(hwnd);
  // A window may not become its own parent or move into one of its descendants, which would close
  // the chain into a ring and make the upward walks endless.
  if (!w || (parent && !win(parent)) || parent == hwnd || IsChild(hwnd, parent)) return 0;
  HWND old = w->parent;
  if (WindowObj* p = win(old)) std::erase(p->children, hwnd);
  std::erase(topLevels(), hwnd);
  w->parent = parent;
  WindowObj* np = win(parent);
  if (np && (w->style & WS_CHILD)) np->children.push_back(hwnd);
  else topLevels().push_back(hwnd);
  if (w->widget) {
    bool vis = w->visible;
    w->widget->setParent(np && (w->style & WS_CHILD) ? np->widget.data() : nullptr);
    placeWidget(w);
    // Qt hides a widget whose parent is changed, so one that was visible has to be shown again.
    if (vis) w->widget->show();
  }
  // Zero means failure, so a window that had no parent answers the desktop.
  return old ? old : GetDesktopWindow();
}

HWND GetTopWindow(HWND parent) {
  WindowObj* p = win(parent);
  return p && !p->children.empty() ? p->children.back() : 0;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  WindowObj* w = win(hwnd);
  WindowObj* p = w ? win(w->parent) : nullptr;
  if (!p || p->children.empty()) return 0;
  const std::vector<HWND>& c = p->children;  // bottom first
  auto at = std::find(c.begin(), c.end(), hwnd);
  switch (cmd) {
    case GW_HWNDFIRST: return c.back();
    case GW_HWNDLAST: return c.front();
    // The list runs from bottom to top while the next window is the one below, so next steps
    // backwards and previous forwards. At either end the answer is 0, as it is for a window
    // without a parent.
    case GW_HWNDNEXT: return at == c.end() || at == c.begin() ? 0 : *(at - 1);
    case GW_HWNDPREV: return at == c.end() || at + 1 == c.end() ? 0 : *(at + 1);
    default: return 0;
  }
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp) {
  WindowObj* w = win(hwnd);
  if (!w || !wp) return FALSE;
  QRect n = (w->maximized || w->minimized) ? w->restore : w->outer;
  wp->length = 22;
  wp->flags = 0;
  wp->showCmd = w->minimized ? SW_SHOWMINIMIZED : w->maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  wp->ptMinPosition = {-1, -1};
  wp->ptMaxPosition = {-1, -1};
  // The right and bottom edges lie one past the last pixel, so they are computed from the width
  // and height; Qt's own right and bottom would be one less.
  wp->rcNormalPosition = {n.left(), n.top(), n.left() + n.width(), n.top() + n.height()};
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp) {
  WindowObj* w = win(hwnd);
  if (!w || !wp) return FALSE;
  const RECT& r = wp->rcNormalPosition;
  QRect n(r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
  if (w->maximized || w->minimized) {
    // A maximised or minimised window keeps its place for now; the new rectangle takes effect when
    // it is restored, perhaps by the command below.
    w->restore = n;
  } else {
    MoveWindow(hwnd, n.x(), n.y(), n.width(), n.height(), TRUE);
  }
  if (!win(hwnd)) return FALSE;
  int cmd = int(wp->showCmd);
  if (cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMAXIMIZED || cmd == SW_SHOWNORMAL || cmd == SW_RESTORE)
    ShowWindow(hwnd, cmd);
  return TRUE;
}

HWND GetParent(HWND hwnd) {
  WindowObj* w = win(hwnd);
  return w ? w->parent : 0;
}

// Made at the first request and not entered among the top-level windows, so searches and painting
// pass over it. DestroyWindow and MoveWindow refuse it.
HWND GetDesktopWindow() {
  if (!gDesktop) {
    initMetrics();
    auto d = std::make_unique<WindowObj>();
    d->outer = QRect(0, 0, gMetrics[SM_CXSCREEN], gMetrics[SM_CYSCREEN]);
    d->visible = true;
    WindowObj* raw = d.get();
    gDesktop = asHwnd(addObject(std::move(d)));
    raw->self = gDesktop;
    resizeImage(raw);
  }
  return gDesktop;
}

// ---- Geometry -----------------------------------------------------------------------------------

BOOL GetWindowRect(HWND hwnd, RECT* r) {
  WindowObj* w = win(hwnd);
  if (!w || !r) return FALSE;
  QPoint o = screenOrigin(w);
  *r = {o.x(), o.y(), o.x() + w->outer.width(), o.y() + w->outer.height()};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* r) {
  WindowObj* w = win(hwnd);
  if (!w || !r) return FALSE;
  QRect c = clientRectOf(w);
  *r = {0, 0, c.width(), c.height()};
  return TRUE;
}

// The client corner measured from the window's outer corner, not from the screen as in
// ClientToScreen.
POINT ClientOrigin(HWND hwnd) {
  WindowObj* w = win(hwnd);
  if (!w) return {};
  QPoint c = clientInImage(w).topLeft();
  return {c.x(), c.y()};
}

BOOL ClientToScreen(HWND hwnd, POINT* p) {
  WindowObj* w = win(hwnd);
  if (!w || !p) return FALSE;
  QPoint o = screenOrigin(w) + clientInImage(w).topLeft();
  p->x += o.x();
  p->y += o.y();
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* p) {
  WindowObj* w = win(hwnd);
  if (!w || !p) return FALSE;
  QPoint o = screenOrigin(w) + clientInImage(w).topLeft();
  p->x -= o.x();
  p->y -= o.y();
  return TRUE;
}

namespace {
// Descends from the topmost child downwards and stops at the innermost visible window under the
// point. A hidden child is passed over with everything in it.
HWND deepest(HWND h, QPoint screen) {
  WindowObj* w = win(h);
  const auto kids = w->children;
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    WindowObj* c = win(*it);
    if (!c || !c->visible) continue;
    QPoint o = screenOrigin(c);
    if (QRect(o, c->outer.size()).contains(screen)) return deepest(*it, screen);
  }
  return h;
}
}  // namespace

HWND WindowFromPoint(POINT pt) {
  QPoint s(pt.x, pt.y);
  const auto tops = topLevels();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    WindowObj* w = win(*it);
    if (w && w->visible && !w->minimized && w->outer.contains(s)) return deepest(*it, s);
  }
  return GetDesktopWindow();
}

// Looks at direct children alone and takes hidden ones into account as well. Inside the client
// area but over no child the answer is the parent; outside it is 0.
HWND ChildWindowFromPoint(HWND parent, POINT client) {
  WindowObj* p = win(parent);
  if (!p) return 0;
  if (!clientRectOf(p).contains(QPoint(client.x, client.y))) return 0;
  for (auto it = p->children.rbegin(); it != p->children.rend(); ++it) {
    WindowObj* c = win(*it);
    if (c && c->outer.contains(QPoint(client.x, client.y))) return *it;
  }
  return parent;
}

// ---- Text and long values ---------------------------------------------------------------------

BOOL SetWindowText(HWND hwnd, const char* text) {
  // Text is set and read through messages, so a window procedure can keep its text in its own way;
  // DefWindowProc stores it in the window record.
  return win(hwnd) ? BOOL(SendMessage(hwnd, WM_SETTEXT, 0, LPARAM(text ? text : ""))) : FALSE;
}

int GetWindowText(HWND hwnd, char* buf, int max) {
  if (!win(hwnd) || !buf || max <= 0) return 0;
  return int(SendMessage(hwnd, WM_GETTEXT, WPARAM(max), LPARAM(buf)));
}

int GetWindowTextLength(HWND hwnd) {
  return win(hwnd) ? int(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

intptr_t GetWindowLong(HWND hwnd, int index) {
  WindowObj* w = win(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<intptr_t>(w->proc);
    case GWL_ID: return w->id;
    case GWL_STYLE: return intptr_t(w->style | (w->visible ? WS_VISIBLE : 0));
    case GWL_USERDATA: return w->userData;
    default:
      // Offsets count bytes in steps of eight: 8 is the second slot, while 4 or an offset past the
      // reserved bytes answers 0.
      if (index >= 0 && index % 8 == 0 && size_t(index / 8) < w->extra.size()) return w->extra[size_t(index / 8)];
      return 0;
  }
}

intptr_t SetWindowLong(HWND hwnd, int index, intptr_t value) {
  WindowObj* w = win(hwnd);
  if (!w) return 0;
  intptr_t old = GetWindowLong(hwnd, index);
  switch (index) {
    case GWL_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
    case GWL_ID: w->id = value; break;
    case GWL_STYLE:
      // Setting the visible bit here does not show the window. A new style can change the frame,
      // so the frame is redrawn and the widget placed anew.
      w->style = DWORD(value) & ~WS_VISIBLE;
      resizeImage(w);
      paintNonClient(w);
      placeWidget(w);
      break;
    case GWL_USERDATA: w->userData = value; break;
    default:
      if (index >= 0 && index % 8 == 0 && size_t(index / 8) < w->extra.size()) w->extra[size_t(index / 8)] = value;
      else return 0;
  }
  return old;
}

WORD GetWindowWord(HWND hwnd, int index) { return WORD(GetWindowLong(hwnd, index)); }
WORD SetWindowWord(HWND hwnd, int index, WORD value) { return WORD(SetWindowLong(hwnd, index, value)); }

HWND GetFocus() { return gFocus; }
HWND SetFocus(HWND hwnd) {
  if (hwnd && !win(hwnd)) return 0;
  HWND old = gFocus;
  if (old == hwnd) return old;
  // The new focus is stored before the messages, so a handler that asks sees it. If the losing
  // window's handler moves the focus elsewhere, the check below keeps this window from being told
  // it has the focus.
  gFocus = hwnd;
  if (old && win(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd && gFocus == hwnd) SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}
HWND GetActiveWindow() { return gActive; }
HWND SetActiveWindow(HWND hwnd) {
  if (hwnd && !win(hwnd)) return 0;
  // An MDI child is activated by its client; the active top-level window stays the frame.
  if (hwnd && isMdiChild(hwnd)) {
    SendMessage(win(hwnd)->parent, WM_MDIACTIVATE, WPARAM(hwnd), 0);
    return gActive;
  }
  HWND old = gActive;
  if (old == hwnd) return old;
  // Follows the pattern of SetFocus: store first, tell the old window, then the new one if it is
  // still the active one.
  gActive = hwnd;
  if (old && win(old)) SendMessage(old, WM_ACTIVATE, 0, reinterpret_cast<LPARAM>(hwnd));
  if (hwnd && gActive == hwnd) SendMessage(hwnd, WM_ACTIVATE, 1, reinterpret_cast<LPARAM>(old));
  return old;
}
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  WindowObj* w = win(hwnd);
  if (!w) return FALSE;
  // The answer is whether the window was disabled before, and the message goes out just when the
  // state really changes.
  BOOL wasDisabled = !w->enabled;
  if (w->enabled != bool(enable)) {
    w->enabled = enable;
    if (w->widget) w->widget->setEnabled(enable);
    SendMessage(hwnd, WM_ENABLE, WPARAM(enable), 0);
  }
  return wasDisabled;
}
BOOL IsWindowEnabled(HWND hwnd) { WindowObj* w = win(hwnd); return w && w->enabled; }

// ---- Messages ---------------------------------------------------------------------------------

MessageQueue& messageQueue() {
  static MessageQueue q;
  return q;
}

namespace {
// A system colour index plus one stands for that colour as a class background.
COLORREF sysColor(int index) {
  switch (index) {
    case 5: return 0xFFFFFF;    // window
    case 12: return 0x808080;   // application work space
    case 15: return 0xC0C0C0;   // button face
    // Colours hold blue in the high byte and red in the low one, so this is blue and green at half
    // strength: teal.
    case 1: return 0x808000;    // background
    default: return 0xFFFFFF;
  }
}
}  // namespace

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  WindowObj* w = win(hwnd);
  if (!w) return 0;
  switch (msg) {
    // The creation stops when this message is answered with 0, so a window procedure that passes
    // it on gets the consent here.
    case WM_NCCREATE: return TRUE;
    case WM_NCACTIVATE:
      paintNonClient(w);
      windowDrawn(hwnd);
      return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_ERASEBKGND: {
      // Without a background nothing is filled, and the 0 makes a requested erase in BeginPaint
      // report that the program still has to do it.
      if (!w->background) return 0;
      RECT r;
      GetClientRect(hwnd, &r);
      HBRUSH b = w->background;
      bool temp = false;
      // A small number that is no real object is a system colour index plus one: 6 means index 5,
      // white. The brush made for it is deleted after the fill; a class's own brush is left alone.
      if (b < 32 && !findObject(b)) {
        b = CreateSolidBrush(sysColor(int(b) - 1));
        temp = true;
      }
      FillRect(HDC(wp), &r, b);
      if (temp) DeleteObject(b);
      return 1;
    }
    case WM_PAINT: {
      // An empty paint still has to take the update region away, because PeekMessage goes on
      // reporting a paint message while it is there.
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SETTEXT:
      w->text = lp ? reinterpret_cast<const char*>(lp) : "";
      if (w->widget) w->widget->setWindowTitle(FromCp1252(w->text));
      paintNonClient(w);
      windowDrawn(hwnd);
      return TRUE;
    case WM_GETTEXT: {
      if (wp == 0 || !lp) return 0;
      // One place is kept for the closing zero: "Hello" into a buffer of 4 gives "Hel" and answers
      // 3.
      size_t n = std::min(w->text.size(), size_t(wp) - 1);
      std::memcpy(reinterpret_cast<char*>(lp), w->text.data(), n);
      reinterpret_cast<char*>(lp)[n] = 0;
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: return LRESULT(w->text.size());
    default: return 0;
  }
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return proc ? proc(hwnd, msg, wp, lp) : DefWindowProc(hwnd, msg, wp, lp);
}

// Calls the window procedure directly, past the queue, and returns when it is done. The handler
// may change or destroy windows, so callers must not rely on earlier pointers.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  WindowObj* w = win(hwnd);
  if (!w) return 0;
  return w->proc ? w->proc(hwnd, msg, wp, lp) : DefWindowProc(hwnd, msg, wp, lp);
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (hwnd && !win(hwnd)) return FALSE;
  MSG m;
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wp;
  m.lParam = lp;
  m.time = GetTickCount();
  m.pt = gCursor;
  // The state of Shift, Control and Alt is stored with the key at posting, since those keys may
  // have been released by the time the message is read.
  if (msg >= WM_KEYDOWN && msg <= 0x108)
    m.modifiers = uint8_t(kModsKnown | ((gKeys[VK_SHIFT] & 0x80) ? kModShift : 0) |
                          ((gKeys[VK_CONTROL] & 0x80) ? kModControl : 0) | ((gKeys[VK_MENU] & 0x80) ? kModAlt : 0));
  messageQueue().posted.push_back(m);
  return TRUE;
}

void PostQuitMessage(int code) {
  // Kept as a flag and not queued, so that messages already posted are delivered first.
  messageQueue().quitPosted = true;
  messageQueue().quitCode = code;
}

namespace {
bool matches(const MSG& m, HWND hwnd, UINT min, UINT max) {
  // A window filter also lets through messages for its descendants. A range of 0 to 0 means no
  // restriction.
  if (hwnd && m.hwnd != hwnd && !IsChild(hwnd, m.hwnd)) return false;
  if (min == 0 && max == 0) return true;
  return m.message >= min && m.message <= max;
}

// Searches a window before its children, so a parent paints first and its children then draw over
// it. A hidden window ends the search of its whole branch.
HWND findPaintable(HWND root, HWND filter) {
  WindowObj* w = win(root);
  if (!w || !w->visible) return 0;
  if (!w->update.isEmpty() && (!filter || root == filter || IsChild(filter, root))) return root;
  for (HWND c : w->children)
    if (HWND h = findPaintable(c, filter)) return h;
  return 0;
}
}  // namespace

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT min, UINT max, UINT remove) {
  if (!msg) return FALSE;
  // Qt's events are handled first because they fill the queue read next. After that the order is
  // posted messages, quit, painting and timers, so painting waits until the input is used up.
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
  auto& q = messageQueue();
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it)
    if (matches(*it, hwnd, min, max)) {
      *msg = *it;
      if (remove & PM_REMOVE) q.posted.erase(it);
      return TRUE;
    }
  if (q.quitPosted && (min == 0 && max == 0 ? true : (WM_QUIT >= min && WM_QUIT <= max))) {
    *msg = MSG{};
    msg->message = WM_QUIT;
    msg->wParam = WPARAM(q.quitCode);
    if (remove & PM_REMOVE) q.quitPosted = false;
    return TRUE;
  }
  if ((min == 0 && max == 0) || (WM_PAINT >= min && WM_PAINT <= max)) {
    for (HWND top : topLevels())
      if (HWND h = findPaintable(top, hwnd)) {
        *msg = MSG{};
        msg->hwnd = h;
        msg->message = WM_PAINT;
        msg->time = GetTickCount();
        return TRUE;  // stays until the window validates its update region
      }
  }
  return takeTimerMessage(msg, hwnd, min, max, remove) ? TRUE : FALSE;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT min, UINT max) {
  while (!PeekMessage(msg, hwnd, min, max, PM_REMOVE)) {
    // Without an application no event could end the wait, so an empty queue ends the loop instead
    // of blocking for good.
    if (!QCoreApplication::instance()) return FALSE;
    waitForEvents();
  }
  return msg->message != WM_QUIT;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  // Gives a key that belongs to a replay the chance to be consumed before the window sees it.
  if (replayKey(msg)) return 0;
  return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// ---- Update regions ---------------------------------------------------------------------------

int ScreenChangeCount() { return gScreenChanges; }

BOOL InvalidateRect(HWND hwnd, const RECT* r, BOOL erase) {
  if (hwnd == 0) {
    for (HWND t : topLevels()) InvalidateRect(t, r, erase);
    return TRUE;
  }
  WindowObj* w = win(hwnd);
  if (!w) return FALSE;
  QRect c = clientRectOf(w);
  // The rectangle's right and bottom lie outside it while a QRect built from two corners includes
  // both, hence the minus one: 0 to 10 covers pixels 0 to 9. The part outside the client area is
  // cut off.
  QRect add = r ? QRect(QPoint(r->left, r->top), QPoint(r->right - 1, r->bottom - 1)) & c : c;
  if (!add.isEmpty()) {
    w->update |= add;
    ++gScreenChanges;
  }
  if (erase) w->erase = true;
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* r) {
  WindowObj* w = win(hwnd);
  if (!w) return FALSE;
  if (!r) w->update = QRegion();
  else w->update -= QRect(QPoint(r->left, r->top), QPoint(r->right - 1, r->bottom - 1));
  // With nothing left to paint, a pending erase has no meaning and must not carry over to a later
  // invalidation.
  if (w->update.isEmpty()) w->erase = false;
  return TRUE;
}

void InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
  WindowObj* w = win(hwnd);
  if (!w) return;
  // A region handle adds its part inside the client area; a null handle means the whole client
  // area.
  if (auto* r = lookup<RegionObj>(rgn, Kind::Region)) w->update |= r->rgn & QRegion(clientRectOf(w));
  else if (!rgn) w->update = QRegion(clientRectOf(w));
  if (erase) w->erase = true;
  ++gScreenChanges;
}

void ValidateRgn(HWND hwnd, HRGN rgn) {
  WindowObj* w = win(hwnd);
  if (!w) return;
  if (auto* r = lookup<RegionObj>(rgn, Kind::Region)) w->update -= r->rgn;
  else if (!rgn) w->update = QRegion();
  if (w->update.isEmpty()) w->erase = false;
}

int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
  WindowObj* w = win(hwnd);
  auto* r = lookup<RegionObj>(rgn, Kind::Region);
  if (!w || !r) return ERROR;
  // The region is copied before the erase message, whose handler could change it. Unlike
  // BeginPaint, this call leaves the window's update region in place.
  r->rgn = w->update;
  if (erase && w->erase && !w->update.isEmpty()) {
    HDC dc = GetDC(hwnd);
    if (DCObj* d = dcOf(dc)) d->paintClip = w->update;
    // Cleared before the message, so a handler that asks again does not start a second erase.
    w->erase = false;
    SendMessage(hwnd, WM_ERASEBKGND, WPARAM(dc), 0);
    ReleaseDC(hwnd, dc);
  }
  if (r->rgn.isEmpty()) return NULLREGION;
  return r->rgn.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL GetUpdateRect(HWND hwnd, RECT* r, BOOL erase) {
  WindowObj* w = win(hwnd);
  if (!w) return FALSE;
  QRect b = w->update.boundingRect();
  if (r) *r = w->update.isEmpty() ? RECT{} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
  bool any = !w->update.isEmpty();
  if (erase && any && w->erase) {
    // The region is needed just as a parameter: GetUpdateRgn does the erasing, and the rectangle
    // was already taken above.
    HRGN tmp = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(hwnd, tmp, TRUE);
    DeleteObject(tmp);
  }
  return any;
}

void UpdateWindow(HWND hwnd) {
  WindowObj* w = win(hwnd);
  // Sends the paint at once, ahead of anything in the queue. A hidden window keeps its update
  // region until it is shown.
  if (w && w->visible && !w->update.isEmpty()) SendMessage(hwnd, WM_PAINT, 0, 0);
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  WindowObj* w = win(hwnd);
  if (!w || !ps) return 0;
  HDC dc = GetDC(hwnd);
  QRegion area = w->update;
  bool erase = w->erase;
  // The region is taken over and cleared before the erase message, so an area invalidated by a
  // handler during painting stays for the next paint. The DC is limited to the region taken here.
  w->update = QRegion();
  w->erase = false;
  if (DCObj* d = dcOf(dc)) d->paintClip = area;
  ps->hdc = dc;
  QRect b = area.boundingRect();
  ps->rcPaint = area.isEmpty() ? RECT{} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
  ps->fErase = TRUE;
  if (erase) ps->fErase = SendMessage(hwnd, WM_ERASEBKGND, WPARAM(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  ReleaseDC(hwnd, ps->hdc);
  return TRUE;
}

// ---- Metrics, input, time ---------------------------------------------------------------------

int GetSystemMetrics(int index) {
  initMetrics();
  if (index < 0 || index >= int(gMetrics.size())) return 0;
  return gMetrics[size_t(index)];
}

void SetSystemMetric(int index, int value) {
  initMetrics();
  // An index outside the table is ignored. A new screen size also reaches a desktop window that
  // already exists, so its rectangle and image stay equal to the metrics.
  if (index >= 0 && index < int(gMetrics.size())) gMetrics[size_t(index)] = value;
  // The desktop window is the screen.
  if ((index == SM_CXSCREEN || index == SM_CYSCREEN) && gDesktop)
    if (WindowObj* d = win(gDesktop)) {
      d->outer = QRect(0, 0, gMetrics[SM_CXSCREEN], gMetrics[SM_CYSCREEN]);
      resizeImage(d);
    }
}

int16_t GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  uint8_t s = gKeys[size_t(vk)];
  // A key that is down makes the result negative, and the low bit holds the toggle state, as for
  // Caps Lock.
  return int16_t(((s & 0x80) ? 0x8000 : 0) | (s & 1));
}

int16_t GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  return int16_t((gKeys[size_t(vk)] & 0x80) ? 0x8000 : 0);
}

void NoteKeyEvent(int vk, bool down) {
  if (vk < 0 || vk > 255) return;
  uint8_t& s = gKeys[size_t(vk)];
  // An automatic repeat arrives while the key is already down and so does not flip the toggle;
  // press, repeat and release count as one press.
  if (down && !(s & 0x80)) s ^= 1;  // each press toggles
  s = uint8_t((s & 1) | (down ? 0x80 : 0));
}

BOOL GetCursorPos(POINT* p) {
  if (!p) return FALSE;
  *p = gCursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  // Changes the recorded position alone; the pointer on the screen is not moved.
  gCursor = {x, y};
  return TRUE;
}

void NoteCursorPos(POINT screen) { gCursor = screen; }

void NoteApplicationActive(bool active) {
  static bool inactive = false;
  if (inactive == !active) return;
  inactive = !active;
  // The active window is told but stays recorded, so the same one hears of the return. Repeated
  // reports of one state were dropped above.
  if (gActive && win(gActive)) SendMessage(gActive, WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
}

namespace {
HCURSOR gCurrentCursor = 0;
}  // namespace

HCURSOR SetCursor(HCURSOR c) { return std::exchange(gCurrentCursor, c); }

namespace {
bool gClockHeld = false;
uint64_t gHeldAt = 0;  // real milliseconds when the clock was held

uint64_t RealMilliseconds() {
  static QElapsedTimer timer;
  // The timer starts at the first call, so the clock counts from then.
  if (!timer.isValid()) timer.start();
  return uint64_t(timer.elapsed());
}
}  // namespace

// AdvanceClock adds to the offset, so time can be moved on by hand even while the real part is
// held.
uint64_t TickCount64() { return (gClockHeld ? gHeldAt : RealMilliseconds()) + gClockOffset; }

// Letting go never turns the clock back: real time has only gone on while it was held.
void HoldClock(bool held) {
  // Holding a clock that is already held keeps the first moment.
  if (held && !gClockHeld) gHeldAt = RealMilliseconds();
  gClockHeld = held;
}

bool ClockHeld() { return gClockHeld; }

// Keeps the low 32 bits, so the count wraps to zero after about 49.7 days; differences should be
// taken in unsigned arithmetic.
DWORD GetTickCount() { return DWORD(TickCount64() & 0xFFFFFFFFu); }

void AdvanceClock(uint64_t ms) { gClockOffset += ms; }

QImage* WindowImage(HWND hwnd) { return windowImage(hwnd); }
QWidget* WindowWidget(HWND hwnd) {
  WindowObj* w = win(hwnd);
  return w ? w->widget.data() : nullptr;
}

}  // namespace plat
