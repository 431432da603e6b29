/*
 * Ties a native scroll bar, which holds 16-bit values, to a main view that scrolls in 32-bit
 * pixels. In one direction VisibleAreaChanged turns the view's area and centre into a range and a
 * position, which SetScrollValues scales down for the control. In the other, HandleScroll turns
 * the user's presses into a pixel distance, and ScrollOwner passes it to the view's ScrollBy. The
 * two directions are kept apart by name: the base class's ScrollBarSetValue moves the thumb, while
 * the override here scrolls the view.
 */
#include "worldview/scrollbars.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "platform/scrollbar.h"
#include "platform/window.h"
#include "toolbox/failure.h"
#include "worldview/mainview.h"

using namespace plat;

// ---- TWorldScrollBar ----

TWorldScrollBar* TWorldScrollBar::NewWorldScrollBar(HWND parent, int width, int height, bool vertical) {
  auto* bar = new (std::nothrow) TWorldScrollBar;
  if (!bar) return nullptr;
  if (!bar->CreateControl(parent, 1, 0, 0, width, height, !vertical)) {
    delete bar;
    return nullptr;
  }
  bar->ScrollBarSetRange(0, 0);
  return bar;
}

void TWorldScrollBar::SyncControl() {
  const int32_t largest = std::max({std::abs(fMin), std::abs(fMax), std::abs(fPosition)});
  // Division rounded up, never below 1: a largest value of 32767 gives 1, 32768 gives 2, and
  // 100000 gives 4, which puts 25000 in the control. The position counts too, so it fits even when
  // it lies outside the range.
  fScale = std::max<int32_t>(1, (largest + 32766) / 32767);
  ScrollBarSetRange(static_cast<int16_t>(fMin / fScale), static_cast<int16_t>(fMax / fScale));
}

void TWorldScrollBar::SetScrollMin(int32_t value) {
  fMin = value;
  SyncControl();
}

void TWorldScrollBar::SetScrollMax(int32_t value) {
  fMax = value;
  SyncControl();
}

void TWorldScrollBar::SetScrollPosition(int32_t value) {
  fPosition = value;
  SyncControl();
  // The factor is brought up to date first, since a new position can change it. The base version
  // is named on purpose: the override would scroll the owner view.
  TSSScrollBar::ScrollBarSetValue(static_cast<int16_t>(fPosition / fScale));
}

void TWorldScrollBar::SetScrollValues(int32_t position, int32_t minimum, int32_t maximum, bool redraw) {
  if (maximum != fMax) SetScrollMax(maximum);
  if (minimum != fMin) SetScrollMin(minimum);
  if (position != fPosition) SetScrollPosition(position);
  else TSSScrollBar::ScrollBarSetValue(static_cast<int16_t>(fPosition / fScale));  // the range moved under it
  // From here on ScrollOwner acts; before the first range, presses on the bar are ignored.
  fRangeSet = 1;
  // The range changes without a redraw of their own: the thumb is shown where it now lies.
  if (redraw) InvalidateRect(fHWindow, nullptr, FALSE);
}

void TWorldScrollBar::AttachOwner(TScrollBarContainer*, bool vertical, TMainWorldView* mainView) {
  fVertical = vertical ? 1 : 0;
  fOwnerView = mainView;
}

void TWorldScrollBar::ScrollOwner(int32_t d) {
  if (d == 0 || fThumbTracking || !fRangeSet || !fOwnerView) return;
  // A point holds 16 bits per coordinate, so a distance of 50000 is cut to 32767 instead of
  // wrapping to a negative one.
  const auto step = static_cast<int16_t>(std::clamp<int32_t>(d, -32768, 32767));
  fOwnerView->ScrollBy(fVertical ? MakeSKPoint(0, step) : MakeSKPoint(step, 0));
  fOwnerView->UpdateVisibleArea();
}

// The control's position and the thumb are in control units; the distance scrolled is in pixels.
void TWorldScrollBar::ScrollBarSetValue(int16_t position) {
  int16_t mn, mx;
  ScrollBarGetRange(mn, mx);
  // std::clamp needs its low bound not above its high one, hence the max.
  position = std::clamp(position, mn, std::max(mn, mx));
  ScrollOwner((int32_t(position) - ScrollBarGetPos()) * fScale);
}

void TWorldScrollBar::HandleScroll(int code, int16_t thumb) {
  // Line and page steps are pixels, kept inside the range in pixels.
  auto stepBy = [&](int32_t pixels) {
    // With position 90, a range of 0 to 100 and a line of 12, the target is 100 and the view
    // scrolls by 10.
    const int32_t target = std::clamp(fPosition + pixels, std::min(fMin, fMax), std::max(fMin, fMax));
    ScrollOwner(target - fPosition);
  };
  const int32_t line = fOwnerView ? fOwnerView->fScrollStep : 12;
  const int32_t page = fOwnerView ? (fVertical ? fOwnerView->fSize.v : fOwnerView->fSize.h) : 10;
  switch (code) {
    case SB_LINEUP: stepBy(-line); break;
    case SB_LINEDOWN: stepBy(line); break;
    case SB_PAGEUP: stepBy(-page); break;
    case SB_PAGEDOWN: stepBy(page); break;
    case SB_THUMBTRACK:
      // While this is set ScrollOwner returns at once, so the view stands still during the drag.
      // The release clears it before its own call, and the whole distance from the control's
      // stored position is scrolled in one go.
      fThumbTracking = 1;
      ScrollBarSetValue(thumb);
      break;
    case SB_THUMBPOSITION:
      fThumbTracking = 0;
      ScrollBarSetValue(thumb);
      break;
    default: TSSScrollBar::HandleScroll(code, thumb); break;
  }
}

// ---- TScrollBarContainer ----

TScrollBarContainer::~TScrollBarContainer() {
  delete fScrollBar;
  fScrollBar = nullptr;
}

void TScrollBarContainer::IScrollBarContainer(TDocument* document, TView* superView, SKLongPoint location,
                                              int32_t length, int16_t vertical, TMainWorldView* mainView) {
  fVertical = vertical;
  const SKLongPoint size = vertical ? SKLongPoint{GetSystemMetrics(SM_CXVSCROLL), length}
                                    : SKLongPoint{length, GetSystemMetrics(SM_CYHSCROLL)};
  SetUp(document, superView, location, size, vertical ? kSizeKept : kSizeFollowsSuperView,
        vertical ? kSizeFollowsSuperView : kSizeKept, mainView);
  OnFailure(
      [&] {
        // A child of the superview's window, where presses reach it, laid over the container.
        HWND parent = superView->fOwlView ? superView->fOwlView->fHWindow : nullptr;
        fScrollBar = TWorldScrollBar::NewWorldScrollBar(parent, fSize.h, fSize.v, vertical != 0);
        // A null control becomes a failure here, and the handler below frees the half-built view.
        FailIfNull(fScrollBar);
        MoveWindow(fScrollBar->fHWindow, fLocation.h, fLocation.v, fSize.h, fSize.v, FALSE);
        fScrollBar->AttachOwner(this, vertical != 0, mainView);
      },
      [&](const Failure&) { Free(); });
}

void TScrollBarContainer::Resize(int32_t width, int32_t height, bool invalidate) {
  TWorldView::Resize(width, height, invalidate);
  PlaceControl();
}

void TScrollBarContainer::Locate(int32_t h, int32_t v, bool invalidate) {
  TWorldView::Locate(h, v, invalidate);
  PlaceControl();
}

void TScrollBarContainer::PlaceControl() {
  // The base class may resize or move the container during SetUp, before the control exists.
  if (fScrollBar && fScrollBar->fHWindow)
    MoveWindow(fScrollBar->fHWindow, fLocation.h, fLocation.v, fSize.h, fSize.v, FALSE);
}

void TScrollBarContainer::Show(bool shown, bool redraw) {
  TWorldView::Show(shown, redraw);
  if (fScrollBar && fScrollBar->fHWindow) ShowWindow(fScrollBar->fHWindow, shown ? SW_SHOW : SW_HIDE);
}

void TScrollBarContainer::SuperViewChangedSize(SKLongPoint delta, bool invalidate) {
  TWorldView::SuperViewChangedSize(delta, invalidate);
  if (fVertical) {
    if (delta.h != 0) MoveBy(delta.h, 0, invalidate);
  } else if (delta.v != 0) {
    MoveBy(0, delta.v, invalidate);
  }
}

void TScrollBarContainer::DrawFront(const SKRect&) {
  // The container paints nothing of its own; the native control is asked to repaint itself
  // instead.
  if (fScrollBar && fScrollBar->fHWindow) InvalidateRect(fScrollBar->fHWindow, nullptr, FALSE);
}

void TScrollBarContainer::VisibleAreaChanged(ScrollArea area, int32_t halfSize) {
  if (!fScrollBar) return;
  // halfSize packs two 16-bit halves, horizontal and vertical, and each bar takes the one along
  // its own direction.
  const auto half = static_cast<SKPoint>(halfSize);
  auto round = [](Extended v) { return static_cast<int32_t>(std::lround(static_cast<double>(v))); };
  int32_t position, minimum, maximum;
  if (!fVertical) {
    position = SKPointH(half);
    minimum = round(area.left);
    maximum = round(area.right);
  } else {
    position = SKPointV(half);
    // World values grow upwards and bar positions downwards, hence the signs: a top of 300 and a
    // bottom of -200 give a range from -300 to 200.
    minimum = -round(area.top);
    maximum = -round(area.bottom);
  }
  // Unchanged values cause no repaint. fRangeSet is part of the test because the fields start at
  // zero, and a first report of zeros must still get through.
  if (fScrollBar->GetScrollMin() == minimum && fScrollBar->GetScrollMax() == maximum &&
      fScrollBar->GetScrollPosition() == position && fScrollBar->fRangeSet)
    return;
  fScrollBar->SetScrollValues(position, minimum, maximum, true);
}
