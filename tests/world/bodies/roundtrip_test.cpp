// A world of bodies of every shape, points, an anchor, the centre-of-mass point and the vector
// handler survives documents in the three encodings: what is read back writes the same bytes.
#include "fixture.h"
#include "world/gadget.h"
#include "world/world_commands.h"

namespace bodytest {
namespace {

class RoundTrip : public BodiesTest {
 protected:
  // Every value is exact in the single-precision reals of the big-endian form.
  void Build() {
    TGlobalVectorHandler* h = AddHandler();
    h->SetScales(0.25L, 0.125L, 0.5L);
    h->SetComponents(1, 1, 0, 0);
    h->fForceColor = SKColor{65535, 0, 256};
    TRectangle* rect = Add(NewRectangle(), 3);
    rect->fShapeSize = {2, 1};
    rect->CalcRadius();
    rect->SetWorldPose(ExtTriple{1.5L, -2, 0.25L});
    TEquation* v = NewEquation();
    v->SetText(PString("Input[1] * 2"));
    rect->SetValueProperty(MakeFourCharCode("v__x"), v);
    v->Free();
    rect->SetPopupProperty(MakeFourCharCode("fiPa"), 5);
    rect->DoObjectCommand(cShowAcceleration, 1);
    TRectangle* square = Add(NewRectangle(), 4);
    square->fShapeSize = {3, 1};
    square->fSquare = 1;
    square->CalcRadius();
    square->SetPopupProperty(MakeFourCharCode(" Mat"), 2);
    TOval* oval = Add(NewOval(), 5);
    oval->SetDefaultSize(0.5L);
    oval->fShowZeroLine = 0;
    oval->SetPopupProperty(MakeFourCharCode(" Mom"), 4);
    TPoint* point = Add(NewPoint(), 6);
    point->SetWorldPose(ExtTriple{2, -2, 0});
    point->AttachToMass(rect);
    point->DoObjectCommand(cShowForce, 1);
    TAnchor* anchor = Add(NewAnchor(), 7);
    anchor->SetAnchorKind(2);
    anchor->AttachToMass(oval);
    Add(NewCOMPoint(), 8)->DoObjectCommand(cShowCenterOfMass, 1);
    // The drawing order a read document gets.
    world->RelinkDrawingOrder();
  }
};

TEST_F(RoundTrip, ThreeEncodings) {
  Build();
  for (int16_t kind : {0, 1, 2}) {
    const std::string written = WriteWorld(world, kind, 1);
    TTestWorld* copy = NewTestWorld();
    ASSERT_EQ(ReadInto(written, kind, copy), kNone) << kind;
    EXPECT_EQ(WriteWorld(copy, kind, 1), written) << "kind " << kind;
    if (kind == 0) {
      std::string text = written;
      size_t settings = 0;
      for (size_t at = text.find("\r\n5250\r\n"); at != std::string::npos; at = text.find("\r\n5250\r\n", at + 1))
        ++settings;
      EXPECT_EQ(settings, 1u) << "the vector handler is written once, after the world's first section";
    }

    auto find = [&](int16_t id) -> TLink* {
      for (TLink* o : copy->LinksSnapshot())
        if (o->fID == id) return o;
      return nullptr;
    };
    auto* rect = dynamic_cast<TRectangle*>(find(3));
    auto* square = dynamic_cast<TRectangle*>(find(4));
    auto* oval = dynamic_cast<TOval*>(find(5));
    auto* point = dynamic_cast<TPoint*>(find(6));
    auto* com = dynamic_cast<TCOMPoint*>(find(8));
    ASSERT_TRUE(rect && square && oval && point && com) << kind;
    EXPECT_EQ(point->fMass, rect) << kind;
    EXPECT_EQ(oval->fAnchorMode, 2) << kind;
    EXPECT_EQ(square->fSquare, 1) << kind;
    EXPECT_EQ(square->GetArea(), 9) << kind;
    EXPECT_EQ(square->GetMaterial(), 2) << kind;
    EXPECT_EQ(oval->GetMomentModel(), kMomentSolid) << kind;
    EXPECT_TRUE(rect->fVX->IsFormula()) << kind;
    EXPECT_NE(rect->fVectors[1], nullptr) << kind << ": the chosen vector is made again";
    EXPECT_NE(point->fVectors[2], nullptr) << kind;
    EXPECT_TRUE(com->IsShown()) << kind;
    EXPECT_EQ(copy->GetVectorHandler()->fID, 2) << kind;
    EXPECT_EQ(rect->GetInFront(), square) << kind;
    ExtTriple local;
    point->GetLocalPose(&local);
    ExtTriple world;
    point->GetWorldPose(&world, 1);
    EXPECT_NEAR(static_cast<double>(world.x), 2, 1e-6) << kind;
    EXPECT_NEAR(static_cast<double>(world.y), -2, 1e-6) << kind;
    FreeWorld(copy);
  }
}

// Sizes and places as a user draws them, none exact in single precision: the mass and the
// moment a body read back computes from its single-precision sizes may differ from those it
// was saved with in their last bits; what it read is what it writes again.
TEST_F(RoundTrip, DrawnSizesWriteTheBytesTheyWereReadFrom) {
  const Extended radii[] = {0.3L, 0.47L, 0.235L, 1.37L, 0.0913L};
  const ExtVector sizes[] = {{1.1L, 0.35L}, {0.47L, 0.47L}, {2.9L, 0.13L}, {0.61L, 1.7L}};
  int16_t id = 3;
  for (Extended r : radii) {
    TOval* oval = Add(NewOval(), id++);
    oval->SetDefaultSize(r);
    oval->SetWorldPose(ExtTriple{2.8L, -1.5L, 0});
  }
  for (const ExtVector& size : sizes) {
    TRectangle* rect = Add(NewRectangle(), id++);
    rect->fShapeSize = size;
    rect->CalcRadius();
    rect->ShapeChanged(1);
    rect->SetWorldPose(ExtTriple{1.15L, -0.75L, 0.1L});
  }
  world->RelinkDrawingOrder();
  for (int16_t kind : {0, 2}) {
    const std::string written = WriteWorld(world, kind, 1);
    TTestWorld* copy = NewTestWorld();
    ASSERT_EQ(ReadInto(written, kind, copy), kNone) << kind;
    const std::string again = WriteWorld(copy, kind, 1);
    size_t at = 0;
    while (at < written.size() && at < again.size() && written[at] == again[at]) ++at;
    EXPECT_TRUE(again == written) << "kind " << kind << ": the bytes differ first at " << at;
    FreeWorld(copy);
  }
}

// Gadgets added in code join the drawing order as a read of the world would link them, each in
// front of the one before; one that leaves hands its place in the chain to the one behind it.
using DrawingOrder = BodiesTest;

TEST_F(DrawingOrder, GadgetsJoinAndLeaveTheChainAsAReadLinksThem) {
  TTestWorld* world = NewTestWorld();
  std::vector<TGadget*> g;
  for (int16_t id : {50, 51, 52}) {
    g.push_back(NewGadget());
    g.back()->SetID(id);
    TLink::LinkAdd(world, g.back());
  }
  ASSERT_EQ(world->fGadgets->fCount, 3);
  EXPECT_EQ(g[0]->GetInFront(), g[1]);
  EXPECT_EQ(g[1]->GetInFront(), g[2]);
  EXPECT_EQ(g[2]->GetInFront(), nullptr);
  TLink::LinkRemove(world, g[1]);
  EXPECT_EQ(g[0]->GetInFront(), g[2]);
  g[1]->Free();
  TLink::LinkRemove(world, g[2]);
  EXPECT_EQ(g[0]->GetInFront(), nullptr);
  g[2]->Free();
  FreeWorld(world);
}

}  // namespace
}  // namespace bodytest
