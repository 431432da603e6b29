// TEngine: the program's side of the engine library for one world. It holds the handle of
// the engine world made for it and the simulation settings the user chooses, offers them as
// properties, saves them (record 5206) and writes them for the engine (record 40), and is the
// only caller of the engine's world functions. Every engine result goes through
// EngineErrorToOSErr into the program's codes.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "world/handlerlink.h"
#include "world/world_commands.h"

constexpr int16_t kSimulationSettingsRecord = 40;
constexpr int16_t kEngineSettingsRecord = 5206;
constexpr int16_t kEngineSettingsCommand = cSimulationSettings;

// Engine results of the library.
constexpr int16_t kEngineOutOfMemory = 1202;
constexpr int16_t kEngineHistoryFull = 1201;
constexpr int16_t kEngineAborted = 2101;
constexpr int16_t kEngineTooManyTerms = 1312;  // a force element of more than 15 points or terms
// The same, mapped.
constexpr int16_t kHistoryFullErr = -28798;
constexpr int16_t kRunAbortedErr = -27898;
constexpr int16_t kFirstRunStatusErr = -27899;  // engine status 2100
constexpr int16_t kLastRunStatusErr = -27800;   // engine status 2199

// Accuracy presets.
enum : int16_t { kPresetFast = 0, kPresetStandard = 1, kPresetAccurate = 2, kPresetCustom = 3 };

// 0 stays 0, the engine's out-of-memory becomes memory full (-108), any other n becomes
// n - 29999 in 16-bit arithmetic.
int16_t EngineErrorToOSErr(int32_t engineResult);
// The mapping of read_world's results: every defect of the record stream becomes -25002.
int16_t EngineReadErrorToOSErr(int32_t engineResult);

template <class Owner>
class TPropertyTable;

class TEngine : public THandlerLink {
 public:
  SK_CLASS(451, THandlerLink)
  ~TEngine() override;

  // Defaults, a new engine world (-108 when none is free), then the fast preset.
  void Initialize() override;

  int16_t GetSpecialProperty(FourCharCode code) override;
  int16_t GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) override;
  void SetBooleanProperty(FourCharCode code, int16_t value) override;
  int16_t GetRadioProperty(FourCharCode code, int16_t* selected, int16_t* enabled) override;
  void SelectRadioProperty(FourCharCode code) override;
  int16_t GetRealProperty(FourCharCode code, Extended* value, Extended* lower, Extended* upper,
                          UnitCode* unit, int16_t* enabled) override;
  void SetRealProperty(FourCharCode code, Extended value) override;

  int16_t CanRead(int16_t tag) override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  TCommand* DoMenuCommand(int16_t command, int16_t* out) override;
  void SetupMenus() override;

  // The engine world calls; each answers the mapped code and raises nothing.
  virtual int16_t ClearWorld();
  virtual int16_t UnlockWorld();
  // Every defect of the record stream (reader codes) answers -25002.
  virtual int16_t ReadWorld(const uint8_t* data, int32_t length);
  virtual int16_t RunWorld(const uint8_t* inputs, uint8_t* history, int32_t historySize,
                           engine_progress_fn callback);

  virtual void SetAccuracy(int16_t preset);
  virtual void SetVariableStep(int16_t on);
  // Follows the engine's suggestion for the automatic time step and tolerance; raises the
  // mapped code when the suggestion fails.
  virtual void SuggestTimeStep();
  virtual Extended CurrentDt();
  virtual void FixTimeStep(Extended value);

  int32_t fEngineWorld = 0;
  int16_t fMethod = 0;
  int16_t fAccuracy = 0;
  Extended fTimeStep = 0;
  int16_t fAutoTimeStep = 0;
  Extended fTolerance = 0;
  // The automatic step and tolerance as a document held them: suggested again from the world
  // read back (its sizes in single precision), they stay as read while the suggestion is the
  // same in single precision, so that the document saves the bytes it was read from.
  bool fReadStep = false, fReadTolerance = false;
  int16_t fAutoTolerance = 0;
  int16_t fVariableStep = 0;
  Extended fStepLimit = 0;
  int16_t fPosCheck = 0;
  int16_t fResCheck = 0;
  int16_t fPresetFlag = 0;
  int16_t fLimitV = 0;
  int16_t fLimitA = 0;
  int16_t fRCFlag = 0;
  int16_t fICFlag = 0;
  int16_t fSolverWarning = 0;

 private:
  // The solver settings as property codes, which the getters and setters above read.
  static const TPropertyTable<TEngine>& Properties();
  void Changed() { BroadcastToLinks(1); }
};

// A new engine object, initialised; raises -108 when it cannot be made.
TEngine* NewEngine();

// Start-up: registers the class and prepares the library (its mapped failure raised);
// shut-down: releases the library.
void InitEngineModule();
void TermEngineModule();
