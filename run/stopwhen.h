// TStopWhen: the stop conditions of a world. Each condition is a formula the engine evaluates
// and records in every frame, with an action; whenever a frame is shown and a condition turns
// from false to true, its action is performed: stop the run, end the run at this frame, go
// back to frame 0, or go back and run again. Saved as record 5006 with the formulas in the
// object's value fields (record 1600).
#pragma once

#include <cstdint>

#include "world/equation.h"
#include "world/handlerlink.h"
#include "world/world_commands.h"

class TRunWorld;

constexpr int16_t kStopConditionRecord = 5006;
enum : int16_t { kStopAction = 0, kEndFrameAction = 1, kRewindAction = 2, kRewindAndRunAction = 3 };

class TStopCondition : public TEquation {
 public:
  SK_CLASS(486, TEquation)
  // Last state 0, action 0, the formula "time > 1.0".
  void Reset();
  int16_t fLastState = 0;
  int16_t fAction = kStopAction;
};

// A condition reset; -108 when memory is short.
TStopCondition* NewStopConditionItem();

class TStopWhen : public THandlerLink {
 public:
  SK_CLASS(487, THandlerLink)
  ~TStopWhen() override;
  void Initialize() override;

  int16_t GetSpecialProperty(FourCharCode code) override;
  void SetSpecialProperty(FourCharCode code) override;
  TEquation* GetValueProperty(FourCharCode code, Extended* lower, Extended* upper, UnitCode* unit,
                              int16_t* enabled) override;
  void SetValueProperty(FourCharCode code, TEquation* value) override;
  int16_t GetPopupProperty(FourCharCode code, int16_t* item, int16_t* enabled) override;
  void SetPopupProperty(FourCharCode code, int16_t item) override;
  void LinkAdded(TLink* object) override;
  void LinkRemoved(TLink* object) override;
  PString GetKindName() const override { return PString("Output"); }
  int16_t CanRead(int16_t tag) override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void ReadValues(TTagReader* reader, int16_t count) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteValues(TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  int16_t CountValues() override;
  void EachValue(ValueRoutine routine, void* data) override;
  // A shown frame: every condition reads its value there and acts when it turned true.
  void TellFrame(int16_t frame, THistoryCursor* cursor) override;
  TCommand* DoMenuCommand(int16_t command, int16_t* out) override;
  void SetupMenus() override;

  virtual void SetConditionCount(int16_t n);
  // For a code of the shape letter, digit, blank, blank: routine(condition) when the digit
  // names one. Answers whether the code has that shape.
  bool ForConditionCode(FourCharCode code, char letter, void (*routine)(TStopCondition*, void*), void* data);
  int16_t ConditionCount() const;
  TStopCondition* ConditionAt(int16_t index) const;  // 0-based; null past the end

  TRunWorld* fWorld = nullptr;
  TObjectList* fConditions = nullptr;

 private:
  void Perform(int16_t action, int16_t frame);
  void ForgetEndFrame();
};

TStopWhen* NewStopWhen();
// Registers "TStopWhen" 'Stop'.
void RegisterStopWhen();
