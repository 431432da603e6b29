/*
 * Decides whether an engine status is reported, picks its dialog and turns the answer into go on
 * or stop. HandleEngineRunStatus first asks ShouldReportStatus, then looks up the texts and lets
 * StatusDialogNumber choose the form.
 */
#include "run/runstatus.h"

#include "run/engine_binding.h"
#include "toolbox/resources.h"

namespace {

// Mapped status codes (engine status - 29999).
constexpr int16_t Mapped(int16_t status) { return static_cast<int16_t>(status - 29999); }

struct Switch {
  int16_t status;
  int16_t TEngine::*flag;
};
// Statuses are listed unmapped and compared through Mapped: 2103 stands for code -27896. Several
// share one flag.
constexpr Switch kSwitches[] = {
    {2103, &TEngine::fLimitV}, {2102, &TEngine::fLimitA}, {2104, &TEngine::fLimitA},
    {2109, &TEngine::fLimitA}, {2110, &TEngine::fLimitA}, {2111, &TEngine::fLimitA},
    {2115, &TEngine::fLimitA}, {2107, &TEngine::fRCFlag}, {2130, &TEngine::fICFlag},
    {2106, &TEngine::fSolverWarning},
};

constexpr int16_t kWarningStatuses[] = {2104, 2109, 2110, 2111, 2115, 2140};

}  // namespace

int16_t ShouldReportStatus(const TEngine* engine, int16_t code) {
  if (!engine) return 1;
  for (const Switch& s : kSwitches)
    if (Mapped(s.status) == code) return engine->*(s.flag) ? 1 : 0;
  return 1;
}

int16_t StatusDialogNumber(int16_t code, int16_t flag) {
  if (flag == 0) return kStatusDialogPlain;
  for (int16_t s : kWarningStatuses)
    if (Mapped(s) == code) return kStatusDialogWarning;
  return kStatusDialogNotice;
}

int16_t HandleEngineRunStatus(const TEngine* engine, int16_t code, int16_t flag) {
  if (!ShouldReportStatus(engine, code)) return 1;
  PString status, reason;
  // The status text is required and its lack raises a failure; a missing reason only leaves that
  // parameter empty.
  FailIfZero(skLookupErrorStringOverride(code, kStatusTextTable, status) && status.length() > 0);
  if (!skLookupErrorStringOverride(code, kStatusReasonTable, reason)) reason = PString();
  skParamText(status, reason, PString(), PString());
  const int16_t number = StatusDialogNumber(code, flag);
  PString text;
  skSubstituteParams(text, number);
  // The dialog's code is the engine status + 6000 for the engine's mapped codes.
  const int32_t dialogCode = code >= -27998 && code <= -27000 ? code + 29999 + 6000 : 0;
  const int answer = skRunMessageById(number, text, dialogCode);
  if (answer < 0) RaiseFailure(kMemFullErr, 0);  // the dialog cannot be made
  // The plain form offers no choice, so it goes on whatever the answer; the others go on only with
  // answer 1.
  return number == kStatusDialogPlain || answer == 1 ? 1 : 0;
}

void ShowRunStopped(const PString& reason) {
  skParamText(reason, PString(), PString(), PString());
  PString text;
  skSubstituteParams(text, kStatusDialogPlain);
  if (skRunMessageById(kStatusDialogPlain, text, 0) < 0) RaiseFailure(kMemFullErr, 0);
}
