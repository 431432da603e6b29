// Worlds of bodies, constraints, springs, dampers and fields built in code and run headless;
// the values read back from the recorded frames against their closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "headless_fixture.h"
#include "world/constraint_kinds.h"
#include "world/forcefields.h"
#include "world/gadget.h"
#include "world/group.h"
#include "world/shape_masses.h"
#include "world/springs.h"
#include "world_builder.h"

namespace headless {
namespace {

constexpr double kG = 9.81;

struct Physics : HeadlessWorld {
  Physics() {
    // Fourth order Runge-Kutta with a locked step: exact for constant accelerations.
    FixStep(0.01L);
    world->fEngine->fMethod = 2;
  }
  TOval* Disc(int16_t id, Extended x, Extended y, Extended radius = 0.1L) {
    TOval* d = Add(NewOval(), id);
    d->SetDefaultSize(radius);
    d->SetWorldPose(ExtTriple{x, y, 0});
    return d;
  }
  ExtTriple PoseAt(TMass* body, int16_t frame) {
    world->GoToFrame(frame, 0);
    ExtTriple pose;
    body->GetWorldPose(&pose, 1);
    return pose;
  }
  static double Distance(const ExtTriple& a, const ExtTriple& b) {
    return std::hypot(double(a.x - b.x), double(a.y - b.y));
  }
};

TEST_F(Physics, ABoxFallsUnderTheGravityField) {
  TRectangle* box = Box(5, 0, 10, 1, 1);
  Gravity(20, 21);
  world->RunToFrame(100, nullptr);
  for (int16_t k : {0, 1, 50, 100}) {
    double t = 0.01 * k;
    ExtTriple pose = PoseAt(box, k);
    EXPECT_NEAR(double(pose.x), 0, 1e-12) << k;
    EXPECT_NEAR(double(pose.y), 10 - 0.5 * kG * t * t, 1e-9) << k;
    EXPECT_NEAR(double(box->fVY->fValue), -kG * t, 1e-9) << k;
  }
}

TEST_F(Physics, APendulumOnAPinSwingsAtItsSmallAnglePeriod) {
  // A bar 1 m long hanging from a pin at its upper end, started 0.05 rad from the vertical.
  const double theta0 = 0.05, d = 0.5;
  TRectangle* bar = Box(5, d * std::sin(theta0), -d * std::cos(theta0), 0.1L, 1);
  bar->SetWorldPose(ExtTriple{d * std::sin(theta0), -d * std::cos(theta0), theta0});
  Between<TPin>(8, Dot(6, bar, 0, 0), Dot(7, nullptr, 0, 0));
  Gravity(20, 21);
  const double m = double(bar->GetMass()), I = double(bar->GetMoment());
  const double omega = std::sqrt(m * kG * d / (I + m * d * d));
  world->RunToFrame(300, nullptr);
  for (int16_t k = 0; k <= 300; k += 25) {
    ExtTriple c = PoseAt(bar, k);
    EXPECT_NEAR(Distance(c, {0, 0, 0}), d, 1e-6) << k << ": the pin holds";
    EXPECT_NEAR(double(c.third), theta0 * std::cos(omega * 0.01 * k), 0.01 * theta0) << k;
  }
  EXPECT_TRUE(gShown.empty()) << "no run status: " << (gShown.empty() ? 0 : gShown[0]);
}

struct Oscillator : Physics {
  // A disc on a spring of stiffness 10 to a ground point, 1 m at rest, pulled out by 0.2 m.
  void Build(Extended damping) {
    disc = Disc(5, 1, 0, 1);
    TPoint* end = Dot(6, disc, 1, 0);
    TPoint* anchor = Dot(7, nullptr, 0, 0);
    TLSpring* spring = Between<TLSpring>(8, end, anchor);
    spring->fValue->SetValue(10);
    spring->SetExponent(0);
    spring->SetExponent(1);  // the rest length is the points' distance: 1
    if (damping > 0) {
      TLDamper* damper = Between<TLDamper>(9, end, anchor);
      damper->fValue->SetValue(damping);
    }
    disc->SetWorldPose(ExtTriple{1.2L, 0, 0});
  }
  // x(t) of the damped oscillator released at rest from 1.2.
  double Expected(double t, double damping) const {
    double m = double(disc->GetMass()), w0 = std::sqrt(10 / m), g = damping / (2 * m);
    double wd = std::sqrt(w0 * w0 - g * g);
    return 1 + 0.2 * std::exp(-g * t) * (std::cos(wd * t) + g / wd * std::sin(wd * t));
  }
  TOval* disc = nullptr;
};

TEST_F(Oscillator, AMassOnASpringWithAndWithoutADamper) {
  for (double damping : {0.0, 0.3}) {
    Build(damping);
    world->RunToFrame(300, nullptr);
    for (int16_t k = 0; k <= 300; k += 20) {
      ExtTriple c = PoseAt(disc, k);
      EXPECT_NEAR(double(c.x), Expected(0.01 * k, damping), 1e-6) << "damping " << damping << " frame " << k;
      EXPECT_NEAR(double(c.y), 0, 1e-9);
    }
    if (damping == 0) {
      // Start again with a damper: the world is emptied but for the ground and the engine.
      for (TLink* o : world->LinksSnapshot())
        if (o != ground && o != world->fEngine) o->UnlinkAll();
      world->ResetRecording(1);
    }
  }
}

TEST_F(Physics, AMotorTurnsItsBodyAtTheSetSpeed) {
  TOval* wheel = Disc(5, 0, 0, 0.5L);
  TPoint* hub = Dot(6, wheel, 0, 0);
  TPoint* axle = Dot(7, nullptr, 0, 0);
  Between<TPin>(8, hub, axle);
  // The second point turns relative to the first.
  TRPiston* motor = Between<TRPiston>(9, axle, hub);
  motor->SetPopupProperty(MakeFourCharCode("kres"), 2);
  motor->SetPopupProperty(MakeFourCharCode("lres"), -1);
  motor->fValue->SetValue(3);
  world->RunToFrame(100, nullptr);
  for (int16_t k : {10, 50, 100}) {
    ExtTriple pose = PoseAt(wheel, k);
    EXPECT_NEAR(double(wheel->fOmega->fValue), 3, 1e-3) << k;
    EXPECT_NEAR(double(pose.third), 3 * 0.01 * k, 3e-3) << k;
  }
}

TEST_F(Physics, ARopeCatchesAFallingBall) {
  TOval* ball = Disc(5, 0, -0.5L, 0.05L);
  TPoint* onBall = Dot(6, ball, 0, -0.5L);
  TPoint* hook = Dot(7, nullptr, 0, 0);
  TLRope* rope = Between<TLRope>(8, onBall, hook);
  rope->fRopeType = 2;
  rope->fValue->SetValue(1.5L);
  Gravity(20, 21);
  world->RunToFrame(150, nullptr);
  const double caught = std::sqrt(2 * 1.0 / kG);  // after falling 1 m
  for (int16_t k = 0; k <= 150; ++k) {
    ExtTriple c = PoseAt(ball, k);
    double t = 0.01 * k;
    // Caught inside a step, the rope gives by at most that step's fall, and is then taut.
    EXPECT_LE(Distance(c, {0, 0, 0}), 1.5 + (t < caught + 0.1 ? 0.05 : 1e-3)) << k;
    if (t < caught - 0.01) {
      EXPECT_NEAR(double(c.y), -0.5 - 0.5 * kG * t * t, 1e-9) << k << ": free fall";
    }
  }
  EXPECT_NEAR(Distance(PoseAt(ball, 150), {0, 0, 0}), 1.5, 1e-2) << "hanging on the rope";
}

TEST_F(Physics, TwoBodiesJoinedByARodKeepTheirDistance) {
  TOval* a = Disc(5, 0, 0, 0.1L);
  TOval* b = Disc(6, 2, 0, 0.1L);
  TLRope* rod = Between<TLRope>(9, Dot(7, a, 0, 0), Dot(8, b, 2, 0));
  rod->fValue->SetValue(2);
  a->SetVelocity({0, 1});
  world->RunToFrame(200, nullptr);
  for (int16_t k = 0; k <= 200; k += 20) {
    ExtTriple pa = PoseAt(a, k), pb = PoseAt(b, k);
    double t = 0.01 * k;
    EXPECT_NEAR(Distance(pa, pb), 2, 1e-6) << k;
    // Equal masses: the centre of mass drifts at half the first body's speed.
    EXPECT_NEAR(double(pa.x + pb.x) / 2, 1, 1e-4) << k;
    EXPECT_NEAR(double(pa.y + pb.y) / 2, 0.5 * t, 1e-4) << k;
  }
}

TEST_F(Physics, ARotationLimitHolds) {
  TOval* disc = Disc(5, 0, 0, 0.5L);
  TPoint* hub = Dot(6, disc, 0, 0);
  TPoint* axle = Dot(7, nullptr, 0, 0);
  Between<TPin>(8, hub, axle);
  TRRope* limit = Between<TRRope>(9, hub, axle);
  limit->fMinRotation->SetValue(-0.5L);
  limit->fMaxRotation->SetValue(0.5L);
  disc->fOmega->SetValue(2);
  world->RunToFrame(150, nullptr);
  double largest = 0;
  for (int16_t k = 0; k <= 150; ++k) {
    ExtTriple pose = PoseAt(disc, k);
    largest = std::max(largest, std::abs(double(pose.third)));
    EXPECT_LE(std::abs(double(pose.third)), 0.5 + 1e-3) << k;
    if (k <= 20) {
      EXPECT_NEAR(double(pose.third), 2 * 0.01 * k, 1e-9) << k << ": turning freely";
    }
  }
  EXPECT_GT(largest, 0.49) << "the limit is reached";
}

// One scene per kind: a free disc of radius 0.5 at the origin (mass m, moment I about its
// centre), the kind between a point at its centre and a ground point there, and what the kind
// makes of the disc's motion after 1 s.
struct KindCase {
  const char* name;
  void (*build)(Physics& s, TOval* disc, TPoint* onDisc, TPoint* onGround);
  // The check at t (frames of 0.01 s) from the disc's pose and velocities, with m and I.
  void (*check)(double t, const ExtTriple& pose, TOval* disc, double m, double I);
};

void SetText(TEquation* e, const char* text) { e->SetText(PString(text)); }

const KindCase kKinds[] = {
    {"force at a point",
     [](Physics& s, TOval*, TPoint* p, TPoint*) {
       TForce* f = s.Between<TForce>(9, p, nullptr);
       f->fFx->SetValue(2);
       f->fFy->SetValue(0);
     },
     [](double t, const ExtTriple& pose, TOval*, double m, double) {
       EXPECT_NEAR(double(pose.x), t * t / m, 1e-9);
     }},
    {"torque",
     [](Physics& s, TOval*, TPoint* p, TPoint* g) { s.Between<TTorque>(9, g, p)->fValue->SetValue(0.5L); },
     [](double t, const ExtTriple& pose, TOval*, double, double I) {
       EXPECT_NEAR(double(pose.third), 0.25 * t * t / I, 1e-9);
     }},
    {"pin",
     [](Physics& s, TOval* d, TPoint* p, TPoint* g) {
       s.Between<TPin>(9, p, g);
       d->fOmega->SetValue(1);
     },
     [](double t, const ExtTriple& pose, TOval*, double, double) {
       EXPECT_NEAR(std::hypot(double(pose.x), double(pose.y)), 0, 1e-6);
       EXPECT_NEAR(double(pose.third), t, 1e-6);
     }},
    {"rod",
     [](Physics& s, TOval* d, TPoint*, TPoint*) {
       TPoint* rim = s.Dot(10, d, 0, 0);
       TLRope* rod = s.Between<TLRope>(9, s.Dot(11, nullptr, 0, 2), rim);
       rod->fValue->SetValue(2);
       d->SetVelocity({1, 0});
     },
     [](double, const ExtTriple& pose, TOval*, double, double) {
       EXPECT_NEAR(std::hypot(double(pose.x), double(pose.y) - 2), 2, 1e-6);
     }},
    {"rope",
     [](Physics& s, TOval* d, TPoint*, TPoint*) {
       TLRope* rope = s.Between<TLRope>(9, s.Dot(11, nullptr, 0, 0.5L), s.Dot(10, d, 0, 0));
       rope->fRopeType = 2;
       rope->fValue->SetValue(1);
       d->SetVelocity({0, -1});
     },
     [](double t, const ExtTriple& pose, TOval*, double, double) {
       if (t <= 0.5) {
         EXPECT_NEAR(double(pose.y), -t, 1e-9) << "slack";
       }
       EXPECT_LE(std::hypot(double(pose.x), double(pose.y) - 0.5), 1 + 0.02);
     }},
    {"rotation limit",
     [](Physics& s, TOval* d, TPoint* p, TPoint* g) {
       TRRope* limit = s.Between<TRRope>(9, g, p);
       limit->fMinRotation->SetValue(-0.2L);
       limit->fMaxRotation->SetValue(0.2L);
       d->fOmega->SetValue(-1);
     },
     [](double t, const ExtTriple& pose, TOval*, double, double) {
       if (t <= 0.15) {
         EXPECT_NEAR(double(pose.third), -t, 1e-9);
       }
       EXPECT_GE(double(pose.third), -0.2 - 2e-3);
     }},
    {"linear actuator driving the distance",
     [](Physics& s, TOval* d, TPoint*, TPoint*) {
       TLPiston* a = s.Between<TLPiston>(9, s.Dot(11, nullptr, -1, 0), s.Dot(10, d, 0, 0));
       a->SetPopupProperty(MakeFourCharCode("kres"), 1);
       a->SetPopupProperty(MakeFourCharCode("lres"), -1);
       SetText(a->fValue, "1 + 0.5*time");
     },
     [](double t, const ExtTriple& pose, TOval*, double, double) {
       EXPECT_NEAR(double(pose.x) + 1, 1 + 0.5 * t, 1e-3);
     }},
    {"motor",
     [](Physics& s, TOval*, TPoint* p, TPoint* g) {
       s.Between<TPin>(8, p, g);
       TRPiston* motor = s.Between<TRPiston>(9, g, p);
       motor->SetPopupProperty(MakeFourCharCode("kres"), 2);
       motor->SetPopupProperty(MakeFourCharCode("lres"), -1);
       motor->fValue->SetValue(-2);
     },
     [](double t, const ExtTriple& pose, TOval*, double, double) {
       EXPECT_NEAR(double(pose.third), -2 * t, 5e-3);
     }},
    {"linear spring",
     [](Physics& s, TOval* d, TPoint*, TPoint*) {
       TLSpring* k = s.Between<TLSpring>(9, s.Dot(11, nullptr, -1, 0), s.Dot(10, d, 0, 0));
       k->fValue->SetValue(4);
       k->SetExponent(0);
       k->SetExponent(1);  // at rest 1 m long
       d->SetVelocity({0.1L, 0});
     },
     [](double t, const ExtTriple& pose, TOval*, double m, double) {
       double w = std::sqrt(4 / m);
       EXPECT_NEAR(double(pose.x), 0.1 / w * std::sin(w * t), 1e-6);
     }},
    {"rotary spring",
     [](Physics& s, TOval* d, TPoint* p, TPoint* g) {
       s.Between<TPin>(8, p, g);
       s.Between<TRSpring>(9, g, p)->fValue->SetValue(3);
       d->fOmega->SetValue(0.1L);
     },
     [](double t, const ExtTriple& pose, TOval*, double, double I) {
       double w = std::sqrt(3 / I);
       EXPECT_NEAR(double(pose.third), 0.1 / w * std::sin(w * t), 1e-5);
     }},
    {"linear damper",
     [](Physics& s, TOval* d, TPoint*, TPoint*) {
       s.Between<TLDamper>(9, s.Dot(11, nullptr, -1, 0), s.Dot(10, d, 0, 0))->fValue->SetValue(0.5L);
       d->SetVelocity({1, 0});
     },
     [](double t, const ExtTriple&, TOval* d, double m, double) {
       EXPECT_NEAR(double(d->fVX->fValue), std::exp(-0.5 * t / m), 1e-6);
     }},
    {"rotary damper",
     [](Physics& s, TOval* d, TPoint* p, TPoint* g) {
       s.Between<TPin>(8, p, g);
       s.Between<TRDamper>(9, g, p)->fValue->SetValue(0.1L);
       d->fOmega->SetValue(1);
     },
     [](double t, const ExtTriple&, TOval* d, double, double I) {
       EXPECT_NEAR(double(d->fOmega->fValue), std::exp(-0.1 * t / I), 1e-5);
     }},
};

TEST_F(Physics, EveryConstraintDriveLimitSpringAndDamperKindMovesAsItSays) {
  for (const KindCase& c : kKinds) {
    SCOPED_TRACE(c.name);
    for (TLink* o : world->LinksSnapshot())
      if (o != ground && o != world->fEngine) o->UnlinkAll();
    world->ResetRecording(1);
    gShown.clear();
    TOval* disc = Disc(5, 0, 0, 1);
    TPoint* onDisc = Dot(6, disc, 0, 0);
    TPoint* onGround = Dot(7, nullptr, 0, 0);
    c.build(*this, disc, onDisc, onGround);
    const double m = double(disc->GetMass()), I = double(disc->GetMoment());
    world->RunToFrame(100, nullptr);
    ASSERT_EQ(History()->FrameCount(), 101);
    for (int16_t k = 0; k <= 100; k += 10) {
      SCOPED_TRACE(k);
      ExtTriple pose = PoseAt(disc, k);
      c.check(0.01 * k, pose, disc, m, I);
    }
    EXPECT_TRUE(gShown.empty()) << "a run status was shown";
  }
}

// Objects whose value fields are formulas: each records them every frame after the states, in
// ascending id order, and reads its own values back when a frame is shown.
TEST_F(Physics, FormulaValueFieldsAreRecordedAndReadBackFrameByFrame) {
  // Ahead of the others by id, two objects the engine never takes, with formula values of
  // their own: a plain body whose charge is a formula and a field with nothing to act on.
  TMass* plain = Add(NewMass(), 2);
  SetText(plain->fCharge, "time");
  TGravCnstr* idle = NewConstraintOf<TGravCnstr>();
  Add(idle, 3);
  SetText(idle->fActiveWhen, "1+time");
  ASSERT_EQ(plain->CountValues(), 1);
  ASSERT_EQ(idle->CountValues(), 1);
  TOval* held = Disc(5, 0, 0);
  TPin* pin = Between<TPin>(8, Dot(6, held, 0, 0), Dot(7, nullptr, 0, 0));
  SetText(pin->fActiveWhen, "0.25-time");  // holds the disc for a quarter second
  TOval* pushed = Disc(9, 3, 0);
  TForce* push = Between<TForce>(11, Dot(10, pushed, 3, 0), nullptr);
  SetText(push->fFx, "2*time");
  push->fFy->SetValue(0);
  TPictGadget* picture = NewPictGadget();
  picture->fTextStyle.size = 10;
  Add(picture, 12);
  TEquation when;
  when.Initialize();
  when.SetText(PString("time-0.3"));
  picture->SetValueProperty(MakeFourCharCode("piAc"), &when);
  Gravity(20, 21);
  ASSERT_EQ(pin->CountValues(), 1);
  ASSERT_EQ(push->CountValues(), 1);
  ASSERT_EQ(picture->CountValues(), 1);

  world->RunToFrame(50, nullptr);  // no layout failure: both sides count the same values
  EXPECT_EQ(History()->ValuesPerFrame(), 8 * 2 + 3 * 3 + world->CountValues() + 3);
  EXPECT_TRUE(gShown.empty()) << "no run status: " << (gShown.empty() ? 0 : gShown[0]);
  for (int16_t k : {0, 1, 20, 25, 31, 50}) {
    double t = 0.01 * k;
    world->GoToFrame(k, 0);
    EXPECT_NEAR(double(pin->fActiveWhen->fValue), 0.25 - t, 1e-12) << k;
    EXPECT_EQ(picture->fVisibleNow, t > 0.3 + 1e-9 ? 1 : 0) << k;
    EXPECT_TRUE(pin->fActiveWhen->IsFormula()) << "showing a frame keeps the formula";
  }
  // Going back to an earlier frame reads that frame's value again.
  world->GoToFrame(3, 0);
  EXPECT_NEAR(double(pin->fActiveWhen->fValue), 0.22, 1e-12);
  EXPECT_EQ(picture->fVisibleNow, 0);
  // The force's recorded component sits between the pin's and the picture's values.
  std::vector<double> fx;
  world->EachRecorderFrameDo(10, 12, push,
                             [](int16_t, THistory* h, void* p) {
                               static_cast<std::vector<double>*>(p)->push_back(double(HistoryReadValue(h)));
                             },
                             &fx);
  ASSERT_EQ(fx.size(), 3u);
  EXPECT_NEAR(fx[0], 0.2, 1e-12);
  EXPECT_NEAR(fx[2], 0.24, 1e-12);
  // The engine acts on the condition: held while it is positive, falling after.
  EXPECT_NEAR(double(PoseAt(held, 20).y), 0, 1e-6);
  EXPECT_LT(double(PoseAt(held, 50).y), -0.2);
}

// Forces, ropes and the world's saved frames with formula values: each value the engine
// records is read back into its own field, in the order the object writes them.
TEST_F(Physics, FormulaForcesRopeLengthsAndSavedFramesAreReadBackFrameByFrame) {
  TOval* a = Disc(5, 0, 0);
  TOval* b = Disc(6, 1, 0);
  TForce* polar = Between<TForce>(8, Dot(7, a, 0, 0), nullptr);
  polar->SetPolar(1);
  SetText(polar->fDirection, "time");  // written ahead of the magnitude
  SetText(polar->fMagnitude, "0.5+time");
  TForce* cart = Between<TForce>(10, Dot(9, b, 1, 0), nullptr);
  SetText(cart->fFx, "2*time");
  SetText(cart->fFy, "0.5-time");
  TLRope* rope = Between<TLRope>(13, Dot(11, a, 0, 0), Dot(12, b, 1, 0));
  rope->fRopeType = 2;
  SetText(rope->fValue, "1.5+time");  // slack all along: the discs start 1 apart
  SetText(rope->fActiveWhen, "1-time");  // the rope's own value comes first
  // A rod's length is handed to the engine in its element and never recorded.
  TOval* c = Disc(14, 0, 3);
  TOval* d = Disc(15, 1, 3);
  TLRope* rod = Between<TLRope>(18, Dot(16, c, 0, 3), Dot(17, d, 1, 3));
  SetText(rod->fValue, "1+0*time");
  ASSERT_EQ(polar->CountValues(), 2);
  ASSERT_EQ(cart->CountValues(), 2);
  ASSERT_EQ(rope->CountValues(), 2);
  ASSERT_EQ(rod->CountValues(), 0);

  // Saved frames: one with two formulas out of the written order, one of numbers only, one
  // with a formula angle.
  TReferenceFrame* frames[3];
  for (TReferenceFrame*& f : frames) {
    f = NewReferenceFrame();
    f->SetOriginAndScale({100, 200}, 50);
    ListInsertLast(f, world->fFrames);
  }
  SetText(frames[0]->fScale, "50+time");
  SetText(frames[0]->fOriginX, "100-10*time");
  SetText(frames[2]->fAngle, "time/2");
  ASSERT_EQ(world->CountValues(), 3);

  world->RunToFrame(40, nullptr);
  ASSERT_TRUE(gShown.empty()) << "no run status: " << (gShown.empty() ? 0 : gShown[0]);
  EXPECT_EQ(History()->ValuesPerFrame(), 8 * 4 + 3 * 6 + 3 + 2 + 2 + 2);
  struct {
    const char* what;
    TEquation* value;
    double (*at)(double t);
  } recorded[] = {
      {"polar direction", polar->fDirection, [](double t) { return t; }},
      {"polar magnitude", polar->fMagnitude, [](double t) { return 0.5 + t; }},
      {"x component", cart->fFx, [](double t) { return 2 * t; }},
      {"y component", cart->fFy, [](double t) { return 0.5 - t; }},
      {"rope length", rope->fValue, [](double t) { return 1.5 + t; }},
      {"rope active when", rope->fActiveWhen, [](double t) { return 1 - t; }},
      {"frame 1 scale", frames[0]->fScale, [](double t) { return 50 + t; }},
      {"frame 1 origin x", frames[0]->fOriginX, [](double t) { return 100 - 10 * t; }},
      {"frame 1 origin y", frames[0]->fOriginY, [](double) { return 200.0; }},
      {"frame 2 scale", frames[1]->fScale, [](double) { return 50.0; }},
      {"frame 3 angle", frames[2]->fAngle, [](double t) { return t / 2; }},
      {"frame 3 origin x", frames[2]->fOriginX, [](double) { return 100.0; }},
  };
  for (int16_t k : {0, 1, 17, 40, 5}) {
    double t = 0.01 * k;
    polar->fGeometryValid = cart->fGeometryValid = rope->fGeometryValid = 1;
    world->GoToFrame(k, 0);
    for (const auto& r : recorded) EXPECT_NEAR(double(r.value->fValue), r.at(t), 1e-9) << r.what << " at " << k;
    EXPECT_EQ(polar->fGeometryValid + cart->fGeometryValid + rope->fGeometryValid, 0)
        << "the arrows and the rope are drawn anew at " << k;
  }
  for (const auto& r : recorded)
    EXPECT_EQ(r.value->IsFormula(), r.at(0) != r.at(1)) << r.what << ": showing a frame keeps the formula";
}

}  // namespace
}  // namespace headless
