// Commands: every user action that changes something, opens or closes a document, or tracks
// the mouse. Performing one optionally tracks the mouse, then calls DoIt; a command that can
// be undone or changes its document becomes the application's last command until the next
// such command commits it.
#pragma once

#include "core/event_handler.h"

class TDocument;

// Two signed 32-bit coordinates, horizontal first.
struct SKLongPt {
  int32_t h = 0, v = 0;
  bool operator==(const SKLongPt&) const = default;
};

// What the commands use of the views they track in (the views fill these in).
struct ViewTracking {
  plat::HWND (*window)(TEventHandler* view) = nullptr;  // the view's window, for capture
  bool (*focus)(TEventHandler* view) = nullptr;
  bool (*shownAndContains)(TEventHandler* view, SKLongPt point) = nullptr;
  void (*constrain)(TEventHandler* view, SKLongPt anchor, SKLongPt previous, SKLongPt& next) = nullptr;
  void (*feedback)(TEventHandler* view, SKLongPt anchor, SKLongPt previous, bool on, bool moved) = nullptr;
  void (*track)(TEventHandler* view, int16_t phase, SKLongPt anchor, SKLongPt previous, SKLongPt& next,
                bool moved) = nullptr;
  void (*notify)(NonAbstractObject* notify, TCommand* command) = nullptr;
};
ViewTracking& ViewTrackingServices();

class TCommand : public NonAbstractObject {
 public:
  SK_CLASS(607, NonAbstractObject)
  TEventHandler* fView = nullptr;
  TDocument* fDocument = nullptr;
  int16_t fDone = 0;
  int16_t fCanUndo = 1;
  int16_t fCausesChange = 1;
  int16_t fAffectsClipboard = 0;
  int16_t fFreesOnCompletion = 1;
  int16_t fReady = 1;
  int16_t fStaysQueued = 0;
  int16_t fTracksMouse = 0;
  int16_t fConstrainsMouse = 0;
  int16_t fNotifyEveryRound = 0;
  int16_t fPriority = 64;
  SKLongPt fMousePoint;
  NonAbstractObject* fNotify = nullptr;
  int16_t fNumber = 0;

  void InitFields() override;
  virtual void Fields(void (*callback)(const char* name, void* data), void* data);
  virtual void Commit();
  virtual void DoIt();
  virtual void RedoIt();
  virtual void UndoIt();
  virtual bool IsReady() { return fReady != 0; }
  virtual bool FreesOnCompletion() { return fFreesOnCompletion != 0; }
  virtual bool StaysQueued() { return fStaysQueued != 0; }
  virtual int16_t UndoCommandNumber() { return fDone ? 0 : 101; }
  // Takes a pending left-button release; true once the button is up.
  virtual bool ButtonReleased();
  virtual void TrackConstrain(SKLongPt anchor, SKLongPt previous, SKLongPt& next);
  virtual void TrackFeedback(SKLongPt anchor, SKLongPt previous, bool turnOn, bool moved);
  // Phase 0 begin, 1 continue, 2 end. Answers the command that goes on tracking (this one,
  // another, or null to end with nothing performed).
  virtual TCommand* TrackMouse(int16_t phase, SKLongPt anchor, SKLongPt previous, SKLongPt& next, bool moved);
  // A key message that comes while the command tracks the mouse: true when the command took
  // it (it then goes no further); by default it is handled as ever.
  virtual bool TakeTrackingKey(const plat::MSG&) { return false; }
};

// Allocates a command of the class, or null when memory is exhausted.
template <class T>
T* NewCommand() {
  return new (std::nothrow) T;
}
void InitCommand(TCommand* command, int16_t number, TDocument* document, TEventHandler* view,
                 NonAbstractObject* notify);

class TMenuCommand : public TCommand {
 public:
  SK_CLASS(594, TCommand)
  virtual void InitCommandBase(int16_t number, TDocument* document, TEventHandler* view, NonAbstractObject* notify);
  virtual void IMenuCommand(int16_t number);
};

// Work the application performs before any event, while it is ready: stays queued and is
// not freed after running.
class TQueuedCommand : public TMenuCommand {
 public:
  SK_CLASS(544, TMenuCommand)
  ~TQueuedCommand() override;
  void IMenuCommand(int16_t number) override;
  void DoIt() override;  // DoQueuedWork; its failures end the work without an alert
  virtual void DoQueuedWork();
};

// The program-wide mouse-still-down flag of the tracking loop.
void SetMouseStillDown();
bool IsMouseStillDown();
void ClearMouseStillDown();

// The wait cursor for the life of the object.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  plat::HCURSOR previous_;
};
