// A world of bodies of every shape, points, an anchor, the centre-of-mass point and the vector
// handler survives documents in the three encodings: what is read back writes the same bytes.
#include "bodies_fixture.h"

namespace bodytest {
namespace {

// Build fills the fixture's world, then the test writes its objects in each encoding, reads the
// bytes into a fresh world and writes that one again. The two byte strings must match, and objects
// looked up by ID must still hold chosen state: links, modes, a formula, shown vectors. IDs 3 to 8
// tie the two halves together.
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
    rect->SetWorldPose(1.5L, -2, 0.25L);
    TEquation* v = NewEquation();
    v->SetText(PString("Input[1] * 2"));
    rect->SetValueProperty(MakeFourCharCode("v__x"), v);
    v->Free();
    rect->SetPopupProperty(MakeFourCharCode("fiPa"), 5);
    // Command 1151 is checked later through fVectors[1], as the point's 1152 is through
    // fVectors[2].
    rect->DoObjectCommand(1151, 1);
    TRectangle* square = Add(NewRectangle(), 4);
    square->fShapeSize = {3, 1};
    // With fSquare set the first size counts for both sides: {3, 1} has area 3 * 3 = 9, not 3.
    square->fSquare = 1;
    square->CalcRadius();
    square->SetPopupProperty(MakeFourCharCode(" Mat"), 2);
    TOval* oval = Add(NewOval(), 5);
    oval->SetDefaultSize(0.5L);
    oval->fShowZeroLine = 0;
    oval->SetPopupProperty(MakeFourCharCode(" Mom"), 4);
    TPoint* point = Add(NewPoint(), 6);
    point->SetWorldPose(2, -2, 0);
    point->AttachToMass(rect);
    point->DoObjectCommand(1152, 1);
    TAnchor* anchor = Add(NewAnchor(), 7);
    // The kind is checked through the oval, whose fAnchorMode must be 2 after reading.
    anchor->SetAnchorKind(2);
    anchor->AttachToMass(oval);
    // Hidden: its shown flag is the drawn link's, which travels in the drawn link's records.
    Add(NewCOMPoint(), 8);
  }
  static std::vector<TStreamObject*> Objects(TLink* w) {
    std::vector<TStreamObject*> out;
    for (TLink* o : w->LinksSnapshot()) out.push_back(o);
    return out;
  }
};

TEST_F(RoundTrip, ThreeEncodings) {
  Build();
  for (int16_t kind : {0, 1, 2}) {
    const std::string written = streamtest::Write(Objects(world), kind, 1);
    TTestWorld copy;
    copy.Initialize();
    // The fixture's world got its zero mass before Build, so the copy starts with one too.
    TLink::LinkAdd(&copy, NewZeroMass());
    ASSERT_EQ(streamtest::ReadInto(written, kind, &copy), streamtest::kNone) << kind;
    EXPECT_EQ(streamtest::Write(Objects(&copy), kind, 1), written) << "kind " << kind;

    auto find = [&](int16_t id) -> TLink* {
      for (TLink* o : copy.LinksSnapshot())
        if (o->fID == id) return o;
      return nullptr;
    };
    auto* rect = dynamic_cast<TRectangle*>(find(3));
    auto* square = dynamic_cast<TRectangle*>(find(4));
    auto* oval = dynamic_cast<TOval*>(find(5));
    auto* point = dynamic_cast<TPoint*>(find(6));
    auto* com = dynamic_cast<TCOMPoint*>(find(8));
    // A missing ID and an object of the wrong class both arrive here as null, before any pointer
    // is used.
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
    ExtTriple local;
    point->GetLocalPose(&local);
    // Hides the fixture's world until the end of this pass.
    ExtTriple world;
    point->GetWorldPose(&world);
    // The point lies (0.5, 0) from a body turned by 0.25, so its offset along the body's axes is
    // inexact; hence the tolerance.
    EXPECT_NEAR(static_cast<double>(world.x), 2, 1e-6) << kind;
    EXPECT_NEAR(static_cast<double>(world.y), -2, 1e-6) << kind;
    // Must come before the closing brace, where copy itself is destroyed.
    streamtest::Clear(&copy);
  }
}

}  // namespace
}  // namespace bodytest
