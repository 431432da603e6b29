// The dialog item base, the flags that tell the program's own control changes from the
// user's, and the native controls that pass the user's actions to their items.
#pragma once

#include <cstdint>
#include <string>

#include "core/event_handler.h"
#include "platform/dialog.h"
#include "toolbox/pstring.h"
#include "toolbox/types.h"

class TNativeDialog;
class TNativeControl;

// 1 while the program itself changes controls, builds or releases items or handles a control
// event; no item change reaches the objects meanwhile and no queued command is performed.
extern int16_t gInControlChange;
extern int16_t gDefaultKeyPressed;     // the dialog took Enter or failed its close check
extern int16_t gValidateOnFocusLoss;   // 0 only while a dialog's Cancel runs
extern int16_t gInValueError;          // a value-error alert is showing
extern int16_t gDialogClickSeen;
extern plat::POINT gDialogClickPoint;  // in the dialog's client coordinates

// Sets gInControlChange for its life and restores what it was, also on a failure.
class ControlChange {
 public:
  ControlChange() : saved_(gInControlChange) { gInControlChange = 1; }
  ~ControlChange() { gInControlChange = saved_; }
  ControlChange(const ControlChange&) = delete;
  ControlChange& operator=(const ControlChange&) = delete;

 private:
  int16_t saved_;
};

// Value kinds: how an item's value travels between it and the edited objects.
enum ValueKind : int16_t {
  kKindGroup = 0, kKindAction = 3, kKindPlainText = 6, kKindPlainPopup = 11, kKindStatic = 13,
  kKindBoolean = 1001, kKindRadio = 1002, kKindText = 1003, kKindShort = 1004, kKindValue = 1005,
  kKindReal = 1006, kKindMenuCommand = 1010, kKindPopup = 1011, kKindColour = 1012
};

class TDialogItem : public TEventHandler {
 public:
  SK_CLASS(613, TEventHandler)
  ~TDialogItem() override;

  plat::HWND fWindow = nullptr;
  TNativeDialog* fDialog = nullptr;
  int16_t fFocused = 0;
  int32_t fExtra1 = 0;
  TNativeControl* fControl = nullptr;
  int32_t fExtra2 = 0;
  int16_t fValue = 2;
  int16_t fLastValue = 0;
  FourCharCode fCode = 0;
  int16_t fDescriptionId = 0;
  int16_t fItemNumber = 0;
  int16_t fValueKind = 0;
  int16_t fTextLimit = 2048;
  int16_t fMixed = 0;
  int16_t fEnabled = 0;
  int16_t fStretches = 0;
  int16_t fPartShown = 0;
  int16_t fHidden = 0;

  virtual int16_t GetClassId() const { return ClassId(); }
  virtual void SetLongs(int32_t a, int32_t b);
  virtual int16_t GetItemNumber() const { return fItemNumber; }
  virtual void SetState(int16_t value, int16_t enabled, int16_t redraw);
  virtual void SetValue(int16_t value, int16_t redraw);
  virtual void SetDimmed(int16_t flag, int16_t redraw);
  virtual void SetControl(TNativeControl* control) { fControl = control; }
  virtual TNativeControl* GetControl() const { return fControl; }
  // Looks the control's window up again; leaves gInControlChange at 1 (callers restore it).
  virtual void UpdateControl();
  virtual FourCharCode GetItemCode() const { return fCode; }
  virtual void Place(int16_t dx, int16_t dy);
  virtual void SetMixed() { fMixed = 1; }
  virtual int32_t ValidateText() { return 0; }
  virtual void SetFocused(int16_t flag) { fFocused = flag; }
  virtual void ClearMixed() { fMixed = 0; }
  virtual void GetText(PString& out);
  virtual int32_t GetNumber() { return 0; }
  virtual void SetText(const PString& text);
  virtual int16_t NextValue(int16_t current) const { return current == 1 ? 0 : 1; }
  virtual void Enable(int16_t enable, int16_t unused);
  virtual void Hide(int16_t detach);
  virtual void Show();
  virtual void SetMaxLength(int16_t n) { (void)n; }
  virtual void ValueChanged() {}
  virtual void Click(const plat::MSG& message) { (void)message; }
  // The slider's operations, told by its scroll bar (the slider item overrides them).
  virtual void TrackTo(int16_t position) { (void)position; }
  virtual void Tracking(int16_t position) { (void)position; }
  virtual void Changed() {}

  // When the user changed the value since the program last set it: flag := (value is 1), true.
  bool GetChangedFlag(int16_t* flag) const {
    if (fValue == fLastValue) return false;
    *flag = fValue == 1;
    return true;
  }
  // The window of the item's control (its template control in the dialog), or null.
  plat::HWND ControlWindow() const;
  // Widens the control by dx, keeping its place and height.
  void WidenControl(int16_t dx) const;
  void WidenIfStretching(int16_t dx) const {
    if (fStretches) WidenControl(dx);
  }
  // UpdateControl with gInControlChange given back as it was.
  void Redraw();
};

// Fills the base fields of an item made for a dialog.
void InitDialogItem(TDialogItem* item, TNativeDialog* dialog, int16_t number, FourCharCode code);

// Kind numbers by which the program finds native controls.
enum ControlKindNumber : int16_t {
  kOwlStatic = 315, kOwlEdit = 316, kOwlComboBox = 317, kOwlButton = 318, kOwlBButton = 319,
  kOwlRadioButton = 320, kOwlCheckBox = 321, kOwlListBox = 322, kOwlGroupBox = 614, kOwlScrollBar = 615,
  kNativeDialogKind = 624
};

// A native control: the program's object on one control window of a dialog. It sees the
// control's messages before the platform's own handling, and the notifications the control
// sends its dialog; it owns the item linked to it.
class TNativeControl : public NonAbstractObject {
 public:
  TNativeControl(TNativeDialog* dialog, int16_t kindNumber, int16_t id);
  ~TNativeControl() override;

  TNativeDialog* fDialog;
  int16_t fKindNumber;
  int16_t fId;
  TDialogItem* fItem = nullptr;
  int16_t fStretches = 0;  // edit controls without an item: follows the dialog's width
  plat::HWND fHwnd = nullptr;

  // The template's control kind this object stands on.
  int TemplateKind() const;
  // Binds the object to the control window with its id, making one when the template has none.
  void Attach(plat::HWND dialogWindow);
  void Detach();
  void LinkItem(TDialogItem* item);
  virtual plat::LRESULT WndProc(plat::UINT msg, plat::WPARAM wp, plat::LPARAM lp);
  // A notification (WM_COMMAND code, or a scroll code) the control sent its dialog.
  virtual void Notify(int code, int position);
  plat::LRESULT Default(plat::UINT msg, plat::WPARAM wp, plat::LPARAM lp);

 private:
  plat::WNDPROC oldProc_ = nullptr;
  int lastScrollPos_ = 0;
  void ValidateEdit(bool fromKey, int16_t userAction);
  // The field has the focus and the user edits it: the other fields' selections collapse.
  void EditingHere();
  void Scroll(int code, int position, int16_t userAction);
};

// The owner's value transfer for a user's change of the item (the dialog window's
// TransferItemToObject when the owner edits objects).
void TransferFromItem(TDialogItem* item);
// Every item filled again from the objects when the dialog runs modally, and the deferred
// refresh dropped.
void RefreshWhenModal(TDialogItem* item);
