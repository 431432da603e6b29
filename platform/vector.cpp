// Vector output of a printer's page: the drawing calls on a printer DC become painter paths,
// lines and text in device coordinates instead of pixels, so the page keeps its shapes and its
// text at any resolution. Lines are never thinner than a quarter of a point.
#include "platform/gdi_internal.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace plat::detail {

namespace {

// The thinnest line printed, in points.
constexpr double kThinnestLinePoints = 0.25;

// The colour the ROP2 mode leaves on white paper; false when it leaves nothing to see (the
// modes that combine with what lies below are approximated by what they make of white).
bool inkOf(const DCObj* dc, uint32_t rgb, bool useRop2, QColor& out) {
  const int mode = useRop2 ? dc->st.rop2 : R2_COPYPEN;
  if (mode == R2_NOP) return false;
  const uint32_t onWhite = rop2(mode, rgb, 0xFFFFFF);
  const bool plain = mode == R2_COPYPEN || mode == R2_NOTCOPYPEN || mode == R2_BLACK || mode == R2_WHITE;
  if (!plain && onWhite == 0xFFFFFF) return false;
  out = QColor(QRgb(0xFF000000u | onWhite));
  return true;
}

// One logical unit in device pixels along x and y (at least one pixel).
double unitX(const DCObj* dc) { return std::max(1, scaleX(dc->st, 1000)) / 1000.0; }
double unitY(const DCObj* dc) { return std::max(1, scaleY(dc->st, 1000)) / 1000.0; }

// The selected pen as a painter pen; false for the null pen or a pen that leaves nothing.
bool penOf(const DCObj* dc, QPen& out) {
  const auto* p = lookup<PenObj>(dc->st.pen, Kind::Pen);
  const int style = p ? p->style : PS_SOLID;
  if (style == PS_NULL) return false;
  QColor color;
  if (!inkOf(dc, toRgb(p ? p->color : 0), true, color)) return false;
  const double thinnest = dc->vector->dpi * kThinnestLinePoints / 72.0;
  const double width = std::max(std::max(1, p ? p->width : 1) * unitX(dc), thinnest);
  out = QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  // The dashes of the screen's one-pixel pens, in logical pixels on and off.
  QVector<qreal> dashes;
  switch (style) {
    case PS_DASH: dashes = {18, 6}; break;
    case PS_DOT: dashes = {3, 3}; break;
    case PS_DASHDOT: dashes = {9, 6, 3, 6}; break;
    case PS_DASHDOTDOT: dashes = {9, 3, 3, 3, 3, 3}; break;
    default: break;
  }
  if (!dashes.isEmpty() && (!p || p->width <= 1)) {
    for (qreal& d : dashes) d = d * unitX(dc) / width;  // the painter counts in pen widths
    out.setCapStyle(Qt::FlatCap);
    out.setDashPattern(dashes);
  }
  return true;
}

// The brush as a painter brush; false for the null brush or one that leaves nothing. Patterns
// are scaled as the mapping scales a logical pixel, aligned to the brush origin.
bool brushOf(const DCObj* dc, HBRUSH brush, bool useRop2, QBrush& out) {
  const auto* b = lookup<BrushObj>(brush, Kind::Brush);
  if (!b || b->style == BS_NULL) return false;
  if (b->style != BS_PATTERN) {
    QColor color;
    if (!inkOf(dc, toRgb(b->color), useRop2, color)) return false;
    out = QBrush(color);
    return true;
  }
  QImage tile(8, 8, QImage::Format_RGB32);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      uint32_t c = 0;
      brushColor(const_cast<DCObj*>(dc), brush, x + dc->st.brushOrg.x, y + dc->st.brushOrg.y, c);
      tile.setPixel(x, y, 0xFF000000u | c);
    }
  out = QBrush(tile);
  QTransform t;
  t.translate(dc->st.brushOrg.x, dc->st.brushOrg.y);
  t.scale(unitX(dc), unitY(dc));
  out.setTransform(t);
  return true;
}

// Runs `draw` on every painter of the page, clipped to what the DC may touch.
template <class F>
void onPainters(DCObj* dc, F&& draw) {
  const QRegion clip = effectiveClip(dc, surfaceOf(dc));
  if (clip.isEmpty()) return;
  for (QPainter* p : dc->vector->painters) {
    p->save();
    p->setClipRegion(clip);
    draw(*p);
    p->restore();
  }
}

// A stroke's points lie on the middle of the logical pixels they name, as the screen draws them.
QPointF strokePoint(const DCObj* dc, const QPoint& device) {
  return QPointF(device) + QPointF(unitX(dc) / 2, unitY(dc) / 2);
}

}  // namespace

bool VectorPage(const DCObj* dc) { return dc && dc->vector && !dc->vector->painters.empty(); }
bool VectorDC(const DCObj* dc) { return dc && dc->vector; }

void VectorLines(DCObj* dc, const std::vector<QPoint>& pts, bool closed) {
  QPen pen;
  if (pts.size() < 2 || !penOf(dc, pen)) return;
  QPolygonF line;
  for (const QPoint& p : pts) line << strokePoint(dc, p);
  onPainters(dc, [&](QPainter& p) {
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (closed) p.drawPolygon(line);
    else p.drawPolyline(line);
  });
}

void VectorPolygon(DCObj* dc, const std::vector<QPoint>& pts) {
  QBrush brush;
  if (pts.size() >= 3 && brushOf(dc, dc->st.brush, true, brush)) {
    QPolygonF area;
    for (const QPoint& p : pts) area << QPointF(p);
    onPainters(dc, [&](QPainter& p) {
      p.setPen(Qt::NoPen);
      p.setBrush(brush);
      p.drawPolygon(area, Qt::OddEvenFill);
    });
  }
  VectorLines(dc, pts, true);
}

void VectorBox(DCObj* dc, const QRect& box, VectorShape shape, int cornerWidth, int cornerHeight) {
  // `box` runs from its left top to its right bottom, the right and bottom edges left out.
  const double l = box.left(), t = box.top(), r = box.right(), b = box.bottom();
  if (r <= l || b <= t) return;
  QPen pen;
  const bool framed = penOf(dc, pen);
  const double ux = unitX(dc), uy = unitY(dc);
  auto path = [&](const QRectF& rect) {
    QPainterPath out;
    if (shape == VectorShape::Ellipse) out.addEllipse(rect);
    else if (shape == VectorShape::RoundRect)
      out.addRoundedRect(rect, std::clamp(double(cornerWidth), 0.0, r - l) / 2, std::clamp(double(cornerHeight), 0.0, b - t) / 2);
    else out.addRect(rect);
    return out;
  };
  // Without a pen the shape is a logical pixel smaller in width and height.
  const QRectF fill = framed ? QRectF(l, t, r - l, b - t) : QRectF(l, t, std::max(0.0, r - l - ux), std::max(0.0, b - t - uy));
  QBrush brush;
  if (brushOf(dc, dc->st.brush, true, brush)) {
    const QPainterPath area = path(fill);
    onPainters(dc, [&](QPainter& p) { p.fillPath(area, brush); });
  }
  if (!framed) return;
  const QPainterPath outline = path(QRectF(l + ux / 2, t + uy / 2, std::max(0.0, r - l - ux), std::max(0.0, b - t - uy)));
  onPainters(dc, [&](QPainter& p) { p.strokePath(outline, pen); });
}

void VectorFill(DCObj* dc, const QRegion& area, HBRUSH brush, bool useRop2) {
  QBrush b;
  if (area.isEmpty() || !brushOf(dc, brush, useRop2, b)) return;
  QPainterPath path;
  path.addRegion(area);
  onPainters(dc, [&](QPainter& p) { p.fillPath(path, b); });
}

void VectorPatBlt(DCObj* dc, const QRect& area, DWORD rop) {
  if (area.isEmpty()) return;
  if (rop == PATCOPY) {
    VectorFill(dc, QRegion(area), dc->st.brush, false);
    return;
  }
  // Other block operations: what they leave on white paper with the brush's colour.
  uint32_t pattern = 0;
  brushColor(dc, dc->st.brush, area.left(), area.top(), pattern);
  const uint32_t onWhite = rop3(rop, pattern, 0, 0xFFFFFF);
  if (onWhite == 0xFFFFFF && rop != WHITENESS) return;
  const QColor color(QRgb(0xFF000000u | onWhite));
  onPainters(dc, [&](QPainter& p) { p.fillRect(area, color); });
}

void VectorImage(DCObj* dc, const QRect& target, QImage image, DWORD rop, bool mirrorX, bool mirrorY) {
  if (target.isEmpty() || image.isNull()) return;
  image = image.mirrored(mirrorX, mirrorY).convertToFormat(QImage::Format_ARGB32);
  if (rop != SRCCOPY) {
    // What the operation makes of white paper; white that it leaves is left out, so that what
    // lies below shows through as it would.
    uint32_t pattern = 0;
    brushColor(dc, dc->st.brush, target.left(), target.top(), pattern);
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        const uint32_t c = rop3(rop, pattern, line[x] & 0xFFFFFF, 0xFFFFFF);
        line[x] = c == 0xFFFFFF && rop != NOTSRCCOPY ? 0u : 0xFF000000u | c;
      }
    }
  }
  onPainters(dc, [&](QPainter& p) { p.drawImage(QRectF(target), image); });
}

void VectorText(DCObj* dc, const QRect& cell, int ascent, const QString& text, const QFont& font) {
  if (text.isEmpty()) return;
  QColor back, ink;
  const bool opaque = dc->st.bkMode == OPAQUE && inkOf(dc, toRgb(dc->st.bkColor), false, back);
  if (!inkOf(dc, toRgb(dc->st.textColor), false, ink) && !opaque) return;
  onPainters(dc, [&](QPainter& p) {
    if (opaque) p.fillRect(cell, back);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QPointF(cell.left(), cell.top() + ascent), text);
  });
}

}  // namespace plat::detail
