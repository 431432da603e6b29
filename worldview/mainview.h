// TMainWorldView: the view that shows the world in its window, master of the window's world
// views and main subview of its off-screen manager. It draws the background (the ground, the
// grid, the objects' back parts), the traces of moving objects, the scene (the objects
// themselves, the view frame's axes and eye), and while objects are dragged the moving ones over
// a frozen picture of the rest; it computes the grid steps and ruler ticks and finds the object
// under a point (the topmost wins).
#pragma once

#include "run/exportcmd.h"

#include <cstdint>
#include <vector>

#include "app/mouse_trackers.h"
#include "run/exportcmd.h"
#include "run/runcmd.h"
#include "toolbox/ext_geometry.h"
#include "worldview/worldview.h"

class TUIWorld;
class TUnitHandler;
class TEditFrameView;
class TAreaUpdateCommand;
class TGadget;
struct SKRegion;
class TDrawLink;
class TReferenceFrame;

// The three pixel limits of the grid computation: a major step spans at least `low` and at
// most `high` pixels; above `minor` pixels it has 10 subdivisions, else 4.
struct GridPixelLimits {
  Extended low = 20, minor = 30, high = 80;
};
extern GridPixelLimits gGridLimits;
// The module's defaults (20, 30, 80).
void InitMainWorldViewModule();
// The values the application module's initialiser sets after the modules' own (24, 44, 110).
void ApplyApplicationGridLimits();

// Drawing flags handed to the objects: tracked, member of the tracked list.
constexpr uint8_t kDrawnAsTracked = 1;
constexpr uint8_t kInTrackedList = 2;

class TMainWorldView;

// What the trackers see of the main view: its mapping between view and world points, its
// extent, and the tracking state.
class TMainViewTracking : public TrackingView {
 public:
  explicit TMainViewTracking(TMainWorldView* view) : fView(view) {}
  TEventHandler* TrackingHandler() override;
  ExtVector ViewToWorld(SKLongPt point) override;
  SKLongPt WorldToView(const ExtVector& point) override;
  void GridTransforms(TransformRecord* worldToGrid, TransformRecord* gridToWorld) override;
  SKLongRect TrackExtent() override;
  // A point outside the view scrolls it towards the point, by as far as the point lies
  // outside (at most the pin margin a step), once a tick; answers whether it scrolled.
  bool AutoScroll(SKLongPt point) override;
  void SetTrackState(int16_t state) override;
  void SetTrackStart(const ExtVector&, SKLongPt) override {}
  void MouseAt(const ExtVector& world) override;
  void ShowTracked(const ExtVector&, SKLongPt) override {}
  void ShowInfoKind(uint8_t mask, int16_t flag) override;
  void ShowTrackingCursor(int16_t cursorId) override;
  void TrackingEnded() override;
  void RedrawNow() override;

  TMainWorldView* fView;
  int16_t fState = 0;
  int32_t fLastScrollTick = 0;
};

class TMainWorldView : public TWorldView, public ExportRangeKeeper, public RunDragPartner {
 public:
  SK_CLASS(372, TWorldView)
  ~TMainWorldView() override;

  // Shows the world; the lists, units and view frame are the world's own.
  virtual void IMainWorldView(TUIWorld* world);
  const char* ViewTitle() const override { return "TMainWorldView"; }
  bool IsMainWorldView() const override { return true; }

  // ---- layers ----
  void Draw(const SKRect& rect) override;
  void DrawFront(const SKRect& rect) override;
  void DrawScene(const SKRect& rect) override;
  void DrawBackground(const SKRect& rect) override;
  void DrawMarks(const SKRect& rect) override;
  int16_t HasMarks() override;
  void DrawSubViews(const SKRect&) override {}
  // The default drawing over the world's background colour.
  void SetDefaultDrawing() override;
  void InvalSceneWhole() override;
  void InvalAllWhole() override;
  void InvalScene(const SKRect& rect) override;
  void InvalAll(const SKRect& rect) override;
  void Resize(int32_t width, int32_t height, bool invalidate) override;

  // ---- master operations ----
  void DrawingChanged() override;
  void UpdateTransform() override;
  void PrepareToDraw() override;
  void SetTrackMode(int16_t mode) override;
  void FrameChanged(int16_t current, int16_t first, int16_t last) override;
  void RunStateChanged(int16_t state) override;
  void SetExportRange(const int16_t range[5]) override;
  void GetExportRange(int16_t out[5]) override;
  // The data export's range and options are the five values kept here.
  ExportSettings GetExportRange() override;
  void SetExportRange(const ExportSettings& settings) override;
  void SetSequenceExport(const int16_t values[3], FourCharCode type) override;
  void GetSequenceExport(int16_t out[3], FourCharCode* type) override;
  // Command 1002 (the meters' data) or 1001 (frames, which always refuses): the export command
  // over this view's document and world; -108 when it cannot be made; null for other numbers.
  virtual TCommand* MakeExportCommand(int16_t command, TObjectList* meters);
  void GetScale(Extended* major, Extended* minor, Extended* finest, int16_t* minorCount) override;
  void ScaleChanged() override;
  void EachGridLine(int16_t axis, GridLineRoutine routine, void* data) override;
  void EachTick(int16_t axis, TickRoutine routine, void* data) override;
  void TransformChanged() override;

  // ---- object passes ----
  virtual void DrawBackgroundObjects(const SKRect& rect);
  virtual void DrawSceneObjects(const SKRect& rect);
  virtual void DrawTrackedObjects(const SKRect& rect);
  virtual void DrawBodiesToTracked(const SKRect& rect);
  virtual void DrawFromStop(const SKRect& rect);
  virtual void DrawBacksToTracked(const SKRect& rect);
  virtual void DrawGadgetBacksToTracked(const SKRect& rect);
  virtual void DrawTrackBackground(const SKRect& rect);
  virtual void DrawFrameMarks(const SKRect& rect, int16_t suppress);
  virtual void DrawObjectsInList(const SKRect& rect, const std::vector<TDrawLink*>& list, uint8_t flags);
  virtual void DrawGrid(const SKRect& rect);

  // ---- grid ----
  virtual void ComputeGrid();
  // Calls routine(position, value, major) at each visible major position along the axis (0
  // horizontal, 1 vertical), and at each minor one between them when withMinor is set.
  virtual void EachStep(int16_t axis, int16_t withMinor, TickRoutine routine, void* data);
  virtual void WorldToViewPoint(const ExtVector& world, SKPoint* out);

  // ---- hit tests (after PrepareToDraw; the topmost object wins) ----
  virtual TDrawLink* ObjectUnderPoint(SKPoint point);
  virtual TDrawLink* SelectedHandleAt(SKPoint point, int16_t* handle);
  virtual TDrawLink* BodyAtWorldPoint(const ExtVector& world);
  virtual TDrawLink* TextBoxAt(SKPoint point);

  // ---- mouse, cursor and zoom ----
  // The idle watch of the mouse: the rotate tool's handles follow it, and the satellites are
  // told the snapped world point whenever it or the inside state changes.
  int16_t DoIdle(IdlePhase phase) override;
  // The magnifiers zoom; every other tool's press is the world's.
  TCommand* DoMouseCommand(SKPoint point, const SKMouseEvent* event, int16_t modifiers) override;
  bool DoSetCursor(SKPoint point, SKRegion* region) override;
  // Whether the magnifier zooms in: the zoom-in tool unless Shift or Control inverts it.
  bool IsZoomIn();
  // Zooms about the view point by 2 (in) or 0.5 (out), then brings the point to the centre.
  void ZoomAtPoint(bool zoomIn, SKPoint point);
  // The point in view units with y up.
  void ZoomAbout(const ExtVector& centre, Extended factor);
  // Moves the view by the packed distance; nothing for (0, 0).
  void ScrollBy(SKPoint distance);

  // ---- scrolling and the scrollable area ----
  // Recomputes the area of the world origin and every thing, widens it for scrolling and
  // tells the satellites (the scroll bars) with the view's half size.
  virtual void UpdateVisibleArea();
  // The view point (packed, y down) where the world origin lies.
  virtual void SetOrigin(SKPoint origin);
  // The world origin to the centre of the view of a default-sized world window.
  virtual void CentreView();
  // One line (12 pixels) or one page (the view's width or height) along the axis (0
  // horizontal, 1 vertical), backwards with the flag; the area and the image follow at once.
  virtual void ScrollLine(int16_t backwards, int16_t axis);
  virtual void ScrollPage(int16_t backwards, int16_t axis);
  // Scrolls the view centre to the position along the axis.
  virtual void ScrollTo(int16_t position, int16_t vertical);
  // The view frame's scale, or its origin (view units, y up) and scale; the satellites follow.
  virtual void SetScale(Extended scale);
  virtual void SetOriginAndScale(const ExtVector& origin, Extended scale);
  // The traces vanish: the world's end frame is checked, then the whole view is redrawn when
  // the things leave traces, else every gadget is told (a graph redraws its record).
  virtual void EraseTraces();
  // The whole view is redrawn when the grid is shown.
  virtual void InvalAllIfGrid();
  // The selection's handles in the front layer while the window is active; a change of state
  // outside the front layer's drawing redraws the view; nothing while objects are tracked.
  void SetHighlight(int16_t oldState, int16_t newState) override;
  // The area now when an update is due (or there is no idle update to wait for).
  virtual void RefreshScrollArea();
  // The area is recomputed by the idle area update, at most every 120 ticks.
  virtual void ScheduleAreaUpdate();
  // The cursor the world chose (the view cursor service); shown while the mouse is over the view.
  void SetViewCursor(const SKCursor& cursor);
  TrackingView* Tracking() { return &fTracking; }

  // ---- input: presses, keys, menu commands, cursor regions, in-place editing ----
  // The parts made once the view is in its window: the
  // three cursor regions and the edit frame; memory full (-108) otherwise.
  void SetUpInput();
  // A press on the text area of the edited box goes to its editor; on another box's text area
  // it starts editing that box; elsewhere it ends the editing and goes down the views.
  bool HandleMouseDown(SKLongPoint point, const SKMouseEvent* event, int16_t modifiers, TCommand** command) override;
  TCommand* DoKeyCommand(int16_t character, int16_t keyCode, const plat::MSG* event) override;
  // While a box is edited, any command but the edit commands ends the editing; the edit
  // commands and the font command go to the editor.
  TCommand* DoMenuCommand(int16_t command) override;
  // The chain's set-up, then, unless memory is low, the export of frames (1001) while it is
  // available and every gadget's own menu set-up.
  void DoSetupMenus() override;
  // The partner of a press on a gadget that a running run command carries: the gadget is
  // redrawn at each step, and the run takes the mouse's release from here (a button already
  // up counts as released).
  bool IsTracking() override { return true; }
  void DragTracked(RunDragTarget* target, int16_t phase) override;
  bool TakeMouseEvent(SKPoint* point) override;
  void RemoveSubView(TView* view) override;
  // On: the world becomes the current world and the editor, when there is one, gets the focus.
  void Activate(bool active) override;
  // Switches in-place editing: the old box ends its editing, the new one (when any) begins it
  // at the click point (the window's client coordinates).
  void SetEditTarget(TDrawLink* box, int32_t clickPoint);
  // Ends the editing when the box is the one edited.
  void EndEditing(TDrawLink* box);
  // The object leaves the world: when it is the edited box, its editing ends and it stays as
  // it is (it is not removed a second time when empty).
  void BoxLeaving(TDrawLink* box);
  TDrawLink* EditedGadget() const { return fEditedGadget; }
  // A box is edited in place: the edit commands and the font command go to its editor (through
  // DoMenuCommand); `acceptsFont` tells whether the editor takes a font now.
  bool EditingText(bool* acceptsFont = nullptr) const;
  // The cursor regions are made again at the next cursor choice.
  void ResetCursorRegions();
  // The gadget whose hit area (buttons and the like) holds the point, or null.
  TDrawLink* GadgetHitAt(SKPoint point);
  // A press on a hit area: the gadget's run command, unless a running run command takes it.
  TCommand* GadgetCommand(SKPoint point);
  // Redraws one object through the three layers at once during a drag (phase 0 press, 1 move,
  // 2 release); with backgroundOnly only its background part, the scene following later.
  void RedrawObject(TDrawLink* object, int16_t phase, bool backgroundOnly);
  // The in-place editor's window, which the manager's copy to the screen spares.
  plat::HWND EditingWindow() const override;

  // ---- tracking ----
  // Whether a tracker moves the object now (it belongs to the front layer meanwhile).
  virtual bool IsTracked(TDrawLink* object);
  void SetTracked(TDrawLink* object, bool tracked);

  TUIWorld* fWorld = nullptr;
  TransformRecord fTransform = kIdentityTransform;
  int16_t fTransformValid = 0;
  TUnitHandler* fUnits = nullptr;
  int16_t fGridValid = 0;
  Extended fMinorStep = 0;
  Extended fMajorStep = 0;
  int16_t fMinorCount = 0;
  Extended fFinestStep = 0;
  int16_t fCurrentFrame = -1;
  int16_t fGridShown = 0;
  int16_t fLastTracedFrame = -1;
  int16_t fTrackMode = 0;
  int16_t fTrackDirty = 0;
  int32_t fScrollStep = 12;
  std::vector<TDrawLink*> fTrackedList;
  TDrawLink* fStopObject = nullptr;
  int16_t fRunning = 0;
  int16_t fExportRange[5] = {0, 0, 0, 1, 1};
  int16_t fSequenceExport[3] = {0, 0, 0};
  FourCharCode fSequenceType = MakeFourCharCode("PICT");
  // Shift or Control was down at the last press or cursor choice (the magnifier's inversion).
  int16_t fModifierDown = 0;
  // The idle watch: the last raw view point (-1, -1 at first), the last reported screen point
  // and world point, and whether the mouse was inside.
  SKLongPt fLastMouse{-1, -1};
  SKPoint fLastScreen = 0;
  WorldPoint fLastWorld;
  int16_t fMouseInside = 0;
  SKCursor fCursor;
  TMainViewTracking fTracking{this};
  // The rectangle of the world origin and every thing, and that widened for scrolling, in view
  // units with y up (top the larger value), from the view's top-left corner.
  ScrollArea fObjectsArea;
  ScrollArea fScrollArea;
  class TAreaUpdateCommand* fAreaCommand = nullptr;
  void FreeAreaCommand();
  TEditFrameView* fEditFrame = nullptr;
  TDrawLink* fEditedGadget = nullptr;
  // Where a press acts on a gadget directly, the text areas edited in place, the other gadget
  // areas; made again while fCursorRgnsValid is clear.
  SKRegion* fHitRgn = nullptr;
  SKRegion* fTextRgn = nullptr;
  SKRegion* fGadgetRgn = nullptr;
  int16_t fCursorRgnsValid = 0;
  // Set while the front layer is drawn.
  int16_t fDrawingFront = 0;

 private:
  std::vector<TDrawLink*> fTrackedObjects;
  // Empties the three regions and lets every gadget add its areas for the current tool.
  void RebuildCursorRegions();
  TReferenceFrame* ViewFrame() const;
  std::vector<TDrawLink*> Gadgets() const;
  std::vector<TDrawLink*> Bodies() const;
  std::vector<TDrawLink*> ThingsList() const;
  void DrawOne(TDrawLink* object, const SKRect& rect, uint8_t flags, int which);
  // A body followed by its attached objects, each drawn when shown.
  void EachBodyWithAttached(TDrawLink* body, void (*routine)(TDrawLink*, void*), void* data);
  void DrawTraces(const SKRect& rect);
};

// The world window's set-up: the off-screen manager filling the window and the main world
// view in it, shown with the world; the world keeps both. The world document's window
// set-up calls it for a new window; the window's other satellites come with the full window.
TMainWorldView* SetUpWorldWindow(TUIWorld* world, TView* window);
