// The tagged record stream: per object its 16-bit id, its records (a 16-bit tag and the tag's
// data items) and the end mark -1. The writers fix the framing and the encoding of every item;
// the objects decide which records they write. Kind 1 is little-endian binary (the engine
// stream, clipboard copies, undo snapshots), kind 2 big-endian binary with 4-byte reals
// (documents), kind 0 the text form (KVMXWriter).
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "toolbox/bytestream.h"
#include "toolbox/fonts.h"
#include "toolbox/object.h"
#include "toolbox/streamtypes.h"
#include "toolbox/streamobject.h"

// Tags of 5000 and above are document-only: the engine stream drops them.
constexpr int16_t kFirstDocumentTag = 5000;
constexpr int16_t kLinkOnlyRecord = 666;
constexpr int16_t kValueFieldsRecord = 1600;
constexpr int16_t kExtraDataRecord = 5009;
constexpr int16_t kDependentsRecord = 5013;
constexpr int16_t kPasteTargetRecord = 10011;
// The frame of a document file: a record without data that its first object (the world) takes
// as read and writes nothing for. A framed document holds it as the first record of the world's
// section and again, in a section of its own, after every other object, so that a document
// that stops after any earlier section lacks its closing one.
constexpr int16_t kDocumentFrameRecord = 20;

// A block locked while its bytes are copied; a lock the caller held already is kept.
class BlockLock {
 public:
  explicit BlockLock(Handle block)
      : block_(block), held_(IsHandleLocked(block)), bytes_(static_cast<uint8_t*>(LockHandle(block))) {}
  ~BlockLock() {
    if (!held_) UnlockHandle(block_);
  }
  BlockLock(const BlockLock&) = delete;
  BlockLock& operator=(const BlockLock&) = delete;
  uint8_t* bytes() const { return bytes_; }

 private:
  Handle block_;
  bool held_;
  uint8_t* bytes_;
};

// Reader failures.
constexpr int16_t kBadTextData = -25001;
constexpr int16_t kBadBinaryData = -25002;
constexpr int16_t kBadWorldResource = -25005;
constexpr int16_t kUnusableData = -25007;
constexpr int16_t kTextVersion = -25101;
constexpr int16_t kSkipRecord = -1;

// Strings are written with four characters of the program's set swapped with their
// equivalents in the document set; the swap is its own inverse.
uint8_t MapStringChar(uint8_t c);
// Seventeen unit codes have another file form; the swap is its own inverse.
FourCharCode MapOSType(FourCharCode code);

class TFiler : public NonAbstractObject {
 public:
  SK_CLASS(415, NonAbstractObject)
};

class TTagWriter : public TFiler {
 public:
  SK_CLASS(416, TFiler)
  ~TTagWriter() override;

  // With no stream the writer makes its own block of 1024 bytes and a stream over it.
  void Initialize(ByteStream* stream);

  // The caller takes the writer's own block, which it then owns.
  virtual Handle DetachHandle();
  // Answers nonzero when the object was written by this writer already.
  virtual int16_t MarkWritten(TStreamObject* object);
  virtual void WriteTagHeader(int16_t tag, TStreamObject* object);
  virtual void WriteDataTag(TStreamObject* object, Handle block);
  virtual void WriteReserved(int16_t count);
  virtual void WriteRawBlock(Handle block);
  virtual void WriteExtended(Extended value);
  virtual void WriteShort(int16_t value);
  virtual void WriteByte(uint8_t value);
  virtual void WriteChar(char value);
  virtual void WriteLong(int32_t value);
  virtual void WriteOSType(FourCharCode code);
  virtual void WriteBoolean(int16_t value);
  virtual void WriteStringArg(int16_t quote, const PString& text);
  virtual void EndLine();
  virtual void WritePoint(SKPoint point);
  virtual void WriteVector(const ExtVector& vector);
  virtual void WriteTriple(const ExtTriple& triple);
  virtual void WriteTransform(const TransformRecord& transform);
  virtual void WriteValue(const TStreamValue& value);
  virtual void WriteValueText(const PString& text);
  virtual void WriteFlaggedReal(Extended value);
  virtual void WriteColor(const SKColor& color);
  virtual void WriteFont(const SKTextStyle& style);
  virtual void WriteHandle(Handle block);
  virtual void WriteHeader();
  virtual void WriteShort2(int16_t a, int16_t b, int16_t c);
  virtual void WriteString(const PString& text);
  virtual ByteStream* MakeStream();

  // Framing, shared by every kind.
  void BeginObject(TStreamObject* object);
  void EndObject();
  void SwitchObject(TStreamObject* object);
  void WriteTag(int16_t tag, TStreamObject* object);
  void Finish();
  void WriteBytes(uint32_t count, const void* bytes);
  void WriteObjectRef(const TStreamObject* object);

  ByteStream* fStream = nullptr;
  int16_t fOwnsStream = 0;
  Handle fHandle = nullptr;
  int16_t fOwnsHandle = 0;
  // Objects already written (a set: membership is all the writer asks of it).
  std::unordered_set<const TStreamObject*> fWritten;
  TStreamObject* fCurrent = nullptr;
  int16_t fDocument = 0;
};

class TJQQXWriter : public TTagWriter {
 public:
  SK_CLASS(417, TTagWriter)

  void WriteExtended(Extended value) override;
  void WriteShort(int16_t value) override;
  void WriteLong(int32_t value) override;
  void WriteOSType(FourCharCode code) override;
  void WritePoint(SKPoint point) override;
  void WriteTransform(const TransformRecord& transform) override;
  void WriteColor(const SKColor& color) override;
};

// Items the big-endian and the text writers write as smaller items: a point as two shorts
// (vertical first), a colour as three shorts (red, green, blue), a transform as four reals
// (scale, x / scale, y / scale, angle).
void WritePointAsShorts(TTagWriter* writer, SKPoint point);
void WriteColorAsShorts(TTagWriter* writer, const SKColor& color);
void WriteTransformAsPose(TTagWriter* writer, const TransformRecord& transform);

// Records queued for an undo snapshot and written later, from the end of the queue.
// Undo data is read only by an IdMatchingReader: a formula's value item there carries, after
// its text, the number the formula holds (0 for a bare text), so that Undo and Redo give an
// object back where it was and not where its formula, not yet evaluated, would put it.
class TSnapshotWriter : public TTagWriter {
 public:
  SK_CLASS(418, TTagWriter)

  void Initialize();
  void WriteValue(const TStreamValue& value) override;
  void WriteValueText(const PString& text) override;
  // Flag 0: the whole object; nonzero: a reference only. Replaces its queued records.
  void QueueObject(int16_t referenceOnly, TStreamObject* object);
  void QueueTag(int16_t tag, TStreamObject* object);
  void FlushReferences();
  void FlushQueuedTags();

  struct Entry {
    TStreamObject* object;
    int16_t tag;  // -1 a reference only, -2 the whole object
  };
  std::vector<Entry> fPending;
};

TTagWriter* NewTagWriter();
TJQQXWriter* NewJQQXWriter();
TSnapshotWriter* NewSnapshotWriter();
