// Placing action buttons in the real program: a button of a kind performs that kind's command;
// kind 20 places a button that opens the chosen document; both go below the last placed gadget
// and leave with Undo.
#include <gtest/gtest.h>

#include <vector>

#include "app/application.h"
#include "run/actionbutton.h"
#include "tests/session/program_session.h"
#include "toolbox/object.h"
#include "worldview/gadget_placement.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"

namespace {

struct GadgetKind : ::testing::Test {
  session::ProgramSession s;
  TUIWorld* world = nullptr;

  void SetUp() override {
    ASSERT_EQ(s.Documents().size(), 1u);
    world = s.Documents()[0]->fSKWorld;
  }
  std::vector<TActionButton*> Buttons() {
    std::vector<TActionButton*> out;
    for (TLink* o : world->LinksSnapshot())
      if (auto* b = dynamic_cast<TActionButton*>(o)) out.push_back(b);
    return out;
  }
  void Perform(TCommand* c) {
    gApplication->PostCommand(c);
    s.WaitForIdle();
  }
};

TEST_F(GadgetKind, ButtonsOfEachKindArePlacedOneBelowTheOtherAndUndoTakesThemAway) {
  Perform(InitializeOrFree(new TNewGadgetKindTracker,
                           [&](TNewGadgetKindTracker& t) { t.INewGadgetKindTracker(world, kActionRunOrStop); }));
  OpenFileReply file;
  file.good = 1;
  file.fileType = 0x4A717158;  // a world document
  file.name = PString("Pendulum.sk");
  Perform(InitializeOrFree(new TNewOpenButtonTracker,
                           [&](TNewOpenButtonTracker& t) { t.INewOpenButtonTracker(world, kActionOpen, file); }));
  std::vector<TActionButton*> buttons = Buttons();
  ASSERT_EQ(buttons.size(), 2u);
  TActionButton* run = buttons[0];
  auto* open = dynamic_cast<TOpenActionButton*>(buttons[1]);
  ASSERT_NE(open, nullptr) << "kind 20 places an open-document button";
  EXPECT_EQ(dynamic_cast<TOpenActionButton*>(run), nullptr);
  EXPECT_EQ(run->fAction, kActionRunOrStop);
  EXPECT_EQ(run->fJustPlaced, 1);
  EXPECT_EQ(open->fAction, kActionOpen);
  EXPECT_EQ(std::string(open->fDocName.view()), "Pendulum.sk");
  EXPECT_EQ(open->fDocType, file.fileType);
  EXPECT_EQ(std::string(open->fLabel.view()), "Open Pendulum.sk");
  // The second block goes below the first, at the left edge.
  const SKRect a = run->GetInvalRect(), b = open->GetInvalRect();
  EXPECT_EQ(b.left, a.left);
  EXPECT_GT(b.top, a.top + (a.bottom - a.top) / 2);
  s.WriteArtifact(s.Grab(world->fWindow->PlatformWindow()));

  s.ChooseCommand(101);  // Undo the open button
  s.WaitForIdle();
  ASSERT_EQ(Buttons().size(), 1u);
  EXPECT_EQ(Buttons()[0]->fAction, kActionRunOrStop);
}

}  // namespace
