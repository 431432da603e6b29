// What the drawing layer needs of the window layer (internal).
#pragma once

#include "platform/types.h"

#include <QImage>
#include <QPoint>
#include <QRect>

namespace plat::detail {

QImage* windowImage(HWND hwnd);   // null for a dead window
QRect windowClientArea(HWND hwnd);  // client area inside the backing image
QImage* screenImage();
void windowDrawn(HWND hwnd);      // its widget repaints from the image soon
void dcReleased(HWND hwnd);

}  // namespace plat::detail
