/*
 * Wraps the system's multi-line edit control in objects whose window grows and shrinks with the
 * text. Create puts Dispatch in place of the control's window procedure; Dispatch finds the object
 * in the window's user data and calls its virtual WndProc, and DefaultProc hands messages on to
 * the control. TTextBoxEditor lets the control act first and then follows its line count, and
 * tells the host to end the edit on Tab or loss of focus. The editing font is shared: paste
 * measures with it and the font dialog replaces it.
 */
#include "run/textedit.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/native_clipboard.h"
#include "platform/dialog.h"
#include "platform/edit_control.h"
#include "platform/gdi.h"
#include "platform/message_loop.h"
#include "toolbox/failure.h"
#include "toolbox/text.h"

using namespace plat;

namespace {
HFONT gEditingFont = 0;
}  // namespace

HFONT EditingFont() { return gEditingFont; }
// Stores the handle and releases nothing: whoever replaces a font must release the old one.
void SetEditingFont(HFONT font) { gEditingFont = font; }

// These messages pass through the window's procedure, so TTextBoxEditor::WndProc sees them too and
// adjusts the height while the call is still running.
void TEditControl::EditCut() { SendMessage(fHWindow, WM_CUT, 0, 0); }
void TEditControl::EditCopy() { SendMessage(fHWindow, WM_COPY, 0, 0); }
void TEditControl::EditClear() { SendMessage(fHWindow, WM_CLEAR, 0, 0); }
void TEditControl::EditUndo() { SendMessage(fHWindow, EM_UNDO, 0, 0); }
void TEditControl::EditPaste() { SendMessage(fHWindow, WM_PASTE, 0, 0); }

// ---- TGrowingEdit ----

bool TGrowingEdit::Create(HWND parent, int id, const char* text, int x, int y, int width, int height,
                          int16_t lineHeight, int16_t alignment, TextEditHost* owner) {
  // At least 1, as the next line divides by it. A height of 58 with lines of 16 gives 3 lines and
  // 10 extra, from which SetLines builds 58 again.
  fLineHeight = std::max<int16_t>(lineHeight, 1);
  fLines = static_cast<int16_t>(height / fLineHeight);
  fExtraHeight = static_cast<int16_t>(height - fLines * fLineHeight);
  fOwner = owner;
  // The control neither scrolls nor shows scroll bars: the window grows instead.
  DWORD style = alignment == -1 ? ES_RIGHT : alignment == 0 ? ES_CENTER : ES_LEFT;
  fHWindow = CreateMultiLineEdit(parent, id, text, x, y, width, height, style);
  if (!fHWindow) return false;
  // The control's own procedure is saved before it is replaced, and the object is stored before
  // Dispatch goes in, so Dispatch finds it from its first message on.
  fControlProc = reinterpret_cast<WNDPROC>(GetWindowLong(fHWindow, GWL_WNDPROC));
  SetWindowLong(fHWindow, GWL_USERDATA, reinterpret_cast<intptr_t>(this));
  SetWindowLong(fHWindow, GWL_WNDPROC, reinterpret_cast<intptr_t>(&TGrowingEdit::Dispatch));
  return true;
}

TGrowingEdit::~TGrowingEdit() {
  // A child window is destroyed along with its parent, so the handle may no longer name a window.
  if (fHWindow && IsWindow(fHWindow)) {
    // The window's last messages go to the control alone.
    SetWindowLong(fHWindow, GWL_WNDPROC, reinterpret_cast<intptr_t>(fControlProc));
    SetWindowLong(fHWindow, GWL_USERDATA, 0);
    DestroyWindow(fHWindow);
  }
}

LRESULT TGrowingEdit::Dispatch(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<TGrowingEdit*>(GetWindowLong(hwnd, GWL_USERDATA));
  if (!self) return DefWindowProc(hwnd, msg, wp, lp);
  // The object may be deleted inside this call, when Tab or a loss of focus ends the edit, so
  // nothing of it may be used afterwards.
  return self->WndProc(msg, wp, lp);
}

LRESULT TGrowingEdit::WndProc(UINT msg, WPARAM wp, LPARAM lp) { return DefaultProc(msg, wp, lp); }

LRESULT TGrowingEdit::DefaultProc(UINT msg, WPARAM wp, LPARAM lp) {
  return fControlProc ? CallWindowProc(fControlProc, fHWindow, msg, wp, lp) : DefWindowProc(fHWindow, msg, wp, lp);
}

void TGrowingEdit::SetLines(int16_t n) {
  fLines = n;
  // GetWindowRect answers in screen coordinates, but MoveWindow places a child in its parent's
  // client coordinates, hence the conversion. The corner and width stay; 4 lines of 16 with 10
  // extra make the height 74.
  RECT r{};
  GetWindowRect(fHWindow, &r);
  POINT tl{r.left, r.top};
  ScreenToClient(GetParent(fHWindow), &tl);
  MoveWindow(fHWindow, tl.x, tl.y, r.right - r.left, n * fLineHeight + fExtraHeight, TRUE);
}

// Wrapped lines count as well as those ended by a line break.
int16_t TGrowingEdit::LineCount() { return static_cast<int16_t>(SendMessage(fHWindow, EM_GETLINECOUNT, 0, 0)); }

// ---- TTextBoxEditor ----

TTextBoxEditor* TTextBoxEditor::New(HWND parent, int id, const char* text, int x, int y, int width, int height,
                                    int16_t lineHeight, int16_t alignment, TextEditHost* owner,
                                    const SKTextStyle& style) {
  auto* editor = new (std::nothrow) TTextBoxEditor;
  if (!editor) RaiseFailure(kMemFullErr, 0);
  if (!editor->Create(parent, id, text, x, y, width, height, lineHeight, alignment, owner)) {
    // Deleted before the failure is raised, because RaiseFailure does not come back here.
    delete editor;
    RaiseFailure(kMemFullErr, 0);
  }
  editor->fInFontDialog = 0;
  editor->fUndoLines = 1;
  editor->fStyle = style;
  return editor;
}

std::string TTextBoxEditor::Text() {
  int n = GetWindowTextLength(fHWindow);
  // One byte longer than the text, for the zero GetWindowText writes; the resize takes it off
  // again.
  std::string text(size_t(n) + 1, '\0');
  GetWindowText(fHWindow, text.data(), n + 1);
  text.resize(size_t(n));
  return text;
}

int TTextBoxEditor::Width() {
  RECT r{};
  GetWindowRect(fHWindow, &r);
  return r.right - r.left;
}

int TTextBoxEditor::Height() {
  RECT r{};
  GetWindowRect(fHWindow, &r);
  return r.bottom - r.top;
}

void TTextBoxEditor::FollowLineCount() {
  int16_t n = LineCount();
  // An unchanged count returns early, so the window is not moved on each key. Going from 5 lines
  // to 3 keeps 5 in fUndoLines for EditUndo and has the host redraw the strip that the window
  // uncovers.
  if (n == 0 || n == fLines) return;
  bool shrinking = fLines > n;
  if (shrinking) fUndoLines = fLines;
  SetLines(n);
  if (shrinking && fOwner) fOwner->RedrawUncovered();
}

LRESULT TTextBoxEditor::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_KEYDOWN && wp == VK_TAB) {
    // Ends the editing, which destroys this editor: nothing of it is touched after.
    if (fOwner) fOwner->EndEditingFromEditor();
    return 0;
  }
  if (msg == WM_KILLFOCUS) {
    // The control handles the message first, because ending the edit may destroy this object;
    // after that only the local result is used. While the font dialog is open, losing the focus
    // must not end the edit.
    LRESULT r = DefaultProc(msg, wp, lp);
    if (!fInFontDialog && fOwner) fOwner->EndEditingFromEditor();
    return r;
  }
  LRESULT r = DefaultProc(msg, wp, lp);
  // A press handed over from the view ends with its release.
  if (msg == WM_LBUTTONUP && GetCapture() == fHWindow) ReleaseCapture();
  // After a message that may change the text, the window follows its line count.
  switch (msg) {
    case WM_CHAR:
    case WM_KEYDOWN:
    case WM_SETTEXT:
    case WM_CUT:
    case WM_PASTE:
    case WM_CLEAR:
    case EM_UNDO: FollowLineCount(); break;
    default: break;
  }
  return r;
}

void TTextBoxEditor::EditCut() {
  // Noted before the cut, so that EditUndo can reopen the window to the height the text had.
  fUndoLines = LineCount();
  TGrowingEdit::EditCut();
  FollowLineCount();
}

void TTextBoxEditor::EditClear() {
  // Both ends of the selection come packed in one value, 16 bits each, so this holds for positions
  // up to 65535.
  DWORD sel = DWORD(SendMessage(fHWindow, EM_GETSEL, 0, 0));
  WORD s = LOWORD(sel), e = HIWORD(sel);
  // An empty selection deletes the character after the caret.
  if (s == e) SendMessage(fHWindow, EM_SETSEL, WPARAM(s), LPARAM(s + 1));
  fUndoLines = LineCount();
  TGrowingEdit::EditClear();
  FollowLineCount();
}

void TTextBoxEditor::EditUndo() {
  // The window gets its earlier height before the text returns, since the control does not scroll;
  // FollowLineCount then corrects it to the real count.
  SetLines(fUndoLines);
  TGrowingEdit::EditUndo();
  FollowLineCount();
}

void TTextBoxEditor::EditPaste() {
  int16_t breaks = WidenForPaste();
  // Room is made before the paste. Three lines and a clipboard text with 2 breaks open the window
  // to 5, and FollowLineCount takes back what was not needed.
  SetLines(static_cast<int16_t>(fLines + breaks));
  TGrowingEdit::EditPaste();
  FollowLineCount();
}

int16_t TTextBoxEditor::WidenForPaste() {
  std::string clip;
  if (OpenClipboard(fHWindow)) {
    if (HANDLE block = GetClipboardData(CF_TEXT)) {
      const char* p = static_cast<const char*>(GlobalLock(block));
      // The length is bounded by the block's size, in case no zero byte ends the text.
      if (p) clip.assign(p, strnlen(p, GlobalSize(block)));
      GlobalUnlock(block);
    }
    CloseClipboard();
  }
  if (clip.empty()) return 0;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = gEditingFont ? SelectObject(dc, gEditingFont) : 0;
  auto width = [&](const std::string& s) {
    SIZE sz{};
    if (!s.empty()) GetTextExtentPoint(dc, s.data(), int(s.size()), &sz);
    return int(sz.cx);
  };
  int w = Width();
  std::string text = Text();
  DWORD sel = DWORD(SendMessage(fHWindow, EM_GETSEL, 0, 0));
  size_t s = LOWORD(sel), e = HIWORD(sel);
  // For "ab", CR LF, "cd", CR LF, "ef" the first piece is "ab" and the last "ef"; "cd" is measured
  // by the loop below. Without a CR both pieces are the whole text.
  size_t firstCr = clip.find('\r'), lastCr = clip.rfind('\r');
  std::string first = clip.substr(0, firstCr == std::string::npos ? clip.size() : firstCr);
  std::string last = lastCr == std::string::npos ? clip : clip.substr(lastCr + 1);
  if (!last.empty() && last[0] == '\n') last.erase(0, 1);
  // The line that holds a position: its text before and after it.
  auto lineAround = [&](size_t pos, std::string* before, std::string* after) {
    auto line = SendMessage(fHWindow, EM_LINEFROMCHAR, WPARAM(pos), 0);
    auto start = size_t(SendMessage(fHWindow, EM_LINEINDEX, WPARAM(line), 0));
    // EM_LINELENGTH takes a character position, whereas EM_LINEINDEX takes a line number.
    auto length = size_t(SendMessage(fHWindow, EM_LINELENGTH, WPARAM(pos), 0));
    *before = text.substr(start, pos - start);
    *after = pos < start + length ? text.substr(pos, start + length - pos) : std::string();
  };
  if (LineCount() >= 1) {
    std::string before, after, unused;
    lineAround(s, &before, &unused);
    lineAround(e, &unused, &after);
    int a = width(first) + width(before);
    int b = width(last) + width(after);
    bool oneLine = SendMessage(fHWindow, EM_LINEFROMCHAR, WPARAM(s), 0) == SendMessage(fHWindow, EM_LINEFROMCHAR, WPARAM(e), 0);
    // Pasted within one line, the text counts in both a and b, so one copy is taken off: 30
    // before, 20 pasted and 40 after give 50 + 60 - 20 = 90, and 10 more for the margin. With a
    // break, the two ends fall on different lines and the wider one decides.
    int joined = oneLine && firstCr == std::string::npos ? a + b - width(clip) : std::max(a, b);
    w = std::max(w, joined + 10);
  }
  int16_t breaks = 0;
  size_t at = 0;
  for (size_t cr = clip.find('\r'); cr != std::string::npos; cr = clip.find('\r', at)) {
    // Measures the pieces that end in a CR; the piece after the last one was measured above as
    // last.
    w = std::max(w, width(clip.substr(at, cr - at)) + 10);
    ++breaks;
    at = cr + 1;
    if (at < clip.size() && clip[at] == '\n') ++at;
  }
  if (old) SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // The window is widened but not narrowed here. The height keeps the present line count, which
  // EditPaste raises next.
  if (w > Width()) {
    RECT r{};
    GetWindowRect(fHWindow, &r);
    POINT tl{r.left, r.top};
    ScreenToClient(GetParent(fHWindow), &tl);
    MoveWindow(fHWindow, tl.x, tl.y, w, fLines * fLineHeight + fExtraHeight, TRUE);
  }
  return breaks;
}

// ---- the font while editing ----

void ChooseTextFont(TTextBoxEditor* editor, HWND owner) {
  if (!editor) return;
  // The dialog takes the focus, and without this flag WM_KILLFOCUS would end the edit and destroy
  // the editor in use here.
  editor->fInFontDialog = 1;
  LOGFONT lf;
  skTextStyleToLogFont(&editor->fStyle, &lf);
  CHOOSEFONT choose;
  choose.owner = owner;
  choose.logFont = &lf;
  choose.flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
  choose.fontType = SCREEN_FONTTYPE;
  if (ChooseFont(&choose)) {
    SKTextStyle style = editor->fStyle;
    skLogFontToTextStyle(&lf, &style);
    // A LOGFONT holds no colour, so the style keeps the one it had.
    style.color = editor->fStyle.color;
    editor->fStyle = style;
    HFONT font = skGetFont(&style);
    skReleaseFont(gEditingFont);
    // From now on this is the font that EndTextEdit releases.
    gEditingFont = font;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = font ? SelectObject(dc, font) : 0;
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    if (old) SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // SetLines multiplies by the line height, so it must be current first. Three lines going from
    // 16 to 24 with 10 extra change the window from 58 to 82.
    editor->fLineHeight = static_cast<int16_t>(std::max(1, tm.tmHeight));
    SendMessage(editor->fHWindow, WM_SETFONT, WPARAM(font), 0);
    editor->SetLines(std::max<int16_t>(editor->LineCount(), 1));
  }
  // The focus returns to the editor before the flag is cleared, so the switch back cannot end the
  // edit.
  SetFocus(editor->fHWindow);
  editor->fInFontDialog = 0;
}
