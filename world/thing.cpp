/*
 * Gives placed objects their shared behaviour: colour and tracking properties, the colour record,
 * layered drawing, snapping and coordinate conversion. The geometry goes through virtual
 * transforms that subclasses override, so the methods here work unchanged for an object with or
 * without a pose. Setters that alter the picture invalidate the scene, and the tracking setters
 * also tell the world. The last trail position carries over from one draw to the next.
 */
#include "world/thing.h"

#include "world/world.h"

namespace {
constexpr FourCharCode kTrack = MakeFourCharCode("trk_");
constexpr FourCharCode kTrail = MakeFourCharCode("trkL");
constexpr FourCharCode kColor = MakeFourCharCode("colr");

bool IsBlack(const SKColor& c) { return c.red == 0 && c.green == 0 && c.blue == 0; }

bool IsPositionCode(FourCharCode code) {
  for (const char* c : {"p__x", "p__y", "p__ ", "pM_x", "pM_y", "pM_ "}) {
    char s[5] = {c[0], c[1], c[2], c[3], 0};
    if (code == MakeFourCharCode(s)) return true;
  }
  return false;
}
}  // namespace

void TThing::Initialize() {
  fTrack = 0;
  fTrail = 0;
  fColor = SKColor{};
  fColorIsBlack = 1;
  TSingleStyleLink::Initialize();
}

int16_t TThing::GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) {
  if (code == kTrack || code == kTrail) {
    *value = code == kTrack ? fTrack : fTrail;
    if (enabled) *enabled = 1;
    return 1;
  }
  return TSingleStyleLink::GetBooleanProperty(code, value, enabled);
}

void TThing::SetBooleanProperty(FourCharCode code, int16_t value) {
  if (code == kTrack) {
    fTrack = value;
    // The world is told even when the dot flag keeps its value; the trail branch returns early
    // instead.
    if (TWorld* w = WorldOf(this)) w->TracksChanged();
    InvalidateScene();
  } else if (code == kTrail) {
    if (value == fTrail) return;
    fTrail = value;
    if (TWorld* w = WorldOf(this)) w->TracksChanged();
    InvalidateScene();
  } else {
    TSingleStyleLink::SetBooleanProperty(code, value);
  }
}

int16_t TThing::GetColorProperty(FourCharCode code, SKColor* color, int16_t* enabled) {
  if (code == kColor) {
    *color = fColor;
    if (enabled) *enabled = 1;
    return 1;
  }
  return TSingleStyleLink::GetColorProperty(code, color, enabled);
}

void TThing::SetColorProperty(FourCharCode code, const SKColor& color) {
  if (code != kColor) {
    TSingleStyleLink::SetColorProperty(code, color);
    return;
  }
  SetThingColor(this, color);
  InvalidateScene();
}

// Colour and black flag must change together, because PrepareFill consults only the flag to decide
// whether to set a colour. Code that assigns fColor directly would leave the flag stale.
void SetThingColor(TThing* thing, const SKColor& color) {
  thing->fColor = color;
  thing->fColorIsBlack = IsBlack(color) ? 1 : 0;
}

int16_t TThing::ReadRecord(TTagReader* reader, int16_t tag) {
  if (tag != kThingRecord) return TSingleStyleLink::ReadRecord(reader, tag);
  SetThingColor(this, reader->ReadColor());
  return 1;
}

void TThing::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag == kThingRecord)
    writer->WriteColor(fColor);
  else
    TSingleStyleLink::WriteRecord(tag, writer);
}

void TThing::WriteRecords(TTagWriter* writer) {
  writer->WriteTag(kThingRecord, this);
  TSingleStyleLink::WriteRecords(writer);
}

void TThing::DoToProperty(FourCharCode code, int16_t* handled, TagRoutine routine, void* data) {
  // All six position codes lead to the same position tag, whichever axis was named.
  if (IsPositionCode(code)) {
    *handled = 1;
    GetPositionTag(routine, data);
    return;
  }
  TSingleStyleLink::DoToProperty(code, handled, routine, data);
}

void TThing::SetName(const PString& name) {
  TSingleStyleLink::SetName(name);
  if (fShowName == 1) InvalidateScene();
}

// The order sets what lies on top: the shape first, then the inherited layer, then the name.
// Outline passes leave the name out.
void TThing::DrawSceneLayer(const SKRect& rect, uint8_t mode) {
  PrepareFill(mode);
  Draw(rect, mode);
  TSingleStyleLink::DrawSceneLayer(rect, mode);
  if (fShowName == 1 && (mode & kDrawOutline) == 0) DrawName(rect);
  skSystemFont();
}

namespace {
const void* ContextOf(TLink* link) { return reinterpret_cast<const void*>(static_cast<intptr_t>(link->GetDrawContext())); }
}  // namespace

void TThing::DrawName(const SKRect&) {
  // The label is black on white whatever colours are current, so both are saved here and put back
  // at the end. At position (100,50) with a line height of 12 the text starts at (106,56).
  SKColor fore, back;
  skGetForeColor(&fore);
  skGetBackColor(&back);
  const SKColor black{}, white{0xFFFF, 0xFFFF, 0xFFFF};
  skRGBForeColor(&black);
  skRGBBackColor(&white);
  SKPoint p = GetQDPos();
  skMoveTo(static_cast<int16_t>(SKPointH(p) + 6), static_cast<int16_t>(SKPointV(p) + fLineHeight / 2));
  skDrawString(fName);
  skRGBForeColor(&fore);
  skRGBBackColor(&back);
}

void TThing::PrepareFill(uint8_t mode) {
  if (mode & kDrawTrack)
    skForeColorForObject(ContextOf(this), &fColor);
  else if (fColorIsBlack == 0)
    skRGBForeColor(&fColor);
}

void TThing::DrawTrail(const SKRect&, int16_t mode) {
  SKPoint p = GetQDPos();
  // The first trail line starts at the first drawn position: nothing is drawn before it.
  if (fTrail == 1 && mode == 0 && p != fLastTrailPos && fLastTrailPos != kNoPosition) {
    skForeColorForObject(ContextOf(this), &fColor);
    skMoveTo(SKPointH(fLastTrailPos), SKPointV(fLastTrailPos));
    skLineTo(SKPointH(p), SKPointV(p));
  }
  // Stored on every call, even with the trail off, so a trail switched on later starts at the
  // latest position and not at an old one.
  fLastTrailPos = p;
}

void TThing::DrawTrack(const SKRect& rect, uint8_t mode) {
  // The trail comes before the flag test because it has its own flag and must grow without the
  // dot.
  DrawTrail(rect, mode);
  if (fTrack == 0) return;
  SKPoint p = GetQDPos();
  if (!skPtInRect(p, &rect)) return;
  skForeColorForObject(ContextOf(this), &fColor);
  skPenSize(2, 2);
  skMoveTo(static_cast<int16_t>(SKPointH(p) - 1), static_cast<int16_t>(SKPointV(p) - 1));
  skLineTo(static_cast<int16_t>(SKPointH(p) - 1), static_cast<int16_t>(SKPointV(p) - 1));
  skPenSize(1, 1);
}

// The pose is the local origin carried into world coordinates; with the default LocalToWorld it
// stays zero.
void TThing::GetWorldPose(ExtTriple* out, int16_t withAngle) {
  *out = kZeroTriple;
  LocalToWorld(out, withAngle);
}

void TThing::ScreenToLocal(SKPoint point, ExtTriple* out, int16_t withAngle) {
  TransformRecord t = kIdentityTransform;
  GetScreenToBody(&t);
  ExtVector v;
  TransformShortPoint(t, point, &v);
  out->x = v.x;
  out->y = v.y;
  // Without the angle, out->third keeps what the caller had in it.
  if (withAngle) out->third = t.angle;
}

bool TThing::GetScreenBox(ExtVector* topLeft, ExtVector* bottomRight) {
  *topLeft = *bottomRight = GetOriginScreen();
  return true;
}

void TThing::LocalToQD(const ExtVector& v, SKPoint* out) {
  TransformRecord t = kIdentityTransform;
  GetBodyToScreen(&t);
  TransformToIntPoint(t, v, out);
}

void TThing::SnapPosition(ExtVector* v) {
  TWorld* w = WorldOf(this);
  if (!w) return;
  Extended step = w->GetSnapStep();
  ExtSnapToMultiple(&v->x, step);
  ExtSnapToMultiple(&v->y, step);
}

void TThing::GetWorldBounds(ExtVector* first, ExtVector* second) {
  ExtTriple p;
  GetWorldPose(&p, 0);
  *first = *second = ExtVector{p.x, p.y};
}

// The grid is applied in the thing's local coordinates: the point is converted, snapped and
// converted back, so the grid follows a thing that is moved or turned.
void TThing::SnapWorldPoint(ExtVector* v) {
  ExtTriple t{v->x, v->y, 0};
  WorldToLocal(&t, 0);
  ExtVector local{t.x, t.y};
  SnapPosition(&local);
  t.x = local.x;
  t.y = local.y;
  LocalToWorld(&t, 0);
  *v = ExtVector{t.x, t.y};
}

// Snaps the change from the current angle, not the angle itself. With a current angle of 10 and a
// step of 15, a request for 27 is a change of 17, which snaps to 15 and gives 25. A step of 0
// leaves the angle alone.
void TThing::SnapAngle(Extended* a) {
  TWorld* w = WorldOf(this);
  if (!w) return;
  Extended step = w->GetAngleSnapStep();
  if (step == 0) return;
  Extended base = GetAngle();
  Extended rel = *a - base;
  ExtSnapToMultiple(&rel, step);
  *a = rel + base;
}

void TThing::WorldToQD(const ExtVector& v, SKPoint* out) {
  if (TWorld* w = WorldOf(this))
    w->WorldToQD(v, out);
  else
    LocalToQD(v, out);
}
