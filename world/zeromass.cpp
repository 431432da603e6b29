/*
 * Keeps the fixed ground body in step with the window and draws the world's coordinate axes on it.
 * SetViewSize and SetShowAxes just record what changed and call ViewChanged; PrepareScreen later
 * turns the view transform into the visible world rectangle and two screen lines, which
 * DrawSceneLayer strokes as stored. PrepareScreen must therefore run before drawing. The axes
 * switch is the one value saved, in a record of its own.
 */
#include "world/zeromass.h"

#include <algorithm>
#include <new>

#include "toolbox/port.h"
#include "toolbox/tagreader.h"
#include "toolbox/tagwriter.h"
#include "world/world_commands.h"

TZeroMass* NewZeroMass() {
  auto* z = new (std::nothrow) TZeroMass();
  return InitializeOrFree(z, [](TZeroMass& o) { o.Initialize(); });
}

// The factory constructs without calling Initialize, so such an object starts from the field
// defaults in the class.
void RegisterZeroMassClass() {
  skRegisterClass(PString("TZeroMass"), MakeFourCharCode("zero"), TZeroMass::kClassId,
                  []() -> NonAbstractObject* { return new (std::nothrow) TZeroMass(); }, sizeof(TZeroMass));
}

void TZeroMass::Initialize() {
  fViewRect = ShortRect{0, 0, 1024, 1024};
  fViewRectChanged = 1;
  fShowAxes = 0;
  fAxesDirty = 0;
  TMass::Initialize();
  // Set after the base Initialize so that id 0 and the identity transform are what remains.
  fID = 0;
  for (char& c : fIDText) c = 0;
  fBodyToWorld = kIdentityTransform;
}

int16_t TZeroMass::ReadRecord(TTagReader* reader, int16_t tag) {
  if (tag != kZeroMassRecord) return TMass::ReadRecord(reader, tag);
  // Going through the setter also marks the axis lines for building. The reads must keep the order
  // and sizes of WriteRecord.
  SetShowAxes(reader->ReadBoolean());
  reader->SkipReserved(3);
  return 1;
}

void TZeroMass::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag != kZeroMassRecord) return TMass::WriteRecord(tag, writer);
  writer->WriteBoolean(fShowAxes);
  writer->WriteReserved(3);
}

void TZeroMass::WriteObject(TTagWriter* writer, int16_t byReference) {
  // A reference to the ground leaves nothing in the stream.
  if (byReference) return;
  TMass::WriteObject(writer, byReference);
}

void TZeroMass::WriteRecords(TTagWriter* writer) { writer->WriteTag(kZeroMassRecord, this); }

int16_t TZeroMass::GetCommandState(int16_t command, int16_t* enabled, int16_t* checked) {
  if (command != cShowAxes) return TMass::GetCommandState(command, enabled, checked);
  *enabled = 1;
  *checked = fShowAxes == 1;
  return 1;
}

void TZeroMass::DoObjectCommand(int16_t command, int16_t on) {
  if (command != cShowAxes) return TMass::DoObjectCommand(command, on);
  // Toggles and ignores `on`: with the axes hidden, a call with 0 shows them.
  SetShowAxes(!fShowAxes);
  InvalidateScene();
}

TCommand* TZeroMass::DoMenuCommand(int16_t command, int16_t* out) {
  if (command != cShowAxes) return TMass::DoMenuCommand(command, out);
  DoObjectCommand(cShowAxes, 0);
  *out = 1;
  return nullptr;
}

void TZeroMass::SetShowAxes(int16_t on) {
  if (on == fShowAxes) return;
  fShowAxes = on;
  // Expects 0 or 1, since other code tests for exactly 1. Hiding needs no lines, so it clears the
  // flag too.
  fAxesDirty = on;
  ViewChanged();
}

void TZeroMass::SetViewSize(int32_t size) {
  // A size of 26215000 is 400 * 65536 + 600, giving a rectangle 600 wide and 400 high.
  fViewRect = ShortRect{0, 0, SKPointH(static_cast<SKPoint>(size)), SKPointV(static_cast<SKPoint>(size))};
  fViewRectChanged = 1;
  ViewChanged();
}

void TZeroMass::PrepareScreen(const TransformRecord& t) {
  if (fBodyToScreenValid) return;
  // Kept for the comparison below, because the next line overwrites it.
  TransformRecord previous = fBodyToScreen;
  fBodyToScreen = t;
  fBodyToScreenValid = 1;
  fScreenToBodyValid = 0;
  // With either term zero the window's edges run parallel to the world axes, so two opposite
  // corners are enough to bound it.
  bool notTurned = t.a == 0 || t.b == 0;
  if (fViewRectChanged || t.tx != previous.tx || t.ty != previous.ty || t.angle != previous.angle ||
      t.scale != previous.scale) {
    BuildScreenToBody();
    auto toWorld = [&](int16_t h, int16_t v) {
      ExtVector w;
      TransformShortPoint(fScreenToBody, MakeSKPoint(h, v), &w);
      return w;
    };
    ExtVector a = toWorld(fViewRect.left, fViewRect.top), c = toWorld(fViewRect.right, fViewRect.bottom);
    if (notTurned) {
      fBox = ExtRect{std::min(a.x, c.x), std::max(a.y, c.y), std::max(a.x, c.x), std::min(a.y, c.y)};
    } else {
      ExtVector b = toWorld(fViewRect.left, fViewRect.bottom);
      // The fourth corner completes the parallelogram: a (0,0), b (3,-4) and c (7,-1) give d
      // (4,3), and fBox becomes left 0, top 3, right 7, bottom -4. World y grows upward, so top is
      // the larger value.
      ExtVector d{c.x - b.x + a.x, c.y - b.y + a.y};
      fBox = ExtRect{std::min({a.x, b.x, c.x, d.x}), std::max({a.y, b.y, c.y, d.y}),
                     std::max({a.x, b.x, c.x, d.x}), std::min({a.y, b.y, c.y, d.y})};
    }
    fViewRectChanged = 0;
    // Hidden axes are not computed; SetShowAxes raises the flag when they are shown.
    fAxesDirty = fShowAxes;
  }
  if (fAxesDirty == 1) {
    if (notTurned) {
      fOriginValid = 0;
      SKPoint o = GetQDPos();
      int16_t oh = SKPointH(o), ov = SKPointV(o);
      // Here fXAxis is the horizontal screen line through the origin. With a 1024 by 1024 view and
      // the origin at (300,1500) it is absent, while the vertical line runs from (300,0) to
      // (300,1024).
      fHasXAxis = fViewRect.top <= ov && ov <= fViewRect.bottom;
      if (fHasXAxis) {
        fXAxis[0] = MakeSKPoint(fViewRect.left, ov);
        fXAxis[1] = MakeSKPoint(fViewRect.right, ov);
      }
      fHasYAxis = fViewRect.left <= oh && oh <= fViewRect.right;
      if (fHasYAxis) {
        fYAxis[0] = MakeSKPoint(oh, fViewRect.top);
        fYAxis[1] = MakeSKPoint(oh, fViewRect.bottom);
      }
    } else {
      // Extends the segment by its own length at both ends, so ends at 100 and 400 become -200 and
      // 700 and lie well beyond the window.
      auto lengthened = [&](const ExtVector& w1, const ExtVector& w2, SKPoint out[2]) {
        SKPoint p1, p2;
        TransformToIntPoint(t, w1, &p1);
        TransformToIntPoint(t, w2, &p2);
        auto twice = [](int16_t x, int16_t y) { return static_cast<int16_t>(2 * x - y); };
        out[0] = MakeSKPoint(twice(SKPointH(p1), SKPointH(p2)), twice(SKPointV(p1), SKPointV(p2)));
        out[1] = MakeSKPoint(twice(SKPointH(p2), SKPointH(p1)), twice(SKPointV(p2), SKPointV(p1)));
      };
      fHasXAxis = fBox.bottom <= 0 && fBox.top >= 0;
      if (fHasXAxis) lengthened({fBox.left, 0}, {fBox.right, 0}, fXAxis);
      fHasYAxis = fBox.left <= 0 && fBox.right >= 0;
      if (fHasYAxis) lengthened({0, fBox.bottom}, {0, fBox.top}, fYAxis);
    }
    fAxesDirty = 0;
  }
  fBodyToScreenValid = 1;
}

void TZeroMass::DrawSceneLayer(const SKRect&, uint8_t) {
  // The fHas flags keep their last values while the axes are hidden, so fShowAxes must be tested
  // as well.
  if (!fShowAxes || (!fHasXAxis && !fHasYAxis)) return;
  if (fHasXAxis) {
    skMoveTo(SKPointH(fXAxis[0]), SKPointV(fXAxis[0]));
    skLineTo(SKPointH(fXAxis[1]), SKPointV(fXAxis[1]));
  }
  if (fHasYAxis) {
    skMoveTo(SKPointH(fYAxis[0]), SKPointV(fYAxis[0]));
    skLineTo(SKPointH(fYAxis[1]), SKPointV(fYAxis[1]));
  }
}
