// Device contexts, their state, GDI objects and mapping.
#include "platform/gdi_internal.h"
#include "platform/window.h"
#include "platform/window_internal.h"
#include "platform/print_internal.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <cmath>
#include <cstring>

namespace plat {
using namespace detail;

namespace detail {

namespace {
// Indexed by the stock numbers in gdi.h, 0 (WHITE_BRUSH) to 16 (SYSTEM_FIXED_FONT). Slot 9 has no
// public number; slot 15 (DEFAULT_PALETTE) is not filled and stays 0.
std::array<HGDIOBJ, 17> gStock{};

// The stock flag makes DeleteObject answer TRUE without removing the object, so the shared handles
// in gStock stay valid.
HGDIOBJ makeStock(std::unique_ptr<Object> o) {
  o->stock = true;
  return addObject(std::move(o));
}
}  // namespace

QFont defaultSystemFont() {
  QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  f.setPixelSize(13);
  f.setStyleStrategy(QFont::NoAntialias);
  return f;
}

void ensureStockObjects() {
  // Slot 0 doubles as the done flag. Building waits for the first use because QFontDatabase needs
  // a QGuiApplication.
  if (gStock[0]) return;
  auto brush = [](int style, COLORREF c) {
    auto b = std::make_unique<BrushObj>();
    b->style = style;
    b->color = c;
    return makeStock(std::move(b));
  };
  auto pen = [](int style, COLORREF c) {
    auto p = std::make_unique<PenObj>();
    p->style = style;
    p->color = c;
    return makeStock(std::move(p));
  };
  auto font = [](bool fixed) {
    auto f = std::make_unique<FontObj>();
    f->font = defaultSystemFont();
    if (fixed) {
      f->font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
      f->font.setPixelSize(13);
      f->font.setStyleStrategy(QFont::NoAntialias);
    }
    // A negative height in a LOGFONT means the character height, here the 13 pixels set on the
    // QFont.
    f->lf.lfHeight = -13;
    f->lf.lfWeight = FW_NORMAL;
    // At most 31 bytes go into the 32-byte field, so its zeroed last byte still ends the name.
    QByteArray name = f->font.family().toLatin1().left(31);
    std::memcpy(f->lf.lfFaceName, name.constData(), size_t(name.size()));
    return makeStock(std::move(f));
  };
  gStock[WHITE_BRUSH] = brush(BS_SOLID, 0xFFFFFF);
  gStock[LTGRAY_BRUSH] = brush(BS_SOLID, 0xC0C0C0);
  gStock[GRAY_BRUSH] = brush(BS_SOLID, 0x808080);
  gStock[DKGRAY_BRUSH] = brush(BS_SOLID, 0x404040);
  gStock[BLACK_BRUSH] = brush(BS_SOLID, 0);
  gStock[NULL_BRUSH] = brush(BS_NULL, 0);
  gStock[WHITE_PEN] = pen(PS_SOLID, 0xFFFFFF);
  gStock[BLACK_PEN] = pen(PS_SOLID, 0);
  gStock[NULL_PEN] = pen(PS_NULL, 0);
  gStock[SYSTEM_FONT] = font(false);
  gStock[ANSI_VAR_FONT] = font(false);
  gStock[DEVICE_DEFAULT_FONT] = font(false);
  gStock[OEM_FIXED_FONT] = font(true);
  gStock[ANSI_FIXED_FONT] = font(true);
  gStock[SYSTEM_FIXED_FONT] = font(true);
  auto mono = std::make_unique<BitmapObj>();
  mono->image = QImage(1, 1, QImage::Format_RGB32);
  mono->image.fill(0xFFFFFFFF);
  mono->mono = true;
  gStock[9] = makeStock(std::move(mono));  // the memory DCs' initial bitmap
}

// Answers 0 for an index outside the table. Unlike GetStockObject it also gives out slot 9, which
// CreateCompatibleDC needs.
HGDIOBJ stockObject(int index) {
  ensureStockObjects();
  if (index < 0 || index >= int(gStock.size())) return 0;
  return gStock[size_t(index)];
}

DCObj* dcOf(HDC h) { return lookup<DCObj>(h, Kind::DC); }

// Fills the stock table first, since the handles copied below would be 0 otherwise. The bitmap is
// not part of DCState, so CreateCompatibleDC sets it after this call.
void initDCState(DCObj* dc) {
  ensureStockObjects();
  dc->st = DCState{};
  dc->st.pen = gStock[BLACK_PEN];
  dc->st.brush = gStock[WHITE_BRUSH];
  dc->st.font = gStock[SYSTEM_FONT];
}

// Works out afresh at each call which pixels a DC draws into, as the selected bitmap can change in
// between. bounds is in image coordinates, and origin is where device point (0, 0) lies in that
// image. A metafile DC, or a bitmap handle that no longer resolves, sets neither.
Surface surfaceOf(DCObj* dc) {
  Surface s;
  if (dc->vector) {  // a printer's page: no pixels, only its extent
    s.bounds = dc->vector->bounds;
    return s;
  }
  switch (dc->type) {
    case DCObj::WindowDC:
      s.image = windowImage(dc->hwnd);
      if (s.image) {
        QRect client = windowClientArea(dc->hwnd);
        s.origin = client.topLeft();
        // Cutting the client area to the image keeps bounds from reaching past the pixels.
        s.bounds = client.intersected(s.image->rect());
      }
      break;
    case DCObj::ScreenDC:
      s.image = screenImage();
      s.bounds = s.image->rect();
      break;
    case DCObj::MemoryDC:
      if (auto* b = lookup<BitmapObj>(dc->bitmap, Kind::Bitmap)) {
        s.image = &b->image;
        s.bounds = b->image.rect();
        s.mono = b->mono;
      }
      break;
    case DCObj::MetaDC:
      break;
  }
  return s;
}

// Both clips are kept relative to the DC's origin and shifted into image coordinates here: with
// the client at (4, 20), a clip starting at (0, 0) starts at image pixel (4, 20). An unset clip
// limits nothing, while an empty one leaves nothing to draw on.
QRegion effectiveClip(DCObj* dc, const Surface& s) {
  QRegion r(s.bounds);
  if (dc->st.clip) r &= dc->st.clip->translated(s.origin);
  if (dc->paintClip) r &= dc->paintClip->translated(s.origin);
  return r;
}

void surfaceChanged(DCObj* dc) {
  if (dc->type == DCObj::WindowDC) windowDrawn(dc->hwnd);
}

namespace {
// a * b / c rounded half away from zero, as every mapping mode rounds.
int mulDiv(int a, int b, int c) {
  // A zero extent maps everything to 0 instead of dividing by zero.
  if (c == 0) return 0;
  long long n = (long long)a * b;
  long long q = n / c, r = n % c;
  // Division drops the fraction, so a remainder of at least half of c moves q one further from
  // zero: -3 / 2 gives q = -1 and r = -1, and 2 >= 2 makes it -2.
  if (2 * std::llabs(r) >= std::llabs((long long)c)) q += ((n < 0) != (c < 0)) ? -1 : 1;
  return int(q);
}
}  // namespace

// The result is still relative to the DC's origin; a caller that needs image pixels adds
// Surface::origin, as PtVisible does. In MM_LOENGLISH (window extent 100, viewport extent 96 and
// -96) the point (50, 50) becomes (48, -48) with both origins at 0.
QPoint toDevice(const DCState& st, int x, int y) {
  if (st.mapMode == MM_TEXT) return {x - st.wOrg.x + st.vOrg.x, y - st.wOrg.y + st.vOrg.y};
  return {mulDiv(x - st.wOrg.x, st.vExt.cx, st.wExt.cx) + st.vOrg.x,
          mulDiv(y - st.wOrg.y, st.vExt.cy, st.wExt.cy) + st.vOrg.y};
}
// Scales a length, so the origins play no part and abs drops the sign that a flipped axis would
// give.
int scaleX(const DCState& st, int v) {
  return st.mapMode == MM_TEXT ? v : std::abs(mulDiv(v, st.vExt.cx, st.wExt.cx));
}
// In MM_LOENGLISH a height of 50 gives 50 * -96 / 100 = -48, answered as 48.
int scaleY(const DCState& st, int v) {
  return st.mapMode == MM_TEXT ? v : std::abs(mulDiv(v, st.vExt.cy, st.wExt.cy));
}

// White when the three channels average at least 128: 0xFF8100 sums to exactly 384 and is white,
// 0xFF8000 sums to 383 and is black.
uint32_t monoOf(uint32_t rgb) {
  int sum = int((rgb >> 16) & 0xFF) + int((rgb >> 8) & 0xFF) + int(rgb & 0xFF);
  return sum >= 3 * 128 ? 0xFFFFFF : 0;
}

}  // namespace detail

// ---- Device contexts ---------------------------------------------------------------------

HDC GetDC(HWND hwnd) {
  auto dc = std::make_unique<DCObj>();
  if (hwnd == 0) {
    dc->type = DCObj::ScreenDC;
  } else {
    // A window without an image has nothing to draw on, so the caller gets 0 instead of a DC.
    if (!windowImage(hwnd)) return 0;
    dc->type = DCObj::WindowDC;
    dc->hwnd = hwnd;
  }
  initDCState(dc.get());
  return addObject(std::move(dc));
}

// A DC goes back only with the window it was got for. Memory and metafile DCs are refused here and
// go through DeleteDC.
int ReleaseDC(HWND hwnd, HDC hdc) {
  DCObj* dc = dcOf(hdc);
  if (!dc || (dc->type != DCObj::WindowDC && dc->type != DCObj::ScreenDC)) return 0;
  if (dc->hwnd != hwnd && !(dc->type == DCObj::ScreenDC && hwnd == 0)) return 0;
  // This reads dc, so it has to come before removeObject takes the DC out of the table.
  surfaceChanged(dc);
  removeObject(hdc);
  dcReleased(hwnd);
  return 1;
}

// The argument is ignored: a memory DC starts on the 1 by 1 monochrome stock bitmap whatever DC is
// passed, so drawing in colour needs a colour bitmap selected first.
HDC CreateCompatibleDC(HDC) {
  auto dc = std::make_unique<DCObj>();
  dc->type = DCObj::MemoryDC;
  initDCState(dc.get());
  dc->bitmap = dc->defaultBitmap = stockObject(9);
  return addObject(std::move(dc));
}

BOOL DeleteDC(HDC hdc) {
  DCObj* dc = dcOf(hdc);
  if (!dc) return FALSE;
  if (dc->type == DCObj::MetaDC) {
    // Closing ends the recording and hands back a metafile; it is deleted at once because DeleteDC
    // gives its caller no handle to it.
    DeleteMetaFile(CloseMetaFile(hdc));
    return TRUE;
  }
  PrinterContextDeleted(hdc);
  removeObject(hdc);
  return TRUE;
}

// Answers the new depth of the stack, which RestoreDC takes as a level: the first save is 1, and 0
// means failure.
int SaveDC(HDC hdc) {
  DCObj* dc = dcOf(hdc);
  if (!dc) return 0;
  metaRecord(dc, 0x001E, {});
  dc->saved.push_back(dc->st);
  return int(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
  DCObj* dc = dcOf(hdc);
  if (!dc) return FALSE;
  int n = int(dc->saved.size());
  // A negative number counts back from the latest: with three saves, -1 gives level 3 and -3 gives
  // level 1. A level outside 1 to n, such as the one from 0, is refused before anything is
  // recorded.
  int level = saved < 0 ? n + saved + 1 : saved;
  if (level < 1 || level > n) return FALSE;
  metaRecord(dc, 0x0127, {uint16_t(int16_t(saved))});
  DCState st = dc->saved[size_t(level - 1)];
  // The restored level goes along with those above it, so restoring level 1 of 3 empties the
  // stack. The state is copied out first because this destroys the saved one.
  dc->saved.resize(size_t(level - 1));
  // Objects deleted while the state was saved are not brought back.
  if (!IsGdiObject(st.pen)) st.pen = stockObject(BLACK_PEN);
  if (!IsGdiObject(st.brush)) st.brush = stockObject(WHITE_BRUSH);
  if (!IsGdiObject(st.font)) st.font = stockObject(SYSTEM_FONT);
  dc->st = st;
  return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
  // A printer's answer comes first; when there is none, the screen figures below apply.
  if (std::optional<int> printer = PrinterDeviceCaps(hdc, index)) return *printer;
  DCObj* dc = dcOf(hdc);
  bool mono = dc && surfaceOf(dc).mono;
  switch (index) {
    case BITSPIXEL: return mono ? 1 : 32;
    case PLANES: return 1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case HORZRES: return GetSystemMetrics(0);
    case VERTRES: return GetSystemMetrics(1);
    // 96 pixels an inch.
    case HORZSIZE: return GetSystemMetrics(0) * 254 / 960;
    // An inch is 254 tenths of a millimetre, hence 254 / (96 * 10). A height of 1080 pixels gives
    // 285, the fraction dropped.
    case VERTSIZE: return GetSystemMetrics(1) * 254 / 960;
    default: return 0;
  }
}

// ---- Objects ------------------------------------------------------------------------------

HGDIOBJ GetStockObject(int index) {
  if (index == 9) return 0;  // internal slot
  return stockObject(index);
}

// A DC handle answers false, which keeps DeleteObject from removing a DC without the steps in
// DeleteDC.
bool IsGdiObject(HGDIOBJ obj) {
  Object* o = findObject(obj);
  if (!o) return false;
  switch (o->kind) {
    case Kind::Pen: case Kind::Brush: case Kind::Font: case Kind::Bitmap: case Kind::Region:
      return true;
    default: return false;
  }
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  DCObj* dc = dcOf(hdc);
  Object* o = findObject(obj);
  if (!dc || !o) return 0;
  HGDIOBJ old = 0;
  switch (o->kind) {
    case Kind::Pen: old = dc->st.pen; dc->st.pen = obj; break;
    case Kind::Brush: old = dc->st.brush; dc->st.brush = obj; break;
    case Kind::Font: old = dc->st.font; dc->st.font = obj; break;
    case Kind::Bitmap:
      // Only a memory DC takes a bitmap. It sits in the DC and not in its DCState, so SaveDC and
      // RestoreDC do not cover it and the caller has to select the old one back.
      if (dc->type != DCObj::MemoryDC) return 0;
      old = dc->bitmap;
      dc->bitmap = obj;
      return old;
    // The region is copied into the clip, so its handle stays the caller's to delete. The answer
    // is a region type and must not be selected back as a handle.
    case Kind::Region: return HGDIOBJ(SelectClipRgn(hdc, obj));
    default: return 0;
  }
  metaSelect(dc, obj);
  return old;
}

// Nothing here checks whether the object is still selected in a DC, so callers select another one
// first.
BOOL DeleteObject(HGDIOBJ obj) {
  Object* o = findObject(obj);
  if (!o || !IsGdiObject(obj)) return FALSE;
  if (o->stock) return TRUE;
  // Runs while the handle still resolves, before removeObject ends it.
  metaObjectDeleted(obj);
  removeObject(obj);
  return TRUE;
}

HPEN CreatePen(int style, int width, COLORREF color) {
  auto p = std::make_unique<PenObj>();
  // An unknown style becomes solid and, below, a negative width becomes 0; neither makes the call
  // fail.
  p->style = (style >= PS_SOLID && style <= PS_INSIDEFRAME) ? style : PS_SOLID;
  p->width = std::max(0, width);
  p->color = color & 0xFFFFFF;
  return addObject(std::move(p));
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
  return lp ? CreatePen(int(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor) : 0;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto b = std::make_unique<BrushObj>();
  b->color = color & 0xFFFFFF;
  return addObject(std::move(b));
}

// The brush keeps its own copy of the 64 pixels, so the bitmap can be changed or deleted
// afterwards.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  auto* bm = lookup<BitmapObj>(bitmap, Kind::Bitmap);
  if (!bm || bm->image.isNull()) return 0;
  auto b = std::make_unique<BrushObj>();
  b->style = BS_PATTERN;
  b->mono = bm->mono;
  for (int y = 0; y < 8; ++y) {
    uint8_t row = 0;
    for (int x = 0; x < 8; ++x) {
      // The modulo repeats a bitmap smaller than 8 by 8; of a larger one only the top left corner
      // is used.
      QRgb px = bm->image.pixel(x % bm->image.width(), y % bm->image.height()) & 0xFFFFFF;
      b->colors[size_t(y * 8 + x)] = px;
      // The leftmost pixel takes the top bit, and only pure white sets it: a row of one white and
      // one black pixel repeats to 10101010, or 0xAA.
      if (px == 0xFFFFFF) row |= uint8_t(0x80 >> x);
    }
    b->bits[size_t(y)] = row;
  }
  return addObject(std::move(b));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return 0;
  // This is the shared stock brush. The caller may still pass it to DeleteObject, which leaves
  // stock objects alone.
  if (lb->lbStyle == BS_NULL) return GetStockObject(NULL_BRUSH);
  if (lb->lbStyle == BS_PATTERN) return CreatePatternBrush(HBITMAP(lb->lbHatch));
  return CreateSolidBrush(lb->lbColor);
}

HFONT CreateFontIndirect(const LOGFONT* lf) {
  if (!lf) return 0;
  auto f = std::make_unique<FontObj>();
  f->lf = *lf;
  // A caller may have filled all 32 bytes; the forced zero keeps fromLatin1 from reading past the
  // field.
  f->lf.lfFaceName[31] = 0;
  QFont font(QString::fromLatin1(f->lf.lfFaceName));
  // The sign is dropped, so -20 and 20 both give 20 pixels, and 0 picks the default of 13. The
  // stored lf keeps the height as asked, for GetObject.
  int h = std::abs(int(lf->lfHeight));
  font.setPixelSize(h > 0 ? h : 13);
  font.setBold(lf->lfWeight >= FW_BOLD);
  font.setItalic(lf->lfItalic != 0);
  font.setUnderline(lf->lfUnderline != 0);
  font.setStrikeOut(lf->lfStrikeOut != 0);
  font.setStyleStrategy(QFont::NoAntialias);
  f->font = font;
  return addObject(std::move(f));
}

// Copies only when the buffer can hold the whole structure and answers the bytes written; 0 means
// that the buffer was not touched.
int GetObject(HGDIOBJ obj, int size, void* out) {
  Object* o = findObject(obj);
  if (!o || !out) return 0;
  switch (o->kind) {
    case Kind::Pen: {
      if (size < int(sizeof(LOGPEN))) return 0;
      auto* p = static_cast<PenObj*>(o);
      LOGPEN lp;
      lp.lopnStyle = UINT(p->style);
      lp.lopnWidth = {p->width, 0};
      lp.lopnColor = p->color;
      std::memcpy(out, &lp, sizeof lp);
      return sizeof lp;
    }
    case Kind::Brush: {
      if (size < int(sizeof(LOGBRUSH))) return 0;
      auto* b = static_cast<BrushObj*>(o);
      LOGBRUSH lb;
      lb.lbStyle = UINT(b->style);
      lb.lbColor = b->color;
      std::memcpy(out, &lb, sizeof lb);
      return sizeof lb;
    }
    case Kind::Font:
      if (size < int(sizeof(LOGFONT))) return 0;
      std::memcpy(out, &static_cast<FontObj*>(o)->lf, sizeof(LOGFONT));
      return sizeof(LOGFONT);
    case Kind::Bitmap: {
      if (size < int(sizeof(BITMAP))) return 0;
      auto* b = static_cast<BitmapObj*>(o);
      BITMAP bm;
      bm.bmWidth = b->image.width();
      bm.bmHeight = b->image.height();
      bm.bmBitsPixel = b->mono ? 1 : 32;
      // Monochrome rows are reported as padded to 16 bits, so 17 pixels take 4 bytes, although the
      // image itself is held as RGB32.
      bm.bmWidthBytes = b->mono ? ((bm.bmWidth + 15) / 16) * 2 : bm.bmWidth * 4;
      std::memcpy(out, &bm, sizeof bm);
      return sizeof bm;
    }
    default: return 0;
  }
}

COLORREF GetNearestColor(HDC hdc, COLORREF color) {
  DCObj* dc = dcOf(hdc);
  color &= 0xFFFFFF;
  // monoOf expects RGB order while a COLORREF has red in the low byte, hence the conversion on the
  // way in and out.
  if (dc && surfaceOf(dc).mono) return toColorRef(monoOf(toRgb(color)));
  return color;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits) {
  // At most 64M pixels (256 MB): a picture asked to draw at an absurd size fails to make its
  // bitmaps instead of exhausting memory.
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767 || planes != 1) return 0;
  // The limit itself still passes: 8192 by 8192 is exactly 1 << 26.
  if (int64_t(width) * height > (int64_t(1) << 26)) return 0;
  auto b = std::make_unique<BitmapObj>();
  b->image = QImage(width, height, QImage::Format_RGB32);
  if (b->image.isNull()) return 0;
  // The depth is only a mark; both kinds are stored as RGB32.
  b->mono = bpp == 1;
  b->image.fill(b->mono ? 0xFF000000u : 0xFF000000u);
  if (bits) {
    const auto* p = static_cast<const uint8_t*>(bits);
    if (b->mono) {
      int stride = ((width + 15) / 16) * 2;  // rows padded to 16 bits
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          // The leftmost pixel is the top bit of its byte: x = 10 reads byte 1 shifted right by 5.
          bool white = (p[y * stride + x / 8] >> (7 - x % 8)) & 1;
          b->image.setPixel(x, y, white ? 0xFFFFFFFFu : 0xFF000000u);
        }
    } else if (bpp == 32 || bpp == 24) {
      // Rows are padded to an even number of bytes: 3 pixels of 24 bits take 9 bytes and a stride
      // of 10.
      int bytes = int(bpp / 8), stride = ((width * bytes + 1) / 2) * 2;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const uint8_t* q = p + y * stride + x * bytes;  // blue, green, red
          b->image.setPixel(x, y, 0xFF000000u | (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0]);
        }
    } else {
      // Another depth fails only when there are bits to read; without bits it makes a black colour
      // bitmap.
      return 0;
    }
  }
  return addObject(std::move(b));
}

// Follows the surface the DC has now. A fresh memory DC still holds its 1 by 1 monochrome bitmap
// and so yields a monochrome one; pass a window's DC to get colour.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  DCObj* dc = dcOf(hdc);
  bool mono = dc && surfaceOf(dc).mono;
  return CreateBitmap(width, height, 1, mono ? 1 : 32, nullptr);
}

HBITMAP CreateBitmapFromImage(const QImage& image, bool monochrome) {
  if (image.isNull()) return 0;
  auto b = std::make_unique<BitmapObj>();
  b->image = image.convertToFormat(QImage::Format_RGB32);
  b->mono = monochrome;
  if (monochrome)
    for (int y = 0; y < b->image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(b->image.scanLine(y));
      // Holds the pixels to the black and white that the mono mark stands for. The caller's image
      // is unchanged, because scanLine detaches the copy before it is written.
      for (int x = 0; x < b->image.width(); ++x) line[x] = 0xFF000000u | monoOf(line[x] & 0xFFFFFF);
    }
  return addObject(std::move(b));
}

// The pointer leads into the bitmap object, so it must not be kept past DeleteObject.
const QImage* BitmapImage(HBITMAP bitmap) {
  auto* b = lookup<BitmapObj>(bitmap, Kind::Bitmap);
  return b ? &b->image : nullptr;
}

// For a window this is the whole image, in which the client area need not start at (0, 0).
const QImage* DCImage(HDC hdc) {
  DCObj* dc = dcOf(hdc);
  return dc ? surfaceOf(dc).image : nullptr;
}

// ---- Attributes --------------------------------------------------------------------------

namespace {
// Metafile parameters are 16 bits wide, so a colour is recorded as two, low word first: 0x123456
// gives 0x3456 and 0x0012.
uint16_t lo16(COLORREF c) { return uint16_t(c & 0xFFFF); }
uint16_t hi16(COLORREF c) { return uint16_t(c >> 16); }
}  // namespace

int SetROP2(HDC hdc, int mode) {
  DCObj* dc = dcOf(hdc);
  // A refused mode is neither stored nor recorded. Valid modes start at 1, so an answer of 0 can
  // only mean failure.
  if (!dc || mode < R2_BLACK || mode > R2_WHITE) return 0;
  metaRecord(dc, 0x0104, {uint16_t(mode)});
  return std::exchange(dc->st.rop2, mode);
}
int GetROP2(HDC hdc) { DCObj* dc = dcOf(hdc); return dc ? dc->st.rop2 : 0; }

int SetBkMode(HDC hdc, int mode) {
  DCObj* dc = dcOf(hdc);
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  metaRecord(dc, 0x0102, {uint16_t(mode)});
  return std::exchange(dc->st.bkMode, mode);
}
int GetBkMode(HDC hdc) { DCObj* dc = dcOf(hdc); return dc ? dc->st.bkMode : 0; }

COLORREF SetBkColor(HDC hdc, COLORREF c) {
  DCObj* dc = dcOf(hdc);
  // Colours are masked to 24 bits before they are stored here, so this value cannot be taken for
  // an earlier colour.
  if (!dc) return 0x80000000;
  c &= 0xFFFFFF;
  metaRecord(dc, 0x0201, {lo16(c), hi16(c)});
  return std::exchange(dc->st.bkColor, c);
}
COLORREF GetBkColor(HDC hdc) { DCObj* dc = dcOf(hdc); return dc ? dc->st.bkColor : 0; }

COLORREF SetTextColor(HDC hdc, COLORREF c) {
  DCObj* dc = dcOf(hdc);
  if (!dc) return 0x80000000;
  c &= 0xFFFFFF;
  metaRecord(dc, 0x0209, {lo16(c), hi16(c)});
  return std::exchange(dc->st.textColor, c);
}
COLORREF GetTextColor(HDC hdc) { DCObj* dc = dcOf(hdc); return dc ? dc->st.textColor : 0; }

UINT SetTextAlign(HDC hdc, UINT align) {
  DCObj* dc = dcOf(hdc);
  if (!dc) return 0;
  metaRecord(dc, 0x012E, {uint16_t(align)});
  return std::exchange(dc->st.textAlign, align);
}
UINT GetTextAlign(HDC hdc) { DCObj* dc = dcOf(hdc); return dc ? dc->st.textAlign : 0; }

HGDIOBJ GetCurrentObject(HDC hdc, int kind) {
  DCObj* dc = dcOf(hdc);
  if (!dc) return 0;
  switch (kind) {
    case OBJ_PEN: return dc->st.pen;
    case OBJ_BRUSH: return dc->st.brush;
    case OBJ_FONT: return dc->st.font;
    case OBJ_BITMAP: return dc->bitmap;
    default: return 0;
  }
}

// ---- Mapping ------------------------------------------------------------------------------

namespace {
void fixIsotropic(DCState& st) {
  if (st.mapMode != MM_ISOTROPIC || st.wExt.cx == 0 || st.wExt.cy == 0) return;
  // The viewport extent shrinks on the axis that would scale more, keeping units square.
  double sx = double(st.vExt.cx) / st.wExt.cx, sy = double(st.vExt.cy) / st.wExt.cy;
  // With a window extent of 100 by 100 and a viewport of 200 by 100, sx is 2 and sy is 1, so the
  // viewport's width becomes 1 * 100 = 100.
  if (std::fabs(sx) > std::fabs(sy)) {
    int v = int(std::lround(std::fabs(sy) * st.wExt.cx));
    // v carries the sign of the window extent; negating it when the scale is negative gives the
    // viewport extent its old sign back, so a flipped axis stays flipped.
    st.vExt.cx = (sx < 0 ? -v : v);
  } else if (std::fabs(sy) > std::fabs(sx)) {
    int v = int(std::lround(std::fabs(sx) * st.wExt.cy));
    st.vExt.cy = (sy < 0 ? -v : v);
  }
}
}  // namespace

int SetMapMode(HDC hdc, int mode) {
  DCObj* dc = dcOf(hdc);
  if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  metaRecord(dc, 0x0103, {uint16_t(mode)});
  DCState& st = dc->st;
  int old = st.mapMode;
  st.mapMode = mode;
  // w is the number of logical units in an inch, set against 96 pixels; the negative height makes
  // y grow upwards. In MM_TWIPS 720 units are 720 * 96 / 1440 = 48 pixels.
  auto fixed = [&](int w) { st.wExt = {w, w}; st.vExt = {96, -96}; };
  switch (mode) {
    case MM_TEXT: st.wExt = {1, 1}; st.vExt = {1, 1}; break;
    case MM_LOMETRIC: fixed(254); break;
    case MM_HIMETRIC: fixed(2540); break;
    case MM_LOENGLISH: fixed(100); break;
    case MM_HIENGLISH: fixed(1000); break;
    case MM_TWIPS: fixed(1440); break;
    case MM_ISOTROPIC: fixIsotropic(st); break;
    // MM_ANISOTROPIC starts from the extents of the mode before it, until the caller sets others.
    default: break;
  }
  return old;
}
int GetMapMode(HDC hdc) {
  DCObj* dc = dcOf(hdc);
  return (dc && dc->type != DCObj::MetaDC) ? dc->st.mapMode : 0;
}

POINT SetWindowOrg(HDC hdc, int x, int y) {
  DCObj* dc = dcOf(hdc);
  if (!dc) return {};
  // Metafile records hold their parameters last first, so y goes before x. Each is cut to 16 bits
  // there, while the state keeps the full int.
  metaRecord(dc, 0x020B, {uint16_t(y), uint16_t(x)});
  return std::exchange(dc->st.wOrg, POINT{x, y});
}
POINT GetWindowOrg(HDC hdc) { DCObj* dc = dcOf(hdc); return dc ? dc->st.wOrg : POINT{}; }

SIZE SetWindowExt(HDC hdc, int x, int y) {
  DCObj* dc = dcOf(hdc);
  if (!dc) return {};
  SIZE old = dc->st.wExt;
  metaRecord(dc, 0x020C, {uint16_t(y), uint16_t(x)});
  // While recording, extents are stored as given, whatever the mode; the checks below apply to the
  // other DCs.
  if (dc->type == DCObj::MetaDC) {
    dc->st.wExt = {x, y};
    return old;
  }
  // The other modes keep their own extents, and a zero would leave the mapping without a usable
  // scale. A refusal answers the present extent just as success does, so the result does not tell
  // them apart.
  if ((dc->st.mapMode != MM_ISOTROPIC && dc->st.mapMode != MM_ANISOTROPIC) || x == 0 || y == 0)
    return old;
  dc->st.wExt = {x, y};
  fixIsotropic(dc->st);
  return old;
}
SIZE GetWindowExt(HDC hdc) { DCObj* dc = dcOf(hdc); return dc ? dc->st.wExt : SIZE{}; }

POINT SetViewportOrg(HDC hdc, int x, int y) {
  DCObj* dc = dcOf(hdc);
  if (!dc) return {};
  metaRecord(dc, 0x020D, {uint16_t(y), uint16_t(x)});
  return std::exchange(dc->st.vOrg, POINT{x, y});
}
POINT GetViewportOrg(HDC hdc) { DCObj* dc = dcOf(hdc); return dc ? dc->st.vOrg : POINT{}; }

// In MM_ISOTROPIC call SetWindowExt first: fixIsotropic overwrites the viewport extent with the
// shrunken one, and a window extent set later works from that.
SIZE SetViewportExt(HDC hdc, int x, int y) {
  DCObj* dc = dcOf(hdc);
  if (!dc) return {};
  SIZE old = dc->st.vExt;
  metaRecord(dc, 0x020E, {uint16_t(y), uint16_t(x)});
  if (dc->type == DCObj::MetaDC) {
    dc->st.vExt = {x, y};
    return old;
  }
  if ((dc->st.mapMode != MM_ISOTROPIC && dc->st.mapMode != MM_ANISOTROPIC) || x == 0 || y == 0)
    return old;
  dc->st.vExt = {x, y};
  fixIsotropic(dc->st);
  return old;
}
SIZE GetViewportExt(HDC hdc) { DCObj* dc = dcOf(hdc); return dc ? dc->st.vExt : SIZE{}; }

BOOL LPtoDP(HDC hdc, POINT* pts, int n) {
  DCObj* dc = dcOf(hdc);
  if (!dc || !pts || dc->type == DCObj::MetaDC) return FALSE;
  for (int i = 0; i < n; ++i) {
    QPoint d = toDevice(dc->st, pts[i].x, pts[i].y);
    pts[i] = {d.x(), d.y()};
  }
  return TRUE;
}

BOOL DPtoLP(HDC hdc, POINT* pts, int n) {
  DCObj* dc = dcOf(hdc);
  if (!dc || !pts || dc->type == DCObj::MetaDC) return FALSE;
  const DCState& st = dc->st;
  // The viewport extent is the divisor on the way back, so a zero leaves the points unchanged.
  if (st.vExt.cx == 0 || st.vExt.cy == 0) return FALSE;
  for (int i = 0; i < n; ++i) {
    // Undoes toDevice, again rounding half away from zero: in MM_LOENGLISH device (48, -48) gives
    // 48 * 100 / 96 = 50 and -48 * 100 / -96 = 50.
    pts[i].x = int(std::lround(double(pts[i].x - st.vOrg.x) * st.wExt.cx / st.vExt.cx)) + st.wOrg.x;
    pts[i].y = int(std::lround(double(pts[i].y - st.vOrg.y) * st.wExt.cy / st.vExt.cy)) + st.wOrg.y;
  }
  return TRUE;
}

// ---- Clipping -----------------------------------------------------------------------------

namespace {
int regionType(const QRegion& r) {
  if (r.isEmpty()) return NULLREGION;
  return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
}  // namespace

int SelectClipRgn(HDC hdc, HRGN rgn) {
  DCObj* dc = dcOf(hdc);
  if (!dc || dc->type == DCObj::MetaDC) return ERROR;
  // This lifts only the clip set through the DC; a paintClip goes on limiting the drawing in
  // effectiveClip.
  if (rgn == 0) {
    dc->st.clip.reset();
    return SIMPLEREGION;
  }
  auto* r = lookup<RegionObj>(rgn, Kind::Region);
  if (!r) return ERROR;
  // A copy in device coordinates: later changes to the region or to the mapping do not move the
  // clip.
  dc->st.clip = r->rgn;
  return regionType(r->rgn);
}

int IntersectClipRect(HDC hdc, int l, int t, int r, int b) {
  DCObj* dc = dcOf(hdc);
  if (!dc) return ERROR;
  metaRecord(dc, 0x0416, {uint16_t(b), uint16_t(r), uint16_t(t), uint16_t(l)});
  if (dc->type == DCObj::MetaDC) return SIMPLEREGION;
  // Mapping can swap the corners: in MM_LOENGLISH t = 0 and b = 100 become y = 0 and -96. min and
  // max put them in order, and the - 1 is needed because a QRect built from two points includes
  // the second.
  QPoint a = toDevice(dc->st, l, t), c = toDevice(dc->st, r, b);
  QRegion rect(QRect(QPoint(std::min(a.x(), c.x()), std::min(a.y(), c.y())),
                     QPoint(std::max(a.x(), c.x()) - 1, std::max(a.y(), c.y()) - 1)));
  Surface s = surfaceOf(dc);
  // Without a clip the whole surface is the start, shifted back so that the stored clip stays
  // relative to the DC's origin, as effectiveClip expects.
  QRegion base = dc->st.clip ? *dc->st.clip : QRegion(s.bounds.translated(-s.origin));
  dc->st.clip = base & rect;
  return regionType(*dc->st.clip);
}

int GetClipBox(HDC hdc, RECT* r) {
  DCObj* dc = dcOf(hdc);
  if (!dc || !r) return ERROR;
  Surface s = surfaceOf(dc);
  QRegion clip = effectiveClip(dc, s).translated(-s.origin);
  QRect b = clip.boundingRect();
  // QRect's right and bottom are the last pixels inside, while a RECT ends one past them, hence
  // the + 1.
  POINT pts[2] = {{b.left(), b.top()}, {b.right() + 1, b.bottom() + 1}};
  // An empty clip has no corners worth mapping, so both points become device (0, 0) and the box
  // comes out empty.
  if (clip.isEmpty()) pts[0] = pts[1] = {0, 0};
  DPtoLP(hdc, pts, 2);
  *r = {pts[0].x, pts[0].y, pts[1].x, pts[1].y};
  return regionType(clip);
}

BOOL PtVisible(HDC hdc, int x, int y) {
  DCObj* dc = dcOf(hdc);
  if (!dc) return FALSE;
  Surface s = surfaceOf(dc);
  // effectiveClip is in image coordinates, so the mapped point needs the origin added before the
  // test.
  return effectiveClip(dc, s).contains(toDevice(dc->st, x, y) + s.origin);
}

}  // namespace plat
