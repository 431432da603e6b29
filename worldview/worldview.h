// TWorldView: the base of every view of a world window. One view of a window is the master
// (the main world view); the others are its satellites, attached in order. The master passes
// every change the satellites follow (mouse position, visible area, frame, run state, tool,
// scale, drawing settings) to each of them, first attached first; a satellite asks its master
// for what only the master knows (the scale, the grid and tick positions).
#pragma once

#include <cstdint>

#include "app/offscreen.h"
#include "toolbox/dynarray.h"
#include "toolbox/extended.h"

class TWorldView;

// Routines of the grid and tick walks: view position, world value (, major flag), data.
using GridLineRoutine = void (*)(int16_t position, Extended value, void* data);
using TickRoutine = void (*)(int16_t position, Extended value, int16_t major, void* data);

struct WorldPoint {
  Extended x = 0, y = 0;
};

struct ScrollArea {
  Extended left = 0, top = 0, right = 0, bottom = 0;
};

class TWorldView : public TOffScreenView {
 public:
  SK_CLASS(573, TOffScreenView)
  ~TWorldView() override;

  void Activate(bool active) override;

  // Makes the view's window, sets the view up and attaches it to the master when one is given;
  // a failure frees the view and passes on.
  virtual void SetUp(TDocument* document, TView* superView, SKLongPoint location, SKLongPoint size,
                     int16_t hDeterminer, int16_t vDeterminer, TWorldView* master);
  virtual void RedrawNow();
  virtual int16_t IsActive() { return fWindowActive; }
  virtual void AttachView(TWorldView* satellite);
  virtual void DetachView(TWorldView* satellite);

  // ---- broadcasts (to every satellite, first attached first) ----
  virtual void PlayerModeChanged(int16_t on);
  virtual void DrawingChanged();
  virtual void UpdateTransform() {}
  virtual void PrepareToDraw() {}
  virtual void SetTrackMode(int16_t mode);
  virtual void MouseAt(WorldPoint point);
  virtual void MouseGone();
  virtual void ResetInfoKind() { ShowInfoKind(4, 0); }
  virtual void ShowInfoKind(uint8_t kind, int16_t value);
  virtual int16_t AutoScroll(SKPoint) { return 0; }
  virtual void VisibleAreaChanged(ScrollArea area, int32_t halfSize);
  virtual void FrameChanged(int16_t current, int16_t first, int16_t last);
  virtual void RunStateChanged(int16_t state);
  virtual void ToolChanged(int16_t tool, int16_t variant);
  virtual void MouseTracked(SKPoint screenBefore, SKPoint screenNow, WorldPoint worldBefore,
                            WorldPoint worldNow, int16_t wasInside, int16_t isInside);
  virtual void SetExportRange(const int16_t[5]) {}
  virtual void GetExportRange(int16_t out[5]);
  virtual void SetSequenceExport(const int16_t[3], FourCharCode) {}
  virtual void GetSequenceExport(int16_t out[3], FourCharCode* type);
  // Major, minor and finest steps in world units, and minor steps per major step.
  virtual void GetScale(Extended* major, Extended* minor, Extended* finest, int16_t* minorCount);
  virtual void ScaleChanged();
  virtual void EachGridLine(int16_t axis, GridLineRoutine routine, void* data);
  virtual void EachTick(int16_t axis, TickRoutine routine, void* data);
  virtual void TransformChanged();
  virtual void WorldChanged();
  virtual void TrackMarker(SKLongPoint viewPoint, WorldPoint world);
  virtual void MarkerAt(SKPoint, WorldPoint, int16_t) {}

  TWorldView* fMasterView = nullptr;
  TObjectList* fSatellites = nullptr;
  int16_t fWindowActive = 0;

 protected:
  // Calls op on every satellite, first attached first, over a snapshot of the list.
  template <class Op>
  void Broadcast(Op&& op);
};

template <class Op>
void TWorldView::Broadcast(Op&& op) {
  if (!fSatellites) return;
  std::vector<TWorldView*> satellites;
  for (int32_t i = 1; i <= fSatellites->fCount; ++i)
    satellites.push_back(static_cast<TWorldView*>(ListAt(i, fSatellites)));
  for (TWorldView* v : satellites) op(v);
}
