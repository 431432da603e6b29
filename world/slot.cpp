// The slot joint: its frame on the base point's body, the screen ends of the slot line, the
// alignment of the other points to it, its elements, drawing and hit test.
#include "world/slot.h"

#include <algorithm>
#include <cmath>

#include "toolbox/extended.h"
#include "toolbox/port.h"
#include "toolbox/shapes.h"
#include "world/world.h"
#include "world/xworld.h"
#include "world/world_commands.h"

namespace {

const FourCharCode kSlotAngleCode = MakeFourCharCode("roCo");
const FourCharCode kLockCode = MakeFourCharCode("loCk");

// Limits a coordinate to -32767 through 32767. Callers add in int first, so a point near the edge
// sticks there instead of wrapping to the other side.
int16_t S16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32767, 32767)); }

SKPoint Offset(SKPoint p, int16_t dh, int16_t dv) {
  return MakeSKPoint(S16(SKPointH(p) + dh), S16(SKPointV(p) + dv));
}

void Line(SKPoint a, SKPoint b) {
  skMoveTo(SKPointH(a), SKPointV(a));
  skLineTo(SKPointH(b), SKPointV(b));
}

SKRect Square(SKPoint p, int16_t from, int16_t to) {
  return SKRect{S16(SKPointH(p) + from), S16(SKPointV(p) + from), S16(SKPointH(p) + to), S16(SKPointV(p) + to)};
}

}  // namespace

void TSlot::Initialize() {
  TJointCnstr::Initialize();
  // Each flag guards one cached result: the slot frame, its inverse and the screen ends.
  // PoseChanged drops all three, ViewChanged only the last.
  fSlotFrameValid = fWorldToSlotValid = fSlotScreenValid = 0;
  fSlotSpare = 0;
  fSlotSin = 0;
  fSlotCos = 1;
}

TPoint* TSlot::BasePoint() {
  auto* p = dynamic_cast<TPoint*>(fCurrentPoint);
  // A non-null result has a body, so callers use base->fMass without testing it.
  return p && p->fMass ? p : nullptr;
}

bool TSlot::ApplyInput(int16_t item, const PString& name1, const PString& name2, Extended* old1, Extended* old2,
                       int32_t reserved, Extended* low1, Extended* high1, Extended* low2, Extended* high2) {
  if (item == cDefineJointActiveWhen) item = cDefineActiveWhen;
  return TJointCnstr::ApplyInput(item, name1, name2, old1, old2, reserved, low1, high1, low2, high2);
}

void TSlot::SetValueProperty(FourCharCode code, TEquation* value) {
  // The base class stores the value first, so that AlignPoints places the points by the new angle.
  TJointCnstr::SetValueProperty(code, value);
  if (code == kSlotAngleCode) AlignPoints(0, fCurrentPoint);
}

void TSlot::SetBooleanProperty(FourCharCode code, int16_t value) {
  TJointCnstr::SetBooleanProperty(code, value);
  if (code == kLockCode) AlignPoints(0, fCurrentPoint);
}

void TSlot::LinkMoved(TLink* object) {
  TJointCnstr::LinkMoved(object);
  // Only the base point carries the frame. The null test matters because a slot without points has
  // a null fCurrentPoint, which a null object would match.
  if (object && object == fCurrentPoint) PoseChanged();
}

void TSlot::Changed(TEquation* part) {
  TJointCnstr::Changed(part);
  if (part && part == fRotation) PoseChanged();
}

// ---- the frame ----

void TSlot::BuildBodyToWorld() {
  TPoint* base = BasePoint();
  // Without a base point the flag stays 0, so the frame is built on a later call once there is
  // one.
  if (fSlotFrameValid || !base) return;
  TransformRecord body, onBody;
  base->fMass->GetBodyToWorld(&body);
  ExtTriple local;
  base->GetLocalPose(&local);
  // The point's own angle is replaced by the slot's. On an unturned body at (10, 0), a base point
  // at (2, 1) puts the slot's origin at (12, 1), with x along the slot.
  TransformFromPose(ExtTriple{local.x, local.y, fRotation->fValue}, &onBody);
  TransformCompose(body, onBody, &fSlotFrame);
  fSlotFrameValid = 1;
}

void TSlot::MakeWorldToSlot() {
  if (fWorldToSlotValid || !BasePoint()) return;
  // The inverse is taken from fSlotFrame, so that has to be current first.
  BuildBodyToWorld();
  TransformInvert(fSlotFrame, &fWorldToSlot);
  fWorldToSlotValid = 1;
}

void TSlot::GetWorldPose(ExtTriple* out, int16_t withAngle) {
  TPoint* base = BasePoint();
  if (!base) return TJointCnstr::GetWorldPose(out, withAngle);
  ExtTriple p;
  base->GetWorldPose(&p, 0);
  out->x = p.x;
  out->y = p.y;
  // The position is in the world, but the angle is the one on the body, the same value
  // SetWorldPose hands to SetAngle. Without withAngle, out->third is left alone.
  if (withAngle) out->third = fRotation->fValue;
}

namespace {
// A value in one frame in the other: a pose with its angle, or a vector.
void Apply(const TransformRecord& t, ExtTriple* v, int16_t withAngle) {
  if (withAngle) return TransformPose(t, *v, v);
  ExtVector w;
  TransformPoint(t, ExtVector{v->x, v->y}, &w);
  v->x = w.x;
  v->y = w.y;
}
}  // namespace

void TSlot::LocalToWorld(ExtTriple* v, int16_t withAngle) {
  BuildBodyToWorld();
  Apply(fSlotFrame, v, withAngle);
}

void TSlot::WorldToLocal(ExtTriple* v, int16_t withAngle) {
  MakeWorldToSlot();
  Apply(fWorldToSlot, v, withAngle);
}

void TSlot::PoseChanged() {
  fSlotFrameValid = fWorldToSlotValid = 0;
  ViewChanged();
}

void TSlot::ViewChanged() {
  TJointCnstr::ViewChanged();
  // A new view moves only the screen ends; the frame and its inverse do not depend on it.
  fSlotScreenValid = 0;
}

void TSlot::SetAngle(Extended angle) {
  TPoint* base = BasePoint();
  if (!base || base->fMass->HasMark2() || angle == fRotation->fValue) return;
  fRotation->StoreValue(angle);
  // Passing fRotation makes Changed call PoseChanged, which drops the frame built with the old
  // angle. An equal angle has already returned above and causes no change.
  Changed(fRotation);
}

void TSlot::SnapToBaseGrid(ExtVector* position) {
  TPoint* base = BasePoint();
  if (!base) return;
  ExtTriple v{position->x, position->y, 0};
  // The snap works on the base point's local coordinates, so the position goes there, is snapped
  // and comes back. Without a base point it stays as it was.
  base->WorldToLocal(&v, 0);
  ExtVector local{v.x, v.y};
  base->SnapPosition(&local);
  v = {local.x, local.y, 0};
  base->LocalToWorld(&v, 0);
  *position = {v.x, v.y};
}

// ---- the screen ends ----

void TSlot::SlotEnds(ExtVector* e1, ExtVector* e2) {
  // The caller must make sure there is a base point, as PrepareScreen does; base is used here
  // without a test.
  TPoint* base = BasePoint();
  Extended s = 0, c = 1;
  ExtSinCos(&s, &c, fRotation->fValue);
  fSlotSin = s;
  fSlotCos = c;
  ExtTriple p;
  base->GetLocalPose(&p);
  const ExtRect& box = base->fMass->fBox;
  // A slot closer to horizontal ends on the box's vertical edges, any other on its horizontal
  // ones; the other coordinate is not clipped to the box.
  if (s == 0) {
    *e1 = {box.right, p.y};
    *e2 = {box.left, p.y};
  } else if (c == 0) {
    *e1 = {p.x, box.top};
    *e2 = {p.x, box.bottom};
  } else if (std::fabs(c) >= std::fabs(s)) {
    // Dividing by the larger of the two keeps the slope between -1 and 1. With the base point at
    // (1, 0), box edges at 2 and -2 and a slope of 1, the ends are (2, 1) and (-2, -3).
    Extended t = s / c;
    *e1 = {box.right, p.y + (box.right - p.x) * t};
    *e2 = {box.left, p.y + (box.left - p.x) * t};
  } else {
    Extended t = c / s;
    *e1 = {p.x + (box.top - p.y) * t, box.top};
    *e2 = {p.x + (box.bottom - p.y) * t, box.bottom};
  }
}

void TSlot::PrepareScreen(const TransformRecord& view) {
  TJointCnstr::PrepareScreen(view);
  if (fSlotScreenValid) return;
  BuildBodyToWorld();
  TPoint* base = BasePoint();
  if (!base) return;
  // The ends are in body coordinates, so they go through the body's screen transform and not
  // through the slot frame. The body is prepared for this view before that transform is fetched.
  base->fMass->PrepareScreen(view);
  ExtVector e1, e2;
  SlotEnds(&e1, &e2);
  TransformRecord toScreen;
  base->fMass->GetBodyToScreen(&toScreen);
  TransformToIntPoint(toScreen, e1, &fSlotEnd1);
  TransformToIntPoint(toScreen, e2, &fSlotEnd2);
  fSlotScreenValid = 1;
}

// ---- drawing and picking ----

void TSlot::PrePointDraw(TLink* point, uint8_t flags, const SKRect& rect, bool* showMark) {
  if (point == fCurrentPoint) {
    *showMark = false;  // the slot figure stands for the base point's mark
    // During feedback the base point draws nothing from here.
    if (!(flags & kDrawFeedback)) DrawInFull(rect, flags);
    return;
  }
  // On an unlocked slot the other points keep their own marks, as showMark is not touched. Locked
  // ones get a square instead.
  if (!fLocked) return;
  *showMark = false;
  auto* p = dynamic_cast<TPoint*>(point);
  if (!p) return;
  SKPoint at = p->GetQDPos();
  if (flags & kDrawFeedback) {
    SKRect r = Square(at, -2, 2);
    skInvertRect(&r);
    return;
  }
  SKRect r = Square(at, -3, 3);
  skFrameRect(&r);
  if (p->fMass && p->fMass->fID == 0) {
    // A foot under a point held on the background.
    int16_t x = SKPointH(at), y = SKPointV(at);
    skMoveTo(S16(x - 3), S16(y + 3));
    skLineTo(S16(x - 5), S16(y + 5));
    skLineTo(S16(x + 5), S16(y + 5));
    skLineTo(S16(x + 3), S16(y + 3));
  }
}

void TSlot::DrawShape(uint8_t flags) {
  if (flags & kDrawFeedback) skPenSize(1, 1);
  if (!BasePoint()) return;
  SKPoint at = GetQDPos();
  SKRect r = (flags & kDrawFeedback) ? Square(at, -3, 4) : Square(at, -2, 3);
  skFrameRect(&r);
  SKPoint e1 = fSlotEnd1, e2 = fSlotEnd2;
  if (flags & kDrawFeedback) {
    Line(e1, e2);
  } else if ((SKPointH(e2) >= SKPointH(e1)) == (SKPointV(e2) >= SKPointV(e1))) {
    // The two strokes are shifted across the line, not along it. From (0, 0) to (10, 10) the
    // shifts are (1, -1) and (-1, 1); shifts of (1, 1) and (-1, -1) would lay both strokes on the
    // same diagonal.
    Line(Offset(e1, 1, -1), Offset(e2, 1, -1));
    Line(Offset(e1, -1, 1), Offset(e2, -1, 1));
  } else {
    Line(Offset(e1, -1, -1), Offset(e2, -1, -1));
    Line(Offset(e1, 1, 1), Offset(e2, 1, 1));
  }
}

bool TSlot::HitTest(SKPoint mouse) {
  if (!BasePoint() || !fPoints) return false;
  for (int32_t i = fPoints->fCount; i >= 1; --i) {
    auto* p = dynamic_cast<TDrawLink*>(static_cast<TLink*>(ListAt(i, fPoints)));
    if (p && p != fCurrentPoint && p->HitTest(mouse)) return false;  // the point takes the press
  }
  int16_t h = SKPointH(mouse), v = SKPointV(mouse);
  int16_t left = std::min(SKPointH(fSlotEnd1), SKPointH(fSlotEnd2)), right = std::max(SKPointH(fSlotEnd1), SKPointH(fSlotEnd2));
  int16_t top = std::min(SKPointV(fSlotEnd1), SKPointV(fSlotEnd2)), bottom = std::max(SKPointV(fSlotEnd1), SKPointV(fSlotEnd2));
  // The distance test below measures to an endless line, so this box, widened by 4, limits hits to
  // the drawn part.
  if (h < left - 4 || h > right + 4 || v < top - 4 || v > bottom + 4) return false;
  Extended dx = SKPointH(fSlotEnd2) - SKPointH(fSlotEnd1), dy = SKPointV(fSlotEnd2) - SKPointV(fSlotEnd1);
  Extended mx = h - SKPointH(fSlotEnd1), my = v - SKPointV(fSlotEnd1);
  if (dx != 0 && dy != 0) {
    // The cross product divided by the slot's length is the distance of the mouse from the line.
    // Comparing squares avoids a root and allows 2 pixels: for dx 30 and dy 40 a cross product of
    // 100 gives 10000 <= 10000, a hit.
    Extended cross = dy * mx - dx * my;
    return cross * cross <= 4 * (dx * dx + dy * dy);
  }
  // A level or upright slot allows 4 pixels. If both ends coincide, the vertical distance is
  // tested here and the box above has limited the horizontal one.
  return dy == 0 ? std::fabs(my) <= 4 : std::fabs(mx) <= 4;
}

bool TSlot::InRect(const SKRect& rect) {
  return BasePoint() && InRectWithEdges(fSlotEnd1, rect) && InRectWithEdges(fSlotEnd2, rect);
}

// ---- the joint ----

void TSlot::ChooseCurrentPoint(TLink*) {
  fCurrentPoint = fPoints && fPoints->fCount > 0 ? static_cast<TLink*>(ListFirst(fPoints)) : nullptr;
  // The base point comes first on its body, behind the body's other points.
  auto* p = dynamic_cast<TPoint*>(fCurrentPoint);
  if (p && p->fMass && !p->fMass->fPoints.empty() && p->fMass->fPoints.front() != p) {
    auto& list = p->fMass->fPoints;
    // The point is taken out before it goes in at the front, so it appears once in the list.
    list.erase(std::remove(list.begin(), list.end(), p), list.end());
    list.insert(list.begin(), p);
  }
}

void TSlot::AlignPoints(int16_t, TLink* point) {
  if (!point) point = fCurrentPoint;
  if (point && BasePoint() && fPoints) {
    // The cached frames are dropped first, or the points would be aligned to the slot's former
    // place.
    PoseChanged();
    TWorld* world = WorldOf(this);
    Extended step = world ? world->GetSnapStep() : 0;
    for (int32_t i = 1; i <= fPoints->fCount; ++i) {
      auto* p = dynamic_cast<TPoint*>(static_cast<TLink*>(ListAt(i, fPoints)));
      if (!p || p == fCurrentPoint) continue;
      ExtTriple w;
      p->GetWorldPose(&w, 1);
      WorldToLocal(&w, 1);
      // In the slot frame y = 0 is the line and angle 0 is its direction. With step 0.1 a point at
      // (1.27, 0.4) lands on (1.3, 0). The base point is skipped, being the origin.
      w.y = 0;
      ExtSnapToMultiple(&w.x, step);
      w.third = 0;
      LocalToWorld(&w, 1);
      p->MoveToViaOwner(w);  // undoable where the world offers undo
    }
  }
  Invalidate();
}

void TSlot::BuildElements() {
  TPoint* base = BasePoint();
  SetRefBody(base ? base->fMass : nullptr);
  // The slot's own elements follow the user's. The first holds component 1; a locked slot adds
  // component 2, which rotational springs also use, in step with ElementBaseCount.
  TConstraintElement* e = ElementAt(static_cast<int16_t>(fUserElementCount + 1));
  if (e) {
    e->fKind = 1;
    e->fComponent = 1;
  }
  if (fLocked)
    if (TConstraintElement* r = ElementAt(static_cast<int16_t>(fUserElementCount + 2))) {
      r->fKind = 1;
      r->fComponent = 2;
    }
}

void TSlot::PrepareElements() {
  TPoint* base = BasePoint();
  if (fRefBody != (base ? base->fMass : nullptr)) fElementsValid = 0;
  TJointCnstr::PrepareElements();
}

void TSlot::ReadOwnFields(TTagReader* reader) {
  TJointCnstr::ReadOwnFields(reader);
  reader->SkipReserved(2);
}

// Only reserved space is added to the base fields. ReadOwnFields skips the same amount, and the
// two must stay equal or what follows is read from the wrong place.
void TSlot::WriteOwnFields(TTagWriter* writer) {
  TJointCnstr::WriteOwnFields(writer);
  writer->WriteReserved(2);
}

TSlot* NewSlot() { return NewConstraintOf<TSlot>(); }

void RegisterSlotClass() { RegisterClassOf<TSlot>("TSlot", MakeFourCharCode("slot")); }
