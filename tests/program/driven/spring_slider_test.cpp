// A user's whole task: a body hung on a spring and a damper, the spring's constant a formula
// of an input slider. Moving the slider at a frame of the recording changes the motion from
// that frame on; the frames before it stay as they were recorded.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "run/input.h"
#include "tests/program/driven/scenario_steps.h"
#include "tests/session/program_session.h"
#include "world/springs.h"
#include "worldview/uiworld.h"

namespace {

std::vector<double> Heights(TUIWorld* world, TMass* body, int16_t last) {
  std::vector<double> y;
  for (int16_t k = 0; k <= last; ++k) {
    world->GoToFrame(k, 0);
    ExtTriple pose;
    body->GetWorldPose(&pose, 1);
    y.push_back(static_cast<double>(pose.y));
  }
  return y;
}

TEST(Scenario, ASliderDrivesASpringFromTheFrameItMovesAt) {
  const std::string name = "Scenario." + std::string(testing::UnitTest::GetInstance()->current_test_info()->name());
  scenario::RegisterInstrumentsUntilStartUpDoes();
  session::ProgramSession s;
  TUIWorld* world = scenario::StartingWorld(s);
  ASSERT_NE(world, nullptr);

  // The body, drawn with the circle tool, hung 1 m below a ground point on a spring and a
  // damper (the constraint tools have no prototypes yet).
  TOval* bob = scenario::DrawCircle(s, world, {300, 250}, {320, 250});
  ASSERT_NE(bob, nullptr);
  scenario::SetValueProperty(s, world, 10410, bob, "pM_x", 3);
  scenario::SetValueProperty(s, world, 10410, bob, "pM_y", -2);
  TLink* ground = scenario::Ground(world);
  TPoint* top = world_builder::Dot(world, 930, static_cast<TMass*>(ground), 3, -1);
  TPoint* end = world_builder::Dot(world, 931, bob, 3, -2);
  auto* spring = world_builder::Between<TLSpring>(world, 932, end, top);
  spring->SetExponent(0);
  spring->SetExponent(1);  // the rest length is the points' distance: 1 m
  world_builder::Between<TLDamper>(world, 933, end, top)->fValue->SetValue(0.05L);
  scenario::AddGravity(world);

  // The slider: k from 5 to 50 N/m, at 10; the spring's constant reads it.
  TInput* slider = InitializeOrFree(NewInput(), [](TInput& i) { i.Initialize(); });
  slider->SetID(940);
  slider->SetName(PString("k"));
  TLink::LinkAdd(world, slider);
  slider->OffsetBy(40, 60);
  slider->SetRange(5, 50);
  slider->SetValue(10, 0);
  spring->fValue->SetText(PString("input[940]"));
  scenario::FixTimeStep(world, 0.01L);

  scenario::RunToFrame(s, world, 200);
  ASSERT_EQ(world->GetLastFrame(), 200);
  const std::vector<double> before = Heights(world, bob, 200);
  s.WriteArtifact(s.Grab(world->fWindow->PlatformWindow()), name + "-1-first-run");

  // At frame 80 the user drags the slider's thumb to the top of its track (the largest k).
  world->GoToFrame(80, 0);
  s.WaitForIdle();
  const SKRect track = slider->TrackRect();
  const SKPoint from = MakeSKPoint(static_cast<int16_t>((track.left + track.right) / 2),
                                   static_cast<int16_t>(track.bottom - 2));
  const SKPoint to = MakeSKPoint(SKPointH(from), static_cast<int16_t>(track.top - 20));
  slider->TrackMouse(0, from);
  slider->TrackMouse(1, to);
  slider->TrackMouse(2, to);
  s.WaitForIdle();
  EXPECT_NEAR(static_cast<double>(slider->fValue), 50, 1e-9) << "the thumb at the top is the maximum";
  EXPECT_EQ(world->GetLastFrame(), 80) << "the frames computed with the old value are dropped";

  scenario::RunToFrame(s, world, 200);
  ASSERT_EQ(world->GetLastFrame(), 200);
  const std::vector<double> after = Heights(world, bob, 200);
  s.WriteArtifact(s.Grab(world->fWindow->PlatformWindow()), name + "-2-second-run");
  for (int k = 0; k <= 80; ++k) EXPECT_EQ(after[k], before[k]) << "frame " << k << " stays as recorded";
  double largest = 0;
  for (int k = 81; k <= 200; ++k) largest = std::max(largest, std::fabs(after[k] - before[k]));
  EXPECT_GT(largest, 0.01) << "the stiffer spring changes the motion after frame 80";
  // The stiffer spring holds the bob higher: its rest stretch is m g / k.
  const double m = static_cast<double>(bob->GetMass());
  double mean = 0;
  for (int k = 101; k <= 200; ++k) mean += after[k];
  mean /= 100;
  EXPECT_GT(mean, -2 - m * 9.81 / 10) << "above the soft spring's rest";
}

}  // namespace
