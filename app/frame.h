// The frame window's answers that the event loop needs: menu set-up before a menu opens,
// menu commands turned into command objects, the menu set the menu layer installs, and the
// close box as a quit command. The rest of the frame comes with the frame window itself.
#pragma once

#include "platform/window.h"

// Answers the frame's messages above; false for any other message.
bool FrameAnswer(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wp, plat::LPARAM lp, plat::LRESULT* result);
plat::LRESULT FrameWindowProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wp, plat::LPARAM lp);
// A hidden top-level frame with the "SHELL" menu bar, made the application's main window.
plat::HWND CreateFrameWindow(const char* title);
