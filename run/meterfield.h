// The quantities of a meter. A TIntervalList is a sorted set of 16-bit integers kept as
// disjoint, non-adjacent closed ranges; a TMeterField is one displayed quantity: its value
// object, label, colour and unit, its scale with automatic ranging and paging, the set of
// recorded frames at which its value lay outside the scale, and the caches drawing uses.
#pragma once

#include <cstdint>

#include "toolbox/dynarray.h"
#include "toolbox/streamtypes.h"
#include "world/equation.h"

class TUnitHandler;

// One closed range of an interval list, start <= end.
struct IntervalRange {
  int16_t start;
  int16_t end;
};

class TIntervalList : public TDynamicArray {
 public:
  virtual void Init();
  virtual bool Contains(int16_t v);
  // The first range's start, 32767 when empty.
  virtual int16_t FirstStart();
  // The last range's end, 0 when empty.
  virtual int16_t LastEnd();
  // The first value missing behind a leading range that reaches 0 or below; 0 otherwise.
  virtual int16_t FirstGap();
  // The last value missing before a trailing range that reaches 32767; 32767 otherwise.
  virtual int16_t LastGap();
  virtual void Add(int16_t v);
  virtual void Remove(int16_t v);
  // Removes every member >= v.
  virtual void TruncateFrom(int16_t v);
  virtual void Clear();

  int32_t RangeCount() const { return fCount; }
  IntervalRange RangeAt(int32_t index);  // 1-based

 protected:
  // Binary search over the ranges: answers the index of the range holding v, or 0 with
  // *insertAt the index before which a range of v alone would keep the order.
  int32_t Find(int16_t v, int32_t* insertAt);
  void PutRange(int32_t index, IntervalRange r);
};

// "Nothing seen" for the recorded extremes, and the magnitude that marks a missing extreme.
constexpr Extended kNoExtreme = 3.4e38L;

// Value-text format types: what the meter shows, and what the data export writes.
constexpr int16_t kDisplayFormat = 0;
constexpr int16_t kExportFormat = 1;

class TMeterField : public TIntervalList {
 public:
  ~TMeterField() override;
  // The defaults of a new field; makes the value object (memory full passes on).
  void Initialize() override;
  // The value as text: the display format is cached in fValueText; the export format is
  // formatted afresh every time and leaves the display cache alone. Empty without a handler.
  virtual void GetValueText(TUnitHandler* handler, int16_t formatType, PString* out);
  // (x - fMin) / fSpan; 0 when the span is zero or not finite, so nothing divides by it.
  virtual Extended Normalize(Extended x);
  virtual Extended NormalizedValue();
  virtual void ResetExtremes();
  // Automatic range and paging for one frame read back; true when the scale changed.
  virtual bool AutoScale(bool skip, bool mayShrink);
  virtual void SetValue(Extended x, bool track);
  virtual void RecordValue(int16_t frame, Extended x, bool track);
  virtual void SetUnit(UnitCode code);
  virtual void SetDashFlag(int16_t v);
  // The scale [lo, hi] (swapped when lo > hi); empties the out-of-range frames.
  virtual void SetRange(Extended lo, Extended hi);
  virtual int16_t ZeroPixel(int16_t n);
  virtual int16_t ValuePixel(int16_t n);
  virtual int16_t ValuePixelOrZero(int16_t n);
  virtual void SetForeColour();
  virtual void GetUnitName(TUnitHandler* handler, PString* out);

  Extended Value() const { return fSource ? fSource->fValue : 0; }

  PString fLabel;
  TEquation* fSource = nullptr;
  int16_t fDashFlag = 0;
  Extended fMin = 0;
  Extended fMax = 0;
  Extended fSpan = 0;
  SKColor fColour;
  int16_t fShown = 0;
  int16_t fAutoRange = 0;
  UnitCode fUnit = 0;
  int16_t fWrap = 0;
  Extended fSeenMin = 0;
  Extended fSeenMax = 0;
  int16_t fPixel = 0;
  int16_t fPrevPixel = 0;
  PString fValueText;
  int16_t fCacheValid = 0;
  int16_t fZeroPixel = 0;
  int16_t fZeroValid = 0;
};

// A field with every member zeroed; Initialize gives it its defaults.
TMeterField* NewMeterField();
