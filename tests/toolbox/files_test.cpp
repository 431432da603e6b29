/*
 * Tests the file layer against real files: opening, reading, positions, error codes, save targets,
 * name parsing and type detection. The fixture gives each test its own new folder and removes it
 * afterwards, so tests do not see each other's files. Calls report their outcome as a returned
 * code, 0 for success, and hand results back through pointers, so many tests preset those
 * variables to show whether a call wrote to them.
 */
#include "toolbox/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "toolbox/failure.h"

namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place with the name it
    // picked.
    char dir[] = "/tmp/sk_files_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  PString Path(const char* name) const { return PString(dir_ + "/" + name); }
  // Passing a literal makes a std::string that ends at its first zero byte, so only the bytes
  // before it are written.
  void Put(const char* name, const std::string& bytes) {
    FILE* f = std::fopen((dir_ + "/" + name).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::string dir_;
};

TEST_F(FilesTest, CreateWriteReadPositionLength) {
  FileRef ref = -1;
  ASSERT_EQ(CreateFileByName(Path("a.sk"), 0, &ref), 0);
  // The count goes in as the number of bytes wanted and comes back as the number transferred.
  int32_t count = 5;
  EXPECT_EQ(WriteFileBytes(ref, &count, "hello"), 0);
  EXPECT_EQ(count, 5);
  int32_t length = 0, at = 0;
  EXPECT_EQ(GetFileLength(ref, &length), 0);
  EXPECT_EQ(length, 5);
  // Mode 2 counts from the end, so 5 - 2 gives 3; mode 1, used below, counts from the start.
  EXPECT_EQ(SetFilePos(ref, 2, -2), 0);
  EXPECT_EQ(GetFilePos(ref, &at), 0);
  EXPECT_EQ(at, 3);
  EXPECT_EQ(SetFilePos(ref, 4, 100), 0) << "an unknown mode changes nothing";
  EXPECT_EQ(GetFilePos(ref, &at), 0);
  EXPECT_EQ(at, 3);
  EXPECT_EQ(SetFilePos(ref, 1, -1), kPositionErr);
  // Back to the start, since reading from position 3 would return only two of the five bytes.
  EXPECT_EQ(SetFilePos(ref, 1, 0), 0);
  char got[16];
  count = 16;
  EXPECT_EQ(ReadFileBytes(ref, &count, got), 0) << "a short read at the end is no failure";
  EXPECT_EQ(count, 5);
  EXPECT_NE(skGetFileModDate(Path("a.sk"), ref), 0u);
  EXPECT_EQ(CloseFileRef(ref), 0);
  // With the file closed, a reference of 0 makes do and the name alone finds the date. A missing
  // file gives 0 instead of an error code.
  EXPECT_NE(skGetFileModDate(Path("a.sk"), 0), 0u);
  EXPECT_EQ(skGetFileModDate(Path("none"), 0), 0u);
}

TEST_F(FilesTest, FailureCodesByCause) {
  // 77 shows whether ref is written: the call with data flag 0 leaves it alone, while a failed
  // open sets it to -1.
  FileRef ref = 77;
  EXPECT_EQ(skOpenFileByName(Path("missing"), 0, 0, 0, kOpenRead, 0, &ref, nullptr), 0);
  EXPECT_EQ(ref, 77) << "data flag 0 does nothing";
  EXPECT_EQ(skOpenFileByName(Path("missing"), 0, 1, 0, kOpenRead, 0, &ref, nullptr), kFileNotFoundErr);
  EXPECT_EQ(ref, -1);
  // Deleting a missing file gives a different code from opening or renaming one, so a caller has
  // to check for the one that fits its call.
  EXPECT_EQ(DeleteFileByName(Path("missing")), kNoSuchFileErr);
  EXPECT_EQ(RenameFileByName(Path("missing"), Path("other")), kFileNotFoundErr);
  Put("x", "1");
  // The file exists by now, so the unknown access mode 9 is what is refused.
  EXPECT_EQ(skOpenFileByName(Path("x"), 0, 1, 0, 9, 0, &ref, nullptr), kBadAccessErr);
  // Preset to 7 to show that a failed call sets the length to 0.
  int32_t length = 7;
  EXPECT_EQ(GetFileLengthChecked("x", 3, &length), kBadRefErr);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(GetFileLength(-1, &length), kBadRefErr);
  EXPECT_EQ(CloseFileRef(-1), kBadRefErr);
  int32_t count = 1;
  char c;
  EXPECT_EQ(ReadFileBytes(-1, &count, &c), kBadRefErr);
  // A failed read sets the count to -1, so the returned code must be checked before the count is
  // used as a size.
  EXPECT_EQ(count, -1);
  EXPECT_EQ(GetFilePos(-1, &length), kBadRefErr);
  // A byte Windows-1252 leaves undefined cannot name a file: refused as such, not as missing.
  EXPECT_EQ(skOpenFileByName(Path("a\x81"), 0, 1, 0, kOpenRead, 0, &ref, nullptr), kNameCharsetErr);
  EXPECT_EQ(TestFileWritable(Path("a\x81")), kNameCharsetErr);
  EXPECT_EQ(RenameFileByName(Path("x"), Path("y")), 0);
  // Succeeds only if the rename really moved the file to its new name.
  EXPECT_EQ(DeleteFileByName(Path("y")), 0);
}

// Only plain files open: a folder and a pipe are refused at once (a pipe without a writer
// would otherwise block the open), each with its own code, and neither can be saved over.
TEST_F(FilesTest, OnlyPlainFilesOpen) {
  ASSERT_EQ(::mkdir((dir_ + "/folder").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo((dir_ + "/pipe").c_str(), 0600), 0);
  struct {
    const char* name;
    int16_t code;
  } cases[] = {{"folder", kFolderErr}, {"pipe", kNotPlainFileErr}};
  for (const auto& c : cases) {
    FileRef ref = 5;
    EXPECT_EQ(skOpenFileByName(Path(c.name), 0, 1, 0, kOpenRead, 0, &ref, nullptr), c.code) << c.name;
    EXPECT_EQ(ref, -1) << c.name;
    EXPECT_EQ(TestFileWritable(Path(c.name)), c.code) << c.name;
  }
  // This path is the test folder with a slash at the end. It has no file name part, so the code is
  // that of a bad name and not that of a folder.
  EXPECT_EQ(TestFileWritable(Path("")), kBadNameErr);
  Put("plain", "x");
  FileRef ref = -1;
  ASSERT_EQ(skOpenFileByName(Path("plain"), 0, 1, 0, kOpenRead, 0, &ref, nullptr), 0);
  char c = 0;
  int32_t count = 1;
  EXPECT_EQ(ReadFileBytes(ref, &count, &c), 0);
  EXPECT_EQ(c, 'x');
  CloseFileRef(ref);
}

// The file a save replaces: a link's target (followed through a chain, relative to the link's
// folder; a dangling link names the file to make), else the name itself. The temporary file
// beside it takes the replaced file's mode, or for a new file the umask's.
TEST_F(FilesTest, SavesReplaceALinksTargetWithTheFilesMode) {
  ASSERT_EQ(::mkdir((dir_ + "/sub").c_str(), 0700), 0);
  Put("sub/target", "t");
  ASSERT_EQ(::symlink("sub/target", (dir_ + "/one").c_str()), 0);
  // A chain of two links: two leads to one, which leads to sub/target.
  ASSERT_EQ(::symlink("one", (dir_ + "/two").c_str()), 0);
  ASSERT_EQ(::symlink("sub/none", (dir_ + "/dangling").c_str()), 0);
  struct {
    const char* name;
    const char* target;
  } cases[] = {{"two", "sub/target"}, {"one", "sub/target"}, {"dangling", "sub/none"}, {"plain", "plain"}};
  EXPECT_EQ(TestFileWritable(Path("dangling")), 0) << "a save makes the file the link names";
  for (const auto& c : cases) {
    PString target;
    ASSERT_EQ(ResolveSaveTarget(Path(c.name), &target), 0) << c.name;
    EXPECT_EQ(std::string(target.view()), dir_ + "/" + c.target) << c.name;
  }
  // A link to itself has no target, so resolving it must end in an error instead of going round
  // for good.
  ASSERT_EQ(::symlink("loop", (dir_ + "/loop").c_str()), 0);
  PString target;
  EXPECT_EQ(ResolveSaveTarget(Path("loop"), &target), kBadNameErr);

  ASSERT_EQ(::chmod((dir_ + "/sub/target").c_str(), 0604), 0);
  // The mask takes 026 from the usual 0666, which gives the new file 0640. The existing file's
  // 0604 would be cut to 0600 by the same mask, so its mode has to be set apart from creation.
  const mode_t mask = ::umask(026);
  struct {
    const char* name;
    mode_t mode;
  } modes[] = {{"sub/target", 0604}, {"sub/new", 0640}};
  for (const auto& m : modes) {
    PString temp;
    ASSERT_EQ(MakeTempFileBeside(Path(m.name), &temp), 0) << m.name;
    // Being in the target's folder keeps the temporary file on the same file system, where a
    // rename can put it in place in one step.
    EXPECT_EQ(std::string(FolderOfPath(temp).view()), dir_ + "/sub");
    struct stat st;
    ASSERT_EQ(::stat(temp.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions.
    EXPECT_EQ(st.st_mode & 07777, m.mode) << m.name;
    DeleteFileByName(temp);
  }
  ::umask(mask);
}

TEST_F(FilesTest, NonAsciiNamesReachTheSystemAsUtf8) {
  FileRef ref = -1;
  // 0xE9 is é in Windows-1252; UTF-8 writes it as the two bytes C3 A9, the name looked up below.
  ASSERT_EQ(CreateFileByName(Path("caf\xE9.sk"), 0, &ref), 0);
  CloseFileRef(ref);
  struct stat st;
  EXPECT_EQ(::stat((dir_ + "/caf\xC3\xA9.sk").c_str(), &st), 0);
}

TEST(FileNames, Parts) {
  // The extension starts after the first dot of the name, so A.B.C gives B.C. Dots in folder names
  // do not count, and a drive colon ends the folder part just as a backslash does.
  struct {
    const char* path;
    const char* name;
    const char* extension;
  } cases[] = {
      {"C:\\DOCS\\A.SK", "A.SK", "SK"}, {"C:A.SK", "A.SK", "SK"}, {"A.SK", "A.SK", "SK"},
      {"C:\\V1.0\\README", "README", ""}, {"A.B.C", "A.B.C", "B.C"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(FileNamePart(c.path), c.name) << c.path;
    EXPECT_STREQ(FileExtensionPart(c.path), c.extension) << c.path;
  }
  EXPECT_TRUE(HasWildcards("*.sk"));
  EXPECT_TRUE(HasWildcards("a?"));
  EXPECT_FALSE(HasWildcards("a.sk"));
}

TEST_F(FilesTest, TypeByFirstBytesOrName) {
  // Four known first bytes decide the type. Otherwise the name does: .kvm in either case means
  // text, while .sk or no extension means a document. The X files do not exist, so only their
  // names can count.
  const uint32_t doc = MakeFourCharCode("kv X"), text = MakeFourCharCode("TEXT");
  Put("t.sk", "KVMX\r\n");
  // The file holds just the four letters, the smallest size at which the bytes can decide.
  Put("d.kvm", "JqqX\0\0");
  Put("short.kvm", "Jq");
  Put("other.sk", "hello");
  EXPECT_EQ(GetFileTypeCode(Path("t.sk")), text) << "the bytes win over the extension";
  EXPECT_EQ(GetFileTypeCode(Path("d.kvm")), doc);
  EXPECT_EQ(GetFileTypeCode(Path("short.kvm")), text) << "shorter than four bytes: by the name";
  EXPECT_EQ(GetFileTypeCode(Path("other.sk")), doc);
  EXPECT_EQ(GetFileTypeCode(Path("X.kvm")), text);
  EXPECT_EQ(GetFileTypeCode(Path("X.KVM")), text);
  EXPECT_EQ(GetFileTypeCode(Path("X.sk")), doc);
  EXPECT_EQ(GetFileTypeCode(Path("X")), doc);
}

}  // namespace
