/*
 * Links the views of a window into a master with satellites and carries calls between them. Most
 * notifications here do no work of their own: they call the same method on the satellites, and
 * what a view does in answer lies in its overrides. Questions about scale, grid lines and ticks
 * travel the other way, up to the master. The link has two ends, fSatellites and fMasterView,
 * which AttachView and DetachView change together.
 */
#include "worldview/worldview.h"

#include "app/document_window.h"
#include "toolbox/failure.h"
#include "toolbox/shapes.h"

TWorldView::~TWorldView() {
  // Leaving the master's list comes first, so that no later broadcast reaches this view.
  if (fMasterView) fMasterView->DetachView(this);
  // The satellites are unlinked, not freed: each pass takes an entry off the list, so fCount falls
  // to zero and no satellite keeps a pointer to this view.
  if (fSatellites) {
    while (fSatellites->fCount > 0) DetachView(static_cast<TWorldView*>(ListAt(fSatellites->fCount, fSatellites)));
    fSatellites->Free();
    fSatellites = nullptr;
  }
}

void TWorldView::SetUp(TDocument* document, TView* superView, SKLongPoint location, SKLongPoint size,
                       int16_t hDeterminer, int16_t vDeterminer, TWorldView* master) {
  OnFailure(
      [&] {
        CreateViewWindow(document, superView, location, size, hDeterminer, vDeterminer);
        fSatellites = NewList();
        FailIfNull(fSatellites);
      },
      [&](const Failure&) { Free(); });
  // Attaching waits until the window and the list exist, so a set-up that fails never leaves a
  // freed view in the master's list.
  if (master) master->AttachView(this);
  if (TDocumentWindow* window = GetWindow()) fWindowActive = window->fIsActiveWindow;
}

void TWorldView::Activate(bool active) {
  TOffScreenView::Activate(active);
  fWindowActive = active ? 1 : 0;
}

void TWorldView::RedrawNow() {
  InvalSceneWhole();
  UpdateNow();
}

void TWorldView::AttachView(TWorldView* satellite) {
  if (!fSatellites) return;
  ListInsertLast(satellite, fSatellites);
  satellite->fMasterView = this;
}

void TWorldView::DetachView(TWorldView* satellite) {
  if (!fSatellites) return;
  if (ListGetIndex(satellite, fSatellites) > 0) ListDelete(satellite, fSatellites);
  satellite->fMasterView = nullptr;
}

void TWorldView::PlayerModeChanged(int16_t on) { Broadcast([=](TWorldView* v) { v->PlayerModeChanged(on); }); }
void TWorldView::DrawingChanged() { Broadcast([](TWorldView* v) { v->DrawingChanged(); }); }
void TWorldView::SetTrackMode(int16_t mode) { Broadcast([=](TWorldView* v) { v->SetTrackMode(mode); }); }
void TWorldView::MouseAt(WorldPoint p) { Broadcast([=](TWorldView* v) { v->MouseAt(p); }); }
void TWorldView::MouseGone() { Broadcast([](TWorldView* v) { v->MouseGone(); }); }

void TWorldView::ShowInfoKind(uint8_t kind, int16_t value) {
  Broadcast([=](TWorldView* v) { v->ShowInfoKind(kind, value); });
}

void TWorldView::VisibleAreaChanged(ScrollArea area, int32_t halfSize) {
  Broadcast([=](TWorldView* v) { v->VisibleAreaChanged(area, halfSize); });
}

void TWorldView::FrameChanged(int16_t current, int16_t first, int16_t last) {
  Broadcast([=](TWorldView* v) { v->FrameChanged(current, first, last); });
}

void TWorldView::RunStateChanged(int16_t state) { Broadcast([=](TWorldView* v) { v->RunStateChanged(state); }); }

void TWorldView::ToolChanged(int16_t tool, int16_t variant) {
  Broadcast([=](TWorldView* v) { v->ToolChanged(tool, variant); });
}

void TWorldView::MouseTracked(SKPoint screenBefore, SKPoint screenNow, WorldPoint worldBefore, WorldPoint worldNow,
                              int16_t wasInside, int16_t isInside) {
  Broadcast([=](TWorldView* v) { v->MouseTracked(screenBefore, screenNow, worldBefore, worldNow, wasInside, isInside); });
}

void TWorldView::GetExportRange(int16_t out[5]) {
  const int16_t neutral[5] = {0, 1, 0, 1, 1};
  for (int i = 0; i < 5; ++i) out[i] = neutral[i];
}

void TWorldView::GetSequenceExport(int16_t out[3], FourCharCode* type) {
  out[0] = 0, out[1] = -1, out[2] = 0;
  *type = MakeFourCharCode("TEXT");
}

// The question climbs from master to master until an override answers it; a view with no master
// gives 1 for all four values.
void TWorldView::GetScale(Extended* major, Extended* minor, Extended* finest, int16_t* minorCount) {
  if (fMasterView) {
    fMasterView->GetScale(major, minor, finest, minorCount);
    return;
  }
  *major = *minor = *finest = 1.0L;
  *minorCount = 1;
}

// Satellites hear of the transform before the scale. One that keeps this base method then runs its
// own TransformChanged a second time.
void TWorldView::ScaleChanged() {
  TransformChanged();
  Broadcast([](TWorldView* v) { v->ScaleChanged(); });
}

void TWorldView::EachGridLine(int16_t axis, GridLineRoutine routine, void* data) {
  if (fMasterView) fMasterView->EachGridLine(axis, routine, data);
}

void TWorldView::EachTick(int16_t axis, TickRoutine routine, void* data) {
  if (fMasterView) fMasterView->EachTick(axis, routine, data);
}

void TWorldView::TransformChanged() { Broadcast([](TWorldView* v) { v->TransformChanged(); }); }
void TWorldView::WorldChanged() { Broadcast([](TWorldView* v) { v->WorldChanged(); }); }

void TWorldView::TrackMarker(SKLongPoint viewPoint, WorldPoint world) {
  if (!Focus()) return;
  SKRect extent{0, 0, static_cast<int16_t>(fSize.h), static_cast<int16_t>(fSize.v)};
  SKPoint mouse;
  skGetMouse(&mouse);
  // The difference of the two origins is this view's offset inside the manager. With an offset of
  // (40, 0), a mouse at (100, 50) becomes (60, 50), which can be tested against an extent that
  // starts at zero.
  SKLongPoint o = fManager ? OriginInRoot() - fManager->OriginInRoot() : SKLongPoint{};
  mouse = MakeSKPoint(static_cast<int16_t>(SKPointH(mouse) - o.h), static_cast<int16_t>(SKPointV(mouse) - o.v));
  int16_t inside = skPtInRect(mouse, &extent) ? 1 : 0;
  SKPoint local = MakeSKPoint(static_cast<int16_t>(viewPoint.h), static_cast<int16_t>(viewPoint.v));
  Broadcast([=](TWorldView* v) { v->MarkerAt(local, world, inside); });
}
