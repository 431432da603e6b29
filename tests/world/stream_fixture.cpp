/*
 * Supplies what the record stream tests share: a spec-to-bytes converter, a probe link with
 * records and values of its own, one-time class registration, a small ready-made world, and
 * functions that turn objects into byte strings and back. SmallWorld registers the classes itself
 * before it builds anything; tests that work without it call SetUpClasses. Write and ReadInto own
 * their blocks only for the length of the call, so tests handle plain strings.
 */
#include "stream_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <new>

#include "toolbox/fonts.h"
#include "world/forcefields.h"
#include "world/springs.h"
#include "world/gadget.h"

namespace streamtest {

// A complete text record of 22 bytes: the tag line, a packet line counting one field with the
// count padded to eight characters, and the field 5.
const char* const kKeptRecord = "4321\r\n2, 1       \r\n5\r\n";

// Quoted text is copied raw, two hex digits make one byte, and other characters only separate. For
// example "05 '12'" gives 05 31 32. Each quote needs its closing partner, and digits must come in
// pairs.
std::string Hex(const char* spec) {
  std::string out;
  for (const char* p = spec; *p;) {
    if (*p == '\'') {
      const char* end = std::strchr(p + 1, '\'');
      out.append(p + 1, static_cast<size_t>(end - p - 1));
      p = end + 1;
    } else if (std::isxdigit(static_cast<unsigned char>(*p))) {
      out.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
      p += 2;
    } else {
      ++p;
    }
  }
  return out;
}

bool TProbe::gRefuseNote = false;

TProbe::~TProbe() {
  if (fBlob) FreeHandle(fBlob);
  delete fMass;
  delete fForce;
}

// The probe owns both equations. They are null until this runs, so it must come before values are
// read or written.
void TProbe::Initialize() {
  TLink::Initialize();
  fMass = NewEquation();
  fForce = NewEquation();
}

int16_t TProbe::ReadRecord(TTagReader* reader, int16_t tag) {
  if (tag == 1701) {
    fShort = reader->ReadShort();
    return 1;
  }
  if (tag == 5218) {
    fNote = reader->ReadPStr();
    // The string is consumed before the refusal, so fNote has already changed when the failure
    // leaves this method.
    if (gRefuseNote) RaiseFailure(kSkipRecord, 0);
    return 1;
  }
  if (tag == 5900) {
    if (!fBlob) fBlob = AllocHandle(0);
    reader->ReadHandle(fBlob);
    return 1;
  }
  return TLink::ReadRecord(reader, tag);
}

// Writes only a record's body; WriteTag in WriteRecords leads here. The tags and item types must
// match ReadRecord.
void TProbe::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag == 1701)
    writer->WriteShort(fShort);
  else if (tag == 5218)
    writer->WriteStringArg(1, fNote);
  else if (tag == 5900)
    writer->WriteHandle(fBlob);
  else
    TLink::WriteRecord(tag, writer);
}

// The order is part of the expected bytes. The value record 1600 and the dependents record 5013
// come from the base call, after the probe's own.
void TProbe::WriteRecords(TTagWriter* writer) {
  writer->WriteTag(1701, this);
  writer->WriteTag(5218, this);
  if (fBlob) writer->WriteTag(5900, this);
  TLink::WriteRecords(writer);
}

void TProbe::WriteValues(TTagWriter* writer) {
  writer->WriteValue(*fMass);
  writer->WriteValue(*fForce);
}

// The count comes from the stream. With 1, fForce keeps its value; with 3, the third value is
// skipped so that reading stays in step.
void TProbe::ReadValues(TTagReader* reader, int16_t count) {
  reader->SignatureMismatch(count < 0 ? 1 : 0);
  TEquation* values[2] = {fMass, fForce};
  for (int16_t i = 0; i < count; ++i) {
    if (i < 2)
      reader->ReadValue(values[i]);
    else
      reader->SkipValue();
  }
}

void TProbe::EachValue(ValueRoutine routine, void* data) {
  routine(fMass, data);
  routine(fForce, data);
}

TProbe* NewProbe(int16_t id) {
  auto* p = new TProbe();
  p->Initialize();
  p->SetID(id);
  return p;
}

TLink* NewPlain(int16_t id) {
  TLink* l = NewLink();
  l->SetID(id);
  return l;
}

Handle BlockOf(const std::string& bytes) {
  return AllocHandleFromData(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

std::string BytesOf(Handle block) {
  return std::string(reinterpret_cast<const char*>(HandleData(block)), GetHandleSize(block));
}

namespace {
// The registry is freed when the test program ends, so that nothing registered leaks.
class RegistryEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { skFreeClassRegistry(); }
};
// Initialised before the tests run; the test framework takes ownership of the environment, so
// nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const kRegistry =
    ::testing::AddGlobalTestEnvironment(new RegistryEnvironment);
}  // namespace

void SetUpClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  InitLinkModule();
  RegisterGroupClass();
  RegisterEnvClasses();
  RegisterConstraintClasses();
  RegisterSpringClasses();
  RegisterGadgetClasses();
  skRegisterClass(PString("TProbe"), MakeFourCharCode("tabl"), TProbe::kClassId,
                  []() -> NonAbstractObject* { return new (std::nothrow) TProbe(); }, sizeof(TProbe));
  // Must follow the last registration, the probe's included.
  skFinishClassRegistry();
  // Fonts: the default face is Arial, the big one Arial Black.
  // Every face the tests name is known before any test can fill the table.
  for (const char* face : {"Arial", "Arial Black", "Courier", "Times", "Impact", "Palatino", "Geneva", "Chicago"})
    skGetFontNumber(PString(face));
  gDefaultTextStyle.font = skGetFontNumber(PString("Arial"));
  gBigTextStyle.font = skGetFontNumber(PString("Arial Black"));
  gBigTextStyle.size = 18;
}

SmallWorld::SmallWorld() {
  SetUpClasses();
  world = NewPlain(1);
  probe = NewProbe(3);
  plain = NewPlain(4);
  probe->fMass->SetValue(0.1L);
  probe->fForce->SetText(PString("[4]*2"));
  TLink::LinkAdd(world, probe);
  TLink::LinkAdd(world, plain);
  // Setting the equation's text directly does not record whom it names, so the dependency is added
  // by hand.
  probe->AddDependent(plain);
  Handle kept = BlockOf(kKeptRecord);
  plain->SetExtraData(kept);
  // The plain link still writes this record later, so it holds its own copy.
  FreeHandle(kept);
}

SmallWorld::~SmallWorld() {
  Clear(world);
  world->Free();
}

std::vector<TStreamObject*> SmallWorld::Objects() const { return {probe, plain}; }

std::string Write(const std::vector<TStreamObject*>& objects, int16_t kind, int16_t document) {
  TTagWriter* writer = WriteWorldObjects(objects, document, nullptr, kind, nullptr);
  // The block is detached before the writer goes, which makes this function responsible for
  // freeing it.
  Handle block = writer->DetachHandle();
  delete writer;
  std::string bytes = BytesOf(block);
  FreeHandle(block);
  return bytes;
}

int16_t ReadInto(const std::string& bytes, int16_t kind, TLink* world) {
  Handle block = BlockOf(bytes);
  // CodeOf catches a failure raised while reading or finishing, so the block is freed on both
  // paths.
  int16_t code = CodeOf([&] {
    TTagReader* reader = ReadWorldFromHandle(block, kind, world, nullptr, nullptr);
    reader->FinishAndFree();
  });
  FreeHandle(block);
  return code;
}

void Clear(TLink* world) { world->FreeLinkedObjects(); }

}  // namespace streamtest
