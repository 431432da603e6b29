// Every dialog description of the program's resource library against its template and the
// settings of its items: each item's class is one the factory makes, on a control of its
// kind; a value field has its label before it and its unit after it; a slider serves the
// field 49 before it with its code and its presets are buttons of the template; and every
// count of a popup, slider, radio or colour resource fits its array and its bytes.
#include <gtest/gtest.h>

#include <set>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dialogs/description.h"
#include "dialogs/resource_bytes.h"
#include "platform/dialog.h"
#include "platform/resource_format.h"
#include "platform/resource_library.h"
#include "toolbox/resources.h"

using namespace plat;

namespace {

// One parsed entry of a description: "TMSlider 79 'mass'" gives the name TMSlider, the number 79
// and the code mass.
struct Item {
  std::string className;
  // Stays 0 when the name is not in the factory's class table; the test stops on such an item.
  int16_t classId = 0;
  int16_t number = 0;
  std::string code;
};

// The description's items, its strings joined as the factory joins them.
bool ReadDescription(int16_t id, std::vector<Item>* items, std::string* error, std::set<int32_t>* continuations) {
  std::string text;
  // False means that no description has this id. Errors inside a description come back through
  // error, with a true result.
  if (!LoadDescriptionString(id, &text)) return false;
  // Reads the number at the front, then cuts the text past its ';', so the calls must follow the
  // order of the fields. Without a ';' the text is left as it was and the result is -1.
  auto take = [&](std::string& t) -> int32_t {
    const int32_t n = ReadDescriptionNumber(t);
    const size_t at = t.find(';');
    if (at == std::string::npos) {
      *error = "ends before its counts";
      return -1;
    }
    t.erase(0, at + 1);
    return n;
  };
  const int32_t strings = take(text);
  // The offset is present even for a single string: "1;1;11;" means one string, offset 1 and
  // eleven items.
  const int32_t offset = strings > 0 ? take(text) : 0;
  // The first string is already in text, so i starts at 1. Id 1000 with 3 strings and offset 5
  // appends 1005 and then 1006. Joining comes before parsing, so an entry may run across two
  // strings.
  for (int32_t i = 1; i < strings; ++i) {
    std::string more;
    if (!LoadDescriptionString(int16_t(id + offset - 1 + i), &more)) *error = "misses a string";
    continuations->insert(id + offset - 1 + i);
    text += more;
  }
  const int32_t count = take(text);
  int classes = 0;
  const ItemClassRow* rows = ItemClassTable(&classes);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(';', start);
    // The last entry may end with the text instead of a ';'.
    if (end == std::string::npos) end = text.size();
    const std::string entry = text.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    Item item;
    const size_t blank = entry.find(' ');
    item.className = entry.substr(0, blank);
    for (int i = 0; i < classes; ++i)
      if (item.className == rows[i].name) item.classId = rows[i].classId;
    item.number = int16_t(ReadDescriptionNumber(entry.substr(blank + 1)));
    const size_t quote = entry.find('\'');
    // Four characters after the opening quote need a size of at least quote + 5. A shorter code
    // stays empty and fails the size check of the test.
    if (quote != std::string::npos && entry.size() >= quote + 5) item.code = entry.substr(quote + 1, 4);
    items->push_back(item);
  }
  if (int32_t(items->size()) != count)
    *error = "counts " + std::to_string(count) + " items and lists " + std::to_string(items->size());
  return true;
}

// Maps a factory class to the kind of template control it must sit on; 0 stands for a class
// without an entry here.
int KindOfClass(int16_t classId) {
  switch (classId) {
    case 623: case 503: case 504: case 536: case 537: case 538: case 539: return kControlEdit;
    case 616: case 519: case 520: case 521: case 522: case 523: return kControlCombo;
    case 618: return kControlCheck;
    case 619: case 507: case 508: return kControlRadio;
    case 621: return kControlButton;
    case 620: return kControlBitmapButton;
    case 622: return kControlStatic;
    case 617: return kControlGroup;
    case 542: return kControlScrollBar;
    default: return 0;
  }
}

bool IsValueField(int16_t classId) { return classId >= 536 && classId <= 539; }
bool IsPopupItem(int16_t classId) { return classId >= 519 && classId <= 523; }

// Two passes over the ids: the first notes which palette owns which part, the second checks the
// descriptions, using that map to find the template of a part that has none of its own.
TEST(ObjectDialogResources, EveryDescriptionFitsItsTemplateAndItsItemsSettings) {
  HINSTANCE library = LoadLibrary(kResourceLibraryName);
  ASSERT_NE(library, nullptr) << LoadLibraryError();
  SetResourceInstance(library);
  int checked = 0;
  // A continuation string is read with the description that names it.
  std::set<int32_t> continuations;
  // A palette's selection parts, from its 'l)(a' table, lie in the palette's template.
  std::map<int32_t, int32_t> paletteOfPart;
  // The counter is 32 bits wide because a 16-bit one could not pass 32767 to end the loop.
  for (int32_t id = 1; id <= 32767; ++id)
    if (const ResourceBytes table(skOSTypeFromCStr("l)(a"), int16_t(id)); table.Has(0, 4)) {
      const int16_t n = table.I16(2);
      // The count is at byte 2 and the entries of 8 bytes start at byte 4, so two entries need 20
      // bytes. A negative count is taken as 0, since the cast to unsigned would make it huge.
      ASSERT_TRUE(table.Has(4, 8 * uint32_t(std::max<int16_t>(n, 0)))) << "the table of " << id;
      // The part's id lies 4 bytes into its entry: bytes 8, 16 and so on.
      for (int16_t j = 0; j < n; ++j) paletteOfPart[table.I16(8 + 8 * uint32_t(j))] = id;
    }
  for (int32_t id = 1; id <= 32767; ++id) {
    std::vector<Item> items;
    std::string error;
    // Relies on the rising order of ids: a continuation above its description is already in the
    // set when the loop gets to it.
    if (continuations.count(id)) continue;
    if (!ReadDescription(int16_t(id), &items, &error, &continuations)) continue;
    SCOPED_TRACE("description " + std::to_string(id));
    EXPECT_TRUE(error.empty()) << error;
    // A part (the 'more' part of id + 1) lies in its dialog's template.
    DialogTemplate t;
    if (!LoadDialogTemplate(library, int{id}, &t)) {
      // A part outside the palettes belongs to the id before it, so a description 1105 without a
      // template is checked against template 1104.
      const int32_t owner = paletteOfPart.count(id) ? paletteOfPart[id] : id - 1;
      ASSERT_TRUE(LoadDialogTemplate(library, int{owner}, &t));
    }
    std::map<int, int> kinds;
    for (const DialogControl& c : t.controls) kinds[c.id] = c.kind;
    ++checked;
    for (const Item& item : items) {
      SCOPED_TRACE(item.className + " " + std::to_string(item.number) + " '" + item.code + "'");
      ASSERT_NE(item.classId, 0) << "a class the factory does not make";
      EXPECT_EQ(item.code.size(), 4u);
      EXPECT_EQ(kinds[item.number], KindOfClass(item.classId)) << "the control of its number";
      const auto type = [](const char* s) { return skOSTypeFromCStr(s); };
      // A value field n takes three numbers in a row: label n - 1, field n and unit n + 1.
      if (IsValueField(item.classId)) {
        EXPECT_EQ(kinds[item.number - 1], kControlStatic) << "its label, the item before it";
        EXPECT_EQ(kinds[item.number + 1], kControlStatic) << "its unit, the item after it";
      }
      if (item.classId == 542) {
        bool partner = false;
        for (const Item& other : items)
          partner |= other.number == item.number - 49 && other.code == item.code && IsValueField(other.classId);
        EXPECT_TRUE(partner) << "a slider serves the value field 49 before it, with its code";
        const ResourceBytes slid(type("Slid"), item.number);
        ASSERT_TRUE(slid.Has(0, 66));
        // The preset count follows 64 bytes of other data, and the button numbers follow it from
        // byte 66, two bytes each.
        const int16_t n = slid.I16(64);
        EXPECT_GE(n, 0);
        EXPECT_LE(n, 8);
        // The range checks above do not stop the test, so a negative count can get here and is
        // taken as 0.
        ASSERT_TRUE(slid.Has(66, 2 * uint32_t(std::max<int16_t>(n, 0))));
        for (int16_t k = 0; k < n; ++k) {
          const int16_t button = slid.I16(66 + 2 * uint32_t(k));
          EXPECT_TRUE(ResourceBytes(type("SBut"), button)) << "preset " << button;
          EXPECT_EQ(kinds[button], kControlButton) << "preset " << button << " is a button of the template";
        }
      }
      if (IsPopupItem(item.classId)) {
        const ResourceBytes list(type("U7Po"), item.number);
        ASSERT_TRUE(list.Has(0, 10));
        const int16_t base = list.I16(0), first = list.I16(2), last = list.I16(4);
        const std::string entryType = list.Text(6, 4);
        // The range includes both ends: base 500 with first 0 and last 2 means three entries,
        // resources 500 to 502.
        const int entries = last - first + 1;
        for (int16_t e = first; e <= last; ++e)
          EXPECT_TRUE(ResourceBytes(skOSTypeFromCStr(entryType.c_str()), int16_t(base + e))) << "entry " << e;
        EXPECT_TRUE(ResourceBytes(type("TMPo"), item.number).Has(0, 5));
        if (item.classId == 520 || item.classId == 522 || item.classId == 523) {
          // The value table is found by the popup's base id, not by its item number, so popups
          // with the same base share it.
          const ResourceBytes table(type("mCmd"), base);
          ASSERT_TRUE(table.Has(0, 2));
          EXPECT_EQ(table.I16(0), entries) << "a value for every entry";
          EXPECT_TRUE(table.Has(2, 2 * uint32_t(std::max<int16_t>(table.I16(0), 0))));
        }
        if (item.classId == 521) {
          const ResourceBytes colours(type("RGBa"), item.number);
          ASSERT_TRUE(colours.Has(0, 14));
          EXPECT_EQ(colours.I16(12), entries) << "a colour for every entry";
          // Colours take 4 bytes each from byte 14: twelve end at byte 62, a thirteenth would
          // reach 66 and run into the name.
          EXPECT_LE(colours.I16(12), 12) << "colours end before the name at byte 63";
        }
      }
      // The dependents of a radio are optional; a radio without this resource passes.
      if (item.classId == 507 || item.classId == 508)
        if (const ResourceBytes radio(type("MRad"), item.number); radio) {
          ASSERT_TRUE(radio.Has(0, 4));
          EXPECT_LE(radio.I16(2), 5);
          // A dependent takes 6 bytes, a 16-bit number and a four-character code.
          EXPECT_TRUE(radio.Has(4, 6 * uint32_t(std::max<int16_t>(radio.I16(2), 0))));
        }
      // The limits of a number field are optional too; when present they are two 32-bit numbers,
      // low then high.
      if (item.classId == 504)
        if (const ResourceBytes range(type("TMNu"), item.number); range) {
          ASSERT_TRUE(range.Has(0, 8));
          EXPECT_LE(range.I32(0), range.I32(4));
        }
    }
  }
  // Keeps the test from passing on a library in which no description was found.
  EXPECT_GE(checked, 3) << "the object dialogs' descriptions";
  // Cleared before the library is freed, so that resource lookups do not keep a handle to an
  // unloaded module.
  SetResourceInstance(nullptr);
  FreeLibrary(library);
}

}  // namespace
