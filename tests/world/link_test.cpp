/*
 * Exercises links between world objects: the notices both ends get, ID texts and lookups, unique
 * IDs, dependents that follow formulas, and the records a link writes about itself. Objects are
 * made with Initialize already done and an ID set, then joined through LinkAdd or AddDependent.
 * Nothing frees them automatically: what is linked to a world or root goes with FreeLinkedObjects,
 * which must run before that holder is freed, and the rest need their own Free.
 */
#include "world/link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream_fixture.h"

namespace {

using streamtest::NewPlain;
using streamtest::NewProbe;
using streamtest::TProbe;

// Notes the notices it receives.
class TNoted : public TLink {
 public:
  void LinkAdded(TLink* o) override {
    log.push_back("added " + std::to_string(o->fID));
    TLink::LinkAdded(o);
  }
  void LinkRemoved(TLink* o) override {
    log.push_back("removed " + std::to_string(o->fID));
    TLink::LinkRemoved(o);
  }
  // Unlike the two notices above, this one is only logged and not passed on to TLink.
  void LinkChanged(TLink* sender, int16_t code) override {
    log.push_back("changed " + std::to_string(sender->fID) + " " + std::to_string(code));
  }
  std::vector<std::string> log;
};

TNoted* NewNoted(int16_t id) {
  auto* n = new TNoted();
  n->Initialize();
  n->SetID(id);
  return n;
}

// The length is passed explicitly, so the result does not depend on a terminator after the text.
std::string Formula(const TEquation* e) { return std::string(e->GetTextPtr(), static_cast<size_t>(e->GetTextLength())); }

TEST(Link, LinksAreMutualAndNoticedOnce) {
  TNoted* a = NewNoted(2);
  TNoted* b = NewNoted(3);
  TLink::LinkAdd(a, b);
  // The repeated add must send nothing: the logs are compared whole, so a second entry would fail.
  TLink::LinkAdd(a, b);
  EXPECT_TRUE(a->IsLinkedTo(b));
  EXPECT_TRUE(b->IsLinkedTo(a));
  EXPECT_EQ(a->log, std::vector<std::string>{"added 3"});
  EXPECT_EQ(b->log, std::vector<std::string>{"added 2"});
  TLink::LinkRemove(a, b);
  TLink::LinkRemove(a, b);
  EXPECT_EQ(a->log.back(), "removed 3");
  EXPECT_EQ(a->log.size(), 2u) << "unlinking what is not linked sends nothing";
  // Since b was unlinked above, the self link is the only one left to count.
  TLink::LinkAdd(a, a);
  EXPECT_EQ(a->CountLinks(), 1) << "linked to itself once";
  a->Free();
  b->Free();
}

TEST(Link, IdsTextsAndLookups) {
  TLink* world = NewPlain(1);
  TLink* a = NewPlain(12);
  PString text;
  int16_t enabled = 1;
  ASSERT_TRUE(a->GetStringProperty(MakeFourCharCode("ID__"), &text, &enabled));
  // The property gives the ID in the bracketed form formulas use, while fIDText holds the bare
  // digits.
  EXPECT_STREQ(text.c_str(), "[12]");
  EXPECT_EQ(a->GetValueProperty(MakeFourCharCode("mass"), nullptr, nullptr, nullptr, nullptr), nullptr);
  a->SetID(-400);
  EXPECT_STREQ(a->fIDText, "-400");
  TLink::LinkAdd(world, a);
  EXPECT_EQ(a->FindByID(-400), nullptr) << "without an owner only the object's own list counts";
  EXPECT_EQ(a->FindByID(1), world);
  EXPECT_EQ(world->FindByID(-400), a);
  EXPECT_EQ(world->FindByID(5), nullptr);
  world->FreeLinkedObjects();
  EXPECT_EQ(world->CountLinks(), 0);
  world->Free();

  TRootLink* root = NewRootLink();
  EXPECT_EQ(root->fID, -400);
  root->UnlinkAll();
  EXPECT_EQ(root->fID, -400) << "a root link survives UnlinkAll";
  root->Free();
}

TEST(Link, MakeUniqueIdOnlyRises) {
  TLink* world = NewPlain(1);
  TLink* root = NewRootLink();
  TLink* a = NewPlain(3);
  TLink* b = NewPlain(3);
  TLink* c = NewPlain(4);
  TLink::LinkAdd(world, a);
  TLink::LinkAdd(world, c);
  TLink::LinkAdd(root, b);
  // b shares 3 with a, and c holds 4, so b climbs to 5. The search covers the objects of both root
  // and world.
  MakeUniqueID(b, root, world);
  EXPECT_EQ(b->fID, 5);
  MakeUniqueID(b, root, world);
  EXPECT_EQ(b->fID, 5) << "unchanged when nobody else has it";
  TLink* d = NewPlain(1);
  MakeUniqueID(d, root, world);
  EXPECT_EQ(d->fID, 2) << "the world's own id is taken";
  d->Free();
  root->FreeLinkedObjects();
  root->Free();
  world->FreeLinkedObjects();
  world->Free();
}

TEST(Link, DependentsFollowRenamesAndRemovals) {
  TLink* world = NewPlain(1);
  TProbe* p = NewProbe(2);
  TLink* seven = NewPlain(7);
  TLink* nine = NewPlain(9);
  for (TLink* o : {static_cast<TLink*>(p), seven, nine}) {
    TLink::LinkAdd(world, o);
    // The owner lets an ID be found beyond an object's own list, so p's formula can reach seven
    // and nine, which are linked only to world.
    o->fOwner = world;  // what a world's LinkAdded does
  }

  std::unique_ptr<TEquation> source(NewEquation());
  source->SetText(PString("[7]*2+[7]+[99]"));
  SetValueFromObject(p, p->fForce, source.get());
  EXPECT_TRUE(p->HasDependent(seven));
  EXPECT_EQ(p->fDependents->fCount, 1) << "an id nobody has adds nothing";

  seven->SetID(8);
  EXPECT_EQ(Formula(p->fForce), "[8]*2+[8]+[99]") << "every reference renamed";

  // The object in the variable seven now answers to 8, so this formula names both seven and nine.
  source->SetText(PString("[8]+[9]"));
  SetValueFromObject(p, p->fForce, source.get());
  EXPECT_TRUE(p->HasDependent(seven));
  EXPECT_TRUE(p->HasDependent(nine));
  source->SetValue(4);
  SetValueFromObject(p, p->fForce, source.get());
  EXPECT_FALSE(p->HasDependent(seven)) << "a constant names nobody";
  EXPECT_TRUE(p->IsLinkedTo(seven)) << "the link stays";

  source->SetText(PString("[9]*3"));
  SetValueFromObject(p, p->fForce, source.get());
  nine->UnlinkAll();  // disposed of
  EXPECT_FALSE(p->fForce->IsFormula()) << "a formula naming a removed object becomes its number";
  EXPECT_EQ(p->fDependents, nullptr) << "its last dependent gone, the list goes too";
  world->FreeLinkedObjects();
  world->Free();
}

TEST(Link, RecordsOfTheLinkItself) {
  streamtest::SetUpClasses();
  TLink* bare = NewPlain(5);
  EXPECT_EQ(streamtest::Write({bare}, 1, 1), streamtest::Hex("'JqqX' 00 00"))
      << "a link with nothing to write writes no section";
  bare->AddDependent(nullptr);
  TLink* other = NewPlain(6);
  bare->AddDependent(other);
  // Emptying the list by hand leaves it allocated with a count of zero, unlike removing the last
  // dependent through its link, which drops the list.
  ListDeleteAll(bare->fDependents);
  // After the header come ID 5, tag 5013 (0x1395, low byte first), a count of 0 and the end mark
  // FF FF.
  EXPECT_EQ(streamtest::Write({bare}, 1, 1),
            streamtest::Hex("'JqqX' 00 00 05 00 95 13 00 00 FF FF"))
      << "an empty dependents list still writes 5013";
  bare->AddDependent(other);
  TLink::LinkRemove(bare, other);
  EXPECT_EQ(bare->fDependents, nullptr) << "the last dependent that leaves takes the list along";
  EXPECT_EQ(streamtest::Write({bare}, 1, 1), streamtest::Hex("'JqqX' 00 00"));
  bare->Free();
  other->Free();
}

}  // namespace
