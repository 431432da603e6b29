/*
 * Keeps a window's target, menu set and off-screen manager in step as it is activated and as views
 * come and go. Activation runs down the class chain: the menu class switches menus while the
 * window is not yet active, the target class sets the target once it is, and the document window
 * finishes. AddSubView and RemoveSubView maintain the manager pointer that Update hands to the
 * refresh hook.
 */
#include "app/palette_window.h"

#include "app/application.h"
#include "toolbox/menus.h"
#include "toolbox/object.h"
#include "app/offscreen.h"

void (*gOffScreenRefresh)(TView* manager, int16_t argument) = nullptr;

namespace {
}

void TPaletteWindow::Register() {
  skRegisterClass(PString("TPaletteWindow"), FourCharCode(0x706C7474) /* 'pltt' */, kClassId,
                  []() -> NonAbstractObject* { return new (std::nothrow) TPaletteWindow; },
                  uint32_t(sizeof(TPaletteWindow)));
}

void TTargetPaletteWindow::Activate(bool active) {
  if (active && fIsActiveWindow && gApplication) SetTarget(gApplication, fTargetView ? fTargetView : this);
  TDocumentWindow::Activate(active);
}

void TMenuPaletteWindow::Activate(bool active) {
  // Tested before the base call, so a window that is already active does not switch menus again.
  if (active && !fIsActiveWindow && !fActivating) SwitchMenuSet(fMenuSetId ? fMenuSetId : kShellMenuSet);
  TTargetPaletteWindow::Activate(active);
}

void TMenuPaletteWindow::SetDebugShellMenu(int16_t menuSet) {
  fMenuSetId = menuSet;
  if (fIsActiveWindow) SwitchMenuSet(menuSet ? menuSet : kShellMenuSet);
}

TWorldPaletteWindow::~TWorldPaletteWindow() {
  // No window of the application's list keeps a chain that reaches this window.
  if (gApplication && gApplication->fWindows)
    for (int32_t i = 1; i <= gApplication->fWindows->fCount; ++i) {
      auto* w = static_cast<TEventHandler*>(ListAt(i, gApplication->fWindows));
      for (TEventHandler* h = w ? w->fNextHandler : nullptr; h; h = h->fNextHandler)
        if (h == this) {
          // The link is cut at the window itself: a chain window, a, this becomes window,
          // application, and a drops out too.
          w->fNextHandler = gApplication;
          break;
        }
    }
}

void TWorldPaletteWindow::AddSubView(TView* view) {
  TView::AddSubView(view);
  // The last manager added wins; removing it leaves null even if another one is still a subview.
  if (skMember(view, TOffScreenMgr::kClassId)) fOffScreenManager = view;
}

void TWorldPaletteWindow::RemoveSubView(TView* view) {
  TView::RemoveSubView(view);
  if (view == fOffScreenManager) fOffScreenManager = nullptr;
}

void TWorldPaletteWindow::Update() {
  if (!NeedsUpdate()) return;
  if (IsShown() && fOffScreenManager && gOffScreenRefresh) gOffScreenRefresh(fOffScreenManager, 0);
  TDocumentWindow::Update();
}

void TWorldPaletteWindow::Show(bool shown, bool redraw) {
  TDocumentWindow::Show(shown, redraw);
  if (shown) Activate(true);
}

void TWorldPaletteWindow::SetTargetView(TView* view) {
  if (view != fTargetView) {
    // Exactly one link changes: the first handler from the target whose next is the old view.
    for (TEventHandler* h = gTarget; h; h = h->fNextHandler)
      if (h->fNextHandler == fTargetView) {
        h->fNextHandler = view;
        break;
      }
  }
  // Comes last because the search above must compare with the old fTargetView.
  TDocumentWindow::SetTargetView(view);
}

void TWorldPaletteWindow::EraseExtent() {
  if (gDraw.printing || gDraw.pictureDrawing) TDocumentWindow::EraseExtent();
}
