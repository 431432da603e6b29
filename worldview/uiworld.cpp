#include "worldview/uiworld.h"

#include <new>

#include "toolbox/worldstream.h"
#include "worldview/mainview.h"

namespace {
constexpr int16_t kUnitHandlerClass = 431;
}  // namespace

TUIWorld::~TUIWorld() {
  if (fMainView) fMainView->fWorld = nullptr;
  fMainView = nullptr;
  fOffScreenMgr = nullptr;
  fWindow = nullptr;
  if (fMeters) fMeters->Free();
  fMeters = nullptr;
  if (fViews) fViews->Free();
  fViews = nullptr;
}

void TUIWorld::IUIWorld(TLink* document) {
  InitializeFor(document);
  fMeters = NewList();
  FailIfNull(fMeters);
  fViews = NewList();
  FailIfNull(fViews);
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

void TUIWorld::InvalidateScene() {
  if (fMainView) fMainView->InvalSceneWhole();
}

void TUIWorld::InvalidateAll() {
  if (fMainView) fMainView->InvalAllWhole();
}

void TUIWorld::InvalidateRect(const SKRect& rect) {
  if (fMainView) fMainView->InvalAll(rect);
}

void TUIWorld::InvalidateSceneRect(const SKRect& rect) {
  if (fMainView) fMainView->InvalScene(rect);
}

void TUIWorld::LinkNeedsRedraw(TLink* object) {
  auto* drawn = dynamic_cast<TDrawLink*>(object);
  if (drawn && drawn->IsInBackground())
    InvalidateAll();
  else
    InvalidateScene();
}

void TUIWorld::FrameChanged() {
  if (!fMainView) return;
  fMainView->FrameChanged(GetCurrentFrame(), 0, GetLastFrame());
  fMainView->InvalSceneWhole();
}
