// TUIWorld: the world a world document owns. It keeps the engine object and the history of
// the run side, the lists of bodies, points, recorders, inputs and meters in ascending id
// order, sorts joining objects in and leaving ones out, and resets the recording whenever a
// recorder joins or leaves or a change invalidates the recorded frames.
#pragma once

#include <cstdint>

#include "app/mouse_trackers.h"
#include "run/runworld.h"
#include "worldview/gadget_placement.h"

struct SKMouseEvent;
class TDocumentWindow;
class TLinkDragTracker;
class TMarqueeTracker;
class TRotateTracker;
class TMoveObjectTracker;
class TMoveSelectionTracker;
class TMainWorldView;
class TFennsOffScreenMgr;
class TWorldView;
class TDocument;
class TObjectDialogWindow;

constexpr int16_t kDefaultWorldResource = 10;

// The world's own document records.
constexpr int16_t kWorldSettingsRecord = 5204;
constexpr int16_t kWindowPositionRecord = 5211;
constexpr int16_t kPlayerModeRecord = 5215;
constexpr int16_t kCentreOnOpenRecord = 10000;
constexpr int16_t kEmptyRecord = 20;
constexpr int16_t kDrawingRecord = 5010;

// Bits of fLayoutFlags, read from record 5211 and applied when the window is made.
constexpr uint8_t kLayoutIndicatorInline = 1;
constexpr uint8_t kLayoutGridShown = 2;
constexpr uint8_t kLayoutIndicatorShown = 4;
constexpr uint8_t kLayoutRulersShown = 8;

// Pixels per world unit at zoom 1: 39.37008 inches per metre times 72 pixels per inch.
inline Extended ZoomFactor() { return 39.37008L * 72.0L; }

// The tools are numbered in world/world_commands.h.
constexpr bool IsCreationTool(int16_t tool) {
  return tool == kTextTool || (tool >= kFirstCreationTool && tool <= kLastCreationTool);
}
// Idle preparation of creation trackers backs off this long after a failure.
constexpr int32_t kPreloadBackOffTicks = 1800;

// The creation trackers made from the tools' prototype worlds, sorted by command number. It
// owns its trackers.
class TTrackerCache : public TSortedList {
 public:
  SK_CLASS(466, TSortedList)
  ~TTrackerCache() override;
  int Compare(NonAbstractObject* a, NonAbstractObject* b) override;
};
TTrackerCache* NewTrackerCache();
// The cached tracker of the command number, or null.
TCommand* FindCachedTracker(int16_t number, TTrackerCache* cache);

class TStopWhen;
class TUIWorld;

// Waits in the application's queue for the world's changes: any number of selection or value
// changes and stale prepared trackers between two runs of the queue cost one analysis of the
// selection and one preparation of the trackers.
class TSelectionChangedCommand : public TWorldQueuedCommand {
 public:
  SK_CLASS(483, TWorldQueuedCommand)
  void ISelectionChangedCommand(TUIWorld* world);
  // flag 1: the selection changed; 0: values of selected objects changed.
  void NoteSelectionChanged(int16_t flag);
  void NoteTrackersStale();
  void DoQueuedWork() override;

  TUIWorld* fUIWorld = nullptr;
  int16_t fAnalysePending = 0;
  int16_t fSelectionFlags = 0;
  int16_t fTrackersPending = 0;
};

// The edit control of a text box being edited in place in the main view: while editing lasts
// it takes the edit commands (101 undo, 103 cut, 104 copy, 105 paste, 106 clear) and the font.
// Checks the item of a choice submenu (kind 5 frame step, 6 track interval) that stands for the
// value, each of its commands from base to base + 99 enabled; the base command (another value,
// by dialog) when none stands for it.
void MarkChoiceSubmenu(int16_t submenu, int16_t base, int16_t kind, int16_t value);
// Shows and activates the application's floating palette 10000 or 10100; the program sets it.
extern void (*gShowWorldPalette)(int16_t palette);
// Hides the application's floating palettes that are shown; the program sets it.
extern void (*gHideWorldPalettes)();
// The application's floating palette 10000 or 10100, null when it is not made (or already
// freed); the program sets it.
extern TObjectDialogWindow* (*gFloatingPalette)(int16_t palette);

class TUIWorld : public TRunWorld, public TrackingWorld {
 public:
  SK_CLASS(kUIWorldClass, TRunWorld)
  ~TUIWorld() override;

  // The world's set-up for its document: the lists, the history, then the default world of
  // the resource library (which holds the engine object).
  void IUIWorld(TLink* document);
  // Replaces the world's objects by those of world prototype 10; -25005 when it holds none.
  void ReadDefaultWorld();

  void LinkAdded(TLink* object) override;
  void LinkRemoved(TLink* object) override;
  TLink* GetContext() override { return fDocument; }
  // Record 19999: the recorded frames, written only into a document file while fKeepHistory
  // is set; a history read back is checked against the frame layout by the document.
  int16_t CanRead(int16_t tag) override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  // After a read: a history whose frames do not have the world's layout is dropped; false
  // then (the document stays open without its recorded frames).
  bool HistoryFitsLayout();
  // An input's change invalidates the frames; another object's only needs a redraw.
  void InputChanged(TLink* object);
  // Bytes a save needs beyond the objects' own.
  int32_t DiskSpaceNeeded();
  Extended CurrentTimeStep() { return fEngine ? fEngine->CurrentDt() : 1.0L; }
  TStreamObject* NewEmptyWorld() override;

  // ---- the window's views ----
  // Redraw requests of the world and its objects go to the main view's layers.
  void InvalidateScene() override;
  void InvalidateAll() override;
  void InvalidateRect(const SKRect& rect) override;
  void InvalidateSceneRect(const SKRect& rect) override;
  // The whole view for an object drawn with the background, else the scene.
  void LinkNeedsRedraw(TLink* object) override;
  // The shown frame changed: the views follow it and the scene is drawn anew.
  void FrameChanged() override;
  // A run shows every frame at once, and tells the views of its state.
  void UpdateMainView() override;
  void RunStateChanged(int16_t state) override;
  void* GetMainView() override { return fMainView; }
  // Queued with the application as an undoable move of the thing's position record; without
  // an application the thing moves at once.
  void MoveThingTo(TThing* thing, const ExtTriple& pose) override;

  // ---- tools and presses ----
  // Makes the tool current with its press count; a creation tool gets its creation tracker
  // (when that fails the arrow is current with press count 2 and the failure goes on).
  void SetTool(int16_t tool, int16_t presses) override;
  // The creation tracker of a creation tool, from the cache or its prototype world; -25005
  // when there is no prototype or it makes no tracker.
  TCommand* CreationTracker(int16_t tool);
  // The prototype world of the number read into this world: -25005 when the library has none.
  TTagReader* ReadPrototypeWorld(int16_t number);
  // Idle work: at most one creation tracker of the common tools is prepared per call.
  void PreloadTrackers();
  void PrepareSelectTrackers();
  void FreeSelectTrackers();
  void FreeTrackerCache();
  // A press in the main view at the point (view coordinates): the tracker to perform, or null.
  TCommand* MouseDown(SKPoint point, const SKMouseEvent* event);
  // The rotate tool's idle watch: the thing under the mouse shows its handles.
  void TrackHandles(SKPoint point, bool inside);
  void UpdateCursor() override;
  void Activate(int16_t flag) override;
  bool IsTracking() override;
  // The position step of the mouse while snapping: the fixed step, or the main view's grid.
  Extended PositionSnapStep();
  // Five degrees while snapping, else 0.
  Extended AngleSnapStep();
  Extended GetSnapStep() override { return PositionSnapStep(); }
  Extended GetAngleSnapStep() override { return AngleSnapStep(); }
  // The press on a body's velocity arrow or grab area, tested before the handles while the
  // world shows velocities: the body's vector tracker. Null: no arrow was hit.
  virtual TCommand* VelocityArrowTracker(SKPoint point, const SKMouseEvent* event);
  // A press on a gadget's hit area while the world's current run command runs forward: the
  // run carries the drag, with the view as its partner, and goes on; true when it took it.
  virtual bool ForwardToRunCmd(TMainWorldView* view, TDrawLink* gadget, SKPoint point);
  // Selection changes reach the selection-changed command.
  void SelectionChanged(int16_t flag) override;
  // Raises the change count of the world's document.
  void NoteDocumentChanged() override;
  // The menus' reading of the selection: the measured pair and whether only meters are
  // selected; the Define and Measure menus are rebuilt at the next menu set-up. Flag 1 redraws
  // the menu bar.
  virtual void AnalyzeSelection(int16_t flag);

  // ---- menus ----
  // The world's menu commands; *out 0 when the world does not answer the command.
  TCommand* DoMenuCommand(int16_t command, int16_t* out) override;
  void SetupMenus() override;
  // The commands of the environment parts the world lacks (force fields, collision group, stop
  // conditions): choosing one adds the part from the default world first.
  void EnableMissingPartCommands();
  // Every gadget's own menu set-up, after the menus' states are set (the main view asks it).
  void SetupGadgetMenus();
  // Busy 1 (memory low): the Define and Measure menus are not rebuilt.
  void SetupObjectMenus(int16_t busy);
  void MakeMeasureMenus();
  void UpdateObjectCommands();
  // Enabled when some selected object enables it; checked when all that answer are; "-" when
  // they disagree.
  void UpdateObjectCommand(int16_t command);
  // Copy's text says when it also copies the recorded values of the selected meters.
  void SetCopyCommandText();
  bool CanExportMeterData();
  TDocument* RunDocument() override;
  // The main view's traces start again at the next drawing.
  void EndTraceFeedback();
  void MarkDocumentChanged();
  // A text box of the main view is edited in place (see TMainWorldView::EditingText).
  bool EditingInPlace(bool* acceptsFont = nullptr) const;
  // Measure (5000 to 5199) places a meter of the analysed selection's objects; Define (5200 to
  // 5399) places the inputs that drive a property of the analysed selection's object.
  virtual TCommand* Define(int16_t command);
  virtual TCommand* Measure(int16_t command);
  // Cut and copy (103, 104, not in player mode), paste (105) and clear (106) of the selection.
  virtual TCommand* EditCommand(int16_t command);
  // By what the clipboard holds: the program's own records, a picture (a picture gadget) or
  // text (a text box); null when it holds none of them.
  virtual TCommand* Paste(int16_t command);
  // The clipboard type Paste takes, or 0.
  FourCharCode PastableType();
  bool CanPaste();
  // The selection copied through a memory block and placed beside the originals (1045).
  virtual TCommand* Duplicate();
  // The gadget-kind dialog (1104): the chosen action's button to place; kind 20 first asks for
  // the document the button opens. Null when the dialog or the file dialog is cancelled.
  virtual TCommand* ChooseGadgetKind();
  // Command 178: printing the main view on one page.
  virtual TCommand* PrintCommand();
  // Command 11200 without in-place editing: one font for every selected styled object.
  void ChooseFontForSelection();
  // A double click on an object: its dialog is posted as an object dialog command; an object
  // without one (or with the option that double clicks show information) asks the target for
  // the information palette's command instead.
  virtual void OpenObjectDialog(TDrawLink* object);
  // The dialog that Object > Properties opens: the one every selected object names (0 when
  // the selection is empty or its objects name different dialogs or none).
  int16_t SelectionDialogCommand() const;
  // The colour dialog for the background, the floating palettes hidden first; a chosen colour
  // counts as a change of the document.
  bool ChooseBackColor() override;

  // ---- instruments ----
  // A tracker that places the meter of world prototype `command` (5000 to 5199) attached to
  // the measured objects; -108 when it cannot be made.
  TCommand* Measure(int16_t command, TLink* first, TLink* second);

  // ---- what the trackers ask of their world ----
  TrackingView* TrackingViewOf() override;
  Extended TrackGridStep() override { return PositionSnapStep(); }
  int16_t TrackMode() override { return 1; }
  void EndTracking() override;
  // A creation tool chosen once goes back to the arrow after its object is made.
  void EndCreation(TLink* prototype) override;
  void BeforeTracking() override {}
  void FollowDrag() override { InvalidateAll(); }
  // Before any editing command or dialog. A world edited only at its first frame ("frs ")
  // that shows a later frame asks to go back (message 1503), goes back on OK, and in either case
  // ends the edit silently (failure 0).
  void PrepareForEdit() override;
  // Ends the in-place editing of a text box before an edit (the main view's edit target
  // becomes none).
  virtual void EndInPlaceEditing();
  // A gadget is not selected while gadgets cannot be selected; things always can.
  void SetSelected(TDrawLink* object, int16_t on, int16_t redraw) override;
  // After property changes: the selection-changed command brings the menus up to date (flag 1:
  // the selection changed, 0: values of selected objects did).
  void ObjectsEdited(int16_t flag) override;
  // The floating palettes take this world's selection as their targets (flag 1: the world
  // became active), or let go of it (flag 0: the world goes); a palette showing another world's
  // selection is left as it is.
  void TellFloatingWindows(int16_t flag);
  // The application's palettes join fFloatingWindows (none without an application).
  void JoinFloatingPalettes();
  // The palettes showing this world's selection fill their items again (flag 1: the selection
  // changed, so their parts are chosen again too).
  void TellFloatingWindowsEdited(int16_t flag);
  // While the world is active, the palettes and then the views follow the display units and
  // the number format.
  void UnitsChanged() override;
  void NumberFormatChanged() override;
  // The palettes let go of the world before its objects go.
  void FreeLinkedObjects() override;
  // A run starting: the floating palettes that are shown are hidden, so that nothing edits the
  // world's objects from a palette while frames are computed.
  void HideFloatersForRun() override;
  // The world's stop conditions (the linked TStopWhen), which command 1056 edits; null when none.
  TStopWhen* StopConditions() const;

  // ---- attaching things to the bodies under them ----
  // The body list is searched from its last body to its first for one containing the place,
  // skipping the world's excluded body and the bodies the thing excludes; a thing that asks
  // for no body, or finds none, goes to the ground. keep 1: the thing only gains a link to a
  // new body, keeping its world place; keep 0: it leaves its old body for the new one. Either
  // way it is told the place.
  void AttachPointAt(int16_t keep, TThing* object, const ExtTriple& place) override;
  void AttachToBodyUnder(TThing* object) override;
  // A point off its body is attached to the body under it.
  void HandleLoosePoint(TLink* point) override;
  // The end of a drag of points: each point moved on its own joins the body it was dropped on.
  void DropDraggedPoints(const std::vector<TThing*>& moved);
  // ---- view options, zoom, snap and player mode ----
  int16_t GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) override;
  void SetBooleanProperty(FourCharCode code, int16_t value) override;
  int16_t GetRadioProperty(FourCharCode code, int16_t* selected, int16_t* enabled) override;
  void SelectRadioProperty(FourCharCode code) override;
  // The frame step ("stpN", at least 1) and the track interval ("trkN", 0 for none), which the
  // settings dialogs (World > Settings, Frame Step > Other, Track Every > Other) edit.
  int16_t GetShortProperty(FourCharCode code, int16_t* value, int16_t* enabled) override;
  void SetShortProperty(FourCharCode code, int16_t value) override;
  // "zSca" (zoom: the view frame's scale over ZoomFactor) and "zWin" (the main view's width in
  // world units); both must be above 0: the field refuses anything else (lower limit 0).
  int16_t GetRealProperty(FourCharCode code, Extended* value, Extended* lower, Extended* upper,
                          UnitCode* unit, int16_t* enabled) override;
  void SetRealProperty(FourCharCode code, Extended value) override;
  // "zExt": brings the main view's scrollable area up to date.
  int16_t GetSpecialProperty(FourCharCode code) override;
  void SetSpecialProperty(FourCharCode code) override;
  // The records an undo snapshot of a property change or a settings dialog keeps.
  void DoToProperty(FourCharCode code, int16_t* handled, TagRoutine routine, void* data) override;
  void DoToAnyProperty(int16_t dialogCommand, int16_t* handled, TagRoutine routine, void* data) override;

  Extended FinestStep();
  Extended MajorStep();
  void SetSnapOptions(int16_t snapOn, int16_t toViewGrid);

  void SetBackColor(const SKColor& color) override;
  void SetPlayerMode(int16_t on);
  void UpdateMenuSet();
  void SetMenuSet(int16_t menuSet);
  // Shows the satellites and places the window as the layout fields say (only with a window).
  void ApplyLayout();
  void SyncDrawMode();
  // Whether the main view's manager can draw through buffers (false without a main view).
  bool MainViewCanDraw();
  // The main view's scale: the view frame's, redrawn and told to the views.
  void SetMainViewScale(Extended scale);
  Extended ViewScale();

  // ---- the window and its satellites ----
  // Window 1000 with the manager, the main view and the satellites the options name, placed
  // as saved; -25005 without a unit handler.
  void MakeWindows(TDocument* document);
  void PlaceWindowAsSaved();
  // A window with no saved place (a saved width of 0) would stay at its hidden creation place:
  // it is placed at the step's offset instead, filling the rest of the frame's client area.
  void PlaceWindowInClient();
  // The satellites' left edge: the vertical ruler's, else one pixel left of the main view.
  int32_t SatellitesLeft();
  void UpdateBottomRowFlag();
  void ShowToolStrip(int16_t on);
  void ShowRulers(int16_t on);
  void ShowHScrollBar(int16_t on);
  void ShowVScrollBar(int16_t on);
  void ShowCoordsView(int16_t on);
  void ShowFrameIndicator(int16_t on);
  void SetShowCoords(int16_t on);
  void SetShowScrollBars(int16_t on);
  void SetShowToolStrip(int16_t on);
  void CloseFrameSubviews();

  // Gadgets can be selected unless they are locked, the world is in player mode or the rotate
  // tool is chosen; selected gadgets are let go when that ends.
  void UpdateGadgetsSelectable();

  TObjectList* fMeters = nullptr;
  // The application's floating palettes, which follow the active world's selection.
  TObjectList* fFloatingWindows = nullptr;
  // Where the last placed gadgets went, in view pixels (not part of any snapshot).
  PlacementCursor fPlacement;
  TLink* fUnitHandler = nullptr;
  int16_t fKeepHistory = 0;
  int16_t fWritingFile = 0;
  TDocumentWindow* fWindow = nullptr;
  TMainWorldView* fMainView = nullptr;
  TFennsOffScreenMgr* fOffScreenMgr = nullptr;
  // The views told of player mode, tool, run state, scale and drawing changes.
  TObjectList* fViews = nullptr;
  // Track interval in frames: things leave a trace mark every so many frames (0 none).
  int16_t fTrackEvery = 0;
  int16_t fGadgetsLocked = 0;  // command 1026: pressing a gadget operates it
  int16_t fPlayerMode = 0;

  int16_t fShowVelocity = 0;
  int16_t fDoubleClickInfo = 0;
  int16_t fIndicatorInline = 0;
  int16_t fShowScrollBars = 0;
  int16_t fShowCoords = 0;
  int16_t fShowToolStrip = 0;
  int16_t fCentreOnOpen = 0;
  uint16_t fMenuSetBit = 0;
  uint8_t fLayoutFlags = 0;
  int32_t fSavedWidth = 0, fSavedHeight = 0, fSavedLeft = 0, fSavedTop = 0;
  // The new window's step from its saved place, set by the default world and taken once.
  int32_t fCascadeOffset = 0;
  // The window's bottom row holds a scroll bar, the coordinates or the frame indicator.
  int16_t fBottomRowShown = 0;
  TWorldView* fToolStrip = nullptr;
  TWorldView* fHScrollBar = nullptr;
  TWorldView* fVScrollBar = nullptr;
  TWorldView* fHRuler = nullptr;
  TWorldView* fVRuler = nullptr;
  TWorldView* fCoordsView = nullptr;
  TWorldView* fFrameIndicator = nullptr;

  // The analysed selection: the measured object (and the second body of a pair).
  TDrawLink* fMeasureFirst = nullptr;
  TDrawLink* fMeasureSecond = nullptr;
  int16_t fSelectionAllMeters = 0;
  // The Define and Measure menus wait to be rebuilt at the next menu set-up.
  int16_t fMenusStale = 1;
  // The names of the menus installed last.
  PString fDefineMenuName, fMeasureMenuName;

  TSelectionChangedCommand* fSelectionCommand = nullptr;
  TCommand* fCreationTracker = nullptr;
  TTrackerCache* fTrackerCache = nullptr;
  TLinkDragTracker* fLinkDragTracker = nullptr;
  TMarqueeTracker* fMarqueeTracker = nullptr;
  TRotateTracker* fRotateTracker = nullptr;
  TMoveObjectTracker* fMoveObjectTracker = nullptr;       // drags a point alone
  TMoveSelectionTracker* fMoveSelectionTracker = nullptr;  // drags the selection
  TDrawLink* fHandlesObject = nullptr;
  int16_t fJustActivated = 1;
  int16_t fDrawMode = 2;
  int16_t fSnapOn = 1;
  int16_t fSnapToViewGrid = 1;
  Extended fSnapStep = 0.1L;
  // After a failed preparation, none is tried before this tick (while fPreloadWaits is set).
  int32_t fNextPreloadTick = 0;
  int16_t fPreloadWaits = 0;
};

// A new world for the document, set up; a failure frees it and passes on.
TUIWorld* NewUIWorld(TLink* document);
