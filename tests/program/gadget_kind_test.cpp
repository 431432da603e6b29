// Placing action buttons in the real program: a button of a kind performs that kind's command;
// kind 20 places a button that opens the chosen document; both go below the last placed gadget
// and leave with Undo. Object > Gadget Kind... (1104) asks for the kind in the action list,
// which lists the Run menu's appended items as menu actions.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <string>
#include <vector>

#include "app/application.h"
#include "dialogs/action_list_dialog.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "run/actionbutton.h"
#include "tests/session/program_session.h"
#include "toolbox/menus.h"
#include "toolbox/object.h"
#include "world/refframe.h"
#include "worldview/gadget_placement.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"
#include "app/app_commands.h"
#include "world/world_commands.h"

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
  // Chooses Gadget Kind... and answers the action list: the entry whose text is `entry` (none
  // when empty) is selected, then `button` pressed. The list's texts are kept in `listed`.
  void ChooseKind(const std::string& entry, int button = plat::IDOK) {
    using namespace plat;
    QueueDialogAnswer({Look([this](HWND dlg) {
                         listed.clear();
                         const int n = int(SendDlgItemMessage(dlg, kActionListBox, LB_GETCOUNT, 0, 0));
                         for (int i = 0; i < n; ++i) {
                           std::string t(size_t(SendDlgItemMessage(dlg, kActionListBox, LB_GETTEXTLEN, WPARAM(i), 0)), '\0');
                           SendDlgItemMessage(dlg, kActionListBox, LB_GETTEXT, WPARAM(i), LPARAM(t.data()));
                           listed.push_back(t);
                         }
                         dialogImage = s.Grab(dlg);
                       }),
                       Look([this, entry](HWND dlg) {
                         auto at = std::find(listed.begin(), listed.end(), entry);
                         if (!entry.empty() && at != listed.end()) SelectEntry(kActionListBox, int(at - listed.begin()))(dlg);
                       }),
                       PressButton(button)});
    // A chosen kind's button follows the mouse until a click in the view places it.
    const POINT at = s.ScreenPoint(world->fMainView, {300, 200});
    s.MoveTo(at);
    s.WaitForIdle();
    // The press waits a few rounds: it comes after the answered dialog has closed.
    auto wait = [] {};
    s.Gesture({[&] { s.ChooseCommand(cGadgetKind); }, wait, wait, wait, wait, [&] { s.Press(at); }, [&] { s.Release(at); }});
    s.WaitForIdle();
  }
  // The Run menu's items after its fixed ones, as the menu shows them (before the shortcut).
  std::vector<std::string> RunMenuAppended() {
    std::vector<std::string> out;
    HMENU run = TopLevelMenu(kRunMenu);
    for (int i = kRunMenuFixedItems; i < plat::GetMenuItemCount(run); ++i) {
      char t[256] = {};
      plat::GetMenuString(run, plat::UINT(i), t, sizeof t, plat::MF_BYPOSITION);
      std::string text = t;
      out.push_back(text.substr(0, text.find('\b')));
    }
    return out;
  }
  std::vector<std::string> listed;
  QImage dialogImage;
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

  s.ChooseCommand(cUndo);  // Undo the open button
  s.WaitForIdle();
  ASSERT_EQ(Buttons().size(), 1u);
  EXPECT_EQ(Buttons()[0]->fAction, kActionRunOrStop);
}

TEST_F(GadgetKind, TheActionListPlacesTheChosenActionsButton) {
  // Two reference frames: the Run menu lists them after its fixed items, as menu actions.
  for (const char* name : {"Ground", "Riding"}) {
    TReferenceFrame* frame = NewReferenceFrame();
    frame->fFrameName = PString(name);
    ListInsertLast(frame, world->fFrames);
  }
  s.WaitForIdle();
  gApplication->SetupTheMenus();
  EXPECT_EQ(s.MenuState(cGadgetKind | kTwinBit) & plat::MF_GRAYED, 0u) << "Gadget Kind... is enabled";
  ChooseKind("Run or Stop");
  s.WriteArtifact(dialogImage, "GadgetKind.ActionListDialog");
  // The entries of the list, then the Run menu's appended items indented under the marker.
  const std::vector<std::string> appended = RunMenuAppended();
  ASSERT_EQ(appended, (std::vector<std::string>{"Ground", "Riding"}));
  std::vector<std::string> expected = {"Run", "Stop", "Run or Stop", "Reset", "Close", "Open a Document",
                                       "Menu Actions:"};
  for (const std::string& a : appended) expected.push_back("  " + a);
  EXPECT_EQ(listed, expected);
  ASSERT_EQ(Buttons().size(), 1u);
  EXPECT_EQ(Buttons()[0]->fAction, kActionRunOrStop);
  EXPECT_EQ(Buttons()[0]->fJustPlaced, 1);
  EXPECT_EQ(std::string(Buttons()[0]->fLabel.view()), "Run");

  // A menu action's button is named by its menu item.
  ChooseKind("  Riding");
  ASSERT_EQ(Buttons().size(), 2u);
  TActionButton* menuAction = Buttons()[1];
  EXPECT_EQ(menuAction->fAction, kFirstMenuAction + 1);
  EXPECT_EQ(std::string(menuAction->fLabel.view()), "Riding");
  s.WriteArtifact(s.Grab(world->fWindow->PlatformWindow()));

  // Undo takes the last button away; Cancel, and OK with nothing selected, place nothing.
  s.ChooseCommand(cUndo);
  s.WaitForIdle();
  ASSERT_EQ(Buttons().size(), 1u);
  EXPECT_EQ(Buttons()[0]->fAction, kActionRunOrStop);
  ChooseKind("Stop", plat::IDCANCEL);
  ChooseKind("");
  EXPECT_EQ(Buttons().size(), 1u);
}

TEST_F(GadgetKind, OpenADocumentAsksForTheDocumentAndTheButtonShowsItsLabel) {
  QTemporaryDir dir;
  const std::string second = dir.filePath("second.sk").toStdString();
  s.AnswerFileDialogs({""});  // the file dialog cancelled: no button
  ChooseKind("Open a Document");
  EXPECT_TRUE(Buttons().empty());

  s.AnswerFileDialogs({second});
  ChooseKind("Open a Document");
  ASSERT_EQ(Buttons().size(), 1u);
  auto* open = dynamic_cast<TOpenActionButton*>(Buttons()[0]);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->fAction, kActionOpen);
  EXPECT_NE(std::string(open->fDocName.view()).find("second.sk"), std::string::npos);
  EXPECT_EQ(std::string(open->fLabel.view()), "Open second.sk") << "named by its file name alone";
  // The prototype shows the label on the face, not the (empty) name.
  EXPECT_EQ(open->fShowName, 0);
  const SKRect face = open->GetFaceRect();
  const QImage view = s.Grab(world->fMainView->fOwlView->fHWindow);
  s.WriteArtifact(s.Grab(world->fWindow->PlatformWindow()));
  int ink = 0;
  for (int y = face.top + 3; y < face.bottom - 3; ++y)
    for (int x = face.left + 3; x < face.right - 3; ++x)
      if (qGray(view.pixel(x, y)) < 128) ++ink;
  EXPECT_GT(ink, 20) << "the label is drawn on the face";

  s.ChooseCommand(cUndo);
  s.WaitForIdle();
  EXPECT_TRUE(Buttons().empty());
}

}  // namespace
