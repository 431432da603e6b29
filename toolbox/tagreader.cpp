#include "toolbox/tagreader.h"

#include "toolbox/ext_image.h"
#include "toolbox/resources.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>


namespace {


uint16_t GetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint16_t GetBE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t GetLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint32_t GetBE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

template <class T>
T* MakeReader() {
  T* r = new (std::nothrow) T();
  FailIfNull(r);
  return r;
}

// The linked object of that id, searched forward without copying the list.
TStreamObject* LinkedWithId(const TStreamObject* owner, int16_t id) {
  if (!owner) return nullptr;
  for (int32_t i = 1, n = owner->CountLinks(); i <= n; ++i)
    if (TStreamObject* o = owner->LinkAt(i); o->GetID() == id) return o;
  return nullptr;
}

// A copy of an object's links, so that a walk survives links made or broken during it.
std::vector<TStreamObject*> LinksOf(const TStreamObject* owner) {
  std::vector<TStreamObject*> out;
  if (!owner) return out;
  int32_t n = owner->CountLinks();
  out.reserve(static_cast<size_t>(n));
  for (int32_t i = 1; i <= n; ++i) out.push_back(owner->LinkAt(i));
  return out;
}

}  // namespace

SKPoint ReadPointAsShorts(TTagReader* reader) {
  uint16_t v = static_cast<uint16_t>(reader->ReadShort());
  uint16_t h = static_cast<uint16_t>(reader->ReadShort());
  return static_cast<SKPoint>(v) << 16 | h;
}

SKColor ReadColorAsShorts(TTagReader* reader) {
  SKColor c;
  c.red = static_cast<uint16_t>(reader->ReadShort());
  c.green = static_cast<uint16_t>(reader->ReadShort());
  c.blue = static_cast<uint16_t>(reader->ReadShort());
  return c;
}

// The stored pose rebuilt, then scaled: its translation becomes (x * s, y * s).
TransformRecord ReadTransformAsPose(TTagReader* reader) {
  Extended s = reader->ReadExtended();
  ExtTriple pose;
  pose.x = reader->ReadExtended();
  pose.y = reader->ReadExtended();
  pose.third = reader->ReadExtended();
  TransformRecord t;
  TransformFromPose(pose, &t);
  TransformScaleBy(&t, s);
  return t;
}

// ---- TTagReader ----


TTagReader::~TTagReader() {
  FreeStandIns();
  if (fRootLink) {
    fRootLink->UnlinkAll();
    fRootLink->FreeStreamObject();
  }
  if (fExtraData) FreeHandle(fExtraData);
  delete fStream;
}

void TTagReader::Initialize(ByteStream* stream, TStreamObject* targetWorld, TTagWriter* copyWriter,
                            TSnapshotWriter* queueWriter) {
  fStream = stream;
  fTargetWorld = targetWorld;
  fCopyWriter = copyWriter;
  fQueueWriter = queueWriter;
  fPasteTargets[0] = fPasteTargets[1] = nullptr;
  fCurrTag = -1;
  fCurrID = -1;
  fReadingLink = nullptr;
  const StreamLinkFactory& factory = GetStreamLinkFactory();
  if (!factory.newRootLink) RaiseFailure(-108, 0);
  fRootLink = factory.newRootLink();
  FailIfNull(fRootLink);
  fExtraData = AllocHandle(0);
  fNewLinks.clear();
  fIdMap.clear();
}

void TTagReader::Reset() {
  FreeStandIns();
  fPasteTargets[0] = fPasteTargets[1] = nullptr;
  fNewLinks.clear();
  fIdMap.clear();
  if (fRootLink) fRootLink->UnlinkAll();
  SetHandleSizeOrFail(fExtraData, 0);
  fCurrID = -1;
  fReadingLink = nullptr;
}

TStreamObject* TTagReader::FindObjectById(int16_t id) {
  if (TStreamObject* o = LinkedWithId(fRootLink, id)) return o;
  for (const IdMapEntry& e : fIdMap)
    if (e.id == id) return e.object;
  return LinkedWithId(fTargetWorld, id);
}

void TTagReader::ConnectAll() {
  for (TStreamObject* o : LinksOf(fRootLink)) o->MakeUniqueIDAmong(fRootLink, fTargetWorld);
}

void TTagReader::ReadTagNumber() {
  fTagPosition = fStream->GetPosition();
  fCurrTag = ReadShort();
}

void TTagReader::ReadHeader() {
  char head[4];
  ReadBytes(4, head);
  SignatureMismatch(std::memcmp(head, "JqqX", 4) != 0 ? 1 : 0);
  int16_t quoted = 0;
  PString dropped;
  ReadString(&quoted, &dropped);
}

void TTagReader::BeginPacket(int32_t* length) { *length = 0; }

int16_t TTagReader::ReadTagInto(TStreamObject* object) {
  if (fCurrTag == kLinkOnlyRecord) {
    // Record 666 unlinks the object and, unless it is a world or a root link, frees it:
    // nothing of the reader may point to it afterwards.
    for (size_t i = fNewLinks.size(); i-- > 0;)
      if (fNewLinks[i].object == object) fNewLinks.erase(fNewLinks.begin() + static_cast<long>(i));
    for (size_t i = fIdMap.size(); i-- > 0;)
      if (fIdMap[i].object == object) fIdMap.erase(fIdMap.begin() + static_cast<long>(i));
    for (auto& target : fPasteTargets)
      if (target == object) target = nullptr;
    std::erase(fStandIns, object);  // a stand-in unlinked by 666 frees itself
    int16_t taken = object->ReadRecord(this, fCurrTag);
    fReadingLink = nullptr;
    return taken ? 1 : 0;
  }
  if (object->ReadRecord(this, fCurrTag) != 0) {
    fReadingLink = object;
    return 1;
  }
  return 0;
}

int16_t TTagReader::DispatchTag(TStreamObject* object) {
  if (object->CanRead(fCurrTag) == 0) return 0;
  if (fCurrTag != kLinkOnlyRecord)
    if (TStreamObject* standIn = object->NewClaimStandIn()) return ReadIntoStandIn(object, standIn);
  // After record 666 the object may be gone: it is neither queued nor looked at again.
  bool disposes = fCurrTag == kLinkOnlyRecord;
  int16_t answer;
  if (!fCopyWriter && !fQueueWriter) {
    answer = ReadTagInto(object);
  } else {
    if (fCopyWriter) fCopyWriter->WriteTag(fCurrTag, object);
    ReadTagInto(object);
    if (fQueueWriter && !disposes) fQueueWriter->QueueTag(fCurrTag, object);
    answer = 1;
  }
  if (disposes) return answer;
  if (answer != 0 && object->GetID() != fCurrID) fIdMap.push_back(IdMapEntry{fCurrID, object});
  return answer;
}

int16_t TTagReader::ReadIntoStandIn(TStreamObject* object, TStreamObject* standIn) {
  fStandIns.push_back(standIn);
  // The object is not changed, so nothing of it is copied or queued for a snapshot.
  const int16_t answer = ReadTagInto(standIn);
  if (answer != 0 && object->GetID() != fCurrID) fIdMap.push_back(IdMapEntry{fCurrID, object});
  return answer;
}

void TTagReader::FreeStandIns() {
  for (TStreamObject* standIn : std::exchange(fStandIns, {})) {
    if (fReadingLink == standIn) fReadingLink = nullptr;
    standIn->FreeStreamObject();
  }
}

void TTagReader::SkipPacket(int32_t) {
  // The binary kinds carry no record lengths: a record nobody read cannot be stepped over.
  // A record whose reader took its data and still answered "not handled" (5009) is past.
  if (fRecordRefused || fStream->GetPosition() == fTagPosition + 2)
    RaiseFailure(kBadBinaryData, 0);
}

int16_t TTagReader::AtEnd() {
  if (fStream->AtEnd()) return 1;
  uint32_t at = fStream->GetPosition();
  int16_t next = ReadShort();
  fStream->SetPosition(at);
  return next == -1 && fCurrTag == -1 ? 1 : 0;
}

Extended TTagReader::ReadExtended() {
  uint8_t b[10];
  ReadBytes(10, b);
  return GetExt(b);
}

int16_t TTagReader::ReadShort() {
  uint8_t b[2];
  ReadBytes(2, b);
  return static_cast<int16_t>(GetLE16(b));
}

int32_t TTagReader::ReadLong() {
  uint8_t b[4];
  ReadBytes(4, b);
  return static_cast<int32_t>(GetLE32(b));
}

void TTagReader::ReadString(int16_t*, PString* text) {
  uint16_t stored = static_cast<uint16_t>(ReadShort());
  // All stored bytes are read, so that a length above 255 keeps the stream in step; the
  // string keeps the first 255.
  std::vector<uint8_t> bytes(stored);
  ReadBytes(stored, bytes.data());
  int n = stored < 255 ? stored : 255;
  char chars[256];
  for (int i = 0; i < n; ++i) chars[i] = static_cast<char>(MapStringChar(bytes[static_cast<size_t>(i)]));
  *text = PString(std::string_view(chars, static_cast<size_t>(n)));
}

int16_t TTagReader::ReadBoolean() { return ReadShort() != 0 ? 1 : 0; }
uint8_t TTagReader::ReadByte() { return static_cast<uint8_t>(ReadShort() & 0xFF); }
char TTagReader::ReadChar() { return static_cast<char>(ReadByte()); }

SKPoint TTagReader::ReadPoint() {
  uint8_t b[4];
  ReadBytes(4, b);
  return GetLE32(b);
}

ExtVector TTagReader::ReadVector() {
  ExtVector v;
  v.x = ReadExtended();
  v.y = ReadExtended();
  return v;
}

ExtTriple TTagReader::ReadTriple() {
  ExtTriple t;
  t.x = ReadExtended();
  t.y = ReadExtended();
  t.third = ReadExtended();
  return t;
}

TransformRecord TTagReader::ReadTransform() {
  uint8_t b[62];
  ReadBytes(62, b);
  TransformRecord t;
  t.a = GetExt(b);
  t.b = GetExt(b + 10);
  t.tx = GetExt(b + 20);
  t.ty = GetExt(b + 30);
  t.angle = GetExt(b + 40);
  t.scale = GetExt(b + 50);
  t.scaled = static_cast<int16_t>(GetLE16(b + 60));
  return t;
}

SKColor TTagReader::ReadColor() {
  uint8_t b[6];
  ReadBytes(6, b);
  return SKColor{GetLE16(b), GetLE16(b + 2), GetLE16(b + 4)};
}

SKTextStyle TTagReader::ReadFont() {
  SKTextStyle style;
  style.face = static_cast<int16_t>(static_cast<uint16_t>(ReadShort()) >> 8);
  style.size = ReadShort();
  style.color = ReadColor();
  PString name = ReadPStr();
  if (name.length() == 0 && style.size == 0) style.size = gBigTextStyle.size;
  skMapImportFont(&name);
  style.font = skGetFontNumber(name);
  if (style.size == 0) style.size = skDefaultFontSize();
  return style;
}

void TTagReader::ReadValue(TStreamValue* value) {
  if (ReadBoolean()) {
    value->SetConstant(ReadExtended());
  } else {
    PString text = ReadPStr();
    value->SetFormula(text);
  }
}

void TTagReader::SkipValue() {
  if (ReadBoolean()) {
    ReadExtended();
  } else {
    ReadPStr();
  }
}

void TTagReader::ReadHandle(Handle block) {
  int32_t n = ReadLong();
  // A length is checked against the bytes really there before anything is allocated.
  if (n < 0) RaiseFailure(BadDataCode(), 0);
  if (static_cast<uint64_t>(fStream->GetPosition()) + static_cast<uint32_t>(n) > fStream->GetLength())
    RaiseFailure(kEndOfStream, 0);
  auto skip = [this, n] {
    std::vector<uint8_t> scratch(static_cast<size_t>(n));
    ReadBytes(static_cast<uint32_t>(n), scratch.data());
  };
  if (block == nullptr) {
    skip();
    return;
  }
  try {
    SetHandleSizeOrFail(block, static_cast<uint32_t>(n));
  } catch (...) {
    skip();
    throw;
  }
  BlockLock lock(block);
  uint8_t* bytes = lock.bytes();
  ReadBytes(static_cast<uint32_t>(n), bytes);
}

void TTagReader::SkipReserved(int16_t) {}

void TTagReader::SignatureMismatch(int16_t flag) {
  if (flag != 0) RaiseFailure(kBadBinaryData, 0);
}

FourCharCode TTagReader::ReadOSType() {
  return MapOSType(static_cast<FourCharCode>(ReadLong()));
}

namespace {
int gLinkingDepth = 0;
// Marks a read's records and links being put in place.
struct LinkingScope {
  LinkingScope() { ++gLinkingDepth; }
  ~LinkingScope() { --gLinkingDepth; }
  LinkingScope(const LinkingScope&) = delete;
  LinkingScope& operator=(const LinkingScope&) = delete;
};
}  // namespace

bool TTagReader::LinkingRead() { return gLinkingDepth > 0; }

void TTagReader::Read() {
  Reset();
  fStream->SetPosition(0);
  ReadHeader();
  fReadingLink = nullptr;
  fCurrTag = -1;
  LinkingScope linking;
  DoReadTags();
}

void TTagReader::DoReadTags() {
  // A framed document (its first record the frame record) ends with a section of the same id
  // that holds the frame record alone; one that stops after any earlier section was cut there.
  bool first = true, framed = false, closed = false, sectionStart = false;
  int16_t frameId = 0;
  try {
    while (!AtEnd()) {
      if (fCurrTag == -1) {
        FlushExtraData();
        fCurrID = ReadShort();
        ReadTagNumber();
        if (fCurrTag == -1) continue;  // an empty section
        sectionStart = true;
      }
      if (first) {
        framed = fCurrTag == kDocumentFrameRecord;
        frameId = fCurrID;
      } else {
        closed = sectionStart && framed && fCurrTag == kDocumentFrameRecord && fCurrID == frameId;
      }
      first = sectionStart = false;
      int32_t length = 0;
      int16_t taken = 0;
      fRecordRefused = false;
      try {
        BeginPacket(&length);
        if (fReadingLink)
          taken = ReadTagInto(fReadingLink);
        else
          taken = TryKnownObject() || TryTarget() || CreateFromFactory();
      } catch (const Failure& f) {
        if (f.code != kSkipRecord) throw;
        taken = 0;
        fRecordRefused = true;
      }
      if (!taken && fCurrTag != kLinkOnlyRecord) SkipPacket(length);
      ReadTagNumber();
    }
    // The data ended inside a section: the stream was cut short.
    if (fCurrTag != -1) RaiseFailure(BadDataCode(), 0);
    if (fWholeDocument) CheckEndOfData();
    if (fWholeDocument && framed && !closed) RaiseFailure(kEndOfStream, 0);
  } catch (const Failure& f) {
    if (f.code == kUnusableData && f.message == 0) SignatureMismatch(1);
    throw;
  }
  FlushExtraData();
}

int16_t TTagReader::TryKnownObject() {
  // Every section with the same id is the same object: an object the reader made itself takes
  // the records of its later sections directly, as it took those of its first.
  TStreamObject* known = LinkedWithId(fRootLink, fCurrID);
  return known ? ReadTagInto(known) : 0;
}

int16_t TTagReader::TryTarget() {
  if (!fTargetWorld) return 0;
  if (DispatchTag(fTargetWorld)) return 1;
  for (TStreamObject* o : LinksOf(fTargetWorld))
    if (DispatchTag(o)) return 1;
  return 0;
}

int16_t TTagReader::CreateFromFactory() {
  Handle table = skGetResource(MakeFourCharCode("FACT"), 10);
  if (!table) RaiseFailure(-108, 0);
  fReadingLink = nullptr;
  FourCharCode signature = 0;
  bool found = false;
  {
    uint32_t size = GetHandleSize(table);
    const uint8_t* bytes = static_cast<uint8_t*>(LockHandle(table));
    uint32_t count = size >= 2 ? GetLE16(bytes) : 0;
    for (uint32_t i = 0; i < count && 2 + 6 * (i + 1) <= size; ++i) {
      const uint8_t* entry = bytes + 2 + 6 * i;
      if (static_cast<int16_t>(GetLE16(entry)) == fCurrTag) {
        signature = GetLE32(entry + 2);
        found = true;
        break;
      }
    }
    UnlockHandle(table);
    skReleaseResource(table);
  }
  if (!found) return 0;
  // A document holds one object for each id: a second one made for an id the document's own
  // sections already gave an object is data read out of step (a record lost, what followed
  // it read as another section), and the document is damaged.
  if (fWholeDocument && LinkedWithId(fRootLink, fCurrID)) RaiseFailure(BadDataCode(), 0);
  if (fWholeDocument)
    for (const IdMapEntry& e : fIdMap)
      if (e.id == fCurrID) RaiseFailure(BadDataCode(), 0);
  TStreamObject* object = NewStreamObjectBySignature(signature);
  if (!object) RaiseFailure(-108, 0);
  try {
    object->SetID(fCurrID);
    object->LinkTo(fRootLink);
  } catch (...) {
    object->FreeStreamObject();
    throw;
  }
  fReadingLink = object;
  ReadTagInto(object);
  return 1;
}

void TTagReader::FlushExtraData() {
  if (GetHandleSize(fExtraData) > 0) {
    if (!fReadingLink) {
      TStreamObject* link = GetStreamLinkFactory().newPlainLink();
      FailIfNull(link);
      try {
        link->SetID(fCurrID);
        link->LinkTo(fRootLink);
      } catch (...) {
        link->FreeStreamObject();
        throw;
      }
      fReadingLink = link;
    }
    fReadingLink->SetExtraData(fExtraData);
    SetHandleSizeOrFail(fExtraData, 0);
  }
  fReadingLink = nullptr;
}

void TTagReader::ResolveLinks() {
  std::vector<PendingLink> links;
  links.swap(fNewLinks);
  for (const PendingLink& link : links) {
    // What a stand-in's records name is dropped with it.
    if (std::find(fStandIns.begin(), fStandIns.end(), link.object) != fStandIns.end()) continue;
    const auto id = static_cast<int16_t>(link.id & 0xFFFF);
    TStreamObject* found = FindObjectById(id);
    // -1 names no object; any other id must be there (a document cut short lacks it).
    if (!found && id != -1 && fWholeDocument) RaiseFailure(kBadBinaryData, 0);
    link.object->ReadLinkedObject(this, link.tag, link.recordType, found);
  }
}

void TTagReader::FinishRead() {
  {
    LinkingScope linking;
    ResolveLinks();
  }
  FreeStandIns();
  std::vector<TStreamObject*> objects = LinksOf(fRootLink);
  for (TStreamObject* o : objects) o->EndRead(this);
  ConnectAll();
  if (fTargetWorld) {
    for (TStreamObject* o : objects) o->LinkTo(fTargetWorld);
    fTargetWorld->AfterRead();
    fTargetWorld->DrawAll();
  }
}

void TTagReader::FinishAndFree() {
  try {
    FinishRead();
  } catch (...) {
    FreeRootLink();
    delete this;
    throw;
  }
  delete this;
}

void TTagReader::FreeRootLink() {
  if (!fRootLink) return;
  fRootLink->FreeLinkedObjects();
  fRootLink->FreeStreamObject();
  fRootLink = nullptr;
}

void TTagReader::NoteLink(int16_t recordType, TStreamObject* object) {
  int16_t id = ReadShort();
  fNewLinks.push_back(PendingLink{object, fCurrTag, recordType, id});
}

void TTagReader::NotePasteTarget(TStreamObject* object) {
  for (auto& target : fPasteTargets) {
    if (target == nullptr) {
      target = object;
      return;
    }
  }
}

PString TTagReader::ReadPStr() {
  PString text;
  int16_t quoted = 0;
  ReadString(&quoted, &text);
  return text;
}

void TTagReader::ReadBytes(uint32_t count, void* buffer) { fStream->Read(count, buffer); }

void TTagReader::CheckCount(int32_t count, uint32_t itemsEach) {
  const uint64_t rest = fStream->GetLength() - std::min(fStream->GetPosition(), fStream->GetLength());
  if (count < 0 || static_cast<uint64_t>(count) * std::max<uint32_t>(itemsEach, 1) > rest)
    RaiseFailure(BadDataCode(), 0);
}

void TTagReader::ReleaseStream() {
  delete fStream;
  fStream = nullptr;
}

// ---- TJQQXReader ----


Extended TJQQXReader::ReadExtended() {
  uint8_t b[4];
  ReadBytes(4, b);
  uint32_t bits = GetBE32(b);
  float single;
  std::memcpy(&single, &bits, 4);
  return static_cast<Extended>(single);
}

int16_t TJQQXReader::ReadShort() {
  uint8_t b[2];
  ReadBytes(2, b);
  return static_cast<int16_t>(GetBE16(b));
}

int32_t TJQQXReader::ReadLong() {
  uint8_t b[4];
  ReadBytes(4, b);
  return static_cast<int32_t>(GetBE32(b));
}






SKPoint TJQQXReader::ReadPoint() { return ReadPointAsShorts(this); }
TransformRecord TJQQXReader::ReadTransform() { return ReadTransformAsPose(this); }
SKColor TJQQXReader::ReadColor() { return ReadColorAsShorts(this); }

FourCharCode TJQQXReader::ReadOSType() {
  uint8_t b[4];
  ReadBytes(4, b);
  return MapOSType(GetLE32(b));
}

// ---- IdMatchingReader ----


void IdMatchingReader::Initialize(ByteStream* stream, TStreamObject* targetWorld) {
  TTagReader::Initialize(stream, targetWorld, nullptr, nullptr);
}

void IdMatchingReader::ConnectAll() {}

int16_t IdMatchingReader::DispatchTag(TStreamObject* object) {
  if (object->GetID() != fCurrID) return 0;
  bool disposes = fCurrTag == kLinkOnlyRecord;
  ReadTagInto(object);
  // A live object read joins the root link, so that the end of the read finishes it as it
  // finishes the objects made anew (values that follow from others are derived again).
  if (!disposes && object != fTargetWorld) object->LinkTo(fRootLink);
  return 1;
}

void IdMatchingReader::SignatureMismatch(int16_t flag) {
  if (flag != 0) RaiseFailure(0, 0);
}

void IdMatchingReader::ReadValue(TStreamValue* value) {
  if (ReadBoolean()) {
    value->SetConstant(ReadExtended());
    return;
  }
  PString text = ReadPStr();
  Extended held = ReadExtended();
  value->SetFormula(text);
  value->HoldValue(held);
}

void IdMatchingReader::SkipValue() {
  if (!ReadBoolean()) ReadPStr();
  ReadExtended();
}

TTagReader* NewTagReader() { return MakeReader<TTagReader>(); }
TJQQXReader* NewJQQXReader() { return MakeReader<TJQQXReader>(); }
IdMatchingReader* NewIdMatchingReader() { return MakeReader<IdMatchingReader>(); }
