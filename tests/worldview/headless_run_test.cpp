#include <gtest/gtest.h>

#include "headless_fixture.h"
#include "world/shapes.h"

namespace headless {
namespace {

[[maybe_unused]] ::testing::Environment* const kModules = ::testing::AddGlobalTestEnvironment(new Modules);

TEST_F(HeadlessWorld, ABodyMovingFreely) {
  TRectangle* box = Add(NewRectangle(), 3);
  box->fShapeSize = {1, 1};
  box->CalcRadius();
  box->SetWorldPose(0, 0, 0);
  box->SetVelocity({2, 0});
  FixStep(0.1L);
  world->RunToFrame(10, nullptr);
  ASSERT_EQ(History()->FrameCount(), 11);
  world->GoToFrame(10, 1);
  ExtTriple pose;
  box->GetWorldPose(&pose);
  EXPECT_NEAR(static_cast<double>(pose.x), 2.0, 1e-9);
}

}  // namespace
}  // namespace headless
