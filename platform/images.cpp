/*
 * Decodes resource bytes through Qt and turns them into bitmap, icon and cursor handles. The three
 * loaders share readImage; bitmaps and icons are then built by calls made elsewhere, while cursors
 * are kept here as CursorObj entries of the handle table. Standard cursors take a separate path:
 * one stock object per number, made on first request and kept.
 */
#include "platform/images.h"

#include "platform/gdi.h"
#include "platform/handles.h"
#include "platform/window.h"

#include <QImage>
#include <QImageReader>
#include <QBuffer>

#include <map>

namespace plat {
using namespace detail;

namespace {

// A standard cursor carries just its number and leaves the image null; one read from the library
// has standard 0 and both other fields filled.
struct CursorObj : Object {
  CursorObj() : Object(Kind::Cursor) {}
  int standard = 0;  // IDC_ value, or 0 for a cursor of the library
  QImage image;
  POINT hot;
};

// Reads the resource as an image; the hot spot comes from an XPM header when it has one.
bool readImage(HINSTANCE inst, const ResKey& name, const ResKey& type, QImage* out, POINT* hot) {
  if (!inst) return false;
  HRSRC r = FindResource(inst, name, type);
  if (!r) return false;
  const void* bytes = LockResource(LoadResource(inst, r));
  DWORD size = SizeofResource(inst, r);
  if (!bytes || size == 0) return false;
  QByteArray data(static_cast<const char*>(bytes), qsizetype(size));
  QBuffer buf(&data);
  QImageReader reader(&buf);
  if (!reader.read(out) || out->isNull()) return false;
  // The centre is the fallback. A first quoted string of "16 16 2 1 3 4" splits into six fields
  // and gives (3, 4); with "16 16 2 1" the hot spot stays (8, 8).
  if (hot) {
    *hot = {out->width() / 2, out->height() / 2};
    // "w h colours chars x y" on the first quoted line of an XPM image.
    qsizetype q = data.indexOf('"');
    qsizetype e = q < 0 ? -1 : data.indexOf('"', q + 1);
    if (q >= 0 && e > q) {
      QList<QByteArray> v = data.mid(q + 1, e - q - 1).simplified().split(' ');
      if (v.size() >= 6) *hot = {v[4].toInt(), v[5].toInt()};
    }
  }
  return true;
}

}  // namespace

HBITMAP LoadBitmap(HINSTANCE instance, const ResKey& name) {
  QImage img;
  if (!readImage(instance, name, RT_BITMAP, &img, nullptr)) return 0;
  img = img.convertToFormat(QImage::Format_RGB32);
  bool mono = true;
  for (int y = 0; y < img.height() && mono; ++y)
    for (int x = 0; x < img.width(); ++x) {
      // The mask drops the alpha byte, so only the colour decides. The first other colour ends
      // both loops, the outer one through its test of mono.
      QRgb p = img.pixel(x, y) & 0xFFFFFF;
      if (p != 0 && p != 0xFFFFFF) {
        mono = false;
        break;
      }
    }
  return CreateBitmapFromImage(img, mono);
}

HICON LoadIcon(HINSTANCE instance, const ResKey& name) {
  QImage img;
  if (!readImage(instance, name, RT_ICON, &img, nullptr)) return 0;
  return CreateIconFromImage(img);
}

HCURSOR LoadCursor(HINSTANCE instance, const ResKey& name) {
  if (!instance) {
    if (!name.isNumber) return 0;
    // Repeated requests for a number get the same handle. Numbers outside the range are refused
    // before anything is stored.
    static std::map<int, HCURSOR> standard;
    auto it = standard.find(name.number);
    if (it != standard.end()) return it->second;
    if (name.number < IDC_ARROW || name.number > IDC_CROSS) return 0;
    auto c = std::make_unique<CursorObj>();
    c->standard = name.number;
    c->stock = true;
    return standard[name.number] = addObject(std::move(c));
  }
  // Filled before it enters the table, so a failed read frees it and uses up no handle.
  auto c = std::make_unique<CursorObj>();
  if (!readImage(instance, name, RT_CURSOR, &c->image, &c->hot)) return 0;
  return addObject(std::move(c));
}

BOOL DestroyCursor(HCURSOR cursor) {
  auto* c = lookup<CursorObj>(cursor, Kind::Cursor);
  // Freeing a stock cursor would leave its handle in LoadCursor's map, where it could later name
  // another object.
  if (!c || c->stock) return FALSE;
  removeObject(cursor);
  return TRUE;
}

bool CursorImage(HCURSOR cursor, QImage* image, POINT* hotSpot) {
  // Either output pointer may be null. A standard cursor succeeds too, but yields a null image.
  auto* c = lookup<CursorObj>(cursor, Kind::Cursor);
  if (!c) return false;
  if (image) *image = c->image;
  if (hotSpot) *hotSpot = c->hot;
  return true;
}

HCURSOR LoadStandardCursor(int id) { return LoadCursor(nullptr, ResKey(id)); }

}  // namespace plat
