// Dialog parts: descriptions whose items are built into a dialog while the part is shown. The
// 'more' part of a dialog with 'more' and 'less' buttons grows and shrinks the dialog; the
// selection parts of a palette follow the classes of its targets.
#include <algorithm>
#include <new>
#include <vector>

#include "dialogs/dialog_window.h"
#include "dialogs/resource_bytes.h"
#include "dialogs/value_edit_fields.h"
#include "toolbox/failure.h"
#include "world/link.h"
#include "world/unithandler.h"

using namespace plat;

namespace {

// The items of one description, in the dialog's order.
std::vector<TDialogItem*> ItemsOf(TNativeDialog* d, int16_t descriptionId) {
  // The result is a copy of the pointers, not a view of fItems, so a caller such as
  // RemovePartItems can take items out of the dialog while it walks the result. List positions
  // count from 1, and a dialog without a list gives an empty vector.
  std::vector<TDialogItem*> out;
  for (int32_t i = 1; d->fItems && i <= ListGetSize(d->fItems); ++i)
    if (auto* item = static_cast<TDialogItem*>(ListAt(i, d->fItems)); item && item->fDescriptionId == descriptionId)
      out.push_back(item);
  return out;
}

// The platform's vertical dialog base unit, adjusted: 16 becomes 13, 20 becomes 16, any
// other value b - 3.
int16_t AdjustedBaseHeight(HWND dialog) {
  // In dialog units 8 vertical units make one base height, so mapping a rectangle 8 units high
  // leaves that height in pixels in r.bottom.
  RECT r{0, 0, 4, 8};
  MapDialogRect(dialog, &r);
  const int16_t b = int16_t(r.bottom);
  return b == 16 ? 13 : b == 20 ? 16 : int16_t(b - 3);
}

}  // namespace

// A null answer is how ShowPart learns that a part is not built. Id 0, the default fDescriptionId,
// never counts as a part, so items with that id are not found here.
TDialogItem* TObjectDialogWindow::FindPartItem(int16_t descriptionId) {
  if (descriptionId == 0 || !fNative) return nullptr;
  const std::vector<TDialogItem*> items = ItemsOf(fNative, descriptionId);
  return items.empty() ? nullptr : items.back();
}

// Takes one item of a part and removes the whole part. The item passed in is freed along with the
// others, so the caller must not use it afterwards.
void TObjectDialogWindow::RemovePartItems(TDialogItem* item) {
  if (!item || !fNative) return;
  ControlChange change;
  // The range is evaluated once, before the first pass, so item is not read again after the loop
  // has freed it.
  for (TDialogItem* part : ItemsOf(fNative, item->fDescriptionId)) {
    part->Hide(1);
    fNative->RemoveItem(part);
    // The control stays in the dialog for the part's next showing: kept for reuse, so that it is
    // never bound a second time.
    if (TNativeControl* control = part->fControl) {
      // The control's link to the item is cleared here and the item's link to the control below,
      // both before Free, so the kept control does not point at a freed item. An index below 1
      // means the control is not in fControls yet; the test keeps it from being listed twice.
      control->fItem = nullptr;
      if (fNative->fControls && ListGetIndex(control, fNative->fControls) < 1) ListInsertLast(control, fNative->fControls);
    }
    part->fControl = nullptr;
    part->Free();
  }
}

// Repeating a call does no harm: showing a part that is already built just marks its items again,
// and hiding one that is not built does nothing. p records whether the part existed on entry.
void TObjectDialogWindow::ShowPart(int16_t id, int16_t show) {
  if (id == 0 || !fNative) return;
  TDialogItem* p = FindPartItem(id);
  if (show && !p) fNative->BuildItems(id);
  if (!show && p) {
    RemovePartItems(p);
    return;
  }
  if (!show) return;
  auto* units = fUnitHandler && skMember(fUnitHandler, TUnitHandler::kClassId) ? static_cast<TUnitHandler*>(fUnitHandler) : nullptr;
  // The items are looked up after BuildItems, since those just built were not in the list before.
  // Only fresh edit fields need the unit handler here; existing ones are reached by
  // SetUnitHandler.
  for (TDialogItem* item : ItemsOf(fNative, id)) {
    item->fPartShown = 1;
    if (!p && skMember(item, TSVEdit::kClassId)) static_cast<TSVEdit*>(item)->SetUnitHandler(units);
  }
}

void TObjectDialogWindow::ReleaseAllItems(int16_t) {
  if (fNative) fNative->ReleaseItems();
}

// Picks parts from a table by the targets' classes. The entry nearest the top that matches a
// target is shown, later entries are added when their class fits the resulting filter, and parts
// left unmarked are removed. With flag 0 it releases the items and does nothing more.
void TObjectDialogWindow::UpdateSelectionParts(int16_t flag) {
  if (!flag) {
    ReleaseAllItems(0);
    return;
  }
  // The Done object sets fRebuilding back to 0 on each way out, the early returns and a raised
  // failure included.
  fRebuilding = 1;
  struct Done {
    TObjectDialogWindow* w;
    ~Done() { w->fRebuilding = 0; }
  } done{this};
  const ResourceBytes table(MakeFourCharCode("l)(a"), fDialogId);
  const int32_t targets = fTargets ? ListGetSize(fTargets) : 0;
  // With no table or no targets there is nothing to choose by. The table's first word then decides
  // whether the present items are released or stay.
  if (!table || targets == 0) {
    if (table && table.I16(0) != 0) ReleaseAllItems(0);
    RefreshItems();
    return;
  }
  // Entries start at byte 4 and take 8 bytes: a class signature, a part id and a flag word. Entry
  // 2 thus has its signature at 12, its part id at 16 and its flag at 18. A negative count or a
  // table too short for its count raises before an entry is read.
  const int16_t n = table.I16(2);
  if (n < 0 || !table.Has(4, 8 * uint32_t(n))) RaiseFailure(kMissingErr, 0);
  auto signature = [&](int j) { return table.Code(4 + 8 * uint32_t(j - 1)); };
  auto partId = [&](int j) { return table.I16(8 + 8 * uint32_t(j - 1)); };
  auto derivedToo = [&](int j) { return table.I16(10 + 8 * uint32_t(j - 1)) == 1; };
  // The best entry: the first in the table that any target is of.
  int f = n + 1;
  int32_t remembered = 0;
  // f only ever falls, because a target is tested just against the entries before the best one so
  // far. If target 1 matches entry 3, target 2 is tested against entries 1 and 2, and the search
  // stops once f is 1.
  for (int32_t i = 1; i <= targets && f > 1; ++i) {
    NonAbstractObject* o = ListAt(i, fTargets);
    if (!skMember(o, TLink::kClassId)) continue;
    for (int j = 1; j < f; ++j)
      if (static_cast<TLink*>(o)->IsKindOfSignature(signature(j))) {
        f = j;
        remembered = i;
        break;
      }
  }
  if (f == n + 1) {
    ReleaseAllItems(0);
    RefreshItems();
    return;
  }
  // Clears the marks that ShowPart and the loop below set again; what is still unmarked at the end
  // is removed.
  fNative->EachItem([](TDialogItem* item, void*) { item->fPartShown = 0; }, nullptr);
  for (int j = 1; j < f; ++j) ShowPart(partId(j), 0);
  ShowPart(partId(f), 1);
  int16_t filter = skClassIdOfSignature(signature(f));
  int16_t common = ListAt(remembered, fTargets)->ClassId();
  // No target before the remembered one matched entry f, or that one would have been remembered,
  // so the walk starts after it. Targets outside the filter class do not widen the common class.
  for (int32_t i = remembered + 1; i <= targets; ++i) {
    const int16_t c = ListAt(i, fTargets)->ClassId();
    if (ClassDescendsFrom(c, filter)) common = CommonAncestorClass(common, c);
  }
  fClassFilter = ClassDescendsFrom(filter, common) ? common : filter;
  for (int j = f + 1; j <= n; ++j) {
    const int16_t entryClass = skClassIdOfSignature(signature(j));
    const bool matches = entryClass == fClassFilter ||
                         (derivedToo(j) && ClassDescendsFrom(int16_t(fClassFilter), entryClass));
    if (!matches) continue;
    const std::vector<TDialogItem*> items = ItemsOf(fNative, partId(j));
    // A part already built is just marked, which keeps its items and their controls instead of
    // building them anew.
    if (items.empty()) ShowPart(partId(j), 1);
    else
      for (TDialogItem* item : items) item->fPartShown = 1;
  }
  // The parts of the items not shown, each once: removing a part frees all its items, so no
  // item is looked at after its part went.
  std::vector<int16_t> unshown;
  fNative->EachItem([](TDialogItem* item, void* p) {
    auto* ids = static_cast<std::vector<int16_t>*>(p);
    if (!item->fPartShown && std::find(ids->begin(), ids->end(), item->fDescriptionId) == ids->end())
      ids->push_back(item->fDescriptionId);
  }, &unshown);
  // Items with description 0 may be collected too, but FindPartItem answers null for 0, so they
  // stay in the dialog.
  for (int16_t id : unshown)
    if (TDialogItem* part = FindPartItem(id)) RemovePartItems(part);
  fNative->ShowItems();
  RefreshItems();
}

// ---- The 'more' part ----------------------------------------------------------------------------

void TMoreDialogWindow::ShowPart(int16_t id, int16_t show) {
  // The 'more' part is the description numbered one above the dialog's own id; other parts go the
  // ordinary way.
  if (id != fDialogId + 1 || !fNative) {
    TObjectDialogWindow::ShowPart(id, show);
    return;
  }
  ControlChange change;
  HWND dialog = fNative->fHwnd;
  const int16_t b = dialog ? AdjustedBaseHeight(dialog) : 13;
  int16_t h = 1;
  if (const ResourceBytes more(MakeFourCharCode("MDDi"), fDialogId); more) h = more.I16(0);
  const bool shown = FindPartItem(id) != nullptr;
  // Without this return a repeated call would grow or shrink the window a second time.
  if (shown == bool(show)) return;
  // The height h is in dialog units, 8 to a base height. With h = 100 and b = 13 the change is
  // 1300 / 8 = 162 pixels; division truncates toward zero, so shrinking gives -162 and undoes the
  // growth exactly.
  int16_t delta = shown ? int16_t(-(h * b) / 8) : 0;
  TObjectDialogWindow::ShowPart(id, show);
  // Measured after building: if no item was made, the window keeps its height.
  if (show) delta = FindPartItem(id) ? int16_t((h * b) / 8) : 0;
  if (dialog) {
    if (HWND more = GetDlgItem(dialog, kButtonMore)) ShowWindow(more, show ? SW_HIDE : SW_SHOWNA);
    if (HWND less = GetDlgItem(dialog, kButtonLess)) ShowWindow(less, show ? SW_SHOWNA : SW_HIDE);
    RECT r;
    GetWindowRect(dialog, &r);
    // The top left corner stays put, so the change shows at the bottom edge.
    MoveWindow(dialog, r.left, r.top, r.right - r.left, r.bottom - r.top + delta, TRUE);
  }
  fNotShownYet = 0;
  fNative->ShowItems();
}

void TMoreDialogWindow::RefreshItems() {
  if (fNative && fNative->fHwnd && GetDlgItem(fNative->fHwnd, kButtonMore) && fTargets && ListGetSize(fTargets) == 1) {
    ControlChange change;
    NonAbstractObject* target = ListAt(1, fTargets);
    const bool hasMore = skMember(target, TLink::kClassId) && static_cast<TLink*>(target)->GetSpecialProperty(MakeFourCharCode("more")) != 0;
    // A single target without the 'more' property gets the part opened and both buttons disabled,
    // so the user cannot fold it away.
    if (!hasMore) ShowPart(int16_t(fDialogId + 1), 1);
    for (int16_t button : {kButtonMore, kButtonLess})
      if (HWND h = GetDlgItem(fNative->fHwnd, button)) EnableWindow(h, hasMore);
  }
  TObjectDialogWindow::RefreshItems();
}
