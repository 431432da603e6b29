/*
 * Keeps the objects of a world owned, uniquely numbered and threaded on one handler chain that
 * starts at the world itself. An object that joins passes through LinkAdded, which settles its
 * owner, its id and its place in the chain; LinkRemoved takes it out of the chain and gives up the
 * ownership. The run history comes from an installed factory, which has to be set before a world
 * is initialized, since Initialize fails when no history can be made.
 */
#include "world/world.h"

#include "toolbox/blocks.h"
#include "world/thing.h"
#include "world/unithandler.h"

namespace {
WorldHistoryFactory gHistoryFactory = nullptr;
}  // namespace

void SetWorldHistoryFactory(WorldHistoryFactory factory) { gHistoryFactory = factory; }

TWorldHistory* NewWorldHistory() { return gHistoryFactory ? gHistoryFactory() : nullptr; }

TWorld* WorldOf(TLink* link) {
  if (!link || !link->fOwner) return nullptr;
  return dynamic_cast<TWorld*>(link->fOwner);
}

TWorld::~TWorld() { fHistory = ::FreeObject(fHistory); }

void TWorld::Initialize() {
  fFrameStep = 1;
  fContext = nullptr;
  fHistory = nullptr;
  fRecordHistory = 1;
  THandlerLink::Initialize();
  fHistory = NewWorldHistory();
  FailIfNull(fHistory);
  // A failure leaves the history to the destructor, with the world's maker freeing it.
  fHistory->Allocate();
}

void TWorld::LinkAdded(TLink* object) {
  THandlerLink::LinkAdded(object);
  // The old owner lets go before this world claims the object. LinkRemoved clears fOwner where it
  // still names the world being left, so a claim made earlier could not be told from the old one.
  if (object->fOwner && object->fOwner != this) TLink::LinkRemove(object->fOwner, object);
  object->fOwner = this;
  // The world keeps id 1; an object that shares an id with the world or another of its
  // objects is given the next free one (the ground keeps its 0).
  MakeUniqueID(object, nullptr, this);
  if (auto* handler = dynamic_cast<THandlerLink*>(object)) {
    // The walk stops at the tail or just before this handler, so one that is already in the chain
    // is not appended again and keeps its successors.
    THandlerLink* last = this;
    while (last->fNextHandler && last->fNextHandler != handler) last = last->fNextHandler;
    if (last->fNextHandler != handler) {
      last->fNextHandler = handler;
      handler->fNextHandler = nullptr;
    }
  }
}

void TWorld::LinkRemoved(TLink* object) {
  if (object->fOwner == this) object->fOwner = nullptr;
  if (auto* handler = dynamic_cast<THandlerLink*>(object)) {
    for (THandlerLink* h = this; h; h = h->fNextHandler) {
      if (h->fNextHandler == handler) {
        // The predecessor takes over the successor: with world, A and B in the chain, removing A
        // leaves world and B.
        h->fNextHandler = handler->fNextHandler;
        break;
      }
    }
    handler->fNextHandler = nullptr;
  }
  THandlerLink::LinkRemoved(object);
}

void TWorld::LinkIDChanged(TLink* object, int16_t) { LinkChanged(object, 1); }

void TWorld::WriteAsPart(TTagWriter* writer) {
  if (writer->MarkWritten(this) == 0) writer->WriteTag(kCopyStampRecord, this);
}

void TWorld::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag == kCopyStampRecord)
    WriteCopyStamp(writer);
  else
    THandlerLink::WriteRecord(tag, writer);
}

void TWorld::SetupMenus() {
  if (IsMemoryLow()) return;
  THandlerLink::SetupMenus();
}

void TWorld::SetSelectedState(TDrawLink* object, int16_t on, int16_t flag) {
  object->SetSelected(on, flag);
}

void TWorld::AfterRun() {
  if (fHistory) fHistory->TruncateAfterCurrent();
}

// The caller receives the old history and must look after it, because the destructor frees just
// the current one. When both are the same, the answer is the history still in use. On failure each
// history is put back under its own CatchFailure, so trouble with one does not stop the other from
// being restored.
TWorldHistory* TWorld::SwapHistory(TWorldHistory* history) {
  TWorldHistory* old = fHistory;
  if (old == history) return old;
  if (old) old->Purge(1);
  OnFailure(
      [&] {
        if (history) history->Purge(0);
        SetHistory(history);
      },
      [&](const Failure&) {
        if (history) CatchFailure([&] { history->Purge(1); });
        if (old) CatchFailure([&] { old->Purge(0); });
        fHistory = old;
      });
  return old;
}

int16_t TWorld::SetHistoryFlag(int16_t value) {
  int16_t previous = fRecordHistory;
  fRecordHistory = value;
  return previous;
}

// The first unit handler in link order gets the object; without one nothing is linked.
void TWorld::LinkToUnitHandler(TLink* object) {
  for (int32_t i = 1; i <= fCount; ++i) {
    TLink* o = LinkedAt(i);
    if (o->IsMember(TUnitHandler::kClassId)) {
      TLink::LinkAdd(o, object);
      return;
    }
  }
}

void TWorld::MoveThingTo(TThing* thing, const ExtTriple& pose) { thing->SetWorldPose(pose); }
