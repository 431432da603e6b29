/*
 * Holds the base behaviour of commands: their starting state, the mouse tracking steps and the
 * variants for menus and queued work. Tracking goes out through optional hooks in one shared
 * ViewTracking, and a hook that isn't set is skipped. Whether the button is still held is a flag
 * shared by all commands, so a press has to set it before ButtonReleased can answer false on the
 * strength of that flag.
 */
#include "core/command.h"

#include "platform/window.h"
#include "toolbox/failure.h"

using namespace plat;

ViewTracking& ViewTrackingServices() {
  static ViewTracking v;
  return v;
}

namespace {
bool gMouseStillDown = false;
}

void SetMouseStillDown() { gMouseStillDown = true; }
void ClearMouseStillDown() { gMouseStillDown = false; }
bool IsMouseStillDown() {
  // The key state can clear the flag but not set it, so a second press after a release still reads
  // as released until SetMouseStillDown is called.
  if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) gMouseStillDown = false;
  return gMouseStillDown;
}

void InitCommand(TCommand* c, int16_t number, TDocument* document, TEventHandler* view, NonAbstractObject* notify) {
  c->fNumber = number;
  c->fDocument = document;
  c->fView = view;
  c->fNotify = notify;
  c->fDone = 0;
  c->fCanUndo = 1;
  c->fCausesChange = 1;
  c->fAffectsClipboard = 0;
  c->fFreesOnCompletion = 1;
  c->fReady = 1;
  c->fStaysQueued = 0;
  c->fTracksMouse = 0;
  c->fConstrainsMouse = 0;
  c->fNotifyEveryRound = 0;
  c->fPriority = 64;
  c->fMousePoint = {};
}

void TCommand::InitFields() {
  fDocument = nullptr;
  fView = nullptr;
  fDone = 0;
  fCanUndo = 1;
  fCausesChange = 1;
  fAffectsClipboard = 0;
  fFreesOnCompletion = 1;
  fReady = 1;
  fStaysQueued = 0;
}

void TCommand::Fields(void (*)(const char*, void*), void*) {}
void TCommand::Commit() {}
void TCommand::DoIt() {}
void TCommand::RedoIt() {}
void TCommand::UndoIt() {}

bool TCommand::ButtonReleased() {
  // A move made while the button was down came before the release, however late it is taken:
  // it is followed first.
  MSG move;
  // The move stays in the queue, so this keeps answering false until the caller takes it out.
  if (PeekMessage(&move, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE) && (move.wParam & MK_LBUTTON)) return false;
  // A release in the queue ends tracking even while the key state still reads "down".
  const ApplicationServices& s = AppServices();
  if (s.takeButtonUp && s.takeButtonUp()) ClearMouseStillDown();
  return !IsMouseStillDown();
}

void TCommand::TrackConstrain(SKLongPt anchor, SKLongPt previous, SKLongPt& next) {
  ViewTracking& v = ViewTrackingServices();
  if (fView && v.constrain) v.constrain(fView, anchor, previous, next);
}

void TCommand::TrackFeedback(SKLongPt anchor, SKLongPt previous, bool turnOn, bool moved) {
  ViewTracking& v = ViewTrackingServices();
  if (fView && v.feedback) v.feedback(fView, anchor, previous, turnOn, moved);
}

TCommand* TCommand::TrackMouse(int16_t phase, SKLongPt anchor, SKLongPt previous, SKLongPt& next, bool moved) {
  ViewTracking& v = ViewTrackingServices();
  if (fView && v.track) v.track(fView, phase, anchor, previous, next, moved);
  // The test comes after the track hook because the hook may change next. Ending phase 2 outside
  // the view, or without a view or hook to ask, yields null instead of this command.
  if (phase == 2 && (!fView || !v.shownAndContains || !v.shownAndContains(fView, next))) return nullptr;
  return this;
}

void TMenuCommand::InitCommandBase(int16_t number, TDocument* document, TEventHandler* view, NonAbstractObject* notify) {
  InitCommand(this, number, document, view, notify);
  // These must follow InitCommand, which sets both to 1.
  fCanUndo = 0;
  fCausesChange = 0;
}

void TMenuCommand::IMenuCommand(int16_t number) { InitCommandBase(number, nullptr, nullptr, nullptr); }

void TQueuedCommand::IMenuCommand(int16_t number) {
  TMenuCommand::IMenuCommand(number);
  fStaysQueued = 1;
  fFreesOnCompletion = 0;
  fPriority = 95;
  fReady = 0;
}

void TQueuedCommand::DoIt() {
  CatchFailure([&] { DoQueuedWork(); });
}

void TQueuedCommand::DoQueuedWork() { fReady = 0; }

TQueuedCommand::~TQueuedCommand() {
  // Completion doesn't free this command, so it may still be queued when destroyed; the queue must
  // not keep its pointer.
  if (AppServices().unqueueCommand) AppServices().unqueueCommand(this);
}

// SetCursor returns the cursor it replaces, so nested WaitCursors restore correctly when destroyed
// in reverse order.
WaitCursor::WaitCursor() : previous_(SetCursor(LoadStandardCursor(IDC_WAIT))) {}
WaitCursor::~WaitCursor() { SetCursor(previous_); }
