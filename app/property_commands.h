// Property-change commands: one property, named by its four-character code, set to one typed
// value on every object of a target list. The dialogs make one per edited item (without undo);
// undo and redo are the world-change command's snapshots of the records that hold the code.
#pragma once

#include <cstdint>

#include "app/world_change.h"
#include "toolbox/pstring.h"
#include "toolbox/streamtypes.h"

class TEquation;
class TRootLink;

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

class TSetBooleanCommand : public TPropertyCommand {
 public:
  SK_CLASS(382, TPropertyCommand)
  void ISetBooleanCommand(int16_t number, TLink* target, int16_t canUndo, FourCharCode code, int16_t value);
  void ApplyToTarget(TLink* object) override;
  int16_t fValue = 0;
};

class TSelectRadioCommand : public TPropertyCommand {
 public:
  SK_CLASS(383, TPropertyCommand)
  void ApplyToTarget(TLink* object) override;
};

class TSetValueObjectCommand : public TPropertyCommand {
 public:
  SK_CLASS(384, TPropertyCommand)
  ~TSetValueObjectCommand() override;
  // Keeps a copy of the value object of its own; the caller keeps the original.
  void ISetValueObjectCommand(int16_t number, TLink* target, int16_t canUndo, FourCharCode code,
                              const TEquation& value);
  void ApplyToTarget(TLink* object) override;
  TEquation* fValue = nullptr;
};

class TSetStringCommand : public TPropertyCommand {
 public:
  SK_CLASS(385, TPropertyCommand)
  void ISetStringCommand(int16_t number, TLink* target, int16_t canUndo, FourCharCode code, const PString& value);
  void ApplyToTarget(TLink* object) override;
  PString fValue;
};

class TSetColorCommand : public TPropertyCommand {
 public:
  SK_CLASS(386, TPropertyCommand)
  void ISetColorCommand(int16_t number, TLink* target, int16_t canUndo, FourCharCode code, const SKColor& value);
  void ApplyToTarget(TLink* object) override;
  SKColor fValue{};
};

class TSetShortCommand : public TPropertyCommand {
 public:
  SK_CLASS(387, TPropertyCommand)
  void ISetShortCommand(int16_t number, TLink* target, int16_t canUndo, FourCharCode code, int16_t value);
  void ApplyToTarget(TLink* object) override;
  int16_t fValue = 0;
};

class TSetRealCommand : public TPropertyCommand {
 public:
  SK_CLASS(388, TPropertyCommand)
  void ISetRealCommand(int16_t number, TLink* target, int16_t canUndo, FourCharCode code, Extended value);
  void ApplyToTarget(TLink* object) override;
  Extended fValue = 0;
};

class TSetPopupCommand : public TPropertyCommand {
 public:
  SK_CLASS(389, TPropertyCommand)
  void ISetPopupCommand(int16_t number, TLink* target, int16_t canUndo, FourCharCode code, int16_t item);
  void ApplyToTarget(TLink* object) override;
  int16_t fValue = 0;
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
