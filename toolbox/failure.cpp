#include "toolbox/failure.h"

#include <cstdio>
#include <cstdlib>

#include "platform/msgbox.h"

namespace {
FailureRecord* gChainHead = nullptr;

[[noreturn]] void DefaultExit(int16_t) { std::exit(EXIT_FAILURE); }
NoHandlerExit gNoHandlerExit = DefaultExit;
}  // namespace

const char* Failure::what() const noexcept { return "toolbox failure"; }

void PushFailureHandler(FailureRecord* record, FailureRoutine routine, void* context) {
  record->routine = routine;
  record->context = context;
  record->next = gChainHead;
  gChainHead = record;
}

void PopFailureHandler(FailureRecord* record) {
  // Records leave in strict LIFO order, so the record is the head; one popped out of order is
  // still taken out, so the chain never keeps a record whose frame has ended.
  for (FailureRecord** link = &gChainHead; *link != nullptr; link = &(*link)->next)
    if (*link == record) {
      *link = record->next;
      return;
    }
}

FailureRecord* FailureChainHead() { return gChainHead; }

void ForEachFailureHandler(void (*visit)(FailureRecord* record)) {
  for (FailureRecord* r = gChainHead; r != nullptr;) {
    FailureRecord* next = r->next;
    visit(r);
    r = next;
  }
}

void SetNoHandlerExit(NoHandlerExit exit) { gNoHandlerExit = exit ? exit : DefaultExit; }

namespace failure_detail {

void NoHandler(const Failure& f) {
  plat::MessageBox(nullptr, "No handler", "whoops", plat::MB_OK | plat::MB_SYSTEMMODAL);
  gNoHandlerExit(f.code);
  std::_Exit(EXIT_FAILURE);  // an exit hook that returns must still not resume the raiser
}

void PassOn(const Failure& f) {
  if (gChainHead == nullptr) NoHandler(f);
  throw f;
}

}  // namespace failure_detail

void RaiseFailure(int16_t code, int32_t message) {
  failure_detail::PassOn(Failure(code, message));
}

void RaiseFailureWithMessage(int16_t code, int32_t message, int32_t second) {
  RaiseFailure(code, message != 0 ? message : second);
}

void FailIfNull(const void* p) {
  if (p == nullptr) RaiseFailure(kMemFullErr, 0);
}

void FailIfZero(int32_t value) {
  if (value == 0) RaiseFailure(kMissingErr, 0);
}

void FailOnError(int16_t code) {
  if (code != 0) RaiseFailure(code, 0);
}
