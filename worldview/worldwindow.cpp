/*
 * Builds a world's window and shows or hides the views around its main view. Each Show method
 * treats a non-null field as "shown" and returns when nothing would change; otherwise it makes or
 * dismisses its view and shifts the neighbours by a fixed amount, with the sign reversed for
 * hiding. The layout is thus kept by increments rather than worked out afresh, so a change to one
 * branch needs its mirror in the other. MakeWindows must have set up the main view first, since
 * the Show methods do nothing without it.
 */
#include "worldview/worldwindow.h"

#include <algorithm>
#include <new>

#include "app/clipboard_views.h"
#include "app/document_window.h"
#include "app/palette_window.h"
#include "platform/window.h"
#include "toolbox/port.h"
#include "toolbox/shapes.h"
#include "world/unithandler.h"
#include "worldview/mainview.h"
#include "worldview/coordsview.h"
#include "worldview/frameindic.h"
#include "worldview/rulers.h"
#include "worldview/scrollbars.h"
#include "worldview/toolstrip.h"
#include "worldview/uiworld.h"


namespace {

int32_t Sx() { return plat::GetSystemMetrics(plat::SM_CXVSCROLL); }
int32_t Sy() { return plat::GetSystemMetrics(plat::SM_CYHSCROLL); }

// Hidden with redraw, then freed.
void Dismiss(TWorldView*& view) {
  // The view comes by reference so that the caller's field itself becomes null, which is what the
  // Show methods read as hidden.
  if (!view) return;
  view->Show(false, true);
  view->Free();
  view = nullptr;
}

// Inset, Grow and Move accept a null view, so the layout code can name every neighbour without
// asking which are shown.
void Inset(TWorldView* v, int32_t dh, int32_t dv) {
  if (v) v->InsetTopLeft(dh, dv, true);
}
void Grow(TWorldView* v, int32_t dh, int32_t dv) {
  if (v) v->GrowBy(dh, dv, true);
}
void Move(TWorldView* v, int32_t dh, int32_t dv) {
  if (v) v->MoveBy(dh, dv, true);
}

TScrollBarContainer* NewScrollBarView(TUIWorld* world, SKLongPoint at, int32_t length, int16_t vertical) {
  auto* view = new (std::nothrow) TScrollBarContainer;
  if (!view) RaiseFailure(kMemFullErr, 0);
  // IScrollBarContainer frees the view when it fails.
  view->IScrollBarContainer(world->fMainView->fDocument, world->fOffScreenMgr, at, length, vertical, world->fMainView);
  return view;
}

}  // namespace

// ---- the window factory ----

TDocumentWindow* NewWindowById(int16_t id, TDocument* document) {
  if (id != kWorldWindowId && id != kClipboardWindowId) return nullptr;
  SKViewPort* port = NewDocumentWindowPort();
  FailIfNull(port);
  TDocumentWindow* window = nullptr;
  if (id == kWorldWindowId) window = new (std::nothrow) TWorldPaletteWindow;
  else window = new (std::nothrow) TDocumentWindow;
  // Until a window exists to take the port, the port must be disposed of here; after that a
  // failure frees the window instead.
  if (!window) {
    skDisposeViewPort(port, 1);
    RaiseFailure(kMemFullErr, 0);
  }
  OnFailure([&] { InitDocumentWindow(window, document, port, true, true, 1); },
            [&](const Failure&) { window->Free(); });
  window->fClosesDocument = 1;
  window->fOpensWithDocument = 1;
  if (id == kClipboardWindowId) {
    TClipboardView* view = NewClipboardView();
    if (!view) {
      window->Free();
      RaiseFailure(kMemFullErr, 0);
    }
    OnFailure([&] { view->IClipboardView(window); }, [&](const Failure&) { window->Free(); });
  }
  return window;
}

// ---- making the window ----

void TUIWorld::MakeWindows(TDocument* document) {
  // An existing window or main view is kept, so a second call only applies the settings again.
  if (!fWindow) {
    fWindow = NewWindowById(kWorldWindowId, document);
    if (!fWindow) RaiseFailure(kMemFullErr, 0);
    fWindow->fMinTrackSize = MakeSKPoint(kWorldWindowMinWidth, kWorldWindowMinHeight);
    fWindow->fMaxTrackSize = MaxTrackSize();
  }
  SetBackColor(fBackColor);
  // The world's own units, else the program's.
  if (!fUnitHandler && !gGlobalUnitHandler) RaiseFailure(kBadWorldResource, 0);
  if (!fMainView) SetUpWorldWindow(this, fWindow);
  SyncDrawMode();
  fWindow->SetTargetView(fMainView);
  // A document that asks for it (record 10000) opens with the world origin at the centre of
  // a default-sized window, then shows its first saved frame when it has one.
  if (fCentreOnOpen) {
    fMainView->CentreView();
    GoToFrame(1);
  }
  // Setting the mode to its own value looks idle, but it puts the stored mode into effect for
  // views that have just been made.
  SetPlayerMode(fPlayerMode);
  ApplyLayout();
  fOffScreenMgr->Refresh(1);
  OnFailure([&] { fOffScreenMgr->CheckManager(); }, [&](const Failure&) { fOffScreenMgr->FreeBuffers(); });
  if (fAutoFrameZero) PostFrameCommand(kComputeFrameZeroCommand, 1);
}

// The cascade offset is spent by one placing: a saved left of 40 with an offset of 20 gives 60,
// and the next call gives 40 again.
void TUIWorld::PlaceWindowAsSaved() {
  const int32_t c = fCascadeOffset;
  fWindow->Locate(fSavedLeft + c, fSavedTop + c, true);
  fWindow->Resize(fSavedWidth, fSavedHeight, true);
  fWindow->Show(true, true);
  fCascadeOffset = 0;
}

void TUIWorld::PlaceWindowInClient() {
  plat::HWND w = fWindow->PlatformWindow();
  plat::HWND client = w ? plat::GetParent(w) : nullptr;
  plat::RECT area{};
  // Without a client area the method leaves early, with the window as it was and the cascade
  // offset still unspent.
  if (!client || !plat::GetClientRect(client, &area)) return;
  const int32_t c = fCascadeOffset;
  const int32_t frameW = 2 * plat::GetSystemMetrics(plat::SM_CXFRAME);
  const int32_t frameH = 2 * plat::GetSystemMetrics(plat::SM_CYFRAME) + plat::GetSystemMetrics(plat::SM_CYCAPTION);
  // A client 800 wide, an offset of 20 and frame sides of 4 give 800 - 20 - 8 = 772. The minimum
  // wins over the fit, so in a small client the window may reach past the edge.
  const int32_t width = std::max<int32_t>(area.right - c - frameW, kWorldWindowMinWidth);
  const int32_t height = std::max<int32_t>(area.bottom - c - frameH, kWorldWindowMinHeight);
  fWindow->Locate(c, c, true);
  fWindow->Resize(width, height, true);
  fWindow->Show(true, true);
  fCascadeOffset = 0;
}

// Satellites go before the main view, because each one's destructor calls its master to detach.
// Each view also leaves fViews before it is freed, so the list never holds a dead pointer.
void TUIWorld::CloseFrameSubviews() {
  for (TWorldView** v : {&fToolStrip, &fHRuler, &fVRuler, &fHScrollBar, &fVScrollBar, &fCoordsView, &fFrameIndicator}) {
    if (*v && fViews && ListGetIndex(*v, fViews) > 0) ListDelete(*v, fViews);
    if (*v) (*v)->Free();
    *v = nullptr;
  }
  if (fMainView) {
    if (fViews && ListGetIndex(fMainView, fViews) > 0) ListDelete(fMainView, fViews);
    // The main view is only let go here, not freed; its pointer back to this world is cleared
    // before the manager frees its subviews.
    fMainView->fWorld = nullptr;
    fMainView = nullptr;
  }
  if (fOffScreenMgr) {
    fOffScreenMgr->Free();  // frees its subviews, each with its own first
    fOffScreenMgr = nullptr;
  }
}

// ---- the satellites' layout ----

int32_t TUIWorld::SatellitesLeft() {
  // Without a vertical ruler the row starts one pixel left of the main view, so the main view must
  // exist in that case.
  return fVRuler ? fVRuler->fLocation.h : fMainView->fLocation.h - 1;
}

// The vertical scroll bar does not count, as it takes no place in the bottom row.
void TUIWorld::UpdateBottomRowFlag() {
  if (fWindow) fBottomRowShown = (fHScrollBar || fCoordsView || fFrameIndicator) ? 1 : 0;
}

void TUIWorld::ShowToolStrip(int16_t on) {
  // Player mode turns any request into hiding, so even a call to show removes a strip that is
  // there.
  if (fPlayerMode) on = 0;
  if (!fMainView || (fToolStrip != nullptr) == (on != 0)) return;
  if (on) {
    auto* strip = new (std::nothrow) TPaletteFrame;
    if (!strip) RaiseFailure(kMemFullErr, 0);
    strip->IPaletteFrame(fMainView->fDocument, fOffScreenMgr, fMenuSetBit, fMainView, this);
    // The new strip missed the earlier broadcasts, so it is given the current tool and run state
    // by hand.
    strip->ToolChanged(fTool, fToolClicks);
    strip->RunStateChanged(fRunState);
    strip->InvalAllWhole();
    fToolStrip = strip;
    if (fViews) ListInsertLast(fToolStrip, fViews);
  }
  const int32_t w = on ? kToolStripWidth : -kToolStripWidth;
  Inset(fMainView, w, 0);
  Inset(fFrameIndicator, w, 0);
  Inset(fCoordsView, w, 0);
  Inset(fHRuler, w, 0);
  // When the indicator shares the scroll bar's row, the indicator alone takes up the shift and the
  // bar stays where it is.
  if (!(fFrameIndicator && fIndicatorInline && fHScrollBar)) Inset(fHScrollBar, w, 0);
  Move(fVRuler, w, 0);
  if (!on) {
    if (fViews) ListDelete(fToolStrip, fViews);
    Dismiss(fToolStrip);
  }
}

void TUIWorld::ShowRulers(int16_t on) {
  if (!fMainView || (fHRuler != nullptr) == (on != 0)) return;
  if (on) {
    // Position and size are read before anything moves, as both rulers are cut out of the main
    // view's old area. With a 400 by 300 view at (0, 0) and a ruler width of 16, the vertical
    // ruler is 284 long, the horizontal one starts at (16, 284) and is 384 long, and the main view
    // ends as 384 by 284 at (16, 0).
    const SKLongPoint at = fMainView->fLocation, size = fMainView->fSize;
    // The rulers keep to the main view's area: the vertical one stops where the horizontal
    // one begins.
    auto* units = fMainView->fUnits;
    auto* vertical = new (std::nothrow) TVRulerView;
    if (!vertical) RaiseFailure(kMemFullErr, 0);
    vertical->IVRulerView(fMainView->fDocument, fOffScreenMgr, at, size.v - kRulerWidth, fMainView, units);
    vertical->InvalAllWhole();
    fVRuler = vertical;
    // The rulers exist both or not at all: if the horizontal one fails, the vertical one is freed
    // again, and the main view has not yet been resized.
    OnFailure(
        [&] {
          auto* horizontal = new (std::nothrow) THRulerView;
          if (!horizontal) RaiseFailure(kMemFullErr, 0);
          horizontal->IHRulerView(fMainView->fDocument, fOffScreenMgr, {at.h + kRulerWidth, at.v + size.v - kRulerWidth},
                                  size.h - kRulerWidth, fMainView, units);
          horizontal->InvalAllWhole();
          fHRuler = horizontal;
        },
        [&](const Failure&) {
          fVRuler->Free();
          fVRuler = nullptr;
          fHRuler = nullptr;
        });
    fMainView->GrowBy(-kRulerWidth, -kRulerWidth, true);
    fMainView->MoveBy(kRulerWidth, 0, true);
  } else {
    fMainView->GrowBy(kRulerWidth, kRulerWidth, true);
    fMainView->MoveBy(-kRulerWidth, 0, true);
    Dismiss(fHRuler);
    Dismiss(fVRuler);
  }
}

void TUIWorld::ShowHScrollBar(int16_t on) {
  if (!fMainView || (fHScrollBar != nullptr) == (on != 0)) return;
  const SKLongPoint mgr = fOffScreenMgr->fSize;
  const int32_t sy = Sy(), sx = Sx();
  const bool inlineIndicator = fFrameIndicator && fIndicatorInline;
  if (on) {
    // The bar leaves sx free at its right for the corner. In a manager 600 wide, with the row
    // starting at 0, an inline width of 100 and sx of 17, it starts at 100 and is 483 long.
    int32_t x = SatellitesLeft() + (inlineIndicator ? kInlineIndicatorWidth : 0);
    fHScrollBar = NewScrollBarView(this, {x, mgr.v - sy}, mgr.h - x - sx, 0);
    if (inlineIndicator) {
      // Only the indicator gives way: it keeps the row's left end at a fixed width.
      fFrameIndicator->GrowBy(-(fHScrollBar->fSize.h - 1), 0, true);
      fFrameIndicator->fSizeDeterminer[0] = kSizeKept;
    } else {
      // A bar with a row to itself pushes the rest up: the main view and vertical ruler get
      // shorter, while the views below them keep their height and move.
      Grow(fMainView, 0, -sy);
      Grow(fVRuler, 0, -sy);
      Move(fFrameIndicator, 0, -sy);
      Move(fCoordsView, 0, -sy);
      Move(fHRuler, 0, -sy);
    }
  } else {
    if (inlineIndicator) {
      // The bar's present length is given back, which may differ from its length when shown, so
      // this must come before Dismiss clears the field.
      fFrameIndicator->GrowBy(fHScrollBar->fSize.h - 1, 0, true);
      fFrameIndicator->fSizeDeterminer[0] = kSizeFollowsSuperView;
    } else {
      Grow(fMainView, 0, sy);
      Grow(fVRuler, 0, sy);
      Move(fFrameIndicator, 0, sy);
      Move(fCoordsView, 0, sy);
      Move(fHRuler, 0, sy);
    }
    Dismiss(fHScrollBar);
  }
  UpdateBottomRowFlag();
  fMainView->UpdateVisibleArea();
}

void TUIWorld::ShowVScrollBar(int16_t on) {
  if (!fMainView || (fVScrollBar != nullptr) == (on != 0)) return;
  const SKLongPoint mgr = fOffScreenMgr->fSize;
  const int32_t sy = Sy(), sx = Sx();
  if (on)
    fVScrollBar = NewScrollBarView(this, {mgr.h - sx - 1, 0}, mgr.v - sy, 1);
  // The bar starts at mgr.h - sx - 1, so its neighbours give up sx + 1. The horizontal bar is not
  // touched, since its length already leaves sx free.
  const int32_t d = on ? -(sx + 1) : sx + 1;
  Grow(fMainView, d, 0);
  Grow(fHRuler, d, 0);
  Grow(fCoordsView, d, 0);
  Grow(fFrameIndicator, on ? -sx : sx, 0);
  if (!on) Dismiss(fVScrollBar);
  UpdateBottomRowFlag();
  fMainView->UpdateVisibleArea();
}

void TUIWorld::ShowCoordsView(int16_t on) {
  if (!fMainView || (fCoordsView != nullptr) == (on != 0)) return;
  // One pixel less than a full row, so that the view overlaps its neighbour's border.
  const int32_t d = Sy() - 1;
  if (on) {
    const int32_t width = fMainView->fSize.h + (fVRuler ? fVRuler->fSize.h : 0);
    auto* coords = new (std::nothrow) TCoordsView;
    if (!coords) RaiseFailure(kMemFullErr, 0);
    coords->ICoordsView(fMainView->fDocument, fOffScreenMgr, width, fMainView, fMainView->fUnits);
    coords->InvalAllWhole();
    fCoordsView = coords;
    // The views above shrink and move first, because Locate below reads their new positions.
    // Testing fHRuler alone is enough there, as ShowRulers makes and removes the two rulers
    // together.
    Grow(fMainView, 0, -d);
    Grow(fVRuler, 0, -d);
    Move(fHRuler, 0, -d);
    if (fHRuler)
      fCoordsView->Locate(fVRuler->fLocation.h, fHRuler->fLocation.v + fHRuler->fSize.v, true);
    else
      fCoordsView->Locate(fMainView->fLocation.h, fMainView->fLocation.v + fMainView->fSize.v, true);
  } else {
    Grow(fMainView, 0, d);
    Grow(fVRuler, 0, d);
    Move(fHRuler, 0, d);
    Dismiss(fCoordsView);
  }
  UpdateBottomRowFlag();
}

void TUIWorld::ShowFrameIndicator(int16_t on) {
  if (!fMainView || (fFrameIndicator != nullptr) == (on != 0)) return;
  const SKLongPoint mgr = fOffScreenMgr->fSize;
  const int32_t sy = Sy(), sx = Sx();
  // Inline needs both the setting and a visible horizontal bar; without the bar the indicator has
  // a row of its own even when the setting is on.
  const bool inlineRow = fIndicatorInline && fHScrollBar;
  if (on) {
    const int32_t x = SatellitesLeft();
    int32_t y = mgr.v - sy;
    int32_t width = kInlineIndicatorWidth;
    int16_t determiner = kSizeKept;
    if (!inlineRow) {
      determiner = kSizeFollowsSuperView;
      // With a horizontal bar in the bottom row, the indicator's own row lies directly above it.
      if (fHScrollBar) y -= sy;
      width = fVScrollBar ? mgr.h - x - sx : mgr.h - x - 2;
    }
    auto* indicator = new (std::nothrow) TFrameIndic;
    if (!indicator) RaiseFailure(kMemFullErr, 0);
    indicator->SetUp(fMainView->fDocument, fOffScreenMgr, {x, y}, {width, sy}, determiner, kSizeKept, fMainView);
    indicator->InvalAllWhole();
    fFrameIndicator = indicator;
    // Frame changes sent before now never reached the new indicator, so it is given the current
    // frame, the wrapped count (0 without a history) and the last frame.
    fFrameIndicator->FrameChanged(GetCurrentFrame(), fHistory ? fHistory->WrappedFrames() : 0, GetLastFrame());
    if (fViews) ListInsertLast(fFrameIndicator, fViews);
  }
  const int32_t sign = on ? 1 : -1;
  if (inlineRow) {
    // Only the bar gives way inline. An indicator 100 wide moves the bar's left end by 99, so the
    // two share a pixel; hiding moves it back by the same rule.
    Inset(fHScrollBar, sign * (fFrameIndicator->fSize.h - 1), 0);
  } else {
    Grow(fMainView, 0, -sign * sy);
    Move(fCoordsView, 0, -sign * sy);
    Move(fHRuler, 0, -sign * sy);
    Grow(fVRuler, 0, -sign * sy);
  }
  if (!on) {
    // The list entry is looked up by the field, which Dismiss sets to null, so the removal has to
    // come first.
    if (fViews) ListDelete(fFrameIndicator, fViews);
    Dismiss(fFrameIndicator);
  }
  UpdateBottomRowFlag();
}
