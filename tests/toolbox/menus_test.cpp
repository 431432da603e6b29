// The menu layer on the authored menu bars: twins, enabling through the absent-command table,
// popups by position with the maximised shift, the window menu, run-time items, texts, marks
// and the menu sets.
#include "toolbox/menus.h"

#include "drawing_fixture.h"
#include "platform/window.h"
#include "toolbox/services.h"
#include "app/app_commands.h"
#include "toolbox/command_numbers.h"
#include "world/world_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace plat;

namespace {

// The hooks set in SetUp read these variables when called, so a test changes their answers by
// assigning here. gAccel keeps the last table handed to setAccelerators.
HWND gMain = nullptr;
bool gMaximized = false;
std::vector<std::pair<std::string, bool>> gDocs;
HACCEL gAccel = 0;

// Gives each test a fresh frame window carrying the SHELL menu, with hooks that answer from the
// variables above. Menu positions in the tests count from 0 within that bar.
class MenuLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();  // mark bitmaps draw text
    // The window class outlives the test that registers it, so this is done once; if it fails, the
    // flag stays false and the next test tries again.
    static bool registered = false;
    if (!registered) {
      WNDCLASS wc;
      wc.lpfnWndProc = drawing_test::plainProc;
      wc.lpszClassName = "TestMenuLayerFrame";
      registered = RegisterClass(&wc);
    }
    ASSERT_NE(GetResourceInstance(), nullptr);
    gMain = CreateWindow("TestMenuLayerFrame", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, 0,
                         LoadMenu(GetResourceInstance(), "SHELL"), 0, nullptr);
    Services().mainWindow = [] { return gMain; };
    MenuServices().windowsMaximized = [] { return gMaximized; };
    MenuServices().documentCount = [] { return int(gDocs.size()); };
    MenuServices().documentInfo = [](int i, PString& title, bool& active) {
      title = PString(gDocs[size_t(i)].first);
      active = gDocs[size_t(i)].second;
    };
    MenuServices().setAccelerators = [](HACCEL a) { gAccel = a; };
    // The absent-command table is shared state, and the test that fills it counts on all 100
    // entries being free.
    InitAbsentCommandTable();
    gMaximized = false;
    gPlayerMode = 0;
    gDocs.clear();
  }
  // Hooks, player mode and the message queue are global, so they are put back here for the next
  // test.
  void TearDown() override {
    DestroyWindow(gMain);
    gMain = nullptr;
    Services().mainWindow = nullptr;
    MenuServices() = MenuLayerServices{};
    gPlayerMode = 0;
    messageQueue().posted.clear();
  }
  HMENU bar() { return GetMenu(gMain); }
  UINT state(UINT id) { return GetMenuState(bar(), id, MF_BYCOMMAND); }
  UINT stateAt(int top, int entry) { return GetMenuState(GetSubMenu(bar(), top), UINT(entry), MF_BYPOSITION); }
  std::string textOf(HMENU m, UINT item, UINT flags) {
    char buf[256] = {};
    GetMenuString(m, item, buf, sizeof buf, flags);
    return buf;
  }
};

TEST_F(MenuLayer, CommandsActOnTheirTwinsAndAnswerTheirState) {
  // The twin id is the command number with 16384 added: 103 + 16384 = 16487.
  EnableCommand(cCut, 0);  // Cut stands in the bar as 16487
  EXPECT_EQ(state(16487) & MF_GRAYED, UINT(MF_GRAYED));
  EXPECT_EQ(GetCommandState(cCut), 0);
  EnableCommand(cCut, 1);
  EXPECT_EQ(GetCommandState(cCut), 1);
  EXPECT_EQ(GetCommandState(kCircleTool), 1);  // always enabled, no item needed
  // The second argument enables and the third checks. A checked item reads back as 'f', an
  // unchecked one as a space.
  EnableCheckCommand(cShowGrid, 1, 1);
  char mark = 0;
  GetItemMark(0, int16_t(cShowGrid | kTwinBit), &mark);
  EXPECT_EQ(mark, 'f');
  EnableCheckCommand(cShowGrid, 0, 0);
  GetItemMark(0, int16_t(cShowGrid | kTwinBit), &mark);
  EXPECT_EQ(mark, ' ');
  EXPECT_EQ(GetCommandState(cShowGrid), 0);
  int16_t id = 0;
  // With player mode off, 1031 becomes the run command's twin id; with it on, 1031 passes through
  // unchanged.
  CommandIdForMode(1031, nullptr, &id);
  EXPECT_EQ(id, kRunCommand | kTwinBit);
  gPlayerMode = 1;
  CommandIdForMode(1031, nullptr, &id);
  EXPECT_EQ(id, 1031);
}

TEST_F(MenuLayer, CommandsWithoutItemsAreKeptInTheAbsentTableUntilItIsFull) {
  EnableCommand(7001, 0);
  EXPECT_EQ(GetCommandState(7001), 0);
  EnableCommand(7001, 1);  // the same entry
  EXPECT_EQ(GetCommandState(7001), 1);
  for (int16_t n = 7002; n <= 7100; ++n) EnableCommand(n, 1);  // 99 more fill the table
  EXPECT_EQ(GetCommandState(7100), 1);
  EnableCommand(7101, 1);  // the 101st is not recorded
  // A command with neither an item nor a table entry answers 0, the same as a disabled one.
  EXPECT_EQ(GetCommandState(7101), 0);
  EnableCommand(7001, 0);  // an entry in use still takes a new state
  EXPECT_EQ(GetCommandState(7001), 0);
}

TEST_F(MenuLayer, PopupCommandsGoByPositionShiftedWhileMaximised) {
  struct Row {
    int16_t command;
    int top, entry;
  };
  for (Row r : {Row{1010, 3, 12}, Row{1140, 5, 1}, Row{1400, 2, 9}, Row{1500, 2, 10}}) {
    SCOPED_TRACE(r.command);
    // Greying first makes sure the enabled state checked later comes from the call and not from
    // the menu as loaded.
    EnableCommand(r.command, 0);
    EXPECT_EQ(stateAt(r.top, r.entry) & MF_GRAYED, UINT(MF_GRAYED));
    EnableCommand(r.command, 1);
    EXPECT_EQ(stateAt(r.top, r.entry) & MF_GRAYED, 0u);
  }
  // Maximised, the window's system menu comes first: menu 2 is at position 3.
  HMENU system = CreatePopupMenu();
  AppendMenu(system, MF_STRING, 0xF060, "&Close");
  InsertMenu(bar(), 0, MF_BYPOSITION | MF_POPUP, system, "-");
  // Inserting the popup shifts the bar, but the menu layer is told of it by the windowsMaximized
  // hook, which returns this flag. The two must agree, or entry 10 would be looked for in the
  // wrong popup.
  gMaximized = true;
  EnableCommand(cTrackEveryOther, 0);
  EXPECT_EQ(stateAt(3, 10) & MF_GRAYED, UINT(MF_GRAYED));
  // 1140 goes by item id for the fixed-flag forms.
  DisableCommand(0, 1500);
  EnableCommandNow(0, 1500);
  EXPECT_EQ(stateAt(3, 10) & MF_GRAYED, 0u);
}

TEST_F(MenuLayer, RebuildGreysTheCommandsAndListsTheDocuments) {
  // Cut is enabled beforehand so that the 0 below can only come from the rebuild.
  EnableCommand(cCut, 1);
  gDocs = {{"A", false}, {"B", true}};
  RebuildWindowMenu();
  EXPECT_EQ(GetCommandState(cCut), 0);
  EXPECT_EQ(stateAt(3, 9) & MF_GRAYED, UINT(MF_GRAYED));
  // The window menu's own items (the arrangements, the palettes) come before the documents.
  HMENU window = GetSubMenu(bar(), 8);
  constexpr int kOwn = 7;
  ASSERT_EQ(GetMenuItemCount(window), kOwn + 2);
  // Document entries start at id 3225 and are labelled with a one-based number, whose digit the
  // ampersand makes the mnemonic. The active document carries the check mark.
  EXPECT_EQ(GetMenuItemID(window, kOwn), 3225u);
  EXPECT_EQ(textOf(window, kOwn, MF_BYPOSITION), "&1. A");
  EXPECT_EQ(GetMenuState(window, kOwn, MF_BYPOSITION) & MF_CHECKED, 0u);
  EXPECT_EQ(textOf(window, kOwn + 1, MF_BYPOSITION), "&2. B");
  EXPECT_EQ(GetMenuState(window, kOwn + 1, MF_BYPOSITION) & MF_CHECKED, UINT(MF_CHECKED));
  // One document fewer gives 7 + 1 entries; if the rebuild only appended, there would be 7 + 2 +
  // 1.
  gDocs.pop_back();
  RebuildWindowMenu();  // the stale entries go
  EXPECT_EQ(GetMenuItemCount(window), kOwn + 1);
  // The arrangements are not greyed; the palettes' commands are, until a world enables them.
  EXPECT_EQ(state(24335) & MF_GRAYED, 0u);
  // Enabled first, so the grey state below is the work of the rebuild.
  EnableCommand(cInformationPalette, 1);
  RebuildWindowMenu();
  EXPECT_EQ(state(cInformationPalette | kTwinBit) & MF_GRAYED, UINT(MF_GRAYED));
}

TEST_F(MenuLayer, RunTimeItemsAreAppendedAndCleared) {
  HMENU run = GetSubMenu(bar(), 3);
  // The 1 selects the popup at bar position 3, which starts with 14 items, so the new one gets
  // index 14. The shortcut text in its label is added by the call. Further down, 94 selects the
  // submenu at entry 12 of the same popup.
  AppendCommandItem(1, PString("Frame"), 50);
  ASSERT_EQ(GetMenuItemCount(run), 15);
  EXPECT_EQ(textOf(run, 14, MF_BYPOSITION), "Frame\bCtrl+1");
  EXPECT_EQ(GetMenuItemID(run, 14), 50u);
  AppendCommandItem(94, PString("Frame 3"), 60);
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(run, 12)), 1);
  EXPECT_EQ(ClearAppendedItems(1), 1);
  EXPECT_EQ(GetMenuItemCount(run), 14);
  ClearAppendedItems(94);
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(run, 12)), 0);
  gPlayerMode = 1;
  // Player mode makes the append do nothing, so the count stays at 14.
  AppendCommandItem(1, PString("Frame"), 50);
  EXPECT_EQ(GetMenuItemCount(run), 14);
}

TEST_F(MenuLayer, MenuItemsMapToCommands) {
  struct Row {
    int16_t kind, item, command;
  };
  // Kinds 6 and 5 map an item position to a command, and a position past the last gives 0. Kinds 0
  // and 3 take an id and strip the twin bit: 0x4065 - 0x4000 = 0x65, which is 101. 1031 lacks that
  // bit and stays as it is.
  for (Row r : {Row{6, 1, 1599}, Row{6, 4, 1504}, Row{6, 8, 1500}, Row{6, 9, 0}, Row{5, 1, 1401},
                Row{5, 6, 1400}, Row{5, 7, 0}, Row{0, 0x4065, 101}, Row{3, 0x4065, 101}, Row{0, 1031, 1031}})
    EXPECT_EQ(MenuItemToCommand(r.kind, r.item), r.command) << r.kind << "," << r.item;
  HMENU menu = 1;
  int16_t item = 0;
  EXPECT_EQ(CommandToMenuItem(kRunCommand, &menu, &item), 0);
  EXPECT_EQ(item, 1031);
}

TEST_F(MenuLayer, TextsChangeOnBothIdsAndKeepTheirState) {
  // Greyed and checked is the state that the new text must not reset.
  EnableCheckCommand(cShowGrid, 0, 1);
  SetCommandText(1084, PString("Grid Lines"));
  EXPECT_EQ(textOf(bar(), cShowGrid | kTwinBit, MF_BYCOMMAND), "Grid Lines");
  EXPECT_EQ(state(cShowGrid | kTwinBit) & (MF_GRAYED | MF_CHECKED), UINT(MF_GRAYED | MF_CHECKED));
  PString label;
  GetCommandLabel(103, label);  // the string table's label wins
  EXPECT_EQ(std::string(label.view()), "Cut");
  GetCommandLabel(int16_t(cShowGrid | kTwinBit), label);  // else the item's text
  EXPECT_EQ(std::string(label.view()), "Grid Lines");
  // The string number is base plus index, 100 + 3 = 103; the 4 plays no part here.
  SetCommandTextIndexed(1084, 100, 3, 4, 0);  // string 103
  EXPECT_EQ(textOf(bar(), cShowGrid | kTwinBit, MF_BYCOMMAND), "Cut");
  // Marks show a bitmap but leave the check state.
  SetItemMark(0, int16_t(cShowGrid | kTwinBit), '-');
  char mark = 0;
  GetItemMark(0, int16_t(cShowGrid | kTwinBit), &mark);
  EXPECT_EQ(mark, 'f');
}

TEST_F(MenuLayer, MenuSetsAreInstalledThroughTheFrame) {
  struct Row {
    int16_t set;
    const char* menu;
    const char* accel;
  };
  // The debug set has its own menu but shares the SHELL accelerators, and the unknown set 5 falls
  // back to SHELL for both.
  for (Row r : {Row{kPlayerMenuSet, "PLAYERMODE", "PLAYER"}, Row{kShellMenuSet, "SHELL", "SHELL"},
                Row{kDebugMenuSet, "DEBUGSHELL", "SHELL"}, Row{5, "SHELL", "SHELL"}}) {
    SCOPED_TRACE(r.set);
    messageQueue().posted.clear();
    SwitchMenuSet(r.set);
    // The menu is not installed directly: one posted message carries its handle to the frame,
    // while the accelerators are set at once.
    ASSERT_EQ(messageQueue().posted.size(), 1u);
    const MSG& m = messageQueue().posted.front();
    EXPECT_EQ(m.hwnd, gMain);
    EXPECT_EQ(m.message, kInstallMenuMessage);
    EXPECT_EQ(HMENU(m.lParam), MenuSetMenu(r.set));  // loaded once
    EXPECT_EQ(gAccel, LoadAccelerators(GetResourceInstance(), r.accel));
  }
  HMENU debug = MenuSetMenu(kDebugMenuSet);
  EXPECT_EQ(GetMenuItemCount(debug), 10);
  EXPECT_EQ(GetMenuItemCount(MenuSetMenu(kPlayerMenuSet)), 4);
  // This destroys the menus themselves, so handles obtained from MenuSetMenu are dead afterwards.
  DestroyMenuSets();
  EXPECT_FALSE(IsMenu(debug));
  // Without a main window nothing happens.
  messageQueue().posted.clear();
  Services().mainWindow = nullptr;
  SwitchMenuSet(kShellMenuSet);
  EXPECT_TRUE(messageQueue().posted.empty());
}

TEST_F(MenuLayer, ReplacedPopupsAreOwnedOrDestroyed) {
  // The caller gives its popup away in either case: the bar owns it on success, and it is
  // destroyed when the position does not exist, since nobody else would free it.
  HMENU empty = CreatePopupMenu();
  ReplaceMenuPopup(empty, 6, PString("Measure"));
  EXPECT_EQ(GetSubMenu(bar(), 6), empty);
  // A popup without items is greyed, while the one with a single item further down is not.
  EXPECT_EQ(GetMenuState(bar(), 6, MF_BYPOSITION) & MF_GRAYED, UINT(MF_GRAYED));
  HMENU lost = CreatePopupMenu();
  ReplaceMenuPopup(lost, 40, PString("Nowhere"));
  EXPECT_FALSE(IsMenu(lost));
  HMENU define = CreatePopupMenu();
  AppendMenu(define, MF_STRING, 5201, "Force");
  ReplaceSubMenuPopup(define, 5, 1, PString("De&fine"));
  EXPECT_EQ(GetSubMenu(GetSubMenu(bar(), 5), 1), define);
  EXPECT_EQ(GetMenuState(GetSubMenu(bar(), 5), 1, MF_BYPOSITION) & MF_GRAYED, 0u);
  HMENU stray = CreatePopupMenu();
  ReplaceSubMenuPopup(stray, 5, 9, PString("Nowhere"));
  EXPECT_FALSE(IsMenu(stray));
}

}  // namespace
