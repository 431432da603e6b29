// Dialogs from templates and the controls in them.
//
// A template of the resource library places its controls in dialog units: a quarter of the
// dialog font's mean character width across, an eighth of its height down. Controls are
// child windows backed by Qt widgets; the user's actions reach the dialog as the old
// notifications (WM_COMMAND with the control id and code, WM_HSCROLL/WM_VSCROLL with the scroll
// code). Changes the program makes through the control messages never notify. A modal dialog
// runs its own loop (fetch, dialog keys, dispatch): nothing of the program's idle work runs
// inside it. Tests answer modal dialogs with scripted steps that act as the user.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/resource_library.h"
#include "platform/scrollbar.h"
#include "platform/window.h"

namespace plat {

using DLGPROC = BOOL (*)(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

enum : UINT {
  WM_INITDIALOG = 0x0110, WM_NEXTDLGCTL = 0x0028,
  // Control messages (the old numbers).
  EM_GETSEL = 0x00B0, EM_SETSEL = 0x00B1, EM_LIMITTEXT = 0x00C5, EM_SETREADONLY = 0x00CF,
  BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1, BM_CLICK = 0x00F5,
  CB_ADDSTRING = 0x0143, CB_DELETESTRING = 0x0144, CB_GETCOUNT = 0x0146, CB_GETCURSEL = 0x0147,
  CB_GETLBTEXT = 0x0148, CB_GETLBTEXTLEN = 0x0149, CB_INSERTSTRING = 0x014A, CB_RESETCONTENT = 0x014B,
  CB_SETCURSEL = 0x014E,
  // List box messages: the combo box's operations on a list that is always open.
  LB_ADDSTRING = 0x0180, LB_INSERTSTRING = 0x0181, LB_DELETESTRING = 0x0182, LB_RESETCONTENT = 0x0184,
  LB_SETCURSEL = 0x0186, LB_GETCURSEL = 0x0188, LB_GETTEXT = 0x0189, LB_GETTEXTLEN = 0x018A, LB_GETCOUNT = 0x018B
};
// Notification codes (high word of WM_COMMAND's wParam).
enum : WORD {
  BN_CLICKED = 0, CBN_SELCHANGE = 1, LBN_SELCHANGE = 1, EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200,
  EN_CHANGE = 0x0300
};
enum : int { BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2 };
constexpr int CB_ERR = -1;
constexpr int LB_ERR = -1;

// The window class names of the controls, by template control kind (scroll bars are the
// layer's own scroll bar control).
const char* ControlClassName(int kind);
// The template control kind of a control window (0 when it is not a control).
int ControlKind(HWND control);

struct DialogControl {
  int kind = 0;        // DialogControlKind
  int flags = 0;       // kControl...
  int id = -1;
  RECT units;          // left, top, right, bottom in dialog units
  std::string text;
};
struct DialogTemplate {
  RECT units;          // the client area in dialog units (left, top: its place)
  int points = 8;
  std::string font, caption;
  std::vector<DialogControl> controls;
};
// Reads a template's bytes, checking every count and length; false when they do not parse.
bool ParseDialogTemplate(const void* bytes, size_t size, DialogTemplate* out);
bool LoadDialogTemplate(HINSTANCE instance, const ResKey& name, DialogTemplate* out);

// Dialog units of the template's font in pixels: x = units * base.x / 4, y = units * base.y / 8.
POINT DialogBaseUnits(const DialogTemplate& t);
// Converts a rectangle of the dialog's units into its pixels.
BOOL MapDialogRect(HWND dialog, RECT* r);

// Makes the dialog of the template, hidden, with its controls; the procedure gets
// WM_INITDIALOG with `param`. Null when the template is missing or does not parse.
HWND CreateDialogParam(HINSTANCE instance, const ResKey& name, HWND parent, DLGPROC proc, LPARAM param);
// Runs the dialog modally: its parent's top-level window is disabled meanwhile. Answers what
// EndDialog was given, -1 when the dialog cannot be made. The window is destroyed before the
// call returns.
int DialogBoxParam(HINSTANCE instance, const ResKey& name, HWND parent, DLGPROC proc, LPARAM param);
// Ends a modal dialog with the result (the loop ends once the current message is handled);
// destroys a modeless one.
BOOL EndDialog(HWND dialog, int result);
bool IsDialog(HWND hwnd);
// The control has the keyboard focus: the layer's, or already its widget's, where the user
// clicked into it and typed before the layer took the click in.
bool ControlHasFocus(HWND control);
bool IsModalDialog(HWND hwnd);
// The dialog keys: Enter gives WM_COMMAND of the default button (IDOK when there is none),
// Escape IDCANCEL, Tab moves the focus. True when the message was the dialog's.
BOOL IsDialogMessage(HWND dialog, MSG* msg);
// Makes the dialog an alert: Ctrl+C, outside an edit field, puts its caption and the texts of
// its static items on the clipboard, as a message box's does.
void SetDialogCopiesText(HWND dialog);
LRESULT DefDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

// Makes a control of a kind as a child of the dialog (for items whose template has none).
HWND CreateControl(int kind, HWND dialog, int id, const RECT& pixels, const char* text);

HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wp, LPARAM lp);
BOOL SetDlgItemText(HWND dialog, int id, const char* text);
int GetDlgItemText(HWND dialog, int id, char* buf, int max);
BOOL CheckDlgButton(HWND dialog, int id, int state);
int IsDlgButtonChecked(HWND dialog, int id);

// ---- The colour dialog ------------------------------------------------------------------------
struct CHOOSECOLOR {
  HWND owner = nullptr;
  COLORREF color = 0;         // in: the preset colour; out: the chosen one
  COLORREF custom[16] = {};   // the custom colours offered
  bool fullOpen = false;
};
// Runs the colour dialog modally; true with the chosen colour on OK, false on Cancel. While
// scripting is on it takes the next queued colour answer instead (none queued: cancelled and
// counted as unanswered).
bool ChooseColor(CHOOSECOLOR* choose);
// The next colour dialog ends with OK and this colour, or with Cancel.
void QueueColorAnswer(bool ok, COLORREF color);

// Owner-drawn entry pictures: entry `index` of a combo box shows `normal` before its text, and
// `focused` while the entry is highlighted in the open list (the pictures are copied; null
// `focused` uses `normal`). False when the control is no combo box, has no such entry or
// `normal` is no bitmap.
bool SetComboEntryPictures(HWND combo, int index, HBITMAP normal, HBITMAP focused);
// A picture button: the radio button or check box is drawn as `set` while it is checked or
// pressed and as `unset` otherwise, each copied unscaled to the control's top left corner (the
// pictures are copied). Its clicks and keys stay those of the button. Two null pictures give
// back the plain button. False when the control is no such button or a picture is no bitmap.
bool SetButtonPictures(HWND button, HBITMAP unset, HBITMAP set);

// ---- The font dialog --------------------------------------------------------------------------
constexpr DWORD CF_SCREENFONTS = 0x1;
constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x40;
constexpr WORD SCREEN_FONTTYPE = 0x2000;
struct CHOOSEFONT {
  HWND owner = nullptr;
  LOGFONT* logFont = nullptr;  // out: the chosen font; in: the first one shown with CF_INITTOLOGFONTSTRUCT
  DWORD flags = CF_SCREENFONTS;
  WORD fontType = SCREEN_FONTTYPE;
};
// Runs the font dialog modally; true with the chosen font on OK, false on Cancel. While
// scripting is on it takes the next queued font answer instead (none queued: cancelled and
// counted as unanswered).
bool ChooseFont(CHOOSEFONT* choose);
// The next font dialog ends with OK and this font, or with Cancel.
void QueueFontAnswer(bool ok, const LOGFONT& font);

// ---- Scripted answers -------------------------------------------------------------------------
// A step acts on the modal dialog that is up, as its user would. The steps of one answer run
// one at a time, each when the dialog has handled everything the one before caused.
using DialogStep = std::function<void(HWND dialog)>;
// The answer for the next modal dialog that comes up (answers are taken in order).
void QueueDialogAnswer(std::vector<DialogStep> steps);
// While on, a modal dialog that comes up with no answer queued is cancelled at once and
// counted (so a test never waits for a user who is not there).
void SetDialogScripting(bool on);
bool DialogScripting();
int UnansweredDialogs();
// The scripted answers not taken yet: modal dialogs, colour, font and print dialogs together.
int PendingScriptedAnswers();
// A message box that came up while scripting was on with no responder set: it ends at once,
// counts as unanswered and its caption and text are kept here (and written to standard error).
void NoteUnansweredBox(const std::string& caption, const std::string& text);
const std::vector<std::string>& UnansweredBoxTexts();
void ClearDialogAnswers();
// Steps. TypeText focuses the control and replaces its text as typed; PressButton clicks a
// button as the mouse does (press and release inside it); PressKey sends a key down and up
// to the control that has the focus; SelectEntry picks a combo box or list box entry.
DialogStep TypeText(int id, std::string text);
DialogStep PressButton(int id);
DialogStep PressKey(int vk);
DialogStep SelectEntry(int id, int index);
DialogStep FocusItem(int id);
DialogStep Look(std::function<void(HWND dialog)> look);
// The dialog with its controls as drawn (for a test's artifacts).
bool SaveDialogImage(HWND dialog, const std::string& path);

}  // namespace plat
