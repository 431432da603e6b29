// Polygon bodies: vertices in a linked table, centring on the centroid (a polygon read back
// stays where it was), bounds, degenerate outlines, records, and scaling by a corner handle.
#include <cmath>
#include <numbers>

#include "fixture.h"

namespace bodytest {
namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;

class PolygonTest : public BodiesTest {
 protected:
  TPolygon* Polygon(std::initializer_list<ExtVector> vertices, int16_t id = 3) {
    TPolygon* p = Add(NewPolygon(), id);
    for (const ExtVector& v : vertices) p->AppendVertex(v);
    return p;
  }
  static ExtVector Vertex(TPolygon* p, int16_t i) {
    ExtVector v{};
    p->GetVertex(i, &v);
    return v;
  }
};

TEST_F(PolygonTest, CentringOnTheCentroid) {
  TPolygon* p = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  p->CentreOnCentroid();
  ExtTriple pose;
  p->GetWorldPose(&pose, 1);
  EXPECT_EQ(pose.x, 0.5L);
  EXPECT_EQ(pose.y, 0.5L);
  const ExtVector expected[4] = {{-0.5L, -0.5L}, {0.5L, -0.5L}, {0.5L, 0.5L}, {-0.5L, 0.5L}};
  for (int16_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(Vertex(p, i).x, expected[i - 1].x) << i;
    EXPECT_EQ(Vertex(p, i).y, expected[i - 1].y) << i;
  }
  EXPECT_EQ(p->GetArea(), 1);
  EXPECT_NEAR(static_cast<double>(p->GetPlanarMoment()), 1.0 / 6, 1e-15) << "density 1 × the square's polar moment";
  EXPECT_TRUE(p->Vect2Inside({0.25L, -0.25L}));
  EXPECT_FALSE(p->Vect2Inside({0.75L, 0}));

  // A turned body moves along its own axes: the world outline stays where it was.
  TPolygon* q = Polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, 4);
  q->SetWorldPose(ExtTriple{10, 10, kPi / 2});
  ExtVector corner = Vertex(q, 3);
  q->LocalToWorldPoint(&corner);
  q->CentreOnCentroid();
  ExtVector after = Vertex(q, 3);
  q->LocalToWorldPoint(&after);
  EXPECT_NEAR(static_cast<double>(after.x), static_cast<double>(corner.x), 1e-15);
  EXPECT_NEAR(static_cast<double>(after.y), static_cast<double>(corner.y), 1e-15);
}

TEST_F(PolygonTest, BoundsAndDegenerateOutlines) {
  TPolygon* right = Polygon({{1, 1}, {3, 1}, {2, 4}});
  right->ComputeBounds();
  EXPECT_EQ(right->fBox.left, 0) << "the bounds hold the body origin";
  EXPECT_EQ(right->fBox.right, 3);
  EXPECT_EQ(right->fBox.top, 4);
  EXPECT_EQ(right->fRadiusSquared, 20);
  EXPECT_TRUE(right->IsValid());

  TPolygon* one = Polygon({{1, 1}}, 4);
  one->SetArea(7);
  Extended area = 0, moment = 0;
  ExtVector c{};
  one->CalcAreaMomentCentroid(&area, &moment, &c);
  EXPECT_EQ(area, 7) << "fewer than 2 vertices keep the current values";
  EXPECT_FALSE(one->IsValid());

  TPolygon* crossed = Polygon({{0, 0}, {1, 1}, {1, 0}, {0, 1}}, 5);
  crossed->CalcAreaMomentCentroid(&area, &moment, &c);
  EXPECT_EQ(crossed->fBadOutline, 1);
  EXPECT_GT(area, 0);
}

TEST_F(PolygonTest, RecordsAndReadingBack) {
  TPolygon* p = Polygon({{-1, -1}, {1, -1}, {0, 2}});
  p->fVertexTable->SetID(9);
  p->SetWorldPose(ExtTriple{10, 10, 0.5L});
  p->CentreOnCentroid();
  ExtTriple pose;
  p->GetWorldPose(&pose, 1);
  // The engine stream: the table's section, then the polygon's 1201 naming it, then 1200.
  std::string bytes = Write({p}, 1, 0);
  const std::string head = std::string("JqqX") + Le16(0) + Le16(9) + Le16(1701);
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  const std::string polygon = Le16(-1) + Le16(3) + Le16(1201) + Le16(9) + Le16(1200);
  EXPECT_NE(bytes.find(polygon), std::string::npos);

  // Read back in the three encodings: the polygon stays where it was.
  for (int16_t kind : {0, 1, 2}) {
    TTestWorld* copy = NewTestWorld();
    ASSERT_EQ(ReadInto(Write({p}, kind, 1), kind, copy), kNone) << kind;
    TPolygon* back = nullptr;
    for (TLink* o : copy->LinksSnapshot())
      if (auto* q = dynamic_cast<TPolygon*>(o)) back = q;
    ASSERT_NE(back, nullptr) << kind;
    ASSERT_EQ(back->CountVertices(), 3) << kind;
    back->GetLocalCofM();  // centres again
    ExtTriple again;
    back->GetWorldPose(&again, 1);
    EXPECT_NEAR(static_cast<double>(again.x), static_cast<double>(pose.x), 1e-6) << kind;
    EXPECT_NEAR(static_cast<double>(again.y), static_cast<double>(pose.y), 1e-6) << kind;
    FreeWorld(copy);
  }

  // A 1201 naming no table is a defective stream.
  std::string bad = std::string("JqqX") + Le16(0) + Le16(3) + Le16(1201) + Le16(44) + Le16(-1);
  TTestWorld* w = NewTestWorld();
  EXPECT_EQ(ReadInto(bad, 1, w), kBadBinaryData);
  FreeWorld(w);
}

TEST_F(PolygonTest, ScalingByACornerHandle) {
  TPolygon* p = Polygon({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
  // Drag the top-right corner from (1, 1) to (3, 2) with the bottom-left corner fixed.
  p->BeginScale({-1, -1}, {1, 1});
  p->DragScale(1, {-1, -1}, {3, 2});
  p->EndScale();
  ExtTriple pose;
  p->GetWorldPose(&pose, 1);
  EXPECT_NEAR(static_cast<double>(pose.x), 1, 1e-15);
  EXPECT_NEAR(static_cast<double>(pose.y), 0.5, 1e-15);
  EXPECT_NEAR(static_cast<double>(Vertex(p, 3).x), 2, 1e-15);
  EXPECT_NEAR(static_cast<double>(Vertex(p, 3).y), 1.5, 1e-15);

  // An outline on one line has no height: that axis is left as it is, never divided by 0.
  TPolygon* flat = Polygon({{-1, 0}, {0, 0}, {1, 0}}, 4);
  flat->BeginScale({-1, 0}, {1, 0});
  flat->DragScale(1, {-1, 0}, {3, 5});
  flat->EndScale();
  for (int16_t i = 1; i <= 3; ++i) EXPECT_TRUE(std::isfinite(static_cast<double>(Vertex(flat, i).y))) << i;
  // A corner on the anchor is refused silently.
  EXPECT_EQ(CodeOf([&] { flat->BeginScale({1, 1}, {1, 1}); }), 0);
  EXPECT_EQ(flat->fScaleState, nullptr);
}

}  // namespace
}  // namespace bodytest
