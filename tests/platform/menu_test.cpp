// Menus and accelerators: the model, the authored menu bars, the Qt mirror and the rule that
// an accelerator runs the menu set-up first and sends nothing for a greyed item.
#include "platform/accelerator.h"
#include "platform/menu.h"

#include "fixture.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <string>
#include <vector>

namespace plat {
namespace {

std::string text(HMENU m, UINT item, UINT flags) {
  char buf[256];
  GetMenuString(m, item, buf, sizeof buf, flags);
  return buf;
}

TEST(Menu, ModelAnswersByCommandAndByPosition) {
  HMENU bar = CreateMenu(), file = CreatePopupMenu(), sub = CreatePopupMenu();
  ASSERT_TRUE(AppendMenu(sub, MF_STRING, 30, "Deep"));
  ASSERT_TRUE(AppendMenu(file, MF_STRING, 10, "&New"));
  ASSERT_TRUE(AppendMenu(file, MF_SEPARATOR, 0, nullptr));
  ASSERT_TRUE(AppendMenu(file, MF_POPUP, sub, "Sub"));
  ASSERT_TRUE(AppendMenu(bar, MF_POPUP, file, "&File"));
  EXPECT_FALSE(AppendMenu(bar, MF_POPUP, 0xFFFF, "not a menu"));

  EXPECT_EQ(GetMenuItemCount(bar), 1);
  EXPECT_EQ(GetMenuItemID(file, 0), 10u);
  EXPECT_EQ(GetMenuItemID(file, 2), UINT(-1));  // a popup has no id
  EXPECT_EQ(GetSubMenu(file, 2), sub);
  // By command, popups are searched too.
  EXPECT_EQ(EnableMenuItem(bar, 30, MF_BYCOMMAND | MF_GRAYED), int(MF_ENABLED));
  EXPECT_EQ(GetMenuState(bar, 30, MF_BYCOMMAND), UINT(MF_GRAYED));
  EXPECT_EQ(CheckMenuItem(bar, 10, MF_BYCOMMAND | MF_CHECKED), DWORD(MF_UNCHECKED));
  EXPECT_EQ(GetMenuState(file, 0, MF_BYPOSITION) & MF_CHECKED, UINT(MF_CHECKED));
  EXPECT_EQ(GetMenuState(file, 2, MF_BYPOSITION) >> 8, 1u);  // a popup's entry count
  EXPECT_EQ(EnableMenuItem(bar, 99, MF_BYCOMMAND), -1);
  EXPECT_EQ(GetMenuState(bar, 99, MF_BYCOMMAND), UINT(-1));
  // Modifying keeps the entry's place; deleting a popup entry destroys the popup.
  ASSERT_TRUE(ModifyMenu(bar, 10, MF_BYCOMMAND | MF_STRING | MF_CHECKED, 10, "&New World"));
  EXPECT_EQ(text(file, 0, MF_BYPOSITION), "&New World");
  ASSERT_TRUE(DeleteMenu(file, 2, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(sub));
  EXPECT_TRUE(DestroyMenu(bar));
  EXPECT_FALSE(IsMenu(file));
}

HINSTANCE library() {
  static HINSTANCE inst = LoadLibrary(kResourceLibraryName);
  return inst;
}

TEST(Menu, AuthoredBarsKeepThePositionsTheMenuLayerUses) {
  ASSERT_NE(library(), nullptr) << LoadLibraryError();
  struct Case {
    const char* name;
    int windowMenu;
    UINT twin;  // 0x4000 on the items of the normal sets
    int windowItems;  // the window menu's own items: the arrangements, the palettes
  };
  for (Case c : {Case{"SHELL", 8, 0x4000, 7}, Case{"DEBUGSHELL", 8, 0x4000, 7}, Case{"PLAYERMODE", 3, 0, 4}}) {
    SCOPED_TRACE(c.name);
    HMENU bar = LoadMenu(library(), c.name);
    ASSERT_NE(bar, 0u);
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(bar, c.windowMenu)), c.windowItems);
    EXPECT_EQ(GetMenuState(bar, 101 | c.twin, MF_BYCOMMAND) == UINT(-1), c.twin == 0);
    EXPECT_NE(GetMenuState(bar, 1031 | c.twin, MF_BYCOMMAND), UINT(-1));
    if (c.twin) {
      HMENU world = GetSubMenu(bar, 2), run = GetSubMenu(bar, 3);
      EXPECT_NE(GetSubMenu(world, 9), 0u);  // frame step
      EXPECT_NE(GetSubMenu(world, 10), 0u);  // track every
      EXPECT_NE(GetSubMenu(run, 12), 0u);    // deletable frames
      EXPECT_EQ(GetMenuItemCount(run), 14);
      EXPECT_NE(GetSubMenu(GetSubMenu(bar, 5), 1), 0u);  // the Define popup
    }
    DestroyMenu(bar);
  }
  EXPECT_EQ(LoadMenu(library(), "NOSUCHMENU"), 0u);
}

std::vector<std::pair<UINT, WPARAM>> gSeen;
bool gGreyOnInit = false;
LRESULT frameProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITMENU || m == WM_COMMAND || m == WM_INITMENUPOPUP) gSeen.push_back({m, w});
  if (m == WM_INITMENU && gGreyOnInit) EnableMenuItem(GetMenu(h), 16485, MF_BYCOMMAND | MF_GRAYED);
  return DefWindowProc(h, m, w, l);
}

class MenuWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    test::registerTestClass("TestMenuFrame", frameProc);
    ASSERT_NE(library(), nullptr);
    menu = LoadMenu(library(), "SHELL");
    hwnd = CreateWindow("TestMenuFrame", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, 0, menu, 0, nullptr);
    gSeen.clear();
    gGreyOnInit = false;
    messageQueue().posted.clear();
  }
  void TearDown() override {
    DestroyWindow(hwnd);
    NoteKeyEvent(VK_CONTROL, false);
    messageQueue().posted.clear();
  }
  HMENU menu = 0;
  HWND hwnd = 0;
};

TEST_F(MenuWindow, MenuBarTakesItsStripAndIsMirroredInQt) {
  EXPECT_EQ(GetMenu(hwnd), menu);
  RECT c;
  GetClientRect(hwnd, &c);
  int frame = GetSystemMetrics(SM_CYFRAME), caption = GetSystemMetrics(SM_CYCAPTION);
  EXPECT_EQ(c.bottom, 300 - 2 * frame - caption - GetSystemMetrics(SM_CYMENU));
  QMenuBar* bar = WindowMenuBar(hwnd);
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->actions().size(), 9);
  EXPECT_EQ(bar->actions()[0]->text(), "&File");
  // Choosing Edit > Undo: the set-up messages first, then the command.
  EnableMenuItem(menu, 16485, MF_BYCOMMAND | MF_ENABLED);
  ASSERT_TRUE(ChooseMenuItem(hwnd, 1, 0));
  ASSERT_GE(gSeen.size(), 2u);
  EXPECT_EQ(gSeen[0].first, UINT(WM_INITMENU));
  EXPECT_EQ(gSeen[1].first, UINT(WM_INITMENUPOPUP));
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(m.wParam, 16485u);
  QMenu* edit = bar->actions()[1]->menu();
  EXPECT_EQ(edit->actions()[0]->text(), "&Undo\tCtrl+Z");
  // A greyed item cannot be chosen.
  EnableMenuItem(menu, 16485, MF_BYCOMMAND | MF_GRAYED);
  EXPECT_FALSE(ChooseMenuItem(hwnd, 1, 0));
  // Redrawing the bar keeps its menus (one may be opening while its window sets the menu up),
  // and a popup the window replaces is shown by the same menu.
  DrawMenuBar(hwnd);
  EXPECT_EQ(bar->actions()[1]->menu(), edit);
  HMENU replaced = CreatePopupMenu();
  AppendMenu(replaced, MF_STRING, 16488, "&Copy");
  ModifyMenu(menu, 1, MF_BYPOSITION | MF_POPUP, uintptr_t(replaced), "&Edit");
  DrawMenuBar(hwnd);
  EXPECT_EQ(bar->actions()[1]->menu(), edit);
  ASSERT_TRUE(ChooseMenuItem(hwnd, 1, 0));
  EXPECT_EQ(edit->actions()[0]->text(), "&Copy");
  ASSERT_TRUE(PeekMessage(&m, 0, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(m.wParam, 16488u);
  // Taking the menu away gives the strip back to the client area.
  SetMenu(hwnd, 0);
  EXPECT_EQ(WindowMenuBar(hwnd), nullptr);
  RECT c2;
  GetClientRect(hwnd, &c2);
  EXPECT_EQ(c2.bottom, c.bottom + GetSystemMetrics(SM_CYMENU));
  SetMenu(hwnd, menu);
}

TEST_F(MenuWindow, AcceleratorRunsMenuSetUpFirstAndSendsNothingForAGreyedItem) {
  HACCEL shell = LoadAccelerators(library(), "SHELL");
  ASSERT_NE(shell, 0u);
  EXPECT_EQ(LoadAccelerators(library(), "shell"), shell);  // loaded once
  MSG key;
  key.hwnd = hwnd;
  key.message = WM_KEYDOWN;
  key.wParam = 'Z';
  EXPECT_FALSE(TranslateAccelerator(hwnd, shell, &key));  // without Ctrl no match
  NoteKeyEvent(VK_CONTROL, true);
  EXPECT_TRUE(TranslateAccelerator(hwnd, shell, &key));
  // The menu, then the popup that holds Undo (Edit, the bar's second), are set up first.
  const HMENU edit = GetSubMenu(menu, 1);
  EXPECT_EQ(gSeen, (std::vector<std::pair<UINT, WPARAM>>{
                       {WM_INITMENU, WPARAM(menu)}, {WM_INITMENUPOPUP, WPARAM(edit)}, {WM_COMMAND, 16485}}));
  gSeen.clear();
  gGreyOnInit = true;  // the set-up greys Undo
  EXPECT_TRUE(TranslateAccelerator(hwnd, shell, &key));
  EXPECT_EQ(gSeen, (std::vector<std::pair<UINT, WPARAM>>{{WM_INITMENU, WPARAM(menu)}, {WM_INITMENUPOPUP, WPARAM(edit)}}));
  gGreyOnInit = false;
  EnableMenuItem(menu, 16485, MF_BYCOMMAND | MF_ENABLED);
  gSeen.clear();
  // A key posted while Ctrl was held is Ctrl's, even when Ctrl is let go before the program
  // takes it (a run takes its messages in slices).
  NoteKeyEvent(VK_CONTROL, false);
  PostMessage(hwnd, WM_KEYDOWN, 'Z', 1);
  NoteKeyEvent(VK_CONTROL, true);
  PostMessage(hwnd, WM_KEYDOWN, 'Z', 1);
  NoteKeyEvent(VK_CONTROL, false);
  MSG plain, held;
  ASSERT_TRUE(PeekMessage(&plain, hwnd, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  ASSERT_TRUE(PeekMessage(&held, hwnd, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  EXPECT_FALSE(TranslateAccelerator(hwnd, shell, &plain));
  EXPECT_TRUE(TranslateAccelerator(hwnd, shell, &held));
  EXPECT_EQ(gSeen.back(), (std::pair<UINT, WPARAM>{WM_COMMAND, 16485}));
  // Key-ups and unknown tables are not translated.
  key.message = WM_KEYUP;
  EXPECT_FALSE(TranslateAccelerator(hwnd, shell, &key));
  key.message = WM_KEYDOWN;
  EXPECT_FALSE(TranslateAccelerator(hwnd, 0xBEEF, &key));
  EXPECT_NE(LoadAccelerators(library(), "PLAYER"), 0u);
  EXPECT_EQ(LoadAccelerators(library(), "NOSUCH"), 0u);
}

}  // namespace
}  // namespace plat
