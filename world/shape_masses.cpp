/*
 * Keeps the size of box-shaped bodies and derives their bounds, area and moments from it. A new
 * size comes from a record, a default or a drag and is stored in fShapeSize. Those paths then call
 * CalcRadius, which turns the size into fBox before the base class runs, and ShapeChanged last.
 * With fSquare at 1 the width stands for both sides, and a TOval keeps it so.
 */
#include "world/shape_masses.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "toolbox/tagreader.h"
#include "toolbox/tagwriter.h"
#include "world/world.h"

namespace {
constexpr Extended kShapePi = std::numbers::pi_v<long double>;
}  // namespace

TRectangle* NewRectangle() {
  auto* r = new (std::nothrow) TRectangle();
  // A failed allocation gives null here instead of an exception, and that null goes on to
  // InitializeOrFree.
  return InitializeOrFree(r, [](TRectangle& o) { o.Initialize(); });
}

TOval* NewOval() {
  auto* o = new (std::nothrow) TOval();
  return InitializeOrFree(o, [](TOval& x) { x.Initialize(); });
}

void RegisterShapeClasses() {
  // These factories only construct the object. Unlike NewOval and NewRectangle they do not run
  // Initialize.
  skRegisterClass(PString("TOval"), MakeFourCharCode("oval"), TOval::kClassId,
                  []() -> NonAbstractObject* { return new (std::nothrow) TOval(); }, sizeof(TOval));
  skRegisterClass(PString("TRectangle"), MakeFourCharCode("rect"), TRectangle::kClassId,
                  []() -> NonAbstractObject* { return new (std::nothrow) TRectangle(); }, sizeof(TRectangle));
}

// ---- TShapeMass ----

void TShapeMass::Initialize() {
  TMass::Initialize();
  fSquare = 0;
  fShapeSize = kZeroVector;
}

void TShapeMass::CalcRadius() {
  Extended w = Width(), h = Height();
  // The box is centred on the body's origin, with the top positive: width 4 and height 2 give -2,
  // 1, 2, -1. It is set before the base call, so that call already finds the new box.
  fBox = ExtRect{-w / 2, h / 2, w / 2, -h / 2};
  TMass::CalcRadius();
}

int16_t TShapeMass::ReadRecord(TTagReader* reader, int16_t tag) {
  // The test against 0 keeps a class without a body tag, whose GetBodyTag returns 0, from taking a
  // record with tag 0 as its size.
  if (tag == GetBodyTag() && tag != 0) {
    ExtVector size = reader->ReadVector();
    // The negated comparisons also catch NaN, which a plain "size.x < 0" would let through. Zero
    // is accepted here, though IsValid answers false for it.
    if (!(size.x >= 0) || !(size.y >= 0)) RaiseFailure(kBadBinaryData, 0);
    fShapeSize = size;
    CalcRadius();
    reader->SkipReserved(2);
    ShapeChanged(1);
    return 1;
  }
  if (tag == kShapeUndoRecord) {
    fShapeSize = reader->ReadVector();
    reader->SkipReserved(2);
    return TMass::ReadRecord(reader, tag);
  }
  // The record has no data; its presence is the value. The box is worked out again because Height
  // now returns the width: a 4 by 2 body becomes 4 by 4.
  if (tag == kSquareShapeRecord) {
    fSquare = 1;
    CalcRadius();
    ShapeChanged(1);
    return 1;
  }
  return TMass::ReadRecord(reader, tag);
}

void TShapeMass::WriteRecord(int16_t tag, TTagWriter* writer) {
  if ((tag == GetBodyTag() && tag != 0) || tag == kShapeUndoRecord) {
    writer->WriteVector(fShapeSize);
    writer->WriteReserved(2);
    return;
  }
  // Nothing is written, matching ReadRecord, which reads nothing for this tag.
  if (tag == kSquareShapeRecord) return;
  TMass::WriteRecord(tag, writer);
}

void TShapeMass::WriteRecords(TTagWriter* writer) {
  if (GetBodyTag() != 0) writer->WriteTag(GetBodyTag(), this);
  if (fSquare == 1) writer->WriteTag(kSquareShapeRecord, this);
  TMass::WriteRecords(writer);
}

TCommand* TShapeMass::MakeCreateTracker(int16_t tool, void* view, TLink* world, TTagReader* reader) {
  // The tracker is made through a table of functions. An unset entry gives null, meaning no
  // command.
  auto make = WorldTrackerMakers().shapeCreate;
  return make ? make(tool, view, world, reader, this) : nullptr;
}

TCommand* TShapeMass::MakeResizeTracker(void* view, TLink* world, int16_t handle, const TrackerPress& press) {
  auto make = WorldTrackerMakers().shapeResize;
  return make ? make(view, world, this, handle, press) : nullptr;
}

void TShapeMass::DrawResizeFeedback(SKPoint start, SKPoint current) {
  int16_t h0 = SKPointH(start), v0 = SKPointV(start), h1 = SKPointH(current), v1 = SKPointV(current);
  if (h0 == h1 || v0 == v1) return;
  // Sorting the coordinates lets the drag run in any direction. The far edges get one more pixel:
  // from (10, 20) to (30, 25) the frame spans 10 to 31 and 20 to 26.
  SKRect r{std::min(h0, h1), std::min(v0, v1), static_cast<int16_t>(std::max(h0, h1) + 1),
           static_cast<int16_t>(std::max(v0, v1) + 1)};
  skFrameRect(&r);
}

void TOval::DrawResizeFeedback(SKPoint start, SKPoint current) {
  int16_t h0 = SKPointH(start) + 1, v0 = SKPointV(start) + 1, h1 = SKPointH(current), v1 = SKPointV(current);
  if (SKPointH(start) == h1 || SKPointV(start) == v1) return;
  SKRect r{std::min(h0, h1), std::min(v0, v1), std::max(h0, h1), std::max(v0, v1)};
  skFrameOval(&r);
  int16_t ch = static_cast<int16_t>((r.left + r.right) / 2), cv = static_cast<int16_t>((r.top + r.bottom) / 2);
  skMoveTo(ch, cv);
  // The line stops one short of the right edge: a box from 11 to 31 has its centre at 21 and the
  // line ends at 30.
  skLineTo(static_cast<int16_t>(ch + (r.right - r.left) / 2 - 1), cv);
}

void TShapeMass::SetDefaultSizeFor(TLink* world) {
  auto* w = dynamic_cast<TWorld*>(world);
  SetDefaultSize(w ? w->GetDefaultSize() : 0.1L);
}

void TShapeMass::SetDefaultSize(Extended size) {
  fShapeSize = {size, size};
  CalcRadius();
  ShapeChanged(1);
}

void TShapeMass::Resize(const ExtVector&, const ExtVector& corner, const TransformRecord& worldToLocal,
                        const TransformRecord& localToWorld) {
  ExtVector d;
  // In this frame the anchor is the origin, so d is the dragged diagonal and its signs tell which
  // side of the anchor the body lies on.
  TransformPoint(worldToLocal, corner, &d);
  Extended step = GetSnapStep();
  if (fSquare == 1) {
    // The centre lies at half the size, so a doubled step keeps a square's centre offset on whole
    // snap steps.
    step *= 2;
    auto withSign = [](Extended magnitude, Extended of) { return of > 0 ? magnitude : -magnitude; };
    // The shorter side wins and each sign is kept: (3, -2) becomes (2, -2).
    if (std::fabs(d.x) <= std::fabs(d.y))
      d.y = withSign(std::fabs(d.x), d.y);
    else
      d.x = withSign(std::fabs(d.y), d.x);
  }
  ExtSnapToMultiple(&d.x, step);
  ExtSnapToMultiple(&d.y, step);
  ExtVector size = fShapeSize, offset;
  // A drag of less than one step keeps the old size. With step 0.1 and width 0.5, a snapped -0.3
  // gives width 0.3 and offset -0.15, while 0 leaves 0.5 and puts the centre at +0.25.
  if (std::fabs(d.x) >= step) {
    size.x = std::fabs(d.x);
    offset.x = d.x / 2;
  } else {
    offset.x = size.x / 2;
  }
  if (std::fabs(d.y) >= step) {
    size.y = std::fabs(d.y);
    offset.y = d.y / 2;
  } else {
    offset.y = size.y / 2;
  }
  ExtVector centre;
  TransformPoint(localToWorld, offset, &centre);
  SetWorldPose(ExtTriple{centre.x, centre.y, GetAngle()});
  fShapeSize = size;
  CalcRadius();
  ShapeChanged(1);
}

// ---- TRectangle ----

void TRectangle::CalcArea() {
  Extended w = fShapeSize.x;
  // A square may still hold another value in fShapeSize.y, so only the width counts: 4 by 2 marked
  // square has area 16.
  SetArea(fSquare == 1 ? w * w : w * fShapeSize.y);
}

Extended TRectangle::GetPlanarMoment() {
  Extended w = fShapeSize.x, h = fShapeSize.y;
  return (GetMass() * (w * w + h * h)) / 12;
}

// ---- TOval ----

void TOval::Initialize() {
  fShowZeroLine = 1;
  TShapeMass::Initialize();
  // This must follow the base Initialize, which clears fSquare.
  fSquare = 1;
}

int16_t TOval::GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) {
  if (code != MakeFourCharCode("shw0")) return TShapeMass::GetBooleanProperty(code, value, enabled);
  *value = fShowZeroLine;
  return 1;
}

void TOval::SetBooleanProperty(FourCharCode code, int16_t value) {
  if (code != MakeFourCharCode("shw0")) return TShapeMass::SetBooleanProperty(code, value);
  fShowZeroLine = value;
  InvalidateScene();
}

int16_t TOval::ReadRecord(TTagReader* reader, int16_t tag) {
  if (tag != kOvalRecord) return TShapeMass::ReadRecord(reader, tag);
  fShowZeroLine = reader->ReadBoolean();
  return 1;
}

void TOval::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag != kOvalRecord) return TShapeMass::WriteRecord(tag, writer);
  writer->WriteBoolean(fShowZeroLine);
}

void TOval::WriteRecords(TTagWriter* writer) {
  writer->WriteTag(kOvalRecord, this);
  TShapeMass::WriteRecords(writer);
}

void TOval::CalcArea() { SetArea(kShapePi * fRadiusSquared); }
// These are the factors of a disc, a thin ring and a solid ball. Mass 2 with fRadiusSquared 9
// gives 9, 18 and 7.2.
Extended TOval::GetPlanarMoment() { return 0.5L * GetMass() * fRadiusSquared; }
Extended TOval::GetShellMoment() { return GetMass() * fRadiusSquared; }
Extended TOval::Get3DSolidMoment() { return 0.4L * GetMass() * fRadiusSquared; }
