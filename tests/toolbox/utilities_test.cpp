/*
 * Covers small helpers: the tick timer, byte and text operations, polygon hit tests and text
 * boxes. Time stands still except where a test moves it, so the timer results are exact. Text
 * boxes are checked in two ways: while a picture is being recorded, by reading the strings back
 * out of its metafile, and on the screen, by looking at the ink.
 */
#include <QImage>

#include "drawing_fixture.h"
#include "toolbox/pictures.h"
#include "toolbox/shapes.h"
#include "toolbox/utilities.h"

using namespace drawing_test;
using namespace plat;

namespace {

TEST(Ticks, SixtiethsOfASecondAndTheTimer) {
  // With the clock held, 1000 milliseconds give exactly 60 ticks.
  HeldClock held;
  int32_t t0 = skTickCount();
  AdvanceClock(1000);
  EXPECT_EQ(skTickCount() - t0, 60);
  skStartTimer(0);
  EXPECT_TRUE(skTimerExpired());
  EXPECT_TRUE(skTimerExpired());  // re-armed with interval 0
  // 600 ticks are 10000 milliseconds. A timer found expired starts its interval again, so the
  // second question right afterwards is answered no.
  skStartTimer(600);
  EXPECT_FALSE(skTimerExpired());
  AdvanceClock(10000);
  EXPECT_TRUE(skTimerExpired());
  EXPECT_FALSE(skTimerExpired());
}

TEST(Bytes, ReverseAndMove) {
  uint8_t b[5] = {1, 2, 3, 4, 5};
  skReverseBytes(b, 5);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 5), (std::vector<uint8_t>{5, 4, 3, 2, 1}));
  // The bytes 5 4 3 2 move up by one place within the same array. A plain forward copy would
  // overwrite each byte before reading it and fill the array with fives.
  skBlockMove(b, b + 1, 4);  // overlapping
  EXPECT_EQ(std::vector<uint8_t>(b, b + 5), (std::vector<uint8_t>{5, 5, 4, 3, 2}));
  EXPECT_EQ(skPack2Shorts(3, -4), MakeSKPoint(3, -4));
}

TEST(Text, ReplaceAll) {
  PString s("a-b-c");
  // The replacement contains the pattern, so the search has to go on behind the inserted text or
  // it would never end.
  EXPECT_TRUE(skReplaceAllText(s, "-", "--"));
  EXPECT_EQ(std::string(s.view()), "a--b--c");
  EXPECT_FALSE(skReplaceAllText(s, "x", "y"));
  EXPECT_FALSE(skReplaceAllText(s, "", "y"));
}

// Needs at least one point, and the caller repeats the first at the end to close the outline.
// Points are recorded only between opening and closing, and the returned handle belongs to the
// caller, who frees it with skKillPoly.
Handle closedPolygon(std::initializer_list<std::pair<int16_t, int16_t>> pts) {
  Handle h = skOpenPoly();
  auto it = pts.begin();
  SKPoint first = MakeSKPoint(it->first, it->second);
  for (++it; it != pts.end(); ++it) skRecordPolyPoint(first, MakeSKPoint(it->first, it->second));
  skClosePoly();
  return h;
}

TEST(Polygons, PointInPolygon) {
  Handle sq = closedPolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
  EXPECT_TRUE(skPtInPolygon(MakeSKPoint(5, 5), sq));
  EXPECT_FALSE(skPtInPolygon(MakeSKPoint(15, 5), sq));  // outside the box
  Handle tri = closedPolygon({{0, 0}, {20, 0}, {0, 20}, {0, 0}});
  EXPECT_TRUE(skPtInPolygon(MakeSKPoint(3, 3), tri));
  EXPECT_FALSE(skPtInPolygon(MakeSKPoint(15, 15), tri));  // inside the box, outside the triangle
  EXPECT_FALSE(skPtInPolygon(MakeSKPoint(1, 1), nullptr));
  skKillPoly(sq);
  skKillPoly(tri);
  // An edge that needs its coordinates doubled before it settles.
  EXPECT_EQ(skEdgeCrossing(MakeSKPoint(0, 0), MakeSKPoint(1, 1), MakeSKPoint(0, 1)), -1);
  // An edge counts when it crosses the point's height to its right; its direction gives the sign,
  // -1 for growing y and 1 for falling y. With the point at x = 9 the edge at x = 5 lies to the
  // left and counts 0.
  EXPECT_EQ(skEdgeCrossing(MakeSKPoint(5, 0), MakeSKPoint(5, 10), MakeSKPoint(0, 5)), -1);
  EXPECT_EQ(skEdgeCrossing(MakeSKPoint(5, 10), MakeSKPoint(5, 0), MakeSKPoint(0, 5)), 1);
  EXPECT_EQ(skEdgeCrossing(MakeSKPoint(5, 10), MakeSKPoint(5, 0), MakeSKPoint(9, 5)), 0);
}

// The strings of the text records of a metafile.
std::vector<std::string> textRecords(HMETAFILE mf) {
  std::vector<std::string> out;
  std::vector<uint8_t> b = GetMetaFileBits(mf);
  // Records follow an 18-byte header. Each begins with its size in 16-bit words and a function
  // number, so six bytes must remain before these can be read.
  for (size_t at = 18; at + 6 <= b.size();) {
    uint32_t words = b[at] | (b[at + 1] << 8);
    uint16_t func = uint16_t(b[at + 4] | (b[at + 5] << 8));
    // A size below three words could not cover the record's own head, and a size of zero would
    // keep the loop in place for ever.
    if (words < 3) break;
    if (func == 0x0521) {
      // The character count is at offset 6 and the text starts at offset 8.
      size_t n = b[at + 6] | (b[at + 7] << 8);
      out.emplace_back(reinterpret_cast<const char*>(&b[at + 8]), n);
    }
    at += words * 2;
  }
  return out;
}

TEST_F(PortTest, TextBoxWhileRecordingBreaksLinesItself) {
  SKRect frame{0, 0, 120, 100};
  SKPicture* pic = skOpenPicture(&frame);
  std::string wide = "Widewidewidewidewidewide";
  int16_t wordW = skStringWidth(PString(std::string_view(wide)));
  // Half the width of the long word, so that it cannot fit on one line.
  SKRect box{0, 0, int16_t(wordW / 2), 100};
  std::string text = "a b " + wide + " c\rd\r\ne";
  int16_t h = skTextBox(gDraw.dc, text.data(), int32_t(text.size()), &box, 1, true);
  skClosePicture();
  std::vector<std::string> lines = textRecords(pic->metafile);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "a b ");  // cut after its last blank
  EXPECT_EQ(lines[1].substr(0, 4), "Wide");  // the wide word on its own line
  EXPECT_EQ(lines.back(), "e");
  // Counted from the end, because the number of lines the long word takes depends on the font.
  EXPECT_EQ(lines[lines.size() - 2], "d");  // a lone CR takes nothing of the next line
  EXPECT_GT(h, 0);
  skKillPicture(pic);
}

TEST_F(PortTest, TextBoxOnTheScreenMeasuresOrDraws) {
  SKRect box{10, 10, 110, 90};
  const char* text = "one two three four five six seven eight nine ten";
  // With false the text is only measured: no ink may appear, and the height must equal that of the
  // drawn text.
  int16_t measured = skTextBox(gDraw.dc, text, int32_t(std::strlen(text)), &box, 1, false);
  EXPECT_EQ(inked(), 0);
  int16_t drawn = skTextBox(gDraw.dc, text, int32_t(std::strlen(text)), &box, 1, true);
  EXPECT_EQ(measured, drawn);
  EXPECT_GT(inked(), 0);
  // The box is given by its edges and QRect by corner and size, so 10 to 110 and 10 to 90 become
  // 100 by 80.
  EXPECT_TRUE(QRect(10, 10, 100, 80).contains(inkBox()));
}

}  // namespace
