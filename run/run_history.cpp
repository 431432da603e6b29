/*
 * Keeps recorded frames in one relocatable block and converts that block to and from its document
 * form. Resize is where the block is created or changes size, and it keeps fHistSize equal to the
 * handle's real size; the frame counts live in the block's header, so they travel with the data.
 * SetValuesPerFrame has to come before frames are stored or located, because FramePtr and the size
 * calculations use fRecordSize. Reading goes from SeekFrame through a byte-offset cursor. Loading
 * checks a record's counts first, then AdoptBlock expands it and takes ownership.
 */
#include "run/run_history.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "toolbox/ext_image.h"
#include "toolbox/validate.h"

namespace {

// Widening each byte to unsigned before shifting keeps the top byte's shift out of signed
// overflow, and makes the result independent of host byte order and alignment.
int32_t GetLE32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
void PutLE32(uint8_t* p, int32_t v) {
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}
int32_t GetBE32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                              static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]));
}
void PutBE32(uint8_t* p, int32_t v) {
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (24 - 8 * i));
}
// The bit pattern is moved with memcpy because reading a float through an integer pointer breaks
// aliasing rules. 1.0f is 0x3F800000 and is stored as 3F 80 00 00.
void PutBEFloat(uint8_t* p, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  PutBE32(p, static_cast<int32_t>(u));
}
float GetBEFloat(const uint8_t* p) {
  auto u = static_cast<uint32_t>(GetBE32(p));
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

int32_t ClampChunk(int32_t n) { return std::clamp<int32_t>(n, 24576, 100000); }

// Free bytes that must remain after a block has grown, 786432; with fewer, Resize undoes the
// growth.
constexpr uint32_t kLowAfterGrowth = 0xC0000;

}  // namespace

THistory::~THistory() {
  if (fHist) {
    if (IsHandleLocked(fHist)) UnlockHandle(fHist);
    fHist = FreeHandle(fHist);
  }
}

void THistory::Initialize() {
  fRecordSize = 0;
  fGrowthChunk = 0x6000;
  fHistSize = 0;
  fCurrentFrame = -1;
  fHist = nullptr;
  fCursor = 0;
  fValueIndex = 0;
}

// The address holds only until the block moves, so fetch it again after anything that may resize
// the block.
uint8_t* THistory::BlockPtr() { return fHist ? HandleData(fHist) : nullptr; }
uint8_t* THistory::FirstFramePtr() { return BlockPtr() + kHistoryHeaderSize; }

uint8_t* THistory::FramePtr(int16_t n) {
  int32_t slot = n;
  int16_t w = WrapLength();
  // Slot 0 is outside the cycle. With w = 5, frame 5 stays in slot 5, frame 6 goes to slot 1, and
  // frame 10 gives remainder 0, which is mapped to slot 5 so that frame 0 is not overwritten.
  if (w > 0 && n > w) {
    slot = n % w;
    if (slot == 0) slot = w;
  }
  return BlockPtr() + kHistoryHeaderSize + static_cast<int64_t>(slot) * fRecordSize;
}

void THistory::Allocate() {
  fHist = AllocHandle(kHistoryMinSize);
  fHistSize = kHistoryMinSize;
  // The cleared bytes end just before the frame size field, so the wrap length and stored frame
  // count both start at zero.
  std::memset(HandleData(fHist), 0, 42);
}

// Without a block, or with one too short for the field, this answers 0, so an empty history reads
// as having no frames and no wrap.
int32_t THistory::HeaderLong(uint32_t offset) {
  return fHist && fHistSize >= offset + 4 ? GetLE32(BlockPtr() + offset) : 0;
}

void THistory::SetHeaderLong(uint32_t offset, int32_t value) {
  if (fHist && fHistSize >= offset + 4) PutLE32(BlockPtr() + offset, value);
}

int16_t THistory::WrapLength() { return static_cast<int16_t>(HeaderLong(kWrapLengthOffset)); }

int16_t THistory::FrameCount() { return static_cast<int16_t>(HeaderLong(kStoredFramesOffset)); }

// Sets the stored count and sizes the block for it, with room for at least 10 frames and at least
// kHistoryMinSize bytes besides the header. With 100-byte records, 1000 frames ask for 100046
// bytes, while 20 frames ask for the minimum, 58972.
void THistory::SetFrameCount(int32_t n) {
  if (n < 0) n = 0;
  if (n == FrameCount()) return;
  uint64_t needed = static_cast<uint64_t>(fRecordSize) * static_cast<uint64_t>(std::max<int32_t>(n, 10));
  if (needed <= kHistoryMinSize) needed = kHistoryMinSize;
  uint64_t size = needed + kHistoryHeaderSize;
  // Dropping frames must not enlarge the block, which the minimum size could otherwise cause.
  if (n < FrameCount()) size = std::min<uint64_t>(size, fHistSize);
  if (size > UINT32_MAX) RaiseFailure(kMemFullErr, 0);
  Resize(static_cast<uint32_t>(size));
  // The count is raised only after Resize has made room, so it does not promise frames the block
  // cannot hold.
  SetHeaderLong(kStoredFramesOffset, n);
  if (fCurrentFrame > n - 1) fCurrentFrame = static_cast<int16_t>(n - 1);
  ValidateHistory(this);
}

void THistory::Grow() {
  Resize(fHistSize + static_cast<uint32_t>(fGrowthChunk));
  ValidateHistory(this);
}

void THistory::Clear() {
  // Resizing to the minimum can mean growing, which may fail. The failure is swallowed, and the
  // counts are then zeroed in whatever block remains.
  CatchFailure([&] {
    SetValuesPerFrame(0);
    Resize(kHistoryMinSize);
  });
  SetHeaderLong(kWrapLengthOffset, 0);
  SetHeaderLong(kStoredFramesOffset, 0);
  fCurrentFrame = -1;
  ValidateHistory(this);
}

// Change this only while no frames are stored: FramePtr would look for existing frames at
// different offsets. The growth chunk is 100 records within limits: 10 values give 10000, raised
// to 24576; 50 give 50000; 200 give 200000, cut to 100000.
void THistory::SetValuesPerFrame(int16_t n) {
  fValuesPerFrame = n;
  fRecordSize = static_cast<uint16_t>(n * 10);
  fGrowthChunk = ClampChunk(fRecordSize * 100);
}

// Lowers only the count and keeps the block's size, so recording can go on in the same memory. A
// current frame of -1 leaves zero frames.
int16_t THistory::TruncateAfterCurrent() {
  SetHeaderLong(kStoredFramesOffset, fCurrentFrame + 1);
  ValidateHistory(this);
  return static_cast<int16_t>(fCurrentFrame + 1);
}

void THistory::DropLastFrame() {
  int16_t n = FrameCount();
  if (n < 2) return;
  std::memmove(FramePtr(static_cast<int16_t>(n - 1)), FramePtr(static_cast<int16_t>(n - 2)),
               static_cast<size_t>(fRecordSize));
  SetFrameCount(n - 1);
}

// Unlike TruncateAfterCurrent, this goes through SetFrameCount and can therefore give memory back.
void THistory::KeepUpToCurrent() { SetFrameCount(fCurrentFrame + 1); }

void THistory::Resize(uint32_t size) {
  size = std::max(size, kHistoryHeaderSize);
  if (size == fHistSize) return;
  bool growing = size > fHistSize;
  if (growing) FailIfMemoryLow();
  if (!fHist) {
    Handle h = AllocHandle(size);
    FailIfNull(h);
    fHist = h;
    fHistSize = size;
    // Only the header is zeroed, which is enough for the counts to read as zero; the value area is
    // not initialized here.
    std::memset(HandleData(fHist), 0, std::min<uint32_t>(size, kHistoryHeaderSize));
    return;
  }
  bool locked = IsHandleLocked(fHist);
  // A locked block cannot move, so the lock is lifted for the resize and put back on both the
  // success and the failure path. Pointers taken earlier may be stale even if the block was
  // locked.
  if (locked) UnlockHandle(fHist);
  uint32_t oldSize = fHistSize;
  OnFailure(
      [&] {
        if (growing) FailIfMemoryLow();
        SetHandleSizeOrFail(fHist, size);
        fHistSize = size;
        // Checked after growing, when the real remaining memory is known; raising here makes the
        // handler below shrink the block again.
        if (growing && CurrentMemoryFigures().freeBytes < kLowAfterGrowth) RaiseFailure(kMemFullErr, 0);
        if (locked) LockHandle(fHist);
      },
      [&](const Failure&) {
        // The nested catch keeps a failed shrink from replacing the original failure. The size is
        // then read from the handle, so fHistSize is right whether or not the shrink worked.
        if (GetHandleSize(fHist) > oldSize) CatchFailure([&] { SetHandleSizeOrFail(fHist, oldSize); });
        fHistSize = GetHandleSize(fHist);
        if (locked) LockHandle(fHist);
      });
}

// The values per frame are not taken from the block, so the caller sets them separately.
void THistory::AdoptBlock(int32_t elementSize, Handle* block) {
  Handle h = *block;
  uint32_t size = GetHandleSize(h);
  if (elementSize == 4) {
    if (size < kHistoryFileHeaderSize || (size - kHistoryFileHeaderSize) % 4 != 0)
      RaiseFailure(kBadBinaryData, 0);
    uint32_t k = (size - kHistoryFileHeaderSize) / 4;
    SetHandleSizeOrFail(h, kHistoryHeaderSize + 10 * k);
    // The address is taken after the resize, which may have moved the block.
    uint8_t* p = HandleData(h);
    uint8_t fileHeader[kHistoryFileHeaderSize];
    // The two header forms overlap in place: writing the 10-byte real at offset 8 would destroy
    // file fields from offset 12 on, so the file header is set aside first.
    std::memcpy(fileHeader, p, sizeof fileHeader);
    // Values go before the header, because the 46-byte header covers the first floats, which start
    // at offset 40. Two values turn a 48-byte block into 66 bytes.
    HistoryValuesFromFloats(p + kHistoryFileHeaderSize, p + kHistoryHeaderSize, k);
    HistoryHeaderFromFile(fileHeader, p);
  } else if (elementSize == 10) {
    if (size < kHistoryHeaderSize || (size - kHistoryHeaderSize) % 10 != 0) RaiseFailure(kBadBinaryData, 0);
  } else if (elementSize > 10) {
    if (size < kHistoryHeaderSize) RaiseFailure(kBadBinaryData, 0);
    SetHandleSizeOrFail(h, kHistoryHeaderSize + 10 * ((size - kHistoryHeaderSize) / static_cast<uint32_t>(elementSize)));
  } else {
    RaiseFailure(kBadBinaryData, 0);
  }
  // Up to here the history is untouched, so a failure leaves its old block in place and the new
  // one still with the caller.
  if (fHist) FreeHandle(fHist);
  fHist = h;
  fHistSize = GetHandleSize(h);
  *block = nullptr;
}

// The history keeps ownership of the returned handle, so the caller must not free it.
Handle THistory::GetBlock(int32_t* elementSize) {
  *elementSize = 10;
  return fHist;
}

// Answers the previous state, so a caller can lock, work, and pass the answer back to restore what
// it found.
int16_t THistory::Lock(int16_t lock) {
  if (!fHist) return 0;
  bool was = IsHandleLocked(fHist);
  if (lock && !was) LockHandle(fHist);
  if (!lock && was) UnlockHandle(fHist);
  return was ? 1 : 0;
}

// With w = 5 and s = 8 the ring holds frames 3 to 7, and the answer is 4: the oldest of them that
// remains once frame 8 takes the slot of frame 3.
int16_t THistory::WrappedFrames() {
  int16_t w = WrapLength(), s = FrameCount();
  return w > 0 && w < s ? static_cast<int16_t>(s - w + 1) : 0;
}

// Six stored frames give a wrap length of 5, so the next one, frame 6, reuses slot 1 and needs no
// more room. A single stored frame gives 0, which means no wrap.
void THistory::SetWrap(int16_t on) {
  SetHeaderLong(kWrapLengthOffset, on ? FrameCount() - 1 : 0);
  ValidateHistory(this);
}

void THistory::Purge(int16_t purge) {
  if (!fHist) return;
  if (purge) {
    if (IsHandleLocked(fHist)) UnlockHandle(fHist);
    return;
  }
  if (!IsHandleLocked(fHist)) LockHandle(fHist);
  if (HandleData(fHist) == nullptr) {
    // The contents are gone although the handle remains. Setting the size to 0 makes Resize,
    // called by Clear, allocate again instead of returning early on an unchanged size.
    fHistSize = 0;
    Clear();
  }
}

// The cursor follows the ring slot, while the value index follows the unwrapped frame number. With
// w = 5 and 3 values per frame, frame 7 lies in slot 2: cursor 46 + 2 * 30 = 106, index 21.
// Stepping past slot w does not return to slot 1, so seek again for each frame of a ring.
void THistory::SeekFrame(int16_t n) {
  fCursor = FramePtr(n) - BlockPtr();
  fValueIndex = n * fValuesPerFrame;
}

Extended THistory::ReadNextValue() {
  Extended v = HistoryReadValue(this);
  HistoryNextValue(this);
  return v;
}

// Reads at the cursor before stepping back, so the cursor must stand on the wanted value, not just
// after it.
Extended THistory::ReadPrevValue() {
  Extended v = HistoryReadValue(this);
  BackOneValue();
  return v;
}

Extended HistoryReadValue(THistory* h) {
  if (!h->fHist || h->fCursor < 0 || h->fCursor + kHistoryValueSize > static_cast<int64_t>(h->fHistSize))
    return 0;
  return GetExt(h->BlockPtr() + h->fCursor);
}

void HistoryNextValue(THistory* h) { h->SkipValues(1); }
int16_t HistoryFrameIndex(THistory* h) { return h->fCurrentFrame; }

void ValidateHistory(THistory* h) {
  if constexpr (!validation::kOn) return;
  if (!h->fHist) {
    SK_CHECK(h->fHistSize == 0, "a history without a block has size 0");
    return;
  }
  SK_CHECK(h->fHistSize == GetHandleSize(h->fHist), "the history's size is its block's");
  SK_CHECK(h->fHistSize >= kHistoryHeaderSize, "the history block holds its header");
  SK_CHECK(h->fValuesPerFrame >= 0 && h->fRecordSize == h->fValuesPerFrame * kHistoryValueSize,
           "the record size follows the values per frame");
  const int32_t frames = h->HeaderLong(kStoredFramesOffset);
  const int32_t wrap = h->HeaderLong(kWrapLengthOffset);
  SK_CHECK(frames >= 0 && frames <= kMaxHistoryFrames + (wrap > 0 ? 1 : 0), "the stored frames are in range");
  SK_CHECK(wrap >= 0 && wrap <= kMaxHistoryFrames, "the wrap length is in range");
  SK_CHECK(h->fCurrentFrame >= -1 && h->fCurrentFrame < frames,
           "the current frame is a stored frame or none");
  // A ring that has gone round needs only w + 1 slots: with w = 5, a count of 100 frames still
  // occupies 6.
  const uint64_t slots = wrap > 0 && frames > wrap ? static_cast<uint64_t>(wrap) + 1 : static_cast<uint64_t>(frames);
  SK_CHECK(kHistoryHeaderSize + slots * static_cast<uint64_t>(h->fRecordSize) <= h->fHistSize,
           "the stored frames fit in the history block");
}

// The new history has no block yet; Allocate or the first Resize creates it.
THistory* NewHistory() {
  return InitializeOrFree(new (std::nothrow) THistory(), [](THistory& h) { h.Initialize(); });
}

void InitHistoryModule() { SetWorldHistoryFactory([]() -> TWorldHistory* { return NewHistory(); }); }

// ---- the document form ----

void HistoryHeaderToFile(const uint8_t* m, uint8_t* f) {
  PutBE32(f + 0, GetLE32(m + 0));
  PutBE32(f + 4, GetLE32(m + 4));
  PutBEFloat(f + 8, static_cast<float>(GetExt(m + 8)));
  for (int i = 0; i < 4; ++i) PutBE32(f + 12 + 4 * i, GetLE32(m + 18 + 4 * i));
  PutBE32(f + 28, GetLE32(m + 34));
  PutBE32(f + 32, GetLE32(m + 38));
  std::memcpy(f + 36, m + 42, 4);  // the frame size stays little-endian
}

// The two buffers must not overlap, since the memory form is wider and would overwrite file fields
// not yet read.
void HistoryHeaderFromFile(const uint8_t* f, uint8_t* m) {
  PutLE32(m + 0, GetBE32(f + 0));
  PutLE32(m + 4, GetBE32(f + 4));
  PutExt(m + 8, static_cast<Extended>(GetBEFloat(f + 8)));
  for (int i = 0; i < 4; ++i) PutLE32(m + 18 + 4 * i, GetBE32(f + 12 + 4 * i));
  PutLE32(m + 34, GetBE32(f + 28));
  PutLE32(m + 38, GetBE32(f + 32));
  std::memcpy(m + 42, f + 36, 4);
}

// Front to back works in place because value i is written at 4 * i, never beyond its source at 10
// * i.
void HistoryValuesToFloats(const uint8_t* from, uint8_t* to, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    PutBEFloat(to + 4 * i, static_cast<float>(GetExt(from + 10 * i)));
}

void HistoryValuesFromFloats(const uint8_t* from, uint8_t* to, uint32_t count) {
  // With three values in place, value 2 moves from byte 8 to 20, value 1 from 4 to 10, and value 0
  // stays at 0, so no unread float is overwritten. A count of 0 skips the loop.
  for (uint32_t i = count; i-- > 0;) {
    Extended v = GetBEFloat(from + 4 * i);
    PutExt(to + 10 * i, v);
  }
}

void WriteHistoryRecord(THistory* history, TTagWriter* writer) {
  uint32_t size = history->fHistSize;
  if (!history->fHist || size < kHistoryHeaderSize) {
    writer->WriteHandle(nullptr);
    return;
  }
  // Counts the block's whole capacity, not just the stored frames; leftover bytes short of a full
  // value are dropped. The minimum block gives 5888 values and a 23616-byte record.
  uint32_t k = (size - kHistoryHeaderSize) / 10;
  uint32_t length = kHistoryFileHeaderSize + 4 * k + kHistoryTrailerSize;
  UniqueHandle copy(AllocHandle(length));
  FailIfNull(copy.get());
  uint8_t* out = HandleData(copy.get());
  // Taken after the copy is allocated, since an allocation may move a relocatable block.
  const uint8_t* in = history->BlockPtr();
  std::memset(out, 0, length);
  HistoryHeaderToFile(in, out);
  HistoryValuesToFloats(in + kHistoryHeaderSize, out + kHistoryFileHeaderSize, k);
  uint8_t* trailer = out + kHistoryFileHeaderSize + 4 * k;  // 8 reserved bytes stay zero
  PutBE32(trailer + 8, history->fCurrentFrame);
  PutBE32(trailer + 12, history->fValuesPerFrame);
  PutBE32(trailer + 16, history->FrameCount());
  PutBE32(trailer + 20, 4);
  writer->WriteHandle(copy.get());
}

int16_t ReadHistoryRecord(THistory* history, TTagReader* reader) {
  auto failed = CatchFailure([&] {
    if (!history) RaiseFailure(kMemFullErr, 0);
    history->Clear();
    UniqueHandle block(AllocHandle(0));
    FailIfNull(block.get());
    reader->ReadHandle(block.get());
    uint32_t length = GetHandleSize(block.get());
    if (length < kHistoryFileHeaderSize + kHistoryTrailerSize) RaiseFailure(kBadBinaryData, 0);
    const uint8_t* p = HandleData(block.get());
    const uint8_t* trailer = p + length - kHistoryTrailerSize;
    int32_t elementSize = GetBE32(trailer + 20);
    int32_t frames = GetBE32(trailer + 16);
    int32_t perFrame = GetBE32(trailer + 12);
    int32_t current = GetBE32(trailer + 8);
    uint32_t body = length - kHistoryTrailerSize;
    // The counts must describe the block that came with them.
    uint32_t headerSize = elementSize == 4 ? kHistoryFileHeaderSize : kHistoryHeaderSize;
    if (elementSize < 4 || (elementSize > 4 && elementSize < 10) || body < headerSize ||
        (body - headerSize) % static_cast<uint32_t>(elementSize) != 0)
      RaiseFailure(kBadBinaryData, 0);
    uint64_t k = (body - headerSize) / static_cast<uint32_t>(elementSize);
    int32_t wrap = elementSize == 4 ? GetBE32(p + 28) : GetLE32(p + kWrapLengthOffset);
    int32_t headerFrames = elementSize == 4 ? GetBE32(p + 32) : GetLE32(p + kStoredFramesOffset);
    int32_t frameSize = GetLE32(p + (elementSize == 4 ? 36 : kFrameSizeOffset));
    // The trailer and the header both carry the frame count and must agree. The range of perFrame
    // also keeps the 16-bit cast below from changing it.
    if (frames < 0 || frames > kMaxHistoryFrames + (wrap > 0 ? 1 : 0) || perFrame < 0 || perFrame > INT16_MAX ||
        current < -1 || current >= frames || wrap < 0 || wrap > kMaxHistoryFrames ||
        headerFrames != frames || (frames > 0 && frameSize != perFrame))
      RaiseFailure(kBadBinaryData, 0);
    uint64_t slots = wrap > 0 && frames > wrap ? static_cast<uint64_t>(wrap) + 1 : static_cast<uint64_t>(frames);
    // FramePtr does no bounds check, so the slots must fit here. With w = 5, 100 frames and 3
    // values per frame, the block needs at least 18 values.
    if (slots * static_cast<uint64_t>(perFrame) > k) RaiseFailure(kBadBinaryData, 0);
    history->SetValuesPerFrame(static_cast<int16_t>(perFrame));
    // Cuts off the trailer, which AdoptBlock would otherwise count as values.
    SetHandleSizeOrFail(block.get(), body);
    Handle h = block.release();
    // AdoptBlock nulls h once it owns the block, so a handle still set after a failure belongs to
    // this function and is freed here.
    OnFailure([&] { history->AdoptBlock(elementSize, &h); }, [&](const Failure&) { if (h) FreeHandle(h); });
    history->SetCurrentFrame(static_cast<int16_t>(current));
  });
  if (!failed) {
    ValidateHistory(history);
    return 0;
  }
  // The failure may have come after the values per frame were set, so the history is emptied
  // again.
  if (history) history->Clear();
  return failed->code;
}
