/*
 * Writes worlds to bytes and reads them back, to check what survives, what is left out and what is
 * refused. Built makes one world with recognisable values in each kind of object. The round trip
 * compares it with a second world read from its bytes in each of three encodings. Other tests
 * repeat the trip to watch for growth, look for records in the engine stream, or patch single
 * records and expect the read to fail.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fixture.h"

namespace {

using namespace worldtest;

// A world of a thing, a named link, a table, a unit handler and a frame following the thing.
struct Built {
  Built() {
    SetUpClasses();
    world = NewDrawWorld();
    units = NewUnitHandler();
    units->LoadUnitSystem(2);
    units->SetPopupProperty(MakeFourCharCode("Ulen"), 3);  // mm: a custom system
    units->SetShortProperty(MakeFourCharCode("  ##"), 4);
    units->SelectRadioProperty(MakeFourCharCode("   X"));
    PString unused;
    units->GetUnitName(units::kForce, &unused);  // one composed entry in the cache
    TLink::LinkAdd(world, units);

    thing = NewThing("Wheel");
    SKTextStyle style = thing->fTextStyle;
    style.font = skGetFontNumber(PString("Courier"));
    style.size = 14;
    style.face = 1 | 16;
    style.color = SKColor{0x1111, 0x2222, 0x3333};
    thing->SetStyle(style);
    thing->SetColorProperty(MakeFourCharCode("colr"), SKColor{0x1234, 0x5678, 0x9ABC});
    thing->SetShowName(1);
    // Selection belongs to the stream, as the round trip expects it back.
    thing->SetSelected(1, 0);
    TLink::LinkAdd(world, thing);

    note = new TNamedLink();
    note->Initialize();
    note->SetName(PString("Note"));
    TLink::LinkAdd(world, note);

    table = NewTable();
    // 0.1, 0.2 and 1/3 have no exact binary form, so rounding to single precision shows in them.
    // 1.5, -2.25 and 2 are exact in either precision.
    for (ExtVector v : {ExtVector{0.1L, 0.2L}, ExtVector{1.5L, -2.25L}, ExtVector{1.0L / 3, 2}}) table->AppendPoint(v);
    TLink::LinkAdd(world, table);

    TReferenceFrame* f = world->fRefFrame;
    f->SetOriginAndScale({100, -120}, 37.5L);
    // Replaces the constant 100 by a formula, so the reader has to bring back the text and not
    // just a number.
    f->fOriginX->SetText(PString("2*[2]"));
    f->SetAngle(0.25L);
    f->fFrameName = PString("View");
    f->fShowAxes = 1;
    // Set directly, because Follow would also rename the frame and overwrite its origin and angle.
    f->fRefThing = thing;
  }
  ~Built() {
    world->FreeLinkedObjects();
    world->Free();
  }
  TDrawWorld* world;
  TUnitHandler* units;
  TThing* thing;
  TNamedLink* note;
  TTable* table;
};

// Returns the first match in link order, or null. Objects of a class derived from T match too, so
// T should be a type that fits a single object of the world.
template <class T>
T* Find(TWorld* w) {
  for (int32_t i = 1; i <= w->fCount; ++i)
    if (auto* t = dynamic_cast<T*>(w->LinkedAt(i))) return t;
  return nullptr;
}

TNamedLink* FindNamed(TWorld* w, const char* name) {
  for (int32_t i = 1; i <= w->fCount; ++i)
    if (auto* t = dynamic_cast<TNamedLink*>(w->LinkedAt(i)))
      if (t->fName.view() == name) return t;
  return nullptr;
}

// Reals come back exactly in the text and the little-endian forms, as singles in documents.
Extended AtPrecision(Extended x, int16_t kind) { return kind == 2 ? static_cast<Extended>(static_cast<float>(x)) : x; }

class RoundTrip : public ::testing::TestWithParam<int16_t> {};

TEST_P(RoundTrip, WorldReadsBackEqual) {
  const int16_t kind = GetParam();
  Built b;
  std::string bytes = WriteWorldBytes(b.world, kind, 1);
  TDrawWorld* back = NewDrawWorld();
  ASSERT_EQ(ReadWorldBytes(bytes, kind, back), kNone);

  auto* thing = dynamic_cast<TThing*>(FindNamed(back, "Wheel"));
  ASSERT_NE(thing, nullptr);
  EXPECT_EQ(thing->fID, b.thing->fID);
  EXPECT_EQ(thing->fTextStyle.font, b.thing->fTextStyle.font);
  EXPECT_EQ(thing->fTextStyle.size, 14);
  EXPECT_EQ(thing->fTextStyle.face, 1 | 16);
  EXPECT_EQ(thing->fTextStyle.color.green, 0x3333);
  EXPECT_EQ(thing->fColor.red, 0x1234);
  EXPECT_EQ(thing->fColor.blue, 0x5678);
  EXPECT_EQ(thing->fColor.green, 0x9ABC);
  EXPECT_EQ(thing->fColorIsBlack, 0);
  EXPECT_EQ(thing->fShowName, 1);
  EXPECT_EQ(thing->fShow, 1);
  EXPECT_TRUE(thing->IsSelected());
  EXPECT_EQ(thing->fOwner, back);
  // The thing has to be entered in the new world's list of things as well as in its links.
  EXPECT_EQ(ListGetIndex(thing, back->fThings), 1);

  TNamedLink* note = FindNamed(back, "Note");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->fID, b.note->fID);
  // The class id tells a plain named link from an object of a derived class, which FindNamed would
  // also accept.
  EXPECT_EQ(note->ClassId(), TNamedLink::kClassId);

  TTable* table = Find<TTable>(back);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->fID, b.table->fID);
  ASSERT_EQ(table->CountPoints(), 3);
  // The count is 2 after reading, though a table filled by AppendPoint holds 0 in memory.
  EXPECT_EQ(table->fColumns, 2);
  for (int16_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(table->GetPoint(i).x, AtPrecision(b.table->GetPoint(i).x, kind)) << i;
    EXPECT_EQ(table->GetPoint(i).y, AtPrecision(b.table->GetPoint(i).y, kind)) << i;
  }

  TUnitHandler* units = Find<TUnitHandler>(back);
  ASSERT_NE(units, nullptr);
  EXPECT_EQ(units->fDigits, 4);
  EXPECT_EQ(units->fNumberStyle, 1);
  // 0 stands for a custom system, which is what choosing mm made of system 2.
  EXPECT_EQ(units->fUnitSystem, 0);
  ASSERT_EQ(units->fBaseOrder->fCount, b.units->fBaseOrder->fCount);
  for (int32_t i = 1; i <= units->fBaseOrder->fCount; ++i) {
    TBaseUnitEntry* e = units->BaseAt(i);
    TBaseUnitEntry* o = b.units->BaseAt(i);
    EXPECT_EQ(e->fResCode, o->fResCode);
    EXPECT_EQ(e->fChoice, o->fChoice);
    EXPECT_EQ(e->fCode, o->fCode);
    EXPECT_EQ(e->fName, o->fName);
    EXPECT_EQ(e->fToDisplay, AtPrecision(o->fToDisplay, kind));
    EXPECT_EQ(e->fFromDisplay, AtPrecision(o->fFromDisplay, kind));
  }
  EXPECT_EQ(units->fComposedEntries->fCount, b.units->fComposedEntries->fCount);
  PString name;
  units->GetUnitName(units::kVelocity, &name);
  // Velocity was not in the cache that was written, so this name is composed from the base units
  // just read.
  EXPECT_EQ(std::string(name.view()), "mm/s");

  TReferenceFrame* f = back->fRefFrame;
  // The reference has to lead to the thing in the new world, not to the one it was written from.
  EXPECT_EQ(f->fRefThing, thing);
  EXPECT_EQ(std::string(f->fFrameName.view()), "View");
  EXPECT_EQ(f->fShowAxes, 1);
  EXPECT_EQ(f->fShowEye, 0);
  // 37.5, 0.25 and -120 are exact in single precision too, so they need no AtPrecision.
  EXPECT_EQ(f->fScale->GetConstant(), 37.5L);
  EXPECT_EQ(f->fAngle->GetConstant(), 0.25L);
  EXPECT_EQ(f->fOriginY->GetConstant(), -120);
  ASSERT_TRUE(f->fOriginX->IsFormula());
  PString formula;
  f->fOriginX->GetText(&formula);
  EXPECT_EQ(std::string(formula.view()), "2*[2]");
  EXPECT_EQ(f->CountFormulas(), 1);

  back->FreeLinkedObjects();
  back->Free();
}

INSTANTIATE_TEST_SUITE_P(Encodings, RoundTrip, ::testing::Values(0, 1, 2));

// A torque's unit read back serves the torque again: the composed units do not grow each time
// the world is read back (a dialog's Cancel reads its object back).
TEST(WorldStream, ComposedUnitsReadBackAreFoundAgain) {
  Built b;
  PString name;
  // Asked for before writing, so that the torque's entry is part of the stream.
  b.units->GetUnitName(units::kTorque, &name);
  std::string bytes = WriteWorldBytes(b.world, 2, 1);
  // The second round reads what the first wrote, so an entry added on each pass would show up as
  // growth.
  for (int round = 0; round < 2; ++round) {
    TDrawWorld* back = NewDrawWorld();
    ASSERT_EQ(ReadWorldBytes(bytes, 2, back), kNone);
    TUnitHandler* units = Find<TUnitHandler>(back);
    ASSERT_NE(units, nullptr);
    // Taken before the torque is asked for again, so a second entry for it would change the count.
    const int32_t read = units->fComposedEntries->fCount;
    PString again;
    units->GetUnitName(units::kTorque, &again);
    EXPECT_EQ(again, name);
    EXPECT_EQ(units->fComposedEntries->fCount, read) << "the torque's entry was read back";
    bytes = WriteWorldBytes(back, 2, 1);
    back->FreeLinkedObjects();
    back->Free();
  }
}

TEST(WorldStream, EngineStreamCarriesTheTableOnly) {
  Built b;
  std::string engine = WriteWorldBytes(b.world, 1, 0);
  // Record 1701: two columns, three rows (a table built in code says two columns).
  const std::string table("\xA5\x06\x02\x00\x03\x00", 6);
  // The words are little-endian: A5 06 is 0x06A5, or 1701. The string is built with its length, 6,
  // because it contains zero bytes.
  EXPECT_NE(engine.find(table), std::string::npos);
  EXPECT_EQ(engine.find("Wheel"), std::string::npos);
  EXPECT_EQ(engine.find("View"), std::string::npos);
}

// Every record read checks its counts and values: a defective document fails with -25002.
TEST(WorldStream, DefectiveRecordsAreRefused) {
  Built b;
  const std::string good = WriteWorldBytes(b.world, 1, 1);
  // Gives the low byte first, so 1701 becomes A5 06. A negative value comes out in two's
  // complement, -1 as FF FF.
  auto le16 = [](int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; };
  const std::string table = le16(1701) + le16(2) + le16(3);
  // After the record number come the digits, the number style, a word that is 0 here, and the
  // number of entries.
  const std::string settings = le16(5015) + le16(4) + le16(1) + le16(0) + le16(7);
  // One composed entry follows, the force that Built asked for. Its code 0x11E00000 is stored as
  // 00 00 E0 11.
  const std::string entries = le16(5016) + le16(1);
  const std::string frame = le16(5010) + le16(b.thing->fID);
  struct Case {
    const char* what;
    std::string find, replace;
  } cases[] = {
      {"negative row count", table, le16(1701) + le16(2) + le16(-1)},
      {"three columns", table, le16(1701) + le16(3) + le16(3)},
      {"number style", settings, le16(5015) + le16(4) + le16(7) + le16(0) + le16(7)},
      {"digits", settings, le16(5015) + le16(-3) + le16(1) + le16(0) + le16(7)},
      {"negative entry count", settings, le16(5015) + le16(4) + le16(1) + le16(0) + le16(-2)},
      {"undefined unit code", entries + std::string("\x00\x00\xE0\x11", 4),
       entries + std::string("\x88\x88\x88\x88", 4)},
      {"followed object missing", frame, le16(5010) + le16(99)},
  };
  for (const Case& c : cases) {
    size_t at = good.find(c.find);
    // If the layout changes, the search fails here, instead of an unaltered stream being read as
    // if it were defective.
    ASSERT_NE(at, std::string::npos) << c.what;
    std::string bad = good;
    // Each replacement is as long as what it replaces, so the records after it keep their places
    // and only the altered value can cause the failure.
    bad.replace(at, c.find.size(), c.replace);
    TDrawWorld* back = NewDrawWorld();
    EXPECT_EQ(ReadWorldBytes(bad, 1, back), kBadBinaryData) << c.what;
    EXPECT_EQ(back->fCount, 0) << c.what;  // nothing of a refused read stays
    back->Free();
  }
  // A stream cut inside a record fails as the reader's items do.
  TDrawWorld* back = NewDrawWorld();
  // Where the cut falls depends on the length of the stream, so only a failure is expected and not
  // a certain code.
  EXPECT_NE(ReadWorldBytes(good.substr(0, good.size() / 2), 1, back), kNone);
  back->FreeLinkedObjects();
  back->Free();
}

}  // namespace
