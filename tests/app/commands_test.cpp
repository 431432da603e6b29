// Commands through the application: the queue's order, performing with undo, redo and commit,
// the document's change count, and failures of event cycles.
#include "app_fixture.h"

#include "app/frame.h"
#include "toolbox/failure.h"
#include "toolbox/blocks.h"
#include "toolbox/utilities.h"
#include "toolbox/port.h"
#include "toolbox/services.h"
#include "app/app_commands.h"
#include "toolbox/command_numbers.h"

namespace app_test {
namespace {

using Lines = std::vector<std::string>;

// A lower priority number runs sooner, and equal numbers keep their posting order: 10, then the
// two 64s as posted, then 95. One poll runs one command, so four polls empty the queue. These
// commands cannot be undone, so each is freed right after its "do" and before the next one starts.
TEST_F(AppTest, QueuedCommandsRunByPriorityFirstComeFirstServed) {
  app->PostCommand(new TLogCommand("late", false, false, nullptr, 95));
  app->PostCommand(new TLogCommand("first 64", false, false, nullptr, 64));
  app->PostCommand(new TLogCommand("second 64", false, false, nullptr, 64));
  app->PostCommand(new TLogCommand("urgent", false, false, nullptr, 10));
  for (int i = 0; i < 4; ++i) app->PollEvent(false);
  EXPECT_EQ(Log(), (Lines{"do urgent", "free urgent", "do first 64", "free first 64", "do second 64",
                          "free second 64", "do late", "free late"}));
}

// Work that does a piece each time the queue runs it and stays queued between the pieces. The base
// method is what makes it not ready again, so the override calls it only when the rounds are used
// up.
class TWork : public TQueuedCommand {
 public:
  void DoQueuedWork() override {
    Log().push_back("work");
    // With rounds at 2, the first run leaves 1 and the command stays ready; the second reaches 0
    // and ends the readiness. A later run goes to -1 and does not call the base, so the failure
    // test depends on the raise alone.
    if (--rounds == 0) TQueuedCommand::DoQueuedWork();  // no more work: not ready
    if (fail) RaiseFailure(-108, 0);
  }
  int rounds = 2;
  bool fail = false;
};

// The queue does not free this command after a run, so the test keeps its pointer, makes it ready
// again and frees it itself at the end.
TEST_F(AppTest, QueuedWorkStaysQueuedAndRunsWhileReady) {
  auto* work = new TWork;
  work->IMenuCommand(1031);
  EXPECT_EQ(work->fPriority, 95);
  app->PostCommand(work);
  EXPECT_EQ(app->NextQueuedCommand(), nullptr);  // not ready yet
  // Being queued is not enough to be picked: until this is set the command is passed over, though
  // the queue holds it.
  work->fReady = 1;
  app->PollEvent(false);
  app->PollEvent(false);
  EXPECT_EQ(Log(), (Lines{"work", "work"}));
  EXPECT_EQ(app->fCommandQueue->fCount, 1);
  EXPECT_EQ(app->NextQueuedCommand(), nullptr);
  // A failure inside the work ends it without an alert.
  work->fReady = 1;
  work->fail = true;
  app->PollEvent(false);
  EXPECT_TRUE(app->shown.empty());
  work->Free();  // leaves the queue
  EXPECT_EQ(app->fCommandQueue->fCount, 0);
}

// The layers below the application post through the core's services: to the running
// application's queue, and with none running a self-freeing command is freed at once.
TEST_F(AppTest, PostingThroughTheCoreReachesOnlyARunningApplication) {
  PostToApplication(new TLogCommand("posted", false, false));
  EXPECT_EQ(app->fCommandQueue->fCount, 1);
  app->PollEvent(false);
  EXPECT_EQ(Log(), (Lines{"do posted", "free posted"}));

  // Ending the application clears both its registration in the core's services and the target. The
  // fixture's teardown frees whatever app points to, so the pointer needs a new object before the
  // test ends.
  app->Free();
  app = new TTestApplication;  // for TearDown; not started, so not registered
  EXPECT_EQ(AppServices().application, nullptr);
  EXPECT_EQ(gTarget, nullptr);
  Log().clear();
  // The log gets a "free" without a "do": the command is discarded, not performed.
  PostToApplication(new TLogCommand("orphan", false, false));
  EXPECT_EQ(Log(), (Lines{"free orphan"}));
  auto* kept = new TWork;
  kept->IMenuCommand(1031);
  PostToApplication(kept);  // not self-freeing: stays its maker's
  kept->Free();
  EXPECT_EQ(Log(), (Lines{"free orphan"}));
}

// One undo level, walked through as a table of steps that build on each other, so their order
// matters. A performed command stays as the last command until another undoable one replaces it:
// it is then committed if it is in its done state, but only freed if it was undone.
TEST_F(AppTest, PerformUndoRedoAndCommitKeepTheChangeCount) {
  TDocument doc;
  TLogCommand* a = nullptr;
  TLogCommand* b = nullptr;
  // The same menu command serves both directions: it undoes the last command when that is done and
  // redoes it when it is undone.
  auto undo = [&] { app->PerformCommand(app->DoMenuCommand(cUndo)); };
  struct Step {
    const char* what;
    std::function<void()> act;
    Lines log;
    int32_t changes;
    // A function rather than a pointer, because a and b get their values only when the step's
    // action runs, after the table is built.
    std::function<TCommand*()> last;
  };
  // The count follows the done changes: A makes it 1, undo 0, redo 1, B 2, undoing B 1. N and C
  // cause no change and leave it at 1. N cannot be undone either, so it does not displace A as the
  // last command.
  std::vector<Step> steps = {
      {"perform A", [&] { app->PerformCommand(a = new TLogCommand("A", true, true, &doc)); }, {"do A"}, 1,
       [&] { return a; }},
      {"undo", undo, {"undo A"}, 0, [&] { return a; }},
      {"undo again redoes", undo, {"redo A"}, 1, [&] { return a; }},
      {"a command that neither undoes nor changes",
       [&] { app->PerformCommand(new TLogCommand("N", false, false, &doc)); }, {"do N", "free N"}, 1,
       [&] { return a; }},
      {"perform B commits A", [&] { app->PerformCommand(b = new TLogCommand("B", true, true, &doc)); },
       {"commit A", "free A", "do B"}, 2, [&] { return b; }},
      {"undo B", undo, {"undo B"}, 1, [&] { return b; }},
      {"an undone command is freed uncommitted", [&] { app->PerformCommand(new TLogCommand("C", true, false, &doc)); },
       {"free B", "do C"}, 1, [&] { return app->fLastCommand; }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Log().clear();
    s.act();
    EXPECT_EQ(Log(), s.log);
    EXPECT_EQ(doc.fChangeCount, s.changes);
    EXPECT_EQ(app->fLastCommand, s.last());
  }
  // The count after a perform is at least 1, also when the 16-bit count wraps.
  doc.fChangeCount = 0xFFFF;
  // 0xFFFF plus one is 0 in 16 bits, which is raised to 1; the count of -7 below is likewise
  // brought up to 1.
  app->PerformCommand(new TLogCommand("D", true, true, &doc));
  EXPECT_EQ(doc.fChangeCount, 1);
  doc.fChangeCount = -7;
  app->PerformCommand(new TLogCommand("E", true, true, &doc));
  EXPECT_EQ(doc.fChangeCount, 1);
}

// The command belongs to PerformCommand from the call on: when DoIt fails it is freed before the
// failure reaches the caller, so c must not be used afterwards. It never becomes the last command.
TEST_F(AppTest, AFailedDoItFreesTheCommandAndPassesTheFailureOn) {
  auto* c = new TLogCommand("F", true, true);
  c->failWith = -108;
  std::optional<Failure> f = CatchFailure([&] { app->PerformCommand(c); });
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->code, -108);
  EXPECT_EQ(app->fLastCommand, nullptr);
  EXPECT_EQ(Log(), (Lines{"do F", "free F"}));
}

// Runs an event cycle inside its own DoIt, so two cycles are active at once, and both the inner
// command and this one fail.
class TNested : public TCommand {
 public:
  void DoIt() override {
    auto* inner = new TLogCommand("inner", false, false);
    inner->failWith = -39;
    gApplication->PostCommand(inner);
    gApplication->PollEvent(false);  // a nested cycle: its failure ends it silently
    // This line is reached only because the nested poll returns normally although the inner
    // command raised -39.
    Log().push_back("outer goes on");
    RaiseFailure(-108, MakeMessage(1100, 128));
  }
};

// Of the two failures only the outer -108 is shown, with its message unchanged; -39 leaves no
// trace. The depth must be 0 again after both cycles unwind, since it tells an outermost cycle
// from a nested one.
TEST_F(AppTest, OnlyTheOutermostCycleShowsAFailureAndOnlyOnce) {
  auto* outer = new TNested;
  InitCommand(outer, 1000, nullptr, nullptr, nullptr);
  outer->fCanUndo = outer->fCausesChange = 0;
  app->PostCommand(outer);
  app->PollEvent(false);
  EXPECT_EQ(Log(), (Lines{"do inner", "free inner", "outer goes on"}));
  ASSERT_EQ(app->shown.size(), 1u);
  EXPECT_EQ(app->shown[0], (std::pair<int16_t, int32_t>{-108, MakeMessage(1100, 128)}));
  EXPECT_EQ(LoopState().eventDepth, 0);
  // A cancellation (code 0) shows nothing.
  auto* cancelled = new TLogCommand("cancelled", false, false);
  cancelled->failWith = 0;
  app->PostCommand(cancelled);
  app->PollEvent(false);
  EXPECT_EQ(app->shown.size(), 1u);
}

TEST_F(AppTest, MenuCommandsTravelTheTargetChain) {
  // Logs the number it is asked for and passes the question on through the base method, so the
  // application behind it in the chain can still answer.
  struct THandler : TEventHandler {
    TCommand* DoMenuCommand(int16_t n) override {
      Log().push_back("asked " + std::to_string(n));
      return TEventHandler::DoMenuCommand(n);
    }
  };
  auto* view = new THandler;
  InitEventHandler(view, app);
  SetTarget(app, view);
  // The frame passes the item id; the twin bit goes.
  TCommand* quit = app->MenuEvent(cQuit | kTwinBit);
  ASSERT_NE(quit, nullptr);
  EXPECT_TRUE(quit->IsMember(600));
  quit->Free();
  EXPECT_EQ(app->MenuEvent(4321), nullptr);  // no handler answers
  EXPECT_EQ(Log(), (Lines{"asked 36", "asked 4321"}));
  // Destroying the target hands the role down the chain.
  view->Free();
  EXPECT_EQ(gTarget, app);
}

// The item's text and its enabled state are refreshed by SetupTheMenus, so each change of the last
// command is followed by that call before the text or the state is read.
TEST_F(AppTest, TheUndoItemNamesTheLastCommand) {
  plat::HWND frame = CreateFrameWindow("frame");
  ASSERT_EQ(app->fMainWindow, frame);
  auto text = [&] {
    char buf[100] = {};
    plat::GetMenuString(plat::GetMenu(frame), cUndo | kTwinBit, buf, sizeof buf, plat::MF_BYCOMMAND);
    return std::string(buf);
  };
  auto* cut = new TLogCommand("cut", true, true);
  // The word "Cut" in the menu comes from this number; the name given to the constructor is
  // private to the log.
  cut->fNumber = 103;
  app->PerformCommand(cut);
  app->SetupTheMenus();
  EXPECT_EQ(text(), "&Undo Cut\bCtrl+Z");
  EXPECT_EQ(GetCommandState(cUndo), 1);
  app->PerformCommand(app->DoMenuCommand(cUndo));
  app->SetupTheMenus();
  EXPECT_EQ(text(), "&Redo Cut\bCtrl+Z");
  app->CommitLastCommand();
  app->SetupTheMenus();
  EXPECT_EQ(GetCommandState(cUndo), 0);  // nothing to undo: greyed
  plat::DestroyWindow(frame);
  EXPECT_EQ(app->fMainWindow, nullptr);
}

}  // namespace
}  // namespace app_test

namespace app_test {
namespace {

// A selector filters the queue instead of taking its head: the first loop takes three of the five
// messages in posting order and leaves the two button ones. Later the button-up is taken ahead of
// the button-down posted before it.
TEST_F(AppTest, PollSelectorsTakeOnlyTheirMessages) {
  RegisterTestClass("TestPollPlain", plat::DefWindowProc);
  plat::HWND w = plat::CreateWindow("TestPollPlain", "w", plat::WS_POPUP, 0, 0, 20, 20, nullptr, 0, nullptr, nullptr);
  for (plat::UINT m : {plat::WM_LBUTTONDOWN, plat::WM_MOUSEMOVE, plat::WM_LBUTTONUP, plat::WM_KEYDOWN, plat::WM_USER})
    plat::PostMessage(w, m, 0, 0);
  plat::MSG m;
  std::vector<plat::UINT> taken;
  while (PollForEvent(app, kSelectAllButButtons, &m)) taken.push_back(m.message);
  EXPECT_EQ(taken, (std::vector<plat::UINT>{plat::WM_MOUSEMOVE, plat::WM_KEYDOWN, plat::WM_USER}));
  // A waiting button message is seen and left in the queue.
  ASSERT_TRUE(PollForEvent(app, kSelectButtonWaiting, &m));
  EXPECT_EQ(m.message, plat::WM_LBUTTONDOWN);
  EXPECT_EQ(plat::messageQueue().posted.size(), 2u);
  // The key message already went in the loop above, and the waiting buttons do not match, so
  // nothing is found.
  EXPECT_FALSE(PollForEvent(app, kSelectKeys, &m));
  ASSERT_TRUE(PollForEvent(app, kSelectButtonUp, &m));
  EXPECT_EQ(m.message, plat::WM_LBUTTONUP);
  ASSERT_TRUE(PollForEvent(app, kSelectButtonDown, &m));
  EXPECT_FALSE(PollForEvent(app, kSelectAny, &m));
  plat::DestroyWindow(w);
}

int gPainted = 0;
plat::LRESULT paintCounter(plat::HWND h, plat::UINT msg, plat::WPARAM wp, plat::LPARAM lp) {
  if (msg == plat::WM_PAINT) ++gPainted;
  // The default procedure validates the window on a paint message; without that the window would
  // stay invalid and be asked to paint again.
  return plat::DefWindowProc(h, msg, wp, lp);
}

TEST_F(AppTest, PaintingDuringTheWaitDoesNotEndIt) {
  RegisterTestClass("TestWaitPaint", paintCounter);
  plat::HWND w = plat::CreateWindow("TestWaitPaint", "w", plat::WS_POPUP, 0, 0, 20, 20, nullptr, 0, nullptr, nullptr);
  plat::ShowWindow(w, plat::SW_SHOW);
  plat::InvalidateRect(w, nullptr, plat::FALSE);
  // Reset after the window is shown, so that only paints made during the wait are counted.
  gPainted = 0;
  plat::MSG m;
  EXPECT_FALSE(WaitForEvent(app, 2, &m));  // the timer's null event
  EXPECT_EQ(gPainted, 1);
  plat::DestroyWindow(w);
}

}  // namespace
}  // namespace app_test

namespace app_test {
namespace {

// Switching the set does not change the frame directly: a message carries the news, so each row
// polls once before it looks. The player set has its own accelerators, while the debug and shell
// sets share one table. The last row puts the shell set back, so that is the menu attached when
// the frame is destroyed.
TEST_F(AppTest, TheFrameInstallsTheMenuSetTheMenuLayerChooses) {
  plat::HWND frame = CreateFrameWindow("frame");
  ASSERT_EQ(plat::GetMenu(frame), MenuSetMenu(kShellMenuSet));
  struct Row {
    int16_t set;
    int items;
    const char* accel;
  };
  for (Row r : {Row{kPlayerMenuSet, 4, "PLAYER"}, Row{kDebugMenuSet, 10, "SHELL"}, Row{kShellMenuSet, 9, "SHELL"}}) {
    SCOPED_TRACE(r.set);
    SwitchMenuSet(r.set);
    app->PollEvent(false);  // message 2024 reaches the frame
    EXPECT_EQ(plat::GetMenu(frame), MenuSetMenu(r.set));
    EXPECT_EQ(plat::GetMenuItemCount(plat::GetMenu(frame)), r.items);
    EXPECT_EQ(app->fAccelTable, plat::LoadAccelerators(GetResourceInstance(), r.accel));
  }
  // The close box asks for a quit command.
  plat::SendMessage(frame, plat::WM_CLOSE, 0, 0);
  TCommand* quit = app->NextQueuedCommand();
  ASSERT_NE(quit, nullptr);
  EXPECT_EQ(quit->fNumber, 600);
  quit->Free();
  EXPECT_TRUE(plat::IsWindow(frame));
  plat::DestroyWindow(frame);
  EXPECT_TRUE(plat::IsMenu(MenuSetMenu(kShellMenuSet)));  // the sets stay the menu layer's
}

}  // namespace
}  // namespace app_test

namespace app_test {
namespace {

TEST_F(AppTest, ThePortGivesItsWindowContextBackWhileTheLoopWaits) {
  RegisterTestClass("TestHeldDC", plat::DefWindowProc);
  plat::HWND w = plat::CreateWindow("TestHeldDC", "w", plat::WS_POPUP, 0, 0, 20, 20, nullptr, 0, nullptr, nullptr);
  plat::HPEN red = plat::CreatePen(plat::PS_SOLID, 1, plat::RGB(255, 0, 0));
  // The shared drawing state is filled in by hand, as if drawing in this window were under way
  // when the wait begins.
  gDraw.window = w;
  gDraw.dc = plat::GetDC(w);
  gDraw.phase = 2;
  plat::SelectObject(gDraw.dc, red);
  plat::MSG m;
  EXPECT_FALSE(WaitForEvent(app, 1, &m));
  ASSERT_NE(gDraw.dc, 0u);  // taken again, with its pen
  EXPECT_EQ(plat::GetCurrentObject(gDraw.dc, 1), red);
  // A pen must not be deleted while it is selected into a context, so the stock pen takes its
  // place first.
  plat::SelectObject(gDraw.dc, plat::GetStockObject(plat::BLACK_PEN));
  plat::ReleaseDC(w, gDraw.dc);
  plat::DeleteObject(red);
  gDraw.dc = 0;
  gDraw.window = nullptr;
  gDraw.phase = 0;
  plat::DestroyWindow(w);
}

}  // namespace
}  // namespace app_test

namespace app_test {
namespace {

// The clock is held by the fixture, so the second idle call falls at the same moment as the first
// and adds no box.
TEST_F(AppTest, LowMemoryIsToldAtMostOnceEveryTwoMinutes) {
  SetMemoryFiguresSource([] { return MemoryFigures{100000, 100}; });
  std::vector<std::string> boxes;
  plat::SetMessageBoxResponder([&](const plat::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return plat::IDOK;
  });
  LoopState().nextWarningTick = skTickCount();
  // A tick is a sixtieth of a second, about 16.7 ms, so 20 ms moves just past the next one.
  plat::AdvanceClock(20);
  HandleIdle(app, kIdleBegin);
  HandleIdle(app, kIdleBegin);
  EXPECT_EQ(boxes, std::vector<std::string>{"Low on Memory.  Some commands may not be enabled."});
  // 7200 ticks at 60 a second are 120000 ms, two minutes; the extra 20 ms carries the clock past
  // the limit.
  plat::AdvanceClock(7200 * 1000 / 60 + 20);
  HandleIdle(app, kIdleBegin);
  EXPECT_EQ(boxes.size(), 2u);
  // The responder refers to the local list of boxes, so it has to be removed before the test
  // returns.
  plat::SetMessageBoxResponder(nullptr);
  SetMemoryFiguresSource(nullptr);
}

}  // namespace
}  // namespace app_test

namespace app_test {
namespace {

// Setting a cursor returns the one before it, so the current cursor is read by swapping in none
// and putting the old one back at once.
plat::HCURSOR CurrentCursor() {
  plat::HCURSOR c = plat::SetCursor(0);
  plat::SetCursor(c);
  return c;
}

TEST_F(AppTest, TheWaitCursorLastsForItsScope) {
  plat::HCURSOR arrow = plat::LoadStandardCursor(plat::IDC_ARROW);
  plat::SetCursor(arrow);
  {
    WaitCursor wait;
    EXPECT_EQ(CurrentCursor(), plat::LoadStandardCursor(plat::IDC_WAIT));
  }
  EXPECT_EQ(CurrentCursor(), arrow);
}

}  // namespace
}  // namespace app_test
