// Drawing and picking of bodies, points and their vectors in the world window: outlines and
// fills through the toolbox port, the marks and icons, selection handles and marquee tests.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "toolbox/pictures.h"
#include "toolbox/port.h"
#include "toolbox/shapes.h"
#include "toolbox/text.h"
#include "world/constraint.h"
#include "world/gadget.h"
#include "world/body_points.h"
#include "world/polygon.h"
#include "world/shape_masses.h"
#include "world/world.h"
#include "world/zeromass.h"

namespace {

// Icons of the resource library by name, loaded once.
plat::HICON IconNamed(const char* name) {
  // The map lasts for the whole run and is keyed by the text of the name, not by the pointer.
  // Whatever the loader returns is stored, so each name is loaded at most once, even when the load
  // gives null.
  static std::map<std::string, plat::HICON> icons;
  auto it = icons.find(name);
  if (it != icons.end()) return it->second;
  plat::HICON icon = skLoadToolIcon(name);
  icons.emplace(name, icon);
  return icon;
}

void PlotIcon(const char* name, SKPoint at) { PlotNamedIcon(name, at); }

// Coordinate sums are done in int; this narrows them back to 16 bits and does not clamp, so a sum
// out of range wraps.
int16_t S16(int32_t v) { return static_cast<int16_t>(v); }

// Used to widen the drawing rectangle before an icon is tested against it, so that an icon centred
// just outside still draws the part that reaches in.
SKRect Grown(const SKRect& r, int16_t d) { return SKRect{S16(r.left - d), S16(r.top - d), S16(r.right + d), S16(r.bottom + d)}; }

// The right and bottom edges are exclusive, so from -2 to 3 covers five pixels centred on p.
// Inverting the same square again restores the pixels, which is how handles are taken off.
void InvertSquare(SKPoint p, int16_t from, int16_t to) {
  SKRect r{S16(SKPointH(p) + from), S16(SKPointV(p) + from), S16(SKPointH(p) + to), S16(SKPointV(p) + to)};
  skInvertRect(&r);
}

// A port polygon through the points, closed.
Handle PolyOf(const std::vector<SKPoint>& points) {
  // The caller owns the returned polygon and must release it with skKillPoly. With no points the
  // polygon is empty.
  Handle poly = skOpenPoly();
  if (!points.empty()) {
    skMoveTo(SKPointH(points[0]), SKPointV(points[0]));
    for (size_t i = 1; i < points.size(); ++i) skLineTo(SKPointH(points[i]), SKPointV(points[i]));
    skLineTo(SKPointH(points[0]), SKPointV(points[0]));
  }
  skClosePoly();
  return poly;
}

// The fill goes first and without the inset, so the frame lies over it. The polygon is shifted
// only for framing and then shifted back, which leaves the caller's handle as it was.
void FillAndFrame(Handle poly, const TMass& body, uint8_t mode, bool framed, int16_t inset, bool fill) {
  if (fill && !(mode & kDrawOutline) && body.fFilled) skFillPolyPattern(poly, static_cast<int16_t>(body.fPattern + 10));
  if (framed) {
    if (inset) skOffsetPoly(poly, inset, inset);
    skFramePoly(poly);
    if (inset) skOffsetPoly(poly, S16(-inset), S16(-inset));
  }
}

// The pen is left solid afterwards, whatever its style was before.
void DashedLine(SKPoint from, SKPoint to) {
  skPenStyle(plat::PS_DASH);
  skMoveTo(SKPointH(from), SKPointV(from));
  skLineTo(SKPointH(to), SKPointV(to));
  skPenStyle(plat::PS_SOLID);
}

}  // namespace

void PlotNamedIcon(const char* name, SKPoint at) { skPlotIcon(IconNamed(name), SKPointH(at), SKPointV(at)); }

// ---- TVectorThing ----

void TVectorThing::DrawSceneLayer(const SKRect& rect, uint8_t mode) {
  TThing::DrawSceneLayer(rect, mode);
  TWorld* w = WorldOf(this);
  TPortVectorCanvas canvas;
  // Drawing vectors changes both colour and pen, so both are saved here and put back at the end
  // for the next object in the layer.
  SKColor fore;
  skGetForeColor(&fore);
  SKPenState pen;
  skGetPenState(&pen);
  if (fVectorHandler) skPenSize(fVectorHandler->fVectorPenWidth, fVectorHandler->fVectorPenWidth);
  DrawVectors(&canvas, mode, w && w->GetCurrentFrame() >= 0);
  skSetPenState(&pen);
  skRGBForeColor(&fore);
}

// Changes the pen mode and does not restore it; DrawHandles saves and restores the pen state
// around this call.
void TVectorMass::DrawZeroVectorMark(TVectorCanvas* canvas) {
  skPenMode(10);
  if (fVectorHandler) fVectorHandler->DrawZeroMark(canvas, GetQDPos());
}

void TVectorMass::DrawHandles(const SKRect& rect, int16_t from, int16_t to) {
  TVectorThing::DrawHandles(rect, from, to);
  // Goes on only when the selection state changes and vector 0 is requested but not shown; a shown
  // vector is already drawn with the scene.
  if (from == to || !fRequested[0] || fShown[0]) return;
  SKPenState pen;
  skGetPenState(&pen);
  TPortVectorCanvas canvas;
  TVector* v = fVectors[0];
  ExtVector scaled{0, 0};
  // The null test must come first. A velocity that is missing or exactly zero has no arrow to
  // draw, so the zero mark stands in for it.
  if (!v || !v->GetScaledVelocity(0, &scaled) || (scaled.x == 0 && scaled.y == 0)) {
    DrawZeroVectorMark(&canvas);
  } else {
    skRGBForeColor(&v->fVectorColor);
    skPenMode(10);
    DrawVectorXor(&canvas, 0);
  }
  skSetPenState(&pen);
  const SKColor black{0, 0, 0};
  skRGBForeColor(&black);
}

// ---- TMass ----

Extended TMass::GetSnapStep() {
  TWorld* w = WorldOf(this);
  return w ? w->GetSnapStep() : 0;
}

// The order of the cases matters: outline mode wins over a picture, and a picture replaces the
// shape unless the own shape is asked for. A pen width of 0 gives a fill without a frame; a width
// of 3 frames with a 3 by 3 pen, which is then set back to 1.
void TMass::Draw(const SKRect& rect, uint8_t mode) {
  if (mode & kDrawOutline) {
    DrawShape(rect, mode, true, 0);
  } else if (!(mode & kDrawOwnShape) && fPictureGadget) {
    DrawPicture(rect);
  } else if (fPenWidth < 1) {
    DrawShape(rect, mode, false, 0);
  } else {
    skPenSize(fPenWidth, fPenWidth);
    DrawShape(rect, mode, true, FrameInset());
    skPenSize(1, 1);
  }
  // The mark goes on last, over the shape or picture, and only in a plain draw.
  if (!(mode & (kDrawOutline | kDrawOwnShape)))
    if (const char* icon = MarkIcon()) PlotIcon(icon, GetQDPos());
}

void TMass::SetPicture(TLink* gadget, int16_t attach) {
  auto* picture = dynamic_cast<TPictGadget*>(gadget);
  if (!picture) return;
  // fPictureGadget is changed before each AttachToBody call, so if the gadget calls back into
  // SetPicture with the same request, it finds nothing left to do and returns. A former picture is
  // released before the new one takes its place.
  if (attach && gadget != fPictureGadget) {
    if (auto* former = dynamic_cast<TPictGadget*>(fPictureGadget)) {
      fPictureGadget = nullptr;
      former->AttachToBody(this, 0);
    }
    fPictureGadget = gadget;
    picture->AttachToBody(this, 1);
  } else if (!attach && gadget == fPictureGadget) {
    fPictureGadget = nullptr;
    picture->AttachToBody(this, 0);
  } else {
    return;
  }
  ViewChanged();
  RequestRedraw();
  BroadcastToLinks(0);
}

void TMass::DrawPicture(const SKRect&) {
  auto* picture = dynamic_cast<TPictGadget*>(fPictureGadget);
  SKPicture* image = picture ? picture->GetPicture() : nullptr;
  if (!image) return;
  SKPoint corners[4];
  GetScreenCorners(corners);
  // The picture fills the upright box around the four corners, so it is stretched to that box and
  // does not turn with the body. Corners (10,40), (30,20), (10,20) and (30,40) give left 10, top
  // 20, right 30, bottom 40.
  SKRect box{SKPointH(corners[0]), SKPointV(corners[0]), SKPointH(corners[0]), SKPointV(corners[0])};
  for (SKPoint c : corners) {
    box.left = std::min<int16_t>(box.left, SKPointH(c));
    box.top = std::min<int16_t>(box.top, SKPointV(c));
    box.right = std::max<int16_t>(box.right, SKPointH(c));
    box.bottom = std::max<int16_t>(box.bottom, SKPointV(c));
  }
  skDrawPicture(image, &box);
}

void TMass::DrawPointLink(TPoint* point, int16_t outside) {
  // The general link runs to the body's own screen position; shapes that can find a nearer place
  // on themselves override this.
  if (outside) DashedLine(point->GetQDPos(), GetQDPos());
}

void TMass::DrawHandles(const SKRect& rect, int16_t from, int16_t to) {
  TVectorMass::DrawHandles(rect, from, to);
  if (from == to || !IsResizable()) return;
  SKPoint corners[4];
  GetScreenCorners(corners);
  for (SKPoint c : corners) InvertSquare(c, -2, 3);
}

// Both the body's position and its whole shape must lie in the rectangle.
bool TMass::InRect(const SKRect& rect) { return skPtInRect(GetQDPos(), &rect) && ShapeInRect(rect); }

// Points are tried from the last to the first, so where two overlap the later one is picked. The
// body itself is tested only when no point or shown constraint takes the press.
bool TMass::HitTestDeep(SKPoint point, TDrawLink** out) {
  for (auto it = fPoints.rbegin(); it != fPoints.rend(); ++it)
    if ((*it)->HitTest(point)) {
      *out = *it;
      return true;
    }
  // The constraints at the body's points come before the body: they lie over it.
  for (auto it = fPoints.rbegin(); it != fPoints.rend(); ++it)
    for (TLink* a : (*it)->fAttached)
      if (auto* c = dynamic_cast<TConstraint*>(a); c && c->IsShown() && c->HitTestDeep(point, out)) return true;
  return TVectorMass::HitTestDeep(point, out);
}

// ---- shapes ----

void TRectangle::DrawShape(const SKRect&, uint8_t mode, bool framed, int16_t inset) {
  SKPoint c[4];
  GetScreenCorners(c);
  // Corners 0 and 1 are opposite each other, as are 2 and 3, so the outline must visit them as 0,
  // 2, 1, 3; index order would draw crossing lines.
  Handle poly = PolyOf({c[0], c[2], c[1], c[3]});
  FillAndFrame(poly, *this, mode, framed, inset, true);
  skKillPoly(poly);
}

void TRectangle::DrawPointLink(TPoint* point, int16_t outside) {
  if (!outside) return;
  ExtTriple p;
  point->GetLocalPose(&p);
  // Clamping in body coordinates finds the nearest place on the rectangle at any angle. In a box
  // from -2 to 2 across and -1 to 1 up, a point at (5, 0.5) links to (2, 0.5).
  ExtVector q{std::clamp(p.x, fBox.left, fBox.right), std::clamp(p.y, fBox.bottom, fBox.top)};
  SKPoint to;
  LocalToQD(q, &to);
  DashedLine(point->GetQDPos(), to);
}

bool TRectangle::ShapeInRect(const SKRect& rect) {
  if (skEmptyRect(&rect)) return true;
  SKPoint c[4];
  GetScreenCorners(c);
  for (SKPoint p : c)
    if (!(SKPointH(p) >= rect.left && SKPointH(p) <= rect.right && SKPointV(p) >= rect.top && SKPointV(p) <= rect.bottom))
      return false;
  return true;
}

void TOval::DrawShape(const SKRect&, uint8_t mode, bool framed, int16_t inset) {
  SKPoint c = GetQDPos();
  int16_t r = ExtToCoordClamped(std::sqrt(fRadiusSquared) * fBodyToScreen.scale);
  int16_t a = S16(r + inset);
  // The pen width is added at the right and bottom because those edges are exclusive. With centre
  // 100, radius 20, inset 0 and pen width 1, the box runs from 80 to 121 and the circle stays
  // centred.
  SKRect box{S16(SKPointH(c) - a), S16(SKPointV(c) - a), S16(SKPointH(c) + a + fPenWidth), S16(SKPointV(c) + a + fPenWidth)};
  if (!(mode & kDrawOutline) && fFilled) skFillOvalPattern(&box, static_cast<int16_t>(fPattern + 10));
  if (!framed) return;
  skFrameOval(&box);
  if (fShowZeroLine) {
    SKPoint end;
    // The line ends at angle zero in body coordinates, so it shows how far the body has turned.
    LocalToQD(ExtVector{std::sqrt(fRadiusSquared), 0}, &end);
    skMoveTo(S16(SKPointH(c) + inset), S16(SKPointV(c) + inset));
    skLineTo(S16(SKPointH(end) + inset), S16(SKPointV(end) + inset));
  }
}

void TOval::DrawPointLink(TPoint* point, int16_t outside) {
  if (!outside) return;
  ExtTriple p;
  point->GetLocalPose(&p);
  Extended d2 = p.x * p.x + p.y * p.y;
  ExtVector q{p.x, p.y};
  // Scaling by radius over distance moves the point along its ray onto the circle. With a squared
  // radius of 4, (3, 4) gives k = 0.4 and lands on (1.2, 1.6). A point at the centre has no
  // direction and is kept, which avoids dividing by zero.
  if (d2 > 0) {
    Extended k = std::sqrt(fRadiusSquared / d2);
    q = {p.x * k, p.y * k};
  }
  SKPoint to;
  LocalToQD(q, &to);
  DashedLine(point->GetQDPos(), to);
}

bool TOval::ShapeInRect(const SKRect& rect) {
  Extended tx = fBodyToScreen.tx, ty = fBodyToScreen.ty, big = std::sqrt(fRadiusSquared) * fBodyToScreen.scale;
  // World y runs up and screen y runs down, hence the sign changes: ty = -100 with a radius of 20
  // spans 80 to 120 on the screen.
  return tx - big >= rect.left && -(ty + big) >= rect.top && tx + big <= rect.right && big - ty <= rect.bottom;
}

// ---- polygons ----

void TPolygon::DrawShape(const SKRect&, uint8_t mode, bool framed, int16_t inset) {
  std::vector<SKPoint> points;
  // The vertex table counts from 1.
  for (int16_t i = 1; i <= CountVertices(); ++i) {
    SKPoint p;
    LocalToQD(fVertexTable->GetPoint(i), &p);
    points.push_back(p);
  }
  if (points.empty()) return;
  if (mode & kDrawOwnShape) {
    // An open polyline, without fill.
    if (!framed) return;
    // There is no polygon handle to offset here, so the inset is added to each vertex.
    skMoveTo(S16(SKPointH(points[0]) + inset), S16(SKPointV(points[0]) + inset));
    for (size_t i = 1; i < points.size(); ++i) skLineTo(S16(SKPointH(points[i]) + inset), S16(SKPointV(points[i]) + inset));
    return;
  }
  Handle poly = PolyOf(points);
  FillAndFrame(poly, *this, mode, framed, inset, true);
  skKillPoly(poly);
}

// ---- the ground ----

void TZeroMass::DrawPointLink(TPoint* point, int16_t) { PlotIcon("BasePointIcon", point->GetQDPos()); }

// ---- points ----

void TPoint::PrepareScreen(const TransformRecord& view) {
  if (fMass) fMass->PrepareScreen(view);
}

void TPoint::GetBodyToScreen(TransformRecord* out) {
  if (fMass)
    fMass->GetBodyToScreen(out);
  else
    *out = kIdentityTransform;
}

void TPoint::Draw(const SKRect& rect, uint8_t mode) {
  // The constraints at the point may hide its mark, and each is drawn after its representative point.
  std::vector<TConstraint*> constraints;
  // Collected once so that the passes before and after the mark visit the same constraints in the
  // same order.
  for (TLink* a : fAttached)
    if (auto* c = dynamic_cast<TConstraint*>(a)) constraints.push_back(c);
  bool showMark = true;
  for (TConstraint* c : constraints) c->PrePointDraw(this, mode, rect, &showMark);
  // The ground's mark stands for the point's, and goes with it.
  if (fMass && (showMark || fMass->fID != 0)) fMass->DrawPointLink(this, fOutside);
  // Body 0 is the ground, whose DrawPointLink has already plotted an icon here. A point without a
  // body still gets its own.
  if (showMark && !(fMass && fMass->fID == 0)) {
    SKPoint p = GetQDPos();
    SKRect near = Grown(rect, 4);
    if (skPtInRect(p, &near)) PlotIcon("PointIcon", p);
  }
  for (TConstraint* c : constraints) c->PostPointDraw(this, mode, rect);
}

bool TPoint::InRect(const SKRect& rect) {
  if (!skPtInRect(GetQDPos(), &rect)) return false;
  // A bare point is judged by its position alone. Otherwise at least one attached drawable object
  // must also be in the rectangle, so a marquee around just the end of a long constraint does not
  // take the point.
  if (fAttached.empty()) return true;
  for (TLink* a : fAttached)
    if (auto* d = dynamic_cast<TDrawLink*>(a); d && d->InRect(rect)) return true;
  return false;
}

void TPoint::DrawHandles(const SKRect&, int16_t from, int16_t to) {
  if (from != to) InvertSquare(GetQDPos(), -1, 2);
}

void TAnchor::Draw(const SKRect& rect, uint8_t mode) {
  // In outline mode only a selected anchor is drawn.
  if ((mode & kDrawOutline) && !IsSelected()) return;
  SKPoint p = GetQDPos();
  SKRect near = Grown(rect, 4);
  if (skPtInRect(p, &near)) PlotIcon("AnchorIcon", p);
}

void TCOMPoint::Draw(const SKRect& rect, uint8_t) {
  if (!fShow) return;
  SKPoint p = GetQDPos();
  // The margin is 8 here, against 4 for the other point icons.
  SKRect near = Grown(rect, 8);
  if (skPtInRect(p, &near)) PlotIcon(Icon(), p);
}

void TCOMPoint::DrawHandles(const SKRect&, int16_t from, int16_t to) {
  if (from != to) InvertSquare(GetQDPos(), -3, 4);
}
