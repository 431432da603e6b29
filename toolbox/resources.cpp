/*
 * Copies resources into relocatable blocks, looks up error codes in tables read from such copies,
 * and shows messages with texts put in for ^0 to ^3. An error alert finds its texts first, stores
 * them with skParamText, and then shows a message that skSubstituteParams fills from gParamText.
 * That array is shared and keeps its values after an alert, so a later plain message sees them
 * unless skParamText or skInitParamText runs first. A message is tried as a dialog of its own
 * number, and a message box is used when that dialog answers a negative value.
 */
#include "toolbox/resources.h"

#include <cstring>

#include "platform/dialog.h"
#include <new>
#include <string>

PString gParamText[4];
PString gPresetReason;
PString gPresetParam3;

namespace {

// Takes the lowest byte first, the order skOSTypeFromPStr packs in: "AB" packs to 0x4241 and comes
// back as A, B and two zero characters, so the text is four long in any case.
std::string TypeText(FourCharCode type) {
  std::string t;
  for (int k = 0; k < 4; ++k) t.push_back(static_cast<char>((type >> (8 * k)) & 0xFF));
  return t;
}

constexpr size_t kErrsRecord = 24;

// The text runs on to the end of the record, and the number ends at the first character that is no
// digit. The result is narrowed to 16 bits, so 40000 comes out as -25536.
int16_t RecordField(const uint8_t* rec, size_t at) {
  return static_cast<int16_t>(
      DecimalToInteger(std::string_view(reinterpret_cast<const char*>(rec) + at, kErrsRecord - at)));
}

}  // namespace

FourCharCode skOSTypeFromPStr(const PString& s) {
  FourCharCode code = 0;
  for (int k = 0; k < 4 && k < s.length(); ++k) code |= static_cast<uint32_t>(s.b[k + 1]) << (8 * k);
  return code;
}

FourCharCode skOSTypeFromCStr(const char* text) {
  FourCharCode code = 0;
  // Null text gives 0. Without the uint8_t cast a character above 127 could sign-extend into the
  // bytes of the later characters.
  for (int k = 0; text && k < 4 && text[k]; ++k)
    code |= static_cast<uint32_t>(static_cast<uint8_t>(text[k])) << (8 * k);
  return code;
}

Handle skGetResource(FourCharCode type, int16_t number) {
  HINSTANCE inst = GetResourceInstance();
  HRSRC r = plat::FindResource(inst, number, TypeText(type));
  // Resource numbers are 16-bit: a negative number also names its unsigned twin (33138 ...).
  if (r == nullptr && number < 0) r = plat::FindResource(inst, int{static_cast<uint16_t>(number)}, TypeText(type));
  if (r == nullptr) return nullptr;
  const void* bytes = plat::LockResource(plat::LoadResource(inst, r));
  return AllocHandleFromData(bytes, plat::SizeofResource(inst, r));
}

void skGetIndString(PString& dest, int32_t list, int32_t index) {
  std::string s;
  plat::LoadIndString(GetResourceInstance(), list, index, &s);
  dest = PString(std::string_view(s));
}

bool skLookupErrorString(int16_t code, int16_t table, PString& dest) {
  dest = PString();
  UniqueHandle errs(skGetResource(MakeFourCharCode("errs"), table));
  if (!errs) return false;
  const uint8_t* p = HandleData(errs.get());
  const uint32_t size = GetHandleSize(errs.get());
  // Stays in force for the ranges that follow until the next record with low 0. With records (0,
  // 0, 200) and (-40, -30, 5), code -35 reads entry 5 of list 200.
  int32_t list = 0;
  // A table cut short ends where its last whole record ends.
  for (uint32_t at = 0; size - at >= kErrsRecord && p[at] != 'E'; at += kErrsRecord) {
    // The offset moves on only after a whole record was found, so the unsigned size - at cannot
    // wrap: 50 bytes give records at 0 and 24 and stop at 48 with 2 left.
    const uint8_t* rec = p + at;
    int16_t low = RecordField(rec, 0), n = RecordField(rec, 16);
    if (low == 0) {
      list = static_cast<uint16_t>(n);
      continue;
    }
    int16_t high = RecordField(rec, 8);
    if (low <= code && code <= high) {
      // The range counts as found even without a text, which keeps skLookupErrorStringOverride
      // from going on to the plain table.
      if (n > 0) skGetIndString(dest, list, n);
      return true;
    }
  }
  return false;
}

bool skLookupErrorStringOverride(int16_t code, int16_t table, PString& dest) {
  if (skLookupErrorString(code, static_cast<int16_t>(table + 1000), dest)) return true;
  return skLookupErrorString(code, table, dest);
}

void skInitParamText() {
  for (PString& p : gParamText) p = PString();
  gPresetReason = PString();
  gPresetParam3 = PString();
}

void skTermParamText() { skInitParamText(); }

void skParamText(const PString& p0, const PString& p1, const PString& p2, const PString& p3) {
  const PString copies[4] = {p0, p1, p2, p3};  // a parameter may be passed as its own source
  for (int k = 0; k < 4; ++k) gParamText[k] = copies[k];
}

void skSubstituteParams(PString& dest, int16_t n) {
  PString message;
  skGetIndString(message, kMessageList, n);
  PString out;
  for (int i = 1; i <= message.length(); ++i) {
    uint8_t c = message.b[i];
    if (c == '^' && i < message.length() && message.b[i + 1] >= '0' && message.b[i + 1] <= '3') {
      // Parameter text goes straight to the output and is not scanned, so a ^1 inside it stays as
      // it is; so does a ^ in the message that no digit 0 to 3 follows.
      PStrAppend(out, gParamText[message.b[i + 1] - '0']);
      ++i;
      continue;
    }
    PStrAppend(out, PString(std::string_view(reinterpret_cast<const char*>(&c), 1)));
  }
  dest = out;
}

namespace {

// Shows message n: in its message dialog when that can be made, else in a box over the main
// window. `ask` gives the box a Cancel button so that a warning can be declined. Answers
// whether the user confirmed.
bool ShowMessageText(int16_t n, bool ask) {
  PString text;
  skSubstituteParams(text, n);
  int r = skRunMessageById(n, text);
  // Zero means the dialog was shown and not confirmed, so just a negative answer goes on to the
  // box.
  if (r >= 0) return r == 1;
  UINT type = plat::MB_ICONEXCLAMATION | (ask ? plat::MB_OKCANCEL : plat::MB_OK);
  return plat::MessageBox(MainWindowHandle(), text.c_str(), kProgramTitle, type) == plat::IDOK;
}

}  // namespace

void skShowMessage(int16_t n) { ShowMessageText(n, false); }

bool WarningAlert(int16_t n) { return ShowMessageText(n, true); }

void skErrorAlert(int16_t code, int32_t message) {
  // Shifted as unsigned so that a list above 32767 does not turn negative: 0xFFFD0007 gives list
  // 65533, which is kSecondCodeList as 16 bits, and its low half 7 becomes the reason code.
  const auto list = static_cast<int32_t>(static_cast<uint32_t>(message) >> 16);
  const auto index = static_cast<int32_t>(message & 0xFFFF);
  PString operation, error, reason;
  if (message != 0) skGetIndString(operation, list, index);
  skLookupErrorStringOverride(code, kErrorTextTable, error);
  const int16_t reasonCode =
      list == static_cast<uint16_t>(kSecondCodeList) ? static_cast<int16_t>(index) : code;
  if (!gPresetReason.empty())
    reason = gPresetReason;
  else
    skLookupErrorStringOverride(reasonCode, kErrorReasonTable, reason);
  skParamText(error, reason, operation, gPresetParam3);
  gPresetReason = PString();
  skShowMessage(operation.empty() ? kErrorAlertPlain : kErrorAlertWithOperation);
}

int32_t RunDialogById(int16_t number, DialogPrepare prepare, DialogItemRoutine itemRoutine,
                      void* data, void* itemData) {
  ToolboxServices& s = Services();
  if (s.newDialogWindow == nullptr || s.runDialog == nullptr) return 0;
  NonAbstractObject* dialog = s.newDialogWindow(number, nullptr);
  if (dialog == nullptr) return 0;
  OnFailure(
      [&] {
        if (prepare) prepare(dialog, data);
        if (skMember(dialog, kPlainDialogWindowClassId) && s.setDialogItemRoutine)
          s.setDialogItemRoutine(dialog, itemRoutine, itemData);
      },
      [&](const Failure&) { dialog->Free(); });
  // Outside OnFailure, since its handler would free a dialog that the run already frees.
  return s.runDialog(dialog);  // the run frees the dialog once it has answered
}

TMessageDialog::~TMessageDialog() { PStrDestroy(fText, 1); }

TMessageDialog* skNewMessageDialog(TMessageDialog* dialog, HWND parent, int16_t number,
                                   const char* text, HINSTANCE module) {
  // Tested before anything is allocated; the null result becomes -1 in skRunMessageById and leads
  // to the message box.
  if (plat::FindResource(module, number, plat::RT_DIALOG) == nullptr) return nullptr;
  if (dialog == nullptr) dialog = new (std::nothrow) TMessageDialog;
  if (dialog == nullptr) return nullptr;
  dialog->fNumber = number;
  dialog->fParent = parent;
  if (text != nullptr) dialog->fText = PStrInitFromCString(nullptr, text);
  return dialog;
}

void skAppendMessageDialogText(TMessageDialog* dialog, const PString&, const PString& text) {
  if (dialog == nullptr) return;
  if (dialog->fText == nullptr) dialog->fText = PStrInitEmpty(nullptr);
  if (dialog->fText != nullptr) PStrAppend(*dialog->fText, text);
}

void skSetMessageDialogCode(TMessageDialog* dialog, int32_t code) {
  if (dialog) dialog->fCode = code;
}

void skDestroyMessageDialog(TMessageDialog* dialog, int flags) {
  if (dialog == nullptr) return;
  PStrDestroy(dialog->fText, 1);
  // The destructor frees fText too, so a pointer left here would be freed twice.
  dialog->fText = nullptr;
  if (flags & 1) dialog->Free();
}

void skMessageDialogSetup(TMessageDialog* dialog, HWND window) {
  if (dialog == nullptr || dialog->fText == nullptr) return;
  if (plat::GetDlgItem(window, 100)) plat::SetDlgItemText(window, 100, dialog->fText->c_str());
}

namespace {

plat::BOOL MessageDialogProc(HWND window, UINT msg, plat::WPARAM wp, plat::LPARAM lp) {
  if (msg == plat::WM_INITDIALOG) {
    plat::SetWindowLong(window, plat::GWL_USERDATA, lp);
    skMessageDialogSetup(reinterpret_cast<TMessageDialog*>(lp), window);
    plat::SetDialogCopiesText(window);
    return plat::TRUE;
  }
  if (msg == plat::WM_COMMAND && plat::HIWORD(uint32_t(wp)) == plat::BN_CLICKED) {
    const int id = int16_t(plat::LOWORD(uint32_t(wp)));
    // Item 100 holds the text, so a click on it must not end the dialog; other buttons end it with
    // their id as the answer.
    if (id == 100) return plat::FALSE;
    plat::EndDialog(window, id);
    return plat::TRUE;
  }
  return plat::FALSE;
}

}  // namespace

int skRunMessageDialog(TMessageDialog* dialog) {
  if (dialog == nullptr) return -1;
  return plat::DialogBoxParam(GetResourceModule(), int{dialog->fNumber}, dialog->fParent, MessageDialogProc,
                              reinterpret_cast<plat::LPARAM>(dialog));
}

int skRunMessageById(int16_t n, const PString& text, int32_t code) {
  if (Services().runMessageDialog) return Services().runMessageDialog(n, text);
  TMessageDialog* dialog = skNewMessageDialog(nullptr, MainWindowHandle(), n, text.c_str(), GetResourceModule());
  if (dialog == nullptr) return -1;
  skSetMessageDialogCode(dialog, code);
  int answer = skRunMessageDialog(dialog);
  skDestroyMessageDialog(dialog, 1);
  return answer < 0 ? -1 : answer == plat::IDOK ? 1 : 0;
}
