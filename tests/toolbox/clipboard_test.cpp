/*
 * Checks that blocks put on the clipboard under a scrap type come back unchanged, that plain text
 * and bitmaps placed through the platform's own calls are read too, and that a failed read leaves
 * the caller's block as it was. Every test starts with a small window made and the clipboard
 * emptied. Tests that plant their own data open the clipboard, set the data and close it again
 * before they turn to the sk calls.
 */
#include <cstring>
#include <string>

#include "drawing_fixture.h"
#include "platform/native_clipboard.h"
#include "toolbox/clipboard.h"

using namespace drawing_test;
using namespace plat;

namespace {

Handle blockOf(const void* bytes, uint32_t n) { return AllocHandleFromData(bytes, n); }

class Scrap : public ::testing::Test {
 protected:
  void SetUp() override {
    makeWindow(0, 0, 0, 1, 1);
    ASSERT_TRUE(skEmptyClipboard());
  }
};

TEST_F(Scrap, PrivateBlockRoundTrips) {
  const uint8_t data[10] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  UniqueHandle h(blockOf(data, 10));
  EXPECT_EQ(skPutClipboard(kScrapPrivate, h.get()), 0);
  EXPECT_TRUE(skClipboardHasType(kScrapPrivate));
  EXPECT_EQ(gScrapType, kScrapPrivate);
  EXPECT_EQ(gScrapAvailable, 1);
  // Starts empty on purpose: the read has to resize the caller's block to the 10 bytes stored.
  UniqueHandle back(AllocHandle(0));
  EXPECT_EQ(skGetClipboard(back.get(), kScrapPrivate), 0);
  ASSERT_EQ(GetHandleSize(back.get()), 10u);
  EXPECT_EQ(std::memcmp(HandleData(back.get()), data, 10), 0);
  EXPECT_EQ(skGetClipboard(nullptr, kScrapPrivate), 0);  // only whether it exists
  // A large block keeps all its bytes.
  std::vector<uint8_t> big(70000);
  // 70000 bytes do not fit a 16-bit count, which would wrap to 4464. The size check below would
  // catch that, and the pattern shows misplaced bytes.
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
  UniqueHandle large(blockOf(big.data(), uint32_t(big.size())));
  EXPECT_EQ(skPutClipboard(kScrapPrivate, large.get()), 0);
  EXPECT_EQ(skGetClipboard(back.get(), kScrapPrivate), 0);
  ASSERT_EQ(GetHandleSize(back.get()), big.size());
  EXPECT_EQ(std::memcmp(HandleData(back.get()), big.data(), big.size()), 0);
}

TEST_F(Scrap, ADamagedTrailerIsRefused) {
  OpenClipboard(nullptr);
  HANDLE g = GlobalAlloc(GHND, 4);
  auto* p = static_cast<uint8_t*>(GlobalLock(g));
  // The last two bytes of the memory hold the count. They are found through GlobalSize because the
  // allocation may be larger than the 4 bytes asked for.
  p[GlobalSize(g) - 2] = 0xF0;  // claims more bytes than there are
  p[GlobalSize(g) - 1] = 0x00;
  GlobalUnlock(g);
  // The clipboard takes g over here, as in Win32, so the test does not free it.
  SetClipboardData(skRegisterScrapFormat(false), g);
  CloseClipboard();
  const char keep[] = "kept";
  UniqueHandle block(blockOf(keep, 4));
  EXPECT_EQ(skGetClipboard(block.get(), kScrapPrivate), kNullHandleErr);
  EXPECT_EQ(std::memcmp(HandleData(block.get()), keep, 4), 0);
}

TEST_F(Scrap, TextRoundTripsAndPlainTextIsRead) {
  UniqueHandle h(blockOf("Hello", 5));
  EXPECT_EQ(skPutClipboard(kScrapText, h.get()), 0);
  OpenClipboard(nullptr);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_OEMTEXT));
  CloseClipboard();
  UniqueHandle back(AllocHandle(0));
  EXPECT_EQ(skGetClipboard(back.get(), kScrapText), 0);
  EXPECT_EQ(GetHandleSize(back.get()), 5u);
  // The size counts the 5 letters only, yet this comparison also needs a zero right behind them.
  EXPECT_STREQ(HandleData<const char>(back.get()), "Hello");
  // Every length comes back as it went, with nothing of the block's bookkeeping behind it.
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // The same block receives every length. The first pass shrinks it from the 5 bytes of "Hello" to
  // 1, so a size left over from the previous read would show.
  for (size_t n = 1; n <= letters.size(); ++n) {
    UniqueHandle t(blockOf(letters.c_str(), uint32_t(n)));
    ASSERT_EQ(skPutClipboard(kScrapText, t.get()), 0);
    ASSERT_EQ(skGetClipboard(back.get(), kScrapText), 0);
    EXPECT_EQ(std::string(HandleData<const char>(back.get()), GetHandleSize(back.get())), letters.substr(0, n));
  }
  // Only CF_TEXT there: still 'TEXT'.
  skEmptyClipboard();
  OpenClipboard(nullptr);
  // Four bytes: three letters and the closing zero that CF_TEXT requires.
  HANDLE g = GlobalAlloc(GHND, 4);
  std::memcpy(GlobalLock(g), "abc", 4);
  GlobalUnlock(g);
  SetClipboardData(CF_TEXT, g);
  CloseClipboard();
  EXPECT_TRUE(skClipboardHasType(kScrapText));
  EXPECT_EQ(skGetClipboard(back.get(), kScrapText), 0);
  EXPECT_STREQ(HandleData<const char>(back.get()), "abc");
}

TEST_F(Scrap, PicturesRoundTripWithAMetafileOfTheClipboardsOwn) {
  HDC rec = CreateMetaFile(nullptr);
  Ellipse(rec, 0, 0, 30, 20);
  HMETAFILE mf = CloseMetaFile(rec);
  METAFILEPICT mp{MM_ANISOTROPIC, 300, 200, uint16_t(mf)};
  UniqueHandle h(blockOf(&mp, sizeof mp));
  EXPECT_EQ(skPutClipboard(kScrapPict, h.get()), 0);
  // Deleted before the read, so the metafile bits found below cannot come from the test's own
  // handle.
  DeleteMetaFile(mf);  // the clipboard keeps its own copy
  UniqueHandle back(AllocHandle(0));
  EXPECT_EQ(skGetClipboard(back.get(), kScrapPict), 0);
  METAFILEPICT got;
  ASSERT_EQ(GetHandleSize(back.get()), 8u);
  std::memcpy(&got, HandleData(back.get()), 8);
  EXPECT_EQ(got.mm, MM_ANISOTROPIC);
  EXPECT_EQ(got.xExt, 300);
  EXPECT_EQ(got.yExt, 200);
  // The test leaves this handle alone, since it belongs to the clipboard.
  EXPECT_FALSE(GetMetaFileBits(got.hMF).empty());
}

TEST_F(Scrap, ABitmapIsReadAsAPicture) {
  OpenClipboard(nullptr);
  HDC screen = GetDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(screen, 40, 25);
  ReleaseDC(nullptr, screen);
  SetClipboardData(CF_BITMAP, bm);
  CloseClipboard();
  EXPECT_TRUE(skClipboardHasType(kScrapPict));
  UniqueHandle back(AllocHandle(0));
  EXPECT_EQ(skGetClipboard(back.get(), kScrapPict), 0);
  METAFILEPICT got;
  std::memcpy(&got, HandleData(back.get()), 8);
  EXPECT_EQ(got.mm, MM_ANISOTROPIC);
  // The picture's extents are the bitmap's width and height in pixels, 40 by 25.
  EXPECT_EQ(got.xExt, 40);
  EXPECT_EQ(got.yExt, 25);
  EXPECT_FALSE(GetMetaFileBits(got.hMF).empty());
  DeleteMetaFile(got.hMF);  // the caller's
}

TEST_F(Scrap, MissingTypeAnswersMinus46AndLeavesTheBlock) {
  EXPECT_FALSE(skClipboardHasType(kScrapText));
  const char keep[] = "keep";
  UniqueHandle block(blockOf(keep, 4));
  EXPECT_EQ(skGetClipboard(block.get(), kScrapText), kNullHandleErr);
  // The size is still 4, so the failed read neither emptied nor resized the block.
  EXPECT_EQ(GetHandleSize(block.get()), 4u);
  // A null block asks only whether the type exists, and a missing type gives the same code as a
  // real read.
  EXPECT_EQ(skGetClipboard(nullptr, kScrapPict), kNullHandleErr);
  EXPECT_EQ(skPutClipboard(kScrapPict, nullptr), kNullHandleErr);
  // A picture block must hold a whole METAFILEPICT of 8 bytes; this one has 4 and is refused.
  UniqueHandle tooShort(blockOf(keep, 4));
  EXPECT_EQ(skPutClipboard(kScrapPict, tooShort.get()), kNullHandleErr);
}

}  // namespace
