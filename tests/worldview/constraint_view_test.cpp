// Constraints in the world window: the figures of every kind drawn between their points, the
// icons of rotational kinds, inactive constraints, hit tests, marquee selection and highlight,
// and a force's handles.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "tests/artifacts.h"
#include "world/constraint_kinds.h"
#include "world/slot.h"
#include "world/springs.h"
#include "world_window_fixture.h"

namespace headless {
namespace {

constexpr QRgb kBlack = 0;

// Ten pixels a metre, the world origin at the window's top-left: (x, y) is at (10x, -10y).
struct ConstraintView : WorldWindow {
  ConstraintView() {
    // The width base the application module's initialiser sets.
    saved = gDefaultWidthBase;
    gDefaultWidthBase = 12;
  }
  ~ConstraintView() override { gDefaultWidthBase = saved; }
  TPoint* Dot(Extended x, Extended y, TMass* body = nullptr) {
    TPoint* p = Add(NewPoint(), ++nextId);
    p->AttachToMass(body ? body : static_cast<TMass*>(ground));
    p->SetWorldPose(ExtTriple{x, y, 0});
    return p;
  }
  // A constraint made active ("active when" 1) between the points.
  template <class T>
  T* Between(TPoint* p, TPoint* q, bool active = true) {
    T* k = NewConstraintOf<T>();
    k->SetID(++nextId);
    TLink::LinkAdd(world, k);
    k->fActiveWhen->SetValue(active ? 1 : 0);
    p->AddAttached(k);
    if (q) q->AddAttached(k);
    return k;
  }
  TLRope* Rope(int16_t type, Extended length, Extended x1, Extended x2, Extended y) {
    TLRope* r = Between<TLRope>(Dot(x1, y), Dot(x2, y));
    r->fRopeType = type;
    r->fValue->SetValue(length);
    return r;
  }
  TForce* Force(Extended x, Extended y, Extended fx, Extended fy) {
    TForce* f = Between<TForce>(Dot(x, y), nullptr);
    f->fFx->SetValue(fx);
    f->fFy->SetValue(fy);
    return f;
  }
  bool Black(const QImage& image, int x, int y) { return (image.pixel(x, y) & 0xFFFFFF) == kBlack; }
  int BlackAlong(const QImage& image, int x0, int x1, int y) {
    int n = 0;
    for (int x = x0; x <= x1; ++x) n += Black(image, x, y);
    return n;
  }
  QImage Shown() {
    Open(10);
    QImage image = Client();
    Close();
    return image;
  }

  Extended saved = 0;
  int16_t nextId = 100;
};

TEST_F(ConstraintView, EveryFigureFollowsItsDrawingRules) {
  // Row at y = 20: a rod, a rope 1.05 times its points' distance (slack √0.1025) and one
  // whose length² is 1.09 times the distance² (drawn straight).
  Rope(0, 6, 1, 7, -2);
  TLRope* sagging = Rope(2, 6 * 1.05L, 9, 15, -2);
  TLRope* taut = Rope(2, 6 * std::sqrt(1.09L), 17, 23, -2);
  // Row at y = 60: a strut shorter than its points' distance, one longer, an actuator.
  TLRope* shortStrut = Rope(1, 3, 1, 7, -6);
  TLRope* longStrut = Rope(1, 8, 9, 15, -6);
  Between<TLPiston>(Dot(17, -6), Dot(23, -6));
  // Row at y = 100: a spring of four coils and a dashpot.
  Between<TLSpring>(Dot(1, -10), Dot(9, -10));
  Between<TLDamper>(Dot(11, -10), Dot(19, -10));
  // Row at y = 140: a force (head at the point, tail 4 m to the right), a pin, a motor and a
  // rotary spring.
  TForce* force = Force(3, -14, -4, 0);
  Between<TPin>(Dot(12, -14), Dot(12, -14));
  Between<TRPiston>(Dot(16, -14), Dot(16, -14));
  Between<TRSpring>(Dot(20, -14), Dot(20, -14));

  QImage image = Shown();
  SaveArtifact(image);

  EXPECT_NEAR(double(sagging->fSlack), std::sqrt(0.1025), 1e-12);
  EXPECT_EQ(taut->fSlack, 0) << "below a ratio of 1.1 the rope is straight";
  EXPECT_EQ(shortStrut->fSlack, 0.25L) << "half the square root of length² over distance²";
  EXPECT_EQ(longStrut->fSlack, 0.5L);

  // The rod is a line; the sagging rope leaves it by a quarter of slack·60 pixels (4.8).
  EXPECT_EQ(BlackAlong(image, 14, 66, 20), 53);
  EXPECT_TRUE(Black(image, 105, 25)) << "the rope's first bend, below the line";
  EXPECT_TRUE(Black(image, 135, 15)) << "its second bend, above it";
  EXPECT_FALSE(Black(image, 120, 25));
  EXPECT_EQ(BlackAlong(image, 174, 226, 20), 53) << "the taut rope is straight";
  // The short strut: bars 6 pixels across at a quarter and three quarters, a gap between.
  EXPECT_TRUE(Black(image, 25, 55));
  EXPECT_TRUE(Black(image, 55, 65));
  EXPECT_EQ(BlackAlong(image, 27, 53, 60), 0) << "the gap between the halves";
  EXPECT_EQ(BlackAlong(image, 104, 136, 60), 33) << "the long strut's halves meet at the middle";
  EXPECT_TRUE(Black(image, 120, 55));
  // The actuator's cylinder: 3 pixels each side over the first half, then the rod.
  EXPECT_TRUE(Black(image, 185, 57));
  EXPECT_TRUE(Black(image, 185, 63));
  EXPECT_FALSE(Black(image, 185, 60));
  EXPECT_TRUE(Black(image, 215, 60));
  // The coil's first peak at a quarter of 80 pixels, 12 pixels off the line; the last one
  // of four on the other side, at three quarters.
  EXPECT_TRUE(Black(image, 30, 112));
  EXPECT_TRUE(Black(image, 70, 88));
  EXPECT_TRUE(Black(image, 11, 100)) << "the lead-in from the start";
  // The dashpot's cylinder wall at 0.4375 of the way, 12 pixels each side.
  EXPECT_TRUE(Black(image, 145, 90));
  EXPECT_TRUE(Black(image, 145, 110));
  // The force's arrow head: 12 pixels long and 12 each side (k = 12/40).
  EXPECT_EQ(force->fArrowLength, 12.0L / 40);
  EXPECT_EQ(force->fTipScreen, MakeSKPoint(70, 140));
  EXPECT_TRUE(Black(image, 36, 146));
  EXPECT_TRUE(Black(image, 60, 146)) << "the shaft, 6 pixels off the axis";

  ExpectGolden(image, "constraint_figures.png");
}

TEST_F(ConstraintView, InactiveConstraintsAreDashedAndInactiveJointsHidden) {
  Rope(0, 6, 1, 7, -2)->fActiveWhen->SetValue(0);
  TPin* pin = Between<TPin>(Dot(12, -6), Dot(12, -6), false);
  QImage inactive = Shown();
  SaveArtifact(inactive);
  int dashed = BlackAlong(inactive, 14, 66, 20);
  EXPECT_GT(dashed, 10);
  EXPECT_LT(dashed, 53) << "an inactive rope is drawn dashed";

  pin->fShow = 0;
  EXPECT_EQ(Shown(), inactive) << "an inactive pin is not drawn at all";
  pin->fShow = 1;
  pin->fActiveWhen->SetValue(1);
  EXPECT_NE(Shown(), inactive) << "an active pin shows its icon";
}

TEST_F(ConstraintView, HitTestsLeaveTheEndsToThePoints) {
  // A rod from (20, 20) to (100, 80): |d| = 100. The offsets are 2, 3 and 4 pixels off the
  // middle (60, 50) across the line; a spring along the same line covers its coil band.
  struct Case {
    int dh, dv;
    bool rod, spring;
  } cases[] = {
      {2, -1, true, true},    // 2 pixels: on the line
      {1, -3, false, true},   // 3 pixels
      {4, -2, false, true},   // 4 pixels
      {0, 0, true, true},
  };
  TLRope* rod = Between<TLRope>(Dot(2, -2), Dot(10, -8));
  TLSpring* spring = Between<TLSpring>(Dot(2, -2), Dot(10, -8));
  Frame(10);
  view.PrepareToDraw();
  for (const Case& c : cases) {
    SKPoint m = MakeSKPoint(static_cast<int16_t>(60 + c.dh), static_cast<int16_t>(50 + c.dv));
    EXPECT_EQ(rod->HitTest(m), c.rod) << c.dh << "," << c.dv;
    EXPECT_EQ(spring->HitTest(m), c.spring) << c.dh << "," << c.dv;
  }
  // Two pixels from an end the point gets the click.
  EXPECT_FALSE(rod->HitTest(MakeSKPoint(22, 21)));
  EXPECT_NE(dynamic_cast<TPoint*>(view.ObjectUnderPoint(MakeSKPoint(22, 21))), nullptr);
  EXPECT_EQ(view.ObjectUnderPoint(MakeSKPoint(62, 49)), spring) << "the constraint added last lies on top";
  EXPECT_EQ(view.ObjectUnderPoint(MakeSKPoint(30, 150)), nullptr);

  // A horizontal rod is found up to 4 pixels off; the spring's band reaches 1.1 coil heights.
  TLRope* flat = Rope(0, 6, 1, 7, -14);
  TLSpring* coil = Between<TLSpring>(Dot(11, -14), Dot(19, -14));
  view.PrepareToDraw();
  EXPECT_TRUE(flat->HitTest(MakeSKPoint(40, 144)));
  EXPECT_FALSE(flat->HitTest(MakeSKPoint(40, 145)));
  EXPECT_TRUE(coil->HitTest(MakeSKPoint(150, 153)));
  EXPECT_FALSE(coil->HitTest(MakeSKPoint(150, 154)));
  EXPECT_FALSE(coil->HitTest(MakeSKPoint(120, 145))) << "outside the coils, only the line counts";
}

TEST_F(ConstraintView, CoincidentEndsMakeADegenerateSegment) {
  TLRope* rope = Rope(2, 1, 5, 5, -5);
  Frame(10);
  view.PrepareToDraw();
  EXPECT_FALSE(rope->HitTest(MakeSKPoint(50, 50)));
  EXPECT_EQ(rope->fFirstSegment.degenerate, 1);
  EXPECT_FALSE(rope->IsValid()) << "the creating tracker rejects it";
  QImage image = Shown();
  rope->fShow = 0;
  EXPECT_EQ(Shown(), image) << "nothing is drawn";
}

TEST_F(ConstraintView, AMarqueeSelectsAConstraintByItsPoints) {
  TPoint* a = Dot(2, -2);
  TPoint* b = Dot(8, -2);
  TLRope* rope = Between<TLRope>(a, b);
  Frame(10);
  view.PrepareToDraw();
  EXPECT_TRUE(rope->InRect(SKRect{20, 20, 80, 20})) << "edges included";
  EXPECT_FALSE(rope->InRect(SKRect{21, 10, 90, 30}));

  world->SetSelected(rope, 1, 0);
  world->SetSelected(b, 1, 0);
  EXPECT_TRUE(b->IsSelected()) << "a point of a selected constraint can still be selected";
  world->SetSelected(rope, 0, 0);
  EXPECT_FALSE(a->IsSelected());
  EXPECT_TRUE(b->IsSelected());
}

TEST_F(ConstraintView, AForceFollowsItsTailAndHasTwoHandles) {
  TForce* force = Force(3, -14, -4, 0);
  Frame(10);
  view.PrepareToDraw();
  int16_t handle = -1;
  EXPECT_TRUE(force->HitHandle(MakeSKPoint(32, 141), &handle));
  EXPECT_EQ(handle, 0);
  EXPECT_TRUE(force->HitHandle(MakeSKPoint(67, 143), &handle));
  EXPECT_EQ(handle, 3);
  EXPECT_FALSE(force->HitHandle(MakeSKPoint(50, 140), &handle));
  EXPECT_TRUE(force->HitTest(MakeSKPoint(50, 142))) << "the shaft";
  EXPECT_TRUE(force->HitTest(MakeSKPoint(36, 149))) << "the head is wider";
  EXPECT_FALSE(force->HitTest(MakeSKPoint(60, 149)));

  // Dragging the tail to (5, -12) makes the force point from there to the point.
  force->SetFromDrag(3, ExtVector{5, -12});
  EXPECT_EQ(force->fFx->GetConstant(), -2);
  EXPECT_EQ(force->fFy->GetConstant(), -2);
  // Dragging the head moves the point; the tail stays.
  force->SetFromDrag(0, ExtVector{4, -14});
  EXPECT_EQ(force->fFx->GetConstant(), -1);
  EXPECT_EQ(force->fFy->GetConstant(), -2);
  ExtTriple pose;
  static_cast<TPoint*>(force->fCurrentPoint)->GetWorldPose(&pose, 0);
  EXPECT_EQ(pose.x, 4);
}

}  // namespace
}  // namespace headless

namespace headless {
namespace {

// A slot on a 2 m by 2 m box centred at (10, -10), its base point at (0.5, 0.2) on the box.
struct SlotView : ConstraintView {
  void Make(Extended degrees, TPoint* other = nullptr) {
    box = Add(NewRectangle(), 5);
    box->fShapeSize = {2, 2};
    box->CalcRadius();
    box->SetWorldPose(ExtTriple{10, -10, 0});
    base = Dot(10.5L, -9.8L, box);
    slot = NewSlot();
    slot->SetID(++nextId);
    TLink::LinkAdd(world, slot);
    slot->fActiveWhen->SetValue(1);
    slot->fRotation->SetValue(degrees * 3.14159265358979323846L / 180);
    base->AddAttached(slot);
    if (other) other->AddAttached(slot);
    Frame(10);
    view.PrepareToDraw();
  }
  TRectangle* box = nullptr;
  TPoint* base = nullptr;
  TSlot* slot = nullptr;
};

TEST_F(SlotView, TheSlotEndsLieOnTheEdgesOfTheBodysBox) {
  struct Case {
    Extended degrees;
    bool onVerticalEdges;
  } cases[] = {{0, true}, {30, true}, {60, false}, {90, false}};
  for (const Case& c : cases) {
    Make(c.degrees);
    ExtVector e1, e2;
    slot->SlotEnds(&e1, &e2);
    Extended t = std::tan(c.degrees * 3.14159265358979323846L / 180);
    if (c.onVerticalEdges) {
      EXPECT_EQ(e1.x, 1) << c.degrees;
      EXPECT_EQ(e2.x, -1) << c.degrees;
      EXPECT_NEAR(double(e1.y), double(0.2L + 0.5L * t), 1e-12) << c.degrees;
    } else {
      EXPECT_EQ(e1.y, 1) << c.degrees;
      EXPECT_EQ(e2.y, -1) << c.degrees;
      EXPECT_NEAR(double(e1.x), double(0.5L + 0.8L / t), 1e-12) << c.degrees;
    }
    // On the screen through the box's transform: (x, y) on the box is at (100 + 10x, 100 - 10y).
    EXPECT_EQ(slot->fSlotEnd1, MakeSKPoint(static_cast<int16_t>(std::lround(double(100 + 10 * e1.x))),
                                           static_cast<int16_t>(std::lround(double(100 - 10 * e1.y)))))
        << c.degrees;
    world->FreeLinkedObjects();
    ground = NewZeroMass();
    TLink::LinkAdd(world, ground);
  }
}

TEST_F(SlotView, OtherPointsAlignAndTakeThePress) {
  TPoint* other = Dot(13, -7);
  Make(0, other);
  slot->AlignPoints(0, nullptr);
  ExtTriple w;
  other->GetWorldPose(&w, 1);
  EXPECT_NEAR(double(w.y), -9.8, 1e-12) << "on the slot line";
  EXPECT_NEAR(double(w.x), 13, 1e-12);
  view.PrepareToDraw();
  SKPoint p = other->GetQDPos();
  EXPECT_FALSE(slot->HitTest(p)) << "the point takes the press";
  EXPECT_TRUE(slot->HitTest(MakeSKPoint(95, 100)));
  EXPECT_TRUE(slot->HitTest(MakeSKPoint(95, 102))) << "4 pixels off a horizontal slot";
  EXPECT_FALSE(slot->HitTest(MakeSKPoint(95, 103)));
  EXPECT_TRUE(slot->InRect(SKRect{90, 90, 110, 110}));
  EXPECT_FALSE(slot->InRect(SKRect{91, 90, 110, 110}));
  EXPECT_EQ(slot->AllowsPointDrag(other), 1);
  EXPECT_EQ(slot->AllowsPointDrag(base), 0);

  slot->PrepareElements();
  ASSERT_EQ(slot->ElementCount(), 1);
  EXPECT_EQ(slot->ElementAt(1)->fKind, 1);
  EXPECT_EQ(slot->ElementAt(1)->fComponent, 1);
  EXPECT_EQ(slot->fRefBody, box);
  slot->SetLocked(1);
  slot->PrepareElements();
  ASSERT_EQ(slot->ElementCount(), 2);
  EXPECT_EQ(slot->ElementAt(2)->fComponent, 2);

  QImage image = Shown();
  SaveArtifact(image);
  EXPECT_TRUE(Black(image, 95, 97)) << "the double line";
  EXPECT_TRUE(Black(image, 95, 99));
  EXPECT_FALSE(Black(image, 95, 98));
}

TEST_F(SlotView, ABaseOnNoBodyIsNoBase) {
  Make(0);
  base->fMass = nullptr;
  EXPECT_EQ(slot->BasePoint(), nullptr);
  EXPECT_FALSE(slot->HitTest(MakeSKPoint(95, 98)));
  slot->SetAngle(1);
  EXPECT_EQ(slot->fRotation->fValue, 0);
  base->fMass = box;
  box->SetMark2(1);
  slot->SetAngle(1);
  EXPECT_EQ(slot->fRotation->fValue, 0) << "a marked body keeps its slot";
  box->SetMark2(0);
  slot->SetAngle(1);
  EXPECT_EQ(slot->fRotation->fValue, 1);
}

}  // namespace
}  // namespace headless
