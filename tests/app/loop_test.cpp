// The loop: idle calls at a handler's interval, the tracking loop under capture
// fed by the user's moves, and a real top-level window with the "SHELL" menu bar that runs
// until a quit arrives through its menu accelerators.
#include "app_fixture.h"

#include "app/frame.h"
#include "platform/menu.h"

#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWidget>

using namespace plat;

namespace app_test {
namespace {

class TIdler : public TEventHandler {
 public:
  int16_t DoIdle(IdlePhase phase) override {
    calls.push_back({phase, TickCount64()});
    return 0;
  }
  std::vector<std::pair<IdlePhase, uint64_t>> calls;
};

// The fixture holds the clock: each wait moves it on to the idle timer at once.
TEST_F(AppTest, IdleHandlersAreCalledAtTheirIntervalAndNeverMeansNever) {
  auto* every20 = new TIdler;  // 20 ticks: a third of a second
  auto* never = new TIdler;
  InitEventHandler(never, app);
  InitEventHandler(every20, never);
  every20->fIdleInterval = 20;
  SetTarget(app, every20);
  const uint64_t start = TickCount64();
  while (TickCount64() - start < 2000) app->PollEvent(true);
  EXPECT_TRUE(never->calls.empty());
  // The begin phase at the first wait's end, then one call each 20 ticks: seven in two seconds.
  ASSERT_EQ(every20->calls.size(), 7u);
  EXPECT_EQ(every20->calls[0].first, kIdleBegin);
  for (size_t i = 1; i < every20->calls.size(); ++i) {
    EXPECT_EQ(every20->calls[i].first, kIdleContinue);
    EXPECT_EQ(every20->calls[i].second - every20->calls[i - 1].second, 334u) << i;  // 20 ticks, rounded up
  }
  // Input ends the idle period with the end phase, at once.
  const uint64_t before = TickCount64();
  PostMessage(nullptr, WM_USER, 0, 0);
  app->PollEvent(true);
  EXPECT_EQ(every20->calls.back().first, kIdleEnd);
  EXPECT_EQ(every20->calls.back().second, before);
  SetTarget(app, app);
  every20->Free();
  never->Free();
}

// Stands for a view: its window for the capture; the point is always inside it.
HWND gViewWindow = nullptr;
bool gInside = true;

class TScriptedTracker : public TCommand {
 public:
  explicit TScriptedTracker(TEventHandler* view) {
    InitCommand(this, 6000, nullptr, view, nullptr);
    fTracksMouse = 1;
    fCanUndo = fCausesChange = 0;
    fMousePoint = {10, 10};
  }
  ~TScriptedTracker() override { Log().push_back("tracker freed"); }
  TCommand* TrackMouse(int16_t phase, SKLongPt anchor, SKLongPt previous, SKLongPt& next, bool moved) override {
    seen.push_back({phase, next});
    captured.push_back(GetCapture() == gViewWindow);
    if (step < script.size()) script[step++]();  // the user goes on moving
    return TCommand::TrackMouse(phase, anchor, previous, next, moved);
  }
  void DoIt() override { Log().push_back("performed"); }
  std::vector<std::pair<int16_t, SKLongPt>> seen;
  std::vector<bool> captured;
  std::vector<std::function<void()>> script;
  size_t step = 0;
};

void moveIn(HWND w, QPoint at) {
  QWidget* widget = WindowWidget(w);
  QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton, Qt::LeftButton,
                Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &e);
}

class Tracking : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    RegisterTestClass("TestTrackView", DefWindowProc);
    gViewWindow = CreateWindow("TestTrackView", "view", WS_POPUP, 50, 50, 200, 150, nullptr, 0, nullptr, nullptr);
    elsewhere = CreateWindow("TestTrackView", "other", WS_POPUP, 300, 50, 100, 100, nullptr, 0, nullptr, nullptr);
    ViewTracking& v = ViewTrackingServices();
    v.window = [](TEventHandler*) { return gViewWindow; };
    v.shownAndContains = [](TEventHandler*, SKLongPt) { return gInside; };
    InitEventHandler(&view, app);
    gInside = true;
    NoteKeyEvent(VK_LBUTTON, true);  // the press that started tracking
  }
  void TearDown() override {
    DestroyWindow(gViewWindow);
    DestroyWindow(elsewhere);
    AppTest::TearDown();
  }
  TEventHandler view;
  HWND elsewhere = nullptr;
};

TEST_F(Tracking, MovesUnderCaptureAndAReleaseEndTheLoop) {
  auto* t = new TScriptedTracker(&view);
  t->fFreesOnCompletion = 0;  // kept to be read
  t->script = {
      [] { moveIn(gViewWindow, {20, 15}); },
      [&] { moveIn(elsewhere, {5, 5}); },  // captured: it comes to the view as (255, 5)
      [] { moveIn(gViewWindow, {30, 20}); },
      // The release arrives while the key state still reads "down".
      [] { PostMessage(gViewWindow, WM_LBUTTONUP, 0, MAKELONG(30, 20)); },
  };
  app->PerformCommand(t);
  std::vector<std::pair<int16_t, SKLongPt>> expect = {
      {0, {10, 10}}, {1, {20, 15}}, {1, {255, 5}}, {1, {30, 20}}, {2, {30, 20}}};
  EXPECT_EQ(t->seen, expect);
  for (bool c : t->captured) EXPECT_TRUE(c);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(Log(), (std::vector<std::string>{"performed"}));
  t->Free();
}

TEST_F(Tracking, AReleaseOutsideTheViewPerformsNothing) {
  gInside = false;
  auto* t = new TScriptedTracker(&view);
  t->script = {[] { PostMessage(gViewWindow, WM_LBUTTONUP, 0, 0); }};
  app->PerformCommand(t);
  EXPECT_EQ(Log(), (std::vector<std::string>{"tracker freed"}));
  EXPECT_EQ(GetCapture(), nullptr);
}

// Moves made before the release are followed, however they meet the loop's polls: queued
// together with the release, or arriving while the loop polls for other messages.
TEST_F(Tracking, EveryMoveBeforeTheReleaseIsFollowed) {
  // A release queued behind two moves.
  auto* t = new TScriptedTracker(&view);
  t->fFreesOnCompletion = 0;
  t->script = {[] {
    moveIn(gViewWindow, {20, 15});
    moveIn(gViewWindow, {30, 20});
    PostMessage(gViewWindow, WM_LBUTTONUP, 0, MAKELONG(30, 20));
  }};
  app->PerformCommand(t);
  std::vector<std::pair<int16_t, SKLongPt>> expect = {{0, {10, 10}}, {1, {20, 15}}, {1, {30, 20}}, {2, {30, 20}}};
  EXPECT_EQ(t->seen, expect);
  t->Free();

  // A move that arrives n event passes later, so that some n bring it in while the loop polls
  // for something else than moves.
  struct Relay : QObject {
    int left = 0;
    bool event(QEvent*) override {
      if (--left > 0)
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
      else
        moveIn(gViewWindow, {30, 20});
      return true;
    }
  };
  for (int passes = 1; passes <= 8; ++passes) {
    SCOPED_TRACE(passes);
    Relay relay;
    relay.left = passes;
    NoteKeyEvent(VK_LBUTTON, true);
    auto* late = new TScriptedTracker(&view);
    late->fFreesOnCompletion = 0;
    late->script = {[&] { QCoreApplication::postEvent(&relay, new QEvent(QEvent::User)); }, [] {}, [] {}, [] {},
                    [] {}, [] { PostMessage(gViewWindow, WM_LBUTTONUP, 0, MAKELONG(30, 20)); }};
    app->PerformCommand(late);
    ASSERT_FALSE(late->seen.empty());
    EXPECT_EQ(late->seen.back(), (std::pair<int16_t, SKLongPt>{2, {30, 20}}));
    late->Free();
  }
}

// The program's shape in small: a real top-level frame with the "SHELL" menu bar; the user's
// keys reach the loop, the accelerators run the menu set-up first, and a quit ends the loop.
class TShellApp : public TTestApplication {
 public:
  void InitMainWindow() override { CreateFrameWindow("Skelvar II"); }
};

class TUser : public TEventHandler {
 public:
  int16_t DoIdle(IdlePhase) override {
    HWND frame = gApplication->fMainWindow;
    if (step == 0) {
      visibleAtIdle = IsWindowVisible(frame);
      if (QMenuBar* bar = WindowMenuBar(frame)) barItems = int(bar->actions().size());
      press(Qt::Key_Control, Qt::ControlModifier);
      press(Qt::Key_Z, Qt::ControlModifier);  // Undo: greyed, nothing to undo
    } else if (step == 1) {
      press(Qt::Key_Q, Qt::ControlModifier);  // Exit
    }
    ++step;
    return 0;
  }
  TCommand* DoMenuCommand(int16_t command) override {
    commands.push_back(command);
    return TEventHandler::DoMenuCommand(command);
  }
  void press(Qt::Key key, Qt::KeyboardModifiers mods) {
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(WindowWidget(gApplication->fMainWindow), &e);
  }
  int step = 0;
  bool visibleAtIdle = false;
  int barItems = 0;
  std::vector<int16_t> commands;
};

TEST_F(AppTest, ARealWindowWithTheShellMenuRunsTheLoopUntilAQuit) {
  delete app;
  auto* shell = new TShellApp;
  app = shell;
  IApplication(shell);
  LoopState().firstIdle = true;
  TUser user;
  InitEventHandler(&user, shell);
  user.fIdleInterval = 1;
  SetTarget(shell, &user);
  shell->Run();
  EXPECT_TRUE(LoopState().quit);
  EXPECT_TRUE(user.visibleAtIdle);  // shown at the first idle moment
  EXPECT_EQ(user.barItems, 9);
  EXPECT_EQ(user.commands, std::vector<int16_t>{36});  // the greyed Undo sent nothing
  SetTarget(shell, shell);
  DestroyWindow(shell->fMainWindow);
}

}  // namespace
}  // namespace app_test

namespace app_test {
namespace {

class TStartApp : public TTestApplication {
 public:
  void OpenNew(int16_t command) override { Log().push_back("new " + std::to_string(uint16_t(command))); }  // 41470 in the same 16 bits
  void OpenOld(int16_t command, const OpenFileReply& reply) override {
    Log().push_back("open " + std::to_string(uint16_t(command)) + " " + std::string(reply.name.view()) + " " +
                    std::to_string(reply.fileType == MakeFourCharCode("kv X")));
  }
};

TEST_F(AppTest, TheFirstIdleMomentShowsTheFrameDropsTheSplashAndOpensTheStartDocument) {
  struct Row {
    std::string startDocument;
    std::string opened;
  };
  for (const Row& r : {Row{"", "new 41470"}, Row{"/nowhere/world.sk", "open 41470 /nowhere/world.sk 1"}}) {
    SCOPED_TRACE(r.startDocument);
    app->Free();
    app = new TStartApp;
    IApplication(app);
    Log().clear();
    RegisterTestClass("TestStartWindow", DefWindowProc);
    HWND frame = CreateWindow("TestStartWindow", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, 0, nullptr, nullptr);
    HWND splash = CreateWindow("TestStartWindow", "SplashScreen", WS_POPUP, 0, 0, 50, 50, nullptr, 0, nullptr, nullptr);
    app->fMainWindow = frame;
    LoopState().firstIdle = true;
    LoopState().splash = splash;
    LoopState().startDocument = r.startDocument;
    PostMessage(frame, WM_USER, 0, 0);
    MSG m;
    EXPECT_TRUE(WaitForEvent(app, 1, &m));  // a message is no idle moment
    EXPECT_FALSE(IsWindowVisible(frame));
    EXPECT_FALSE(WaitForEvent(app, 1, &m));
    EXPECT_TRUE(IsWindowVisible(frame));
    EXPECT_FALSE(IsWindow(splash));
    EXPECT_EQ(Log(), std::vector<std::string>{r.opened});
    EXPECT_FALSE(WaitForEvent(app, 1, &m));  // once only
    EXPECT_EQ(Log().size(), 1u);
    DestroyWindow(frame);
  }
}

}  // namespace
}  // namespace app_test
