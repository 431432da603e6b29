// The basic dialog items: static text, edit text, popup, check box, group box, radio button,
// push button and bitmap button, each driving one native control.
#pragma once

#include <new>
#include <string>
#include <vector>

#include "dialogs/dialog_item.h"
#include "dialogs/native_dialog.h"

// Construction common to every item: the base fields, then the native control of the item's
// kind and number (one kept from an earlier build of the dialog, or a new one), linked. Null
// when memory is short.
template <class T>
T* MakeItem(TNativeDialog* dialog, int16_t number, FourCharCode code, int16_t kindNumber, int16_t valueKind,
            int16_t enabled = 1, int16_t stretches = 0) {
  T* item = new (std::nothrow) T;
  if (!item) return nullptr;
  InitDialogItem(item, dialog, number, code);
  item->fValueKind = valueKind;
  item->fEnabled = enabled;
  item->fStretches = stretches;
  TNativeControl* control = dialog->TakeControl(kindNumber, number);
  if (!control) control = dialog->NewControl(kindNumber, number);
  if (!control) {
    item->Free();
    return nullptr;
  }
  control->LinkItem(item);
  if (dialog->fHwnd) control->Attach(dialog->fHwnd);
  return item;
}

// The control of the item number `number + delta` of the item's dialog, or null.
plat::HWND Companion(const TDialogItem* item, int delta);

class TStaticText : public TDialogItem {
 public:
  SK_CLASS(622, TDialogItem)
  PString fShownText, fHiddenText;
  void UpdateControl() override;
  void Hide(int16_t detach) override;
  void Show() override;
  void Place(int16_t dx, int16_t dy) override;
  void SetMixed() override;
  void ClearMixed() override;
  void GetText(PString& out) override;
  void SetText(const PString& text) override;
  int32_t GetNumber() override;
};

class TEditText : public TDialogItem {
 public:
  SK_CLASS(623, TDialogItem)
  PString fLeftLabel, fEditText, fRightLabel;
  PString fPreviousText;  // what the field held when the program last set it
  void UpdateControl() override;
  void Hide(int16_t detach) override;
  void Show() override;
  void Place(int16_t dx, int16_t dy) override;
  void SetMixed() override;
  void ClearMixed() override;
  void GetText(PString& out) override;
  void SetText(const PString& text) override;
  int32_t GetNumber() override;
  void SetMaxLength(int16_t n) override;
  virtual void SetEditText(const PString& text, int16_t redraw);
  // Puts back the text the program last set (after a value error).
  virtual void RestorePreviousText();
  // The field has the keyboard focus and holds what the user typed since the program last set
  // it (or since its text was last taken).
  bool BeingTyped() const;
  int16_t fTyped = 0;  // the user changed the text since the program last set or took it
};

class TPopup : public TDialogItem {
 public:
  SK_CLASS(616, TDialogItem)
  ~TPopup() override;
  TNativeControl* fComboBox = nullptr;
  std::vector<std::string>* fComboData = nullptr;  // the entries
  void UpdateControl() override;
  void Hide(int16_t detach) override;
  void Show() override;
  void Place(int16_t dx, int16_t dy) override;
  void SetMixed() override;
  void ClearMixed() override;
  void GetText(PString& out) override;
  void SetText(const PString& text) override;
  // The user chose another entry; true when the item has dealt with the choice itself and
  // nothing more goes to the objects.
  virtual bool SelectionChanged() { return false; }
};

class TCheck : public TDialogItem {
 public:
  SK_CLASS(618, TDialogItem)
  int16_t fCheckFlag = 0;
  void UpdateControl() override;
  void Place(int16_t dx, int16_t dy) override;
};

class TCluster : public TDialogItem {
 public:
  SK_CLASS(617, TDialogItem)
  void UpdateControl() override;
  void Place(int16_t dx, int16_t dy) override;
};

class TRadio : public TDialogItem {
 public:
  SK_CLASS(619, TDialogItem)
  void UpdateControl() override;
  void Place(int16_t dx, int16_t dy) override;
};

class TButton : public TDialogItem {
 public:
  SK_CLASS(621, TDialogItem)
  void UpdateControl() override;
  void Place(int16_t dx, int16_t dy) override;
};

class TBBut : public TDialogItem {
 public:
  SK_CLASS(620, TDialogItem)
  void UpdateControl() override;
  void Place(int16_t dx, int16_t dy) override;
  void SetMixed() override;
  void ClearMixed() override;
};

// A popup item of class T on its combo box, with its list of entries; null when memory is
// short.
template <class T>
T* MakePopupItem(TNativeDialog* d, int16_t n, FourCharCode c, int16_t valueKind) {
  T* item = MakeItem<T>(d, n, c, kOwlComboBox, valueKind);
  if (!item) return nullptr;
  item->fComboBox = item->fControl;
  item->fComboData = new (std::nothrow) std::vector<std::string>;
  if (!item->fComboData) {
    item->Free();
    return nullptr;
  }
  return item;
}

// The constructors the factory calls: (native dialog, item number, code, resource module).
TDialogItem* NewStaticText(TNativeDialog* d, int16_t n, FourCharCode c, plat::HINSTANCE m);
TDialogItem* NewEditText(TNativeDialog* d, int16_t n, FourCharCode c, plat::HINSTANCE m);
TDialogItem* NewPopup(TNativeDialog* d, int16_t n, FourCharCode c, plat::HINSTANCE m);
TDialogItem* NewCheck(TNativeDialog* d, int16_t n, FourCharCode c, plat::HINSTANCE m);
TDialogItem* NewCluster(TNativeDialog* d, int16_t n, FourCharCode c, plat::HINSTANCE m);
TDialogItem* NewRadio(TNativeDialog* d, int16_t n, FourCharCode c, plat::HINSTANCE m);
TDialogItem* NewButton(TNativeDialog* d, int16_t n, FourCharCode c, plat::HINSTANCE m);
TDialogItem* NewBBut(TNativeDialog* d, int16_t n, FourCharCode c, plat::HINSTANCE m);

// The 'Stat' resource shared by every dialog: records of 66 bytes (shown text, hidden text,
// item number).
constexpr int16_t kStaticTextsResource = 100;
constexpr int kStaticRecordSize = 66;
