/*
 * Turns a scale, an angle and a screen origin, held as value objects, into transforms between the
 * world and the screen. The setters store values and call Invalidate, and Rebuild makes the
 * transforms again when one is next asked for. Code that stores into the value objects directly
 * must call Invalidate as well, or the old transforms stay in use. Frame coordinates have y
 * upwards and screen points have it downwards, so the vertical sign flips where points come in.
 */
#include "world/refframe.h"

#include <new>

#include "world/handlerlink.h"
#include "world/thing.h"

TReferenceFrame::~TReferenceFrame() {
  fScale = ::FreeObject(fScale);
  fAngle = ::FreeObject(fAngle);
  fOriginX = ::FreeObject(fOriginX);
  fOriginY = ::FreeObject(fOriginY);
}

void TReferenceFrame::Initialize() {
  fFrameName = PString("?");
  fRefThing = nullptr;
  fShowAxes = fShowEye = 0;
  fFullValid = fInverseValid = 0;
  fScale = NewEquation();
  fAngle = NewEquation();
  fOriginX = NewEquation();
  fOriginY = NewEquation();
}

TReferenceFrame* NewReferenceFrame() {
  auto* f = new (std::nothrow) TReferenceFrame();
  FailIfNull(f);
  return InitializeOrFree(f, [](TReferenceFrame& x) { x.Initialize(); });
}

void TReferenceFrame::CopyFrom(const TReferenceFrame& s) {
  // The values are copied into this frame's own objects, since each frame frees its four on
  // destruction. The followed object is only pointed to.
  fScale->CopyFrom(*s.fScale);
  fOriginX->CopyFrom(*s.fOriginX);
  fOriginY->CopyFrom(*s.fOriginY);
  fAngle->CopyFrom(*s.fAngle);
  fFrameName = s.fFrameName;
  fRefThing = s.fRefThing;
  fShowAxes = s.fShowAxes;
  fShowEye = s.fShowEye;
  Invalidate();
}

void TReferenceFrame::Follow(TLink* object) {
  // Null or the object already followed changes neither the origin nor the angle; the call only
  // moves the name on to its next number.
  if (!object || object == fRefThing) {
    NextName();
    return;
  }
  fRefThing = object;
  if (auto* thing = dynamic_cast<TThing*>(object)) {
    ExtVector origin = thing->GetOriginScreen();
    SetOriginFromPoint(VectorToPoint(origin));
    ExtTriple pose;
    thing->GetWorldPose(&pose, 1);
    SetAngle(pose.third);
  }
  if (auto* named = dynamic_cast<TNamedLink*>(object)) fFrameName = named->fName;
}

void TReferenceFrame::NextName() {
  PString name = fFrameName;
  // The position counts from 1, with 0 for not found, so as a zero-based index it is the character
  // after the "#". "Car" becomes "Car#2", "Car#9b" becomes "Car#10" and a bare "Car#" becomes
  // "Car#1".
  int hash = PStrPos(PString("#"), name);
  if (hash == 0) {
    PStrAppend(name, PString("#2"));
    fFrameName = name;
    return;
  }
  // The leading digits after the first "#" are the number; anything after them is dropped.
  int32_t n = 0;
  for (int i = hash; i < name.length(); ++i) {
    char c = name.c_str()[i];
    if (c < '0' || c > '9') break;
    // Further digits are ignored once the number has nine, so it stays at or below 999999999 and
    // adding 1 cannot overflow.
    if (n < 100000000) n = n * 10 + (c - '0');
  }
  name.SetLength(hash);
  PString digits;
  IntegerToText(n + 1, digits);
  PStrAppend(name, digits);
  fFrameName = name;
}

void TReferenceFrame::Rebuild() {
  if (fFullValid) return;
  TransformRecord t;
  TransformScaling(&t, fScale->GetConstant());
  ExtVector origin{fOriginX->GetConstant(), fOriginY->GetConstant()};
  TransformTranslate(&t, origin);
  // Saved before the angle is applied: point conversion uses this unrotated transform, and
  // fFullValid vouches for both.
  fPlainTransform = t;
  if (fAngle->GetConstant() != 0) {
    TransformRecord r;
    TransformRotation(&r, fAngle->GetConstant());
    TransformRecord full;
    TransformCompose(t, r, &full);
    t = full;
  }
  fFullTransform = t;
  fFullValid = 1;
}

void TReferenceFrame::GetTransform(TransformRecord* out) {
  Rebuild();
  *out = fFullTransform;
}

void TReferenceFrame::GetUnrotatedTransform(TransformRecord* out) {
  Rebuild();
  *out = fPlainTransform;
}

void TReferenceFrame::SetOriginFromPoint(SKPoint p) {
  fOriginX->StoreValue(SKPointH(p));
  // A screen point (100, 50) is stored as (100, -50).
  fOriginY->StoreValue(-static_cast<Extended>(SKPointV(p)));
  Invalidate();
}

void TReferenceFrame::ScrollBy(SKPoint offset) {
  // The origin moves against the offset: from a stored (100, -50), an offset of (10, 5) gives (90,
  // -45), which is 10 left and 5 up on the screen.
  fOriginX->StoreValue(fOriginX->GetConstant() - SKPointH(offset));
  fOriginY->StoreValue(fOriginY->GetConstant() + SKPointV(offset));
  Invalidate();
}

void TReferenceFrame::SetAngle(Extended angle) {
  fAngle->StoreValue(angle);
  Invalidate();
}

void TReferenceFrame::SetScale(Extended scale) {
  fScale->StoreValue(scale);
  Invalidate();
}

void TReferenceFrame::ZoomAbout(const ExtVector& c, Extended factor) {
  // Scaling the origin's distance from the centre keeps the centre fixed. With origin 100, centre
  // 40 and factor 2, the origin becomes 160; at scale 1, world -60 was shown at 40, and at scale 2
  // it still is.
  fOriginX->StoreValue(c.x + factor * (fOriginX->GetConstant() - c.x));
  fOriginY->StoreValue(c.y + factor * (fOriginY->GetConstant() - c.y));
  fScale->StoreValue(fScale->GetConstant() * factor);
  Invalidate();
}

void TReferenceFrame::SetOriginAndScale(const ExtVector& origin, Extended scale) {
  fOriginX->StoreValue(origin.x);
  fOriginY->StoreValue(origin.y);
  fScale->StoreValue(scale);
  Invalidate();
}

void TReferenceFrame::Invalidate() { fFullValid = fInverseValid = 0; }

SKPoint TReferenceFrame::WorldToScreen(const ExtVector& v) {
  Rebuild();
  SKPoint p;
  TransformToIntPoint(fPlainTransform, v, &p);
  return p;
}

ExtVector TReferenceFrame::ScreenToWorld(SKPoint p) {
  if (!fInverseValid || !fFullValid) {
    TransformRecord t;
    GetUnrotatedTransform(&t);
    TransformInvert(t, &fInverseTransform);
    fInverseValid = 1;
  }
  ExtVector v{static_cast<Extended>(SKPointH(p)), -static_cast<Extended>(SKPointV(p))};
  ExtVector out;
  TransformPoint(fInverseTransform, v, &out);
  return out;
}

TEquation* const* TReferenceFrame::FormulaOrder(TEquation** out) const {
  out[0] = fOriginX, out[1] = fOriginY, out[2] = fAngle, out[3] = fScale;
  return out;
}

int16_t TReferenceFrame::CountFormulas() {
  TEquation* order[4];
  int16_t n = 0;
  // The first element must stay first: a braced list is evaluated left to right, so the
  // FormulaOrder call fills the array before the other elements are read.
  for (TEquation* e : {FormulaOrder(order)[0], order[1], order[2], order[3]}) n += e->IsFormula() ? 1 : 0;
  return n;
}

void TReferenceFrame::TakeHistoryValues(Extended (*next)(void* cursor), void* cursor) {
  TEquation* order[4];
  FormulaOrder(order);
  // Values carry no label, so the same equations must be formulas as when they were written. If
  // only the angle and scale are, the first value goes to the angle and the second to the scale.
  for (TEquation* e : order)
    if (e->IsFormula()) e->StoreValue(next(cursor));
  Invalidate();
}

void TReferenceFrame::WriteFormulaValues(TTagWriter* writer) {
  TEquation* order[4];
  FormulaOrder(order);
  for (TEquation* e : order)
    if (e->IsFormula()) writer->WriteValue(*e);
}

void TReferenceFrame::WriteFields(TTagWriter* writer) {
  writer->WriteObjectRef(fRefThing);
  writer->WriteStringArg(1, fFrameName);
  // Axes are bit 0 and the eye is bit 1, so both shown gives 3. ReadFields takes the fields in
  // this same order, and the two must change together.
  writer->WriteShort(static_cast<int16_t>((fShowAxes ? 1 : 0) | (fShowEye ? 2 : 0)));
  writer->WriteValue(*fScale);
  writer->WriteValue(*fOriginX);
  writer->WriteValue(*fOriginY);
  writer->WriteValue(*fAngle);
  writer->WriteReserved(2);
}

void TReferenceFrame::ReadFields(TTagReader* reader, TStreamObject* world, int16_t recordType,
                                 int16_t index, int16_t* changed) {
  int16_t id = reader->ReadShort();
  fPendingFollow = id;
  // The pending link carries the frame's index in the tag field so the world finds the frame.
  reader->fNewLinks.push_back(TTagReader::PendingLink{world, index, recordType, id});
  fFrameName = reader->ReadPStr();
  int16_t flags = reader->ReadShort();
  fShowAxes = flags & 1;
  fShowEye = (flags >> 1) & 1;
  for (TEquation* e : {fScale, fOriginX, fOriginY, fAngle}) {
    // Noted before the read overwrites it, so a formula replaced by a constant counts as a change
    // too. The flag is only ever set here, so the caller must clear it beforehand.
    bool was = e->IsFormula();
    reader->ReadValue(e);
    if (was || e->IsFormula()) *changed = 1;
  }
  reader->SkipReserved(2);
  Invalidate();
}
