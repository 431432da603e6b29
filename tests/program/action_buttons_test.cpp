// Action buttons in the real program: Run or Stop runs and stops the world and reads Run or
// Stop by the run state at the next menu set-up; an open-document button opens the world it
// names (a changed document asks to save first); a button whose document names no world warns
// with the full path.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/msgbox.h"
#include "run/actionbutton.h"
#include "run/runcmd.h"
#include "toolbox/shapes.h"
#include "run_clock.h"
#include "tests/session/program_session.h"
#include "toolbox/menus.h"
#include "toolbox/text.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"
#include "app/app_commands.h"

namespace {

struct ActionButtons : ::testing::Test {
  session::ProgramSession s;
  TUIWorld* world = nullptr;

  void SetUp() override {
    ASSERT_EQ(s.Documents().size(), 1u);
    world = s.Documents()[0]->fSKWorld;
  }
  template <class T>
  T* Add(T* button, int16_t id, int16_t action) {
    button->Initialize();
    button->SetID(id);
    button->fShow = 1;
    SKTextStyle style;
    style.font = skGetFontNumber(PString("Arial"));
    style.size = 12;
    button->SetStyle(style);
    button->SetActionKind(action);
    TLink::LinkAdd(world, button);
    button->FitSize();
    return button;
  }
  void SetUpMenus() {
    s.WaitForIdle();
    gApplication->SetupTheMenus();
  }
  std::string Label(TActionButton* b) { return std::string(b->fLabel.view()); }
};

bool Queued(int16_t number) {
  TCommandQueue* q = gApplication->fCommandQueue;
  for (int32_t i = 1; q && i <= q->fCount; ++i)
    if (static_cast<TCommand*>(ListAt(i, q))->fNumber == number) return true;
  return false;
}

TEST_F(ActionButtons, RunOrStopPostsItsCommandAndItsLabelFollowsTheRunState) {
  TActionButton* b = Add(NewActionButton(), 300, kActionRunOrStop);
  SetUpMenus();
  EXPECT_EQ(Label(b), "Run");
  EXPECT_TRUE(b->IsEnabled());
  b->DoAction();
  EXPECT_TRUE(Queued(kRunCommand)) << "the press runs the world as Run or Stop does";
  world->StopRunCommands();
  s.WaitForIdle();
  // While the world runs the button reads Stop, and reads Run again once it stopped.
  world->fRunState = 1;
  gApplication->SetupTheMenus();
  EXPECT_EQ(Label(b), "Stop");
  s.WriteArtifact(s.Grab(world->fWindow->PlatformWindow()));
  world->fRunState = 0;
  gApplication->SetupTheMenus();
  EXPECT_EQ(Label(b), "Run");
}

TEST_F(ActionButtons, ADisabledCommandGreysTheButtonAndAPressPerformsNothing) {
  TActionButton* b = Add(NewActionButton(), 300, kActionStop);
  SetUpMenus();  // nothing runs: Stop is disabled
  EXPECT_FALSE(b->IsEnabled());
  b->DoAction();
  EXPECT_FALSE(Queued(kStopCommand));
  EXPECT_EQ(b->fPerformed, 0);
}

TEST_F(ActionButtons, AnOpenButtonOpensTheWorldItNamesAfterTheChangedDocumentAskedToSave) {
  QTemporaryDir dir;
  const std::string second = dir.filePath("second.sk").toStdString();
  const std::string first = dir.filePath("first.sk").toStdString();
  // The second world, saved and closed.
  s.AnswerFileDialogs({second});
  s.ChooseCommand(cSaveAs);
  s.WaitForIdle();
  s.ChooseCommand(cClose);
  s.WaitForIdle();
  ASSERT_TRUE(s.Documents().empty());
  s.ChooseCommand(cNew);
  s.WaitForIdle();
  ASSERT_EQ(s.Documents().size(), 1u);
  world = s.Documents()[0]->fSKWorld;
  s.AnswerFileDialogs({first});
  s.ChooseCommand(cSaveAs);
  s.WaitForIdle();
  TOpenActionButton* b = Add(NewOpenActionButton(), 300, kActionOpen);
  b->SetDocumentSpec(0, MakeFourCharCode("kv X"), 0, PString("second.sk"));  // beside its owner
  b->fCloseFirst = 1;
  s.Documents()[0]->SetChangeCount(1);  // a change not saved yet
  SetUpMenus();
  s.AnswerMessageBoxes({plat::IDNO});  // "Save changes?": No
  b->DoAction();
  s.WaitForIdle();
  EXPECT_EQ(s.MessageBoxTexts().size(), 1u) << "the changed document asks before it closes";
  ASSERT_EQ(s.Documents().size(), 1u);
  EXPECT_NE(std::string(s.Documents()[0]->fFileName.view()).find("second.sk"), std::string::npos);
}

TEST_F(ActionButtons, AnOpenButtonNamingNoWorldWarnsWithTheFullPath) {
  TOpenActionButton* b = Add(NewOpenActionButton(), 300, kActionOpen);
  b->SetDocumentSpec(0, MakeFourCharCode("kv X"), 0, PString("/nowhere/missing.sk"));
  b->fCloseFirst = 0;
  SetUpMenus();
  s.AnswerMessageBoxes({plat::IDOK});
  s.AnswerFileDialogs({""});  // then no other document is chosen
  b->DoAction();
  s.WaitForIdle();
  ASSERT_EQ(s.MessageBoxTexts().size(), 1u);
  EXPECT_NE(s.MessageBoxTexts()[0].find("/nowhere/missing.sk"), std::string::npos);
  EXPECT_EQ(s.Documents().size(), 1u) << "the own document stays open";
}


// While the world runs, a press on a Run or Stop button's face is carried by the run itself:
// the frames go on being computed while the button is held, and the run stops at its release.
TEST_F(ActionButtons, APressOnARunOrStopButtonWhileTheWorldRunsIsCarriedByTheRunUntilItsRelease) {
  TActionButton* b = Add(NewActionButton(), 300, kActionRunOrStop);
  b->fPosition = MakeSKPoint(200, 100);
  SetUpMenus();
  TMainWorldView* view = world->fMainView;
  ASSERT_NE(view, nullptr);
  view->ResetCursorRegions();
  const SKRect face = b->GetFaceRect();
  const int16_t h = static_cast<int16_t>((face.left + face.right) / 2), v = static_cast<int16_t>((face.top + face.bottom) / 2);
  const plat::POINT at = s.ScreenPoint(view, {h, v});
  s.MoveTo(at);
  s.WaitForIdle();
  SKRegion* region = skNewRgnOrFail();
  view->DoSetCursor(MakeSKPoint(h, v), region);
  skDisposeRgn(region);
  ASSERT_EQ(view->fCursor.number, 1000) << "the face is pressed directly";

  RunClock script{world, {{10, [&] { s.Press(at); }}, {30, [&] { s.Release(at); }}}};
  script.Start();
  TRunCmd* run = world->NewRunCommand(kRunCommand, 200, 0, 1);
  ASSERT_NE(run, nullptr);
  gApplication->PostCommand(run);
  s.WaitForIdle();
  script.End();
  ASSERT_EQ(script.given.size(), 2u);
  const int16_t released = script.given[1];
  ASSERT_GT(released, script.given[0]);
  EXPECT_EQ(b->fPerformed, kActionRunOrStop) << "released over its face, the button acted";
  EXPECT_EQ(b->fPressed, 0);
  EXPECT_GE(world->GetLastFrame(), released) << "the press did not stop the run";
  EXPECT_LT(world->GetLastFrame(), 200) << "the release stopped it";
  EXPECT_EQ(ListGetSize(world->fRunCommands), 0);
  EXPECT_EQ(gRunTracking, 0);
  SetUpMenus();
  EXPECT_EQ(Label(b), "Run") << "the world is not running again";
  s.WriteArtifact(s.Grab(world->fWindow->PlatformWindow()));
}

}  // namespace
