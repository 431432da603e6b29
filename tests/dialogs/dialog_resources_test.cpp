// The resource library's dialogs: every template parses, the dialogs the program names exist
// with the items it fills, every description names classes the factory knows with item
// numbers and codes, its counts fit, and static-text numbers with texts are unique.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "dialogs/basic_items.h"
#include "dialogs/description.h"
#include "platform/dialog.h"
#include "platform/resource_format.h"
#include "platform/resource_library.h"
#include "toolbox/resources.h"

using namespace plat;

namespace {

// Checks the shipped resource library as data, without opening a dialog. The library is loaded
// once for the suite and the tests only read it through the shared handle. One test parses the
// templates and looks for the items the program relies on, one takes the description strings apart
// by their own grammar, and one walks the binary table of static texts. Messages carry the
// resource's number, so a failure points to the entry to correct.
struct LibraryDialogs : testing::Test {
  static void SetUpTestSuite() {
    instance = LoadLibrary(kResourceLibraryName);
    ASSERT_NE(instance, nullptr) << LoadLibraryError();
  }
  static void TearDownTestSuite() { FreeLibrary(instance); }
  static inline HINSTANCE instance = nullptr;
};

TEST_F(LibraryDialogs, EveryTemplateParsesAndTheNamedOnesHoldTheirItems) {
  int templates = 0;
  for (const ResourceInfo& r : EnumResources(instance)) {
    if (!r.type.isNumber || r.type.number != kRtDialog) continue;
    ++templates;
    DialogTemplate t;
    EXPECT_TRUE(ParseDialogTemplate(r.bytes.data(), r.bytes.size(), &t)) << r.name.number << r.name.text;
  }
  // Without a lower bound, a library whose dialogs were not found would pass the loop above
  // untested.
  EXPECT_GE(templates, 10);
  // A ResKey is either a number or a text, as in the last row, so the messages below print both
  // parts.
  struct Named {
    ResKey name;
    std::vector<int> items;
  } named[] = {{299, {100, 1}}, {1502, {100, 1, 2}}, {128, {100, 1}}, {130, {100, 1}}, {2145, {100, 1}},
               {2146, {100, 1, 2}}, {2147, {100, 1, 2}}, {1504, {100, 1, 2}}, {998, {100, 1}},
               {"cAboutDialog", {103, 104, 105, 1}}};
  for (const Named& n : named) {
    DialogTemplate t;
    ASSERT_TRUE(LoadDialogTemplate(instance, n.name, &t)) << n.name.number << n.name.text;
    for (int id : n.items) {
      bool found = false;
      for (const DialogControl& c : t.controls) found = found || c.id == id;
      EXPECT_TRUE(found) << n.name.number << n.name.text << " item " << id;
    }
  }
  for (int i = 1; i <= 5; ++i) {
    std::string text;
    EXPECT_TRUE(LoadIndString(instance, 300, i, &text) && !text.empty()) << "value error " << i;
  }
}

TEST_F(LibraryDialogs, EveryDescriptionNamesKnownClassesAndItsCountsFit) {
  int count = 0;
  const ItemClassRow* rows = ItemClassTable(&count);
  // The text's length comes from the resource size, not from a terminator. False means that there
  // is no such string.
  auto text = [&](int id, std::string* out) {
    HRSRC r = FindResource(instance, id, kDescriptionType);
    if (!r) return false;
    out->assign(static_cast<const char*>(LockResource(LoadResource(instance, r))), SizeofResource(instance, r));
    return true;
  };
  // The continuation strings that descriptions name (n strings, the next at id + c).
  std::set<int> continuations;
  // Continuations are gathered in a pass of their own, so the main loop can skip them whatever
  // order the resources come in. For id 1000 with n = 3 and c = 5 they are 1005 and 1006.
  for (const ResourceInfo& r : EnumResources(instance)) {
    if (r.type.isNumber || r.type.text != kDescriptionType) continue;
    std::string d(r.bytes);
    const int32_t n = ReadDescriptionNumber(d);
    if (n <= 1 || d.find(';') == std::string::npos) continue;
    d.erase(0, d.find(';') + 1);
    const int32_t c = ReadDescriptionNumber(d);
    for (int32_t i = 1; i <= n - 1; ++i) continuations.insert(int(r.name.number + c - 1 + i));
  }
  for (const ResourceInfo& r : EnumResources(instance)) {
    if (r.type.isNumber || r.type.text != kDescriptionType) continue;
    const int id = r.name.number;
    std::string d(r.bytes);
    // The limit holds for each stored string, continuations included, as it is tested before they
    // are skipped; the joined text may be longer.
    ASSERT_LE(d.size(), 255u) << id;
    // A continuation string is checked with the description that names it.
    if (continuations.count(id)) continue;
    const int32_t n = ReadDescriptionNumber(d);
    size_t at = d.find(';');
    if (at == std::string::npos) continue;
    d.erase(0, at + 1);
    // A description starts "n;c;k;" followed by its items, so "1;1;7;" is one string with seven
    // items. When n is 0 there is no c, and the next number is already k.
    if (n > 0) {
      const int32_t c = ReadDescriptionNumber(d);
      // With no semicolon left, the erase below would remove nothing and the same number would be
      // read again as the next one.
      ASSERT_NE(d.find(';'), std::string::npos) << id;
      d.erase(0, d.find(';') + 1);
      for (int32_t i = 1; i <= n - 1; ++i) {
        std::string more;
        ASSERT_TRUE(text(id + c - 1 + i, &more)) << id << " misses string " << id + c - 1 + i;
        // The strings are joined with nothing between them, so an item may begin in one and end in
        // the next.
        d += more;
      }
    }
    const int32_t k = ReadDescriptionNumber(d);
    ASSERT_NE(d.find(';'), std::string::npos) << id;
    d.erase(0, d.find(';') + 1);
    int items = 0;
    // An item is identified by its number and four-character code together; either may recur with
    // a different partner.
    std::set<std::pair<int, std::string>> keys;
    for (size_t start = 0; start < d.size();) {
      size_t end = d.find(';', start);
      std::string item = d.substr(start, end == std::string::npos ? std::string::npos : end - start);
      start = end == std::string::npos ? d.size() : end + 1;
      // A closing semicolon leaves an empty piece, which is not counted against k.
      if (item.empty()) continue;
      ++items;
      std::string name = item.substr(0, item.find(' '));
      bool known = false;
      for (int i = 0; i < count; ++i) known = known || name == rows[i].name;
      EXPECT_TRUE(known) << id << ": " << item;
      const int32_t number = ReadDescriptionNumber(item.substr(name.size()));
      EXPECT_GT(number, 0) << id << ": " << item;
      size_t quote = item.find('\'');
      // For "TEditText 4 'edit'" the quote is at index 12 of 18 characters, leaving 5 after it:
      // the code and the closing quote.
      ASSERT_TRUE(quote != std::string::npos && item.size() - quote - 1 >= 4) << id << ": " << item;
      EXPECT_TRUE(keys.insert({number, item.substr(quote + 1, 4)}).second) << id << ": " << item << " twice";
    }
    EXPECT_EQ(items, k) << id << ": the item count and the item texts differ";
  }
}

TEST_F(LibraryDialogs, StaticTextsOfEveryDialogShareOneResourceWithUniqueNumbers) {
  HRSRC r = FindResource(instance, kStaticTextsResource, "Stat");
  ASSERT_NE(r, nullptr);
  const auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(instance, r)));
  const uint32_t size = SizeofResource(instance, r);
  ASSERT_GE(size, 2u);
  const uint32_t n = uint32_t(p[0] | (p[1] << 8));
  // The table is a little-endian 16-bit count followed by records of 66 bytes: 32 for the shown
  // text, 32 for the hidden text and 2 for the item number. One record therefore makes 68 bytes.
  ASSERT_EQ(size, 2 + n * 66) << "the count fits the records";
  std::set<int> numbers;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* rec = p + 2 + i * 66;
    // A zero within the 32 bytes keeps a reader of the shown text from running on into the hidden
    // one.
    EXPECT_NE(std::memchr(rec, 0, 32), nullptr) << "record " << i << ": shown text unterminated";
    EXPECT_NE(std::memchr(rec + 32, 0, 32), nullptr) << "record " << i << ": hidden text unterminated";
    EXPECT_TRUE(numbers.insert(int16_t(rec[64] | (rec[65] << 8))).second) << "item number given twice";
  }
  for (const ResourceInfo& res : EnumResources(instance)) {
    if (!res.type.isNumber && res.type.text == "Stat") {
      EXPECT_EQ(res.name.number, kStaticTextsResource);
    }
  }
}

}  // namespace
