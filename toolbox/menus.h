// The menu layer: keeps the frame window's menu bar in step with the program's command
// numbers. A command n (0 < n < 0x4000) may stand in the bar as n and as its twin n | 0x4000;
// state and text changes act on both. Commands 2000-2999 count as always enabled; 1010, 1140,
// 1400 and 1500 are popup entries addressed by position. While the document windows are
// maximised every top-level position is one higher (the window's system menu comes first).
#pragma once

#include <cstdint>

#include "platform/accelerator.h"
#include "platform/menu.h"
#include "toolbox/command_numbers.h"
#include "toolbox/pstring.h"

using HMENU = plat::HMENU;

// Nonzero while the program is in player mode; set by the application and the world.
extern int16_t gPlayerMode;

// What the menu layer uses of the application. Until the framework fills them, there is no
// main window and no document.
struct MenuLayerServices {
  int (*documentCount)() = nullptr;
  // Title of document i (0-based, opening order) and whether its first window is active.
  void (*documentInfo)(int index, PString& title, bool& active) = nullptr;
  bool (*windowsMaximized)() = nullptr;
  // The application's accelerator table, which the loop translates keys with.
  void (*setAccelerators)(plat::HACCEL table) = nullptr;
  // A run command exists and is not stopped.
  bool (*runCommandActive)() = nullptr;
};
MenuLayerServices& MenuServices();

// Program start and end.
void InitAbsentCommandTable();
void ClearMarkBitmapCache();
void FreeMarkBitmapCache();
void DestroyMenuSets();  // the three cached menu bars, at exit

int GetMenuItemCountOrZero(HMENU menu);
void CommandIdForMode(int16_t command, HMENU* menu, int16_t* id);
int16_t MenuItemToCommand(int16_t kind, int16_t item);
int16_t GetCommandState(int16_t command);
void EnableCommand(int16_t command, int16_t flag);
void DisableCommand(HMENU menu, int16_t command);
void EnableCommandNow(HMENU menu, int16_t command);
void EnableCheckCommand(int16_t command, int16_t enable, int16_t check);
plat::UINT GetItemMark(HMENU menu, int16_t command, char* mark);
// Gives the command's items a mark of the character (a blank or 'f' takes it away); the check
// state stays as it is.
void SetItemMark(HMENU menu, int16_t command, char mark);
// The mark the command's items carry instead of the check, or 0.
char GetItemOwnMark(int16_t command);
void SetCommandText(int16_t command, PString text);
void SetCommandTextFromStrings(int16_t command, int16_t base, int16_t index);
void SetCommandTextIndexed(int16_t command, int16_t base, int16_t indexClear, int16_t indexSet, int16_t flag);
void GetCommandLabel(int16_t command, PString& label);
void SwitchMenuSet(int16_t set);
// The menu of a set, loaded from the resource library once and cached (the frame starts with
// the "SHELL" set's); null when the library has none.
HMENU MenuSetMenu(int16_t set);
void RebuildWindowMenu();
void GreyCommand178();
void WithMenuRefresh(void (*routine)(void*), void* argument);
// The Run menu (top-level menu 3) keeps its fixed items first; the items appended after them
// (kind 1, the world's frames) are the menu actions that buttons can perform.
constexpr int16_t kRunMenu = 3;
constexpr int16_t kRunMenuFixedItems = 14;
// Top-level menu p of the frame's menu bar (one further while the documents are maximised).
HMENU TopLevelMenu(int16_t position);
// The text of an item of the menu (of the whole menu bar when `menu` is 0), at most `max`
// characters and cut before the shortcut's separator (0x08); false when there is no such item.
bool GetMenuItemText(HMENU menu, plat::UINT item, plat::UINT flags, int max, PString* text);
void AppendCommandItem(int16_t kind, PString name, int16_t command);
int16_t ClearAppendedItems(int16_t kind);
HMENU LoadResMenu(const char* name);
void ReplaceMenuPopup(HMENU popup, int16_t position, PString title);
void ReplaceSubMenuPopup(HMENU popup, int16_t position, int16_t entry, PString title);
void RedrawMenuBar();
int16_t CommandToMenuItem(int16_t command, HMENU* menu, int16_t* item);

// Menu set numbers.
constexpr int16_t kPlayerMenuSet = 1000;
constexpr int16_t kShellMenuSet = 17384;
constexpr int16_t kDebugMenuSet = 17385;
// The frame installs the menu posted in the long parameter of this message.
constexpr plat::UINT kInstallMenuMessage = plat::WM_USER + 1000;
