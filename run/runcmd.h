// TRunCmd: the command that runs, steps, replays or jumps through the frames of one world.
// The application performs it from its queue; each performance computes or shows frames for
// at most 60 ticks (no limit while exactly one document is open) and posts the command again,
// so menus, windows and Stop stay live between slices. Inside a slice the application handles
// one pending event at most every 10 ticks, from the slice and from the engine's progress
// callback; a command the user chooses meanwhile waits in the queue until the slice ends, so
// the world is never changed or freed under the engine.
#pragma once

#include <cstdint>

#include "core/command.h"
#include "dialogs/progress_indicator.h"
#include "engine/engine.h"
#include "toolbox/types.h"

class TRunWorld;
class TLink;

constexpr int16_t kSliceTicks = 60;
constexpr int16_t kEventTicks = 10;
constexpr int16_t kProgressDelayTicks = 600;
constexpr int16_t kProgressTicks = 20;
// The progress window's title: entry 12 of string list 1110.
constexpr int16_t kRunTitleList = 1110;
constexpr int16_t kRunTitleEntry = 12;

// What a run carries a drag to: the gadget under the mouse.
class RunDragTarget {
 public:
  virtual ~RunDragTarget() = default;
  // Whether a drag that starts at the point changes the world (its frames then end there).
  virtual bool DragChangesWorld(SKPoint point) = 0;
  // One drag step (phase 0 press, 1 move, 2 release); true when the partner is to be told.
  virtual bool TrackDrag(int16_t phase, SKPoint anchor, SKPoint previous, SKPoint point, bool moved) = 0;
};

// The view a carried drag was forwarded from.
class RunDragPartner {
 public:
  virtual ~RunDragPartner() = default;
  virtual bool IsTracking() = 0;
  virtual void DragTracked(RunDragTarget* target, int16_t phase) = 0;
  // Takes one pending mouse event without waiting: true when one came (a release ends the
  // drag); point answers the mouse position either way.
  virtual bool TakeMouseEvent(SKPoint* point) = 0;
};

// A run reports to the program's progress window (dialog 3002) once a frame takes long; the
// window's Stop stops the run.
class TRunCmd : public TCommand, public TProgressOwner {
 public:
  SK_CLASS(532, TCommand)
  ~TRunCmd() override;
  void Initialize() override;
  void DoIt() override;
  bool IsReady() override;
  void TrackFeedback(SKLongPt, SKLongPt, bool, bool) override {}

  virtual void IRunCmd(int16_t number, TDocument* document, TEventHandler* view, NonAbstractObject* notify,
                       TRunWorld* world, int16_t stopFrame, int16_t goTo, int16_t stopOthers);
  virtual void UpdateMainView();
  virtual void StartTracking(RunDragPartner* partner, RunDragTarget* target, SKPoint point);
  virtual void YieldToEvents();
  virtual void Stop();
  virtual void Step();
  virtual void TrackStep(int16_t phase, SKPoint point);
  virtual void FinishAndStop();
  virtual void Progress(Extended a, Extended b, Extended c);
  virtual void BeginStep();
  virtual bool IsRunMode() { return fGoTo == 0; }
  virtual void Cancel() { Stop(); }
  virtual bool ShowsProgress();
  virtual void DetachProgress();
  virtual PString CommandLabel();
  virtual void ReportProgress();
  virtual PString ProgressTitle();
  virtual void EndTracking();
  // The carried drag's target leaves the world, or its partner view goes: the drag ends
  // without a further step.
  void ForgetDrag(const void* targetOrPartner);
  void StopRequest() override { Stop(); }
  void GetProgressTitle(PString& title) override { title = ProgressTitle(); }

  bool IsStopped() const { return fStopped != 0; }
  // Takes up a stopped command again with a new stop frame (a scrub moving on).
  void Resume(int16_t stopFrame);
  // The failure the progress callback caught, raised once the engine call has returned.
  void StoreFailure(int16_t code, int32_t message);

  int16_t fSynchronous = 0;
  int16_t fFailureCode = 0;
  int32_t fFailureMessage = 0;
  int32_t fNextProgressTick = 0;
  Extended fFraction = 0;
  TRunWorld* fWorld = nullptr;
  int16_t fStopped = 1;
  int16_t fStopFrame = 0;
  int16_t fLastFrame = -1;
  int16_t fGoTo = 0;
  RunDragTarget* fTarget = nullptr;
  int16_t fDragChangesWorld = 0;
  RunDragPartner* fPartner = nullptr;
  SKPoint fAnchor = 0, fPrevious = 0, fNext = 0;

 private:
  bool InQueue() const;
  void DoneTest();
};

TRunCmd* NewRunCmd();

// Command 1043: goes to frame 0, then the recording starts again from there.
class TResetStartHereCmd : public TRunCmd {
 public:
  void DoIt() override;
};
// Command 1100: forgets the recording and loads the world into the engine again.
class TResetRecordingCmd : public TCommand {
 public:
  SK_CLASS(484, TCommand)
  void DoIt() override;
  TRunWorld* fWorld = nullptr;
};
// Both raise -108 when they cannot be made.
TRunCmd* NewResetStartHereCmd(TRunWorld* world);
TCommand* NewResetRecordingCmd(TRunWorld* world);

// The run command whose slice is executing, or null.
extern TRunCmd* gCurrRunCmd;
// 1 while exactly one document is open: slices then run until the command stops.
extern int16_t gSingleDocument;
// 1 while a run command carries a drag.
extern int16_t gRunTracking;

// Makes the command current and answers the one before; the application idles every 20
// ticks while a command is current.
TRunCmd* SetCurrentRunCommand(TRunCmd* command);
// The progress callback handed to the engine for every frame of a run.
void RunProgressCallback(int32_t* abort, Extended* a, Extended* b, Extended* c);
// The clock of the run machinery (the toolbox's ticks unless a test scripts it).
using RunTickSource = int32_t (*)();
void SetRunTickSource(RunTickSource source);
int32_t RunTicks();
void InitRunModule();
