// The tool strip: the 30-pixel column at the left of a world window with the run and rewind
// commands and the tools as bitmap buttons. A button stands for one command or for a group of
// tools; a group button shows the tool last chosen from it, carries a small triangle, and opens
// a row of the group's tools when the mouse is held on it (18 ticks) or dragged more than 3
// pixels to the right. A chosen button sends its command number as the menu command does.
#pragma once

#include <cstdint>
#include <vector>

#include "worldview/worldview.h"

class TUIWorld;
class TPaletteFrame;
class TToolPopupView;

constexpr int16_t kToolButtonWidth = 29;
constexpr int16_t kToolButtonHeight = 20;
constexpr int16_t kToolTrackerCommand = 1016;
// The press is held this long before the group's row opens.
constexpr int32_t kToolPopupTicks = 18;
// A drag this many pixels to the right opens it at once.
constexpr int16_t kToolPopupDrag = 3;
// The strip's rows below the buttons are white.
constexpr int16_t kToolStripButtonRows = 297;

// A button of the strip (its own child window; the strip draws it).
class TToolPalette : public TOffScreenView {
 public:
  SK_CLASS(377, TView)
  ~TToolPalette() override;

  void ITool(TPaletteFrame* strip, SKLongPoint location, int16_t command);
  const char* ViewTitle() const override { return "Tool Window"; }
  void Draw(const SKRect&) override {}
  void DrawSubViews(const SKRect&) override {}
  TCommand* DoMouseCommand(SKPoint point, const SKMouseEvent* event, int16_t modifiers) override;
  // Takes the tool when it belongs to the button's group (1031 and 1034 share the first button).
  virtual void SetTool(int16_t tool, int16_t pressCount);
  // The tool under the point (button coordinates): the button's own cell, else a cell of the
  // open row, else 0.
  virtual int16_t FindTool(SKPoint point);
  // Draws the button in the strip's coordinates with the bitmap of its state.
  virtual void DrawTool(int16_t command);
  // Calls the routine with the button's cell (strip coordinates) and its tool, then with each
  // group entry's cell to the right of it, until one answers nonzero; answers that.
  using ItemRoutine = int16_t (*)(TToolPalette* button, const SKRect& cell, int16_t command, void* data);
  virtual int16_t EachItem(ItemRoutine routine, void* data);
  // The button's look for a change of its window's state (4 active): active draws the current
  // tool's pressed bitmap and group mark; any other state draws the button as it is.
  virtual void DrawItemHighlight(int16_t oldState, int16_t newState, int16_t command, int16_t force,
                                 const SKRect& cell);
  // A change to or from the active state redraws every item.
  void SetHighlight(int16_t oldState, int16_t newState) override;
  // The chosen entry of the group becomes the shown one: in a pair the two change places, in a
  // longer list only the first entry changes.
  void SetShownTool(int16_t tool);
  bool HasGroup() const { return !fGroup.empty(); }
  TPaletteFrame* Strip() const;
  TUIWorld* World() const;
  // The bitmap number the button shows for its state: n, n + 10000 or n + 20000.
  int16_t BitmapFor(int16_t pressCount) const;

  int16_t fTool = 0;
  int16_t fPressCount = 0;
  std::vector<int16_t> fGroup;
  const char* fGroupTitle = nullptr;
  TToolPopupView* fPopup = nullptr;
  // While tracked: the bitmap drawn instead of the state's own (0 none).
  int16_t fTrackedBitmap = 0;
};

// The open row of a group's tools, over the button.
class TToolPopupView : public TOffScreenView {
 public:
  void IPopup(TToolPalette* button);
  const char* ViewTitle() const override { return fTitle; }
  void DrawBackground(const SKRect& rect) override;
  void DrawSubViews(const SKRect&) override {}
  void Highlight(int16_t cell);

  TToolPalette* fButton = nullptr;
  const char* fTitle = "TOwlToolPopupView";
  int16_t fHighlighted = 0;
};

class TPaletteFrame : public TWorldView {
 public:
  SK_CLASS(516, TWorldView)
  void IPaletteFrame(TDocument* document, TView* superView, uint16_t menuSetBit, TWorldView* master,
                     TUIWorld* world);
  const char* ViewTitle() const override { return "TPaletteFrame"; }
  void InvalidRect(const SKRect& rect) override { InvalRectDirect(rect); }
  void DrawBackground(const SKRect& rect) override;
  void DrawSubViews(const SKRect&) override {}
  // Nothing over the buttons: the strip draws their look for the window's state with them.
  void DrawFront(const SKRect&) override {}
  void RunStateChanged(int16_t state) override;
  void ToolChanged(int16_t tool, int16_t pressCount) override;
  void ShowRunButton(int16_t command);
  std::vector<TToolPalette*> Buttons() const;
  // The button that shows the tool, or null.
  TToolPalette* ButtonShowing(int16_t tool) const;

  TUIWorld* fWorld = nullptr;
  int16_t fStopShown = 0;
  uint16_t fMenuSetBit = 0;
  // Set while the strip draws its buttons' look for the window's state.
  int16_t fDrawingButtons = 0;
};

// The mouse command of a button press.
class TToolTracker : public TCommand {
 public:
  SK_CLASS(594, TCommand)
  ~TToolTracker() override;
  void IToolTracker(TDocument* document, TToolPalette* button);
  TCommand* TrackMouse(int16_t phase, SKLongPt anchor, SKLongPt previous, SKLongPt& next, bool moved) override;

  TToolPalette* fButton = nullptr;
  int16_t fButtonTool = 0, fButtonPresses = 0;
  int16_t fChosen = 0;
  int16_t fPopupShown = 0;
  int16_t fWorldTool = 0;
  int16_t fInside = 0;
  SKRect fButtonRect{};
  TToolPalette* fCurrentButton = nullptr;
  int32_t fStartTick = 0;
  SKLongPt fAnchor;

 private:
  bool InRow(const SKLongPt& p) const;
  void ShowPopup();
  void HidePopup();
  void Send(int16_t command);
};

// The group mark: a small right-pointing triangle with its corner at (x, y).
void DrawGroupMark(int16_t x, int16_t y);
