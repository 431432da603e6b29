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

constexpr int16_t kMeterClass = 509;
constexpr int16_t kDefaultWorldResource = 10;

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
};

// A new world for the document, set up; a failure frees it and passes on.
TUIWorld* NewUIWorld(TLink* document);
