// The dialog of rows of indexed properties, a page at a time: the rows' items take the codes
// of the page shown, the page buttons move through the pages, and the page text says which
// indexes are shown.
#include <algorithm>
#include <cstdio>

#include "dialogs/dialog_window.h"
#include "platform/dialog.h"
#include "world/link.h"

namespace {

constexpr int16_t kAddItem = 30, kEarlierItem = 31, kLaterItem = 32, kPageTextItem = 33;
// The index travels as a character after '0'; the last one a code can carry.
constexpr int16_t kLastIndex = 255 - '0';

char CodeChar(FourCharCode code, int n) { return static_cast<char>((code >> (8 * n)) & 0xFF); }

// A letter, an index character from '0' on and two blanks: a row's item ('e0  ' the formula
// of the first condition).
bool IsIndexedCode(FourCharCode code) {
  const char c0 = CodeChar(code, 0);
  return c0 >= 'a' && c0 <= 'z' && static_cast<uint8_t>(CodeChar(code, 1)) >= '0' && CodeChar(code, 2) == ' ' &&
         CodeChar(code, 3) == ' ';
}

int16_t IndexOf(FourCharCode code) { return static_cast<int16_t>(static_cast<uint8_t>(CodeChar(code, 1)) - '0'); }

FourCharCode WithIndex(FourCharCode code, int16_t index) {
  return (code & ~FourCharCode(0xFF00)) | (FourCharCode(static_cast<uint8_t>('0' + index)) << 8);
}

}  // namespace

std::vector<TRowPagesDialogWindow::PagedItem> TRowPagesDialogWindow::PagedItems() {
  struct Walk {
    TRowPagesDialogWindow* self;
    std::vector<PagedItem> found;
  } walk{this, {}};
  if (!fNative) return {};
  // An item's row is its code's index less the first index shown; no item is kept between
  // calls.
  fNative->EachItem(
      [](TDialogItem* item, void* p) {
        auto* w = static_cast<Walk*>(p);
        const int16_t row = static_cast<int16_t>(IndexOf(item->fCode) - w->self->fFirst);
        if (!IsIndexedCode(item->fCode) || row < 0 || row > 9) return;
        w->found.push_back({item, row});
        w->self->fPageRows = std::max<int16_t>(w->self->fPageRows, static_cast<int16_t>(row + 1));
      },
      &walk);
  return walk.found;
}

bool TRowPagesDialogWindow::IndexExists(const PagedItem& probe, int16_t index) {
  struct Ask {
    FourCharCode code;
    int16_t kind;
    bool found;
  } ask{WithIndex(probe.item->fCode, index), probe.item->fValueKind, false};
  EachTarget(
      [](NonAbstractObject* o, void* p) {
        auto* a = static_cast<Ask*>(p);
        if (!o || !skMember(o, TLink::kClassId) || a->found) return;
        auto* target = static_cast<TLink*>(o);
        Extended lower = 0, upper = 0;
        UnitCode unit = 0;
        int16_t enabled = 0, value = 0;
        if (a->kind == kKindValue)
          a->found = target->GetValueProperty(a->code, &lower, &upper, &unit, &enabled) != nullptr && enabled;
        else if (a->kind == kKindPopup)
          a->found = target->GetPopupProperty(a->code, &value, &enabled) != 0 && enabled;
      },
      0, &ask);
  return ask.found;
}

int16_t TRowPagesDialogWindow::IndexCount() {
  const std::vector<PagedItem> paged = PagedItems();
  const PagedItem* probe = nullptr;
  for (const PagedItem& p : paged)
    if (p.row == 0 && (p.item->fValueKind == kKindValue || p.item->fValueKind == kKindPopup)) {
      probe = &p;
      break;
    }
  if (!probe) return 0;
  int16_t n = 0;
  while (n <= kLastIndex && IndexExists(*probe, n)) ++n;
  return n;
}

void TRowPagesDialogWindow::ShowPage(int16_t first) {
  const std::vector<PagedItem> paged = PagedItems();
  if (fPageRows == 0) return;
  // What was typed on the page shown reaches its target first; text that does not read
  // keeps the page (its error shows when the field loses the focus).
  for (const PagedItem& p : paged) {
    if (p.item->ValidateText() != 0) return;
    TSelectionDialogWindow::TransferItemToObject(p.item);
  }
  const int16_t count = IndexCount();
  const int16_t lastPage = count == 0 ? 0 : static_cast<int16_t>((count - 1) / fPageRows * fPageRows);
  first = std::clamp<int16_t>(first, 0, std::min<int16_t>(lastPage, static_cast<int16_t>(kLastIndex + 1 - fPageRows)));
  fFirst = static_cast<int16_t>(first / fPageRows * fPageRows);
  for (const PagedItem& p : paged) p.item->fCode = WithIndex(p.item->fCode, static_cast<int16_t>(p.row + fFirst));
  RefreshItems();
}

void TRowPagesDialogWindow::RefreshItems() {
  TSelectionDialogWindow::RefreshItems();
  if (!fNative) return;
  const int16_t count = IndexCount();
  const bool earlier = fFirst > 0, later = fFirst + fPageRows < count;
  struct Buttons {
    bool earlier, later;
  } buttons{earlier, later};
  fNative->EachItem(
      [](TDialogItem* item, void* p) {
        const auto* b = static_cast<const Buttons*>(p);
        const int16_t n = item->GetItemNumber();
        if (n != kEarlierItem && n != kLaterItem) return;
        const bool on = n == kEarlierItem ? b->earlier : b->later;
        item->Enable(on, 0);
        item->SetDimmed(!on, 1);
      },
      &buttons);
  char text[64] = "";
  if (count > 0)
    std::snprintf(text, sizeof text, "Shown: %d to %d of %d", fFirst + 1, std::min<int>(fFirst + fPageRows, count), count);
  if (fNative->fHwnd) plat::SetDlgItemText(fNative->fHwnd, kPageTextItem, text);
}

void TRowPagesDialogWindow::TransferObjectToItems(TDialogItem* item, int16_t redraw) {
  // The page buttons follow the pages, not a property.
  if (item && (item->GetItemNumber() == kEarlierItem || item->GetItemNumber() == kLaterItem)) return;
  TSelectionDialogWindow::TransferObjectToItems(item, redraw);
}

void TRowPagesDialogWindow::TransferItemToObject(TDialogItem* item) {
  if (!item) return;
  switch (item->GetItemNumber()) {
    case kEarlierItem: ShowPage(static_cast<int16_t>(fFirst - fPageRows)); return;
    case kLaterItem: ShowPage(static_cast<int16_t>(fFirst + fPageRows)); return;
    default: break;
  }
  TSelectionDialogWindow::TransferItemToObject(item);
  // A new row is the last: its page is shown.
  if (item->GetItemNumber() == kAddItem) ShowPage(kLastIndex);
}
