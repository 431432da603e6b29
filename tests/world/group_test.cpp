// Groups of body pairs: membership in every code, the sorted pair list, record 1800 and the
// kinds' records, and the collision group's commands.
#include <gtest/gtest.h>

#include "fields_fixture.h"

using namespace fieldtest;
using streamtest::CodeOf;
using streamtest::kNone;

namespace {

// Bodies 5, 6, 7 and 8; body 5 is the reference of the mode-0 codes.
struct GroupScene : Scene {
  TOval* a = Disc(5, 0, 0);
  TOval* b = Disc(6, 1, 0);
  TOval* c = Disc(7, 2, 0);
  TOval* d = Disc(8, 3, 0);
};

}  // namespace

TEST(Groups, MembershipByCodeIsSymmetric) {
  GroupScene s;
  TGroup* g = s.Group<TGroup>(20);
  // Per code: the group lists b (and, in mode 2, the pair (b, c)); the expected answers for
  // the pairs (a,b) (a,c) (b,c) (c,d).
  struct {
    int16_t code;
    bool ab, ac, bc, cd;
  } cases[] = {
      {0, true, false, false, false},  {1, false, false, false, false},
      {2, false, false, true, false},  {3, false, true, false, false},
      {4, true, true, true, true},     {5, true, true, false, true},
  };
  for (const auto& c : cases) {
    g->SetMode(static_cast<int16_t>(c.code % 3), c.code < 3 ? 1 : 0);
    g->SetReference(c.code % 3 == 0 ? s.a : nullptr);
    if (c.code % 3 == 2)
      g->SetPair(s.b, s.c, 1);
    else
      g->SetPair(s.b, nullptr, 1);
    TLink* pairs[4][2] = {{s.a, s.b}, {s.a, s.c}, {s.b, s.c}, {s.c, s.d}};
    bool expected[4] = {c.ab, c.ac, c.bc, c.cd};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(g->IncludesPair(pairs[i][0], pairs[i][1]) != 0, expected[i]) << c.code << " " << i;
      EXPECT_EQ(g->IncludesPair(pairs[i][1], pairs[i][0]) != 0, expected[i]) << c.code << " " << i;
    }
  }
  // Empty lists: code 4 holds every pair, code 2 none.
  g->SetMode(1, 0);
  EXPECT_TRUE(g->IncludesPair(s.c, s.d));
  g->SetMode(2, 1);
  EXPECT_FALSE(g->IncludesPair(s.c, s.d));
}

TEST(Groups, PairListStaysCanonicalSortedAndFreeOfRemovedObjects) {
  GroupScene s;
  TGroup* g = s.Group<TGroup>(20);
  g->SetMode(2, 1);
  g->IncludePair(s.c, s.b);
  g->IncludePair(s.d, s.b);
  g->IncludePair(s.b, s.c);  // the same pair: nothing new
  EXPECT_EQ(g->fPairs->fCount, 2);
  // A single object replaces the pairs that start with it.
  g->fPairs->Add(s.b, nullptr);
  EXPECT_EQ(g->fPairs->fCount, 1);
  g->fPairs->Clear();
  g->IncludePair(s.c, s.d);
  g->IncludePair(s.a, s.b);
  // Renumbering keeps the list sorted, so every pair is still found.
  s.a->SetID(30);
  EXPECT_TRUE(g->IncludesPair(s.b, s.a));
  EXPECT_TRUE(g->IncludesPair(s.d, s.c));
  for (int32_t i = 1; i < g->fPairs->fCount; ++i)
    EXPECT_LT(ComparePairs(g->fPairs->At(i), g->fPairs->At(i + 1)), 0);
  // Unlinking a body drops it from the pairs and as reference.
  g->SetReference(s.c);
  TLink::LinkRemove(g, s.c);
  EXPECT_EQ(g->fReference, nullptr);
  EXPECT_EQ(g->fPairs->fCount, 1);
}

TEST(Groups, PairSetRecordsInEveryEncodingAndTheEngineStream) {
  GroupScene s;
  TGravGroup* grav = s.Group<TGravGroup>(20);
  grav->SetMode(0, 0);
  grav->SetReference(s.ground);
  grav->ExcludeObject(s.d);
  TCollisionGroup* hits = s.Group<TCollisionGroup>(21);
  hits->SetMode(2, 0);
  hits->SetPair(s.a, s.b, 1);
  std::vector<TStreamObject*> objects = s.Objects();
  std::string engine = streamtest::Write(objects, 1, 0);
  // Group 20: 1800 only (its kind record is document-only), code 3, reference 0, one id.
  EXPECT_NE(engine.find(streamtest::Hex("14 00 08 07 03 00 00 00 01 00 08 00 FF FF")),
            std::string::npos);
  // Group 21: 1802 with no data, at once 1800 with code 5 and the pair (5, 6).
  EXPECT_NE(engine.find(streamtest::Hex("15 00 0A 07 08 07 05 00 FF FF 02 00 05 00 06 00 FF FF")),
            std::string::npos);
  EXPECT_EQ(EngineRead(engine), 0);
  std::string document = streamtest::Write(objects, 2, 1);
  EXPECT_NE(document.find(streamtest::Hex("00 14 13 ED 07 08 00 03 00 00 00 01 00 08")),
            std::string::npos);

  // Each encoding reads back into a world that holds the bodies: same records again.
  for (int16_t kind : {0, 1, 2}) {
    std::string bytes = streamtest::Write({grav, hits}, kind, 1);
    GroupScene t;
    ASSERT_EQ(streamtest::ReadInto(bytes, kind, t.world), kNone) << kind;
    EXPECT_EQ(streamtest::Write(t.Without({t.a, t.b, t.c, t.d}), kind, 1), bytes) << kind;
    EXPECT_NE(dynamic_cast<TCollisionGroup*>(t.world->FindByID(21)), nullptr) << kind;
    EXPECT_NE(dynamic_cast<TGravGroup*>(t.world->FindByID(20)), nullptr) << kind;
  }
}

TEST(Groups, ReadingPairsDropsMissingEndsAndRefusesBadCodes) {
  GroupScene s;
  TGroup* g = s.Group<TGroup>(20);
  g->SetMode(2, 0);
  g->SetPair(s.a, s.b, 1);
  g->SetPair(s.c, s.d, 1);
  std::string bytes = streamtest::Write({g}, 1, 1);
  // Code 5 with four ids: two excluded pairs.
  {
    GroupScene t;
    ASSERT_EQ(streamtest::ReadInto(bytes, 1, t.world), kNone);
    auto* read = dynamic_cast<TGroup*>(t.world->FindByID(20));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Code(), 5);
    EXPECT_EQ(read->fPairs->fCount, 2);
    EXPECT_FALSE(read->IncludesPair(t.b, t.a));
    EXPECT_TRUE(read->IncludesPair(t.b, t.c));
  }
  // The body 8 is missing: its pair is dropped, the other kept.
  {
    Scene t;
    t.Disc(5, 0, 0);
    t.Disc(6, 0, 0);
    t.Disc(7, 0, 0);
    ASSERT_EQ(streamtest::ReadInto(bytes, 1, t.world), kNone);
    auto* read = dynamic_cast<TGroup*>(t.world->FindByID(20));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->fPairs->fCount, 1);
  }
  // A code outside 0 .. 5 and an odd count of pair ids are defective records.
  for (const char* bad : {"06 00", "05 00"}) {
    std::string b = bytes;
    size_t at = b.find(streamtest::Hex("08 07 05 00"));
    ASSERT_NE(at, std::string::npos);
    b.replace(at + 2, 2, streamtest::Hex(bad));
    if (std::string(bad) == "05 00") b.replace(at + 6, 2, streamtest::Hex("03 00"));
    GroupScene t;
    EXPECT_EQ(streamtest::ReadInto(b, 1, t.world), kBadBinaryData) << bad;
  }
}

namespace {

// A body that can be selected, as the collision commands ask of the world's bodies.
class TPickBody : public TThing {
 public:
  SK_CLASS(440, TThing)
};

struct PickScene : Scene {
  TThing* Pick(int16_t id) {
    auto* b = new TPickBody();
    b->Initialize();
    b->SetID(id);
    TLink::LinkAdd(world, b);
    return b;
  }
  TThing* a = Pick(5);
  TThing* b = Pick(6);
  TThing* c = Pick(7);
  TThing* d = Pick(8);
};
}  // namespace

TEST(Groups, CollisionCommandsActOnEveryPairOfSelectedBodies) {
  PickScene s;
  TCollisionGroup* g = s.Group<TCollisionGroup>(20);
  // The commands need a document-level world; this one stands in for it.
  g->fWorld = s.world;
  // As made: code 4, every pair.
  s.a->SetSelected(1, 0);
  EXPECT_FALSE(g->CommandsEnabled());
  s.b->SetSelected(1, 0);
  s.c->SetSelected(1, 0);
  EXPECT_TRUE(g->CommandsEnabled());
  int16_t handled = 0;
  // Code 5: excluding adds the three pairs to the list, including removes them again.
  g->DoMenuCommand(cCollisionExclude, &handled);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(g->fPairs->fCount, 3);
  EXPECT_FALSE(g->IncludesPair(s.a, s.c));
  EXPECT_TRUE(g->IncludesPair(s.a, s.d));
  EXPECT_EQ(g->Code(), 5);
  g->DoMenuCommand(cCollisionInclude, &handled);
  EXPECT_EQ(g->fPairs->fCount, 0);
  // A group of the pairs among listed bodies keeps its pairs on becoming a list of pairs.
  g->SetMode(1, 1);
  g->IncludeObject(s.a);
  g->IncludeObject(s.d);
  g->DoMenuCommand(cCollisionInclude, &handled);
  EXPECT_EQ(g->Code(), 2);
  EXPECT_TRUE(g->IncludesPair(s.a, s.d));
  EXPECT_TRUE(g->IncludesPair(s.b, s.c));
  EXPECT_FALSE(g->IncludesPair(s.c, s.d));
}
