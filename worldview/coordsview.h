// The coordinates view: the strip at the bottom of a world window that shows where the mouse is
// in world units, or what a tracker reports while it drags (a displacement, a size, an angle),
// in the document's display units. A satellite of the main view.
#pragma once

#include <cstdint>

#include "toolbox/fonts.h"
#include "toolbox/pstring.h"
#include "worldview/worldview.h"

class TUnitHandler;

// What the view shows: an angle, a point (x, y), or a point with its polar form.
enum : uint8_t { kInfoAngle = 2, kInfoPoint = 4, kInfoPolar = 12 };
constexpr int16_t kCoordsFontResource = 33141;
// No value was drawn yet.
constexpr float kNoShownValue = 3.4e38f;

class TCoordsView : public TWorldView {
 public:
  SK_CLASS(348, TWorldView)

  // `width` pixels wide and as high as a horizontal scroll bar less 2, at the superview's
  // top-left until placed; the values are formatted by the unit handler.
  void ICoordsView(TDocument* document, TView* superView, int32_t width, TWorldView* master, TUnitHandler* units);
  const char* ViewTitle() const override { return "TCoordsView"; }
  // Keeps to the superview's lower edge.
  void SuperViewChangedSize(SKLongPoint delta, bool invalidate) override;
  void DrawBackground(const SKRect& rect) override;
  void DrawScene(const SKRect& rect) override;
  void DrawSubViews(const SKRect&) override {}
  void MouseAt(WorldPoint point) override;
  void MouseGone() override;
  void ShowInfoKind(uint8_t kind, int16_t index) override;
  void MouseTracked(SKPoint screenBefore, SKPoint screenNow, WorldPoint worldBefore, WorldPoint worldNow,
                    int16_t wasInside, int16_t isInside) override;
  void ScaleChanged() override;
  void WorldChanged() override;

  // The label bitmaps of the shown cells, in cell order, and how many cells there are.
  int16_t CellLabels(int16_t out[4]) const;

  TUnitHandler* fUnitHandler = nullptr;
  int16_t fNoPoint = 1;
  int16_t fInfoIndex = 0;
  uint8_t fInfoKind = kInfoPoint;
  WorldPoint fPoint;
  WorldPoint fShownPoint{kNoShownValue, kNoShownValue};
  SKRect fCells[4]{};
  PString fText1, fText2;
  int16_t fLabelRoom = 0;

 private:
  // Right-aligned in the cell, or "###" when it does not fit.
  void DrawValue(const PString& text, const SKRect& cell);
};

// The view's text style, read once from the font resource.
const SKTextStyle& CoordsViewFont();
