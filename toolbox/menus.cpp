// The menu layer over the platform's menus. Every operation reads the menu bar afresh from the
// main window; the bar's popups are addressed as menu p, shifted by one while the document
// windows are maximised.
#include "toolbox/menus.h"

#include "platform/gdi.h"
#include "toolbox/port.h"
#include "toolbox/services.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

using namespace plat;

// Nonzero makes CommandIdForMode give the plain number, moves the window menu from position 8 to
// 3, and turns AppendCommandItem and ClearAppendedItems into no-ops.
int16_t gPlayerMode = 0;

// The static is built on the first call, so the services can be filled during other static
// initialisation. Whoever sets documentCount must set documentInfo too: RebuildWindowMenu calls it
// without a test as soon as the count is above 0.
MenuLayerServices& MenuServices() {
  static MenuLayerServices s;
  return s;
}

namespace {

// The enable state last asked for a command that has no item in the bar, so that GetCommandState
// can still answer for it.
struct AbsentCommand {
  int16_t command = -1;
  int16_t state = 0;
};
constexpr int kAbsentCapacity = 100;
std::array<AbsentCommand, kAbsentCapacity> gAbsent;
int16_t gAbsentCount = 0;

// One bitmap per character code, drawn on first use; 0 means not drawn yet. Menus do not delete
// the bitmaps given to SetMenuItemBitmaps, so they stay owned here.
std::array<HBITMAP, 256> gMarkBitmaps{};

// The commands whose items carry a mark of their own.
struct ItemMark {
  // Held as the plain number, without the twin bit.
  int16_t command;
  char mark;
};
// At most one entry per command, since SetItemMark removes the old one before it adds another.
std::vector<ItemMark> gItemMarks;

// The cached menu bars: "PLAYERMODE", "SHELL", "DEBUGSHELL".
std::array<HMENU, 3> gMenuSets{};

// The window menu's document entries follow this base.
constexpr UINT kWindowEntryBase = cFirstWindowEntry - 1;
// Entries 0xF01 to 0xF0F are left as they are when the menus are greyed for set-up.
constexpr UINT kKeptEntryFirst = 0xF01, kKeptEntryLast = 0xF0F;
constexpr UINT kMaxWindowEntries = 999;
// Clears only bit 14: 17394 (0x43F2) becomes 1010 (0x03F2), and a number without the bit is
// unchanged.
int16_t plainId(int16_t n) { return int16_t(n & 0xBFFF); }
int16_t twinId(int16_t n) { return int16_t(n | kTwinBit); }

// The handle is not kept between calls, because SwitchMenuSet can have the frame put another bar
// in its place. 0 without a main window.
HMENU menuBar() {
  HWND main = MainWindowHandle();
  return main ? GetMenu(main) : 0;
}

int shift() {
  auto* maximized = MenuServices().windowsMaximized;
  return maximized && maximized() ? 1 : 0;
}

HMENU menuAt(int position) { return GetSubMenu(menuBar(), position + shift()); }

UINT stateFlag(bool enable) { return enable ? MF_ENABLED : MF_GRAYED; }


// Updates an existing entry in place, so a command fills one slot however often it changes. When
// the table is full, a new command is dropped without notice. The number is stored as passed, twin
// bit included, and findAbsent matches it exactly.
void recordAbsent(int16_t command, int16_t state) {
  for (int i = 0; i < gAbsentCount; ++i)
    if (gAbsent[size_t(i)].command == command) {
      gAbsent[size_t(i)].state = state;
      return;
    }
  if (gAbsentCount >= kAbsentCapacity) return;
  gAbsent[size_t(gAbsentCount++)] = {command, state};
}

const AbsentCommand* findAbsent(int16_t command) {
  for (int i = 0; i < gAbsentCount; ++i)
    if (gAbsent[size_t(i)].command == command) return &gAbsent[size_t(i)];
  return nullptr;
}

// Enables or greys a popup entry by position; false for commands that are not popups.
bool enablePopupCommand(int16_t command, bool enable, bool with1140) {
  int menu, entry;
  switch (command) {
    case cDeleteFrameMenu: menu = 3; entry = 12; break;
    // With with1140 false the caller goes on to address this command by number; only EnableCommand
    // passes true.
    case cDefineSubmenu: if (!with1140) return false; menu = 5; entry = 1; break;
    case cFrameStepOther: menu = 2; entry = 9; break;
    case cTrackEveryOther: menu = 2; entry = 10; break;
    default: return false;
  }
  // The result of the call is not looked at: true means that the command is a popup entry, even if
  // the bar has no such entry now, and so it never enters the absent table.
  EnableMenuItem(menuAt(menu), UINT(entry), MF_BYPOSITION | stateFlag(enable));
  return true;
}

// Both numbers are tried, as a bar may hold either. EnableMenuItem gives -1 for a missing item, so
// the state is recorded only when neither exists.
void enableBoth(int16_t command, bool enable) {
  HMENU bar = menuBar();
  // The cast through uint16_t stops sign extension: a number with bit 15 set would otherwise
  // become 0xFFFFxxxx and match no item.
  int a = EnableMenuItem(bar, UINT(uint16_t(plainId(command))), MF_BYCOMMAND | stateFlag(enable));
  int b = EnableMenuItem(bar, UINT(uint16_t(twinId(command))), MF_BYCOMMAND | stateFlag(enable));
  if (a == -1 && b == -1) recordAbsent(command, enable ? 1 : 0);
}

// Draws the character once at the size of the system's check mark and caches the bitmap. A failure
// returns 0 and leaves the slot empty, so the next call tries again.
HBITMAP markBitmap(unsigned char c) {
  if (gMarkBitmaps[c]) return gMarkBitmaps[c];
  DWORD dims = GetMenuCheckMarkDimensions();
  int w = LOWORD(dims), h = HIWORD(dims);
  HDC shared = gDraw.sharedMemDC;
  HDC dc = CreateCompatibleDC(shared);
  // A fresh memory DC holds a monochrome bitmap, so a bitmap made from dc would be monochrome too;
  // the shared DC is preferred, and dc serves only when there is none.
  HBITMAP bmp = CreateCompatibleBitmap(shared ? shared : dc, w, h);
  if (!dc || !bmp) {
    if (dc) DeleteDC(dc);
    if (bmp) DeleteObject(bmp);
    return 0;
  }
  HGDIOBJ oldBmp = SelectObject(dc, bmp);
  PatBlt(dc, 0, 0, w, h, WHITENESS);
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  SetBkMode(dc, TRANSPARENT);
  char text = char(c);
  TextOut(dc, w / 2, 0, &text, 1);
  // The old objects go back before the DC is deleted: a bitmap still selected into a DC cannot be
  // used by a menu or deleted.
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBmp);
  DeleteDC(dc);
  gMarkBitmaps[c] = bmp;
  return bmp;
}

void setText(int16_t id, const std::string& text) {
  HMENU bar = menuBar();
  UINT state = GetMenuState(bar, UINT(uint16_t(id)), MF_BYCOMMAND);
  // A popup must be left alone, since ModifyMenu with MF_STRING would turn it into a plain item
  // and destroy its submenu.
  if (state == UINT(-1) || (state & MF_POPUP)) return;
  // ModifyMenu replaces the item's flags as well as its text, so the grey and check states are
  // read first and passed back.
  UINT keep = state & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
  ModifyMenu(bar, UINT(uint16_t(id)), MF_BYCOMMAND | MF_STRING | keep, uint16_t(id), text.c_str());
}

// At most max characters; the extra byte takes the terminating zero. A missing string gives an
// empty result.
std::string resourceString(int id, int max) {
  std::string buf(size_t(max) + 1, '\0');
  int n = LoadString(GetResourceInstance(), UINT(uint16_t(id)), buf.data(), max + 1);
  buf.resize(size_t(n > 0 ? n : 0));
  return buf;
}

}  // namespace

void InitAbsentCommandTable() {
  gAbsent.fill(AbsentCommand{});
  gAbsentCount = 0;
}

// Forgets the handles without deleting anything, which fits program start, when no bitmap has been
// drawn. FreeMarkBitmapCache is the call that releases them.
void ClearMarkBitmapCache() { gMarkBitmaps.fill(0); }

// Items that still show one of these bitmaps lose it, so this belongs at the end. The slots are
// zeroed, which makes a second call harmless.
void FreeMarkBitmapCache() {
  for (HBITMAP& b : gMarkBitmaps)
    if (b) {
      DeleteObject(b);
      b = 0;
    }
}

// IsMenu filters out a bar that was already destroyed together with its window. With the slots at
// 0, MenuSetMenu would load the sets again.
void DestroyMenuSets() {
  for (HMENU& m : gMenuSets) {
    // A set still installed in a window belongs to that window now.
    if (m && IsMenu(m)) DestroyMenu(m);
    m = 0;
  }
}

// GetMenuItemCount gives -1 for an invalid menu; turning that into 0 lets callers loop and compare
// without a test of their own.
int GetMenuItemCountOrZero(HMENU menu) {
  int n = menu ? GetMenuItemCount(menu) : 0;
  return n > 0 ? n : 0;
}

// Outside player mode the twin is the number in use: 1010 gives 17394, in player mode 1010.
void CommandIdForMode(int16_t command, HMENU*, int16_t* id) {
  if (id) *id = gPlayerMode ? command : twinId(command);
}

// Kinds 6 and 5 take a 1-based position, so the arrays must keep the order of the popup's items:
// kind 6, item 3 gives cTrackEvery2. A position out of range gives 0. For other kinds the item
// already is a command number and only loses its twin bit.
int16_t MenuItemToCommand(int16_t kind, int16_t item) {
  static constexpr int16_t kTrack[] = {cTrackNone,    cTrackEvery1,  cTrackEvery2,  cTrackEvery4,
                                       cTrackEvery8,  cTrackEvery16, cTrackEvery32, cTrackEveryOther};
  static constexpr int16_t kStep[] = {cFrameStep1, cFrameStep2,  cFrameStep4,
                                      cFrameStep8, cFrameStep16, cFrameStepOther};
  if (kind == 6) return item >= 1 && item <= 8 ? kTrack[item - 1] : 0;
  if (kind == 5) return item >= 1 && item <= 6 ? kStep[item - 1] : 0;
  return plainId(item);
}

// The order decides: tools are always on, then a recorded absent state answers, and only then is
// the bar asked. One enabled item of the pair is enough. Pass the plain number, since the twin is
// formed by adding the bit.
int16_t GetCommandState(int16_t command) {
  if (command >= cFirstTool && command <= cLastTool) return 1;
  if (const AbsentCommand* a = findAbsent(command)) return a->state;
  HMENU bar = menuBar();
  for (int16_t id : {command, int16_t(command + kTwinBit)}) {
    UINT s = GetMenuState(bar, UINT(uint16_t(id)), MF_BYCOMMAND);
    if (s != UINT(-1) && !(s & (MF_GRAYED | MF_DISABLED))) return 1;
  }
  return 0;
}

void EnableCommand(int16_t command, int16_t flag) {
  if (enablePopupCommand(command, flag != 0, true)) return;
  enableBoth(command, flag != 0);
}

void DisableCommand(HMENU, int16_t command) {
  if (enablePopupCommand(command, false, false)) return;
  enableBoth(command, false);
}

void EnableCommandNow(HMENU, int16_t command) {
  if (enablePopupCommand(command, true, false)) return;
  enableBoth(command, true);
}

// CheckMenuItem doubles as the test for existence: it gives -1 for a missing item. When both
// numbers are missing only the enable state is recorded, and the check is not kept.
void EnableCheckCommand(int16_t command, int16_t enable, int16_t check) {
  HMENU bar = menuBar();
  bool any = false;
  for (int16_t id : {plainId(command), twinId(command)}) {
    UINT item = UINT(uint16_t(id));
    if (CheckMenuItem(bar, item, MF_BYCOMMAND | (check ? MF_CHECKED : MF_UNCHECKED)) == DWORD(-1)) continue;
    EnableMenuItem(bar, item, MF_BYCOMMAND | stateFlag(enable != 0));
    any = true;
  }
  if (!any) recordAbsent(command, enable ? 1 : 0);
}

// Reports the first of the two items that exists, and returns its raw state or UINT(-1) when there
// is none. A mark drawn by SetItemMark does not show here; GetItemOwnMark tells it.
UINT GetItemMark(HMENU, int16_t command, char* mark) {
  HMENU bar = menuBar();
  UINT s = UINT(-1);
  for (int16_t id : {plainId(command), twinId(command)}) {
    s = GetMenuState(bar, UINT(uint16_t(id)), MF_BYCOMMAND);
    if (s != UINT(-1)) break;
  }
  if (mark) *mark = (s != UINT(-1) && (s & MF_CHECKED)) ? 'f' : ' ';
  return s;
}

char GetItemOwnMark(int16_t command) {
  for (const ItemMark& m : gItemMarks)
    if (m.command == plainId(command)) return m.mark;
  return 0;
}

// A mark other than the check ('f') or none (' ') is drawn by its character's bitmap, on the
// command's item and its twin.
void SetItemMark(HMENU, int16_t command, char mark) {
  HMENU bar = menuBar();
  const int16_t plain = plainId(command);
  std::erase_if(gItemMarks, [&](const ItemMark& m) { return m.command == plain; });
  const bool own = mark != 'f' && mark != ' ';
  if (own) gItemMarks.push_back({plain, mark});
  // The cast keeps characters above 127 from becoming negative indexes into the cache.
  HBITMAP b = own ? markBitmap(static_cast<unsigned char>(mark)) : 0;
  // The same bitmap is given for the unchecked and the checked state, so the mark shows whatever
  // the check is. 0 for both brings back the standard check mark.
  for (int16_t id : {plain, twinId(command)}) SetMenuItemBitmaps(bar, UINT(uint16_t(id)), MF_BYCOMMAND, b, b);
}

void SetCommandText(int16_t command, PString text) {
  std::string t(text.view());
  setText(plainId(command), t);
  setText(twinId(command), t);
}

// The string's number is base plus index, so base 100 with index 2 loads string 102, cut at 63
// characters.
void SetCommandTextFromStrings(int16_t command, int16_t base, int16_t index) {
  SetCommandText(command, PString(resourceString(base + index, 63)));
}

void SetCommandTextIndexed(int16_t command, int16_t base, int16_t indexClear, int16_t indexSet, int16_t flag) {
  SetCommandTextFromStrings(command, base, flag ? indexSet : indexClear);
}

// A string resource with the command's own number wins over the item's text, which is only the
// fallback. The item is looked up by the exact number passed, not by its twin. With neither, the
// label is empty.
void GetCommandLabel(int16_t command, PString& label) {
  char buf[154] = {};
  GetMenuString(menuBar(), UINT(uint16_t(command)), buf, 154, MF_BYCOMMAND);
  std::string text = buf;
  std::string s = resourceString(command, 49);
  if (!s.empty()) text = s;
  label = PString(std::string_view(text.c_str()));  // up to the first zero byte
}

// A set number that is neither the player's nor the debug set's selects "SHELL". A cached bar that
// was destroyed with its window fails IsMenu and is loaded again; a failed load is retried on the
// next call.
HMENU MenuSetMenu(int16_t set) {
  int slot = set == kPlayerMenuSet ? 0 : set == kDebugMenuSet ? 2 : 1;
  static const char* const kNames[] = {"PLAYERMODE", "SHELL", "DEBUGSHELL"};
  HMENU& menu = gMenuSets[size_t(slot)];
  if (!menu || !IsMenu(menu)) menu = LoadMenu(GetResourceInstance(), kNames[slot]);
  return menu;
}

// The accelerators change at once, but the bar only when the main window handles the posted
// message; until then menuBar still gives the old one. The debug set shares the "SHELL"
// accelerators, and gPlayerMode is left to the caller.
void SwitchMenuSet(int16_t set) {
  HWND main = MainWindowHandle();
  if (!main) return;
  HMENU menu = MenuSetMenu(set);
  HACCEL accel = LoadAccelerators(GetResourceInstance(), set == kPlayerMenuSet ? "PLAYER" : "SHELL");
  if (auto* set_ = MenuServices().setAccelerators) set_(accel);
  PostMessage(main, kInstallMenuMessage, 0, LPARAM(menu));
}

// Greys the commands of the first five menus, then replaces the document entries of the window
// menu. Nothing is enabled again here: that is left to the routine WithMenuRefresh runs next.
void RebuildWindowMenu() {
  HMENU bar = menuBar();
  if (!bar) return;
  // These two are greyed by position. Entry 10 of menu 2 is the popup of cTrackEveryOther, and a
  // popup has no id by which the loop below could find it.
  EnableMenuItem(menuAt(2), 10, MF_BYPOSITION | MF_GRAYED);
  EnableMenuItem(menuAt(3), 9, MF_BYPOSITION | MF_GRAYED);
  int count = GetMenuItemCountOrZero(bar);
  for (int p = 0; p <= 4; ++p) {
    // The bar may be shorter than five menus: with five entries and maximised windows, p = 4 would
    // address entry 5, so the loop ends.
    if (p + shift() >= count) break;
    HMENU m = menuAt(p);
    int n = GetMenuItemCountOrZero(m);
    for (int i = 0; i < n; ++i) {
      UINT id = GetMenuItemID(m, i);
      // Popups have no id; a separator's 0 is no command.
      if (id == UINT(-1) || id == 0 || id >= 0xF000 || (id >= kKeptEntryFirst && id <= kKeptEntryLast)) continue;
      EnableCommand(int16_t(id), 0);
    }
  }
  HMENU window = menuAt(gPlayerMode ? 3 : 8);
  if (!window) return;
  // The document entries listed last time go; the menu's own items stay. Those that are not
  // the window arrangements (the floating palettes) are the active world's to enable anew.
  for (int i = GetMenuItemCountOrZero(window) - 1; i >= 0; --i) {
    // Running from the last entry to the first keeps the positions still to be visited valid after
    // a deletion.
    const UINT id = GetMenuItemID(window, i);
    if (id > kWindowEntryBase && id <= kWindowEntryBase + kMaxWindowEntries) {
      DeleteMenu(window, UINT(i), MF_BYPOSITION);
    } else if (id != UINT(-1) && id != 0 && id < 0xF000) {
      // The arrangement commands are compared by plain number, because the item may carry the
      // twin.
      const int16_t plain = plainId(int16_t(id));
      if (plain < cCascade || plain > cArrangeIcons) EnableCommand(int16_t(id), 0);
    }
  }
  auto& s = MenuServices();
  int docs = s.documentCount ? s.documentCount() : 0;
  for (int n = 1; n <= docs; ++n) {
    PString title;
    bool active = false;
    s.documentInfo(n - 1, title, active);
    char text[300];
    // The ampersand makes the first digit the access key, as in "&2. Title". The item's id is the
    // base plus n, so document 1 gets cFirstWindowEntry.
    std::snprintf(text, sizeof text, "&%i. %s", n, title.c_str());
    AppendMenu(window, MF_STRING | (active ? MF_CHECKED : MF_UNCHECKED), UINT(kWindowEntryBase + n), text);
  }
}

// Greys both print items while a run command is active and does nothing otherwise; it never
// enables them again.
void GreyCommand178() {
  auto* active = MenuServices().runCommandActive;
  if (!active || !active()) return;
  HMENU bar = menuBar();
  EnableMenuItem(bar, cPrint, MF_BYCOMMAND | MF_GRAYED);
  EnableMenuItem(bar, UINT(cPrint | kTwinBit), MF_BYCOMMAND | MF_GRAYED);
}

// The order matters: everything is greyed first, the routine enables what applies, and the print
// command is greyed last so that the routine cannot override it.
void WithMenuRefresh(void (*routine)(void*), void* argument) {
  RebuildWindowMenu();
  if (routine) routine(argument);
  GreyCommand178();
}

HMENU TopLevelMenu(int16_t position) { return menuAt(position); }

bool GetMenuItemText(HMENU menu, UINT item, UINT flags, int max, PString* text) {
  if (!menu) menu = menuBar();
  // GetMenuState tells a missing item from one with an empty text; on false, *text is untouched.
  if (!menu || GetMenuState(menu, item, flags) == UINT(-1)) return false;
  std::string buffer(size_t(std::max(max, 0)) + 1, '\0');
  const int n = GetMenuString(menu, item, buffer.data(), int(buffer.size()), flags);
  buffer.resize(size_t(std::max(n, 0)));
  if (size_t cut = buffer.find('\b'); cut != std::string::npos) buffer.resize(cut);
  *text = PString(std::string_view(buffer.c_str()));
  return true;
}

// Kind 1 goes to the end of the Run menu, kind 94 into the submenu at its position 12; other kinds
// do nothing.
void AppendCommandItem(int16_t kind, PString name, int16_t command) {
  if (gPlayerMode) return;
  HMENU run = menuAt(kRunMenu);
  if (kind == 1) {
    std::string text(name.view());
    text += '\b';
    text += "Ctrl+";
    // The key is the character just below the command's low byte: 0x0242 gives 0x41, so the item
    // reads "Ctrl+A".
    text += char((command - 1) & 0xFF);
    AppendMenu(run, MF_STRING, uint16_t(command), text.c_str());
  } else if (kind == 94) {
    AppendMenu(GetSubMenu(run, 12), MF_STRING, uint16_t(command), std::string(name.view()).c_str());
  }
}

// Each deletion moves the next item into the same position, so the index stays fixed: 17 items
// lose the one at 14 three times. The kind is returned unchanged.
int16_t ClearAppendedItems(int16_t kind) {
  if (gPlayerMode) return kind;
  HMENU run = menuAt(kRunMenu);
  if (kind == 1) {
    while (GetMenuItemCountOrZero(run) > kRunMenuFixedItems) DeleteMenu(run, kRunMenuFixedItems, MF_BYPOSITION);
  } else if (kind == 94) {
    HMENU frames = GetSubMenu(run, 12);
    while (GetMenuItemCountOrZero(frames) > 0) DeleteMenu(frames, 0, MF_BYPOSITION);
  }
  return kind;
}

// Loaded anew on each call, so the receiver must attach the menu to something or destroy it.
HMENU LoadResMenu(const char* name) { return LoadMenu(GetResourceInstance(), name); }

// Takes over the popup: it ends up in the bar or, if it cannot be placed, is destroyed, so the
// caller must not use the handle afterwards without checking. ModifyMenu destroys the popup that
// stood there before.
void ReplaceMenuPopup(HMENU popup, int16_t position, PString title) {
  HMENU bar = menuBar();
  int at = position + shift();
  std::string t(title.view());
  bool ok = false;
  if (bar && position >= 0 && at < GetMenuItemCountOrZero(bar)) {
    ok = popup ? ModifyMenu(bar, UINT(at), MF_BYPOSITION | MF_POPUP, popup, t.c_str())
               : ModifyMenu(bar, UINT(at), MF_BYPOSITION | MF_STRING, 0, t.c_str());
    // A null popup counts as empty too, so a title with nothing beneath it is greyed.
    if (ok && GetMenuItemCountOrZero(popup) == 0) EnableMenuItem(bar, UINT(at), MF_BYPOSITION | MF_GRAYED);
  }
  if (!ok && popup) DestroyMenu(popup);
}

// Owns the popup as ReplaceMenuPopup does, but a null popup leaves the entry as it is.
void ReplaceSubMenuPopup(HMENU popup, int16_t position, int16_t entry, PString title) {
  if (!popup) return;
  HMENU m = menuAt(position);
  std::string t(title.view());
  if (m && entry >= 0 && entry < GetMenuItemCountOrZero(m) &&
      ModifyMenu(m, UINT(entry), MF_BYPOSITION | MF_POPUP, popup, t.c_str())) {
    if (GetMenuItemCountOrZero(popup) == 0) EnableMenuItem(m, UINT(entry), MF_BYPOSITION | MF_GRAYED);
    return;
  }
  DestroyMenu(popup);
}

// Windows does not repaint a visible bar when its items change, so this is needed after
// ReplaceMenuPopup.
void RedrawMenuBar() {
  if (HWND main = MainWindowHandle()) DrawMenuBar(main);
}

// The command number itself serves as the item number.
int16_t CommandToMenuItem(int16_t command, HMENU*, int16_t* item) {
  if (item) *item = command;
  return 0;
}
