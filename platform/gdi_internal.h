// Internal structures of the drawing layer.
#pragma once

#include "platform/gdi.h"
#include "platform/handles.h"

#include <QFont>
#include <QImage>
#include <QRegion>

#include <array>
#include <map>
#include <optional>
#include <vector>

class QPainter;

namespace plat::detail {

struct PenObj : Object {
  PenObj() : Object(Kind::Pen) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

struct BrushObj : Object {
  BrushObj() : Object(Kind::Brush) {}
  int style = BS_SOLID;
  COLORREF color = 0;
  bool mono = true;                  // pattern brushes: monochrome pattern in text/bk colours
  std::array<uint8_t, 8> bits{};     // mono pattern rows, bit 7 = leftmost; 1 = white
  std::array<QRgb, 64> colors{};     // colour pattern
};

struct FontObj : Object {
  FontObj() : Object(Kind::Font) {}
  LOGFONT lf;
  QFont font;  // pixel size |lfHeight| at the identity mapping
};

struct BitmapObj : Object {
  BitmapObj() : Object(Kind::Bitmap) {}
  QImage image;  // RGB32
  bool mono = false;
};

struct RegionObj : Object {
  RegionObj() : Object(Kind::Region) {}
  QRegion rgn;
};

struct MetafileObj : Object {
  MetafileObj() : Object(Kind::Metafile) {}
  std::vector<uint8_t> bits;
};

struct IconObj : Object {
  IconObj() : Object(Kind::Icon) {}
  QImage andMask;   // white where transparent
  QImage xorImage;  // black where transparent
};

struct MetaRecorder {
  std::vector<uint16_t> words;  // the records, without the header
  std::vector<HGDIOBJ> objs;    // object table of the recording; 0 marks a free slot
  uint32_t maxRecord = 3;
};

struct DCState {
  HPEN pen = 0;
  HBRUSH brush = 0;
  HFONT font = 0;
  int rop2 = R2_COPYPEN;
  int bkMode = OPAQUE;
  COLORREF bkColor = 0xFFFFFF;
  COLORREF textColor = 0;
  UINT textAlign = 0;
  POINT pos;
  int mapMode = MM_TEXT;
  POINT wOrg, vOrg;
  SIZE wExt{1, 1}, vExt{1, 1};
  std::optional<QRegion> clip;  // device coordinates
  POINT brushOrg;
};

// A printer's page drawn as vector output: the painters every drawing call goes to while a page
// is open (the printer's and, when kept, an image of the page), the page's extent in device
// pixels and the printer's resolution.
struct VectorTarget {
  std::vector<QPainter*> painters;
  QRect bounds;
  int dpi = 300;
};

struct DCObj : Object {
  DCObj() : Object(Kind::DC) {}
  enum Type { WindowDC, ScreenDC, MemoryDC, MetaDC } type = WindowDC;
  HWND hwnd = 0;
  HBITMAP bitmap = 0;       // memory DCs
  HBITMAP defaultBitmap = 0;
  std::optional<QRegion> paintClip;  // BeginPaint's update region, device coordinates
  DCState st;
  std::vector<DCState> saved;
  std::unique_ptr<MetaRecorder> meta;
  std::string metaPath;
  std::unique_ptr<VectorTarget> vector;  // printer DCs
};

// The pixels a DC draws into: the image, the device origin inside it and the part of it the
// DC may touch.
struct Surface {
  QImage* image = nullptr;
  QPoint origin;
  QRect bounds;
  bool mono = false;
};

DCObj* dcOf(HDC h);
Surface surfaceOf(DCObj* dc);
QRegion effectiveClip(DCObj* dc, const Surface& s);  // image coordinates
void surfaceChanged(DCObj* dc);                      // schedules the window's repaint

// Mapping helpers.
QPoint toDevice(const DCState& st, int x, int y);
int scaleX(const DCState& st, int v);
int scaleY(const DCState& st, int v);

// Raster primitives (raster.cpp).
uint32_t rop2(int mode, uint32_t pen, uint32_t dst);                 // 24-bit RGB values
uint32_t rop3(DWORD rop, uint32_t pat, uint32_t src, uint32_t dst);  // 24-bit RGB values
inline uint32_t toRgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
inline COLORREF toColorRef(uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
uint32_t monoOf(uint32_t rgb);  // black or white

// Metafile recording (metafile.cpp): each is a no-op for other DCs.
void metaRecord(DCObj* dc, uint16_t func, const std::vector<uint16_t>& params);
void metaSelect(DCObj* dc, HGDIOBJ obj);
void metaObjectDeleted(HGDIOBJ obj);
void metaBlt(DCObj* dc, int x, int y, int w, int h, const QImage& src, bool mono, int sx, int sy,
             int sw, int sh, DWORD rop);

// The brush's colour at a device pixel (patterns aligned to the brush origin); false for none.
bool brushColor(DCObj* dc, HBRUSH brush, int x, int y, uint32_t& out);

// Vector output (vector.cpp), all in device coordinates. A DC with a vector target draws
// nothing into pixels; outside a page its drawing is dropped.
bool VectorDC(const DCObj* dc);
bool VectorPage(const DCObj* dc);  // a vector DC with a page open
enum class VectorShape { Rectangle, Ellipse, RoundRect };
void VectorLines(DCObj* dc, const std::vector<QPoint>& pts, bool closed);
void VectorPolygon(DCObj* dc, const std::vector<QPoint>& pts);
// The box's right and bottom are left out, as a rectangle's are.
void VectorBox(DCObj* dc, const QRect& box, VectorShape shape, int cornerWidth = 0, int cornerHeight = 0);
void VectorFill(DCObj* dc, const QRegion& area, HBRUSH brush, bool useRop2);
void VectorPatBlt(DCObj* dc, const QRect& area, DWORD rop);
void VectorImage(DCObj* dc, const QRect& target, QImage image, DWORD rop, bool mirrorX, bool mirrorY);
// Text whose cell (background) is `cell`, its baseline `ascent` below the cell's top.
void VectorText(DCObj* dc, const QRect& cell, int ascent, const QString& text, const QFont& font);

void ensureStockObjects();
HGDIOBJ stockObject(int index);
QFont defaultSystemFont();
void initDCState(DCObj* dc);

}  // namespace plat::detail
