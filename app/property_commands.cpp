/*
 * Applies one edit to a list of targets as a single world change. The initialiser creates the root
 * link, AddTarget fills it, PrepareChange queues what the before-snapshot has to record, and
 * DoChange edits the targets one by one. Subclasses supply ApplyToTarget, and property commands
 * also replace QueueTargets to record by property instead of by whole list.
 */
#include "app/property_commands.h"

#include <new>

#include "toolbox/failure.h"
#include "toolbox/tagwriter.h"
#include "world/equation.h"
#include "world/link.h"
#include "world/world.h"

namespace {

// Raises a failure when memory is exhausted, so callers need no null test.
template <class T>
T* Make() {
  T* command = new (std::nothrow) T();
  FailIfNull(command);
  return command;
}

// Carries the command and the current target through the void pointer of the DoToProperty
// callback. It lives on the stack of QueueTargets, for one target at a time.
struct QueueContext {
  TTargetListCommand* command;
  TLink* object;
};

void QueueRecord(int16_t tag, void* data) {
  auto* c = static_cast<QueueContext*>(data);
  c->command->RecordTag(c->object, tag);
}

}  // namespace

// ---- TTargetListCommand ----

TTargetListCommand::~TTargetListCommand() {
  // Null when the command is freed before its initialiser ran. The targets are unlinked first
  // because only the root link belongs to the command.
  if (fTargets) {
    fTargets->UnlinkAll();
    fTargets->Free();
    fTargets = nullptr;
  }
}

void TTargetListCommand::ITargetListCommand(int16_t number, TLink* target, int16_t canUndo) {
  IWorldChangeCommand(number, nullptr, target, canUndo);
  fTargets = NewRootLink();
}

// Needs the root link, so ITargetListCommand must have run.
void TTargetListCommand::AddTarget(TLink* object) { TLink::LinkAdd(fTargets, object); }

void TTargetListCommand::QueueTargets() {
  for (int32_t i = 1; i <= fTargets->fCount; ++i) RecordTag(fTargets->LinkedAt(i), -2);
}

void TTargetListCommand::PrepareChange() {
  // Without undo the before-snapshot still serves the rollback of a failed change.
  if (fBeforeWriter) QueueTargets();
  TWorldChangeCommand::PrepareChange();
}

void TTargetListCommand::DoChange() {
  TWorldChangeCommand::DoChange();
  for (int32_t i = 1; i <= fTargets->fCount; ++i) ApplyToTarget(fTargets->LinkedAt(i));
  // Told once after the whole list: three targets mean three ApplyToTarget calls but one
  // ObjectsEdited.
  if (TWorld* world = TargetWorld()) world->ObjectsEdited(0);
}

// ---- TPropertyCommand ----

void TPropertyCommand::IPropertyCommand(int16_t number, TLink* target, int16_t canUndo, FourCharCode code) {
  ITargetListCommand(number, target, canUndo);
  fPropertyCode = code;
}

// Records two groups for each target: the tags DoToProperty reports for the target itself, and the
// other objects that change along with the property. The relevant flag is declared outside the
// loop, so all targets share it.
void TPropertyCommand::QueueTargets() {
  int16_t relevant = 0;
  for (int32_t i = 1; i <= fTargets->fCount; ++i) {
    QueueContext context{this, fTargets->LinkedAt(i)};
    context.object->DoToProperty(fPropertyCode, &relevant, QueueRecord, &context);
    // The lambda captures nothing, so that it can serve as a plain callback; the command travels
    // as the data pointer.
    context.object->EachObjectChangedWith(
        fPropertyCode, [](TLink* other, void* data) { static_cast<TPropertyCommand*>(data)->RecordTag(other, -2); },
        this);
  }
  // A change made without undo keeps the recording set aside for its whole course.
  if (fCanUndo) fResetsRecording = relevant ? 1 : 0;
}

// ---- the typed commands ----

void TDoPropertyCommand::ApplyToTarget(TLink* object) { object->SetSpecialProperty(fPropertyCode); }

void TSelectRadioCommand::ApplyToTarget(TLink* object) { object->SelectRadioProperty(fPropertyCode); }

TSetValueObjectCommand::~TSetValueObjectCommand() { fValue = FreeObject(fValue); }

void TSetValueObjectCommand::ISetValueObjectCommand(int16_t number, TLink* target, int16_t canUndo,
                                                    FourCharCode code, const TEquation& value) {
  IPropertyCommand(number, target, canUndo, code);
  fValue = NewEquation();
  // The command keeps its own copy, so the caller's equation may change or go afterwards. fValue
  // is set before the copying, which lets the destructor free it if that fails.
  fValue->CopyFrom(value);
}

void TSetPlainShortCommand::ISetPlainShortCommand(int16_t number, TLink* target, int16_t canUndo, int16_t value) {
  ITargetListCommand(number, target, canUndo);
  fValue = value;
}
void TSetPlainShortCommand::ApplyToTarget(TLink* object) {
  // This command is given no property code, so four blanks stand in its place.
  object->SetShortProperty(MakeFourCharCode("    "), fValue);
}

// ---- constructors ----

TTargetListCommand* NewTargetListCommand() { return Make<TTargetListCommand>(); }
// The factories return commands without number, targets or value; the matching initialiser has to
// run before targets are added.
TPropertyCommand* NewPropertyCommand() { return Make<TPropertyCommand>(); }
TDoPropertyCommand* NewDoPropertyCommand() { return Make<TDoPropertyCommand>(); }
TSetBooleanCommand* NewSetBooleanCommand() { return Make<TSetBooleanCommand>(); }
TSelectRadioCommand* NewSelectRadioCommand() { return Make<TSelectRadioCommand>(); }
TSetValueObjectCommand* NewSetValueObjectCommand() { return Make<TSetValueObjectCommand>(); }
TSetStringCommand* NewSetStringCommand() { return Make<TSetStringCommand>(); }
TSetColorCommand* NewSetColorCommand() { return Make<TSetColorCommand>(); }
TSetShortCommand* NewSetShortCommand() { return Make<TSetShortCommand>(); }
TSetRealCommand* NewSetRealCommand() { return Make<TSetRealCommand>(); }
TSetPopupCommand* NewSetPopupCommand() { return Make<TSetPopupCommand>(); }
TSetPlainShortCommand* NewSetPlainShortCommand() { return Make<TSetPlainShortCommand>(); }
