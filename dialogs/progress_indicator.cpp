/*
 * Shows the progress of one running task at a time in a single modeless dialog. An owner claims
 * the dialog with Begin or BeginCounted, updates from anyone else are ignored, and the claim ends
 * in End, reached through CloseFor or through the window's destruction. The dialog procedure finds
 * its object through gProgressIndicator. The window may be closed while work goes on: the calls
 * that write to it then do nothing, and the next Begin makes it again.
 */
#include "dialogs/progress_indicator.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "platform/dialog.h"
#include "toolbox/failure.h"
#include "toolbox/services.h"
#include "app/app_commands.h"
#include "world/world_commands.h"

using namespace plat;

TProgressIndicator* gProgressIndicator = nullptr;

namespace {
constexpr int kTotalItem = 107, kRunCounterItem = 108, kCountedCounterItem = 109, kBarItem = 114,
              kStopItem = 117, kCloseItem = 118;

BOOL ProgressProc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
  TProgressIndicator* p = gProgressIndicator;
  // Messages that arrive while CreateDialogParam is still running get FALSE, because fDialog is
  // not set until it returns.
  if (!p || p->fDialog != dialog) return FALSE;
  if (msg == WM_COMMAND) {
    int id = int(wp & 0xFFFF);
    if (id == kStopItem) {
      // The owner is kept in a local variable because closing clears fOwner.
      if (TProgressOwner* owner = p->fOwner) {
        owner->StopRequest();
        p->CloseFor(owner);
      }
      return TRUE;
    }
    if (id == kCloseItem || id == IDCANCEL) {
      // Closing the window gives up the claim without asking the owner to stop. The work can
      // continue, and its later updates are ignored.
      DestroyWindow(dialog);
      return TRUE;
    }
  }
  if (msg == WM_DESTROY) {
    // The handle is cleared first, so nothing writes to a window that is going away.
    p->fDialog = nullptr;
    p->End();
    return TRUE;
  }
  return FALSE;
}
}  // namespace

TProgressIndicator::~TProgressIndicator() {
  if (fDialog) {
    HWND d = fDialog;
    // Clearing fDialog first makes ProgressProc ignore the WM_DESTROY that follows, so End is not
    // run on an object being destroyed.
    fDialog = nullptr;
    DestroyWindow(d);
  }
  if (gProgressIndicator == this) gProgressIndicator = nullptr;
}

void TProgressIndicator::MakeDialog() {
  if (fDialog) return;
  fDialog = CreateDialogParam(GetResourceInstance(), ResKey(kProgressDialog), MainWindowHandle(), ProgressProc, 0);
}

void TProgressIndicator::SetItem(int id, const PString& text) {
  if (fDialog && GetDlgItem(fDialog, id)) SetDlgItemText(fDialog, id, text.c_str());
}

void TProgressIndicator::SetItemNumber(int id, int32_t value) {
  // The longest 32-bit value, -2147483648, needs 11 characters and the terminator, so 16 are
  // enough.
  char text[16];
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
  SetItem(id, PString(text));
}

void TProgressIndicator::ShowItem(int id, bool shown) {
  if (HWND item = fDialog ? GetDlgItem(fDialog, id) : nullptr) ShowWindow(item, shown ? SW_RESTORE : SW_HIDE);
}

// True means that `owner` holds the dialog. A repeated call by the same owner keeps the current
// counters, and a claim while another owner holds it is refused with false.
bool TProgressIndicator::Begin(TProgressOwner* owner) {
  MakeDialog();
  if (owner == fOwner) return true;
  if (fOwner) return false;
  // A counter of 0 or more differs from this value, so the first one passes the test in
  // SetCounterText and is written.
  fCounter = -6;
  fOwner = owner;
  SetMode(false);
  ResetCounter();
  UpdateTitle();
  return true;
}

bool TProgressIndicator::BeginCounted(TProgressOwner* owner, int32_t firstCount, int32_t total, bool countUp) {
  MakeDialog();
  if (owner == fOwner) return true;
  if (fOwner) return false;
  fCounter = -6;
  fTotal = total;
  fCountUp = countUp ? 1 : 0;
  fOwner = owner;
  SetMode(true);
  SetItemNumber(kTotalItem, total);
  SetItemNumber(kRunCounterItem, firstCount);
  SetItemNumber(kCountedCounterItem, firstCount);
  // Must come before ResetCounter, which copies it into fMaximum. A total of 40 gives 100, a total
  // of 250 gives 250.
  fDialogMaximum = total > 100 ? total : 100;
  ResetCounter();
  UpdateTitle();
  return true;
}

void TProgressIndicator::Update(TProgressOwner* owner, int32_t counter, Extended fraction) {
  if (owner != fOwner || !owner) return;
  const int32_t max = fDialog ? fDialogMaximum : counter;
  // A new counter value starts the bar again from 0. The test must come before SetCounterText,
  // which stores the new value in fCounter.
  if (counter != fCounter) ResetCounter();
  SetCounterText(counter);
  // A fraction that is not a number shows as no progress; the product is clamped before it
  // is converted, so that it is always defined.
  Extended p = std::isnan(fraction) ? 0.0L : std::nearbyint(fraction * Extended(max));
  if (!(p >= -32767.0L)) p = -32767.0L;
  if (!(p <= 32767.0L)) p = 32767.0L;
  SetPosition(static_cast<int32_t>(p));
}

void TProgressIndicator::UpdateCounted(TProgressOwner* owner, int32_t totalDisplay, int32_t counter, int32_t count) {
  if (owner != fOwner || !owner) return;
  if (fCountUp) {
    // A total of 0 has no share to show: the bar stays where it is.
    int32_t position = fTotal > 0 ? static_cast<int32_t>(Extended(count) * (100.0L / Extended(fTotal))) : fBar;
    SetPosition(position);
  }
  SetItemNumber(kTotalItem, totalDisplay);
  SetCounterText(counter);
}

void TProgressIndicator::SetPosition(int32_t position) {
  if (position > fMaximum) position = fMaximum;
  // The bar never moves back between resets.
  if (position >= fBar) {
    fBar = position;
    SetItemNumber(kBarItem, fBar);
  }
  // fPosition records the last position asked for, even when the bar did not follow: with the bar
  // at 40, a request for 30 leaves 40 shown and stores 30.
  fPosition = static_cast<int16_t>(position < -32767 ? -32767 : position > 32767 ? 32767 : position);
}

// Returns the owner that remains: null after a successful close, or the present holder when
// `owner` is not the one.
TProgressOwner* TProgressIndicator::CloseFor(TProgressOwner* owner) {
  if (owner && owner == fOwner) {
    if (fDialog) DestroyWindow(fDialog);  // its WM_DESTROY ends the claim
    else End();
  }
  return fOwner;
}

void TProgressIndicator::ResetCounter() {
  fBar = 0;
  SetItemNumber(kBarItem, 0);
  fMaximum = fDialog ? fDialogMaximum : 0;
}

// Both layouts share one dialog. The plain one shows the close button and the run counter, and the
// counted one hides these and shows its own counter.
void TProgressIndicator::SetMode(bool counted) {
  fCounted = counted ? 1 : 0;
  for (int id : {118, 103, 108}) ShowItem(id, !counted);
  for (int id : {101, 102, 109}) ShowItem(id, counted);
}

void TProgressIndicator::SetCounterText(int32_t counter) {
  if (counter == fCounter) return;
  char text[16] = "";
  // A negative counter is shown as an empty text.
  if (counter >= 0) std::snprintf(text, sizeof text, "%ld", static_cast<long>(counter));
  fCounterText = PString(text);
  SetItem(kRunCounterItem, fCounterText);
  SetItem(kCountedCounterItem, fCounterText);
  fCounter = counter;
}

void TProgressIndicator::UpdateTitle() {
  PString title;
  if (fOwner) fOwner->GetProgressTitle(title);
  if (fDialog) {
    SetWindowText(fDialog, std::string(title.view()).c_str());
    // Shown beside the work without taking the activation: the document window keeps the
    // menus' commands, also after the window goes.
    ShowWindow(fDialog, SW_SHOWNOACTIVATE);
  }
}

void TProgressIndicator::End() {
  // Needs the owner pointer, so it comes before the pointer is cleared.
  if (fOwner) fOwner->fProgressTimeout = 0x0FFFFFFF;
  fOwner = nullptr;
}

// The two stop commands ask the owner to stop before closing, while cClose just closes. All three
// count as handled even when no owner holds the dialog.
TCommand* TProgressIndicator::DoMenuCommand(int16_t command) {
  if (command == kStopCommand || command == kRunOrStopCommand || command == cClose) {
    if (TProgressOwner* owner = fOwner) {
      if (command != cClose) owner->StopRequest();
      CloseFor(owner);
    }
    return nullptr;
  }
  return TEventHandler::DoMenuCommand(command);
}

void TProgressIndicator::IProgressIndicator() {
  fOwner = nullptr;
  fTotal = 0;
  fCountUp = 0;
  fCounter = -6;
  fPosition = 0;
  fMaximum = 0;
  MakeDialog();
}

TProgressIndicator* NewProgressIndicator() {
  auto* indicator = new (std::nothrow) TProgressIndicator;
  if (!indicator) return nullptr;
  indicator->IProgressIndicator();
  return indicator;
}

void CreateProgressIndicator() {
  if (gProgressIndicator) return;
  // A window of another class becomes null in the cast, and FailIfNull then raises a failure.
  gProgressIndicator = dynamic_cast<TProgressIndicator*>(NewDialogWindow(kProgressDialog, nullptr));
  FailIfNull(gProgressIndicator);
}

void FreeProgressIndicator() {
  if (gProgressIndicator) gProgressIndicator->Free();
  gProgressIndicator = nullptr;
}
