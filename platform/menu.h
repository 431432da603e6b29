// Menus: handles over a model of entries (ids, states, texts, popups, check-mark bitmaps),
// mirrored into a QMenuBar for a top-level window. WM_INITMENU and WM_INITMENUPOPUP are sent
// before a menu opens; choosing an item posts WM_COMMAND with its id.
#pragma once

#include "platform/resource_library.h"
#include "platform/window.h"

#include <string>

class QMenuBar;

namespace plat {

enum : UINT {
  MF_BYCOMMAND = 0x0000, MF_BYPOSITION = 0x0400, MF_ENABLED = 0x0000, MF_GRAYED = 0x0001,
  MF_DISABLED = 0x0002, MF_STRING = 0x0000, MF_BITMAP = 0x0004, MF_UNCHECKED = 0x0000,
  MF_CHECKED = 0x0008, MF_POPUP = 0x0010, MF_MENUBARBREAK = 0x0020, MF_MENUBREAK = 0x0040,
  MF_SEPARATOR = 0x0800
};

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);  // with every popup it holds
BOOL IsMenu(HMENU menu);

// `idOrPopup` is the item id, or with MF_POPUP the popup's handle (the menu then owns it).
BOOL AppendMenu(HMENU menu, UINT flags, uintptr_t idOrPopup, const char* text);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, uintptr_t idOrPopup, const char* text);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, uintptr_t idOrPopup, const char* text);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);  // destroys a popup entry's popup
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);  // leaves it to the caller

// By command (MF_BYCOMMAND, searching popups too) or by position. The state answers are the
// entry's MF_ flags (a popup's also its entry count in the high byte), -1 when there is none.
int EnableMenuItem(HMENU menu, UINT item, UINT flags);  // previous MF_GRAYED|MF_DISABLED
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);  // previous MF_CHECKED
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);       // -1 for no menu
UINT GetMenuItemID(HMENU menu, int position);  // 0xFFFFFFFF for a popup or no entry
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuString(HMENU menu, UINT item, char* buffer, int size, UINT flags);
BOOL SetMenuItemBitmaps(HMENU menu, UINT item, UINT flags, HBITMAP unchecked, HBITMAP checked);
DWORD GetMenuCheckMarkDimensions();     // width in the low word, height in the high word

HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU menu);    // the old menu is the caller's
BOOL DrawMenuBar(HWND hwnd);

// A menu of the resource library; null when there is none or its bytes are damaged.
HMENU LoadMenu(HINSTANCE instance, const ResKey& name);

// Test access: the Qt menu bar that mirrors a window's menu (null when it has none), and a
// user's choice of an item as Qt would deliver it (WM_INITMENU, WM_INITMENUPOPUP, then the
// WM_COMMAND of an enabled item); answers whether a command was posted.
QMenuBar* WindowMenuBar(HWND hwnd);
bool ChooseMenuItem(HWND hwnd, int topPosition, int entryPosition);

}  // namespace plat
