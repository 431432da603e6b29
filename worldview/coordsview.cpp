/*
 * Draws up to four labelled values in fixed cells. MouseAt, MouseGone and ShowInfoKind only store
 * state and invalidate; the text is made later, in DrawScene. fPoint is the value to show and
 * fShownPoint the last one drawn, which tells whether the cached texts still hold. Frames, labels
 * and unit names belong to the background, so a new kind invalidates the whole view and a new
 * position just the scene.
 */
#include "worldview/coordsview.h"

#include "platform/window.h"
#include "toolbox/failure.h"
#include "toolbox/ext_geometry.h"
#include "toolbox/pictures.h"
#include "toolbox/port.h"
#include "toolbox/shapes.h"
#include "toolbox/text.h"
#include "world/unitcode.h"
#include "world/unithandler.h"

namespace {

// One layout per kind; only the first `count` columns are used. Label row 0 is for index 0, row 1
// for any other index.
struct KindCells {
  int16_t count;
  int16_t labels[2][4];
  UnitCode units[4];
};

// An unknown kind gets the point layout.
const KindCells& CellsOf(uint8_t kind) {
  static const KindCells angle{1, {{141}, {140}}, {units::kAngle}};
  static const KindCells point{2, {{146, 147}, {148, 149}}, {units::kLength, units::kLength}};
  static const KindCells polar{4, {{146, 147, 142, 143}, {148, 149, 144, 145}},
                               {units::kLength, units::kLength, units::kLength, units::kAngle}};
  if (kind == kInfoAngle) return angle;
  if (kind == kInfoPolar) return polar;
  return point;
}

void UseFont() {
  const SKTextStyle& f = CoordsViewFont();
  // A style without a size was not loaded; the current font then stays in use.
  if (f.size > 0) skTextFont(&f);
}

}  // namespace

const SKTextStyle& CoordsViewFont() {
  static SKTextStyle font;
  static bool loaded = false;
  if (!loaded) {
    // Set before the load, so a failed load is not tried again at every draw.
    loaded = true;
    Guard([&] { skLoadFontRecord(&font, MakeFourCharCode("info"), kCoordsFontResource); },
          [&](const Failure&) { return Handled::Resume; });
  }
  return font;
}

void TCoordsView::ICoordsView(TDocument* document, TView* superView, int32_t width, TWorldView* master,
                              TUnitHandler* units) {
  SetUp(document, superView, {0, 0}, {width, plat::GetSystemMetrics(plat::SM_CYHSCROLL) - 2}, kSizeFollowsSuperView,
        kSizeKept, master);
  fUnitHandler = units;
  // Cells are 69 pixels wide at a pitch of 120: the second runs from 141 to 210.
  for (int16_t i = 0; i < 4; ++i)
    fCells[i] = SKRect{static_cast<int16_t>(21 + 120 * i), 3, static_cast<int16_t>(90 + 120 * i), 13};
  // Gives 26. In the first cell the unit name starts at 93, so it ends by 119, short of the next
  // cell's share.
  fLabelRoom = 120 - 90 - 4;
}

int16_t TCoordsView::CellLabels(int16_t out[4]) const {
  const KindCells& k = CellsOf(fInfoKind);
  for (int16_t i = 0; i < k.count; ++i) out[i] = k.labels[fInfoIndex ? 1 : 0][i];
  return k.count;
}

void TCoordsView::SuperViewChangedSize(SKLongPoint delta, bool invalidate) {
  TWorldView::SuperViewChangedSize(delta, invalidate);
  if (delta.v != 0) MoveBy(0, delta.v, invalidate);
}

void TCoordsView::DrawBackground(const SKRect&) {
  skPenNormal();
  skMoveTo(0, 0);
  skLineTo(static_cast<int16_t>(fSize.h), 0);
  UseFont();
  const KindCells& k = CellsOf(fInfoKind);
  int16_t labels[4];
  CellLabels(labels);
  for (int16_t i = 0; i < k.count; ++i) {
    SKRect frame = fCells[i];
    // The frame lies one pixel outside the cell, clear of the value.
    skInsetRect(&frame, -1, -1);
    skFrameRect(&frame);
    int16_t w = 0, h = 0;
    if (skBitmapSize(labels[i], &w, &h)) {
      const auto middle = static_cast<int16_t>((frame.top + frame.bottom) / 2);
      // Ends two pixels left of the frame and is centred on it: with the frame from 2 to 14, a
      // bitmap 12 high starts at 2.
      skPlotBitmap(labels[i], static_cast<int16_t>(frame.left - 2 - w), static_cast<int16_t>(middle - h / 2));
    }
    if (fUnitHandler) {
      PString unit;
      fUnitHandler->GetUnitName(k.units[i], &unit);
      // A name that is too wide is left out, not clipped.
      if (skStringWidth(unit) <= fLabelRoom) {
        skMoveTo(static_cast<int16_t>(frame.right + 2), static_cast<int16_t>(frame.bottom - 2));
        skDrawString(unit);
      }
    }
  }
  skSystemFont();
}

void TCoordsView::DrawValue(const PString& text, const SKRect& cell) {
  static const PString kTooWide("###");
  // Two pixels stay free on each side, so a 69-pixel cell takes text up to 65 wide.
  const PString& shown = (cell.right - cell.left) - 4 >= skStringWidth(text) ? text : kTooWide;
  skMoveTo(static_cast<int16_t>(cell.right - 2 - skStringWidth(shown)), static_cast<int16_t>(cell.bottom - 1));
  skDrawString(shown);
}

void TCoordsView::DrawScene(const SKRect&) {
  if (!fUnitHandler || fNoPoint) return;
  UseFont();
  const WorldPoint p = fPoint;
  const UnitCode first = fInfoKind == kInfoAngle ? units::kAngle : units::kLength;
  // Formats again only when the number changed or the text was emptied, as ShowInfoKind does on a
  // new kind.
  if (!(p.x == fShownPoint.x && fText1.length() > 0)) fUnitHandler->FormatValue(first, 0, 32767, p.x, &fText1);
  DrawValue(fText1, fCells[0]);
  if (fInfoKind != kInfoAngle) {
    if (!(p.y == fShownPoint.y && fText2.length() > 0)) fUnitHandler->FormatValue(units::kLength, 0, 32767, p.y, &fText2);
    DrawValue(fText2, fCells[1]);
  }
  if (fInfoKind == kInfoPolar) {
    ExtVector polar{p.x, p.y};
    // Converts in place: (3, 4) leaves the length 5 in x and the angle in y. These two texts are
    // not cached.
    VectorToPolar(&polar);
    PString r, theta;
    fUnitHandler->FormatValue(units::kLength, 0, 32767, polar.x, &r);
    fUnitHandler->FormatValue(units::kAngle, 0, 32767, polar.y, &theta);
    DrawValue(r, fCells[2]);
    DrawValue(theta, fCells[3]);
  }
  // Must follow the formatting; set earlier, it would make the old texts look current.
  fShownPoint = p;
  skSystemFont();
}

void TCoordsView::MouseAt(WorldPoint point) {
  // After MouseGone the first report redraws even at the last drawn position.
  if (fNoPoint || point.x != fShownPoint.x || point.y != fShownPoint.y) {
    fPoint = point;
    fNoPoint = 0;
    InvalSceneWhole();
  }
}

void TCoordsView::MouseGone() {
  if (!fNoPoint) InvalSceneWhole();
  fNoPoint = 1;
}

void TCoordsView::ShowInfoKind(uint8_t kind, int16_t index) {
  if (kind == fInfoKind && index == fInfoIndex) return;
  fInfoKind = kind;
  fInfoIndex = index;
  // The same number reads differently as an angle and as a length, so the cached texts cannot be
  // kept.
  fText1 = PString();
  fText2 = PString();
  InvalAllWhole();
}

void TCoordsView::MouseTracked(SKPoint, SKPoint, WorldPoint, WorldPoint worldNow, int16_t, int16_t isInside) {
  // The qualified calls bypass virtual dispatch, so an override in a subclass is not used here.
  TCoordsView::ShowInfoKind(kInfoPoint, 0);
  if (isInside)
    TCoordsView::MouseAt(worldNow);
  else
    TCoordsView::MouseGone();
}

void TCoordsView::ScaleChanged() {
  TWorldView::ScaleChanged();
  InvalAllWhole();
}

void TCoordsView::WorldChanged() {
  TWorldView::WorldChanged();
  InvalSceneWhole();
}
