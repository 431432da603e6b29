/*
 * Reads and writes at a current position, over a relocatable block or an open file, and raises
 * failures rather than returning them. The base class holds no data and has length 0; its Scan and
 * Fingerprint work through the virtual calls, so they serve a subclass that supplies those. The
 * memory stream keeps its own position and size and grows the block as it writes, so spare bytes
 * count as length until Truncate cuts at the position. The file stream uses the file's own mark,
 * which its ReadAt and WriteAt put back.
 */
#include "toolbox/bytestream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {


constexpr uint32_t kFingerprintSeed = 0x4B564D58;

uint8_t* Bytes(Handle block) { return HandleData(block); }

void RaiseFileError(int16_t code) {
  if (code != 0) RaiseFailure(code, 0);
}

// File offsets and counts are signed 32-bit, so a value above INT32_MAX raises here instead of
// turning negative.
int32_t FileOffset(uint64_t value) {
  if (value > static_cast<uint64_t>(INT32_MAX)) RaiseFailure(kPositionErr, 0);
  return static_cast<int32_t>(value);
}

}  // namespace

// ---- ByteStream: the generic behaviour, over the virtual accessors ----

bool ByteStream::AtEnd() { return GetPosition() >= GetLength(); }
uint32_t ByteStream::GetLength() { return 0; }
void ByteStream::Truncate() {}
void ByteStream::FailIf(int16_t flag) {
  if (flag != 0) RaiseFailure(0, 0);
}
void ByteStream::Reset() {}
void ByteStream::Read(uint32_t, void*) {}
void ByteStream::ReadAt(uint32_t, uint32_t, void*) {}
void ByteStream::Write(uint32_t, const void*) {}
void ByteStream::WriteAt(uint32_t, uint32_t, const void*) {}
uint32_t ByteStream::GetPosition() { return 0; }
void ByteStream::SetPosition(uint32_t) {}

// The loop runs on the caller's variable, so a callback that adds one makes the scan step over two
// bytes. A stop leaves the stream at the byte that caused it.
uint32_t ByteStream::Scan(ScanProc callback, uint32_t* position, void* data) {
  *position = GetPosition();
  uint32_t end = GetLength();
  while (*position < end) {
    uint8_t two[2] = {0, 0};
    ReadAt(*position, *position + 1 < end ? 2 : 1, two);
    if (callback(two, data) != 0) break;
    ++*position;
  }
  SetPosition(*position);
  return *position;
}

// Adds up 111 four-byte samples, modulo 2^32 and in the machine's byte order, at distances from
// the start that shrink as 1/i. With start 0 and length 101 they lie at 100, 50, 33 and so on,
// reaching 0 from i = 101. The first takes one real byte and three zeros. ReadAt leaves a memory
// or file stream's position alone.
uint32_t ByteStream::Fingerprint(int32_t start) {
  int32_t length = static_cast<int32_t>(GetLength());
  int32_t last = length - 1;
  if (last < start) RaiseFailure(0, 0);
  uint32_t sum = kFingerprintSeed;
  for (int32_t i = 1; i <= 111; ++i) {
    int32_t at = start + (last - start) / i;
    // A sample that runs past the end takes zeros for the missing bytes.
    uint8_t four[4] = {0, 0, 0, 0};
    ReadAt(static_cast<uint32_t>(at), static_cast<uint32_t>(std::min(4, length - at)), four);
    uint32_t word;
    std::memcpy(&word, four, 4);
    sum += word;
  }
  return sum;
}

// ---- HandleStream ----


void HandleStream::Open(Handle block) {
  fBlock = nullptr;
  Reset();
  fBlock = block;
  fShift = 11;
  fPosition = 0;
  // The size is noted once, so a block resized other than through the stream needs a new Open.
  fSize = block ? GetHandleSize(block) : 0;
}

void HandleStream::Advance(uint32_t count) { fPosition += count; }

// At position 100 a count of 2000 ends at 2100 and needs 4096 bytes. An end of exactly 2048 also
// needs 4096, the same answer WriteAt reaches, so that write finds its room.
void HandleStream::Reserve(uint32_t count) {
  uint64_t end = static_cast<uint64_t>(fPosition) + count;
  // As WriteAt sizes the block: the multiple of its step strictly above the end.
  uint64_t need = ((end >> fShift) + 1) << fShift;
  if (need <= fSize) return;
  if (need > UINT32_MAX) RaiseFailure(-108, 0);
  SetHandleSizeOrFail(fBlock, static_cast<uint32_t>(need));
  std::memset(Bytes(fBlock) + fSize, 0, static_cast<uint32_t>(need) - fSize);
  fSize = static_cast<uint32_t>(need);
}
bool HandleStream::AtEnd() { return fPosition >= fSize; }
uint32_t HandleStream::GetLength() { return fSize; }
uint32_t HandleStream::GetPosition() { return fPosition; }
void HandleStream::SetPosition(uint32_t position) { fPosition = position; }

void HandleStream::Truncate() {
  SetHandleSizeOrFail(fBlock, fPosition);
  fSize = fPosition;
}

void HandleStream::Read(uint32_t count, void* buffer) {
  // The sum is taken in 64 bits, so a large count cannot wrap round and pass the test.
  if (static_cast<uint64_t>(fPosition) + count > fSize) RaiseFailure(kEndOfStream, 0);
  if (count) std::memcpy(buffer, Bytes(fBlock) + fPosition, count);
  Advance(count);
}

void HandleStream::ReadAt(uint32_t position, uint32_t count, void* buffer) {
  if (static_cast<uint64_t>(position) + count > fSize) RaiseFailure(kEndOfStream, 0);
  if (count) std::memcpy(buffer, Bytes(fBlock) + position, count);
}

void HandleStream::Write(uint32_t count, const void* buffer) { WriteAt(fPosition, count, buffer); }

void HandleStream::WriteAt(uint32_t position, uint32_t count, const void* buffer) {
  if (count == 0) return;
  uint64_t end = static_cast<uint64_t>(position) + count;
  // The smallest multiple of 2048 strictly above the end; a pad byte always fits below it.
  uint64_t need = ((end >> fShift) + 1) << fShift;
  if (fSize < need) {
    if (need > UINT32_MAX) RaiseFailure(-108, 0);
    // Growing by half keeps a run of small writes from resizing at each step: a full 10240-byte
    // block that needs 12288 goes to 15360. An empty block has nothing to grow from and takes the
    // 2048 it needs.
    uint64_t grown = static_cast<uint64_t>(fSize) + fSize / 2;
    uint32_t newSize = static_cast<uint32_t>(grown >= need && grown <= UINT32_MAX ? grown : need);
    SetHandleSizeOrFail(fBlock, newSize);
    std::memset(Bytes(fBlock) + fSize, 0, newSize - fSize);
    fSize = newSize;
  }
  std::memcpy(Bytes(fBlock) + position, buffer, count);
  if (Aligned() && (count & 1)) Bytes(fBlock)[end] = 0;
  // Only a write that ends past the position moves it, so a field written earlier can be patched
  // without losing the place. In an aligned stream, 3 bytes at 10 put the pad at 13 and the
  // position at 14.
  if (end > fPosition) Advance(static_cast<uint32_t>(end - fPosition));
}

uint32_t HandleStream::Scan(ScanProc callback, uint32_t* position, void* data) {
  *position = fPosition;
  while (*position < fSize) {
    const uint8_t* at = Bytes(fBlock) + *position;
    uint8_t two[2] = {at[0], static_cast<uint8_t>(*position + 1 < fSize ? at[1] : 0)};
    if (callback(two, data) != 0) break;
    ++*position;
  }
  fPosition = *position;
  return fPosition;
}

// ---- AlignedHandleStream ----

void AlignedHandleStream::Advance(uint32_t count) { fPosition += count + (count & 1); }
// Rounds up, 5 to 6, and so keeps the even position that Advance relies on but does not itself
// restore.
void AlignedHandleStream::SetPosition(uint32_t position) { fPosition = position + (position & 1); }

// ---- FileStream ----


void FileStream::Open(FileRef file, int16_t align) {
  Reset();
  fAlign = align;
  fFile = file;
}

uint32_t FileStream::GetPosition() {
  int32_t at = 0;
  RaiseFileError(GetFilePos(fFile, &at));
  return static_cast<uint32_t>(at);
}

uint32_t FileStream::GetLength() {
  int32_t length = 0;
  RaiseFileError(GetFileLength(fFile, &length));
  return static_cast<uint32_t>(length);
}

bool FileStream::AtEnd() { return GetPosition() >= GetLength(); }
void FileStream::Truncate() {}

void FileStream::SetPosition(uint32_t position) {
  uint64_t at = position;
  // The 64-bit copy keeps the largest odd position from wrapping to 0; FileOffset then refuses it.
  if (fAlign && (at & 1)) ++at;
  RaiseFileError(SetFilePos(fFile, 1, FileOffset(at)));
}

void FileStream::Read(uint32_t count, void* buffer) {
  // A read that the file cannot satisfy fails as a memory stream does, before anything moves.
  if (static_cast<uint64_t>(GetPosition()) + count > GetLength()) RaiseFailure(kEndOfStream, 0);
  int32_t n = FileOffset(count);
  RaiseFileError(ReadFileBytes(fFile, &n, buffer));
  if (static_cast<uint32_t>(n) != count) RaiseFailure(kEndOfStream, 0);
  if (fAlign && (count & 1)) RaiseFileError(SetFilePos(fFile, 3, 1));
}

void FileStream::ReadAt(uint32_t position, uint32_t count, void* buffer) {
  if (static_cast<uint64_t>(position) + count > GetLength()) RaiseFailure(kEndOfStream, 0);
  int32_t noted = 0;
  RaiseFileError(GetFilePos(fFile, &noted));
  RaiseFileError(SetFilePos(fFile, 1, FileOffset(position)));
  int32_t n = FileOffset(count);
  int16_t err = ReadFileBytes(fFile, &n, buffer);
  // The mark goes back before the read's own error is raised, so a failed read does not move the
  // stream.
  RaiseFileError(SetFilePos(fFile, 1, noted));
  RaiseFileError(err);
  if (static_cast<uint32_t>(n) != count) RaiseFailure(kEndOfStream, 0);
}

void FileStream::Write(uint32_t count, const void* buffer) {
  int32_t n = FileOffset(count);
  RaiseFileError(WriteFileBytes(fFile, &n, buffer));
  if (fAlign && (count & 1)) {
    const uint8_t pad = 0;
    int32_t one = 1;
    RaiseFileError(WriteFileBytes(fFile, &one, &pad));
  }
}

// Unlike the memory stream's, this write neither moves the position nor adds a pad byte after an
// odd count.
void FileStream::WriteAt(uint32_t position, uint32_t count, const void* buffer) {
  int32_t noted = 0;
  RaiseFileError(GetFilePos(fFile, &noted));
  RaiseFileError(SetFilePos(fFile, 1, FileOffset(position)));
  int32_t n = FileOffset(count);
  int16_t err = WriteFileBytes(fFile, &n, buffer);
  RaiseFileError(SetFilePos(fFile, 1, noted));
  RaiseFileError(err);
}

uint32_t FileStream::Scan(ScanProc callback, uint32_t* position, void* data) {
  *position = GetPosition();
  uint32_t end = GetLength();
  while (*position < end) {
    uint8_t two[2] = {0, 0};
    // Each read takes up to two bytes but the scan moves on by one, so the mark is set anew every
    // turn.
    RaiseFileError(SetFilePos(fFile, 1, FileOffset(*position)));
    int32_t n = *position + 1 < end ? 2 : 1;
    RaiseFileError(ReadFileBytes(fFile, &n, two));
    if (callback(two, data) != 0) break;
    ++*position;
  }
  RaiseFileError(SetFilePos(fFile, 1, FileOffset(*position)));
  return *position;
}

// ---- Construction ----

namespace {
template <class T>
T* Make() {
  // The nothrow form gives null when memory runs out, which FailIfNull can raise as a toolbox
  // failure in place of std::bad_alloc. The caller owns the stream.
  T* s = new (std::nothrow) T();
  FailIfNull(s);
  return s;
}
}  // namespace

ByteStream* NewByteStream() { return Make<ByteStream>(); }
HandleStream* NewHandleStream() { return Make<HandleStream>(); }
AlignedHandleStream* NewAlignedHandleStream() { return Make<AlignedHandleStream>(); }
FileStream* NewFileStream() { return Make<FileStream>(); }

HandleStream* MakeStream(int16_t kind, Handle block) {
  HandleStream* s = kind == 0 ? NewHandleStream() : NewAlignedHandleStream();
  s->Open(block);
  return s;
}

FileStream* MakeBufferedStream(FileRef file, int16_t align) {
  FileStream* s = NewFileStream();
  s->Open(file, align);
  return s;
}
