// A small world for the record stream tests: probes (a link with two value fields and a record
// of its own in the engine range and one in the document range) and plain links.
#pragma once

#include <string>
#include <vector>

#include "toolbox/failure.h"
#include "toolbox/worldstream.h"
#include "world/link.h"

namespace streamtest {

constexpr int16_t kNone = 1;

template <class F>
int16_t CodeOf(F&& f) {
  auto r = CatchFailure(std::forward<F>(f));
  return r ? r->code : kNone;
}

// "4A 71 71 58" -> bytes; text in single quotes is taken as it stands: 'doc'.
std::string Hex(const char* spec);

// A probe: first record 1701 (a short), then 5218 (a string), 5900 (a block, when it has one),
// then the link's records.
class TProbe : public TLink {
 public:
  SK_CLASS(901, TLink)
  ~TProbe() override;
  void Initialize() override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  int16_t CountValues() override { return 2; }
  void WriteValues(TTagWriter* writer) override;
  void ReadValues(TTagReader* reader, int16_t count) override;
  void EachValue(ValueRoutine routine, void* data) override;

  int16_t fShort = 7;
  PString fNote = "doc";
  TEquation* fMass = nullptr;
  TEquation* fForce = nullptr;
  // Written as record 5900 (a block) when set.
  Handle fBlob = nullptr;
  // Set to refuse record 5218 with failure -1 (the text form then keeps it).
  static bool gRefuseNote;
};

TProbe* NewProbe(int16_t id);
TLink* NewPlain(int16_t id);
Handle BlockOf(const std::string& bytes);
std::string BytesOf(Handle block);

// Registers the link module and the probe (as the class the record type table names for
// 1701) once per test program.
void SetUpClasses();

// A world of two: probe 3 (mass 0.1, force "[4]*2", depending on 4) and plain link 4 holding
// the kept text record K.
struct SmallWorld {
  SmallWorld();
  ~SmallWorld();
  TLink* world;
  TProbe* probe;
  TLink* plain;
  std::vector<TStreamObject*> Objects() const;
};

extern const char* const kKeptRecord;

// The stream of the objects in the kind, as bytes.
std::string Write(const std::vector<TStreamObject*>& objects, int16_t kind, int16_t document);
// Reads the bytes into the world and finishes the read; answers the failure code or kNone.
int16_t ReadInto(const std::string& bytes, int16_t kind, TLink* world);
// Every object linked to the world, freed.
void Clear(TLink* world);

}  // namespace streamtest
