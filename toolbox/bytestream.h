// Byte streams: sequential reading and writing at a current position over a relocatable
// memory block or an open file. The binary record forms run over aligned streams, which keep
// every item on an even offset by one zero pad byte after an odd count.
#pragma once

#include <cstdint>

#include "toolbox/files.h"
#include "toolbox/object.h"


// A read past the end of the data.
constexpr int16_t kEndOfStream = -39;

// Scan callback: the byte at the scan position and the one after it (0 at the last byte).
// A nonzero answer stops the scan; a callback that consumes the second byte adds one to the
// caller's position variable.
using ScanProc = int16_t (*)(const uint8_t bytes[2], void* data);

class ByteStream : public NonAbstractObject {
 public:
  SK_CLASS(414, NonAbstractObject)

  virtual bool AtEnd();
  virtual uint32_t Fingerprint(int32_t start);
  virtual uint32_t GetLength();
  virtual void Truncate();
  virtual void FailIf(int16_t flag);
  virtual void Reset();
  virtual void Read(uint32_t count, void* buffer);
  virtual void ReadAt(uint32_t position, uint32_t count, void* buffer);
  virtual uint32_t Scan(ScanProc callback, uint32_t* position, void* data);
  virtual void Write(uint32_t count, const void* buffer);
  virtual void WriteAt(uint32_t position, uint32_t count, const void* buffer);
  virtual uint32_t GetPosition();
  virtual void SetPosition(uint32_t position);
};

class HandleStream : public ByteStream {
 public:
  SK_CLASS(369, ByteStream)

  // Attaches the block (which stays the caller's): position 0, size the block's size.
  virtual void Open(Handle block);
  virtual void Advance(uint32_t count);
  // Grows the block so that `count` more bytes can be written at the position without a
  // further allocation; -108 when memory is short.
  void Reserve(uint32_t count);

  bool AtEnd() override;
  uint32_t GetLength() override;
  void Truncate() override;
  void Read(uint32_t count, void* buffer) override;
  void ReadAt(uint32_t position, uint32_t count, void* buffer) override;
  uint32_t Scan(ScanProc callback, uint32_t* position, void* data) override;
  void Write(uint32_t count, const void* buffer) override;
  void WriteAt(uint32_t position, uint32_t count, const void* buffer) override;
  uint32_t GetPosition() override;
  void SetPosition(uint32_t position) override;

  Handle fBlock = nullptr;
  uint32_t fPosition = 0;
  // The block's size as the stream knows it; beyond the written data after a growth.
  uint32_t fSize = 0;
  int16_t fShift = 0;

 protected:
  virtual bool Aligned() const { return false; }
};

class AlignedHandleStream : public HandleStream {
 public:
  SK_CLASS(370, HandleStream)

  void Advance(uint32_t count) override;
  void SetPosition(uint32_t position) override;

 protected:
  bool Aligned() const override { return true; }
};

class FileStream : public ByteStream {
 public:
  SK_CLASS(368, ByteStream)

  // The file stays the caller's: the stream neither opens nor closes it.
  virtual void Open(FileRef file, int16_t align);

  bool AtEnd() override;
  uint32_t GetLength() override;
  void Truncate() override;
  void Read(uint32_t count, void* buffer) override;
  void ReadAt(uint32_t position, uint32_t count, void* buffer) override;
  uint32_t Scan(ScanProc callback, uint32_t* position, void* data) override;
  void Write(uint32_t count, const void* buffer) override;
  void WriteAt(uint32_t position, uint32_t count, const void* buffer) override;
  uint32_t GetPosition() override;
  void SetPosition(uint32_t position) override;

  FileRef fFile = -1;
  int16_t fAlign = 0;
};

ByteStream* NewByteStream();
HandleStream* NewHandleStream();
AlignedHandleStream* NewAlignedHandleStream();
FileStream* NewFileStream();
// Kind 0: a plain stream over the block; any other kind: an aligned one.
HandleStream* MakeStream(int16_t kind, Handle block);
FileStream* MakeBufferedStream(FileRef file, int16_t align);
