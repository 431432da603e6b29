// Property-change commands: one property, named by its four-character code, set to one typed
// value on every object of a target list. The dialogs make one per edited item (without undo);
// undo and redo are the world-change command's snapshots of the records that hold the code.
#pragma once

#include <cstdint>

#include "app/world_change.h"
#include "toolbox/pstring.h"
#include "toolbox/streamtypes.h"
#include "world/link.h"

class TEquation;

// A change to every object of a list; without a property code every target is kept whole.
class TTargetListCommand : public TWorldChangeCommand {
 public:
  SK_CLASS(379, TWorldChangeCommand)
  ~TTargetListCommand() override;

  // The world-change part with no view, then the target list; -108 when it cannot be made.
  virtual void ITargetListCommand(int16_t number, TLink* target, int16_t canUndo);
  virtual void AddTarget(TLink* object);
  virtual void ApplyToTarget(TLink*) {}
  // Queues what the change touches in both snapshots.
  virtual void QueueTargets();

  void PrepareChange() override;
  void DoChange() override;

  TRootLink* fTargets = nullptr;
};

class TPropertyCommand : public TTargetListCommand {
 public:
  SK_CLASS(380, TTargetListCommand)
  virtual void IPropertyCommand(int16_t number, TLink* target, int16_t canUndo, FourCharCode code);
  // The records of every target that hold the code; fResetsRecording becomes whether any
  // target reports the property as mattering to the simulation.
  void QueueTargets() override;

  FourCharCode fPropertyCode = 0;
};

class TDoPropertyCommand : public TPropertyCommand {
 public:
  SK_CLASS(381, TPropertyCommand)
  void ApplyToTarget(TLink* object) override;
};

// A property command that carries one typed value and hands every target a copy of it
// through the target's setter of that kind.
template <class Value, auto Setter>
class TSetPropertyCommand : public TPropertyCommand {
 public:
  void ApplyToTarget(TLink* object) override {
    const Value copy = fValue;  // each target gets its own copy
    (object->*Setter)(fPropertyCode, copy);
  }
  Value fValue{};

 protected:
  void ISetPropertyCommand(int16_t number, TLink* target, int16_t canUndo, FourCharCode code, const Value& value) {
    IPropertyCommand(number, target, canUndo, code);
    fValue = value;
  }
};

class TSetBooleanCommand : public TSetPropertyCommand<int16_t, &TLink::SetBooleanProperty> {
 public:
  SK_CLASS(382, TPropertyCommand)
  void ISetBooleanCommand(int16_t number, TLink* target, int16_t canUndo, FourCharCode code, int16_t value) {
    ISetPropertyCommand(number, target, canUndo, code, value);
  }
};

class TSelectRadioCommand : public TPropertyCommand {
 public:
  SK_CLASS(383, TPropertyCommand)
  void ApplyToTarget(TLink* object) override;
};

// Owns its value object: a copy of the caller's, freed with the command.
class TSetValueObjectCommand : public TSetPropertyCommand<TEquation*, &TLink::SetValueProperty> {
 public:
  SK_CLASS(384, TPropertyCommand)
  ~TSetValueObjectCommand() override;
  // Keeps a copy of the value object of its own; the caller keeps the original.
  void ISetValueObjectCommand(int16_t number, TLink* target, int16_t canUndo, FourCharCode code,
                              const TEquation& value);
};

class TSetStringCommand : public TSetPropertyCommand<PString, &TLink::SetStringProperty> {
 public:
  SK_CLASS(385, TPropertyCommand)
  void ISetStringCommand(int16_t number, TLink* target, int16_t canUndo, FourCharCode code, const PString& value) {
    ISetPropertyCommand(number, target, canUndo, code, value);
  }
};

class TSetColorCommand : public TSetPropertyCommand<SKColor, &TLink::SetColorProperty> {
 public:
  SK_CLASS(386, TPropertyCommand)
  void ISetColorCommand(int16_t number, TLink* target, int16_t canUndo, FourCharCode code, const SKColor& value) {
    ISetPropertyCommand(number, target, canUndo, code, value);
  }
};

class TSetShortCommand : public TSetPropertyCommand<int16_t, &TLink::SetShortProperty> {
 public:
  SK_CLASS(387, TPropertyCommand)
  void ISetShortCommand(int16_t number, TLink* target, int16_t canUndo, FourCharCode code, int16_t value) {
    ISetPropertyCommand(number, target, canUndo, code, value);
  }
};

class TSetRealCommand : public TSetPropertyCommand<Extended, &TLink::SetRealProperty> {
 public:
  SK_CLASS(388, TPropertyCommand)
  void ISetRealCommand(int16_t number, TLink* target, int16_t canUndo, FourCharCode code, Extended value) {
    ISetPropertyCommand(number, target, canUndo, code, value);
  }
};

class TSetPopupCommand : public TSetPropertyCommand<int16_t, &TLink::SetPopupProperty> {
 public:
  SK_CLASS(389, TPropertyCommand)
  void ISetPopupCommand(int16_t number, TLink* target, int16_t canUndo, FourCharCode code, int16_t item) {
    ISetPropertyCommand(number, target, canUndo, code, item);
  }
};

// Carries a 16-bit value without a code: the short property with the blank code "    ", which
// no class answers, so the command records its targets, marks the document changed and
// redraws.
class TSetPlainShortCommand : public TTargetListCommand {
 public:
  SK_CLASS(390, TTargetListCommand)
  void ISetPlainShortCommand(int16_t number, TLink* target, int16_t canUndo, int16_t value);
  void ApplyToTarget(TLink* object) override;
  int16_t fValue = 0;
};

// Each allocates the command with its fields cleared; -108 when memory is short.
TTargetListCommand* NewTargetListCommand();
TPropertyCommand* NewPropertyCommand();
TDoPropertyCommand* NewDoPropertyCommand();
TSetBooleanCommand* NewSetBooleanCommand();
TSelectRadioCommand* NewSelectRadioCommand();
TSetValueObjectCommand* NewSetValueObjectCommand();
TSetStringCommand* NewSetStringCommand();
TSetColorCommand* NewSetColorCommand();
TSetShortCommand* NewSetShortCommand();
TSetRealCommand* NewSetRealCommand();
TSetPopupCommand* NewSetPopupCommand();
TSetPlainShortCommand* NewSetPlainShortCommand();
