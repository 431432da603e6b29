// Rasterisation with fixed pixel rules (which pixels a line or shape covers). Every shape is first turned into a pixel mask in
// device coordinates, so that a pixel is combined with the ROP2 mode exactly once per call.
#include "platform/gdi_internal.h"

#include <algorithm>
#include <cmath>

namespace plat {
using namespace detail;

namespace detail {

// Works on the 24 colour bits in parallel. R2_COPYPEN is 13, so t = 12 picks the terms p & ~d and
// p & d, which together are p. R2_XORPEN is 7, so t = 6 picks ~p & d and p & ~d. The final mask
// drops what the complements put into the top byte, so callers must add the opaque alpha again.
uint32_t rop2(int mode, uint32_t p, uint32_t d) {
  // (mode - 1) is the truth table over the bit pair index (P << 1) | D.
  unsigned t = unsigned(mode - 1) & 15;
  uint32_t r = 0;
  if (t & 1) r |= ~p & ~d;
  if (t & 2) r |= ~p & d;
  if (t & 4) r |= p & ~d;
  if (t & 8) r |= p & d;
  return r & 0xFFFFFF;
}

uint32_t rop3(DWORD rop, uint32_t p, uint32_t s, uint32_t d) {
  // Bits 16..23 hold the truth table over the index (P << 2) | (S << 1) | D.
  unsigned t = (rop >> 16) & 0xFF;
  uint32_t r = 0;
  // SRCCOPY has 0xCC in these bits, which sets entries 2, 3, 6 and 7. Those are exactly the
  // entries with S = 1, so the sum of their terms is s whatever p and d hold.
  for (unsigned i = 0; i < 8; ++i) {
    if (!(t & (1u << i))) continue;
    uint32_t term = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    r |= term;
  }
  return r & 0xFFFFFF;
}

}  // namespace detail

namespace {

// Compares the table entries with S = 1 against those with S = 0; if they agree, the source cannot
// change the result. For SRCCOPY, 0xCC gives 0x33 against 0, so the source matters. For PATCOPY,
// 0xF0 gives 0x30 on both sides, so it does not.
bool ropUsesSource(DWORD rop) {
  unsigned t = (rop >> 16) & 0xFF;
  return ((t >> 2) & 0x33) != (t & 0x33);
}
// The same test for the pattern: the upper four entries have P = 1, the lower four P = 0.
// PATCOPY's 0xF0 gives 0x0F against 0.
bool ropUsesPattern(DWORD rop) {
  unsigned t = (rop >> 16) & 0xFF;
  return ((t >> 4) & 0x0F) != (t & 0x0F);
}

// A set of device pixels inside a bounding box.
struct Mask {
  // A QRect's right and bottom are its last pixels, so loops over a box run with <=. The bytes are
  // stored row by row from the box's top left corner.
  QRect box;
  std::vector<uint8_t> bits;
  // A box that is not valid gets no bytes at all; has() and set() stay usable on it because
  // box.contains() is then false.
  explicit Mask(QRect b = QRect()) : box(b), bits(b.isValid() ? size_t(b.width()) * size_t(b.height()) : 0, 0) {}
  bool has(int x, int y) const {
    return box.contains(x, y) && bits[size_t(y - box.top()) * size_t(box.width()) + size_t(x - box.left())];
  }
  // Pixels outside the box are dropped silently. The pen and outline code relies on this when it
  // widens a line across the edge of a limited box.
  void set(int x, int y, uint8_t v = 1) {
    if (box.contains(x, y)) bits[size_t(y - box.top()) * size_t(box.width()) + size_t(x - box.left())] = v;
  }
  bool empty() const { return box.isEmpty(); }
};

// Largest shapes we rasterise, in pixels per side; coordinates are 16-bit in the program.
constexpr int kLimit = 40000;

// The result includes the outermost points themselves; `grow` adds that many pixels on each of the
// four sides to make room for a wide pen.
QRect boundOf(const std::vector<QPoint>& pts, int grow) {
  if (pts.empty()) return {};
  int l = pts[0].x(), r = l, t = pts[0].y(), b = t;
  for (const QPoint& p : pts) {
    l = std::min(l, p.x()); r = std::max(r, p.x());
    t = std::min(t, p.y()); b = std::max(b, p.y());
  }
  return QRect(QPoint(l - grow, t - grow), QPoint(r + grow, b + grow));
}

// Tested after limited() and before a mask is allocated, because a mask costs one byte per pixel
// of its box.
bool sane(const QRect& r) { return r.width() <= kLimit && r.height() <= kLimit; }

// While a shape is drawn on a surface, masks cover only the part of it near what the DC may
// touch (the clip's box grown by a margin wider than any pen), so a huge shape from a
// document or a metafile costs no more than the window it lands in. Invalid: no limit.
QRect gLimit;

struct Visible {
  // Turns the clip's box from image into device coordinates by taking off the surface origin. The
  // margin keeps the cut edge of a limited shape outside the clip: outlineOf sees that cut as an
  // edge and draws an outline along it, which must not become visible.
  Visible(DCObj* dc, const Surface& s, int margin) : saved(gLimit) {
    QRect b = effectiveClip(dc, s).boundingRect().translated(-s.origin);
    // An empty clip still needs a valid rectangle here, since an invalid gLimit means no limit and
    // the shape would be rasterised at full size for nothing.
    gLimit = b.isEmpty() ? QRect(0, 0, 1, 1) : b.adjusted(-margin, -margin, margin, margin);
  }
  // Puts back the previous limit rather than clearing it, so scopes can be nested.
  ~Visible() { gLimit = saved; }
  QRect saved;
};

QRect limited(const QRect& box) { return gLimit.isValid() ? box.intersected(gLimit) : box; }

// Bresenham's line from a to b; the end point is left out unless asked for.
template <class F>
void bresenham(QPoint a, QPoint b, bool withEnd, F&& plot) {
  // dx is kept positive and dy negative, so one error term serves all eight directions. From (0,0)
  // to (3,1) err starts at 2 and the plotted pixels are (0,0), (1,0) and (2,1); (3,1) is the end
  // point and is plotted just when withEnd is set. A line of zero length without its end plots
  // nothing.
  int x = a.x(), y = a.y(), dx = std::abs(b.x() - x), dy = -std::abs(b.y() - y);
  int sx = x < b.x() ? 1 : -1, sy = y < b.y() ? 1 : -1, err = dx + dy;
  while (true) {
    if (x == b.x() && y == b.y()) {
      if (withEnd) plot(x, y);
      return;
    }
    plot(x, y);
    int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x += sx; }
    if (e2 <= dx) { err += dx; y += sy; }
  }
}

struct PenInfo {
  int style = PS_SOLID;
  int width = 1;  // device pixels
  uint32_t color = 0;
  bool null() const { return style == PS_NULL; }
};

// A handle that is no pen leaves the defaults: solid, one pixel wide, black.
PenInfo penOf(DCObj* dc) {
  PenInfo pi;
  if (auto* p = lookup<PenObj>(dc->st.pen, Kind::Pen)) {
    pi.style = p->style;
    pi.width = std::max(1, scaleX(dc->st, std::max(1, p->width)));
    // A pen of logical width 0 or 1 stays one device pixel wide at any scale. This also keeps its
    // dashes, because strokeMask takes patterns for one-pixel pens and no others.
    if (p->width <= 1) pi.width = 1;
    pi.color = toRgb(p->color);
  }
  return pi;
}

// Dash patterns of cosmetic pens, in pixels on, off, on, off ...
const std::vector<int>& dashes(int style) {
  // Each pattern has an even number of entries, because strokeMask tells on from off by whether
  // the index is even. After the last gap the index wraps to 0, which is an on run again.
  static const std::vector<int> solid{}, dash{18, 6}, dot{3, 3}, dashdot{9, 6, 3, 6},
      dashdotdot{9, 3, 3, 3, 3, 3};
  switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashdot;
    case PS_DASHDOTDOT: return dashdotdot;
    default: return solid;
  }
}

// The pen's pixels along a path of segments; `gaps` receives the off pixels of a styled pen.
void strokeMask(const std::vector<QPoint>& pts, bool closed, bool lastEnd, const PenInfo& pen,
                Mask& on, Mask& gaps) {
  if (pts.empty()) return;
  // A pen wider than one pixel is stroked solid whatever its style, so `gaps` stays empty for it.
  const auto& pattern = dashes(pen.width == 1 ? pen.style : PS_SOLID);
  // The square brush around a path pixel: width 3 covers -1 to 1, width 4 covers -2 to 1, so an
  // even width leans to the left and top.
  int lo = -(pen.width / 2), hi = lo + pen.width - 1;
  int patIndex = 0, patLeft = pattern.empty() ? 0 : pattern[0];
  auto plot = [&](int x, int y) {
    bool isOn = true;
    if (!pattern.empty()) {
      isOn = (patIndex % 2) == 0;
      // The pattern state lives outside the lambda and is not reset between segments, so dashes
      // run on around the corners of a path. One path pixel uses up one pattern step.
      if (--patLeft == 0) {
        patIndex = (patIndex + 1) % int(pattern.size());
        patLeft = pattern[size_t(patIndex)];
      }
    }
    Mask& m = isOn ? on : gaps;
    for (int dy = lo; dy <= hi; ++dy)
      for (int dx = lo; dx <= hi; ++dx) m.set(x + dx, y + dy);
  };
  size_t n = pts.size();
  if (n == 1) {
    plot(pts[0].x(), pts[0].y());
    return;
  }
  size_t segs = closed ? n : n - 1;
  for (size_t i = 0; i < segs; ++i) {
    QPoint a = pts[i], b = pts[(i + 1) % n];
    // A one-pixel pen leaves out the end of a segment because the next segment plots that point as
    // its start; plotting it twice would advance the dash pattern twice. A wide pen includes the
    // end so that its square covers the joint and the end of the path.
    bool end = pen.width > 1 || (lastEnd && i == segs - 1);
    bresenham(a, b, end, plot);
  }
}

// Pixel centres inside the polygon (alternate or winding rule), sampled at integer points so
// that the right and bottom edges are left out.
Mask polygonMask(const std::vector<QPoint>& pts, bool winding) {
  QRect box = limited(boundOf(pts, 0));
  if (!sane(box)) return Mask();
  Mask m(box);
  // Fewer than three points enclose nothing, so the mask comes back with no pixel set.
  if (pts.size() < 3) return m;
  size_t n = pts.size();
  std::vector<std::pair<double, int>> xs;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    xs.clear();
    for (size_t i = 0; i < n; ++i) {
      QPoint a = pts[i], b = pts[(i + 1) % n];
      // A horizontal edge has no single crossing with a row; the edges that meet its ends decide
      // the row instead.
      if (a.y() == b.y()) continue;
      // The direction is taken before the swap, since afterwards the edge always runs downwards
      // and the winding rule would lose its sign.
      int dir = a.y() < b.y() ? 1 : -1;
      if (a.y() > b.y()) std::swap(a, b);
      // The lower end of an edge is left out, so a vertex shared by an upper and a lower edge
      // counts once in its row. This also leaves out the polygon's bottom row.
      if (y < a.y() || y >= b.y()) continue;
      double x = a.x() + double(y - a.y()) * (b.x() - a.x()) / double(b.y() - a.y());
      xs.push_back({x, dir});
    }
    std::sort(xs.begin(), xs.end());
    int wind = 0;
    for (size_t k = 0; k < xs.size(); ++k) {
      // For the alternate rule this counts crossings, and the span after an odd count is inside.
      // For the winding rule it sums directions, and a span is inside while the sum is not 0.
      wind += winding ? xs[k].second : 1;
      bool inside = winding ? wind != 0 : (wind % 2) == 1;
      if (!inside || k + 1 >= xs.size()) continue;
      // Takes the integer x with left <= x < right. Crossings at 2.0 and 5.0 fill 2 to 4,
      // crossings at 2.3 and 5.5 fill 3 to 5, so two polygons that share an edge do not both cover
      // its pixels.
      int x0 = std::max(int(std::ceil(xs[k].first)), box.left());
      int x1 = std::min(int(std::ceil(xs[k + 1].first)) - 1, box.right());
      for (int x = x0; x <= x1; ++x) m.set(x, y);
    }
  }
  return m;
}

// Points exactly on the curve count as inside. A box without width or height contains nothing,
// which also avoids dividing by zero.
bool inEllipse(double px, double py, double l, double t, double r, double b) {
  double ra = (r - l) / 2, rb = (b - t) / 2;
  if (ra <= 0 || rb <= 0) return false;
  double dx = (px - (l + r) / 2) / ra, dy = (py - (t + b) / 2) / rb;
  return dx * dx + dy * dy <= 1.0;
}

// Pixels of an ellipse or rounded rectangle whose box is [l, r) x [t, b).
Mask roundMask(int l, int t, int r, int b, int cw, int ch, bool ellipse) {
  if (r <= l || b <= t) return Mask();
  QRect box = limited(QRect(QPoint(l, t), QPoint(r - 1, b - 1)));
  if (box.isEmpty() || !sane(box)) return Mask();
  Mask m(box);
  // An ellipse is handled as a rounded rectangle whose corner ellipse fills the whole box.
  if (ellipse) { cw = r - l; ch = b - t; }
  // Corners larger than the box are cut to its size. A corner size of 0 or less gives square
  // corners, since the test in the loop then never applies.
  cw = std::clamp(cw, 0, r - l);
  ch = std::clamp(ch, 0, b - t);
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) {
      // Tests the centre of the pixel, which keeps the shape symmetric inside the half-open box.
      double px = x + 0.5, py = y + 0.5;
      bool inside = true;
      bool left = px < l + cw / 2.0, right = px > r - cw / 2.0;
      bool top = py < t + ch / 2.0, bottom = py > b - ch / 2.0;
      // Just the pixels in one of the four corner quarters are tested against an ellipse; the rest
      // of the box is inside anyway. With l = 0, r = 10 and cw = 4, the left quarters hold centres
      // below 2 and the right ones centres above 8.
      if (cw > 0 && ch > 0 && (left || right) && (top || bottom)) {
        double el = left ? l : r - cw, et = top ? t : b - ch;
        inside = inEllipse(px, py, el, et, el + cw, et + ch);
      }
      if (inside) m.set(x, y);
    }
  return m;
}

// Right and bottom are exclusive: l = 0, r = 10 covers pixels 0 to 9. Callers that hold an
// inclusive rectangle must add 1.
Mask rectMask(int l, int t, int r, int b) {
  if (r <= l || b <= t) return Mask();
  QRect box = limited(QRect(QPoint(l, t), QPoint(r - 1, b - 1)));
  if (box.isEmpty() || !sane(box)) return Mask();
  Mask m(box);
  std::fill(m.bits.begin(), m.bits.end(), 1);
  return m;
}

// The outline of a filled shape: its pixels with a 4-neighbour outside, widened by the pen.
Mask outlineOf(const Mask& shape, int width) {
  int lo = -(width / 2), hi = lo + width - 1;
  // The box grows by the pen's reach on each side, so the widened outline is not cut off at the
  // edge of the shape.
  Mask out(shape.box.adjusted(lo, lo, hi, hi));
  for (int y = shape.box.top(); y <= shape.box.bottom(); ++y)
    for (int x = shape.box.left(); x <= shape.box.right(); ++x) {
      if (!shape.has(x, y)) continue;
      // has() answers false outside the box, so shape pixels on the box's border count as outline
      // without a special case.
      if (shape.has(x - 1, y) && shape.has(x + 1, y) && shape.has(x, y - 1) && shape.has(x, y + 1)) continue;
      for (int dy = lo; dy <= hi; ++dy)
        for (int dx = lo; dx <= hi; ++dx) out.set(x + dx, y + dy);
    }
  return out;
}

// Visits the pixels of the mask that the DC may touch, each once.
template <class F>
void forEachPixel(DCObj* dc, const Surface& s, const Mask& m, F&& f) {
  // Mask positions are device coordinates and the image is addressed at device plus surface
  // origin, so the callback gets the device position back. The rectangles of a QRegion do not
  // overlap, which is what makes each pixel come up once. The rows are written as 32-bit pixels
  // without a bounds check here, so the clip has to lie inside the image.
  if (!s.image || m.empty()) return;
  QRegion clip = effectiveClip(dc, s);
  QRect box = m.box.translated(s.origin);
  for (const QRect& cr : clip) {
    QRect r = cr.intersected(box);
    if (r.isEmpty()) continue;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(s.image->scanLine(y));
      for (int x = r.left(); x <= r.right(); ++x)
        if (m.has(x - s.origin.x(), y - s.origin.y())) f(line[x], x - s.origin.x(), y - s.origin.y());
    }
  }
}

// On a monochrome surface colours must be reduced before the ROP2 or ROP3 step, so that the
// operation combines values of the form the surface holds.
uint32_t onSurface(const Surface& s, uint32_t rgb) { return s.mono ? monoOf(rgb) : rgb; }

void paintPen(DCObj* dc, const Surface& s, const Mask& m, uint32_t rgb) {
  uint32_t p = onSurface(s, rgb);
  int mode = dc->st.rop2;
  // The raster operation works on 24 bits, so the alpha byte is stripped on the way in and set to
  // opaque on the way out.
  forEachPixel(dc, s, m, [&](QRgb& px, int, int) { px = 0xFF000000u | rop2(mode, p, px & 0xFFFFFF); });
}

void strokeAndPaint(DCObj* dc, const Surface& s, const std::vector<QPoint>& pts, bool closed,
                    bool lastEnd, const PenInfo& pen) {
  if (pen.null() || pts.empty()) return;
  Visible v(dc, s, pen.width + 2);
  // The box grows by the full pen width, more than the pen reaches to either side of the path, so
  // that no wide pixel is lost at the box's edge.
  QRect box = limited(boundOf(pts, pen.width));
  if (box.isEmpty() || !sane(box)) return;
  Mask on(box), gaps(box);
  strokeMask(pts, closed, lastEnd, pen, on, gaps);
  paintPen(dc, s, on, pen.color);
  // The gaps of a dashed pen are painted in the background colour when the background mode is
  // OPAQUE; otherwise what lies below shows through.
  if (dc->st.bkMode == OPAQUE && pen.style != PS_SOLID && pen.style != PS_INSIDEFRAME)
    paintPen(dc, s, gaps, toRgb(dc->st.bkColor));
}

}  // namespace

// The brush colour at a device pixel (pattern aligned to the device origin), or nothing.
namespace detail {
// Leaves `out` untouched when it answers false, so callers set a default first.
bool brushColor(DCObj* dc, HBRUSH brush, int x, int y, uint32_t& out) {
  auto* b = lookup<BrushObj>(brush, Kind::Brush);
  if (!b || b->style == BS_NULL) return false;
  if (b->style != BS_PATTERN) {
    out = toRgb(b->color);
    return true;
  }
  // The second modulo is for positions left of or above the brush origin, where % gives a negative
  // result: a distance of -3 becomes -3, then 5, then 5, which keeps the pattern continuous across
  // the origin.
  int px = ((x - dc->st.brushOrg.x) % 8 + 8) % 8, py = ((y - dc->st.brushOrg.y) % 8 + 8) % 8;
  if (b->mono) {
    // The leftmost pixel is the highest bit of the row byte. Set bits take the DC's background
    // colour and clear bits its text colour at the time of drawing, so the same brush can look
    // different on two DCs.
    bool white = (b->bits[size_t(py)] >> (7 - px)) & 1;
    out = toRgb(white ? dc->st.bkColor : dc->st.textColor);
  } else {
    out = b->colors[size_t(py * 8 + px)] & 0xFFFFFF;
  }
  return true;
}
}  // namespace detail

namespace {

// With useRop2 the DC's drawing mode applies, as the shapes, Polygon and PaintRgn want it; without
// it the brush colour simply replaces the pixel, as in FillRect, FillRgn and FrameRgn.
void paintBrush(DCObj* dc, const Surface& s, const Mask& m, HBRUSH brush, bool useRop2) {
  auto* b = lookup<BrushObj>(brush, Kind::Brush);
  if (!b || b->style == BS_NULL) return;
  int mode = useRop2 ? dc->st.rop2 : R2_COPYPEN;
  forEachPixel(dc, s, m, [&](QRgb& px, int x, int y) {
    uint32_t c = 0;
    brushColor(dc, brush, x, y, c);
    px = 0xFF000000u | rop2(mode, onSurface(s, c), px & 0xFFFFFF);
  });
}

// Fills the shape with the brush and outlines it with the pen. With the null pen the shape is
// one pixel smaller in width and height (`shrunk`).
template <class Build>
void fillAndFrame(DCObj* dc, Build&& build) {
  Surface s = surfaceOf(dc);
  PenInfo pen = penOf(dc);
  Visible v(dc, s, pen.width + 2);
  // `build` receives how many pixels to take off the right and bottom. Both masks must be built
  // while the Visible above is in force, or a huge shape would be rasterised whole.
  Mask shape = build(0), shrunk = build(1);
  if (pen.null()) {
    paintBrush(dc, s, shrunk, dc->st.brush, true);
  } else {
    Mask outline = outlineOf(shape, pen.width);
    Mask inner = shape;
    // The outline's pixels are taken out of the interior so that no pixel gets both brush and pen.
    // With an inverting or XOR mode a second pass would change the border again.
    for (int y = inner.box.top(); y <= inner.box.bottom(); ++y)
      for (int x = inner.box.left(); x <= inner.box.right(); ++x)
        if (outline.has(x, y)) inner.set(x, y, 0);
    paintBrush(dc, s, inner, dc->st.brush, true);
    paintPen(dc, s, outline, pen.color);
  }
  surfaceChanged(dc);
}

// Sorting the corners after the mapping makes flipped axes and swapped arguments come out the
// same. As right() and bottom() hold the exclusive edge here, width() is one more than the pixels
// covered: edges 10 and 20 mean pixels 10 to 19, yet width() says 11. Use right() - left(), or
// adjust by -1 first as PatBlt does.
QRect deviceRect(DCObj* dc, int l, int t, int r, int b) {
  QPoint a = toDevice(dc->st, l, t), c = toDevice(dc->st, r, b);
  return QRect(QPoint(std::min(a.x(), c.x()), std::min(a.y(), c.y())),
               QPoint(std::max(a.x(), c.x()), std::max(a.y(), c.y())));  // right/bottom exclusive
}

// Keeps the low 16 bits, so negative values go into a metafile record in two's complement: -1
// becomes 0xFFFF.
uint16_t w16(int v) { return uint16_t(int16_t(v)); }

}  // namespace

// ---- Lines ----------------------------------------------------------------------------------

POINT MoveTo(HDC hdc, int x, int y) {
  DCObj* dc = dcOf(hdc);
  if (!dc) return {};
  metaRecord(dc, 0x0214, {w16(y), w16(x)});
  // The position is kept in logical coordinates and mapped when a line is drawn, so a change of
  // the mapping in between moves the start of the line too.
  return std::exchange(dc->st.pos, POINT{x, y});
}

POINT GetCurrentPosition(HDC hdc) {
  DCObj* dc = dcOf(hdc);
  return dc ? dc->st.pos : POINT{};
}

BOOL LineTo(HDC hdc, int x, int y) {
  DCObj* dc = dcOf(hdc);
  if (!dc) return FALSE;
  // The position moves before the DC types part, so it is right for recording, vector and pixel
  // DCs alike.
  POINT from = std::exchange(dc->st.pos, POINT{x, y});
  if (dc->type == DCObj::MetaDC) {
    metaRecord(dc, 0x0213, {w16(y), w16(x)});
    return TRUE;
  }
  if (VectorDC(dc)) {
    VectorLines(dc, {toDevice(dc->st, from.x, from.y), toDevice(dc->st, x, y)}, false);
    return TRUE;
  }
  Surface s = surfaceOf(dc);
  // The end pixel is left out. A following LineTo starts there and draws it, so a chain of lines
  // touches each joint once with a one-pixel pen, which matters in XOR mode.
  strokeAndPaint(dc, s, {toDevice(dc->st, from.x, from.y), toDevice(dc->st, x, y)}, false, false, penOf(dc));
  surfaceChanged(dc);
  return TRUE;
}

namespace {
std::vector<uint16_t> pointParams(const POINT* pts, int n) {
  // Point lists are recorded as the count followed by x, y pairs in order, unlike the records with
  // fixed parameters, which go from last to first.
  std::vector<uint16_t> p{uint16_t(n)};
  for (int i = 0; i < n; ++i) {
    p.push_back(w16(pts[i].x));
    p.push_back(w16(pts[i].y));
  }
  return p;
}
std::vector<QPoint> devicePoints(DCObj* dc, const POINT* pts, int n) {
  std::vector<QPoint> out;
  out.reserve(size_t(n));
  for (int i = 0; i < n; ++i) out.push_back(toDevice(dc->st, pts[i].x, pts[i].y));
  return out;
}
}  // namespace

// Neither starts from the current position nor changes it; MoveTo and LineTo are the functions
// here that do.
BOOL Polyline(HDC hdc, const POINT* pts, int n) {
  DCObj* dc = dcOf(hdc);
  if (!dc || !pts || n < 2) return FALSE;
  if (dc->type == DCObj::MetaDC) {
    metaRecord(dc, 0x0325, pointParams(pts, n));
    return TRUE;
  }
  if (VectorDC(dc)) {
    VectorLines(dc, devicePoints(dc, pts, n), false);
    return TRUE;
  }
  strokeAndPaint(dc, surfaceOf(dc), devicePoints(dc, pts, n), false, false, penOf(dc));
  surfaceChanged(dc);
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* pts, int n) {
  DCObj* dc = dcOf(hdc);
  if (!dc || !pts || n < 2) return FALSE;
  if (dc->type == DCObj::MetaDC) {
    metaRecord(dc, 0x0324, pointParams(pts, n));
    return TRUE;
  }
  std::vector<QPoint> dp = devicePoints(dc, pts, n);
  if (VectorDC(dc)) {
    VectorPolygon(dc, dp);
    return TRUE;
  }
  Surface s = surfaceOf(dc);
  {
    // The limit ends with this block because strokeAndPaint sets its own, with a margin that
    // depends on the pen's width.
    Visible v(dc, s, 2);
    // Filled by the alternate rule. With two points the mask is empty, and what remains is the
    // closed stroke there and back.
    paintBrush(dc, s, polygonMask(dp, false), dc->st.brush, true);
  }
  strokeAndPaint(dc, s, dp, true, false, penOf(dc));
  surfaceChanged(dc);
  return TRUE;
}

// ---- Shapes ---------------------------------------------------------------------------------

BOOL Rectangle(HDC hdc, int l, int t, int r, int b) {
  DCObj* dc = dcOf(hdc);
  if (!dc) return FALSE;
  if (dc->type == DCObj::MetaDC) {
    // Parameters are recorded in reverse order, bottom first and left last; Ellipse, RoundRect and
    // PatBlt follow the same order.
    metaRecord(dc, 0x041B, {w16(b), w16(r), w16(t), w16(l)});
    return TRUE;
  }
  QRect d = deviceRect(dc, l, t, r, b);
  if (VectorDC(dc)) {
    VectorBox(dc, d, VectorShape::Rectangle);
    return TRUE;
  }
  // At one pixel per unit, Rectangle(0, 0, 10, 10) covers pixels 0 to 9 with a visible pen and 0
  // to 8 with the null pen, where `less` is 1.
  fillAndFrame(dc, [&](int less) { return rectMask(d.left(), d.top(), d.right() - less, d.bottom() - less); });
  return TRUE;
}

BOOL Ellipse(HDC hdc, int l, int t, int r, int b) {
  DCObj* dc = dcOf(hdc);
  if (!dc) return FALSE;
  if (dc->type == DCObj::MetaDC) {
    metaRecord(dc, 0x0418, {w16(b), w16(r), w16(t), w16(l)});
    return TRUE;
  }
  QRect d = deviceRect(dc, l, t, r, b);
  if (VectorDC(dc)) {
    VectorBox(dc, d, VectorShape::Ellipse);
    return TRUE;
  }
  fillAndFrame(dc, [&](int less) { return roundMask(d.left(), d.top(), d.right() - less, d.bottom() - less, 0, 0, true); });
  return TRUE;
}

BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int cw, int ch) {
  DCObj* dc = dcOf(hdc);
  if (!dc) return FALSE;
  if (dc->type == DCObj::MetaDC) {
    metaRecord(dc, 0x061C, {w16(ch), w16(cw), w16(b), w16(r), w16(t), w16(l)});
    return TRUE;
  }
  QRect d = deviceRect(dc, l, t, r, b);
  // The corner sizes are lengths, so they are scaled without the origin offset that toDevice
  // applies to points.
  int w = scaleX(dc->st, cw), h = scaleY(dc->st, ch);
  if (VectorDC(dc)) {
    VectorBox(dc, d, VectorShape::RoundRect, w, h);
    return TRUE;
  }
  fillAndFrame(dc, [&](int less) { return roundMask(d.left(), d.top(), d.right() - less, d.bottom() - less, w, h, false); });
  return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c) {
  DCObj* dc = dcOf(hdc);
  if (!dc) return 0xFFFFFFFF;
  c &= 0xFFFFFF;
  if (dc->type == DCObj::MetaDC) {
    // The colour takes two words, the low one first.
    metaRecord(dc, 0x041F, {uint16_t(c & 0xFFFF), uint16_t(c >> 16), w16(y), w16(x)});
    return c;
  }
  QPoint p = toDevice(dc->st, x, y);
  if (VectorDC(dc)) {
    // A logical pixel of the colour.
    const QPoint q = toDevice(dc->st, x + 1, y + 1);
    HBRUSH brush = CreateSolidBrush(c);
    // At least one device unit each way, so the pixel does not vanish when the mapping shrinks or
    // flips it.
    VectorFill(dc, QRegion(QRect(p, QSize(std::max(1, q.x() - p.x()), std::max(1, q.y() - p.y())))), brush, false);
    DeleteObject(brush);
    return c;
  }
  Surface s = surfaceOf(dc);
  Mask m(QRect(p, p));
  m.set(p.x(), p.y());
  uint32_t v = onSurface(s, toRgb(c));
  bool done = false;
  forEachPixel(dc, s, m, [&](QRgb& px, int, int) { px = 0xFF000000u | v; done = true; });
  surfaceChanged(dc);
  // Returns the colour really stored, which on a monochrome surface is the reduced one, or
  // 0xFFFFFFFF when the clip kept the pixel from being set. The drawing mode plays no part.
  return done ? toColorRef(v) : 0xFFFFFFFF;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  DCObj* dc = dcOf(hdc);
  if (!dc) return 0xFFFFFFFF;
  Surface s = surfaceOf(dc);
  QPoint p = toDevice(dc->st, x, y) + s.origin;
  // The same clip that limits drawing limits reading: a pixel outside it answers 0xFFFFFFFF, which
  // no real colour can be since those have 24 bits.
  if (!s.image || !effectiveClip(dc, s).contains(p)) return 0xFFFFFFFF;
  return toColorRef(s.image->pixel(p) & 0xFFFFFF);
}

// ---- Block operations -----------------------------------------------------------------------

namespace {
// Applies a ternary raster operation over a device rectangle; `src` gives the source colour.
template <class Src>
void bltRect(DCObj* dc, const QRect& d, DWORD rop, Src&& src) {
  Surface s = surfaceOf(dc);
  if (!s.image || d.isEmpty()) return;
  Visible v(dc, s, 1);
  // `d` includes its last row and column here, while rectMask wants exclusive edges.
  Mask m = rectMask(d.left(), d.top(), d.right() + 1, d.bottom() + 1);
  bool pat = ropUsesPattern(rop);
  forEachPixel(dc, s, m, [&](QRgb& px, int x, int y) {
    uint32_t p = 0, sc = 0;
    // A null brush leaves the pattern at 0, which is black.
    if (pat) brushColor(dc, dc->st.brush, x, y, p);
    sc = src(x, y);
    // The pattern is reduced for a monochrome surface here, but the source is not: `src` has to
    // deliver colours already in the destination's form, as StretchBlt's sample does.
    px = 0xFF000000u | rop3(rop, onSurface(s, p), sc, px & 0xFFFFFF);
  });
  surfaceChanged(dc);
}

// The raster operations that need no per-pixel combination, over the clip: a fill with one
// colour (WHITENESS, BLACKNESS) or a plain copy of another image's pixels (SRCCOPY at 1:1).
// Pixels outside the source read as white, as they do on the general path.
void fillVisible(DCObj* dc, const QRect& d, QRgb rgb) {
  Surface s = surfaceOf(dc);
  if (!s.image || d.isEmpty()) return;
  QRect box = d.translated(s.origin);
  for (const QRect& cr : effectiveClip(dc, s)) {
    QRect r = cr.intersected(box);
    // Where the clip rectangle misses the box, the intersection is a null rectangle with bottom
    // above top, so the loop does not run.
    for (int y = r.top(); y <= r.bottom(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(s.image->scanLine(y));
      std::fill(line + r.left(), line + r.right() + 1, rgb);
    }
  }
  surfaceChanged(dc);
}

void copyVisible(DCObj* dc, const QRect& d, const QImage& src, QPoint srcAtD) {
  Surface s = surfaceOf(dc);
  if (!s.image || d.isEmpty()) return;
  QRect box = d.translated(s.origin);
  // `srcAtD` is the source image position that belongs to the top left corner of `d`; one shift
  // then serves every clip rectangle.
  QPoint shift = srcAtD - d.topLeft() - s.origin;  // image position + shift = source position
  const int srcWidth = src.width(), srcHeight = src.height();
  for (const QRect& cr : effectiveClip(dc, s)) {
    QRect r = cr.intersected(box);
    for (int y = r.top(); y <= r.bottom(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(s.image->scanLine(y));
      int sy = y + shift.y();
      if (sy < 0 || sy >= srcHeight) {
        std::fill(line + r.left(), line + r.right() + 1, 0xFFFFFFFFu);
        continue;
      }
      auto* from = reinterpret_cast<const QRgb*>(src.constScanLine(sy));
      // The part of the row that lies over the source, with white on either side of it.
      const int left = r.left(), right = r.right() + 1;
      // With shift.x() = -10, a source 5 wide and a row from 0 to 20, inFrom is 10 and inTo is 15:
      // white up to 9, source pixels 0 to 4 at 10 to 14, white again from 15. The clamps keep the
      // three parts in order even when the source misses the row entirely.
      const int inFrom = std::clamp(-shift.x(), left, right), inTo = std::clamp(srcWidth - shift.x(), inFrom, right);
      std::fill(line + left, line + inFrom, 0xFFFFFFFFu);
      for (int x = inFrom; x < inTo; ++x) line[x] = 0xFF000000u | from[x + shift.x()];
      std::fill(line + inTo, line + right, 0xFFFFFFFFu);
    }
  }
  surfaceChanged(dc);
}

QRect normalized(int x, int y, int w, int h) {
  // A negative extent reaches back from the start without including it: x = 10, w = -4 becomes x =
  // 6, w = 4, pixels 6 to 9.
  if (w < 0) { x += w; w = -w; }
  if (h < 0) { y += h; h = -h; }
  return QRect(x, y, w, h);
}
}  // namespace

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  DCObj* dc = dcOf(hdc);
  // An operation that needs a source cannot be done without a source DC and is refused before
  // anything is recorded.
  if (!dc || ropUsesSource(rop)) return FALSE;
  if (dc->type == DCObj::MetaDC) {
    metaRecord(dc, 0x061D, {uint16_t(rop & 0xFFFF), uint16_t(rop >> 16), w16(h), w16(w), w16(y), w16(x)});
    return TRUE;
  }
  QRect lr = normalized(x, y, w, h);
  QRect d = deviceRect(dc, lr.left(), lr.top(), lr.left() + lr.width(), lr.top() + lr.height());
  // From deviceRect's exclusive edges to the inclusive ones that fillVisible, bltRect and the
  // vector path take.
  d.adjust(0, 0, -1, -1);
  if (VectorDC(dc)) {
    VectorPatBlt(dc, d, rop);
    return TRUE;
  }
  if (rop == WHITENESS || rop == BLACKNESS) {
    fillVisible(dc, d, rop == WHITENESS ? 0xFFFFFFFFu : 0xFF000000u);
    return TRUE;
  }
  bltRect(dc, d, rop, [](int, int) { return 0u; });
  return TRUE;
}

BOOL StretchBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int sx, int sy, int sw, int sh,
                DWORD rop) {
  DCObj* dst = dcOf(hdst);
  if (!dst) return FALSE;
  // Without a use for the source, the source DC is not looked at and may be null.
  if (!ropUsesSource(rop)) return PatBlt(hdst, x, y, w, h, rop);
  DCObj* src = dcOf(hsrc);
  if (!src || src->type == DCObj::MetaDC) return FALSE;
  Surface ss = surfaceOf(src);
  if (!ss.image || w == 0 || h == 0 || sw == 0 || sh == 0) return FALSE;
  QPoint s0 = toDevice(src->st, sx, sy) + ss.origin;
  // The scaling is done on the magnitude and the sign put back, because a negative source extent
  // means mirroring.
  int dsw = sw < 0 ? -scaleX(src->st, -sw) : scaleX(src->st, sw);
  int dsh = sh < 0 ? -scaleY(src->st, -sh) : scaleY(src->st, sh);
  if (dsw == 0 || dsh == 0) return FALSE;
  // The source pixels in the destination's colour form.
  Surface ds = surfaceOf(dst);
  // Colour conversion: from monochrome to colour, white becomes the destination's background
  // colour and anything else its text colour. From colour to monochrome, pixels of the source DC's
  // background colour become white and the others black. A metafile gets unconverted pixels, with
  // ss.mono passed along.
  uint32_t srcBk = toRgb(src->st.bkColor);
  uint32_t dstBk = toRgb(dst->st.bkColor), dstText = toRgb(dst->st.textColor);
  bool monoToColour = ss.mono && !ds.mono && dst->type != DCObj::MetaDC;
  bool colourToMono = !ss.mono && ds.mono;
  // 32-bit images are read straight from their scan lines.
  const QImage& simg = *ss.image;
  const bool direct = simg.format() == QImage::Format_RGB32 || simg.format() == QImage::Format_ARGB32;
  const auto* bits = reinterpret_cast<const QRgb*>(simg.constBits());
  // The stride is counted in pixels, because `bits` is a pointer to 32-bit values.
  const int stride = simg.bytesPerLine() / 4, sW = simg.width(), sH = simg.height();
  auto sample = [&](int u, int v) -> uint32_t {  // u, v: offsets in the source rectangle
    int px = s0.x() + u, py = s0.y() + v;
    if (px < 0 || py < 0 || px >= sW || py >= sH) return 0xFFFFFF;
    uint32_t c = (direct ? bits[py * stride + px] : simg.pixel(px, py)) & 0xFFFFFF;
    if (monoToColour) return c == 0xFFFFFF ? dstBk : dstText;
    if (colourToMono) return c == srcBk ? 0xFFFFFF : 0;
    return c;
  };
  if (dst->type == DCObj::MetaDC || VectorDC(dst)) {
    // Recording and vector DCs get an upright copy of the source part. For a negative extent the
    // offsets run below zero: dsw = -4 samples u from -4 to -1, so ox starts at -4.
    QRect sr = normalized(0, 0, dsw, dsh);
    QImage part(sr.width(), sr.height(), QImage::Format_RGB32);
    int ox = dsw < 0 ? dsw : 0, oy = dsh < 0 ? dsh : 0;
    for (int v = 0; v < sr.height(); ++v)
      for (int u = 0; u < sr.width(); ++u) part.setPixel(u, v, 0xFF000000u | sample(u + ox, v + oy));
    if (VectorDC(dst)) {
      const QPoint d0 = toDevice(dst->st, x, y), d1 = toDevice(dst->st, x + w, y + h);
      const int dw = d1.x() - d0.x(), dh = d1.y() - d0.y();
      // Mirrored where the two extents' signs differ.
      VectorImage(dst, normalized(d0.x(), d0.y(), dw, dh), part, rop, (dw < 0) != (dsw < 0), (dh < 0) != (dsh < 0));
      return TRUE;
    }
    metaBlt(dst, x, y, w, h, part, ss.mono, 0, 0, sr.width(), sr.height(), rop);
    return TRUE;
  }
  QPoint d0 = toDevice(dst->st, x, y);
  QPoint d1 = toDevice(dst->st, x + w, y + h);
  int dw = d1.x() - d0.x(), dh = d1.y() - d0.y();
  if (dw == 0 || dh == 0) return FALSE;
  QRect dr = normalized(d0.x(), d0.y(), dw, dh);
  // The direct copy applies when nothing has to be scaled, mirrored or converted and the two
  // images differ; the rest goes through the general path.
  if (rop == SRCCOPY && dw == dsw && dh == dsh && dw > 0 && dh > 0 && !ss.mono && !ds.mono && ds.image != ss.image) {
    copyVisible(dst, dr, *ss.image, s0);
    return TRUE;
  }
  bltRect(dst, dr, rop, [&](int px, int py) {
    // Position inside the destination rectangle, mirrored where an extent is negative.
    long long u = px - d0.x(), v = py - d0.y();
    if (dw < 0) u = -u - 1;
    if (dh < 0) v = -v - 1;
    // Integer scaling repeats or skips source pixels without blending: shrunk from 4 destination
    // to 2 source pixels, u = 0 to 3 reads 0, 0, 1, 1. The wide type keeps the product from
    // overflowing.
    long long su = u * std::abs(dsw) / std::abs(dw), sv = v * std::abs(dsh) / std::abs(dh);
    if (dsw < 0) su = -su - 1;
    if (dsh < 0) sv = -sv - 1;
    return sample(int(su), int(sv));
  });
  return TRUE;
}

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
  // The extents match in logical units, so it still scales when the two DCs map units differently.
  return StretchBlt(dst, x, y, w, h, src, sx, sy, w, h, rop);
}

POINT SetBrushOrg(HDC hdc, int x, int y) {
  DCObj* dc = dcOf(hdc);
  if (!dc) return {};
  // The origin is in device pixels and is not mapped; brushColor subtracts it directly.
  return std::exchange(dc->st.brushOrg, POINT{x, y});
}

int FillRect(HDC hdc, const RECT* r, HBRUSH brush) {
  DCObj* dc = dcOf(hdc);
  if (!dc || !r || !findObject(brush)) return 0;
  if (dc->type == DCObj::MetaDC) {
    // Recorded as a patterned block with the brush selected for it.
    HGDIOBJ old = SelectObject(hdc, brush);
    // Goes through PatBlt because that writes the record; the DC's previous brush is selected
    // again right after.
    PatBlt(hdc, r->left, r->top, r->right - r->left, r->bottom - r->top, PATCOPY);
    SelectObject(hdc, old);
    return 1;
  }
  QRect d = deviceRect(dc, r->left, r->top, r->right, r->bottom);
  if (d.width() == 0 || d.height() == 0) return 1;
  if (VectorDC(dc)) {
    VectorFill(dc, QRegion(QRect(d.topLeft(), QSize(d.right() - d.left(), d.bottom() - d.top()))), brush, false);
    return 1;
  }
  Surface s = surfaceOf(dc);
  Visible v(dc, s, 1);
  paintBrush(dc, s, rectMask(d.left(), d.top(), d.right(), d.bottom()), brush, false);
  surfaceChanged(dc);
  return 1;
}

int FrameRect(HDC hdc, const RECT* r, HBRUSH brush) {
  if (!r) return 0;
  // The sides are one logical unit thick. They overlap in the corners, which does no harm because
  // FillRect replaces colours instead of combining them.
  RECT sides[4] = {{r->left, r->top, r->right, r->top + 1},
                   {r->left, r->bottom - 1, r->right, r->bottom},
                   {r->left, r->top, r->left + 1, r->bottom},
                   {r->right - 1, r->top, r->right, r->bottom}};
  for (const RECT& s : sides) FillRect(hdc, &s, brush);
  return 1;
}

void InvertRect(HDC hdc, const RECT* r) {
  // Passing through PatBlt means the inversion is also recorded in a metafile.
  if (r) PatBlt(hdc, r->left, r->top, r->right - r->left, r->bottom - r->top, DSTINVERT);
}

// ---- Regions drawn --------------------------------------------------------------------------

namespace {
QRegion regionToDevice(DCObj* dc, const QRegion& rgn) {
  // In MM_TEXT a unit is a pixel, so shifting by the origins is enough and the region's shape
  // stays exact.
  if (dc->st.mapMode == MM_TEXT)
    return rgn.translated(dc->st.vOrg.x - dc->st.wOrg.x, dc->st.vOrg.y - dc->st.wOrg.y);
  QRegion out;
  for (const QRect& r : rgn) {
    QRect d = deviceRect(dc, r.left(), r.top(), r.right() + 1, r.bottom() + 1);
    out |= QRect(d.topLeft(), QSize(d.width(), d.height()));
  }
  return out;
}

// The region's pixels near what the DC may touch.
Mask regionMask(DCObj* dc, const QRegion& r) {
  // The mask is already cut to the surroundings of the clip when it is returned, so it can be
  // painted after this limit has ended.
  Surface s = surfaceOf(dc);
  Visible v(dc, s, 1);
  QRect box = limited(r.boundingRect());
  if (box.isEmpty() || !sane(box)) return Mask();
  Mask m(box);
  for (const QRect& q : r) {
    QRect c = q.intersected(box);
    for (int y = c.top(); y <= c.bottom(); ++y)
      for (int x = c.left(); x <= c.right(); ++x) m.set(x, y);
  }
  return m;
}

// Region drawing into a metafile is recorded as one block per rectangle of the region.
void metaRegion(HDC hdc, const QRegion& rgn, HBRUSH brush, DWORD rop) {
  // A null brush means that the brush already selected is used, or none is needed, as for
  // DSTINVERT.
  HGDIOBJ old = brush ? SelectObject(hdc, brush) : 0;
  for (const QRect& r : rgn) PatBlt(hdc, r.left(), r.top(), r.width(), r.height(), rop);
  if (brush) SelectObject(hdc, old);
}
}  // namespace

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
  DCObj* dc = dcOf(hdc);
  auto* r = lookup<RegionObj>(rgn, Kind::Region);
  if (!dc || !r || !lookup<BrushObj>(brush, Kind::Brush)) return FALSE;
  if (dc->type == DCObj::MetaDC) {
    metaRegion(hdc, r->rgn, brush, PATCOPY);
    return TRUE;
  }
  if (VectorDC(dc)) {
    VectorFill(dc, regionToDevice(dc, r->rgn), brush, false);
    return TRUE;
  }
  paintBrush(dc, surfaceOf(dc), regionMask(dc, regionToDevice(dc, r->rgn)), brush, false);
  surfaceChanged(dc);
  return TRUE;
}

BOOL PaintRgn(HDC hdc, HRGN rgn) {
  DCObj* dc = dcOf(hdc);
  auto* r = lookup<RegionObj>(rgn, Kind::Region);
  if (!dc || !r) return FALSE;
  if (dc->type == DCObj::MetaDC) {
    metaRegion(hdc, r->rgn, 0, PATCOPY);
    return TRUE;
  }
  if (VectorDC(dc)) {
    VectorFill(dc, regionToDevice(dc, r->rgn), dc->st.brush, true);
    return TRUE;
  }
  // Unlike FillRgn it uses the DC's own brush and its drawing mode.
  paintBrush(dc, surfaceOf(dc), regionMask(dc, regionToDevice(dc, r->rgn)), dc->st.brush, true);
  surfaceChanged(dc);
  return TRUE;
}

BOOL InvertRgn(HDC hdc, HRGN rgn) {
  DCObj* dc = dcOf(hdc);
  auto* r = lookup<RegionObj>(rgn, Kind::Region);
  if (!dc || !r) return FALSE;
  if (dc->type == DCObj::MetaDC) {
    metaRegion(hdc, r->rgn, 0, DSTINVERT);
    return TRUE;
  }
  if (VectorDC(dc)) return TRUE;  // inverting shows nothing on paper
  Surface s = surfaceOf(dc);
  forEachPixel(dc, s, regionMask(dc, regionToDevice(dc, r->rgn)),
               [](QRgb& px, int, int) { px = 0xFF000000u | (~px & 0xFFFFFF); });
  surfaceChanged(dc);
  return TRUE;
}

BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int w, int h) {
  DCObj* dc = dcOf(hdc);
  auto* r = lookup<RegionObj>(rgn, Kind::Region);
  if (!dc || !r || w < 1 || h < 1) return FALSE;
  // The frame is the region minus the region shrunk by (w, h).
  QRegion inner = r->rgn;
  // Each step keeps the pixels whose left and right neighbours are also in the region, so it takes
  // one column off every side edge, those of holes included. Columns 0 to 9 with w = 2 shrink to 1
  // to 8, then 2 to 7, which leaves 0, 1, 8 and 9 as the frame. This happens before the mapping,
  // so w and h are logical units.
  for (int i = 0; i < w; ++i) inner &= inner.translated(1, 0) & inner.translated(-1, 0);
  for (int i = 0; i < h; ++i) inner &= inner.translated(0, 1) & inner.translated(0, -1);
  QRegion frame = r->rgn - inner;
  if (dc->type == DCObj::MetaDC) {
    metaRegion(hdc, frame, brush, PATCOPY);
    return TRUE;
  }
  if (VectorDC(dc)) {
    VectorFill(dc, regionToDevice(dc, frame), brush, false);
    return TRUE;
  }
  paintBrush(dc, surfaceOf(dc), regionMask(dc, regionToDevice(dc, frame)), brush, false);
  surfaceChanged(dc);
  return TRUE;
}

// Region shapes share the rasterisers, so a region and the shape drawn with the null pen agree.
namespace detail {
// Collects each row's runs of set pixels as rectangles one pixel high. The masks passed in must be
// built outside any Visible scope, or the region would be cut to that drawing's limit.
QRegion maskRegion(const Mask& m) {
  QRegion out;
  for (int y = m.box.top(); y <= m.box.bottom(); ++y) {
    int x = m.box.left();
    while (x <= m.box.right()) {
      while (x <= m.box.right() && !m.has(x, y)) ++x;
      int x0 = x;
      while (x <= m.box.right() && m.has(x, y)) ++x;
      if (x > x0) out |= QRect(x0, y, x - x0, 1);
    }
  }
  return out;
}
// Region shapes larger than the rasterisers take come from Qt's own region shapes.
constexpr int kRegionRaster = 4096;
// Up to this size a mask takes at most about 16 MB, at one byte per pixel; larger shapes avoid the
// mask and the walk over its pixels.
bool small(int l, int t, int r, int b) { return r - l <= kRegionRaster && b - t <= kRegionRaster; }
QRegion ellipseRegion(int l, int t, int r, int b) {
  if (small(l, t, r, b)) return maskRegion(roundMask(l, t, r, b, 0, 0, true));
  return QRegion(QRect(l, t, r - l, b - t), QRegion::Ellipse);
}
QRegion roundRectRegion(int l, int t, int r, int b, int cw, int ch) {
  if (small(l, t, r, b)) return maskRegion(roundMask(l, t, r, b, cw, ch, false));
  cw = std::clamp(cw, 0, r - l);
  ch = std::clamp(ch, 0, b - t);
  QRegion out(QRect(l, t, r - l, b - t));
  for (QPoint c : {QPoint(l, t), QPoint(r - cw, t), QPoint(l, b - ch), QPoint(r - cw, b - ch)}) {
    QRect corner(c, QSize(cw, ch));
    // The quarter of the box that belongs to this corner, rounded up for odd sizes: cw = 5 gives 3
    // columns, starting at r - 3 on the right side.
    QRect quarter(QPoint(c.x() == l ? l : r - (cw + 1) / 2, c.y() == t ? t : b - (ch + 1) / 2), QSize((cw + 1) / 2, (ch + 1) / 2));
    // Cuts the square quarter out of the rectangle and puts back the part of it that lies inside
    // the corner's ellipse.
    out = (out - QRegion(quarter)) | (QRegion(corner, QRegion::Ellipse) & QRegion(quarter));
  }
  return out;
}
QRegion polygonRegion(const std::vector<QPoint>& pts, bool winding) {
  QRect box = boundOf(pts, 0);
  // An empty point list has a null box and ends up here too, giving an empty region.
  if (small(box.left(), box.top(), box.right(), box.bottom())) return maskRegion(polygonMask(pts, winding));
  return QRegion(QPolygon(QList<QPoint>(pts.begin(), pts.end())), winding ? Qt::WindingFill : Qt::OddEvenFill);
}
}  // namespace detail

}  // namespace plat
