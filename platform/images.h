// Bitmaps, icons and cursors of the resource library (image files: XPM text as the resource
// compiler stores them, or any format Qt reads).
#pragma once

#include "platform/resource_library.h"
#include "platform/platform_types.h"

class QImage;

namespace plat {

// 0 when the library has no such resource or its bytes are not an image. A bitmap whose
// pixels are all black or white is monochrome, as 1-bit bitmaps were.
HBITMAP LoadBitmap(HINSTANCE instance, const ResKey& name);
HICON LoadIcon(HINSTANCE instance, const ResKey& name);  // transparent where the image is
// With a null instance the number names a standard cursor (IDC_ARROW ...).
HCURSOR LoadCursor(HINSTANCE instance, const ResKey& name);
BOOL DestroyCursor(HCURSOR cursor);
// The image and hot spot of a cursor (tests and the widgets that show it).
bool CursorImage(HCURSOR cursor, QImage* image, POINT* hotSpot);

}  // namespace plat
