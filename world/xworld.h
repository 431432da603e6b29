// TXWorld: the world of a document. The drawing world plus what editing needs: the selection
// (in the order its objects were selected), the things sorted by kind and id, the zero mass,
// the saved reference frames with their menus, the current tool and its fall-back, the
// selection stream with its copy stamp, the bounds and run scales, and document records 5011
// and 10001.
#pragma once

#include "core/command.h"
#include "toolbox/drawing_types.h"
#include "world/drawworld.h"
#include "world/world_commands.h"

constexpr int16_t kWorldRecord = 5011;
constexpr int16_t kPrintRecordRecord = 10020;
constexpr int16_t kUIWorldClass = 469;

class TXWorld;

// Objects ordered by their 16-bit id; the list is kept sorted when an id changes.
class TWorldLinkList : public TSortedList {
 public:
  SK_CLASS(447, TSortedList)
  int Compare(NonAbstractObject* a, NonAbstractObject* b) override;
};

// Stays in the application's queue; when requested, resets the world's tool once.
class TWorldQueuedCommand : public TQueuedCommand {
 public:
  SK_CLASS(565, TQueuedCommand)
  void Initialize(TXWorld* world, int16_t number);
  void Request();
  void DoQueuedWork() override;

  TXWorld* fWorld = nullptr;
  int16_t fPending = 0;
};

class TXWorld : public TDrawWorld {
 public:
  SK_CLASS(566, TDrawWorld)
  ~TXWorld() override;
  void Initialize() override;
  // The document the world belongs to, then Initialize.
  virtual void InitializeFor(TLink* document);

  int16_t GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) override;
  void SetBooleanProperty(FourCharCode code, int16_t value) override;
  int16_t GetStringProperty(FourCharCode code, PString* value, int16_t* enabled) override;
  void SetStringProperty(FourCharCode code, const PString& value) override;
  int16_t GetLongProperty(FourCharCode code, int32_t* value, int16_t* enabled) override;
  void LinkAdded(TLink* object) override;
  void LinkRemoved(TLink* object) override;
  void LinkChanged(TLink* sender, int16_t code) override;
  void LinkIDChanged(TLink* object, int16_t oldId) override;
  int16_t CanRead(int16_t tag) override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void ReadValues(TTagReader* reader, int16_t count) override;
  void ReadLinkedObject(TTagReader* reader, int16_t tag, int16_t recordType,
                        TStreamObject* found) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteValues(TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  int16_t CountValues() override;
  // Every saved frame, in list order, takes the recorded values of its formulas.
  void TellFrame(int16_t frame, THistoryCursor* cursor) override;
  void DoToProperty(FourCharCode code, int16_t* handled, TagRoutine routine, void* data) override;
  void DoToAnyProperty(int16_t dialogCommand, int16_t* handled, TagRoutine routine, void* data) override;
  TCommand* DoMenuCommand(int16_t command, int16_t* out) override;
  void SetupMenus() override;
  void DeselectAll() override;
  void SetSelectedState(TDrawLink* object, int16_t on, int16_t flag) override;
  TLink* GetZeroMass() override { return fZeroMass; }
  void Activate(int16_t flag) override;
  void EachBodyAndPointDo(LinkRoutine routine, void* data) override;
  void GetRunScales(Extended* extent, Extended* count, Extended* speed, Extended* largest,
                    Extended* smallest) override;
  void WriteCopyStamp(TTagWriter* writer) override;
  // Force 1: the point's outside flag follows its place (a value was set); otherwise a point
  // that is off its body (or marked 2) is handed over as loose.
  void CheckPointConnection(TLink* point, int16_t force) override;
  void AttachGroundPoints(TLink* body) override;

  // Hands every thing the view's packed size; bodies drop their screen geometry.
  virtual void EachThingViewChanged(int32_t value);

  virtual TLink* GetReferenceBody();
  virtual void DeleteFrame(int16_t n);
  virtual void GoToFrame(int16_t n);
  virtual void SaveToFrame(int16_t n);
  // All 1: every point; all 0: the points carrying mark 1.
  virtual void CheckPoints(int16_t all, int16_t force);
  virtual void HandOverLoosePoints();
  virtual void CallGadgetHooks();
  virtual void SetTool(int16_t tool, int16_t flag);
  virtual void RequestToolReset();
  virtual void QueuedToolReset();
  // The user-interface world answers whether its main view is in a tracking.
  virtual bool IsTracking() { return false; }
  virtual void ArrangeSelection(int16_t command);
  // Command 1012: a selected picture gadget and body joined (the body drawn as the picture), or
  // a selected body's picture taken off again.
  virtual void AttachPicture();
  // A change the document counts without an undoable command; a world without a document has
  // none to tell.
  virtual void NoteDocumentChanged() {}
  // The main view shows the default cursor; the user-interface world shows its tool's.
  virtual void UpdateCursor();
  // The user-interface world answers its main view (null while it has none).
  virtual void* GetMainView() { return nullptr; }
  virtual void ToggleSelected(TDrawLink* object, int16_t flag);
  virtual void SelectList(TObjectList* list, int16_t toggle, int16_t flag);
  virtual void SelectAll();
  virtual int16_t IsSelectionEmpty();
  virtual void SetSelected(TDrawLink* object, int16_t on, int16_t redraw);
  virtual void EachSelectedLinkAndRelay(TLink* first, TLink* second, TLinkChangeRecorder* command);
  // Marks (both marks) the selected objects other than `extra` (all of them with *gadgets set,
  // else the gadgets with *things set, else the things), then `extra`. Each flag stays 1 only
  // when some object of its kind now carries mark 1.
  virtual void MarkSelection(TDrawLink* extra, int16_t* gadgets, int16_t* things);
  virtual void GetBounds(ExtRect* out);
  // Every thing, then every gadget, carrying mark 1.
  virtual void EachMarked1Do(LinkRoutine routine, void* data);
  virtual void SetCopyStamp(int32_t stamp, int16_t count);
  virtual void NotePaste(int32_t stamp);
  virtual Handle WriteSelection(int16_t kind, int16_t count);
  // The shown thing whose window origin is nearest to the point, within 2048 pixels; null
  // when none.
  virtual TThing* FindThingNear(SKPoint point);

  // The selection in the order its objects were selected.
  std::vector<TDrawLink*> Selection() const;
  // Gadgets (when they can be selected), then things: what selecting all or a list reaches.
  std::vector<TDrawLink*> SelectionCandidates() const;
  int16_t FrameCount() const { return fFrames ? static_cast<int16_t>(fFrames->fCount) : 0; }
  TReferenceFrame* FrameAt(int16_t n) const;

  int16_t fActive = 0;
  TWorldQueuedCommand* fQueuedCommand = nullptr;
  TObjectList* fSelection = nullptr;
  int16_t fSTOption = 1;
  TWorldLinkList* fBodiesById = nullptr;
  TWorldLinkList* fPointsById = nullptr;
  TWorldLinkList* fOtherThingsById = nullptr;
  TLink* fZeroMass = nullptr;
  int16_t fTool = cArrowTool;
  int16_t fToolClicks = 2;
  TObjectList* fFrames = nullptr;
  TReferenceFrame* fNewFrame = nullptr;
  SKPoint fAuxPoint1 = 0, fAuxPoint2 = 0;
  int32_t fCopyStamp = 0;
  int16_t fPasteCount = 0;
  ExtVector fCopyOrigin{0, 0};
  int16_t fPreviousTool = cArrowTool;
  int16_t fOptionSSS = 1;
  int16_t fOptionFRS = 0;
  TLink* fDocument = nullptr;
};

// The stream of the listed objects for the clipboard and copies: the header, the world's
// record 10001, then every object in full. The caller owns the block.
Handle WriteSelectionStream(TXWorld* world, const std::vector<TDrawLink*>& list, int16_t count,
                            int16_t kind);

// The world window's cursor service: the view shows the cursor while the mouse is over it.
// The world window installs it; without it a world sets no cursor.
using ViewCursorProc = void (*)(void* view, const SKCursor& cursor);
void SetViewCursorProc(ViewCursorProc proc);

// The active world, or null.
extern TXWorld* gActiveWorld;

TXWorld* NewXWorld();
