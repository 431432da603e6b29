/*
 * Checks that pictures recorded through the port's drawing calls replay as if drawn directly, and
 * that pictures made from metafiles or bitmaps scale into the rectangle given. Between
 * skOpenPicture and skClosePicture drawing goes into a metafile and leaves the window blank;
 * skDrawPicture then paints it, keeping bitmaps for the last size, and skKillPicture ends the
 * picture's life. Icon plotting and the cursor fallback are covered as well.
 */
#include "drawing_fixture.h"
#include "resource_fixture.h"
#include "platform/images.h"
#include "toolbox/pictures.h"
#include "toolbox/services.h"
#include "toolbox/shapes.h"

using namespace drawing_test;
using namespace plat;

namespace {

// Sets the colour, pen size and positions it uses, so the recorded run does not depend on what the
// direct run left behind.
void scene() {
  SKColor red{0xFF00, 0, 0};
  skRGBForeColor(&red);
  skPenSize(2, 2);
  SKRect r{5, 5, 40, 30};
  skFrameRect(&r);
  SKRect o{50, 10, 90, 60};
  skFillOvalPattern(&o, 14);
  skMoveTo(0, 90);
  skLineTo(110, 70);
  SKRect b{60, 70, 80, 95};
  skFillRectStdPattern(&b, 0);
  skPenNormal();
}

TEST_F(PortTest, RecordedPictureDrawsLikeDirectDrawing) {
  scene();
  QImage direct = client();
  clear();
  SKRect frame{0, 0, 120, 100};
  SKPicture* pic = skOpenPicture(&frame);
  ASSERT_NE(pic, nullptr);
  EXPECT_TRUE(gDraw.recording);
  scene();
  EXPECT_EQ(inked(), 0);  // all of it went into the metafile
  skClosePicture();
  EXPECT_FALSE(gDraw.recording);
  ASSERT_NE(pic->metafile, 0u);
  skDrawPicture(pic, &frame);
  EXPECT_EQ(client(), direct);
  // The same size again reuses the cached bitmaps; another size remakes them.
  HBITMAP mask = pic->mask;
  skDrawPicture(pic, &frame);
  EXPECT_EQ(pic->mask, mask);
  SKRect smaller{0, 0, 60, 50};
  skDrawPicture(pic, &smaller);
  EXPECT_EQ(pic->cachedW, 60);
  skKillPicture(pic);
}

TEST_F(PortTest, PictureIsDrawnTransparently) {
  SKRect frame{0, 0, 20, 20};
  SKPicture* pic = skOpenPicture(&frame);
  skMoveTo(0, 0);
  skLineTo(19, 19);
  skClosePicture();
  SKColor grey{0x8000, 0x8000, 0x8000};
  skRGBBackColor(&grey);
  SKRect all{0, 0, 120, 100};
  skEraseRect(&all);
  skDrawPicture(pic, &frame);
  EXPECT_EQ(px(0, 0), 0u);
  EXPECT_EQ(px(19, 0), 0x808080u);  // the background stays where the picture paints nothing
  skKillPicture(pic);
}

TEST_F(PortTest, SwitchingPortsAbandonsARecording) {
  SKRect frame{0, 0, 20, 20};
  SKPicture* pic = skOpenPicture(&frame);
  // Setting a port ends the recording and leaves a usable DC, but the picture record stays and
  // must still be killed.
  skSetPort(port);
  EXPECT_FALSE(gDraw.recording);
  EXPECT_NE(gDraw.dc, 0u);
  skClosePicture();  // nothing to end
  EXPECT_EQ(pic->metafile, 0u);
  skDrawPicture(pic, &frame);  // a picture without a metafile draws nothing
  EXPECT_EQ(inked(), 0);
  skKillPicture(pic);
  EXPECT_EQ(skOpenPicture(nullptr), nullptr);
}

TEST_F(PortTest, InvertWhileRecordingRecordsAPositiveBlock) {
  SKRect frame{0, 0, 50, 50};
  SKPicture* pic = skOpenPicture(&frame);
  SKRect r{10, 10, 30, 25};
  skInvertRect(&r);
  skClosePicture();
  std::vector<uint8_t> bits = GetMetaFileBits(pic->metafile);
  bool found = false;
  // Records follow an 18-byte header; each starts with its size in 16-bit words, with the function
  // number at byte 4.
  for (size_t at = 18; at + 6 <= bits.size();) {
    uint32_t words = bits[at] | (bits[at + 1] << 8);
    uint16_t func = uint16_t(bits[at + 4] | (bits[at + 5] << 8));
    if (func == 0x061D) {
      int16_t h = int16_t(bits[at + 10] | (bits[at + 11] << 8));
      // The block runs from 10 to 25, so its height is 25 - 10 = 15 with a positive sign.
      EXPECT_EQ(h, 15);
      found = true;
    }
    // The shortest record is 3 words, and a size of 0 would keep the loop on the same spot for
    // ever.
    if (words < 3) break;
    at += words * 2;
  }
  EXPECT_TRUE(found);
  skKillPicture(pic);
}

TEST(Pictures, FramesFromMetafileExtents) {
  makeWindow(0, 0, 0, 1, 1);
  HDC rec = CreateMetaFile(nullptr);
  Rectangle(rec, 0, 0, 10, 10);
  HMETAFILE mf = CloseMetaFile(rec);
  struct Case { int16_t x, y; SKRect frame; };
  // Positive extents are hundredths of a millimetre: 2540 is one inch, or 96 pixels here. Negative
  // ones give only a ratio, fitted into 320 by 240: 600 to 480 is 5 to 4, so a height of 240 makes
  // 300 wide.
  const Case cases[] = {{-400, -300, {0, 0, 320, 240}}, {-600, -480, {0, 0, 300, 240}},
                        {2540, 1270, {0, 0, 96, 48}}, {0, 0, {0, 0, 0, 0}}};
  for (const Case& c : cases) {
    SKPicture* p = skNewPictureFromMetafile(nullptr, MM_ANISOTROPIC, c.x, c.y, mf);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->frame, c.frame) << c.x << " " << c.y;
    EXPECT_NE(p->metafile, 0u);
    EXPECT_NE(p->metafile, mf);  // its own copy
    skKillPicture(p);
  }
  // The pictures held copies, so the original is still the test's to delete.
  DeleteMetaFile(mf);
}

TEST_F(PortTest, AnisotropicPictureScalesIntoItsRectangle) {
  HDC rec = CreateMetaFile(nullptr);
  SelectObject(rec, GetStockObject(BLACK_BRUSH));
  SelectObject(rec, GetStockObject(NULL_PEN));
  Rectangle(rec, 0, 0, 102, 105);  // 51 by 21 pixels in the rectangle below
  HMETAFILE mf = CloseMetaFile(rec);
  SKPicture* p = skNewPictureFromMetafile(nullptr, MM_ANISOTROPIC, 100, 100, mf);
  SKRect r{10, 10, 60, 30};
  // Extents of 100 map to 50 by 20 pixels: 102 * 50 / 100 = 51 and 105 * 20 / 100 = 21.
  skDrawPicture(p, &r);
  EXPECT_EQ(inkBox(), QRect(10, 10, 50, 20));  // one less each way without a pen
  skKillPicture(p);
  DeleteMetaFile(mf);
}

TEST_F(PortTest, IconsArePlottedCentredOnTheirPoint) {
  HICON pin = skLoadToolIcon("PinIcon");
  ASSERT_NE(pin, 0u);
  EXPECT_EQ(skPlotIcon(pin, 60, 50), 1);
  QRect ink = inkBox();
  // A 32 by 32 icon centred on (60, 50) starts at 60 - 16 = 44 and 50 - 16 = 34.
  EXPECT_TRUE(QRect(44, 34, 32, 32).contains(ink));
  EXPECT_EQ(px(60, 50), 0u);
  EXPECT_EQ(skPlotIcon(0, 60, 50), 0);
  skLoadToolIcons();
  for (int i = 0; i < kToolIconCount; ++i) EXPECT_NE(gToolIcons[i], 0u) << kToolIconNames[i];
}

TEST_F(PortTest, BitmapPictureCopiesItsBitmap) {
  std::string src = "bitmap 77\n  \"16 16 2 1\"\n  \"# c #000000\"\n  \". c #FFFFFF\"\n";
  // Rows 0 to 7 are black and 8 to 15 white, so doubling the height leaves ink in rows 0 to 15.
  for (int y = 0; y < 16; ++y) src += y < 8 ? "  \"################\"\n" : "  \"................\"\n";
  src += "end\n";
  ScopedResources lib(src);
  EXPECT_EQ(skGetBitmapPicture(9999), nullptr);
  SKPicture* shared = skGetBitmapPicture(77);  // black above, white below
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->frame, (SKRect{0, 0, 16, 16}));
  SKRect r{0, 0, 32, 32};
  skDrawPicture(shared, &r);
  EXPECT_EQ(inkBox(), QRect(0, 0, 32, 16));  // stretched from 16 by 16 to 32 by 32
}

TEST(Cursors, FallBackByTwentySixThousandThenToTheArrow) {
  makeWindow(0, 0, 0, 1, 1);
  SKCursor c;
  // A missing number is tried again with 26000 added: 1 + 26000 = 26001. 4242 is found neither way
  // and gives the standard arrow with number 0.
  skGetCursor(&c, 1);  // only 26001 exists
  EXPECT_EQ(c.number, 26001);
  EXPECT_EQ(c.standard, 0);
  EXPECT_NE(c.handle, 0u);
  skGetCursor(&c, 1013);
  EXPECT_EQ(c.number, 1013);
  skGetCursor(&c, 4242);
  EXPECT_EQ(c.number, 0);
  EXPECT_EQ(c.standard, 1);
  EXPECT_EQ(c.handle, LoadCursor(nullptr, IDC_ARROW));
  skDestroyCursor(&c, 0);
}

}  // namespace
