// Interval lists as sets of frames, and the meter field's scale: automatic range with its
// cadence, paging, degenerate scales, the pixel caches and the two value-text formats.
#include "run/meterfield.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "world/unithandler.h"

namespace {

using Ranges = std::vector<std::pair<int, int>>;

Ranges RangesOf(TIntervalList& list) {
  Ranges out;
  for (int32_t i = 1; i <= list.RangeCount(); ++i) out.emplace_back(list.RangeAt(i).start, list.RangeAt(i).end);
  return out;
}

struct List {
  List() { list->Init(); }
  ~List() { list->Free(); }
  TIntervalList* operator->() { return list; }
  TIntervalList& operator*() { return *list; }
  TIntervalList* list = new TIntervalList;
};

TEST(IntervalList, AddMergesNeighboursAndRemoveSplits) {
  List l;
  l->Add(5);
  l->Add(7);
  EXPECT_EQ(RangesOf(*l), (Ranges{{5, 5}, {7, 7}}));
  // 6 touches both single-frame ranges, so 5, 6 and 7 become one range; removing 6 again has to
  // split it in two.
  l->Add(6);
  EXPECT_EQ(RangesOf(*l), (Ranges{{5, 7}}));
  l->Add(6);  // already held
  EXPECT_EQ(RangesOf(*l), (Ranges{{5, 7}}));
  l->Remove(6);
  EXPECT_EQ(RangesOf(*l), (Ranges{{5, 5}, {7, 7}}));
  l->Remove(5);
  EXPECT_EQ(RangesOf(*l), (Ranges{{7, 7}}));
  l->Remove(9);  // not held
  EXPECT_EQ(RangesOf(*l), (Ranges{{7, 7}}));
  // 2 closes the gap between 3 and 1, and 8 joins 9 to the 7 already there. The two 16-bit limits
  // have a neighbour on one side only and stay ranges of their own.
  for (int v : {3, 1, 2, 9, 8, -32768, 32767}) l->Add(static_cast<int16_t>(v));
  EXPECT_EQ(RangesOf(*l), (Ranges{{-32768, -32768}, {1, 3}, {7, 9}, {32767, 32767}}));
  l->Remove(-32768);
  l->Remove(32767);
  l->Remove(1);
  l->Remove(9);
  EXPECT_EQ(RangesOf(*l), (Ranges{{2, 3}, {7, 8}}));
  EXPECT_TRUE(l->Contains(8));
  EXPECT_FALSE(l->Contains(6));
}

TEST(IntervalList, ManyMembersStayOrderedAndDisjoint) {
  List l;
  // Every third frame, then the ones between: one range at the end.
  for (int v = 0; v < 300; v += 3) l->Add(static_cast<int16_t>(v));
  EXPECT_EQ(l->RangeCount(), 100);
  // From the top down, 299 starts a range of its own and 298 joins it to 297; then each pair such
  // as 296 and 295 closes the next gap.
  for (int v = 299; v >= 0; --v)
    if (v % 3) l->Add(static_cast<int16_t>(v));
  EXPECT_EQ(RangesOf(*l), (Ranges{{0, 299}}));
}

// TruncateFrom drops the given frame and all after it: a cut at 6 shortens {2, 9} to {2, 5} and
// takes {12, 14} away whole.
TEST(IntervalList, TruncateFrom) {
  struct Case {
    Ranges before;
    int from;
    Ranges after;
  } cases[] = {
      {{{2, 9}, {12, 14}}, 6, {{2, 5}}},
      {{{2, 9}, {12, 14}}, 2, {}},
      {{{2, 9}, {12, 14}}, 10, {{2, 9}}},  // in a gap
      {{{2, 9}, {12, 14}}, 14, {{2, 9}, {12, 13}}},
      {{{2, 9}, {12, 14}}, 20, {{2, 9}, {12, 14}}},
      {{{2, 9}, {12, 14}}, -5, {}},
      {{}, 0, {}},
  };
  for (const Case& c : cases) {
    List l;
    for (auto [s, e] : c.before)
      for (int v = s; v <= e; ++v) l->Add(static_cast<int16_t>(v));
    l->TruncateFrom(static_cast<int16_t>(c.from));
    EXPECT_EQ(RangesOf(*l), c.after) << "from " << c.from;
  }
}

// FirstGap is the lowest frame from 0 up that is not held, so {-3, 2} gives 3; LastGap is the
// highest free one up to 32767, so {40, 32767} gives 39. An empty list answers a first start of
// 32767 and a last end of 0.
TEST(IntervalList, EndsAndGaps) {
  struct Case {
    Ranges ranges;
    int firstStart, lastEnd, firstGap, lastGap;
  } cases[] = {
      {{}, 32767, 0, 0, 32767},
      {{{0, 4}, {9, 9}}, 0, 9, 5, 32767},
      {{{3, 4}}, 3, 4, 0, 32767},
      {{{9, 32767}}, 9, 32767, 0, 8},
      {{{-3, 2}, {40, 32767}}, -3, 32767, 3, 39},
  };
  for (const Case& c : cases) {
    List l;
    // The counter is an int: a 16-bit one could never pass an end of 32767 and the loop would not
    // stop.
    for (auto [s, e] : c.ranges)
      for (int v = s; v <= e; ++v) l->Add(static_cast<int16_t>(v));
    EXPECT_EQ(l->FirstStart(), c.firstStart);
    EXPECT_EQ(l->LastEnd(), c.lastEnd);
    EXPECT_EQ(l->FirstGap(), c.firstGap);
    EXPECT_EQ(l->LastGap(), c.lastGap);
  }
}

struct Field : ::testing::Test {
  Field() { f = InitializeOrFree(NewMeterField(), [](TMeterField& m) { m.Initialize(); }); }
  ~Field() override { f->Free(); }
  // One frame read back as the meter does it: recorded, then scaled with the frame's cadence.
  bool Frame(int16_t frame, Extended x) {
    // The first flag of AutoScale holds automatic growth back and is false on frames 3, 7, 11 and
    // so on; the second allows shrinking, on frames 63, 127 and so on.
    f->RecordValue(frame, x, true);
    return f->AutoScale(frame % 4 != 3, frame % 64 == 63);
  }
  TMeterField* f;
};

TEST_F(Field, DefaultsAndSetRange) {
  EXPECT_EQ(f->fMin, 0);
  EXPECT_EQ(f->fMax, 1);
  EXPECT_EQ(f->fSpan, 1);
  EXPECT_EQ(f->fShown, 1);
  EXPECT_EQ(f->fSeenMin, kNoExtreme);
  EXPECT_EQ(f->fSeenMax, -kNoExtreme);
  ASSERT_NE(f->fSource, nullptr);
  f->RecordValue(4, 3, false);  // outside [0, 1]
  EXPECT_TRUE(f->Contains(4));
  // The ends are put in order. A new range also empties the list of out-of-range frames, since
  // frame 4 was judged against [0, 1].
  f->SetRange(5, 1);
  EXPECT_EQ(f->fMin, 1);
  EXPECT_EQ(f->fMax, 5);
  EXPECT_EQ(f->fSpan, 4);
  EXPECT_EQ(f->RangeCount(), 0);
  // The dash flag applies the range again, so the out-of-range frames go too.
  f->RecordValue(7, 9, false);
  f->SetDashFlag(1);
  EXPECT_EQ(f->RangeCount(), 0);
}

TEST_F(Field, PagingMovesOneSpanPerFrame) {
  f->fWrap = 1;
  f->SetRange(0, 10);
  // The scale keeps its width of 10 and moves a single page toward the value in each call, so 35
  // is still outside after two frames.
  EXPECT_TRUE(Frame(0, 35));  // paging ignores the cadence
  EXPECT_EQ(f->fMin, 10);
  EXPECT_EQ(f->fMax, 20);
  EXPECT_TRUE(Frame(1, 35));
  EXPECT_EQ(f->fMin, 20);
  EXPECT_EQ(f->fMax, 30);
  EXPECT_TRUE(Frame(2, -1));
  EXPECT_EQ(f->fMin, 10);
  EXPECT_EQ(f->fMax, 20);
  EXPECT_FALSE(Frame(3, 15));
}

TEST_F(Field, AutoRangeGrowsOnlyOnItsCadence) {
  f->fAutoRange = 1;
  EXPECT_FALSE(Frame(0, 2));
  EXPECT_FALSE(Frame(1, 3));
  EXPECT_FALSE(Frame(2, 2.5));
  EXPECT_EQ(f->fMax, 1);
  // Extremes are gathered on the held-back frames too: frame 3 brings only 2.5, but the 3 seen on
  // frame 1 sets the maximum to 2 * 3 - 0 = 6.
  EXPECT_TRUE(Frame(3, 2.5));
  EXPECT_EQ(f->fMin, 0);
  EXPECT_EQ(f->fMax, 6);
}

TEST_F(Field, AutoRangeBothSidesAndBelow) {
  f->fAutoRange = 1;
  f->SetValue(-1, true);
  f->SetValue(2, true);
  EXPECT_TRUE(f->AutoScale(false, false));
  EXPECT_EQ(f->fMin, -4);  // 2·(-1) - 2
  EXPECT_EQ(f->fMax, 5);   // 2·2 - (-1)
  f->ResetExtremes();
  // Only the lower end is passed, so only it moves; the 5 subtracted below is the current upper
  // end.
  f->SetValue(-5, true);
  EXPECT_TRUE(f->AutoScale(false, false));
  EXPECT_EQ(f->fMin, -15);  // 2·(-5) - 5
  EXPECT_EQ(f->fMax, 5);
}

TEST_F(Field, AutoRangeShrinksEvery64thFrame) {
  f->fAutoRange = 1;
  for (int16_t frame = 0; frame < 63; ++frame) EXPECT_FALSE(Frame(frame, frame % 2 ? 0.4L : 0.45L));
  EXPECT_EQ(f->fMax, 1);
  EXPECT_TRUE(Frame(63, 0.42L));
  // The values seen run from 0.4 to 0.45; the new scale adds that width of 0.05 on both sides.
  EXPECT_NEAR(static_cast<double>(f->fMin), 0.35, 1e-15);
  EXPECT_NEAR(static_cast<double>(f->fMax), 0.5, 1e-15);
}

TEST_F(Field, NoRangingWithoutTheOptions) {
  f->SetValue(50, true);
  EXPECT_FALSE(f->AutoScale(false, true));
  EXPECT_EQ(f->fSeenMax, -kNoExtreme);  // nothing tracked with automatic range off
  f->fAutoRange = 1;
  f->SetValue(-kNoExtreme, true);  // the "nothing seen" marks are never recorded
  f->SetValue(kNoExtreme, true);
  EXPECT_EQ(f->fSeenMin, kNoExtreme);
  EXPECT_EQ(f->fSeenMax, -kNoExtreme);
  EXPECT_FALSE(f->AutoScale(false, true));
}

TEST_F(Field, DegenerateScalesNeverDivide) {
  const Extended inf = std::numeric_limits<Extended>::infinity();
  // A span of 0 or infinity gives no usable quotient, for example (7 + inf) / inf; the position is
  // then 0.
  for (auto [lo, hi] : {std::pair<Extended, Extended>{3, 3}, {0, inf}, {-inf, inf}}) {
    f->SetRange(lo, hi);
    f->SetValue(7, false);
    EXPECT_EQ(f->Normalize(7), 0);
    // Clearing the flag forces a new conversion; a pixel kept from before would hide the result of
    // this range.
    f->fCacheValid = 0;
    EXPECT_EQ(f->ValuePixel(100), 0);
    f->fZeroValid = 0;
    EXPECT_EQ(f->ZeroPixel(100), 0);
  }
  // A zero scale with automatic range: shrinking compares without dividing by the span.
  f->SetRange(3, 3);
  f->fAutoRange = 1;
  f->SetValue(3, true);
  EXPECT_FALSE(f->AutoScale(false, true));
}

TEST_F(Field, PixelCaches) {
  f->SetRange(-1, 3);
  // 0 lies 1/4 of the way from -1 to 3, which is pixel 50 of 200; 2 lies at 3/4, pixel 150.
  EXPECT_EQ(f->ZeroPixel(200), 50);
  f->SetValue(2, false);
  EXPECT_EQ(f->ValuePixel(200), 150);
  f->SetValue(2, false);  // the same value keeps the cache
  EXPECT_EQ(f->fCacheValid, 1);
  f->SetValue(1e30L, false);
  EXPECT_EQ(f->ValuePixel(200), 8191);  // clamped to the screen coordinates
  // A value of exactly 0 takes the zero pixel as last computed, without converting again.
  f->fZeroPixel = 77;
  f->SetValue(0, false);
  EXPECT_EQ(f->ValuePixelOrZero(200), 77);
  f->SetValue(1, false);
  EXPECT_EQ(f->ValuePixelOrZero(200), 100);
}

TEST_F(Field, ValueReadBackKeepsTheFormula) {
  f->fSource->SetText("y[3]");
  // Setting the value leaves the source a formula instead of turning it into a constant.
  f->SetValue(4.5, false);
  EXPECT_TRUE(f->fSource->IsFormula());
  EXPECT_EQ(f->Value(), 4.5);
}

TEST(FieldText, ExportFormatNeverComesFromTheDisplayCache) {
  InitUnitModule();
  TUnitHandler* h = NewUnitHandler();
  h->LoadUnitSystem(1);
  TMeterField* f = InitializeOrFree(NewMeterField(), [](TMeterField& m) { m.Initialize(); });
  f->SetValue(1.25L, false);
  PString display, exported;
  f->GetValueText(h, kDisplayFormat, &display);
  EXPECT_EQ(f->fCacheValid, 1);
  f->fValueText = "stale";  // what an out-of-date display cache would hold
  f->GetValueText(h, kExportFormat, &exported);
  // Equal texts show that the export was formatted from the value, as the cache said "stale" by
  // then.
  EXPECT_EQ(std::string(exported.view()), std::string(display.view()));
  EXPECT_EQ(std::string(f->fValueText.view()), "stale");  // left alone by the export
  f->GetValueText(nullptr, kExportFormat, &exported);
  EXPECT_TRUE(exported.empty());
  f->Free();
  h->Free();
  TermUnitModule();
}

}  // namespace
