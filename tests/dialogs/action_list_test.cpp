// The action list's entries: the menu actions go, indented, right after the marker entry, with
// the actions 8241 on; the list never holds more than its capacity.
#include "dialogs/action_list_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<ActionEntry> Entries(std::vector<std::pair<std::string, int16_t>> list) {
  std::vector<ActionEntry> out;
  for (auto& [name, action] : list) out.push_back({PString(std::string_view(name)), action});
  return out;
}

TEST(ActionList, MenuActionsGoUnderTheMarker) {
  const std::vector<PString> menu = {PString("Start"), PString("Swing")};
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
    ASSERT_EQ(got.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(std::string(got[i].name.view()), c.expected[i].first) << c.what << " " << i;
      EXPECT_EQ(got[i].action, c.expected[i].second) << c.what << " " << i;
    }
  }
}

TEST(ActionList, NeverHoldsMoreThanItsCapacity) {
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

}  // namespace
