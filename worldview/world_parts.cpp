#include "worldview/world_parts.h"

#include <new>
#include <utility>
#include <vector>

#include "run/stopwhen.h"
#include "toolbox/failure.h"
#include "toolbox/blocks.h"
#include "toolbox/tagreader.h"
#include "toolbox/tagwriter.h"
#include "toolbox/worldstream.h"
#include "world/constraint.h"
#include "world/group.h"
#include "worldview/uiworld.h"
#include "world/forcefields.h"

namespace {

constexpr int16_t kEngineStream = 1;  // the little-endian form, as undo and the clipboard

// The part of the class and the objects it needs (a force field's group goes first), written
// from a world read from the default world's resource into a block of the engine's form.
Handle DefaultWorldPart(int16_t classId) {
  TUIWorld* scratch = NewUIWorld(nullptr);
  FailIfNull(scratch);
  Handle block = nullptr;
  OnFailure(
      [&] {
        TLink* part = FindWorldPart(scratch, classId);
        if (!part) RaiseFailure(kBadWorldResource, 0);
        std::vector<TStreamObject*> objects;
        if (auto* field = dynamic_cast<TConstraint*>(part); field && field->fGroup) objects.push_back(field->fGroup);
        objects.push_back(part);
        TTagWriter* writer = WriteWorldObjects(objects, 1, nullptr, kEngineStream, nullptr);
        block = writer->DetachHandle();
        delete writer;
      },
      [&](const Failure&) {
        scratch->FreeLinkedObjects();
        scratch->Free();
      });
  scratch->FreeLinkedObjects();
  scratch->Free();
  return block;
}

}  // namespace

int16_t WorldPartClass(int16_t command) {
  switch (command) {
    case cGravity: return TGravCnstr::kClassId;
    case cAirResistance: return TAirCnstr::kClassId;
    case cElectricForce: return TElectCnstr::kClassId;
    case cCustomForce: return TCustomCnstr::kClassId;
    case cCollisionInclude: case cCollisionExclude: return TCollisionGroup::kClassId;
    case cStopConditions: return TStopWhen::kClassId;
    default: return 0;
  }
}

TLink* FindWorldPart(TUIWorld* world, int16_t classId) {
  for (int32_t i = 1; world && i <= world->CountLinks(); ++i)
    if (TLink* link = world->LinkedAt(i); link && link->IsMember(classId)) return link;
  return nullptr;
}

TAddWorldPartCommand::~TAddWorldPartCommand() {
  AbandonChange();
  if (fObjects) {
    fObjects->FreeRootLink();  // read but never handed to the world
    delete std::exchange(fObjects, nullptr);
  }
}

void TAddWorldPartCommand::IAddWorldPartCommand(int16_t command, TUIWorld* world) {
  OnFailure(
      [&] {
        IWorldChangeCommand(command, nullptr, world, 1);
        fWorld = world;
        fCausesChange = 1;
        Handle block = DefaultWorldPart(WorldPartClass(command));
        OnFailure([&] { fObjects = ReadWorldFromHandle(block, kEngineStream, world, nullptr, nullptr); },
                  [&](const Failure&) { FreeHandle(block); });
        FreeHandle(block);
        if (!fObjects) RaiseFailure(kMemFullErr, 0);
      },
      [&](const Failure&) { Free(); });
}

void TAddWorldPartCommand::BeforeChange() {
  // Undo takes the new objects away again: the snapshot before holds them as references only.
  if (fObjects && fObjects->RootLink()) {
    TStreamObject* root = fObjects->RootLink();
    for (int32_t i = 1, n = root->CountLinks(); i <= n; ++i) {
      TStreamObject* object = root->LinkAt(i);
      if (fBeforeWriter) fBeforeWriter->QueueObject(1, object);
      if (fAfterWriter) fAfterWriter->QueueObject(0, object);
    }
    fObjects->FinishRead();
  }
  TWorldChangeCommand::BeforeChange();
}

void TAddWorldPartCommand::DoChange() {
  TWorldChangeCommand::DoChange();
  // The command that asked for the part, now that the world has it, as part of this change: its
  // dialog runs here (Cancel gives the whole change up), and Collide or Do Not Collide lists the
  // selected pairs, so that Undo takes back the part with what was done to it.
  int16_t handled = 0;
  TCommand* next = fWorld->DoMenuCommand(fNumber, &handled);
  if (!next) return;
  OnFailure([&] { next->DoIt(); }, [&](const Failure&) { next->Free(); });
  next->Free();
}

void TAddWorldPartCommand::DoIt() {
  TWorldChangeCommand::DoIt();
  if (fObjects) delete std::exchange(fObjects, nullptr);  // the objects are the world's now
}

void TAddWorldPartCommand::UndoIt() {
  TWorldChangeCommand::UndoIt();
  fWorld->InvalidateAll();
}

void TAddWorldPartCommand::RedoIt() {
  TWorldChangeCommand::RedoIt();
  fWorld->InvalidateAll();
}

TCommand* AddMissingWorldPart(TUIWorld* world, int16_t command) {
  const int16_t classId = WorldPartClass(command);
  if (classId == 0 || FindWorldPart(world, classId)) return nullptr;
  world->PrepareForEdit();
  auto* c = new (std::nothrow) TAddWorldPartCommand;
  FailIfNull(c);
  c->IAddWorldPartCommand(command, world);  // frees itself when it fails
  return c;
}
