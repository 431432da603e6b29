// TWorld: the abstract world every object of a scene is linked to and owned by. It keeps the
// handler chain of the objects linked to it, the document holding it and the recorded run
// history, and declares the world operations drawn objects and commands call, with neutral
// answers that the drawing, document and user-interface worlds fill in.
#pragma once

#include "world/drawlink.h"
#include "world/historybase.h"

constexpr int16_t kCopyStampRecord = 10001;

class TThing;

class TWorld : public THandlerLink {
 public:
  SK_CLASS(426, THandlerLink)
  ~TWorld() override;
  void Initialize() override;

  TLink* GetContext() override { return fContext; }
  void FreeObject() override {}
  void LinkAdded(TLink* object) override;
  void LinkRemoved(TLink* object) override;
  void LinkIDChanged(TLink* object, int16_t oldId) override;
  TLink* GetOwner() override { return this; }
  void WriteAsPart(TTagWriter* writer) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void InvalidateScene() override {}
  void InvalidateAll() override {}
  virtual void InvalidateRect(const SKRect&) {}
  virtual void InvalidateSceneRect(const SKRect&) {}
  void SetupMenus() override;
  void AfterRead() override { AfterReadWorld(); }

  // ---- world operations ----
  virtual void MarkObject(TDrawLink*) {}
  virtual void UnmarkAll() {}
  // Called by the stream reader once a read into the world is complete.
  virtual void AfterReadWorld() {}
  virtual void HandleLoosePoint(TLink*) {}
  virtual void CheckPointConnection(TLink*, int16_t) {}
  virtual void EachMarkedObjectDo(LinkRoutine, void*) {}
  virtual void DeselectAll() {}
  virtual void SetSelectedState(TDrawLink* object, int16_t on, int16_t flag);
  virtual void Activate(int16_t) {}
  virtual TLink* GetZeroMass() { return nullptr; }
  virtual void SetHistory(TWorldHistory* history) { fHistory = history; }
  virtual void WorldToQD(const ExtVector&, SKPoint* out) { *out = MakeSKPoint(0, 0); }
  virtual int16_t EndFrame() { return 32767; }
  virtual void AfterRun();
  virtual int16_t NextRunFrame() { return static_cast<int16_t>(GetCurrentFrame() + 1); }
  virtual Extended GetSnapStep() { return 0.1L; }
  virtual Extended GetAngleSnapStep() { return 0; }
  virtual int16_t GetFollowedTransform(TLink*, TransformRecord*) { return 0; }
  virtual Extended GetForceScale() { return 1; }
  // Points lying on the ground inside the body join it.
  virtual void AttachGroundPoints(TLink*) {}
  // Attaches the thing to the body under the place (the ground when none, or when it does not
  // ask for one); keep 1: it keeps its world place when it changes body. The user-interface
  // world does it; a plain world attaches nothing.
  virtual void AttachPointAt(int16_t, TThing*, const ExtTriple&) {}
  // The thing reports its place and is attached there, keeping it.
  virtual void AttachToBodyUnder(TThing*) {}
  // The body the world keeps every attached thing off (none here).
  virtual TLink* ExcludedBody() { return nullptr; }
  virtual Extended GetEngineTimeStep() { return 0.1L; }
  virtual void UnlockEngineWorld() {}
  virtual int16_t HandleRunStatus(int32_t, int32_t) { return 1; }
  virtual void TracksChanged() {}
  virtual void SelectionChanged(int16_t) {}
  // After property changes: the user-interface world brings its editing windows up to date.
  virtual void ObjectsEdited(int16_t) {}
  // Moves a thing of the world to a world pose; the user-interface world makes the move an
  // undoable command.
  virtual void MoveThingTo(TThing* thing, const ExtTriple& pose);
  virtual Extended GetDefaultSize() { return 0.1L; }
  virtual void EachFrameDo(int16_t, int16_t, LinkRoutine, void*) {}
  virtual void GetRunScales(Extended*, Extended*, Extended*, Extended*, Extended*) {}
  virtual void ClearMarks() {}
  // Record 10001 of a selection stream; the document world gives it its fields.
  virtual void WriteCopyStamp(TTagWriter*) {}

  int16_t GetCurrentFrame() const { return fHistory ? fHistory->CurrentFrame() : -1; }
  int16_t GetWrappedFrames() const { return fHistory ? fHistory->WrappedFrames() : 0; }
  int16_t GetLastFrame() const { return fHistory ? fHistory->LastFrame() : -1; }
  TWorldHistory* SwapHistory(TWorldHistory* history);
  int16_t SetHistoryFlag(int16_t value);
  void LinkToUnitHandler(TLink* object);

  TLink* fContext = nullptr;
  TWorldHistory* fHistory = nullptr;
  int16_t fRecordHistory = 0;
  int16_t fFrameStep = 0;
};

// The world a link belongs to, or null.
TWorld* WorldOf(TLink* link);
