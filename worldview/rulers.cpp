/*
 * Draws the rulers beside a master view, with a dotted marker that follows the mouse. DrawScene
 * sets the font and calls DrawTicks, which has the master's EachTick report the ticks along fAxis;
 * DrawTick and DrawLabel then place them for the horizontal or the vertical ruler. Ticks belong to
 * the scene layer and the marker to the front layer, so a mouse move invalidates thin strips,
 * while a change of scale or world invalidates the whole scene. The marker's old place must be
 * invalidated before fMarkerPos is overwritten, or the old line would stay.
 */
#include "worldview/rulers.h"

#include <cmath>
#include <new>

#include "platform/gdi.h"
#include "platform/window.h"
#include "toolbox/port.h"
#include "toolbox/text.h"
#include "world/unitcode.h"
#include "world/unithandler.h"

namespace {

constexpr uint16_t kRulerFontResource = 0x8176;
constexpr int16_t kLabelGap = 9;
constexpr int16_t kLabelDigits = 4;

// The nearest multiple of step to x.
Extended NearestMultiple(Extended x, Extended step) { return std::round(x / step) * step; }

}  // namespace

// Decides whether a walk that labels every other major tick starts with the first one. With m =
// 10, a value of 20 is accepted at once, within a relative tolerance that absorbs rounding. 40
// passes because its nearest multiple of 20 is 40 while that of 50 is 60. 30 fails because 30 and
// 40 both give 40, so the label goes to the next tick.
bool LabelsFirstMajorTick(Extended v, Extended m) {
  const Extended twice = 2 * m;
  if (std::fabs(std::fabs(v) - twice) <= twice * 1e-9L) return true;
  return std::fabs(NearestMultiple(v, twice)) < std::fabs(NearestMultiple(v + m, twice));
}

// ---- TRulerView ----

void TRulerView::IRulerView(TDocument* document, TView* superView, SKLongPoint location, SKLongPoint size,
                            int16_t hDeterminer, int16_t vDeterminer, TWorldView* master, TUnitHandler* units) {
  SetUp(document, superView, location, size, hDeterminer, vDeterminer, master);
  // A library without the ruler font leaves the system font.
  Guard([&] { skLoadFontRecord(&fFont, MakeFourCharCode("rlft"), kRulerFontResource); },
        [&](const Failure&) { return Handled::Resume; });
  fUnits = units;
}

void TRulerView::DrawScene(const SKRect&) {
  skPenNormal();
  if (fFont.size > 0) skTextFont(&fFont);
  DrawTicks();
  skPenNormal();
  skSystemFont();
}

void TRulerView::DrawTicks() {
  if (!fMasterView) return;
  fMasterView->EachTick(fAxis, [](int16_t position, Extended value, int16_t major, void* data) {
    auto* ruler = static_cast<TRulerView*>(data);
    if (major) {
      ruler->DrawTick(position, ruler->fMajorTick);
      ruler->DrawLabel(position, value);
    } else {
      ruler->DrawTick(position, kMinorTickLength);
    }
  }, this);
}

void TRulerView::FormatValue(Extended value, PString* out) {
  *out = PString();
  // Without a units handler the text stays empty: the ticks are still drawn, but unlabelled.
  if (fUnits) fUnits->FormatValue(units::kLength, 0, kLabelDigits, value, out);
}

void TRulerView::DrawingChanged() {
  TWorldView::DrawingChanged();
  InvalSceneWhole();
}

void TRulerView::TransformChanged() {
  TWorldView::TransformChanged();
  InvalSceneWhole();
}

void TRulerView::WorldChanged() {
  TWorldView::WorldChanged();
  InvalSceneWhole();
}

void TRulerView::ScaleChanged() {
  // The marker's pixel position belongs to the old scale, so it is hidden before the base class
  // handles the change.
  HideMarker();
  TWorldView::ScaleChanged();
  InvalSceneWhole();
}

// ---- the marker ----

void TRulerView::MarkerLine(SKPoint p) {
  const int16_t along = fAxis == 0 ? SKPointH(p) : SKPointV(p);
  if (fAxis == 0) {
    skMoveTo(along, 0);
    skLineTo(along, kRulerThickness);
  } else {
    skMoveTo(0, along);
    skLineTo(kRulerThickness, along);
  }
}

void TRulerView::InvalMarker(SKPoint p) {
  const int16_t along = fAxis == 0 ? SKPointH(p) : SKPointV(p);
  InvalAll(fAxis == 0 ? SKRect{along, 0, static_cast<int16_t>(along + 1), kRulerThickness}
                      : SKRect{0, along, kRulerThickness, static_cast<int16_t>(along + 1)});
}

// Only invalidates; DrawFront paints the line later from the marker fields. It reads fMarkerPos as
// the old place, so callers store the new position and the hidden flag after it returns.
void TRulerView::DrawMarker(SKPoint p, bool show) {
  if (!fMarkerHidden) InvalMarker(fMarkerPos);
  if (show) InvalMarker(p);
}

void TRulerView::DrawFront(const SKRect& rect) {
  TWorldView::DrawFront(rect);
  if (fMarkerHidden) return;
  skPenNormal();
  skPenStyle(plat::PS_DOT);
  MarkerLine(fMarkerPos);
  skPenStyle(plat::PS_SOLID);
  skPenNormal();
}

void TRulerView::HideMarker() {
  if (fMarkerHidden || fMarkerPos == 0) return;
  if (CanFocus() && Focus()) DrawMarker(0, false);
  fMarkerPos = 0;
  fMarkerWorld = {};
  fMarkerHidden = 1;
}

void TRulerView::SetTrackMode(int16_t mode) {
  TWorldView::SetTrackMode(mode);
  if (mode != 0) HideMarker();
}

void TRulerView::MouseTracked(SKPoint, SKPoint screenNow, WorldPoint, WorldPoint worldNow, int16_t, int16_t isInside) {
  if ((!isInside && fMarkerHidden) || !CanFocus()) return;
  SKPoint p = fMarkerPos;
  if (isInside && Window()) {
    plat::POINT s{SKPointH(screenNow), SKPointV(screenNow)};
    plat::ScreenToClient(Window(), &s);
    p = MakeSKPoint(static_cast<int16_t>(s.x), static_cast<int16_t>(s.y));
  }
  if (!Focus()) return;
  DrawMarker(p, isInside != 0);
  fMarkerPos = p;
  fMarkerWorld = worldNow;
  fMarkerHidden = isInside ? 0 : 1;
}

void TRulerView::MarkerAt(SKPoint point, WorldPoint world, int16_t inView) {
  // World positions are compared, not pixels, so a repeated report of the same place costs no
  // redraw.
  const bool moved = inView && (world.x != fMarkerWorld.x || world.y != fMarkerWorld.y);
  if (!(moved || (!inView && !fMarkerHidden)) || !CanFocus() || !Focus()) return;
  DrawMarker(point, inView != 0);
  fMarkerPos = point;
  fMarkerWorld = world;
  fMarkerHidden = inView ? 0 : 1;
}

// ---- THRulerView ----

void THRulerView::IHRulerView(TDocument* document, TView* superView, SKLongPoint location, int32_t length,
                              TWorldView* master, TUnitHandler* units) {
  fAxis = 0;
  // Shorter than the default 24, so that a major tick ends above its label, whose baseline is at
  // 24.
  fMajorTick = 12;
  IRulerView(document, superView, location, {length, kRulerThickness},
             kSizeFollowsSuperView, kSizeKept, master, units);
}

void THRulerView::SuperViewChangedSize(SKLongPoint delta, bool invalidate) {
  TRulerView::SuperViewChangedSize(delta, invalidate);
  if (delta.v != 0) MoveBy(0, delta.v, invalidate);
}

void THRulerView::DrawTicks() {
  const auto right = static_cast<int16_t>(fSize.h), bottom = static_cast<int16_t>(fSize.v);
  skMoveTo(right, 0);
  skLineTo(0, 0);
  skLineTo(0, bottom);
  // Far enough left that the first label passes DrawLabel's gap test; a value kept from the
  // previous drawing would suppress labels.
  fLastLabelEnd = -900;
  if (!fMasterView) return;
  Extended major = 0, minor = 0, finest = 0;
  int16_t minorCount = 0;
  fMasterView->GetScale(&major, &minor, &finest, &minorCount);
  if (minorCount >= 10) {
    TRulerView::DrawTicks();
    return;
  }
  struct Walk {
    THRulerView* ruler;
    Extended major;
    int16_t started = 0;
    int16_t labelNext = 0;
  } walk{this, major};
  fMasterView->EachTick(fAxis, [](int16_t position, Extended value, int16_t isMajor, void* data) {
    auto* w = static_cast<Walk*>(data);
    if (!isMajor) {
      w->ruler->DrawTick(position, kMinorTickLength);
      return;
    }
    if (!w->started) {
      // The choice is made once, at the first major tick, and alternates from there: with a step
      // of 10 and ticks at 30, 40, 50 and 60, the labels go to 40 and 60.
      w->started = 1;
      w->labelNext = LabelsFirstMajorTick(value, w->major) ? 1 : 0;
    }
    w->ruler->DrawTick(position, w->ruler->fMajorTick);
    if (w->labelNext) w->ruler->DrawLabel(position, value);
    w->labelNext = w->labelNext ? 0 : 1;
  }, &walk);
}

void THRulerView::DrawTick(int16_t position, int16_t length) {
  skMoveTo(position, 0);
  skLineTo(position, static_cast<int16_t>(length - 1));
}

void THRulerView::DrawLabel(int16_t position, Extended value) {
  if (position < fLastLabelEnd + kLabelGap) return;
  PString s;
  FormatValue(value, &s);
  const int16_t w = skStringWidth(s);
  skMoveTo(static_cast<int16_t>(position - w / 2), 24);
  skDrawString(s);
  // Position plus the full width, although the centred text ends half a width earlier, allows for
  // the left half of the next label. With w = 30 at 100 the text ends at 115 and 130 is stored;
  // the next label may be at 139, and at equal width it starts at 124, 9 pixels clear.
  fLastLabelEnd = static_cast<int16_t>(position + w);
}

// ---- TVRulerView ----

void TVRulerView::IVRulerView(TDocument* document, TView* superView, SKLongPoint location, int32_t length,
                              TWorldView* master, TUnitHandler* units) {
  fAxis = 1;
  IRulerView(document, superView, location, {kRulerThickness, length}, kSizeKept,
             kSizeFollowsSuperView, master, units);
}

void TVRulerView::DrawTicks() {
  const auto right = static_cast<int16_t>(fSize.h - 1), bottom = static_cast<int16_t>(fSize.v - 1);
  skMoveTo(right, 0);
  skLineTo(right, bottom);
  skLineTo(0, bottom);
  TRulerView::DrawTicks();
}

// Ticks grow leftwards from the right edge: with a width of 28, a major tick of 24 ends at 4 and a
// minor one of 6 at 22.
void TVRulerView::DrawTick(int16_t position, int16_t length) {
  const auto width = static_cast<int16_t>(fSize.h);
  skMoveTo(width, position);
  skLineTo(static_cast<int16_t>(width - length), position);
}

void TVRulerView::DrawLabel(int16_t position, Extended value) {
  PString s;
  FormatValue(value, &s);
  skMoveTo(2, static_cast<int16_t>(position - 2));
  skDrawString(s);
}
