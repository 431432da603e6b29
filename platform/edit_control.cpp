/*
 * Implements a multi-line text edit control as a window class, with its own word wrap, selection,
 * clipboard transfer and undo. The window procedure looks up the window's state in a map keyed by
 * handle, and message handlers work on that state. Selection edits go through replaceSelection,
 * which saves an undo copy, changes the text, drops the wrapped lines and notifies the parent with
 * EN_CHANGE. Wrapping is redone lazily, so code that reads the line table must call layout first.
 * Painting, hit testing and line queries share that table, and text positions are byte offsets.
 */
#include "platform/edit_control.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/native_clipboard.h"
#include "platform/dialog.h"
#include "platform/gdi.h"

namespace plat {
namespace {

constexpr int kMargin = 1;  // pixels left of the text and above its first line

struct EditState {
  std::string text;  // CR LF line breaks
  // The anchor is the fixed end of the selection and the caret the moving one. They may stand in
  // either order; equal values mean nothing is selected.
  size_t anchor = 0, caret = 0;
  std::string undoText;
  size_t undoAnchor = 0, undoCaret = 0;
  bool canUndo = false;
  // Zero means no font was set, so text is measured and drawn in whatever font the device context
  // has. The control borrows this handle and does not delete it.
  HFONT font = 0;
  bool focused = false;
  bool dragging = false;
  struct Line {
    size_t start = 0, length = 0;  // the bytes shown on the line, its break left out
  };
  std::vector<Line> lines;
  int lineHeight = 16;
  // The lines hold only for this width and while layoutValid is true. Code that changes the text
  // or font must clear the flag.
  int layoutWidth = -1;
  bool layoutValid = false;
};

// A std::map keeps references to its elements valid while other controls are added or removed, so
// a handler can hold its EditState across nested messages until its own entry is erased.
std::map<HWND, EditState>& edits() {
  static std::map<HWND, EditState> m;
  return m;
}
EditState* stateOf(HWND h) {
  auto it = edits().find(h);
  return it == edits().end() ? nullptr : &it->second;
}

// A screen context with the control's font selected; released by the destructor.
struct Measure {
  explicit Measure(HWND h, const EditState& s) : hwnd(h), dc(GetDC(h)) {
    if (s.font) old = SelectObject(dc, s.font);
  }
  ~Measure() {
    if (old) SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
  }
  int Width(const std::string& t, size_t from, size_t n) const {
    if (n == 0) return 0;
    SIZE sz;
    GetTextExtentPoint(dc, t.data() + from, int(n), &sz);
    return sz.cx;
  }
  int Height() const {
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    // At least 1, because posAt divides by the line height.
    return std::max(1, tm.tmHeight);
  }
  HWND hwnd;
  HDC dc;
  HGDIOBJ old = 0;
};

int clientWidth(HWND h) {
  RECT r{};
  GetClientRect(h, &r);
  return r.right - r.left;
}

// Breaks every paragraph into lines no wider than the window: at the last blank that fits,
// else at the last character that fits (a line holds at least one character).
void layout(HWND h, EditState& s) {
  // The table is never empty afterwards: empty text gives one line of length 0, and a trailing
  // break adds an empty last line. "a" followed by CR LF gives {0,1} and {3,0}.
  int width = clientWidth(h);
  if (s.layoutValid && width == s.layoutWidth) return;
  Measure m(h, s);
  s.lineHeight = m.Height();
  s.lines.clear();
  const int avail = std::max(1, width - 2 * kMargin);
  size_t at = 0;
  for (;;) {
    size_t end = s.text.find("\r\n", at);
    size_t paraEnd = end == std::string::npos ? s.text.size() : end;
    size_t start = at;
    if (start == paraEnd) s.lines.push_back({start, 0});
    while (start < paraEnd) {
      size_t fit = start;
      while (fit < paraEnd && m.Width(s.text, start, fit + 1 - start) <= avail) ++fit;
      if (fit == paraEnd) {
        s.lines.push_back({start, paraEnd - start});
        break;
      }
      // Even when one character is wider than the window, the line takes it; otherwise start would
      // not advance and the loop would never end.
      if (fit == start) fit = start + 1;
      size_t brk = fit;
      // With "ab cd" and room for four characters, fit is 4 and the blank is at 2, so the line is
      // "ab " with length 3 and the next starts at 3. A blank exactly at fit is left to the loop
      // below, which adds it to this line.
      size_t blank = s.text.rfind(' ', fit);
      if (blank != std::string::npos && blank >= start && blank < fit) brk = blank + 1;
      // Blanks at the break stay on the line they end.
      while (brk < paraEnd && s.text[brk] == ' ') ++brk;
      s.lines.push_back({start, brk - start});
      start = brk;
      if (start == paraEnd) break;
    }
    if (end == std::string::npos) break;
    at = end + 2;
  }
  s.layoutWidth = width;
  s.layoutValid = true;
}

// Searches from the end for the last line starting at or before pos. A position where a paragraph
// wraps therefore belongs to the line that begins there, not to the one that ends there.
size_t lineOf(const EditState& s, size_t pos) {
  for (size_t i = s.lines.size(); i-- > 0;)
    if (s.lines[i].start <= pos) return i;
  return 0;
}

int lineLeft(HWND h, const EditState& s, const Measure& m, size_t line) {
  DWORD style = DWORD(GetWindowLong(h, GWL_STYLE));
  int w = m.Width(s.text, s.lines[line].start, s.lines[line].length);
  int avail = clientWidth(h) - 2 * kMargin;
  // Blanks kept at a wrap can make a line wider than the available space; the clamp to 0 then
  // keeps its start at the left margin.
  if (style & ES_RIGHT) return kMargin + std::max(0, avail - w);
  if (style & ES_CENTER) return kMargin + std::max(0, (avail - w) / 2);
  return kMargin;
}

size_t posAt(HWND h, EditState& s, int x, int y) {
  layout(h, s);
  Measure m(h, s);
  // Points above the first line or below the last are clamped to the nearest line, which relies on
  // layout leaving at least one.
  size_t line = size_t(std::clamp((y - kMargin) / s.lineHeight, 0, int(s.lines.size()) - 1));
  const auto& l = s.lines[line];
  int left = lineLeft(h, s, m, line);
  size_t best = l.start;
  for (size_t i = 0; i <= l.length; ++i) {
    int edge = left + m.Width(s.text, l.start, i);
    if (i > 0) {
      int prev = left + m.Width(s.text, l.start, i - 1);
      // The nearer edge of a character wins. With edges at 1, 9 and 17, x = 4 lies before the
      // midpoint 5 and gives offset 0, while x = 5 gives offset 1.
      if (x < (prev + edge) / 2) break;
    }
    best = l.start + i;
  }
  return best;
}

void repaint(HWND h) { InvalidateRect(h, nullptr, TRUE); }

void changed(HWND h, EditState& s) {
  // Invalidated before the parent is told, because SendMessage runs its handler at once and that
  // handler may ask this control for line data.
  s.layoutValid = false;
  repaint(h);
  if (HWND p = GetParent(h))
    SendMessage(p, WM_COMMAND, WPARAM(MAKELONG(WORD(GetWindowLong(h, GWL_ID)), EN_CHANGE)),
                LPARAM(reinterpret_cast<intptr_t>(h)));
}

// One level only: each edit overwrites the previous snapshot. Call it before the text is touched.
void saveUndo(EditState& s) {
  s.undoText = s.text;
  s.undoAnchor = s.anchor;
  s.undoCaret = s.caret;
  s.canUndo = true;
}

size_t selFrom(const EditState& s) { return std::min(s.anchor, s.caret); }
size_t selTo(const EditState& s) { return std::max(s.anchor, s.caret); }

// Replaces the selection by `with`; the caret follows the inserted text.
void replaceSelection(HWND h, EditState& s, const std::string& with) {
  size_t from = selFrom(s), to = selTo(s);
  // Nothing to remove or insert: leaving here keeps the earlier undo snapshot and sends no
  // EN_CHANGE.
  if (from == to && with.empty()) return;
  saveUndo(s);
  s.text.replace(from, to - from, with);
  s.anchor = s.caret = from + with.size();
  changed(h, s);
}

// A caret never stands between the CR and LF of a line break.
size_t stepLeft(const EditState& s, size_t p) {
  if (p == 0) return 0;
  if (p >= 2 && s.text.compare(p - 2, 2, "\r\n") == 0) return p - 2;
  return p - 1;
}
size_t stepRight(const EditState& s, size_t p) {
  if (p >= s.text.size()) return s.text.size();
  if (s.text.compare(p, 2, "\r\n") == 0) return p + 2;
  return p + 1;
}

void copySelection(HWND h, const EditState& s) {
  size_t from = selFrom(s), to = selTo(s);
  if (from == to || !OpenClipboard(h)) return;
  EmptyClipboard();
  // One byte more than the selection, for the terminating zero that CF_TEXT requires.
  HANDLE block = GlobalAlloc(GHND, DWORD(to - from + 1));
  if (block) {
    char* p = static_cast<char*>(GlobalLock(block));
    std::memcpy(p, s.text.data() + from, to - from);
    p[to - from] = 0;
    GlobalUnlock(block);
    // On success the system owns the block, so it is not freed here.
    SetClipboardData(CF_TEXT, block);
  }
  CloseClipboard();
}

std::string clipboardText(HWND h) {
  std::string out;
  if (!OpenClipboard(h)) return out;
  if (HANDLE block = GetClipboardData(CF_TEXT)) {
    const char* p = static_cast<const char*>(GlobalLock(block));
    // The block can be larger than its text, so copying stops at the first zero byte, or at the
    // block's size if there is none.
    if (p) out.assign(p, strnlen(p, GlobalSize(block)));
    GlobalUnlock(block);
  }
  CloseClipboard();
  return out;
}

void paint(HWND h, EditState& s) {
  layout(h, s);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT all{};
  GetClientRect(h, &all);
  FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
  HGDIOBJ old = s.font ? SelectObject(dc, s.font) : 0;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, 0);
  {
    // Measuring uses a second context with the same font selected. The inner scope releases it
    // before the paint context is restored and closed.
    Measure m(h, s);
    size_t from = selFrom(s), to = selTo(s);
    for (size_t i = 0; i < s.lines.size(); ++i) {
      const auto& l = s.lines[i];
      int x = lineLeft(h, s, m, i), y = kMargin + int(i) * s.lineHeight;
      if (y >= all.bottom) break;
      TextOut(dc, x, y, s.text.data() + l.start, int(l.length));
      // Clips the selection to this line. A selection from 2 to 9 over lines {0,5} and {5,6}
      // inverts 2 to 5 on the first and 5 to 9 on the second.
      size_t a = std::max(from, l.start), b = std::min(to, l.start + l.length);
      if (a < b) {
        RECT r{x + m.Width(s.text, l.start, a - l.start), y, x + m.Width(s.text, l.start, b - l.start), y + s.lineHeight};
        InvertRect(dc, &r);
      }
    }
    // The caret is a bar one pixel wide drawn as part of the picture, so moving it or changing
    // focus needs a repaint.
    if (s.focused && from == to) {
      size_t line = lineOf(s, s.caret);
      int x = lineLeft(h, s, m, line) + m.Width(s.text, s.lines[line].start, s.caret - s.lines[line].start);
      PatBlt(dc, x, kMargin + int(line) * s.lineHeight, 1, s.lineHeight, BLACKNESS);
    }
  }
  if (old) SelectObject(dc, old);
  EndPaint(h, &ps);
}

// With extend the anchor stays put and the selection grows or shrinks; without it the selection
// collapses to the new position.
void moveCaret(HWND h, EditState& s, size_t to, bool extend) {
  s.caret = std::min(to, s.text.size());
  if (!extend) s.anchor = s.caret;
  repaint(h);
}

LRESULT keyDown(HWND h, EditState& s, WPARAM vk) {
  bool shift = GetKeyState(VK_SHIFT) < 0;
  layout(h, s);
  size_t line = lineOf(s, s.caret);
  switch (vk) {
    case VK_LEFT: moveCaret(h, s, stepLeft(s, s.caret), shift); break;
    case VK_RIGHT: moveCaret(h, s, stepRight(s, s.caret), shift); break;
    case VK_HOME: moveCaret(h, s, s.lines[line].start, shift); break;
    case VK_END: moveCaret(h, s, s.lines[line].start + s.lines[line].length, shift); break;
    case VK_UP:
    case VK_DOWN: {
      size_t target = vk == VK_UP ? (line == 0 ? 0 : line - 1) : std::min(line + 1, s.lines.size() - 1);
      // The column is a byte count from the line start, not a pixel distance, and is cut to the
      // target's length: from column 8 to a line of 3 the caret lands at 3.
      size_t column = std::min(s.caret - s.lines[line].start, s.lines[target].length);
      moveCaret(h, s, s.lines[target].start + column, shift);
      break;
    }
    case VK_DELETE:
      // With no selection, the next character or whole line break is selected first, so
      // replaceSelection removes it. The undo snapshot is taken after this step, so undo brings
      // the character back selected. At the end of the text nothing happens.
      if (s.anchor == s.caret) s.caret = stepRight(s, s.caret);
      replaceSelection(h, s, {});
      break;
    default: break;
  }
  return 0;
}

LRESULT charTyped(HWND h, EditState& s, unsigned char c) {
  if (c == 8) {
    if (s.anchor == s.caret) s.caret = stepLeft(s, s.caret);
    replaceSelection(h, s, {});
  } else if (c == 13) {
    replaceSelection(h, s, "\r\n");
  } else if (c == 9 || c >= 32) {
    replaceSelection(h, s, std::string(1, char(c)));
  }
  return 0;
}

LRESULT CALLBACK_edit(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
    EditState& s = edits()[h];
    s.text = cs->lpszName ? cs->lpszName : "";
    return 0;
  }
  EditState* sp = stateOf(h);
  // Messages that arrive before WM_CREATE or after WM_DESTROY find no state and get default
  // handling.
  if (!sp) return DefWindowProc(h, msg, wp, lp);
  EditState& s = *sp;
  switch (msg) {
    case WM_DESTROY: edits().erase(h); return 0;
    case WM_SIZE:
      s.layoutValid = false;
      repaint(h);
      return DefWindowProc(h, msg, wp, lp);
    case WM_PAINT: paint(h, s); return 0;
    // Reports the background as erased, since paint fills the whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_SETFOCUS: s.focused = true; repaint(h); return 0;
    case WM_KILLFOCUS: s.focused = false; repaint(h); return 0;
    case WM_SETFONT:
      s.font = HFONT(wp);
      s.layoutValid = false;
      if (lp) repaint(h);
      return 0;
    case WM_GETFONT: return LRESULT(s.font);
    // Replacing the whole text resets the selection and discards undo, and unlike an edit it sends
    // no EN_CHANGE.
    case WM_SETTEXT:
      s.text = lp ? reinterpret_cast<const char*>(lp) : "";
      s.anchor = s.caret = 0;
      s.canUndo = false;
      s.layoutValid = false;
      repaint(h);
      return TRUE;
    case WM_GETTEXTLENGTH: return LRESULT(s.text.size());
    case WM_GETTEXT: {
      if (wp == 0 || !lp) return 0;
      // The caller's size includes the terminating zero: a buffer of 5 for a text of 10 bytes
      // receives 4 bytes and the zero, and 4 is returned.
      size_t n = std::min(s.text.size(), size_t(wp) - 1);
      std::memcpy(reinterpret_cast<char*>(lp), s.text.data(), n);
      reinterpret_cast<char*>(lp)[n] = 0;
      return LRESULT(n);
    }
    case WM_LBUTTONDOWN:
      if (GetFocus() != h) SetFocus(h);
      s.dragging = true;
      // The casts to int16_t keep the sign of the packed coordinates, so 0xFFFF is read as -1.
      moveCaret(h, s, posAt(h, s, int16_t(LOWORD(uint32_t(lp))), int16_t(HIWORD(uint32_t(lp)))), (wp & MK_SHIFT) != 0);
      return 0;
    case WM_MOUSEMOVE:
      if (s.dragging && (wp & MK_LBUTTON))
        moveCaret(h, s, posAt(h, s, int16_t(LOWORD(uint32_t(lp))), int16_t(HIWORD(uint32_t(lp)))), true);
      return 0;
    case WM_LBUTTONUP: s.dragging = false; return 0;
    case WM_KEYDOWN: return keyDown(h, s, wp);
    case WM_CHAR: return charTyped(h, s, static_cast<unsigned char>(wp));
    case EM_GETSEL: return LRESULT(MAKELONG(WORD(selFrom(s)), WORD(selTo(s))));
    case EM_SETSEL: {
      size_t len = s.text.size();
      s.anchor = std::min(size_t(std::max<int32_t>(int32_t(wp), 0)), len);
      // A negative end means the end of the text, so 0 and -1 select everything.
      s.caret = int32_t(lp) < 0 ? len : std::min(size_t(int32_t(lp)), len);
      repaint(h);
      return 0;
    }
    case EM_GETLINECOUNT: layout(h, s); return LRESULT(s.lines.size());
    case EM_LINEFROMCHAR: {
      layout(h, s);
      size_t pos = int32_t(wp) < 0 ? selFrom(s) : std::min(size_t(wp), s.text.size());
      return LRESULT(lineOf(s, pos));
    }
    case EM_LINEINDEX: {
      layout(h, s);
      size_t line = int32_t(wp) < 0 ? lineOf(s, s.caret) : size_t(wp);
      return line < s.lines.size() ? LRESULT(s.lines[line].start) : LRESULT(-1);
    }
    // The argument is a character position, not a line number; a negative one stands for the start
    // of the selection.
    case EM_LINELENGTH: {
      layout(h, s);
      size_t pos = int32_t(wp) < 0 ? selFrom(s) : std::min(size_t(wp), s.text.size());
      return LRESULT(s.lines[lineOf(s, pos)].length);
    }
    case EM_GETLINE: {
      layout(h, s);
      if (!lp || size_t(wp) >= s.lines.size()) return 0;
      char* buf = reinterpret_cast<char*>(lp);
      WORD room;
      // The caller passes the buffer's capacity in its first WORD, which must be read before the
      // text overwrites it. No terminating zero is added, so the caller relies on the returned
      // count.
      std::memcpy(&room, buf, sizeof room);
      const auto& l = s.lines[size_t(wp)];
      size_t n = std::min(size_t(room), l.length);
      std::memcpy(buf, s.text.data() + l.start, n);
      return LRESULT(n);
    }
    case EM_CANUNDO: return s.canUndo ? TRUE : FALSE;
    case EM_UNDO: {
      if (!s.canUndo) return FALSE;
      // Swapping instead of copying leaves the undone state in the snapshot, so a second EM_UNDO
      // restores the edit.
      std::swap(s.text, s.undoText);
      std::swap(s.anchor, s.undoAnchor);
      std::swap(s.caret, s.undoCaret);
      changed(h, s);
      return TRUE;
    }
    case WM_COPY: copySelection(h, s); return 0;
    case WM_CUT:
      copySelection(h, s);
      replaceSelection(h, s, {});
      return 0;
    case WM_CLEAR: replaceSelection(h, s, {}); return 0;
    case WM_PASTE: {
      std::string t = clipboardText(h);
      // An empty or unavailable clipboard leaves the selection untouched instead of deleting it.
      if (!t.empty()) replaceSelection(h, s, t);
      return 0;
    }
    default: return DefWindowProc(h, msg, wp, lp);
  }
}

}  // namespace

void RegisterMultiLineEditClass() {
  static bool done = false;
  if (done) return;
  WNDCLASS wc;
  wc.lpfnWndProc = CALLBACK_edit;
  wc.lpszClassName = kMultiLineEditClass;
  // Set only on success, so a failed registration is tried again on the next call.
  done = RegisterClass(&wc) != 0;
}

// For a child window the menu argument carries the control id, which changed() reads back through
// GWL_ID for its notification. The initial text reaches the state through WM_CREATE.
HWND CreateMultiLineEdit(HWND parent, int id, const char* text, int x, int y, int w, int h, DWORD style) {
  RegisterMultiLineEditClass();
  return CreateWindow(kMultiLineEditClass, text, WS_CHILD | ES_MULTILINE | style, x, y, w, h, parent,
                      HMENU(intptr_t(id)), nullptr, nullptr);
}

}  // namespace plat
