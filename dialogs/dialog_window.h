// Dialog windows: the program-side object of one open dialog, owning its native dialog,
// answering its result and reporting bad item values; the object dialog windows edit a list
// of world objects. Made by dialog id (NewDialogWindow) and opened with an open record.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "core/command.h"
#include "core/event_handler.h"
#include "dialogs/native_dialog.h"
#include "toolbox/drawing_types.h"
#include "toolbox/dynarray.h"
#include "toolbox/failure.h"
#include "toolbox/pstring.h"

// 1 during the modal run of an object dialog: changes are performed and committed at once.
extern int16_t gCommitAtOnce;

constexpr FourCharCode kBlankResult = 0x20202020;  // four blanks

struct DialogOpenRecord {
  class TDialogWindow* window = nullptr;
  int32_t idCopy = 0;
  int32_t cancelResult = 0;
  int16_t dialogId = 0;
  int16_t command = 0;
  PString title;
};

class TDialogWindow : public TEventHandler {
 public:
  SK_CLASS(612, TEventHandler)
  ~TDialogWindow() override;

  int32_t fIdCopy = 0;
  int32_t fCancelResult = 0;
  FourCharCode fResult = kBlankResult;
  TEventHandler* fOwner = nullptr;
  TEventHandler* fParentView = nullptr;
  TNativeDialog* fNative = nullptr;
  int16_t fResultChosen = 0;

  virtual void SetActive(int16_t flag) { (void)flag; }
  virtual int16_t IsActive() const;
  virtual bool CanCloseWindow();
  virtual void ItemValueError(int32_t error, TDialogItem* item);
  virtual void DialogClosing() {}
  virtual void SetResult(FourCharCode code);
  virtual void ShowModeless();
  virtual void AddItem(TDialogItem* item);
  virtual void Show();
  virtual int32_t RunModal();
  virtual void Open(const DialogOpenRecord& record, TEventHandler* parentView, TEventHandler* owner);
  virtual void DialogShown() {}
  virtual NativeKind NativeKindOf() const { return NativeKind::Standard; }
  virtual int16_t CommandNumber() const { return 0; }
  virtual void ClearEditing() {}
  virtual void SetEditing() {}
  // Every item filled again from the edited objects (the value transfer).
  // Drawing of the dialog's own areas after the window painted (update rectangle in the
  // dialog's client coordinates); nothing for most dialogs.
  virtual void PaintExtras(const SKRect& update) { (void)update; }
  virtual void RefreshItems() {}
  virtual void CancelRefresh(int16_t flag) { (void)flag; }
  virtual void RequestRefresh(int16_t rebuild) { (void)rebuild; }
  virtual void TransferItemToObject(TDialogItem* item) { (void)item; }
  virtual void ShowPart(int16_t descriptionId, int16_t show) { (void)descriptionId, (void)show; }

  void CreateNativePeer(const DialogOpenRecord& record, TEventHandler* parentView, TEventHandler* owner);
  void SetDialogOwner(TEventHandler* owner);
};

// Runs with its caller's callbacks: the item routine is called with each of its items. Its
// native dialog is the action list (dialog 1104), whose selection it keeps as the chosen action.
class TPlainDialogWindow : public TDialogWindow {
 public:
  SK_CLASS(kPlainDialogWindowClassId, TDialogWindow)
  void SetItemRoutine(void (*routine)(NonAbstractObject* item, void* data), void* data);
  void Open(const DialogOpenRecord& record, TEventHandler* parentView, TEventHandler* owner) override;
  // Makes the action list as its native dialog; nothing is chosen yet (-1).
  void OpenActionListDialog(const DialogOpenRecord& record, TEventHandler* parentView, TEventHandler* owner);
  int16_t GetChosenAction() const { return fChosenAction; }

  int16_t fChosenAction = -1;  // the action last selected in the list
};

class TRefreshCommand;

class TObjectDialogWindow : public TDialogWindow {
 public:
  SK_CLASS(453, TDialogWindow)
  ~TObjectDialogWindow() override;

  NonAbstractObject* fContext = nullptr;
  int16_t fDialogId = 0;
  int16_t fNotShownYet = 1;
  TObjectList* fTargets = nullptr;
  int32_t fClassFilter = -1;
  TObjectList* fLinkList = nullptr;
  TRefreshCommand* fRefresh = nullptr;
  int16_t fEnabledOnly = 1;
  int16_t fEditing = 0;
  NonAbstractObject* fUnitHandler = nullptr;
  int16_t fRebuilding = 0;
  int16_t fActive = 0;

  void SetActive(int16_t flag) override { fActive = flag; }
  void ItemValueError(int32_t error, TDialogItem* item) override;
  void Show() override;
  int32_t RunModal() override;
  void Open(const DialogOpenRecord& record, TEventHandler* parentView, TEventHandler* owner) override;
  // The values filled in before the window showed reach their controls now.
  void DialogShown() override;
  void ClearEditing() override { fEditing = 0; }
  void SetEditing() override { fEditing = 1; }
  void RequestRefresh(int16_t rebuild) override;
  void CancelRefresh(int16_t flag) override;
  virtual void DoRefresh(int16_t rebuild);
  virtual bool IsCodeActive(FourCharCode code) const;
  virtual void SetDialogTarget(TObjectList* targets, TEventHandler* owner, NonAbstractObject* context, int16_t flag);
  virtual void SetUnitHandler(NonAbstractObject* handler);
  // The display units changed: the items are filled again, each value field asking its unit
  // anew.
  virtual void UnitsChanged();
  // The number format changed: the items are filled again.
  virtual void NumberFormatChanged() { RequestRefresh(0); }
  virtual void EachTarget(void (*routine)(NonAbstractObject*, void*), int16_t filtered, void* parameter);
  // The value transfer: every item from the targets, one item from the targets, and a
  // user's change of an item to the targets through a property-change command.
  void RefreshItems() override;
  virtual void TransferObjectToItems(TDialogItem* item, int16_t redraw);
  void TransferItemToObject(TDialogItem* item) override;
  // Adds the targets (those of the class filter with `filtered`) and performs the command
  // at once during a modal run, else queues it.
  virtual void PostChangeCommand(TCommand* command, int16_t filtered);
  // Parts: the items of a description other than the dialog's, built into the dialog while
  // the part is shown and removed when it is hidden.
  virtual TDialogItem* FindPartItem(int16_t descriptionId);
  virtual void RemovePartItems(TDialogItem* item);
  void ShowPart(int16_t descriptionId, int16_t show) override;
  virtual void ReleaseAllItems(int16_t descriptionId);
  // The palette's parts chosen by the classes of its targets (the 'l)(a' table).
  virtual void UpdateSelectionParts(int16_t rebuild);
};

class TSelectionDialogWindow : public TObjectDialogWindow {
 public:
  SK_CLASS(454, TObjectDialogWindow)
  void Open(const DialogOpenRecord& record, TEventHandler* parentView, TEventHandler* owner) override;
  void UpdateSelectionParts(int16_t) override {}
};

// A selection dialog whose rows show indexed properties of the target a page at a time (the
// stop conditions' formulas and actions): a row item's code carries its row in its second
// character ('0' for the first row), and the page's first index is added to it, so every
// indexed property is reached. Item 31 shows the page before, item 32 the page after, item
// 33 says which are shown; after the add button (30) the last page is shown.
class TRowPagesDialogWindow : public TSelectionDialogWindow {
 public:
  void RefreshItems() override;
  void TransferObjectToItems(TDialogItem* item, int16_t redraw) override;
  void TransferItemToObject(TDialogItem* item) override;
  // Shows the page that starts at the index (clamped to the pages there are).
  void ShowPage(int16_t first);
  // How many indexed properties the target has: those whose first row item it answers.
  int16_t IndexCount();

  int16_t fFirst = 0;
  int16_t fPageRows = 0;

 private:
  struct PagedItem {
    TDialogItem* item;
    int16_t row;  // from 0, the first row
  };
  std::vector<PagedItem> PagedItems();
  bool IndexExists(const PagedItem& probe, int16_t index);
};

class TPaletteDialogWindow : public TObjectDialogWindow {
 public:
  SK_CLASS(455, TObjectDialogWindow)
  NativeKind NativeKindOf() const override { return NativeKind::Palette; }
};

class TCommandDialogWindow : public TSelectionDialogWindow {
 public:
  SK_CLASS(456, TSelectionDialogWindow)
  int16_t fCommand = 0;
  PString fTitle;
  int16_t fFlag = 0;
  NativeKind NativeKindOf() const override { return NativeKind::Command; }
  int16_t CommandNumber() const override { return fCommand; }
  bool IsCodeActive(FourCharCode code) const override;
  void Open(const DialogOpenRecord& record, TEventHandler* parentView, TEventHandler* owner) override;
};

class TMoreDialogWindow : public TSelectionDialogWindow {
 public:
  SK_CLASS(457, TSelectionDialogWindow)
  NativeKind NativeKindOf() const override { return NativeKind::More; }
  bool IsCodeActive(FourCharCode code) const override;
  // The 'more' part (description dialog id + 1) grows the dialog by its 'MDDi' height.
  void ShowPart(int16_t descriptionId, int16_t show) override;
  // A single target that has no 'more' values shows the part with both buttons disabled.
  void RefreshItems() override;
};

// The deferred refresh: stays queued for its window's whole life.
class TRefreshCommand : public TQueuedCommand {
 public:
  SK_CLASS(458, TQueuedCommand)
  TObjectDialogWindow* fWindow = nullptr;
  int16_t fPending = 0;
  int16_t fRebuild = 0;
  bool IsReady() override;
  void DoQueuedWork() override;
};
constexpr int16_t kRefreshCommandNumber = 7000;

// Makes the window of the class and opens it; the failure of the opening passes on.
template <class T>
TDialogWindow* MakeAndOpenDialogWindow(int16_t id, int16_t command, TEventHandler* owner) {
  T* window = new (std::nothrow) T;
  FailIfNull(window);
  DialogOpenRecord record;
  record.window = window;
  record.idCopy = record.cancelResult = id;
  record.dialogId = id;
  record.command = command;
  OnFailure([&] { window->Open(record, nullptr, owner); },
            [&](const Failure&) {
              // A window whose native dialog was made goes with it (the native dialog owns it).
              if (window->fNative) window->fNative->Free();
              else window->Free();
            });
  return window;
}

// The platform window a dialog opened over the view goes over: the view's document window,
// or the application's main window without a view.
plat::HWND ParentWindowOf(TEventHandler* view);

// The window for a dialog id, opened; null for an id of no dialog. Raises memory full when
// the window cannot be made; failures of the opening pass on.
TDialogWindow* NewDialogWindow(int16_t dialogId, TEventHandler* owner);
// Makes the window of the vector settings dialog (10424), which the world window's layer
// installs; null until it does.
extern TDialogWindow* (*gNewSpecialDialogWindow)(int16_t id, TEventHandler* owner);
// Fills the toolbox's dialog services (newDialogWindow, runDialog, setDialogItemRoutine,
// extendedToText) and the frame's About box.
void InstallDialogServices();
