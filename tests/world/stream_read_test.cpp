// Reading the record stream back: round trips in every kind, the reader's rules for ids,
// links, kept records and paste targets, and malformed input.
#include <gtest/gtest.h>

#include "stream_fixture.h"
#include "toolbox/kvmx.h"

namespace streamtest {
namespace {

// Link positions count from 1, not 0. The cast skips links of other classes, so an object that has
// the right id but is no probe gives null, as does an absent id.
TProbe* ProbeIn(TLink* world, int16_t id) {
  for (int32_t i = 1; i <= world->CountLinks(); ++i)
    if (auto* p = dynamic_cast<TProbe*>(world->LinkedAt(i)); p && p->fID == id) return p;
  return nullptr;
}

TLink* LinkIn(TLink* world, int16_t id) {
  for (int32_t i = 1; i <= world->CountLinks(); ++i)
    if (world->LinkedAt(i)->fID == id) return world->LinkedAt(i);
  return nullptr;
}

// The objects come out in link order. Tests that write a world again and compare the bytes rely on
// this, because the order of the list passed to Write shapes the stream.
std::vector<TStreamObject*> ObjectsOf(TLink* world) {
  std::vector<TStreamObject*> out;
  for (int32_t i = 1; i <= world->CountLinks(); ++i) out.push_back(world->LinkedAt(i));
  return out;
}

// Undo data of one object: the whole object, or (referenceOnly) a reference to it.
Handle SnapshotOf(TStreamObject* object, int16_t referenceOnly) {
  TSnapshotWriter* snapshot = NewSnapshotWriter();
  snapshot->WriteHeader();
  // QueueObject just notes the object; the two flush calls below write it out, so they have to
  // come after it and before Finish. The block is detached before the writer is deleted and then
  // belongs to the caller, who releases it with FreeHandle.
  snapshot->QueueObject(referenceOnly, object);
  snapshot->FlushQueuedTags();
  snapshot->FlushReferences();
  snapshot->Finish();
  Handle block = snapshot->DetachHandle();
  delete snapshot;
  return block;
}

TEST(StreamRead, RoundTripInEveryKind) {
  // Kind 0 is the text form that starts with KVMX, kind 1 the binary form that starts with JqqX.
  // Kind 2 is the document form, which stores the mass in single precision.
  for (int16_t kind : {0, 1, 2}) {
    SmallWorld w;
    std::string bytes = Write(w.Objects(), kind, 1);
    TLink* target = NewPlain(1);
    ASSERT_EQ(ReadInto(bytes, kind, target), kNone) << "kind " << kind;
    ASSERT_EQ(target->CountLinks(), 2);
    TProbe* probe = ProbeIn(target, 3);
    TLink* plain = LinkIn(target, 4);
    ASSERT_NE(probe, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(probe->fShort, 7);
    EXPECT_STREQ(probe->fNote.c_str(), "doc");
    EXPECT_FALSE(probe->fMass->IsFormula());
    // 0.1 has no exact binary form, so rounding it to a float changes it. The expected value is
    // therefore 0.1f widened again, and comparing with 0.1L would fail for kind 2.
    if (kind == 2)
      EXPECT_EQ(probe->fMass->fValue, static_cast<Extended>(0.1f)) << "single precision";
    else
      EXPECT_EQ(probe->fMass->fValue, 0.1L) << "exact in kind " << kind;
    PString force;
    probe->fForce->GetText(&force);
    EXPECT_STREQ(force.c_str(), "[4]*2");
    EXPECT_TRUE(probe->HasDependent(plain));
    EXPECT_TRUE(probe->IsLinkedTo(plain));
    EXPECT_EQ(BytesOf(plain->fExtraData), kKeptRecord);
    // This holds for kind 2 as well: the mass lost its extra digits in the first write, and
    // rounding a value that is already a float gives the same float again.
    EXPECT_EQ(Write(ObjectsOf(target), kind, 1), bytes) << "written again, kind " << kind;
    Clear(target);
    target->Free();
  }
}

TEST(StreamRead, TextToDocumentToTextKeepsUnknownRecords) {
  SmallWorld w;
  // Each text record is a tag, a pair such as "2, 3" whose second number counts the fields, and
  // then the fields. Record 9001 has three of them: "x", 12 and 3. No reader knows that tag, so
  // the text goes into the probe's fExtraData, with its comment and line breaks but without the
  // blank line after it.
  std::string text = Hex(
      "'KVMX\r\n0000\r\n1\r\n1\r\n1\r\n1\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n\r\n'"
      "'\r\n3\r\n1701\r\n2, 1       \r\n7\r\n\r\n'"
      "'9001\r\n2, 3 /* a newer record */\r\n\"x\" 12,3\r\n\r\n'"
      "'-1\r\n'");
  TLink* first = NewPlain(1);
  ASSERT_EQ(ReadInto(text, 0, first), kNone);
  TProbe* probe = ProbeIn(first, 3);
  ASSERT_NE(probe, nullptr);
  ASSERT_NE(probe->fExtraData, nullptr);
  std::string kept = BytesOf(probe->fExtraData);
  EXPECT_EQ(kept, "9001\r\n2, 3 /* a newer record */\r\n\"x\" 12,3\r\n")
      << "kept from its tag to its last field";
  // The unknown record has to survive a change of form: text is read, written as a document, read
  // again and written as text. Its characters must then be found unchanged in the result.
  std::string document = Write(ObjectsOf(first), 2, 1);
  TLink* second = NewPlain(1);
  ASSERT_EQ(ReadInto(document, 2, second), kNone);
  std::string again = Write(ObjectsOf(second), 0, 1);
  EXPECT_NE(again.find(kept), std::string::npos) << again;
  EXPECT_EQ(again, Write(ObjectsOf(first), 0, 1));
  TLink* third = NewPlain(1);
  ASSERT_EQ(ReadInto(again, 0, third), kNone);
  EXPECT_EQ(Write(ObjectsOf(third), 0, 1), again) << "a load and a save change nothing";
  for (TLink* t : {first, second, third}) {
    Clear(t);
    t->Free();
  }
}

TEST(StreamRead, RefusedTextRecordIsKeptWhole) {
  SetUpClasses();
  std::string text = Hex(
      "'KVMX 0000 1 1 1 1 0 0 0 0 0 0'"
      "'\r\n3\r\n1701\r\n2, 1\r\n7\r\n5218\r\n2, 1\r\n\"note\"\r\n-1\r\n'");
  // The probe that takes 1701 refuses 5218 after reading its field: the record is kept from
  // its tag, not from where the refusing reader stopped.
  TLink* world = NewPlain(1);
  // The flag is static because the reader itself makes the probe during the read, so the test has
  // no instance to set it on beforehand.
  TProbe::gRefuseNote = true;
  ASSERT_EQ(ReadInto(text, 0, world), kNone);
  TProbe::gRefuseNote = false;
  TProbe* probe = ProbeIn(world, 3);
  ASSERT_NE(probe, nullptr);
  ASSERT_NE(probe->fExtraData, nullptr);
  EXPECT_EQ(BytesOf(probe->fExtraData), "5218\r\n2, 1\r\n\"note\"\r\n");
  Clear(world);
  world->Free();
}

TEST(StreamRead, SectionIdTakenInTheWorldGetsNewIdAndLinksFollow) {
  SmallWorld w;
  std::string bytes = Write(w.Objects(), 1, 1);
  // Read the same two objects into the world that already holds ids 3 and 4.
  ASSERT_EQ(ReadInto(bytes, 1, w.world), kNone);
  ASSERT_EQ(w.world->CountLinks(), 4);
  // The old pair keeps links 1 and 2 and the objects just read follow at 3 and 4. Ids 3 and 4 are
  // taken, so the new ones become 5 and 6, and references inside the stream must be translated:
  // the stored dependent 4 and the formula "[4]*2" both have to mean object 6, not the old plain
  // link.
  TLink* newProbe = w.world->LinkedAt(3);
  TLink* newPlain = w.world->LinkedAt(4);
  EXPECT_EQ(newProbe->fID, 5);
  EXPECT_EQ(newPlain->fID, 6);
  EXPECT_TRUE(newProbe->HasDependent(newPlain)) << "the link resolved to the new object";
  EXPECT_FALSE(newProbe->HasDependent(w.plain));
  PString force;
  static_cast<TProbe*>(newProbe)->fForce->GetText(&force);
  EXPECT_STREQ(force.c_str(), "[6]*2") << "the formula follows the renamed object";
}

TEST(StreamRead, TwoSectionsOneObjectAndPasteTargets) {
  SetUpClasses();
  // Numbers are stored low byte first: A5 06 is 0x06A5, record 1701, and 1B 27 is 0x271B, the
  // paste mark 10011. FF FF closes a section. Record 5009 (91 13) has a four-byte length, and its
  // one-byte block 'K' is followed by a zero that fills it up to an even size.
  std::string bytes = Hex(
      "'JqqX' 00 00"
      "03 00 A5 06 07 00 1B 27 FF FF"  // probe 3, its 1701, a paste mark
      "09 00 91 13 01 00 00 00 'K' 00 1B 27 FF FF"  // plain 9, a paste mark
      "03 00 A5 06 08 00 FF FF"  // probe 3 again
      "0A 00 91 13 01 00 00 00 'L' 00 1B 27 FF FF");  // plain 10: a third paste mark
  Handle block = BlockOf(bytes);
  TLink* world = NewPlain(1);
  TTagReader* reader = ReadWorldFromHandle(block, 1, world, nullptr, nullptr);
  ASSERT_EQ(reader->RootLink()->CountLinks(), 3);
  auto* probe = static_cast<TProbe*>(reader->RootLink()->LinkAt(1));
  EXPECT_EQ(probe->fShort, 8) << "the second section reached the first object";
  EXPECT_EQ(reader->fPasteTargets[0], probe);
  EXPECT_EQ(reader->fPasteTargets[1], reader->RootLink()->LinkAt(2));
  // The root link and the paste targets have to be looked at before this call, since it frees the
  // reader. Afterwards the three objects are counted in the world itself.
  reader->FinishAndFree();
  EXPECT_EQ(world->CountLinks(), 3);
  FreeHandle(block);
  Clear(world);
  world->Free();
}

TEST(StreamRead, IdMatchingReaderRestoresByIdAndCancelsOnBadHeader) {
  SmallWorld w;
  w.probe->fShort = 7;
  w.probe->fForce->HoldValue(2.5L);  // the number the formula "[4]*2" holds
  Handle block = SnapshotOf(w.probe, 0);
  const std::string before = BytesOf(block);
  w.probe->fShort = 99;
  w.probe->fForce->HoldValue(99);
  // This reader matches a section's id with the object of that id in the world and restores it in
  // place. ReadInto, by contrast, makes new objects with new ids when the ids are taken.
  IdMatchingReader* reader = NewIdMatchingReader();
  reader->Initialize(MakeStream(1, block), w.world);
  reader->Read();
  reader->FinishRead();
  delete reader;
  EXPECT_EQ(w.probe->fShort, 7);
  PString force;
  w.probe->fForce->GetText(&force);
  EXPECT_STREQ(force.c_str(), "[4]*2");
  EXPECT_EQ(w.probe->fForce->fValue, 2.5L) << "a formula comes back holding its number";
  EXPECT_EQ(w.world->CountLinks(), 2) << "nothing new was made";
  FreeHandle(block);

  std::string bad = before;
  // Index 3 is the X of JqqX. The same kind of damage gives kBadBinaryData in an ordinary world
  // read, as the fourth-byte case of BinaryRules shows, while this reader reports code 0.
  bad[3] = 'Y';
  block = BlockOf(bad);
  reader = NewIdMatchingReader();
  reader->Initialize(MakeStream(1, block), w.world);
  EXPECT_EQ(CodeOf([&] { reader->Read(); }), 0) << "an undo stream cancels quietly";
  delete reader;
  FreeHandle(block);
}

TEST(StreamRead, LinkOnlyRecordDisposesTheObject) {
  SmallWorld w;
  // A reference-only snapshot is a section holding nothing but record 666 (9A 02 is 0x029A).
  // Reading it back means that the object did not exist in the state being restored, so object 4
  // goes away.
  Handle block = SnapshotOf(w.plain, 1);
  EXPECT_EQ(BytesOf(block), Hex("'JqqX' 00 00 04 00 9A 02 FF FF"));
  IdMatchingReader* reader = NewIdMatchingReader();
  reader->Initialize(MakeStream(1, block), w.world);
  reader->Read();
  reader->FinishRead();
  delete reader;
  FreeHandle(block);
  EXPECT_EQ(w.world->CountLinks(), 1) << "plain link 4 was unlinked and freed";
  EXPECT_FALSE(w.probe->HasDependent(w.plain));
  // The read freed this object, so the fixture must not keep a pointer to it.
  w.plain = nullptr;
}

TEST(StreamRead, SnapshotQueueOrder) {
  SmallWorld w;
  TSnapshotWriter* s = NewSnapshotWriter();
  // The queue holds one entry for each pair of tag and object, so the second identical call adds
  // nothing. QueueObject then replaces the probe's waiting 5218 by a single entry with tag -2,
  // which stands for the whole object and makes later tags for that probe needless.
  s->QueueTag(5218, w.probe);
  s->QueueTag(5218, w.probe);
  ASSERT_EQ(s->fPending.size(), 1u);
  s->QueueObject(0, w.probe);
  ASSERT_EQ(s->fPending.size(), 1u);
  EXPECT_EQ(s->fPending[0].tag, -2);
  s->QueueTag(1701, w.probe);
  EXPECT_EQ(s->fPending.size(), 1u) << "a whole-object entry takes no record";
  delete s;

  s = NewSnapshotWriter();
  s->WriteHeader();
  s->QueueTag(5218, w.probe);
  s->QueueTag(1701, w.plain);  // plain links have no 1701 data: the record is written bare
  s->FlushQueuedTags();
  s->Finish();
  Handle block = s->DetachHandle();
  delete s;
  // The plain link was queued last and is written first: section 4 with a bare 1701. Section 3
  // follows with 5218 (62 14), the length 3, 'doc' and one zero to make the string's size even.
  EXPECT_EQ(BytesOf(block), Hex("'JqqX' 00 00 04 00 A5 06 FF FF 03 00 62 14 03 00 'doc' 00 FF FF"))
      << "flushed from the end of the queue";
  FreeHandle(block);
}

TEST(StreamRead, CopyAndQueueWritersSeeTheRecordsOfExistingObjects) {
  SmallWorld w;
  w.probe->fShort = 7;
  std::string change = Hex("'JqqX' 00 00 03 00 A5 06 2A 00 FF FF");
  // The world's probe reads 1701 through the target world only when it says it can.
  struct Eager : TProbe {
    int16_t CanRead(int16_t tag) override { return tag == 1701; }
  };
  TLink* world = NewPlain(1);
  auto* eager = new Eager();
  eager->Initialize();
  eager->SetID(3);
  eager->fShort = 7;
  TLink::LinkAdd(world, eager);
  TTagWriter* copy = NewTagWriter();
  copy->Initialize(nullptr);
  TSnapshotWriter* queue = NewSnapshotWriter();
  Handle block = BlockOf(change);
  // Object 3 of the world accepts 1701, so the record changes it from 7 to 42 (2A 00) where it is.
  // Both writers are served before that change: the copy holds the old value 7, and the queue just
  // notes the tag 1701 to be written later.
  TTagReader* reader = ReadWorldFromHandle(block, 1, world, copy, queue);
  reader->FinishAndFree();
  EXPECT_EQ(eager->fShort, 42);
  EXPECT_EQ(BytesOf(copy->fHandle).substr(0, 6), Hex("03 00 A5 06 07 00"))
      << "the copy writer kept the record as it was";
  ASSERT_EQ(queue->fPending.size(), 1u);
  EXPECT_EQ(queue->fPending[0].tag, 1701);
  delete copy;
  delete queue;
  FreeHandle(block);
  Clear(world);
  world->Free();
}

TEST(StreamRead, TextFormDetails) {
  SetUpClasses();
  // The header needs ten numbers after 0000; the third case stops at the fifth. In the last case
  // 5218 opens the section, where the first record's tag has to name a class for the new object,
  // so the result is kMemFullErr instead of the code for bad text.
  struct Case {
    const char* text;
    int16_t code;
  } cases[] = {
      {"KVMX 0000 1 1 1 1 0 0 0 0 0 0", kNone},
      {"KVMX 0000 1 2 1 1 0 0 0 0 0 0", kTextVersion},
      {"KVMX 0000 1 1 1 1 0", kBadTextData},
      {"KVMY 0000 1 1 1 1 0 0 0 0 0 0", kBadTextData},
      {"KVMX 0000 1 1 1 1 0 0 0 0 0 0 3 1701 3, 1 7 -1", kBadTextData},
      {"KVMX 0000 1 1 1 1 0 0 0 0 0 0 3 1701 2, 1 7 -1", kNone},
      {"KVMX 0000 1 1 1 1 0 0 0 0 0 0 3 1701 2, 1 7", kBadTextData},
      {"KVMX 0000 1 1 1 1 0 0 0 0 0 0 3 77 2, 5 1 -1", kBadTextData},
      {"KVMX 0000 1 1 1 1 0 0 0 0 0 0 3 77 1, 400\r\nxyz -1", kBadTextData},
      {"KVMX 0000 1 1 1 1 0 0 0 0 0 0 3 77 2, -1 -1", kBadTextData},
      {"KVMX 0000 1 1 1 1 0 0 0 0 0 0 3 1701 2, 1 7 5218 2, 1 \"unterminated", kBadTextData},
      {"KVMX 0000 1 1 1 1 0 0 0 0 0 0 3 5218 2, 1 \"no class\" -1", kMemFullErr},
  };
  for (const Case& c : cases) {
    TLink* world = NewPlain(1);
    EXPECT_EQ(ReadInto(c.text, 0, world), c.code) << c.text;
    Clear(world);
    world->Free();
  }
}

TEST(StreamRead, TextTokensQuotesAndComments) {
  SetUpClasses();
  TLink* world = NewPlain(1);
  // The adjacent literals join to "12,5218" without a space, so the comma alone must end the
  // field. The commas and the semicolon inside the comment must not split anything.
  std::string text =
      "KVMX 0000 1 1 1 1 0 0 0 0 0 0\r\n"
      "3 /* a comment, with , and ; */ 1701 2, 1 12,"
      "5218 2, 1 \"a \\\"quoted\\\" \\\\ text\" -1";
  ASSERT_EQ(ReadInto(text, 0, world), kNone);
  TProbe* probe = ProbeIn(world, 3);
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->fShort, 12);
  EXPECT_STREQ(probe->fNote.c_str(), "a \"quoted\" \\ text");
  Clear(world);
  world->Free();
}

TEST(StreamRead, BinaryRules) {
  SetUpClasses();
  // Binary records carry no length of their own, so an unknown tag such as 12345 (39 30) cannot be
  // stepped over and fails, whereas the text form can keep such a record. Lengths are tried at
  // their extremes: FF 7F is 32767, FF FF FF 7F is 2147483647, and 00 00 00 80 is the lowest
  // 32-bit number. Too long a length gives kEndOfStream, a negative one kBadBinaryData.
  struct Case {
    const char* name;
    const char* bytes;
    int16_t code;
  } cases[] = {
      {"header alone", "'JqqX' 00 00", kNone},
      {"empty section", "'JqqX' 00 00 03 00 FF FF", kNone},
      {"fourth byte", "'JqqZ' 00 00", kBadBinaryData},
      {"record nobody reads", "'JqqX' 00 00 03 00 A5 06 07 00 39 30 FF FF", kBadBinaryData},
      {"first record unknown", "'JqqX' 00 00 03 00 39 30 FF FF", kBadBinaryData},
      {"negative value count", "'JqqX' 00 00 03 00 A5 06 07 00 40 06 FF FF FF FF", kBadBinaryData},
      {"string longer than the data", "'JqqX' 00 00 03 00 A5 06 07 00 62 14 FF 7F 'ab' FF FF",
       kEndOfStream},
      {"block longer than the data", "'JqqX' 00 00 03 00 91 13 FF FF FF 7F 'ab' FF FF",
       kEndOfStream},
      {"negative block length", "'JqqX' 00 00 03 00 91 13 00 00 00 80 FF FF", kBadBinaryData},
      {"ends inside a section", "'JqqX' 00 00 03 00 A5 06 07 00", kEndOfStream},
      {"ends inside an item", "'JqqX' 00 00 03 00 A5 06 07", kEndOfStream},
      {"666 disposes, a later record makes a new object",
       "'JqqX' 00 00 09 00 91 13 00 00 00 00 9A 02 A5 06 07 00 FF FF", kNone},
  };
  for (const Case& c : cases) {
    TLink* world = NewPlain(1);
    EXPECT_EQ(ReadInto(Hex(c.bytes), 1, world), c.code) << c.name;
    Clear(world);
    world->Free();
  }
}

TEST(StreamRead, LongStoredStringKeepsTheStreamInStep) {
  SetUpClasses();
  // The length 2C 01 is 300, more than the 255 characters the string keeps. The reader still has
  // to consume the other 45, or they would be taken for the next tags and the closing FF FF would
  // be missed.
  std::string bytes = Hex("'JqqX' 00 00 03 00 A5 06 07 00 62 14 2C 01");
  bytes += std::string(300, 'z');
  bytes += Hex("FF FF");
  TLink* world = NewPlain(1);
  ASSERT_EQ(ReadInto(bytes, 1, world), kNone);
  TProbe* probe = ProbeIn(world, 3);
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->fNote.length(), 255);
  Clear(world);
  world->Free();
}

TEST(StreamRead, MappedCharactersSwapBothWays) {
  SetUpClasses();
  TLink* world = NewPlain(1);
  // Stored 161 reads as 176 and stored 176 as 161: every character survives a save and a load.
  ASSERT_EQ(ReadInto(Hex("'JqqX' 00 00 03 00 A5 06 07 00 62 14 02 00 A1 B0 FF FF"), 1, world),
            kNone);
  TProbe* probe = ProbeIn(world, 3);
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->fNote.view(), "\xB0\xA1");
  // The swap is applied on writing too, so the stored bytes come back as A1 B0 behind their length
  // of 2.
  EXPECT_NE(Write({probe}, 1, 1).find(Hex("02 00 A1 B0")), std::string::npos);
  Clear(world);
  world->Free();
}

// Every kind, cut at every length: the read fails with the format's code and leaves nothing
// behind, or it ends cleanly at a section end with the objects read so far.
TEST(StreamRead, EveryCutFailsCleanly) {
  for (int16_t kind : {0, 1, 2}) {
    SmallWorld w;
    std::string bytes = Write(w.Objects(), kind, 1);
    // The full length is left out because RoundTripInEveryKind covers it; cut 0 tries an empty
    // stream.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      TLink* world = NewPlain(1);
      int16_t code = ReadInto(bytes.substr(0, cut), kind, world);
      if (code == kNone) {
        // A cut right after the binary header reads as an empty stream with no objects, and one
        // after the first section gives one object, so the count may be anything up to 2.
        EXPECT_LE(world->CountLinks(), 2) << "kind " << kind << " cut " << cut;
      } else {
        EXPECT_TRUE(code == kBadTextData || code == kBadBinaryData || code == kEndOfStream ||
                    code == kTextVersion)
            << "kind " << kind << " cut " << cut << " code " << code;
        // Sections that were already complete must go as well: a cut in the middle of the second
        // object leaves 0 objects in the world, not 1.
        EXPECT_EQ(world->CountLinks(), 0) << "nothing half read is left";
      }
      Clear(world);
      world->Free();
    }
  }
}

TEST(StreamRead, DispatchByKindAndResources) {
  SetUpClasses();
  TLink* world = NewPlain(1);
  EXPECT_EQ(CodeOf([&] { ReadWorldResourceAll(31999, world); }), kMissingErr);
  Handle block = BlockOf("");
  // Kinds 0, 1 and 2 exist, so 7 must be refused. The block stays with the caller even when the
  // read fails, hence the FreeHandle after it.
  EXPECT_EQ(CodeOf([&] { ReadWorldFromHandle(block, 7, world, nullptr, nullptr); }), kBadBinaryData);
  FreeHandle(block);
  SKLongPoint p{7, -7};
  // Both signs move toward zero here: 7 goes to 5 and -7 to -5, where rounding down would give
  // -10. A grid of 1 leaves a coordinate as it is.
  SnapPointToGrid(&p, 5);
  EXPECT_EQ(p.h, 5);
  EXPECT_EQ(p.v, -5);
  SKShortPoint q{7, -7};
  SnapShortPointToGrid(&q, 1);
  EXPECT_EQ(q.h, 7);
  world->Free();
}

}  // namespace
}  // namespace streamtest

namespace streamtest {
namespace {

// Every byte of the small world's streams damaged in turn: the read fails with a code of the
// formats (or -108 where a damaged tag names a class this test program never registered), or
// it succeeds; never a crash, and a failure leaves nothing behind.
TEST(StreamRead, EveryDamagedByteFailsCleanly) {
  for (int16_t kind : {0, 1, 2}) {
    SmallWorld w;
    std::string bytes = Write(w.Objects(), kind, 1);
    for (size_t at = 0; at < bytes.size(); ++at) {
      // These are the edge values of a signed byte. In the high byte of a stored number they turn
      // a tag, count or length into zero, a very large or a negative one. Where the value equals
      // the byte already there, the stream is undamaged and simply reads.
      for (uint8_t value : {0x00, 0x7F, 0x80, 0xFF}) {
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(value);
        TLink* world = NewPlain(1);
        int16_t code = ReadInto(damaged, kind, world);
        // A successful read is not checked further, since a changed byte may just give another
        // valid id, number or character.
        if (code != kNone) {
          EXPECT_TRUE(code == kBadTextData || code == kBadBinaryData || code == kEndOfStream ||
                      code == kTextVersion || code == kMemFullErr)
              << "kind " << kind << " byte " << at << " code " << code;
          EXPECT_EQ(world->CountLinks(), 0);
        }
        Clear(world);
        world->Free();
      }
    }
  }
}

}  // namespace
}  // namespace streamtest
