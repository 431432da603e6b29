// A new world is a laboratory: the world the program starts from holds gravity on every body and
// makes every pair of bodies collide, so that a box let go above an anchored floor falls, lands
// and stays on it, with no field or collision rule made in code.
#include <gtest/gtest.h>

#include <cmath>

#include "headless_fixture.h"
#include "world/forcefields.h"
#include "world/body_points.h"
#include "world/shape_masses.h"
#include "world_builder.h"

namespace headless {
namespace {

struct NewWorld : HeadlessWorld {
  NewWorld() : HeadlessWorld(true) {}
  double HeightAt(TMass* body, int16_t frame) {
    world->GoToFrame(frame, 0);
    ExtTriple pose;
    body->GetWorldPose(&pose, 1);
    return double(pose.y);
  }
};

// With the world's own settings (the fast preset) and with the accurate one: the box comes to
// rest on the floor within the preset's tolerance of where it touches it.
struct Landing : NewWorld, ::testing::WithParamInterface<int16_t> {};

TEST_P(Landing, ABoxFallsLandsAndRestsOnAnAnchoredFloor) {
  world->fEngine->SetAccuracy(GetParam());
  TRectangle* floor = Box(30, 0, 0, 4, 0.2L);
  TAnchor* anchor = Add(NewAnchor(), 31);
  anchor->AttachToMass(floor);
  anchor->SetWorldPose(ExtTriple{0, 0, 0});
  anchor->SetAnchorKind(1);
  TRectangle* box = Box(32, 0, 1, 0.2L, 0.2L);
  world->RunToFrame(400, nullptr);
  ASSERT_GE(History()->LastFrame(), 400);
  EXPECT_TRUE(gShown.empty()) << "a run status was shown: " << (gShown.empty() ? 0 : gShown[0]);
  // Falling under 9.81 m/s^2: after 0.3 s it has dropped about g t^2 / 2.
  const double dt = double(world->fEngine->fTimeStep);
  EXPECT_LT(HeightAt(box, int16_t(0.3 / dt)), 1 - 0.3) << "the box falls";
  // It comes to rest on the floor's top (0.1) with its centre half its height above it.
  const double rest = HeightAt(box, 400);
  EXPECT_NEAR(rest, 0.2, double(world->fEngine->fTolerance));
  EXPECT_NEAR(HeightAt(box, 300), rest, 1e-4) << "it stays";
  EXPECT_NEAR(HeightAt(floor, 400), 0, 1e-9) << "the anchored floor holds";
}

INSTANTIATE_TEST_SUITE_P(Presets, Landing, ::testing::Values(kPresetFast, kPresetAccurate));

// The world's air field, made linear or quadratic, slows a disc thrown at 45 degrees without
// gravity: the force stays against the velocity, so the disc keeps its direction while its speed
// follows the law's closed form (v0 e^(-c r t / m), or v0 / (1 + c r v0 t / m)).
struct Air : NewWorld, ::testing::WithParamInterface<int16_t> {};

TEST_P(Air, ResistanceActsAgainstTheVelocity) {
  const int16_t kind = GetParam();
  FixStep(0.01L);
  world->fEngine->fMethod = 2;
  world_builder::NoGravity(world);
  TAirCnstr* air = nullptr;
  for (int32_t i = 1; !air && i <= world->CountLinks(); ++i) air = dynamic_cast<TAirCnstr*>(world->LinkedAt(i));
  ASSERT_NE(air, nullptr) << "a new world holds the air field";
  const double c = 0.8, v0 = 2;
  air->SetKindAndValue(kind, c);
  TOval* d = Add(NewOval(), 40);
  d->SetDefaultSize(1);  // 1 m across: its section is its radius, 0.5 m
  d->SetWorldPose(ExtTriple{0, 0, 0});
  d->SetVelocity({v0 / std::sqrt(2.0), v0 / std::sqrt(2.0)});
  const double rate = c * 0.5 / double(d->GetMass());
  world->RunToFrame(100, nullptr);
  ASSERT_GE(History()->LastFrame(), 100);
  for (int16_t k : {50, 100}) {
    world->GoToFrame(k, 0);
    const double t = 0.01 * k, vx = double(d->fVX->fValue), vy = double(d->fVY->fValue);
    const double speed = kind == 1 ? v0 * std::exp(-rate * t) : v0 / (1 + rate * v0 * t);
    EXPECT_NEAR(vx, vy, 1e-9) << k << ": the direction is kept";
    EXPECT_NEAR(std::hypot(vx, vy), speed, 1e-6) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Laws, Air, ::testing::Values(int16_t(1), int16_t(2)));

}  // namespace
}  // namespace headless
