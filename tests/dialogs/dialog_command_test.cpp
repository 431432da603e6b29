// Dialog commands over a world built in code, with the program's own resource library: the
// body dialog shows its body's values, Cancel gives back the exact records and leaves nothing
// to undo, OK keeps the changes, and a dialog that makes no object dialog fails as memory full.
#include <gtest/gtest.h>

#include <QImage>

#include "dialogs/dialog_command.h"
#include "dialogs/dialog_window.h"
#include "dialogs/native_dialog.h"
#include "dialogs/value_edit_fields.h"
#include "engine/engine.h"
#include "platform/dialog.h"
#include "platform/resource_library.h"
#include "run/run_history.h"
#include "tests/app/app_fixture.h"
#include "toolbox/failure.h"
#include "toolbox/fonts.h"
#include "toolbox/resources.h"
#include "toolbox/tagwriter.h"
#include "world/bodies.h"
#include "world/equation.h"
#include "world/handlerlink.h"
#include "world/shape_masses.h"
#include "world/drawworld.h"
#include "world/zeromass.h"
#include "tests/written_records.h"
#include "world/world_commands.h"

using namespace plat;

namespace {

// Performs object dialog commands on one disc in a small world and compares the disc's state
// before and after. The suite registers the classes and starts the engine once; SetUp then loads
// the resource library, switches on scripted answers and builds the world anew. RunBodyDialog
// queues the user's steps, performs the command and hands back the failure that ended it, so a
// test reads Cancel as kCancelled and OK as no failure. The answer queue, the resource instance
// and the application's last command outlive a single test, so TearDown clears them.
constexpr FourCharCode C(const char (&s)[5]) { return MakeFourCharCode(s); }

class DialogCommands : public app_test::AppTest {
 protected:
  static void SetUpTestSuite() {
    TestApp();
    RegisterLinkClasses();
    InitHistoryModule();
    RegisterBodyClasses();
    skFinishClassRegistry();
    init_engine();
  }
  static void TearDownTestSuite() {
    free_engine();
    skFreeClassRegistry();
  }
  void SetUp() override {
    AppTest::SetUp();
    HoldClock(false);  // the modal run's own loop waits on the clock
    library_ = LoadLibrary(kResourceLibraryName);
    ASSERT_NE(library_, nullptr) << LoadLibraryError();
    SetResourceInstance(library_);
    // The answer queue is not part of the fixture, so it is emptied before scripting starts; a
    // step left by an earlier test would otherwise drive this one's dialog.
    ClearDialogAnswers();
    SetDialogScripting(true);
    world_ = NewDrawWorld();
    TLink::LinkAdd(world_, NewZeroMass());
    disc_ = NewOval();
    disc_->SetID(5);
    SKTextStyle style;
    style.font = skGetFontNumber(PString("Arial"));
    style.size = 10;
    disc_->SetStyle(style);
    TLink::LinkAdd(world_, disc_);
    disc_->SetDefaultSize(0.1L);
    disc_->SetWorldPose(ExtTriple{0, 1, 0});
  }
  void TearDown() override {
    app->CommitLastCommand();  // the kept command goes before the world it changed
    // The disc and the zero mass were linked into the world, so they go with its linked objects
    // and get no Free of their own here.
    world_->FreeLinkedObjects();
    world_->Free();
    SetDialogScripting(false);
    ClearDialogAnswers();
    SetResourceInstance(nullptr);
    FreeLibrary(library_);
    AppTest::TearDown();
  }
  // Runs the body dialog with the user's steps, as the application performs a command; the
  // failure that ends it (Cancel ends it silently, as kCancelled), or none.
  std::optional<Failure> RunBodyDialog(std::vector<DialogStep> steps) {
    TObjectDialogCommand* command = NewDialogCommand();
    command->IObjectDialogCommand(cBodyDialog, disc_);
    EXPECT_EQ(ListGetSize(command->fWindow->fTargets), 1);
    EXPECT_EQ(ListAt(1, command->fWindow->fTargets), disc_);
    EXPECT_EQ(command->fWindow->fContext, world_);
    // The steps must be queued before the command is performed, because the modal run takes them
    // from the queue and returns only when the dialog has ended.
    QueueDialogAnswer(std::move(steps));
    return CatchFailure([&] { app->PerformCommand(command); });
  }
  static std::string Text(HWND dlg, int id) {
    char buf[256] = {};
    GetDlgItemText(dlg, id, buf, sizeof buf);
    return buf;
  }
  static std::string Artifact(const char* name) {
    return std::string(SK_ARTIFACTS_DIR) + "/DialogCommands." + name + ".png";
  }

  HINSTANCE library_ = nullptr;
  TDrawWorld* world_ = nullptr;
  TOval* disc_ = nullptr;
};

TEST_F(DialogCommands, CancelGivesBackEveryRecordAndLeavesNoUndo) {
  // Written gives the disc's records as bytes, so one comparison covers every value the dialog
  // might have touched.
  const std::vector<uint8_t> before = Written(disc_);
  std::string shownMass;
  auto ended = RunBodyDialog({Look([&](HWND dlg) {
                   shownMass = Text(dlg, 4);
                   SaveDialogImage(dlg, Artifact("BodyDialog"));
                 }),
                 TypeText(4, "2"), FocusItem(10), TypeText(10, "0.75"), FocusItem(13), SelectEntry(24, 2),
                 Look([&](HWND) {
                   // Each change was performed at once.
                   EXPECT_NE(Written(disc_), before);
                 }),
                 PressButton(IDCANCEL)});
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->code, kCancelled);
  EXPECT_FALSE(shownMass.empty());
  EXPECT_EQ(Written(disc_), before);
  EXPECT_TRUE(app->shown.empty());
  TCommand* last = app->GetLastCommand();
  // Having no last command at all also counts as nothing to undo.
  EXPECT_TRUE(!last || !last->fCanUndo);
  EXPECT_EQ(UnansweredDialogs(), 0);
}

TEST_F(DialogCommands, OkKeepsTheChangesWhichAreNotOfferedForUndo) {
  EXPECT_FALSE(RunBodyDialog({TypeText(4, "2"), FocusItem(10), SelectEntry(24, 2), PressButton(IDOK)}).has_value());
  Extended lower = 0, upper = 0;
  UnitCode unit = 0;
  int16_t enabled = 0;
  TEquation* mass = disc_->GetValueProperty(C("m___"), &lower, &upper, &unit, &enabled);
  ASSERT_NE(mass, nullptr);
  EXPECT_EQ(mass->fValue, 2);
  SKColor fill;
  ASSERT_TRUE(disc_->GetColorProperty(C("fiCo"), &fill, &enabled));
  // Entry 2 of the popup is full red, held as 0xFF00 in the red channel. The parentheses keep the
  // macro from splitting the braces at their commas.
  EXPECT_EQ(fill, (SKColor{0xFF00, 0, 0}));
  TCommand* last = app->GetLastCommand();
  EXPECT_TRUE(!last || !last->fCanUndo);
}

TEST_F(DialogCommands, AnIdOfNoObjectDialogFailsAsMemoryFull) {
  TObjectDialogCommand* command = NewDialogCommand();
  // The failure comes from initialising the command, so it never reaches PerformCommand, and the
  // pointer must not be used afterwards.
  auto f = CatchFailure([&] { command->IObjectDialogCommand(cArrowTool, disc_); });
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->code, kMemFullErr);  // and the command was freed
}

}  // namespace

namespace {

TEST_F(DialogCommands, TheWorldsBackgroundColourComesFromTheColourDialog) {
  InstallDialogServices();
  QueueColorAnswer(true, RGB(0, 128, 255));
  EXPECT_TRUE(world_->ChooseBackColor());
  EXPECT_EQ(world_->fBackColor, ColorFromDialog(0, 128, 255));
  // The refused answer carries colour 0, so a dialog result taken despite the refusal would turn
  // the background black and fail the last check.
  QueueColorAnswer(false, 0);
  EXPECT_FALSE(world_->ChooseBackColor());
  EXPECT_EQ(world_->fBackColor, ColorFromDialog(0, 128, 255));
  SetColorDialogProc(nullptr);
}

}  // namespace

namespace {

TEST_F(DialogCommands, ADialogAlreadyShowingTheObjectComesForwardAndTheSecondCommandEndsQuietly) {
  std::optional<Failure> second;
  auto ended = RunBodyDialog({Look([&](HWND) {
                                // The second command starts while the first dialog is still
                                // running, and its failure is caught inside the step so that it
                                // does not end the first run. It queues no steps of its own, since
                                // it ends before a dialog would ask for any.
                                second = CatchFailure([&] { NewDialogCommand()->IObjectDialogCommand(cBodyDialog, disc_); });
                              }),
                              PressButton(IDCANCEL)});
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->code, kQuietCancelErr);
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->code, kCancelled);
  EXPECT_EQ(UnansweredDialogs(), 0);
}

}  // namespace
