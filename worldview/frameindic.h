// The frame indicator: the satellite of a world window that shows which recorded frame is
// displayed and moves through the frames. From left to right: rewind, run or stop, the box with
// a thumb holding the current frame's number at the frame's place between the first kept and
// the last frame, step back and step forward. A button posts its frame command; a drag in the
// box scrubs through the recorded frames, each shown at once.
#pragma once

#include <cstdint>

#include "run/runcmd.h"
#include "worldview/worldview.h"

class TUIWorld;

// The button icons; a pressed button shows its icon + 20000, and at the first kept frame the
// rewind and step-back icons are 16002 and 16004.
enum : int16_t { kRunIcon = 6000, kStopIcon = 6001, kRewindIcon = 6002, kStepForwardIcon = 6003, kStepBackIcon = 6004 };
constexpr int16_t kIndicatorFontResource = 33140;
// While a run is shown the indicator redraws at most every 120 ticks, or at every tenth frame.
constexpr int32_t kIndicatorRedrawTicks = 120;

// The indicator's geometry for a width: the four buttons, the box and the thumb's width.
struct IndicatorLayout {
  int16_t button = 16;   // a button's width
  int16_t boxLeft = 0, boxRight = 0;
  int16_t thumb = 0;     // the width of "0000" in the indicator font, plus 2
};

class TFrameIndic : public TWorldView {
 public:
  SK_CLASS(352, TWorldView)

  const char* ViewTitle() const override { return "TFrameIndic"; }
  void SuperViewChangedSize(SKLongPoint delta, bool invalidate) override;
  void DrawBackground(const SKRect& rect) override;
  void DrawSubViews(const SKRect&) override {}
  TCommand* DoMouseCommand(SKPoint point, const SKMouseEvent* event, int16_t modifiers) override;
  void FrameChanged(int16_t current, int16_t first, int16_t last) override;
  void RunStateChanged(int16_t state) override;

  IndicatorLayout Layout() const;
  // The frame a thumb whose left edge lies at x shows (clamped to the kept frames).
  int16_t FrameAtThumb(int32_t x) const;
  // The thumb's left edge for the current frame.
  int16_t ThumbLeft() const;
  // The command a press on button i (0 to 3, left to right) posts now, or 0 for none.
  int16_t ButtonCommand(int16_t button) const;
  // The icon button i shows now (pressed adds 20000).
  int16_t ButtonIcon(int16_t button, bool pressed) const;
  void Redraw();

  TUIWorld* World() const;

  int16_t fShownState = 0;
  int16_t fCurrent = -1, fFirst = 0, fLast = -1;
  int32_t fLastRedraw = 0;
  int16_t fDragging = 0;
  int16_t fPressedButton = -1;
};

// The scrubbing run command: while the mouse drags in the box, the frame under the thumb is shown
// at once; the release stops it.
class TFrameIndicDrag : public TRunCmd {
 public:
  void IFrameIndicDrag(TFrameIndic* indicator, SKPoint press);
  TCommand* TrackMouse(int16_t phase, SKLongPt anchor, SKLongPt previous, SKLongPt& next, bool moved) override;
  void ScrubTo(int32_t x);
  // The drag's own mouse loop takes the events: a step shows the frame without pumping them
  // (a move taken there would be lost to the drag).
  void YieldToEvents() override {}

  TFrameIndic* fIndicator = nullptr;
  int16_t fGrabOffset = 0;
};
