// The text box: a gadget showing word-wrapped text in the font, face, size and colour of its
// text style, aligned left, centred or right. It takes no part in the simulation and records
// nothing. Its text lives in a relocatable block whose size is the text length (lines end with
// CR LF) and whose spare byte after the text holds 0. Documents keep it in records 5209 (size
// and justification) and 5210 (the text, lines ending with CR alone, four letters moved to
// the other character set's positions).
#pragma once

#include <string>

#include "world/gadget.h"
#include "world/world_commands.h"

constexpr int16_t kTextBoxRecord = 5209;
constexpr int16_t kTextBoxTextRecord = 5210;

// Alignment codes of the box: the justification codes of the text drawing.
constexpr int16_t kAlignLeft = 1;
constexpr int16_t kAlignCentre = 0;
constexpr int16_t kAlignRight = -1;

class TNewAgeElectronicPaperText : public TGadget {
 public:
  SK_CLASS(463, TGadget)
  // The record of the size, then the gadget's.
  void GetShapeTag(TagRoutine routine, void* data) override {
    routine(kTextBoxRecord, data);
    TGadget::GetShapeTag(routine, data);
  }
  ~TNewAgeElectronicPaperText() override;
  void Initialize() override;
  int16_t GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) override;
  int16_t GetRadioProperty(FourCharCode code, int16_t* selected, int16_t* enabled) override;
  void SelectRadioProperty(FourCharCode code) override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  void ConstrainSize(SKPoint* size) override;
  bool AddsToRegion() override { return true; }
  void DrawGadget(const SKRect& rect, uint8_t mode) override;
  // With the text tool, or once the box is selected, its text area is edited in place.
  void ReshapeRegions(SKRegion* hit, SKRegion* text, SKRegion* gadget, int16_t tool) override;
  bool IsInTextArea(const SKPoint& point) override { return IsShown() && TextPointTest(point); }
  // The in-place editor over the box, made in the host's window with the box's text, font and
  // alignment; the click point (the host window's client coordinates) places the caret.
  void BeginTextEdit(void* host, int32_t clickPoint) override;
  // The editor's text, size and style go back into the box and the editor is destroyed; a box
  // left empty leaves the world.
  void EndTextEdit(void* host) override;
  // No handles while the box is edited: the editor lies over it.
  void DrawHandles(const SKRect& rect, int16_t oldState, int16_t newState) override;
  // The text tool's tracker: it places a box like this one and begins editing it.
  TCommand* MakeCreateTracker(int16_t tool, void* view, TLink* world, TTagReader* reader) override;

  // Whether the view point lies in the box.
  bool TextPointTest(SKPoint point);
  // Frees the text and keeps the block (size = text length) as the new one.
  void TakeTextBlock(Handle block);
  // The box inset by 5 pixels: the area a press edits.
  SKRect GetTextRect();
  void SetAlignment(int16_t alignment);
  // The text's bytes.
  std::string Text() const;
  // Replaces the text (for pasted or typed text).
  void SetTextBytes(const std::string& text);

  int16_t fLayoutValid = 0;
  Handle fText = nullptr;
  int16_t fAlignment = kAlignLeft;
};

TNewAgeElectronicPaperText* NewNewAgeElectronicPaperText();

// The justification item of record 5209 for an alignment, and the alignment it reads as.
int16_t EncodeJustification(int16_t alignment);
int16_t DecodeJustification(int16_t stored);
// The text as record 5210 holds it: LF after CR left out, the four letters swapped between
// the two character sets' positions. TextFromRecord undoes it: every CR gets its LF back.
std::string TextToRecord(const std::string& text);
std::string TextFromRecord(const std::string& stored);

// Registers "TActionButton" 'abut', "TOpenActionButton" 'oabt' and
// "TNewAgeElectronicPaperText" 'naep'.
void RegisterTextAndButtonClasses();
