/*
 * Builds the vertical strip of tool buttons and turns presses on it into commands. TPaletteFrame
 * makes one TToolPalette for each table entry; a press makes a TToolTracker, which follows the
 * mouse, opens a TToolPopupView for a button with a group and, on release, sends the chosen
 * command along the target chain. Changes come back through ToolChanged and RunStateChanged, which
 * set the tool the buttons show. A button's fTool is at once the command it sends and the number
 * of its plain bitmap, with the pressed looks at fixed offsets from it.
 */
#include "worldview/toolstrip.h"

#include <algorithm>
#include <new>

#include "app/application.h"
#include "platform/gdi.h"
#include "toolbox/failure.h"
#include "toolbox/pictures.h"
#include "toolbox/port.h"
#include "toolbox/shapes.h"
#include "toolbox/utilities.h"
#include "run/runworld.h"
#include "worldview/uiworld.h"

namespace {

// One button of the strip: its top edge, its first command, and the title and tools of its popup
// row. An empty group makes a plain button without a popup.
struct ButtonSpec {
  int16_t top;
  int16_t command;
  const char* title;
  std::vector<int16_t> group;
};

// Top to bottom: a step of 20 pixels with an extra 4 before 2000, 2503, 2509 and 2534.
const std::vector<ButtonSpec>& Table() {
  // The run button must stay first, because ShowRunButton takes the front button for it. Groups of
  // more than two begin with an extra slot for the tool now shown, which is why their first number
  // appears twice; SetShownTool overwrites that slot and leaves the rest of the row in order. A
  // group of two has no such slot and is swapped instead.
  static const std::vector<ButtonSpec> table = {
      {0, kRunCommand, nullptr, {}},
      {20, kRewindCommand, nullptr, {}},
      {44, cArrowTool, nullptr, {}},
      {64, kRotateTool, nullptr, {}},
      {84, kZoomInTool, "MagGlasses", {kZoomInTool, kZoomOutTool}},
      {104, kTextTool, nullptr, {}},
      {128, kRectangleTool, "Rectangles", {kRectangleTool, 2502}},
      {148, kCircleTool, nullptr, {}},
      {168, 2511, nullptr, {}},
      {192, 2509, "Passive Constraints", {2509, 2509, 2516, 2518, 2517}},
      {212, 2508, "Real Passive Constraints", {2508, 2508, 2514, 2504, 2501}},
      {232, 2506, "Active Constraints", {2506, 2506, 2512, 2507, 2513}},
      {252, 2524, "Pins", {2524, 2524, 2528, 2527, 2526, 2525}},
      {276, 2534, "Misc", {2534, 2505}},
  };
  return table;
}

void Line(int16_t h1, int16_t v1, int16_t h2, int16_t v2) {
  skMoveTo(h1, v1);
  skLineTo(h2, v2);
}

}  // namespace

// Draws the small triangle that marks a button with a group. The point is the lower right
// reference: the mark reaches 5 pixels left of it and 8 above.
void DrawGroupMark(int16_t x, int16_t y) {
  Line(x - 4, y - 6, x - 4, y - 2);
  Line(x - 3, y - 3, x - 3, y - 5);
  // This mode draws in the inverse of the pen colour, so the outline contrasts with the filling;
  // skPenNormal at the end restores the pen for the next caller.
  skPenMode(plat::R2_NOTCOPYPEN);
  skMoveTo(x - 1, y - 4);
  skLineTo(x - 5, y - 8);
  skLineTo(x - 5, y - 1);
  Line(x - 4, y - 1, x - 2, y - 3);
  skPenNormal();
}

// ---- TToolPalette ----

TToolPalette::~TToolPalette() {
  // The button owns a popup that is still open when it goes away.
  if (fPopup) fPopup->Free();
  fPopup = nullptr;
}

void TToolPalette::ITool(TPaletteFrame* strip, SKLongPoint location, int16_t command) {
  CreateViewWindow(strip->fDocument, strip, location, {kToolButtonWidth, kToolButtonHeight}, kSizeKept, kSizeKept);
  fTool = command;
  for (const ButtonSpec& spec : Table())
    if (spec.command == command && !spec.group.empty()) {
      // The button keeps its own copy, since SetShownTool reorders it and the table is shared by
      // all strips.
      fGroup = spec.group;
      fGroupTitle = spec.title;
    }
}

TPaletteFrame* TToolPalette::Strip() const { return dynamic_cast<TPaletteFrame*>(fSuperView); }

TUIWorld* TToolPalette::World() const {
  TPaletteFrame* strip = Strip();
  return strip ? strip->fWorld : nullptr;
}

// Plain, pressed once and pressed twice or more: tool 2509 gives 2509, 12509 and 22509. The result
// is 16 bits wide, so a tool number may not exceed 12767.
int16_t TToolPalette::BitmapFor(int16_t pressCount) const {
  if (pressCount <= 0) return fTool;
  return static_cast<int16_t>(fTool + (pressCount == 1 ? 10000 : 20000));
}

// ToolChanged calls this on all the buttons, so a button takes over only a tool of its own group;
// Run and Stop count as a pair on one button. The press count is not stored here: DrawTool reads
// it afresh from the world.
void TToolPalette::SetTool(int16_t tool, int16_t pressCount) {
  if (tool == fTool && pressCount == fPressCount) return;
  const bool runButton = (fTool == kRunCommand || fTool == kStopCommand) && (tool == kRunCommand || tool == kStopCommand);
  if (runButton || std::find(fGroup.begin(), fGroup.end(), tool) != fGroup.end()) fTool = tool;
}

// Makes the chosen tool the button's face and the first cell of its row. Choosing 2505 turns
// {2534, 2505} into {2505, 2534}; choosing 2518 turns {2509, 2509, 2516, 2518, 2517} into {2518,
// 2509, 2516, 2518, 2517}.
void TToolPalette::SetShownTool(int16_t tool) {
  if (fGroup.empty()) return;
  if (fGroup.size() == 2) {
    if (fGroup[1] == tool) std::swap(fGroup[0], fGroup[1]);
  } else {
    fGroup[0] = tool;
  }
  fTool = tool;
}

int16_t TToolPalette::FindTool(SKPoint point) {
  const int16_t x = SKPointH(point), y = SKPointV(point);
  if (x >= 0 && x < kToolButtonWidth && y >= 0 && y < fSize.v) return fTool;
  const int32_t popupWidth = static_cast<int32_t>(fGroup.size()) * kToolButtonWidth + 2;
  if (HasGroup() && x >= 0 && x < popupWidth + kToolButtonWidth && y >= 0 && y < fSize.v) {
    const int32_t i = x / kToolButtonWidth - 1;
    if (i >= 0 && i < static_cast<int32_t>(fGroup.size())) return fGroup[static_cast<size_t>(i)];
  }
  // Zero stands for no tool; on a press, TrackMouse then gives up at once.
  return 0;
}

void TToolPalette::DrawTool(int16_t command) {
  TUIWorld* world = World();
  // Only the button showing the world's current tool counts as pressed. DrawItemHighlight relies
  // on this value, so DrawTool has to run before it in a drawing.
  fPressCount = world && world->fTool == fTool ? world->fToolClicks : 0;
  const auto h = static_cast<int16_t>(fLocation.h), v = static_cast<int16_t>(fLocation.v);
  if (command == -666) {
    SKRect r{h, v, static_cast<int16_t>(h + 32), static_cast<int16_t>(v + kToolButtonHeight)};
    skFillRectBrush(gDraw.dc, &r, static_cast<plat::HBRUSH>(plat::GetStockObject(plat::GRAY_BRUSH)));
    return;
  }
  if (command == 0) return;
  // A bitmap set by the tracker takes precedence over the button's real state until the mouse is
  // released. The place is in the strip's coordinates, since the strip does the drawing.
  skPlotBitmap(fTrackedBitmap ? fTrackedBitmap : BitmapFor(fPressCount), h, v);
  if (HasGroup()) DrawGroupMark(static_cast<int16_t>(h + 32 - 2), static_cast<int16_t>(v + kToolButtonHeight - 2));
}

// Visits the button's own cell first and then the group's cells to its right. A nonzero answer
// from the routine ends the walk and is returned; zero means that it ran to the end.
int16_t TToolPalette::EachItem(ItemRoutine routine, void* data) {
  const auto h = static_cast<int16_t>(fLocation.h), v = static_cast<int16_t>(fLocation.v);
  auto cellAt = [&](int32_t i) {
    const auto left = static_cast<int16_t>(h + i * kToolButtonWidth);
    return SKRect{left, v, static_cast<int16_t>(left + kToolButtonWidth), static_cast<int16_t>(v + kToolButtonHeight)};
  };
  if (int16_t answer = routine(this, cellAt(0), fTool, data)) return answer;
  for (size_t i = 0; i < fGroup.size(); ++i)
    if (int16_t answer = routine(this, cellAt(static_cast<int32_t>(i) + 1), fGroup[i], data)) return answer;
  return 0;
}

void TToolPalette::DrawItemHighlight(int16_t, int16_t newState, int16_t command, int16_t force, const SKRect&) {
  if (command == -666) return;
  if (newState == kHighlightActive) {
    // Only the button of the world's current tool is drawn pressed: the others keep their
    // plain bitmap, so the current tool stands out in the active window.
    if (command != fTool || fPressCount == 0) return;
    const auto h = static_cast<int16_t>(fLocation.h), v = static_cast<int16_t>(fLocation.v);
    skPlotBitmap(static_cast<int16_t>(fTool + (fPressCount == 2 ? 20000 : 10000)), h, v);
    // The mark where the strip draws it, so that it does not move with the window's state.
    if (HasGroup()) DrawGroupMark(static_cast<int16_t>(h + 32 - 2), static_cast<int16_t>(v + kToolButtonHeight - 2));
    return;
  }
  // The drawing goes to the button's own place, not to the cell, so a tool that also stands in the
  // group only repeats the same picture.
  if (force || command == fTool) DrawTool(command);
}

void TToolPalette::SetHighlight(int16_t oldState, int16_t newState) {
  // Only a change into or out of the active state alters the look.
  if (oldState == newState || (oldState != kHighlightActive && newState != kHighlightActive)) return;
  TPaletteFrame* strip = Strip();
  if (!strip) return;
  // The strip draws its buttons, and their look for the state with them: a change of state
  // outside that drawing (the window's activation) redraws the strip.
  if (!strip->fDrawingButtons) {
    // DrawBackground sets the flag around its own calls, so this branch is not taken there;
    // otherwise each drawing would ask for another one.
    strip->InvalAllWhole();
    return;
  }
  struct States {
    int16_t oldState, newState;
  } states{oldState, newState};
  EachItem(
      [](TToolPalette* button, const SKRect& cell, int16_t command, void* data) -> int16_t {
        auto* s = static_cast<States*>(data);
        button->DrawItemHighlight(s->oldState, s->newState, command, 0, cell);
        return 0;
      },
      &states);
  skPenNormal();
}

TCommand* TToolPalette::DoMouseCommand(SKPoint, const SKMouseEvent*, int16_t) {
  // Stop acts on the press. A tracker made while a run computes waits in the queue until the
  // run has ended, and would then find the button showing Run again.
  if (fTool == kStopCommand) {
    if (TUIWorld* world = World()) world->StopRunCommands();
    SetTool(kRunCommand, 1);
    if (TPaletteFrame* strip = Strip()) strip->InvalAllWhole();
    return nullptr;
  }
  auto* tracker = new (std::nothrow) TToolTracker;
  if (!tracker) RaiseFailure(kMemFullErr, 0);
  // The tracker is freed here only when its set-up fails; otherwise it goes to the caller, which
  // runs it.
  OnFailure([&] { tracker->IToolTracker(fDocument, this); }, [&](const Failure&) { tracker->Free(); });
  return tracker;
}

// ---- TToolPopupView ----

void TToolPopupView::IPopup(TToolPalette* button) {
  fButton = button;
  if (button->fGroupTitle) fTitle = button->fGroupTitle;
  TUIWorld* world = button->World();
  TView* manager = world ? world->fOffScreenMgr : nullptr;
  // The row is drawn inside the world's off-screen manager, so without one there is nowhere to put
  // it and the press fails.
  if (!manager) RaiseFailure(kMemFullErr, 0);
  const SKLongPoint origin = button->OriginInRoot();
  const auto n = static_cast<int32_t>(button->fGroup.size());
  // The row starts one pixel above the button because its bitmaps are plotted one pixel down,
  // which brings them level with the button's own. Its position is in root coordinates, as its
  // parent is the manager and not the strip.
  CreateViewWindow(button->fDocument, manager, {origin.h, origin.v - 1}, {n * kToolButtonWidth + 2, 21}, kSizeKept,
                   kSizeKept);
  fHighlighted = 0;
}

void TToolPopupView::DrawBackground(const SKRect&) {
  if (!fButton) return;
  const auto n = static_cast<int16_t>(fButton->fGroup.size());
  const SKColor white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
  skRGBBackColor(&white);
  SKRect all{0, 0, static_cast<int16_t>(n * kToolButtonWidth + 2), 21};
  skEraseRect(&all);
  for (int16_t i = 0; i < n; ++i) {
    const int16_t tool = fButton->fGroup[static_cast<size_t>(i)];
    // The lit cell uses the twice-pressed bitmap. When fHighlighted is -1, no cell matches and the
    // whole row is plain.
    skPlotBitmap(static_cast<int16_t>(i == fHighlighted ? tool + 20000 : tool), static_cast<int16_t>(i * kToolButtonWidth), 1);
  }
  skRGBForeColor(&black);
  skPenNormal();
  SKRect frame{0, 0, static_cast<int16_t>(n * kToolButtonWidth + 1), 21};
  skFrameRect(&frame);
  SetDefaultDrawing();
}

void TToolPopupView::Highlight(int16_t cell) {
  // Moves within one cell end here; a new cell is painted at once, so the light keeps up with the
  // drag.
  if (cell == fHighlighted) return;
  fHighlighted = cell;
  InvalAllWhole();
  UpdateNow();
}

// ---- TPaletteFrame ----

void TPaletteFrame::IPaletteFrame(TDocument* document, TView* superView, uint16_t menuSetBit, TWorldView* master,
                                  TUIWorld* world) {
  fStopShown = 0;
  fWorld = world;
  SetUp(document, superView, {0, 0}, {30, superView->fSize.v}, kSizeKept, kSizeFollowsSuperView, master);
  fMenuSetBit = menuSetBit;
  OnFailure(
      [&] {
        // The buttons join the strip in table order, which Buttons() and ShowRunButton depend on.
        for (const ButtonSpec& spec : Table()) {
          auto* button = new (std::nothrow) TToolPalette;
          if (!button) RaiseFailure(kMemFullErr, 0);
          // A button that failed before joining the strip is freed here; the others go with it.
          OnFailure([&] { button->ITool(this, {0, spec.top}, spec.command); },
                    [&](const Failure&) {
                      if (button->fSuperView != this) button->Free();
                    });
        }
      },
      [&](const Failure&) { Free(); });
}

// Collected from the subviews on each call, so there is no second list to keep in step; the strip
// still owns the buttons.
std::vector<TToolPalette*> TPaletteFrame::Buttons() const {
  std::vector<TToolPalette*> out;
  for (TView* v : SubViews())
    if (auto* b = dynamic_cast<TToolPalette*>(v)) out.push_back(b);
  return out;
}

// Finds a button by the tool it shows now. A tool that is merely in some button's group is not
// found, and the answer is then null.
TToolPalette* TPaletteFrame::ButtonShowing(int16_t tool) const {
  for (TToolPalette* b : Buttons())
    if (b->fTool == tool) return b;
  return nullptr;
}

void TPaletteFrame::DrawBackground(const SKRect&) {
  const auto w = static_cast<int16_t>(fSize.h), h = static_cast<int16_t>(fSize.v);
  auto fill = [](SKRect r, int brush) {
    skFillRectBrush(gDraw.dc, &r, static_cast<plat::HBRUSH>(plat::GetStockObject(brush)));
  };
  fill({0, 0, w, std::min<int16_t>(h, kToolStripButtonRows)}, plat::BLACK_BRUSH);
  if (h > kToolStripButtonRows) fill({0, kToolStripButtonRows, w, h}, plat::WHITE_BRUSH);
  // The bars fill the gaps in the table: the button at 20 ends at 40 and the next starts at 44.
  // When a button's top changes, these rows must change with it.
  for (int16_t row : {40, 124, 188, 272}) fill({0, row, w, static_cast<int16_t>(row + 3)}, plat::GRAY_BRUSH);
  const SKColor white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
  skRGBForeColor(&black);
  skRGBBackColor(&white);
  // This pass also refreshes the press counts that the highlight pass below reads, so the two
  // cannot change places.
  for (TToolPalette* b : Buttons()) b->DrawTool(b->fTool);
  // The buttons' look for the window's state goes over them in the same drawing: the strip's
  // own redraws (straight to its window) then show it as the layered ones do.
  fDrawingButtons = 1;
  for (TToolPalette* b : Buttons()) b->SetHighlight(kHighlightNew, fHighlight);
  fDrawingButtons = 0;
  skRGBForeColor(&black);
  skPenNormal();
  Line(static_cast<int16_t>(w - 1), 0, static_cast<int16_t>(w - 1), h);
  SetDefaultDrawing();
}

void TPaletteFrame::ToolChanged(int16_t tool, int16_t pressCount) {
  TWorldView::ToolChanged(tool, pressCount);
  for (TToolPalette* b : Buttons()) b->SetTool(tool, pressCount);
  // The strip is redrawn even if no button changed its tool, since a new press count alone changes
  // a bitmap.
  InvalAllWhole();
}

void TPaletteFrame::RunStateChanged(int16_t state) {
  TWorldView::RunStateChanged(state);
  const int16_t running = state != 0 ? 1 : 0;
  // Any nonzero state means running, so a change from one running state to another redraws
  // nothing.
  if (running == fStopShown) return;
  fStopShown = running;
  ShowRunButton(running ? kStopCommand : kRunCommand);
}

void TPaletteFrame::ShowRunButton(int16_t command) {
  std::vector<TToolPalette*> buttons = Buttons();
  if (buttons.empty()) return;
  buttons.front()->SetTool(command, 1);
  // Only the rows of the first button need drawing again; it starts at 0 and the next one at 20.
  SKRect top{0, 0, static_cast<int16_t>(fSize.h), 22};
  InvalAll(top);
}

// ---- TToolTracker ----

TToolTracker::~TToolTracker() { HidePopup(); }

void TToolTracker::IToolTracker(TDocument* document, TToolPalette* button) {
  InitCommand(this, kToolTrackerCommand, document, button, nullptr);
  fCanUndo = 0;
  fCausesChange = 0;
  fButton = button;
  // The tool, the press count and the world's tool are recorded at the start, so the tracking
  // compares with the state before the press.
  fButtonTool = button->fTool;
  fButtonPresses = button->fPressCount;
  TUIWorld* world = button->World();
  fWorldTool = world ? world->fTool : 0;
  fInside = 0;
  fPopupShown = 0;
  fButtonRect = SKRect{0, 0, static_cast<int16_t>(button->fSize.h), static_cast<int16_t>(button->fSize.v)};
  // The button of the world's current tool, which is shown plain while the mouse is inside the
  // pressed one; null if no button shows that tool.
  fCurrentButton = button->Strip() ? button->Strip()->ButtonShowing(fWorldTool) : nullptr;
}

// The limits keep p.h / kToolButtonWidth between 0 and n - 1, so TrackMouse can index the group
// without another check. An empty group is never in the row.
bool TToolTracker::InRow(const SKLongPt& p) const {
  const auto n = static_cast<int32_t>(fButton->fGroup.size());
  return p.h > 0 && p.h < n * kToolButtonWidth && p.v > 0 && p.v < kToolButtonHeight;
}

void TToolTracker::ShowPopup() {
  if (fPopupShown || !fButton->HasGroup()) return;
  // Moves call this again and again; the flag lets only the first one make a popup.
  fPopupShown = 1;
  auto* popup = new (std::nothrow) TToolPopupView;
  if (!popup) RaiseFailure(kMemFullErr, 0);
  OnFailure([&] { popup->IPopup(fButton); }, [&](const Failure&) { popup->Free(); });
  fButton->fPopup = popup;
  popup->InvalAllWhole();
  popup->UpdateNow();
}

// Runs on release and again from the destructor, so a track that is broken off leaves no row open.
// A second call finds fPopup null and does nothing.
void TToolTracker::HidePopup() {
  if (!fButton || !fButton->fPopup) return;
  TToolPopupView* popup = fButton->fPopup;
  fButton->fPopup = nullptr;
  popup->Show(false, true);
  popup->Free();
  // The row was drawn through the world's off-screen layers, and the drag across the world
  // drew over them: the world is drawn again whole, so that nothing of it stays behind.
  if (TUIWorld* world = fButton->World()) world->InvalidateAll();
}

// The button's command goes the way a menu command goes: down the target chain (the main
// view, its window, the document and its world, the application), and what it makes is posted.
void TToolTracker::Send(int16_t command) {
  TEventHandler* target = gTarget ? gTarget : gApplication;
  if (!target) return;
  // A handler may carry out the command itself and return null; then there is nothing to post.
  if (TCommand* c = target->DoMenuCommand(command)) PostToApplication(c);
}

// Phase 0 is the press, 1 a move, and anything else the release. Returning this goes on tracking,
// and returning null ends it.
TCommand* TToolTracker::TrackMouse(int16_t phase, SKLongPt, SKLongPt, SKLongPt& next, bool) {
  if (phase == 0) {
    // The press arrives in the window's root coordinates, the moves in the button's own.
    const SKLongPoint origin = fButton->OriginInRoot();
    // The caller's point is converted in place, so from here on it is relative to the button, like
    // fButtonRect and InRow.
    next = {next.h - origin.h, next.v - origin.v};
    fAnchor = next;
  }
  const SKLongPt anchor = fAnchor;
  const SKPoint at = MakeSKPoint(static_cast<int16_t>(next.h), static_cast<int16_t>(next.v));
  TPaletteFrame* strip = fButton->Strip();
  if (phase == 0) {
    fChosen = fButton->FindTool(at);
    if (fChosen == 0) return nullptr;
    fStartTick = skTickCount();
    return this;
  }
  if (phase == 1) {
    const bool dragged = next.h - anchor.h > kToolPopupDrag;
    const bool held = skTickCount() - fStartTick >= kToolPopupTicks;
    // A button with a group shows nothing until the mouse has gone far enough to the right or been
    // held long enough. A plain button goes straight on to the inside test.
    if (!dragged && !held && fButton->HasGroup()) return this;
    if (fButton->HasGroup()) {
      ShowPopup();
      if (InRow(next)) {
        const auto cell = static_cast<int16_t>(next.h / kToolButtonWidth);
        if (fButton->fPopup) fButton->fPopup->Highlight(cell);
        fChosen = fButton->fGroup[static_cast<size_t>(cell)];
      } else if (fButton->fPopup) {
        // No cell is lit outside the row. fChosen keeps the last tool, but the release tests InRow
        // again and does not send it.
        fButton->fPopup->Highlight(-1);
      }
      return this;
    }
    const int16_t inside = next.h >= fButtonRect.left && next.h < fButtonRect.right && next.v >= fButtonRect.top &&
                                   next.v < fButtonRect.bottom ? 1 : 0;
    // Redraws only when the mouse crosses the button's edge, not on each move.
    if (inside != fInside && strip) {
      fInside = inside;
      // While inside: the button pressed one step further, the world's current one plain.
      const int16_t step = std::min<int16_t>(static_cast<int16_t>(fButtonPresses + 1), 2);
      fButton->fTrackedBitmap = inside ? fButton->BitmapFor(step) : 0;
      if (fCurrentButton && fCurrentButton != fButton) fCurrentButton->fTrackedBitmap = inside ? fCurrentButton->fTool : 0;
      strip->InvalAllWhole();
      strip->UpdateNow();
    }
    return this;
  }
  // Release.
  fButton->fTrackedBitmap = 0;
  if (fCurrentButton) fCurrentButton->fTrackedBitmap = 0;
  const bool wasShown = fPopupShown != 0;
  HidePopup();
  // Without a popup the release must find the same tool as the press. With one, fChosen was picked
  // from the row and only InRow below decides.
  if (!wasShown && fButton->FindTool(at) != fChosen) {
    if (strip) strip->InvalAllWhole();
    return nullptr;
  }
  const bool inButton = next.h >= fButtonRect.left && next.h < fButtonRect.right && next.v >= fButtonRect.top &&
                        next.v < fButtonRect.bottom;
  // A quick click on a button with a group passes as well, because the row's first cell covers the
  // button's own area.
  if (fButton->HasGroup() ? InRow(next) : inButton) {
    if (fChosen == kStopCommand) fButton->SetTool(kRunCommand, 1);
    Send(fChosen);
    // The choice becomes the button's face, so the next quick click sends the same tool without
    // opening the row.
    if (fButton->HasGroup()) fButton->SetShownTool(fChosen);
    if (strip) {
      strip->InvalAllWhole();
      strip->UpdateNow();
    }
  } else if (strip) {
    strip->InvalAllWhole();
  }
  return nullptr;  // the chosen command was sent: this tracker performs nothing itself
}
