// TInput: the instrument through which the user drives a value of the running simulation, as
// a number field, a slider or a button. The world's formulas read it by its id as input[id];
// the run hands the engine its value before each frame, and it records its value in every
// frame, so playing a run back shows the value each frame was computed with.
#pragma once

#include <cstdint>

#include "run/inoutput.h"
#include "run/runcmd.h"
#include "world/world_commands.h"

constexpr int16_t kInputRecord = 5212;
enum : int16_t { kInputNumberField = 0, kInputSlider = 1, kInputButton = 3 };

class TInput : public TInOutput, public RunDragTarget {
 public:
  SK_CLASS(465, TInOutput)
  // The record of the size, then the gadget's.
  void GetShapeTag(TagRoutine routine, void* data) override {
    routine(kInputRecord, data);
    TInOutput::GetShapeTag(routine, data);
  }
  void Initialize() override;

  int16_t GetShortProperty(FourCharCode code, int16_t* value, int16_t* enabled) override;
  void SetShortProperty(FourCharCode code, int16_t value) override;
  int16_t GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) override;
  void SetBooleanProperty(FourCharCode code, int16_t value) override;
  int16_t GetRadioProperty(FourCharCode code, int16_t* selected, int16_t* enabled) override;
  void SelectRadioProperty(FourCharCode code) override;
  int16_t GetRealProperty(FourCharCode code, Extended* value, Extended* lower, Extended* upper,
                          UnitCode* unit, int16_t* enabled) override;
  void SetRealProperty(FourCharCode code, Extended value) override;
  int16_t GetColorProperty(FourCharCode code, SKColor* color, int16_t* enabled) override;
  void SetColorProperty(FourCharCode code, const SKColor& color) override;
  PString GetKindName() const override { return PString("Input"); }
  PString GetOutMenuName() override { return PString("OutInputMenu"); }
  // The input's dialog: its name, style, range, steps and options.
  int16_t GetDialogCommand() override { return cInputDialog; }

  // One value more than the gadget: the input's own, after the gadget's.
  int16_t CountValues() override { return static_cast<int16_t>(TInOutput::CountValues() + 1); }
  void WriteValues(TTagWriter* writer) override;
  void ReadValues(TTagReader* reader, int16_t count) override;
  void TellFrame(int16_t frame, THistoryCursor* cursor) override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  void DrawContents(const SKRect& rect) override;

  virtual void SetStyle(int16_t style);
  virtual void SetShowValue(int16_t on);
  // Number field and slider: x clamped to the range; button: the maximum while pressed, else
  // the minimum. The links are told (code 1) when tell is set and the value changed.
  virtual void SetValue(Extended x, int16_t tell);
  virtual void GetRange(Extended* minimum, Extended* maximum);
  virtual void SetRange(Extended a, Extended b);
  virtual void SetWholePart(int16_t on);
  virtual void SetMomentary(int16_t on);
  virtual void SetSteps(int16_t n);
  virtual SKRect SliderRect();
  virtual SKRect TrackRect();
  virtual int16_t ThumbLength();
  // The value a slider takes with the mouse at that point (steps and range applied).
  virtual Extended SliderValueAt(SKPoint point);
  // The user's mouse on the control: phase 0 press, 1 move, 2 release.
  virtual void TrackMouse(int16_t phase, SKPoint point);
  // The part a press works directly: a slider's track or a button's face (a number field has
  // none); an empty rectangle otherwise.
  virtual SKRect ControlRect();
  bool ControlHit(SKPoint point);
  // The control joins the directly pressed region while the input is shown.
  void ReshapeRegions(SKRegion* hit, SKRegion* text, SKRegion* gadget, int16_t tool) override;

  // A drag carried by a run changes the input's value, which keeps the recorded frames.
  bool DragChangesWorld(SKPoint) override { return false; }
  bool TrackDrag(int16_t phase, SKPoint, SKPoint, SKPoint point, bool) override;

  Extended fValue = 1;
  Extended fMinimum = 0;
  Extended fMaximum = 1;
  Extended fSpan = 1;
  Extended fWholeMinimum = 0;  // the integral part of the minimum, for drawing
  SKColor fColor;
  uint8_t fSteps = 0;
  int16_t fStyle = kInputSlider;
  int16_t fShowValue = 0;
  int16_t fWholePart = 0;
  int16_t fMomentary = 1;
  int16_t fPressed = 0;
  char fFormat = 0;
  int16_t fVertical = 1;
  int16_t fUserSet = 0;
  int16_t fTracking = 0;
  int16_t fFieldWidth = 80;
  int16_t fSliderBreadth = 12;
  int16_t fSliderLength = 120;
  SKPoint fButtonSize = MakeSKPoint(80, 20);
  int16_t fLayoutStale = 1;

 private:
  void ValueShown();
};

TInput* NewInput();
// Registers "TInOutput" 'inou', the action buttons and the text box, and "TInput" 'inpt'.
void RegisterInstrumentClasses();
