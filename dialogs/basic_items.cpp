/*
 * Implements the basic dialog items, from static and edit texts to pop-ups, check boxes, radio
 * buttons, group boxes and buttons, each working on a native control. The New functions create an
 * item, and some add data from a resource; UpdateControl then carries the item's stored state to
 * the control. Hide can cut the control's link to its item, and Show restores that link before it
 * updates the control again. Labels are separate controls with neighbouring numbers, so edit texts
 * and pop-ups show, hide and enable them together with their own.
 */
#include "dialogs/basic_items.h"

#include <cstring>
#include <new>

#include "dialogs/native_dialog.h"
#include "toolbox/blocks.h"
#include "toolbox/resources.h"

using namespace plat;

// Finds the control numbered next to the item's: for item 20 a delta of -1 gives 19 and +1 gives
// 21. Null when the dialog has no window yet or no such control exists, so callers must allow for
// it.
HWND Companion(const TDialogItem* item, int delta) {
  return item->fDialog && item->fDialog->fHwnd ? GetDlgItem(item->fDialog->fHwnd, item->fItemNumber + delta) : nullptr;
}

namespace {

void SetWindowPString(HWND h, const PString& text) {
  if (h) SetWindowText(h, text.c_str());
}

PString WindowPString(HWND h) {
  char buf[256];
  // At most 255 characters and the terminator fit in buf. Without a window n is 0, and the
  // uninitialised buffer is never read.
  int n = h ? GetWindowText(h, buf, sizeof buf) : 0;
  return PString(std::string_view(buf, size_t(std::max(0, n))));
}

// Reads leading blanks, one optional sign and then digits up to the first other character: " -12
// pt" gives -12, and a text without digits gives 0.
int32_t TextToNumber(const PString& text) {
  std::string s(text.c_str());
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = i < s.size() && s[i] == '-';
  if (neg || (i < s.size() && s[i] == '+')) ++i;
  int64_t v = 0;
  // Limiting v after each digit keeps the next multiplication within 64 bits, however long the
  // text. "99999999999" gives 2147483647, and with a minus sign -2147483647, so the negation fits
  // too.
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = std::min<int64_t>(v * 10 + (s[i] - '0'), INT32_MAX);
  return static_cast<int32_t>(neg ? -v : v);
}

void ShowAll(std::initializer_list<HWND> windows, int cmd) {
  for (HWND h : windows)
    if (h) ShowWindow(h, cmd);
}
void EnableAll(std::initializer_list<HWND> windows, BOOL enable) {
  for (HWND h : windows)
    if (h) EnableWindow(h, enable);
}

// Only the control's pointer to the item is cleared. The item keeps fControl, which is how Show
// can link the two again.
void Unlink(TDialogItem* item) {
  if (item->fControl) item->fControl->fItem = nullptr;
}

// The control enabled as the item says; gInControlChange stays 1 as UpdateControl leaves it.
void EnableAsItem(TDialogItem* item) {
  item->Enable(item->fEnabled, 0);
  gInControlChange = 1;
}

// A check box or radio button shows the state of its value (0 to 3).
void ShowCheckState(TDialogItem* item, const int (&states)[4]) {
  // A value outside 0 to 3 must not index the table; it is sent as 0, the unchecked state.
  if (HWND h = item->ControlWindow())
    SendMessage(h, BM_SETCHECK, WPARAM(item->fValue >= 0 && item->fValue <= 3 ? states[item->fValue] : 0), 0);
}

void SetControlEnabled(TDialogItem* item, BOOL enable) {
  ControlChange change;
  if (HWND h = item->ControlWindow()) EnableWindow(h, enable);
}

}  // namespace

// ---- TStaticText ------------------------------------------------------------------------------

TDialogItem* NewStaticText(TNativeDialog* d, int16_t n, FourCharCode c, HINSTANCE) {
  auto* item = MakeItem<TStaticText>(d, n, c, kOwlStatic, kKindStatic);
  if (!item) return nullptr;
  // The resource is optional: without it, or without a record for this item, both texts stay empty
  // and the control keeps the text it already has.
  if (UniqueHandle stat{skGetResource(MakeFourCharCode("Stat"), kStaticTextsResource)}) {
    const uint8_t* p = HandleData(stat.get());
    const uint32_t size = GetHandleSize(stat.get());
    const uint32_t count = size >= 2 ? uint32_t(p[0] | (p[1] << 8)) : 0;
    // A record is read only if it lies wholly inside the block, whatever the count claims. The
    // size test ends the loop at the first record that would pass the end.
    for (uint32_t i = 0; i < count && 2 + (i + 1) * kStaticRecordSize <= size; ++i) {
      const uint8_t* rec = p + 2 + i * kStaticRecordSize;
      // A record holds the shown text in bytes 0 to 31, the hidden text in bytes 32 to 63 and the
      // item number, low byte first, in 64 and 65. The first match wins.
      if (int16_t(rec[64] | (rec[65] << 8)) != n) continue;
      // strnlen stops at 32 because a text that fills its field has no zero byte after it.
      auto field = [](const uint8_t* f) { return PString(std::string_view(reinterpret_cast<const char*>(f), strnlen(reinterpret_cast<const char*>(f), 32))); };
      item->fShownText = field(rec);
      item->fHiddenText = field(rec + 32);
      break;
    }
  }
  return item;
}

void TStaticText::UpdateControl() {
  TDialogItem::UpdateControl();
  if (!fShownText.empty()) SetWindowPString(ControlWindow(), fShownText);
}
void TStaticText::Hide(int16_t detach) {
  ControlChange change;
  HWND h = ControlWindow();
  if (detach) Unlink(this);
  // The hidden text replaces the control's text while it is out of sight; UpdateControl, called by
  // Show, writes the shown text back if there is one.
  if (h && !fHiddenText.empty()) SetWindowPString(h, fHiddenText);
  if (h) ShowWindow(h, SW_HIDE);
}
void TStaticText::Show() {
  ControlChange change;
  if (fControl) fControl->fItem = this;
  if (HWND h = ControlWindow()) ShowWindow(h, SW_SHOWNA);
  UpdateControl();
}
void TStaticText::Place(int16_t dx, int16_t) { WidenIfStretching(dx); }
void TStaticText::SetMixed() {
  SetControlEnabled(this, FALSE);
  fMixed = 1;
}
void TStaticText::ClearMixed() { SetControlEnabled(this, TRUE); }
void TStaticText::GetText(PString& out) { out = WindowPString(ControlWindow()); }
void TStaticText::SetText(const PString& text) {
  ControlChange change;
  // Stored as well as displayed, since the next UpdateControl writes fShownText and would
  // otherwise bring the old text back.
  fShownText = text;
  SetWindowPString(ControlWindow(), text);
}
int32_t TStaticText::GetNumber() { return TextToNumber(WindowPString(ControlWindow())); }

// ---- TEditText --------------------------------------------------------------------------------

TDialogItem* NewEditText(TNativeDialog* d, int16_t n, FourCharCode c, HINSTANCE) {
  return MakeItem<TEditText>(d, n, c, kOwlEdit, kKindPlainText, 1, 1);
}

// Makes text both the current and the previous text, so RestorePreviousText returns to the last
// text set here and not to what was typed since. Callers may pass fEditText or fPreviousText
// itself, so neither field may be cleared before text is last used.
void TEditText::SetEditText(const PString& text, int16_t redraw) {
  // The inherited UpdateControl leaves gInControlChange at 1; the caller's value is put back at
  // the end.
  const int16_t saved = gInControlChange;
  TDialogItem::UpdateControl();
  if (text != fEditText) fEditText = text;
  fPreviousText = text;
  if (redraw) {
    HWND h = ControlWindow();
    SetWindowPString(h, text);
    // Selects the whole text when the edit has the focus: five characters give the range 0 to 6,
    // whose end lies past the last one.
    if (fFocused && h) SendMessage(h, EM_SETSEL, 0, text.length() + 1);
    if (!fLeftLabel.empty()) SetWindowPString(Companion(this, -1), fLeftLabel);
    if (!fRightLabel.empty()) SetWindowPString(Companion(this, +1), fRightLabel);
  }
  // The content now comes from the program, so BeingTyped answers false until fTyped is set again.
  fTyped = 0;
  gInControlChange = saved;
}
void TEditText::SetText(const PString& text) { SetEditText(text, 1); }
void TEditText::RestorePreviousText() { SetEditText(fPreviousText, 1); }
// Both conditions count: an edit that has lost the focus is no longer being typed in, even though
// fTyped may still be set.
bool TEditText::BeingTyped() const {
  HWND h = ControlWindow();
  return fTyped && ControlHasFocus(h);
}
void TEditText::UpdateControl() {
  SetEditText(fEditText, 1);
  Enable(fEnabled, 0);
  // SetEditText has just restored the earlier value, so the flag is set again to end as
  // EnableAsItem does for the other items.
  gInControlChange = 1;
}
void TEditText::Hide(int16_t detach) {
  ControlChange change;
  if (detach) Unlink(this);
  ShowAll({ControlWindow(), Companion(this, -1), Companion(this, +1)}, SW_HIDE);
}
void TEditText::Show() {
  ControlChange change;
  if (fControl) fControl->fItem = this;
  ShowAll({Companion(this, -1), Companion(this, +1), ControlWindow()}, SW_SHOWNA);
  UpdateControl();
}
void TEditText::Place(int16_t dx, int16_t) {
  // The control to the right moves by the same dx as the edit widens, which keeps the gap between
  // them: from x = 100 a dx of 20 takes it to 120.
  if (HWND after = Companion(this, +1)) {
    RECT r;
    GetWindowRect(after, &r);
    POINT at{r.left, r.top};
    // GetWindowRect answers in screen coordinates, but MoveWindow places a child in its parent's
    // client area, so the corner is converted first. Width and height are differences and need no
    // conversion.
    ScreenToClient(GetParent(after), &at);
    MoveWindow(after, at.x + dx, at.y, r.right - r.left, r.bottom - r.top, TRUE);
  }
  WidenControl(dx);
}
void TEditText::SetMixed() {
  ControlChange change;
  EnableAll({ControlWindow(), Companion(this, -1), Companion(this, +1)}, FALSE);
  fMixed = 1;
}
void TEditText::ClearMixed() {
  ControlChange change;
  EnableAll({ControlWindow(), Companion(this, -1), Companion(this, +1)}, TRUE);
}
void TEditText::GetText(PString& out) {
  // At most the 255 characters a PString holds.
  out = WindowPString(ControlWindow());
}
int32_t TEditText::GetNumber() { return TextToNumber(WindowPString(ControlWindow())); }
void TEditText::SetMaxLength(int16_t n) {
  // n counts one more than the characters allowed, so 32 lets the user type 31. The lower bound
  // keeps a zero or negative n from becoming a huge unsigned limit.
  if (HWND h = ControlWindow()) SendMessage(h, EM_LIMITTEXT, WPARAM(std::max<int>(0, n - 1)), 0);
}

// ---- TPopup -----------------------------------------------------------------------------------

TDialogItem* NewPopup(TNativeDialog* d, int16_t n, FourCharCode c, HINSTANCE) {
  return MakePopupItem<TPopup>(d, n, c, kKindPlainPopup);
}

// The pop-up owns its list of entry texts, so nothing else may delete it.
TPopup::~TPopup() { delete fComboData; }

void TPopup::UpdateControl() {
  TDialogItem::UpdateControl();
  EnableAsItem(this);
  // The label follows the stored state too, so it is not left active beside a disabled pop-up.
  if (HWND label = Companion(this, -1)) EnableWindow(label, fEnabled);
}
void TPopup::Hide(int16_t detach) {
  ControlChange change;
  if (detach) Unlink(this);
  ShowAll({Companion(this, -1), ControlWindow()}, SW_HIDE);
}
void TPopup::Show() {
  ControlChange change;
  if (fControl) fControl->fItem = this;
  ShowAll({Companion(this, -1), ControlWindow()}, SW_SHOWNA);
  UpdateControl();
}
void TPopup::Place(int16_t dx, int16_t) { WidenIfStretching(dx); }
void TPopup::SetMixed() {
  SetControlEnabled(this, FALSE);
  fMixed = 1;
}
void TPopup::ClearMixed() {
  SetControlEnabled(this, TRUE);
  fMixed = 0;
}
void TPopup::GetText(PString& out) { out = WindowPString(ControlWindow()); }
// Selects the first entry equal to text; when none matches, the selection stays as it was.
void TPopup::SetText(const PString& text) {
  ControlChange change;
  HWND h = ControlWindow();
  if (!h) return;
  const int count = int(SendMessage(h, CB_GETCOUNT, 0, 0));
  std::vector<char> buf;
  // An index in fComboData is taken as the row of the combo box, so both must keep the same order.
  // The loop stops at the shorter of the two.
  for (int i = 0; fComboData && i < int(fComboData->size()) && i < count; ++i)
    if ((*fComboData)[size_t(i)] == text.c_str()) {
      SendMessage(h, CB_SETCURSEL, WPARAM(i), 0);
      return;
    }
}

// ---- Check box, group box, radio button and the buttons ---------------------------------------

TDialogItem* NewCheck(TNativeDialog* d, int16_t n, FourCharCode c, HINSTANCE) {
  auto* item = MakeItem<TCheck>(d, n, c, kOwlCheckBox, kKindBoolean);
  if (!item) return nullptr;
  if (UniqueHandle flag{skGetResource(MakeFourCharCode("TChe"), n)}; flag && GetHandleSize(flag.get()) >= 2) {
    const uint8_t* p = HandleData(flag.get());
    // The flag is set when either byte of the word is nonzero, so byte order does not matter. A
    // missing or shorter resource leaves the field's initial value.
    item->fCheckFlag = (p[0] | p[1]) ? 1 : 0;
  }
  return item;
}
void TCheck::UpdateControl() {
  TDialogItem::UpdateControl();
  // Indexed by the item's value: 2 shows the indeterminate state and 3 shows as unchecked.
  static constexpr int kStates[] = {BST_UNCHECKED, BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED};
  ShowCheckState(this, kStates);
  EnableAsItem(this);
}
void TCheck::Place(int16_t dx, int16_t) { WidenIfStretching(dx); }

TDialogItem* NewCluster(TNativeDialog* d, int16_t n, FourCharCode c, HINSTANCE) {
  return MakeItem<TCluster>(d, n, c, kOwlGroupBox, kKindGroup, 1, 1);
}
// Unlike the buttons, a group box does not go through EnableAsItem here; only the inherited update
// runs.
void TCluster::UpdateControl() { TDialogItem::UpdateControl(); }
void TCluster::Place(int16_t dx, int16_t) { WidenControl(dx); }

TDialogItem* NewRadio(TNativeDialog* d, int16_t n, FourCharCode c, HINSTANCE) {
  return MakeItem<TRadio>(d, n, c, kOwlRadioButton, kKindRadio);
}
void TRadio::UpdateControl() {
  TDialogItem::UpdateControl();
  // A radio button has no indeterminate look in this table, so the value 2 shows as checked, where
  // TCheck shows the third state.
  static constexpr int kStates[] = {BST_UNCHECKED, BST_CHECKED, BST_CHECKED, BST_UNCHECKED};
  ShowCheckState(this, kStates);
  EnableAsItem(this);
}
void TRadio::Place(int16_t dx, int16_t) { WidenIfStretching(dx); }

TDialogItem* NewButton(TNativeDialog* d, int16_t n, FourCharCode c, HINSTANCE) {
  return MakeItem<TButton>(d, n, c, kOwlButton, kKindAction);
}
void TButton::UpdateControl() {
  TDialogItem::UpdateControl();
  EnableAsItem(this);
}
void TButton::Place(int16_t dx, int16_t) { WidenIfStretching(dx); }

TDialogItem* NewBBut(TNativeDialog* d, int16_t n, FourCharCode c, HINSTANCE) {
  return MakeItem<TBBut>(d, n, c, kOwlBButton, kKindAction, 0);  // the value transfer enables it
}
void TBBut::UpdateControl() {
  TDialogItem::UpdateControl();
  EnableAsItem(this);
}
void TBBut::Place(int16_t dx, int16_t) { WidenIfStretching(dx); }
void TBBut::SetMixed() {
  SetControlEnabled(this, FALSE);
  fMixed = 1;
}
// Enables the control whatever fEnabled says; the next UpdateControl applies the stored state
// again.
void TBBut::ClearMixed() {
  SetControlEnabled(this, TRUE);
  fMixed = 0;
}
