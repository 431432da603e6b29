/*
 * Checks the class registry, which turns signatures and names into class ids, sizes and new
 * objects, and two ways of asking about ancestry: through an object's own class chain and through
 * the parent pairs of a resource. The tests register classes, call skFinishClassRegistry and only
 * then look anything up, as the halving search relies on sorted signatures. The registry is
 * global, so the Registry fixture frees it after each test.
 */
#include "toolbox/object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resource_fixture.h"
#include "toolbox/dynarray.h"

namespace {

int gAlive = 0;

// Counts its living instances, so a test can tell whether an object was freed, and can be told to
// fail in Initialize.
class TProbe : public NonAbstractObject {
 public:
  SK_CLASS(700, NonAbstractObject)
  TProbe() { ++gAlive; }
  ~TProbe() override { --gAlive; }
  void Initialize() override {
    if (fail) RaiseFailure(-25007, 0);
  }
  // Static because the factory creates the instance out of the test's reach.
  static inline bool fail = false;
};

NonAbstractObject* NewProbe() { return new TProbe; }
NonAbstractObject* NewList2() { return new TObjectList; }

struct Registry : testing::Test {
  void TearDown() override { skFreeClassRegistry(); }
};

TEST_F(Registry, EverySignatureOfFiftyThreeIsFoundByTheHalvingSearch) {
  std::vector<FourCharCode> sigs;
  for (int k = 0; k < 53; ++k) {
    // k % 16 in the top hex digit scatters the order, k * 0x100 keeps the values distinct, and the
    // final 2 leaves unused neighbours on both sides. For k = 17 this gives 0x10001102.
    FourCharCode sig = 0x10000000u * static_cast<uint32_t>(k % 16) + 0x100u * static_cast<uint32_t>(k) + 2;
    sigs.push_back(sig);
    skRegisterClass(PString(("T" + std::to_string(k)).c_str()), sig, static_cast<int16_t>(1000 + k),
                    NewProbe, 64);
  }
  skFinishClassRegistry();
  // 53 classes lie between 32 and 64, that is 2 to the 5th and 6th power, hence a depth of 5.
  EXPECT_EQ(skClassTableDepth(), 5);
  ASSERT_EQ(skStreamSignatures().size(), 53u);
  for (size_t k = 1; k < skStreamSignatures().size(); ++k)
    EXPECT_GT(skStreamSignatures()[k - 1], skStreamSignatures()[k]) << "descending unsigned order";
  EXPECT_EQ(skStreamSignatures(), skCreateSignatures());
  for (int k = 0; k < 53; ++k) {
    EXPECT_EQ(skClassIdOfSignature(sigs[static_cast<size_t>(k)]), 1000 + k) << k;
    EXPECT_EQ(skClassSizeOfSignature(sigs[static_cast<size_t>(k)] + 1), 0u) << "between two";
    EXPECT_EQ(skClassIdOfSignature(sigs[static_cast<size_t>(k)] - 1), -1);
  }
  EXPECT_EQ(skNewObjectBySignature(0xFFFFFFFFu), nullptr);
}

TEST_F(Registry, FirstRegistrationWinsAndNamesMatchExactly) {
  const FourCharCode odd = 0xEFE4EBFCu;  // the bytes FC EB E4 EF
  skRegisterClass(PString("TProbe"), MakeFourCharCode("prob"), 700, NewProbe, sizeof(TProbe));
  // The signature is already taken, so 'prob' keeps id 700 and 701 is dropped.
  skRegisterClass(PString("TOther"), MakeFourCharCode("prob"), 701, NewList2, 8);
  // Without a factory the class cannot be found by its signature.
  skRegisterClass(PString("TNoFactory"), MakeFourCharCode("none"), 702, nullptr, 8);
  // The top byte 0xEF exceeds 'b' (0x62) only when compared unsigned, which is why this class
  // comes first in the sorted table.
  skRegisterClass(PString("TList"), odd, 591, NewList2, sizeof(TObjectList));
  skRegisterClass(PString("TLow"), MakeFourCharCode("zzza"), 703, NewProbe, 8);
  skFinishClassRegistry();
  EXPECT_EQ(skClassIdOfSignature(MakeFourCharCode("prob")), 700);
  EXPECT_EQ(skClassIdOfSignature(MakeFourCharCode("none")), -1);
  EXPECT_EQ(skClassIdOfSignature(odd), 591);
  // The fourth character decides first: 'zzza' sorts below 'prob' ('a' < 'b').
  EXPECT_EQ(skStreamSignatures(),
            (std::vector<FourCharCode>{odd, MakeFourCharCode("prob"), MakeFourCharCode("zzza")}));
  EXPECT_EQ(skSignatureOfClassName(PString("TList")), odd);
  EXPECT_EQ(skSignatureOfClassName(PString("tlist")), 0u);
  NonAbstractObject* list = skNewObjectBySignature(odd);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(skMember(list, 590));
  list->Free();
}

TEST_F(Registry, CreationInitialisesAndAFailingInitialiserFreesTheObject) {
  skRegisterClass(PString("TProbe"), MakeFourCharCode("prob"), 700, NewProbe, sizeof(TProbe));
  skFinishClassRegistry();
  NonAbstractObject* made = skCreateObjectBySignature(MakeFourCharCode("prob"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(gAlive, 1);
  made->Free();
  TProbe::fail = true;
  auto f = CatchFailure([] { skCreateObjectBySignature(MakeFourCharCode("prob")); });
  // Reset before the assertion, since a failed ASSERT_TRUE leaves the test and the flag would
  // spoil later ones.
  TProbe::fail = false;
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->code, -25007);
  EXPECT_EQ(gAlive, 0) << "the half-made object was freed";
  EXPECT_EQ(skCreateObjectBySignature(MakeFourCharCode("what")), nullptr);
}

TEST(ClassIds, MembershipAndAncestorLevels) {
  TObjectList* list = NewList();
  struct Case {
    int level;
    int16_t id;
  } levels[] = {{0, 591}, {1, 590}, {2, 589}, {3, 257}, {4, 0}, {-1, 0}};
  // Level 0 is the class itself and level 3 the root; beyond the root or below 0 the answer is 0.
  for (const Case& c : levels) EXPECT_EQ(list->ClassIdAt(c.level), c.id) << c.level;
  EXPECT_TRUE(skMember(list, 257));
  EXPECT_TRUE(skMember(list, 589));
  EXPECT_FALSE(skMember(list, 592));
  EXPECT_FALSE(skMember(nullptr, 257));
  list->Free();
  NonAbstractObject root;
  EXPECT_EQ(root.ClassIdAt(0), 257);
  EXPECT_EQ(root.ClassIdAt(1), 0);
}

TEST(ClassHierarchy, QueriesFollowTheHierResource) {
  // Each line pairs a class with its parent; 0 ends the chain at the root.
  ScopedResources res(R"(
hier 10
  257 0
  589 257
  590 589
  591 590
  592 591
  421 591
  587 257
end
)");
  // The specific class is a when a descends from b, and otherwise b: 421 and 592 are siblings
  // under 591, so 592 is returned. The unlisted 999 shares no ancestor with 257.
  struct Case {
    int16_t a, b;
    bool descends;
    int16_t common, specific;
  } cases[] = {
      {592, 589, true, 589, 592}, {589, 592, false, 589, 592}, {421, 592, false, 591, 592},
      {421, 587, false, 257, 587}, {999, 257, false, 0, 257},  {257, 257, true, 257, 257},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassDescendsFrom(c.a, c.b), c.descends) << c.a << " " << c.b;
    EXPECT_EQ(CommonAncestorClass(c.a, c.b), c.common) << c.a << " " << c.b;
    EXPECT_EQ(MoreSpecificClass(c.a, c.b), c.specific) << c.a << " " << c.b;
  }
  EXPECT_EQ(ParentClassId(421), 591);
  EXPECT_EQ(ParentClassId(257), 0);
  EXPECT_EQ(ParentClassId(12), 0);
}

TEST(ClassHierarchy, MissingOrDamagedResourceAnswersSafely) {
  {
    ScopedResources none("strings\n  1 \"x\"\nend\n");
    EXPECT_TRUE(ClassDescendsFrom(500, 500)) << "no resource needed";
    EXPECT_FALSE(ClassDescendsFrom(500, 257));
    EXPECT_EQ(ParentClassId(500), 0);
    EXPECT_EQ(CommonAncestorClass(500, 257), 0);
  }
  {
    // A cycle and a count larger than the pairs present.
    ScopedResources cyclic("resource \"HIER\" 10\n  i16 40 1 2 2 1\nend\n");
    // 1 leads to 2 and back to 1, so the climb must end without ever meeting 3 or a root. The
    // count of 40 must not carry the reading past the two pairs present.
    EXPECT_FALSE(ClassDescendsFrom(1, 3));
    EXPECT_TRUE(ClassDescendsFrom(1, 2));
    EXPECT_EQ(CommonAncestorClass(3, 1), 0);
  }
}

}  // namespace
