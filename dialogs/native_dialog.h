// Native dialogs: the program's object on one dialog window built from its template; it holds
// the dialog's items and their controls, builds the items from the dialog's description, keeps
// them in step with activation and size, and routes the standard buttons to its owner.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/dialog_item.h"
#include "platform/accelerator.h"
#include "toolbox/dynarray.h"
#include "toolbox/ext_geometry.h"

class TDialogWindow;

// Buttons the native dialog routes.
enum : int16_t {
  kButtonOk = 1, kButtonCancel = 2, kButtonClose = 7, kButtonCommand = 450, kButtonMore = 453,
  kButtonLess = 454, kButtonHelp = 998
};
// The message a dialog's Help button shows: there is no help viewer here.
constexpr int16_t kHelpNotInstalledMessage = 998;

// The kind number every native dialog answers beside its own class.
struct TNativeDialogKind {
  SK_CLASS_IDS(kNativeDialogKind, NonAbstractObject)
};

class TNativeDialog : public NonAbstractObject {
 public:
  SK_CLASS(625, TNativeDialogKind)
  ~TNativeDialog() override;

  PString fTitle;
  int16_t fActive = 0;
  TObjectList* fItems = nullptr;
  TDialogWindow* fOwner = nullptr;
  int32_t fHelpContext = -1;
  int16_t fDialogId = 0;
  plat::RECT fClientRect;
  plat::RECT fWindowRect;
  TObjectList* fControls = nullptr;  // native controls not linked to an item, kept for reuse
  std::string* fDescription = nullptr;
  int16_t fCanClose = 1;
  int16_t fCommand = 0;  // the variants' command number
  plat::HWND fHwnd = nullptr;
  plat::HINSTANCE fModule = nullptr;
  plat::HWND fParent = nullptr;
  plat::HACCEL fSavedAccelerators = 0;  // the table in force before the dialog was activated
  std::vector<TNativeControl*> fAllControls;  // every native control object, owned

  virtual int16_t GetDialogId() const { return fDialogId; }
  virtual void BuildItems(int16_t descriptionId);
  virtual void Activate(int16_t active);
  virtual int16_t IsActive() const { return fActive; }
  virtual int32_t Execute();
  virtual void MakeWindow();
  virtual void AddItem(TDialogItem* item);
  virtual void RemoveItem(TDialogItem* item);
  virtual void GetMinMaxInfo(plat::MINMAXINFO* info);
  virtual void SetupWindow();
  virtual bool CanClose();
  // A button or message of the dialog; true when handled.
  virtual bool Command(int16_t id, int code);
  virtual void CloseRequest();

  TDialogItem* FirstItemThat(bool (*test)(TDialogItem*, void*), void* parameter) const;
  TDialogItem* LastItemThat(bool (*test)(TDialogItem*, void*), void* parameter) const;
  void EachItem(void (*routine)(TDialogItem*, void*), void* parameter) const;
  void ReleaseItems();
  void ShowItems();
  void CollapseEditSelections();
  // The native control object of a kind and id not linked to an item, taken out of fControls;
  // null when there is none.
  TNativeControl* TakeControl(int16_t kindNumber, int16_t id);
  TNativeControl* NewControl(int16_t kindNumber, int16_t id);
  TNativeControl* ControlOfWindow(plat::HWND hwnd) const;
  bool IsModal() const { return modal_; }
  // Ends the dialog (modal: with the result; modeless: its window is destroyed).
  virtual void CloseWindow(int result);
  void Resized(int width, int height);
  plat::LRESULT WindowProc(plat::UINT msg, plat::WPARAM wp, plat::LPARAM lp, bool* handled);

 protected:
  bool modal_ = false;
};

// The command dialog: button 450 performs its command.
class TNativeCommandDialog : public TNativeDialog {
 public:
  SK_CLASS(609, TNativeDialogKind)
  bool Command(int16_t id, int code) override;
};
// The dialog with 'more' buttons 453 and 454.
class TNativeMoreDialog : public TNativeDialog {
 public:
  SK_CLASS(610, TNativeDialogKind)
  bool Command(int16_t id, int code) override;
};
// The palette: closing hides it; it keeps no items after construction.
class TNativePaletteDialog : public TNativeDialog {
 public:
  SK_CLASS(611, TNativeDialogKind)
  void CloseRequest() override;
  void CloseWindow(int result) override;  // hides it: a palette is never closed
};

enum class NativeKind { Standard, Command, More, Palette, ActionList };
// Makes the native dialog for the template `id` of the module; raises memory full when it
// cannot be made (a half-made dialog is freed first).
TNativeDialog* NewNativeDialog(NativeKind kind, plat::HWND parent, int16_t id, plat::HINSTANCE module,
                               TDialogWindow* owner, int16_t command);
