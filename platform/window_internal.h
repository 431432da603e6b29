// What the drawing layer needs of the window layer (internal).
#pragma once

#include "platform/window.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <string>

namespace plat::detail {

QImage* windowImage(HWND hwnd);   // null for a dead window
QRect windowClientArea(HWND hwnd);  // client area inside the backing image
QImage* screenImage();
void windowDrawn(HWND hwnd);      // its widget repaints from the image soon
void dcReleased(HWND hwnd);

// Window pieces kept by the menu and message-loop layers.
int menuBarHeight(HWND hwnd);             // of a top-level window with a menu; else 0
void noteWindowMenu(HWND hwnd, HMENU menu);  // a window made with a menu
void placeMenuBar(HWND hwnd);             // after the window's widget was placed
void windowFrameChanged(HWND hwnd);       // the non-client area changed (a menu came or went)
void windowGone(HWND hwnd);               // the window is being freed: its menu, capture, timers
void postMouse(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);  // to the capture window, if any
void forgetWindowMenu(HWND hwnd);         // destroys the menu of a window being freed
int virtualKeyOf(int qtKey);              // 0 for keys the layer does not deliver
bool replayKey(const MSG* msg);           // a key of a widget given back to it when dispatched
bool takeTimerMessage(MSG* msg, HWND hwnd, UINT min, UINT max, UINT remove);
void waitForEvents();                     // in Qt's loop until an event or the next timer
void postKey(HWND hwnd, UINT msg, WPARAM vk, LPARAM lp, const std::string& chars);


// MDI pieces kept by the MDI client (mdi.cpp).
bool isMdiChild(HWND hwnd);                    // a child window of an MDI client
HWND mdiActiveChild(HWND client);
void mdiChildGone(HWND client, HWND child);    // after it left the client's children
void mdiChildMaximized(HWND client, HWND child, bool maximized);

}  // namespace plat::detail
