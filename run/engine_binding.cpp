/*
 * Holds the solver settings of one world and passes them, with the calls to load and run it, to
 * the engine library. A property code is looked up in a static table first and goes to
 * THandlerLink when the table lacks it; a preset loads a row of solver fields, while changing a
 * solver flag by hand turns the accuracy to custom. The automatic step and tolerance are refreshed
 * by SuggestTimeStep when they are shown, asked for or saved, so the fields can be out of date in
 * between. Saving writes record 5206 before record 40, and reading relies on that order. Engine
 * results are mapped to program codes, which the world calls return and the set-up and suggestion
 * code raises.
 */
#include "run/engine_binding.h"

#include <algorithm>

#include "app/world_change.h"
#include "toolbox/blocks.h"
#include "toolbox/menus.h"
#include "world/property_table.h"
#include "world/unitcode.h"
#include "world/world.h"

namespace {

// The array of five takes exactly four characters and the closing zero, so a code of another
// length does not compile.
constexpr FourCharCode C(const char (&s)[5]) { return MakeFourCharCode(s); }
// The shortest time step a user can give, and the most steps a frame is divided into.
constexpr Extended kShortestTimeStep = 1e-6L;
// Gives the lower bound of dtI/: with a time step of 0.02 the largest step cannot go below 0.02 /
// 10000 = 0.000002.
constexpr Extended kMostStepsInAFrame = 10000;

// The largest step limit, stored as a single-precision constant as the settings always were.
const Extended kNoStepLimit = static_cast<Extended>(3.4e38f);

// The preset table: automatic step and tolerance are set by every preset but custom.
struct Preset {
  // The field order must match the rows below, which are filled by position, and SetAccuracy
  // copies each field by name.
  int16_t method, variable, pos, res, presetFlag, limitV, limitA, rc, ic;
};
// Indexed by kPresetFast, kPresetStandard and kPresetAccurate, so the rows must stay in the order
// 0, 1, 2. SetAccuracy copies variable straight into its field without SetVariableStep, so a row
// with variable 1 must itself set pos and res to 1, as the accurate row does.
constexpr Preset kPresets[3] = {
    {0, 0, 1, 0, 0, 0, 1, 0, 0},  // fast
    {1, 0, 1, 1, 0, 1, 1, 0, 1},  // standard
    {1, 1, 1, 1, 1, 0, 0, 0, 1},  // accurate
};

// Record 40 holds its switches as Extended numbers; any nonzero setting becomes exactly 1.
Extended Flag(int16_t on) { return on ? 1 : 0; }

}  // namespace

// Out of memory is tested before the general rule, which would turn 1202 into -28797 instead of
// the program's memory code. For the rest, 2101 gives 2101 - 29999 = -27898, which is
// kRunAbortedErr.
int16_t EngineErrorToOSErr(int32_t engineResult) {
  if (engineResult == 0) return 0;
  if (engineResult == kEngineOutOfMemory) return kMemFullErr;
  return static_cast<int16_t>(static_cast<uint16_t>(engineResult - 29999));
}

TEngine::~TEngine() {
  // The handle is 0 until new_world succeeds, so an engine destroyed before that point releases
  // nothing.
  if (fEngineWorld != 0) free_world(fEngineWorld);
  fEngineWorld = 0;
}

// The solver fields get plain values first, and the fast preset comes last because it replaces the
// method and turns the automatic step and tolerance on. The step of 1, the tolerance of 1 and the
// huge limit thus stand only until the first successful suggestion.
void TEngine::Initialize() {
  fMethod = 0;
  fTimeStep = 1.0L;
  fStepLimit = kNoStepLimit;
  fTolerance = 1.0L;
  THandlerLink::Initialize();
  fEngineWorld = new_world();
  if (fEngineWorld == 0) RaiseFailure(kMemFullErr, 0);
  SetAccuracy(kPresetFast);
}

TEngine* NewEngine() {
  return InitializeOrFree(new (std::nothrow) TEngine, [](TEngine& e) { e.Initialize(); });
}

// ---- properties ----

const TPropertyTable<TEngine>& TEngine::Properties() {
  using E = TEngine;
  using K = PropertyKind;
  // For rows whose setter has already dealt with the accuracy, or whose setting does not affect
  // it.
  constexpr auto changed = [](E& e) { e.Changed(); };
  // A solver flag given by hand makes the accuracy custom.
  constexpr auto custom = [](E& e) {
    // The accuracy changes before the broadcast, so linked objects that read it in answer already
    // find custom.
    e.SetAccuracy(kPresetCustom);
    e.Changed();
  };
  // Going to custom leaves the other solver fields alone, so the new method is added to whatever
  // the last preset had set.
  constexpr auto method = [](E& e, int16_t v) {
    e.fMethod = v;
    e.SetAccuracy(kPresetCustom);
  };
  // SetVariableStep also switches both checks on when v is 1, so choosing VrT/ can change pos/ and
  // res/ too.
  constexpr auto variable = [](E& e, int16_t v) {
    e.SetVariableStep(v);
    e.SetAccuracy(kPresetCustom);
  };
  constexpr auto accuracy = [](E& e, int16_t v) { e.SetAccuracy(v); };
  // Turns the flag round: pos/ and res/ can be edited only while the step is fixed, since a
  // variable step forces both on.
  constexpr auto steadyStep = [](E& e) -> int16_t { return e.fVariableStep ? 0 : 1; };
  // The step can be edited only when it is not automatic; otherwise the next suggestion would
  // replace what was typed.
  constexpr auto givenStep = [](E& e) -> int16_t { return e.fAutoTimeStep ? 0 : 1; };
  // The step is suggested before it is shown.
  static constexpr auto suggested = [](E& e, Extended E::*field) {
    // Reading a value can therefore change the fields, and can raise when the engine refuses to
    // suggest. The lambda is static because the row lambdas below call it without capturing
    // anything.
    e.SuggestTimeStep();
    return e.*field;
  };
  // Shared by the rows that hold real numbers.
  constexpr uint16_t kReal = kPropertyUnitFirst | kPropertyNonNegative;
  // A code may occur twice with different kinds, as erA/ and dtA/ do, because lookups pass the
  // kind along with the code. The /dt/ row shows the reciprocal of the step and sets it through
  // dt_/, so 50 becomes a step of 0.02; it has no changed hook because the dt_/ row has one.
  static constexpr TPropertyRow<E> kRows[] = {
      // More settings are offered while a preset is chosen.
      {.code = C("more"), .kind = K::kSpecial, .flags = kPropertyGetOnly,
       .getNumber = [](E& e) -> int16_t { return e.fAccuracy != kPresetCustom ? 1 : 0; }},

      {.code = C("pos/"), .kind = K::kBoolean, .number = &E::fPosCheck, .enabledOf = steadyStep, .changed = custom},
      {.code = C("res/"), .kind = K::kBoolean, .number = &E::fResCheck, .enabledOf = steadyStep, .changed = custom},
      {.code = C("lV^/"), .kind = K::kBoolean, .number = &E::fLimitV, .changed = custom},
      {.code = C("lA^/"), .kind = K::kBoolean, .number = &E::fLimitA, .changed = custom},
      {.code = C("R#C/"), .kind = K::kBoolean, .number = &E::fRCFlag, .changed = custom},
      {.code = C("I#C/"), .kind = K::kBoolean, .number = &E::fICFlag, .changed = custom},
      {.code = C("erA/"), .kind = K::kBoolean, .number = &E::fAutoTolerance, .changed = changed},
      {.code = C("dtA/"), .kind = K::kBoolean, .number = &E::fAutoTimeStep, .changed = changed},

      {.code = C("Fas/"), .kind = K::kRadio, .choice = kPresetFast, .number = &E::fAccuracy, .setNumber = accuracy,
       .changed = changed},
      {.code = C("Std/"), .kind = K::kRadio, .choice = kPresetStandard, .number = &E::fAccuracy,
       .setNumber = accuracy, .changed = changed},
      {.code = C("Acc/"), .kind = K::kRadio, .choice = kPresetAccurate, .number = &E::fAccuracy,
       .setNumber = accuracy, .changed = changed},
      {.code = C("Cus/"), .kind = K::kRadio, .choice = kPresetCustom, .number = &E::fAccuracy, .setNumber = accuracy,
       .changed = changed},
      {.code = C("Eul/"), .kind = K::kRadio, .choice = 0, .number = &E::fMethod, .setNumber = method,
       .changed = changed},
      {.code = C("P-C/"), .kind = K::kRadio, .choice = 1, .number = &E::fMethod, .setNumber = method,
       .changed = changed},
      {.code = C("RK4/"), .kind = K::kRadio, .choice = 2, .number = &E::fMethod, .setNumber = method,
       .changed = changed},
      {.code = C("VrT/"), .kind = K::kRadio, .flags = kPropertyTruth, .choice = 1, .number = &E::fVariableStep,
       .setNumber = variable, .changed = changed},
      {.code = C("LkT/"), .kind = K::kRadio, .flags = kPropertyTruth, .choice = 0, .number = &E::fVariableStep,
       .setNumber = variable, .changed = changed},
      {.code = C("erA/"), .kind = K::kRadio, .flags = kPropertyTruth, .choice = 1, .number = &E::fAutoTolerance,
       .changed = changed},
      {.code = C("erM/"), .kind = K::kRadio, .flags = kPropertyTruth, .choice = 0, .number = &E::fAutoTolerance,
       .changed = changed},
      {.code = C("dtA/"), .kind = K::kRadio, .flags = kPropertyTruth, .choice = 1, .number = &E::fAutoTimeStep,
       .changed = changed},
      {.code = C("dtM/"), .kind = K::kRadio, .flags = kPropertyTruth, .choice = 0, .number = &E::fAutoTimeStep,
       .changed = changed},

      // A frame must end: the time step is not below the shortest one, and the largest step does
      // not divide a frame into more than so many steps.
      {.code = C("dt_/"), .kind = K::kReal, .flags = kReal, .unit = units::kTime,
       .getReal = [](E& e) { return suggested(e, &E::fTimeStep); },
       .setReal =
           [](E& e, Extended v) {
             // Step and limit move together; a limit left over from an earlier step would
             // otherwise go into record 40 beside the new step.
             e.fTimeStep = v;
             e.fStepLimit = v;
           },
       .lowerOf = [](E&) { return kShortestTimeStep; }, .enabledOf = givenStep, .changed = changed},
      {.code = C("/dt/"), .kind = K::kReal, .flags = kReal, .unit = units::kFrequency,
       .getReal = [](E& e) { return 1 / suggested(e, &E::fTimeStep); },
       .setReal = [](E& e, Extended v) { e.SetRealProperty(C("dt_/"), 1 / v); }, .enabledOf = givenStep},
      {.code = C("err/"), .kind = K::kReal, .flags = kReal, .unit = units::kLength, .real = &E::fTolerance,
       .getReal = [](E& e) { return suggested(e, &E::fTolerance); },
       .enabledOf = [](E& e) -> int16_t { return e.fAutoTolerance ? 0 : 1; }, .changed = changed},
      // The largest step, there while the step is fixed; a larger one than the step lengthens it.
      {.code = C("dtI/"), .kind = K::kReal, .flags = kReal, .unit = units::kTime,
       .getReal = [](E& e) { return suggested(e, &E::fStepLimit); },
       .setReal =
           [](E& e, Extended v) {
             // With a step of 0.01, a limit of 0.05 lengthens the step to 0.05 and makes it
             // manual, while a limit of 0.004 leaves the step at 0.01.
             e.fStepLimit = v;
             if (v > e.fTimeStep) {
               e.fTimeStep = v;
               // Without this the next suggestion would put the automatic step back and cut the
               // limit down to it.
               e.fAutoTimeStep = 0;
             }
             // Under a preset with an automatic step, SuggestTimeStep sets the limit equal to the
             // step; only custom keeps a smaller limit the user gave.
             e.SetAccuracy(kPresetCustom);
           },
       .available = [](E& e) { return e.fVariableStep == 0; },
       .lowerOf = [](E& e) { return e.fTimeStep / kMostStepsInAFrame; }, .changed = changed},
  };
  // The caller gets a reference, so the table must outlive this call.
  static constexpr TPropertyTable<E> kTable{kRows};
  return kTable;
}

int16_t TEngine::GetSpecialProperty(FourCharCode code) {
  int16_t answer = 0;
  // The result of the lookup tells whether the table has the code, and answer is what the caller
  // gets; a known code answered with 0 does not go on to the base class.
  if (Properties().GetSpecial(*this, code, &answer)) return answer;
  return THandlerLink::GetSpecialProperty(code);
}

int16_t TEngine::GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) {
  if (Properties().GetNumber(*this, code, PropertyKind::kBoolean, value, enabled)) return 1;
  return THandlerLink::GetBooleanProperty(code, value, enabled);
}

void TEngine::SetBooleanProperty(FourCharCode code, int16_t value) {
  if (!Properties().SetNumber(*this, code, PropertyKind::kBoolean, value))
    THandlerLink::SetBooleanProperty(code, value);
}

int16_t TEngine::GetRadioProperty(FourCharCode code, int16_t* selected, int16_t* enabled) {
  if (Properties().GetNumber(*this, code, PropertyKind::kRadio, selected, enabled)) return 1;
  return THandlerLink::GetRadioProperty(code, selected, enabled);
}

void TEngine::SelectRadioProperty(FourCharCode code) {
  // The same 0 is passed for each radio code; what tells Eul/, P-C/ and RK4/ apart is the choice
  // in their rows.
  if (!Properties().SetNumber(*this, code, PropertyKind::kRadio, 0)) THandlerLink::SelectRadioProperty(code);
}

int16_t TEngine::GetRealProperty(FourCharCode code, Extended* value, Extended* lower,
                                 Extended* upper, UnitCode* unit, int16_t* enabled) {
  int16_t answer = 0;
  // As in GetSpecialProperty, being found and being answered are separate, so a row that answers 0
  // still ends the search here.
  if (Properties().GetReal(*this, code, &answer, value, lower, upper, unit, enabled)) return answer;
  return THandlerLink::GetRealProperty(code, value, lower, upper, unit, enabled);
}

void TEngine::SetRealProperty(FourCharCode code, Extended value) {
  if (!Properties().SetReal(*this, code, value)) THandlerLink::SetRealProperty(code, value);
}

// ---- presets ----

void TEngine::SetAccuracy(int16_t preset) {
  fAccuracy = preset;
  // Custom means the fields as they are, so nothing else is touched, not even the automatic flags.
  if (preset == kPresetCustom) return;
  fAutoTimeStep = 1;
  fAutoTolerance = 1;
  // A number outside the table, which a record could hold, stays in fAccuracy with automatic step
  // and tolerance, but loads no row. The check must come before the table is indexed.
  if (preset < 0 || preset > 2) return;
  const Preset& p = kPresets[preset];
  fMethod = p.method;
  fVariableStep = p.variable;
  fPosCheck = p.pos;
  fResCheck = p.res;
  fPresetFlag = p.presetFlag;
  fLimitV = p.limitV;
  fLimitA = p.limitA;
  fRCFlag = p.rc;
  fICFlag = p.ic;
  fSolverWarning = 0;
}

// Switching on forces both checks; switching off leaves them on, because their earlier state is
// not remembered.
void TEngine::SetVariableStep(int16_t on) {
  fVariableStep = on;
  if (on) {
    fPosCheck = 1;
    fResCheck = 1;
  }
}

void TEngine::SuggestTimeStep() {
  // With both values given by hand there is nothing to suggest, and the engine is not asked.
  if (!fAutoTimeStep && !fAutoTolerance) return;
  TWorld* world = dynamic_cast<TWorld*>(fOwner);
  // An engine not owned by a TWorld has no sizes to work from and keeps its present values.
  if (!world) return;
  Extended extent = 0, bodies = 0, s1 = 0, s2 = 0, s3 = 0;
  world->GetRunScales(&extent, &bodies, &s1, &s2, &s3);
  // An empty world can report zero for these scales, and 1 stands in for each; s3 is passed on
  // even when it is zero.
  if (extent == 0) extent = 1;
  if (s1 == 0) s1 = 1;
  if (s2 == 0) s2 = 1;
  // Bounded before the conversion, since converting a number too large for int32_t is undefined. A
  // count of 0 becomes 1, and 3.0 becomes 3.
  int32_t count = bodies < 1 ? 1 : static_cast<int32_t>(std::min<Extended>(bodies, INT32_MAX));
  long double step = 0, tolerance = 0;
  int16_t code = EngineErrorToOSErr(suggest_external_dt(extent, count, s1, s2, s3, &step, &tolerance));
  // Raised before any field is changed, so a failed suggestion leaves the old step and tolerance
  // in place.
  if (code != 0) RaiseFailure(code, 0);
  if (fAutoTimeStep) {
    // A step read from a document is kept while the suggestion agrees with it. Once they differ,
    // the flag is cleared and later suggestions are always taken.
    if (!(fReadStep && SameInSinglePrecision(fTimeStep, step))) {
      fTimeStep = step;
      fReadStep = false;
    }
    // Custom keeps a smaller limit: with a step of 0.02, a limit of 0.005 stays and one of 0.05
    // drops to 0.02. A preset simply takes the step.
    fStepLimit = fAccuracy == kPresetCustom ? std::min<Extended>(fStepLimit, fTimeStep) : fTimeStep;
  }
  if (fAutoTolerance && !(fReadTolerance && SameInSinglePrecision(fTolerance, tolerance))) {
    fTolerance = tolerance;
    fReadTolerance = false;
  }
}

Extended TEngine::CurrentDt() {
  SuggestTimeStep();
  return fTimeStep;
}

// The automatic flag must be cleared, or the next SuggestTimeStep would overwrite the value. The
// accuracy stays as it is, and choosing a preset later makes the step automatic again.
void TEngine::FixTimeStep(Extended value) {
  fTimeStep = value;
  fStepLimit = value;
  fAutoTimeStep = 0;
  Changed();
}

// ---- records ----

int16_t TEngine::CanRead(int16_t tag) {
  // Must name the same tags that ReadRecord handles itself.
  return tag == kSimulationSettingsRecord || tag == kEngineSettingsRecord ? 1 : THandlerLink::CanRead(tag);
}

int16_t TEngine::ReadRecord(TTagReader* reader, int16_t tag) {
  if (tag == kEngineSettingsRecord) {
    // Comes first because a preset turns both automatic flags on and loads its row; the values
    // read next must override that.
    SetAccuracy(static_cast<int16_t>(static_cast<int8_t>(reader->ReadByte())));
    fTimeStep = reader->ReadExtended();
    fAutoTimeStep = reader->ReadBoolean();
    fTolerance = reader->ReadExtended();
    fAutoTolerance = reader->ReadBoolean();
    // Marks only automatic values as read from a document; values given by hand are not replaced
    // by a suggestion anyway.
    fReadStep = fAutoTimeStep;
    fReadTolerance = fAutoTolerance;
    reader->SkipReserved(8);
    // For a preset the flags have already come from the table and the limit follows from the next
    // suggestion, so the record holds neither. The condition must match the one in WriteRecord, or
    // the reader loses its place.
    if (fAccuracy == kPresetCustom) {
      fStepLimit = reader->ReadExtended();
      // The list must keep the order used in WriteRecord, since the flags are stored without
      // names.
      for (int16_t* f : {&fVariableStep, &fPosCheck, &fResCheck, &fPresetFlag, &fLimitV, &fLimitA,
                         &fRCFlag, &fICFlag, &fSolverWarning})
        *f = reader->ReadBoolean();
      reader->SkipReserved(8);
    }
    return 1;
  }
  if (tag == kSimulationSettingsRecord) {
    // Record 5206 came first and restored the rest; only the method is taken from here.
    reader->ReadExtended();
    reader->ReadExtended();
    // Record 5206 does not hold the method, so for custom accuracy this is where it comes from;
    // for a preset it replaces the one from the table.
    fMethod = reader->ReadShort();
    // Steps over the nine numbers WriteRecord puts after the method, so that the reader ends
    // exactly at the end of the record.
    for (int i = 0; i < 9; ++i) reader->ReadExtended();
    reader->SkipReserved(8);
    return 1;
  }
  return THandlerLink::ReadRecord(reader, tag);
}

// The order and size of each item must stay in step with ReadRecord, which reads by position.
void TEngine::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag == kEngineSettingsRecord) {
    writer->WriteByte(static_cast<uint8_t>(fAccuracy));
    writer->WriteExtended(fTimeStep);
    writer->WriteBoolean(fAutoTimeStep);
    writer->WriteExtended(fTolerance);
    writer->WriteBoolean(fAutoTolerance);
    writer->WriteReserved(8);
    if (fAccuracy == kPresetCustom) {
      writer->WriteExtended(fStepLimit);
      for (int16_t f : {fVariableStep, fPosCheck, fResCheck, fPresetFlag, fLimitV, fLimitA, fRCFlag,
                        fICFlag, fSolverWarning})
        writer->WriteBoolean(f);
      writer->WriteReserved(8);
    }
    return;
  }
  if (tag == kSimulationSettingsRecord) {
    // Either flag gives 1, so this record cannot tell them apart; for custom accuracy record 5206
    // keeps both.
    writer->WriteExtended(Flag(fRCFlag || fICFlag));
    // A variable step is written with a limit of 0, whatever fStepLimit holds.
    writer->WriteExtended(fVariableStep ? 0 : fStepLimit);
    writer->WriteShort(fMethod);
    // A check that is off is written as a tolerance of 0: with fTolerance 0.001 and fPosCheck 0
    // this is 0, while the plain tolerance further down is still 0.001.
    writer->WriteExtended(fPosCheck ? fTolerance : 0);
    writer->WriteExtended(0);
    writer->WriteExtended(fTimeStep);
    writer->WriteExtended(fResCheck ? fTolerance : 0);
    writer->WriteExtended(Flag(fLimitV));
    writer->WriteExtended(Flag(fVariableStep));
    writer->WriteExtended(fTolerance);
    writer->WriteExtended(1);
    writer->WriteExtended(Flag(fLimitA));
    writer->WriteReserved(8);
    return;
  }
  THandlerLink::WriteRecord(tag, writer);
}

void TEngine::WriteRecords(TTagWriter* writer) {
  // Done once before both records, so that they carry the same step and tolerance; a failure is
  // raised before either is written.
  SuggestTimeStep();
  writer->WriteTag(kEngineSettingsRecord, this);
  // Must follow record 5206: when read back, the method here replaces the one a preset has just
  // loaded.
  writer->WriteTag(kSimulationSettingsRecord, this);
  THandlerLink::WriteRecords(writer);
}

TCommand* TEngine::DoMenuCommand(int16_t command, int16_t* out) {
  // Without an owner there is nothing to prepare for the edit, and the command goes to the base
  // class.
  if (command == kEngineSettingsCommand && fOwner) {
    fOwner->PrepareForEdit();
    TCommand* cmd = MakeObjectDialogCommand(command, this);
    if (!cmd) RaiseFailure(kMemFullErr, 0);
    *out = 1;
    return cmd;
  }
  return THandlerLink::DoMenuCommand(command, out);
}

void TEngine::SetupMenus() {
  THandlerLink::SetupMenus();
  EnableCommand(kEngineSettingsCommand, 1);
}

// ---- engine world calls ----

int16_t TEngine::ClearWorld() { return EngineErrorToOSErr(clear_world(fEngineWorld)); }

int16_t TEngine::UnlockWorld() { return EngineErrorToOSErr(unlock_world(fEngineWorld)); }

int16_t EngineReadErrorToOSErr(int32_t engineResult) {
  int16_t code = EngineErrorToOSErr(engineResult);
  // The reader's own codes (1000 to 1099, 1200 to 1299, and 1312 for a force element of too
  // many points or terms) all say the stream is defective.
  if ((code >= -28999 && code <= -28900) || (code >= -28799 && code <= -28700) ||
      engineResult == kEngineTooManyTerms)
    code = kBadBinaryData;
  return code;
}

int16_t TEngine::ReadWorld(const uint8_t* data, int32_t length) {
  return EngineReadErrorToOSErr(read_world(fEngineWorld, data, length));
}

// Uses the plain mapping, so a full history (1201) comes back as kHistoryFullErr and an aborted
// run (2101) as kRunAbortedErr, where ReadWorld would report 1201 as bad data.
int16_t TEngine::RunWorld(const uint8_t* inputs, uint8_t* history, int32_t historySize,
                          engine_progress_fn callback) {
  EngineCallScope call;  // world changes wait while the callback pumps events
  return EngineErrorToOSErr(run_world(fEngineWorld, inputs, history, historySize, nullptr, callback));
}

// ---- module ----

namespace {
// Makes a bare object without an engine world; Initialize has to be called before the world calls
// are of use. Gives null when memory is short.
NonAbstractObject* NewEngineFromRegistry() { return new (std::nothrow) TEngine; }
}  // namespace

void InitEngineModule() {
  skRegisterClass(PString("TEngine"), C("engi"), TEngine::kClassId, NewEngineFromRegistry, sizeof(TEngine));
  // The class is already registered when the library is prepared, and it stays so if this fails
  // and raises.
  int16_t code = EngineErrorToOSErr(init_engine());
  if (code != 0) RaiseFailure(code, 0);
}

void TermEngineModule() { free_engine(); }
