/*
 * Keeps dialog items and their native controls in step and carries the user's changes on to the
 * owner window. A TNativeControl replaces the window procedure of its control; ControlThunk finds
 * the control by window handle and hands messages to WndProc, while Notify takes the notification
 * codes. Both update the linked item, then transfer its value to an object dialog when the user
 * caused the change. In the other direction an item redraws its control through Redraw. The shared
 * flag gInControlChange tells the two directions apart, so it must be read before it is set and
 * put back afterwards.
 */
#include "dialogs/dialog_item.h"

#include <map>

#include "app/application.h"
#include "dialogs/basic_items.h"
#include "dialogs/dialog_window.h"
#include "dialogs/native_dialog.h"
#include "platform/resource_format.h"

// Nonzero marks control traffic as the program's own. WndProc and Notify take a message for the
// user's when this is 0 on entry, and just then let the value go to the objects.
int16_t gInControlChange = 0;
// Lets a release of Return or Escape in an edit control validate the field; that release clears
// the flag.
int16_t gDefaultKeyPressed = 0;
int16_t gValidateOnFocusLoss = 1;
// Set while a value error is being reported, so that a focus loss caused by the report does not
// start another one.
int16_t gInValueError = 0;
int16_t gDialogClickSeen = 0;
plat::POINT gDialogClickPoint;

using namespace plat;

// ---- TDialogItem ------------------------------------------------------------------------------

TDialogItem::~TDialogItem() {
  // The link is cut only if it still leads here, as the control may have been linked to another
  // item since.
  if (fControl && fControl->fItem == this) fControl->fItem = nullptr;
}

void InitDialogItem(TDialogItem* item, TNativeDialog* dialog, int16_t number, FourCharCode code) {
  InitEventHandler(item, nullptr);
  item->fDialog = dialog;
  item->fWindow = dialog ? dialog->fHwnd : nullptr;
  item->fItemNumber = number;
  item->fCode = code;
}

void TDialogItem::SetLongs(int32_t a, int32_t b) {
  fExtra1 = a;
  fExtra2 = b;
}

// The new value is compared before it is stored, so an unchanged one causes no redraw; fLastValue
// is set and ValueChanged runs in either case.
void TDialogItem::SetState(int16_t value, int16_t enabled, int16_t redraw) {
  if (enabled != fEnabled) {
    Enable(enabled, 0);
    SetDimmed(!enabled, redraw && value != fValue);
  }
  const bool update = redraw && value != fValue;
  fValue = value;
  if (update) Redraw();
  fLastValue = value;
  ValueChanged();
}

void TDialogItem::Redraw() {
  // UpdateControl leaves gInControlChange at 1. Putting the old value back keeps later user
  // actions from passing for the program's.
  const int16_t saved = gInControlChange;
  UpdateControl();
  gInControlChange = saved;
}

// Unlike SetState, this neither records fLastValue nor calls ValueChanged.
void TDialogItem::SetValue(int16_t value, int16_t redraw) {
  if (value == fValue) return;
  fValue = value;
  if (redraw) Redraw();
}

void TDialogItem::SetDimmed(int16_t flag, int16_t redraw) {
  if (flag == fMixed) return;
  fMixed = flag;
  if (redraw) Redraw();
}

void TDialogItem::UpdateControl() {
  gInControlChange = 1;
  if (fDialog && fDialog->fHwnd) fWindow = GetDlgItem(fDialog->fHwnd, fItemNumber);
}

void TDialogItem::Place(int16_t, int16_t) {}

void TDialogItem::GetText(PString&) {}
void TDialogItem::SetText(const PString&) {}

HWND TDialogItem::ControlWindow() const {
  if (fControl && fControl->fHwnd) return fControl->fHwnd;
  return fDialog && fDialog->fHwnd ? GetDlgItem(fDialog->fHwnd, fItemNumber) : nullptr;
}

void TDialogItem::WidenControl(int16_t dx) const {
  HWND h = ControlWindow();
  if (!h || dx == 0) return;
  RECT r;
  GetWindowRect(h, &r);
  // GetWindowRect gives screen coordinates but MoveWindow wants the parent's, hence the
  // conversion. The left edge stays put, and a width of 30 with dx -50 ends at 0.
  POINT at{r.left, r.top};
  ScreenToClient(GetParent(h), &at);
  MoveWindow(h, at.x, at.y, std::max(0, r.right - r.left + dx), r.bottom - r.top, TRUE);
}

void TDialogItem::Enable(int16_t enable, int16_t) {
  ControlChange change;
  fEnabled = enable;
  if (HWND h = ControlWindow()) EnableWindow(h, enable);
}

void TDialogItem::Hide(int16_t) {
  ControlChange change;
  if (HWND h = ControlWindow()) ShowWindow(h, SW_HIDE);
}

void TDialogItem::Show() {
  ControlChange change;
  if (HWND h = ControlWindow()) ShowWindow(h, SW_SHOWNA);
}

// ---- Transfer ---------------------------------------------------------------------------------

namespace {
TDialogWindow* OwnerOf(TDialogItem* item) {
  return item && item->fDialog ? item->fDialog->fOwner : nullptr;
}
}  // namespace

void TransferFromItem(TDialogItem* item) {
  TDialogWindow* owner = OwnerOf(item);
  if (owner && skMember(owner, TObjectDialogWindow::kClassId)) owner->TransferItemToObject(item);
}

// A null item is accepted and does nothing, so callers can pass an fItem that a transfer has
// cleared.
void RefreshWhenModal(TDialogItem* item) {
  TDialogWindow* owner = OwnerOf(item);
  if (!owner || !item->fDialog->IsModal() || !skMember(owner, TObjectDialogWindow::kClassId)) return;
  owner->RefreshItems();
  owner->CancelRefresh(1);
}

// ---- Native controls --------------------------------------------------------------------------

namespace {

std::map<HWND, TNativeControl*>& bound() {
  static std::map<HWND, TNativeControl*> m;
  return m;
}

LRESULT ControlThunk(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto it = bound().find(h);
  if (it == bound().end()) return DefWindowProc(h, msg, wp, lp);
  TNativeControl* c = it->second;
  // The last message a window gets. The old procedure is called with fHwnd, so the control is
  // unbound after that call, which also makes a later Detach do nothing.
  if (msg == WM_NCDESTROY) {
    LRESULT r = c->Default(msg, wp, lp);
    bound().erase(h);
    c->fHwnd = nullptr;
    return r;
  }
  return c->WndProc(msg, wp, lp);
}

MSG MessageOf(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  MSG m;
  m.hwnd = h;
  m.message = msg;
  m.wParam = wp;
  m.lParam = lp;
  return m;
}

int TemplateKindOf(int16_t kindNumber) {
  switch (kindNumber) {
    case kOwlStatic: return kControlStatic;
    case kOwlEdit: return kControlEdit;
    case kOwlComboBox: return kControlCombo;
    case kOwlButton: return kControlButton;
    case kOwlBButton: return kControlBitmapButton;
    case kOwlRadioButton: return kControlRadio;
    case kOwlCheckBox: return kControlCheck;
    case kOwlGroupBox: return kControlGroup;
    case kOwlScrollBar: return kControlScrollBar;
    case kOwlListBox: return kControlList;
    default: return 0;
  }
}

}  // namespace

TNativeControl::TNativeControl(TNativeDialog* dialog, int16_t kindNumber, int16_t id)
    : fDialog(dialog), fKindNumber(kindNumber), fId(id) {}

// A control takes its item with it. Both links are cleared before the item is freed, so that the
// item's destructor does not write to a control that is going away.
TNativeControl::~TNativeControl() {
  Detach();
  if (fItem) {
    TDialogItem* item = fItem;
    fItem = nullptr;
    item->fControl = nullptr;
    if (fDialog && fDialog->fItems) ListDelete(item, fDialog->fItems);
    item->Free();
  }
}

int TNativeControl::TemplateKind() const { return TemplateKindOf(fKindNumber); }

void TNativeControl::Attach(HWND dialogWindow) {
  if (fHwnd || !dialogWindow) return;
  HWND h = GetDlgItem(dialogWindow, fId);
  // A window of another kind under the same id is not taken over; a new control is created
  // instead.
  if (h && ControlKind(h) != TemplateKind()) h = nullptr;
  if (!h) h = CreateControl(TemplateKind(), dialogWindow, fId, RECT{0, 0, 0, 0}, "");
  if (!h) return;
  fHwnd = h;
  // Bound before the procedure is swapped, because ControlThunk passes the messages of an unbound
  // window to DefWindowProc.
  bound()[h] = this;
  oldProc_ = reinterpret_cast<WNDPROC>(SetWindowLong(h, GWL_WNDPROC, reinterpret_cast<intptr_t>(ControlThunk)));
  if (fKindNumber == kOwlScrollBar) lastScrollPos_ = GetScrollPos(h, SB_CTL);
}

void TNativeControl::Detach() {
  if (!fHwnd) return;
  // If ControlThunk stayed in place it would find no binding and call DefWindowProc, and the
  // window would stop behaving as its control class.
  if (IsWindow(fHwnd)) SetWindowLong(fHwnd, GWL_WNDPROC, reinterpret_cast<intptr_t>(oldProc_));
  bound().erase(fHwnd);
  fHwnd = nullptr;
}

void TNativeControl::LinkItem(TDialogItem* item) {
  fItem = item;
  if (item) item->SetControl(this);
}

LRESULT TNativeControl::Default(UINT msg, WPARAM wp, LPARAM lp) {
  return oldProc_ ? CallWindowProc(oldProc_, fHwnd, msg, wp, lp) : DefWindowProc(fHwnd, msg, wp, lp);
}

void TNativeControl::EditingHere() {
  fItem->SetFocused(1);
  if (fDialog) {
    fDialog->CollapseEditSelections();
    if (fDialog->fOwner) fDialog->fOwner->SetEditing();
  }
  SendMessage(fHwnd, EM_SETSEL, 0, -1);  // the whole text selected
}

// Checks the field after a focus loss or, with fromKey, after Return or Escape. A 0 from
// ValidateText accepts the text, which is transferred if the user acted. Another result sets
// fCanClose to 0 and goes to the owner's ItemValueError, unless an error is already being
// reported.
void TNativeControl::ValidateEdit(bool fromKey, int16_t userAction) {
  TDialogItem* item = fItem;
  TNativeDialog* d = fDialog;
  item->SetFocused(0);
  const int32_t error = item->ValidateText();
  if (!d) return;
  TDialogWindow* owner = d->fOwner;
  if (error == 0) {
    d->fCanClose = 1;
    // The text is taken: a refresh may show it anew.
    if (skMember(item, TEditText::kClassId)) static_cast<TEditText*>(item)->fTyped = 0;
    if (userAction) TransferFromItem(item);
    // Performing the queued command now lets the refresh below show its effect.
    if (fromKey && d->IsModal() && gApplication)
      if (TCommand* queued = gApplication->NextQueuedCommand()) gApplication->PerformCommand(queued);
    if (d->IsModal() && (fromKey || !gInValueError)) RefreshWhenModal(item);
    return;
  }
  d->fCanClose = 0;
  if (gInValueError || !owner) return;
  gInValueError = 1;
  struct Clear {
    ~Clear() { gInValueError = 0; }
  } clear;
  owner->ItemValueError(error, item);
}

// Steps are clamped to the range: from 15 in 0 to 20 a page down aims at 25 and lands on 20, and
// from 0 a line up aims at -1 and stays at 0. Dragging goes to Tracking alone; Changed waits for
// the thumb's release.
void TNativeControl::Scroll(int code, int position, int16_t userAction) {
  if (!fItem || !fHwnd) return;
  int low = 0, high = 0;
  GetScrollRange(fHwnd, SB_CTL, &low, &high);
  const int pos = GetScrollPos(fHwnd, SB_CTL);
  constexpr int kLine = 1, kPage = 10;
  int target = -1;
  switch (code) {
    case SB_LINEUP: target = pos - kLine; break;
    case SB_LINEDOWN: target = pos + kLine; break;
    case SB_PAGEUP: target = pos - kPage; break;
    case SB_PAGEDOWN: target = pos + kPage; break;
    case SB_THUMBTRACK: fItem->Tracking(int16_t(position)); return;
    // The target stays -1, so TrackTo is skipped and the bar's present position counts.
    case SB_THUMBPOSITION: break;
    // The ends of the slider are the ends of its range.
    case SB_TOP: target = high; break;
    case SB_BOTTOM: target = low; break;
    default: return;
  }
  if (target >= 0 || code != SB_THUMBPOSITION) fItem->TrackTo(int16_t(std::clamp(target, low, high)));
  // Recorded so that the next focus loss does not report this same move again.
  lastScrollPos_ = GetScrollPos(fHwnd, SB_CTL);
  if (userAction) fItem->Changed();
}

LRESULT TNativeControl::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  // Read before a ControlChange below marks the flag, or no message would count as the user's.
  const int16_t userAction = gInControlChange == 0;
  if (!fItem) return Default(msg, wp, lp);
  switch (fKindNumber) {
    case kOwlStatic:
      if (msg == WM_LBUTTONDOWN) {
        ControlChange change;
        fItem->Click(MessageOf(fHwnd, msg, wp, lp));
      }
      return Default(msg, wp, lp);
    case kOwlEdit: {
      if (msg == WM_LBUTTONDOWN) {
        {
          // The mark must end before Default: the edit control takes the focus there, and the
          // field losing it would otherwise be validated without its text being transferred.
          ControlChange change;
          fItem->Click(MessageOf(fHwnd, msg, wp, lp));
        }
        return Default(msg, wp, lp);
      }
      if (msg == WM_SETFOCUS) {
        LRESULT r = Default(msg, wp, lp);
        ControlChange change;
        EditingHere();
        return r;
      }
      if (msg == WM_KILLFOCUS) {
        LRESULT r = Default(msg, wp, lp);
        if (gValidateOnFocusLoss != 1 || !fItem) return r;
        ControlChange change;
        ValidateEdit(false, userAction);
        return r;
      }
      if (msg == WM_KEYUP) {
        LRESULT r = Default(msg, wp, lp);
        if ((wp != VK_RETURN && wp != VK_ESCAPE) || !gDefaultKeyPressed) return r;
        gDefaultKeyPressed = 0;
        ControlChange change;
        ValidateEdit(true, userAction);
        // The transfer or error report during validation may have taken the item or the window
        // away.
        if (!fItem || !fHwnd) return r;
        EditingHere();
        return r;
      }
      return Default(msg, wp, lp);
    }
    case kOwlRadioButton:
    case kOwlCheckBox: {
      const int16_t kind = fKindNumber == kOwlRadioButton ? kKindRadio : kKindBoolean;
      if (msg == WM_SETFOCUS) {
        ControlChange change;
        fItem->SetFocused(1);
      } else if (msg == WM_KILLFOCUS) {
        ControlChange change;
        fItem->fValueKind = kind;
        fItem->SetFocused(0);
        if (userAction) TransferFromItem(fItem);
      }
      return Default(msg, wp, lp);
    }
    case kOwlScrollBar:
      if (msg == WM_KILLFOCUS) {
        ControlChange change;
        // Leaving the bar changes nothing unless its thumb moved.
        const int pos = GetScrollPos(fHwnd, SB_CTL);
        if (pos != lastScrollPos_) {
          fItem->TrackTo(int16_t(pos));
          lastScrollPos_ = pos;
          if (userAction) fItem->Changed();
        }
      }
      return Default(msg, wp, lp);
    case kOwlButton:
      // A push button's click reaches its item through Notify, sent from inside the platform's
      // processing here: marking that as a control change would make every click a
      // programmatic one, and the item would never act.
      return Default(msg, wp, lp);
    default: {
      ControlChange change;
      return Default(msg, wp, lp);
    }
  }
}

void TNativeControl::Notify(int code, int position) {
  if (!fItem) return;
  const int16_t userAction = gInControlChange == 0;
  ControlChange change;
  switch (fKindNumber) {
    case kOwlEdit:
      // EN_CHANGE also arrives when the program sets the text, and that does not count as typing.
      if (code == EN_CHANGE && userAction && skMember(fItem, TEditText::kClassId)) static_cast<TEditText*>(fItem)->fTyped = 1;
      return;
    case kOwlButton:
      // A button acts on its click (released inside it, or the keyboard), not on the press.
      if (code != BN_CLICKED) return;
      if (skMember(fItem, TButton::kClassId)) fItem->fValueKind = kKindAction;
      if (userAction) TransferFromItem(fItem);
      // Unlike RefreshWhenModal, this refreshes an object dialog that is not modal as well.
      if (fItem && fDialog && fDialog->fOwner && skMember(fDialog->fOwner, TObjectDialogWindow::kClassId)) {
        fDialog->fOwner->RefreshItems();
        fDialog->fOwner->CancelRefresh(1);
      }
      return;
    case kOwlRadioButton:
    case kOwlCheckBox:
      if (code != BN_CLICKED) return;
      fItem->fValueKind = fKindNumber == kOwlRadioButton ? kKindRadio : kKindBoolean;
      fItem->SetValue(fItem->NextValue(fItem->fValue), 1);
      if (userAction) TransferFromItem(fItem);
      RefreshWhenModal(fItem);
      return;
    case kOwlComboBox:
      if (code != CBN_SELCHANGE) return;
      if (auto* popup = static_cast<TPopup*>(skMember(fItem, TPopup::kClassId) ? fItem : nullptr)) {
        int sel = int(SendMessage(fHwnd, CB_GETCURSEL, 0, 0));
        // CB_GETCURSEL counts from 0 and gives -1 for no selection, while fValue counts from 1:
        // the third entry is 3 and no selection is 0.
        popup->fValue = int16_t(sel + 1);
        if (userAction && popup->SelectionChanged()) {
          RefreshWhenModal(fItem);
          return;
        }
      }
      if (userAction) TransferFromItem(fItem);
      RefreshWhenModal(fItem);
      return;
    case kOwlScrollBar: Scroll(code, position, userAction); return;
    default: return;
  }
}
