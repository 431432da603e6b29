// The world's menus: which commands the world answers and what each makes, the menu set-up
// (enabled, checked and texts), the choice submenus, the analysis of the selection that picks
// the Define and Measure menus, and the object commands' states.
#include <new>

#include "app/document.h"
#include "app/mouse_trackers.h"
#include "dialogs/dialog_command.h"
#include "run/actionbutton.h"
#include "run/exportcmd.h"
#include "run/output.h"
#include "run/runcmd.h"
#include "run/stopwhen.h"
#include "run/textbox.h"
#include "toolbox/dynarray.h"
#include "toolbox/blocks.h"
#include "toolbox/menus.h"
#include "platform/resource_library.h"
#include "toolbox/resources.h"
#include "toolbox/services.h"
#include "world/mass.h"
#include "world/body_points.h"
#include "world/constraint.h"
#include "world/group.h"
#include "worldview/mainview.h"
#include "worldview/newframe_command.h"
#include "worldview/objectcommands.h"
#include "worldview/gadget_placement.h"
#include "worldview/uiworld.h"
#include "worldview/world_parts.h"
#include "app/app_commands.h"

// Both hooks are null until something sets them, so callers test them before the call. The show
// hook receives the command number itself, cInformationPalette or cDisplayPalette.
void (*gShowWorldPalette)(int16_t palette) = nullptr;
void (*gHideWorldPalettes)() = nullptr;

namespace {
constexpr int16_t kTrackIntervalSubmenu = 1044, kFrameStepSubmenu = 1046;
// The base command is the "other" entry and also the zero point of its range: a command's value is
// its number minus the base, so cTrackEveryOther + 4 stands for 4.
constexpr int16_t kTrackIntervalBase = cTrackEveryOther, kFrameStepBase = cFrameStepOther;
constexpr int16_t kTrackIntervalKind = 6, kFrameStepKind = 5;
constexpr int16_t kCopyTexts = 989, kCopyPlainText = 13, kCopyWithValuesText = 14;
// The menu bar's Define menu (its submenu entry) and Measure menu, and their titles.
constexpr int16_t kDefineMenu = 5, kDefineEntry = 1, kMeasureMenu = 6;
// 52015 does not fit a signed 16-bit number and is held as -13521; ResString converts it back
// before it looks the string up.
constexpr int16_t kDefineTitle = 52015, kMeasureTitle = 9684;
constexpr int16_t kPrototypeDragWorld = 6000;

// Tested after the switch in DoMenuCommand, so it matters only for commands that break out of the
// switch; those that return inside it never count as a document change here.
bool IsViewOption(int16_t c) {
  return (c >= cShowCoordinates && c <= cShowControls) || c == cShowRulers || c == cSnapToGrid;
}

// The cast through uint16_t keeps ids above 32767 positive: -13521 becomes 52015 again, where sign
// extension would ask for another resource. A string that cannot be loaded gives an empty text.
PString ResString(int16_t id) {
  char buf[256] = {};
  const int n = plat::LoadString(GetResourceInstance(), plat::UINT(uint16_t(id)), buf, sizeof buf);
  return PString(std::string_view(buf, n > 0 ? size_t(n) : 0));
}

// A named menu of the resource library; the empty one stands in for a name it lacks.
HMENU NamedMenu(const PString& name, const char* empty) {
  // The copy supplies the terminating zero that LoadResMenu needs; a string view does not promise
  // one.
  std::string n(name.view());
  if (HMENU m = LoadResMenu(n.c_str())) return m;
  return LoadResMenu(empty);
}

// The first matching class decides. A null object fails each cast and ends at "InNoMenu", as does
// an object of none of these classes.
PString DefineMenuName(TLink* o) {
  if (auto* m = dynamic_cast<TMass*>(o)) return m->GetInMenuName();
  if (auto* p = dynamic_cast<TPoint*>(o)) return p->GetInMenuName();
  if (auto* c = dynamic_cast<TConstraint*>(o)) return c->GetInMenuName();
  return PString("InNoMenu");
}

// Works like DefineMenuName with one more class, TInOutput, so such an object can have a Measure
// menu of its own while its Define menu stays the empty one.
PString MeasureMenuName(TLink* o) {
  if (auto* m = dynamic_cast<TMass*>(o)) return m->GetOutMenuName();
  if (auto* p = dynamic_cast<TPoint*>(o)) return p->GetOutMenuName();
  if (auto* c = dynamic_cast<TConstraint*>(o)) return c->GetOutMenuName();
  if (auto* g = dynamic_cast<TInOutput*>(o)) return g->GetOutMenuName();
  return PString("OutNoMenu");
}
}  // namespace

// Checks the entry whose offset from the base equals the value and unchecks the others. With value
// 4, base + 4 is checked if the menu has it; otherwise the base entry takes the mark, which shows
// that the value was typed in rather than picked.
void MarkChoiceSubmenu(int16_t submenu, int16_t base, int16_t kind, int16_t value) {
  EnableCommand(submenu, 1);
  bool checked = false;
  for (int16_t item = 0; item <= 10; ++item) {
    const int16_t command = MenuItemToCommand(kind, item);
    // Positions whose command lies outside base to base + 99 belong to something else and keep
    // their state.
    if (command < base || command > base + 99) continue;
    const bool on = command - base == value;
    EnableCheckCommand(command, 1, on ? 1 : 0);
    checked = checked || on;
  }
  // This must follow the loop, which unchecks the base entry when it meets it with a nonzero
  // value.
  if (!checked) EnableCheckCommand(base, 1, 1);
}

TDocument* TUIWorld::RunDocument() { return fMainView ? fMainView->fDocument : nullptr; }

// The tracking and frame-step commands call this before they store a new value, so traces drawn at
// the old spacing do not stay on the screen.
void TUIWorld::EndTraceFeedback() {
  if (fMainView) fMainView->EraseTraces();
}

void TUIWorld::MarkDocumentChanged() {
  if (TDocument* d = RunDocument()) d->SetChangeCount(d->GetChangeCount() + 1);
}

void TUIWorld::HideFloatersForRun() {
  if (gHideWorldPalettes) gHideWorldPalettes();
}

// Links count from 1 and the first match wins. The class test is what makes the static_cast valid;
// a world without stop conditions gives null.
TStopWhen* TUIWorld::StopConditions() const {
  for (int32_t i = 1; i <= CountLinks(); ++i)
    if (TLink* link = LinkedAt(i); skMember(link, TStopWhen::kClassId)) return static_cast<TStopWhen*>(link);
  return nullptr;
}

// Sets *out to 1 for "handled" at the start; the undo case clears it, and handlers given the
// pointer may change it. A null result with *out at 1 means that the work was done at once or
// declined, while a returned command is still to be carried out. The range tests come before the
// switch, which deals with single numbers.
TCommand* TUIWorld::DoMenuCommand(int16_t command, int16_t* out) {
  *out = 1;
  if ((command >= cShowVelocity && command <= cHideAllVectors) || (command >= cPlainText && command <= cExtendedText))
    return NewObjectMenuCommand(command, this, fSelection);
  if (command >= cFirstTextSize && command <= cLastTextSize) return NewSetTextSizeCommand(command, this, fSelection);
  if (command < 0) return TRunWorld::DoMenuCommand(command, out);
  if (command >= cFirstDefine && command <= cLastDefine) return Define(command);
  if (command >= cFirstMeasure && command <= cLastMeasure) return Measure(command);

  // A command of a part of the world's environment that the world lacks adds the part first.
  if (WorldPartClass(command) != 0 && !fPlayerMode)
    if (TCommand* add = AddMissingWorldPart(this, command)) return add;

  // While a box is edited the main view hands these commands to its editor.
  const bool editing = EditingInPlace();
  switch (command) {
    case cUndo:
      // EditingInPlace is true only with a main view, so fMainView needs no test of its own in the
      // editing branches.
      if (editing) return fMainView->DoMenuCommand(command);
      *out = 0;  // the application's undo
      return nullptr;
    case cCut: case cCopy: case cPaste: case cClear:
      if (editing) return fMainView->DoMenuCommand(command);
      return EditCommand(command);
    case cSelectAll:
      if (fMainView) SelectAll();
      return nullptr;
    case cPrint:
      return PrintCommand();
    case kExportDataCommand:
      return fMainView ? fMainView->MakeExportCommand(command, fMeters) : nullptr;
    case cWorldSettings: case cDrawingSettings: case cWindowSettings: case cFrameStepOther: case cTrackEveryOther: {
      if (fPlayerMode) return nullptr;
      TObjectDialogCommand* c = NewDialogCommand();
      FailIfNull(c);
      c->IObjectDialogCommand(command, this);  // frees itself when it fails
      return c;
    }
    case cRedraw:
      InvalidateAll();
      return nullptr;
    case cStopConditions:
      if (fPlayerMode) return nullptr;
      // A world that lacks the part has already been through AddMissingWorldPart above, so this
      // finds an existing part or does nothing.
      if (TStopWhen* stop = StopConditions()) return stop->DoMenuCommand(command, out);
      return nullptr;
    case cLockGadgets:
      fGadgetsLocked = fGadgetsLocked ? 0 : 1;
      UpdateGadgetsSelectable();
      if (!fGadgetsLocked && fTool == kTextTool) SetTool(cArrowTool, 2);
      return nullptr;
    case cDuplicate:
      return Duplicate();
    case cNewFrame: {
      // Made here rather than by the document world: its dialog lies above the world layer.
      if (fPlayerMode) return nullptr;
      PrepareForEdit();
      TNewFrameCommand* c = NewNewFrameCommand();
      FailIfNull(c);
      c->INewFrameCommand(this);  // frees itself when it fails
      return c;
    }
    case cLeavePlayerMode: case cPlayerMode:
      SetPlayerMode(command == cPlayerMode ? 1 : 0);
      return nullptr;
    // These cases pass the opposite of the present state and then break instead of returning, so
    // that the test after the switch can count the change.
    case cShowCoordinates: SetBooleanProperty(MakeFourCharCode("coor"), fShowCoords ? 0 : 1); break;
    case cShowFrameIndicator: SetBooleanProperty(MakeFourCharCode("indi"), fFrameIndicator ? 0 : 1); break;
    case cShowToolStrip: SetBooleanProperty(MakeFourCharCode("pale"), fShowToolStrip ? 0 : 1); break;
    case cShowScrollBars: SetBooleanProperty(MakeFourCharCode("scro"), fShowScrollBars ? 0 : 1); break;
    case cShowControls: {
      // The tool strip alone decides, and its state is read once before either property changes.
      // With the strip shown and the scroll bars hidden, the result is 0 and both end up hidden,
      // so the two always leave here in the same state.
      const int16_t on = fShowToolStrip ? 0 : 1;
      SetBooleanProperty(MakeFourCharCode("scro"), on);
      SetBooleanProperty(MakeFourCharCode("pale"), on);
      break;
    }
    case cShowGrid:
      if (fMainView) {
        // The grid flag lives in the main view, not in a world property, and this case returns
        // without touching the document's change count.
        fMainView->fGridShown = fMainView->fGridShown ? 0 : 1;
        InvalidateAll();
      }
      return nullptr;
    case cShowRulers: SetBooleanProperty(MakeFourCharCode("rule"), fHRuler ? 0 : 1); break;
    case cGadgetKind:
      return ChooseGadgetKind();
    case cSnapToGrid:
      fSnapOn = fSnapOn ? 0 : 1;
      break;
    case cTrackNone:
      EndTraceFeedback();
      // Zero means no tracking; SetupMenus turns it into 99 when it marks the submenu.
      fTrackEvery = 0;
      return nullptr;
    case cProperties: case cBodyDialog: case cSpringDialog: case cRopeDialog: case cDamperDialog:
    case cBodyMotionDialog: case cBodyInertiaDialog: case cMeterDialog: case cInputDialog: {
      if (fPlayerMode) return nullptr;
      // Properties opens the dialog the selected objects share.
      const int16_t dialog = command == cProperties ? SelectionDialogCommand() : command;
      if (dialog == 0) return nullptr;
      PrepareForEdit();
      auto* c = ConstructDialogCommand();
      FailIfNull(c);
      c->IDialogCommand(dialog, this, fSelection);  // frees itself when it fails
      return c;
    }
    case kPrototypeDragWorld: {
      PrepareForEdit();
      auto* c = new (std::nothrow) TDragTracker;
      FailIfNull(c);
      // The dialog commands above free themselves when their set-up fails; this tracker does not,
      // so the failure handler frees it here.
      OnFailure([&] { c->IDragTracker(command, this, 1, nullptr, 1); }, [&](const Failure&) { c->Free(); });
      return c;
    }
    case cInformationPalette: case cDisplayPalette:
      PrepareForEdit();
      if (!fPlayerMode && gShowWorldPalette) gShowWorldPalette(command);
      return nullptr;
    case cFont:
      if (editing) return fMainView->DoMenuCommand(command);
      PrepareForEdit();
      ChooseFontForSelection();
      return nullptr;
    default:
      // The comparison is strict because the base command itself opens a dialog in the switch
      // above. cTrackEveryOther + 8, for example, sets an interval of 8.
      if (command > cTrackEveryOther && command <= cLastTrackEvery) {
        EndTraceFeedback();
        fTrackEvery = static_cast<int16_t>(command - cTrackEveryOther);
        return nullptr;
      }
      if (command > cFrameStepOther && command <= cLastFrameStep) {
        EndTraceFeedback();
        fFrameStep = static_cast<int16_t>(command - cFrameStepOther);
        return nullptr;
      }
      return TRunWorld::DoMenuCommand(command, out);
  }
  // The view options and the snap: the document counts as changed.
  if (IsViewOption(command)) MarkDocumentChanged();
  return nullptr;
}

// The flag is cleared first, so a caller gets a definite false even when there is no main view to
// ask.
bool TUIWorld::EditingInPlace(bool* acceptsFont) const {
  if (acceptsFont) *acceptsFont = false;
  return fMainView && fMainView->EditingText(acceptsFont);
}

// The inherited set-up runs first, and the calls after it adjust its result. Commands that must
// stay usable in low memory have to be set before the early return below.
void TUIWorld::SetupMenus() {
  TXWorld::SetupMenus();
  const bool empty = IsSelectionEmpty() != 0;
  const bool editing = EditingInPlace();
  const bool canEdit = !fPlayerMode && !empty;
  EnableCommand(cClear, canEdit || editing);
  EnableCommand(cPaste, editing || (!fPlayerMode && CanPaste()));
  // In low memory the object menus and run commands are set up in their reduced form, without
  // loading menus or walking the selection for command states.
  if (IsMemoryLow()) {
    SetupObjectMenus(1);
    EnableRunCommands(1);
    return;
  }
  EnableCommand(cRedraw, 1);
  EnableCommand(cProperties, !fPlayerMode && SelectionDialogCommand() != 0);
  if (TStopWhen* stop = StopConditions(); stop && !fPlayerMode) stop->SetupMenus();
  if (!fPlayerMode) EnableMissingPartCommands();
  EnableCheckCommand(cShowGrid, 1, fMainView && fMainView->fGridShown ? 1 : 0);
  SetupObjectMenus(0);
  EnableRunCommands(0);
  EnableCommand(kExportDataCommand, fMeters && fMeters->fCount > 0);
  EnableCommand(kTrackIntervalBase, 1);
  // 99 is the largest offset MarkChoiceSubmenu accepts. It marks the entry at base + 99 if the
  // menu has one, and keeps an interval of zero from being taken for the base entry's own offset.
  MarkChoiceSubmenu(kTrackIntervalSubmenu, kTrackIntervalBase, kTrackIntervalKind,
                    fTrackEvery == 0 ? int16_t(99) : fTrackEvery);
  EnableCommand(kFrameStepBase, 1);
  MarkChoiceSubmenu(kFrameStepSubmenu, kFrameStepBase, kFrameStepKind, fFrameStep);
  EnableCommand(cPlayerMode, !fPlayerMode);
  EnableCommand(cLeavePlayerMode, fPlayerMode != 0);
  EnableCheckCommand(cShowFrameIndicator, 1, fFrameIndicator ? 1 : 0);
  EnableCheckCommand(cShowCoordinates, 1, fShowCoords);
  EnableCheckCommand(cShowRulers, 1, fHRuler ? 1 : 0);
  EnableCheckCommand(cShowToolStrip, 1, fShowToolStrip);
  // Uses the tool strip's state, the same one that cShowControls reads when it toggles, so the
  // check mark agrees with what the command will do.
  EnableCheckCommand(cShowControls, 1, fShowToolStrip);
  EnableCheckCommand(cShowScrollBars, 1, fShowScrollBars);
  if (!fPlayerMode) {
    EnableCheckCommand(cLockGadgets, fGadgets && fGadgets->fCount > 0, fGadgetsLocked);
    // One selectable object is enough, so both loops stop at the first and the second is skipped
    // if a gadget qualified. Locked gadgets do not count, whatever they answer themselves.
    bool selectable = false;
    for (int32_t i = 1; !selectable && fGadgets && i <= fGadgets->fCount; ++i)
      if (auto* g = dynamic_cast<TDrawLink*>(ListAt(i, fGadgets))) selectable = !fGadgetsLocked && g->IsSelectable();
    for (int32_t i = 1; !selectable && fThings && i <= fThings->fCount; ++i)
      if (auto* t = dynamic_cast<TDrawLink*>(ListAt(i, fThings))) selectable = t->IsSelectable();
    EnableCommand(cSelectAll, !editing && fRunState == 0 && selectable);
    EnableCommand(cCut, canEdit || editing);
    EnableCommand(cCopy, canEdit || editing);
    EnableCommand(cDuplicate, canEdit && !editing);
    EnableCommand(cWindowSettings, 1);
    EnableCommand(cWorldSettings, 1);
    EnableCommand(cDrawingSettings, 1);
  }
  EnableCommand(cGadgetKind, 1);
  EnableCommand(cFirstMeasure, 1);
  EnableCommand(cMeasureVelocity, 1);
  EnableCommand(kPrototypeDragWorld, 1);
  EnableCheckCommand(cSnapToGrid, !fPlayerMode, fSnapOn);
  EnableCommand(cPrint, true);
  if (!empty) {
    EnableCommand(cInformationPalette, 1);
    EnableCommand(cDisplayPalette, 1);
  }
  EnableCommand(cDrawingSettings, !fPlayerMode);
}

void TUIWorld::EnableMissingPartCommands() {
  // The parts the world has enable their own commands through the handler chain.
  for (int16_t command : {cGravity, cAirResistance, cElectricForce, cCustomForce, cStopConditions})
    if (!FindWorldPart(this, WorldPartClass(command))) EnableCommand(command, 1);
  // With a collision part present, its two commands are left to that part; enabling them here
  // would override its choice.
  if (FindWorldPart(this, WorldPartClass(cCollisionInclude))) return;
  int selectedBodies = 0;
  for (TDrawLink* o : Selection())
    if (o->IsMember(kMassClass)) ++selectedBodies;
  // A collision pair needs two bodies. One body with three meters selected counts as 1 and leaves
  // both commands disabled.
  EnableCommand(cCollisionInclude, selectedBodies >= 2);
  EnableCommand(cCollisionExclude, selectedBodies >= 2);
}

void TUIWorld::SetupGadgetMenus() {
  for (int32_t i = 1; fGadgets && i <= fGadgets->fCount; ++i)
    if (auto* gadget = dynamic_cast<TGadget*>(static_cast<TLink*>(ListAt(i, fGadgets)))) gadget->MenuSetupHook();
}

// ---- the selection, the Define and Measure menus, the object commands ----

void TUIWorld::AnalyzeSelection(int16_t flag) {
  // Tells SetupObjectMenus that the Define and Measure menus no longer fit the selection. It is
  // set even when the result is the same as before.
  fMenusStale = 1;
  fMeasureFirst = fMeasureSecond = nullptr;
  std::vector<TDrawLink*> selected = Selection();
  // A single object is taken whatever its kind, so a lone point or meter can have its own menus.
  // In a larger selection points and gadgets are passed over.
  if (selected.size() == 1) {
    fMeasureFirst = selected[0];
    fSelectionAllMeters = selected[0]->IsMember(TOutput::kClassId) ? 1 : 0;
  } else {
    // Starts as true for a selection of several and is cleared by the first object that is not a
    // meter; an empty selection counts as false.
    fSelectionAllMeters = selected.empty() ? 0 : 1;
    for (TDrawLink* o : selected) {
      if (!o->IsMember(TOutput::kClassId)) fSelectionAllMeters = 0;
      // Selecting body A, a point, a meter and body B therefore gives A as the first object and B
      // as the second.
      if (o->IsGadget() || o->IsMember(kPointClass)) continue;
      if (!fMeasureFirst) {
        fMeasureFirst = o;
      } else if (!fMeasureSecond && fMeasureFirst->IsMember(kMassClass) && o->IsMember(kMassClass)) {
        // A body links to no other body in this world model, so the pair keeps the
        // selection's order.
        fMeasureSecond = o;
      } else {
        // A third candidate, or a pair that is not two bodies, has no common menu. Both pointers
        // are cleared together, so a second object never stands without a first.
        fMeasureFirst = fMeasureSecond = nullptr;
        break;
      }
    }
  }
  if (flag) RedrawMenuBar();
}

void TUIWorld::SetupObjectMenus(int16_t busy) {
  if (!fPlayerMode) {
    const bool empty = IsSelectionEmpty() != 0;
    // The busy flag comes from the low-memory path of SetupMenus and disables the submenu instead
    // of building its contents.
    EnableCommand(cDefineSubmenu, !empty && !busy);
    if (bool acceptsFont = false; EditingInPlace(&acceptsFont))
      EnableCommand(cFont, acceptsFont && !busy);
    else
      EnableCommand(cFont, !empty && !busy);
    // The menus are replaced only after a new analysis; otherwise those already in the menu bar
    // still fit.
    if (!busy && fMenusStale) MakeMeasureMenus();
    // The object commands' states are read at every set-up: an undo or a dialog can change
    // the selected objects without a new analysis reaching the menus first.
    if (!busy) UpdateObjectCommands();
  }
  fMenusStale = 0;
}

void TUIWorld::MakeMeasureMenus() {
  PString in("InNoMenu"), outName("OutNoMenu");
  // Two bodies get a Measure menu for the pair, while Define keeps its empty menu because it
  // drives one object. With no first object both stay empty.
  if (fMeasureFirst && fMeasureSecond) {
    outName = PString("Out2MassMenu");
  } else if (fMeasureFirst) {
    in = DefineMenuName(fMeasureFirst);
    outName = MeasureMenuName(fMeasureFirst);
  }
  ReplaceSubMenuPopup(NamedMenu(in, "InNoMenu"), kDefineMenu, kDefineEntry, ResString(kDefineTitle));
  ReplaceMenuPopup(NamedMenu(outName, "OutNoMenu"), kMeasureMenu, ResString(kMeasureTitle));
  // The names kept are those asked for, even where NamedMenu had to load the empty menu instead.
  fDefineMenuName = in;
  fMeasureMenuName = outName;
  // The Copy text depends on whether the selection is all meters, which comes from the same
  // analysis, so it is renewed along with the menus.
  SetCopyCommandText();
}

// Meter values can be copied only when the selection holds nothing but meters and at least one
// frame has been recorded; a missing history counts as none.
bool TUIWorld::CanExportMeterData() {
  THistory* history = History();
  return fSelectionAllMeters && history && history->FrameCount() > 0;
}

void TUIWorld::SetCopyCommandText() {
  // The texts are entries of a string list (the string table's numbers would name other strings).
  PString text;
  skGetIndString(text, kCopyTexts, CanExportMeterData() ? kCopyWithValuesText : kCopyPlainText);
  SetCommandText(cCopy, text);
}

// These are the two ranges that DoMenuCommand hands to NewObjectMenuCommand. A command added to
// one place needs the other too, or its mark and enabling will not follow the selection.
void TUIWorld::UpdateObjectCommands() {
  for (int16_t n = cShowVelocity; n <= cHideAllVectors; ++n) UpdateObjectCommand(n);
  for (int16_t n = cPlainText; n <= cExtendedText; ++n) UpdateObjectCommand(n);
}

void TUIWorld::UpdateObjectCommand(int16_t command) {
  if (!fSelection) return;
  // The state is 3 while no object has answered, 0 for unchecked, 1 for checked and 2 for mixed.
  // Answers of checked, unchecked, checked give 1, 2, 2: once mixed, it stays mixed, since no
  // answer equals 2.
  int16_t state = 3, enabled = 0;
  for (TDrawLink* o : Selection()) {
    int16_t e = 1, checked = 0;
    // Objects that do not know the command have no say, so they cannot turn a uniform state into a
    // mixed one.
    if (!o->GetCommandState(command, &e, &checked)) continue;
    if (state == 3)
      state = checked ? 1 : 0;
    else if ((checked ? 1 : 0) != state)
      state = 2;
    // One object that allows the command is enough to enable it for the whole selection.
    enabled = (enabled || e) ? 1 : 0;
  }
  // Removes a dash left by an earlier mixed state before the new mark is set.
  SetItemMark(0, command, ' ');
  // Nobody answered: the command ends up unchecked and, as enabled is still 0, disabled.
  if (state == 3) state = 0;
  if (state == 2) {
    EnableCommand(command, enabled);
    SetItemMark(0, command, '-');
  } else {
    EnableCheckCommand(command, enabled, state == 1 ? 1 : 0);
  }
}

// Gives the dialog number that the selected objects agree on. Numbers 5, 5 give 5, while 5, 6 or
// 5, 0 give 0, as does an empty selection.
int16_t TUIWorld::SelectionDialogCommand() const {
  int16_t shared = 0;
  for (TDrawLink* o : Selection()) {
    const int16_t dialog = o->GetDialogCommand();
    if (dialog == 0 || (shared != 0 && dialog != shared)) return 0;
    shared = dialog;
  }
  return shared;
}

// ---- the Define and Measure commands ----

TCommand* TUIWorld::Define(int16_t command) {
  // Pending edits are closed before the analysis, so that the tracker gets the objects as they
  // stand afterwards.
  PrepareForEdit();
  // The driven object is the selection's now, also when it changed without a notice.
  AnalyzeSelection(0);
  auto* tracker = new (std::nothrow) TNewInputTracker;
  FailIfNull(tracker);
  // Set-up and placing both run inside the guard, so a failure in either one frees the tracker.
  InitializeOrFree(tracker, [&](TNewInputTracker& t) {
    t.INewInputTracker(command, this, fMeasureFirst);
    t.PlaceWithMouse();
  });
  return tracker;
}
TCommand* TUIWorld::Measure(int16_t command) {
  PrepareForEdit();
  // The measured objects are those of the selection now, also when it changed without a notice.
  AnalyzeSelection(0);
  // The three-argument overload makes a TNewOutputTracker, and the cast relies on that. The second
  // object is null unless the selection gave a pair of bodies.
  auto* tracker = static_cast<TNewGadgetTracker*>(Measure(command, fMeasureFirst, fMeasureSecond));
  tracker->PlaceWithMouse();
  return tracker;
}
