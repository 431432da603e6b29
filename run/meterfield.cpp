/*
 * Keeps one displayed value together with its scale, the set of frames that fell outside that
 * scale, and the text and pixel positions computed from it. A frame's value arrives through
 * RecordValue, which tests it against the current scale and then stores it in the value object.
 * AutoScale may afterwards choose a new scale, which empties the frame set. The display text and
 * the value pixel share one flag, fCacheValid, so a caller that changes style, size or scale has
 * to clear the flags before drawing again.
 */
#include "run/meterfield.h"

#include <cmath>

#include "toolbox/extended.h"
#include "toolbox/port.h"
#include "world/unithandler.h"

// ---------------------------------------------------------------- TIntervalList

void TIntervalList::Init() {
  ArrayInit(0, sizeof(IntervalRange), this);
  fChunk = 32;  // ranges are added one frame at a time
}

IntervalRange TIntervalList::RangeAt(int32_t index) {
  IntervalRange r{};
  ArrayGetElements(index, &r, 1, this);
  return r;
}

void TIntervalList::PutRange(int32_t index, IntervalRange r) { ArraySetElements(index, &r, 1, this); }

// The loop ends with lo just past the last range below v. With ranges 2..4 and 8..9, v = 6 moves
// lo to 2 and then hi to 1, so insertAt is 2 and the answer 0. An empty list gives insertAt 1.
int32_t TIntervalList::Find(int16_t v, int32_t* insertAt) {
  int32_t lo = 1, hi = fCount;
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    IntervalRange r = RangeAt(mid);
    if (r.start > v) hi = mid - 1;
    else if (r.end < v) lo = mid + 1;
    else {
      *insertAt = mid;
      return mid;
    }
  }
  *insertAt = lo;
  return 0;
}

bool TIntervalList::Contains(int16_t v) {
  int32_t at;
  return Find(v, &at) != 0;
}

int16_t TIntervalList::FirstStart() { return fCount == 0 ? 32767 : RangeAt(1).start; }

int16_t TIntervalList::LastEnd() { return fCount == 0 ? 0 : RangeAt(fCount).end; }

int16_t TIntervalList::FirstGap() {
  if (fCount == 0) return 0;
  IntervalRange first = RangeAt(1);
  // A leading range of -5..3 gives 4; a first range that starts above 0 leaves 0 itself missing.
  if (first.start > 0) return 0;
  return first.end == 32767 ? 32767 : static_cast<int16_t>(first.end + 1);
}

int16_t TIntervalList::LastGap() {
  if (fCount == 0) return 32767;
  IntervalRange last = RangeAt(fCount);
  if (last.end < 32767) return 32767;
  return last.start == -32768 ? -32768 : static_cast<int16_t>(last.start - 1);
}

// The neighbours of the insertion point are the only ranges v can touch; the sums are taken
// in 32 bits so that the ends of the 16-bit range do not wrap.
void TIntervalList::Add(int16_t v) {
  int32_t at;
  if (Find(v, &at) != 0) return;
  const int32_t before = at - 1, after = at;  // indexes of the ranges below and above v
  const bool joinsBelow = before >= 1 && RangeAt(before).end + 1 == static_cast<int32_t>(v);
  const bool joinsAbove = after <= fCount && RangeAt(after).start - 1 == static_cast<int32_t>(v);
  // Filling the hole between two ranges must merge them, or the list would hold adjacent ranges:
  // adding 5 to 2..4 and 6..9 leaves 2..9.
  if (joinsBelow && joinsAbove) {
    IntervalRange low = RangeAt(before);
    low.end = RangeAt(after).end;
    PutRange(before, low);
    ArrayDeleteElements(after, 1, this);
  } else if (joinsBelow) {
    IntervalRange low = RangeAt(before);
    low.end = v;
    PutRange(before, low);
  } else if (joinsAbove) {
    IntervalRange high = RangeAt(after);
    high.start = v;
    PutRange(after, high);
  } else {
    IntervalRange single{v, v};
    ArrayInsertElements(at, &single, 1, this);
  }
}

void TIntervalList::Remove(int16_t v) {
  int32_t at;
  int32_t index = Find(v, &at);
  if (index == 0) return;
  IntervalRange r = RangeAt(index);
  if (r.start == v && r.end == v) {
    ArrayDeleteElements(index, 1, this);
  } else if (r.start == v) {
    r.start = static_cast<int16_t>(v + 1);
    PutRange(index, r);
  } else if (r.end == v) {
    r.end = static_cast<int16_t>(v - 1);
    PutRange(index, r);
  } else {
    // Here v lies strictly inside the range, so neither step can wrap. Removing 5 from 2..9 writes
    // 6..9 in place and inserts 2..4 before it, which keeps the order.
    IntervalRange lower{r.start, static_cast<int16_t>(v - 1)};
    r.start = static_cast<int16_t>(v + 1);
    PutRange(index, r);
    ArrayInsertElements(index, &lower, 1, this);
  }
}

void TIntervalList::TruncateFrom(int16_t v) {
  int32_t at;
  int32_t index = Find(v, &at);
  // When v falls in a gap, the insertion point is already the first range above it. With 2..4,
  // 6..9 and 12..12, v = 7 shortens the second range to 6..6 and drops from the third on.
  int32_t firstDropped = at;
  if (index != 0) {
    IntervalRange r = RangeAt(index);
    if (r.start == v) {
      firstDropped = index;
    } else {
      r.end = static_cast<int16_t>(v - 1);
      PutRange(index, r);
      firstDropped = index + 1;
    }
  }
  if (firstDropped <= fCount) ArrayDeleteElements(firstDropped, fCount - firstDropped + 1, this);
}

void TIntervalList::Clear() {
  if (fCount > 0) ArrayDeleteElements(1, fCount, this);
}

// ---------------------------------------------------------------- TMeterField

TMeterField* NewMeterField() { return new TMeterField; }

TMeterField::~TMeterField() { FreeObject(fSource); }

void TMeterField::Initialize() {
  Init();
  fLabel = PString();
  fValueText = PString();
  fDashFlag = 0;
  fMin = 0;
  fMax = 1;
  fSpan = 1;
  fColour = SKColor{};  // black
  fShown = 1;
  fAutoRange = 0;
  fUnit = 0;
  fWrap = 0;
  fPixel = fPrevPixel = 0;
  fCacheValid = 0;
  fZeroPixel = 0;
  fZeroValid = 0;
  fSource = NewEquation();
  ResetExtremes();
}

void TMeterField::GetValueText(TUnitHandler* handler, int16_t formatType, PString* out) {
  const bool display = formatType == kDisplayFormat;
  if (display && fCacheValid) {
    *out = fValueText;
    return;
  }
  *out = PString();
  // Returning before the flag is set lets a later call with a handler format the value.
  if (handler == nullptr) return;
  // A digit limit this high lets the document's own number of digits apply.
  handler->FormatValue(fUnit, formatType, 32767, Value(), out);
  if (display) {
    fValueText = *out;
    fCacheValid = 1;
  }
}

Extended TMeterField::Normalize(Extended x) {
  if (!std::isfinite(fSpan) || fSpan == 0) return 0;
  return (x - fMin) / fSpan;
}

Extended TMeterField::NormalizedValue() { return Normalize(Value()); }

void TMeterField::ResetExtremes() {
  // With the minimum starting at the top and the maximum at the bottom, the first tracked value
  // becomes both.
  fSeenMin = kNoExtreme;
  fSeenMax = -kNoExtreme;
}

bool TMeterField::AutoScale(bool skip, bool mayShrink) {
  // Paging is checked on every call, even with skip set; automatic ranging waits for a call
  // without it.
  if (!(fWrap || (!skip && fAutoRange))) return false;
  const Extended v = Value();
  const Extended lo = fMin, hi = fMax;
  Extended seenLo = lo, seenHi = hi;
  if (fAutoRange && !fWrap) {
    // A missing extreme is replaced by the scale's own end, so it neither widens the scale nor
    // makes the seen span look small.
    seenLo = ExtAbs(fSeenMin) == kNoExtreme ? lo : fSeenMin;
    seenHi = ExtAbs(fSeenMax) == kNoExtreme ? hi : fSeenMax;
  }
  Extended newLo = lo, newHi = hi;
  if (fWrap) {
    // One span per call, however far outside the value lies.
    if (v > hi) {
      // A value of 12 on a scale of 0..10 pages to 10..20. The extremes seen on the old page are
      // dropped.
      newLo = hi;
      newHi = 2 * hi - lo;
      ResetExtremes();
    } else if (v < lo) {
      newLo = 2 * lo - hi;
      newHi = lo;
      ResetExtremes();
    }
  } else if (seenHi > hi && seenLo < lo) {
    // An end that was passed moves beyond the seen extreme by the full distance to the other end.
    // On 0..10, seeing 12 gives 0..24; seeing both -1 and 11 gives -13..23.
    newLo = 2 * seenLo - seenHi;
    newHi = 2 * seenHi - seenLo;
  } else if (seenHi > hi) {
    newHi = 2 * seenHi - lo;
  } else if (seenLo < lo) {
    newLo = 2 * seenLo - hi;
  } else if (mayShrink) {
    // The seen span against a tenth of the scale, multiplied rather than divided so that a
    // zero scale never divides.
    const Extended s = seenHi - seenLo;
    // Seen values of 40..45 on 0..100 span 5, less than 10, so the scale becomes 35..50. Requiring
    // s > 0 keeps a constant value from collapsing the scale to zero width.
    if (s > 0 && s < (hi - lo) * 0.1L) {
      newLo = seenLo - s;
      newHi = seenHi + s;
    }
  }
  if (newLo == lo && newHi == hi) return false;
  SetRange(newLo, newHi);
  return true;
}

// The value is stored into the value object without touching a formula it holds: the
// meter's formulas travel to the engine, and a value read back must not replace them.
void TMeterField::SetValue(Extended x, bool track) {
  // An unchanged value keeps its cache. The negated equality lets a NaN be stored, since it
  // compares equal to nothing.
  if (fSource != nullptr && !(x == fSource->fValue)) {
    fCacheValid = 0;
    fSource->StoreValue(x);
  }
  if (track && fAutoRange) {
    // A value equal to the sentinel is not recorded, because AutoScale would read it as nothing
    // seen.
    if (x != -kNoExtreme) fSeenMin = ExtMin(fSeenMin, x);
    if (x != kNoExtreme) fSeenMax = ExtMax(fSeenMax, x);
  }
}

void TMeterField::RecordValue(int16_t frame, Extended x, bool track) {
  // The frame is judged by the scale in force before AutoScale reacts to it.
  if (x < fMin || x > fMax) Add(frame);
  SetValue(x, track);
}

void TMeterField::SetUnit(UnitCode code) {
  fUnit = code;
  fCacheValid = 0;
}

void TMeterField::SetDashFlag(int16_t v) {
  if (v == fDashFlag) return;
  fDashFlag = v;
  SetRange(fMin, fMax);
}

// The pixel caches are left as they are, so callers clear them after changing the scale.
void TMeterField::SetRange(Extended lo, Extended hi) {
  if (lo > hi) {
    SetRange(hi, lo);
    return;
  }
  fMin = lo;
  fMax = hi;
  Clear();  // frames out of range under the old scale no longer apply
  fSpan = hi - lo;
}

int16_t TMeterField::ZeroPixel(int16_t n) {
  // The cached pixel does not remember n, so a new extent needs fZeroValid cleared first. For a
  // scale of -10..30 and n = 100, zero lies at 0.25 * 100 = 25.
  if (!fZeroValid) {
    fZeroPixel = ExtToCoordClamped(Normalize(0) * n);
    fZeroValid = 1;
  }
  return fZeroPixel;
}

int16_t TMeterField::ValuePixel(int16_t n) {
  if (!fCacheValid) {
    fPixel = ExtToCoordClamped(NormalizedValue() * n);
    fCacheValid = 1;
  }
  return fPixel;
}

int16_t TMeterField::ValuePixelOrZero(int16_t n) {
  if (!fCacheValid) {
    const Extended v = Value();
    // A zero value takes fZeroPixel without looking at fZeroValid, so ZeroPixel must have been
    // called since the last invalidation.
    fPixel = v == 0 ? fZeroPixel : ExtToCoordClamped(Normalize(v) * n);
    fCacheValid = 1;
  }
  return fPixel;
}

void TMeterField::SetForeColour() { skRGBForeColor(&fColour); }

void TMeterField::GetUnitName(TUnitHandler* handler, PString* out) {
  *out = PString();
  if (handler != nullptr) handler->GetUnitName(fUnit, out);
}
