/*
 * Turns the description strings of a dialog into its list of items. CreateItemsFromStrings loads
 * the first string, joins its continuations and calls NewDialogItem once per counted item text.
 * That tries the class table row by row, while ParseItemSpec cuts the text it matches out of the
 * shared string, so a call sees what earlier calls have left. An item the dialog already has is
 * reused instead of made again. The items are sorted at the end, and a format error raises a
 * failure that names the description.
 */
#include "dialogs/description.h"

#include <cstring>
#include <new>

#include "dialogs/basic_items.h"
#include "dialogs/native_dialog.h"
#include "dialogs/popups.h"
#include "dialogs/value_edit_fields.h"
#include "platform/resource_format.h"
#include "toolbox/failure.h"
#include "toolbox/resources.h"

namespace {

// The row order decides which text is taken first, because a name is looked for in the whole
// remaining text: in "TCheck 4 'abcd';TCluster 9 'efgh';" the TCluster item is made before the
// TCheck item. No name here is contained in another, and a new one must keep to that, since the
// search is for a plain substring.
const ItemClassRow kRows[] = {
    {"TMSlider", 542, NewMSlider},         {"TEditText", 623, NewEditText},     {"TMEditText", 503, NewMEditText},
    {"TMNumberText", 504, NewMNumberText}, {"TSVEdit", 536, NewSVEdit},         {"TBlankSVEdit", 539, NewBlankSVEdit},
    {"TCluster", 617, NewCluster},         {"TSKREdit", 537, NewSKREdit},       {"SVREdit", 538, NewSVREditItem},
    {"TStaticText", 622, NewStaticText},   {"TPopup", 616, NewPopup},           {"TMNumberPopup", 520, NewMNumberPopup},
    {"TCMNUPopup", 519, NewCMNUPopup},     {"TRGBPopup", 521, NewRGBPopup},     {"TPenPopup", 523, NewPenPopup},
    {"TPatternPopup", 522, NewPatternPopup}, {"TRadio", 619, NewRadio},         {"TMRadio", 507, NewMRadio},
    {"TMPictRadio", 508, NewMPictRadio},   {"TCheck", 618, NewCheck},           {"TBBut", 620, NewBBut},
    {"TButton", 621, NewButton},
};

constexpr size_t kStringLimit = 255;

[[noreturn]] void BadDescription(int16_t id, const char* what) {
  std::string reason = "the description of dialog " + std::to_string(id) + " " + what;
  gPresetReason = PString(std::string_view(reason));
  RaiseFailure(kBadDescriptionErr, 0);
}

// Deletes the text from the start through the first ";"; false when there is none.
bool DeleteThroughSeparator(std::string& text) {
  size_t at = text.find(';');
  if (at == std::string::npos) return false;
  text.erase(0, at + 1);
  return true;
}

int16_t gParsingId = 0;  // the description being parsed, for its errors

}  // namespace

const ItemClassRow* ItemClassTable(int* count) {
  *count = static_cast<int>(std::size(kRows));
  return kRows;
}

// Blanks between digits are skipped too, so "1 2;" gives 12. A minus sign ends the number, so the
// result is never negative.
int32_t ReadDescriptionNumber(const std::string& text) {
  int64_t value = 0;
  for (char c : text) {
    if (c == ' ') continue;
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    // Clamping after each digit keeps the next multiplication by ten within 64 bits, however many
    // digits follow.
    if (value > INT32_MAX) value = INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

bool LoadDescriptionString(int16_t id, std::string* out) {
  plat::HINSTANCE module = GetResourceModule();
  // Through uint16_t a negative id becomes its unsigned 16-bit resource number, -1 becoming 65535.
  HRSRC r = plat::FindResource(module, int{static_cast<uint16_t>(id)}, plat::kDescriptionType);
  if (!r) return false;
  out->assign(static_cast<const char*>(plat::LockResource(plat::LoadResource(module, r))), plat::SizeofResource(module, r));
  return true;
}

TDialogItem* FindDialogItem(int16_t classId, int16_t number, FourCharCode code, TNativeDialog* dialog) {
  for (int32_t i = 1; dialog->fItems && i <= ListGetSize(dialog->fItems); ++i) {
    auto* item = static_cast<TDialogItem*>(ListAt(i, dialog->fItems));
    if (item && item->fItemNumber == number && item->fCode == code && skMember(item, classId)) return item;
  }
  return nullptr;
}

// For "TCheck 5 'abcd';" the number is 5 and the code 0x64636261, the first character in the
// lowest byte. Once the name is found, text is removed even when the result is false: with number
// 0 just the name goes, without a code the whole item text goes.
bool ParseItemSpec(std::string& text, const char* name, int16_t* number, FourCharCode* code, TNativeDialog*) {
  size_t at = text.find(name);
  if (at == std::string::npos) return false;
  text.erase(at, std::strlen(name));
  *number = static_cast<int16_t>(ReadDescriptionNumber(text.substr(at)));
  *code = 0;
  if (*number == 0) return false;
  // Whichever comes first decides: a quote opens the code of this item, while a semicolon means it
  // has none and a later quote belongs to another item.
  size_t stop = text.find_first_of(";'", at);
  if (stop != std::string::npos && text[stop] == '\'') {
    if (text.size() - stop - 1 < 4) BadDescription(gParsingId, "ends inside a property code");
    for (int k = 0; k < 4; ++k) *code |= static_cast<uint32_t>(static_cast<uint8_t>(text[stop + 1 + k])) << (8 * k);
  }
  size_t sep = text.find(';', at);
  text.erase(at, sep == std::string::npos ? std::string::npos : sep + 1 - at);
  return *code != 0;
}

TDialogItem* NewDialogItem(std::string& text, TNativeDialog* dialog) {
  for (const ItemClassRow& row : kRows) {
    int16_t number = 0;
    FourCharCode code = 0;
    if (!ParseItemSpec(text, row.name, &number, &code, dialog)) continue;
    if (TDialogItem* found = FindDialogItem(row.classId, number, code, dialog)) return found;
    TDialogItem* item = row.make(dialog, number, code, GetResourceModule());
    FailIfNull(item);
    return item;
  }
  return nullptr;
}

namespace {
// Value fields and number popups sort by item number, every other item before them.
int32_t FocusKey(NonAbstractObject* o) {
  // Other items share key 0, so check box 40, number popup 7 and value field 3 are sorted as check
  // box, field 3, popup 7.
  auto* item = static_cast<TDialogItem*>(o);
  return skMember(item, TSVEdit::kClassId) || skMember(item, TMNumberPopup::kClassId) ? item->fItemNumber : 0;
}
int CompareFocusKeys(NonAbstractObject* a, NonAbstractObject* b, void*) {
  const int32_t x = FocusKey(a), y = FocusKey(b);
  return x > y ? 1 : x == y ? 0 : -1;
}
}  // namespace

void SortDialogItems(TNativeDialog* dialog) { ListShellSort(CompareFocusKeys, nullptr, dialog->fItems); }

void CreateItemsFromStrings(TNativeDialog* dialog, int16_t id) {
  const int16_t saved = gInControlChange;
  gInControlChange = 1;
  OnFailure(
      [&] {
        if (!dialog->fDescription) dialog->fDescription = new (std::nothrow) std::string;
        FailIfNull(dialog->fDescription);
        std::string& text = *dialog->fDescription;
        text.clear();
        const int16_t before = gParsingId;
        gParsingId = id;
        struct Restore {
          int16_t v;
          ~Restore() { gParsingId = v; }
        } restore{before};
        // A missing or empty description is no error: the dialog simply gets no items from it.
        if (!LoadDescriptionString(id, &text) || text.empty()) return;
        if (text.size() > kStringLimit) BadDescription(id, "has a string longer than 255 characters");
        const int32_t n = ReadDescriptionNumber(text);
        if (!DeleteThroughSeparator(text)) BadDescription(id, "ends before its item count");
        // With n 0 the offset field is absent and the next number is already k.
        if (n > 0) {
          const int32_t c = ReadDescriptionNumber(text);
          if (!DeleteThroughSeparator(text)) BadDescription(id, "ends before its item count");
          for (int32_t i = 1; i <= n - 1; ++i) {
            std::string more;
            // With id 100, n 3 and c 50 the continuations are strings 150 and 151; with n 1 the
            // offset is consumed but unused.
            const auto next = static_cast<int16_t>(id + c - 1 + i);
            if (!LoadDescriptionString(next, &more)) BadDescription(id, "misses one of its strings");
            if (more.size() > kStringLimit) BadDescription(id, "has a string longer than 255 characters");
            // Joined without a separator, so an item text may run over from one string into the
            // next.
            text += more;
          }
        }
        const int32_t k = ReadDescriptionNumber(text);
        if (!DeleteThroughSeparator(text)) BadDescription(id, "ends before its item texts");
        for (int32_t i = 0; i < k; ++i) {
          TDialogItem* item = NewDialogItem(text, dialog);
          if (!item) continue;
          if (ListGetIndex(item, dialog->fItems) < 1) ListInsertLast(item, dialog->fItems);
          item->fDescriptionId = id;
        }
        SortDialogItems(dialog);
      },
      [&](const Failure&) {
        dialog->ReleaseItems();
        if (dialog->fHwnd) plat::ShowWindow(dialog->fHwnd, plat::SW_HIDE);
      });
  gInControlChange = saved;
}
