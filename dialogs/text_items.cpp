/*
 * Reads the settings of radio buttons and text fields from resources that carry the item's own
 * number, and moves values between those items and their controls. A text field gathers the
 * objects' values in rounds: BeginValues starts one, AddValue takes in an object's text, and
 * ShowValue puts the common text, or a blank, in the control. What is typed comes back through
 * ValidateText and GetChangedText, which compares it with the gathered text. The New functions at
 * the end make the items and free one whose settings cannot be read.
 */
#include "dialogs/text_items.h"

#include "dialogs/description.h"
#include "dialogs/resource_bytes.h"
#include "platform/dialog.h"
#include "platform/images.h"
#include "toolbox/failure.h"
#include "toolbox/services.h"

using namespace plat;

// ---- TMRadio ------------------------------------------------------------------------------------

void TMRadio::ReadRadioResource(int16_t number) {
  // Both stay 0 until the records have been read, so a missing resource or a failed read leaves
  // the button with no dependents.
  fControlsOthers = 0;
  fDependentCount = 0;
  const ResourceBytes r(MakeFourCharCode("MRad"), number);
  if (!r) return;
  const int16_t flag = r.I16(0), count = r.I16(2);
  if (count < 0 || count > kMaxDependents) RaiseFailure(kMissingErr, 0);
  for (int16_t i = 0; i < count; ++i) {
    // A record is six bytes, a number and then a code, after the flag and the count: the second
    // record has its number at 10 and its code at 12.
    fDependentNumbers[i] = r.I16(4 + 6 * uint32_t(i));
    fDependentCodes[i] = r.Code(6 + 6 * uint32_t(i));
  }
  fControlsOthers = flag ? 1 : 0;
  fDependentCount = count;
}

void TMRadio::UpdateControl() {
  gInControlChange = 1;
  HWND h = ControlWindow();
  if (!h) return;
  switch (fValue) {
    case 0: SendMessage(h, BM_SETCHECK, BST_UNCHECKED, 0); break;
    case 1: SendMessage(h, BM_SETCHECK, BST_CHECKED, 0); break;
    case 2: SendMessage(h, BM_SETCHECK, BST_INDETERMINATE, 0); break;
    default: break;
  }
}

// Value 1 shows the dependents; 0 and the mixed value 2 both hide them. A dependent that the
// dialog does not have is skipped.
void TMRadio::ValueChanged() {
  if (!fControlsOthers || !fDialog) return;
  for (int16_t i = 0; i < fDependentCount; ++i) {
    TDialogItem* found = FindDialogItem(613, fDependentNumbers[i], fDependentCodes[i], fDialog);
    if (!found) continue;
    if (fValue == 1) {
      found->fHidden = 0;
      found->Show();
    } else {
      found->Hide(0);
      found->fHidden = 1;
    }
  }
}

void TMPictRadio::UpdateControl() {
  HWND h = ControlWindow();
  // The pictures are given once per control window, and again when the item gets a new window. The
  // window is noted before loading, so a missing bitmap is not looked for again at each update.
  if (h && h != fPicturesShownOn) {
    fPicturesShownOn = h;
    HBITMAP unset = LoadBitmap(GetResourceInstance(), ResKey(fItemNumber + 1000));
    HBITMAP set = LoadBitmap(GetResourceInstance(), ResKey(fItemNumber + 3000));
    if (unset && set) SetButtonPictures(h, unset, set);
    if (unset) DeleteObject(unset);
    if (set) DeleteObject(set);
  }
  TMRadio::UpdateControl();
}

// ---- TMEditText ---------------------------------------------------------------------------------

void TMEditText::ReadEditResource(int16_t number) {
  const ResourceBytes r(MakeFourCharCode("MEdi"), number);
  if (r) {
    fPropertyParam = r.I16(0);
    fEditable = r.I16(2) ? 1 : 0;
    fStretches = r.I16(4);
  }
  // Done with or without the resource, so that the control agrees with fEditable, which starts as
  // 1.
  if (HWND h = ControlWindow()) SendMessage(h, EM_SETREADONLY, fEditable ? FALSE : TRUE, 0);
  if (!fEditable) fEnabled = 0;
}

// A read-only field turns a request to enable into a disable, so ShowValue cannot make it live
// again.
void TMEditText::Enable(int16_t enable, int16_t unused) { TEditText::Enable(fEditable ? enable : 0, unused); }

int32_t TMEditText::ValidateText() {
  PString t;
  GetText(t);
  return t.empty() ? EmptyTextError() : 0;
}

void TMEditText::BeginValues() {
  fValuePending = 1;
  fValueText = PString();
}

// The first text is kept and a different one blanks it: "5", "5" gives "5", while "5", "7" gives a
// blank. A further "5" differs from that blank, so the field stays blank.
void TMEditText::AddValue(const PString& text) {
  if (fValuePending) {
    fValueText = text;
    fValuePending = 0;
  } else if (text != fValueText) {
    fValueText = PString();
  }
}

void TMEditText::ShowValue(int16_t enabled, int16_t redraw) {
  if (enabled != fEnabled) Enable(enabled, 0);
  SetDimmed(!enabled, redraw);
  SetEditText(fValueText, redraw);
}

// A blank counts as no change. A field left blank because its objects hold "5" and "7" therefore
// writes nothing back to them.
bool TMEditText::GetChangedText(PString* text) {
  GetText(*text);
  return !text->empty() && *text != fValueText;
}

void TMEditText::SelectRange() {
  if (HWND h = ControlWindow()) SendMessage(h, EM_SETSEL, 0, -1);
}

// ---- TMNumberText -------------------------------------------------------------------------------

int32_t TMNumberText::GetIntegerValue() {
  PString t;
  GetText(t);
  return DecimalToInteger(t.view());
}

// The number is clamped before it is compared: with a maximum of 100, objects at 120 and 150 both
// add "100" and show as one common value.
void TMNumberText::SetNumber(int32_t n) {
  PString text;
  IntegerToText(Clamp(n), text);
  AddValue(text);
}

bool TMNumberText::GetNumberValue(int32_t* n) {
  PString t;
  if (!GetChangedText(&t)) return false;
  *n = GetIntegerValue();
  return true;
}

// Writes to the control but leaves fValueText alone, so GetNumberValue then reports a change if
// the new text differs from the objects' text.
void TMNumberText::SetNumberText(int16_t redraw, int32_t n) {
  PString text;
  IntegerToText(Clamp(n), text);
  SetEditText(text, redraw);
}

int32_t TMNumberText::ValidateText() {
  PString t;
  GetText(t);
  if (t.empty()) return 0;
  // The number is read in 32 bits, so that a value beyond 16 bits is checked against the
  // range as it stands and never wraps; the value transfer clamps what it sends.
  const int32_t value = DecimalToInteger(t.view());
  // A result of 0 may also come from text that is no number, so the characters decide: "0.0"
  // passes, letters other than e do not.
  if (value == 0 && !TextHasOnlyChars(t.c_str(), "0.,e+- ")) return kNotANumber;
  if (value < fMinimum) return kBelowMinimum;
  if (value > fMaximum) return kAboveMaximum;
  return 0;
}

// ---- The factory's constructors -----------------------------------------------------------------

namespace {

template <class T>
TDialogItem* MakeRadio(TNativeDialog* d, int16_t n, FourCharCode c) {
  T* item = MakeItem<T>(d, n, c, kOwlRadioButton, kKindRadio);
  if (!item) return nullptr;
  OnFailure([&] { item->ReadRadioResource(n); }, [&](const Failure&) { item->Free(); });
  return item;
}

}  // namespace

TDialogItem* NewMRadio(TNativeDialog* d, int16_t n, FourCharCode c, HINSTANCE) { return MakeRadio<TMRadio>(d, n, c); }
TDialogItem* NewMPictRadio(TNativeDialog* d, int16_t n, FourCharCode c, HINSTANCE) {
  return MakeRadio<TMPictRadio>(d, n, c);
}
TDialogItem* NewMEditText(TNativeDialog* d, int16_t n, FourCharCode c, HINSTANCE) {
  return MakeEditItem<TMEditText>(d, n, c, kKindText);
}
TDialogItem* NewMNumberText(TNativeDialog* d, int16_t n, FourCharCode c, HINSTANCE) {
  TMNumberText* item = MakeEditItem<TMNumberText>(d, n, c, kKindShort);
  if (!item) return nullptr;
  OnFailure([&] {
    // The minimum is at 0 and the maximum at 4. Without the resource the field keeps its full
    // default range; one shorter than eight bytes fails and frees the item.
    if (const ResourceBytes r(MakeFourCharCode("TMNu"), n); r) {
      item->fMinimum = r.I32(0);
      item->fMaximum = r.I32(4);
    }
  }, [&](const Failure&) { item->Free(); });
  return item;
}
