// The world's view options as properties, its zoom, its snap steps, player mode with its menu
// set, and the three document records that keep them (settings, window layout, player mode).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "app/document_window.h"
#include "app/palette_window.h"
#include "toolbox/menus.h"
#include "world/property_table.h"
#include "world/unitcode.h"
#include "world/vectorthing.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"
#include "worldview/worldwindow.h"

namespace {

// The parameter takes an array of exactly five characters, four and the terminator, so a shorter
// code has to be filled up with blanks, as in "w   ".
constexpr FourCharCode Code(const char (&s)[5]) { return MakeFourCharCode(s); }

// Compared as numbers, made once when the module starts.
const FourCharCode kDoubleClickPalette = Code("dblp");
const FourCharCode kDoubleClickDialog = Code("dbld");
const FourCharCode kShowVelocity = Code("svv ");
const FourCharCode kFrameStep = Code("stpN");
const FourCharCode kTrackInterval = Code("trkN");

// The one bit of a menu set's number that SetMenuSet compares and keeps.
constexpr uint16_t kMenuSetCommandBit = 0x4000;

// The settings record holds the background colour inverted. Inverting twice gives the colour back,
// so writing and reading share this function: a red of 0xFFFF is stored as 0 and read as 0xFFFF.
SKColor Inverted(const SKColor& c) {
  SKColor out = c;
  out.red = static_cast<uint16_t>(~c.red);
  out.green = static_cast<uint16_t>(~c.green);
  out.blue = static_cast<uint16_t>(~c.blue);
  return out;
}

// A 32-bit window coordinate as the 16-bit one the record holds, pinned to that range.
int16_t To16(int32_t v) {
  // Pinning keeps the sign and direction where a plain cast would wrap: 40000 becomes 32767, while
  // the cast alone would give -25536.
  return static_cast<int16_t>(std::clamp<int32_t>(v, std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

}  // namespace

// ---- view options ----

bool TUIWorld::MainViewCanDraw() { return fMainView && fOffScreenMgr && fOffScreenMgr->CanDraw(); }

namespace {

// The view options: what the window shows, how it draws and steps, and its zoom. Each answers
// 0 or 1 and whether it can be changed now.
const TPropertyTable<TUIWorld>& ViewProperties() {
  using W = TUIWorld;
  using K = PropertyKind;
  // For options that can be changed at any time. The rows with only kPropertyTruth supply an
  // enabledOf function instead.
  constexpr uint16_t kFlag = kPropertyTruth | kPropertyEnabled;
  constexpr auto canDraw = [](W& w) -> int16_t { return w.MainViewCanDraw(); };
  // A code may stand in two rows of different kinds, as "outD" and kDoubleClickPalette do. The
  // kind passed by the property methods below picks the row, and the two rows may set the field by
  // different rules.
  static constexpr TPropertyRow<W> kRows[] = {
      {.code = Code("indi"), .kind = K::kBoolean, .flags = kFlag,
       .getNumber = [](W& w) -> int16_t { return w.fFrameIndicator != nullptr; },
       .setNumber = [](W& w, int16_t on) { w.ShowFrameIndicator(on); }},
      {.code = Code("b ck"), .kind = K::kBoolean, .flags = kFlag, .number = &W::fAutoFrameZero,
       .setNumber =
           [](W& w, int16_t on) {
             w.fAutoFrameZero = on;
             // Turning the option on posts the computation as a frame command; turning it off
             // posts nothing.
             if (on) w.PostFrameCommand(kComputeFrameZeroCommand, 0);
           }},
      {.code = Code("outD"), .kind = K::kBoolean, .flags = kPropertyTruth,
       .getNumber = [](W& w) -> int16_t { return w.fDrawMode != 1; },
       .setNumber =
           [](W& w, int16_t on) {
             // Modes 0 and 2 both read as on, so setting on while the mode is 0 changes nothing.
             // Only a real switch writes the field, to 2 for on and 1 for off.
             if (on != (w.fDrawMode != 1 ? 1 : 0)) w.fDrawMode = on ? 2 : 1;
           },
       .enabledOf = canDraw},
      // The indicator moves into the scroll bar's row: shown again where it now belongs.
      {.code = Code("inln"), .kind = K::kBoolean, .flags = kPropertyTruth, .number = &W::fIndicatorInline,
       .setNumber =
           [](W& w, int16_t on) {
             if (w.fFrameIndicator && w.fHScrollBar) {
               // The indicator is taken down while fIndicatorInline still has its old value and
               // shown after the change, so each call sees the layout it belongs to.
               w.ShowFrameIndicator(0);
               w.fIndicatorInline = on;
               w.ShowFrameIndicator(1);
             } else {
               w.fIndicatorInline = on;
             }
           },
       .enabledOf = [](W& w) -> int16_t { return w.fShowScrollBars && w.fFrameIndicator != nullptr; }},
      // Asking before the world wraps, where it may wrap (see GetBooleanProperty).
      {.code = Code("w   "), .kind = K::kBoolean, .flags = kFlag,
       .getNumber = [](W& w) -> int16_t { return !w.fAskBeforeWrap; },
       .setNumber =
           [](W& w, int16_t on) {
             // The property is the opposite of the field: checked means the world wraps without
             // asking. Where wrapping is not allowed, the stored choice stays as it was.
             if (w.fWrapAllowed) w.fAskBeforeWrap = on ? 0 : 1;
           }},
      {.code = Code("rule"), .kind = K::kBoolean, .flags = kFlag,
       .getNumber = [](W& w) -> int16_t { return w.fHRuler != nullptr; },
       .setNumber = [](W& w, int16_t on) { w.ShowRulers(on); }},
      {.code = Code("coor"), .kind = K::kBoolean, .flags = kFlag, .number = &W::fShowCoords,
       .setNumber = [](W& w, int16_t on) { w.SetShowCoords(on); }},
      {.code = Code("scro"), .kind = K::kBoolean, .flags = kFlag, .number = &W::fShowScrollBars,
       .setNumber = [](W& w, int16_t on) { w.SetShowScrollBars(on); }},
      {.code = Code("pale"), .kind = K::kBoolean, .flags = kFlag, .number = &W::fShowToolStrip,
       .setNumber = [](W& w, int16_t on) { w.SetShowToolStrip(on); }},
      {.code = kDoubleClickPalette, .kind = K::kBoolean, .flags = kFlag, .number = &W::fDoubleClickInfo},
      // Every body and point asks for its velocity arrow, or drops it, and is redrawn.
      {.code = kShowVelocity, .kind = K::kBoolean, .flags = kFlag, .number = &W::fShowVelocity,
       .setNumber =
           [](W& w, int16_t on) {
             // Set before the walk, because the callback reads the request through this field's
             // address.
             w.fShowVelocity = on;
             w.EachBodyAndPointDo(
                 [](TLink* object, void* data) {
                   if (auto* thing = dynamic_cast<TVectorThing*>(object))
                     thing->RequestVector(0, *static_cast<int16_t*>(data));
                   object->LinkChanged(object, 0);
                 },
                 &w.fShowVelocity);
           }},

      {.code = Code("st F"), .kind = K::kRadio, .flags = kFlag,
       .getNumber = [](W& w) -> int16_t { return w.fTrackEvery == 0; },
       .setNumber = [](W& w, int16_t) { w.fTrackEvery = 0; }},
      {.code = Code("st T"), .kind = K::kRadio, .flags = kFlag,
       .getNumber = [](W& w) -> int16_t { return w.fTrackEvery != 0; },
       .setNumber = [](W& w, int16_t) { w.fTrackEvery = w.fTrackEvery > 0 ? w.fTrackEvery : 1; }},
      {.code = Code("outD"), .kind = K::kRadio, .flags = kFlag,
       .getNumber = [](W& w) -> int16_t { return w.fDrawMode != 1; },
       .setNumber = [](W& w, int16_t) { w.fDrawMode = w.MainViewCanDraw() ? 2 : 0; }},
      {.code = Code("outO"), .kind = K::kRadio, .flags = kPropertyTruth,
       .getNumber = [](W& w) -> int16_t { return w.fDrawMode == 1; },
       .setNumber = [](W& w, int16_t) { w.fDrawMode = 1; }, .enabledOf = canDraw},
      {.code = kDoubleClickPalette, .kind = K::kRadio, .flags = kFlag,
       .getNumber = [](W& w) -> int16_t { return w.fDoubleClickInfo != 0; },
       .setNumber = [](W& w, int16_t) { w.fDoubleClickInfo = 1; }},
      {.code = kDoubleClickDialog, .kind = K::kRadio, .flags = kFlag,
       .getNumber = [](W& w) -> int16_t { return w.fDoubleClickInfo == 0; },
       .setNumber = [](W& w, int16_t) { w.fDoubleClickInfo = 0; }},

      {.code = kFrameStep, .kind = K::kShort, .flags = kPropertyEnabled, .number = &W::fFrameStep,
       .setNumber = [](W& w, int16_t v) { w.fFrameStep = std::max<int16_t>(v, 1); }},
      {.code = kTrackInterval, .kind = K::kShort, .flags = kPropertyEnabled, .number = &W::fTrackEvery,
       .setNumber =
           [](W& w, int16_t v) {
             // Trace feedback ends while the old interval is still in force. An interval of 0
             // means no tracking, and a negative one becomes 0; the "st T" row turns 0 into 1
             // instead.
             w.EndTraceFeedback();
             w.fTrackEvery = std::max<int16_t>(v, 0);
           }},

      // The zoom as a scale and as the width the main view shows; the field refuses what is not
      // above 0, and a value that reaches here anyway changes nothing.
      {.code = Code("zSca"), .kind = K::kReal, .flags = kPropertyNonNegative | kPropertyUnbounded | kPropertyEnabled,
       .getReal = [](W& w) { return w.ViewScale() / ZoomFactor(); },
       .setReal =
           [](W& w, Extended v) {
             // Written as a negated comparison so that NaN is refused too; a test for v <= 0 would
             // let it through.
             if (!(v > 0)) return;
             // The inverse of the getter: with a zoom factor of 50, a value of 2 sets the scale
             // 100, which reads back as 2. The product is tested again because a tiny value can
             // underflow to 0.
             const Extended s = v * ZoomFactor();
             if (s > 0) w.SetMainViewScale(s);
           }},
      {.code = Code("zWin"), .kind = K::kReal, .flags = kPropertyNonNegative | kPropertyUnbounded | kPropertyEnabled,
       .unit = units::kLength,
       .getReal =
           [](W& w) -> Extended {
             // The width is the view's pixels divided by the scale: 600 pixels at scale 50 show 12
             // length units. Without a main view the answer is 0.
             const Extended s = w.ViewScale();
             const Extended pixels = w.fMainView ? static_cast<Extended>(w.fMainView->fSize.h) : 0;
             return s > 0 ? pixels / s : 0;
           },
       .setReal =
           [](W& w, Extended v) {
             if (!(v > 0) || !w.fMainView) return;
             // The same relation solved for the scale: 600 pixels for a width of 12 give 50. An
             // infinite width gives 0, which the next test refuses.
             const Extended s = static_cast<Extended>(w.fMainView->fSize.h) / v;
             if (s > 0) w.SetMainViewScale(s);
           }},
      // Only the scrollable area (and the scroll bars that show it) comes up to date; the scale
      // is not changed to fit the world.
      {.code = Code("zExt"), .kind = K::kSpecial,
       .setNumber =
           [](W& w, int16_t) {
             if (w.fMainView) w.fMainView->RefreshScrollArea();
           }},
  };
  static constexpr TPropertyTable<W> kTable{kRows};
  return kTable;
}

}  // namespace

int16_t TUIWorld::GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) {
  // Where the world may not wrap there is nothing to ask: the box shows checked and is not answered.
  if (code == Code("w   ") && !fWrapAllowed) {
    *value = 1;
    return 0;
  }
  // The table is asked first and the base class only for what the table does not answer. The other
  // property methods keep the same order, so a row here takes precedence over a base property with
  // the same code and kind.
  if (ViewProperties().GetNumber(*this, code, PropertyKind::kBoolean, value, enabled)) return 1;
  return TRunWorld::GetBooleanProperty(code, value, enabled);
}

void TUIWorld::SetBooleanProperty(FourCharCode code, int16_t value) {
  if (!ViewProperties().SetNumber(*this, code, PropertyKind::kBoolean, value))
    TRunWorld::SetBooleanProperty(code, value);
}

int16_t TUIWorld::GetRadioProperty(FourCharCode code, int16_t* selected, int16_t* enabled) {
  if (ViewProperties().GetNumber(*this, code, PropertyKind::kRadio, selected, enabled)) return 1;
  return TRunWorld::GetRadioProperty(code, selected, enabled);
}

void TUIWorld::SelectRadioProperty(FourCharCode code) {
  // Selecting a radio choice carries no value: the 0 only fills the parameter, which the setters
  // of the radio rows ignore.
  if (!ViewProperties().SetNumber(*this, code, PropertyKind::kRadio, 0)) TRunWorld::SelectRadioProperty(code);
}

int16_t TUIWorld::GetShortProperty(FourCharCode code, int16_t* value, int16_t* enabled) {
  if (ViewProperties().GetNumber(*this, code, PropertyKind::kShort, value, enabled)) return 1;
  return TRunWorld::GetShortProperty(code, value, enabled);
}

void TUIWorld::SetShortProperty(FourCharCode code, int16_t value) {
  // The table's setters pin what comes in: a frame step below 1 becomes 1, and a tracking interval
  // below 0 becomes 0.
  if (!ViewProperties().SetNumber(*this, code, PropertyKind::kShort, value)) TRunWorld::SetShortProperty(code, value);
}

void TUIWorld::SetShowCoords(int16_t on) {
  fShowCoords = on ? 1 : 0;
  ShowCoordsView(fShowCoords);
}

void TUIWorld::SetShowScrollBars(int16_t on) {
  // The field is the user's choice, which may differ from what is on screen. To hide the bars for
  // a while, call ShowHScrollBar and ShowVScrollBar directly, as SetPlayerMode does; calling this
  // would lose the choice.
  fShowScrollBars = on ? 1 : 0;
  ShowHScrollBar(fShowScrollBars);
  ShowVScrollBar(fShowScrollBars);
}

void TUIWorld::SetShowToolStrip(int16_t on) {
  fShowToolStrip = on ? 1 : 0;
  ShowToolStrip(fShowToolStrip);
}

// ---- zoom ----

Extended TUIWorld::ViewScale() {
  // A missing frame or scale counts as scale 1, one pixel to a length unit.
  return fRefFrame && fRefFrame->fScale ? fRefFrame->fScale->GetConstant() : 1.0L;
}

void TUIWorld::SetMainViewScale(Extended scale) {
  // With a main view the scale goes through the view, which is then redrawn whole. Without one it
  // goes straight to the reference frame, and with neither the call does nothing.
  if (fMainView) {
    fMainView->SetScale(scale);
    fMainView->InvalAllWhole();
  } else if (fRefFrame) {
    fRefFrame->SetScale(scale);
  }
}

int16_t TUIWorld::GetRealProperty(FourCharCode code, Extended* value, Extended* lower, Extended* upper,
                                  UnitCode* unit, int16_t* enabled) {
  // Two results are kept apart: the table's return value tells whether it took the code, and
  // answer is what the caller gets. A code the table takes can therefore answer 0 without being
  // passed on to the base class.
  int16_t answer = 0;
  if (ViewProperties().GetReal(*this, code, &answer, value, lower, upper, unit, enabled)) return answer;
  return TRunWorld::GetRealProperty(code, value, lower, upper, unit, enabled);
}

void TUIWorld::SetRealProperty(FourCharCode code, Extended value) {
  if (!ViewProperties().SetReal(*this, code, value)) TRunWorld::SetRealProperty(code, value);
}

int16_t TUIWorld::GetSpecialProperty(FourCharCode code) {
  int16_t answer = 0;
  if (ViewProperties().GetSpecial(*this, code, &answer)) return answer;
  return TRunWorld::GetSpecialProperty(code);
}

void TUIWorld::SetSpecialProperty(FourCharCode code) {
  if (!ViewProperties().SetSpecial(*this, code)) TRunWorld::SetSpecialProperty(code);
}

// ---- undo snapshots ----

void TUIWorld::DoToProperty(FourCharCode code, int16_t* handled, TagRoutine routine, void* data) {
  // The base class goes first; then the three records are visited whatever the code is and
  // whatever the base left in handled.
  TRunWorld::DoToProperty(code, handled, routine, data);
  routine(kPlayerModeRecord, data);
  routine(kWorldSettingsRecord, data);
  routine(kWindowPositionRecord, data);
}

void TUIWorld::DoToAnyProperty(int16_t dialogCommand, int16_t* handled, TagRoutine routine, void* data) {
  // Each command leads to the record that holds its settings. The frame step and tracking dialogs
  // share the world settings record, where WriteRecord puts fFrameStep and fTrackEvery. The base
  // class sees only the commands not listed here.
  switch (dialogCommand) {
    case cWorldSettings:
    case cFrameStepOther:
    case cTrackEveryOther:
      routine(kWorldSettingsRecord, data);
      break;
    case cDrawingSettings:
      routine(kDrawingRecord, data);
      break;
    case cWindowSettings:
      routine(kWindowPositionRecord, data);
      break;
    default:
      TRunWorld::DoToAnyProperty(dialogCommand, handled, routine, data);
      break;
  }
}

// ---- snap steps ----

namespace {
struct GridSteps {
  Extended major = 0, minor = 0, finest = 0;
};
GridSteps StepsOf(TMainWorldView* view) {
  GridSteps g;
  int16_t count = 0;
  // GetScale fills all four outputs in one call; the count is dropped because the step methods
  // below need only the distances.
  view->GetScale(&g.major, &g.minor, &g.finest, &count);
  return g;
}
}  // namespace

// Without a main view there is no scale to take steps from, so this and MajorStep both fall back
// to the base class's snap step.
Extended TUIWorld::FinestStep() { return fMainView ? StepsOf(fMainView).finest : TRunWorld::GetSnapStep(); }

Extended TUIWorld::MajorStep() { return fMainView ? StepsOf(fMainView).major : TRunWorld::GetSnapStep(); }

void TUIWorld::SetSnapOptions(int16_t snapOn, int16_t toViewGrid) {
  fSnapOn = snapOn ? 1 : 0;
  fSnapToViewGrid = toViewGrid ? 1 : 0;
}

// ---- background, draw mode, player mode and menus ----

void TUIWorld::SetBackColor(const SKColor& color) {
  TRunWorld::SetBackColor(color);
  // The off-screen picture is refreshed only for the active window. A colour read from a record
  // before the world has a window goes no further than the base class.
  if (fWindow && fOffScreenMgr && fWindow->fIsActiveWindow) fOffScreenMgr->Refresh(1);
}

void TUIWorld::SyncDrawMode() {
  if (!fMainView) return;
  // Mode 0 stands for a main view that cannot draw off screen. A mode of 2 read where drawing is
  // impossible drops to 0, and 0 rises to 2 once it is possible. Mode 1 stays as long as drawing
  // is possible. Without a main view there is nothing to judge by, and the mode is left alone.
  const bool can = MainViewCanDraw();
  if (fDrawMode != 0 && !can) fDrawMode = 0;
  else if (fDrawMode == 0 && can) fDrawMode = 2;
}

void TUIWorld::SetPlayerMode(int16_t on) {
  const int16_t v = on ? 1 : 0;
  // Only a real change touches the strip and the scroll bars. The steps after this block run on
  // every call and bring the global, the gadgets, the views and the menus into line even when the
  // mode stays the same.
  if (v != fPlayerMode) {
    // The satellites the user chose stay chosen: the fields keep them for the way back.
    if (v) {
      ShowToolStrip(0);
      ShowHScrollBar(0);
      ShowVScrollBar(0);
    } else {
      // Cleared before the strip and bars return, so whatever these calls ask about the mode finds
      // it off already.
      fPlayerMode = 0;
      ShowToolStrip(fShowToolStrip);
      ShowHScrollBar(fShowScrollBars);
      ShowVScrollBar(fShowScrollBars);
    }
  }
  fPlayerMode = v;
  // The global follows the active world only; another world changes just its own field.
  if (fActive) gPlayerMode = v;
  UpdateGadgetsSelectable();
  // Entering the mode selects the arrow tool; leaving it keeps the tool in use.
  if (v) SetTool(cArrowTool, 2);
  for (int32_t i = 1; fViews && i <= fViews->fCount; ++i)
    static_cast<TWorldView*>(ListAt(i, fViews))->PlayerModeChanged(v);
  UpdateMenuSet();
}

void TUIWorld::UpdateMenuSet() {
  if (fWindow) SetMenuSet(fPlayerMode ? kPlayerMenuSet : kShellMenuSet);
}

void TUIWorld::SetMenuSet(int16_t menuSet) {
  // Only this bit decides whether the strip is rebuilt: 0x4001 gives 0x4000 and 0x0001 gives 0,
  // while two sets that agree in the bit leave the strip as it is.
  const uint16_t bit = static_cast<uint16_t>(menuSet) & kMenuSetCommandBit;
  const bool changed = bit != fMenuSetBit;
  fMenuSetBit = bit;
  if (fShowToolStrip && changed && fToolStrip) {
    // The strip's buttons carry the bit: a new strip for the new set.
    ShowToolStrip(0);
    ShowToolStrip(1);
  }
  // The window gets the full menu set number on each call, even when the bit is the same. A window
  // of another class is passed over.
  if (auto* window = dynamic_cast<TMenuPaletteWindow*>(fWindow)) window->SetDebugShellMenu(menuSet);
}

// ---- layout ----

void TUIWorld::ApplyLayout() {
  if (!fWindow) return;
  // Both sides are reduced to true or false before comparing, so a difference means the field must
  // flip. The indicator is taken down under the old setting; the later ShowFrameIndicator call
  // brings it back if the flags ask for it.
  if (((fLayoutFlags & kLayoutIndicatorInline) != 0) != (fIndicatorInline != 0)) {
    ShowFrameIndicator(0);
    fIndicatorInline = fIndicatorInline ? 0 : 1;
  }
  // Player mode overrides the choices for the strip and both bars here. The rulers, the indicator
  // and the coordinates follow the record in either mode.
  ShowToolStrip(!fPlayerMode && fShowToolStrip);
  ShowHScrollBar(!fPlayerMode && fShowScrollBars);
  ShowVScrollBar(!fPlayerMode && fShowScrollBars);
  ShowRulers((fLayoutFlags & kLayoutRulersShown) != 0);
  ShowFrameIndicator((fLayoutFlags & kLayoutIndicatorShown) != 0);
  ShowCoordsView(fShowCoords);
  if (fMainView) {
    const int16_t grid = (fLayoutFlags & kLayoutGridShown) != 0 ? 1 : 0;
    // The view is redrawn only when the grid really changes.
    if (grid != fMainView->fGridShown) {
      fMainView->fGridShown = grid;
      fMainView->InvalAllWhole();
    }
  }
  // A width of 0 means that the record gave no usable size, since ReadRecord clears both sides
  // together. The window then gets a default place if it is not shown yet; one already on screen
  // stays where it is.
  if (fSavedWidth > 0) PlaceWindowAsSaved();
  else if (!fWindow->IsShown()) PlaceWindowInClient();
}

// ---- records ----

namespace {
// Window sides and places beyond this many pixels are taken as damage, not as a layout.
constexpr int32_t kLargestWindowSide = 16000;
}  // namespace

int16_t TUIWorld::CanRead(int16_t tag) {
  // These are the tags that ReadRecord handles itself, so a new record needs a case in both
  // methods.
  switch (tag) {
    case kWorldSettingsRecord:
    case kWindowPositionRecord:
    case kPlayerModeRecord:
    case kCentreOnOpenRecord:
    case kEmptyRecord:
    case kHistoryRecord:
      return 1;
    default:
      return TRunWorld::CanRead(tag);
  }
}

void TUIWorld::WriteRecords(TTagWriter* writer) {
  // Player mode goes out before the window position: a reader taking the records in this order
  // knows the mode by the time ApplyLayout decides about the strip and the bars.
  writer->WriteTag(kPlayerModeRecord, this);
  writer->WriteTag(kWindowPositionRecord, this);
  writer->WriteTag(kWorldSettingsRecord, this);
  // History is written only into a file, and only when the world keeps it and has one.
  if (fWritingFile && fKeepHistory && History()) writer->WriteTag(kHistoryRecord, this);
  TRunWorld::WriteRecords(writer);
}

void TUIWorld::WriteRecord(int16_t tag, TTagWriter* writer) {
  switch (tag) {
    case kWorldSettingsRecord: {
      // The fields carry no names or lengths, so their order and types must match the reading in
      // ReadRecord exactly. Several booleans are stored as their opposites and turned round again
      // there.
      writer->WriteShort(fFrameStep);
      writer->WriteShort(fTrackEvery);
      writer->WriteBoolean(fShowVelocity);
      writer->WriteBoolean(!fSnapOn);
      writer->WriteBoolean(!fSnapToViewGrid);
      writer->WriteExtended(fSnapStep);
      writer->WriteBoolean(fKeepHistory);
      writer->WriteBoolean(fOptionSSS);
      writer->WriteBoolean(fOptionFRS);
      writer->WriteBoolean(!fWrapAllowed);
      writer->WriteBoolean(!fAskBeforeWrap);
      writer->WriteColor(Inverted(fBackColor));
      // Two options share a byte: automatic frame zero is 1 and the double-click choice is 2, so
      // both together give 3.
      writer->WriteByte(static_cast<uint8_t>((fAutoFrameZero ? 1 : 0) | (fDoubleClickInfo ? 2 : 0)));
      // The count must equal the one skipped in ReadRecord, or the two methods would disagree
      // about the record's length.
      writer->WriteReserved(17);
      break;
    }
    case kWindowPositionRecord: {
      // The record holds the window's place as it is now; a world without a window (never
      // written from its document) writes the place it last read.
      int32_t width = fSavedWidth, height = fSavedHeight, left = fSavedLeft, top = fSavedTop;
      if (fWindow) {
        width = fWindow->fSize.h;
        height = fWindow->fSize.v;
        left = fWindow->fLocation.h;
        top = fWindow->fLocation.v;
      }
      writer->WritePoint(MakeSKPoint(To16(width), To16(height)));
      writer->WritePoint(MakeSKPoint(To16(left), To16(top)));
      writer->WriteBoolean(fShowToolStrip);
      writer->WriteBoolean(fShowScrollBars);
      // With a window, the views that exist tell what is shown. Without one, the flags from the
      // last record read are used, so a layout that was never applied is written back as it came.
      // The grid depends on the main view instead of the window.
      const bool indicator = fWindow ? fFrameIndicator != nullptr : (fLayoutFlags & kLayoutIndicatorShown) != 0;
      const bool rulers = fWindow ? fHRuler != nullptr : (fLayoutFlags & kLayoutRulersShown) != 0;
      const bool grid = fMainView ? fMainView->fGridShown != 0 : (fLayoutFlags & kLayoutGridShown) != 0;
      const bool inlineRow = fWindow ? fIndicatorInline != 0 : (fLayoutFlags & kLayoutIndicatorInline) != 0;
      // The 2 bit is stored the other way round, set when the indicator has a row of its own:
      // shown inline gives 1, shown separately gives 3.
      writer->WriteByte(static_cast<uint8_t>((indicator ? 1 : 0) | (inlineRow ? 0 : 2)));
      // Coordinates are 1, rulers 2 and the grid 4, so coordinates with the grid give 5.
      writer->WriteByte(static_cast<uint8_t>((fShowCoords ? 1 : 0) | (rulers ? 2 : 0) | (grid ? 4 : 0)));
      writer->WriteReserved(1);
      writer->WriteByte(static_cast<uint8_t>(fDrawMode));
      break;
    }
    case kPlayerModeRecord:
      writer->WriteBoolean(fPlayerMode);
      break;
    case kEmptyRecord:
      break;
    case kHistoryRecord:
      WriteHistoryRecord(History(), writer);
      break;
    default:
      TRunWorld::WriteRecord(tag, writer);
      break;
  }
}

int16_t TUIWorld::ReadRecord(TTagReader* reader, int16_t tag) {
  switch (tag) {
    case kEmptyRecord:
      return 1;
    case kWorldSettingsRecord: {
      fFrameStep = reader->ReadShort();
      fTrackEvery = reader->ReadShort();
      // The field is flipped and the scene invalidated only when the stored value differs.
      if (reader->ReadBoolean() != fShowVelocity) {
        fShowVelocity = fShowVelocity ? 0 : 1;
        InvalidateScene();
      }
      // The record stores the opposites, so two zeros switch both options on. Each is read in its
      // own statement because C++ leaves the order of evaluating function arguments open, and the
      // two could change places.
      const int16_t snapOff = reader->ReadBoolean();
      const int16_t gridOff = reader->ReadBoolean();
      SetSnapOptions(!snapOff, !gridOff);
      // Read before it is judged, so that a refused step still moves the reader on to the next
      // field.
      const Extended snapStep = reader->ReadExtended();
      // A step that is not a positive finite number keeps the world's own.
      if (std::isfinite(snapStep) && snapStep > 0) fSnapStep = snapStep;
      fKeepHistory = reader->ReadBoolean();
      fOptionSSS = reader->ReadBoolean();
      fOptionFRS = reader->ReadBoolean();
      fWrapAllowed = reader->ReadBoolean() ? 0 : 1;
      fAskBeforeWrap = reader->ReadBoolean() ? 0 : 1;
      // Goes through SetBackColor and not straight to the field, so that an active window's
      // off-screen picture is refreshed too.
      SetBackColor(Inverted(reader->ReadColor()));
      const uint8_t bits = reader->ReadByte();
      fAutoFrameZero = bits & 1 ? 1 : 0;
      fDoubleClickInfo = bits & 2 ? 1 : 0;
      reader->SkipReserved(17);
      return 1;
    }
    case kWindowPositionRecord: {
      const SKPoint size = reader->ReadPoint();
      const SKPoint place = reader->ReadPoint();
      fSavedWidth = SKPointH(size);
      fSavedHeight = SKPointV(size);
      fSavedLeft = SKPointH(place);
      fSavedTop = SKPointV(place);
      // A size a window cannot take (too small to show its views, or larger than any screen)
      // leaves the window its default place and size; a place far off any screen, the frame's
      // top left.
      if (fSavedWidth < kWorldWindowMinWidth || fSavedHeight < kWorldWindowMinHeight ||
          fSavedWidth > kLargestWindowSide || fSavedHeight > kLargestWindowSide)
        fSavedWidth = fSavedHeight = 0;
      // One bad coordinate resets both: a left of 20000 with a top of 50 becomes 0, 0. Exactly
      // 16000 on either side of zero is still kept.
      if (std::abs(fSavedLeft) > kLargestWindowSide || std::abs(fSavedTop) > kLargestWindowSide)
        fSavedLeft = fSavedTop = 0;
      // Started from zero because the lines below only add flags; one left from an earlier record
      // would otherwise survive.
      fLayoutFlags = 0;
      fShowToolStrip = reader->ReadBoolean();
      fShowScrollBars = reader->ReadBoolean();
      const uint8_t indicator = reader->ReadByte();
      if (indicator & 1) fLayoutFlags |= kLayoutIndicatorShown;
      // Undoes the reversed bit of WriteRecord: a byte of 1 means shown and inline, 3 shown in its
      // own row, and 0 hidden but inline.
      if (!(indicator & 2)) fLayoutFlags |= kLayoutIndicatorInline;
      const uint8_t views = reader->ReadByte();
      fShowCoords = views & 1 ? 1 : 0;
      if (views & 2) fLayoutFlags |= kLayoutRulersShown;
      if (views & 4) fLayoutFlags |= kLayoutGridShown;
      reader->SkipReserved(1);
      fDrawMode = static_cast<int16_t>(reader->ReadByte());
      // The stored mode may not suit this world's view, so it is adjusted before the layout is
      // applied.
      SyncDrawMode();
      // Comes last because it uses the saved size and place, the layout flags and the three
      // choices read above.
      ApplyLayout();
      return 1;
    }
    case kPlayerModeRecord:
      SetPlayerMode(reader->ReadBoolean());
      return 1;
    case kCentreOnOpenRecord:
      // The record's presence is the whole message; nothing is read from it.
      fCentreOnOpen = 1;
      return 1;
    case kHistoryRecord:
      // A reading error is raised as a failure here, so 1 is returned only when the history came
      // through.
      FailOnError(ReadHistoryRecord(History(), reader));
      return 1;
    default:
      return TRunWorld::ReadRecord(reader, tag);
  }
}
