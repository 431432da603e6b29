/*
 * Lists the actions a button can perform and records the user's pick in the window that opened the
 * dialog. TPlainDialogWindow creates the native list dialog when its open record names a window of
 * its own class. SetupWindow loads the entries, merges in the Run menu's appended items and keeps
 * fCodes parallel to the rows of the list box. Command turns a selected row back into an action in
 * fChosenAction, which the hook called by CanClose can then read.
 */
#include "dialogs/action_list_dialog.h"

#include <algorithm>
#include <string>

#include "app/application.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "toolbox/failure.h"
#include "toolbox/blocks.h"
#include "toolbox/menus.h"
#include "toolbox/resources.h"
#include "toolbox/services.h"
#include "toolbox/tagwriter.h"

using namespace plat;

namespace {

// An entry is a name field of 30 bytes followed by a two-byte action number, which Get16 reads at
// offset kNameBytes.
constexpr int kEntryBytes = 32, kNameBytes = 30;
constexpr int kMenuTextLimit = 255;

// Numbers of the resource library are little-endian.
int16_t Get16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

}  // namespace

std::vector<ActionEntry> LoadActionEntries(int16_t resource) {
  UniqueHandle block(skGetResource(MakeFourCharCode(resource == kActionListResource ? "acts" : "actn"), resource));
  if (!block) RaiseFailure(kMemFullErr, 0);
  const uint32_t size = GetHandleSize(block.get());
  const uint8_t* bytes = HandleData(block.get());
  if (size < 2) RaiseFailure(kBadBinaryData, 0);
  const int16_t count = Get16(bytes);
  // The count word and 32 bytes for each entry must fit: three entries need 98 bytes, so a block
  // of 97 fails, while surplus bytes are ignored. The sign is tested first because a negative
  // count would become a huge unsigned number and the product could wrap.
  if (count < 0 || 2u + static_cast<uint32_t>(count) * kEntryBytes > size) RaiseFailure(kBadBinaryData, 0);
  std::vector<ActionEntry> entries;
  for (int16_t i = 0; i < count; ++i) {
    const uint8_t* e = bytes + 2 + i * kEntryBytes;
    // The name ends at its first zero byte or after 29 characters, so a field without a zero
    // cannot run into the action number. Trailing blanks are then dropped: "Stop  " gives n = 4.
    int n = 0;
    while (n < kNameBytes - 1 && e[n] != 0) ++n;
    while (n > 0 && e[n - 1] == ' ') --n;
    ActionEntry entry;
    entry.name = PString(std::string_view(reinterpret_cast<const char*>(e), static_cast<size_t>(n)));
    entry.action = Get16(e + kNameBytes);
    entries.push_back(entry);
  }
  return entries;
}

std::vector<ActionEntry> MergeMenuActions(std::vector<ActionEntry> entries, const std::vector<PString>& menuTexts) {
  // Cutting to the capacity first keeps the unsigned subtraction for room from wrapping below
  // zero. A marker beyond the cut is lost, and with it the menu actions.
  if (entries.size() > size_t(kActionListCapacity)) entries.resize(size_t(kActionListCapacity));
  auto marker = std::find_if(entries.begin(), entries.end(),
                             [](const ActionEntry& e) { return e.action == kMenuActionsMarker; });
  if (marker == entries.end()) return entries;
  const size_t room = size_t(kActionListCapacity) - entries.size();
  // With 95 entries and 8 menu texts room is 5, so five items go in, numbered 8241 to 8245. The
  // last bound keeps the numbers from passing kLastMenuAction.
  const size_t k = std::min({menuTexts.size(), room, size_t(kLastMenuAction - kFirstMenuAction + 1)});
  std::vector<ActionEntry> inserted;
  for (size_t i = 0; i < k; ++i) {
    ActionEntry e;
    std::string text = "  ";
    text += menuTexts[i].view();
    e.name = PString(std::string_view(text));
    e.action = static_cast<int16_t>(kFirstMenuAction + int(i));
    inserted.push_back(e);
  }
  // The new entries are gathered apart because growing the vector during the loop could invalidate
  // marker. marker + 1 is valid even when the marker is the last entry.
  entries.insert(marker + 1, inserted.begin(), inserted.end());
  return entries;
}

std::vector<PString> MenuActionTexts() {
  std::vector<PString> texts;
  HMENU run = TopLevelMenu(kRunMenu);
  const int count = GetMenuItemCountOrZero(run);
  // Each position adds a text, even an empty one, because MergeMenuActions numbers the actions by
  // their place in this vector; skipping an item would shift the actions after it.
  for (int position = kRunMenuFixedItems; position < count; ++position) {
    PString text;
    GetMenuItemText(run, UINT(position), MF_BYPOSITION, kMenuTextLimit, &text);
    texts.push_back(text);
  }
  return texts;
}

// ---- The dialog ---------------------------------------------------------------------------------

TActionListDialog* NewActionListDialog(HWND parent, int16_t id, HINSTANCE module, TPlainDialogWindow* window) {
  auto* d = static_cast<TActionListDialog*>(NewNativeDialog(NativeKind::ActionList, parent, id, module, window, 0));
  d->fListBox = d->NewControl(kOwlListBox, kActionListBox);
  if (!d->fListBox) {
    d->fOwner = nullptr;  // the window is freed by its opener
    d->Free();
    RaiseFailure(kMemFullErr, 0);
  }
  d->fCloseHook = nullptr;
  d->fCloseHookData = nullptr;
  return d;
}

void TActionListDialog::SetupWindow() {
  TNativeDialog::SetupWindow();
  if (!fHwnd || !fListBox || !fListBox->fHwnd) return;
  std::vector<ActionEntry> entries;
  // A missing or damaged list leaves the dialog with nothing to choose but Cancel.
  CatchFailure([&] { entries = LoadActionEntries(kActionListResource); });
  // The merge also limits the list to kActionListCapacity, the size of fCodes, so the loop below
  // needs no bounds check.
  entries = MergeMenuActions(std::move(entries), MenuActionTexts());
  fCodeCount = 0;
  ControlChange change;
  for (const ActionEntry& e : entries) {
    SendMessage(fListBox->fHwnd, LB_ADDSTRING, 0, LPARAM(std::string(e.name.view()).c_str()));
    // The row number is later used as the index into fCodes, so the list box must keep the order
    // of insertion; a sorted one would pair names with the wrong actions.
    fCodes[fCodeCount++] = e.action;
  }
}

bool TActionListDialog::CanClose() {
  // The hook runs before the inherited check, which may still refuse to close. It can therefore be
  // called more than once for one dialog.
  if (fCloseHook && fOwner && skMember(fOwner, TPlainDialogWindow::kClassId)) fCloseHook(static_cast<TPlainDialogWindow*>(fOwner), fCloseHookData);
  return TNativeDialog::CanClose();
}

bool TActionListDialog::Command(int16_t id, int code) {
  if (id != kActionListBox) return TNativeDialog::Command(id, code);
  if (code == LBN_SELCHANGE && fListBox && fListBox->fHwnd && fOwner && skMember(fOwner, TPlainDialogWindow::kClassId)) {
    // Without a selection the list box answers a negative number; the range test then leaves the
    // earlier choice as it was.
    const int selected = int(SendMessage(fListBox->fHwnd, LB_GETCURSEL, 0, 0));
    if (selected >= 0 && selected < fCodeCount) static_cast<TPlainDialogWindow*>(fOwner)->fChosenAction = fCodes[selected];
  }
  return true;
}

void SetActionListHook(NonAbstractObject* window, ActionListCloseHook hook, void* data) {
  // A window of another class, or one whose native dialog is not an action list, is ignored. The
  // dialog keeps only the data pointer, so what it points to must last as long as the hook can be
  // called.
  if (!window || !skMember(window, TPlainDialogWindow::kClassId)) return;
  TNativeDialog* native = static_cast<TPlainDialogWindow*>(window)->fNative;
  if (!native || !skMember(native, TActionListDialog::kClassId)) return;
  auto* list = static_cast<TActionListDialog*>(native);
  list->fCloseHook = hook;
  list->fCloseHookData = data;
}

// ---- The plain dialog window ----------------------------------------------------------------------

void TPlainDialogWindow::Open(const DialogOpenRecord& record, TEventHandler* parentView, TEventHandler* owner) {
  InitEventHandler(this, gApplication);
  OpenActionListDialog(record, parentView, owner);
}

void TPlainDialogWindow::OpenActionListDialog(const DialogOpenRecord& record, TEventHandler* parentView,
                                              TEventHandler* owner) {
  // If making the native dialog fails, the assignments below are not reached and this pointer
  // stays null, which SetActionListHook tests for.
  fNative = nullptr;
  fParentView = parentView;
  fIdCopy = record.idCopy;
  fCancelResult = record.cancelResult;
  HWND parent = ParentWindowOf(parentView);
  // The record's window only selects the kind of dialog by its class; the native dialog made here
  // belongs to this window.
  if (record.window && skMember(record.window, TPlainDialogWindow::kClassId))
    fNative = NewActionListDialog(parent, record.dialogId, GetResourceModule(), this);
  else
    fNative = NewNativeDialog(NativeKind::Standard, parent, record.dialogId, GetResourceModule(), this, record.command);
  fResultChosen = 0;
  fResult = kBlankResult;
  SetDialogOwner(owner);
  // Stays -1 until a row is selected, so the caller can tell that nothing was picked.
  fChosenAction = -1;
}
