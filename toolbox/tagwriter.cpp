/*
 * Turns objects into a stream of sections, each an id, tagged records and a closing -1, in
 * little-endian, big-endian or undo-snapshot form. WriteTag drives the output: it switches section
 * when the object changes, writes the tag, then lets the object's WriteRecord call back for its
 * data items. Those items end in WriteBytes on fStream, so a derived writer changes the encoding
 * by overriding the item methods while the framing stays shared. Initialize must come before
 * writing and Finish after the last record. The snapshot writer also holds a queue of records,
 * which the two flush methods send through the same path.
 */
#include "toolbox/tagwriter.h"

#include "toolbox/ext_image.h"

#include <algorithm>
#include <cstring>
#include <new>


namespace {


// No byte may occur twice in this table: MapStringChar takes the first match in either column, so
// a repeated byte would no longer map back to itself.
constexpr uint8_t kCharPairs[4][2] = {{176, 161}, {197, 129}, {248, 191}, {216, 175}};

struct OSTypePair {
  // The fifth byte holds the literal's terminating zero; CodeOf reads just the first four.
  char internal[5];
  uint8_t file[4];
};
constexpr OSTypePair kOSTypePairs[] = {
    {"uno'", {0x9F, 0x96, 0xA5, 0xA1}}, {"unoC", {0x9F, 0x96, 0xA5, 0x43}},
    {"unoD", {0x9F, 0x96, 0xA5, 0x44}}, {"unCH", {0x9F, 0x96, 0x43, 0x48}},
    {"unVI", {0x9F, 0x96, 0x56, 0x6C}}, {"unoK", {0x9F, 0x96, 0xA5, 0x4B}},
    {"unoL", {0x9F, 0x96, 0xA5, 0x4C}}, {"unoM", {0x9F, 0x96, 0xA5, 0x4D}},
    {"unOO", {0x9F, 0x96, 0xBD, 0xBD}}, {"unoT", {0x9F, 0x96, 0xA5, 0x54}},
    {"unWW", {0x9F, 0x96, 0x57, 0x57}}, {"unRX", {0x9F, 0x96, 0x52, 0x56}},
    {"unff", {0x9F, 0x96, 0xC4, 0xC4}}, {"unsm", {0x9F, 0x96, 0xA5, 0x6D}},
    {"unSp", {0x9F, 0x96, 0x53, 0x70}}, {"unHz", {0x9F, 0x96, 0x48, 0x7A}},
    {"unEN", {0x9F, 0x96, 0x45, 0x4E}},
};

// The first character lands in the lowest byte, so PutLE32 later writes the four characters in
// reading order.
FourCharCode CodeOf(const uint8_t b[4]) {
  return static_cast<FourCharCode>(b[0]) | static_cast<FourCharCode>(b[1]) << 8 |
         static_cast<FourCharCode>(b[2]) << 16 | static_cast<FourCharCode>(b[3]) << 24;
}

void PutLE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutBE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void PutLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutBE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The nothrow form yields null when memory runs out, so that case reaches FailIfNull instead of
// throwing std::bad_alloc.
template <class T>
T* MakeWriter() {
  T* w = new (std::nothrow) T();
  FailIfNull(w);
  return w;
}

}  // namespace

uint8_t MapStringChar(uint8_t c) {
  for (const auto& pair : kCharPairs) {
    if (c == pair[0]) return pair[1];
    if (c == pair[1]) return pair[0];
  }
  return c;
}

FourCharCode MapOSType(FourCharCode code) {
  for (const auto& pair : kOSTypePairs) {
    FourCharCode internal = CodeOf(reinterpret_cast<const uint8_t*>(pair.internal));
    FourCharCode file = CodeOf(pair.file);
    if (code == internal) return file;
    if (code == file) return internal;
  }
  return code;
}

// ---- TFiler ----


// ---- TTagWriter ----


TTagWriter::~TTagWriter() {
  // After DetachHandle the ownership flag is 0, so the block outlives the writer, while a stream
  // the writer made is still deleted here.
  if (fOwnsHandle && fHandle) FreeHandle(fHandle);
  if (fOwnsStream) delete fStream;
}

void TTagWriter::Initialize(ByteStream* stream) {
  fStream = stream;
  fOwnsStream = stream == nullptr;
  fHandle = nullptr;
  fOwnsHandle = 0;
  fWritten.clear();
  fCurrent = nullptr;
  // Lets tags of 5000 and above through WriteTag; with 0 they are dropped.
  fDocument = 1;
  if (stream == nullptr) {
    fHandle = AllocHandle(1024);
    fOwnsHandle = 1;
    // MakeStream builds the stream over fHandle, so the block has to be allocated first.
    fStream = MakeStream();
  }
}

// The result is null when Initialize was given a stream, as no block was made then.
Handle TTagWriter::DetachHandle() {
  fOwnsHandle = 0;
  return fHandle;
}

int16_t TTagWriter::MarkWritten(TStreamObject* object) {
  // The insertion tests and marks in one step: the first call for an object answers 0, later ones
  // 1.
  return fWritten.insert(object).second ? 0 : 1;
}

void TTagWriter::WriteTagHeader(int16_t tag, TStreamObject* object) {
  WriteShort(tag);
  object->WriteRecord(tag, this);
}

// The block argument is not used; the object supplies the data itself when WriteRecord is called
// with the extra data tag.
void TTagWriter::WriteDataTag(TStreamObject* object, Handle) { WriteTag(kExtraDataRecord, object); }
void TTagWriter::WriteReserved(int16_t) {}
void TTagWriter::WriteRawBlock(Handle) {}

void TTagWriter::WriteExtended(Extended value) {
  uint8_t b[10];
  PutExt(b, value);
  WriteBytes(10, b);
}

void TTagWriter::WriteShort(int16_t value) {
  uint8_t b[2];
  PutLE16(b, static_cast<uint16_t>(value));
  WriteBytes(2, b);
}

void TTagWriter::WriteByte(uint8_t value) { WriteShort(value); }
// The cast through signed char fixes the sign extension whatever the platform's plain char is:
// byte 0xFF becomes -1 and goes out as two 0xFF bytes.
void TTagWriter::WriteChar(char value) { WriteShort(static_cast<int16_t>(static_cast<signed char>(value))); }

void TTagWriter::WriteLong(int32_t value) {
  uint8_t b[4];
  PutLE32(b, static_cast<uint32_t>(value));
  WriteBytes(4, b);
}

void TTagWriter::WriteOSType(FourCharCode code) {
  uint8_t b[4];
  PutLE32(b, MapOSType(code));
  WriteBytes(4, b);
}

void TTagWriter::WriteBoolean(int16_t value) { WriteShort(value); }
void TTagWriter::WriteStringArg(int16_t, const PString& text) { WriteString(text); }
void TTagWriter::EndLine() {}

void TTagWriter::WritePoint(SKPoint point) {
  uint8_t b[4];
  PutLE32(b, point);
  WriteBytes(4, b);
}

void TTagWriter::WriteVector(const ExtVector& v) {
  WriteExtended(v.x);
  WriteExtended(v.y);
}

void TTagWriter::WriteTriple(const ExtTriple& t) {
  WriteExtended(t.x);
  WriteExtended(t.y);
  WriteExtended(t.third);
}

void TTagWriter::WriteTransform(const TransformRecord& t) {
  // Six reals of 10 bytes and one 16-bit flag make 62 bytes.
  uint8_t b[62];
  PutExt(b, t.a);
  PutExt(b + 10, t.b);
  PutExt(b + 20, t.tx);
  PutExt(b + 30, t.ty);
  PutExt(b + 40, t.angle);
  PutExt(b + 50, t.scale);
  PutLE16(b + 60, static_cast<uint16_t>(t.scaled));
  WriteBytes(62, b);
}

void TTagWriter::WriteValue(const TStreamValue& value) {
  if (value.IsFormula()) {
    PString text;
    value.GetFormulaText(&text);
    WriteValueText(text);
  } else {
    WriteFlaggedReal(value.GetConstant());
  }
}

// The leading flag tells a reader what follows: 0 for formula text, 1 for a plain number.
void TTagWriter::WriteValueText(const PString& text) {
  WriteBoolean(0);
  WriteString(text);
}

void TTagWriter::WriteFlaggedReal(Extended value) {
  WriteBoolean(1);
  WriteExtended(value);
}

void TTagWriter::WriteColor(const SKColor& c) {
  uint8_t b[6];
  PutLE16(b, c.red);
  PutLE16(b + 2, c.blue);
  PutLE16(b + 4, c.green);
  WriteBytes(6, b);
}

void TTagWriter::WriteFont(const SKTextStyle& style) {
  // The face sits in the high byte, so face 3 is written as 0x0300. The font itself goes out by
  // name further down, not by its number.
  WriteShort(static_cast<int16_t>(static_cast<uint16_t>(style.face) << 8));
  WriteShort(style.size);
  WriteColor(style.color);
  PString name;
  skGetFontName(style.font, name);
  skMapExportFont(&name);
  WriteStringArg(1, name);
}

void TTagWriter::WriteHandle(Handle block) {
  // A null block is written like an empty one, as length 0, so the stream does not keep the
  // difference.
  if (block == nullptr) {
    WriteLong(0);
    return;
  }
  uint32_t size = GetHandleSize(block);
  // The length item is a signed 32-bit number; a larger size would turn negative in the cast
  // below.
  if (size > static_cast<uint32_t>(INT32_MAX)) RaiseFailure(-108, 0);
  WriteLong(static_cast<int32_t>(size));
  // The block stays locked while its bytes are copied, and is unlocked also on a failure.
  BlockLock lock(block);
  uint8_t* bytes = lock.bytes();
  WriteBytes(size, bytes);
}

void TTagWriter::WriteHeader() {
  WriteBytes(4, "JqqX");
  WriteString(PString());
}

void TTagWriter::WriteShort2(int16_t a, int16_t, int16_t) { WriteShort(a); }

void TTagWriter::WriteString(const PString& text) {
  // The text must fit these 256 bytes. The count is taken before mapping, which swaps byte for
  // byte and so keeps the length.
  uint8_t mapped[256];
  int n = text.length();
  for (int i = 0; i < n; ++i) mapped[i] = MapStringChar(static_cast<uint8_t>(text.c_str()[i]));
  WriteShort(static_cast<int16_t>(n));
  WriteBytes(static_cast<uint32_t>(n), mapped);
}

ByteStream* TTagWriter::MakeStream() { return ::MakeStream(1, fHandle); }

void TTagWriter::BeginObject(TStreamObject* object) {
  fCurrent = object;
  EndLine();
  if (object) WriteShort(object->GetID());
}

// fCurrent stays set, so a BeginObject has to follow before the next EndObject, or a second -1 is
// written. With no current object nothing is written.
void TTagWriter::EndObject() {
  if (fCurrent) {
    WriteShort(-1);
    EndLine();
  }
}

// Records for A, A, B give one section for A and one for B. Going back to A afterwards opens
// another section with the same id.
void TTagWriter::SwitchObject(TStreamObject* object) {
  if (object == fCurrent) return;
  EndObject();
  BeginObject(object);
}

void TTagWriter::WriteTag(int16_t tag, TStreamObject* object) {
  // The section is opened before the tag is filtered, so an object whose records are all dropped
  // still leaves its id and -1.
  SwitchObject(object);
  if (fDocument != 0 || tag < kFirstDocumentTag) WriteTagHeader(tag, object);
}

void TTagWriter::Finish() {
  // No SwitchObject follows the last section, so its end mark has to be written here.
  EndObject();
  EndLine();
  fStream->Truncate();
}

void TTagWriter::WriteBytes(uint32_t count, const void* bytes) { fStream->Write(count, bytes); }

void TTagWriter::WriteObjectRef(const TStreamObject* object) {
  WriteShort(object ? object->GetID() : -1);
}

// ---- TJQQXWriter: big-endian integers, 4-byte single-precision reals ----


void TJQQXWriter::WriteExtended(Extended value) {
  // The conversion rounds to the nearest single (ties to even) in one step.
  float single = static_cast<float>(value);
  uint32_t bits;
  // Copies the bit pattern without a pointer cast, which would break the aliasing rules. 1.0 has
  // the bits 0x3F800000 and goes out as 3F 80 00 00.
  std::memcpy(&bits, &single, 4);
  uint8_t b[4];
  PutBE32(b, bits);
  WriteBytes(4, b);
}

// Inherited items built on WriteShort, such as string counts, booleans and ids, become big-endian
// through this override. Items the base class packs straight into bytes need overrides of their
// own.
void TJQQXWriter::WriteShort(int16_t value) {
  uint8_t b[2];
  PutBE16(b, static_cast<uint16_t>(value));
  WriteBytes(2, b);
}

void TJQQXWriter::WriteLong(int32_t value) {
  uint8_t b[4];
  PutBE32(b, static_cast<uint32_t>(value));
  WriteBytes(4, b);
}

void TJQQXWriter::WriteOSType(FourCharCode code) {
  uint8_t b[4];
  PutLE32(b, MapOSType(code));  // character order, no swapping
  WriteBytes(4, b);
}






void TJQQXWriter::WritePoint(SKPoint point) { WritePointAsShorts(this, point); }
void TJQQXWriter::WriteTransform(const TransformRecord& t) { WriteTransformAsPose(this, t); }
void TJQQXWriter::WriteColor(const SKColor& c) { WriteColorAsShorts(this, c); }

void WritePointAsShorts(TTagWriter* writer, SKPoint point) {
  // The high half goes first: 0x000A0014 is written as 10, then 20.
  writer->WriteShort(static_cast<int16_t>(point >> 16));
  writer->WriteShort(static_cast<int16_t>(point & 0xFFFF));
}

void WriteColorAsShorts(TTagWriter* writer, const SKColor& c) {
  writer->WriteShort(static_cast<int16_t>(c.red));
  writer->WriteShort(static_cast<int16_t>(c.green));
  writer->WriteShort(static_cast<int16_t>(c.blue));
}

// A zero scale would make the translation a division by zero; the reader multiplies by the
// scale again, so the translation is written unscaled then.
void WriteTransformAsPose(TTagWriter* writer, const TransformRecord& t) {
  // Only scale, translation and angle are kept; a, b and the scaled flag are not written. With
  // scale 2 and tx 30 the second real is 15.
  Extended s = t.scale;
  writer->WriteExtended(s);
  writer->WriteExtended(s != 0 ? t.tx / s : t.tx);
  writer->WriteExtended(s != 0 ? t.ty / s : t.ty);
  writer->WriteExtended(t.angle);
}

// ---- TSnapshotWriter ----


void TSnapshotWriter::Initialize() {
  TTagWriter::Initialize(nullptr);
  // Only saves early reallocations; the queue may grow beyond 12 entries.
  fPending.reserve(12);
}

void TSnapshotWriter::WriteValue(const TStreamValue& value) {
  if (!value.IsFormula()) {
    WriteFlaggedReal(value.GetConstant());
    return;
  }
  PString text;
  value.GetFormulaText(&text);
  // The base version is named explicitly: a virtual call would reach the override below, whose
  // extra 0 would shift everything read after it.
  TTagWriter::WriteValueText(text);
  WriteExtended(value.HeldValue());
}

void TSnapshotWriter::WriteValueText(const PString& text) {
  TTagWriter::WriteValueText(text);
  WriteExtended(0);
}

// An object's entries form one unbroken run, holding either a single negative entry or distinct
// tags. An object already queued with -1 or -2 keeps that entry, whichever flag comes now.
// Otherwise its tags collapse into the first slot: A 5, A 7, B 3 becomes A -2, B 3.
void TSnapshotWriter::QueueObject(int16_t referenceOnly, TStreamObject* object) {
  Entry entry{object, static_cast<int16_t>(referenceOnly ? -1 : -2)};
  auto first = std::find_if(fPending.begin(), fPending.end(),
                            [object](const Entry& e) { return e.object == object; });
  if (first == fPending.end()) {
    fPending.push_back(entry);
    return;
  }
  auto end = first;
  while (end != fPending.end() && end->object == object) {
    if (end->tag < 0) return;
    ++end;
  }
  *first = entry;
  fPending.erase(first + 1, end);
}

void TSnapshotWriter::QueueTag(int16_t tag, TStreamObject* object) {
  auto at = std::find_if(fPending.begin(), fPending.end(),
                         [object](const Entry& e) { return e.object == object; });
  while (at != fPending.end() && at->object == object) {
    if (at->tag < 0 || at->tag == tag) return;
    ++at;
  }
  // Here the position is just past the object's run, or the end of the queue for a new object, so
  // the run stays unbroken. Tags must not be negative, since those values mark whole objects and
  // references.
  fPending.insert(at, Entry{object, tag});
}

void TSnapshotWriter::FlushReferences() {
  // Going backwards keeps the lower indexes valid after an erase. The object pointer is taken out
  // first because the erase moves later entries into this slot.
  for (size_t i = fPending.size(); i-- > 0;) {
    if (fPending[i].tag != -1) continue;
    TStreamObject* object = fPending[i].object;
    fPending.erase(fPending.begin() + static_cast<std::ptrdiff_t>(i));
    object->WriteObject(this, 1);
  }
}

void TSnapshotWriter::FlushQueuedTags() {
  for (size_t i = fPending.size(); i-- > 0;) {
    // A copy is needed, as the erase below overwrites or removes this slot. The queue A 5, A 7, B
    // 3 is written as B 3, A 7, A 5, and A's neighbouring tags share one section.
    Entry e = fPending[i];
    if (e.tag == -1) continue;
    fPending.erase(fPending.begin() + static_cast<std::ptrdiff_t>(i));
    if (e.tag == -2)
      e.object->WriteObject(this, 0);
    else
      WriteTag(e.tag, e.object);
  }
}

// The writer comes back without a stream; the caller must call Initialize before writing anything.
TTagWriter* NewTagWriter() { return MakeWriter<TTagWriter>(); }
TJQQXWriter* NewJQQXWriter() { return MakeWriter<TJQQXWriter>(); }

TSnapshotWriter* NewSnapshotWriter() {
  TSnapshotWriter* w = MakeWriter<TSnapshotWriter>();
  // Initialize allocates and can fail; the new writer has no other owner yet, so it is deleted
  // before the failure is passed on.
  try {
    w->Initialize();
  } catch (...) {
    delete w;
    throw;
  }
  return w;
}
