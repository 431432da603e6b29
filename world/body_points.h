// TPoint: a place on a body (the end of a constraint, spring or force, a place to measure or
// drive), kept in the body coordinates of its TMass so that it moves with the body; a point
// without a body keeps world coordinates. TAnchor pins its body to the background with its
// anchor kind. TCOMPoint shows the centre of mass of the world's bodies, as the engine computes it.
#pragma once

#include <cstdint>
#include <vector>

#include "world/mass.h"

constexpr int16_t kPointRecord = 1500;
constexpr int16_t kPointDocumentRecord = 5012;
constexpr int16_t kAnchorRecord = 5002;
constexpr int16_t kCenterOfMassPointRecord = 5018;
constexpr int16_t kCOMPointClass = 676;

class TPoint : public TVectorPoint {
 public:
  SK_CLASS(kPointClass, TVectorPoint)
  ~TPoint() override;
  void Initialize() override;

  int16_t GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) override;
  TEquation* GetValueProperty(FourCharCode code, Extended* lower, Extended* upper, UnitCode* unit,
                              int16_t* enabled) override;
  void SetValueProperty(FourCharCode code, TEquation* value) override;
  void LinkAdded(TLink* object) override;
  void LinkRemoved(TLink* object) override;
  PString GetKindName() const override { return PString("Point"); }
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void ReadLinkedObject(TTagReader* reader, int16_t tag, int16_t recordType,
                        TStreamObject* found) override;
  void EndRead(TTagReader* reader) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  void EachValue(ValueRoutine routine, void* data) override;
  void Changed(TEquation* part) override;
  bool GoesWith(TLink* object) override;
  void GetPositionTag(TagRoutine routine, void* data) override { routine(kPositionRecord, data); }

  int16_t GetIDForVectors() override { return fMass ? fMass->fID : 0; }

  void SetWorldPose(const ExtTriple& pose) override;
  void MoveWorldBy(const ExtVector& d) override;
  void GetWorldPose(ExtTriple* out, int16_t withAngle) override;
  // The body's conversions when attached; unchanged otherwise.
  void LocalToWorld(ExtTriple* v, int16_t withAngle) override;
  void WorldToLocal(ExtTriple* v, int16_t withAngle) override;
  void GetBodyToWorld(TransformRecord* out) override;
  // The true inverse of GetBodyToWorld, so that it holds at any angle of the point.
  void GetWorldToBody(TransformRecord* out) override;
  void PoseChanged() override;
  void ViewChanged() override;
  void SetAngle(Extended angle) override;
  Extended GetAngle() override;
  SKPoint GetQDPos() override;
  ExtVector GetOriginScreen() override;
  bool HitTest(SKPoint p) override;
  void Draw(const SKRect& rect, uint8_t mode) override;
  TCommand* MakeCreateTracker(int16_t tool, void* view, TLink* world, TTagReader* reader) override;
  bool InRect(const SKRect& rect) override;
  // The highlight setting: a point switched on tells its attached objects that it is about to
  // change, and every attached constraint hears of the new highlight.
  void SetMarks(int16_t mark2, int16_t ignored, int16_t mark1) override;
  // A point selected tells its attached constraints.
  void SelectionChanged(int16_t on, int16_t redraw) override;
  void DrawHandles(const SKRect& rect, int16_t from, int16_t to) override;
  void PrepareScreen(const TransformRecord& view) override;
  void GetBodyToScreen(TransformRecord* out) override;

  virtual void AttachToMass(TMass* mass);
  virtual void SetOutside(int16_t flag) { fOutside = flag; }
  virtual void SetWorldPoseChecked(const ExtTriple& pose);
  virtual void GetLocalPose(ExtTriple* out);
  virtual void SetLocalPose(Extended x, Extended y, Extended angle);
  virtual bool IsInFrontOf(TPoint* other);
  virtual void AddAttached(TLink* object);
  virtual int16_t IsAttachable() { return 1; }
  // A point that can be attached asks for the body under it and reports its world pose; it
  // keeps off a body that already holds another point of one of its constraints (a constraint
  // between two points of one body holds nothing).
  bool AttachesToBodyUnder() override { return IsAttachable() == 1; }
  bool ReportAttachPlace(ExtTriple* place) override;
  bool ExcludesBody(TLink* body) override;
  TLink* AttachedBody() override;
  void AttachAtPlace(const ExtTriple& place) override { SetWorldPose(place); }
  virtual void CalcScreen();
  void EachAttached(LinkRoutine routine, void* data);
  // Whether a press on the point drags it alone: the point can be dragged, has attached
  // objects, and every attached constraint lets it go.
  virtual bool AllAttachedAgree();
  // The owner world moves the point (undoably where it offers undo); without one it moves itself.
  virtual void MoveToViaOwner(const ExtTriple& pose);
  // A change of the body reaches a change command as the point's record 1500; a notice from
  // one attached object goes on to the others.
  void RelayToDependents(TLink* sender, TLink* first, TLink* second, TLinkChangeRecorder* command) override;

  virtual PString GetInMenuName() { return PString("InPointMenu"); }
  virtual PString GetOutMenuName() { return PString("OutPointMenu"); }
  virtual bool ApplyInput(int16_t item, const PString& name1, const PString& name2, Extended* old1,
                          Extended* old2, int32_t reserved, Extended* low1, Extended* high1,
                          Extended* low2, Extended* high2);

  TEquation* fLocalX = nullptr;
  TEquation* fLocalY = nullptr;
  TEquation* fLocalAngle = nullptr;
  TMass* fMass = nullptr;
  int16_t fOutside = 0;
  std::vector<TLink*> fAttached;
  SKPoint fQDPos = 0;
  ExtVector fScreen = kZeroVector;
  int16_t fScreenValid = 0;

 protected:
  // Set while a record's stored body coordinates are put back after attaching.
  bool fKeepLocal = false;
};

class TAnchor : public TPoint {
 public:
  SK_CLASS(445, TPoint)
  void LinkAdded(TLink* object) override;
  void LinkRemoved(TLink* object) override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void EndRead(TTagReader* reader) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  void Draw(const SKRect& rect, uint8_t mode) override;
  virtual void SetAnchorKind(int16_t kind);
  // The cursor resource of the anchor tool.
  int16_t ToolCursor() const { return fAnchorKind == 2 ? 26001 : 26000; }

  int16_t fAnchorKind = 0;
};

// Answers 441 like every point.
class TCOMPoint : public TPoint {
 public:
  void Initialize() override;
  TEquation* GetValueProperty(FourCharCode code, Extended* lower, Extended* upper, UnitCode* unit,
                              int16_t* enabled) override;
  void SetValueProperty(FourCharCode code, TEquation* value) override;
  int16_t GetCommandState(int16_t command, int16_t* enabled, int16_t* checked) override;
  void DoObjectCommand(int16_t command, int16_t on) override;
  // Command 1105 shows or hides the point; it makes no command object (not undoable).
  TCommand* DoMenuCommand(int16_t command, int16_t* out) override;
  int16_t CanRead(int16_t tag) override;
  // A world has one centre-of-mass point: a copy read into a world that has its own (a paste)
  // leaves that one as it is, and what names the copy names the world's own point.
  TStreamObject* NewClaimStandIn() override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  void TellFrame(int16_t code, THistoryCursor* cursor) override;
  int16_t IsAttachable() override { return 0; }
  // The engine places it: no tool makes one.
  TCommand* MakeCreateTracker(int16_t, void*, TLink*, TTagReader*) override { return nullptr; }
  // Relayed without the command: the engine places the point, so undo keeps nothing of it.
  void RelayToDependents(TLink* sender, TLink* first, TLink* second, TLinkChangeRecorder*) override {
    TPoint::RelayToDependents(sender, first, second, nullptr);
  }
  bool HitTest(SKPoint p) override;
  void Draw(const SKRect& rect, uint8_t mode) override;
  void DrawHandles(const SKRect& rect, int16_t from, int16_t to) override;
  PString GetInMenuName() override { return PString("InNoMenu"); }
  PString GetOutMenuName() override { return PString("OutCOMMenu"); }
  // Recorded frames from `frame` on are gone (-1: all of them).
  virtual void RecordingReset(int16_t frame);
  // The icon the point is drawn with.
  const char* Icon() const { return fFrameValid ? "COMIcon" : "COMXIcon"; }
  bool IsSelectable() override { return fShow != 0; }
  bool CanBeDragged() override { return false; }

  int16_t fLastFrame = -1;
  int16_t fFrameValid = 0;
};

// The end of placing a new anchor: an anchor on the ground, or on a body that has an anchor
// already, leaves (with that other anchor), so that a second anchor takes the anchoring off.
void SettleNewAnchor(TAnchor* anchor);

TPoint* NewPoint();
TAnchor* NewAnchor();
TCOMPoint* NewCOMPoint();
