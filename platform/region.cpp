// Region objects over QRegion: the combine operations and their region-kind answers.
#include "platform/gdi_internal.h"

#include <QImage>

namespace plat {
using namespace detail;

namespace detail {
QRegion ellipseRegion(int l, int t, int r, int b);
QRegion roundRectRegion(int l, int t, int r, int b, int cw, int ch);
QRegion polygonRegion(const std::vector<QPoint>& pts, bool winding);
}  // namespace detail

namespace {
HRGN makeRegion(const QRegion& r) {
  auto o = std::make_unique<RegionObj>();
  o->rgn = r;
  return addObject(std::move(o));
}
// Edges may come in either order: 10 and 4 give a start of 4 and a width of 6. Equal edges give an
// empty rectangle.
QRect rectOf(int l, int t, int r, int b) {
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  return QRect(l, t, r - l, b - t);  // right and bottom left out
}
// The kind follows from how many rectangles make up the region: an L shape needs more than one and
// is complex.
int typeOf(const QRegion& r) {
  if (r.isEmpty()) return NULLREGION;
  return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
// Null when the handle is no region; callers test for that before they use the object.
RegionObj* rgnOf(HRGN h) { return lookup<RegionObj>(h, Kind::Region); }
}  // namespace

HRGN CreateRectRgn(int l, int t, int r, int b) { return makeRegion(QRegion(rectOf(l, t, r, b))); }
HRGN CreateRectRgnIndirect(const RECT* r) { return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : 0; }
HRGN CreateEllipticRgn(int l, int t, int r, int b) {
  QRect q = rectOf(l, t, r, b);
  // QRect::right() is the last column inside, so the outer edge is rebuilt as left plus width: for
  // 0 to 10 this passes 10, not 9.
  return makeRegion(ellipseRegion(q.left(), q.top(), q.left() + q.width(), q.top() + q.height()));
}
HRGN CreateEllipticRgnIndirect(const RECT* r) { return r ? CreateEllipticRgn(r->left, r->top, r->right, r->bottom) : 0; }
HRGN CreateRoundRectRgn(int l, int t, int r, int b, int cw, int ch) {
  QRect q = rectOf(l, t, r, b);
  return makeRegion(roundRectRegion(q.left(), q.top(), q.left() + q.width(), q.top() + q.height(), cw, ch));
}
HRGN CreatePolygonRgn(const POINT* pts, int n, int fillMode) {
  if (!pts || n < 0) return 0;
  std::vector<QPoint> v;
  for (int i = 0; i < n; ++i) v.emplace_back(pts[i].x, pts[i].y);
  // Any fill mode other than WINDING counts as not winding.
  return makeRegion(polygonRegion(v, fillMode == WINDING));
}

// Replaces the shape inside the existing object, so the handle stays valid; an unknown handle is
// ignored.
void SetRectRgn(HRGN rgn, int l, int t, int r, int b) {
  if (auto* o = rgnOf(rgn)) o->rgn = QRegion(rectOf(l, t, r, b));
}

int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  RegionObj *d = rgnOf(dst), *ra = rgnOf(a), *rb = rgnOf(b);
  // The target must already exist as a region, and the second source may be missing only for a
  // plain copy.
  if (!d || !ra || (mode != RGN_COPY && !rb)) return ERROR;
  switch (mode) {
    // Each operator yields a new region before the assignment, so the target may also be one of
    // the sources.
    case RGN_AND: d->rgn = ra->rgn & rb->rgn; break;
    case RGN_OR: d->rgn = ra->rgn | rb->rgn; break;
    case RGN_XOR: d->rgn = ra->rgn ^ rb->rgn; break;
    case RGN_DIFF: d->rgn = ra->rgn - rb->rgn; break;
    case RGN_COPY: d->rgn = ra->rgn; break;
    // An unknown mode leaves the target as it was.
    default: return ERROR;
  }
  return typeOf(d->rgn);
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
  auto* o = rgnOf(rgn);
  if (!o) return ERROR;
  o->rgn.translate(dx, dy);
  return typeOf(o->rgn);
}

int GetRgnBox(HRGN rgn, RECT* r) {
  auto* o = rgnOf(rgn);
  if (!o || !r) return ERROR;
  // QRect counts its last row and column as inside, hence the + 1 below: a region from 0 to 10
  // answers 10 again. An empty region answers all zeros.
  QRect b = o->rgn.boundingRect();
  *r = o->rgn.isEmpty() ? RECT{} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
  return typeOf(o->rgn);
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
  auto* o = rgnOf(rgn);
  // Right and bottom edges are outside: a region from 0 to 10 contains 9 but not 10.
  return o && o->rgn.contains(QPoint(x, y));
}

BOOL RectInRegion(HRGN rgn, const RECT* r) {
  auto* o = rgnOf(rgn);
  if (!o || !r) return FALSE;
  QRect q = rectOf(r->left, r->top, r->right, r->bottom);
  return !q.isEmpty() && o->rgn.intersects(q);
}

BOOL EqualRgn(HRGN a, HRGN b) {
  RegionObj *ra = rgnOf(a), *rb = rgnOf(b);
  // Compares the area covered, not the handles; an invalid handle equals nothing, not even itself.
  return ra && rb && ra->rgn == rb->rgn;
}

// ---- Icons ----------------------------------------------------------------------------------

HICON CreateIconFromImage(const QImage& image) {
  if (image.isNull()) return 0;
  QImage src = image.convertToFormat(QImage::Format_ARGB32);
  auto ic = std::make_unique<IconObj>();
  ic->andMask = QImage(src.size(), QImage::Format_RGB32);
  ic->xorImage = QImage(src.size(), QImage::Format_RGB32);
  for (int y = 0; y < src.height(); ++y)
    for (int x = 0; x < src.width(); ++x) {
      QRgb p = src.pixel(x, y);
      // An icon pixel is either drawn or not, without blending: alpha 127 is clear, 128 is solid.
      bool clear = qAlpha(p) < 128;
      // A clear pixel gets a white mask and a black image, so AND then XOR leaves the destination.
      // A solid one gets a black mask, which blanks the destination so that XOR puts in the icon's
      // colour.
      ic->andMask.setPixel(x, y, clear ? 0xFFFFFFFFu : 0xFF000000u);
      ic->xorImage.setPixel(x, y, clear ? 0xFF000000u : (0xFF000000u | (p & 0xFFFFFF)));
    }
  return addObject(std::move(ic));
}

BOOL DestroyIcon(HICON icon) {
  // The kind is checked first so that a handle of another sort is not removed here.
  if (!lookup<IconObj>(icon, Kind::Icon)) return FALSE;
  removeObject(icon);
  return TRUE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
  auto* ic = lookup<IconObj>(icon, Kind::Icon);
  DCObj* dc = dcOf(hdc);
  if (!ic || !dc) return FALSE;
  int w = ic->andMask.width(), h = ic->andMask.height();
  Surface s = surfaceOf(dc);
  auto is32 = [](const QImage& i) { return i.format() == QImage::Format_RGB32 || i.format() == QImage::Format_ARGB32; };
  // The direct way needs a colour image to write to and a size that scaling leaves alone.
  // Metafiles, monochrome surfaces and scaled contexts take the BitBlt way below.
  if (dc->type != DCObj::MetaDC && s.image && !s.mono && scaleX(dc->st, w) == w && scaleY(dc->st, h) == h &&
      is32(ic->andMask) && is32(ic->xorImage) && ic->xorImage.size() == ic->andMask.size()) {
    // On pixels the two blocks below come to (destination AND mask) XOR image, done at once.
    QRect box = QRect(toDevice(dc->st, x, y), QSize(w, h)).translated(s.origin);
    QPoint at = box.topLeft();
    for (const QRect& cr : effectiveClip(dc, s)) {
      // Cutting to the icon's box as well keeps the mask and image indexes below within the icon.
      QRect r = cr.intersected(box);
      for (int py = r.top(); py <= r.bottom(); ++py) {
        auto* line = reinterpret_cast<QRgb*>(s.image->scanLine(py));
        auto* andLine = reinterpret_cast<const QRgb*>(ic->andMask.constScanLine(py - at.y()));
        auto* xorLine = reinterpret_cast<const QRgb*>(ic->xorImage.constScanLine(py - at.y()));
        for (int px = r.left(); px <= r.right(); ++px) {
          int u = px - at.x();
          line[px] = 0xFF000000u | (((line[px] & andLine[u]) ^ xorLine[u]) & 0xFFFFFF);
        }
      }
    }
    surfaceChanged(dc);
    return TRUE;
  }
  // Destination AND mask, then XOR image, through memory DCs so metafiles record two blocks.
  HBITMAP mask = CreateBitmapFromImage(ic->andMask, false);
  HBITMAP img = CreateBitmapFromImage(ic->xorImage, false);
  HDC mem = CreateCompatibleDC(0);
  HGDIOBJ old = SelectObject(mem, mask);
  // The AND must come first: after an XOR, the black mask would wipe out the solid pixels just
  // drawn.
  BitBlt(hdc, x, y, w, h, mem, 0, 0, SRCAND);
  SelectObject(mem, img);
  BitBlt(hdc, x, y, w, h, mem, 0, 0, SRCINVERT);
  // The first bitmap goes back before the deletions, so that neither icon bitmap is still selected
  // when it is deleted.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(mask);
  DeleteObject(img);
  return TRUE;
}

}  // namespace plat
