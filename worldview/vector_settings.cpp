/*
 * Ties a selection dialog to one vector handler and paints a sample arrow with that handler's
 * current settings. SetDialogTarget finds the handler, RefreshItems invalidates the preview
 * rectangle, and the paint that follows reaches PaintExtras, which measures the rectangle, sets up
 * a temporary port on the dialog window and calls DrawPreview. Installing puts a window maker in
 * front of the one already there, so other dialog ids still reach the earlier maker.
 */
#include "worldview/vector_settings.h"

#include <new>

#include "dialogs/dialog_command.h"
#include "dialogs/native_dialog.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "toolbox/dynarray.h"
#include "toolbox/failure.h"
#include "toolbox/port.h"
#include "toolbox/shapes.h"
#include "toolbox/text.h"
#include "world/vectorhandler.h"

namespace {

// The dialog's window as the port's owner, so that the preview draws into it.
class TDialogPortOwner : public SKPortOwner {
 public:
  explicit TDialogPortOwner(plat::HWND window) : fWindow(window) {}
  plat::HWND PortWindow() const override { return fWindow; }
  bool IsMovable() const override { return false; }
  bool IsSizable() const override { return false; }
  SKPortOwner* ParentOwner() const override { return nullptr; }
  NonAbstractObject* AttachedView() const override { return nullptr; }
  plat::HWND fWindow;
};

// Null while the dialog has no native part; both callers then leave the preview alone.
plat::HWND DialogWindowOf(TDialogWindow* dialog) { return dialog->fNative ? dialog->fNative->fHwnd : nullptr; }

// The preview area: the group item's rectangle in the dialog's client coordinates.
SKRect PreviewArea(plat::HWND dialog) {
  plat::HWND item = dialog ? plat::GetDlgItem(dialog, kVectorPreviewItem) : nullptr;
  if (!item) return SKRect{0, 0, 0, 0};
  plat::RECT r;
  plat::GetWindowRect(item, &r);
  plat::POINT tl{r.left, r.top}, br{r.right, r.bottom};
  // GetWindowRect answers in screen coordinates, so both corners are converted. With the client
  // area's origin at (200, 100) on the screen, an item corner at (230, 150) becomes (30, 50).
  plat::ScreenToClient(dialog, &tl);
  plat::ScreenToClient(dialog, &br);
  return SKRect{int16_t(tl.x), int16_t(tl.y), int16_t(br.x), int16_t(br.y)};
}

// The maker that was installed before this one; null when there was none, and ids other than this
// dialog's then give no window.
TDialogWindow* (*gPreviousSpecialWindow)(int16_t id, TEventHandler* owner) = nullptr;

TDialogWindow* NewVectorSettingsWindow(int16_t id, TEventHandler* owner) {
  if (id != kVectorSettingsDialog) return gPreviousSpecialWindow ? gPreviousSpecialWindow(id, owner) : nullptr;
  return MakeAndOpenDialogWindow<TVectorSettingsDialog>(id, 0, owner);
}

TCommand* NewVectorDialogCommand(int16_t command, TLink* handler) {
  TObjectDialogCommand* c = NewDialogCommand();
  if (!c) RaiseFailure(kMemFullErr, 0);
  // The initialiser frees the command when it fails.
  c->IObjectDialogCommand(command, handler);
  return c;
}

}  // namespace

void TVectorSettingsDialog::Open(const DialogOpenRecord& record, TEventHandler* parentView, TEventHandler* owner) {
  // Cleared before the base class opens the window, so a paint during the opening finds no handler
  // and DrawPreview returns at once.
  fVectorHandler = nullptr;
  fPreviewRect = SKRect{0, 0, 0, 0};
  TSelectionDialogWindow::Open(record, parentView, owner);
}

void TVectorSettingsDialog::SetDialogTarget(TObjectList* targets, TEventHandler* owner, NonAbstractObject* context,
                                            int16_t flag) {
  TSelectionDialogWindow::SetDialogTarget(targets, owner, context, flag);
  if (!targets || targets->fCount == 0) RaiseFailure(kMemFullErr, 0);
  fVectorHandler = nullptr;
  // The list counts from 1. A target that is itself a handler ends the search; otherwise its links
  // are searched, and the first handler found stops both loops through their conditions.
  for (int32_t i = 1; i <= targets->fCount && !fVectorHandler; ++i) {
    auto* target = dynamic_cast<TLink*>(ListAt(i, targets));
    if (!target) continue;
    if (auto* handler = dynamic_cast<TGlobalVectorHandler*>(target)) {
      fVectorHandler = handler;
      break;
    }
    // A world as the target: the first handler linked to it.
    for (int32_t k = 1; k <= target->CountLinks() && !fVectorHandler; ++k)
      fVectorHandler = dynamic_cast<TGlobalVectorHandler*>(target->LinkAt(k));
  }
  if (!fVectorHandler) RaiseFailure(kMemFullErr, 0);
}

void TVectorSettingsDialog::RefreshItems() {
  TSelectionDialogWindow::RefreshItems();
  // Every settings change shows in the preview.
  if (plat::HWND w = DialogWindowOf(this)) {
    SKRect area = PreviewArea(w);
    plat::RECT r{area.left, area.top, area.right, area.bottom};
    // The last argument 0 leaves the background unerased; DrawPreview erases the rectangle it
    // draws in.
    plat::InvalidateRect(w, &r, 0);
  }
}

void TVectorSettingsDialog::PaintExtras(const SKRect& update) {
  plat::HWND w = DialogWindowOf(this);
  if (!w) return;
  // Measured at each paint, so a moved item is followed. A hidden window keeps its rectangle, so
  // this still works after the item is hidden below.
  fPreviewRect = PreviewArea(w);
  // The group item only marks the area: the preview is drawn on the dialog itself, where the
  // item's own window would cover it.
  if (plat::HWND item = plat::GetDlgItem(w, kVectorPreviewItem); item && plat::IsWindowVisible(item))
    plat::ShowWindow(item, plat::SW_HIDE);
  TDialogPortOwner owner(w);
  SKPort port;
  skInitPortForOwner(&port, &owner);
  SKPort* previous = nullptr;
  skGetPort(&previous);
  skSetPort(&port);
  // Drawing runs inside CatchFailure so that a failure still reaches the two steps below: the port
  // and its owner are locals and must not stay current after the return.
  CatchFailure([&] { DrawPreview(update); });
  skSetPort(previous);
  skDisposePort(&port, 0);
}

void TVectorSettingsDialog::DrawPreview(const SKRect& update) {
  SKRect meet;
  if (!fVectorHandler || !skSectRect(&fPreviewRect, &update, &meet)) return;
  SKRect r = fPreviewRect;
  skInsetRect(&r, kVectorPreviewInset, kVectorPreviewInset);
  SKPenState pen;
  skGetPenState(&pen);
  skPenSize(fVectorHandler->fVectorPenWidth, fVectorHandler->fVectorPenWidth);
  skEraseRect(&r);
  TPortVectorCanvas canvas;
  // The arrow runs from the bottom left to the top right corner of the inset rectangle, so it has
  // both a horizontal and a vertical part.
  fVectorHandler->DrawVector(&canvas, MakeSKPoint(r.left, r.bottom), MakeSKPoint(r.right, r.top), gVectorNames[0], true);
  // The pen state is put back as it was, while the font is set to the system font without having
  // been saved.
  skSetPenState(&pen);
  skSystemFont();
}

void InstallVectorSettingsDialog() {
  // Without this test a second call would record this maker as its own predecessor, and
  // NewVectorSettingsWindow would call itself without end for other ids.
  if (gNewSpecialDialogWindow != NewVectorSettingsWindow) {
    gPreviousSpecialWindow = gNewSpecialDialogWindow;
    gNewSpecialDialogWindow = NewVectorSettingsWindow;
  }
  gVectorDialogCommandMaker = NewVectorDialogCommand;
}
