/*
 * Keeps a list of conditions, each an equation with an action and a remembered on/off state, and
 * carries out the action on the run world when the equation's value turns positive. The equations
 * are offered among the object's values through EachValue, and TellFrame reads their results back
 * from the frame's cursor in the same order, conditions first and the base class's values after
 * them. Property codes carrying a row digit, and a dialog opened by a menu command, are the ways
 * to edit the list. The world pointer is borrowed: it is set and cleared as links come and go and
 * may be null.
 */
#include "run/stopwhen.h"

#include <new>

#include "run/runworld.h"
#include "toolbox/menus.h"
#include "toolbox/tagreader.h"
#include "toolbox/tagwriter.h"
#include "world/historycursor.h"

namespace {
constexpr FourCharCode kAddConditionCode = MakeFourCharCode("  Ns");
}  // namespace

// Starting from the off state means that a condition already true in the first frame told to it
// acts at once.
void TStopCondition::Reset() {
  fLastState = 0;
  fAction = kStopAction;
  ClearText();
  SetText(PString("time > 1.0"));
}

TStopCondition* NewStopConditionItem() {
  auto* c = new (std::nothrow) TStopCondition;
  FailIfNull(c);
  OnFailure(
      [&] {
        c->Initialize();
        c->Reset();
      },
      [&](const Failure&) { c->Free(); });
  return c;
}

TStopWhen* NewStopWhen() {
  auto* s = new (std::nothrow) TStopWhen;
  FailIfNull(s);
  OnFailure([&] { s->Initialize(); }, [&](const Failure&) { s->Free(); });
  return s;
}

// The conditions are owned here, so they are freed before the list that holds them. The list is
// tested because NewStopWhen also frees an object whose Initialize failed, possibly before the
// list was made.
TStopWhen::~TStopWhen() {
  if (fConditions) {
    for (int32_t i = ListGetSize(fConditions); i >= 1; --i) static_cast<TStopCondition*>(ListAt(i, fConditions))->Free();
    fConditions->Free();
  }
  fConditions = nullptr;
}

void TStopWhen::Initialize() {
  THandlerLink::Initialize();
  fWorld = nullptr;
  fConditions = NewList();
  FailIfNull(fConditions);
}

int16_t TStopWhen::ConditionCount() const { return static_cast<int16_t>(ListGetSize(fConditions)); }

// Indexes here count from 0 while the list counts from 1, so index 0 reads entry 1. An index out
// of range gives null, which ForConditionCode relies on for rows that do not exist.
TStopCondition* TStopWhen::ConditionAt(int16_t index) const {
  if (index < 0 || index >= ConditionCount()) return nullptr;
  return static_cast<TStopCondition*>(ListAt(index + 1, fConditions));
}

// Shrinks from the end and grows with default conditions, so the conditions that remain keep their
// text, action and state. n must not be negative: the first loop would then reach an empty list
// and a null condition.
void TStopWhen::SetConditionCount(int16_t n) {
  while (ConditionCount() > n) {
    TStopCondition* last = ConditionAt(static_cast<int16_t>(ConditionCount() - 1));
    ListDelete(last, fConditions);
    last->Free();
  }
  while (ConditionCount() < n) ListInsertLast(NewStopConditionItem(), fConditions);
}

// Tells whether the code has the form letter, row character, two spaces; 'e', '2' and two spaces
// reach index 2, the third condition. True is returned even if that row has no condition and the
// routine was not called, so callers preset their result to notice this.
bool TStopWhen::ForConditionCode(FourCharCode code, char letter, void (*routine)(TStopCondition*, void*), void* data) {
  // The first character is the code's low byte.
  char c0 = static_cast<char>(code), c1 = static_cast<char>(code >> 8), c2 = static_cast<char>(code >> 16),
       c3 = static_cast<char>(code >> 24);
  if (c0 != letter || c2 != ' ' || c3 != ' ') return false;
  // The index is the character after '0', read unsigned.
  if (TStopCondition* condition = ConditionAt(static_cast<int16_t>(static_cast<uint8_t>(c1) - '0')))
    routine(condition, data);
  return true;
}

void TStopWhen::ForgetEndFrame() {
  if (fWorld) fWorld->fEndFrame = kNoEndFrame;
}

// ---- properties ----

int16_t TStopWhen::GetSpecialProperty(FourCharCode code) {
  if (code == kAddConditionCode) return 1;
  return THandlerLink::GetSpecialProperty(code);
}

// The new condition goes to the end, so existing rows keep their codes. The links are told
// afterwards, when the list already has its new length.
void TStopWhen::SetSpecialProperty(FourCharCode code) {
  if (code != kAddConditionCode) return THandlerLink::SetSpecialProperty(code);
  SetConditionCount(static_cast<int16_t>(ConditionCount() + 1));
  BroadcastToLinks(1);
}

TEquation* TStopWhen::GetValueProperty(FourCharCode code, Extended* lower, Extended* upper, UnitCode* unit,
                                       int16_t* enabled) {
  TEquation* found = nullptr;
  if (ForConditionCode(code, 'e', [](TStopCondition* c, void* d) { *static_cast<TEquation**>(d) = c; }, &found)) {
    // For a missing row the result is null and the caller's enabled flag stays as it was; the base
    // class is not asked.
    if (found) *enabled = 1;
    return found;
  }
  return THandlerLink::GetValueProperty(code, lower, upper, unit, enabled);
}

void TStopWhen::SetValueProperty(FourCharCode code, TEquation* value) {
  struct Set {
    TStopWhen* self;
    TEquation* value;
  } set{this, value};
  if (ForConditionCode(
          code, 'e', [](TStopCondition* c, void* d) {
            auto* s = static_cast<Set*>(d);
            SetValueFromObject(s->self, c, s->value);
          },
          &set))
    return;
  THandlerLink::SetValueProperty(code, value);
}

int16_t TStopWhen::GetPopupProperty(FourCharCode code, int16_t* item, int16_t* enabled) {
  struct Get {
    int16_t* item;
    int16_t* enabled;
  } get{item, enabled};
  // A row whose condition does not exist shows action 0, dimmed.
  const int16_t savedItem = *item, savedEnabled = *enabled;
  *item = 0;
  *enabled = 0;
  // The caller's values were saved because a code that is not a condition's must reach the base
  // class with them unchanged.
  if (ForConditionCode(
          code, 'm', [](TStopCondition* c, void* d) {
            auto* g = static_cast<Get*>(d);
            *g->item = c->fAction;
            *g->enabled = 1;
          },
          &get))
    return 1;
  *item = savedItem;
  *enabled = savedEnabled;
  return THandlerLink::GetPopupProperty(code, item, enabled);
}

// Deleting a condition moves the later ones down a row: after row 0 goes, the former row 1 answers
// to row 0. The world's end frame is dropped whenever a condition gives up the end frame action,
// by deletion or by change.
void TStopWhen::SetPopupProperty(FourCharCode code, int16_t item) {
  TStopCondition* condition = nullptr;
  if (!ForConditionCode(code, 'm', [](TStopCondition* c, void* d) { *static_cast<TStopCondition**>(d) = c; },
                        &condition))
    return THandlerLink::SetPopupProperty(code, item);
  if (!condition) return;
  if (item < 0) {
    // A negative action deletes the condition.
    if (condition->fAction == kEndFrameAction) ForgetEndFrame();
    ListDelete(condition, fConditions);
    condition->Free();
    BroadcastToLinks(1);
    return;
  }
  if (condition->fAction == kEndFrameAction && item != kEndFrameAction) ForgetEndFrame();
  // The last state is kept, so a condition that is already true does not carry out its new action
  // until it has turned false and true again.
  condition->fAction = item;
}

// ---- the world ----

void TStopWhen::LinkAdded(TLink* object) {
  THandlerLink::LinkAdded(object);
  if (auto* world = dynamic_cast<TRunWorld*>(object)) fWorld = world;
}

void TStopWhen::LinkRemoved(TLink* object) {
  if (object == fWorld) fWorld = nullptr;
  THandlerLink::LinkRemoved(object);
}

// Needs a world; TellFrame checks for one before calling.
void TStopWhen::Perform(int16_t action, int16_t frame) {
  switch (action) {
    case kStopAction:
      fWorld->StopRunCommands();
      break;
    case kEndFrameAction:
      // The frame at which the condition came true becomes the world's end frame.
      fWorld->SetEndFrame(frame);
      fWorld->StopRunCommands();
      break;
    case kRewindAction:
      fWorld->PostFrameCommand(kRewindCommand, 1);
      break;
    case kRewindAndRunAction:
      fWorld->PostFrameCommand(kRewindCommand, 1);
      // Posted with 0 for stopOthers, so that it does not stop the rewind posted just before it.
      fWorld->PostFrameCommand(kRunCommand, 0);
      break;
    default:
      break;
  }
}

// Acts only on the change from off to on: values 0, 1, 2, 0, 1 act at the second and the fifth
// frame. Without a cursor the states stay untouched.
void TStopWhen::TellFrame(int16_t frame, THistoryCursor* cursor) {
  if (cursor) {
    for (int16_t i = 0; i < ConditionCount(); ++i) {
      TStopCondition* condition = ConditionAt(i);
      int16_t state = cursor->ReadValue() > 0 ? 1 : 0;
      // The cursor must move on even when the state is unchanged, or the next condition and the
      // base class would read the wrong value.
      cursor->NextValue();
      if (state == condition->fLastState) continue;
      // Stored for both directions and also without a world, since falling back to off is what
      // lets the condition act again.
      condition->fLastState = state;
      if (state && fWorld) Perform(condition->fAction, frame);
    }
  }
  THandlerLink::TellFrame(frame, cursor);
}

// ---- records ----

int16_t TStopWhen::CountValues() { return static_cast<int16_t>(ConditionCount() + THandlerLink::CountValues()); }

// This order must match the one in TellFrame, ReadValues and WriteValues, and the number of calls
// must agree with CountValues.
void TStopWhen::EachValue(ValueRoutine routine, void* data) {
  for (int16_t i = 0; i < ConditionCount(); ++i) routine(ConditionAt(i), data);
  THandlerLink::EachValue(routine, data);
}

int16_t TStopWhen::CanRead(int16_t tag) { return tag == kStopConditionRecord || THandlerLink::CanRead(tag); }

// Reads only states and actions; the equations come through ReadValues, which fills the conditions
// made here. The layout must stay in step with WriteRecord, reserved bytes included.
int16_t TStopWhen::ReadRecord(TTagReader* reader, int16_t tag) {
  if (tag != kStopConditionRecord) return THandlerLink::ReadRecord(reader, tag);
  ForgetEndFrame();
  int16_t n = reader->ReadShort();
  // Refused before SetConditionCount, which cannot take a negative count.
  if (n < 0) RaiseFailure(kBadBinaryData, 0);
  reader->CheckCount(n, 1);
  SetConditionCount(n);
  for (int16_t i = 0; i < n; ++i) {
    TStopCondition* condition = ConditionAt(i);
    condition->fLastState = reader->ReadBoolean();
    condition->fAction = static_cast<int16_t>(reader->ReadByte());
    reader->SkipReserved(2);
  }
  reader->SkipReserved(3);
  return 1;
}

// The base class gets what is left of the count: with 3 conditions and a count of 5 it reads 2. If
// the count is smaller than the number of conditions, the remaining ones keep their present
// equations.
void TStopWhen::ReadValues(TTagReader* reader, int16_t count) {
  int16_t i = 0;
  for (; i < ConditionCount() && i < count; ++i) reader->ReadValue(ConditionAt(i));
  THandlerLink::ReadValues(reader, static_cast<int16_t>(count - i));
}

void TStopWhen::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag != kStopConditionRecord) return THandlerLink::WriteRecord(tag, writer);
  writer->WriteShort(ConditionCount());
  for (int16_t i = 0; i < ConditionCount(); ++i) {
    TStopCondition* condition = ConditionAt(i);
    writer->WriteBoolean(condition->fLastState);
    // The action takes one byte in the record, so only values from 0 to 255 are written unchanged.
    writer->WriteByte(static_cast<uint8_t>(condition->fAction));
    writer->WriteReserved(2);
  }
  writer->WriteReserved(3);
}

void TStopWhen::WriteValues(TTagWriter* writer) {
  for (int16_t i = 0; i < ConditionCount(); ++i) writer->WriteValue(*ConditionAt(i));
  THandlerLink::WriteValues(writer);
}

void TStopWhen::WriteRecords(TTagWriter* writer) {
  writer->WriteTag(kStopConditionRecord, this);
  THandlerLink::WriteRecords(writer);
}

// ---- menus ----

void TStopWhen::SetupMenus() {
  EnableCommand(cStopConditions, 1);
  THandlerLink::SetupMenus();
}

TCommand* TStopWhen::DoMenuCommand(int16_t command, int16_t* out) {
  // The twin bit is masked off, so the command opens the dialog with or without it.
  if ((command & ~kTwinBit) != cStopConditions) return THandlerLink::DoMenuCommand(command, out);
  *out = 1;
  if (fWorld) {
    // Runs are stopped before the world is prepared for the edit.
    fWorld->StopRunCommands();
    fWorld->PrepareForEdit();
  }
  // Dialog 1056 through the shared maker of object dialogs (the dialogs layer installs it).
  TCommand* dialog = MakeObjectDialogCommand(cStopConditions, this);
  if (!dialog) RaiseFailure(kMemFullErr, 0);
  return dialog;
}

void RegisterStopWhen() { RegisterClassOf<TStopWhen>("TStopWhen", MakeFourCharCode("Stop")); }
