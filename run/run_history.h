// THistory: the recorded frames of a world, one relocatable block holding the engine's
// 46-byte header and one record of 10-byte reals per frame. With a wrap length w > 0 the
// history is a ring: frame 0 keeps slot 0 and frames 1, 2, ... cycle through slots 1 to w.
// With the document it is saved as record 19999, its values as big-endian 4-byte floats.
#pragma once

#include <cstdint>

#include "toolbox/blocks.h"
#include "toolbox/tagreader.h"
#include "toolbox/tagwriter.h"
#include "world/historybase.h"
#include "world/historycursor.h"

constexpr int16_t kHistoryRecord = 19999;
constexpr uint32_t kHistoryHeaderSize = 46;
constexpr uint32_t kHistoryFileHeaderSize = 40;
constexpr uint32_t kHistoryTrailerSize = 24;
constexpr uint32_t kHistoryMinSize = 58926;  // the header and 5888 values
constexpr int32_t kHistoryValueSize = 10;
// Frame numbers are 16-bit with 0x7FFF meaning none: a history keeps at most this many. A ring
// goes on up to frame number 32766, so its count of stored frames reaches one more.
constexpr int32_t kMaxHistoryFrames = 32766;
// Header fields (little-endian int32 at these offsets).
constexpr uint32_t kWrapLengthOffset = 34;
constexpr uint32_t kStoredFramesOffset = 38;
constexpr uint32_t kFrameSizeOffset = 42;

class THistory : public TWorldHistory {
 public:
  SK_CLASS(464, TWorldHistory)
  ~THistory() override;
  void Initialize() override;

  virtual uint8_t* BlockPtr();
  virtual uint8_t* FirstFramePtr();
  virtual uint8_t* FramePtr(int16_t n);
  void Allocate() override;
  virtual void SetFrameCount(int32_t n);
  virtual int32_t BlockSize() { return static_cast<int32_t>(fHistSize); }
  virtual void Grow();
  // Never fails.
  virtual void Clear();
  virtual void SetValuesPerFrame(int16_t n);
  int16_t TruncateAfterCurrent() override;
  virtual void DropLastFrame();
  virtual void KeepUpToCurrent();
  virtual void Resize(uint32_t size);
  // Takes over a block read from a document (element size 4: file form; 10: memory form);
  // clears the caller's reference.
  virtual void AdoptBlock(int32_t elementSize, Handle* block);
  virtual Handle GetBlock(int32_t* elementSize);
  virtual int16_t Lock(int16_t lock);
  virtual int16_t FrameCount();
  int16_t WrappedFrames() override;
  int16_t LastFrame() override { return static_cast<int16_t>(FrameCount() - 1); }
  virtual void SetWrap(int16_t on);
  virtual bool IsWrapping() { return WrapLength() != 0; }
  void Purge(int16_t purge) override;
  int16_t CurrentFrame() const override { return fCurrentFrame; }

  // ---- the value cursor ----
  void SeekFrame(int16_t n);
  int16_t ValuesPerFrame() const { return fValuesPerFrame; }
  void SetCurrentFrame(int16_t n) { fCurrentFrame = n; }
  void SkipValues(int32_t k) { fCursor += static_cast<int64_t>(k) * kHistoryValueSize; fValueIndex += k; }
  void BackValues(int32_t k) { SkipValues(-k); }
  Extended ReadNextValue();
  void BackOneValue() { BackValues(1); }
  Extended ReadPrevValue();
  int32_t ValueIndex() const { return fValueIndex; }

  int16_t WrapLength();
  int32_t HeaderLong(uint32_t offset);
  void SetHeaderLong(uint32_t offset, int32_t value);

  int32_t fRecordSize = 0;
  int32_t fGrowthChunk = 0x6000;
  uint32_t fHistSize = 0;
  int16_t fCurrentFrame = -1;
  int16_t fValuesPerFrame = 0;
  Handle fHist = nullptr;
  int64_t fCursor = 0;  // byte offset of the next value in the block
  int32_t fValueIndex = 0;
};

// The value at the cursor, without moving it; 0 outside the block.
Extended HistoryReadValue(THistory* history);
void HistoryNextValue(THistory* history);
int16_t HistoryFrameIndex(THistory* history);

// The recorders read their values through the history's own cursor.
class THistoryFrameCursor : public THistoryCursor {
 public:
  explicit THistoryFrameCursor(THistory* history) : fHistory(history) {}
  Extended ReadValue() const override { return HistoryReadValue(fHistory); }
  void NextValue() override { HistoryNextValue(fHistory); }

 private:
  THistory* fHistory;
};

// Validation builds: the history's bookkeeping holds after a write (its size is its block's,
// the record size follows the values per frame, the counts are in range and the stored frames
// fit in the block); a failed check aborts. Nothing in other builds.
void ValidateHistory(THistory* history);

THistory* NewHistory();
// Installs the history factory of worlds.
void InitHistoryModule();

// The document form of the header and the values.
void HistoryHeaderToFile(const uint8_t* memory, uint8_t* file);
void HistoryHeaderFromFile(const uint8_t* file, uint8_t* memory);
// count values of 10 bytes at from become big-endian floats at to (which may be from).
void HistoryValuesToFloats(const uint8_t* from, uint8_t* to, uint32_t count);
// count big-endian floats at from become 10-byte values at to; back to front, so to may be
// from.
void HistoryValuesFromFloats(const uint8_t* from, uint8_t* to, uint32_t count);

// Record 19999: the whole block in the document form.
void WriteHistoryRecord(THistory* history, TTagWriter* writer);
// Reads record 19999 into the history (which must exist, else -108); every count is checked
// against the block, a bad one fails with -25002 and leaves the history cleared. Answers
// the failure code, 0 on success.
int16_t ReadHistoryRecord(THistory* history, TTagReader* reader);
