// Drop-down items whose entries come from the resource library: the resource-list popup, the
// property popup with its extra entry for mixed values and its "_" marks, the menu-command and
// number popups, and the colour, pattern and pen popups.
#pragma once

#include <cstdint>

#include "dialogs/basic_items.h"
#include "toolbox/streamtypes.h"

// The drop-down of a 'U7Po' resource: entries of one resource type, ids base + first to
// base + last. The entries are kept in fComboData and mirrored into the control.
class TResListPopup : public TPopup {
 public:
  SK_CLASS(378, TPopup)

  int16_t fBaseId = 0;
  int16_t fListItemNumber = 0;
  int16_t fListOption = 0;
  int16_t fListReserved = 0;
  int16_t fHasListType = 0;
  FourCharCode fListType = 0;

  // Reloads the list; a missing 'U7Po' or entry raises the resource error.
  void SetLongs(int32_t a, int32_t b) override;
  void UpdateControl() override;
  // The swatches drawn before the entries' texts, by the popups whose entries are colours or
  // pens; the others show text alone.
  virtual void ShowSwatches() {}
  // Sets the fields without loading entries.
  virtual void IResListPopup(int16_t baseId, int16_t option, FourCharCode type);

  // The list: positions from 0.
  int EntryCount() const;
  std::string EntryText(int position) const;
  void InsertEntry(int position, const std::string& text);
  void DeleteEntry(int position);
  void SelectPosition(int position);
  // The drop-down's selected position, -1 for none.
  int SelectedPosition() const;

  // Construction and reload: the entries of 'U7Po' `number`; strict raises on a missing one.
  void LoadEntries(int16_t number, bool strict);
};

class TPopupItem : public TResListPopup {
 public:
  SK_CLASS(518, TResListPopup)
  ~TPopupItem() override;

  int16_t fCurrentIndex = -1;
  int16_t fItemFlag = 0;
  int16_t fHasExtraEntry = 0;
  int16_t fExtraShown = 0;
  PString fExtraText;  // at most 31 characters
  plat::COLORREF fForeColor = 0;
  plat::COLORREF fBackColor = 0xFFFFFFFF;
  int16_t fDisagreeing = 0;  // the edited objects met so far disagree

  void SetLongs(int32_t a, int32_t b) override;
  void ReadPopupResource();

  virtual void ShowExtraEntry(int16_t show);
  virtual void MarkEntries(int16_t index);
  virtual void SetSelection(int16_t redraw, int16_t index);
  virtual void ClearMarks();
  // One call per edited object with the entry index of its value.
  virtual void SetCurrentItem(int16_t index);
  virtual void UpdatePopup(int16_t enabled, int16_t redraw);
  // The chosen list position; true when the user chose a value.
  virtual bool GetChoice(int16_t* position);
  virtual void SetCommandValue(int16_t command);
  virtual bool GetCommandValue(int16_t* command);
  virtual void SetPopupValue(int16_t value);
  virtual bool GetPopupValue(int16_t* value);
  // Entry index and value through the 'mCmd' table of fBaseId.
  virtual int16_t IndexToValue(int16_t index);
  virtual int16_t ValueToIndex(int16_t value);

  // The list position of entry `index` (one more while the extra entry is shown).
  int PositionOfIndex(int index) const { return fExtraShown ? index + 1 : index; }
  int IndexOfPosition(int position) const { return fExtraShown ? position - 1 : position; }
};

class TCMNUPopup : public TPopupItem {
 public:
  SK_CLASS(519, TPopupItem)
  void SetLongs(int32_t a, int32_t b) override;
};

class TMNumberPopup : public TPopupItem {
 public:
  SK_CLASS(520, TPopupItem)
  void SetLongs(int32_t a, int32_t b) override;
};

// Windows colours (0x00BBGGRR) from and to the program's colours (high byte of each channel).
plat::COLORREF WindowsColorOf(const SKColor& c);
SKColor SKColorOf(plat::COLORREF c);
constexpr SKColor kWhiteColor{0xFFFF, 0xFFFF, 0xFFFF};
constexpr SKColor kBlackColor{0, 0, 0};

// The frame that marks the entry with the focus: black at the edge, white at insets 2 and 3,
// black at inset 4, each one pixel wide.
void DrawFocusFrame(plat::HDC dc, const plat::RECT& r);

// A popup whose entries are pictures the item draws itself: each entry (20 by 20 pixels) is
// drawn once plain and once with the focus frame, and the control shows those pictures.
class TOwnerDrawnPopup : public TPopupItem {
 public:
  static constexpr int kEntrySize = 20;
  void ShowSwatches() override;
  // Draws entry `index` (not a list position) into `r`; a brush or pen that cannot be made
  // raises the memory-full failure.
  virtual void DrawEntry(plat::HDC dc, const plat::RECT& r, int16_t index, bool focused) = 0;
};

class TRGBPopup : public TOwnerDrawnPopup {
 public:
  SK_CLASS(521, TOwnerDrawnPopup)
  static constexpr int kMaxColors = 100;

  SKColor fCurrentColor = kWhiteColor;
  PString fColorSetName;
  FourCharCode fForeLink1 = 0x20202020, fForeLink2 = 0x20202020, fBackLink = 0x20202020;
  int16_t fColorCount = 0;
  plat::COLORREF fColors[kMaxColors] = {};

  void ReadColorResource();
  void SetLongs(int32_t a, int32_t b) override;
  bool SelectionChanged() override;
  void SetSelection(int16_t redraw, int16_t index) override;
  void UpdatePopup(int16_t enabled, int16_t redraw) override;
  // Each entry filled with its colour; the last (any other colour) carries a white disc with
  // a black one inside.
  void DrawEntry(plat::HDC dc, const plat::RECT& r, int16_t index, bool focused) override;

  virtual void ApplyColorToLinks();
  virtual void ChooseOtherColor();
  virtual void SetColorValue(const SKColor& color);
  virtual bool GetColorValue(SKColor* color);
  virtual void ColorOfIndex(int16_t position, SKColor* color);
  virtual int16_t IndexOfColor(const SKColor& color);
  virtual bool CanChooseOther();
  virtual void SetCurrentColor(const SKColor& color);
};

// Fill patterns: entry 0 is no fill ("no"), entry n the pattern bitmap n + 9, drawn in
// fForeColor on fBackColor (the colours a colour popup's links give it).
class TPatternPopup : public TOwnerDrawnPopup {
 public:
  SK_CLASS(522, TOwnerDrawnPopup)
  void DrawEntry(plat::HDC dc, const plat::RECT& r, int16_t index, bool focused) override;
};

// Line widths: each entry's line, in fForeColor on white, as wide in pixels as its value
// (0: dotted, one pixel wide).
class TPenPopup : public TOwnerDrawnPopup {
 public:
  SK_CLASS(523, TOwnerDrawnPopup)
  void DrawEntry(plat::HDC dc, const plat::RECT& r, int16_t index, bool focused) override;
};

TDialogItem* NewCMNUPopup(TNativeDialog* d, int16_t n, FourCharCode c, plat::HINSTANCE m);
TDialogItem* NewMNumberPopup(TNativeDialog* d, int16_t n, FourCharCode c, plat::HINSTANCE m);
TDialogItem* NewRGBPopup(TNativeDialog* d, int16_t n, FourCharCode c, plat::HINSTANCE m);
TDialogItem* NewPatternPopup(TNativeDialog* d, int16_t n, FourCharCode c, plat::HINSTANCE m);
TDialogItem* NewPenPopup(TNativeDialog* d, int16_t n, FourCharCode c, plat::HINSTANCE m);
