// A new world is a laboratory: the world the program starts from holds gravity on every body and
// makes every pair of bodies collide, so that a box let go above an anchored floor falls, lands
// and stays on it, with no field or collision rule made in code.
#include <gtest/gtest.h>

#include <cmath>

#include "headless_fixture.h"
#include "world/point.h"
#include "world/shapes.h"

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

}  // namespace
}  // namespace headless
