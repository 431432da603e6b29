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

// One printer DC's job: the document it prints into and the page being drawn.
struct PrintJob {
  std::unique_ptr<QPagedPaintDevice> device;
  HBITMAP page = 0;  // selected into the DC: what the page's drawing lands on
  int width = 0, height = 0;
  std::unique_ptr<QPainter> painter;  // while a document is open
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
PrintJob* jobOf(HDC hdc) {
  auto it = jobs().find(hdc);
  return it == jobs().end() ? nullptr : &it->second;
}

}  // namespace

namespace detail {

HDC NewPrinterContext(std::unique_ptr<QPagedPaintDevice> device, int width, int height) {
  if (!device || width <= 0 || height <= 0) return 0;
  QImage white(width, height, QImage::Format_RGB32);
  if (white.isNull()) return 0;
  white.fill(Qt::white);
  HBITMAP page = CreateBitmapFromImage(white, false);
  if (!page) return 0;
  HDC dc = CreateCompatibleDC(0);
  SelectObject(dc, page);
  PrintJob& job = jobs()[dc];
  job.device = std::move(device);
  job.page = page;
  job.width = width;
  job.height = height;
  return dc;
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

HBITMAP PrinterContextDeleted(HDC hdc) {
  auto it = jobs().find(hdc);
  if (it == jobs().end()) return 0;
  // A document still open is ended with the pages it has.
  if (it->second.painter) it->second.painter->end();
  HBITMAP page = it->second.page;
  jobs().erase(it);
  return page;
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
  if (!job || !job->painter || job->inPage) return 0;
  HDC dc = hdc;
  RECT all{0, 0, job->width, job->height};
  HBRUSH white = HBRUSH(GetStockObject(WHITE_BRUSH));
  SaveDC(dc);
  SetMapMode(dc, MM_TEXT);
  SetViewportOrg(dc, 0, 0);
  SetWindowOrg(dc, 0, 0);
  SelectClipRgn(dc, 0);
  FillRect(dc, &all, white);
  RestoreDC(dc, -1);
  job->inPage = true;
  return 1;
}

int EndPage(HDC hdc) {
  PrintJob* job = jobOf(hdc);
  if (!job || !job->inPage) return -1;
  auto* bitmap = detail::lookup<detail::BitmapObj>(job->page, detail::Kind::Bitmap);
  if (!bitmap) return -1;
  if (job->anyPage && !job->device->newPage()) return -1;
  const QRect target = job->painter->viewport();
  job->painter->drawImage(target, bitmap->image);
  lastPage() = bitmap->image.copy();
  job->inPage = false;
  job->anyPage = true;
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
