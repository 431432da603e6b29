// Every resource the program names exists in the built resource library, parses, and its
// counts fit.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "platform/resource_library.h"
#include "tests/resources/named_resources.h"
#include "toolbox/resources.h"

namespace {

// Checks the built resource library from two sides: the resources the program's sources name are
// looked up in it, and its string lists, error tables and class hierarchy are parsed byte by byte.
// The suite loads the library once and keeps its handle in a static member that the tests share.
// The handle also goes to SetResourceInstance, because toolbox lookups such as
// skLookupErrorStringOverride and ParentClassId take no handle of their own. Tests that read raw
// tables get them through Bytes.
struct Library : testing::Test {
  static void SetUpTestSuite() {
    instance = plat::LoadLibrary(plat::kResourceLibraryName);
    ASSERT_NE(instance, nullptr) << plat::LoadLibraryError();
    SetResourceInstance(instance);
  }
  static inline HINSTANCE instance = nullptr;

  // The view refers to the resource's own bytes without copying them, so it must not outlive the
  // loaded library. A missing resource gives an empty view, which callers have to rule out before
  // they index into it.
  static std::string_view Bytes(const plat::ResKey& name, const plat::ResKey& type) {
    HRSRC r = plat::FindResource(instance, name, type);
    if (!r) return {};
    return {static_cast<const char*>(plat::LockResource(plat::LoadResource(instance, r))),
            plat::SizeofResource(instance, r)};
  }
};

// The numbers and names come from the program's sources, not from a list kept here.
TEST_F(Library, EveryResourceTheSourcesNameExists) {
  using resource_scan::Kind;
  resource_scan::Scan scan = resource_scan::ScanSources(SK_SOURCE_DIR);
  // The streamed message is evaluated only when the check fails, so front() is never called on an
  // empty vector.
  EXPECT_TRUE(scan.loadersNotFound.empty())
      << "a loader the scan looks for is no longer in the sources (renamed?): " << scan.loadersNotFound.front();
  // With no references the loop below would pass without checking anything.
  ASSERT_FALSE(scan.references.empty()) << "the scan found no resource the sources name";
  for (const resource_scan::Reference& r : scan.references) {
    SCOPED_TRACE(r.where);
    std::string text;
    switch (r.kind) {
      case Kind::StringList:
        EXPECT_TRUE(plat::LoadIndString(instance, int(r.number), int(r.index), &text) && !text.empty())
            << "string list " << r.number << " entry " << r.index;
        break;
      case Kind::Message:
        EXPECT_TRUE(plat::LoadIndString(instance, kMessageList, int(r.number), &text) && !text.empty())
            << "message " << r.number;
        break;
      case Kind::ErrorTable:
        EXPECT_NE(plat::FindResource(instance, int(r.number), "errs"), nullptr) << "error table " << r.number;
        break;
      case Kind::Typed: {
        // Numbers are signed 16 bits in the program; the library may file them unsigned.
        auto n = static_cast<int16_t>(r.number);
        // Either form is accepted: 33140 becomes -32396 as a signed 16-bit number, and the
        // uint16_t cast turns it back into 33140.
        EXPECT_TRUE(plat::FindResource(instance, int(n), r.type.c_str()) ||
                    plat::FindResource(instance, int(uint16_t(n)), r.type.c_str()))
            << r.type << " " << r.number;
        break;
      }
      case Kind::Named:
        if (r.name.empty())
          EXPECT_NE(plat::FindResource(instance, int(r.number), plat::ResKey(r.rtType)), nullptr)
              << "resource type " << r.rtType << " number " << r.number;
        else
          EXPECT_NE(plat::FindResource(instance, r.name.c_str(), plat::ResKey(r.rtType)), nullptr)
              << "resource type " << r.rtType << " named " << r.name;
        break;
    }
  }
}

// Walks each list as a 16-bit count followed by that many entries, each a length byte and its
// text. A '^' in a text must be followed by a digit from 0 to 3.
TEST_F(Library, EveryStringListParsesAndOnlyKnownParametersAppear) {
  int lists = 0;
  for (const plat::ResourceInfo& r : plat::EnumResources(instance)) {
    if (r.type.isNumber || r.type.text != plat::kStringListType) continue;
    ++lists;
    ASSERT_GE(r.bytes.size(), 2u);
    uint16_t count;
    std::memcpy(&count, r.bytes.data(), 2);
    size_t at = 2;
    for (int i = 1; i <= count; ++i) {
      ASSERT_LT(at, r.bytes.size()) << "list " << r.name.number << " entry " << i;
      // Without the unsigned cast, a length above 127 could turn negative where char is signed,
      // and then become a huge size_t.
      size_t len = static_cast<uint8_t>(r.bytes[at]);
      ASSERT_LE(at + 1 + len, r.bytes.size()) << "list " << r.name.number << " entry " << i;
      std::string_view text = r.bytes.substr(at + 1, len);
      for (size_t k = text.find('^'); k != std::string_view::npos; k = text.find('^', k + 1))
        EXPECT_TRUE(k + 1 < text.size() && text[k + 1] >= '0' && text[k + 1] <= '3')
            << "list " << r.name.number << " entry " << i << ": " << text;
      at += 1 + len;
    }
    // A count that is too small shows up here, as bytes left over after the last entry.
    EXPECT_EQ(at, r.bytes.size()) << "list " << r.name.number << " has bytes after its entries";
  }
  EXPECT_GE(lists, 2);
}

TEST_F(Library, ErrorTablesParseAndPointAtStrings) {
  for (int table : {128, 129, 131, 1128, 1129, 1131}) {
    std::string_view t = Bytes(table, "errs");
    // Zero also divides evenly, so the emptiness check must follow before size() - 24 is used as
    // an index.
    ASSERT_EQ(t.size() % 24, 0u) << table;
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[t.size() - 24], 'E') << table << " ends with its E record";
    int list = 0;
    // Stops before the closing record: a table of 72 bytes is read at 0 and 24, and the one at 48
    // is the E record.
    for (size_t at = 0; at + 24 < t.size(); at += 24) {
      std::string_view rec = t.substr(at, 24);
      ASSERT_NE(rec[0], 'E') << table << ": E record before the end";
      int low = DecimalToInteger(rec.substr(0)), high = DecimalToInteger(rec.substr(8)),
          n = DecimalToInteger(rec.substr(16));
      // A record whose low is 0 is no range: its third field sets the string list for the ranges
      // that follow, until the next such record.
      if (low == 0) {
        list = n;
        continue;
      }
      EXPECT_LE(low, high) << table;
      EXPECT_NE(list, 0) << table << ": a range before any list";
      if (n > 0) {
        std::string text;
        EXPECT_TRUE(plat::LoadIndString(instance, list, n, &text) && !text.empty())
            << table << ": list " << list << " entry " << n;
      }
    }
  }
}

TEST_F(Library, EveryFailureCodeHasAnErrorText) {
  const int16_t codes[] = {-108, 2, -34, -35, -36, -39, -40, -42, -43, -46, -51, -61, -1,
                           -25001, -25002, -25003, -25004, -25005, -25006, -25007, -25008, -25101};
  PString generic;
  // 12345 stands for a code without a text of its own; what it yields is the fallback that the
  // codes below must differ from.
  ASSERT_TRUE(skLookupErrorStringOverride(12345, kErrorTextTable, generic));
  for (int16_t code : codes) {
    PString text;
    EXPECT_TRUE(skLookupErrorStringOverride(code, kErrorTextTable, text)) << code;
    EXPECT_FALSE(text.empty()) << code;
    EXPECT_NE(text.view(), generic.view()) << code << " has only the generic text";
    PString reason;
    EXPECT_TRUE(skLookupErrorStringOverride(code, kErrorReasonTable, reason)) << code;
  }
}

TEST_F(Library, ClassHierarchyCountsFitAndEveryChainEndsAtTheRoot) {
  std::string_view h = Bytes(10, "HIER");
  ASSERT_GE(h.size(), 2u);
  int16_t n;
  std::memcpy(&n, h.data(), 2);
  // For example, n = 2 means three pairs, so 2 + 4 * 3 = 14 bytes.
  ASSERT_EQ(h.size(), 2u + 4u * static_cast<size_t>(n + 1)) << "n is the index of the last pair";
  std::map<int16_t, int16_t> parent;
  for (int k = 0; k <= n; ++k) {
    int16_t c, p;
    std::memcpy(&c, h.data() + 2 + 4 * k, 2);
    std::memcpy(&p, h.data() + 4 + 4 * k, 2);
    EXPECT_TRUE(parent.emplace(c, p).second) << c << " listed twice";
  }
  EXPECT_EQ(parent[257], 0);
  for (auto [c, p] : parent) {
    std::set<int16_t> seen;
    int16_t a = c;
    // Ends at 0, the root's parent, or at the first class met twice. A chain 5, 6, 5 stops with a
    // = 5, which the check after the loop reports.
    while (a != 0 && seen.insert(a).second) {
      // Must come before parent[a], which would insert a missing class with parent 0 and make a
      // broken chain look complete.
      ASSERT_TRUE(parent.count(a)) << "parent " << a << " of a chain from " << c << " is not listed";
      a = parent[a];
    }
    EXPECT_EQ(a, 0) << "the chain from " << c << " loops";
  }
  // The classes the toolbox itself defines.
  EXPECT_TRUE(ClassDescendsFrom(592, 257));
  EXPECT_EQ(ParentClassId(592), 591);
  EXPECT_EQ(ParentClassId(591), 590);
  EXPECT_EQ(ParentClassId(590), 589);
  EXPECT_EQ(ParentClassId(589), 257);
  EXPECT_EQ(ParentClassId(421), 591);
  EXPECT_EQ(ParentClassId(587), 257);
}

}  // namespace
