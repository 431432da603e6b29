// The rulers along the main world view: ticks at the main view's grid steps (major and
// minor), the major ticks labelled in the world's length unit, in the scene layer of the
// window's off-screen manager.
#pragma once

#include <cstdint>

#include "toolbox/fonts.h"
#include "worldview/worldview.h"

class TUnitHandler;

constexpr int16_t kRulerThickness = 28;
constexpr int16_t kMinorTickLength = 6;

class TRulerView : public TWorldView {
 public:
  SK_CLASS(529, TWorldView)

  // A satellite of the master along the axis (0 horizontal, 1 vertical); the labels are
  // formatted by the units handler (none: no labels).
  void IRulerView(TDocument* document, TView* superView, SKLongPoint location, SKLongPoint size,
                  int16_t hDeterminer, int16_t vDeterminer, TWorldView* master, TUnitHandler* units);
  const char* ViewTitle() const override { return fAxis == 0 ? "THRulerView" : "TVRulerView"; }
  void DrawScene(const SKRect& rect) override;
  void DrawSubViews(const SKRect&) override {}
  void DrawingChanged() override;
  void TransformChanged() override;
  void WorldChanged() override;
  void ScaleChanged() override;

  // ---- the marker: a dotted line across the ruler at the mouse, in the front layer; moving or
  // hiding it redraws the old line's pixels, which erases it ----
  void SetTrackMode(int16_t mode) override;
  void MouseTracked(SKPoint screenBefore, SKPoint screenNow, WorldPoint worldBefore, WorldPoint worldNow,
                    int16_t wasInside, int16_t isInside) override;
  void MarkerAt(SKPoint point, WorldPoint world, int16_t inView) override;
  void DrawFront(const SKRect& rect) override;
  // Erases the shown marker (when any) and draws one at p's place along the ruler when show is set.
  virtual void DrawMarker(SKPoint p, bool show);
  virtual void HideMarker();

  // The master's ticks along the axis: a minor tick short, a major tick long and labelled.
  virtual void DrawTicks();
  virtual void DrawTick(int16_t position, int16_t length) = 0;
  virtual void DrawLabel(int16_t position, Extended value) = 0;
  virtual void FormatValue(Extended value, PString* out);

  TUnitHandler* fUnits = nullptr;
  int16_t fAxis = 0;
  SKTextStyle fFont;
  int16_t fMajorTick = 24;
  int16_t fMarkerHidden = 1;
  SKPoint fMarkerPos = 0;
  WorldPoint fMarkerWorld;

 private:
  void MarkerLine(SKPoint p);
  // The front layer of the marker's line at p is drawn again.
  void InvalMarker(SKPoint p);
};

class THRulerView : public TRulerView {
 public:
  SK_CLASS(530, TRulerView)
  // `length` pixels along the lower edge of the superview, which it follows in width and
  // keeps to in height.
  void IHRulerView(TDocument* document, TView* superView, SKLongPoint location, int32_t length,
                   TWorldView* master, TUnitHandler* units);
  void SuperViewChangedSize(SKLongPoint delta, bool invalidate) override;
  // With 10 minor steps a major one, every major tick is labelled unless its label would
  // come within 9 pixels of the last one; with fewer, every other major tick.
  void DrawTicks() override;
  void DrawTick(int16_t position, int16_t length) override;
  void DrawLabel(int16_t position, Extended value) override;

  int16_t fLastLabelEnd = 0;
};

class TVRulerView : public TRulerView {
 public:
  SK_CLASS(531, TRulerView)
  void IVRulerView(TDocument* document, TView* superView, SKLongPoint location, int32_t length,
                   TWorldView* master, TUnitHandler* units);
  void DrawTicks() override;
  void DrawTick(int16_t position, int16_t length) override;
  void DrawLabel(int16_t position, Extended value) override;
};

// Which major tick of a walk with every other tick labelled carries the first label: the one
// at twice the major step, else the one whose value is nearer a multiple of twice the step.
bool LabelsFirstMajorTick(Extended value, Extended majorStep);
