/*
 * Puts text, a metafile picture and a registered private format on the clipboard in one open
 * session, reads them back in a second, then empties it and checks what went with it. Setting data
 * needs the clipboard open, so the order of open, set, close and reopen is part of the test.
 */
#include "fixture.h"
#include "platform/native_clipboard.h"

#include <cstring>

namespace plat::test {
namespace {

// GHND memory is movable, so it has to be locked to get a pointer for the copy and is unlocked
// again before the handle is handed on.
HANDLE blockWith(const void* bytes, size_t n) {
  HANDLE h = GlobalAlloc(GHND, DWORD(n));
  std::memcpy(GlobalLock(h), bytes, n);
  GlobalUnlock(h);
  return h;
}

TEST(Clipboard, RoundTripsTextPicturesAndPrivateData) {
  TestApp();
  ASSERT_TRUE(OpenClipboard(0));
  EXPECT_FALSE(OpenClipboard(0));  // one opener at a time
  ASSERT_TRUE(EmptyClipboard());
  // Six bytes are the five letters and the terminating zero, which the string comparison further
  // down relies on.
  EXPECT_NE(SetClipboardData(CF_TEXT, blockWith("hello", 6)), 0u);
  HDC rec = CreateMetaFile(nullptr);
  Rectangle(rec, 0, 0, 10, 10);
  HMETAFILE mf = CloseMetaFile(rec);
  METAFILEPICT mp{MM_ANISOTROPIC, 100, 50, uint16_t(mf)};
  EXPECT_NE(SetClipboardData(CF_METAFILEPICT, blockWith(&mp, sizeof mp)), 0u);
  UINT kvmx = RegisterClipboardFormat("KVMX");
  EXPECT_EQ(RegisterClipboardFormat("kvmx"), kvmx);
  EXPECT_GE(kvmx, 0xC000u);
  const uint8_t priv[3] = {1, 2, 3};
  EXPECT_NE(SetClipboardData(kvmx, blockWith(priv, 3)), 0u);
  EXPECT_EQ(SetClipboardData(0xC999, blockWith(priv, 3)), 0u);  // not registered
  CloseClipboard();

  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  // Text set as CF_TEXT is not offered as OEM text as well.
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_OEMTEXT));
  ASSERT_TRUE(OpenClipboard(0));
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT))), "hello");
  METAFILEPICT got;
  std::memcpy(&got, GlobalLock(GetClipboardData(CF_METAFILEPICT)), sizeof got);
  EXPECT_EQ(got.mm, MM_ANISOTROPIC);
  EXPECT_EQ(got.xExt, 100);
  EXPECT_EQ(GetMetaFileBits(got.hMF), GetMetaFileBits(mf));
  HANDLE p = GetClipboardData(kvmx);
  EXPECT_GE(GlobalSize(p), 3u);  // sized by the system, at least as asked
  EXPECT_EQ(std::memcmp(GlobalLock(p), priv, 3), 0);
  // Emptying frees what the clipboard held, the metafile with its picture.
  EmptyClipboard();
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(GetMetaFileBits(mf).empty());
  CloseClipboard();
  EXPECT_EQ(SetClipboardData(CF_TEXT, blockWith("x", 2)), 0u);  // not open
}

}  // namespace
}  // namespace plat::test
