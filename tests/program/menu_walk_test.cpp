// Every item of every menu set of the real program (the normal one, the debug one and the
// player's), chosen as a user would in a world holding one object of every kind, with each
// kind selected in turn: every modal dialog, file dialog, message box and system dialog is
// answered by script, and each enabled command either runs or is refused with a message: an
// enabled item that neither opens a window or dialog, changes the screen or the document, nor
// shows a message fails the walk.
// After a command that can be undone, Undo gives back every object of the world with the
// records it had before, Redo with those the command left (the order in which the objects are
// linked may differ). Paste and Duplicate are placed by a click in the main view. Close and
// Exit come last.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/application.h"
#include "every_kind_world.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "platform/print.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "run/stopwhen.h"
#include "tests/session/program_session.h"
#include "toolbox/menus.h"
#include "tests/worldview/world_builder.h"
#include "written_world.h"
#include "app/app_commands.h"
#include "world/world_commands.h"

namespace {


// Commands whose objects follow the mouse until a click places them: Paste, Duplicate, the
// Define and Measure commands and the gadget kind's button.
bool PlacesByClick(int16_t command) {
  return command == 105 || command == 1045 || command == 1104 || (command >= 5000 && command <= 5399);
}

// Every item of a menu and its submenus that carries a command.
void Items(plat::HMENU menu, std::vector<plat::UINT>* out) {
  for (int i = 0; i < plat::GetMenuItemCount(menu); ++i) {
    if (plat::HMENU sub = plat::GetSubMenu(menu, i)) {
      Items(sub, out);
    } else if (plat::UINT id = plat::GetMenuItemID(menu, i); id != 0 && id != 0xFFFFFFFF) {
      out->push_back(id);
    }
  }
}

struct MenuWalk : EveryKindWorld {
  std::vector<std::string> alerts;  // the texts of the message dialogs of the last command

  void SetUp() override {
    EveryKindWorld::SetUp();
    // A run stops by itself soon after it starts.
    world_builder::StopWhen(world, 450, "time > 0.05");
    s.AnswerMessageBoxes({plat::IDOK});
    s.WaitForIdle();
    gApplication->CommitLastCommand();
  }

  // The object of the id (an undone Cut or Clear brings back a new object with the old id).
  void Select(int16_t id) {
    world->DeselectAll();
    if (id >= 0)
      if (auto* object = dynamic_cast<TDrawLink*>(world->FindByID(id))) world->SetSelectedState(object, 1, 1);
    s.WaitForIdle();
  }
  std::vector<plat::UINT> MenuItems() {
    gApplication->SetupTheMenus();
    std::vector<plat::UINT> ids;
    Items(plat::GetMenu(s.Frame()), &ids);
    return ids;
  }
  // The item's state as the menus' set-up leaves it now.
  plat::UINT StateNow(plat::UINT id) {
    gApplication->SetupTheMenus();
    return s.MenuState(int16_t(id));
  }
  bool Enabled(plat::UINT id) {
    gApplication->SetupTheMenus();
    const plat::UINT state = s.MenuState(int16_t(id));
    return state != plat::UINT(-1) && !(state & (plat::MF_GRAYED | plat::MF_DISABLED));
  }
  // The answers for whatever the command brings up: three message or modal dialogs ended with
  // their first button (OK), and the system's colour, font and print dialogs cancelled.
  void QueueAnswers() {
    plat::ClearDialogAnswers();
    alerts.clear();
    for (int i = 0; i < 3; ++i)
      plat::QueueDialogAnswer({plat::Look([this](plat::HWND dialog) {
                                 char title[256] = {}, text[512] = {};
                                 plat::GetWindowText(dialog, title, sizeof title);
                                 // The program's message dialogs carry its name and their text in item 100.
                                 if (std::string(title) == "SK") {
                                   plat::GetDlgItemText(dialog, 100, text, sizeof text);
                                   alerts.push_back(text);
                                 }
                               }),
                               plat::PressButton(1)});
    plat::QueueColorAnswer(false, 0);
    plat::QueueFontAnswer(false, plat::LOGFONT{});
    plat::QueuePrintAnswer(false);
  }

  // Chooses the item as a user would and checks what it did; `menuSet` names the set for the
  // failure messages.
  void Walk(plat::UINT id, const std::string& where) {
    const int16_t command = int16_t(id & ~kTwinBit);
    SCOPED_TRACE(where + ", command " + std::to_string(command));
    // A run starts from a recording erased first, so that the stop condition ends it soon.
    if (command == kRunCommand || command == kRunOrStopCommand) {
      s.ChooseCommand(kResetRecordingCommand);
      s.WaitForIdle();
      gApplication->CommitLastCommand();
    }
    // The window arrangements get a window out of place to arrange (an icon for Arrange Icons).
    if (command >= 7951 && command <= 7953) {
      plat::HWND window = world->fWindow->PlatformWindow();
      plat::RECT r{0, 0, 300, 200};
      if (command == 7953) {
        plat::ShowWindow(window, plat::SW_MINIMIZE);
        plat::GetWindowRect(window, &r);
      }
      plat::MoveWindow(window, 37, 23, r.right - r.left, r.bottom - r.top, 1);
      s.WaitForIdle();
    }
    const auto before = ObjectsWritten(world);
    TCommand* lastBefore = gApplication->fLastCommand;
    const size_t documents = s.Documents().size();
    QueueAnswers();
    // What the command can be seen to do: open a window or a dialog, change the screen (a
    // repaint, a window moved, shown or hidden), change the document, or show a message.
    const int screenBefore = plat::ScreenChangeCount();
    const int answersBefore = plat::PendingScriptedAnswers();
    const size_t boxesBefore = s.MessageBoxTexts().size(), fileDialogsBefore = s.FileDialogTitles().size();
    const int32_t changesBefore = s.Documents()[0]->GetChangeCount();
    const plat::HMENU barBefore = plat::GetMenu(s.Frame());
    const plat::UINT stateBefore = StateNow(id);
    if (PlacesByClick(command)) {
      const plat::POINT at = s.ScreenPoint(world->fMainView, {200, 150});
      s.MoveTo(at);
      s.WaitForIdle();
      // The press waits a few rounds, so that it comes after a dialog the command answers.
      auto wait = [] {};
      s.Gesture({[&] { s.ChooseCommand(int16_t(id)); }, wait, wait, wait, wait, [&] { s.Press(at); },
                 [&] { s.Release(at); }});
    } else {
      s.ChooseCommand(int16_t(id));
    }
    s.WaitForIdle();
    const int unanswered = plat::UnansweredDialogs();
    const bool didSomething = plat::ScreenChangeCount() != screenBefore ||
                              plat::PendingScriptedAnswers() != answersBefore || unanswered != 0 ||
                              s.MessageBoxTexts().size() != boxesBefore ||
                              s.FileDialogTitles().size() != fileDialogsBefore ||
                              s.Documents().size() != documents || s.Documents()[0]->GetChangeCount() != changesBefore ||
                              FirstObjectDifference(ObjectsWritten(world), before) != "" ||
                              plat::GetMenu(s.Frame()) != barBefore || StateNow(id) != stateBefore;
    // A choice that is already the checked one (a frame step) or the window that is active
    // already stays as it is.
    const bool chosenAlready =
        (stateBefore & plat::MF_CHECKED) != 0 ||
        (command >= 3225 && command <= 3234 &&
         plat::SendMessage(s.Client(), plat::WM_MDIGETACTIVE, 0, 0) ==
             plat::LRESULT(reinterpret_cast<uintptr_t>(world->fWindow->PlatformWindow())));
    EXPECT_TRUE(didSomething || chosenAlready) << "an enabled item that does nothing";
    plat::ClearDialogAnswers();
    EXPECT_EQ(unanswered, 0) << "a dialog came up that nobody answered";
    for (const std::string& text : alerts) EXPECT_FALSE(text.empty()) << "a message without a text";
    // New opens a second world: it goes again, and the walk goes on in its own world.
    if (s.Documents().size() > documents) {
      s.ChooseCommand(cClose);
      s.WaitForIdle();
    }
    ASSERT_EQ(s.Documents().size(), documents);
    ASSERT_EQ(s.Documents()[0]->fSKWorld, world);
    TCommand* last = gApplication->fLastCommand;
    if (last && last != lastBefore && last->fCanUndo && last->fDone) {
      ExpectUndoAndRedo(before, ObjectsWritten(world));
    }
    gApplication->CommitLastCommand();
    plat::ClearDialogAnswers();
    if (command == 7953) {
      plat::ShowWindow(world->fWindow->PlatformWindow(), plat::SW_RESTORE);
      s.WaitForIdle();
    }
  }

  // Every enabled item of the menu bar now installed, with the object selected before each.
  void WalkMenuBar(const std::string& set, int16_t selected, const std::string& kind, int16_t menuSet) {
    for (plat::UINT id : MenuItems()) {
      const int16_t command = int16_t(id & ~kTwinBit);
      if (command == 31 || command == 36) continue;  // Close and Exit come last
      if (command == 1054 || command == 1053) continue;  // the walks below change the set
      SwitchMenuSet(menuSet);
      Select(selected);
      if (!Enabled(id)) continue;
      Walk(id, set + " menus, " + kind + " selected");
      if (HasFatalFailure()) return;
    }
  }
};

TEST_F(MenuWalk, EveryItemOfEveryMenuSetRunsOrIsRefusedAndUndoesCleanly) {
  std::vector<std::pair<int16_t, std::string>> selections{{-1, "nothing"}};
  for (const EveryKind& k : kinds) selections.push_back({k.object->GetID(), k.name});

  for (const auto& [object, name] : selections) {
    WalkMenuBar("normal", object, name, kShellMenuSet);
    if (HasFatalFailure()) return;
  }
  for (size_t i = 0; i < 2; ++i) {
    WalkMenuBar("debug", selections[i].first, selections[i].second, kDebugMenuSet);
    if (HasFatalFailure()) return;
  }
  SwitchMenuSet(kShellMenuSet);

  // The player's menus, entered and left through their own commands.
  Select(-1);
  Walk(cPlayerMode | kTwinBit, "player mode on");
  ASSERT_EQ(gPlayerMode, 1);
  for (size_t i = 0; i < 2; ++i) {
    WalkMenuBar("player", selections[i].first, selections[i].second, kPlayerMenuSet);
    if (HasFatalFailure()) return;
  }
  Walk(1053, "player mode off");
  EXPECT_EQ(gPlayerMode, 0);
  SwitchMenuSet(kShellMenuSet);
  s.WriteArtifact(s.Grab(s.Frame()));

  // Close, answering the question about the changed world with No, then Exit.
  s.AnswerMessageBoxes({plat::IDNO});
  s.ChooseCommand(cClose | int16_t(kTwinBit));
  s.WaitForIdle();
  EXPECT_TRUE(s.Documents().empty());
  world = nullptr;
  s.ChooseCommand(cQuit | int16_t(kTwinBit));
  s.WaitForIdle();
  plat::MSG m;
  EXPECT_NE(plat::PeekMessage(&m, nullptr, plat::WM_QUIT, plat::WM_QUIT, plat::PM_NOREMOVE), 0) << "Exit quits";
}

}  // namespace
