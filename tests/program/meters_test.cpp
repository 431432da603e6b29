// Meters placed by their Measure commands in the real program: a position meter on one of two
// boxes joined by a spring reads that box's position in every recorded frame, and a click on
// its style button steps through its styles; dragged by its frame it keeps the recording.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "one_world_fixture.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "run/run_history.h"
#include "run/output.h"
#include "tests/worldview/world_builder.h"
#include "toolbox/failure.h"
#include "world/shape_masses.h"
#include "world/springs.h"
#include "worldview/mainview.h"
#include "world/world_commands.h"

namespace {

using world_builder::Between;
using world_builder::Dot;

struct Meters : OneWorld {
  TRectangle* Box(int16_t id, Extended x, Extended y) {
    TRectangle* r = NewRectangle();
    r->SetID(id);
    r->fShapeSize = {1, 1};
    r->CalcRadius();
    TLink::LinkAdd(world, r);
    r->SetWorldPose(ExtTriple{x, y, 0});
    return r;
  }
  std::vector<TOutput*> AllMeters() {
    std::vector<TOutput*> out;
    for (TLink* o : world->LinksSnapshot())
      if (auto* m = dynamic_cast<TOutput*>(o)) out.push_back(m);
    return out;
  }
  static ExtTriple Pose(TThing* t) {
    ExtTriple p{0, 0, 0};
    t->GetWorldPose(&p, 1);
    return p;
  }
};

TEST_F(Meters, APositionMeterReadsItsBodysPositionInEveryFrameAndItsStyleButtonStepsThroughTheStyles) {
  TRectangle* a = Box(300, 1, -1);
  TRectangle* b = Box(301, 3, -1);
  TLSpring* spring = Between<TLSpring>(world, 304, Dot(world, 302, a, 1, -1), Dot(world, 303, b, 3, -1));
  spring->fValue->SetValue(10);
  b->fVX->SetValue(3);
  s.WaitForIdle();
  TCommand* measure = nullptr;
  auto failed = CatchFailure([&] { measure = world->Measure(5000, b, nullptr); });
  ASSERT_FALSE(failed) << failed->code;
  gApplication->PostCommand(measure);
  s.WaitForIdle();
  std::vector<TOutput*> meters = AllMeters();
  ASSERT_EQ(meters.size(), 1u);
  TOutput* meter = meters[0];
  ASSERT_EQ(meter->FieldCount(), 3);
  world->ResetRecording(1);
  world->RunToFrame(30, nullptr);
  for (int16_t k = 0; k <= 30; ++k) {
    world->GoToFrame(k, 0);
    const ExtTriple at = Pose(b);
    EXPECT_EQ(double(meter->GetFieldValue(2)), double(at.x)) << k;
    EXPECT_EQ(double(meter->GetFieldValue(3)), double(at.y)) << k;
  }
  EXPECT_GT(std::abs(double(Pose(b).x) - 3), 0.1) << "the box moved";

  // The style button steps through the styles: text, graph, bar, text.
  world->fWindow->Locate(0, 0, true);
  world->fWindow->Show(true, true);
  s.WaitForIdle();
  world->fMainView->ResetCursorRegions();
  const SKRect button = meter->GetStyleButtonRect();
  const plat::POINT at = s.ScreenPoint(world->fMainView, {(button.left + button.right) / 2, (button.top + button.bottom) / 2});
  s.MoveTo(at);
  s.WaitForIdle();
  ASSERT_TRUE(meter->fFramed);
  for (int16_t style : {kMeterGraph, kMeterBar, kMeterText}) {
    s.Click(at);
    s.WaitForIdle();
    EXPECT_EQ(meter->fStyle, style);
  }

  // Dragged by its frame, the meter moves and the recording stays as it was.
  world->GoToFrame(30, 0);
  const SKRect frame = meter->GetRect();
  const plat::POINT from = s.ScreenPoint(world->fMainView, {(frame.left + frame.right) / 2, frame.bottom - 3});
  const plat::POINT to{from.x + 60, from.y + 40};
  const SKPoint placed = meter->fPosition;
  s.Gesture({[&] { s.Press(from); }, [&] { s.MoveTo({from.x + 30, from.y + 20}); }, [&] { s.MoveTo(to); },
             [&] { s.Release(to); }});
  s.WaitForIdle();
  EXPECT_NE(meter->fPosition, placed) << "the meter moved";
  ASSERT_NE(world->History(), nullptr);
  EXPECT_EQ(world->History()->FrameCount(), 31);
  EXPECT_EQ(world->GetCurrentFrame(), 30);
}

// Object > Properties opens the dialog the selected objects share: the meter's for a meter,
// the body's for a body, none (greyed) for both; the meter's dialog sets its style.
TEST_F(Meters, PropertiesOpensTheDialogTheSelectionSharesAndTheMetersDialogSetsItsStyle) {
  TRectangle* box = Box(300, 1, -1);
  world->SetSelectedState(box, 1, 1);
  s.WaitForIdle();
  Choose(cFirstMeasure);  // Measure > Position, placed by a click at the view's top left
  std::vector<TOutput*> meters = AllMeters();
  ASSERT_EQ(meters.size(), 1u);
  TOutput* meter = meters[0];
  EXPECT_EQ(SKPointH(meter->fPosition), 2) << "placed where the click was";
  auto properties = [&](std::vector<TDrawLink*> selected) {
    world->DeselectAll();
    for (TDrawLink* o : selected) world->SetSelectedState(o, 1, 1);
    s.WaitForIdle();
    gApplication->SetupTheMenus();
    return (s.MenuState(cProperties | kTwinBit) & plat::MF_GRAYED) == 0;
  };
  EXPECT_TRUE(properties({box})) << "a body's";
  EXPECT_FALSE(properties({box, meter})) << "a body and a meter share no dialog";
  ASSERT_TRUE(properties({meter})) << "a meter's";

  // Its dialog: Graph (radio 5), OK.
  plat::QueueDialogAnswer({plat::PressButton(5), plat::PressButton(1)});
  Choose(cProperties | kTwinBit);
  EXPECT_EQ(plat::UnansweredDialogs(), 0);
  plat::ClearDialogAnswers();
  EXPECT_EQ(meter->fStyle, kMeterGraph) << "the graph style chosen in the dialog";
}

}  // namespace
