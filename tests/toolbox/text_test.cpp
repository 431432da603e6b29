/*
 * Tests the font cache, drawing text at the pen, and loading text styles from resources. A style
 * is turned into a GDI font through a fixed-size global cache, which counts the current users of
 * each entry and how often it is asked for. Each font obtained must be released, and an entry can
 * be reused for another style only when its use count is zero. The drawing tests then select a
 * font and check the pen position and the ink on the test port.
 */
#include "drawing_fixture.h"
#include "resource_fixture.h"
#include "toolbox/failure.h"
#include "toolbox/resources.h"

using namespace drawing_test;
using namespace plat;

namespace {

// The parameter face is the font's name, while the field of that name in the style holds the style
// bits.
SKTextStyle styleOf(const char* face, int16_t size, int16_t bits = 0) {
  SKTextStyle s;
  s.font = skGetFontNumber(face);
  s.size = size;
  s.face = bits;
  return s;
}

// Gives the cache index of a font, or -1 if it is not cached.
int entryOf(HFONT h) {
  for (int i = 0; i < kFontCacheSize; ++i)
    if (gFontCache[i].handle == h) return i;
  return -1;
}

// The cache is global, so it is emptied and set up again before each test; entries left by an
// earlier test would otherwise change which one is replaced.
class FontCache : public PortTest {
 protected:
  void SetUp() override {
    PortTest::SetUp();
    skFreeFontCache();
    skInitFontCache();
  }
};

TEST_F(FontCache, SameStyleSameFontCounted) {
  SKTextStyle s = styleOf("DejaVu Sans", 12);
  HFONT a = skGetFont(&s), b = skGetFont(&s);
  EXPECT_EQ(a, b);
  int e = entryOf(a);
  ASSERT_GE(e, 0);
  EXPECT_EQ(gFontCache[e].useCount, 2);
  skReleaseFont(a);
  skReleaseFont(b);
  EXPECT_EQ(gFontCache[e].useCount, 0);
  // A released font stays cached: asking again is a hit.
  EXPECT_EQ(skGetFont(&s), a);
  EXPECT_EQ(skGetFont(nullptr), HFONT(GetStockObject(SYSTEM_FONT)));
}

TEST_F(FontCache, EighthStyleIsUncachedAndDeletedOnRelease) {
  HFONT held[kFontCacheSize];
  // Each size makes a different style, so every entry is taken and stays in use. A further style
  // finds nothing to replace and gets a font of its own, which its release has to delete since no
  // entry keeps it.
  for (int i = 0; i < kFontCacheSize; ++i) {
    SKTextStyle s = styleOf("DejaVu Sans", int16_t(10 + i));
    held[i] = skGetFont(&s);
  }
  SKTextStyle eighth = styleOf("DejaVu Sans", 30);
  HFONT extra = skGetFont(&eighth);
  EXPECT_EQ(entryOf(extra), -1);
  EXPECT_TRUE(IsGdiObject(extra));
  skReleaseFont(extra);
  EXPECT_FALSE(IsGdiObject(extra));
  for (HFONT h : held) skReleaseFont(h);
}

TEST_F(FontCache, LeastFrequentFreeEntryIsReplacedAndFrequenciesHalve) {
  // A use count of 1 protects an entry from replacement, which leaves 2 and 4 as candidates; 4 has
  // the lower frequency, 2 against 3.
  for (auto& e : gFontCache) e.useCount = 1;  // all busy but two
  gFontCache[2].useCount = 0;
  gFontCache[2].frequency = 3;
  gFontCache[4].useCount = 0;
  gFontCache[4].frequency = 2;
  SKTextStyle s = styleOf("DejaVu Sans", 17);
  EXPECT_EQ(entryOf(skGetFont(&s)), 4);
  gFontCache[2].frequency = 3;
  gFontCache[4].useCount = 0;
  gFontCache[4].frequency = 3;
  SKTextStyle t = styleOf("DejaVu Sans", 18);
  EXPECT_EQ(entryOf(skGetFont(&t)), 2);  // equal frequencies: the first
  for (auto& e : gFontCache) e.useCount = 0;
  // Requests 3 to 29 change nothing; the 30th halves every frequency first.
  for (int i = 3; i < 30; ++i) skReleaseFont(skGetFont(&s));
  gFontCache[0].frequency = 5;
  gFontCache[1].frequency = 1;
  // The same style as s, so the 30th request finds a cached font and replaces neither entry 0 nor
  // entry 1. Halving drops the remainder: 5 becomes 2 and 1 becomes 0.
  SKTextStyle u = styleOf("DejaVu Sans", 17);
  int before = gFontCache[entryOf(skGetFont(&u))].frequency;
  EXPECT_EQ(gFontCache[0].frequency, 2);
  EXPECT_EQ(gFontCache[1].frequency, 0);
  EXPECT_GE(before, 1);
}

TEST_F(FontCache, TextFontSelectsAndReleasesThroughTheCache) {
  // Bit 1 is bold and bit 4 is underline, together 5.
  SKTextStyle s = styleOf("DejaVu Sans", 14, 1 | 4);
  skTextFont(&s);
  EXPECT_EQ(port->textSize, 14);
  EXPECT_EQ(port->face, 5);
  HFONT f = HFONT(GetCurrentObject(gDraw.dc, OBJ_FONT));
  int e = entryOf(f);
  ASSERT_GE(e, 0);
  EXPECT_EQ(gFontCache[e].useCount, 1);
  LOGFONT lf;
  GetObject(f, sizeof lf, &lf);
  // A negative height asks GDI for a character height of 14 rather than a cell height.
  EXPECT_EQ(lf.lfHeight, -14);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfUnderline, 1);
  EXPECT_STREQ(lf.lfFaceName, "DejaVu Sans");
  // Switching to the system font gives up the cached one, so its use count returns to 0.
  skSystemFont();
  EXPECT_EQ(gFontCache[e].useCount, 0);
  SKTextStyle back;
  // The way back must restore the same style: height -14 becomes size 14, and weight and underline
  // become face 5.
  skLogFontToTextStyle(&lf, &back);
  EXPECT_EQ(back.font, s.font);
  EXPECT_EQ(back.face, 5);
  EXPECT_EQ(back.size, 14);
}

TEST_F(PortTest, DrawStringAtThePenAdvancesIt) {
  SKTextStyle s = styleOf("DejaVu Sans", 14);
  skTextFont(&s);
  skMoveTo(10, 50);
  PString text("Hello");
  // Measured before drawing, because the pen has to move by exactly this width, from 10 to 10 + w.
  int16_t w = skStringWidth(text);
  EXPECT_GT(w, 0);
  skDrawString(text);
  SKPoint pen;
  skGetPen(&pen);
  EXPECT_EQ(pen, MakeSKPoint(int16_t(10 + w), 50));
  SKFontMetrics m;
  skGetFontInfo(&m);
  QRect ink = inkBox();
  EXPECT_GE(ink.left(), 10);
  EXPECT_LE(ink.right(), 10 + w);
  EXPECT_GE(ink.top(), 50 - m.ascent);
  EXPECT_LT(ink.top(), 50);  // drawn on the baseline
  EXPECT_EQ(GetBkMode(gDraw.dc), OPAQUE);
  skDrawString(PString(" again"));  // continues on the same baseline
  skGetPen(&pen);
  EXPECT_GT(SKPointH(pen), 10 + w);
  skSystemFont();
}

TEST_F(PortTest, DrawStringWithTheHiddenPenDrawsNothing) {
  // An alignment that drawing does not use, so the check below proves that the draw call set its
  // own even though no ink appeared.
  SetTextAlign(gDraw.dc, TA_TOP);
  skHidePen();
  skMoveTo(10, 50);
  skDrawString(PString("Hidden"));
  EXPECT_EQ(inked(), 0);
  EXPECT_EQ(GetTextAlign(gDraw.dc), UINT(TA_BASELINE | TA_UPDATECP));
  skShowPen();
}

TEST(FontRecords, LoadedFromTheLibrary) {
  // A font record is a name padded with blanks, followed by a 16-bit size. The blanks are dropped
  // on loading, leaving "Arial", and the record has no style bits, so those in the style are kept.
  ScopedResources lib("resource \"dfft\" 33138\n  text \"Arial                         \"\n  i16 10\nend\n"
                      "resource \"mcft\" 1\n  text \"short\"\nend\n");
  SKTextStyle s;
  s.face = 3;
  skLoadFontRecord(&s, MakeFourCharCode("dfft"), 33138);
  PString name;
  skGetFontName(s.font, name);
  EXPECT_EQ(std::string(name.view()), "Arial");
  EXPECT_EQ(s.size, 10);
  EXPECT_EQ(s.face, 3);  // left as it was
  // A record that cannot be found raises a failure, and so does one too short for its fields, such
  // as the five bytes of "short".
  auto missing = CatchFailure([&] { skLoadFontRecord(&s, MakeFourCharCode("mcft"), 33139); });
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->code, kMemFullErr);
  auto shortOne = CatchFailure([&] { skLoadFontRecord(&s, MakeFourCharCode("mcft"), 1); });
  ASSERT_TRUE(shortOne);
}

TEST(FontRecords, TheViewFontsExist) {
  // These numbers exceed 32767, so the cast makes them negative: 33140 becomes -32396. The lookup
  // must still reach the same record.
  const std::pair<const char*, int16_t> records[] = {{"inft", int16_t(33140)}, {"info", int16_t(33141)}, {"rlft", int16_t(33142)}};
  for (auto [type, number] : records) {
    SKTextStyle s;
    EXPECT_FALSE(CatchFailure([&] { skLoadFontRecord(&s, skOSTypeFromCStr(type), number); })) << type;
    EXPECT_GT(s.size, 0) << type;
  }
}

}  // namespace
