// Accelerator tables of the layer: entries kept by handle, translated against the key state
// the layer recorded as it delivered input.
#include "platform/accelerator.h"

#include "platform/menu.h"

#include <map>
#include <vector>

namespace plat {

namespace {

struct Table {
  std::vector<ACCEL> entries;
};
// Built on the first call, so it is ready whatever the order of static initialization.
std::map<HACCEL, Table>& tables() {
  static std::map<HACCEL, Table> t;
  return t;
}
// Loaded tables are shared, as a resource loaded twice is the same resource.
std::map<std::pair<HINSTANCE, std::string>, HACCEL>& loaded() {
  static std::map<std::pair<HINSTANCE, std::string>, HACCEL> l;
  return l;
}
// Handles count up from 1 and are not given out again after a destroy, so an old handle finds no
// table instead of a newer one. 0 remains the null handle.
HACCEL gNextTable = 0;

// Number 7 becomes "#7", the same key as the text "#7". Lower-casing makes names that differ only
// in case share one table.
std::string keyText(const ResKey& k) {
  if (k.isNumber) {
    std::string t = "#";
    return t += std::to_string(k.number);
  }
  std::string t = k.text;
  for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

// GetKeyState sets the high bit while a key is held, which makes the result negative.
bool down(int vk) { return GetKeyState(vk) < 0; }

}  // namespace

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
  // A count of 0 is accepted, even with null entries, and gives a valid handle to an empty table.
  if (count < 0 || (count > 0 && !entries)) return 0;
  HACCEL h = ++gNextTable;
  tables()[h].entries.assign(entries, entries + count);
  return h;
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  // The cache entry goes too, so the next load reads the resource again.
  for (auto it = loaded().begin(); it != loaded().end(); ++it)
    if (it->second == table) {
      loaded().erase(it);
      break;
    }
  return tables().erase(table) ? TRUE : FALSE;
}

HACCEL LoadAccelerators(HINSTANCE instance, const ResKey& name) {
  auto key = std::make_pair(instance, keyText(name));
  if (auto it = loaded().find(key); it != loaded().end() && tables().count(it->second)) return it->second;
  HRSRC r = FindResource(instance, name, RT_ACCELERATOR);
  if (!r) return 0;
  const auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(instance, r)));
  DWORD size = SizeofResource(instance, r);
  if (!p || size < 2) return 0;
  size_t count = size_t(p[0] | (p[1] << 8));
  // Two count bytes, then five bytes per entry: three entries need exactly 17 bytes, and any other
  // size is refused.
  if (size != 2 + count * 5) return 0;
  std::vector<ACCEL> entries(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = p + 2 + i * 5;
    entries[i] = ACCEL{e[0], WORD(e[1] | (e[2] << 8)), WORD(e[3] | (e[4] << 8))};
  }
  HACCEL h = CreateAcceleratorTable(entries.data(), int(count));
  loaded()[key] = h;
  return h;
}

int TranslateAccelerator(HWND hwnd, HACCEL table, const MSG* msg) {
  auto it = tables().find(table);
  if (it == tables().end() || !msg || !IsWindow(hwnd)) return 0;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return 0;
  // A posted key carries the modifiers held when it was pressed: they may be up again by now.
  const bool known = (msg->keyState & kKeyStateKnown) != 0;
  bool shift = known ? (msg->keyState & kKeyStateShift) != 0 : down(VK_SHIFT);
  bool control = known ? (msg->keyState & kKeyStateControl) != 0 : down(VK_CONTROL);
  bool alt = known ? (msg->keyState & kKeyStateAlt) != 0 : down(VK_MENU);
  for (const ACCEL& a : it->second.entries) {
    // Entries without FVIRTKEY are passed over.
    if (!(a.fVirt & FVIRTKEY) || a.key != msg->wParam) continue;
    // An entry for Control+S does not match Control+Shift+S; the search goes on with later
    // entries.
    if (bool(a.fVirt & FSHIFT) != shift || bool(a.fVirt & FCONTROL) != control || bool(a.fVirt & FALT) != alt)
      continue;
    HMENU menu = GetMenu(hwnd);
    // UINT(-1) means the menu has no such item; the command is then sent without a state check.
    if (menu && GetMenuState(menu, a.cmd, MF_BYCOMMAND) != UINT(-1)) {
      SendMessage(hwnd, WM_INITMENU, WPARAM(menu), 0);
      // Menu and state are fetched again because the WM_INITMENU handler may have changed either.
      UINT state = GetMenuState(GetMenu(hwnd), a.cmd, MF_BYCOMMAND);
      if (state != UINT(-1) && (state & (MF_GRAYED | MF_DISABLED))) return 1;
    }
    SendMessage(hwnd, WM_COMMAND, WPARAM(a.cmd), LPARAM(MAKELONG(0, 1)));
    return 1;
  }
  return 0;
}

}  // namespace plat
