// Menus of the layer. The model is the truth; a window's QMenuBar is rebuilt from it when the
// menu is set or the bar redrawn, and each popup refills its QMenu from the model as it opens,
// after the window has answered WM_INITMENU and WM_INITMENUPOPUP.
#include "platform/menu.h"

#include "platform/cp1252.h"
#include "platform/gdi.h"
#include "platform/handles.h"
#include "platform/window_internal.h"

#include <QAction>
#include <QMenu>
#include <QEvent>
#include <QKeySequence>
#include <QShortcutEvent>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>

#include <cstring>
#include <functional>
#include <map>

namespace plat {
using namespace detail;

namespace {

struct Entry {
  UINT flags = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR, breaks
  UINT id = 0;
  HMENU popup = 0;
  std::string text;
  HBITMAP unchecked = 0, checked = 0;
};

struct MenuObj : Object {
  MenuObj() : Object(Kind::Menu) {}
  std::vector<Entry> entries;
};

MenuObj* menuOf(HMENU h) { return h ? lookup<MenuObj>(h, Kind::Menu) : nullptr; }

std::map<HWND, HMENU>& windowMenus() {
  static std::map<HWND, HMENU> m;
  return m;
}
std::map<HWND, QPointer<QMenuBar>>& bars() {
  static std::map<HWND, QPointer<QMenuBar>> m;
  return m;
}

constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR |
                            MF_MENUBARBREAK | MF_MENUBREAK | MF_BITMAP;

// The entry an item names: by position in this menu, or by command anywhere below it.
Entry* find(HMENU h, UINT item, UINT flags, int depth = 0) {
  MenuObj* m = menuOf(h);
  if (!m || depth > 16) return nullptr;
  if (flags & MF_BYPOSITION) return item < m->entries.size() ? &m->entries[item] : nullptr;
  for (Entry& e : m->entries) {
    if (!(e.flags & (MF_POPUP | MF_SEPARATOR)) && e.id == item) return &e;
    if (e.flags & MF_POPUP)
      if (Entry* sub = find(e.popup, item, flags, depth + 1)) return sub;
  }
  return nullptr;
}

// Whose entry list holds the item, and where.
std::pair<MenuObj*, size_t> locate(HMENU h, UINT item, UINT flags, int depth = 0) {
  MenuObj* m = menuOf(h);
  if (!m || depth > 16) return {nullptr, 0};
  if (flags & MF_BYPOSITION) return item < m->entries.size() ? std::pair{m, size_t(item)} : std::pair{nullptr, size_t(0)};
  for (size_t i = 0; i < m->entries.size(); ++i) {
    Entry& e = m->entries[i];
    if (!(e.flags & (MF_POPUP | MF_SEPARATOR)) && e.id == item) return {m, i};
    if (e.flags & MF_POPUP)
      if (auto r = locate(e.popup, item, flags, depth + 1); r.first) return r;
  }
  return {nullptr, 0};
}

bool makeEntry(UINT flags, uintptr_t idOrPopup, const char* text, Entry* out) {
  Entry e;
  e.flags = flags & kStateBits;
  if (flags & MF_POPUP) {
    if (!menuOf(HMENU(idOrPopup))) return false;
    e.popup = HMENU(idOrPopup);
  } else if (!(flags & MF_SEPARATOR)) {
    e.id = UINT(idOrPopup & 0xFFFF);
  }
  if (!(flags & (MF_SEPARATOR | MF_BITMAP)) && text) e.text = text;
  *out = std::move(e);
  return true;
}

QString qtText(const std::string& text) {
  std::string t = text;
  for (char& c : t)
    if (c == '\b') c = '\t';  // '\b' marks the right-aligned shortcut column
  return FromCp1252(t);
}

void fillMenu(HWND hwnd, QMenu* qm, HMENU h);

// A Qt menu for a popup of the model, refilled from the model whenever it is about to open.
QMenu* popupMenu(HWND hwnd, HMENU popup, int position, bool topLevel, const QString& title, QWidget* parent) {
  auto* qm = new QMenu(title, parent);
  qm->setProperty("plat.position", position);
  QObject::connect(qm, &QMenu::aboutToShow, qm, [hwnd, popup, topLevel, qm] {
    if (!IsWindow(hwnd)) return;
    const int at = qm->property("plat.position").toInt();
    if (topLevel) SendMessage(hwnd, WM_INITMENU, WPARAM(GetMenu(hwnd)), 0);
    // A menu of the bar stands for the popup at its place in the window's menu as it is now:
    // the window may have replaced the popup, or the whole menu, while it set the menu up.
    HMENU shown = topLevel ? GetSubMenu(GetMenu(hwnd), at) : popup;
    if (!shown) {
      qm->clear();
      return;
    }
    SendMessage(hwnd, WM_INITMENUPOPUP, WPARAM(shown), LPARAM(MAKELONG(WORD(at), 0)));
    if (topLevel) shown = GetSubMenu(GetMenu(hwnd), at);
    fillMenu(hwnd, qm, shown);
  });
  return qm;
}

void setActionState(QAction* a, const Entry& e) {
  a->setEnabled(!(e.flags & (MF_GRAYED | MF_DISABLED)));
  bool custom = e.checked || e.unchecked;
  a->setCheckable((e.flags & MF_CHECKED) || custom);
  a->setChecked(e.flags & MF_CHECKED);
  if (custom) {
    const QImage* img = BitmapImage((e.flags & MF_CHECKED) ? e.checked : e.unchecked);
    a->setIcon(img ? QIcon(QPixmap::fromImage(*img)) : QIcon());
  }
}

void fillMenu(HWND hwnd, QMenu* qm, HMENU h) {
  MenuObj* m = menuOf(h);
  for (QAction* a : qm->actions()) {
    if (QMenu* sub = a->menu()) sub->deleteLater();
  }
  qm->clear();
  if (!m) return;
  for (size_t i = 0; i < m->entries.size(); ++i) {
    const Entry& e = m->entries[i];
    if (e.flags & MF_SEPARATOR) {
      qm->addSeparator();
    } else if (e.flags & MF_POPUP) {
      QMenu* sub = popupMenu(hwnd, e.popup, int(i), false, qtText(e.text), qm);
      QAction* a = qm->addMenu(sub);
      a->setEnabled(!(e.flags & (MF_GRAYED | MF_DISABLED)));
    } else {
      QAction* a = qm->addAction(qtText(e.text));
      setActionState(a, e);
      UINT id = e.id;
      QObject::connect(a, &QAction::triggered, a, [hwnd, id] { PostMessage(hwnd, WM_COMMAND, WPARAM(id), 0); });
    }
  }
}

// Brings the bar in line with the window's menu. The bar's menus are kept where the model keeps
// a popup at the same place, so that a menu opening while its window sets the menu up (and
// replaces a popup, or redraws the bar) still drops down.
void rebuildBar(HWND hwnd) {
  auto it = bars().find(hwnd);
  if (it == bars().end() || !it->second) return;
  QMenuBar* bar = it->second;
  MenuObj* m = menuOf(GetMenu(hwnd));
  QList<QAction*> actions = bar->actions();
  qsizetype k = 0;
  for (size_t i = 0; m && i < m->entries.size(); ++i) {
    const Entry& e = m->entries[i];
    if (e.flags & MF_SEPARATOR) continue;
    QAction* a = k < actions.size() ? actions[k] : nullptr;
    const bool popup = e.flags & MF_POPUP;
    if (a && popup && a->menu()) {
      // Only what changed: a changed action makes the bar take its mnemonics anew.
      const QString title = qtText(e.text);
      if (a->menu()->title() != title) a->menu()->setTitle(title);
      a->menu()->setProperty("plat.position", int(i));
      const bool enabled = !(e.flags & (MF_GRAYED | MF_DISABLED));
      if (a->isEnabled() != enabled) a->setEnabled(enabled);
      ++k;
      continue;
    }
    QAction* made;
    if (popup) {
      made = bar->addMenu(popupMenu(hwnd, e.popup, int(i), true, qtText(e.text), bar));
      made->setEnabled(!(e.flags & (MF_GRAYED | MF_DISABLED)));
    } else {
      made = bar->addAction(qtText(e.text));
      setActionState(made, e);
      UINT id = e.id;
      QObject::connect(made, &QAction::triggered, made, [hwnd, id] {
        SendMessage(hwnd, WM_INITMENU, WPARAM(GetMenu(hwnd)), 0);
        PostMessage(hwnd, WM_COMMAND, WPARAM(id), 0);
      });
    }
    // In its place: before the action that no longer fits, which goes.
    if (a) {
      bar->removeAction(made);
      bar->insertAction(a, made);
      bar->removeAction(a);
      if (QMenu* old = a->menu()) old->deleteLater();
      else a->deleteLater();
    }
    ++k;
  }
  for (; k < actions.size(); ++k) {
    QAction* a = actions[k];
    bar->removeAction(a);
    if (QMenu* old = a->menu()) old->deleteLater();
    else a->deleteLater();
  }
}

// The bar is about to take the user's choice (a press on it, or a menu's underlined letter
// with Alt): the window sets its menu up first (WM_INITMENU), as when a menu bar is entered, so
// that a menu it enables now (Measure once a body is selected) opens at this very press.
class BarOpening : public QObject {
 public:
  BarOpening(HWND hwnd, QObject* parent) : QObject(parent), hwnd_(hwnd) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if ((e->type() != QEvent::MouseButtonPress && e->type() != QEvent::Shortcut) || !IsWindow(hwnd_) || !GetMenu(hwnd_))
      return false;
    auto* bar = static_cast<QMenuBar*>(watched);
    // The menu the letter names.
    QAction* named = nullptr;
    if (e->type() == QEvent::Shortcut) {
      const QKeySequence key = static_cast<QShortcutEvent*>(e)->key();
      for (QAction* a : bar->actions())
        if (QKeySequence::mnemonic(a->text()) == key) {
          named = a;
          break;
        }
    }
    SendMessage(hwnd_, WM_INITMENU, WPARAM(GetMenu(hwnd_)), 0);
    rebuildBar(hwnd_);
    // The menu the letter names opens here: the bar's own handling of the letter was decided
    // before the set-up, while the menu may have been grey, and a set-up that changes the bar
    // makes the bar take its letters anew, so that the event no longer names any of them.
    if (named && named->isEnabled() && bar->actions().contains(named)) {
      bar->setActiveAction(named);
      return true;
    }
    return false;
  }

 private:
  HWND hwnd_;
};

void destroyTree(HMENU h, int depth) {
  MenuObj* m = menuOf(h);
  if (!m || depth > 16) return;
  std::vector<HMENU> subs;
  for (const Entry& e : m->entries)
    if (e.flags & MF_POPUP) subs.push_back(e.popup);
  removeObject(h);
  for (HMENU s : subs) destroyTree(s, depth + 1);
}

// Reads one menu body of a resource; false when the bytes run out or nest too deep.
bool readMenu(const uint8_t*& p, const uint8_t* end, HMENU into, int depth) {
  if (depth > 8 || end - p < 2) return false;
  unsigned count = p[0] | (p[1] << 8);
  p += 2;
  for (unsigned i = 0; i < count; ++i) {
    if (end - p < 5) return false;
    UINT flags = UINT(p[0] | (p[1] << 8));
    UINT id = UINT(p[2] | (p[3] << 8));
    size_t len = p[4];
    p += 5;
    if (size_t(end - p) < len) return false;
    std::string text(reinterpret_cast<const char*>(p), len);
    p += len;
    if (flags & MF_POPUP) {
      HMENU sub = CreatePopupMenu();
      if (!readMenu(p, end, sub, depth + 1) || !AppendMenu(into, flags, sub, text.c_str())) {
        DestroyMenu(sub);
        return false;
      }
    } else if (!AppendMenu(into, flags, id, text.c_str())) {
      return false;
    }
  }
  return true;
}

}  // namespace

namespace detail {

int menuBarHeight(HWND hwnd) {
  auto it = windowMenus().find(hwnd);
  return it != windowMenus().end() && menuOf(it->second) ? GetSystemMetrics(SM_CYMENU) : 0;
}

void noteWindowMenu(HWND hwnd, HMENU menu) {
  if (menuOf(menu)) windowMenus()[hwnd] = menu;
}

void placeMenuBar(HWND hwnd) {
  QWidget* w = WindowWidget(hwnd);
  if (!w) return;
  auto& slot = bars()[hwnd];
  if (!menuBarHeight(hwnd)) {
    if (slot) slot->hide();
    return;
  }
  if (!slot) {
    slot = new QMenuBar(w);
    slot->setNativeMenuBar(false);
    slot->installEventFilter(new BarOpening(hwnd, slot));
    rebuildBar(hwnd);
  }
  slot->setGeometry(0, 0, w->width(), GetSystemMetrics(SM_CYMENU));
  slot->show();
}

void forgetWindowMenu(HWND hwnd) {
  auto it = windowMenus().find(hwnd);
  if (it != windowMenus().end()) {
    HMENU m = it->second;
    windowMenus().erase(it);
    DestroyMenu(m);
  }
  bars().erase(hwnd);
}

}  // namespace detail

HMENU CreateMenu() { return addObject(std::make_unique<MenuObj>()); }
HMENU CreatePopupMenu() { return CreateMenu(); }
BOOL IsMenu(HMENU menu) { return menuOf(menu) != nullptr; }

BOOL DestroyMenu(HMENU menu) {
  if (!menuOf(menu)) return FALSE;
  for (auto it = windowMenus().begin(); it != windowMenus().end();)
    if (it->second == menu) {
      HWND h = it->first;
      it = windowMenus().erase(it);
      rebuildBar(h);
    } else {
      ++it;
    }
  destroyTree(menu, 0);
  return TRUE;
}

BOOL AppendMenu(HMENU menu, UINT flags, uintptr_t idOrPopup, const char* text) {
  MenuObj* m = menuOf(menu);
  Entry e;
  if (!m || !makeEntry(flags, idOrPopup, text, &e) || e.popup == menu) return FALSE;
  m->entries.push_back(std::move(e));
  return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, uintptr_t idOrPopup, const char* text) {
  Entry e;
  if (!menuOf(menu) || !makeEntry(flags, idOrPopup, text, &e) || e.popup == menu) return FALSE;
  auto [owner, at] = locate(menu, position, flags);
  if (!owner) {
    if (!(flags & MF_BYPOSITION)) return FALSE;
    owner = menuOf(menu);  // a position beyond the end appends
    at = owner->entries.size();
  }
  owner->entries.insert(owner->entries.begin() + long(at), std::move(e));
  return TRUE;
}

BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, uintptr_t idOrPopup, const char* text) {
  auto [owner, at] = locate(menu, position, flags);
  Entry e;
  if (!owner || !makeEntry(flags, idOrPopup, text, &e)) return FALSE;
  Entry& old = owner->entries[at];
  if ((old.flags & MF_POPUP) && old.popup != e.popup) DestroyMenu(old.popup);
  e.checked = old.checked;
  e.unchecked = old.unchecked;
  old = std::move(e);
  return TRUE;
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  auto [owner, at] = locate(menu, position, flags);
  if (!owner) return FALSE;
  owner->entries.erase(owner->entries.begin() + long(at));
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  auto [owner, at] = locate(menu, position, flags);
  if (!owner) return FALSE;
  HMENU popup = (owner->entries[at].flags & MF_POPUP) ? owner->entries[at].popup : 0;
  owner->entries.erase(owner->entries.begin() + long(at));
  if (popup) DestroyMenu(popup);
  return TRUE;
}

int EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  Entry* e = find(menu, item, flags);
  if (!e) return -1;
  int before = int(e->flags & (MF_GRAYED | MF_DISABLED));
  e->flags = (e->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return before;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  Entry* e = find(menu, item, flags);
  if (!e) return DWORD(-1);
  DWORD before = e->flags & MF_CHECKED;
  e->flags = (e->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return before;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  Entry* e = find(menu, item, flags);
  if (!e) return UINT(-1);
  if (e->flags & MF_POPUP) return (UINT(GetMenuItemCount(e->popup)) << 8) | (e->flags & 0xFF);
  return e->flags;
}

int GetMenuItemCount(HMENU menu) {
  MenuObj* m = menuOf(menu);
  return m ? int(m->entries.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  MenuObj* m = menuOf(menu);
  if (!m || position < 0 || size_t(position) >= m->entries.size()) return UINT(-1);
  const Entry& e = m->entries[size_t(position)];
  return (e.flags & MF_POPUP) ? UINT(-1) : e.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  MenuObj* m = menuOf(menu);
  if (!m || position < 0 || size_t(position) >= m->entries.size()) return 0;
  const Entry& e = m->entries[size_t(position)];
  return (e.flags & MF_POPUP) ? e.popup : 0;
}

int GetMenuString(HMENU menu, UINT item, char* buffer, int size, UINT flags) {
  Entry* e = find(menu, item, flags);
  if (!e) return 0;
  if (!buffer || size <= 0) return int(e->text.size());
  size_t n = std::min(e->text.size(), size_t(size - 1));
  std::memcpy(buffer, e->text.data(), n);
  buffer[n] = 0;
  return int(n);
}

BOOL SetMenuItemBitmaps(HMENU menu, UINT item, UINT flags, HBITMAP unchecked, HBITMAP checked) {
  Entry* e = find(menu, item, flags);
  if (!e) return FALSE;
  e->unchecked = unchecked;
  e->checked = checked;
  return TRUE;
}

DWORD GetMenuCheckMarkDimensions() { return MAKELONG(13, 13); }

HMENU GetMenu(HWND hwnd) {
  auto it = windowMenus().find(hwnd);
  return it != windowMenus().end() && menuOf(it->second) ? it->second : 0;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  if (!IsWindow(hwnd) || (menu && !menuOf(menu))) return FALSE;
  if (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD) return FALSE;
  bool had = GetMenu(hwnd) != 0;
  if (menu) windowMenus()[hwnd] = menu;
  else windowMenus().erase(hwnd);
  placeMenuBar(hwnd);
  rebuildBar(hwnd);
  if (had != (menu != 0)) windowFrameChanged(hwnd);
  return TRUE;
}

BOOL DrawMenuBar(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  rebuildBar(hwnd);
  return TRUE;
}

HMENU LoadMenu(HINSTANCE instance, const ResKey& name) {
  HRSRC r = FindResource(instance, name, RT_MENU);
  if (!r) return 0;
  const auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(instance, r)));
  if (!p) return 0;
  const uint8_t* end = p + SizeofResource(instance, r);
  HMENU menu = CreateMenu();
  if (!readMenu(p, end, menu, 0)) {
    DestroyMenu(menu);
    return 0;
  }
  return menu;
}

QMenuBar* WindowMenuBar(HWND hwnd) {
  auto it = bars().find(hwnd);
  return it != bars().end() && GetMenu(hwnd) ? it->second.data() : nullptr;
}

bool ChooseMenuItem(HWND hwnd, int topPosition, int entryPosition) {
  QMenuBar* bar = WindowMenuBar(hwnd);
  if (!bar) return false;
  // The bar's actions skip the model's separators.
  MenuObj* m = menuOf(GetMenu(hwnd));
  int index = -1;
  for (int i = 0; m && i <= topPosition && size_t(i) < m->entries.size(); ++i)
    if (!(m->entries[size_t(i)].flags & MF_SEPARATOR)) ++index;
  QList<QAction*> top = bar->actions();
  if (index < 0 || index >= top.size() || !top[index]->menu()) return false;
  QMenu* qm = top[index]->menu();
  emit qm->aboutToShow();
  QList<QAction*> items = qm->actions();
  if (entryPosition < 0 || entryPosition >= items.size()) return false;
  QAction* a = items[entryPosition];
  if (!a->isEnabled() || a->menu() || a->isSeparator()) return false;
  size_t before = messageQueue().posted.size();
  a->trigger();
  return messageQueue().posted.size() > before;
}

}  // namespace plat
