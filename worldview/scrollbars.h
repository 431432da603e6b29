// The world window's scroll bars: a container view along the main view's bottom or right edge
// holding one native scroll bar control. The container follows the main view's scrollable
// area (the bar's range) and the view's centre (its position); the control turns the user's
// arrow, trough and thumb presses back into scrolling of the main view.
#pragma once

#include <cstdint>

#include "app/scroll_bar.h"
#include "worldview/worldview.h"

class TMainWorldView;
class TScrollBarContainer;

// The control of a world scroll bar. Its values are view pixels in 32 bits; the native control
// holds 16, so they are divided by the smallest whole factor that brings them into its range
// (deep zoom moves the thumb in coarser steps instead of jumping back).
class TWorldScrollBar : public TSSScrollBar {
 public:
  // A control of the given size in the parent window; null when it cannot be made.
  static TWorldScrollBar* NewWorldScrollBar(plat::HWND parent, int width, int height, bool vertical);

  void ScrollBarSetValue(int16_t position) override;
  void HandleScroll(int code, int16_t thumb) override;
  int32_t GetScrollMin() const { return fMin; }
  int32_t GetScrollMax() const { return fMax; }
  int32_t GetScrollPosition() const { return fPosition; }
  void SetScrollMin(int32_t value);
  void SetScrollMax(int32_t value);
  void SetScrollPosition(int32_t value);
  void SetScrollValues(int32_t position, int32_t minimum, int32_t maximum, bool redraw);
  void AttachOwner(TScrollBarContainer* container, bool vertical, TMainWorldView* mainView);
  void DetachOwner() { fOwnerView = nullptr; }
  // Pixels per unit of the native control (1 while every value fits 16 bits).
  int32_t Scale() const { return fScale; }

  int16_t fRangeSet = 0;
  int32_t fMax = 0, fMin = 0, fPosition = 0;
  int16_t fVertical = 0;
  TMainWorldView* fOwnerView = nullptr;
  int16_t fThumbTracking = 0;

 private:
  TWorldScrollBar() = default;
  // The native control's range and position from the 32-bit values and the factor.
  void SyncControl();
  // Scrolls the owner view by d pixels along the bar, unless the thumb is being dragged or no
  // range was set yet.
  void ScrollOwner(int32_t d);
  int32_t fScale = 1;
};

class TScrollBarContainer : public TWorldView {
 public:
  SK_CLASS(572, TWorldView)
  ~TScrollBarContainer() override;

  // A bar of `length` pixels at the place, as thick as the platform's scroll bars, a
  // satellite of the main view; -108 when the control cannot be made (the view is freed).
  void IScrollBarContainer(TDocument* document, TView* superView, SKLongPoint location, int32_t length,
                           int16_t vertical, TMainWorldView* mainView);
  const char* ViewTitle() const override { return "TScrollBarContainer"; }
  bool IsScrollBarView() const override { return true; }
  // The control lies over the container in the superview's window and follows it.
  void Resize(int32_t width, int32_t height, bool invalidate) override;
  void Locate(int32_t h, int32_t v, bool invalidate) override;
  void Show(bool shown, bool redraw) override;
  // Keeps the horizontal bar on the bottom edge and the vertical one on the right edge.
  void SuperViewChangedSize(SKLongPoint delta, bool invalidate) override;
  bool HandleMouseDown(SKLongPoint, const SKMouseEvent*, int16_t, TCommand**) override { return false; }
  void DrawFront(const SKRect& rect) override;
  void DrawScene(const SKRect&) override {}
  void DrawSubViews(const SKRect&) override {}
  void VisibleAreaChanged(ScrollArea area, int32_t halfSize) override;

  TWorldScrollBar* fScrollBar = nullptr;
  int16_t fVertical = 0;

 private:
  void PlaceControl();
};
