// What the drawing layer and the print dialog share of the printer contexts.
#pragma once

#include <QPagedPaintDevice>

#include <memory>
#include <optional>

#include "platform/gdi.h"

namespace plat::detail {

// A printer DC printing into `device`, its page `width` by `height` dots; 0 when it cannot
// be made.
HDC NewPrinterContext(std::unique_ptr<QPagedPaintDevice> device, int width, int height);
// The printer's answer to GetDeviceCaps, or none for other DCs and indexes.
std::optional<int> PrinterDeviceCaps(HDC hdc, int index);
// A printer DC goes: its job ends; answers the page bitmap to free once the DC is gone (0
// for other DCs).
HBITMAP PrinterContextDeleted(HDC hdc);

}  // namespace plat::detail
