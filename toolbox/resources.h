// Typed resources by four-character type and number, indexed string lists, error tables
// ('errs'), message texts with the parameters ^0 to ^3, and the program's alerts.
#pragma once

#include <cstdint>

#include "toolbox/blocks.h"
#include "toolbox/object.h"
#include "toolbox/pstring.h"
#include "toolbox/services.h"
#include "toolbox/types.h"

FourCharCode skOSTypeFromPStr(const PString& s);
FourCharCode skOSTypeFromCStr(const char* text);

// A new relocatable block holding a copy of the resource; null when the resource library
// has none (no failure).
Handle skGetResource(FourCharCode type, int16_t number);
inline void skDisposeHandle(Handle h) { FreeHandle(h); }
inline void skReleaseResource(Handle h) { FreeHandle(h); }

// Entry `index` of string list `list`; empty when there is none.
// Lists are numbered 0 to 65535 (a message reference's high half, unsigned).
void skGetIndString(PString& dest, int32_t list, int32_t index);

// Error tables: 24-character records of three numbers (low, high, n); low 0 selects list n.
// True when a range holds the code (dest then entry n of the selected list, empty for n <= 0).
bool skLookupErrorString(int16_t code, int16_t table, PString& dest);
// Table + 1000 first, then the table itself.
bool skLookupErrorStringOverride(int16_t code, int16_t table, PString& dest);

// The alert messages are entries of this list.
constexpr int16_t kMessageList = 1100;
// Alert numbers of the error alert: with and without an operation text.
constexpr int16_t kErrorAlertWithOperation = 128;
constexpr int16_t kErrorAlertPlain = 130;
// Error tables: the error text (^0) and the reason (^1).
constexpr int16_t kErrorTextTable = 128;
constexpr int16_t kErrorReasonTable = 129;
// A message reference whose list is this carries a second code in its low half.
constexpr int16_t kSecondCodeList = -3;

// The parameters ^0 to ^3 and the two preset texts of the next error alert.
extern PString gParamText[4];
extern PString gPresetReason;  // used once as the reason, then emptied
extern PString gPresetParam3;  // always ^3 of error alerts

void skInitParamText();
void skTermParamText();
void skParamText(const PString& p0, const PString& p1, const PString& p2, const PString& p3);
// Message n of list 1100 with ^0 .. ^3 replaced by the parameters (cut at 255 characters).
void skSubstituteParams(PString& dest, int16_t n);

void skShowMessage(int16_t n);
bool WarningAlert(int16_t n);
void skErrorAlert(int16_t code, int32_t message);

// Makes dialog `number` through the dialog factory, lets `prepare` see it, hands the item
// routine to a dialog of class 514, runs it and answers its result; 0 when it cannot be made.
// The run frees the dialog once it has answered; a failure before the run frees it too.
int32_t RunDialogById(int16_t number, DialogPrepare prepare, DialogItemRoutine itemRoutine,
                      void* data, void* itemData);

// A message dialog: its text buffer (a 256-byte text) and a code. It is made on the dialog
// description of its number and shows its text in item 100.
class TMessageDialog : public NonAbstractObject {
 public:
  ~TMessageDialog() override;
  int16_t fNumber = 0;
  HWND fParent = nullptr;
  PString* fText = nullptr;  // null when there is none
  int32_t fCode = 0;
};
// Null when the description `number` is not in the module or the object cannot be made.
TMessageDialog* skNewMessageDialog(TMessageDialog* dialog, HWND parent, int16_t number,
                                   const char* text, HINSTANCE module);
void skAppendMessageDialogText(TMessageDialog* dialog, const PString& unused, const PString& text);
void skSetMessageDialogCode(TMessageDialog* dialog, int32_t code);
// At window set-up: the text into item 100, when the dialog has that item.
void skMessageDialogSetup(TMessageDialog* dialog, HWND window);
// Runs the dialog modally over its parent; answers the id of the button that ended it
// (1 for OK), -1 when its window cannot be made.
int skRunMessageDialog(TMessageDialog* dialog);
// Shows message n (list 1100, with the parameters) in its message dialog; answers 1 for
// its OK button, 0 for any other end, -1 when the dialog cannot be made.
// `code` is the dialog's code (skSetMessageDialogCode). A test's runMessageDialog service,
// when set, answers instead.
int skRunMessageById(int16_t n, const PString& text, int32_t code = 0);
void skDestroyMessageDialog(TMessageDialog* dialog, int flags);
