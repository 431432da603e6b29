// Run statuses: conditions the engine reports at the end of a frame (engine codes 2100 to
// 2199, mapped -27899..-27800). Whether one is reported is the engine object's switch for it;
// a reported status is shown in its message dialog, whose answer decides whether the run
// goes on.
#pragma once

#include <cstdint>

#include "toolbox/pstring.h"

class TEngine;

constexpr int16_t kStatusDialogPlain = 2145;   // the form without a choice
constexpr int16_t kStatusDialogWarning = 2146;  // statuses that may make the results wrong
constexpr int16_t kStatusDialogNotice = 2147;   // the other statuses
constexpr int16_t kStatusTextTable = 131;
constexpr int16_t kStatusReasonTable = 129;

// The report switch of a mapped status code: the engine's flag for it, 1 for unlisted codes
// and without an engine.
int16_t ShouldReportStatus(const TEngine* engine, int16_t code);
// The message dialog of a status: 2145 when the caller asks for no choice (flag 0).
int16_t StatusDialogNumber(int16_t code, int16_t flag);

// Answers 1 to go on (also when the status is not reported), 0 to stop. A status text that
// the resource library lacks raises its failure instead.
int16_t HandleEngineRunStatus(const TEngine* engine, int16_t code, int16_t flag);

// A run that cannot go on for a reason of the program's own: "The simulation stopped, because"
// the reason, in the plain status dialog.
void ShowRunStopped(const PString& reason);
