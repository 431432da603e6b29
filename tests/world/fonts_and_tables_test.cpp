// Fonts by name and the resources the record stream reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>

#include "platform/profile.h"
#include "stream_fixture.h"
#include "tests/test_process.h"
#include "toolbox/fonts.h"
#include "toolbox/resources.h"

namespace {

using streamtest::CodeOf;

// The font settings of sk.ini in a configuration directory of this test's own.
class FontSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* had = std::getenv("SK_CONFIG_DIR");
    // The value is copied because the setenv below may invalidate the pointer that getenv
    // returned.
    saved_ = had ? had : "";
    std::string dir = sk_test::TestConfigRoot() + "/fonts-XXXXXX";
    // mkdtemp replaces the six X characters in place, so the name is stored in dir_ only after the
    // call.
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    dir_ = dir;
    setenv("SK_CONFIG_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    setenv("SK_CONFIG_DIR", saved_.c_str(), 1);
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The two styles are shared by the whole process and the test points them at other faces, so
    // the faces are put back for whatever runs next.
    gDefaultTextStyle.font = skGetFontNumber(PString("Arial"));
    gBigTextStyle.font = skGetFontNumber(PString("Arial Black"));
  }
  static void Set(const char* section, const char* key, const char* value) {
    plat::WritePrivateProfileString(section, key, value, "sk.ini");
  }
  static std::string Get(const char* section, const char* key) {
    char buffer[256];
    // The fallback "(none)" tells a key that is absent from one whose value is empty.
    plat::GetPrivateProfileString(section, key, "(none)", buffer, sizeof buffer, "sk.ini");
    return buffer;
  }
  std::string dir_, saved_;
};

TEST_F(FontSettings, RecordsSettingsAndMaps) {
  streamtest::SetUpClasses();
  skInitFontSettings();
  PString face;
  skGetFontName(gDefaultTextStyle.font, face);
  // The default font record is a five-letter face, 25 blanks and the size 10.
  EXPECT_STREQ(face.c_str(), "Arial");
  EXPECT_EQ(gDefaultTextStyle.size, 10);
  EXPECT_EQ(skDefaultFontSize(), 10);
  EXPECT_EQ(Get("Font", "Name"), "Arial") << "a missing [Font] is written from the record";
  EXPECT_EQ(Get("Font", "Size"), "10");
  EXPECT_EQ(Get("BigFont", "Size"), "18");

  Set("Font", "Name", "Times");
  Set("Font", "Size", "12");
  Set("BigFont", "Name", "Impact");
  Set("BigFont", "Size", "20");
  // Writing the file alone changes no style; the new faces and sizes take effect through these two
  // reads, and the mappings below depend on them.
  EXPECT_TRUE(skReadFontSettings());
  EXPECT_TRUE(skReadBigFontSettings());
  EXPECT_EQ(skDefaultFontSize(), 12);
  Set("ImportFonts", "Geneva", "A");
  Set("ImportFonts", "Chicago", "");
  Set("ExportFonts", "Impact", "Chicago");
  struct {
    const char* name;
    const char* imported;
  } imports[] = {{"Geneva", "Times"}, {"Chicago", "Impact"}, {"Palatino", "Palatino"}};
  // Geneva is mapped to "A", which yields the default face, now Times. Chicago has an empty value,
  // which yields the big face, now Impact. Palatino has no entry and passes through unchanged.
  for (const auto& c : imports) {
    PString name(c.name);
    skMapImportFont(&name);
    EXPECT_STREQ(name.c_str(), c.imported) << c.name;
  }
  struct {
    const char* name;
    const char* exported;
  } exports[] = {{"Times", "A"}, {"Impact", "Chicago"}, {"Palatino", "Palatino"}};
  // Times has no entry of its own but is the default face, so it leaves as "A", the same letter
  // the import turns back into the default. The entry for Impact decides over its being the big
  // face.
  for (const auto& c : exports) {
    PString name(c.name);
    skMapExportFont(&name);
    EXPECT_STREQ(name.c_str(), c.exported) << c.name;
  }
  Set("Font", "Size", "0");
  EXPECT_FALSE(skReadFontSettings()) << "a size of 0 changes nothing";
  EXPECT_EQ(gDefaultTextStyle.size, 12);

  // A font item read back: an empty name with size 0 takes the big font's face and size.
  TLink* world = streamtest::NewPlain(1);
  TTagReader* reader = NewTagReader();
  // Little-endian bytes: an empty name, face 2, size 0, then the colour, where the word 1 is red
  // and the word 2 right after it is blue.
  Handle block = streamtest::BlockOf(streamtest::Hex("00 02 00 00 01 00 02 00 03 00 00 00"));
  reader->Initialize(MakeStream(1, block), world, nullptr, nullptr);
  SKTextStyle style = reader->ReadFont();
  skGetFontName(style.font, face);
  // Impact and 20 are the [BigFont] values read earlier in this test. Face and colour still come
  // from the record.
  EXPECT_STREQ(face.c_str(), "Impact");
  EXPECT_EQ(style.size, 20);
  EXPECT_EQ(style.face, 2);
  EXPECT_EQ(style.color.red, 1);
  EXPECT_EQ(style.color.blue, 2);
  // The reader was set up with the world and a stream over the block, so it goes before both.
  delete reader;
  FreeHandle(block);
  world->Free();
}

TEST(Fonts, TableIsFullAtSixty) {
  streamtest::SetUpClasses();
  int16_t last = 0;
  // Eighty new names overfill the table however many fonts earlier tests added, so the last
  // request is sure to find no room.
  for (int i = 0; i < 80; ++i) last = skGetFontNumber(PString("Face " + std::to_string(i)));
  EXPECT_EQ(last, 0) << "a new name in a full table is font 0";
  PString name;
  // Numbers run from 0, which makes 59 the last of sixty places.
  skGetFontName(59, name);
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(skGetFontNumber(PString("Courier")), 2) << "known names keep their numbers";
}

TEST(RecordTypeTable, WellFormedAndOneEntryPerTag) {
  Handle table = skGetResource(MakeFourCharCode("FACT"), 10);
  ASSERT_NE(table, nullptr);
  const uint8_t* b = HandleData(table);
  uint32_t count = static_cast<uint32_t>(b[0] | b[1] << 8);
  // The table is a 16-bit little-endian count followed by entries of six bytes, with nothing after
  // them: three entries make 2 + 18 = 20 bytes.
  EXPECT_EQ(GetHandleSize(table), 2 + 6 * count);
  std::set<int16_t> tags;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = b + 2 + 6 * i;
    // An entry begins with its tag, low byte first.
    int16_t tag = static_cast<int16_t>(e[0] | e[1] << 8);
    EXPECT_TRUE(tags.insert(tag).second) << "tag " << tag << " twice";
  }
  EXPECT_TRUE(tags.count(5009)) << "kept records alone read into a plain link";
  FreeHandle(table);
}

TEST(DocumentFile, WrittenThroughAnAlignedFileStreamAndReadBack) {
  streamtest::SmallWorld w;
  char name[] = "/tmp/sk_doc_XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  FileStream* file = MakeBufferedStream(static_cast<FileRef>(fd), 1);
  TTagWriter* writer = WriteWorldObjects(w.Objects(), 1, nullptr, 2, file);
  // The writer works through the stream, so it is deleted first, and both are gone before the file
  // is read. The descriptor outlives them: it is rewound, read and closed below.
  delete writer;
  delete file;
  std::string bytes;
  // Writing left the shared file offset at the end.
  lseek(fd, 0, SEEK_SET);
  char buffer[512];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  close(fd);
  unlink(name);
  // Write takes the encoding 2 before the flag 1, the reverse of their order in the call above.
  EXPECT_EQ(bytes, streamtest::Write(w.Objects(), 2, 1)) << "a file holds what a block holds";
  TLink* target = streamtest::NewPlain(1);
  EXPECT_EQ(streamtest::ReadInto(bytes, 2, target), streamtest::kNone);
  EXPECT_EQ(target->CountLinks(), 2);
  streamtest::Clear(target);
  target->Free();
}

}  // namespace
