// Event handlers and the target chain. Keys, menu commands, menu set-up and the command
// operations go to the current target first and down fNextHandler until a handler answers;
// the application is the last link and answers the command operations itself.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "toolbox/object.h"

class TCommand;

constexpr int32_t kNeverIdle = 0x7FFFFFFF;  // idle interval: no idle calls

enum IdlePhase : int16_t { kIdleBegin = 0, kIdleContinue = 1, kIdleEnd = 2 };

class TEventHandler : public NonAbstractObject {
 public:
  SK_CLASS(587, NonAbstractObject)
  ~TEventHandler() override;

  TEventHandler* fNextHandler = nullptr;
  int32_t fIdleInterval = kNeverIdle;  // ticks
  int32_t fLastIdleTick = 0;           // tick of the last idle call that did not end idling

  virtual void ChainHook();
  virtual void Fields(void (*callback)(const char* name, void* data), void* data);
  // Idle work for a phase; nonzero when the caller must not touch this handler again in
  // this pass. Not passed on: each handler of the chain gets its own call.
  virtual int16_t DoIdle(IdlePhase phase);
  virtual TCommand* DoKeyCommand(int16_t character, int16_t keyCode, const plat::MSG* event);
  virtual TCommand* DoCommandKey(int16_t key, const plat::MSG* event);
  virtual void ChainHookWith(int32_t value);
  virtual TCommand* DoMenuCommand(int16_t command);
  virtual void DoSetupMenus();
  virtual void PassToSuperView(void* data, int16_t word);
  virtual void CommitLastCommand();
  virtual TCommand* GetLastCommand();
  virtual TCommand* NextQueuedCommand();
  virtual void PerformCommand(TCommand* command);
  virtual void PostCommand(TCommand* command);
};

// The handler keys and menu commands go to first (the application while nothing else is).
extern TEventHandler* gTarget;

// What the core uses of the application object, which fills these when it starts and
// empties them when it goes. The layers below the application (the world model among them)
// reach it only through here; while no application runs every entry is empty.
struct ApplicationServices {
  // The application object: the last link of every target chain.
  TEventHandler* application = nullptr;
  // Makes a handler the target.
  void (*setTarget)(TEventHandler* handler) = nullptr;
  // Takes a button release waiting in the event queue; true when there was one.
  bool (*takeButtonUp)() = nullptr;
  // Takes a command out of the application's command queue (one being freed).
  void (*unqueueCommand)(TCommand* command) = nullptr;
};
ApplicationServices& AppServices();

// Hands a command to the application's queue. With no application running a command that
// frees itself on completion is freed; any other stays its maker's.
void PostToApplication(TCommand* command);

void InitEventHandler(TEventHandler* handler, TEventHandler* next);
// Calls routine for first and every handler after it; the next link is read before the
// routine runs, so the routine may unlink or free its handler.
void ForEachInChain(TEventHandler* first, void (*routine)(TEventHandler* handler, void* data), void* data);
