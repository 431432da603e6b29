// The multi-line edit control: a child window that holds Windows-1252 text with CR LF line
// breaks, wraps it at word boundaries to the window's width, draws it in the font set with
// WM_SETFONT and edits it from the keys and the mouse. It never scrolls: a line that does not
// fit below the window is not shown, and its owner grows the window by its line count. All it
// does goes through its window procedure, so a program that replaces the procedure sees every
// message first.
#pragma once

#include "platform/window.h"

namespace plat {

constexpr const char* kMultiLineEditClass = "SKMultiLineEdit";

enum : UINT {
  WM_SETFONT = 0x0030, WM_GETFONT = 0x0031,
  WM_CUT = 0x0300, WM_COPY = 0x0301, WM_PASTE = 0x0302, WM_CLEAR = 0x0303,
  EM_GETLINECOUNT = 0x00BA, EM_LINEINDEX = 0x00BB, EM_LINELENGTH = 0x00C1, EM_GETLINE = 0x00C4,
  EM_CANUNDO = 0x00C6, EM_UNDO = 0x00C7, EM_LINEFROMCHAR = 0x00C9
};
// Edit styles (the low word of the window style).
constexpr DWORD ES_LEFT = 0x0000, ES_CENTER = 0x0001, ES_RIGHT = 0x0002, ES_MULTILINE = 0x0004,
                ES_AUTOVSCROLL = 0x0040, ES_AUTOHSCROLL = 0x0080;

// Registers the class (done by CreateMultiLineEdit; needed before CreateWindow of the class).
void RegisterMultiLineEditClass();
// A multi-line edit control as a child of `parent`, at (x, y) with the size (w, h); the style
// adds to WS_CHILD (ES_CENTER or ES_RIGHT align the lines).
HWND CreateMultiLineEdit(HWND parent, int id, const char* text, int x, int y, int w, int h, DWORD style);

// EM_GETSEL and EM_SETSEL (dialog.h) work as for the one-line control: the selection start in
// the low word and its end in the high word; EM_SETSEL with an end of -1 selects to the end.
// EM_GETLINE copies at most as many bytes as the first WORD of the buffer says and answers the
// count copied (no terminating zero). EM_LINEINDEX with -1 is the caret's line.

}  // namespace plat
