#include "dialogs/dialog_command.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "app/document.h"
#include "dialogs/dialog_window.h"
#include "toolbox/failure.h"
#include "toolbox/tagreader.h"
#include "world/link.h"

using namespace plat;

namespace {

// The dialog commands whose dialog is running, to find a dialog that already shows an object.
std::vector<TDialogCommand*>& Running() {
  static std::vector<TDialogCommand*> running;
  return running;
}

// A window made for the command goes with its native dialog once that exists.
template <class W>
void FreeWindow(W*& window) {
  if (!window) return;
  if (window->fNative) window->fNative->Free();
  else window->Free();
  window = nullptr;
}

bool ShowsObject(TObjectDialogWindow* window, NonAbstractObject* object) {
  return window && window->fTargets && ListGetIndex(object, window->fTargets) > 0;
}

}  // namespace

TDialogCommand* ConstructDialogCommand() { return new (std::nothrow) TDialogCommand; }
TObjectDialogCommand* NewDialogCommand() { return new (std::nothrow) TObjectDialogCommand; }

void TDialogCommand::IDialogCommand(int16_t number, TLink* target, TObjectList* objects) {
  fWindow = nullptr;
  IWorldChangeCommand(number, nullptr, target, 1);
  OnFailure([&] {
    TDialogWindow* window = NewDialogWindow(number, nullptr);
    if (window && skMember(window, TObjectDialogWindow::kClassId)) {
      fWindow = static_cast<TObjectDialogWindow*>(window);
    } else {
      FreeWindow(window);  // not an object dialog
    }
    if (!fWindow) RaiseFailure(kMemFullErr, 0);
    if (objects) fWindow->SetDialogTarget(objects, fDocument, target, 1);
  }, [&](const Failure&) {
    FreeWindow(fWindow);
    Free();
  });
}

void TDialogCommand::PrepareChange() {
  if (fCanUndo && fWindow) {
    int16_t relevant = 0;
    struct Context {
      TDialogCommand* command;
      TLink* object;
    };
    struct Walk {
      TDialogCommand* command;
      int16_t* relevant;
    } walk{this, &relevant};
    fWindow->EachTarget([](NonAbstractObject* o, void* p) {
      auto* w = static_cast<Walk*>(p);
      if (!o || !skMember(o, TLink::kClassId)) return;
      Context context{w->command, static_cast<TLink*>(o)};
      // Every record the dialog can change, or the whole object (-2).
      static_cast<TLink*>(o)->DoToAnyProperty(w->command->fNumber, w->relevant, [](int16_t tag, void* c) {
        auto* ctx = static_cast<Context*>(c);
        ctx->command->RecordTag(ctx->object, tag);
      }, &context);
    }, 0, &walk);
    fResetsRecording = int16_t(fResetsRecording && relevant);
  }
  TWorldChangeCommand::PrepareChange();
}

void TDialogCommand::DoChange() {
  TObjectDialogWindow* window = std::exchange(fWindow, nullptr);
  if (!window) return;
  const int32_t cancel = window->fCancelResult;
  Running().push_back(this);
  struct Leave {
    TDialogCommand* c;
    ~Leave() { std::erase(Running(), c); }
  } leave{this};
  // The window lives until the end of its run; each change is performed and committed at once.
  runningWindow_ = window;
  struct Forget {
    TDialogCommand* c;
    ~Forget() { c->runningWindow_ = nullptr; }
  } forget{this};
  // The changes performed while the dialog runs each count for the document; Cancel gives
  // back the records and so the count they had.
  const int32_t changes = fDocument ? fDocument->GetChangeCount() : 0;
  const int32_t result = window->RunModal();
  if (result == cancel) {
    if (fDocument) fDocument->SetChangeCount(changes);
    RaiseFailure(kQuietCancelErr, 0);
  }
}

void TDialogCommand::DoIt() {
  TWorldChangeCommand::DoIt();
  // A completed dialog is not offered for undo.
  fCanUndo = 0;
  if (fBeforeBlock) FreeHandle(std::exchange(fBeforeBlock, nullptr));
  if (fAfterBlock) FreeHandle(std::exchange(fAfterBlock, nullptr));
  CloseSnapshots();
  delete std::exchange(fBeforeReader, nullptr);
  delete std::exchange(fAfterReader, nullptr);
}

TObjectDialogCommand::~TObjectDialogCommand() {
  if (fObjects) fObjects->Free();
}

void TObjectDialogCommand::IObjectDialogCommand(int16_t number, TLink* object) {
  fObjects = nullptr;
  // A dialog that already shows the object comes forward instead.
  for (TDialogCommand* c : Running())
    if (TObjectDialogWindow* w = c->RunningWindow(); w && w->fDialogId == number && ShowsObject(w, object)) {
      if (w->fNative && w->fNative->fHwnd) SetActiveWindow(w->fNative->fHwnd);
      Free();
      RaiseFailure(kQuietCancelErr, 0);
    }
  IDialogCommand(number, object ? object->GetOwner() : nullptr, nullptr);
  OnFailure([&] {
    fObjects = NewList();
    FailIfNull(fObjects);
    ListInsertLast(object, fObjects);
    fWindow->SetDialogTarget(fObjects, fDocument, fTarget, 1);
  }, [&](const Failure&) {
    FreeWindow(fWindow);
    Free();
  });
}
