// The three encodings pinned byte for byte: every item in every kind, and a small world.
#include <gtest/gtest.h>

#include <functional>

#include "stream_fixture.h"
#include "toolbox/fonts.h"
#include "toolbox/kvmx.h"

namespace streamtest {
namespace {

// The bytes one item leaves in a fresh writer of the kind (no header, no framing).
std::string ItemBytes(int16_t kind, const std::function<void(TTagWriter*)>& write) {
  // Kind 2 selects the JQQX writer, kind 1 the plain tag writer, and anything else the KVMX text
  // writer.
  TTagWriter* w = kind == 2 ? NewJQQXWriter() : kind == 1 ? NewTagWriter() : NewKVMXWriter();
  w->Initialize(nullptr);
  write(w);
  // Only the bytes up to the stream position are taken, as the block may be larger than what was
  // written. The copy must be made before the writer is deleted.
  std::string bytes(reinterpret_cast<const char*>(HandleData(w->fHandle)), w->fStream->GetPosition());
  delete w;
  return bytes;
}

// One item with its expected bytes in each encoding; all three expectations, the text one
// included, are specs for Hex.
struct ItemCase {
  const char* name;
  std::function<void(TTagWriter*)> write;
  const char* kind1;
  const char* kind2;
  const char* text;
};

TEST(StreamItems, EveryItemInEveryKind) {
  SetUpClasses();
  TEquation* constant = NewEquation();
  constant->SetValue(0.1L);
  TEquation* formula = NewEquation();
  formula->SetText(PString("2*3"));
  // An odd length, so that the padding shows: kinds 1 and 2 add a zero byte after the five, and
  // the text form adds none.
  Handle five = BlockOf("12345");
  SKTextStyle style;
  style.font = skGetFontNumber(PString("Courier"));
  style.face = 1;
  style.size = 12;
  // Three different components reveal their order: kind 1 writes 1, 2, 3 as they are stored, while
  // kind 2 and the text form write red, green, blue, so 1, 3, 2.
  style.color = SKColor{1, 2, 3};  // red 1, blue 2, green 3
  // Kind 1 writes all seven fields as they stand. Kind 2 and the text form write four numbers, 2,
  // 2, 3 and 0, where the middle two are 4 and 6 divided by the scale 2.
  TransformRecord transform{2, 0, 4, 6, 0, 2, 1};
  const ExtTriple triple{1, 2, 3};

  // Kind 1 puts the low byte first and kind 2 the high byte first: 1200 is 0x04B0, so B0 04
  // against 04 B0. Reals take ten bytes in kind 1 and four in kind 2. Single bytes and odd-length
  // strings are filled up to an even size in both, while four-character codes keep the same byte
  // order everywhere.
  const ItemCase cases[] = {
      {"short", [](TTagWriter* w) { w->WriteShort(1200); }, "B0 04", "04 B0", "'1200\r\n'"},
      {"negative short", [](TTagWriter* w) { w->WriteShort(-2); }, "FE FF", "FF FE", "'-2\r\n'"},
      {"byte", [](TTagWriter* w) { w->WriteByte(200); }, "C8 00", "00 C8", "'200\r\n'"},
      {"char", [](TTagWriter* w) { w->WriteChar('\xE9'); }, "E9 FF", "FF E9", "'\"' E9 '\"\r\n'"},
      {"boolean", [](TTagWriter* w) { w->WriteBoolean(2); }, "02 00", "00 02", "'2\r\n'"},
      {"long", [](TTagWriter* w) { w->WriteLong(-70000); }, "90 EE FE FF", "FF FE EE 90",
       "'-70000\r\n'"},
      {"real", [](TTagWriter* w) { w->WriteExtended(0.1L); }, "CD CC CC CC CC CC CC CC FB 3F",
       "3D CC CC CD", "'0.100000000000000000001\r\n'"},
      {"mapped code", [](TTagWriter* w) { w->WriteOSType(MakeFourCharCode("unoM")); },
       "9F 96 A5 4D", "9F 96 A5 4D", "'\"' 9F 96 A5 'M\"\r\n'"},
      {"plain code", [](TTagWriter* w) { w->WriteOSType(MakeFourCharCode("abcd")); },
       "61 62 63 64", "61 62 63 64", "'\"abcd\"\r\n'"},
      {"point", [](TTagWriter* w) { w->WritePoint(0x00030004); }, "04 00 03 00", "00 03 00 04",
       "'3\r\n4\r\n'"},
      {"vector", [](TTagWriter* w) { w->WriteVector(ExtVector{1.5L, -2}); },
       "00 00 00 00 00 00 00 C0 FF 3F  00 00 00 00 00 00 00 80 00 C0", "3F C0 00 00 C0 00 00 00",
       "'1.5\r\n-2\r\n'"},
      {"triple", [&](TTagWriter* w) { w->WriteTriple(triple); },
       "00 00 00 00 00 00 00 80 FF 3F  00 00 00 00 00 00 00 80 00 40  00 00 00 00 00 00 00 C0 00 40",
       "3F 80 00 00 40 00 00 00 40 40 00 00", "'1\r\n2\r\n3\r\n'"},
      {"transform", [&](TTagWriter* w) { w->WriteTransform(transform); },
       "00 00 00 00 00 00 00 80 00 40  00 00 00 00 00 00 00 00 00 00"
       "00 00 00 00 00 00 00 80 01 40  00 00 00 00 00 00 00 C0 01 40"
       "00 00 00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 80 00 40  01 00",
       "40 00 00 00 40 00 00 00 40 40 00 00 00 00 00 00", "'2\r\n2\r\n3\r\n0\r\n'"},
      {"colour", [](TTagWriter* w) { w->WriteColor(SKColor{0x1111, 0x2222, 0x3333}); },
       "11 11 22 22 33 33", "11 11 33 33 22 22", "'4369\r\n13107\r\n8738\r\n'"},
      {"string, mapped, padded", [](TTagWriter* w) { w->WriteString(PString("ab\xB0")); },
       "03 00 61 62 A1 00", "00 03 61 62 A1 00", "'ab' B0"},
      {"empty string", [](TTagWriter* w) { w->WriteString(PString()); }, "00 00", "00 00", ""},
      {"quoted string argument", [](TTagWriter* w) { w->WriteStringArg(1, PString("a\"b\\")); },
       "04 00 61 22 62 5C", "00 04 61 22 62 5C", "'\"a\\\"b\\\\\"\r\n'"},
      {"null handle", [](TTagWriter* w) { w->WriteHandle(nullptr); }, "00 00 00 00",
       "00 00 00 00", "00 00 00 00"},
      {"handle", [&](TTagWriter* w) { w->WriteHandle(five); }, "05 00 00 00 '12345' 00",
       "00 00 00 05 '12345' 00", "05 00 00 00 '12345'"},
      {"constant value", [&](TTagWriter* w) { w->WriteValue(*constant); },
       "01 00 CD CC CC CC CC CC CC CC FB 3F", "00 01 3D CC CC CD", "'0.100000000000000000001\r\n'"},
      {"formula value", [&](TTagWriter* w) { w->WriteValue(*formula); }, "00 00 03 00 '2*3' 00",
       "00 00 00 03 '2*3' 00", "'\"2*3\"\r\n'"},
      {"flagged real", [](TTagWriter* w) { w->WriteFlaggedReal(0.5L); },
       "01 00 00 00 00 00 00 00 00 80 FE 3F", "00 01 3F 00 00 00", "'0.5\r\n'"},
      {"value text", [](TTagWriter* w) { w->WriteValueText(PString("x")); }, "00 00 01 00 78 00",
       "00 00 00 01 78 00", "'\"x\"\r\n'"},
      {"no object", [](TTagWriter* w) { w->WriteObjectRef(nullptr); }, "FF FF", "FF FF", "'-1\r\n'"},
      {"reserved", [](TTagWriter* w) { w->WriteReserved(2); }, "", "", "'0 0 \r\n'"},
      {"three shorts", [](TTagWriter* w) { w->WriteShort2(7, 8, 9); }, "07 00", "00 07",
       "'7\r\n8\r\n9\r\n'"},
      {"font", [&](TTagWriter* w) { w->WriteFont(style); },
       "00 01 0C 00 01 00 02 00 03 00 07 00 'Courier' 00",
       "01 00 00 0C 00 01 00 03 00 02 00 07 'Courier' 00",
       "'256\r\n12\r\n1\r\n3\r\n2\r\n\"Courier\"\r\n'"},
  };
  // Each item gets a fresh writer per kind, so no case depends on the one before. Some lambdas
  // hold references to the values above, which therefore must live until this loop ends.
  for (const ItemCase& c : cases) {
    EXPECT_EQ(ItemBytes(1, c.write), Hex(c.kind1)) << c.name << " in kind 1";
    EXPECT_EQ(ItemBytes(2, c.write), Hex(c.kind2)) << c.name << " in kind 2";
    EXPECT_EQ(ItemBytes(0, c.write), Hex(c.text)) << c.name << " in the text form";
  }
  FreeHandle(five);
  delete constant;
  delete formula;
}

// SetUpClasses makes Arial the default face, yet the name written is the single letter A: length
// 01 00, the letter, and a zero byte to make it even. The 0A 00 near the start is the size 10.
TEST(StreamItems, DefaultFaceExportsAsA) {
  SetUpClasses();
  SKTextStyle style;
  style.font = gDefaultTextStyle.font;
  style.size = 10;
  EXPECT_EQ(ItemBytes(1, [&](TTagWriter* w) { w->WriteFont(style); }),
            Hex("00 00 0A 00 00 00 00 00 00 00 01 00 'A' 00"));
}

// The small world, by hand. Probe 3: 1701 (short 7), 5218 ("doc"), 1600 (0.1 and "[4]*2"),
// 5013 (depends on 4). Plain link 4: 5009 with the kept record K (22 bytes).
const char* const kKind1Document =
    "'JqqX' 00 00"
    "03 00"
    "A5 06 07 00"
    "62 14 03 00 'doc' 00"
    "40 06 02 00  01 00 CD CC CC CC CC CC CC CC FB 3F  00 00 05 00 '[4]*2' 00"
    "95 13 01 00 04 00"
    "FF FF"
    "04 00"
    "91 13 16 00 00 00 '4321\r\n2, 1       \r\n5\r\n'"
    "FF FF";

// The same world without its document records: 5218, 5013 and 5009 are gone, while 1701 and 1600
// stay. Plain link 4 still gets its ID and end mark with nothing between them, because its only
// record was held back.
const char* const kKind1Engine =
    "'JqqX' 00 00"
    "03 00"
    "A5 06 07 00"
    "40 06 02 00  01 00 CD CC CC CC CC CC CC CC FB 3F  00 00 05 00 '[4]*2' 00"
    "FF FF"
    "04 00"
    "FF FF";

// The same records in the same order as kind 1, with the high byte first: tag 1701 is 06 A5 here
// and A5 06 there. The mass shrinks to a four-byte single.
const char* const kKind2Document =
    "'JqqX' 00 00"
    "00 03"
    "06 A5 00 07"
    "14 62 00 03 'doc' 00"
    "06 40 00 02  00 01 3D CC CC CD  00 00 00 05 '[4]*2' 00"
    "13 95 00 01 00 04"
    "FF FF"
    "00 04"
    "13 91 00 00 00 16 '4321\r\n2, 1       \r\n5\r\n'"
    "FF FF";

// Each packet line counts the fields that follow: 1600 has three, the number of values and the two
// values, and 5013 has two, the number of dependents and the ID 4. The kept record appears as its
// own text, not wrapped in a 5009 record as in the other kinds.
const char* const kTextDocument =
    "'KVMX\r\n0000\r\n1\r\n1\r\n1\r\n1\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n\r\n'"
    "'\r\n3\r\n'"
    "'1701\r\n2, 1       \r\n7\r\n\r\n'"
    "'5218\r\n2, 1       \r\n\"doc\"\r\n\r\n'"
    "'1600\r\n2, 3       \r\n2\r\n0.100000000000000000001\r\n\"[4]*2\"\r\n\r\n'"
    "'5013\r\n2, 2       \r\n1\r\n4\r\n\r\n'"
    "'-1\r\n\r\n'"
    "'\r\n4\r\n'"
    "'\r\n4321\r\n2, 1       \r\n5\r\n\r\n'"
    "'-1\r\n\r\n'"
    "'\r\n'";

TEST(StreamGolden, SmallWorldInEveryKind) {
  SmallWorld w;
  EXPECT_EQ(Write(w.Objects(), 1, 1), Hex(kKind1Document));
  EXPECT_EQ(Write(w.Objects(), 1, 0), Hex(kKind1Engine));
  EXPECT_EQ(Write(w.Objects(), 2, 1), Hex(kKind2Document));
  EXPECT_EQ(Write(w.Objects(), 0, 1), Hex(kTextDocument));
}

// An empty object list must still give a valid header. The second half passes the probe both in
// the list and as the first object, and expects exactly the bytes of the ordinary document.
TEST(StreamGolden, HeaderAloneAndFirstObjectOnce) {
  SmallWorld w;
  EXPECT_EQ(Write({}, 1, 1), Hex("'JqqX' 00 00"));
  EXPECT_EQ(Write({}, 2, 1), Hex("'JqqX' 00 00"));
  TTagWriter* writer = WriteWorldObjects({w.probe, w.plain}, 1, w.probe, 1, nullptr);
  Handle block = writer->DetachHandle();
  delete writer;
  EXPECT_EQ(BytesOf(block), Hex(kKind1Document)) << "the first object is written once";
  FreeHandle(block);
}

// A writer that notes every record that passes its filter.
class TagSpy : public TTagWriter {
 public:
  // The base call is still needed, since it writes the header that the record's body follows.
  void WriteTagHeader(int16_t tag, TStreamObject* object) override {
    tags.push_back(tag);
    TTagWriter::WriteTagHeader(tag, object);
  }
  std::vector<int16_t> tags;
};

// Takes the steps of a stream write by hand so that the spy can stand in as the writer. The
// document flag must be set before any object is written, because it decides which tags pass.
TEST(StreamGolden, EngineStreamHoldsOnlyEngineTags) {
  SmallWorld w;
  TagSpy spy;
  spy.Initialize(nullptr);
  spy.fDocument = 0;
  spy.WriteHeader();
  for (TStreamObject* o : w.Objects()) o->WriteObject(&spy, 0);
  spy.Finish();
  // Without this check the loop below would pass on a stream that held no records.
  ASSERT_FALSE(spy.tags.empty());
  for (int16_t tag : spy.tags) EXPECT_LT(tag, 5000);
}

}  // namespace
}  // namespace streamtest

namespace streamtest {
namespace {

// Writes record 3000 with a given number of short fields.
class TFields : public TLink {
 public:
  explicit TFields(int n) : fields(n) {}
  // The base is not called, so 3000 is the only record and the packet line under test is easy to
  // find.
  void WriteRecords(TTagWriter* writer) override { writer->WriteTag(3000, this); }
  void WriteRecord(int16_t, TTagWriter* writer) override {
    for (int i = 0; i < fields; ++i) writer->WriteShort(static_cast<int16_t>(i));
  }
  int fields;
};

// The count is padded to eight characters, so the line has the same length for 0, 1 and 12 fields.
// The text is then read back to show that a record no class knows is kept, even when it has no
// fields.
TEST(StreamGolden, PacketLinesCountTheFields) {
  SetUpClasses();
  struct {
    int fields;
    const char* packet;
  } cases[] = {{0, "2, 0       \r\n"}, {1, "2, 1       \r\n"}, {12, "2, 12      \r\n"}};
  for (const auto& c : cases) {
    auto* o = new TFields(c.fields);
    o->Initialize();
    o->SetID(3);
    std::string text = Write({o}, 0, 1);
    EXPECT_NE(text.find(std::string("3000\r\n") + c.packet), std::string::npos) << text;
    TLink* world = NewPlain(1);
    EXPECT_EQ(ReadInto(text, 0, world), kNone) << "an unknown record of " << c.fields << " fields";
    ASSERT_EQ(world->CountLinks(), 1);
    // The reader attaches the unknown record to the object it created, as extra data.
    EXPECT_NE(world->LinkedAt(1)->fExtraData, nullptr) << "kept";
    Clear(world);
    world->Free();
    // The source object was never linked to the world, so Clear did not reach it.
    o->Free();
  }
}

}  // namespace
}  // namespace streamtest

namespace streamtest {
namespace {

// Every item written and read back in every kind: exact in kinds 0 and 1, reals to single
// precision in kind 2.
TEST(StreamItems, ReadBackInEveryKind) {
  // Items are written back to back without tags or framing, so the reads must follow the writes in
  // exactly the same order. One item that consumes too much or too little upsets those after it.
  SetUpClasses();
  for (int16_t kind : {0, 1, 2}) {
    TTagWriter* w = kind == 2 ? NewJQQXWriter() : kind == 1 ? NewTagWriter() : NewKVMXWriter();
    w->Initialize(nullptr);
    TEquation* formula = NewEquation();
    formula->SetText(PString("[3]*sin(t)"));
    TransformRecord transform;
    TransformFromPose(ExtTriple{1.5L, -2, 0.25L}, &transform);
    // Scaling makes the transform carry a scale of 4 and its scaled flag, both checked after
    // reading.
    TransformScaleBy(&transform, 4);
    SKTextStyle style;
    style.font = skGetFontNumber(PString("Courier"));
    style.face = 4;
    style.size = 9;
    style.color = SKColor{7, 8, 9};
    Handle block = BlockOf("xyz");
    w->WriteShort(-1234);
    w->WriteLong(123456789);
    w->WriteByte(250);
    w->WriteChar('q');
    w->WriteBoolean(1);
    w->WriteExtended(1.0L / 3);
    w->WriteOSType(MakeFourCharCode("unHz"));
    w->WritePoint(MakeSKPoint(-5, 6));
    w->WriteVector(ExtVector{0.5L, -0.25L});
    w->WriteTriple(ExtTriple{1, 2, 3});
    w->WriteTransform(transform);
    w->WriteColor(SKColor{1, 2, 3});
    // Quotes, a backslash and a character beyond ASCII exercise the text form's escapes and the
    // character mapping together.
    w->WriteStringArg(1, PString("a \"b\" \\c \xB0"));
    w->WriteValue(*formula);
    w->WriteFont(style);
    w->WriteReserved(3);
    if (kind != 0) {  // the text form carries blocks in byte records only (below)
      w->WriteHandle(block);
      // The block has three bytes, so this number reads back correctly only if the reader also
      // steps over the padding.
      w->WriteShort(77);
    }
    Handle bytes = w->DetachHandle();
    // Cuts the block to what was written, so that the reader does not meet spare bytes. The
    // position belongs to the writer's stream, so this comes before the delete.
    SetHandleSizeOrFail(bytes, w->fStream->GetPosition());
    delete w;

    TTagReader* r = kind == 2 ? NewJQQXReader() : kind == 1 ? NewTagReader() : NewKVMXReader();
    r->Initialize(MakeStream(kind, bytes), nullptr, nullptr, nullptr);
    EXPECT_EQ(r->ReadShort(), -1234);
    EXPECT_EQ(r->ReadLong(), 123456789);
    EXPECT_EQ(r->ReadByte(), 250);
    EXPECT_EQ(r->ReadChar(), 'q');
    EXPECT_EQ(r->ReadBoolean(), 1);
    Extended third = r->ReadExtended();
    // Kind 2 keeps only a single, so the expected value is one third rounded to float; the other
    // kinds must return it exactly.
    if (kind == 2)
      EXPECT_EQ(third, static_cast<Extended>(static_cast<float>(1.0L / 3)));
    else
      EXPECT_EQ(third, 1.0L / 3) << "kind " << kind;
    EXPECT_EQ(r->ReadOSType(), MakeFourCharCode("unHz"));
    EXPECT_EQ(r->ReadPoint(), MakeSKPoint(-5, 6));
    ExtVector v = r->ReadVector();
    EXPECT_EQ(v.x, 0.5L);
    EXPECT_EQ(v.y, -0.25L);
    ExtTriple t = r->ReadTriple();
    EXPECT_EQ(t.third, 3);
    TransformRecord back = r->ReadTransform();
    // Kind 2 and the text form store a shorter description of the transform, from which the fields
    // are worked out again, so these are compared with a tolerance. The scale 4 survives exactly
    // in each kind.
    EXPECT_NEAR(static_cast<double>(back.tx), static_cast<double>(transform.tx), 1e-6);
    EXPECT_NEAR(static_cast<double>(back.b), static_cast<double>(transform.b), 1e-6);
    EXPECT_EQ(back.scale, 4);
    EXPECT_EQ(back.scaled, 1);
    SKColor c = r->ReadColor();
    EXPECT_EQ(c.red, 1);
    EXPECT_EQ(c.blue, 2);
    EXPECT_EQ(c.green, 3);
    EXPECT_EQ(r->ReadPStr().view(), "a \"b\" \\c \xB0") << "kind " << kind;
    TEquation* got = NewEquation();
    r->ReadValue(got);
    PString text;
    got->GetText(&text);
    EXPECT_TRUE(got->IsFormula());
    EXPECT_STREQ(text.c_str(), "[3]*sin(t)");
    SKTextStyle font = r->ReadFont();
    EXPECT_EQ(font.font, style.font);
    EXPECT_EQ(font.face, 4);
    EXPECT_EQ(font.size, 9);
    // The count must match WriteReserved above: the text form holds a zero for each reserved item,
    // while kinds 1 and 2 hold nothing.
    r->SkipReserved(3);
    if (kind != 0) {
      Handle into = AllocHandle(0);
      r->ReadHandle(into);
      EXPECT_EQ(BytesOf(into), "xyz");
      EXPECT_EQ(r->ReadShort(), 77);
      FreeHandle(into);
    }
    // The reader goes first, because its stream was made over the block freed below.
    delete r;
    delete got;
    delete formula;
    FreeHandle(block);
    FreeHandle(bytes);
  }
}

}  // namespace
}  // namespace streamtest

namespace streamtest {
namespace {

// The block mixes line ends, quotes, a zero byte and FF, which would break a text reader that
// looked for lines or fields inside it. It has to come back unchanged in all three kinds.
TEST(StreamItems, BlocksTravelInByteRecords) {
  for (int16_t kind : {0, 1, 2}) {
    SmallWorld w;
    // The length is given because the literal holds a zero byte, where a plain string constructor
    // would stop.
    const std::string odd("odd\r\n\"bytes\" \0\xFF", 15);
    // The probe takes the block over and frees it in its destructor.
    w.probe->fBlob = BlockOf(odd);
    std::string bytes = Write(w.Objects(), kind, 1);
    if (kind == 0) {
      // The packet line counts bytes here, not fields: four for the block's length and fifteen for
      // its content make 19.
      EXPECT_NE(bytes.find("5900\r\n1, 19      \r\n"), std::string::npos) << bytes;
    }
    TLink* target = NewPlain(1);
    ASSERT_EQ(ReadInto(bytes, kind, target), kNone) << kind;
    // The probe was written first, so it is the first link of the target. The cast also shows that
    // the reader created a real TProbe and not a plain link.
    TProbe* probe = dynamic_cast<TProbe*>(target->LinkedAt(1));
    ASSERT_NE(probe, nullptr);
    ASSERT_NE(probe->fBlob, nullptr);
    EXPECT_EQ(BytesOf(probe->fBlob), odd) << kind;
    // The mass is in record 1600, which follows the block, so a wrong block length would spoil it.
    // Kind 2 returns 0.1 rounded to a single.
    EXPECT_EQ(probe->fMass->fValue, kind == 2 ? static_cast<Extended>(0.1f) : 0.1L)
        << "the records after the byte record read on";
    Clear(target);
    target->Free();
  }
}

}  // namespace
}  // namespace streamtest
