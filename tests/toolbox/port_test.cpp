/*
 * Checks drawing through a view port, from pen and colours to clipping, patterns and polygons,
 * then rectangle and region arithmetic and the sizing, moving and finding of port windows. Drawing
 * calls act on the current port in the shared gDraw, so tests that switch ports or set a focused
 * view put things back before they end. Results are judged by counting ink, reading pixels or
 * comparing boxes. SKRect lists left, top, right and bottom.
 */
#include "drawing_fixture.h"
#include "toolbox/shapes.h"

using namespace drawing_test;
using namespace plat;

namespace {

TEST_F(PortTest, LineToIncludesItsEndPointAndLineDoesNot) {
  skMoveTo(0, 0);
  skLineTo(10, 0);
  // x = 0 to 10 makes 11 pixels, while skLine below stops before its end point and leaves 10.
  EXPECT_EQ(inked(), 11);
  EXPECT_EQ(px(10, 0), 0u);
  clear();
  skMoveTo(0, 5);
  skLine(10, 0);
  EXPECT_EQ(inked(), 10);
  SKPoint pen;
  skGetPen(&pen);
  EXPECT_EQ(pen, MakeSKPoint(10, 5));
}

TEST_F(PortTest, HiddenPenOnlyMoves) {
  // Hiding nests: two hides need two shows before lines leave ink, although the pen position
  // follows the lines meanwhile.
  skHidePen();
  skHidePen();
  skMoveTo(0, 0);
  skLineTo(20, 20);
  skShowPen();
  skLineTo(30, 20);
  EXPECT_EQ(inked(), 0);
  SKPoint pen;
  skGetPen(&pen);
  EXPECT_EQ(pen, MakeSKPoint(30, 20));
  skShowPen();
  skLineTo(40, 20);
  EXPECT_EQ(inked(), 11);
}

TEST_F(PortTest, PenSizeTakesTheWidthOnly) {
  skPenSize(3, 7);
  // The width 3 is used for both directions and the 7 is dropped.
  EXPECT_EQ(skGetPortPenSize(port), MAKELONG(3, 3));
  skMoveTo(10, 50);
  skLine(40, 0);
  EXPECT_EQ(inkBox().height(), 3);
  skPenNormal();
  EXPECT_EQ(skGetPortPenSize(port), MAKELONG(1, 1));
}

TEST_F(PortTest, ColourRecordsAreRedBlueGreen) {
  // The fields are red, blue, green, so this is full red with half green. The high byte of each
  // gives the 8-bit value, 0x8000 becoming 128.
  SKColor c{0xFF00, 0x0000, 0x8000};
  skRGBForeColor(&c);
  EXPECT_EQ(skGetPortForeColorRef(port), RGB(255, 128, 0));
  SKColor back;
  skGetForeColor(&back);
  EXPECT_EQ(std::vector<int>({back.red, back.blue, back.green}), std::vector<int>({0xFF00, 0, 0x8000}));
  SKColor eight;
  skGetForeColor8(&eight);
  EXPECT_EQ(std::vector<int>({eight.red, eight.blue, eight.green}), std::vector<int>({255, 0, 128}));
  HGDIOBJ pen = GetCurrentObject(gDraw.dc, OBJ_PEN);
  skRGBForeColor(&c);  // the same colour again makes no new pen
  EXPECT_EQ(GetCurrentObject(gDraw.dc, OBJ_PEN), pen);
  skMoveTo(0, 0);
  skLineTo(0, 0);
  EXPECT_EQ(px(0, 0), 0xFF8000u);
}

TEST_F(PortTest, PortWithoutWindowLeavesNoDC) {
  FakeOwner none;
  // This port has no window and hence no DC, and the drawing calls below must cope with that.
  SKViewPort* other = skNewViewPort(nullptr, &none);
  skSetPort(other);
  EXPECT_EQ(gDraw.dc, 0u);
  EXPECT_EQ(gDraw.port, other);
  skSetOrigin(5, 5);  // acts on no DC
  skLineTo(5, 5);
  skDisposeViewPort(other, 1);
  EXPECT_EQ(gDraw.port, &gDefaultPort);  // disposing the current port
  skSetPort(port);
}

TEST_F(PortTest, OriginAndSavedStateRoundTrip) {
  // Static so that the hook below can read it without a capture.
  static std::map<NonAbstractObject*, SKLongPoint> where;
  FakeView first(false), second(false);
  where[&first] = {20, 30};
  where[&second] = {0, 0};
  skFrameworkHooks().viewLocation = [](NonAbstractObject* v) { return where[v]; };
  gDraw.focusedView = &first;
  skSetOrigin(20, 30);
  SKRegion* clip = skNewRgn();
  // The clip is in the view's coordinates: with the origin at (20, 30) it covers 20 to 30 across
  // and 30 to 40 down in the window, which is where the fill below lands.
  skSetRectRgn(clip, 0, 0, 10, 10);
  skSetClipRgn(clip);
  SKDrawingState saved;
  // The caller provides this region before saving and disposes it after restoring.
  saved.clip = skNewRgn();
  skSaveDrawingState(&saved);
  // Another view in another port.
  FakeOwner none;
  SKViewPort* other = skNewViewPort(nullptr, &none);
  skSetPort(other);
  gDraw.focusedView = &second;
  skRestoreDrawingState(&saved);
  EXPECT_EQ(gDraw.port, port);
  EXPECT_EQ(gDraw.originH, 20);
  EXPECT_EQ(gDraw.originV, 30);
  EXPECT_EQ(gDraw.focusedView, &first);
  EXPECT_TRUE(skEqualRgn(skGetPortClipRgn(port), clip));
  // Drawing lands at the view's place, clipped to its region.
  SKRect all{-50, -50, 100, 100};
  skFillRectStdPattern(&all, 0);
  EXPECT_EQ(inkBox(), QRect(20, 30, 10, 10));
  skDisposeRgn(clip);
  skDisposeRgn(saved.clip);
  skDisposeViewPort(other, 1);
  // first and second are local, so the shared pointer must not outlive them.
  gDraw.focusedView = nullptr;
  skFrameworkHooks().viewLocation = nullptr;
}

TEST_F(PortTest, PortRectAndUpdateRegionFollowTheWindow) {
  skSetOrigin(20, 30);
  SKRect r;
  skGetPortRect(port, &r);
  // The window's edges minus the origin: 0 - 20, 0 - 30, 120 - 20 and 100 - 30.
  EXPECT_EQ(r, (SKRect{-20, -30, 100, 70}));
  SKRect bad{5, 5, 15, 25};
  // Validating everything first leaves the rectangle invalidated next as the whole update region.
  ValidateRect(owner.hwnd, nullptr);
  skInvalRect(&bad);
  SKRegion* update = skGetUpdateRgn(port);
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(update->bbox, bad);
  skValidRect(&bad);
  EXPECT_TRUE(skEmptyRgn(skGetUpdateRgn(port)));
  SKRegion* vis = skResetPortVisRgn(port);
  // Unlike the port rectangle, the visible region is not shifted by the origin.
  EXPECT_EQ(vis->bbox, (SKRect{0, 0, 120, 100}));
  EXPECT_TRUE(skIsPortVisible(port));
}

TEST_F(PortTest, PolygonRecording) {
  Handle poly = skOpenPoly();
  skMoveTo(10, 10);
  skLineTo(30, 10);
  skLineTo(20, 40);
  skLineTo(10, 10);
  skClosePoly();
  SKPolyRecord* rec = skPolyRecordOf(poly);
  ASSERT_NE(rec, nullptr);
  // 10 bytes for size and box, plus 4 points of 4 bytes each.
  EXPECT_EQ(rec->size, 26);
  const SKPoint want[] = {MakeSKPoint(10, 10), MakeSKPoint(30, 10), MakeSKPoint(20, 40), MakeSKPoint(10, 10)};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rec->points[i], want[i]);
  // The box starts at (0, 0), although the smallest recorded point is (10, 10).
  EXPECT_EQ(rec->bbox, (SKRect{0, 0, 30, 40}));
  EXPECT_EQ(inked(), 0);
  skFramePoly(poly);
  // Both end columns are inked: 30 - 10 + 1 = 21 wide and 40 - 10 + 1 = 31 high.
  EXPECT_EQ(inkBox(), QRect(10, 10, 21, 31));
  skOffsetPoly(poly, 5, 5);
  EXPECT_EQ(skPolyRecordOf(poly)->points[0], MakeSKPoint(15, 15));
  skKillPoly(poly);
}

TEST_F(PortTest, PatternFillsInForeAndBackColours) {
  SKRect r{0, 0, 16, 16};
  skFillRectStdPattern(&r, 0);
  EXPECT_EQ(inkBox(), QRect(0, 0, 16, 16));  // stock brushes fill the whole rectangle
  clear();
  SKColor fore{0xFF00, 0, 0}, back{0, 0xFF00, 0};  // red on blue
  skRGBForeColor(&fore);
  skRGBBackColor(&back);
  skFillRectStdPattern(&r, 4);  // bitmap 3
  HBITMAP bm = skLoadPatternBitmap(3);
  ASSERT_NE(bm, 0u);
  const QImage* pattern = BitmapImage(bm);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 15; ++x) {
      // White pattern pixels take the back colour and the others the fore colour; the 8 by 8 tile
      // repeats from the window's corner.
      bool bit = (pattern->pixel(x % 8, y % 8) & 0xFFFFFF) == 0xFFFFFF;
      ASSERT_EQ(px(x, y), bit ? 0x0000FFu : 0xFF0000u) << x << "," << y;
    }
  EXPECT_EQ(px(15, 15), 0xFFFFFFu);  // a pen-less Rectangle leaves the last row and column
  DeleteObject(bm);
  EXPECT_EQ(GetROP2(gDraw.dc), R2_COPYPEN);
  EXPECT_EQ(skGetPortPenMode(port), R2_COPYPEN);
}

TEST_F(PortTest, EraseUsesTheBackColour) {
  SKRect r{0, 0, 10, 10};
  skFillRectStdPattern(&r, 0);
  skEraseRect(&r);
  EXPECT_EQ(inked(), 0);
  SKColor back{0, 0, 0xFF00};  // green
  skRGBBackColor(&back);
  skEraseRect(&r);
  EXPECT_EQ(px(0, 0), 0x00FF00u);
  EXPECT_EQ(px(9, 9), 0x00FF00u);
  EXPECT_EQ(px(10, 10), 0xFFFFFFu);
  EXPECT_EQ(GetTextColor(gDraw.dc), 0u);  // colours restored
}

TEST_F(PortTest, InversionOfOvalsIgnoresTheHiddenPen) {
  SKRect r{0, 0, 20, 20};
  skHidePen();
  // A hidden pen suppresses the rectangle inversion but not the oval one; inverting the oval a
  // second time restores the window.
  skInvertRect(&r);
  EXPECT_EQ(inked(), 0);
  skInvertOval(&r);
  EXPECT_GT(inked(), 200);
  skShowPen();
  skInvertOval(&r);
  EXPECT_EQ(inked(), 0);
}

TEST(Rectangles, Rules) {
  SKRect r{0, 0, 10, 20};
  // Here the right and bottom edges count as inside, unlike in skPtInRgn.
  EXPECT_TRUE(skPtInRect(MakeSKPoint(10, 20), &r));
  EXPECT_FALSE(skPtInRect(MakeSKPoint(11, 5), &r));
  EXPECT_FALSE(skPtInRect(MakeSKPoint(1, 1), nullptr));
  SKRect a{0, 0, 10, 10}, b{20, 20, 30, 30}, out;
  // The output is written even without an overlap: the greater left and top with the smaller right
  // and bottom, giving 20, 20, 10, 10.
  EXPECT_FALSE(skSectRect(&a, &b, &out));
  EXPECT_EQ(out, (SKRect{20, 20, 10, 10}));
  SKRect thin{5, 5, 5, 9};
  EXPECT_TRUE(skEmptyRect(&thin));
  EXPECT_FALSE(skEmptyRect(nullptr));
  SKRect in{0, 0, 10, 10};
  // Insetting past the middle leaves crossed edges, 0 + 6 and 10 - 6, which are not tidied up.
  skInsetRect(&in, 6, 6);
  EXPECT_EQ(in, (SKRect{6, 6, 4, 4}));
  SKRect u;
  skUnionRect(&thin, &a, &u);
  EXPECT_EQ(u, a);
  SKLongRect lr{0, 0, 100, 50};
  SKLongPoint p{150, -7};
  // Each coordinate is pulled to the nearest edge: 150 to 100 and -7 to 0.
  skPinVPt(&lr, &p);
  EXPECT_EQ(p, (SKLongPoint{100, 0}));
}

TEST(Regions, OperationsKeepTheirBoxes) {
  makeWindow(0, 0, 0, 1, 1);  // the application
  SKRegion *a = skNewRgn(), *b = skNewRgn(), *r = skNewRgn();
  skSetRectRgn(a, 0, 0, 10, 10);
  skSetRectRgn(b, 5, 5, 20, 20);
  skUnionRgn(a, b, r);
  EXPECT_EQ(r->bbox, (SKRect{0, 0, 20, 20}));
  skSectRgn(a, b, r);
  EXPECT_EQ(r->bbox, (SKRect{5, 5, 10, 10}));
  skDiffRgn(a, a, r);
  EXPECT_TRUE(skEmptyRgn(r));
  skOffsetRgn(a, 3, 4);
  EXPECT_EQ(a->bbox, (SKRect{3, 4, 13, 14}));
  EXPECT_TRUE(skPtInRgn(MakeSKPoint(3, 4), a));
  EXPECT_FALSE(skPtInRgn(MakeSKPoint(13, 4), a));
  SKRect moved{0, 0, 5, 5};
  skSetEmptyRgn(r);
  skMoveRectBetweenRgns(&moved, r, b);
  EXPECT_EQ(r->bbox, moved);
  EXPECT_FALSE(skPtInRgn(MakeSKPoint(6, 6), r));
  a->word = 7;
  // Assignment copies word as well as the shape.
  skAssignRgn(r, a);
  EXPECT_EQ(r->word, 7);
  EXPECT_TRUE(skEqualRgn(r, a));
  skSectRgn(a, nullptr, r);  // nothing for a null argument
  EXPECT_TRUE(skEqualRgn(r, a));
  for (SKRegion* x : {a, b, r}) skDisposeRgn(x);
}

// Provides a frame with a captioned, sizable child whose view makes it count as a document window;
// a test clears doc.view to get a plain one.
class PortWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSystemMetric(SM_CXFRAME, 4);
    SetSystemMetric(SM_CYFRAME, 4);
    SetSystemMetric(SM_CYCAPTION, 20);
    // Reads the metrics into gSystemMetrics, so the three values must be set before this call.
    skGetSystemMetrics(&gSystemMetrics);
    frame.hwnd = makeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 500);
    doc.hwnd = makeWindow(WS_CHILD | WS_CAPTION | WS_THICKFRAME | WS_VISIBLE, 10, 10, 200, 150, frame.hwnd);
    doc.view = &docView;
    doc.parent = &frame;
    docPort = skNewViewPort(nullptr, &doc);
    skLinkViewPort(docPort);
  }
  void TearDown() override {
    skDisposeViewPort(docPort, 1);
    // Destroying the frame takes its child window along, so the port is disposed first.
    DestroyWindow(frame.hwnd);
  }
  FakeOwner frame, doc;
  FakeView docView{true};
  SKViewPort* docPort = nullptr;
};

TEST_F(PortWindows, SizingAddsFrameAndCaptionToDocumentWindows) {
  EXPECT_EQ(gSystemMetrics.values[kMetCXFrame], 4);
  skSizeWindow(docPort, 300, 200, true);
  RECT r, c;
  GetWindowRect(doc.hwnd, &r);
  GetClientRect(doc.hwnd, &c);
  // 300 + 2 * 4 = 308 wide, and 200 + 2 * 4 + 20 = 228 high with the caption.
  EXPECT_EQ(r.right - r.left, 308);
  EXPECT_EQ(r.bottom - r.top, 228);
  EXPECT_EQ(c, (RECT{0, 0, 300, 200}));
  POINT tl{r.left, r.top};
  ScreenToClient(frame.hwnd, &tl);
  EXPECT_EQ(tl, (POINT{10, 10}));  // the top-left stays
  // A plain view window is sized as asked.
  doc.view = nullptr;
  skSizeWindow(docPort, 100, 50, true);
  GetWindowRect(doc.hwnd, &r);
  EXPECT_EQ(r.right - r.left, 100);
  doc.sizable = false;
  skSizeWindow(docPort, 10, 10, true);
  GetWindowRect(doc.hwnd, &r);
  EXPECT_EQ(r.right - r.left, 100);
}

TEST_F(PortWindows, MovingKeepsTheSize) {
  skMoveWindow(docPort, 40, 50, true);
  // Coordinates are absolute within the frame's client area, so the second move ends at (60, 70),
  // not at the sum of both.
  skMoveWindow(docPort, 60, 70, true);
  RECT r;
  GetWindowRect(doc.hwnd, &r);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(r.bottom - r.top, 150);
  POINT tl{r.left, r.top};
  ScreenToClient(frame.hwnd, &tl);
  EXPECT_EQ(tl, (POINT{60, 70}));
  doc.movable = false;
  skMoveWindow(docPort, 0, 0, true);
  GetWindowRect(doc.hwnd, &r);
  tl = {r.left, r.top};
  ScreenToClient(frame.hwnd, &tl);
  EXPECT_EQ(tl, (POINT{60, 70}));
}

TEST_F(PortWindows, FindWindowTellsCaptionFromClient) {
  RECT r;
  GetWindowRect(doc.hwnd, &r);
  SKPort* found = nullptr;
  // The 4-pixel frame and 20-pixel caption take the top 24 rows, so 10 below the top is caption
  // and 60 is client area. A miss returns 0 and sets the port to null.
  EXPECT_EQ(skFindWindow(MakeSKPoint(int16_t(r.left + 50), int16_t(r.top + 10)), &found), 1);  // caption
  EXPECT_EQ(found, docPort);
  EXPECT_EQ(skFindWindow(MakeSKPoint(int16_t(r.left + 50), int16_t(r.top + 60)), &found), 3);
  EXPECT_EQ(skFindWindow(MakeSKPoint(5000, 5000), &found), 0);
  EXPECT_EQ(found, nullptr);
}

}  // namespace
