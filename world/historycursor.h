// The cursor over one recorded frame's values that the world hands its recorders when it shows
// that frame: each recorder reads its values in the order of its value-fields record.
#pragma once

#include <cstddef>
#include <vector>

#include "toolbox/types.h"

class THistoryCursor {
 public:
  virtual ~THistoryCursor() = default;
  // The value at the cursor (0 past the frame's end).
  virtual Extended ReadValue() const = 0;
  virtual void NextValue() = 0;
};

// A cursor over values already unpacked from the history block.
class TValueArrayCursor : public THistoryCursor {
 public:
  explicit TValueArrayCursor(const std::vector<Extended>& values) : fValues(values) {}
  Extended ReadValue() const override { return fAt < fValues.size() ? fValues[fAt] : 0; }
  void NextValue() override { ++fAt; }
  size_t Position() const { return fAt; }

 private:
  const std::vector<Extended>& fValues;
  size_t fAt = 0;
};

inline Extended HistoryReadValue(const THistoryCursor* cursor) { return cursor->ReadValue(); }
inline void HistoryNextValue(THistoryCursor* cursor) { cursor->NextValue(); }
