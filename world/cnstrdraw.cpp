// Constraints on the screen: the segment geometry between their points, the figures of each
// kind (rods, ropes with their slack, struts, actuators, forces, coils and dashpots), the icons
// of the rotational kinds, the dashed pen of inactive constraints, hit tests, the handles of a
// force and which point marks a constraint hides.
#include <algorithm>
#include <cmath>

#include "toolbox/port.h"
#include "toolbox/shapes.h"
#include "world/constraint_kinds.h"
#include "world/springs.h"

namespace {

// Draws and hit-tests constraints. The screen positions of a linear constraint's points are joined
// by segments, each with a matrix from segment coordinates (u runs from 0 at the start to 1 at the
// end, v goes across) to screen offsets, so a figure is written once for all lengths and
// directions. ComputeGeometry builds the segments and AssumeVSValid adds the inverses that hit
// tests need. DrawConstraintPart and HitSegmentShape describe the same figure, so a change to one
// usually needs the other changed too. A force builds its single segment from its values, and
// rotational kinds are drawn as an icon.
int16_t Clamp16(Extended v, Extended limit = 32767) {
  if (!(v == v)) return 0;
  v = std::nearbyint(v);
  return static_cast<int16_t>(std::clamp(v, -limit, limit));
}

// The difference is taken in reals and then clamped, so it cannot wrap: -30000 minus 10000 gives
// -32767. The limit is the same on both sides, so the result can also be negated within 16 bits.
int16_t SatSub(int16_t a, int16_t b) { return Clamp16(static_cast<Extended>(a) - b); }

TPoint* AsPoint(TLink* link) { return dynamic_cast<TPoint*>(link); }

bool Near3(SKPoint a, SKPoint b) {
  return std::abs(SKPointH(a) - SKPointH(b)) <= 3 && std::abs(SKPointV(a) - SKPointV(b)) <= 3;
}

// Inverting the same square a second time restores the pixels, so a handle is erased by the call
// that drew it, provided the position has not changed in between.
void InvertHandle(SKPoint p) {
  SKRect r{static_cast<int16_t>(SKPointH(p) - 3), static_cast<int16_t>(SKPointV(p) - 3),
           static_cast<int16_t>(SKPointH(p) + 3), static_cast<int16_t>(SKPointV(p) + 3)};
  skInvertRect(&r);
}

bool InHandle(SKPoint at, SKPoint mouse) {
  return std::abs(SKPointH(mouse) - SKPointH(at)) <= 3 && std::abs(SKPointV(mouse) - SKPointV(at)) <= 3;
}

}  // namespace

// ---- TConstraint ----

bool TConstraint::HitTest(SKPoint point) {
  // Without a shape of its own the constraint is hit where its current point is hit, and without a
  // current point it cannot be hit.
  auto* p = dynamic_cast<TDrawLink*>(fCurrentPoint);
  return p && p->HitTest(point);
}

bool TConstraint::InRect(const SKRect& rect) {
  // An empty constraint is in no rectangle; without this test the loop would fall through to true.
  // Otherwise every point has to be inside, and an entry that is not a TDrawLink also gives false.
  if (!fPoints || fPoints->fCount == 0) return false;
  for (int32_t i = 1; i <= fPoints->fCount; ++i) {
    auto* d = dynamic_cast<TDrawLink*>(static_cast<TLink*>(ListAt(i, fPoints)));
    if (!d) return false;
    if (!InRectWithEdges(d->GetQDPos(), rect)) return false;
  }
  return true;
}

void TConstraint::SelectionChanged(int16_t on, int16_t redraw) {
  TThing::SelectionChanged(on, redraw);
  // Only a constraint that has just become or stays selected goes on. Its points are asked to
  // redraw because PostPointDraw paints the constraint along with one of them, and which one
  // depends on the selection.
  if (!IsSelected() || !GetOwner() || !fPoints) return;
  for (int32_t i = 1; i <= fPoints->fCount; ++i)
    if (auto* d = dynamic_cast<TDrawLink*>(static_cast<TLink*>(ListAt(i, fPoints)))) d->RequestRedraw();
}

// The base class has to agree first, and then every point must be linked to the object; a single
// point that is not keeps the constraint behind. Without a point list the base class's answer
// stands.
bool TConstraint::GoesWith(TLink* object) {
  if (!TThing::GoesWith(object)) return false;
  if (!fPoints) return true;
  for (int32_t i = 1; i <= fPoints->fCount; ++i)
    if (!static_cast<TLink*>(ListAt(i, fPoints))->IsLinkedTo(object)) return false;
  return true;
}

// The constraint borrows the frame of its current point. With no such point the identity is
// returned, which GetScreenToBody can still invert.
void TConstraint::GetBodyToScreen(TransformRecord* out) {
  if (auto* t = dynamic_cast<TThing*>(fCurrentPoint))
    t->GetBodyToScreen(out);
  else
    *out = kIdentityTransform;
}

void TConstraint::GetScreenToBody(TransformRecord* out) {
  TransformRecord t;
  GetBodyToScreen(&t);
  TransformInvert(t, out);
}

void TConstraint::PostPointDraw(TLink* point, uint8_t flags, const SKRect& rect) {
  // Drawn once per pass: after the current point, or while the constraint is selected after
  // its current point when that is selected too, else after its first selected point.
  TLink* drawnAfter = fCurrentPoint;
  // The search for another point is needed only when the constraint is selected but its current
  // point is not. If no point is selected either, the current point stays the one to draw after.
  if (IsSelected() && fPoints && !(fCurrentPoint && static_cast<TDrawLink*>(fCurrentPoint)->IsSelected()))
    for (int32_t i = 1; i <= fPoints->fCount; ++i) {
      auto* p = dynamic_cast<TDrawLink*>(static_cast<TLink*>(ListAt(i, fPoints)));
      if (p && p->IsSelected()) {
        drawnAfter = p;
        break;
      }
    }
  if (point == drawnAfter) DrawInFull(rect, flags);
}

// Pen and colour are saved around the drawing because a kind may change both, as SetInactivePen
// does with its colour and dashes; without the restore they would leak into whatever is drawn
// next.
void TConstraint::DrawInFull(const SKRect& rect, uint8_t flags) {
  if (!IsShown()) return;
  SKPenState pen;
  SKColor fore;
  skGetPenState(&pen);
  skGetForeColor(&fore);
  DrawSceneLayer(rect, flags);
  skSetPenState(&pen);
  skRGBForeColor(&fore);
}

void TConstraint::DrawDragFeedback(int16_t fromMode, int16_t toMode) {
  // Equal modes mean the feedback on the screen is already right, so nothing is drawn.
  if (fromMode == toMode) return;
  skPenSize(3, 3);
  DrawShape(kDrawFeedback);
  skPenSize(1, 1);
}

// ---- TUICnstr ----

void TUICnstr::SetInactivePen() {
  skRGBForeColor(&fColor);
  skPenStyle(plat::PS_DASH);
}

void TUICnstr::PrepareFill(uint8_t mode) {
  TConstraint::PrepareFill(mode);
  // Inactive means that fActiveWhen exists and its value is zero or less; without one the
  // constraint counts as active. Selected constraints and the two outline modes keep the pen the
  // base class prepared.
  if (!IsSelected() && !(mode & (kDrawOutline | kDrawOwnShape)) && fActiveWhen && fActiveWhen->fValue <= 0)
    SetInactivePen();
}

// The identity is returned unless the constraint's position is that of its current point, so body
// coordinates then equal world coordinates. GetWorldToBody makes the same test, which keeps the
// two inverse to each other.
void TUICnstr::GetBodyToWorld(TransformRecord* out) {
  if (auto* t = dynamic_cast<TThing*>(fCurrentPoint); t && PositionIsCurrentPoint())
    t->GetBodyToWorld(out);
  else
    *out = kIdentityTransform;
}

void TUICnstr::GetWorldToBody(TransformRecord* out) {
  if (auto* t = dynamic_cast<TThing*>(fCurrentPoint); t && PositionIsCurrentPoint())
    t->GetWorldToBody(out);
  else
    *out = kIdentityTransform;
}

// ---- TLRCnstr: geometry ----

void TLRCnstr::ViewChanged() {
  // Both flags fall before the base class reacts, so that geometry asked for during its call is
  // computed afresh.
  if (!fRotational) fGeometryValid = fScreenGeometryValid = 0;
  TJointCnstr::ViewChanged();
}

void TLRCnstr::LinkMoved(TLink* object) {
  // Comparing screen points in ComputeGeometry is not enough here: a move of less than a pixel
  // leaves them equal but can still change a rope's slack.
  if (!fRotational && fPoints && ListGetIndex(object, fPoints) > 0) fGeometryValid = fScreenGeometryValid = 0;
  TJointCnstr::LinkMoved(object);
}

// List indices start at 1; anything outside the list, or a missing list, gives null.
TLink* TLRCnstr::PointAt(int32_t index) {
  if (!fPoints || index < 1 || index > fPoints->fCount) return nullptr;
  return static_cast<TLink*>(ListAt(index, fPoints));
}

// Sets k so that v = 1 lies about fWidthBase pixels off the line. For dx 30 and dy 40 the length
// is 50 and k is fWidthBase / 50. Level and upright segments skip the root, and a zero length
// gives k = 0, which ComputeSegment turns into a degenerate record.
void TLRCnstr::ScaleY(Extended dx, Extended dy, Extended* k) {
  Extended length = dx == 0 ? std::fabs(dy) : dy == 0 ? std::fabs(dx) : std::floor(std::sqrt(dx * dx + dy * dy));
  *k = length > 0 ? fWidthBase / length : 0;
}

int16_t TLRCnstr::ComputeSegment(SKPoint start, SKPoint end, SegmentRecord* out) {
  *out = SegmentRecord{};
  if (start == end) {
    // Coincident ends: a degenerate record, whose zero matrix is never inverted.
    out->degenerate = 1;
    return 1;
  }
  out->dx = SatSub(SKPointH(end), SKPointH(start));
  out->dy = SatSub(SKPointV(end), SKPointV(start));
  ScaleY(out->dx, out->dy, &out->k);
  // A zero k would make the across vector zero and the matrix singular, so the record is marked
  // degenerate. DrawShape then draws a plain line, and AssumeVSValid leaves the record alone.
  if (out->k == 0) {
    out->degenerate = 1;
    return 1;
  }
  // The across vector (m30, m20) is the direction (dx, dy) turned by a right angle and scaled by
  // k.
  out->m20 = out->dx * out->k;
  out->m30 = -(out->dy * out->k);
  return 0;
}

void TLRCnstr::ComputeGeometry() {
  if (fRotational || !fPoints) return;
  std::vector<SKPoint> screen;
  for (int32_t i = 1; i <= fPoints->fCount; ++i)
    if (auto* d = dynamic_cast<TDrawLink*>(PointAt(i))) screen.push_back(d->GetQDPos());
  // The cache holds only while the flag is set and no point has moved on the screen. A change in
  // anything else the figure depends on, such as a rope's length, has to clear fGeometryValid.
  if (fGeometryValid && screen == fGeometryPoints) return;
  fGeometryPoints = screen;
  // This must come before the segments are computed: a rope sets fSlack here, and its ScaleY reads
  // it.
  PrepareGeometry();
  // The first segment has its own field, so n points need n - 2 more records: four points give
  // fFirstSegment and two entries here.
  fMoreSegments.assign(screen.size() > 2 ? screen.size() - 2 : 0, SegmentRecord{});
  if (screen.size() >= 2) {
    ComputeSegment(screen[0], screen[1], &fFirstSegment);
    for (size_t i = 2; i < screen.size(); ++i) ComputeSegment(screen[i - 1], screen[i], &fMoreSegments[i - 2]);
  }
  fGeometryValid = 1;
  // The new records have no inverses yet; AssumeVSValid fills them in when they are asked for.
  fScreenGeometryValid = 0;
}

void TLRCnstr::AssumeVSValid() {
  if (fRotational || fScreenGeometryValid) return;
  auto invert = [](SegmentRecord& s) {
    if (s.degenerate) return;
    ExtMatrix inverse;
    MatrixInvert(ExtMatrix{s.dx, s.dy, s.m20, s.m30}, &inverse);
    s.inverse[0] = inverse.m0;
    s.inverse[1] = inverse.m1;
    s.inverse[2] = inverse.m2;
    s.inverse[3] = inverse.m3;
  };
  invert(fFirstSegment);
  for (SegmentRecord& s : fMoreSegments) invert(s);
  fScreenGeometryValid = 1;
}

// A routine that returns true ends the walk, and that true is passed on; hit tests rely on it to
// stop at the first hit. Fewer than two points means no segment and false. Pass assure when the
// routine reads the inverse.
bool TLRCnstr::EachVSVDo(const SegmentRoutine& routine, bool assure) {
  ComputeGeometry();
  if (fGeometryPoints.size() < 2) return false;
  if (assure) AssumeVSValid();
  if (routine(1, fGeometryPoints[0], fGeometryPoints[1], fFirstSegment)) return true;
  for (size_t k = 0; k < fMoreSegments.size(); ++k)
    if (routine(static_cast<int16_t>(k + 2), fGeometryPoints[k + 1], fGeometryPoints[k + 2], fMoreSegments[k]))
      return true;
  return false;
}

// With start (100, 100), dx 40, dy 0 and k 0.25, m20 is 10 and m30 is 0, so u = 0.5, v = 1 lands
// on (120, 110). With draw false the pen only moves there.
void TLRCnstr::PlotInSegment(const SegmentRecord& s, SKPoint start, Extended u, Extended v, uint8_t flags,
                             bool draw) {
  int16_t x = Clamp16(SKPointH(start) + u * s.dx + v * s.m30);
  int16_t y = Clamp16(SKPointV(start) + u * s.dy + v * s.m20);
  if (!draw) {
    skMoveTo(x, y);
    return;
  }
  skLineTo(x, y);
  if (flags & kDrawFeedback) skLineTo(x, y);
}

SKPoint TLRCnstr::GetQDPos() {
  // The points of a locked joint can be some pixels apart, so one is chosen for all of them: the
  // first whose body has fID 0, and failing that the base class's position.
  if (fRotational && fLocked && fPoints)
    for (int32_t i = 1; i <= fPoints->fCount; ++i) {
      TLink* body = PointBody(PointAt(i));
      if (body && body->fID == 0) return static_cast<TDrawLink*>(PointAt(i))->GetQDPos();
    }
  return TJointCnstr::GetQDPos();
}

bool TLRCnstr::IsValid() {
  if (fRotational || !fPoints) return true;
  SKPoint own = GetQDPos();
  for (int32_t i = 1; i <= fPoints->fCount; ++i)
    if (auto* d = dynamic_cast<TDrawLink*>(PointAt(i)); d && d->GetQDPos() != own) return true;
  // Reached when all points fall on the constraint's own screen position, which leaves a linear
  // constraint without extent. One point elsewhere is enough to make it valid.
  return false;
}

void TLRCnstr::PrePointDraw(TLink*, uint8_t, const SKRect&, bool* showMark) {
  if (fRotational && fLocked) *showMark = false;  // the joint's icon stands for its points
}

// ---- TLRCnstr: drawing ----

void TLRCnstr::DrawConstraintPart(int16_t, SKPoint start, SKPoint, const SegmentRecord& s, uint8_t flags) {
  PlotInSegment(s, start, 1, 0, flags, true);
}

void TLRCnstr::DrawShape(uint8_t flags) {
  if (!fRotational) {
    EachSegmentDo([&](int16_t index, SKPoint start, SKPoint end, SegmentRecord& s) {
      if (flags & kDrawFeedback) {
        // Both ends move one pixel up and left to suit the 3 by 3 pen that DrawDragFeedback sets.
        // The figure follows, as it is plotted relative to start.
        start = MakeSKPoint(static_cast<int16_t>(SKPointH(start) - 1), static_cast<int16_t>(SKPointV(start) - 1));
        end = MakeSKPoint(static_cast<int16_t>(SKPointH(end) - 1), static_cast<int16_t>(SKPointV(end) - 1));
      }
      if (start == end) return false;
      skMoveTo(SKPointH(start), SKPointV(start));
      // Under 3 pixels both ways a figure could not be made out, and a degenerate record has no
      // across direction to plot it with, so both get a plain line.
      if ((std::fabs(s.dx) < 3 && std::fabs(s.dy) < 3) || s.degenerate)
        skLineTo(SKPointH(end), SKPointV(end));
      else
        DrawConstraintPart(index, start, end, s, flags);
      return false;
    });
    return;
  }
  if (!fCurrentPoint) return;
  SKPoint p = GetQDPos();
  int16_t x = SKPointH(p), y = SKPointV(p);
  if (flags & kDrawFeedback) {
    // Undoes the thick pen of DrawDragFeedback, which would fill the small ring. A locked joint
    // inverts a disc 5 wide and an unlocked one frames a ring 7 wide, both centred on the
    // position.
    skPenSize(1, 1);
    if (fLocked) {
      SKRect r{static_cast<int16_t>(x - 2), static_cast<int16_t>(y - 2), static_cast<int16_t>(x + 3),
               static_cast<int16_t>(y + 3)};
      skInvertOval(&r);
    } else {
      SKRect r{static_cast<int16_t>(x - 3), static_cast<int16_t>(y - 3), static_cast<int16_t>(x + 4),
               static_cast<int16_t>(y + 4)};
      skFrameOval(&r);
    }
    return;
  }
  // An inactive rotational constraint is not drawn at all.
  if (!IsSelected() && !(flags & (kDrawOutline | kDrawOwnShape)) && fActiveWhen && fActiveWhen->fValue <= 0) return;
  SKColor fore;
  skGetForeColor(&fore);
  skRGBForeColor(&fColor);
  PlotNamedIcon(GetRotationalIcon(), p);
  skRGBForeColor(&fore);
}

// ---- TLRCnstr: hit test ----

bool TLRCnstr::HitTest(SKPoint mouse) {
  if (fRotational) return TJointCnstr::HitTest(mouse);
  return EachVSVDo([&](int16_t, SKPoint start, SKPoint end, SegmentRecord& s) {
    // Within 3 pixels of an end the click belongs to the point.
    if (Near3(mouse, end) || Near3(mouse, start)) return false;
    Extended mx = SKPointH(mouse) - SKPointH(start), my = SKPointV(mouse) - SKPointV(start);
    bool near;
    if (s.dx != 0 && s.dy != 0) {
      Extended cross = s.dy * mx - s.dx * my;
      near = cross * cross <= 4 * (s.dx * s.dx + s.dy * s.dy);  // at most 2 pixels off the line
    } else if (s.dy == 0) {
      // A level or upright segment allows 4 pixels to either side, and so does the box test below,
      // which keeps clicks on the line's extension beyond its ends from counting.
      near = std::fabs(my) <= 4;
    } else {
      near = std::fabs(mx) <= 4;
    }
    if (near) {
      int16_t left = std::min(SKPointH(start), SKPointH(end)), right = std::max(SKPointH(start), SKPointH(end));
      int16_t top = std::min(SKPointV(start), SKPointV(end)), bottom = std::max(SKPointV(start), SKPointV(end));
      int16_t h = SKPointH(mouse), v = SKPointV(mouse);
      if (h >= left - 4 && h <= right + 4 && v >= top - 4 && v <= bottom + 4) return true;
    }
    // A degenerate record was never inverted, so only the line test above can hit it.
    if (s.degenerate) return false;
    // Undoes PlotInSegment: u is the share of the way along the segment and w the offset across
    // it. Only points strictly between the ends are passed to the kind's own shape test.
    Extended u = s.inverse[0] * mx + s.inverse[3] * my;
    Extended w = s.inverse[1] * mx + s.inverse[2] * my;
    if (!(u > 0 && u < 1)) return false;
    return HitSegmentShape(u, w);
  }, true);
}

// ---- TLPiston ----

void TLPiston::DrawConstraintPart(int16_t, SKPoint start, SKPoint, const SegmentRecord& s, uint8_t flags) {
  // A box over the first half of the segment, a quarter of the width to each side, and then a rod
  // from the middle of its end face to the end point.
  PlotInSegment(s, start, 0, 0.25L, flags, false);
  PlotInSegment(s, start, 0.5L, 0.25L, flags, true);
  PlotInSegment(s, start, 0.5L, -0.25L, flags, true);
  PlotInSegment(s, start, 0, -0.25L, flags, true);
  PlotInSegment(s, start, 0, 0.25L, flags, true);
  PlotInSegment(s, start, 0.5L, 0, flags, false);
  PlotInSegment(s, start, 1, 0, flags, true);
}

// ---- TLRope ----

void TLRope::ScaleY(Extended dx, Extended dy, Extended* k) {
  // Type 0 gets k = 0 and is therefore drawn as a plain line. Type 2 uses the slack itself, so its
  // sag grows with the segment's length instead of having a fixed width. Other types keep the
  // usual width.
  if (fRopeType == 0)
    *k = 0;
  else if (fRopeType == 2)
    *k = fSlack;
  else
    TValuedCnstr::ScaleY(dx, dy, k);
}

void TLRope::PrepareGeometry() {
  if (fRopeType != 1 && fRopeType != 2) return;
  if (!fPoints || fPoints->fCount < 2) {
    fSlack = 0;
    return;
  }
  Extended length = fValue->fValue;
  if (fPoints->fCount == 2) {
    TPoint* a = AsPoint(PointAt(1));
    TPoint* b = AsPoint(PointAt(2));
    Extended r = length * length;
    ExtVector pa{0, 0}, pb{0, 0};
    // Two points on the same body can be compared in that body's own coordinates, since their
    // distance is the same there as in the world.
    if (a && b && a->fMass && a->fMass == b->fMass) {
      ExtTriple la, lb;
      a->GetLocalPose(&la);
      b->GetLocalPose(&lb);
      pa = {la.x, la.y};
      pb = {lb.x, lb.y};
    } else {
      ExtTriple wa = PointWorldPose(a), wb = PointWorldPose(b);
      pa = {wa.x, wa.y};
      pb = {wb.x, wb.y};
    }
    Extended s = (pb.x - pa.x) * (pb.x - pa.x) + (pb.y - pa.y) * (pb.y - pa.y);
    // Here r and s are squares. A rope of length 5 over a distance of 3 has r / s = 25 / 9 and
    // slack 4 / 3; below a ratio of 1.1 it is drawn straight. A strut of length 3 over a distance
    // of 6 gets 0.5 times the root of 9 / 36, which is 0.25.
    if (fRopeType == 2)
      fSlack = (s <= 0 || s >= r || r / s < 1.1L) ? 0 : std::sqrt(r / s - 1);
    else
      fSlack = s <= r ? 0.5L : 0.5L * std::sqrt(r / s);
    return;
  }
  // From here on r and s are plain lengths, not squares as above, so the formulas differ in form.
  // One slack, taken from the total length, serves all segments: 5 over 4 gives 0.75.
  Extended r = std::fabs(length), s = 0;
  GetCurrentLength(&s);
  if (fRopeType == 2)
    fSlack = (s <= 0 || s >= r) ? 0 : std::sqrt((r / s) * (r / s) - 1);
  else
    fSlack = s <= r ? 0.5L : r / (2 * s);
}

void TLRope::DrawConstraintPart(int16_t index, SKPoint start, SKPoint end, const SegmentRecord& s, uint8_t flags) {
  if (fRopeType == 2) {
    // The rope swings to one side in its first half and to the other in its second. As v is scaled
    // by the slack, a slack of 4 / 3 puts the peak at a third of the segment's length.
    static constexpr Extended kSag[][2] = {{0.125L, 0.188L}, {0.25L, 0.25L},  {0.375L, 0.188L},
                                           {0.625L, -0.188L}, {0.75L, -0.25L}, {0.875L, -0.188L}};
    for (const auto& p : kSag) PlotInSegment(s, start, p[0], p[1], flags, true);
    PlotInSegment(s, start, 1, 0, flags, true);
    return;
  }
  if (fRopeType != 1) return TValuedCnstr::DrawConstraintPart(index, start, end, s, flags);
  // A strut: two bars across its ends' halves, a gap between them while the strut is shorter
  // than the distance of its points; once they come closer the bars meet at the middle and
  // both halves are still drawn.
  Extended l = std::min<Extended>(fSlack, 0.5L);
  PlotInSegment(s, start, l, 0, flags, true);
  PlotInSegment(s, start, l, -0.5L, flags, false);
  PlotInSegment(s, start, l, 0.5L, flags, true);
  PlotInSegment(s, start, 1 - l, -0.5L, flags, false);
  PlotInSegment(s, start, 1 - l, 0.5L, flags, true);
  PlotInSegment(s, start, 1 - l, 0, flags, false);
  PlotInSegment(s, start, 1, 0, flags, true);
}

bool TLRope::HitSegmentShape(Extended u, Extended v) {
  // The limits are those of the drawn figure plus 0.01. A rope is hit on the side where that half
  // sags, a strut anywhere but in its gap.
  if (fRopeType == 2) return v > 0 ? (v <= 0.26L && u <= 0.5L) : (v >= -0.26L && u >= 0.5L);
  if (fRopeType == 1) return std::fabs(v) <= 0.51L && (fSlack >= 0.5L || u <= fSlack || u >= 1 - fSlack);
  return false;
}

// ---- TForce ----

void TForce::ComputeGeometry() {
  // The components follow formulas and recorded frames: the arrow is computed at every use.
  auto* point = AsPoint(fCurrentPoint);
  if (!point) {
    fGeometryPoints.clear();
    return;
  }
  ExtTriple q{0, 0, 0};
  // The components of a locked force are in the axes of the point's body, so the tail is worked
  // out from the local pose and then taken to the world. Otherwise world axes are used throughout.
  if (fLocked)
    point->GetLocalPose(&q);
  else
    point->GetWorldPose(&q, 0);
  ExtVector f{fFx->fValue, fFy->fValue};
  if (fPolar) f = {fMagnitude->fValue * std::cos(fDirection->fValue), fMagnitude->fValue * std::sin(fDirection->fValue)};
  // The arrow ends at the point, so its tail lies against the force: point (5, 2), force (3, 4)
  // and scale 0.5 give the tail (3.5, 0). That tail is what fTip and fTipScreen hold.
  ExtTriple tail{q.x - f.x * fScale, q.y - f.y * fScale, 0};
  if (fLocked && point->fMass) point->fMass->LocalToWorld(&tail, 0);
  fTip = {tail.x, tail.y};
  // The tail on the screen, through the transforms of the point's body.
  TransformRecord toScreen = kIdentityTransform;
  if (point->fMass) {
    TransformRecord bodyToScreen, bodyToWorld, worldToBody;
    point->fMass->GetBodyToScreen(&bodyToScreen);
    point->fMass->GetBodyToWorld(&bodyToWorld);
    TransformInvert(bodyToWorld, &worldToBody);
    // World to body followed by body to screen gives world to screen, which is what the tail in
    // world coordinates needs.
    TransformCompose(bodyToScreen, worldToBody, &toScreen);
  }
  TransformToIntPoint(toScreen, fTip, &fTipScreen);
  SKPoint head = point->GetQDPos();
  // The segment runs from the point to the tail, so u = 0 is the arrow's sharp end. Its k also
  // serves as the share of the length that the arrowhead takes up.
  ComputeSegment(head, fTipScreen, &fFirstSegment);
  fArrowLength = fFirstSegment.k;
  fMoreSegments.clear();
  fGeometryPoints = {head, fTipScreen};
  fGeometryValid = 1;
  fScreenGeometryValid = 0;
}

bool TForce::EachVSVDo(const SegmentRoutine& routine, bool assure) {
  ComputeGeometry();
  if (fGeometryPoints.size() < 2) return false;
  if (assure) AssumeVSValid();
  return routine(1, fGeometryPoints[0], fGeometryPoints[1], fFirstSegment);
}

void TForce::DrawConstraintPart(int16_t, SKPoint start, SKPoint, const SegmentRecord& s, uint8_t flags) {
  Extended l = fArrowLength;
  // At 1 or more the head would be longer than the whole arrow, so only a triangle is drawn.
  // Otherwise the outline goes round head and shaft and closes at the point.
  if (l >= 1) {
    PlotInSegment(s, start, 1, 1, flags, true);
    PlotInSegment(s, start, 1, -1, flags, true);
  } else {
    static constexpr Extended kShaft[][2] = {{1, 0.5L}, {1, -0.5L}};
    PlotInSegment(s, start, l, 1, flags, true);
    PlotInSegment(s, start, l, 0.5L, flags, true);
    for (const auto& p : kShaft) PlotInSegment(s, start, p[0], p[1], flags, true);
    PlotInSegment(s, start, l, -0.5L, flags, true);
    PlotInSegment(s, start, l, -1, flags, true);
  }
  PlotInSegment(s, start, 0, 0, flags, true);
}

bool TForce::HitSegmentShape(Extended u, Extended v) {
  // The shaft is half as wide as the head, which reaches only to fArrowLength; both have a small
  // margin. The caller has already limited u to the segment.
  return std::fabs(v) <= 0.51L || (std::fabs(v) <= 1.1L && u <= fArrowLength);
}

bool TForce::IsValid() {
  auto* point = dynamic_cast<TDrawLink*>(fCurrentPoint);
  // The geometry must be computed before fTipScreen is read. A force too small to part its tail
  // from its point on the screen is not valid.
  ComputeGeometry();
  return point && fTipScreen != point->GetQDPos();
}

bool TForce::InRect(const SKRect& rect) {
  ComputeGeometry();
  if (!InRectWithEdges(fTipScreen, rect)) return false;
  auto* point = dynamic_cast<TDrawLink*>(fCurrentPoint);
  return !point || InRectWithEdges(point->GetQDPos(), rect);
}

bool TForce::HitHandle(SKPoint mouse, int16_t* handle) {
  auto* point = dynamic_cast<TDrawLink*>(fCurrentPoint);
  if (!point) return false;
  ComputeGeometry();
  // The point is tested first and wins when both handles overlap. Handle 0 is the point and 3 the
  // tail, the numbers SetFromDrag takes; on a miss the caller's handle is left untouched.
  if (InHandle(point->GetQDPos(), mouse)) {
    *handle = 0;
    return true;
  }
  if (InHandle(fTipScreen, mouse)) {
    *handle = 3;
    return true;
  }
  return false;
}

void TForce::DrawDragFeedback(int16_t fromMode, int16_t toMode) {
  TForceBase::DrawDragFeedback(fromMode, toMode);
  auto* point = dynamic_cast<TDrawLink*>(fCurrentPoint);
  if (!point) return;
  skPenNormal();
  InvertHandle(point->GetQDPos());
  InvertHandle(fTipScreen);
}

void TForce::ForceFromTail() {
  auto* point = AsPoint(fCurrentPoint);
  if (!point) return;
  ExtTriple q{0, 0, 0};
  ExtTriple tail{fTip.x, fTip.y, 0};
  if (fLocked) {
    point->GetLocalPose(&q);
    if (point->fMass) point->fMass->WorldToLocal(&tail, 0);
  } else {
    point->GetWorldPose(&q, 0);
  }
  // The reverse of ComputeGeometry, in the same frame: point (5, 2), tail (3.5, 0) and scale 0.5
  // give the force (3, 4), or a magnitude of 5 in polar form. A zero scale counts as 1 to avoid
  // dividing by it.
  Extended scale = fScale != 0 ? fScale : 1;
  ExtVector f{(q.x - tail.x) / scale, (q.y - tail.y) / scale};
  if (fPolar) {
    fMagnitude->SetValue(VectorLength(f));
    fDirection->SetValue(VectorAngle(f));
  } else {
    fFx->SetValue(f.x);
    fFy->SetValue(f.y);
  }
  Invalidate();
}

void TForce::SetFromDrag(int16_t handle, const ExtVector& position) {
  auto* point = AsPoint(fCurrentPoint);
  if (!point) return;
  if (handle == 0) {
    ExtTriple pose{0, 0, 0};
    // The pose is read first so that its third component survives; the drag supplies only x and y.
    point->GetWorldPose(&pose, 1);
    point->SetWorldPose(ExtTriple{position.x, position.y, pose.third});
  } else {
    fTip = position;
  }
  ForceFromTail();  // the force follows the tail
  fGeometryValid = 0;
  // The change is reported by the object that was dragged: the point for handle 0, the force
  // itself for its tail.
  if (handle == 0)
    point->Changed(nullptr);
  else
    Changed(nullptr);
}

void TForce::OwnerLinked() {
  // fScale stays as the record or the initialiser gave it: taking the owner's force scale here
  // would overwrite the scale a document's force was read with.
  ShapeChanged(0);
  InvalidateScene();
}

// ---- springs and dampers ----

void TLSpring::DrawConstraintPart(int16_t index, SKPoint start, SKPoint end, const SegmentRecord& s, uint8_t flags) {
  int16_t n = GetCoilCount(index);
  if (n == 1) {
    PlotInSegment(s, start, 1.0L / 3, 0, flags, true);
    PlotInSegment(s, start, 0.5L, 1, flags, true);
    PlotInSegment(s, start, 2.0L / 3, 0, flags, true);
  } else if (n == 2) {
    PlotInSegment(s, start, 0.25L, 0, flags, true);
    PlotInSegment(s, start, 0.375L, 1, flags, true);
    PlotInSegment(s, start, 0.625L, -1, flags, true);
    PlotInSegment(s, start, 0.75L, 0, flags, true);
  } else if (n >= 3) {
    // The coils share the segment with a straight lead of one step at each end. With n = 3 the
    // step is 0.2 and the corners lie at u = 0.2, 0.3, 0.5, 0.7 and 0.8.
    const Extended w = 1.0L / (n + 2);
    // The screen offset of segment coordinates, kept as reals.
    auto d = [&](Extended u, Extended v) { return ExtVector{u * s.dx + v * s.m30, u * s.dy + v * s.m20}; };
    auto line = [](const ExtVector& p) { skLineTo(Clamp16(p.x, 8191), Clamp16(p.y, 8191)); };
    ExtVector p{static_cast<Extended>(SKPointH(start)), static_cast<Extended>(SKPointV(start))};
    ExtVector step = d(w, 0);
    p = {p.x + step.x, p.y + step.y};
    line(p);
    step = d(w, 2);
    // Half a step takes the line from the axis to v = 1. The loop then swings by 2 each time,
    // between 1 and -1, and summing in reals keeps rounding errors from piling up over many coils.
    p = {p.x + step.x / 2, p.y + step.y / 2};
    line(p);
    for (int16_t i = 1; i <= n - 1; ++i) {
      step = d(w, i % 2 ? -2 : 2);
      p = {p.x + step.x, p.y + step.y};
      line(p);
    }
    step = d(w, 0);
    skLineTo(static_cast<int16_t>(SKPointH(end) - Clamp16(step.x)), static_cast<int16_t>(SKPointV(end) - Clamp16(step.y)));
  }
  TSpringCnstr::DrawConstraintPart(index, start, end, s, flags);
}

bool TLSpring::HitSegmentShape(Extended u, Extended v) {
  int16_t n = GetCoilCount(1);
  if (std::fabs(v) > 1.1L || n <= 0) return false;
  // Only the coils count here, not the leads, which the line test covers. For two coils the range
  // is 0.25 to 0.75, as drawn.
  Extended p = n <= 4 ? 1.0L / (n + 2) : 1.0L / n;
  return u >= p && u <= 1 - p;
}

void TLDamper::DrawConstraintPart(int16_t index, SKPoint start, SKPoint end, const SegmentRecord& s, uint8_t flags) {
  // A rod to the bottom of a cup that is open towards the end, then a plate half as wide inside
  // it. The last move leaves the pen at the plate's middle for the base class's part.
  PlotInSegment(s, start, 0.4375L, 0, flags, true);
  PlotInSegment(s, start, 0.625L, 1, flags, false);
  PlotInSegment(s, start, 0.4375L, 1, flags, true);
  PlotInSegment(s, start, 0.4375L, -1, flags, true);
  PlotInSegment(s, start, 0.625L, -1, flags, true);
  PlotInSegment(s, start, 0.5625L, 0.5L, flags, false);
  PlotInSegment(s, start, 0.5625L, -0.5L, flags, true);
  PlotInSegment(s, start, 0.5625L, 0, flags, false);
  TDamperCnstr::DrawConstraintPart(index, start, end, s, flags);
}
