/*
 * Checks metafile recording and playback by comparing pixels and raw record bytes. One drawing
 * routine runs on the fixture's dc as well as on recording DCs, so the picture left by direct
 * drawing can be compared with the one left by a replay. A recording goes from CreateMetaFile
 * through CloseMetaFile, whose handle is then played, read out as bytes and finally deleted. Other
 * tests edit the bytes or build records by hand, to see what loading refuses and what only playing
 * can detect.
 */
#include "fixture.h"
#include "platform/handles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace plat::test {
namespace {

// A drawing that uses pens, brushes, a pattern, text, pixels and blocks.
void scene(HDC dc) {
  HPEN pen = CreatePen(PS_SOLID, 2, RGB(200, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HBRUSH brush = CreateSolidBrush(RGB(0, 120, 0));
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  Rectangle(dc, 2, 2, 20, 15);
  Ellipse(dc, 22, 2, 40, 20);
  MoveTo(dc, 0, 30);
  LineTo(dc, 60, 40);
  // Each row of a one-bit bitmap is padded to a 16-bit word, so 8 rows of 8 pixels take 16 bytes
  // and every second byte is padding. 0xF0 sets the left four pixels of the upper four rows, 0x0F
  // the right four of the lower four.
  const uint8_t rows[16] = {0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0, 0x0F, 0, 0x0F, 0, 0x0F, 0, 0x0F, 0};
  HBITMAP bm = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH pat = CreatePatternBrush(bm);
  SelectObject(dc, pat);
  SelectObject(dc, GetStockObject(NULL_PEN));
  POINT tri[3] = {{42, 25}, {62, 25}, {52, 45}};
  Polygon(dc, tri, 3);
  // XOR depends on what is already there: the line from (0, 30) to (60, 40) crosses this shape
  // between y 31 and 34, so a replay that changes the drawing order changes the pixels.
  SetROP2(dc, R2_XORPEN);
  SelectObject(dc, pen);
  RoundRect(dc, 5, 20, 25, 35, 6, 6);
  SetROP2(dc, R2_COPYPEN);
  SetPixel(dc, 1, 46, RGB(1, 2, 3));
  PatBlt(dc, 30, 42, 8, 4, DSTINVERT);
  // The first objects go back in before the deletes, since a pen or brush must not be deleted
  // while a DC has it selected.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
  DeleteObject(pat);
  DeleteObject(bm);
}

using Metafiles = Canvas;

TEST_F(Metafiles, RecordedPictureReplaysEqualToDirectDrawing) {
  scene(dc);
  QImage direct = client();
  RECT all{0, 0, 64, 48};
  // Clears the direct drawing, so the second picture can match only through what the playback
  // draws.
  FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
  HDC rec = CreateMetaFile(nullptr);
  ASSERT_TRUE(IsMetaFileDC(rec));
  scene(rec);
  HMETAFILE mf = CloseMetaFile(rec);
  ASSERT_NE(mf, 0u);
  EXPECT_TRUE(PlayMetaFile(dc, mf));
  EXPECT_EQ(client(), direct);
  // The DC keeps its own objects after playing.
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  DeleteMetaFile(mf);
}

TEST_F(Metafiles, BitsAreStandardRecords) {
  HDC rec = CreateMetaFile(nullptr);
  MoveTo(rec, 3, 4);
  LineTo(rec, 10, 20);
  HMETAFILE mf = CloseMetaFile(rec);
  std::vector<uint8_t> b = GetMetaFileBits(mf);
  auto w16 = [&](size_t at) { return int(b[at] | (b[at + 1] << 8)); };
  // An 18-byte header, two records of 5 words (size in two words, function, two parameters) and an
  // end record of 3 words: 44 bytes. The move thus starts at byte 18, the line at 28 and the end
  // at 38.
  ASSERT_EQ(b.size(), 18u + 10 + 10 + 6);
  EXPECT_EQ(w16(0), 1);       // memory metafile
  EXPECT_EQ(w16(2), 9);       // header words
  EXPECT_EQ(w16(4), 0x0300);  // version
  // The size is counted in words, 22 for these 44 bytes; its low word is enough for so short a
  // picture.
  EXPECT_EQ(w16(6), int(b.size() / 2));
  EXPECT_EQ(w16(22), 0x0214);  // move: y then x
  EXPECT_EQ(w16(24), 4);
  EXPECT_EQ(w16(26), 3);
  EXPECT_EQ(w16(32), 0x0213);  // line
  EXPECT_EQ(w16(38), 3);       // end record: 3 words, function 0
  EXPECT_EQ(w16(42), 0);
  DeleteMetaFile(mf);
}

TEST_F(Metafiles, FilesRoundTrip) {
  QTemporaryDir dir;
  std::string path = QDir(dir.path()).filePath("pic.wmf").toStdString();
  HDC rec = CreateMetaFile(path.c_str());
  scene(rec);
  HMETAFILE mf = CloseMetaFile(rec);
  ASSERT_NE(mf, 0u);
  HMETAFILE back = GetMetaFile(path.c_str());
  ASSERT_NE(back, 0u);
  // Equal bits mean that the handle from CloseMetaFile carries the disk type too, not only the one
  // read back.
  EXPECT_EQ(GetMetaFileBits(back), GetMetaFileBits(mf));
  EXPECT_EQ(GetMetaFileBits(back)[0], 2);  // disk metafile
  EXPECT_EQ(GetMetaFile(QDir(dir.path()).filePath("none.wmf").toStdString().c_str()), 0u);
  DeleteMetaFile(mf);
  DeleteMetaFile(back);
}

TEST_F(Metafiles, DamagedBitsAreRefusedOrCheckedWhilePlaying) {
  HDC rec = CreateMetaFile(nullptr);
  scene(rec);
  HMETAFILE mf = CloseMetaFile(rec);
  std::vector<uint8_t> good = GetMetaFileBits(mf);
  // A record claiming more words than the bits hold: refused.
  std::vector<uint8_t> bad = good;
  // Bytes 18 and 19 are the low word of the first record's size, right behind the header.
  bad[18] = 0xFF;
  bad[19] = 0xFF;
  EXPECT_EQ(SetMetaFileBits(bad), 0u);
  // Truncated bits, a wrong header, a placeable header in front: refused.
  EXPECT_EQ(SetMetaFileBits(std::vector<uint8_t>(good.begin(), good.begin() + 10)), 0u);
  bad = good;
  // Changes the header length from 9 words to 7.
  bad[2] = 7;
  EXPECT_EQ(SetMetaFileBits(bad), 0u);
  std::vector<uint8_t> placeable{0xD7, 0xCD, 0xC6, 0x9A};
  placeable.resize(22, 0);
  // The good bits follow the 22 extra bytes unchanged, so only the prefix can cause the refusal.
  placeable.insert(placeable.end(), good.begin(), good.end());
  EXPECT_EQ(SetMetaFileBits(placeable), 0u);
  // A select of an object that was never made, and a polygon whose count passes its record.
  std::vector<uint8_t> odd(good.begin(), good.begin() + 18);
  // Appends words low byte first: 500 goes in as F4 01.
  auto rec16 = [&](std::initializer_list<int> words) {
    for (int w : words) { odd.push_back(uint8_t(w)); odd.push_back(uint8_t(w >> 8)); }
  };
  rec16({4, 0, 0x012D, 7});              // select object 7
  rec16({6, 0, 0x0324, 500, 1, 2});      // polygon of 500 points, one given
  rec16({3, 0, 0});
  // Each record's own length fits the bits, so loading succeeds and the bad contents show only in
  // playing. The header is still the one of the whole scene, so its total size need not match
  // here.
  HMETAFILE weird = SetMetaFileBits(odd);
  ASSERT_NE(weird, 0u);
  QImage before = client();
  EXPECT_FALSE(PlayMetaFile(dc, weird));
  EXPECT_EQ(client(), before);
  DeleteMetaFile(weird);
  DeleteMetaFile(mf);
}

TEST_F(Metafiles, PlaysUnderTheTargetsMapping) {
  HDC rec = CreateMetaFile(nullptr);
  SelectObject(rec, GetStockObject(BLACK_BRUSH));
  SelectObject(rec, GetStockObject(NULL_PEN));
  Rectangle(rec, 0, 0, 11, 11);
  HMETAFILE mf = CloseMetaFile(rec);
  // Set after the recording is closed, so the scaling comes from the target alone. The mode goes
  // first because fixed modes such as MM_TEXT ignore the extents. 10 units over 30 by 20 pixels
  // scale by 3 and 2, which takes corner 11 to 5 + 33 = 38 across and 5 + 22 = 27 down.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExt(dc, 10, 10);
  SetViewportExt(dc, 30, 20);
  SetViewportOrg(dc, 5, 5);
  PlayMetaFile(dc, mf);
  EXPECT_EQ(inkBox(), QRect(5, 5, 32, 21));  // 33 by 22 device pixels, one less without a pen
  DeleteMetaFile(mf);
}

TEST_F(Metafiles, CopyingByPlayingIntoAnotherRecording) {
  HDC rec = CreateMetaFile(nullptr);
  scene(rec);
  HMETAFILE a = CloseMetaFile(rec);
  HDC copy = CreateMetaFile(nullptr);
  // Playing into a recording DC produces records instead of pixels. The copy is judged by the
  // picture it draws, not by its bytes, so its records may differ.
  EXPECT_TRUE(PlayMetaFile(copy, a));
  HMETAFILE b = CloseMetaFile(copy);
  PlayMetaFile(dc, a);
  QImage first = client();
  RECT all{0, 0, 64, 48};
  FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
  PlayMetaFile(dc, b);
  EXPECT_EQ(client(), first);
  DeleteMetaFile(a);
  DeleteMetaFile(b);
}

}  // namespace
}  // namespace plat::test
