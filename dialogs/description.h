// Dialog descriptions and the item factory. A description (the resource library's table of
// descriptions, by dialog id) lists control by control the item class, the item number and the
// four-character property code:  n;c;k;Class number 'code';...  (n strings, continuation
// offset c, k item texts).
#pragma once

#include <cstdint>
#include <string>

#include "dialogs/dialog_item.h"

// Failure of a description that breaks its format; gPresetReason names the id.
constexpr int16_t kBadDescriptionErr = -25005;

struct ItemClassRow {
  const char* name;
  int16_t classId;
  TDialogItem* (*make)(TNativeDialog*, int16_t, FourCharCode, plat::HINSTANCE);
};
// The 22 classes, in the order the factory tries them.
const ItemClassRow* ItemClassTable(int* count);

// Loads, assembles and parses description `id`, adds its items to the dialog and sorts them.
void CreateItemsFromStrings(TNativeDialog* dialog, int16_t id);
// Takes the next item text out of the text; the item (new or existing), or null.
TDialogItem* NewDialogItem(std::string& text, TNativeDialog* dialog);
bool ParseItemSpec(std::string& text, const char* name, int16_t* number, FourCharCode* code, TNativeDialog* dialog);
TDialogItem* FindDialogItem(int16_t classId, int16_t number, FourCharCode code, TNativeDialog* dialog);
// Reads the number at the start: blanks skipped, digits collected up to the first other
// character; 0 without digits.
int32_t ReadDescriptionNumber(const std::string& text);
// Sorts the dialog's items: value fields and number popups by item number after every other.
void SortDialogItems(TNativeDialog* dialog);
// The raw string `id` of the description table; false when there is none.
bool LoadDescriptionString(int16_t id, std::string* out);
