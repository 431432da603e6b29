// Items that take their settings from a resource of their own: the radio button that shows
// and hides dependent items, the picture radio, the text field of a string property and the
// number field of an integer property with its range.
#pragma once

#include <cstdint>

#include "dialogs/basic_items.h"

class TMRadio : public TRadio {
 public:
  SK_CLASS(507, TRadio)
  static constexpr int kMaxDependents = 5;

  int16_t fControlsOthers = 0;
  int16_t fDependentCount = 0;
  FourCharCode fDependentCodes[kMaxDependents] = {};
  int16_t fDependentNumbers[kMaxDependents] = {};

  int16_t NextValue(int16_t) const override { return 1; }
  void UpdateControl() override;
  void ValueChanged() override;
  void SetLongs(int32_t, int32_t) override {}
  void ClearMixed() override { fMixed = 0; }
  // Reads 'MRad' `number`; more dependents than the item holds is a bad resource.
  void ReadRadioResource(int16_t number);
};

// A radio button drawn as a picture: bitmap item + 3000 while it is selected (or pressed),
// item + 1000 while it is not, each unscaled at the control's top left corner. Without both
// bitmaps it shows as its template's radio button.
class TMPictRadio : public TMRadio {
 public:
  SK_CLASS(508, TMRadio)
  int16_t fPictReserved = 0;
  void ClearMixed() override {}
  void UpdateControl() override;

 private:
  plat::HWND fPicturesShownOn = nullptr;  // the control that was given the pictures
};

class TMEditText : public TEditText {
 public:
  SK_CLASS(503, TEditText)

  int16_t fValuePending = 0;
  PString fValueText;
  int16_t fPropertyParam = 0;
  int16_t fEditable = 1;

  void Enable(int16_t enable, int16_t unused) override;
  int32_t ValidateText() override;
  void SetLongs(int32_t, int32_t) override {}

  virtual void BeginValues();
  virtual void AddValue(const PString& text);
  virtual void ShowValue(int16_t enabled, int16_t redraw);
  // The field's text, when it is not empty and differs from the objects' text.
  virtual bool GetChangedText(PString* text);
  virtual int32_t EmptyTextError() { return 0; }
  virtual void SelectRange();

  // Reads 'MEdi' `number` and makes the control read-only or writable.
  void ReadEditResource(int16_t number);
};

class TMNumberText : public TMEditText {
 public:
  SK_CLASS(504, TMEditText)

  int32_t fMinimum = -2147483647;
  int32_t fMaximum = 2147483647;

  int32_t ValidateText() override;
  virtual int32_t GetIntegerValue();
  virtual void SetNumber(int32_t n);
  virtual bool GetNumberValue(int32_t* n);
  virtual void SetNumberText(int16_t redraw, int32_t n);
  int32_t Clamp(int32_t n) const { return n < fMinimum ? fMinimum : n > fMaximum ? fMaximum : n; }
};

// The item errors a field's check answers (the dialog window reports them).
enum : int32_t { kFieldEmpty = 1, kBelowMinimum = 2, kAboveMaximum = 3, kNotANumber = 4 };

TDialogItem* NewMRadio(TNativeDialog* d, int16_t n, FourCharCode c, plat::HINSTANCE m);
TDialogItem* NewMPictRadio(TNativeDialog* d, int16_t n, FourCharCode c, plat::HINSTANCE m);
TDialogItem* NewMEditText(TNativeDialog* d, int16_t n, FourCharCode c, plat::HINSTANCE m);
TDialogItem* NewMNumberText(TNativeDialog* d, int16_t n, FourCharCode c, plat::HINSTANCE m);

// Construction shared with the value fields: the edit item with its 'MEdi' settings; a
// failure frees the half-made item and passes on.
template <class T>
T* MakeEditItem(TNativeDialog* d, int16_t n, FourCharCode c, int16_t valueKind) {
  T* item = MakeItem<T>(d, n, c, kOwlEdit, valueKind, 1, 1);
  if (!item) return nullptr;
  OnFailure([&] { item->ReadEditResource(n); }, [&](const Failure&) { item->Free(); });
  return item;
}
