// Through the session driver: the About box from the frame's command, the framework's memory
// information from its about command, and an error alert and
// a run status shown from their templates while the program runs, answered by script, the
// answers reaching their callers.
#include <gtest/gtest.h>

#include "core/command.h"
#include "dialog_fixture.h"
#include "dialogs/basic_items.h"
#include "platform/accelerator.h"
#include "dialogs/dialog_window.h"
#include "platform/dialog.h"
#include "run/engine_binding.h"
#include "run/runstatus.h"
#include "tests/session/session_driver.h"
#include "toolbox/blocks.h"
#include "toolbox/resources.h"
#include "app/app_commands.h"

using namespace plat;

namespace {

// Work the application performs: an error alert, then a status that asks whether to go on.
class TAlertingCommand : public TCommand {
 public:
  // Both calls wait for their dialog's answer, so the two dialogs come up one after the other, in
  // this order.
  void DoIt() override {
    skErrorAlert(kMemFullErr, 0);
    // Without an engine every status is reported.
    goesOn = HandleEngineRunStatus(nullptr, int16_t(2109 - 29999), 1);
    // Set last, so it tells that both dialogs were answered and returned.
    done = true;
  }
  // Static, so the results can be read without touching the command after it was posted. The -1
  // differs from both expected answers, 1 and 0.
  static inline int16_t goesOn = -1;
  static inline bool done = false;
};

// Scripted answers are global state, so they are cleared before a test and again after it; an
// answer left over from one test cannot reach the next.
struct SessionDialogs : testing::Test {
  void SetUp() override {
    InstallDialogServices();
    ClearDialogAnswers();
    SetDialogScripting(true);
  }
  void TearDown() override {
    SetDialogScripting(false);
    ClearDialogAnswers();
  }
  // Keeps the dialog's text and writes its image, as the user sees it.
  DialogStep Seen(session::Session& s, const std::string& name, std::string* text) {
    // The step runs later, when the dialog is up. The name is therefore copied, while the session
    // and the string behind text must outlive the queued answer.
    return Look([&s, name, text](HWND dlg) {
      char t[512];
      GetDlgItemText(dlg, 100, t, sizeof t);
      *text = t;
      s.WriteArtifact(s.Grab(dlg), name);
    });
  }
};

TEST_F(SessionDialogs, TheAboutBoxComesWithTheFramesCommandAndGoesWithOk) {
  session::Session s;
  std::string memory;
  // Queued before the command is chosen, because the box is modal and the script has to be waiting
  // when it opens.
  QueueDialogAnswer({Look([&](HWND dlg) {
                       char t[64];
                       GetDlgItemText(dlg, 103, t, sizeof t);
                       memory = t;
                       EXPECT_FALSE(IsWindowEnabled(s.Frame())) << "the frame waits for the box";
                       s.WriteArtifact(s.Grab(dlg));
                     }),
                     PressButton(IDOK)});
  s.ChooseCommand(cAbout);
  s.WaitForIdle();
  // Zero left over proves that the box really came up and used its answer.
  EXPECT_EQ(UnansweredDialogs(), 0);
  EXPECT_NE(memory.find(" KB"), std::string::npos);
  EXPECT_TRUE(IsWindowEnabled(s.Frame()));
}

// The framework application's about command (1): the memory information dialog shows the
// free resources and the free memory (in thousands of bytes) as they stood when it opened.
TEST_F(SessionDialogs, TheAboutCommandShowsTheMemoryAsItStoodWhenTheDialogOpened) {
  session::Session s;
  // Static, so that the source below can read it without a capture. The value is assigned
  // separately because a static initializer runs a single time.
  static uint64_t freeBytes = 0;
  freeBytes = 123456789;
  SetMemoryFiguresSource([] { return MemoryFigures{freeBytes, 87}; });
  std::string resources, memory;
  QueueDialogAnswer({Look([&](HWND dlg) {
                       char t[64];
                       GetDlgItemText(dlg, 1010, t, sizeof t);
                       resources = t;
                       // Changed between the two reads: the memory line read next must still show
                       // the first figure.
                       freeBytes = 1000;  // what changes now is not shown
                       GetDlgItemText(dlg, 1011, t, sizeof t);
                       memory = t;
                       s.WriteArtifact(s.Grab(dlg));
                     }),
                     PressButton(IDOK)});
  s.ChooseCommand(1);
  s.WaitForIdle();
  // Taken out before the checks, so that the test's figures do not stay in force for later tests.
  SetMemoryFiguresSource(nullptr);
  EXPECT_EQ(UnansweredDialogs(), 0);
  EXPECT_EQ(resources, "    Free Resources   87 %  ");
  // Thousands, not units of 1024: 123456789 bytes give 123456, with the remainder dropped;
  // division by 1024 would give 120563.
  EXPECT_EQ(memory, "    Free Memory      123456 K");
  EXPECT_TRUE(s.App()->errors.empty());
}

TEST_F(SessionDialogs, AnErrorAlertAndARunStatusFromTheirTemplatesAnsweredByScript) {
  struct Row {
    int button;
    int16_t goesOn;
  } rows[] = {{IDOK, 1}, {IDCANCEL, 0}};
  // The alert is closed with OK in both rows; the button on the status alone decides between 1 and
  // 0.
  for (const Row& r : rows) {
    session::Session s;
    std::string alertText, statusText;
    // Answers are used in the order they are queued: the alert's first, then the status's.
    QueueDialogAnswer({Seen(s, "SessionDialogs.ErrorAlert", &alertText), PressButton(IDOK)});
    QueueDialogAnswer({Seen(s, "SessionDialogs.RunStatus", &statusText), PressButton(r.button)});
    // Reset for the second row, which would otherwise pass on the first row's flag.
    TAlertingCommand::done = false;
    auto* command = new TAlertingCommand;
    InitCommand(command, 1, nullptr, nullptr, nullptr);
    s.App()->PostCommand(command);
    s.WaitForIdle();
    ASSERT_TRUE(TAlertingCommand::done);
    EXPECT_EQ(UnansweredDialogs(), 0);
    // rfind from position 0 matches at the start of the text and nowhere else, so this is a test
    // of the prefix.
    EXPECT_EQ(alertText.rfind("The operation could not be completed, because ", 0), 0u) << alertText;
    EXPECT_NE(statusText.find("Go on?"), std::string::npos) << statusText;
    EXPECT_EQ(TAlertingCommand::goesOn, r.goesOn);
    EXPECT_TRUE(s.MessageBoxTexts().empty()) << "no plain message box stands in";
  }
}

class SessionDialogTables : public DialogTest {};

TEST_F(SessionDialogTables, DeactivationGivesBackTheAcceleratorsInForceBefore) {
  session::Session s;
  Install("accelerators \"FLOATER\"\n  \"N\" 16394 ctrl\nend\naccelerators \"PLAYER\"\n  \"R\" 1031 ctrl\nend\n");
  // A table other than the shell's is put in force, so that giving back the shell's table by
  // mistake would show.
  const HACCEL before = LoadAccelerators(GetResourceModule(), "PLAYER");
  s.App()->fAccelTable = before;
  TDialogWindow* w = NewDialogWindow(1104, nullptr);
  ASSERT_NE(w, nullptr);
  HACCEL during = 0;
  // The table is read from inside the modal run, the one time at which the dialog's own is in
  // force.
  QueueDialogAnswer({Look([&](HWND) { during = s.App()->fAccelTable; }), PressButton(IDCANCEL)});
  // Cancelling returns the dialog's number.
  EXPECT_EQ(w->RunModal(), 1104);
  EXPECT_NE(during, before) << "the dialog's own table while it is active";
  EXPECT_NE(during, HACCEL(0));
  EXPECT_EQ(s.App()->fAccelTable, before) << "not the shell's table: the one in force before";
}

TEST_F(SessionDialogTables, AModelessDialogTakesItsKeysFromTheProgramsLoop) {
  session::Session s;
  // The description makes item 4 a plain edit; it is replaced below by a checked one that refuses
  // bad text.
  Install("descriptions\n 1104 \"1;1;1;TEditText 4 'edit'\"\nend\n");
  // Static for the sake of the handler without captures, and so set back to 0 by hand.
  static int alerts;
  alerts = 0;
  Services().runMessageDialog = [](int16_t n, const PString&) {
    // Counts message 299 alone; the comparison adds 1 or 0.
    alerts += n == 299;
    return 1;
  };
  auto* w = new TSelectionDialogWindow;
  DialogOpenRecord r;
  r.window = w;
  r.idCopy = r.cancelResult = r.dialogId = 1104;
  w->Open(r, nullptr, nullptr);
  TNativeDialog* d = w->fNative;
  ReplaceItem<TCheckedEdit>(d, 4);
  w->ShowModeless();
  HWND dlg = d->fHwnd;
  ShowWindow(dlg, SW_SHOW);
  TypeText(4, "bad")(dlg);
  s.Key(Qt::Key_Return);
  // A fixed number of polls lets the key travel through the program's loop without the test
  // hanging if nothing arrives.
  for (int i = 0; i < 20; ++i) s.App()->PollEvent(false);
  EXPECT_EQ(alerts, 1) << "Enter in the invalid field: one alert";
  EXPECT_TRUE(IsWindow(dlg)) << "and the dialog stays";
  s.Key(Qt::Key_Escape);
  for (int i = 0; i < 20; ++i) s.App()->PollEvent(false);
  EXPECT_FALSE(IsWindow(dlg)) << "Escape cancels it";
  // Escape leaves without checking the field, though it still holds the bad text.
  EXPECT_EQ(alerts, 1);
}

// Counts the refreshes the queue performs for it.
class TRefreshedDialog : public TSelectionDialogWindow {
 public:
  // Neither override calls its base, so the counts show just what reached the dialog. rebuilds
  // adds up the arguments: a request with 0 leaves it unchanged.
  int refreshes = 0, rebuilds = 0;
  void RefreshItems() override { ++refreshes; }
  void UpdateSelectionParts(int16_t rebuild) override { rebuilds += rebuild; }
};

TEST_F(SessionDialogTables, TheDeferredRefreshRunsFromTheQueueWhileTheDialogIsShown) {
  session::Session s;
  Install();
  auto* w = new TRefreshedDialog;
  DialogOpenRecord r;
  r.window = w;
  r.idCopy = r.cancelResult = r.dialogId = 1104;
  w->Open(r, nullptr, nullptr);
  TCommandQueue* queue = s.App()->fCommandQueue;
  // List positions start at 1; 0 or less means not found.
  ASSERT_EQ(ListGetIndex(w->fRefresh, queue) > 0, true) << "posted at open";
  auto pump = [&] {
    for (int i = 0; i < 5; ++i) s.App()->PollEvent(false);
  };
  // Made while the dialog is hidden, this request has to stay pending instead of being lost.
  w->RequestRefresh(0);
  pump();
  EXPECT_EQ(w->refreshes, 0) << "not while the dialog is not shown";
  w->ShowModeless();
  ShowWindow(w->fNative->fHwnd, SW_SHOW);
  pump();
  // The window's set-up fills the items, then the pending refresh runs, once.
  const int afterSetUp = w->refreshes - 1;
  EXPECT_EQ(afterSetUp, 1);
  // A request with 1 goes to UpdateSelectionParts, which here refreshes nothing: rebuilds becomes
  // 1 and the refreshes stay at 2, which is afterSetUp + 1.
  w->RequestRefresh(1);
  pump();
  EXPECT_EQ(w->rebuilds, 1);
  EXPECT_EQ(w->refreshes, afterSetUp + 1);
  pump();
  EXPECT_EQ(w->refreshes, afterSetUp + 1) << "nothing pending: nothing done";
  // Copied before the window goes, so that the lookup after it needs nothing from the dialog.
  TRefreshCommand* refresh = w->fRefresh;
  DestroyWindow(w->fNative->fHwnd);
  EXPECT_LT(ListGetIndex(refresh, queue), 1) << "freed, and so dequeued, with its window";
}

}  // namespace
