/*
 * Checks reading and writing of INI settings files and the choice of the directory that holds
 * them. The fixture points SK_CONFIG_DIR at a directory named after the running test, so a bare
 * name such as sk.ini resolves there. Its tests seed raw file text, call the profile functions,
 * and compare the values returned or the exact text left on disk. The environment belongs to the
 * whole process, so whoever changes the variable must put it back.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_process.h"

namespace {

namespace fs = std::filesystem;

// Each test works on a settings file of its own in a fresh configuration directory.
struct Profile : testing::Test {
  // Only clears the directory and does not create it, so a test starts with neither a file nor a
  // folder.
  void SetUp() override {
    const char* base = std::getenv("SK_CONFIG_DIR");
    // Copied before setenv, which may invalidate the pointer from getenv. An empty string stands
    // for unset, and TearDown then removes the variable.
    saved = base ? base : "";
    // Nests under the configured directory if there is one, else under the system's temporary one,
    // for example /tmp/profile-ReadsWithOldSemantics.
    dir = fs::path(base ? base : fs::temp_directory_path().string()) /
          ("profile-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Removes what an interrupted earlier run may have left.
    fs::remove_all(dir);
    setenv("SK_CONFIG_DIR", dir.c_str(), 1);
  }
  void TearDown() override {
    fs::remove_all(dir);
    if (saved.empty()) unsetenv("SK_CONFIG_DIR");
    else setenv("SK_CONFIG_DIR", saved.c_str(), 1);
  }
  void WriteFile(const std::string& text) {
    fs::create_directories(dir);
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // next read.
    std::ofstream(dir / "sk.ini") << text;
  }
  std::string FileText() {
    std::ifstream in(dir / "sk.ini");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Fits single values only: the returned length must equal strlen, which would stop at the first
  // name of a key or section list.
  std::string Get(const char* section, const char* key, const char* def = "dflt") {
    char buf[256];
    int n = plat::GetPrivateProfileString(section, key, def, buf, sizeof buf, "sk.ini");
    EXPECT_EQ(n, static_cast<int>(std::strlen(buf)));
    return buf;
  }
  fs::path dir;
  std::string saved;
};

TEST_F(Profile, ReadsWithOldSemantics) {
  // Holds Size twice and the section under two spellings, to show that the first match wins: Size
  // reads 12, not 99. Blanks around a name or value are dropped, but those inside quotes stay.
  WriteFile("; a comment\n[Font]\nName = Arial \nSize=12\nEmpty=\nQuoted=\" padded \"\n"
            "Size=99\n[font]\nOther=1\n[BigFont]\nSize=x14\nNeg=-3\n");
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"Font", "Name", "Arial"},   {"FONT", "name", "Arial"}, {"Font", "Size", "12"},
      {"Font", "Empty", ""},       {"Font", "Quoted", " padded "}, {"Font", "Missing", "dflt"},
      {"Font", "Other", "dflt"},  // a second section of the same name is not read
      {"None", "Size", "dflt"},    {"Font", "; a comment", "dflt"},
  };
  for (const Case& c : cases) EXPECT_EQ(Get(c.section, c.key), c.value) << c.section << "/" << c.key;
  EXPECT_EQ(Get("Font", "Missing", nullptr), "");
  EXPECT_EQ(plat::GetPrivateProfileInt("font", "size", 5, "sk.ini"), 12);
  EXPECT_EQ(plat::GetPrivateProfileInt("BigFont", "Size", 5, "sk.ini"), 0) << "not a number";
  EXPECT_EQ(plat::GetPrivateProfileInt("BigFont", "Neg", 5, "sk.ini"), -3);
  EXPECT_EQ(plat::GetPrivateProfileInt("Font", "Empty", 5, "sk.ini"), 0) << "empty is not missing";
  EXPECT_EQ(plat::GetPrivateProfileInt("Font", "Nope", 5, "sk.ini"), 5);

  char buf[64];
  // A null key asks for the section's key names, each ended by a null, with one more null closing
  // the list. The returned 28 leaves out that last null, hence the + 1 and the 29 compared. A
  // duplicate key is listed twice.
  int n = plat::GetPrivateProfileString("Font", nullptr, "", buf, sizeof buf, "sk.ini");
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n) + 1),
            std::string("Name\0Size\0Empty\0Quoted\0Size\0", 29));
  // A null section lists the section names in the same form, again with duplicates: 5 + 5 + 8 = 18
  // characters and the closing null.
  n = plat::GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, "sk.ini");
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n) + 1), std::string("Font\0font\0BigFont\0", 19));
  char small[4];
  // Four bytes hold three characters and the terminator; the result counts what was copied, not
  // the full length of 5.
  EXPECT_EQ(plat::GetPrivateProfileString("Font", "Name", "", small, sizeof small, "sk.ini"), 3);
  EXPECT_STREQ(small, "Ari");
}

TEST_F(Profile, MissingFileGivesDefaultsAndTheFirstWriteCreatesIt) {
  EXPECT_EQ(Get("Font", "Name"), "dflt");
  EXPECT_FALSE(fs::exists(dir / "sk.ini"));
  // The folder does not exist yet either, so the write has to make it as well as the file.
  EXPECT_TRUE(plat::WritePrivateProfileString("Font", "Name", "Times", "sk.ini"));
  EXPECT_EQ(FileText(), "[Font]\nName=Times\n");
  EXPECT_EQ(plat::ProfilePath("sk.ini"), (dir / "sk.ini").string());
}

TEST_F(Profile, WritesKeepEverythingElse) {
  WriteFile("; keep me\n[Font]\nname=Arial\nSize=12\n\n[Other]\nA=1\n");
  // The key is found without regard to case and keeps the spelling in the file: only the value
  // after name= changes.
  EXPECT_TRUE(plat::WritePrivateProfileString("FONT", "NAME", "Times", "sk.ini"));
  // A new key joins the end of its section, ahead of the blank line before [Other].
  EXPECT_TRUE(plat::WritePrivateProfileString("Font", "Style", "", "sk.ini"));
  EXPECT_TRUE(plat::WritePrivateProfileString("New", "K", "v", "sk.ini"));
  EXPECT_EQ(FileText(), "; keep me\n[Font]\nname=Times\nSize=12\nStyle=\n\n[Other]\nA=1\n\n[New]\nK=v\n");
  EXPECT_EQ(Get("Font", "Style"), "") << "an empty value is kept as a value";
  // A null value deletes the key, unlike the empty string above; a null key, next, deletes the
  // whole section.
  EXPECT_TRUE(plat::WritePrivateProfileString("Font", "Size", nullptr, "sk.ini"));
  EXPECT_TRUE(plat::WritePrivateProfileString("Other", nullptr, nullptr, "sk.ini"));
  EXPECT_EQ(FileText(), "; keep me\n[Font]\nname=Times\nStyle=\n\n[New]\nK=v\n");
  EXPECT_FALSE(plat::WritePrivateProfileString(nullptr, "K", "v", "sk.ini"));
  EXPECT_TRUE(fs::is_regular_file(dir / "sk.ini"));
  int others = 0;
  for (const auto& e : fs::directory_iterator(dir)) others += e.path().filename() != "sk.ini";
  EXPECT_EQ(others, 0) << "no temporary file is left behind";
}

TEST_F(Profile, AFileThatCannotBeWrittenFailsAndLeavesNothingBehind) {
  // The folder is not empty, so it cannot simply be replaced by a file of the same name.
  fs::create_directories(dir / "sk.ini" / "inside");  // the name is taken by a folder
  EXPECT_FALSE(plat::WritePrivateProfileString("A", "k", "2", "sk.ini"));
  EXPECT_TRUE(fs::is_directory(dir / "sk.ini" / "inside"));
  std::ofstream(dir / "plain") << "x";
  // The parent of this path is a regular file, so no directory can be made there.
  const std::string under = (dir / "plain" / "sk.ini").string();
  EXPECT_FALSE(plat::WritePrivateProfileString("A", "k", "2", under.c_str()));
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir)) entries += e.path().filename() != "";
  // The two are the sk.ini folder and the file plain.
  EXPECT_EQ(entries, 2) << "no temporary file is left behind";
}

// The three values are passed in, so no environment needs changing. The first is used as it
// stands, the second gains /sk and the third /.config/sk; an empty first or second value counts as
// unset.
TEST(ConfigDirectory, FollowsTheEnvironment) {
  struct Case {
    const char *sk, *xdg, *home;
    std::string dir;
  } cases[] = {
      {"/a", "/b", "/h", "/a"},
      {nullptr, "/b", "/h", "/b/sk"},
      {"", "/b", "/h", "/b/sk"},
      {nullptr, nullptr, "/h", "/h/.config/sk"},
      {nullptr, "", "/h", "/h/.config/sk"},
      {nullptr, nullptr, nullptr, "./.config/sk"},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::ConfigDirectoryFrom(c.sk, c.xdg, c.home), c.dir);
}

// A test process never reaches a settings file outside its own folder: a lookup that would
// is reported and answered with the folder itself.
TEST(ConfigDirectory, ATestProcessIsConfinedToItsOwnFolder) {
  const std::string root = sk_test::TestConfigRoot();
  ASSERT_FALSE(root.empty());
  EXPECT_EQ(plat::ConfigDirectory(), std::getenv("SK_CONFIG_DIR"));
  // Static, so the callback needs no capture and the list stays valid should it be called after
  // this test body.
  static std::vector<std::string> refused;
  refused.clear();
  plat::ConfineConfigDirectory(root, [](const std::string& wouldBe, const std::string&) { refused.push_back(wouldBe); });
  const std::string saved = std::getenv("SK_CONFIG_DIR");
  struct Case {
    std::string dir;
    bool inside;
  } cases[] = {
      {root, true}, {root + "/", true}, {root + "/sub/dir", true}, {root + "/a/../b", true},
      {root + "x", false}, {root + "/..", false}, {"/", false}, {"", false},  // "": ~/.config/sk
  };
  // The case root + "x" shares the root's text but is a sibling, so a plain prefix comparison
  // would not do. The ".." cases need the path resolved first: /a/../b stays inside, while /..
  // climbs out.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    refused.clear();
    setenv("SK_CONFIG_DIR", c.dir.c_str(), 1);
    std::string dir = plat::ConfigDirectory();
    EXPECT_EQ(refused.empty(), c.inside);
    if (!c.inside) {
      EXPECT_EQ(fs::path(dir), fs::absolute(root).lexically_normal());
      EXPECT_EQ(fs::path(plat::ProfilePath("sk.ini")).parent_path(), fs::path(dir)) << "the settings file follows";
    }
  }
  // A settings file named with its path is held to the same folder.
  setenv("SK_CONFIG_DIR", saved.c_str(), 1);
  refused.clear();
  EXPECT_EQ(plat::ProfilePath((root + "/sub/other.ini").c_str()), root + "/sub/other.ini");
  EXPECT_TRUE(refused.empty());
  // A refused path keeps its file name and loses its folder; the callback is given the folder,
  // /elsewhere, not the file.
  EXPECT_EQ(fs::path(plat::ProfilePath("/elsewhere/other.ini")), fs::absolute(root).lexically_normal() / "other.ini");
  EXPECT_EQ(refused, std::vector<std::string>{"/elsewhere"});
  setenv("SK_CONFIG_DIR", saved.c_str(), 1);
  sk_test::ConfineToTestConfigRoot();
}

}  // namespace
