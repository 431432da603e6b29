#include "app/world_change.h"

#include <optional>
#include <utility>

#include "toolbox/bytestream.h"
#include "toolbox/failure.h"
#include "toolbox/tagreader.h"
#include "toolbox/tagwriter.h"
#include "world/historybase.h"
#include "world/world.h"

namespace {

TargetDocumentProc gTargetDocument = nullptr;
int gEngineCallDepth = 0;

// Room a reference record needs at most: the id, tag 666 and the end mark, padded.
constexpr uint32_t kReferenceRoom = 16;
// Room beyond the before-snapshot's own size made sure of for the after-snapshot.
constexpr uint32_t kAfterSnapshotSlack = 1024;

// A writer on a block of its own, the stream header written, the block taken from it.
TSnapshotWriter* MakeSnapshotWriter(Handle* block) {
  TSnapshotWriter* writer = NewSnapshotWriter();
  OnFailure([&] { writer->WriteHeader(); }, [&](const Failure&) { delete writer; });
  *block = writer->DetachHandle();
  return writer;
}

uint32_t PendingReferences(const TSnapshotWriter* writer) {
  uint32_t n = 0;
  for (const TSnapshotWriter::Entry& e : writer->fPending) n += e.tag == -1;
  return n;
}

void Reserve(TSnapshotWriter* writer, uint32_t bytes) {
  if (auto* stream = dynamic_cast<HandleStream*>(writer->fStream)) stream->Reserve(bytes);
}

}  // namespace

void SetTargetDocumentProc(TargetDocumentProc proc) { gTargetDocument = proc; }

EngineCallScope::EngineCallScope() { ++gEngineCallDepth; }
EngineCallScope::~EngineCallScope() { --gEngineCallDepth; }
bool InEngineCall() { return gEngineCallDepth > 0; }

TWorldChangeCommand::~TWorldChangeCommand() {
  DropSnapshots();
  delete fBeforeReader;
  delete fAfterReader;
  TWorld* world = TargetWorld();
  if (!fSavedHistory || !world || world->fHistory == fSavedHistory) return;
  // A change given up before it ended gives the world its recording back; otherwise the
  // recording the command set aside is not the world's any more.
  if (!world->fHistory && CatchFailure([&] { world->SwapHistory(fSavedHistory); }) == std::nullopt) return;
  fSavedHistory->Free();
}

void TWorldChangeCommand::AbandonChange() {
  // Begun (the before-snapshot taken) but never finished: what the change did is read back.
  if (fPrepared && fBeforeWriter && fBeforeBlock) CatchFailure([&] { RollBack(); });
}

void TWorldChangeCommand::IWorldChangeCommand(int16_t number, TEventHandler* view, TLink* target,
                                              int16_t canUndo) {
  InitCommand(this, number, gTargetDocument && target ? gTargetDocument(target) : nullptr, view, nullptr);
  fTarget = target;
  fCanUndo = canUndo ? 1 : 0;
  fCausesChange = 1;
  fResetsRecording = 1;
  // The before-snapshot serves the rollback of a failed change, with or without undo.
  fBeforeWriter = MakeSnapshotWriter(&fBeforeBlock);
  if (fCanUndo) fAfterWriter = MakeSnapshotWriter(&fAfterBlock);
}

TWorld* TWorldChangeCommand::TargetWorld() const {
  if (auto* world = dynamic_cast<TWorld*>(fTarget)) return world;
  return WorldOf(fTarget);
}

bool TWorldChangeCommand::IsReady() { return !InEngineCall(); }

void TWorldChangeCommand::AddToSnapshots(TLink* object, int16_t tag) {
  if (fBeforeWriter) fBeforeWriter->QueueTag(tag, object);
  if (fAfterWriter) fAfterWriter->QueueTag(tag, object);
}

void TWorldChangeCommand::RecordTag(TLink* object, int16_t tag) {
  if (tag != -2) {
    AddToSnapshots(object, tag);
    return;
  }
  if (fBeforeWriter) fBeforeWriter->QueueObject(0, object);
  if (fAfterWriter) fAfterWriter->QueueObject(0, object);
}

void TWorldChangeCommand::HandleSnapshotMemoryFull(int16_t error, int32_t message) {
  RaiseFailure(error, message);
}

void TWorldChangeCommand::WriteBeforeSnapshot() {
  if (fBeforeWriter) {
    auto full = Guard(
        [&] {
          fBeforeWriter->FlushQueuedTags();
          if (fAfterWriter) fAfterWriter->FlushReferences();
        },
        [&](const Failure& f) {
          if (f.code != kMemFullErr) return Handled::PassOn;
          HandleSnapshotMemoryFull(f.code, f.message);
          return Handled::Resume;
        });
    if (full) {
      // The derived command chose to go on: the change cannot be undone nor rolled back.
      DropSnapshots();
      fCanUndo = 0;
      return;
    }
    // Room for what is still to be written, so that a change is never stopped by the memory
    // its after-snapshot needs: the references of the objects it makes, and the new state.
    Reserve(fBeforeWriter, kReferenceRoom * (PendingReferences(fBeforeWriter) + 1));
    if (fAfterWriter) {
      uint32_t written = fBeforeWriter->fStream->GetPosition();
      Reserve(fAfterWriter, written + kAfterSnapshotSlack);
    }
  }
  if (fResetsRecording) {
    if (TWorld* world = TargetWorld()) fSavedHistory = world->SwapHistory(fSavedHistory);
  }
}

void TWorldChangeCommand::WriteAfterSnapshot() {
  if (fBeforeWriter) fBeforeWriter->FlushReferences();
  if (fAfterWriter) fAfterWriter->FlushQueuedTags();
  TWorld* world = TargetWorld();
  if (fResetsRecording && world && !world->fHistory && fSavedHistory) {
    // Nothing started a new recording: the world keeps its frames.
    world->SwapHistory(std::exchange(fSavedHistory, nullptr));
  }
}

void TWorldChangeCommand::CloseSnapshots() {
  for (TSnapshotWriter** writer : {&fBeforeWriter, &fAfterWriter}) {
    if (!*writer) continue;
    TSnapshotWriter* w = std::exchange(*writer, nullptr);
    OnFailure([&] { w->Finish(); }, [&](const Failure&) { delete w; });
    delete w;
  }
}

void TWorldChangeCommand::DropSnapshots() {
  delete std::exchange(fBeforeWriter, nullptr);
  delete std::exchange(fAfterWriter, nullptr);
  if (fBeforeBlock) FreeHandle(std::exchange(fBeforeBlock, nullptr));
  if (fAfterBlock) FreeHandle(std::exchange(fAfterBlock, nullptr));
}

void TWorldChangeCommand::DoIt() {
  bool prepared = fPrepared != 0;
  if (!prepared) {
    PrepareChange();
    WriteBeforeSnapshot();
  }
  Guard(
      [&] {
        if (!prepared) {
          BeforeChange();
          fPrepared = 1;
        }
        DoChange();
        AfterChange();
        WriteAfterSnapshot();
      },
      [&](const Failure& f) {
        CatchFailure([&] { RollBack(); });
        if (f.code == kQuietCancelErr) RaiseFailure(kCancelled, 0);
        return Handled::PassOn;
      });
  CloseSnapshots();
  if (!fCanUndo) DropSnapshots();
}

void TWorldChangeCommand::RollBack() {
  // The objects the change made are written as references now, so that reading unlinks them.
  if (fBeforeWriter) {
    fBeforeWriter->FlushReferences();
    fBeforeWriter->Finish();
  }
  delete std::exchange(fBeforeWriter, nullptr);
  delete std::exchange(fAfterWriter, nullptr);
  if (fAfterBlock) FreeHandle(std::exchange(fAfterBlock, nullptr));
  if (fBeforeBlock) {
    ReadSnapshot(fBeforeBlock, fBeforeReader);
  } else if (TWorld* world = TargetWorld(); world && fSavedHistory && !world->fHistory) {
    world->SwapHistory(std::exchange(fSavedHistory, nullptr));
  }
  fCanUndo = 0;
}

void TWorldChangeCommand::UndoIt() {
  if (fCanUndo) ReadSnapshot(fBeforeBlock, fBeforeReader);
}

void TWorldChangeCommand::RedoIt() {
  if (fCanUndo) ReadSnapshot(fAfterBlock, fAfterReader);
}

void TWorldChangeCommand::ReadSnapshot(Handle block, IdMatchingReader*& reader) {
  if (!block) return;
  TWorld* world = TargetWorld();
  if (!reader) {
    HandleStream* stream = MakeStream(1, block);
    FailIfNull(stream);
    IdMatchingReader* r = nullptr;
    OnFailure([&] { r = NewIdMatchingReader(); }, [&](const Failure&) { delete stream; });
    OnFailure([&] { r->Initialize(stream, world ? static_cast<TStreamObject*>(world) : fTarget); },
              [&](const Failure&) {
                if (r->fStream != stream) delete stream;
                delete r;
              });
    reader = r;
  } else if (auto* stream = dynamic_cast<HandleStream*>(reader->fStream)) {
    stream->Open(block);  // the block may have grown since the reader was made
  }
  if (!fResetsRecording || !world) {
    reader->Read();
    reader->FinishRead();
    reader->Reset();  // the live objects leave the reader's root link
    return;
  }
  // The objects changed by reading must not start a new recording.
  int16_t flag = world->SetHistoryFlag(0);
  OnFailure(
      [&] {
        reader->Read();
        reader->FinishRead();
        reader->Reset();
      },
      [&](const Failure&) { world->SetHistoryFlag(flag); });
  world->SetHistoryFlag(flag);
  if (fSavedHistory) fSavedHistory = world->SwapHistory(fSavedHistory);
}
