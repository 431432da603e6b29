// Message boxes: a real modal box over Qt, answerable by a test.
#pragma once

#include <functional>
#include <string>

#include "platform/platform_types.h"

class QWidget;
using HWND = plat::HWND;
using UINT = plat::UINT;

namespace plat {

// Buttons.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_RETRYCANCEL = 0x0005;
constexpr UINT MB_TYPEMASK = 0x000F;
// Icons.
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONASTERISK = 0x0040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x00F0;
// Default button.
constexpr UINT MB_DEFBUTTON1 = 0x0000;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFBUTTON3 = 0x0200;
constexpr UINT MB_DEFMASK = 0x0F00;
// Modality.
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows a modal box with the text and caption (Windows-1252 bytes) and answers the button
// the user chose. Closing the box answers IDCANCEL where there is a Cancel button, else the
// box's only or default button. Without a running Qt application no box can be shown: the
// text goes to the standard error stream and the default button is answered.
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

// What Ctrl+C in a message (a box, or an alert made from a dialog template) puts on the
// clipboard: its caption and its text (Windows-1252 bytes), each followed by a line end.
void CopyMessageToClipboard(const std::string& caption, const std::string& text);

// What a test sees of a box, and how it answers.
struct MessageBoxRequest {
  HWND owner;
  std::string text;     // Windows-1252, as given
  std::string caption;  // Windows-1252, as given
  UINT type;
};
// While set, every box is shown and, while it is up, answered with the responder's button id
// (a button the box does not have answers as closing it would). Null removes it.
using MessageBoxResponder = std::function<int(const MessageBoxRequest&)>;
void SetMessageBoxResponder(MessageBoxResponder responder);

// The window layer tells message boxes which widget a window handle stands for.
void SetMessageBoxOwnerLookup(QWidget* (*widgetOf)(HWND));

}  // namespace plat
