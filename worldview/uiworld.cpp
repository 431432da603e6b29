#include "worldview/uiworld.h"

#include <new>

#include "toolbox/worldstream.h"

namespace {
constexpr int16_t kUnitHandlerClass = 431;
}  // namespace

TUIWorld::~TUIWorld() {
  if (fMeters) fMeters->Free();
  fMeters = nullptr;
}

void TUIWorld::IUIWorld(TLink* document) {
  InitializeFor(document);
  fMeters = NewList();
  FailIfNull(fMeters);
  ReadDefaultWorld();
}

TUIWorld* NewUIWorld(TLink* document) {
  return InitializeOrFree(new (std::nothrow) TUIWorld, [&](TUIWorld& w) { w.IUIWorld(document); });
}

TStreamObject* TUIWorld::NewEmptyWorld() {
  TUIWorld* w = NewUIWorld(nullptr);
  w->FreeLinkedObjects();  // the default world's objects: a document brings its own
  return w;
}

void TUIWorld::ReadDefaultWorld() {
  ReadWorldResourceAll(kDefaultWorldResource, this);
  if (fCount == 0) RaiseFailure(kBadWorldResource, 0);
}

void TUIWorld::LinkAdded(TLink* o) {
  TRunWorld::LinkAdded(o);
  if (o->IsMember(kMeterClass)) {
    if (ListGetIndex(o, fMeters) <= 0) ListInsertLast(o, fMeters);
    InvalidateAll();
  } else if (o->IsMember(kUnitHandlerClass)) {
    fUnitHandler = o;
  }
}

void TUIWorld::LinkRemoved(TLink* o) {
  if (fMeters && ListGetIndex(o, fMeters) > 0) {
    ListDelete(o, fMeters);
    InvalidateAll();
  }
  if (o == fUnitHandler) fUnitHandler = nullptr;
  TRunWorld::LinkRemoved(o);
}

void TUIWorld::InputChanged(TLink* o) { LinkChanged(o, o->IsMember(kInputClass) ? 1 : 0); }

int32_t TUIWorld::DiskSpaceNeeded() { return 12288 + 256 * fCount; }
