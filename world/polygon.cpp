/*
 * Keeps a body's outline as points in a linked table and derives its bounds, area, centroid and
 * moment from them. The points go to the engine through CalcAreaMomentCentroid; CentreOnCentroid
 * then makes the centroid the body's origin by shifting the vertices one way and the body the
 * other, so the outline stays put in the world. fCentred tells whether that has been done, and
 * reading a polygon clears it. Scaling is a session: BeginScale takes a snapshot, DragScale works
 * from it on each call and EndScale frees it.
 */
#include "world/polygon.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/engine.h"
#include "toolbox/ext_image.h"
#include "toolbox/tagreader.h"
#include "toolbox/tagwriter.h"

TPolygon* NewPolygon() {
  auto* p = new (std::nothrow) TPolygon();
  return InitializeOrFree(p, [](TPolygon& o) { o.Initialize(); });
}

void RegisterPolygonClass() {
  skRegisterClass(PString("TPolygon"), MakeFourCharCode("poly"), TPolygon::kClassId,
                  []() -> NonAbstractObject* { return new (std::nothrow) TPolygon(); }, sizeof(TPolygon));
}

TPolygon::~TPolygon() { EndScale(); }

void TPolygon::Initialize() {
  fVertexTable = nullptr;
  fBadOutline = fCentred = 0;
  fScaleState = nullptr;
  TMass::Initialize();
}

void TPolygon::LinkChanged(TLink* sender, int16_t code) {
  TMass::LinkChanged(sender, code);
  if (sender == fVertexTable) ViewChanged();
}

void TPolygon::LinkRemoved(TLink* object) {
  if (object == fVertexTable) fVertexTable = nullptr;
  TMass::LinkRemoved(object);
}

void TPolygon::SetVertexTable(TTable* table) {
  if (table == fVertexTable) return;
  if (fVertexTable) {
    int16_t previous = SetUnlinkAllowed(0);
    TLink::LinkRemove(this, fVertexTable);
    SetUnlinkAllowed(previous);
  }
  fVertexTable = table;
  if (table) TLink::LinkAdd(this, table);
  CalcRadius();
  ShapeChanged(1);
}

// ---- records ----

int16_t TPolygon::ReadRecord(TTagReader* reader, int16_t tag) {
  if (tag != kPolygonBodyRecord) return TMass::ReadRecord(reader, tag);
  // The table is not at hand yet: the link is noted here and arrives later through
  // ReadLinkedObject. The two reserved units skipped match those WriteRecord puts after the
  // reference.
  reader->NoteLink(kPolygonBodyRecord, this);
  reader->SkipReserved(2);
  return 1;
}

void TPolygon::ReadLinkedObject(TTagReader* reader, int16_t tag, int16_t recordType, TStreamObject* found) {
  if (recordType != kPolygonBodyRecord) return TMass::ReadLinkedObject(reader, tag, recordType, found);
  auto* table = dynamic_cast<TTable*>(found);
  if (!table) RaiseFailure(kBadBinaryData, 0);
  SetVertexTable(table);
}

void TPolygon::EndRead(TTagReader* reader) {
  TMass::EndRead(reader);
  fCentred = 0;
}

void TPolygon::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag == kShapeUndoRecord) return;
  if (tag != kPolygonBodyRecord) return TMass::WriteRecord(tag, writer);
  writer->WriteObjectRef(fVertexTable);
  writer->WriteReserved(2);
}

void TPolygon::WriteObject(TTagWriter* writer, int16_t byReference) {
  if (fVertexTable) fVertexTable->WriteObject(writer, byReference);
  TMass::WriteObject(writer, byReference);
}

void TPolygon::WriteRecords(TTagWriter* writer) {
  writer->WriteTag(kPolygonBodyRecord, this);
  TMass::WriteRecords(writer);
}

// ---- vertices ----

void TPolygon::SetLastVertex(const ExtVector& v) {
  if (!fVertexTable || CountVertices() == 0) return;
  fVertexTable->SetPoint(CountVertices(), v);
  ViewChanged();
}

void TPolygon::AppendVertex(const ExtVector& v) {
  if (!fVertexTable) {
    TTable* table = NewTable();
    OnFailure([&] { SetVertexTable(table); }, [&](const Failure&) { table->Free(); });
    // SetVertexTable has already linked the table to this polygon, so an owner that is the polygon
    // itself must not be linked a second time.
    if (TLink* owner = GetOwner(); owner && owner != this) TLink::LinkAdd(owner, table);
  }
  fVertexTable->AppendPoint(v);
  ViewChanged();
}

ExtVector TPolygon::RemoveLastVertex() {
  // An empty outline answers the zero vector, which looks the same as a removed vertex at the
  // origin; callers that care must check CountVertices first.
  if (!fVertexTable || CountVertices() == 0) return kZeroVector;
  ExtVector v = fVertexTable->RemoveLastPoint();
  ViewChanged();
  return v;
}

bool TPolygon::GetVertex(int16_t i, ExtVector* out) {
  if (i < 1 || i > CountVertices()) return false;
  *out = fVertexTable->GetPoint(i);
  return true;
}

void TPolygon::ComputeBounds() {
  // The box starts as the origin and only grows, so it contains the origin: x values from 2 to 5
  // give left 0 and right 5. The radius is kept squared, so a farthest vertex at (3, 4) gives 25.
  ExtRect box{0, 0, 0, 0};
  Extended r2 = 0;
  for (int16_t i = 1; i <= CountVertices(); ++i) {
    ExtVector v = fVertexTable->GetPoint(i);
    r2 = std::max(r2, v.x * v.x + v.y * v.y);
    box.left = std::min(box.left, v.x);
    box.right = std::max(box.right, v.x);
    box.bottom = std::min(box.bottom, v.y);
    box.top = std::max(box.top, v.y);
  }
  fBox = box;
  fRadiusSquared = r2;
}

void TPolygon::CalcAreaMomentCentroid(Extended* area, Extended* moment, ExtVector* cofm) {
  *area = fArea;
  *moment = fMomentValue->fValue;
  *cofm = {fCofMX->fValue, fCofMY->fValue};
  const int16_t n = CountVertices();
  if (n < 2) return;
  // Each point takes 20 bytes, x in the first 10 and y in the next 10, so the second point's y
  // starts at byte 30.
  std::vector<uint8_t> points(static_cast<size_t>(n) * 20);
  for (int16_t i = 0; i < n; ++i) {
    ExtVector v = fVertexTable->GetPoint(static_cast<int16_t>(i + 1));
    PutExt(&points[static_cast<size_t>(i) * 20], v.x);
    PutExt(&points[static_cast<size_t>(i) * 20 + 10], v.y);
  }
  fBadOutline = 0;
  long double a = 0, m = 0;
  uint8_t centre[20] = {};
  int32_t status = area_cofm(points.data(), n, &a, &m, centre);
  // Zero must stay zero, so only a nonzero status is shifted: 2010 becomes -27989, which is
  // kBadOutlineCode. That code sets the flag and keeps the results; other codes raise a failure.
  int16_t code = static_cast<int16_t>(status == 0 ? 0 : status - 29999);
  if (code == kBadOutlineCode)
    fBadOutline = 1;  // the engine's approximate values stand
  else if (code != 0)
    RaiseFailure(code, 0);
  *area = std::fabs(a);
  *moment = m;
  *cofm = {GetExt(centre), GetExt(centre + 10)};
}

void TPolygon::CalcArea() {
  Extended area, moment;
  ExtVector cofm;
  CalcAreaMomentCentroid(&area, &moment, &cofm);
  SetArea(area);
}

Extended TPolygon::GetPlanarMoment() {
  Extended area, moment;
  ExtVector cofm;
  CalcAreaMomentCentroid(&area, &moment, &cofm);
  return GetDensity() * moment;
}

void TPolygon::CentreOnCentroid() {
  Extended area, moment;
  ExtVector c;
  CalcAreaMomentCentroid(&area, &moment, &c);
  // Set before anything moves, so that a GetLocalCofM call made during the move does not start
  // centring again. A centroid already at the origin counts as centred too.
  fCentred = 1;
  // The centroid in body coordinates is the offset of the centre of mass from the origin:
  // the vertices take it off and the body moves by it (turned into world axes).
  if (c.x == 0 && c.y == 0) return;
  for (int16_t i = 1; i <= CountVertices(); ++i) {
    ExtVector v = fVertexTable->GetPoint(i);
    if (c.x != 0) v.x -= c.x;
    if (c.y != 0) v.y -= c.y;
    fVertexTable->SetPoint(i, v);
  }
  // Turns the offset by the body's angle, because the vertices are in body axes and the move is in
  // world axes. At a quarter turn s is 1 and k is 0, so an offset of (2, 0) moves the body by (0,
  // 2).
  Extended s, k;
  ExtSinCos(&s, &k, GetAngle());
  MoveWorldBy(ExtVector{k * c.x - s * c.y, s * c.x + k * c.y});
  ComputeBounds();
  ShapeChanged(1);
}

void TPolygon::Recentre() {
  CentreOnCentroid();
  // CentreOnCentroid returns early when the centroid is already at the origin, without measuring
  // the bounds, so they are computed here in either case.
  ComputeBounds();
}

ExtVector TPolygon::GetLocalCofM() {
  // This getter can change the object: the first call after a read may shift the vertices and move
  // the body.
  if (!fCentred) CentreOnCentroid();
  return TMass::GetLocalCofM();
}

bool TPolygon::Vect2Inside(const ExtVector& p) {
  if (!fVertexTable || !TMass::Vect2Inside(p)) return false;
  return fVertexTable->PointInside(p);
}

// ---- scaling by a corner handle ----

TCommand* TPolygon::MakeCreateTracker(int16_t tool, void* view, TLink* world, TTagReader* reader) {
  auto make = WorldTrackerMakers().shapeCreate;
  return make ? make(tool, view, world, reader, this) : nullptr;
}

TCommand* TPolygon::MakeResizeTracker(void* view, TLink* world, int16_t handle, const TrackerPress& press) {
  auto make = WorldTrackerMakers().shapeResize;
  return make ? make(view, world, this, handle, press) : nullptr;
}

void TPolygon::BeginScale(const ExtVector& anchor, const ExtVector& corner) {
  if (!fVertexTable) RaiseFailure(kMemFullErr, 0);
  EndScale();
  fScaleState = new (std::nothrow) PolygonScaleState();
  FailIfNull(fScaleState);
  OnFailure(
      [&] {
        PolygonScaleState& st = *fScaleState;
        st.angle = GetAngle();
        // The anchor frame has the anchor as its origin and the body's angle as its direction. For
        // an unturned body, anchor (1, 1) and corner (5, 3) give a corner of (4, 2). Sharing the
        // body's axes lets the snapshot below be a plain subtraction.
        TransformFromPose(ExtTriple{anchor.x, anchor.y, st.angle}, &st.anchorToWorld);
        TransformInvert(st.anchorToWorld, &st.worldToAnchor);
        TransformPoint(st.worldToAnchor, corner, &st.corner);
        if (st.corner.x == 0 && st.corner.y == 0) RaiseFailure(0, 0);
        ExtVector a = anchor;
        WorldToLocalPoint(&a);
        for (int16_t i = 1; i <= CountVertices(); ++i) {
          ExtVector v = fVertexTable->GetPoint(i);
          st.points.push_back({v.x - a.x, v.y - a.y});
        }
      },
      [&](const Failure&) { EndScale(); });
}

void TPolygon::DragScale(int16_t, const ExtVector&, const ExtVector& point) {
  if (!fScaleState || !fVertexTable) return;
  PolygonScaleState& st = *fScaleState;
  ExtVector q;
  TransformPoint(st.worldToAnchor, point, &q);
  Extended step = GetSnapStep();
  // Keeps the dragged corner at least one snap step from the anchor on each axis, on the side it
  // is on: with a step of 0.5, -0.2 becomes -0.5. A positive step thus prevents a scale of zero,
  // while a negative scale mirrors the outline.
  for (Extended* c : {&q.x, &q.y})
    if (std::fabs(*c) < step) *c = *c < 0 ? -step : step;
  // An axis on which the outline has no extent keeps its coordinates instead of dividing by 0.
  Extended sx = st.corner.x != 0 ? q.x / st.corner.x : 1;
  Extended sy = st.corner.y != 0 ? q.y / st.corner.y : 1;
  const int16_t n = std::min<int16_t>(CountVertices(), static_cast<int16_t>(st.points.size()));
  for (int16_t i = 1; i <= n; ++i) {
    // Scaling starts from the snapshot, not from the last drag, so rounding does not build up.
    // With a corner of (4, 2) dragged to (6, 1), the scales are 1.5 and 0.5.
    const ExtVector& p = st.points[static_cast<size_t>(i - 1)];
    fVertexTable->SetPoint(i, ExtVector{p.x * sx, p.y * sy});
  }
  // The table holds anchor-relative points at this moment, so the centroid comes out in the anchor
  // frame and anchorToWorld can place the body on it. Only then is it taken off the vertices: with
  // a centroid of (3, 1), the anchor corner (0, 0) becomes (-3, -1) and stays where it was in the
  // world.
  Extended area, moment;
  ExtVector c;
  CalcAreaMomentCentroid(&area, &moment, &c);
  ExtVector at;
  TransformPoint(st.anchorToWorld, c, &at);
  SetWorldPose(ExtTriple{at.x, at.y, st.angle});
  for (int16_t i = 1; i <= n; ++i) {
    ExtVector v = fVertexTable->GetPoint(i);
    fVertexTable->SetPoint(i, ExtVector{v.x - c.x, v.y - c.y});
  }
  ComputeBounds();
  ShapeChanged(1);
}

void TPolygon::EndScale() {
  delete fScaleState;
  fScaleState = nullptr;
}
