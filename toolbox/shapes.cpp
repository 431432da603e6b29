/*
 * Computes with 16-bit and 32-bit points and rectangles, wraps GDI regions together with a stored
 * bounding box, draws shapes into the current port and records polygons. Frames, paints and
 * pattern fills go to gDraw.dc once canDraw agrees, and what they select or set in that DC for one
 * shape is put back before they return. A polygon is opened with skOpenPoly, grows by
 * skRecordPolyPoint and gets its box in skClosePoly, with gDraw.openPoly carrying it from call to
 * call. Its points live in a block of their own, which skKillPoly frees along with the handle.
 */
#include "toolbox/shapes.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/images.h"
#include "toolbox/failure.h"
#include "toolbox/port.h"
#include "toolbox/services.h"

using namespace plat;

// ---- Points -------------------------------------------------------------------------------

void skSetPt(SKPoint* p, int16_t h, int16_t v) {
  if (p) *p = MakeSKPoint(h, v);
}
void skSetVPt(SKLongPoint* p, int32_t h, int32_t v) {
  if (p) *p = {h, v};
}
void skAddPt(SKPoint src, SKPoint* dst) {
  // Each sum is made as an int and cut to 16 bits, so 32767 + 1 wraps to -32768.
  if (dst) *dst = MakeSKPoint(int16_t(SKPointH(*dst) + SKPointH(src)), int16_t(SKPointV(*dst) + SKPointV(src)));
}
void skSubPt(SKPoint src, SKPoint* dst) {
  if (dst) *dst = MakeSKPoint(int16_t(SKPointH(*dst) - SKPointH(src)), int16_t(SKPointV(*dst) - SKPointV(src)));
}
void skAddVPt(const SKLongPoint* src, SKLongPoint* dst) {
  if (src && dst) *dst = {dst->h + src->h, dst->v + src->v};
}
void skSubVPt(const SKLongPoint* src, SKLongPoint* dst) {
  if (src && dst) *dst = {dst->h - src->h, dst->v - src->v};
}
void skPtToVPt(SKPoint p, SKLongPoint* out) {
  if (out) *out = {SKPointH(p), SKPointV(p)};
}
SKPoint skVPtToPt(const SKLongPoint* p) {
  // Keeps the low 16 bits of each coordinate, so 40000 becomes -25536; callers with long
  // coordinates have to bring them into range first, for example with skPinVPt.
  return p ? MakeSKPoint(int16_t(p->h), int16_t(p->v)) : 0;
}
bool skEqualPt(SKPoint a, SKPoint b) { return a == b; }
// The right and bottom edges are allowed values, in step with skPtInVRect: with left 0 and right
// 100, an h of 150 becomes 100 and an h of 100 stays.
void skPinVPt(const SKLongRect* r, SKLongPoint* p) {
  if (!r || !p) return;
  if (p->h > r->right) p->h = r->right;
  else if (p->h < r->left) p->h = r->left;
  if (p->v > r->bottom) p->v = r->bottom;
  else if (p->v < r->top) p->v = r->top;
}

// ---- Rectangles ---------------------------------------------------------------------------

void skSetRect(SKRect* r, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  if (r) *r = {left, top, right, bottom};
}
void skOffsetRect(SKRect* r, int16_t dh, int16_t dv) {
  if (r) *r = {int16_t(r->left + dh), int16_t(r->top + dv), int16_t(r->right + dh), int16_t(r->bottom + dv)};
}
// A negative distance enlarges the rectangle. One larger than half the width crosses the edges: 0
// to 10 inset by 6 gives left 6 and right 4, which skEmptyRect reports as empty.
void skInsetRect(SKRect* r, int16_t dh, int16_t dv) {
  if (r) *r = {int16_t(r->left + dh), int16_t(r->top + dv), int16_t(r->right - dh), int16_t(r->bottom - dv)};
}
bool skSectRect(const SKRect* a, const SKRect* b, SKRect* result) {
  if (!a || !b || !result) return false;
  // Built in a local first, so result may be the same rectangle as a or b, as in skClipRectToPort.
  // Rectangles that merely touch do not meet: 0 to 10 and 10 to 20 give 10 to 10 and false.
  SKRect r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
  *result = r;  // stored even when empty
  return r.right > r.left && r.bottom > r.top;
}
bool skRectsIntersect(const SKRect* a, const SKRect* b) {
  SKRect scratch;
  return skSectRect(a, b, &scratch);
}
void skUnionRect(const SKRect* a, const SKRect* b, SKRect* result) {
  if (!a || !b || !result) return;
  // An empty rectangle adds nothing, wherever it lies. Without this test an empty one at (0, 0)
  // would stretch the union of a distant rectangle back to the origin.
  bool ea = skEmptyRect(a), eb = skEmptyRect(b);
  if (ea && eb) *result = {};
  else if (ea) *result = *b;
  else if (eb) *result = *a;
  else
    *result = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
               std::max(a->bottom, b->bottom)};
}
// A null rectangle answers false, so false alone does not prove that there is a rectangle to use.
bool skEmptyRect(const SKRect* r) { return r && (r->right <= r->left || r->bottom <= r->top); }
bool skEqualRect(const SKRect* a, const SKRect* b) { return a && b && *a == *b; }
// The right and bottom edges count as inside, while PtInRegion leaves them out. A point on the
// right edge is therefore in the rectangle but not in a region made from it.
bool skPtInRect(SKPoint p, const SKRect* r) {
  int16_t h = SKPointH(p), v = SKPointV(p);
  return r && h >= r->left && h <= r->right && v >= r->top && v <= r->bottom;
}
void skNormalizeRect(SKRect* r) {
  if (!r) return;
  if (r->right < r->left) std::swap(r->left, r->right);
  if (r->bottom < r->top) std::swap(r->top, r->bottom);
}
void skClipRectToPort(SKRect* r) {
  if (!r || !gDraw.port) return;
  SKRegion* vis = skResetPortVisRgn(gDraw.port);
  // The result is stored even when nothing is visible, so r can come back empty, with its edges
  // crossed.
  if (vis) skSectRect(r, &vis->bbox, r);
}
void skSetVRect(SKLongRect* r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (r) *r = {left, top, right, bottom};
}
void skOffsetVRect(SKLongRect* r, int32_t dh, int32_t dv) {
  if (r) *r = {r->left + dh, r->top + dv, r->right + dh, r->bottom + dv};
}
void skInsetVRect(SKLongRect* r, int32_t dh, int32_t dv) {
  if (r) *r = {r->left + dh, r->top + dv, r->right - dh, r->bottom - dv};
}
bool skPtInVRect(const SKLongPoint* p, const SKLongRect* r) {
  return p && r && p->h >= r->left && p->h <= r->right && p->v >= r->top && p->v <= r->bottom;
}
void skRectToVRect(const SKRect* r, SKLongRect* out) {
  if (r && out) *out = {r->left, r->top, r->right, r->bottom};
}
void skVRectToRect(const SKLongRect* r, SKRect* out) {
  if (r && out) *out = {int16_t(r->left), int16_t(r->top), int16_t(r->right), int16_t(r->bottom)};
}
// The points are taken as they come, a as left and top and b as right and bottom; two corners in
// another order give a rectangle with crossed edges.
void skVRectFromVPts(const SKLongPoint* a, const SKLongPoint* b, SKLongRect* out) {
  if (a && b && out) *out = {a->h, a->v, b->h, b->v};
}

// ---- Regions ------------------------------------------------------------------------------

namespace {
// Must follow a change of the GDI region, because bbox is a stored copy that skClipRectToPort
// reads without asking GDI. The edges are cut to 16 bits.
void boxFromRgn(SKRegion* r) {
  RECT b{};
  GetRgnBox(r->rgn, &b);
  r->bbox = {int16_t(b.left), int16_t(b.top), int16_t(b.right), int16_t(b.bottom)};
}
// A record can exist without a GDI region, since skInitRgn returns it even when CreateRectRgn
// fails. The region operations treat such a record like null.
bool usable(const SKRegion* r) { return r && r->rgn; }
}  // namespace

// With null the record is allocated here; otherwise the given one is set up in place. Its old rgn
// is overwritten and not deleted, so it must not own a region yet.
SKRegion* skInitRgn(SKRegion* rgn) {
  if (!rgn) {
    void* mem = NewBlock(sizeof(SKRegion));
    if (!mem) return nullptr;
    rgn = new (mem) SKRegion;
  }
  rgn->word = 0;
  rgn->bbox = {};
  rgn->rgn = CreateRectRgn(0, 0, 0, 0);
  return rgn;
}

SKRegion* skNewRgn() {
  SKRegion* r = skInitRgn(nullptr);
  if (r && !r->rgn) {
    // There is no GDI region to delete at this point, so freeing the block is enough.
    FreeBlock(r);
    return nullptr;
  }
  return r;
}

SKRegion* skNewRgnOrFail() {
  SKRegion* r = skNewRgn();
  if (!r) RaiseFailure(kMemFullErr, 0);
  return r;
}

// Bit 0 of flags also frees the block, which must then have come from NewBlock. Without it the
// record stays, with rgn zero, and can be set up again by skInitRgn.
void skDestroyRgn(SKRegion* rgn, int flags) {
  if (!rgn) return;
  if (rgn->rgn) DeleteObject(rgn->rgn);
  rgn->rgn = 0;
  if (flags & 1) FreeBlock(rgn);
}

void skDisposeRgn(SKRegion* rgn) { skDestroyRgn(rgn, 1); }

// Unlike skCopyRgn this takes over word as well. Both need a GDI region in dst already, since
// CombineRgn fills an existing region and makes none.
void skAssignRgn(SKRegion* dst, const SKRegion* src) {
  if (!usable(dst) || !usable(src) || dst == src) return;
  dst->word = src->word;
  dst->bbox = src->bbox;
  CombineRgn(dst->rgn, src->rgn, 0, RGN_COPY);
}

void skCopyRgn(const SKRegion* src, SKRegion* dst) {
  if (!usable(dst) || !usable(src) || dst == src) return;
  CombineRgn(dst->rgn, src->rgn, 0, RGN_COPY);
  dst->bbox = src->bbox;
}

void skSetEmptyRgn(SKRegion* rgn) { skSetRectRgn(rgn, 0, 0, 0, 0); }

void skSetRectRgn(SKRegion* rgn, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  if (!usable(rgn)) return;
  SetRectRgn(rgn->rgn, left, top, right, bottom);
  boxFromRgn(rgn);
}

void skRectRgn(SKRegion* rgn, const SKRect* r) {
  if (r) skSetRectRgn(rgn, r->left, r->top, r->right, r->bottom);
}

void skOffsetRgn(SKRegion* rgn, int16_t dh, int16_t dv) {
  if (!usable(rgn)) return;
  OffsetRgn(rgn->rgn, dh, dv);
  // The box is moved along and not read again. An empty region keeps an empty box, though no
  // longer at zero: (0, 0, 0, 0) moved by 5 and 3 becomes (5, 3, 5, 3).
  skOffsetRect(&rgn->bbox, dh, dv);
}

namespace {
// r may be a or b, as CombineRgn allows its target to be a source; skMoveRectBetweenRgns relies on
// that. If one of the three is unusable, r keeps its old content.
void combine(const SKRegion* a, const SKRegion* b, SKRegion* r, int mode) {
  if (!usable(a) || !usable(b) || !usable(r)) return;
  CombineRgn(r->rgn, a->rgn, b->rgn, mode);
  boxFromRgn(r);
}
}  // namespace

void skSectRgn(const SKRegion* a, const SKRegion* b, SKRegion* r) { combine(a, b, r, RGN_AND); }
void skUnionRgn(const SKRegion* a, const SKRegion* b, SKRegion* r) { combine(a, b, r, RGN_OR); }
void skDiffRgn(const SKRegion* a, const SKRegion* b, SKRegion* r) { combine(a, b, r, RGN_DIFF); }
void skXorRgn(const SKRegion* a, const SKRegion* b, SKRegion* r) { combine(a, b, r, RGN_XOR); }

bool skPtInRgn(SKPoint p, const SKRegion* rgn) { return usable(rgn) && PtInRegion(rgn->rgn, SKPointH(p), SKPointV(p)); }
bool skRectInRgn(const SKRect* r, const SKRegion* rgn) {
  if (!r || !usable(rgn)) return false;
  RECT q{r->left, r->top, r->right, r->bottom};
  // True as soon as some part of the rectangle lies in the region; it need not be wholly inside.
  return RectInRegion(rgn->rgn, &q);
}
bool skEqualRgn(const SKRegion* a, const SKRegion* b) { return usable(a) && usable(b) && EqualRgn(a->rgn, b->rgn); }
bool skEmptyRgn(const SKRegion* rgn) {
  if (!usable(rgn)) return false;
  RECT b;
  // Compared with NULLREGION exactly, so a failing GetRgnBox, like an unusable region above,
  // answers false and not empty.
  return GetRgnBox(rgn->rgn, &b) == NULLREGION;
}

void skMoveRectBetweenRgns(const SKRect* r, SKRegion* a, SKRegion* b) {
  if (!r || !usable(a) || !usable(b)) return;
  // Made before either region is touched, so that without memory both stay as they were. The
  // rectangle joins a whole, including parts that b did not hold.
  SKRegion* tmp = skNewRgn();
  if (!tmp) return;
  skRectRgn(tmp, r);
  skUnionRgn(a, tmp, a);
  skDiffRgn(b, tmp, b);
  skDisposeRgn(tmp);
}

// ---- Shapes -------------------------------------------------------------------------------

namespace {
// A negative penHideCount means the pen is hidden, and drawing is then skipped silently.
bool canDraw() { return gDraw.port && gDraw.dc && gDraw.port->penHideCount >= 0; }

// Runs `draw` with the brush selected, and selects the previous brush again.
template <class F>
void withBrush(HGDIOBJ brush, F&& draw) {
  HGDIOBJ old = skSelectObject(gDraw.dc, brush);
  draw();
  // The brush has to leave the DC before the caller deletes it, as GDI objects must not be deleted
  // while selected.
  skSelectObject(gDraw.dc, old);
}

// The pen state of a pattern fill: the null pen and copy mode, restored afterwards.
struct NullPenCopyMode {
  NullPenCopyMode() {
    oldPen = skSelectObject(gDraw.dc, GetStockObject(NULL_PEN));
    oldMode = SetROP2(gDraw.dc, R2_COPYPEN);
  }
  ~NullPenCopyMode() {
    skSelectObject(gDraw.dc, oldPen);
    SetROP2(gDraw.dc, oldMode);
  }
  HGDIOBJ oldPen;
  int oldMode;
};

// Text and background colours of the DC for a fill, restored afterwards.
struct FillColours {
  // A monochrome pattern brush has no colours of its own: GDI paints its 0 bits in the text colour
  // and its 1 bits in the background colour.
  FillColours(COLORREF text, COLORREF bk)
      : oldText(SetTextColor(gDraw.dc, text)), oldBk(SetBkColor(gDraw.dc, bk)) {}
  ~FillColours() {
    SetTextColor(gDraw.dc, oldText);
    SetBkColor(gDraw.dc, oldBk);
  }
  COLORREF oldText, oldBk;
};

// On success the caller owns both the brush and the bitmap and deletes both. On failure bitmapOut
// is not written, so callers start it at 0 and can test it afterwards.
HBRUSH patternBrush(int16_t resourceNumber, HBITMAP* bitmapOut) {
  HBITMAP bm = skLoadPatternBitmap(resourceNumber);
  if (!bm) return 0;
  HBRUSH b = CreatePatternBrush(bm);
  if (!b) {
    DeleteObject(bm);
    return 0;
  }
  *bitmapOut = bm;
  return b;
}

std::vector<POINT> polyPoints(Handle poly) {
  std::vector<POINT> pts;
  SKPolyRecord* rec = skPolyRecordOf(poly);
  // The size counts 10 bytes for the record and 4 for each point, so 22 means 3 points. A size
  // below 10 would wrap in the unsigned subtraction that follows.
  if (!rec || !rec->points || rec->size < 10) return pts;
  size_t n = (rec->size - 10u) / 4u;
  for (size_t i = 0; i < n; ++i) pts.push_back({SKPointH(rec->points[i]), SKPointV(rec->points[i])});
  return pts;
}
}  // namespace

HBITMAP skLoadPatternBitmap(int16_t resourceNumber) {
  return LoadBitmap(GetResourceInstance(), ResKey(int(resourceNumber)));
}

// Framing puts in the null brush so that the pen's outline is drawn and the inside left alone; the
// skPaint functions draw with the pen and brush already in the DC.
void skFrameRect(const SKRect* r) {
  if (!r || !canDraw()) return;
  withBrush(GetStockObject(NULL_BRUSH), [&] { Rectangle(gDraw.dc, r->left, r->top, r->right, r->bottom); });
}
void skFrameOval(const SKRect* r) {
  if (!r || !canDraw()) return;
  withBrush(GetStockObject(NULL_BRUSH), [&] { Ellipse(gDraw.dc, r->left, r->top, r->right, r->bottom); });
}
void skFrameRoundRect(const SKRect* r, int16_t cw, int16_t ch) {
  if (!r || !canDraw()) return;
  withBrush(GetStockObject(NULL_BRUSH), [&] { RoundRect(gDraw.dc, r->left, r->top, r->right, r->bottom, cw, ch); });
}
void skFramePoly(Handle poly) {
  if (!poly || !canDraw()) return;
  std::vector<POINT> pts = polyPoints(poly);
  if (pts.size() < 2) return;
  withBrush(GetStockObject(NULL_BRUSH), [&] { Polygon(gDraw.dc, pts.data(), int(pts.size())); });
}
void skPaintRect(const SKRect* r) {
  if (r && canDraw()) Rectangle(gDraw.dc, r->left, r->top, r->right, r->bottom);
}
void skPaintOval(const SKRect* r) {
  if (r && canDraw()) Ellipse(gDraw.dc, r->left, r->top, r->right, r->bottom);
}
void skPaintRoundRect(const SKRect* r, int16_t cw, int16_t ch) {
  if (r && canDraw()) RoundRect(gDraw.dc, r->left, r->top, r->right, r->bottom, cw, ch);
}

// The dc is the caller's, but whether the printing and recording path is taken depends on gDraw.
void skFillRectBrush(HDC dc, const SKRect* r, HBRUSH brush) {
  if (!dc || !r || !brush) return;
  if (gDraw.printing || gDraw.recording) {
    // A pen-less Rectangle covers one pixel less each way; the block reaches the metafile or
    // the printer with the extent FillRect gives on the screen.
    HGDIOBJ oldBrush = skSelectObject(dc, brush);
    HGDIOBJ oldPen = skSelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, r->left, r->top, r->right + 1, r->bottom + 1);
    skSelectObject(dc, oldPen);
    skSelectObject(dc, oldBrush);
    return;
  }
  RECT q{r->left, r->top, r->right, r->bottom};
  FillRect(dc, &q, brush);
}

void skEraseRect(const SKRect* r) {
  if (!r || !canDraw()) return;
  COLORREF back = gDraw.port->backColor;
  // Pure white and pure black need no brush: the raster operation sets the pixels directly, and a
  // nonzero back here can only be white.
  if (back == 0xFFFFFF || back == 0) {
    PatBlt(gDraw.dc, r->left, r->top, r->right - r->left, r->bottom - r->top, back ? WHITENESS : BLACKNESS);
    return;
  }
  // Both colours are the back colour, so a monochrome pattern comes out as one even colour
  // whatever its bits are.
  FillColours colours(back, back);
  HBITMAP bm = 0;
  HBRUSH brush = gDraw.printing ? CreateSolidBrush(back) : patternBrush(kErasePatternBitmap, &bm);
  // Covers a pattern bitmap that could not be loaded; bm is still 0 then and is not deleted below.
  if (!brush) brush = CreateSolidBrush(back);
  skFillRectBrush(gDraw.dc, r, brush);
  DeleteObject(brush);
  if (bm) DeleteObject(bm);
}

void skEraseRoundRect(const SKRect* r, int16_t cw, int16_t ch) {
  if (!r || !canDraw()) return;
  COLORREF back = gDraw.port->backColor;
  FillColours colours(back, back);
  HBITMAP bm = 0;
  HBRUSH brush = patternBrush(kErasePatternBitmap, &bm);
  if (!brush) brush = CreateSolidBrush(back);
  // The fill goes through a region because it must follow the rounded corners; cw and ch are the
  // width and height of the corner ellipse.
  HRGN rgn = CreateRoundRectRgn(r->left, r->top, r->right, r->bottom, cw, ch);
  FillRgn(gDraw.dc, rgn, brush);
  DeleteObject(rgn);
  DeleteObject(brush);
  if (bm) DeleteObject(bm);
}

void skFillRectStdPattern(const SKRect* r, int16_t pattern) {
  if (!r || !canDraw()) return;
  NullPenCopyMode pen;
  int stock = -1;
  // Five patterns map to stock brushes, which belong to the system and are not deleted. Others
  // load the bitmap numbered one less, so pattern 4 uses bitmap 3.
  switch (pattern) {
    case 0: stock = BLACK_BRUSH; break;
    case 1: stock = GRAY_BRUSH; break;
    case 2: stock = DKGRAY_BRUSH; break;
    case 3: stock = LTGRAY_BRUSH; break;
    case 5: stock = WHITE_BRUSH; break;
    default: break;
  }
  if (stock >= 0) {
    skFillRectBrush(gDraw.dc, r, HBRUSH(GetStockObject(stock)));
    return;
  }
  HBITMAP bm = 0;
  HBRUSH brush = patternBrush(int16_t(pattern - 1), &bm);
  if (!brush) {
    // Without a pattern bitmap the rectangle is drawn with whatever brush the DC holds, still
    // without an outline.
    Rectangle(gDraw.dc, r->left, r->top, r->right, r->bottom);
    return;
  }
  FillColours colours(GetNearestColor(gDraw.dc, gDraw.port->foreColor), GetNearestColor(gDraw.dc, gDraw.port->backColor));
  withBrush(brush, [&] { Rectangle(gDraw.dc, r->left, r->top, r->right, r->bottom); });
  DeleteObject(brush);
  DeleteObject(bm);
}

namespace {
// Draws shape with no outline in the pattern's brush, or in the DC's current brush when the bitmap
// is missing. Callers check canDraw first, since the guards here use gDraw.port and gDraw.dc at
// once.
template <class F>
void fillPattern(int16_t pattern, F&& shape) {
  NullPenCopyMode pen;
  FillColours colours(gDraw.port->foreColor, gDraw.port->backColor);
  HBITMAP bm = 0;
  HBRUSH brush = patternBrush(int16_t(pattern - 1), &bm);
  if (!brush) {
    shape();
    return;
  }
  withBrush(brush, shape);
  DeleteObject(brush);
  DeleteObject(bm);
}
}  // namespace

void skFillOvalPattern(const SKRect* r, int16_t pattern) {
  if (!r || !canDraw()) return;
  fillPattern(pattern, [&] { Ellipse(gDraw.dc, r->left, r->top, r->right, r->bottom); });
}

void skFillPolyPattern(Handle poly, int16_t pattern) {
  if (!poly || !canDraw()) return;
  std::vector<POINT> pts = polyPoints(poly);
  // One point makes no polygon: Polygon needs at least two vertices.
  if (pts.size() < 2) return;
  fillPattern(pattern, [&] { Polygon(gDraw.dc, pts.data(), int(pts.size())); });
}

// Inverting the same rectangle a second time restores the pixels, so a caller can use it to show
// and remove a highlight.
void skInvertRect(const SKRect* r) {
  if (!r || !canDraw()) return;
  if (gDraw.recording) {
    PatBlt(gDraw.dc, r->left, r->top, r->right - r->left, r->bottom - r->top, DSTINVERT);
    return;
  }
  RECT q{r->left, r->top, r->right, r->bottom};
  InvertRect(gDraw.dc, &q);
}

// These two draw even while the pen is hidden.
void skInvertOval(const SKRect* r) {
  if (!r || !gDraw.port || !gDraw.dc) return;
  HRGN rgn = CreateEllipticRgn(r->left, r->top, r->right, r->bottom);
  InvertRgn(gDraw.dc, rgn);
  DeleteObject(rgn);
}

void skInvertRoundRect(const SKRect* r, int16_t cw, int16_t ch) {
  if (!r || !gDraw.port || !gDraw.dc) return;
  HRGN rgn = CreateRoundRectRgn(r->left, r->top, r->right, r->bottom, cw, ch);
  InvertRgn(gDraw.dc, rgn);
  DeleteObject(rgn);
}

// ---- Polygons -----------------------------------------------------------------------------

SKPolyRecord* skPolyRecordOf(Handle poly) {
  // A block too small for the record counts as no polygon, and the callers then leave it alone.
  if (!poly || !poly->data || GetHandleSize(poly) < sizeof(SKPolyRecord)) return nullptr;
  return HandleData<SKPolyRecord>(poly);
}

SKPolyRecord* skNewPolyRecord(SKPolyRecord* rec) {
  return skRecordOrNew(rec, SKPolyRecord{});
}

void skFreePolyRecord(SKPolyRecord* rec, int flags) {
  if (!rec) return;
  if (rec->points) FreeBlock(rec->points);
  rec->points = nullptr;
  if (flags & 1) FreeBlock(rec);
}

Handle skOpenPoly() {
  Handle h = AllocHandle(sizeof(SKPolyRecord));
  if (!h) RaiseFailure(kMemFullErr, 0);
  // The record is set up inside the handle's own block, so its pointer is good only as long as
  // that block stays where it is.
  skNewPolyRecord(HandleData<SKPolyRecord>(h));
  gDraw.polyRecording = true;
  gDraw.openPoly = h;
  // Keeps the shapes from being drawn while they are recorded; skShowPen in skClosePoly is the
  // counterpart, so each open needs its close.
  skHidePen();
  if (gDraw.port) gDraw.port->openPoly = h;
  return h;
}

void skClosePoly() {
  Handle h = gDraw.openPoly;
  // The open state is cleared before the record is looked at, so recording ends even when there is
  // no valid record. The handle itself is not freed and stays with the caller of skOpenPoly.
  gDraw.openPoly = nullptr;
  gDraw.polyRecording = false;
  if (gDraw.port) gDraw.port->openPoly = nullptr;
  skShowPen();
  SKPolyRecord* rec = skPolyRecordOf(h);
  if (!rec) return;
  // The box starts at (0, 0, 0, 0), so it always holds the point (0, 0).
  SKRect box{};
  size_t n = (rec->size - 10u) / 4u;
  for (size_t i = n; i-- > 0;) {
    int16_t h = SKPointH(rec->points[i]), v = SKPointV(rec->points[i]);
    // Since left stays at or below 0 and right at or above 0, one point can widen only one side.
    // Points (10, 20) and (30, 40) give the box (0, 0, 30, 40).
    if (h < box.left) box.left = h;
    else if (h > box.right) box.right = h;
    if (v < box.top) box.top = v;
    else if (v > box.bottom) box.bottom = v;
  }
  rec->bbox = box;
}

// The first segment stores both of its ends, later ones just their end, so start must be where the
// last segment stopped. Two segments take the size from 10 to 18 and then 22.
void skRecordPolyPoint(SKPoint start, SKPoint end) {
  SKPolyRecord* rec = skPolyRecordOf(gDraw.openPoly);
  if (!rec) return;
  size_t n = rec->points ? (rec->size - 10u) / 4u : 0;
  size_t grow = n == 0 ? 2 : 1;
  // This allows 16381 points, a size of 65534; one more would need 65538.
  if (rec->size + 4u * grow > 0xFFFFu) RaiseFailure(kMemFullErr, 0);  // the record's size is 16-bit
  void* bigger = rec->points ? ResizeBlock(rec->points, (n + grow) * sizeof(SKPoint))
                             : NewBlock((n + grow) * sizeof(SKPoint));
  if (!bigger) RaiseFailure(kMemFullErr, 0);
  // Set right after the resize, since the block may have moved and the old pointer is then no
  // longer valid.
  rec->points = static_cast<SKPoint*>(bigger);
  if (n == 0) rec->points[0] = start;
  rec->points[n + grow - 1] = end;
  rec->size = uint16_t(rec->size + 4 * grow);
}

void skKillPoly(Handle poly) {
  if (!poly) return;
  // The points are in a separate block that FreeHandle knows nothing of, so they go first. Flag 0
  // keeps the record itself, which is part of the handle's block and goes with it.
  if (SKPolyRecord* rec = skPolyRecordOf(poly)) skFreePolyRecord(rec, 0);
  if (gDraw.openPoly == poly) {
    gDraw.openPoly = nullptr;
    gDraw.polyRecording = false;
  }
  FreeHandle(poly);
}

void skOffsetPoly(Handle poly, int16_t dh, int16_t dv) {
  SKPolyRecord* rec = skPolyRecordOf(poly);
  if (!rec) return;
  // The box moves by the same distance as the points and needs no new scan; the corner that stood
  // at (0, 0) moves with it.
  skOffsetRect(&rec->bbox, dh, dv);
  size_t n = rec->points ? (rec->size - 10u) / 4u : 0;
  for (size_t i = 0; i < n; ++i) skAddPt(MakeSKPoint(dh, dv), &rec->points[i]);
}
