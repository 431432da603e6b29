/*
 * Makes the program's dialog windows, runs them modally or modeless, and reports value errors in
 * their fields. NewDialogWindow picks a window class by dialog id; opening it creates the native
 * dialog, and Show or RunModal then brings that up, with the chosen answer kept in fResult.
 * Windows that edit objects also post a refresh command: changes of target or units merely mark it
 * pending, and its queued work later refills the items once the window is visible.
 * InstallDialogServices connects this to the toolbox and the world code, so it has to run before
 * they ask for dialogs.
 */
#include "dialogs/dialog_window.h"

#include <new>

#include "app/application.h"
#include "app/document_window.h"
#include "app/view.h"
#include "app/frame.h"
#include "dialogs/about_box.h"
#include "dialogs/basic_items.h"
#include "dialogs/dialog_command.h"
#include "dialogs/progress_indicator.h"
#include "dialogs/value_edit_fields.h"
#include "toolbox/failure.h"
#include "toolbox/resources.h"
#include "toolbox/services.h"
#include "world/drawworld.h"
#include "world/unithandler.h"
#include "world/vectorhandler.h"
#include "world/world_commands.h"

using namespace plat;

// 1 while an object dialog runs modally; TObjectDialogWindow::RunModal sets it and puts the
// earlier value back.
int16_t gCommitAtOnce = 0;

namespace {

constexpr int16_t kValueErrorDialog = 299;
constexpr int16_t kValueErrorTexts = 300;
constexpr int16_t kFormulaWarning = 1502;
constexpr int16_t kFormulaErrorTable = 128;
// Both ends belong to the range, so eleven codes take the formula path in
// TObjectDialogWindow::ItemValueError.
constexpr int32_t kFirstFormulaError = -28819, kLastFormulaError = -28809;
// The first character goes into the lowest byte: "more" becomes 0x65726F6D, with 'm' (0x6D)
// lowest.
constexpr FourCharCode FourChars(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) | (uint32_t(uint8_t(t[1])) << 8) | (uint32_t(uint8_t(t[2])) << 16) |
         (uint32_t(uint8_t(t[3])) << 24);
}

// The label of a field: the nearest shown static text left of it on its row.
HWND FieldLabel(HWND control) {
  RECT field;
  if (!control || !GetWindowRect(control, &field)) return nullptr;
  HWND best = nullptr;
  LONG bestGap = 0;
  for (HWND h = GetWindow(control, GW_HWNDFIRST); h; h = GetWindow(h, GW_HWNDNEXT)) {
    RECT r;
    if (h == control || ControlKind(h) != kControlStatic || !IsWindowVisible(h) || !GetWindowRect(h, &r)) continue;
    const LONG middle = (r.top + r.bottom) / 2;
    // A label counts as on the field's row when its middle lies within the field's height: for a
    // field from 40 to 60, a label from 44 to 56 has its middle at 50 and passes. Texts reaching
    // past the field's left edge and empty ones are skipped.
    if (r.right > field.left || middle < field.top || middle >= field.bottom || GetWindowTextLength(h) == 0) continue;
    // With the field's left edge at 100, labels ending at 60 and 90 leave gaps of 40 and 10, and
    // the second wins. On equal gaps the one found first stays.
    if (!best || field.left - r.right < bestGap) {
      best = h;
      bestGap = field.left - r.right;
    }
  }
  return best;
}

// The error text of a field with the field's name before it (its label's text without the
// mnemonic marks); the text alone when the field has no label.
PString NamedFieldError(TDialogItem* item, const PString& error) {
  HWND label = FieldLabel(item ? item->ControlWindow() : nullptr);
  // Zero filled, so without a label the name comes out empty and the plain error is returned. A
  // label longer than 127 characters is cut.
  char text[128] = {};
  if (label) GetWindowText(label, text, sizeof text);
  std::string name;
  for (const char* c = text; *c; ++c)
    if (*c != '&') name += *c;
  while (!name.empty() && (name.back() == ' ' || name.back() == ':')) name.pop_back();
  if (name.empty()) return error;
  // A label "&Mass:" and the error "Value too large" give "Mass: Value too large."; a full stop
  // already there is not doubled. The ": " put in above means out is not empty when back() is
  // read.
  std::string out = name + ": " + std::string(error.view());
  if (out.back() != '.') out += '.';
  return PString(out.c_str());
}

}  // namespace

// Falls back step by step: the view's document window, then the main window, then null when there
// is no application object. A view whose document has no platform window yet also ends at the main
// window.
HWND ParentWindowOf(TEventHandler* view) {
  if (view && skMember(view, TView::kClassId))
    if (TDocumentWindow* window = static_cast<TView*>(view)->GetWindow())
      if (HWND h = window->PlatformWindow()) return h;
  return gApplication ? gApplication->fMainWindow : nullptr;
}

// ---- TDialogWindow ------------------------------------------------------------------------------

TDialogWindow::~TDialogWindow() {
  // The native dialog may outlive this window, so its back pointer is cleared, but just when it
  // still points here.
  if (fNative && fNative->fOwner == this) fNative->fOwner = nullptr;
}

void TDialogWindow::SetDialogOwner(TEventHandler* owner) {
  fOwner = owner;
  // Without an owner, unhandled events go straight to the application, so the handler chain does
  // not break.
  fNextHandler = owner ? owner : gApplication;
}

void TDialogWindow::CreateNativePeer(const DialogOpenRecord& record, TEventHandler* parentView, TEventHandler* owner) {
  // Cleared first so that, if making the native dialog raises, the destructor finds null and not a
  // stale pointer.
  fNative = nullptr;
  fParentView = parentView;
  fIdCopy = record.idCopy;
  fCancelResult = record.cancelResult;
  fNative = NewNativeDialog(NativeKindOf(), ParentWindowOf(parentView), record.dialogId, GetResourceModule(), this,
                            record.command);
  fResultChosen = 0;
  fResult = kBlankResult;
  SetDialogOwner(owner);
}

void TDialogWindow::Open(const DialogOpenRecord& record, TEventHandler* parentView, TEventHandler* owner) {
  InitEventHandler(this, gApplication);
  CreateNativePeer(record, parentView, owner);
}

int16_t TDialogWindow::IsActive() const { return fNative ? fNative->IsActive() : 0; }
// Without a native dialog nothing can object, so the answer is true; IsActive answers 0 in the
// same case.
bool TDialogWindow::CanCloseWindow() { return fNative ? fNative->CanClose() : true; }
void TDialogWindow::ShowModeless() {
  if (fNative) fNative->MakeWindow();
}
void TDialogWindow::AddItem(TDialogItem* item) {
  if (fNative) fNative->AddItem(item);
}
void TDialogWindow::Show() {
  // SetResult keeps the first result it gets, so an earlier answer has to be cleared before the
  // window is shown again.
  fResultChosen = 0;
  fResult = kBlankResult;
  ShowModeless();
}

void TDialogWindow::SetResult(FourCharCode code) {
  if (fResultChosen) return;  // a result chosen earlier stays
  // The close check runs before anything is stored. If it fails, the raised kCancelled leaves the
  // result unchosen and a later attempt can still set it.
  if (!CanCloseWindow()) RaiseFailure(kCancelled, 0);
  fResultChosen = 1;
  fResult = code;
}

// Returns the cancel result when the dialog ended with IDCANCEL, even if a result had been chosen,
// and otherwise fResult. The window is gone on return, so a caller must not touch it again.
int32_t TDialogWindow::RunModal() {
  if (gApplication) gApplication->CommitLastCommand();
  // Kept in a local because the last step frees the native dialog, and a member could not be
  // relied on by then.
  TNativeDialog* native = fNative;
  if (!native) RaiseFailure(kMemFullErr, 0);
  const int32_t ended = native->Execute();
  // The answer is taken while the window still exists; the native dialog, and this window
  // with it, go afterwards.
  const int32_t answer = ended == IDCANCEL ? fCancelResult : int32_t(fResult);
  native->Free();
  return answer;
}

// Code 0 means no error. -1 shows nothing and just restores the field's previous text, which
// callers use after giving their own alert. Other codes show an alert first and then restore.
void TDialogWindow::ItemValueError(int32_t error, TDialogItem* item) {
  if (error == 0) return;
  if (error != -1) {
    PString text;
    if (error < 0) {
      // A program code shows its own text, never the text of a field error.
      skLookupErrorStringOverride(static_cast<int16_t>(error), kErrorTextTable, text);
    } else {
      // Positive codes are positions in a list of five texts: 3 shows the third, while 9 is out of
      // range and shows the first.
      skGetIndString(text, kValueErrorTexts, error >= 1 && error <= 5 ? error : 1);
    }
    skParamText(NamedFieldError(item, text), PString(), PString(), PString());
    skShowMessage(kValueErrorDialog);
    // The alert took the activation, so the dialog gets it back and the focus returns to the
    // faulty field. ControlChange keeps that focus move from being taken for an action of the
    // user.
    if (fNative && fNative->fHwnd) {
      SetActiveWindow(fNative->fHwnd);
      if (HWND h = item ? item->ControlWindow() : nullptr; h && GetFocus() != h) {
        ControlChange change;
        SetFocus(h);
      }
    }
  }
  if (item && skMember(item, TEditText::kClassId)) static_cast<TEditText*>(item)->RestorePreviousText();
}

// Runs the routine at once on the items present. Nothing is stored, so items added later do not
// get it.
void TPlainDialogWindow::SetItemRoutine(void (*routine)(NonAbstractObject*, void*), void* data) {
  if (!routine || !fNative) return;
  // EachItem passes a single pointer, so the routine and its data travel together in this struct.
  struct Call {
    void (*routine)(NonAbstractObject*, void*);
    void* data;
  } call{routine, data};
  fNative->EachItem([](TDialogItem* item, void* p) {
    auto* c = static_cast<Call*>(p);
    c->routine(item, c->data);
  }, &call);
}

// ---- TObjectDialogWindow ------------------------------------------------------------------------

TObjectDialogWindow::~TObjectDialogWindow() {
  // The command is taken out of the queue before it is freed; otherwise the queue would keep a
  // freed command that points back at this window.
  if (fRefresh) {
    if (gApplication && gApplication->fCommandQueue) ListDelete(fRefresh, gApplication->fCommandQueue);
    fRefresh->Free();
  }
  if (fLinkList) fLinkList->Free();
}

void TObjectDialogWindow::Open(const DialogOpenRecord& record, TEventHandler* parentView, TEventHandler* owner) {
  // The pointers are cleared before the base class opens, because that may fail and the destructor
  // then frees fRefresh and fLinkList if they are not null.
  fTargets = nullptr;
  fContext = nullptr;
  fRefresh = nullptr;
  fLinkList = nullptr;
  fUnitHandler = nullptr;
  fEnabledOnly = 1;
  fEditing = fRebuilding = fActive = 0;
  TDialogWindow::Open(record, parentView, owner);
  fNotShownYet = 1;
  fDialogId = record.dialogId;
  // A failure here passes on to the maker of the window, which frees it (NewDialogWindow).
  auto* refresh = new (std::nothrow) TRefreshCommand;
  FailIfNull(refresh);
  refresh->IMenuCommand(kRefreshCommandNumber);
  refresh->fPriority = 128;
  // Refilling items is no edit of the document, so the command can neither be undone nor counts as
  // a change.
  refresh->fCanUndo = refresh->fCausesChange = 0;
  refresh->fWindow = this;
  // Stored before it is posted, so that the destructor can find and free it if posting fails.
  fRefresh = refresh;
  if (gApplication) gApplication->PostCommand(refresh);
  fLinkList = NewList();
}

void TObjectDialogWindow::DialogShown() {
  const bool first = fNotShownYet != 0;
  fNotShownYet = 0;
  // Items filled while the window was hidden kept their values without drawing them.
  if (first && fNative)
    fNative->EachItem([](TDialogItem* item, void*) {
      if (!item->fHidden) item->Redraw();
    }, nullptr);
}

void TSelectionDialogWindow::Open(const DialogOpenRecord& record, TEventHandler* parentView, TEventHandler* owner) {
  TObjectDialogWindow::Open(record, parentView, owner);
  // -1 stands for no class filter; EachTarget then lets targets of any class through.
  fClassFilter = -1;
}

void TCommandDialogWindow::Open(const DialogOpenRecord& record, TEventHandler* parentView, TEventHandler* owner) {
  TSelectionDialogWindow::Open(record, parentView, owner);
  fCommand = record.command;
  fTitle = record.title;
}

void TObjectDialogWindow::Show() {
  TDialogWindow::Show();
  // This just marks the request. The refresh command is not ready for it until the window is
  // visible.
  RequestRefresh(1);
}

int32_t TObjectDialogWindow::RunModal() {
  const int16_t saved = gCommitAtOnce;
  gCommitAtOnce = 1;
  // Holds its own copy of the old value, since the window no longer exists when the base RunModal
  // returns. Restoring instead of clearing keeps the flag right when one modal dialog runs inside
  // another.
  struct Restore {
    int16_t v;
    ~Restore() { gCommitAtOnce = v; }
  } restore{saved};
  return TDialogWindow::RunModal();
}

// Requests merge, and a rebuild once asked for is not lost: a call with 1 followed by one with 0
// still rebuilds.
void TObjectDialogWindow::RequestRefresh(int16_t rebuild) {
  if (!fRefresh) return;
  fRefresh->fPending = 1;
  fRefresh->fRebuild = int16_t(fRefresh->fRebuild || rebuild);
}

void TObjectDialogWindow::CancelRefresh(int16_t flag) {
  if (!fRefresh) return;
  // A nonzero flag drops the pending refresh and its rebuild. Zero sets both marks, the same as
  // RequestRefresh(1).
  fRefresh->fPending = fRefresh->fRebuild = int16_t(!flag);
}

void TObjectDialogWindow::DoRefresh(int16_t rebuild) {
  // UpdateSelectionParts(1) ends in RefreshItems itself, so a rebuild needs no second call here.
  if (rebuild) UpdateSelectionParts(1);
  else RefreshItems();
}

bool TObjectDialogWindow::IsCodeActive(FourCharCode code) const {
  // The cancel code and the code held in fIdCopy are the two excluded here; both come from the
  // open record.
  return int32_t(code) != fCancelResult && int32_t(code) != fIdCopy;
}

bool TCommandDialogWindow::IsCodeActive(FourCharCode code) const {
  return code != FourChars("md_l") && TObjectDialogWindow::IsCodeActive(code);
}

bool TMoreDialogWindow::IsCodeActive(FourCharCode code) const {
  return code != FourChars("more") || TObjectDialogWindow::IsCodeActive(code);
}

void TObjectDialogWindow::SetUnitHandler(NonAbstractObject* handler) {
  if (handler == fUnitHandler) return;
  fUnitHandler = handler;
  if (!fNative) return;
  // A handler of another class is still remembered in fUnitHandler, but the edit fields are given
  // null instead of a wrongly cast pointer.
  auto* units = handler && skMember(handler, TUnitHandler::kClassId) ? static_cast<TUnitHandler*>(handler) : nullptr;
  fNative->EachItem([](TDialogItem* item, void* h) {
    if (skMember(item, TSVEdit::kClassId)) static_cast<TSVEdit*>(item)->SetUnitHandler(static_cast<TUnitHandler*>(h));
  }, units);
}

void TObjectDialogWindow::UnitsChanged() {
  RequestRefresh(0);
  if (!fNative) return;
  // The refresh asked for above is deferred, so the fields' unit codes are already reset when it
  // refills them.
  fNative->EachItem([](TDialogItem* item, void*) {
    if (skMember(item, TSVEdit::kClassId)) static_cast<TSVEdit*>(item)->fUnitCode = kUndefinedUnit;
  }, nullptr);
}

void TObjectDialogWindow::SetDialogTarget(TObjectList* targets, TEventHandler* owner, NonAbstractObject* context,
                                          int16_t flag) {
  // The same list again is ignored, so a change inside that list brings no refresh from here; the
  // caller has to ask with RequestRefresh.
  if (flag && targets == fTargets) return;
  if (flag) {
    // The list is borrowed: the destructor frees the refresh command and the link list but leaves
    // the targets alone.
    fTargets = targets;
    fContext = context;
    NonAbstractObject* unitHandler = nullptr;
    // The first unit handler found in the context is used. If there is none, or the context is not
    // a list, the fields get null.
    if (context && skMember(context, TIterable::kClassId))
      for (int32_t i = 1; i <= ListGetSize(static_cast<TObjectList*>(context)); ++i)
        if (NonAbstractObject* o = ListAt(i, static_cast<TObjectList*>(context)); o && skMember(o, TUnitHandler::kClassId)) {
          unitHandler = o;
          break;
        }
    SetUnitHandler(unitHandler);
    if (fOwner) fNextHandler = gApplication;
    SetDialogOwner(owner);
  } else {
    fTargets = nullptr;
    fContext = nullptr;
    SetUnitHandler(nullptr);
    // A failure while the owner is dropped is swallowed, so the refresh request below is still
    // made and the items stop showing the old targets.
    Guard([&] { SetDialogOwner(nullptr); }, [](const Failure&) { return Handled::Resume; });
  }
  RequestRefresh(1);
}

// The size is read again on each pass, so the walk notices when the routine shortens the list.
// With filtered set, targets not of the filter class are passed over.
void TObjectDialogWindow::EachTarget(void (*routine)(NonAbstractObject*, void*), int16_t filtered, void* parameter) {
  for (int32_t i = 1; fTargets && i <= ListGetSize(fTargets); ++i) {
    NonAbstractObject* target = ListAt(i, fTargets);
    const bool usesFilter = skMember(this, TSelectionDialogWindow::kClassId) ? fClassFilter != -1 : true;
    if (filtered && usesFilter && fClassFilter != -1 && !skMember(target, int16_t(fClassFilter))) continue;
    routine(target, parameter);
  }
}

// Formula errors depend on fEditing. During an edit the user chooses in a warning whether to
// restore the old text or keep the typed one, and the dialog is marked as not closable. Otherwise
// an alert is shown, the old text returns and closing is allowed again.
void TObjectDialogWindow::ItemValueError(int32_t error, TDialogItem* item) {
  if (error < kFirstFormulaError || error > kLastFormulaError) {
    TDialogWindow::ItemValueError(error, item);
    return;
  }
  PString text;
  skLookupErrorStringOverride(static_cast<int16_t>(error), kFormulaErrorTable, text);
  skParamText(NamedFieldError(item, text), PString(), PString(), PString());
  if (fEditing) {
    if (WarningAlert(kFormulaWarning)) {
      // -1 restores the previous text without a second alert.
      TDialogWindow::ItemValueError(-1, item);
    } else if (item) {
      PString current;
      // The field's present text is written back, so what the user typed stays there for
      // correcting.
      item->GetText(current);
      item->SetText(current);
    }
    if (fNative && fNative->fHwnd) {
      SetActiveWindow(fNative->fHwnd);
      if (HWND h = item ? item->ControlWindow() : nullptr) {
        ControlChange change;
        SetFocus(h);
      }
    }
    if (fNative) fNative->fCanClose = 0;
    return;
  }
  skShowMessage(kValueErrorDialog);
  TDialogWindow::ItemValueError(-1, item);
  if (fNative) fNative->fCanClose = 1;
}

// ---- The deferred refresh ---------------------------------------------------------------------------

bool TRefreshCommand::IsReady() {
  // fReady alone is enough. A pending request also needs a native window that is visible, so
  // requests made before the dialog is shown wait and are met by one refresh.
  return fReady || (fPending && fWindow && fWindow->fNative && fWindow->fNative->fHwnd &&
                    IsWindowVisible(fWindow->fNative->fHwnd));
}

void TRefreshCommand::DoQueuedWork() {
  if (fPending && fWindow) fWindow->DoRefresh(fRebuild);
  // Cleared after the refresh, so a request raised while it runs is absorbed and does not start
  // another one.
  fPending = fRebuild = 0;
  fReady = 0;
}

// ---- The factory ------------------------------------------------------------------------------------

namespace {

enum class Made { None, Selection, RowPages, More, Plain, Command, Palette, Progress, Seam };

// An id without a case gives None, and NewDialogWindow then answers null, so a new dialog needs
// its case here before it can open.
Made WindowFor(int16_t id) {
  switch (id) {
    case cStopConditions: return Made::RowPages;
    case cWorldSettings: case cNewFrame: case cDrawingSettings: case cWindowSettings: case cFrameStepOther:
    case cTrackEveryOther: case cGravity: case cAirResistance: case cElectricForce: case cCustomForce:
    case kVectorCompactDialog:
      return Made::Selection;
    case kUnitsDialogCommand: case cSimulationSettings: return Made::More;
    case cGadgetKind: return Made::Plain;
    case cProperties: case cBodyDialog: case cSpringDialog: case cRopeDialog: case cDamperDialog:
    case cBodyMotionDialog: case cBodyInertiaDialog: case cMeterDialog: case cInputDialog:
      return Made::Command;
    case cInformationPalette: case cDisplayPalette: return Made::Palette;
    case kProgressDialog: return Made::Progress;
    case kVectorSettingsDialog: return Made::Seam;
    default: return Made::None;
  }
}

}  // namespace

TDialogWindow* (*gNewSpecialDialogWindow)(int16_t id, TEventHandler* owner) = nullptr;

// Callers must expect null, for an unknown id as well as for the special dialog when no maker is
// installed.
TDialogWindow* NewDialogWindow(int16_t id, TEventHandler* owner) {
  constexpr int16_t kWindowCommand = 10000;
  switch (WindowFor(id)) {
    case Made::Selection: return MakeAndOpenDialogWindow<TSelectionDialogWindow>(id, 0, owner);
    case Made::RowPages: return MakeAndOpenDialogWindow<TRowPagesDialogWindow>(id, 0, owner);
    case Made::More: return MakeAndOpenDialogWindow<TMoreDialogWindow>(id, kWindowCommand, owner);
    case Made::Plain: return MakeAndOpenDialogWindow<TPlainDialogWindow>(id, kWindowCommand, owner);
    case Made::Command: return MakeAndOpenDialogWindow<TCommandDialogWindow>(id, kWindowCommand, owner);
    case Made::Palette: {
      TDialogWindow* palette = MakeAndOpenDialogWindow<TPaletteDialogWindow>(id, kWindowCommand, owner);
      // Show creates the window and the next line hides it, so the caller receives a palette that
      // exists but is not seen yet.
      palette->Show();
      if (palette->fNative && palette->fNative->fHwnd) ShowWindow(palette->fNative->fHwnd, SW_HIDE);
      return palette;
    }
    // The one progress indicator of the program, its dialog made hidden.
    case Made::Progress: return NewProgressIndicator();
    // The vector settings dialog (10424) is made by gNewSpecialDialogWindow when one is
    // installed; without it, it has no window.
    case Made::Seam: return gNewSpecialDialogWindow ? gNewSpecialDialogWindow(id, owner) : nullptr;
    case Made::None: return nullptr;
  }
  return nullptr;
}

void InstallDialogServices() {
  ToolboxServices& s = Services();
  s.newDialogWindow = [](int16_t number, void*) -> NonAbstractObject* {
    TDialogWindow* window = nullptr;
    // Callers of this service get null when opening fails, not a raised failure.
    Guard([&] { window = NewDialogWindow(number, nullptr); }, [](const Failure&) { return Handled::Resume; });
    return window;
  };
  gShowAboutBox = [] { RunAboutBox(MainWindowHandle()); };
  // The world's objects (force fields, the unit handler, the engine) open their dialogs so.
  SetObjectDialogMaker([](int16_t command, TLink* object) -> TCommand* {
    TObjectDialogCommand* c = NewDialogCommand();
    FailIfNull(c);
    c->IObjectDialogCommand(command, object);
    return c;
  });
  // The world's background colour: the platform's colour dialog, fully open, custom colours white.
  SetColorDialogProc([](uint8_t* red, uint8_t* green, uint8_t* blue) {
    CHOOSECOLOR choose;
    choose.owner = MainWindowHandle();
    choose.color = RGB(*red, *green, *blue);
    for (COLORREF& c : choose.custom) c = RGB(255, 255, 255);
    choose.fullOpen = true;
    // If the user cancels, the three colour values are left as they were and the caller is told
    // false.
    if (!plat::ChooseColor(&choose)) return false;
    *red = uint8_t(GetRValue(choose.color));
    *green = uint8_t(GetGValue(choose.color));
    *blue = uint8_t(GetBValue(choose.color));
    return true;
  });
  // The cast is unchecked, so the object must be a TDialogWindow. RunModal frees it, and the
  // caller must not use it after the call.
  s.runDialog = [](NonAbstractObject* dialog) -> int32_t { return static_cast<TDialogWindow*>(dialog)->RunModal(); };
  s.setDialogItemRoutine = [](NonAbstractObject* dialog, DialogItemRoutine routine, void* data) {
    // A dialog of another class is passed over without an error.
    if (skMember(dialog, TPlainDialogWindow::kClassId)) static_cast<TPlainDialogWindow*>(dialog)->SetItemRoutine(routine, data);
  };
  // In the number format of the program's unit handler.
  s.extendedToText = [](Extended value, PString& out) {
    // Before a unit handler exists a fixed format stands in, so numbers can be written at any
    // time.
    if (!gGlobalUnitHandler) {
      RealToPStr(NumberFormat{0, 20}, value, out);
      return;
    }
    RealToPStr(NumberFormat{uint8_t(gGlobalUnitHandler->fNumberStyle), gGlobalUnitHandler->fDigits}, value, out);
  };
}
