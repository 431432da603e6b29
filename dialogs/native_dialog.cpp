/*
 * Makes the native dialog objects, binds each to its window and turns window messages into calls
 * on items, controls and the owning dialog window. NewNativeDialog builds the items before a
 * window exists; Execute or MakeWindow then creates the window, whose first message ties it to the
 * object, and WM_INITDIALOG attaches the controls and fills the items. Afterwards WindowProc
 * passes on activation, size, painting and buttons. Native dialog and owner point at each other,
 * and deleting the native dialog frees the owner too. Released items leave their controls behind
 * for reuse.
 */
#include "dialogs/native_dialog.h"

#include <map>
#include <utility>
#include <new>

#include "app/application.h"
#include "dialogs/action_list_dialog.h"
#include "dialogs/description.h"
#include "dialogs/dialog_window.h"
#include "dialogs/popups.h"
#include "dialogs/value_edit_fields.h"
#include "platform/accelerator.h"
#include "platform/resource_format.h"
#include "toolbox/failure.h"
#include "toolbox/resources.h"

using namespace plat;

namespace {

// Holds an entry from a window's first message until WM_NCDESTROY or the destructor, whichever
// comes first; a window without an entry gets default handling.
std::map<HWND, TNativeDialog*>& dialogsByWindow() {
  static std::map<HWND, TNativeDialog*> m;
  return m;
}
TNativeDialog* gCreating = nullptr;  // the dialog whose window is being made

// The first message of an unknown window claims the dialog in gCreating. The exchange empties
// gCreating at once, so a second dialog made while this one handles its messages cannot be bound
// to the same object. fHwnd is set before WindowProc runs because the handlers use it.
BOOL NativeDialogProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  TNativeDialog* d = nullptr;
  if (auto it = dialogsByWindow().find(h); it != dialogsByWindow().end()) {
    d = it->second;
  } else if (gCreating) {
    d = std::exchange(gCreating, nullptr);
    d->fHwnd = h;
    dialogsByWindow()[h] = d;
  }
  if (!d) return FALSE;
  bool handled = false;
  LRESULT r = d->WindowProc(msg, wp, lp, &handled);
  // A handled result of 0 must still reach the system as nonzero, or default processing would
  // follow: WM_PAINT returns 0 with handled set and becomes TRUE.
  return handled ? BOOL(r ? r : TRUE) : FALSE;
}

}  // namespace

// ---- Construction and destruction --------------------------------------------------------------

TNativeDialog* NewNativeDialog(NativeKind kind, HWND parent, int16_t id, HINSTANCE module, TDialogWindow* owner,
                               int16_t command) {
  TNativeDialog* d = nullptr;
  switch (kind) {
    case NativeKind::Standard: d = new (std::nothrow) TNativeDialog; break;
    case NativeKind::Command: d = new (std::nothrow) TNativeCommandDialog; break;
    case NativeKind::More: d = new (std::nothrow) TNativeMoreDialog; break;
    case NativeKind::Palette: d = new (std::nothrow) TNativePaletteDialog; break;
    case NativeKind::ActionList: d = new (std::nothrow) TActionListDialog; break;
  }
  FailIfNull(d);
  d->fModule = module;
  d->fParent = parent;
  // The flag stays 1 while the items are built, which keeps WindowProc from running queued
  // commands on a half-made dialog. Success and failure both restore the saved value, so nested
  // use works.
  const int16_t saved = gInControlChange;
  gInControlChange = 1;
  OnFailure(
      [&] {
        d->fItems = NewList();
        d->fControls = NewList();
        d->fOwner = owner;
        d->fDialogId = id;
        d->BuildItems(id);
      },
      [&](const Failure&) {
        gInControlChange = saved;
        d->fOwner = nullptr;  // the half-made dialog does not take its owner with it
        d->ReleaseItems();
        d->Free();
      });
  gInControlChange = saved;
  d->fCommand = command;
  // A 'more' dialog builds its items twice: the release parks their controls in fControls, where
  // TakeControl can find them. A palette's items are cleared and dropped, leaving only the
  // controls.
  if (kind == NativeKind::More) {
    d->ReleaseItems();
    d->BuildItems(id);
  } else if (kind == NativeKind::Palette) {
    d->EachItem([](TDialogItem* item, void*) { item->SetLongs(0, 0); }, nullptr);
    d->ReleaseItems();
  }
  return d;
}

// Both links between dialog and owner are cut before anything is freed, and the owner goes last,
// so neither reaches the other while it is being destroyed.
TNativeDialog::~TNativeDialog() {
  ControlChange change;
  TDialogWindow* owner = fOwner;
  fOwner = nullptr;
  if (owner) owner->fNative = nullptr;
  if (fHwnd) {
    // The map entry and fHwnd go before DestroyWindow, so the messages it sends no longer find
    // this object and WM_NCDESTROY cannot free it a second time.
    dialogsByWindow().erase(fHwnd);
    HWND h = fHwnd;
    fHwnd = nullptr;
    if (IsWindow(h)) DestroyWindow(h);
  }
  delete fDescription;
  // The controls free the items still linked to them.
  for (TNativeControl* c : fAllControls) c->Free();
  fAllControls.clear();
  if (fItems) ListFreeAllAndSelf(fItems);  // items no control holds
  // The controls in this list were already freed through fAllControls, so it is emptied without
  // freeing them again.
  if (fControls) {
    ListDeleteAll(fControls);
    fControls->Free();
  }
  if (owner) owner->Free();
}

// ---- Items and controls -------------------------------------------------------------------------

void TNativeDialog::BuildItems(int16_t descriptionId) { CreateItemsFromStrings(this, descriptionId); }

// List positions start at 1, so an index below 1 means the item is absent; adding an item twice
// has no effect.
void TNativeDialog::AddItem(TDialogItem* item) {
  if (fItems && ListGetIndex(item, fItems) < 1) ListInsertLast(item, fItems);
}
void TNativeDialog::RemoveItem(TDialogItem* item) {
  if (fItems) ListDelete(item, fItems);
}

TDialogItem* TNativeDialog::FirstItemThat(bool (*test)(TDialogItem*, void*), void* p) const {
  for (int32_t i = 1; fItems && i <= ListGetSize(fItems); ++i)
    if (auto* item = static_cast<TDialogItem*>(ListAt(i, fItems)); test(item, p)) return item;
  return nullptr;
}
TDialogItem* TNativeDialog::LastItemThat(bool (*test)(TDialogItem*, void*), void* p) const {
  for (int32_t i = fItems ? ListGetSize(fItems) : 0; i >= 1; --i)
    if (auto* item = static_cast<TDialogItem*>(ListAt(i, fItems)); test(item, p)) return item;
  return nullptr;
}
// The size is read again on each pass, so items appended by the routine are visited too. A routine
// that removes the current item makes the next one slip into its place and be skipped.
void TNativeDialog::EachItem(void (*routine)(TDialogItem*, void*), void* p) const {
  for (int32_t i = 1; fItems && i <= ListGetSize(fItems); ++i) routine(static_cast<TDialogItem*>(ListAt(i, fItems)), p);
}

// Works in two passes: first each item and its control are unlinked in both directions, then the
// items are freed. Without the unlinking, a control kept for reuse would still point at a freed
// item.
void TNativeDialog::ReleaseItems() {
  ControlChange change;
  if (!fItems) return;
  for (int32_t i = 1; i <= ListGetSize(fItems); ++i) {
    auto* item = static_cast<TDialogItem*>(ListAt(i, fItems));
    item->Hide(1);
    if (TNativeControl* c = item->GetControl()) {
      c->fItem = nullptr;
      // A control may already be in the list; a second entry would let it be handed out twice.
      if (fControls && ListGetIndex(c, fControls) < 1) ListInsertLast(c, fControls);
    }
    item->fControl = nullptr;
  }
  while (ListGetSize(fItems) > 0) ListPopLast(fItems)->Free();
}

void TNativeDialog::ShowItems() {
  ControlChange change;
  EachItem([](TDialogItem* item, void*) {
    if (!item->fHidden) item->Show();
  }, nullptr);
}

// The focused edit keeps its selection; in the others a selection of 0 to 0 selects nothing.
void TNativeDialog::CollapseEditSelections() {
  EachItem([](TDialogItem* item, void*) {
    if (!skMember(item, TEditText::kClassId) || item->fFocused) return;
    if (HWND h = item->ControlWindow()) SendMessage(h, EM_SETSEL, 0, 0);
  }, nullptr);
}

// Both kind and id must match. The control leaves fControls but stays in fAllControls, so the
// dialog still owns it and the caller must not free it.
TNativeControl* TNativeDialog::TakeControl(int16_t kindNumber, int16_t id) {
  for (int32_t i = 1; fControls && i <= ListGetSize(fControls); ++i) {
    auto* c = static_cast<TNativeControl*>(ListAt(i, fControls));
    if (c->fKindNumber == kindNumber && c->fId == id && !c->fItem) {
      ListDeleteAt(i, fControls);
      return c;
    }
  }
  return nullptr;
}

// Gives null when memory runs out. The control belongs to the dialog from here on and is freed in
// its destructor.
TNativeControl* TNativeDialog::NewControl(int16_t kindNumber, int16_t id) {
  auto* c = new (std::nothrow) TNativeControl(this, kindNumber, id);
  if (c) fAllControls.push_back(c);
  return c;
}

// The test of hwnd matters because controls not yet attached have a null window, and a message
// that comes from no control brings null as well.
TNativeControl* TNativeDialog::ControlOfWindow(HWND hwnd) const {
  for (TNativeControl* c : fAllControls)
    if (c->fHwnd == hwnd && hwnd) return c;
  return nullptr;
}

// ---- The window ---------------------------------------------------------------------------------

int32_t TNativeDialog::Execute() {
  // Set before the window exists, since WM_NCDESTROY reads it to decide whether the object frees
  // itself.
  modal_ = true;
  gCreating = this;
  // The id is widened as unsigned: template 40000 is held in fDialogId as -25536 and becomes 40000
  // again here.
  const int result = DialogBoxParam(fModule, int{static_cast<uint16_t>(fDialogId)}, fParent, NativeDialogProc, 0);
  gCreating = nullptr;
  return result;
}

// Returns with the window made and not run. From then on the object frees itself when that window
// is destroyed, so pointers to it end with the window.
void TNativeDialog::MakeWindow() {
  ControlChange change;
  modal_ = false;
  gCreating = this;
  CreateDialogParam(fModule, int{static_cast<uint16_t>(fDialogId)}, fParent, NativeDialogProc, 0);
  gCreating = nullptr;
}

// The controls are attached first because the steps after it work on their windows. The two
// rectangles recorded here are the base for Resized and the size limits of GetMinMaxInfo. Clearing
// comes before RefreshItems, which would otherwise have its values wiped. A failure releases the
// items and ends the dialog as cancelled.
void TNativeDialog::SetupWindow() {
  OnFailure(
      [&] {
        for (TNativeControl* c : fAllControls) c->Attach(fHwnd);
        GetClientRect(fHwnd, &fClientRect);
        GetWindowRect(fHwnd, &fWindowRect);
        EachItem([](TDialogItem* item, void*) {
          item->SetLongs(0, 0);
          item->SetMaxLength(2048);
        }, nullptr);
        if (IsWindowVisible(fHwnd))
          EachItem([](TDialogItem* item, void*) {
            if (!item->fHidden) item->Redraw();
          }, nullptr);
        if (fOwner && skMember(fOwner, TObjectDialogWindow::kClassId)) fOwner->RefreshItems();
      },
      [&](const Failure&) {
        ReleaseItems();
        CloseWindow(IDCANCEL);
      });
}

void TNativeDialog::Activate(int16_t active) {
  ControlChange change;
  const bool visible = fHwnd && IsWindowVisible(fHwnd);
  if (active) {
    ShowItems();
    // Focus moves only in a visible dialog, and only to a first item of these two classes that
    // does not have it already.
    if (visible) {
      auto* first = fItems && ListGetSize(fItems) > 0 ? static_cast<TDialogItem*>(ListAt(1, fItems)) : nullptr;
      HWND h = first ? first->ControlWindow() : nullptr;
      if (h && GetFocus() != h && (skMember(first, TSVEdit::kClassId) || skMember(first, TMNumberPopup::kClassId))) SetFocus(h);
    }
  }
  fActive = active;
  if (fOwner) {
    fOwner->SetActive(active);
    if (!active && skMember(fOwner, TObjectDialogWindow::kClassId)) fOwner->ClearEditing();
  }
  if (gApplication) {
    // The table in force before the dialog became active comes back when it goes.
    if (active) {
      fSavedAccelerators = gApplication->fAccelTable;
      // Without a FLOATER resource the current table simply stays in force.
      if (HACCEL floater = LoadAccelerators(GetResourceModule(), "FLOATER")) gApplication->fAccelTable = floater;
    } else if (fSavedAccelerators) {
      gApplication->fAccelTable = fSavedAccelerators;
      fSavedAccelerators = 0;
    }
  }
}

// Only the focused edit is asked, and only while fCanClose is still 1; ValidateText returning 0
// means its text is acceptable.
bool TNativeDialog::CanClose() {
  if (fCanClose == 1) {
    TDialogItem* focused = FirstItemThat([](TDialogItem* item, void*) { return item->fFocused != 0 && skMember(item, TEditText::kClassId); }, nullptr);
    if (focused) fCanClose = focused->ValidateText() == 0 ? 1 : 0;
  }
  if (fCanClose == 1) return true;
  gDefaultKeyPressed = 1;
  return false;
}

void TNativeDialog::GetMinMaxInfo(MINMAXINFO* info) {
  // The dialog can only be widened.
  const int w = fWindowRect.right - fWindowRect.left, h = fWindowRect.bottom - fWindowRect.top;
  // Minimum and maximum height are both the height at setup, while the maximum width keeps the
  // system's value.
  info->ptMinTrackSize = {w, h};
  info->ptMaxTrackSize.y = h;
  info->ptMaxPosition.y = fWindowRect.top;
}

// Works with the change since the last size. Going from 300 to 340 wide gives dx 40: a stretching
// edit 100 wide becomes 140, and the control with the next id moves 40 to the right at its own
// size. Controls linked to an item are left to the item's Place.
void TNativeDialog::Resized(int width, int height) {
  const int dx = width - (fClientRect.right - fClientRect.left), dy = height - (fClientRect.bottom - fClientRect.top);
  if (dx != 0 || dy != 0) {
    for (TNativeControl* c : fAllControls) {
      if (c->fKindNumber != kOwlEdit && c->fKindNumber != kOwlGroupBox) continue;
      if (c->fItem) {
        c->fItem->Place(int16_t(dx), int16_t(dy));
        continue;
      }
      if (!c->fHwnd || (c->fKindNumber == kOwlEdit && !c->fStretches)) continue;
      RECT r;
      GetWindowRect(c->fHwnd, &r);
      POINT at{r.left, r.top};
      ScreenToClient(fHwnd, &at);
      MoveWindow(c->fHwnd, at.x, at.y, std::max(0, int(r.right - r.left + dx)), r.bottom - r.top, TRUE);
      if (c->fKindNumber == kOwlEdit)
        if (HWND next = GetDlgItem(fHwnd, c->fId + 1)) {
          GetWindowRect(next, &r);
          at = {r.left, r.top};
          ScreenToClient(fHwnd, &at);
          MoveWindow(next, at.x + dx, at.y, r.right - r.left, r.bottom - r.top, TRUE);
        }
    }
  }
  // The new size becomes the base for the next change; otherwise the same growth would be applied
  // again.
  GetClientRect(fHwnd, &fClientRect);
}

void TNativeDialog::CloseWindow(int result) {
  if (!fHwnd) return;
  EndDialog(fHwnd, result);
}

// Sent as a Cancel command, so the close box takes the same path as the button.
void TNativeDialog::CloseRequest() { SendMessage(fHwnd, WM_COMMAND, WPARAM(MAKELONG(WORD(IDCANCEL), 0)), 0); }

bool TNativeDialog::Command(int16_t id, int code) {
  // OK and Cancel are accepted with any notification code, such as the 1 an accelerator sends; the
  // other buttons need a real click.
  if (code != BN_CLICKED && id != kButtonOk && id != kButtonCancel) return false;
  switch (id) {
    case kButtonOk:
      gDefaultKeyPressed = 1;
      // The owner hears of the closing before the check, so DialogClosing may run and the dialog
      // still stay open.
      if (fOwner) fOwner->DialogClosing();
      if (CanClose()) CloseWindow(IDOK);
      return true;
    case kButtonCancel:
      if (fCanClose == 1 && fOwner) fOwner->DialogClosing();
      // Validation on focus loss is off while the window goes, so a bad value in the focused edit
      // does not get in the way of cancelling.
      gValidateOnFocusLoss = 0;
      CloseWindow(IDCANCEL);
      gValidateOnFocusLoss = 1;
      return true;
    case kButtonClose:
      if (fOwner) {
        fOwner->ClearEditing();
        fOwner->DialogClosing();
      }
      CloseWindow(kButtonClose);
      return true;
    case kButtonHelp: {
      // There is no help viewer: the button says so and nothing else happens.
      PString text;
      skSubstituteParams(text, kHelpNotInstalledMessage);
      // A negative answer means the message was not shown by the toolbox, and the plain message
      // box takes over.
      if (skRunMessageById(kHelpNotInstalledMessage, text) < 0)
        MessageBox(fHwnd, text.c_str(), kProgramTitle, MB_OK | MB_ICONINFORMATION);
      return true;
    }
    default: return false;
  }
}

bool TNativeCommandDialog::Command(int16_t id, int code) {
  if (id != kButtonCommand || code != BN_CLICKED) return TNativeDialog::Command(id, code);
  // Owner and command are read before the dialog is ended; the command itself runs last, after the
  // items are released.
  TDialogWindow* owner = fOwner;
  const int16_t command = fCommand;
  CloseWindow(0);
  ReleaseItems();
  if (owner) owner->DoMenuCommand(command);
  return true;
}

bool TNativeMoreDialog::Command(int16_t id, int code) {
  if ((id != kButtonMore && id != kButtonLess) || code != BN_CLICKED) return TNativeDialog::Command(id, code);
  if (fOwner) {
    // The part's description id is the dialog's plus one: dialog 300 shows or hides 301. The
    // refresh then fills the items that were added.
    fOwner->ShowPart(int16_t(fDialogId + 1), id == kButtonMore ? 1 : 0);
    fOwner->RequestRefresh(0);
  }
  return true;
}

// Both ways of closing only hide the window, so the buttons of the base class hide a palette too
// and it can be shown again with its state.
void TNativePaletteDialog::CloseRequest() { ShowWindow(fHwnd, SW_HIDE); }
void TNativePaletteDialog::CloseWindow(int) {
  if (fHwnd) ShowWindow(fHwnd, SW_HIDE);
}

LRESULT TNativeDialog::WindowProc(UINT msg, WPARAM wp, LPARAM lp, bool* handled) {
  // Queued commands run here, never inside a control change, and not from a message that
  // asking the queue sent (a run about to start hides the palettes, whose hiding comes back
  // here while the queue is still being asked).
  static int asking = 0;
  // Setup and destruction messages are left out because the dialog is not yet, or no longer, fit
  // for a command to work on.
  if (gApplication && gInControlChange == 0 && asking == 0 && msg != WM_INITDIALOG && msg != WM_NCDESTROY &&
      msg != WM_DESTROY) {
    TCommand* queued = nullptr;
    {
      struct Asking {
        Asking() { ++asking; }
        ~Asking() { --asking; }
      } scope;
      // The guard covers only the asking and is shared by all dialogs. It is released before the
      // command is performed, so messages arriving during that command may take further ones from
      // the queue.
      queued = gApplication->NextQueuedCommand();
    }
    if (queued) gApplication->PerformCommand(queued);
  }
  switch (msg) {
    case WM_INITDIALOG:
      SetupWindow();
      *handled = true;
      return TRUE;
    case WM_SIZE:
      Resized(LOWORD(uint32_t(lp)), HIWORD(uint32_t(lp)));
      return 0;
    case WM_ACTIVATE:
      Activate(int16_t(wp != 0));
      return 0;
    case WM_SHOWWINDOW:
      if (wp && fOwner && skMember(fOwner, TObjectDialogWindow::kClassId)) fOwner->DialogShown();
      return 0;
    case WM_GETMINMAXINFO:
      GetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lp));
      *handled = true;
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Beginning and ending the paint marks the area as painted; the extras are drawn afterwards,
      // limited by the update rectangle kept in ps.
      BeginPaint(fHwnd, &ps);
      EndPaint(fHwnd, &ps);
      if (fOwner) {
        SKRect update{int16_t(ps.rcPaint.left), int16_t(ps.rcPaint.top), int16_t(ps.rcPaint.right),
                      int16_t(ps.rcPaint.bottom)};
        fOwner->PaintExtras(update);
      }
      *handled = true;
      return 0;
    }
    case WM_LBUTTONDOWN:
      gDialogClickSeen = 1;
      gDialogClickPoint = {int16_t(LOWORD(uint32_t(lp))), int16_t(HIWORD(uint32_t(lp)))};
      return 0;
    case WM_CLOSE:
      CloseRequest();
      *handled = true;
      return TRUE;
    case WM_HSCROLL:
    case WM_VSCROLL: {
      HWND from = reinterpret_cast<HWND>(lp);
      // A scroll bar belonging to the window itself sends a null handle, finds no control and is
      // ignored.
      if (TNativeControl* c = ControlOfWindow(from)) c->Notify(LOWORD(uint32_t(wp)), int16_t(HIWORD(uint32_t(wp))));
      *handled = true;
      return TRUE;
    }
    case WM_COMMAND: {
      const auto id = int16_t(LOWORD(uint32_t(wp)));
      const int code = HIWORD(uint32_t(wp));
      HWND from = reinterpret_cast<HWND>(lp);
      // The control hears of the change before the dialog acts on the button. If that took the
      // window away, fHwnd is null and no command follows.
      if (TNativeControl* c = ControlOfWindow(from)) c->Notify(code, 0);
      if (!fHwnd) return 0;
      *handled = Command(id, code);
      return *handled ? TRUE : 0;
    }
    case WM_NCDESTROY: {
      dialogsByWindow().erase(fHwnd);
      fHwnd = nullptr;
      for (TNativeControl* c : fAllControls) c->fHwnd = nullptr;
      // A modeless dialog goes with its window; a modal one is freed by its run.
      if (!modal_) Free();
      return 0;
    }
    default: return 0;
  }
}
