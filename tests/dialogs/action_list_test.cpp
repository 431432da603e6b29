// The action list's entries: the menu actions go, indented, right after the marker entry, with
// the actions 8241 on; the list never holds more than its capacity. The platform's list box
// under it keeps its entries and selection and tells only the user's choices.
#include "dialogs/action_list_dialog.h"

#include <gtest/gtest.h>

#include "dialog_fixture.h"

#include <string>
#include <vector>

namespace {

// The pairs let a table row spell its entries as plain literals; each name becomes the PString an
// ActionEntry holds, in the order given.
std::vector<ActionEntry> Entries(std::vector<std::pair<std::string, int16_t>> list) {
  std::vector<ActionEntry> out;
  for (auto& [name, action] : list) out.push_back({PString(std::string_view(name)), action});
  return out;
}

TEST(ActionList, MenuActionsGoUnderTheMarker) {
  const std::vector<PString> menu = {PString("Start"), PString("Swing")};
  // The rows vary where the marker (action -2) stands. With {Run, marker} and the menu {Start,
  // Swing}, the result is Run, marker, "  Start" 8241, "  Swing" 8242: two leading blanks, and
  // numbers counting up from 8241 in menu order.
  struct Case {
    const char* what;
    std::vector<ActionEntry> entries;
    std::vector<PString> menu;
    std::vector<std::pair<std::string, int16_t>> expected;
  } cases[] = {
      {"marker last", Entries({{"Run", 1031}, {"Menu Actions:", -2}}), menu,
       {{"Run", 1031}, {"Menu Actions:", -2}, {"  Start", 8241}, {"  Swing", 8242}}},
      {"entries after the marker move down", Entries({{"Menu Actions:", -2}, {"Close", 31}}), menu,
       {{"Menu Actions:", -2}, {"  Start", 8241}, {"  Swing", 8242}, {"Close", 31}}},
      {"no menu actions", Entries({{"Run", 1031}, {"Menu Actions:", -2}}), {},
       {{"Run", 1031}, {"Menu Actions:", -2}}},
      {"no marker: no place for them", Entries({{"Run", 1031}}), menu, {{"Run", 1031}}},
  };
  for (const Case& c : cases) {
    std::vector<ActionEntry> got = MergeMenuActions(c.entries, c.menu);
    // A wrong size has to stop the test here, since the loop below indexes the expected list by
    // the positions of the result.
    ASSERT_EQ(got.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(std::string(got[i].name.view()), c.expected[i].first) << c.what << " " << i;
      EXPECT_EQ(got[i].action, c.expected[i].second) << c.what << " " << i;
    }
  }
}

TEST(ActionList, NeverHoldsMoreThanItsCapacity) {
  // Capacity - 2 fillers and the marker leave exactly one free place, so of the five menu actions
  // only the first goes in and the last entry carries kFirstMenuAction.
  std::vector<ActionEntry> entries(size_t(kActionListCapacity) - 2, ActionEntry{PString("Run"), 1031});
  entries.push_back({PString("Menu Actions:"), kMenuActionsMarker});
  std::vector<PString> menu(5, PString("Frame"));
  std::vector<ActionEntry> got = MergeMenuActions(entries, menu);
  ASSERT_EQ(got.size(), size_t(kActionListCapacity));
  EXPECT_EQ(got.back().action, kFirstMenuAction) << "one menu action fits";
  // An oversized list is cut to the capacity before anything is inserted.
  std::vector<ActionEntry> many(size_t(kActionListCapacity) + 20, ActionEntry{PString("Run"), 1031});
  EXPECT_EQ(MergeMenuActions(many, menu).size(), size_t(kActionListCapacity));
}

// The dialog procedure is a plain function without a fixture object, so the notices are static.
// They outlive a test and must be cleared before use.
struct ListBox : DialogTest {
  static inline std::vector<std::pair<int, int>> notices;  // (control id, code)
  // WM_COMMAND packs the control id in the low word of wp and the notification code in the high
  // word. Only WM_INITDIALOG is answered as handled.
  static plat::BOOL Proc(plat::HWND, plat::UINT msg, plat::WPARAM wp, plat::LPARAM) {
    if (msg == plat::WM_COMMAND) notices.push_back({int(plat::LOWORD(uint32_t(wp))), int(plat::HIWORD(uint32_t(wp)))});
    return msg == plat::WM_INITDIALOG;
  }
};

TEST_F(ListBox, KeepsEntriesAndSelectionAndNotifiesOnlyTheUsersChoice) {
  using namespace plat;
  Install(R"(dialog 1190 "List" 0 0 120 90
  listbox 7 "" 4 4 112 60
  button 1 "OK" 74 70 42 14 default
end
)");
  notices.clear();
  HWND dlg = CreateDialogParam(instance_, 1190, nullptr, Proc, 0);
  ASSERT_NE(dlg, nullptr);
  auto send = [&](UINT msg, WPARAM wp, const char* text = nullptr) {
    return int(SendDlgItemMessage(dlg, 7, msg, wp, LPARAM(text)));
  };
  // The length is asked first to size the buffer; the terminating zero lands on the string's own
  // terminator.
  auto text = [&](int i) {
    std::string t(size_t(send(LB_GETTEXTLEN, WPARAM(i))), '\0');
    send(LB_GETTEXT, WPARAM(i), t.data());
    return t;
  };
  EXPECT_EQ(send(LB_ADDSTRING, 0, "Run"), 0);
  EXPECT_EQ(send(LB_ADDSTRING, 0, "Close"), 1);
  // Inserting at 1 pushes Close down: Run, Stop, Close.
  EXPECT_EQ(send(LB_INSERTSTRING, 1, "Stop"), 1);
  ASSERT_EQ(send(LB_GETCOUNT, 0), 3);
  EXPECT_EQ(text(1), "Stop");
  EXPECT_EQ(send(LB_GETCURSEL, 0), LB_ERR) << "nothing is selected at first";
  EXPECT_EQ(send(LB_SETCURSEL, 2), 2);
  // Close was selected at 2; without Run the list is Stop, Close, so the same entry is now at 1.
  send(LB_DELETESTRING, 0);
  EXPECT_EQ(send(LB_GETCURSEL, 0), 1) << "the selection follows its entry";
  EXPECT_EQ(send(LB_GETTEXT, 5, nullptr), LB_ERR);
  EXPECT_TRUE(notices.empty()) << "the program's own changes tell nothing";
  // This step plays the user's choice of the first entry, and must give exactly one notice, unlike
  // LB_SETCURSEL above.
  SelectEntry(7, 0)(dlg);
  EXPECT_EQ(send(LB_GETCURSEL, 0), 0);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], (std::pair<int, int>{7, LBN_SELCHANGE}));
  DestroyWindow(dlg);
}

}  // namespace
