#include "platform/print.h"

#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

#include <map>
#include <memory>

#include "platform/gdi_internal.h"
#include "platform/print_internal.h"

namespace plat {
namespace {

// One printer DC's job: the document it prints into, the painter on it while a document is
// open, and, when kept, an image of the page being drawn (for LastPrintedPage).
struct PrintJob {
  std::unique_ptr<QPagedPaintDevice> device;
  int width = 0, height = 0;
  std::unique_ptr<QPainter> painter;  // while a document is open
  bool keepImage = false;
  QImage image;
  std::unique_ptr<QPainter> imagePainter;  // while a page is open and its image is kept
  bool inPage = false;
  bool anyPage = false;
};

std::map<HDC, PrintJob>& jobs() {
  static std::map<HDC, PrintJob> j;
  return j;
}
QImage& lastPage() {
  static QImage page;
  return page;
}
// Where the last print went: a file, or else a printer.
struct PrintTarget {
  QString file, printer;
};
PrintTarget& lastTarget() {
  static PrintTarget t;
  return t;
}

PrintJob* jobOf(HDC hdc) {
  auto it = jobs().find(hdc);
  return it == jobs().end() ? nullptr : &it->second;
}

// Ends the page's drawing: the DC's calls reach no painter until the next page.
void closePage(HDC hdc, PrintJob& job) {
  if (detail::DCObj* dc = detail::dcOf(hdc); dc && dc->vector) dc->vector->painters.clear();
  if (job.imagePainter) {
    job.imagePainter->end();
    job.imagePainter.reset();
    lastPage() = job.image;
    job.image = QImage();
  }
  job.inPage = false;
}

}  // namespace

namespace detail {

HDC NewPrinterContext(std::unique_ptr<QPagedPaintDevice> device, int width, int height, bool keepPageImage) {
  if (!device || width <= 0 || height <= 0) return 0;
  HDC dc = CreateCompatibleDC(0);
  DCObj* obj = dcOf(dc);
  if (!obj) return 0;
  obj->vector = std::make_unique<VectorTarget>();
  obj->vector->bounds = QRect(0, 0, width, height);
  obj->vector->dpi = std::max(1, device->logicalDpiX());
  PrintJob& job = jobs()[dc];
  job.device = std::move(device);
  job.width = width;
  job.height = height;
  job.keepImage = keepPageImage;
  return dc;
}

void RememberPrintTarget(const QPrinter& printer) {
  lastTarget().file = printer.outputFileName();
  lastTarget().printer = lastTarget().file.isEmpty() ? printer.printerName() : QString();
}

void OfferLastPrintTarget(QPrinter& printer) {
  if (!lastTarget().file.isEmpty()) printer.setOutputFileName(lastTarget().file);
  else if (!lastTarget().printer.isEmpty()) printer.setPrinterName(lastTarget().printer);
}

std::optional<int> PrinterDeviceCaps(HDC hdc, int index) {
  PrintJob* job = jobOf(hdc);
  if (!job) return std::nullopt;
  switch (index) {
    case HORZRES: return job->width;
    case VERTRES: return job->height;
    case LOGPIXELSX: return job->device->logicalDpiX();
    case LOGPIXELSY: return job->device->logicalDpiY();
    default: return std::nullopt;
  }
}

void PrinterContextDeleted(HDC hdc) {
  auto it = jobs().find(hdc);
  if (it == jobs().end()) return;
  // A document still open is ended with the pages it has.
  if (it->second.inPage) closePage(hdc, it->second);
  if (it->second.painter) it->second.painter->end();
  jobs().erase(it);
}

}  // namespace detail

int StartDoc(HDC hdc, const DOCINFO*) {
  PrintJob* job = jobOf(hdc);
  if (!job || job->painter) return 0;
  auto painter = std::make_unique<QPainter>();
  if (!painter->begin(job->device.get())) return -1;
  job->painter = std::move(painter);
  job->anyPage = false;
  return 1;
}

int StartPage(HDC hdc) {
  PrintJob* job = jobOf(hdc);
  detail::DCObj* dc = detail::dcOf(hdc);
  if (!job || !dc || !dc->vector || !job->painter || job->inPage) return 0;
  if (job->anyPage && !job->device->newPage()) return 0;
  dc->vector->painters = {job->painter.get()};
  if (job->keepImage) {
    job->image = QImage(job->width, job->height, QImage::Format_RGB32);
    if (!job->image.isNull()) {
      job->image.fill(Qt::white);
      job->imagePainter = std::make_unique<QPainter>(&job->image);
      dc->vector->painters.push_back(job->imagePainter.get());
    }
  }
  job->inPage = true;
  job->anyPage = true;
  return 1;
}

int EndPage(HDC hdc) {
  PrintJob* job = jobOf(hdc);
  if (!job || !job->inPage) return -1;
  closePage(hdc, *job);
  return 1;
}

int EndDoc(HDC hdc) {
  PrintJob* job = jobOf(hdc);
  if (!job || !job->painter || job->inPage) return -1;
  const bool ok = job->painter->end();
  job->painter.reset();
  return ok ? 1 : -1;
}

QImage LastPrintedPage() { return lastPage(); }
int LivePrinterContexts() { return int(jobs().size()); }

}  // namespace plat
