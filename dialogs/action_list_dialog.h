// The action list dialog (1104): the actions an action button can perform, listed from the
// 'acts' resource with the menu actions (the items the Run menu appends after its fixed ones)
// inserted, indented, under the list's marker entry. Selecting an entry makes its action the
// dialog window's choice; a close hook set by the dialog's caller reads it when OK is pressed.
#pragma once

#include <cstdint>
#include <vector>

#include "dialogs/dialog_window.h"
#include "dialogs/native_dialog.h"
#include "toolbox/pstring.h"

constexpr int16_t kActionListDialog = 1104;
constexpr int16_t kActionListBox = 1414;  // the list box control of dialog 1104
// The resources naming the actions and listing the ones a user can choose.
constexpr int16_t kActionNamesResource = 1016;
constexpr int16_t kActionListResource = 1015;
// The entry of the action list where the menu actions are inserted.
constexpr int16_t kMenuActionsMarker = -2;
// The menu actions: the items of the Run menu from its fifteenth on, in order.
constexpr int16_t kFirstMenuAction = 8241;
constexpr int16_t kLastMenuAction = 8340;
// The list holds at most this many entries, the menu actions included.
constexpr int kActionListCapacity = 100;

struct ActionEntry {
  PString name;
  int16_t action = 0;
};
// The entries of an 'actn' or 'acts' resource (names without their trailing blanks); a
// missing resource fails with memory full, a count larger than the entries present with the
// binary format's defect code.
std::vector<ActionEntry> LoadActionEntries(int16_t resource);
// The action list's entries: those of 'acts', then, right after the marker entry, one per
// menu text (indented by two blanks) with the actions 8241 on. Entries beyond the capacity
// are left out; without a marker no menu action is listed.
std::vector<ActionEntry> MergeMenuActions(std::vector<ActionEntry> entries, const std::vector<PString>& menuTexts);
// The texts of the menu actions now in the Run menu (cut before their shortcuts).
std::vector<PString> MenuActionTexts();

// Called with the dialog window when the dialog is about to close with OK.
using ActionListCloseHook = void (*)(TPlainDialogWindow* window, void* data);

class TActionListDialog : public TNativeDialog {
 public:
  SK_CLASS(515, TNativeDialog)

  TNativeControl* fListBox = nullptr;
  int16_t fCodes[kActionListCapacity] = {};
  int16_t fCodeCount = 0;
  void* fCloseHookData = nullptr;
  ActionListCloseHook fCloseHook = nullptr;

  // Fills the list (the 'acts' entries and the menu actions); a missing or damaged 'acts'
  // leaves it empty.
  void SetupWindow() override;
  // The close hook sees the choice first, then the fields are checked as in every dialog.
  bool CanClose() override;
  // A selection in the list makes its action the window's choice.
  bool Command(int16_t id, int code) override;
};

// The native dialog of dialog `id` for the plain dialog window, with its list box object.
TActionListDialog* NewActionListDialog(plat::HWND parent, int16_t id, plat::HINSTANCE module, TPlainDialogWindow* window);
// Gives the close hook to the window's native dialog when that is an action list.
void SetActionListHook(NonAbstractObject* window, ActionListCloseHook hook, void* data);
