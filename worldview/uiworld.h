// TUIWorld: the world a world document owns. It keeps the engine object and the history of
// the run side, the lists of bodies, points, recorders, inputs and meters in ascending id
// order, sorts joining objects in and leaving ones out, and resets the recording whenever a
// recorder joins or leaves or a change invalidates the recorded frames.
#pragma once

#include <cstdint>

#include "run/runworld.h"

class TDocumentWindow;
class TMainWorldView;
class TFennsOffScreenMgr;
class TWorldView;
class TDocument;

constexpr int16_t kMeterClass = 509;
constexpr int16_t kDefaultWorldResource = 10;

// The world's own document records.
constexpr int16_t kWorldSettingsRecord = 5204;
constexpr int16_t kWindowPositionRecord = 5211;
constexpr int16_t kPlayerModeRecord = 5215;
constexpr int16_t kCentreOnOpenRecord = 10000;
constexpr int16_t kEmptyRecord = 20;
constexpr int16_t kDrawingRecord = 5010;
constexpr int16_t kFrameZeroCommand = 1042;

// Bits of fLayoutFlags, read from record 5211 and applied when the window is made.
constexpr uint8_t kLayoutIndicatorInline = 1;
constexpr uint8_t kLayoutGridShown = 2;
constexpr uint8_t kLayoutIndicatorShown = 4;
constexpr uint8_t kLayoutRulersShown = 8;

// Pixels per world unit at zoom 1: 39.37008 inches per metre times 72 pixels per inch.
inline Extended ZoomFactor() { return 39.37008L * 72.0L; }

class TUIWorld : public TRunWorld {
 public:
  SK_CLASS_CHAIN(469, 566, 450, 426, 422, 421, 591, 590, 589, 257)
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
  void* GetMainView() override { return fMainView; }
  // Queued with the application as an undoable move of the thing's position record; without
  // an application the thing moves at once.
  void MoveThingTo(TThing* thing, const ExtTriple& pose) override;
  // Before any editing command or dialog. A world edited only at its first frame ("frs ")
  // that shows a later frame asks to go back (message 1503), goes back on OK, and in either case
  // ends the edit silently (failure 0).
  void PrepareForEdit() override;
  // A gadget is not selected while gadgets cannot be selected; things always can.
  void SetSelected(TDrawLink* object, int16_t on, int16_t redraw) override;
  void SetTool(int16_t tool, int16_t flag) override;
  // Gadgets can be selected unless they are locked, the world is in player mode or the rotate
  // tool is chosen; selected gadgets are let go when that ends.
  void UpdateGadgetsSelectable();

  // ---- view options, zoom, snap and player mode ----
  int16_t GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) override;
  void SetBooleanProperty(FourCharCode code, int16_t value) override;
  int16_t GetRadioProperty(FourCharCode code, int16_t* selected, int16_t* enabled) override;
  void SelectRadioProperty(FourCharCode code) override;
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

  // fSnapStep when snapping to it, else the main view's minor (snap on) or finest (snap off)
  // grid step; the world's default without a main view.
  Extended PositionSnapStep();
  // 5 degrees while snapping, else 0.
  Extended AngleSnapStep();
  Extended FinestStep();
  Extended MajorStep();
  Extended GetSnapStep() override { return PositionSnapStep(); }
  Extended GetAngleSnapStep() override { return AngleSnapStep(); }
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
  // The frame commands of the run (1042: compute frame 0 when none exists).
  void PostFrameCommand(int16_t command, int16_t argument);
  void PlaceWindowAsSaved();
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


  TObjectList* fMeters = nullptr;
  TLink* fUnitHandler = nullptr;
  int16_t fKeepHistory = 0;
  int16_t fWritingFile = 0;
  int16_t fAutoFrameZero = 0;
  TDocumentWindow* fWindow = nullptr;
  TMainWorldView* fMainView = nullptr;
  TFennsOffScreenMgr* fOffScreenMgr = nullptr;
  // The views told of player mode, tool, run state, scale and drawing changes.
  TObjectList* fViews = nullptr;
  // Track interval in frames: things leave a trace mark every so many frames (0 none).
  int16_t fTrackEvery = 0;
  int16_t fGadgetsLocked = 0;  // command 1026: pressing a gadget operates it
  int16_t fPlayerMode = 0;

  // Snapping: to fSnapStep when fSnapToViewGrid is clear, else to the main view's grid.
  int16_t fSnapOn = 1;
  int16_t fSnapToViewGrid = 1;
  Extended fSnapStep = 0.1L;
  // 2 draws through the manager's buffers, 1 without them, 0 when it offers none.
  int16_t fDrawMode = 2;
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
  // The window's bottom row holds a scroll bar, the coordinates or the frame indicator.
  int16_t fBottomRowShown = 0;
  TWorldView* fToolStrip = nullptr;
  TWorldView* fHScrollBar = nullptr;
  TWorldView* fVScrollBar = nullptr;
  TWorldView* fHRuler = nullptr;
  TWorldView* fVRuler = nullptr;
  TWorldView* fCoordsView = nullptr;
  TWorldView* fFrameIndicator = nullptr;
};

// A new world for the document, set up; a failure frees it and passes on.
TUIWorld* NewUIWorld(TLink* document);
