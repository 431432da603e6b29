// New Frame (1009) and the bodies' own dialogs in the real program: the frame dialog names the
// new frame, which follows the first selected body, joins the frame list and becomes current;
// Undo takes it away with the view it replaced, Redo brings it back, Cancel adds nothing. A
// selected body's position-and-velocity and inertia dialogs set what they show.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>
#include <vector>

#include "app/application.h"
#include "one_world_fixture.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "tests/session/program_session.h"
#include "written_world.h"
#include "world/refframe.h"
#include "world/shape_masses.h"
#include "app/app_commands.h"
#include "world/world_commands.h"

namespace {

struct NewFrame : OneWorld {
  TRectangle* body = nullptr;
  void SetUp() override {
    OneWorld::SetUp();
    body = NewRectangle();
    body->SetID(300);
    TLink::LinkAdd(world, body);
    body->fShapeSize = {1, 1};
    body->CalcRadius();
    body->SetWorldPose(ExtTriple{2, -1, 0});
    world->SetSelectedState(body, 1, 1);
    s.WaitForIdle();
  }
  std::string Name(int16_t n) { return std::string(world->FrameAt(n)->fFrameName.view()); }
};

TEST_F(NewFrame, TheDialogNamesAFrameThatFollowsTheBodyAndUndoTakesItAway) {
  const auto before = ObjectsWritten(world);
  plat::QueueDialogAnswer({plat::TypeText(4, "On the box"), plat::PressButton(1)});
  Choose(cNewFrame);
  EXPECT_EQ(plat::UnansweredDialogs(), 0);
  ASSERT_EQ(world->FrameCount(), 1);
  EXPECT_EQ(Name(1), "On the box");
  EXPECT_EQ(world->FrameAt(1)->fRefThing, body);
  EXPECT_EQ(world->FrameAt(1)->fShowEye, 1);
  EXPECT_EQ(world->fRefFrame->fRefThing, body) << "the new frame is current";
  EXPECT_EQ(world->fNewFrame, world->FrameAt(1));
  const auto after = ObjectsWritten(world);
  s.WriteArtifact(s.Grab(world->fWindow->PlatformWindow()));

  Choose(cUndo);  // Undo
  EXPECT_EQ(world->FrameCount(), 0);
  EXPECT_EQ(world->fRefFrame->fRefThing, nullptr);
  EXPECT_EQ(FirstObjectDifference(ObjectsWritten(world), before), "");
  Choose(cUndo);  // Redo
  ASSERT_EQ(world->FrameCount(), 1);
  EXPECT_EQ(Name(1), "On the box");
  EXPECT_EQ(FirstObjectDifference(ObjectsWritten(world), after), "");

  // Cancel adds nothing and leaves the frame made before alone.
  plat::QueueDialogAnswer({plat::TypeText(4, "Dropped"), plat::PressButton(2)});
  Choose(cNewFrame);

  EXPECT_EQ(world->FrameCount(), 1);
  EXPECT_EQ(world->fNewFrame, nullptr);
  EXPECT_EQ(FirstObjectDifference(ObjectsWritten(world), after), "");
}

// Following the body anew would rename the frame after the body and move it there.
TEST_F(NewFrame, ASavedFrameOpensWithItsNameAndFollowsItsBody) {
  body->fName = PString("Box");
  plat::QueueDialogAnswer({plat::TypeText(4, "Riding"), plat::PressButton(1)});
  Choose(cNewFrame);
  ASSERT_EQ(world->FrameCount(), 1);
  world->FrameAt(1)->fOriginX->SetValue(123);
  QTemporaryDir dir;
  const std::string path = dir.filePath("frames.sk").toStdString();
  s.AnswerFileDialogs({path});
  Choose(cSaveAs);  // Save As
  s.AnswerFileDialogs({path});
  Choose(cClose);  // Close
  s.AnswerFileDialogs({path});
  Choose(cOpen);  // Open
  ASSERT_EQ(s.Documents().size(), 1u);
  TUIWorld* opened = s.Documents()[0]->fSKWorld;
  world = nullptr;  // closed; the world read from the file may take its place in memory
  ASSERT_EQ(opened->FrameCount(), 1);
  EXPECT_EQ(std::string(opened->FrameAt(1)->fFrameName.view()), "Riding");
  EXPECT_EQ(double(opened->FrameAt(1)->fOriginX->fValue), 123);
  ASSERT_NE(opened->FrameAt(1)->fRefThing, nullptr);
  EXPECT_EQ(opened->FrameAt(1)->fRefThing->fID, 300);
}

TEST_F(NewFrame, ASelectedBodysDialogsSetItsStartAndItsInertia) {
  gApplication->SetupTheMenus();
  for (int16_t command : {10410, 10414, 10415})
    EXPECT_NE(s.MenuState(int16_t(command + 16384)) & plat::MF_GRAYED, plat::MF_GRAYED) << command;
  plat::QueueDialogAnswer({plat::TypeText(4, "2.5"), plat::TypeText(16, "-3"), plat::PressButton(1)});
  Choose(cBodyMotionDialog);
  EXPECT_NEAR(double(body->fX->fValue), 2.5, 1e-12);
  EXPECT_NEAR(double(body->fVY->fValue), -3, 1e-12);
  plat::QueueDialogAnswer({plat::TypeText(4, "0.75"), plat::PressButton(1)});
  Choose(cBodyInertiaDialog);
  EXPECT_NEAR(double(body->GetMoment()), 0.75, 1e-12);
  EXPECT_EQ(plat::UnansweredDialogs(), 0);

  world->DeselectAll();
  s.WaitForIdle();
  gApplication->SetupTheMenus();
  for (int16_t command : {10410, 10414, 10415})
    EXPECT_EQ(s.MenuState(int16_t(command + 16384)) & plat::MF_GRAYED, plat::MF_GRAYED) << command;
}

}  // namespace
