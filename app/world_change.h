// TWorldChangeCommand: the base of every change a user makes to a world. Undo works by copies:
// before the change the command writes the state of every object the change will touch into a
// before-snapshot, after it their new state into an after-snapshot; Undo reads the first back
// into the live objects, Redo the second. A derived command names what will change
// (PrepareChange) and makes the change (DoChange); the base does the rest.
//
// A world is never left half changed: any failure inside the change (DoChange, AfterChange, or
// writing the after-snapshot) reads the before-snapshot back and then passes on; the quiet
// cancel -25008 ends as a silent failure (code 0) with nothing kept for undo. A change made
// without undo still takes its before-snapshot for this rollback and drops it afterwards.
//
// A change that invalidates the recorded frames (fResetsRecording) takes the world's recording
// away for the change and keeps it, so that Undo can show the old frames again.
#pragma once

#include <cstdint>

#include "core/command.h"
#include "toolbox/blocks.h"
#include "world/link.h"

class IdMatchingReader;
class TDocument;
class TSnapshotWriter;
class TWorld;
class TWorldHistory;

// The user cancelled, or declined to go on: the change is undone and ends without a message.
constexpr int16_t kQuietCancelErr = -25008;

class TWorldChangeCommand : public TCommand, public TLinkChangeRecorder {
 public:
  SK_CLASS(429, TCommand)
  ~TWorldChangeCommand() override;

  // The command part (number, the target's document, the view, no notify object), the target
  // and the can-undo choice; the before-writer always, the after-writer when it can undo.
  // -108 when a writer cannot be made.
  void IWorldChangeCommand(int16_t number, TEventHandler* view, TLink* target, int16_t canUndo);

  void DoIt() override;
  void UndoIt() override;
  void RedoIt() override;
  // False while an engine call is under way: the change waits in the queue until it returns.
  bool IsReady() override;

  virtual void PrepareChange() {}
  virtual void BeforeChange() {}
  virtual void AfterChange() {}
  // Finishes and frees both writers; the blocks stay with the command.
  virtual void CloseSnapshots();
  virtual void DoChange() {}
  virtual bool NeedsRunStopped() { return true; }
  // Memory ran out while the before-snapshot was written. Raising (the default) fails the
  // command before anything changed; returning lets the change go on without undo.
  virtual void HandleSnapshotMemoryFull(int16_t error, int32_t message);

  // Queues the record in each open writer.
  void AddToSnapshots(TLink* object, int16_t tag);
  // What the objects' relays hand in: tag -2 queues the whole object, any other tag its record.
  void RecordTag(TLink* object, int16_t tag) override;

  // The world the target is or belongs to; null for a target outside any world.
  TWorld* TargetWorld() const;

  TLink* fTarget = nullptr;
  TWorldHistory* fSavedHistory = nullptr;
  int16_t fResetsRecording = 1;
  Handle fBeforeBlock = nullptr;
  Handle fAfterBlock = nullptr;
  TSnapshotWriter* fBeforeWriter = nullptr;
  TSnapshotWriter* fAfterWriter = nullptr;
  IdMatchingReader* fBeforeReader = nullptr;
  IdMatchingReader* fAfterReader = nullptr;
  int16_t fPrepared = 0;

 protected:
  // The before-snapshot (queued records and whole objects, references for the after one), the
  // recording set aside, and the room the after-snapshot needs made sure of.
  void WriteBeforeSnapshot();
  void WriteAfterSnapshot();
  // For a command freed after its change began and before it ended (a tracker given up): the
  // before-snapshot is read back.
  void AbandonChange();

 private:
  // Reads a snapshot block into the live objects with the world's recording flag cleared, then
  // swaps recordings back when the command holds one.
  void ReadSnapshot(Handle block, IdMatchingReader*& reader);
  // Reads the before-snapshot back after a failed change.
  void RollBack();
  void DropSnapshots();
};

// What IWorldChangeCommand asks for the document whose change count a change raises: the
// document classes install it; without it a change raises no document's count.
using TargetDocumentProc = TDocument* (*)(TLink* target);
void SetTargetDocumentProc(TargetDocumentProc proc);

// Engine calls: while one is under way (its progress callback pumps events), no world-changing
// command is performed; the application queues it until the call returns.
class EngineCallScope {
 public:
  EngineCallScope();
  ~EngineCallScope();
  EngineCallScope(const EngineCallScope&) = delete;
  EngineCallScope& operator=(const EngineCallScope&) = delete;
};
bool InEngineCall();
