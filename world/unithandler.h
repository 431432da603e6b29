// The unit handler: the display unit of each base dimension (from the unit-choice resources),
// named unit systems ('DMSS' resources), a cache of composed units for derived dimensions,
// and the number format. It converts between stored and displayed values, names the unit of
// any unit code, formats numbers, and saves itself as records 5015 and 5016.
#pragma once

#include "toolbox/dynarray.h"
#include "world/handlerlink.h"
#include "world/unitcode.h"

constexpr int16_t kUnitSettingsRecord = 5015;
constexpr int16_t kUnitEntriesRecord = 5016;
constexpr int16_t kOldUnitSettingsRecord = 5017;
constexpr int16_t kUnitsDialogCommand = 1015;

// One display unit: stored value × to-display = displayed value.
class TUnitEntry : public NonAbstractObject {
 public:
  SK_CLASS(432, NonAbstractObject)
  virtual void Reset();
  virtual void ToDisplay(Extended* value) { *value *= fToDisplay; }
  virtual void FromDisplay(Extended* value) { *value *= fFromDisplay; }
  virtual void GetName(PString* out) { *out = HasName() ? fName : PString(); }
  // Multiplies the entry by entry^power: code, name and both factors.
  virtual void AddFactor(TUnitEntry* entry, int16_t power);
  virtual void SetUnitData(UnitCode code, const PString& name, Extended toDisplay, Extended fromDisplay);
  virtual bool HasName() { return true; }
  virtual bool IsBaseUnit();

  UnitCode fCode = kUndefinedUnit;
  PString fName;
  Extended fToDisplay = 1;
  Extended fFromDisplay = 1;
  // A composed entry: the code it was composed for (a torque's entry has an energy's code).
  UnitCode fComposedFor = kUndefinedUnit;
};

// The display unit of one base dimension, chosen among the resources of its resource code.
class TBaseUnitEntry : public TUnitEntry {
 public:
  SK_CLASS(433, TUnitEntry)
  virtual void SetCode(FourCharCode code);
  // n > 0 loads choice n (missing: choice 0, and with strict the resource-missing failure).
  virtual void SelectChoice(int16_t n, int16_t strict);
  virtual bool SelectIfCode(FourCharCode code, int16_t n);
  // For the entry's own resource code: the choice, enabled when it is 0 or more; false for
  // any other code.
  virtual bool GetChoice(FourCharCode code, int16_t* item, int16_t* enabled);
  // For the entry's own resource code: whether a unit is chosen (choice above 0).
  virtual bool IsChosen(FourCharCode code, int16_t* out);
  virtual bool HasName() override { return fChoice != 0; }

  FourCharCode fResCode = 0;
  int16_t fChoice = 0;
};

class TUnitEntryList : public TSortedList {
 public:
  SK_CLASS(434, TSortedList)
  int Compare(NonAbstractObject* value, NonAbstractObject* element) override;
  TUnitEntry* At(int32_t i) { return static_cast<TUnitEntry*>(ListAt(i, this)); }
};

class TUnitHandler : public THandlerLink {
 public:
  SK_CLASS(431, THandlerLink)
  ~TUnitHandler() override;
  void Initialize() override;

  bool IsRecorder() override { return false; }
  int16_t CanRead(int16_t tag) override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  int16_t GetShortProperty(FourCharCode code, int16_t* value, int16_t* enabled) override;
  void SetShortProperty(FourCharCode code, int16_t value) override;
  int16_t GetRadioProperty(FourCharCode code, int16_t* selected, int16_t* enabled) override;
  void SelectRadioProperty(FourCharCode code) override;
  int16_t GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) override;
  void SetBooleanProperty(FourCharCode code, int16_t value) override;
  int16_t GetPopupProperty(FourCharCode code, int16_t* item, int16_t* enabled) override;
  void SetPopupProperty(FourCharCode code, int16_t item) override;
  int16_t GetSpecialProperty(FourCharCode code) override;
  int16_t GetStringProperty(FourCharCode code, PString* value, int16_t* enabled) override;
  // Command 1015 opens the units dialog on this handler, when a world owns it.
  TCommand* DoMenuCommand(int16_t command, int16_t* out) override;
  void SetupMenus() override;

  virtual TUnitEntry* GetUnitEntry(UnitCode code);
  virtual TUnitEntry* MakeUnitEntry(UnitCode code, UnitCode asked);
  virtual void FreeAllEntries();
  virtual void FreeComposedEntries();
  virtual void GetUnitName(UnitCode code, PString* out);
  virtual void ToDisplay(Extended* value, UnitCode code);
  virtual void FromDisplay(Extended* value, UnitCode code);
  virtual void AddComposedEntry(TUnitEntry* entry);
  virtual void AddBaseEntry(TBaseUnitEntry* entry);
  virtual void FormatValue(UnitCode code, int16_t kind, int16_t maxDigits, Extended value, PString* out);
  virtual void BroadcastUnitsChanged();
  virtual void SetNumberStyle(int16_t style);
  virtual void SetWholeTurns(int16_t on);
  virtual void LoadUnitSystem(int16_t n);
  virtual void GetFromDisplayFactor(UnitCode code, Extended* out);
  virtual void BroadcastNumberFormatChanged();
  virtual TUnitEntry* ComposeEntry(UnitCode code, UnitCode asked);
  virtual TUnitEntry* MakeSpecialEntry(UnitCode code);
  virtual UnitCode NormalizeCode(UnitCode code);
  virtual bool MayShowAs(UnitCode entryCode, UnitCode wanted);

  TBaseUnitEntry* BaseEntryOfResource(FourCharCode code);
  TBaseUnitEntry* BaseAt(int32_t i) { return static_cast<TBaseUnitEntry*>(ListAt(i, fBaseOrder)); }
  void MoveToEndOfOrder(TBaseUnitEntry* entry);

  int16_t fUnitSystem = 0;
  TUnitEntryList* fBaseEntries = nullptr;
  TObjectList* fBaseOrder = nullptr;
  TUnitEntryList* fComposedEntries = nullptr;
  int16_t fNumberStyle = 2;  // 0 exponential, 1 fixed, 2 automatic
  int16_t fDigits = 2;
  int16_t fWholeTurns = 0;
};

// The program-wide handler: never freed by UnlinkAll.
class TGlobalUnitHandler : public TUnitHandler {
 public:
  SK_CLASS(435, TUnitHandler)
  void FreeObject() override {}
};

extern TGlobalUnitHandler* gGlobalUnitHandler;

TUnitHandler* NewUnitHandler();
// Registers "TUnitHandler" 'unit', makes the global handler and applies unit system 1.
void InitUnitModule();
void TermUnitModule();
