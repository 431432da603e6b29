// Value fields: the edit fields in which a physical value is typed, a number in the document's
// display units or a formula, checked through one shared equation and kept within the range
// every edited object permits; and the slider that sets a field's value with its thumb and its
// preset buttons.
#pragma once

#include <cstdint>

#include "dialogs/text_items.h"
#include "world/equation.h"

class TMSlider;
class TUnitHandler;

// The range a value field starts from: -3.4e38 and the single-precision constant widened.
constexpr Extended kFieldLowest = -3.4e38L;
constexpr Extended kFieldHighest = Extended(3.4e38f);

class TSVEdit : public TMEditText {
 public:
  SK_CLASS(536, TMEditText)
  ~TSVEdit() override;

  TEquation* fEquation = nullptr;
  TUnitHandler* fUnitHandler = nullptr;
  PString fUnitText;
  UnitCode fUnitCode = kUndefinedUnit;
  UnitCode fCollectedUnit = kUndefinedUnit;
  int16_t fShowsNumber = 1;
  int16_t fChanged = 0;
  int16_t fValuesDiffer = 0;
  TEquation* fOriginal = nullptr;
  TMSlider* fSlider = nullptr;
  Extended fMinValue = kFieldLowest;
  Extended fMaxValue = kFieldHighest;
  PString fLastText;

  void BeginValues() override;
  void ShowValue(int16_t enabled, int16_t redraw) override;
  int32_t ValidateText() override;
  int32_t EmptyTextError() override { return fValuesDiffer ? 0 : kFieldEmpty; }

  virtual void SetValueObject(const TEquation& value, Extended lower, Extended upper, UnitCode unit);
  virtual bool GetValueObject(TEquation** value);
  virtual void ShowBlank(int16_t redraw);
  virtual void ShowEquation(const TEquation& value, int16_t redraw);
  virtual void SetNumberMode(int16_t showsNumber, int16_t redraw);
  virtual void SetUnitText(const PString& text, int16_t) {
    if (text != fUnitText) fUnitText = text;
  }
  virtual int32_t RangeError(const TEquation& value);
  virtual void ShowUnitName();
  virtual void SetUnitHandler(TUnitHandler* handler) { fUnitHandler = handler; }
  virtual void AddUnitCode(UnitCode code, int16_t first);
  virtual void NarrowRange(Extended lower, Extended upper);
  virtual TUnitHandler* GetUnitHandler();

  // The text of a value as the field shows it: a formula's text, a number in display units.
  PString TextOf(const TEquation& value);
  // What SetValueObject and SetRealValue share, after the first object's value is taken
  // (`first`) or a later one compared (`equal`).
  void AddObjectValue(bool first, bool equal, UnitCode unit);
};

class TBlankSVEdit : public TSVEdit {
 public:
  SK_CLASS(539, TSVEdit)
  // A cleared field is an empty formula and counts as changed.
  int32_t EmptyTextError() override;
};

class TSKREdit : public TSVEdit {
 public:
  SK_CLASS(537, TSVEdit)
  void SetLongs(int32_t, int32_t) override { fValueKind = kKindReal; }
  int32_t RangeError(const TEquation& value) override;
  virtual void SetRealValue(Extended value, Extended lower, Extended upper, UnitCode unit);
  virtual bool GetRealValue(Extended* value);
};

class SVREdit : public TSKREdit {
 public:
  SK_CLASS(538, TSKREdit)
  FourCharCode fRefCode1 = 0, fRefCode2 = 0;
  void Click(const plat::MSG& message) override;
  // Copies this field's value into the first value field with the code; false when none.
  bool CopyToReference(FourCharCode code);
};
// The program-wide reference codes of the 'SVRe' resources, four blanks at start-up.
extern FourCharCode gRefCode3, gRefCode4;

// The shared checking equation: made at start-up, freed at shut-down.
void InitValueEditModule();
void TermValueEditModule();

class TSliderButton;

class TMSlider : public TDialogItem {
 public:
  SK_CLASS(542, TDialogItem)
  static constexpr int kMaxButtons = 8;
  ~TMSlider() override;

  TSVEdit* fPartner = nullptr;
  int16_t fBlank = 0;
  Extended fSliderValue = 0;
  Extended fRangeMin = 0, fRangeMax = 0;
  Extended fLow = 0, fHigh = 0;
  int16_t fButtonCount = 0;
  TSliderButton* fButtons[kMaxButtons] = {};

  void SetLongs(int32_t, int32_t) override {}
  void SetFocused(int16_t) override {}
  void UpdateControl() override;
  void Hide(int16_t detach) override;
  void Show() override;
  void TrackTo(int16_t position) override;
  void Tracking(int16_t position) override { TrackTo(position); }
  void Changed() override;

  virtual Extended PositionToValue(int16_t position);
  virtual int16_t ValueToPosition(Extended value);
  virtual void UpdatePosition();
  virtual void SetPartner(TSVEdit* field, int16_t redraw);
  virtual void SetBlank(int16_t redraw);
  virtual void SetSliderValue(Extended value, int16_t redraw);

  // The partner shows the value as typed by the user (not yet carried to the objects).
  void WriteToPartner(Extended value);
  void ScrollRange(int* low, int* high) const;
};

// A preset button: a push button of the dialog whose click sets the slider's value.
class TSliderButton : public TNativeControl {
 public:
  TSliderButton(TNativeDialog* dialog, int16_t id) : TNativeControl(dialog, kOwlButton, id) {}
  ~TSliderButton() override;
  Extended fPresetValue = 0;
  TMSlider* fSlider = nullptr;
  void Notify(int code, int position) override;
};

TDialogItem* NewSVEdit(TNativeDialog* d, int16_t n, FourCharCode c, plat::HINSTANCE m);
TDialogItem* NewBlankSVEdit(TNativeDialog* d, int16_t n, FourCharCode c, plat::HINSTANCE m);
TDialogItem* NewSKREdit(TNativeDialog* d, int16_t n, FourCharCode c, plat::HINSTANCE m);
TDialogItem* NewSVREditItem(TNativeDialog* d, int16_t n, FourCharCode c, plat::HINSTANCE m);
TDialogItem* NewMSlider(TNativeDialog* d, int16_t n, FourCharCode c, plat::HINSTANCE m);
