// Points and anchors: attachment keeps the world place, the world-to-body transform is the true
// inverse as the body moves, records resolve their body (the ground when it is missing), and the
// centre-of-mass point's formulas and frame state.
#include <cmath>
#include <numbers>

#include "fixture.h"
#include "world/world_commands.h"

namespace bodytest {
namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;

void ExpectNear(const ExtTriple& p, long double x, long double y, const char* what) {
  EXPECT_NEAR(static_cast<double>(p.x), static_cast<double>(x), 1e-15) << what;
  EXPECT_NEAR(static_cast<double>(p.y), static_cast<double>(y), 1e-15) << what;
}

TEST_F(BodiesTest, PointOnAMovingRotatedBody) {
  TRectangle* body = Add(NewRectangle(), 3);
  body->SetWorldPose(ExtTriple{1, 1, kPi / 2});
  TPoint* point = Add(NewPoint(), 4);
  point->SetWorldPose(ExtTriple{2, 3, 0});
  point->AttachToMass(body);
  ExtTriple local, world;
  point->GetLocalPose(&local);
  ExpectNear(local, 2, -1, "dropped at (2, 3) on a body at (1, 1) turned by π/2");
  point->GetWorldPose(&world, 1);
  ExpectNear(world, 2, 3, "before the move");

  // Moved and turned again: the closed form p = b + R(θ)·local.
  struct {
    long double x, y, angle;
  } poses[] = {{4, -1, kPi}, {-2.5L, 0.75L, 0.3L}};
  for (const auto& p : poses) {
    body->SetWorldPose(ExtTriple{p.x, p.y, p.angle});
    point->GetWorldPose(&world, 1);
    ExpectNear(world, p.x + std::cos(p.angle) * 2 + std::sin(p.angle), p.y + std::sin(p.angle) * 2 - std::cos(p.angle),
               "after the move");
  }
  // A translation of a cached pose keeps the inverse true.
  body->MoveWorldBy(ExtVector{1, 2});
  ExtVector back{0, 0};
  point->GetWorldPose(&world, 1);
  back = {world.x, world.y};
  body->WorldToLocalPoint(&back);
  EXPECT_NEAR(static_cast<double>(back.x), 2, 1e-15);
  EXPECT_NEAR(static_cast<double>(back.y), -1, 1e-15);

  // The point's own world-to-body transform inverts its body-to-world one, angle and all.
  point->fLocalAngle->SetValue(0.7L);
  TransformRecord there, again;
  point->GetBodyToWorld(&there);
  point->GetWorldToBody(&again);
  ExtVector v{0.25L, -3}, w;
  TransformPoint(there, v, &w);
  TransformPoint(again, w, &w);
  EXPECT_NEAR(static_cast<double>(w.x), 0.25, 1e-15);
  EXPECT_NEAR(static_cast<double>(w.y), -3, 1e-15);

  // Removing the body leaves the point where it was, in world coordinates.
  ExtTriple before;
  point->GetWorldPose(&before, 1);
  body->UnlinkAll();
  EXPECT_EQ(point->fMass, nullptr);
  point->GetLocalPose(&local);
  ExpectNear(local, before.x, before.y, "after the body left");
}

TEST_F(BodiesTest, AnchorsSetTheBodysAnchorMode) {
  TOval* body = Add(NewOval(), 3);
  TAnchor* anchor = Add(NewAnchor(), 4);
  anchor->SetAnchorKind(2);
  EXPECT_EQ(anchor->ToolCursor(), 26001);
  anchor->AttachToMass(body);
  EXPECT_EQ(body->fAnchorMode, 2);
  anchor->UnlinkAll();
  EXPECT_EQ(body->fAnchorMode, 0);
  // No anchor mode on the ground.
  TAnchor* grounded = Add(NewAnchor(), 5);
  grounded->SetAnchorKind(1);
  grounded->AttachToMass(ground);
  EXPECT_EQ(ground->fAnchorMode, 0);

  // Placing anchors: on the ground none stays; a second one on a body takes both away.
  SettleNewAnchor(grounded);
  EXPECT_EQ(ground->fPoints.size(), 0u);
  TAnchor* first = Add(NewAnchor(), 6);
  first->SetAnchorKind(1);
  first->AttachToMass(body);
  SettleNewAnchor(first);
  EXPECT_EQ(body->fAnchorMode, 1) << "the first anchor stays";
  TAnchor* second = Add(NewAnchor(), 7);
  second->SetAnchorKind(1);
  second->AttachToMass(body);
  SettleNewAnchor(second);
  EXPECT_TRUE(body->fPoints.empty());
  EXPECT_EQ(body->fAnchorMode, 0);
}

// A point record (section 4) naming body 9, which the stream does not hold.
std::string PointOnBody9() {
  return std::string("JqqX") + Le16(0) + Le16(4) + Le16(1500) + Le16(9) + Value(0.5L) + Value(-2) + Value(0) + Le16(-1);
}

TEST_F(BodiesTest, PointRecordsFindTheirBody) {
  ASSERT_EQ(ReadInto(PointOnBody9(), 1, world), kNone);
  TPoint* point = nullptr;
  for (TLink* o : world->LinksSnapshot())
    if (auto* p = dynamic_cast<TPoint*>(o)) point = p;
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->fMass, ground) << "a missing body means the ground";
  ExtTriple local;
  point->GetLocalPose(&local);
  ExpectNear(local, 0.5L, -2, "the stored coordinates stand");

  // Without a ground the read fails as a defective stream.
  auto* bare = new TTestWorld();
  bare->Initialize();
  EXPECT_EQ(ReadInto(PointOnBody9(), 1, bare), kBadBinaryData);
  FreeWorld(bare);

  // A point read onto a rotated body keeps its body coordinates (no second conversion).
  TRectangle* body = Add(NewRectangle(), 9);
  body->SetWorldPose(ExtTriple{1, 1, kPi / 2});
  ASSERT_EQ(ReadInto(PointOnBody9(), 1, world), kNone);
  TPoint* onBody = body->fPoints.empty() ? nullptr : body->fPoints.front();
  ASSERT_NE(onBody, nullptr);
  onBody->GetLocalPose(&local);
  ExpectNear(local, 0.5L, -2, "on body 9");
}

TEST_F(BodiesTest, BadCountsAndSizesFailTheRead) {
  const std::string head = std::string("JqqX") + Le16(0);
  struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"negative vector value count", head + Le16(4) + Le16(1500) + Le16(0) + Value(0) + Value(0) + Value(0) +
                                          Le16(5253) + Le16(5251) + Le16(0) + Le16(0) + Le16(0) + Le16(0) +
                                          Le16(-3) + Le16(0) + Le16(-1)},
      {"negative shape size", head + Le16(4) + Le16(1203) + Ext(-1) + Ext(2) + Le16(-1)},
  };
  for (const auto& c : cases) {
    TTestWorld* w = NewTestWorld();
    EXPECT_EQ(ReadInto(c.bytes, 1, w), kBadBinaryData) << c.what;
    FreeWorld(w);
  }
}

TEST_F(BodiesTest, CentreOfMassPoint) {
  TCOMPoint* com = Add(NewCOMPoint(), 4);
  EXPECT_FALSE(com->IsShown());
  EXPECT_EQ(com->IsAttachable(), 0);
  const std::string head = std::string("JqqX") + Le16(0) + Le16(4);
  const std::string tail = Le16(-1);
  EXPECT_EQ(Write({com}, 1, 0), head + Le16(1500) + Le16(0) + Value(0) + Value(0) + Value(0) + tail);
  com->DoObjectCommand(cShowCenterOfMass, 1);
  EXPECT_EQ(Write({com}, 1, 0), head + Le16(1500) + Le16(0) + Formula("GroupCofM(0).x") +
                                                Formula("GroupCofM(0).y") + Value(0) + tail);
  int16_t enabled = 1, checked = 0;
  com->GetCommandState(cShowAcceleration, &enabled, &checked);
  EXPECT_EQ(enabled, 0) << "no vectors on the centre of mass";
  EXPECT_STREQ(com->Icon(), "COMXIcon");
  std::vector<Extended> frame;
  TValueArrayCursor cursor(frame);
  com->TellFrame(5, &cursor);
  EXPECT_STREQ(com->Icon(), "COMIcon");
  com->RecordingReset(9);
  EXPECT_STREQ(com->Icon(), "COMIcon") << "frame 5 is still recorded";
  com->RecordingReset(-1);
  EXPECT_STREQ(com->Icon(), "COMXIcon");
  // x and y are shown but not editable; no angle.
  Extended lo = 0, hi = 0;
  UnitCode unit = 0;
  int16_t editable = 1;
  EXPECT_NE(com->GetValueProperty(MakeFourCharCode("p__x"), &lo, &hi, &unit, &editable), nullptr);
  EXPECT_EQ(editable, 0);
  EXPECT_EQ(com->GetValueProperty(MakeFourCharCode("p__ "), &lo, &hi, &unit, &editable), nullptr);
}

// A world has one centre-of-mass point: one read into a world that has its own (a paste) is
// dropped, the world's own keeps its records, and what the stream links to the copy is linked
// to the world's own, in every encoding.
TEST_F(BodiesTest, ACentreOfMassPointReadIntoAWorldWithItsOwnLeavesThatOne) {
  TCOMPoint* own = Add(NewCOMPoint(), 4);
  own->DoObjectCommand(cShowCenterOfMass, 1);
  own->fTextStyle.face = 1;
  const std::string ownBefore = Write({own}, 1, 1);
  TTestWorld* source = NewTestWorld();
  TCOMPoint* copy = NewCOMPoint();
  copy->SetID(8);
  TLink::LinkAdd(source, copy);
  copy->fTextStyle.face = 127;
  TPoint* point = NewPoint();
  point->SetID(9);
  TLink::LinkAdd(source, point);
  point->AttachToMass(static_cast<TMass*>(source->LinkedAt(1)));
  point->AddDependent(copy);
  for (int16_t kind : {0, 1, 2}) {
    SCOPED_TRACE(kind);
    ASSERT_EQ(ReadInto(Write({copy, point}, kind, 1), kind, world), kNone);
    std::vector<TCOMPoint*> centres;
    TPoint* read = nullptr;
    for (TLink* o : world->LinksSnapshot()) {
      if (auto* com = dynamic_cast<TCOMPoint*>(o)) centres.push_back(com);
      else if (auto* p = dynamic_cast<TPoint*>(o); p && p != point) read = p;
    }
    EXPECT_EQ(centres, std::vector<TCOMPoint*>{own});
    EXPECT_EQ(Write({own}, 1, 1), ownBefore);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->HasDependent(own)) << "the copy's id names the world's own point";
    read->UnlinkAll();  // the next kind reads into the world as it was
  }
  FreeWorld(source);
}

}  // namespace
}  // namespace bodytest
