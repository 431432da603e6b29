// What the drawing layer and the print dialog share of the printer contexts.
#pragma once

#include <QPagedPaintDevice>
#include <QPrinter>

#include <memory>
#include <optional>

#include "platform/gdi.h"

namespace plat::detail {

// A printer DC printing into `device` as vector drawing, its page `width` by `height` dots; 0
// when it cannot be made. With `keepPageImage` each ended page is also kept as an image
// (LastPrintedPage).
HDC NewPrinterContext(std::unique_ptr<QPagedPaintDevice> device, int width, int height, bool keepPageImage);
// The print dialog starts from the printer or the file that the last print went to.
void RememberPrintTarget(const QPrinter& printer);
void OfferLastPrintTarget(QPrinter& printer);
// The printer's answer to GetDeviceCaps, or none for other DCs and indexes.
std::optional<int> PrinterDeviceCaps(HDC hdc, int index);
// A printer DC goes: its job ends (nothing for other DCs).
void PrinterContextDeleted(HDC hdc);

}  // namespace plat::detail
