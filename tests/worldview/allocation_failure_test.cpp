// Every allocation failing in turn while a new world is made and while a document holding one
// object of every class is read: each failure passes on as memory full and leaves no block,
// handle or object behind and none freed twice.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <typeindex>

#include "headless_fixture.h"
#include "run/inoutput.h"
#include "toolbox/memory_testing.h"
#include "toolbox/worldstream.h"
#include "world/constraint_kinds.h"
#include "world/forcefields.h"
#include "world/gadget.h"
#include "world/group.h"
#include "world/polygon.h"
#include "world/refframe.h"
#include "world/shape_masses.h"
#include "world/springs.h"
#include "world/world_commands.h"

namespace headless {
namespace {

// The classes of the objects linked to the world.
std::set<std::type_index> ClassesIn(TLink* world) {
  std::set<std::type_index> classes;
  for (TLink* o : world->LinksSnapshot()) classes.insert(typeid(*o));
  return classes;
}

struct Counts {
  int blocks = memtest::LiveBlocks();
  int handles = memtest::LiveHandles();
  bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Counts& c) {
  return out << c.blocks << " blocks, " << c.handles << " handles";
}

void FreeWorld(TUIWorld* w) {
  w->FreeLinkedObjects();
  w->Free();
}

// Fails the n-th allocation and every one after it, for n = 0, 1, ... until `body` gets through:
// `setup` runs before each try and `teardown` after it, both with allocation working. After
// each try every block and handle taken since before `setup` is free again. Answers how many
// failures were walked.
template <class Setup, class Body, class Teardown>
int WalkFailures(const char* what, Setup&& setup, Body&& body, Teardown&& teardown) {
  for (int n = 0;; ++n) {
    const Counts before;
    setup();
    std::optional<Failure> f;
    {
      memtest::ScopedAllocationFailure fail(n);
      f = CatchFailure(body);
    }
    teardown(f.has_value());
    const bool freed = Counts() == before;
    EXPECT_TRUE(freed) << what << ", allocation " << n << " failing: " << Counts() << " left of "
                       << before;
    if (!f) return n;
    const bool memoryFull = f->code == kMemFullErr;
    EXPECT_TRUE(memoryFull) << what << ", allocation " << n << " failing: code " << f->code;
    if (!freed || !memoryFull) return n;
  }
}

struct EveryClass : HeadlessWorld {
  template <class T>
  T* Between(int16_t id, TPoint* p, TPoint* q) {
    T* k = Add(NewConstraintOf<T>(), id);
    p->AddAttached(k);
    if (q) q->AddAttached(k);
    return k;
  }
  TPoint* Dot(int16_t id, TMass* body, Extended x, Extended y) {
    TPoint* p = Add(NewPoint(), id);
    p->AttachToMass(body);
    p->SetWorldPose(ExtTriple{x, y, 0});
    return p;
  }
  template <class Field, class Group>
  void FieldOf(int16_t id) {
    Group* group = Add(NewGroupOf<Group>(), id);
    group->SetMode(0, 0);
    group->SetReference(ground);
    Add(NewConstraintOf<Field>(), static_cast<int16_t>(id + 1))->SetGroup(group);
  }

  // Bodies of every shape with points on them, a joint, a spring and a damper of each kind
  // between them, each field with its group, gadgets and a saved frame; every other
  // registered class as a plain object of its own.
  void Build() {
    TOval* disc = Add(NewOval(), 10);
    disc->SetDefaultSize(0.5L);
    TRectangle* box = Add(NewRectangle(), 11);
    box->fShapeSize = {1, 2};
    box->CalcRadius();
    TPolygon* poly = Add(NewPolygon(), 12);
    for (ExtVector v : {ExtVector{0, 0}, ExtVector{1, 0}, ExtVector{0, 1}}) poly->AppendVertex(v);
    TPoint* p = Dot(20, disc, 0, 0);
    TPoint* q = Dot(21, box, 0, 1);
    TPoint* r = Dot(22, poly, 0.2L, 0.2L);
    Add(NewAnchor(), 23)->AttachToMass(box);
    Add(NewCOMPoint(), 24)->DoObjectCommand(cShowCenterOfMass, 1);  // shown, so written
    Between<TPin>(30, p, q);
    Between<TLRope>(31, p, r)->fValue->SetText(PString("1 + [10].x"));
    Between<TRRope>(32, q, r);
    Between<TPiston>(33, p, q);
    Between<TLPiston>(34, q, r);
    Between<TRPiston>(35, p, r);
    Between<TForce>(36, p, nullptr);
    Between<TTorque>(37, q, r);
    Between<TLSpring>(38, p, q);
    Between<TRSpring>(39, q, r);
    Between<TLDamper>(40, p, r);
    Between<TRDamper>(41, p, q);
    Between<TXCnstr>(42, q, r);
    Between<TCustomConstraint>(43, p, r);
    Between<TUICnstr>(44, p, q);
    FieldOf<TGravCnstr, TGravGroup>(50);
    FieldOf<TAirCnstr, TAirGroup>(52);
    FieldOf<TElectCnstr, TElectGroup>(54);
    FieldOf<TCustomCnstr, TCustomGroup>(56);
    Add(NewGroupOf<TCollisionGroup>(), 58);
    Add(NewGroupOf<TGroup>(), 59);
    Add(NewGadget(), 60);
    Add(NewPictGadget(), 61);
    TReferenceFrame* frame = NewReferenceFrame();
    frame->fFrameName = PString("Riding");
    frame->Follow(disc);
    ListInsertLast(frame, world->fFrames);

    std::set<std::type_index> present = ClassesIn(world);
    int16_t id = 70;
    for (FourCharCode signature : skStreamSignatures()) {
      NonAbstractObject* made = skCreateObjectBySignature(signature);
      auto* link = dynamic_cast<TLink*>(made);
      ASSERT_NE(link, nullptr) << "class " << skClassIdOfSignature(signature);
      if (present.insert(typeid(*link)).second)
        Add(link, id++);
      else
        link->Free();
    }
    // The drawing order a read document gets.
    world->RelinkDrawingOrder();
  }

  std::string Document() {
    std::vector<TStreamObject*> objects;
    for (TLink* o : world->LinksSnapshot()) objects.push_back(o);
    TTagWriter* writer = WriteWorldObjects(objects, 1, world, 2, nullptr);
    Handle block = writer->DetachHandle();
    delete writer;
    std::string bytes(HandleData<char>(block), GetHandleSize(block));
    FreeHandle(block);
    return bytes;
  }
};

TEST_F(EveryClass, EveryFailedAllocationWhileAWorldIsMadeFreesWhatWasTaken) {
  FreeWorld(NewUIWorld(nullptr));  // caches filled once
  TUIWorld* made = nullptr;
  int walked = WalkFailures(
      "a new world", [] {}, [&] { made = NewUIWorld(nullptr); },
      [&](bool failed) {
        if (!failed) FreeWorld(made);
      });
  EXPECT_GT(walked, 20);
}

TEST_F(EveryClass, EveryFailedAllocationWhileADocumentIsReadFreesWhatWasRead) {
  auto built = CatchFailure([&] { Build(); });
  ASSERT_FALSE(built) << "code " << built->code;
  const std::string bytes = Document();
  Handle block = AllocHandleFromData(bytes.data(), static_cast<uint32_t>(bytes.size()));
  // Read whole once: every class comes back but those a document never holds as themselves:
  // the plain link (written only for records it keeps) and the piston, spring and instrument
  // bases (written as the kinds built on them).
  TUIWorld* copy = NewUIWorld(nullptr);
  auto f = CatchFailure([&] { ReadWorldFromHandle(block, 2, copy, nullptr, nullptr)->FinishAndFree(); });
  ASSERT_FALSE(f) << "code " << f->code;
  std::set<std::type_index> missing = ClassesIn(world);
  for (std::type_index read : ClassesIn(copy)) missing.erase(read);
  EXPECT_EQ(missing, (std::set<std::type_index>{typeid(TLink), typeid(TPiston), typeid(TXCnstr), typeid(TInOutput)}));
  EXPECT_EQ(copy->FrameCount(), 1);
  FreeWorld(copy);

  TUIWorld* target = nullptr;
  int walked = WalkFailures(
      "a document read", [&] { target = NewUIWorld(nullptr); },
      [&] { ReadWorldFromHandle(block, 2, target, nullptr, nullptr)->FinishAndFree(); },
      [&](bool) { FreeWorld(target); });
  EXPECT_GT(walked, 200);
  FreeHandle(block);
}

}  // namespace
}  // namespace headless
