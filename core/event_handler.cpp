/*
 * Gives handlers their default behaviour: a request that a subclass does not answer goes on to
 * fNextHandler, and the end of the chain answers null or does nothing. Fields and DoIdle stay with
 * the handler they are called on. A command carries ownership, so PerformCommand and PostCommand
 * free one that frees itself when no further handler can take it. The destructor and
 * PostToApplication reach the application through AppServices, whose entries may be empty.
 */
#include "core/event_handler.h"

#include "core/command.h"

TEventHandler* gTarget = nullptr;

ApplicationServices& AppServices() {
  // Built on the first call, so it is ready even for code that runs during static initialisation.
  static ApplicationServices s;
  return s;
}

void PostToApplication(TCommand* command) {
  if (TEventHandler* app = AppServices().application) app->PostCommand(command);
  else if (command && command->fFreesOnCompletion) command->Free();
}

TEventHandler::~TEventHandler() {
  // The application never keeps a freed target.
  if (gTarget == this) {
    const ApplicationServices& s = AppServices();
    TEventHandler* next = fNextHandler ? fNextHandler : s.application;
    // When the application itself dies as the target with no next handler, next is this; the
    // target is then cleared instead of being set to an object that is going away.
    if (s.application && s.setTarget && next != this) s.setTarget(next);
    else gTarget = nullptr;
  }
  fNextHandler = nullptr;
}

void InitEventHandler(TEventHandler* handler, TEventHandler* next) {
  handler->fNextHandler = next;
  // No idle calls come until the handler sets an interval of its own after this.
  handler->fIdleInterval = kNeverIdle;
  handler->fLastIdleTick = 0;
}

void ForEachInChain(TEventHandler* first, void (*routine)(TEventHandler*, void*), void* data) {
  for (TEventHandler* h = first; h;) {
    TEventHandler* next = h->fNextHandler;
    routine(h, data);
    h = next;
  }
}

void TEventHandler::ChainHook() {
  if (fNextHandler) fNextHandler->ChainHook();
}
void TEventHandler::Fields(void (*)(const char*, void*), void*) {}
int16_t TEventHandler::DoIdle(IdlePhase) { return 0; }
TCommand* TEventHandler::DoKeyCommand(int16_t character, int16_t keyCode, const plat::MSG* event) {
  return fNextHandler ? fNextHandler->DoKeyCommand(character, keyCode, event) : nullptr;
}
TCommand* TEventHandler::DoCommandKey(int16_t key, const plat::MSG* event) {
  return fNextHandler ? fNextHandler->DoCommandKey(key, event) : nullptr;
}
void TEventHandler::ChainHookWith(int32_t value) {
  if (fNextHandler) fNextHandler->ChainHookWith(value);
}
TCommand* TEventHandler::DoMenuCommand(int16_t command) {
  return fNextHandler ? fNextHandler->DoMenuCommand(command) : nullptr;
}
void TEventHandler::DoSetupMenus() {
  if (fNextHandler) fNextHandler->DoSetupMenus();
}
void TEventHandler::PassToSuperView(void* data, int16_t word) {
  if (fNextHandler) fNextHandler->PassToSuperView(data, word);
}
void TEventHandler::CommitLastCommand() {
  if (fNextHandler) fNextHandler->CommitLastCommand();
}
TCommand* TEventHandler::GetLastCommand() { return fNextHandler ? fNextHandler->GetLastCommand() : nullptr; }
TCommand* TEventHandler::NextQueuedCommand() {
  return fNextHandler ? fNextHandler->NextQueuedCommand() : nullptr;
}
// At the end of a chain without the application a command that frees itself is freed.
void TEventHandler::PerformCommand(TCommand* command) {
  if (fNextHandler) fNextHandler->PerformCommand(command);
  else if (command && command->fFreesOnCompletion) command->Free();
}
void TEventHandler::PostCommand(TCommand* command) {
  if (fNextHandler) fNextHandler->PostCommand(command);
  else if (command && command->fFreesOnCompletion) command->Free();
}
