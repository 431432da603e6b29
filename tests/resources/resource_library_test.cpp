/*
 * Compiles resource scripts in memory and loads the resulting bytes through the platform calls, so
 * the compiler and the loader are checked against each other. A script passes through Compile to
 * LoadLibraryFromBytes, and the handle from there serves the lookups until FreeLibrary. Other
 * tests damage a compiled image at fixed offsets, or give the compiler faulty scripts, and look
 * for part of the error text.
 */
#include "platform/resource_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "rc_compile.h"

namespace {

// Without an error pointer a failed compile fails the calling test; with one, the message is
// handed back and no success is demanded. A failure returns an empty vector, even if the compiler
// had already written some bytes.
std::vector<uint8_t> Compile(const std::string& source, std::string* error = nullptr) {
  std::vector<uint8_t> bytes;
  std::string e;
  bool ok = rc::Compile({{"src.txt", source}}, &bytes, &e);
  if (error) *error = e;
  else EXPECT_TRUE(ok) << e;
  return ok ? bytes : std::vector<uint8_t>{};
}

const char* kSource = R"src(
strings
  7 "seven"
end
stringlist 20
  1 "first"
  3 "third \xE9"
end
resource "Data" 5
  i16 1 -2
  i32 70000
  pstr "ab"
  cstr "c"
end
)src";

TEST(ResourceLibrary, FindsByNumberAndCaseInsensitiveType) {
  HINSTANCE inst = plat::LoadLibraryFromBytes(Compile(kSource));
  ASSERT_NE(inst, nullptr);
  HRSRC r = plat::FindResource(inst, 5, "DATA");
  ASSERT_NE(r, nullptr);
  // Items are packed little-endian without padding: -2 becomes FE FF, 70000 is 0x11170 and becomes
  // 70 11 01 00, "ab" gets a length byte in front and "c" a zero behind, 13 bytes in all.
  const uint8_t expected[] = {1, 0, 0xFE, 0xFF, 0x70, 0x11, 1, 0, 2, 'a', 'b', 'c', 0};
  ASSERT_EQ(plat::SizeofResource(inst, r), sizeof expected);
  EXPECT_EQ(std::memcmp(plat::LockResource(plat::LoadResource(inst, r)), expected, sizeof expected), 0);
  EXPECT_EQ(plat::FindResource(inst, 6, "Data"), nullptr);
  EXPECT_EQ(plat::FindResource(nullptr, 5, "Data"), nullptr);

  // Four bytes hold three characters and the terminator, so "seven" is cut to "sev" and the result
  // counts the characters copied, not the full length.
  char buf[4];
  EXPECT_EQ(plat::LoadString(inst, 7, buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "sev");
  EXPECT_EQ(plat::LoadString(inst, 8, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");

  // Indexes start at 1. The script skips 2, which is stored as an empty string and still succeeds,
  // while 0 and anything past the last index, 3, fail.
  std::string s;
  EXPECT_TRUE(plat::LoadIndString(inst, 20, 3, &s));
  EXPECT_EQ(s, "third \xE9") << "stored as Windows-1252";
  EXPECT_TRUE(plat::LoadIndString(inst, 20, 2, &s));
  EXPECT_EQ(s, "");
  EXPECT_FALSE(plat::LoadIndString(inst, 20, 4, &s));
  EXPECT_FALSE(plat::LoadIndString(inst, 20, 0, &s));
  plat::FreeLibrary(inst);
}

TEST(ResourceLibrary, TheProgramsLibraryLoadsByNameAndIsCounted) {
  HINSTANCE a = plat::LoadLibrary("skdll");
  ASSERT_NE(a, nullptr) << plat::LoadLibraryError();
  // Case and the .DLL ending do not matter, so this raises the count of the library already loaded
  // to two.
  HINSTANCE b = plat::LoadLibrary("SKDLL.DLL");
  EXPECT_EQ(a, b);
  plat::FreeLibrary(b);
  EXPECT_NE(plat::FindResource(a, 10, "HIER"), nullptr) << "still loaded after one free";
  plat::FreeLibrary(a);
  EXPECT_EQ(plat::LoadLibrary("picture.flt"), nullptr);
  EXPECT_NE(plat::LoadLibraryError().find("picture.flt"), std::string::npos);
}

TEST(ResourceLibrary, DamagedFilesAreRefusedWithAReason) {
  std::vector<uint8_t> good = Compile(kSource);
  // Each call patches a fresh copy, so damage does not add up between cases. The patch must lie
  // inside the image, as memcpy checks nothing.
  auto with = [&](size_t at, std::vector<uint8_t> patch) {
    std::vector<uint8_t> b = good;
    std::memcpy(b.data() + at, patch.data(), patch.size());
    return b;
  };
  // The first entry starts at byte 12: a text type key (kind 1, length 4, "Data") or a number.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"empty", {}, "not a resource file"},
      {"wrong magic", with(0, {'X'}), "not a resource file"},
      {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 6), "header"},
      {"other version", with(4, {2, 0}), "version"},
      {"count too large", with(8, {0xFF, 0xFF, 0xFF, 0x0F}), "does not fit"},
      {"bad key kind", with(12, {7}), "malformed"},
      {"directory cut", std::vector<uint8_t>(good.begin(), good.begin() + 30), "does not fit"},
  };
  for (Case& c : cases) {
    EXPECT_EQ(plat::LoadLibraryFromBytes(c.bytes), nullptr) << c.name;
    EXPECT_NE(plat::LoadLibraryError().find(c.reason), std::string::npos)
        << c.name << ": " << plat::LoadLibraryError();
  }
  // An entry whose data would lie past the end of the file.
  std::vector<uint8_t> b = good;
  // The last resource's data ends at the last byte of the file, so dropping one byte leaves the
  // directory whole but that entry one byte too long.
  b.resize(b.size() - 1);
  EXPECT_EQ(plat::LoadLibraryFromBytes(b), nullptr);
  EXPECT_NE(plat::LoadLibraryError().find("outside the file"), std::string::npos);
}

TEST(ResourceLibrary, DamagedStringListReadsNothingPastItsEnd) {
  // Builds a string list by hand: a count of 2, then length 1 with "A", then length 200 with a
  // single byte behind it. The library still loads, and only reading the second string fails.
  std::vector<uint8_t> bytes = Compile("resource \"STRL\" 9\n  i16 2\n  u8 1 65 200 66\nend\n");
  HINSTANCE inst = plat::LoadLibraryFromBytes(bytes);
  ASSERT_NE(inst, nullptr);
  std::string s;
  EXPECT_TRUE(plat::LoadIndString(inst, 9, 1, &s));
  EXPECT_EQ(s, "A");
  EXPECT_FALSE(plat::LoadIndString(inst, 9, 2, &s)) << "its length passes the end";
  plat::FreeLibrary(inst);
}

// An unclosed block is reported at its opening line, but a string number repeated in a second
// block at the line of the entry, here 5 and not 4.
TEST(ResourceCompiler, ErrorsNameTheLine) {
  struct Case {
    const char* source;
    const char* error;
  } cases[] = {
      {"bogus 1\n", "src.txt:1: unknown statement"},
      {"stringlist 5\n  1 \"a\"\n", "src.txt:1: block has no end"},
      {"stringlist 5\n  1 \"a\"\n  1 \"b\"\nend\n", "src.txt:3: index 1 given twice"},
      {"strings\n  1 \"\xE4\xB8\xAD\"\nend\n", "src.txt:2: a character Windows-1252 cannot hold"},
      {"errs 128\n  0 5 1\nend\n", "src.txt:2: a range cannot start at 0"},
      {"errs 128\n  5 1 1\nend\n", "src.txt:2: range ends before it starts"},
      {"errs 128\n  -70000 1 1\nend\n", "src.txt:2: number out of range"},
      {"hier 10\n  1 0\n  1 2\nend\n", "src.txt:3: class 1 listed twice"},
      {"strings\n  1 \"a\"\nend\nstrings\n  1 \"b\"\nend\n", "src.txt:5: resource defined twice"},
      {"strings\n  1 \"a\\q\"\nend\n", "src.txt:2: unknown escape"},
      {"resource \"T\" 1\n  f32 1\nend\n", "src.txt:2: unknown item"},
  };
  for (const Case& c : cases) {
    std::string error;
    Compile(c.source, &error);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.source << "\ngave: " << error;
  }
}

TEST(ResourceCompiler, NamedAndNumberedTypesAndFileItems) {
  const std::string path = testing::TempDir() + "rc_item.bin";
  {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // compiler reads it. The explicit length keeps the zero byte inside the string.
    std::ofstream(path, std::ios::binary) << std::string("\x01\x02\x00\x03", 4);
  }
  HINSTANCE inst = plat::LoadLibraryFromBytes(Compile(
      "resource 2 \"Tools\"\n  file \"" + path + "\"\nend\nresource \"MENU\" \"SHELL\"\n  cstr \"x\"\nend\n"));
  ASSERT_NE(inst, nullptr);
  HRSRC r = plat::FindResource(inst, "tools", plat::RT_BITMAP);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(plat::LockResource(r)), plat::SizeofResource(inst, r)),
            std::string("\x01\x02\x00\x03", 4));
  EXPECT_NE(plat::FindResource(inst, "Shell", "menu"), nullptr);
  EXPECT_EQ(plat::FindResource(inst, "SHELL", plat::RT_MENU), nullptr) << "a text type is not a number";
  plat::FreeLibrary(inst);
  std::string error;
  Compile("resource 2 1\n  file \"/no/such/file\"\nend\n", &error);
  EXPECT_NE(error.find("src.txt:2: cannot read /no/such/file"), std::string::npos) << error;
}

TEST(ResourceCompiler, ErrorTableRecordsAreTwentyFourCharacters) {
  HINSTANCE inst = plat::LoadLibraryFromBytes(Compile("errs 7\n  list 300\n  -43 -35 2\nend\n"));
  ASSERT_NE(inst, nullptr);
  HRSRC r = plat::FindResource(inst, 7, "errs");
  std::string text(static_cast<const char*>(plat::LockResource(r)), plat::SizeofResource(inst, r));
  // Each number is right-aligned in seven characters and followed by a space, three to a record.
  // "list 300" becomes 0, 0, 300, and a record of "E" padded with 23 spaces closes the table.
  EXPECT_EQ(text, std::string("      0       0     300 ") + "    -43     -35       2 " +
                      "E" + std::string(23, ' '));
  plat::FreeLibrary(inst);
}

}  // namespace
