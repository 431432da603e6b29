/*
 * Draws through the GDI layer and reads the pixels back to check edges, pens, raster operations,
 * bitmaps, clipping, mapping, regions and text. Each canvas test starts on a white client area, so
 * inked() and inkBox() measure what the test itself drew. Expected colours are 0xRRGGBB, as px()
 * returns them, while the drawing calls take a COLORREF with red in the lowest byte; ref()
 * converts between the two.
 */
#include "fixture.h"

namespace plat::test {
namespace {

using Pixels = Canvas;

// 0xRRGGBB as a colour reference.
COLORREF ref(uint32_t rgb) { return RGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF); }

TEST_F(Pixels, LineLeavesOutItsEndPixel) {
  MoveTo(dc, 0, 0);
  LineTo(dc, 10, 0);
  // Pixels x = 0 to 9 are drawn. The current position still moves to the excluded (10, 0), so a
  // following LineTo would begin with that pixel and leave no gap.
  EXPECT_EQ(inked(), 10);
  EXPECT_TRUE(black(9, 0));
  EXPECT_FALSE(black(10, 0));
  EXPECT_EQ(GetCurrentPosition(dc), (POINT{10, 0}));
  // A diagonal is one pixel per step, end left out.
  MoveTo(dc, 0, 10);
  LineTo(dc, 5, 15);
  EXPECT_TRUE(black(4, 14));
  EXPECT_FALSE(black(5, 15));
}

TEST_F(Pixels, ShapesLeaveOutRightAndBottomEdges) {
  struct Case { const char* name; void (*draw)(HDC); };
  const Case cases[] = {
      {"rectangle", [](HDC d) { Rectangle(d, 2, 3, 12, 9); }},
      {"ellipse", [](HDC d) { Ellipse(d, 2, 3, 12, 9); }},
      {"roundrect", [](HDC d) { RoundRect(d, 2, 3, 12, 9, 4, 4); }},
  };
  for (const Case& c : cases) {
    RECT all{0, 0, 64, 48};
    // Wiped for each case, since inkBox() looks at the whole client area and would include the
    // shape before.
    FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    c.draw(dc);
    // Right 12 and bottom 9 are outside: x runs from 2 to 11 and y from 3 to 8, which is 10 by 6.
    EXPECT_EQ(inkBox(), QRect(2, 3, 10, 6)) << c.name;
    // With the null pen the filled shape is one pixel smaller in width and height.
    FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
    SelectObject(dc, GetStockObject(NULL_PEN));
    c.draw(dc);
    EXPECT_EQ(inkBox(), QRect(2, 3, 9, 5)) << c.name;
  }
}

TEST_F(Pixels, FrameWithHollowBrushAndFillRect) {
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, 0, 0, 10, 10);
  // Four sides of 10 pixels share their corners: 4 * 10 - 4 = 36.
  EXPECT_EQ(inked(), 36);  // the outline only
  EXPECT_FALSE(black(5, 5));
  RECT r{20, 20, 30, 25};
  FillRect(dc, &r, HBRUSH(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(inked(), 36 + 50);
}

TEST_F(Pixels, PenWidths) {
  for (int w : {1, 2, 3, 5}) {
    RECT all{0, 0, 64, 48};
    FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
    HPEN pen = CreatePen(PS_SOLID, w, 0);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveTo(dc, 10, 20);
    LineTo(dc, 30, 20);
    EXPECT_EQ(inkBox().height(), w) << w;
    // A GDI object must not be deleted while it is selected, so the old pen goes back first.
    SelectObject(dc, old);
    DeleteObject(pen);
  }
}

TEST_F(Pixels, DashedPenFillsGapsWithBackgroundWhenOpaque) {
  HPEN pen = CreatePen(PS_DOT, 1, RGB(255, 0, 0));
  SelectObject(dc, pen);
  SetBkColor(dc, RGB(0, 0, 255));
  MoveTo(dc, 0, 0);
  LineTo(dc, 12, 0);
  EXPECT_EQ(px(0, 0), 0xFF0000u);
  // x = 3 falls in a gap of the dotted line. The gap is blue in opaque mode, and on row 2 the same
  // column stays white once the mode is transparent.
  EXPECT_EQ(px(3, 0), 0x0000FFu);
  SetBkMode(dc, TRANSPARENT);
  MoveTo(dc, 0, 2);
  LineTo(dc, 12, 2);
  EXPECT_EQ(px(3, 2), 0xFFFFFFu);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}

// Every ROP2 mode against its truth table, on channels with all four bit pairs.
TEST_F(Pixels, AllRop2Modes) {
  const uint32_t dst = 0x0FF00F, pen = 0x00FFF0;
  for (int mode = R2_BLACK; mode <= R2_WHITE; ++mode) {
    // SetPixel ignores the drawing mode, so the mode left by the previous pass cannot change the
    // destination colour.
    SetPixel(dc, 0, 0, ref(dst));
    HPEN p = CreatePen(PS_SOLID, 1, ref(pen));
    HGDIOBJ old = SelectObject(dc, p);
    SetROP2(dc, mode);
    MoveTo(dc, 0, 0);
    // With the end pixel left out, this line is the single pixel (0, 0).
    LineTo(dc, 1, 0);
    // The modes are numbered from 1, and mode - 1 is the truth table, indexed by pen * 2 +
    // destination. R2_COPYPEN is 13, so t is 12, binary 1100: the result is 1 exactly where the
    // pen bit is 1.
    unsigned t = unsigned(mode - 1);
    uint32_t want = 0;
    for (int bit = 0; bit < 24; ++bit) {
      unsigned pb = (pen >> bit) & 1, db = (dst >> bit) & 1;
      want |= uint32_t((t >> ((pb << 1) | db)) & 1) << bit;
    }
    EXPECT_EQ(px(0, 0), want) << "mode " << mode;
    SelectObject(dc, old);
    DeleteObject(p);
  }
  SetROP2(dc, R2_COPYPEN);
}

TEST_F(Pixels, NotXorLinesDrawnTwiceEraseThemselves) {
  SelectObject(dc, GetStockObject(GRAY_BRUSH));
  Ellipse(dc, 5, 5, 40, 30);  // something under the rubber band
  QImage before = client();
  // This mode writes ~(pen ^ dst), and doing so again with the same pen gives dst back. Pixels
  // where the wide lines cross are covered equally often in both passes, so they come back too.
  SetROP2(dc, R2_NOTXORPEN);
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(200, 30, 90));
  SelectObject(dc, pen);
  for (int pass = 0; pass < 2; ++pass) {
    MoveTo(dc, 1, 1);
    LineTo(dc, 50, 40);
    LineTo(dc, 60, 2);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 3, 3, 33, 20);
    if (pass == 0) {
      // Without this check the final comparison would also pass if nothing had been drawn.
      EXPECT_NE(client(), before);
    }
  }
  EXPECT_EQ(client(), before);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}

TEST_F(Pixels, SetPixelIgnoresTheDrawingMode) {
  SetROP2(dc, R2_NOT);
  SetPixel(dc, 4, 4, RGB(10, 20, 30));
  // 10, 20 and 30 are 0x0A, 0x14 and 0x1E, with red in the top byte here.
  EXPECT_EQ(px(4, 4), 0x0A141Eu);
  EXPECT_EQ(GetPixel(dc, 4, 4), RGB(10, 20, 30));
}

// Raster operations against their truth tables over pattern, source and destination.
TEST_F(Pixels, RasterOperations) {
  // In the top byte, 0xF0, 0xCC and 0xAA run through all eight combinations of pattern, source and
  // destination bits, so each entry of a truth table is exercised.
  const uint32_t pat = 0xF0F0CC, src = 0xCCAAF0, dst = 0xAAF0AA;
  const DWORD ops[] = {SRCCOPY, SRCAND, SRCPAINT, SRCINVERT, DSTINVERT, PATCOPY, WHITENESS,
                       BLACKNESS, SRCXNOR, MERGECOPY, PATINVERT};
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bm = CreateCompatibleBitmap(dc, 4, 4);
  SelectObject(mem, bm);
  SetPixel(mem, 0, 0, ref(src));
  HBRUSH brush = CreateSolidBrush(ref(pat));
  SelectObject(dc, brush);
  for (DWORD rop : ops) {
    SetPixel(dc, 0, 0, ref(dst));
    BitBlt(dc, 0, 0, 1, 1, mem, 0, 0, rop);
    // Bits 16 to 23 of the code are its truth table, indexed by pattern * 4 + source * 2 +
    // destination. SRCCOPY has 0xCC there: bits 2, 3, 6 and 7 are set, the indices whose source
    // bit is 1.
    unsigned t = (rop >> 16) & 0xFF;
    uint32_t want = 0;
    for (int bit = 0; bit < 24; ++bit) {
      unsigned i = (((pat >> bit) & 1) << 2) | (((src >> bit) & 1) << 1) | ((dst >> bit) & 1);
      want |= uint32_t((t >> i) & 1) << bit;
    }
    EXPECT_EQ(px(0, 0), want) << std::hex << rop;
  }
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(brush);
  // The bitmap is still selected into the memory DC, so the DC has to go first.
  DeleteDC(mem);
  DeleteObject(bm);
}

TEST_F(Pixels, MonochromeSourceTakesTextAndBackgroundColours) {
  const uint8_t bits[] = {0x80, 0, 0, 0};  // 2 rows of 16 bits: only (0, 0) white
  HBITMAP bm = CreateBitmap(2, 2, 1, 1, bits);
  HDC mem = CreateCompatibleDC(dc);
  SelectObject(mem, bm);
  SetTextColor(dc, RGB(255, 0, 0));
  SetBkColor(dc, RGB(0, 255, 0));
  BitBlt(dc, 0, 0, 2, 2, mem, 0, 0, SRCCOPY);
  EXPECT_EQ(px(0, 0), 0x00FF00u);  // 1 bits: background colour
  EXPECT_EQ(px(1, 0), 0xFF0000u);  // 0 bits: text colour
  DeleteDC(mem);
  DeleteObject(bm);
}

TEST_F(Pixels, StretchBltScales) {
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bm = CreateCompatibleBitmap(dc, 2, 1);
  SelectObject(mem, bm);
  SetPixel(mem, 0, 0, 0);
  SetPixel(mem, 1, 0, RGB(255, 255, 255));
  StretchBlt(dc, 0, 0, 8, 2, mem, 0, 0, 2, 1, SRCCOPY);
  // Each source pixel grows to 4 by 2. The black one inks 8 pixels and the white one leaves no
  // ink.
  EXPECT_EQ(inked(), 8);
  EXPECT_EQ(inkBox(), QRect(0, 0, 4, 2));
  DeleteDC(mem);
  DeleteObject(bm);
}

// Plain copies and fills keep to the clip region; source pixels past the bitmap read as white.
TEST_F(Pixels, CopiesAndFillsKeepToTheClip) {
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bm = CreateCompatibleBitmap(dc, 4, 4);
  SelectObject(mem, bm);
  PatBlt(mem, 0, 0, 4, 4, BLACKNESS);
  PatBlt(dc, 0, 0, 64, 48, BLACKNESS);
  HRGN clip = CreateRectRgn(2, 2, 20, 20);
  SelectClipRgn(dc, clip);
  BitBlt(dc, 0, 0, 8, 8, mem, 0, 0, SRCCOPY);  // 4 by 4 black, then white past the bitmap
  EXPECT_EQ(px(3, 3), 0u);
  EXPECT_EQ(px(5, 5), 0xFFFFFFu);
  EXPECT_EQ(px(1, 1), 0u) << "outside the clip";
  PatBlt(dc, 0, 0, 64, 48, WHITENESS);
  // The clip spans 2 to 19 each way, 18 by 18, and just that part turns white: 3072 - 324 = 2748
  // pixels stay black.
  EXPECT_EQ(inked(), 64 * 48 - 18 * 18);
  SelectClipRgn(dc, 0);
  DeleteObject(clip);
  DeleteDC(mem);
  DeleteObject(bm);
}

TEST_F(Pixels, PatternBrushUsesTextAndBackgroundColours) {
  const uint8_t rows[16] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
  HBITMAP bm = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH brush = CreatePatternBrush(bm);
  SetTextColor(dc, RGB(0, 0, 255));
  SetBkColor(dc, RGB(255, 255, 0));
  RECT r{0, 0, 16, 16};
  FillRect(dc, &r, brush);
  EXPECT_EQ(px(0, 0), 0xFFFF00u);  // bit set: background
  EXPECT_EQ(px(1, 0), 0x0000FFu);  // bit clear: text
  EXPECT_EQ(px(8, 0), px(0, 0));   // the pattern repeats every 8 pixels
  // Each row of the bitmap takes two bytes, so row 1 starts at rows[2], 0x55, whose top bit is
  // clear.
  EXPECT_EQ(px(0, 1), 0x0000FFu);
  DeleteObject(brush);
  DeleteObject(bm);
}

TEST_F(Pixels, ClipRegionLimitsDrawing) {
  HRGN clip = CreateRectRgn(10, 10, 20, 20);
  EXPECT_EQ(SelectClipRgn(dc, clip), SIMPLEREGION);
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  Rectangle(dc, 0, 0, 64, 48);
  EXPECT_EQ(inkBox(), QRect(10, 10, 10, 10));
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box, (RECT{10, 10, 20, 20}));
  SelectClipRgn(dc, 0);
  DeleteObject(clip);
}

TEST_F(Pixels, OriginsAndSavedStates) {
  SetViewportOrg(dc, 20, 10);
  SetPixel(dc, 1, 1, 0);
  EXPECT_TRUE(black(21, 11));
  int saved = SaveDC(dc);
  SetViewportOrg(dc, 0, 0);
  SetROP2(dc, R2_XORPEN);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  SelectObject(dc, pen);
  SetWindowOrg(dc, 5, 5);
  // Restoring brings back the origins, the drawing mode and the pen in one step. It also takes the
  // new pen out of the DC, which lets it be deleted at the end.
  EXPECT_TRUE(RestoreDC(dc, saved));
  EXPECT_EQ(GetViewportOrg(dc), (POINT{20, 10}));
  EXPECT_EQ(GetWindowOrg(dc), (POINT{0, 0}));
  EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_FALSE(RestoreDC(dc, saved));  // already restored
  DeleteObject(pen);
}

TEST_F(Pixels, AnisotropicMappingScales) {
  // The mode comes first because GDI ignores new extents in the fixed mapping modes.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExt(dc, 10, 10);
  // A logical unit becomes 20 / 10 = 2 pixels across and 40 / 10 = 4 down, so (2, 1) maps to (4,
  // 4) and (5, 5) to (10, 20).
  SetViewportExt(dc, 20, 40);
  SelectObject(dc, GetStockObject(NULL_PEN));
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  Rectangle(dc, 0, 0, 2, 1);
  EXPECT_EQ(inkBox(), QRect(0, 0, 3, 3));  // (4, 4) device, one less with the null pen
  POINT p{5, 5};
  LPtoDP(dc, &p, 1);
  EXPECT_EQ(p, (POINT{10, 20}));
}

// Shapes far larger than the window cost only the window and still land where they should.
TEST_F(Pixels, HugeShapesAreDrawnWhereTheyMeetTheWindow) {
  MoveTo(dc, -30000, -30000);
  LineTo(dc, 30000, 30000);
  // The line follows x = y, so (10, 10) is on it and its right neighbour is not.
  EXPECT_TRUE(black(10, 10));
  EXPECT_FALSE(black(11, 10));
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  Ellipse(dc, -32000, -32000, 32000, 32000);
  EXPECT_EQ(inked(), 64 * 48);
  HRGN big = CreateEllipticRgn(-32000, -32000, 32000, 32000);
  EXPECT_TRUE(PtInRegion(big, 0, 0));
  EXPECT_FALSE(PtInRegion(big, -31999, -31999));
  // The window lies near the centre of both ellipses, so all of it is black and the inversion
  // turns all of it white.
  InvertRgn(dc, big);
  EXPECT_EQ(inked(), 0);
  DeleteObject(big);
}

TEST(Regions, CombineModesAndAnswers) {
  // Two 10 by 10 squares that overlap from 5 to 10. r starts empty because CombineRgn needs an
  // existing region to write its result to.
  HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), r = CreateRectRgn(0, 0, 0, 0);
  struct Case { int mode; int type; RECT box; };
  // AND and COPY leave one rectangle, hence SIMPLEREGION; the other results have notches and need
  // several. The box of a minus b is still that of a, which loses just one corner.
  const Case cases[] = {
      {RGN_AND, SIMPLEREGION, {5, 5, 10, 10}},
      {RGN_OR, COMPLEXREGION, {0, 0, 15, 15}},
      {RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}},
      {RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}},
      {RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CombineRgn(r, a, b, c.mode), c.type) << c.mode;
    RECT box;
    GetRgnBox(r, &box);
    EXPECT_EQ(box, c.box) << c.mode;
  }
  CombineRgn(r, a, b, RGN_XOR);
  EXPECT_FALSE(PtInRegion(r, 7, 7));
  EXPECT_TRUE(PtInRegion(r, 2, 2));
  EXPECT_FALSE(PtInRegion(a, 10, 5));  // right edge outside
  // The first rectangle shares the single pixel (9, 9) with a, which is enough to count as inside.
  RECT in{9, 9, 12, 12}, out{20, 20, 30, 30};
  EXPECT_TRUE(RectInRegion(a, &in));
  EXPECT_FALSE(RectInRegion(a, &out));
  SetRectRgn(b, 0, 0, 10, 10);
  EXPECT_TRUE(EqualRgn(a, b));
  // Both regions are the same square by now, so the difference is empty.
  EXPECT_EQ(CombineRgn(r, a, b, RGN_DIFF), NULLREGION);
  EXPECT_EQ(OffsetRgn(a, 3, 4), SIMPLEREGION);
  // The moved square has its right edge at 13 and its bottom at 14, so (12, 13) is its last pixel.
  EXPECT_TRUE(PtInRegion(a, 12, 13));
  EXPECT_EQ(CombineRgn(r, a, 0, RGN_AND), ERROR);
  for (HRGN h : {a, b, r}) DeleteObject(h);
}

TEST_F(Pixels, EllipticRegionMatchesTheNullPenEllipse) {
  SelectObject(dc, GetStockObject(NULL_PEN));
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  Ellipse(dc, 3, 4, 30, 20);
  // The null pen costs the ellipse a pixel on the right and at the bottom, so the region takes 29
  // and 19 where the ellipse took 30 and 20.
  HRGN e = CreateEllipticRgn(3, 4, 29, 19);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(black(x, y), bool(PtInRegion(e, x, y))) << x << "," << y;
  InvertRgn(dc, e);
  // A pixel covered by just one of the two shapes would remain as ink here.
  EXPECT_EQ(inked(), 0);
  DeleteObject(e);
}

TEST(StockObjects, AreNeverFreed) {
  HGDIOBJ pen = GetStockObject(BLACK_PEN);
  // Deleting a stock object reports success but leaves it valid, unlike the created pen below.
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(IsGdiObject(pen));
  HPEN mine = CreatePen(PS_SOLID, 1, 0);
  EXPECT_TRUE(DeleteObject(mine));
  EXPECT_FALSE(IsGdiObject(mine));
}

TEST_F(Pixels, TextDrawsAtTheCurrentPositionAndAdvancesIt) {
  // With TA_UPDATECP, TextOut starts at the current position and ignores the coordinates it is
  // given. TA_BASELINE puts y = 30 on the baseline, so the ink must lie between 30 minus the
  // ascent and 30 plus the descent.
  SetTextAlign(dc, TA_BASELINE | TA_UPDATECP);
  SetBkMode(dc, TRANSPARENT);
  MoveTo(dc, 5, 30);
  SIZE ext;
  GetTextExtentPoint(dc, "Hi", 2, &ext);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  TextOut(dc, 0, 0, "Hi", 2);
  EXPECT_EQ(GetCurrentPosition(dc), (POINT{5 + ext.cx, 30}));
  QRect ink = inkBox();
  EXPECT_GE(ink.left(), 5);
  EXPECT_LE(ink.right(), 5 + ext.cx);
  EXPECT_LE(ink.bottom(), 30 + tm.tmDescent);
  EXPECT_GE(ink.top(), 30 - tm.tmAscent);
}
}  // namespace
}  // namespace plat::test
