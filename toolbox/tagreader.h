// Readers of the tagged record stream: every record goes to the object that took the
// section's previous record, to an object read earlier with the section's id, to the target
// world or one of its objects, or to a new object made through the class registry from the
// record type table ('FACT' 10). Links named by id are resolved after the whole stream is read.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/bytestream.h"
#include "toolbox/fonts.h"
#include "toolbox/object.h"
#include "toolbox/streamtypes.h"
#include "toolbox/streamobject.h"
#include "toolbox/tagwriter.h"

class TSnapshotWriter;

class TTagReader : public TFiler {
 public:
  SK_CLASS(419, TFiler)
  ~TTagReader() override;

  // The reader owns the stream from here on; target, copy and queue writer may be null.
  void Initialize(ByteStream* stream, TStreamObject* targetWorld, TTagWriter* copyWriter,
                  TSnapshotWriter* queueWriter);

  virtual void Reset();
  virtual TStreamObject* FindObjectById(int16_t id);
  virtual void ConnectAll();
  virtual void ReadTagNumber();
  virtual void ReadHeader();
  virtual void BeginPacket(int32_t* length);
  virtual int16_t ReadTagInto(TStreamObject* object);
  virtual int16_t DispatchTag(TStreamObject* object);
  virtual void SkipPacket(int32_t length);
  virtual int16_t AtEnd();
  virtual Extended ReadExtended();
  virtual int16_t ReadShort();
  virtual int32_t ReadLong();
  virtual void ReadString(int16_t* quoted, PString* text);
  virtual int16_t ReadBoolean();
  virtual uint8_t ReadByte();
  virtual char ReadChar();
  virtual SKPoint ReadPoint();
  virtual ExtVector ReadVector();
  virtual ExtTriple ReadTriple();
  virtual TransformRecord ReadTransform();
  virtual SKColor ReadColor();
  virtual SKTextStyle ReadFont();
  virtual void ReadValue(TStreamValue* value);
  virtual void SkipValue();
  virtual void ReadHandle(Handle block);
  virtual void SkipReserved(int16_t count);
  virtual void SignatureMismatch(int16_t flag);
  virtual FourCharCode ReadOSType();

  void Read();
  void DoReadTags();
  void FinishRead();
  // True while some reader reads records or connects the objects it read to the objects their
  // records name: poses then come from several records at once and are not yet all in place.
  static bool LinkingRead();
  // FinishRead, then the reader is freed; on a failure also the objects it read.
  void FinishAndFree();
  void FreeRootLink();
  void NoteLink(int16_t recordType, TStreamObject* object);
  void NotePasteTarget(TStreamObject* object);
  PString ReadPStr();
  void ReadBytes(uint32_t count, void* buffer);
  // A count read from the stream, of elements of at least `itemsEach` items each (every item
  // takes at least one byte in every form): a negative count, or one that the rest of the
  // stream cannot hold, fails with the reader's data code before anything is made for it.
  void CheckCount(int32_t count, uint32_t itemsEach);
  void ReleaseStream();

  // The objects the reader made, linked to the root link until the read is finished.
  TStreamObject* RootLink() const { return fRootLink; }
  // The block that takes the current section's extra data (record 5009) or kept records.
  Handle ExtraDataBlock() const { return fExtraData; }
  // A whole document is read: a text that stops before its proper ending, or a link to an id
  // that the document does not hold (nor the target world), makes it defective, where a
  // resource, a paste or a snapshot lets such a link go.
  void RequireWholeDocument() { fWholeDocument = true; }

  struct PendingLink {
    TStreamObject* object;
    int16_t tag;
    int16_t recordType;
    int32_t id;
  };
  struct IdMapEntry {
    int16_t id;
    TStreamObject* object;
  };

  ByteStream* fStream = nullptr;
  TStreamObject* fTargetWorld = nullptr;
  TStreamObject* fRootLink = nullptr;
  std::vector<PendingLink> fNewLinks;
  std::vector<IdMapEntry> fIdMap;
  TTagWriter* fCopyWriter = nullptr;
  TSnapshotWriter* fQueueWriter = nullptr;
  TStreamObject* fPasteTargets[2] = {nullptr, nullptr};
  uint32_t fTagPosition = 0;
  int16_t fCurrTag = -1;
  int16_t fCurrID = -1;
  TStreamObject* fReadingLink = nullptr;
  Handle fExtraData = nullptr;

 protected:
  int16_t TryKnownObject();
  int16_t TryTarget();
  int16_t CreateFromFactory();
  void FlushExtraData();
  void ResolveLinks();
  // The section goes to the stand-in the claiming object answered; its id names the object.
  int16_t ReadIntoStandIn(TStreamObject* object, TStreamObject* standIn);
  void FreeStandIns();
  // The failure a reader of this kind raises for data it cannot use.
  virtual int16_t BadDataCode() const { return kBadBinaryData; }
  // After the last section of a whole document: a form whose data has a proper ending checks
  // it here.
  virtual void CheckEndOfData() {}
  bool fWholeDocument = false;
  // Set while the current record was refused by its reader (failure -1).
  bool fRecordRefused = false;
  // The stand-ins that read claimed sections, owned until the read is finished; nothing they
  // read is linked to anything.
  std::vector<TStreamObject*> fStandIns;
};

class TJQQXReader : public TTagReader {
 public:
  SK_CLASS(420, TTagReader)

  Extended ReadExtended() override;
  int16_t ReadShort() override;
  int32_t ReadLong() override;
  SKPoint ReadPoint() override;
  TransformRecord ReadTransform() override;
  SKColor ReadColor() override;
  FourCharCode ReadOSType() override;
};

// Undo and redo: records go only to the objects that have the section's id. It reads what a
// TSnapshotWriter wrote: a formula's value item is followed by the number the formula holds.
class IdMatchingReader : public TTagReader {
 public:
  SK_CLASS(430, TTagReader)

  void Initialize(ByteStream* stream, TStreamObject* targetWorld);
  void ConnectAll() override;
  int16_t DispatchTag(TStreamObject* object) override;
  void SignatureMismatch(int16_t flag) override;
  void ReadValue(TStreamValue* value) override;
  void SkipValue() override;
};

TTagReader* NewTagReader();
TJQQXReader* NewJQQXReader();
IdMatchingReader* NewIdMatchingReader();

// Items the big-endian and the text readers read as smaller items: a point as two shorts
// (vertical first), a colour as three shorts (red, green, blue), a transform as four reals
// (scale, x / scale, y / scale, angle).
SKPoint ReadPointAsShorts(TTagReader* reader);
SKColor ReadColorAsShorts(TTagReader* reader);
TransformRecord ReadTransformAsPose(TTagReader* reader);
