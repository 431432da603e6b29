// The one progress indicator of the program. A long job (a run, an export of frames) claims it,
// reports into it and releases it; while one job holds it another cannot. Run mode shows a
// per-step counter and a bar that restarts at each new counter value; counted mode a total,
// a counter and one bar for the whole job. The bar never moves back between resets, and a
// total of 0 or a fraction that is not a number never divides or converts undefined.
// It is the dialog window of description 3002 (NewDialogWindow makes it): its modeless dialog,
// template 3002, is made hidden with it and again by the next claim after a close; without
// the dialog the indicator keeps the same state.
#pragma once

#include <cstdint>

#include "dialogs/dialog_window.h"
#include "toolbox/pstring.h"
#include "toolbox/types.h"

// What a job that holds the indicator offers it.
class TProgressOwner {
 public:
  virtual ~TProgressOwner() = default;
  virtual void StopRequest() = 0;
  virtual void GetProgressTitle(PString& title) = 0;
  int32_t fProgressTimeout = 0;  // set to 0x0FFFFFFF when the indicator is closed under it
};

class TProgressIndicator : public TDialogWindow {
 public:
  SK_CLASS(346, TDialogWindow)
  ~TProgressIndicator() override;

  // The initialiser: no job, and the dialog made at once (hidden until a job claims it).
  void IProgressIndicator();

  // The job that holds the indicator (not the dialog window's owning handler).
  TProgressOwner* fOwner = nullptr;
  int32_t fMaximum = 0;
  int16_t fPosition = 0;
  int32_t fTotal = 0;
  int16_t fCountUp = 0;
  int32_t fCounter = -6;  // the counter last shown; -6 none
  int32_t fDialogMaximum = 100;
  int16_t fCounted = 0;
  int32_t fBar = 0;              // the bar's value (item 114 shows it as its text)
  PString fCounterText;  // the counter as shown
  plat::HWND fDialog = nullptr;

  bool Begin(TProgressOwner* owner);
  bool BeginCounted(TProgressOwner* owner, int32_t firstCount, int32_t total, bool countUp);
  void Update(TProgressOwner* owner, int32_t counter, Extended fraction);
  void UpdateCounted(TProgressOwner* owner, int32_t totalDisplay, int32_t counter, int32_t count);
  void SetPosition(int32_t position);
  // Closes the dialog when owner holds the indicator; answers the owner left.
  TProgressOwner* CloseFor(TProgressOwner* owner);
  void ResetCounter();
  void SetMode(bool counted);
  void SetCounterText(int32_t counter);
  void UpdateTitle();
  // The dialog went: the owner's progress time-out ends and the indicator is free.
  void End();
  TCommand* DoMenuCommand(int16_t command) override;

 private:
  void MakeDialog();
  void SetItem(int id, const PString& text);
  void SetItemNumber(int id, int32_t value);
  void ShowItem(int id, bool shown);
};

// The description (and dialog template) of the progress indicator.
constexpr int16_t kProgressDialog = 3002;

extern TProgressIndicator* gProgressIndicator;
// The indicator as the dialog-window factory makes it for description 3002; null when it
// cannot be had.
TProgressIndicator* NewProgressIndicator();
// Makes the indicator once for the application through the factory (NewDialogWindow 3002);
// memory full when it cannot be made.
void CreateProgressIndicator();
void FreeProgressIndicator();
