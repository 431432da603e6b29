// World prototypes from the resource library, and what a finished read asks of its world.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/resource_library.h"
#include "rc_compile.h"
#include "stream_fixture.h"
#include "toolbox/services.h"

namespace streamtest {
namespace {

// A resource library of the record type table and three worlds: 20001 only as text, 20002 a
// damaged binary one, 20003 in both forms (the binary one holds probe 3 with 1701 = 9).
class WorldResources : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpClasses();
    std::ifstream table(SK_RECORD_TABLE_SOURCE);
    std::stringstream tableText;
    tableText << table.rdbuf();
    const char* worlds =
        "resource \"KVMX\" 20001\n"
        "  text \"KVMX 0000 1 1 1 1 0 0 0 0 0 0 3 1701 2, 1 5 -1\"\n"
        "end\n"
        "resource \"JqqX\" 20002\n"
        "  u8 74 113 113 88 0 0 0 3 6 165 0 5 57 48\n"
        "end\n"
        "resource \"KVMX\" 20003\n"
        "  text \"KVMX 0000 1 1 1 1 0 0 0 0 0 0 3 1701 2, 1 5 -1\"\n"
        "end\n"
        "resource \"JqqX\" 20003\n"
        "  u8 74 113 113 88 0 0 0 3 6 165 0 9 255 255\n"
        "end\n";
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(rc::Compile({{"records.txt", tableText.str()}, {"worlds", worlds}}, &bytes, &error))
        << error;
    library_ = plat::LoadLibraryFromBytes(std::move(bytes));
    ASSERT_NE(library_, nullptr);
    SetResourceInstance(library_);
  }
  void TearDown() override {
    SetResourceInstance(nullptr);
    plat::FreeLibrary(library_);
  }
  HINSTANCE library_ = nullptr;
};

TEST_F(WorldResources, TextBinaryDamagedAndMissing) {
  struct {
    int16_t number;
    int16_t code;
    int16_t value;
  } cases[] = {{20001, kNone, 5}, {20003, kNone, 9}, {20002, kBadWorldResource, 0}, {20009, kMissingErr, 0}};
  for (const auto& c : cases) {
    TLink* world = NewPlain(1);
    EXPECT_EQ(CodeOf([&] { ReadWorldResourceAll(c.number, world); }), c.code) << c.number;
    if (c.code == kNone) {
      ASSERT_EQ(world->CountLinks(), 1);
      EXPECT_EQ(static_cast<TProbe*>(world->LinkedAt(1))->fShort, c.value) << c.number;
    } else {
      EXPECT_EQ(world->CountLinks(), 0);
    }
    Clear(world);
    world->Free();
  }
}

// A world that takes record 1701 under its object of id 50, and counts its after-read steps.
class TCountingWorld : public TLink {
 public:
  void AfterRead() override { ++afterRead; }
  void DrawAll() override { ++drawn; }
  int afterRead = 0, drawn = 0;
};

class TSettingsProbe : public TProbe {
 public:
  int16_t CanRead(int16_t tag) override { return tag == 1701; }
};

TEST(StreamFinish, IdMapAndTheWorldsSteps) {
  SetUpClasses();
  auto* world = new TCountingWorld();
  world->Initialize();
  auto* settings = new TSettingsProbe();
  settings->Initialize();
  settings->SetID(50);
  TLink::LinkAdd(world, settings);
  // Section 3 holds 1701, which the world's object 50 takes; section 4 names 3 as dependent.
  std::string bytes = Hex(
      "'JqqX' 00 00"
      "03 00 A5 06 2A 00 FF FF"
      "04 00 91 13 00 00 00 00 95 13 01 00 03 00 FF FF");
  ASSERT_EQ(ReadInto(bytes, 1, world), kNone);
  EXPECT_EQ(settings->fShort, 42);
  ASSERT_EQ(world->CountLinks(), 2);
  TLink* made = world->LinkedAt(2);
  EXPECT_TRUE(made->HasDependent(settings)) << "the link to section 3 reached object 50";
  EXPECT_EQ(world->afterRead, 1);
  EXPECT_EQ(world->drawn, 1);
  Clear(world);
  world->Free();
}

}  // namespace
}  // namespace streamtest
