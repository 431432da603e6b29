// The velocity drags: a body's velocity set with the mouse, as an undoable world change. The
// dragged arrow runs from the body's position to the mouse; the vector handler's velocity scale
// turns it into the velocity. Undo and redo exchange only the body's velocity record 5254.
// While a drag runs the windows do not repaint (gPaintEnabled is 0): the arrow is drawn in
// XOR, and painting comes back at the release, or when the drag fails or is given up.
#pragma once

#include <cstdint>

#include "app/mouse_trackers.h"
#include "world/drawlink.h"

class TGlobalVectorHandler;
class TVectorMass;
class TUIWorld;

constexpr int16_t kVectorHeadCommand = 2001;
constexpr int16_t kNewVelocityCommand = 2002;

class TVectorTracker : public TMouseTracker {
 public:
  SK_CLASS(553, TMouseTracker)
  ~TVectorTracker() override;
  // -108 when the world, the handler or the thing is missing.
  virtual void IVectorTracker(int16_t command, TUIWorld* world, TVectorMass* thing, int16_t kind,
                              TGlobalVectorHandler* handler);
  // Takes the press; the drag begins when the mouse moves or the press is held 20 ticks.
  void TakePress(const TrackerPress& press);
  void TrackFeedback(SKLongPt anchor, SKLongPt previous, bool turnOn, bool moved) override;
  void PrepareChange() override;
  void AfterChange() override;
  // The velocity record, queued in both snapshots.
  virtual void NoteChangedRecords();

 protected:
  // The velocity from the arrow of the tail at the thing to the point, handed to the thing.
  void SetFromArrow(ExtVector arrow);
  void HoldPainting();
  void RestorePainting();
  void DrawXor();

 public:
  TGlobalVectorHandler* fVectorHandler = nullptr;
  TVectorMass* fThing = nullptr;
  TUIWorld* fWorld = nullptr;
  int16_t fVectorKind = 0;
  ExtVector fStartPoint{0, 0};
  int16_t fPaintHeld = 0;
};

// Drags a new velocity out of a body that has none: the arrow follows the mouse from the body.
class TNewVelocityTracker : public TVectorTracker {
 public:
  SK_CLASS(554, TVectorTracker)
  void INewVelocityTracker(TUIWorld* world, TVectorMass* thing, int16_t kind, TGlobalVectorHandler* handler);
  TCommand* TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) override;
};

// Drags the head of a shown velocity: mode 0 only its x component, 1 only its y, 2 both.
class TVectorHeadTracker : public TVectorTracker {
 public:
  SK_CLASS(555, TVectorTracker)
  // -108 without a vector entry of the kind; 40529 when the entry gives no arrow.
  void IVectorHeadTracker(TUIWorld* world, TVectorMass* thing, int16_t kind, TGlobalVectorHandler* handler,
                          int16_t mode);
  void ConstrainPoint(const ExtVector& anchor, const ExtVector& previous, ExtVector* point) override;
  TCommand* TrackPhase(int16_t phase, SKLongPt& mouse, bool moved) override;

  ExtVector fStartArrow{0, 0};
  int16_t fDragMode = 0;
};

// Installs the maker through which bodies make these trackers.
void InstallVectorTrackerMaker();
