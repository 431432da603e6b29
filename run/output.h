// TOutput, the meter: up to five quantities of the running world shown as text lines, bars or
// a graph of one quantity against another. Each quantity is a TMeterField whose value object
// travels to the engine with the world; every computed frame records the fields' values in the
// history, in the meter's recorded order, and showing a frame reads them back, rescales the
// fields where asked and redraws. Cycling the fields rotates the display order only: the
// k-th recorded value belongs to display position ((fRotation + k) mod n) + 1.
#pragma once

#include <cstdint>

#include "run/inoutput.h"
#include "run/meterfield.h"
#include "run/runcmd.h"
#include "world/world_commands.h"

class THistory;
class TUnitHandler;

constexpr int16_t kMeterRecord = 5213;
constexpr int16_t kMeterFieldsRecord = 5216;
constexpr int16_t kMaxMeterFields = 5;
enum : int16_t { kMeterText = 0, kMeterBar = 1, kMeterGraph = 3 };

// The meter's "no value" text (string 52065); loaded by RegisterOutputClass.
extern PString gNoValueText;

using FieldRoutine = void (*)(TMeterField* field, int16_t number, void* data);
using ExportRoutine = void (*)(TMeterField* field, const PString& text, int16_t number, void* data);

class TOutput : public TInOutput, public RunDragTarget {
 public:
  SK_CLASS(509, TInOutput)
  // The record of the size, then the gadget's.
  void GetShapeTag(TagRoutine routine, void* data) override {
    routine(kMeterRecord, data);
    TInOutput::GetShapeTag(routine, data);
  }
  ~TOutput() override;
  void Initialize() override;
  void UnlinkAll() override;
  PString GetKindName() const override { return PString("Output"); }
  PString GetOutMenuName() override { return PString("OutOutputMenu"); }
  // The meter's dialog: its name, style, display options and fields.
  int16_t GetDialogCommand() override { return cMeterDialog; }

  // ---- properties ----
  int16_t GetSpecialProperty(FourCharCode code) override;
  void SetSpecialProperty(FourCharCode code) override;
  int16_t GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) override;
  void SetBooleanProperty(FourCharCode code, int16_t value) override;
  int16_t GetRadioProperty(FourCharCode code, int16_t* selected, int16_t* enabled) override;
  void SelectRadioProperty(FourCharCode code) override;
  TEquation* GetValueProperty(FourCharCode code, Extended* lower, Extended* upper, UnitCode* unit,
                              int16_t* enabled) override;
  void SetValueProperty(FourCharCode code, TEquation* value) override;
  int16_t GetStringProperty(FourCharCode code, PString* value, int16_t* enabled) override;
  void SetStringProperty(FourCharCode code, const PString& value) override;
  int16_t GetRealProperty(FourCharCode code, Extended* value, Extended* lower, Extended* upper,
                          UnitCode* unit, int16_t* enabled) override;
  void SetRealProperty(FourCharCode code, Extended value) override;
  int16_t GetColorProperty(FourCharCode code, SKColor* color, int16_t* enabled) override;
  void SetColorProperty(FourCharCode code, const SKColor& color) override;

  // ---- links and notices ----
  void LinkAdded(TLink* object) override;
  void LinkRemoved(TLink* object) override;
  void EachValue(ValueRoutine routine, void* data) override;
  void UnitsChanged() override;
  void NumberFormatChanged() override;

  // ---- records ----
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void ReadValues(TTagReader* reader, int16_t count) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteValues(TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;

  // ---- recording and playback ----
  int16_t CountValues() override { return FieldCount(); }
  // Shows a recorded frame: the cursor stands on the meter's first value.
  void TellFrame(int16_t frame, THistoryCursor* cursor) override;
  // Recorded frames from frame on were dropped (-1: all of them).
  void ForgetFrames(int16_t frame) override;
  virtual void LoadFrameValues(int16_t frame, THistoryCursor* cursor, bool track);

  // ---- drawing: the fixed part in the background layer, what changes in the scene layer,
  // and the graph's step for each frame shown ----
  void DrawBackgroundLayer(const SKRect& rect, uint8_t mode) override { DrawGadget(rect, mode); }
  void DrawSceneLayer(const SKRect& rect, uint8_t mode) override;
  void DrawGadget(const SKRect& rect, uint8_t mode) override;
  void DrawLabel(const SKRect& rect) override;
  SKRect GetLabelRect() override;
  virtual void DrawBody(const SKRect& rect, uint8_t flags);
  virtual void DrawTrace(const SKRect& rect, bool restart);
  virtual bool WantsTraces() { return fStyle == kMeterGraph; }
  // A graph redraws its content when the traces are erased.
  void RefreshNotice() override {
    if (fStyle == kMeterGraph) InvalidateContent();
  }
  virtual void DrawTextStyle(const SKRect& content);
  virtual void DrawBarStyle(const SKRect& content);
  virtual SKRect GetBarRect(int16_t i);
  virtual void DrawBars(const SKRect& rect);
  virtual void ComputeValuePixels();
  virtual void ComputeZeroPixels();
  virtual void DrawGraph(const SKRect& update);
  virtual void DrawGrid(SKPoint size, const SKRect& content, const SKRect& clip);
  virtual void DrawGraphPoint(const SKRect& content, const SKRect& clip, bool newSegment);
  virtual SKRect GetStyleButtonRect();
  // The frame buttons of fields 2..n (framed meters with more than two fields).
  virtual SKRect GetFieldButtonRect(int16_t i);

  // ---- attaching and the frame buttons ----
  // The name's placeholders, then the objects become dependents and every field's formula
  // has its placeholders replaced by the ids of the meter and the two objects.
  void SetObjects(TLink* first, TLink* second) override;
  // A press on the style button (1) or a field button (its number) starts tracking it.
  virtual bool HitButton(SKPoint point);
  // The style button and the field buttons are pressed directly while the meter shows its
  // frame: they join the directly pressed region.
  void ReshapeRegions(SKRegion* hit, SKRegion* text, SKRegion* gadget, int16_t tool) override;
  // A press on a button, carried to its release (by a run while the world runs): the button
  // acts when it is let go over it. A button changes the meter only, never the world.
  bool DragChangesWorld(SKPoint) override { return false; }
  bool TrackDrag(int16_t phase, SKPoint anchor, SKPoint previous, SKPoint point, bool moved) override;
  // Phase 0 press, 1 move (answers whether the pressed look changed), 2 release (acts).
  virtual bool TrackButton(int16_t phase, SKPoint point);
  virtual SKRect GetTrackedButtonRect();
  // The gadget's region (code 2000) holds the frame buttons too: the style button (one pixel
  // wider and taller while the meter can be selected) and the field buttons.
  void ReshapeToCurrent(int16_t code, SKRegion* region) override;
  // A change relayed from one of the meter's dependents that links it to a new object links
  // the meter to that object too; otherwise the link base's relay.
  void RelayToDependents(TLink* sender, TLink* first, TLink* second, TLinkChangeRecorder* command) override;

  // ---- layout ----
  void SizeChanged() override;
  SKRect GetContentRect() override;
  void FitSize() override;
  void SetSize(SKPoint size) override;
  void ConstrainSize(SKPoint* size) override;
  virtual void SetContentSize(SKPoint size);
  virtual SKPoint ContentToOuterSize(SKPoint content);
  virtual int16_t FrameLeftMargin();
  virtual SKPoint GetGraphSize();

  // ---- fields (numbers 1..n in display order) ----
  int16_t FieldCount() const { return fFields ? static_cast<int16_t>(ListGetSize(fFields)) : 0; }
  TMeterField* Field(int16_t i) const;
  virtual void SetFieldCount(int16_t n);
  virtual void DeleteField(int16_t i);
  virtual void CycleFields();
  virtual TEquation* GetFieldSource(int16_t i);
  virtual void SetFieldSource(int16_t i, TEquation* value);
  virtual Extended GetFieldValue(int16_t i);
  virtual bool IsFieldShown(int16_t i);
  virtual void SetFieldShown(int16_t i, int16_t on);
  virtual void GetFieldRange(int16_t i, Extended* lo, Extended* hi, Extended* span);
  virtual void SetFieldRange(int16_t i, Extended lo, Extended hi);
  virtual PString GetFieldLabel(int16_t i);
  virtual void SetFieldLabel(int16_t i, const PString& label);
  virtual SKColor GetFieldColour(int16_t i);
  virtual void SetFieldColour(int16_t i, const SKColor& colour);
  virtual int16_t GetFieldAutoRange(int16_t i);
  virtual void SetFieldAutoRange(int16_t i, int16_t on);
  virtual int16_t GetFieldDashFlag(int16_t i);
  virtual void SetFieldDashFlag(int16_t i, int16_t on);
  virtual void SetFieldUnit(int16_t i, UnitCode unit);
  // Fields 2..n that are shown, in display order; field 1 is never visited.
  virtual void ForEachShownField(FieldRoutine routine, void* data);
  virtual int16_t ShownFieldCount();
  virtual void ForFirstShownField(FieldRoutine routine, void* data);
  virtual void InvalidateFieldCaches();
  virtual void SetStyle(int16_t style);
  virtual void SetWrap(int16_t on);
  virtual TUnitHandler* GetUnitHandler();
  // The display position of the k-th recorded value.
  int16_t RecordedToDisplay(int16_t k) const;

  // ---- export ----
  // Columns the meter contributes: field 1 when includeFirst is set, then every shown field
  // from the second on.
  virtual int16_t ExportedFieldCount(bool includeFirst);
  virtual void ForEachExportedField(bool includeFirst, FieldRoutine routine, void* data);
  // The value texts (export format) of one recorded frame, column by column; nothing when the
  // history does not hold the frame. The fields keep the values they showed.
  virtual void ExportFrame(int16_t frame, bool includeFirst, ExportRoutine routine, void* data);
  // The same from a cursor on the meter's first value of the frame; the cursor does not move.
  void ExportValues(const Extended* recorded, bool includeFirst, ExportRoutine routine, void* data);

  TObjectList* fFields = nullptr;
  int16_t fRotation = 0;
  TUnitHandler* fUnitHandler = nullptr;
  int16_t fStyle = kMeterText;
  int16_t fShowLabels = 0;
  int16_t fShowUnits = 0;
  int16_t fFramed = 1;
  int16_t fBarVertical = 1;
  int16_t fBarThickness = 10;
  int16_t fBarLength = 100;
  int16_t fMeterTextWidth = 150;
  SKPoint fGraphSize = 0;
  int16_t fWrap = 1;
  int16_t fShowAxes = 1;
  int16_t fConnectPoints = 0;
  int16_t fShowGrid = 0;
  int16_t fGridNumbers = 1;
  int16_t fTrackedButton = 0;
  int16_t fButtonDown = 0;
  int16_t fLoadedFrame = -1;
  int16_t fDrawnFrame = -67;

 protected:
  // The field a per-field code ("o", blank, letter, digit) addresses, or null when the code is
  // not one or its field is not there (or hidden, for the codes that need it shown).
  TMeterField* ForFieldCode(FourCharCode code, char* letter, int16_t* number);
  // The label code of the field one past the last: setting it adds a field.
  FourCharCode NextLabelCode() const;
  void InvalidateContent();
  void DrawFieldButton(const SKRect& button, int16_t i, const SKRect& update);
  void DrawAxisLabels(const SKRect& content);
  void DrawAxes(const SKRect& content);
  void DrawGridLines(TMeterField* field, bool vertical, int16_t extent, const SKRect& content);
  bool FramesRead();
  // Visits frames first..last of the history with the cursor on this meter's values.
  void DrawCurveFrames(int16_t first, int16_t last, const SKRect& content, const SKRect& clip);
};

TOutput* NewOutput();
// Registers "TOutput" 'oupt' and loads the "no value" text.
void RegisterOutputClass();

// A label's characters as stored in a document and back: the pairs 0xBF/0xD8 and 0xC6/'d' are
// swapped both ways, so every character survives a write and a read.
PString MeterLabelToStream(const PString& label);
PString MeterLabelFromStream(const PString& stored);
