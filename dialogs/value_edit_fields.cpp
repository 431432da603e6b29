/*
 * Edits one equation, a number with a unit or a formula, on behalf of several objects, and couples
 * the field to a scroll bar with preset buttons. The calls run in the order BeginValues,
 * SetValueObject or SetRealValue per object, then ShowValue, which fills fEquation and the slider
 * from what was gathered. Typed text reaches fEquation through ValidateText and slider moves
 * through WriteToPartner; fChanged and fValuesDiffer then decide whether the value goes back to
 * the objects. The equation used for parsing and two reference codes are shared by the whole
 * module.
 */
#include "dialogs/value_edit_fields.h"

#include <new>

#include "dialogs/description.h"
#include "dialogs/dialog_window.h"
#include "dialogs/resource_bytes.h"
#include "platform/scrollbar.h"
#include "toolbox/extended.h"
#include "toolbox/failure.h"
#include "world/unithandler.h"

using namespace plat;

// Shared by the SVREdit fields: NewSVREditItem overwrites both from each resource it accepts, so
// the field made last decides them. A blank code means no target.
FourCharCode gRefCode3 = 0x20202020, gRefCode4 = 0x20202020;

namespace {

constexpr FourCharCode kBlankCode = 0x20202020;
TEquation* gCheckEquation = nullptr;

// One scratch equation serves the fields' checks, made on first use. Its content lasts only until
// the next check, so ValidateText copies out what it accepts.
TEquation& CheckEquation() {
  if (!gCheckEquation) InitValueEditModule();
  return *gCheckEquation;
}

// Null when the item has no dialog, the dialog has no owner, or the owner is not an object dialog
// window; callers then skip the transfer.
TDialogWindow* OwnerWindow(const TDialogItem* item) {
  TDialogWindow* owner = item->fDialog ? item->fDialog->fOwner : nullptr;
  return owner && skMember(owner, TObjectDialogWindow::kClassId) ? owner : nullptr;
}

}  // namespace

void InitValueEditModule() {
  if (!gCheckEquation) gCheckEquation = NewEquation();
}

void TermValueEditModule() {
  if (gCheckEquation) gCheckEquation->Free();
  gCheckEquation = nullptr;
}

// ---- TSVEdit ------------------------------------------------------------------------------------

TSVEdit::~TSVEdit() {
  // Either may be null when the item is freed after a failure halfway through MakeValueField.
  if (fOriginal) fOriginal->Free();
  if (fEquation) fEquation->Free();
}

// Keeps the overlap of the objects' ranges, so that one typed value suits them all: 0 to 10 and 5
// to 20 leave 5 to 10.
void TSVEdit::NarrowRange(Extended lower, Extended upper) {
  if (lower > fMinValue) fMinValue = lower;
  if (upper < fMaxValue) fMaxValue = upper;
}

void TSVEdit::BeginValues() {
  fMinValue = kFieldLowest;
  fMaxValue = kFieldHighest;
  TMEditText::BeginValues();
  fCollectedUnit = kUndefinedUnit;
  // With no object there is no common value, so the field counts as differing until AddObjectValue
  // takes the first one.
  fValuesDiffer = 1;
  fChanged = 0;
}

void TSVEdit::AddUnitCode(UnitCode code, int16_t first) {
  if (first) {
    fCollectedUnit = code;
  } else if (fValuesDiffer || fCollectedUnit != code) {
    fValuesDiffer = 1;
    fCollectedUnit = kUndefinedUnit;
  }
}

// The values agree only when both value and unit do. fValuesDiffer is set before AddUnitCode
// because that reads it: an unequal value also makes the collected unit undefined. After the first
// difference later objects are not compared.
void TSVEdit::AddObjectValue(bool first, bool equal, UnitCode unit) {
  if (first) {
    fValuePending = 0;
    fValuesDiffer = 0;
    AddUnitCode(unit, 1);
  } else if (!fValuesDiffer) {
    fValuesDiffer = !equal;
    AddUnitCode(unit, 0);
  }
}

// The range is narrowed for each object, even once the values differ, since a value typed later
// goes to them all. Only the first object's value is copied; the others are compared with it.
void TSVEdit::SetValueObject(const TEquation& value, Extended lower, Extended upper, UnitCode unit) {
  NarrowRange(lower, upper);
  const bool first = fValuePending != 0;
  if (first) fOriginal->CopyFrom(value);
  AddObjectValue(first, first || fOriginal->IsEqual(value), unit);
}

// The pointer is set whatever the answer, and the equation still belongs to the field. The answer
// says whether there is one value to write back.
bool TSVEdit::GetValueObject(TEquation** value) {
  *value = fEquation;
  return !fValuesDiffer && fChanged;
}

TUnitHandler* TSVEdit::GetUnitHandler() {
  if (fEquation && fEquation->IsFormula()) return gGlobalUnitHandler;
  return fUnitHandler;
}

void TSVEdit::SetNumberMode(int16_t showsNumber, int16_t redraw) {
  if (bool(showsNumber) == bool(fShowsNumber)) return;
  fShowsNumber = showsNumber ? 1 : 0;
  if (redraw) ShowUnitName();
}

// Recording the empty text as fLastText makes ValidateText accept an untouched blank at once,
// without marking a change.
void TSVEdit::ShowBlank(int16_t redraw) {
  SetEditText(PString(), redraw);
  SetNumberMode(1, redraw);
  fLastText = PString();
  if (fSlider) fSlider->SetBlank(redraw);
}

PString TSVEdit::TextOf(const TEquation& value) {
  PString text;
  if (value.IsFormula()) {
    value.GetText(&text);
  } else if (TUnitHandler* handler = fUnitHandler) {
    handler->FormatValue(fUnitCode, 0, 32767, value.fValue, &text);
  } else {
    RealToPStr(NumberFormat{0, 7}, value.fValue, text);
  }
  return text;
}

// Callers may pass fEquation itself, as WriteToPartner does, and it is then not copied. The text
// shown is kept in fLastText so that ValidateText does not parse it again and replace the exact
// value with its rounded display. fChanged is left to the caller.
void TSVEdit::ShowEquation(const TEquation& value, int16_t redraw) {
  if (&value != fEquation) fEquation->CopyFrom(value);
  const PString text = TextOf(*fEquation);
  SetNumberMode(fEquation->IsFormula() ? 0 : 1, redraw);
  SetEditText(text, redraw);
  fLastText = text;
}

void TSVEdit::ShowUnitName() {
  if (!fUnitHandler) return;
  PString name;
  fUnitHandler->GetUnitName(fUnitCode, &name);
  if (name.empty()) return;
  fRightLabel = name;
  if (HWND after = Companion(this, +1)) SetWindowText(after, name.c_str());
}

void TSVEdit::ShowValue(int16_t enabled, int16_t redraw) {
  ControlChange change;
  Enable(enabled, 0);
  for (int delta : {-1, +1})
    if (HWND h = Companion(this, delta)) EnableWindow(h, enabled);
  SetDimmed(!enabled, redraw);
  if (fValuePending) {
    ShowBlank(redraw);
    fValueText = PString();
  } else {
    // The unit must be settled before ShowEquation, because TextOf formats a number in fUnitCode.
    if (fUnitCode != fCollectedUnit) {
      fUnitCode = fCollectedUnit;
      ShowUnitName();
    }
    if (fValuesDiffer) ShowBlank(redraw);
    else ShowEquation(*fOriginal, redraw);
    GetText(fValueText);
  }
  // Comes last because SetPartner reads the range, the flags and the equation settled above.
  if (fSlider) fSlider->SetPartner(this, redraw);
}

// The limits themselves are allowed. A formula has no fixed value to compare here, so it passes;
// TSKREdit overrides this to refuse it.
int32_t TSVEdit::RangeError(const TEquation& value) {
  if (value.IsFormula()) return 0;
  if (value.fValue < fMinValue) return kBelowMinimum;
  if (value.fValue > fMaxValue) return kAboveMaximum;
  return 0;
}

int32_t TSVEdit::ValidateText() {
  PString t;
  GetText(t);
  // Text that has not been touched since it was shown or accepted keeps its equation and its
  // fChanged as they are.
  if (t == fLastText) return 0;
  if (const int32_t e = TMEditText::ValidateText()) return e;
  // Typing the objects' own text back withdraws the change, so that GetValueObject answers false.
  if (t == fValueText) {
    fChanged = 0;
    return 0;
  }
  // In a TBlankSVEdit the check above has already emptied fEquation through EmptyTextError, so
  // marking the change is enough to send the empty value.
  if (t.empty()) {
    fChanged = 1;
    return 0;
  }
  Extended factor = 1;
  if (TUnitHandler* handler = GetUnitHandler()) handler->GetFromDisplayFactor(fUnitCode, &factor);
  // Parsing goes into the scratch equation, so text that fails to parse or is out of range leaves
  // fEquation and fLastText as they were.
  TEquation& check = CheckEquation();
  check.SetText(t);
  UnitCode unit = kUndefinedUnit;
  // The parsed formula's unit may differ from the field's: it is accepted as typed.
  if (const int16_t r = check.ParseEquationText(&unit, factor)) return r;
  if (const int32_t r = RangeError(check)) return r;
  fEquation->CopyFrom(check);
  fLastText = t;
  fPreviousText = t;  // a later error puts back this text
  const int16_t showsNumber = fEquation->IsFormula() ? 0 : 1;
  if (showsNumber != fShowsNumber) SetNumberMode(showsNumber, 1);
  // When the objects differ, fOriginal is just the first one's value, so even typing that value is
  // a change for the others. fValuesDiffer must therefore be cleared after this test, not before.
  if (fValuesDiffer || !fEquation->IsEqual(*fOriginal)) {
    fChanged = 1;
  } else {
    // The objects' own value typed again: shown as the objects' value is.
    const PString shown = TextOf(*fEquation);
    SetEditText(shown, 1);
    fLastText = shown;
    fChanged = 0;
  }
  fValuesDiffer = 0;
  return 0;
}

// Called from TMEditText::ValidateText when the field is empty. It makes the blank a value of its
// own, common to the objects, and answers no error.
int32_t TBlankSVEdit::EmptyTextError() {
  fValuesDiffer = 0;
  fEquation->SetText(PString());
  return 0;
}

// ---- TSKREdit and SVREdit -----------------------------------------------------------------------

int32_t TSKREdit::RangeError(const TEquation& value) {
  return value.IsFormula() ? kNotANumber : TSVEdit::RangeError(value);
}

// Works as SetValueObject does, but with a plain number: the first one goes into fOriginal and
// later ones are compared with it.
void TSKREdit::SetRealValue(Extended value, Extended lower, Extended upper, UnitCode unit) {
  NarrowRange(lower, upper);
  const bool first = fValuePending != 0;
  if (first) fOriginal->SetValue(value);
  AddObjectValue(first, first || value == fOriginal->fValue, unit);
}

// On false the caller's value is left untouched.
bool TSKREdit::GetRealValue(Extended* value) {
  if (fEquation->IsFormula() || fValuesDiffer || !fChanged) return false;
  *value = fEquation->fValue;
  return true;
}

// Puts this field's equation into the first value field of the dialog that has the code.
// ShowEquation does not mark a change, so the flags are set before the owner transfers the field;
// without them GetValueObject would answer false. Answers false for a blank code or when no field
// has it.
bool SVREdit::CopyToReference(FourCharCode code) {
  if (code == kBlankCode || !fDialog) return false;
  struct Want {
    FourCharCode code;
  } want{code};
  TDialogItem* found = fDialog->FirstItemThat(
      [](TDialogItem* item, void* w) { return skMember(item, TSVEdit::kClassId) && item->fCode == static_cast<Want*>(w)->code; },
      &want);
  if (!found) return false;
  auto* field = static_cast<TSVEdit*>(found);
  field->ShowEquation(*fEquation, 1);
  field->fChanged = 1;
  field->fValuesDiffer = 0;
  if (TDialogWindow* owner = OwnerWindow(this)) owner->TransferItemToObject(field);
  if (HWND h = field->ControlWindow()) SetFocus(h);
  return true;
}

// The field's own two codes are tried before the shared ones, and the first that finds a field
// ends the search.
void SVREdit::Click(const MSG&) {
  for (FourCharCode code : {fRefCode1, fRefCode2, gRefCode3, gRefCode4})
    if (CopyToReference(code)) return;
}

// ---- TMSlider -----------------------------------------------------------------------------------

TMSlider::~TMSlider() {
  for (TSliderButton*& b : fButtons)
    if (b) b->fSlider = nullptr, b = nullptr;
}

void TMSlider::ScrollRange(int* low, int* high) const {
  *low = *high = 0;
  if (HWND h = ControlWindow()) GetScrollRange(h, SB_CTL, low, high);
}

// With a range of 0 to 10 on a bar of 0 to 100, position 25 gives 0 + 10 * 75 / 100 = 7.5.
Extended TMSlider::PositionToValue(int16_t p) {
  int min = 0, max = 0;
  ScrollRange(&min, &max);
  // The bar's minimum stands for the upper end, its maximum for the lower end.
  if (p <= min) return fHigh;
  // After these two tests p lies strictly between min and max, so the division below cannot be by
  // zero.
  if (p >= max) return fLow;
  const Extended v = fLow + (fHigh - fLow) * Extended(max - p) / Extended(max - min);
  // The value takes a trip through text so that the field gets the number as formatted; if that
  // text does not read, the raw value is used.
  PString text;
  FormatExtended(text, 2, 0, v);
  Extended read = 0;
  return TextToReal(text, &read) ? read : v;
}

// The reverse of PositionToValue: 7.5 in 0 to 10 on a bar of 0 to 100 gives 0 + 0.25 * 100 = 25.
// The answers -999 and 999 mark a value outside the range and are not bar positions, which is why
// UpdatePosition tests the range first.
int16_t TMSlider::ValueToPosition(Extended x) {
  if (x < fLow) return -999;
  if (x > fHigh) return 999;
  int min = 0, max = 0;
  ScrollRange(&min, &max);
  // A range of one value would divide by zero below.
  if (fHigh == fLow) return int16_t(min);
  return int16_t(min + ExtToCoordClamped((fHigh - x) / (fHigh - fLow) * Extended(max - min)));
}

void TMSlider::UpdatePosition() {
  HWND h = ControlWindow();
  if (!h) return;
  int position;
  int min = 0, max = 0;
  ScrollRange(&min, &max);
  if (fBlank) {
    // A blank slider keeps no position: its thumb rests at the bar's middle.
    position = min + (max - min) / 2;
  } else if (fSliderValue < fLow || fSliderValue > fHigh) {
    // A value outside the range puts the thumb at the range's end.
    position = fSliderValue < fLow ? max : min;
  } else {
    position = ValueToPosition(fSliderValue);
  }
  SetScrollPos(h, SB_CTL, position, TRUE);
}

void TMSlider::UpdateControl() {
  // Restores the link that Hide cuts when it is asked to detach; Show comes through here.
  if (fControl) fControl->fItem = this;
  TDialogItem::UpdateControl();
  if (HWND h = ControlWindow()) ShowWindow(h, SW_SHOWNA);
  UpdatePosition();
}

void TMSlider::Hide(int16_t detach) {
  if (!fControl) return;
  ControlChange change;
  if (detach) fControl->fItem = nullptr;
  for (int delta : {0, -1, +1})
    if (HWND h = Companion(this, delta)) ShowWindow(h, SW_HIDE);
  for (int i = 0; i < fButtonCount; ++i)
    if (fButtons[i] && fButtons[i]->fHwnd) ShowWindow(fButtons[i]->fHwnd, SW_HIDE);
}

void TMSlider::Show() {
  ControlChange change;
  UpdateControl();
  for (int delta : {-1, +1})
    if (HWND h = Companion(this, delta)) ShowWindow(h, SW_SHOWNA);
  for (int i = 0; i < fButtonCount; ++i)
    if (fButtons[i] && fButtons[i]->fHwnd) ShowWindow(fButtons[i]->fHwnd, SW_SHOWNA);
}

// fSliderValue is kept while blank, so SetSliderValue has to look at the earlier blank state as
// well as the number.
void TMSlider::SetBlank(int16_t redraw) {
  if (fBlank) return;
  fBlank = 1;
  if (HWND h = ControlWindow(); redraw && h && IsWindowVisible(h)) UpdatePosition();
}

void TMSlider::SetSliderValue(Extended value, int16_t redraw) {
  const bool wasBlank = fBlank != 0;
  fBlank = 0;
  // The same value still needs a redraw after a blank, because the thumb was resting at the
  // middle.
  if (value == fSliderValue && !wasBlank) return;
  fSliderValue = value;
  if (redraw) UpdatePosition();
}

// The slider works in the overlap of its own range and the field's: 0 to 100 against 10 to 500
// gives 10 to 100. The limits are set first because placing the thumb uses them.
void TMSlider::SetPartner(TSVEdit* field, int16_t redraw) {
  fPartner = field;
  fLow = std::max(fRangeMin, field->fMinValue);
  fHigh = std::min(fRangeMax, field->fMaxValue);
  if (field->fValuesDiffer || field->fValuePending || field->fEquation->IsFormula()) SetBlank(redraw);
  else SetSliderValue(field->fEquation->fValue, redraw);
}

// Updates the field alone; the owner hears of it when Changed runs.
void TMSlider::WriteToPartner(Extended value) {
  if (!fPartner) return;
  fPartner->fEquation->SetValue(value);
  fPartner->ShowEquation(*fPartner->fEquation, 1);
  fPartner->fChanged = 1;
  fPartner->fValuesDiffer = 0;
}

void TMSlider::TrackTo(int16_t position) {
  // A blank slider stands for no value: moving it first gives the field one.
  const Extended v = PositionToValue(position);
  WriteToPartner(v);
  // Cleared so that Changed, which ignores a blank slider, passes the new value on.
  fBlank = 0;
  fSliderValue = v;
}

void TMSlider::Changed() {
  if (!fPartner || fBlank) return;
  fPartner->SelectRange();
  TDialogWindow* owner = OwnerWindow(this);
  if (!owner) return;
  // WriteToPartner left the shown text in fLastText, so while that text is unaltered this answers
  // 0 without parsing it.
  const int32_t error = fPartner->ValidateText();
  if (error == 0) {
    owner->TransferItemToObject(fPartner);
    fPartner->SelectRange();
    return;
  }
  owner->SetEditing();
  // The destructor ends the editing state however ItemValueError is left, by a return or by a
  // failure.
  struct Clear {
    TDialogWindow* w;
    ~Clear() { w->ClearEditing(); }
  } clear{owner};
  owner->ItemValueError(error, fPartner);
}

TSliderButton::~TSliderButton() {
  // The native dialog frees its buttons; the slider that outlives one forgets it.
  if (fSlider)
    for (TSliderButton*& b : fSlider->fButtons)
      if (b == this) b = nullptr;
}

void TSliderButton::Notify(int code, int) {
  // A preset acts on the button's click, as every button does.
  if (code != BN_CLICKED || !fSlider || gInControlChange) return;
  ControlChange change;
  TMSlider* slider = fSlider;
  // The value is set and the blank ended before Changed is called, since Changed does nothing for
  // a blank slider.
  slider->fSliderValue = fPresetValue;
  slider->fBlank = 0;
  if (HWND h = slider->ControlWindow()) {
    int min = 0, max = 0;
    slider->ScrollRange(&min, &max);
    const int16_t p = slider->ValueToPosition(fPresetValue);
    SetScrollPos(h, SB_CTL, std::clamp<int>(p, min, max), TRUE);
  }
  slider->WriteToPartner(fPresetValue);
  slider->Changed();
}

// ---- The factory's constructors -----------------------------------------------------------------

namespace {

// Makes a value field with its two equations, its slider and its left label. A failure on the way
// frees the item, whose destructor frees whichever equations exist.
template <class T>
T* MakeValueField(TNativeDialog* d, int16_t n, FourCharCode c, int16_t kind) {
  T* item = MakeEditItem<T>(d, n, c, kind);
  if (!item) return nullptr;
  OnFailure([&] {
    // The slider is the item numbered 49 higher with the same code: field 101 looks for slider
    // 150. A field without one keeps a null fSlider.
    TDialogItem* slider = FindDialogItem(542, int16_t(n + 49), c, d);
    item->fSlider = static_cast<TMSlider*>(slider);
    item->fOriginal = NewEquation();
    item->fEquation = NewEquation();
    if (const ResourceBytes label(MakeFourCharCode("TSVE"), n); label)
      item->fLeftLabel = PString(std::string_view(label.Text(0)));
  }, [&](const Failure&) { item->Free(); });
  return item;
}

}  // namespace

TDialogItem* NewSVEdit(TNativeDialog* d, int16_t n, FourCharCode c, HINSTANCE) {
  return MakeValueField<TSVEdit>(d, n, c, kKindValue);
}
TDialogItem* NewBlankSVEdit(TNativeDialog* d, int16_t n, FourCharCode c, HINSTANCE) {
  return MakeValueField<TBlankSVEdit>(d, n, c, kKindValue);
}
TDialogItem* NewSKREdit(TNativeDialog* d, int16_t n, FourCharCode c, HINSTANCE) {
  return MakeValueField<TSKREdit>(d, n, c, kKindReal);
}
TDialogItem* NewSVREditItem(TNativeDialog* d, int16_t n, FourCharCode c, HINSTANCE) {
  SVREdit* item = MakeValueField<SVREdit>(d, n, c, kKindReal);
  if (!item) return nullptr;
  OnFailure([&] {
    // Four codes of four bytes each. A shorter resource is ignored as a whole instead of failing,
    // which leaves the shared codes unchanged.
    if (const ResourceBytes r(MakeFourCharCode("SVRe"), item->GetItemNumber()); r && r.Has(0, 16)) {
      item->fRefCode1 = r.Code(0);
      item->fRefCode2 = r.Code(4);
      gRefCode3 = r.Code(8);
      gRefCode4 = r.Code(12);
    }
  }, [&](const Failure&) { item->Free(); });
  return item;
}

TDialogItem* NewMSlider(TNativeDialog* d, int16_t n, FourCharCode c, HINSTANCE) {
  TMSlider* item = MakeItem<TMSlider>(d, n, c, kOwlScrollBar, kKindGroup, 0);
  if (!item) return nullptr;
  OnFailure([&] {
    // Unlike the label of a value field, this resource is required. It holds two texts of 32 bytes
    // for the range, the button count at 64 and the button numbers from 66 on, so three buttons
    // need 72 bytes.
    const ResourceBytes slid(MakeFourCharCode("Slid"), n);
    if (!slid || !slid.Has(0, 66)) RaiseFailure(kMissingErr, 0);
    TextToReal(PString(std::string_view(slid.Text(0, 31))), &item->fRangeMin);
    TextToReal(PString(std::string_view(slid.Text(32, 31))), &item->fRangeMax);
    const int16_t count = slid.I16(64);
    // The slider holds eight buttons: more is a bad resource, as is a count past its bytes.
    if (count < 0 || count > TMSlider::kMaxButtons || !slid.Has(66, 2 * uint32_t(count))) RaiseFailure(kMissingErr, 0);
    for (int16_t k = 0; k < count; ++k) {
      const int16_t id = slid.I16(66 + 2 * uint32_t(k));
      const ResourceBytes preset(MakeFourCharCode("SBut"), id);
      // A missing preset ends the list; fButtonCount then covers just the buttons made so far.
      if (!preset) break;
      auto* button = new (std::nothrow) TSliderButton(d, id);
      FailIfNull(button);
      // From here the native dialog owns the button, so a later failure frees the slider alone,
      // and its destructor clears the buttons' links to it.
      d->fAllControls.push_back(button);
      if (d->fHwnd) button->Attach(d->fHwnd);
      TextToReal(PString(std::string_view(preset.Text(0))), &button->fPresetValue);
      button->fSlider = item;
      item->fButtons[k] = button;
      item->fButtonCount = int16_t(k + 1);
    }
  }, [&](const Failure&) { item->Free(); });
  return item;
}
