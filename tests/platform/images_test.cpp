/*
 * Loads bitmaps, icons and cursors from the resource library and checks their format, how an icon
 * draws and where a cursor's hot spot lies. The tests share one library handle, loaded on first
 * use.
 */
#include "fixture.h"
#include "platform/images.h"

namespace plat::test {
namespace {

HINSTANCE library() {
  static HINSTANCE lib = LoadLibrary("skdll");
  return lib;
}

TEST(Images, PatternBitmapsAreMonochromeEightByEight) {
  TestApp();
  ASSERT_NE(library(), nullptr) << LoadLibraryError();
  for (int n : {3, 10, 11, 20, 33}) {
    HBITMAP bm = LoadBitmap(library(), n);
    ASSERT_NE(bm, 0u) << n;
    BITMAP info;
    GetObject(bm, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 8);
    EXPECT_EQ(info.bmHeight, 8);
    EXPECT_EQ(info.bmBitsPixel, 1) << n;
    DeleteObject(bm);
  }
  EXPECT_EQ(LoadBitmap(library(), 9999), 0u);
  // Without a library, even a number that loads above gives nothing.
  EXPECT_EQ(LoadBitmap(nullptr, 10), 0u);
}

TEST_F(Canvas, IconsDrawThroughTheirMasks) {
  ASSERT_NE(library(), nullptr);
  HICON icon = LoadIcon(library(), "PinIcon");
  ASSERT_NE(icon, 0u);
  // On gray, a pixel the icon leaves alone can be told from one it paints white.
  SelectObject(dc, GetStockObject(GRAY_BRUSH));
  PatBlt(dc, 0, 0, 64, 48, PATCOPY);
  DrawIcon(dc, 0, 0, icon);
  EXPECT_EQ(px(0, 0), 0x808080u);  // transparent corner keeps the background
  EXPECT_EQ(px(16, 16), 0u);       // the pin's centre
  EXPECT_EQ(px(40, 40), 0x808080u);
  EXPECT_EQ(LoadIcon(library(), "NoSuchIcon"), 0u);
  DestroyIcon(icon);
}

TEST(Images, CursorsKeepTheirHotSpots) {
  ASSERT_NE(library(), nullptr);
  HCURSOR c = LoadCursor(library(), 1004);
  ASSERT_NE(c, 0u);
  QImage img;
  POINT hot;
  ASSERT_TRUE(CursorImage(c, &img, &hot));
  EXPECT_EQ(img.size(), QSize(32, 32));
  EXPECT_EQ(hot, (POINT{13, 13}));
  EXPECT_EQ(LoadCursor(library(), 4242), 0u);
  EXPECT_NE(LoadCursor(nullptr, IDC_ARROW), 0u);
  // Asking twice for the system arrow gives the same handle; just the cursor loaded from the
  // library is destroyed below.
  EXPECT_EQ(LoadCursor(nullptr, IDC_ARROW), LoadCursor(nullptr, IDC_ARROW));
  DestroyCursor(c);
}

}  // namespace
}  // namespace plat::test
