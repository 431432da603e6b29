// Mouse trackers under scripted ticks and moves: the hold delays of the three tracking modes,
// the grid snap that does not count a move to the same grid point, the rubber band that erases
// itself, and the capture given back when tracking fails.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "app/mouse_trackers.h"
#include "headless_fixture.h"
#include "platform/gdi.h"
#include "platform/message_loop.h"
#include "platform/window.h"
#include "tests/app/app_fixture.h"
#include "toolbox/port.h"
#include "toolbox/text.h"
#include "toolbox/utilities.h"
#include "world/shape_masses.h"

namespace headless {
namespace {

using namespace plat;

// Runs real tracker commands against a fake view, a scripted world and a real but bare window. The
// fixture hands the fakes to the trackers through the world and the view tracking services.
// Scripted trackers then run one step per round of the tracking loop, sending a move at once or
// posting a button message for a later round. Whether a step runs before or after the inherited
// TrackMouse decides which round sees its effect. Tests that read a tracker after PerformCommand
// must first clear its fFreesOnCompletion.
LRESULT plainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

// A world view of 200 by 150 pixels, ten pixels to the world unit, that notes what it is shown.
class FakeTrackView : public TEventHandler, public TrackingView {
 public:
  TEventHandler* TrackingHandler() override { return this; }
  // Does no rounding, so pixel 52 gives 5.2 and the snap to a grid point is left to the tracker
  // under test.
  ExtVector ViewToWorld(SKLongPt p) override { return {p.h / 10.0L, p.v / 10.0L}; }
  SKLongPt WorldToView(const ExtVector& w) override {
    return {int32_t(std::lround(double(w.x * 10))), int32_t(std::lround(double(w.y * 10)))};
  }
  // Both directions are the identity, so the grid axes coincide with the world axes and grid point
  // (5, 5) is pixel (50, 50).
  void GridTransforms(TransformRecord* toGrid, TransformRecord* fromGrid) override {
    *toGrid = *fromGrid = kIdentityTransform;
  }
  SKLongRect TrackExtent() override { return {0, 0, 200, 150}; }
  // Only answers whether the point lies outside the extent and scrolls nothing. The edges count as
  // inside: h = 200 gives false, h = 201 gives true.
  bool AutoScroll(SKLongPt p) override { return p.h < 0 || p.v < 0 || p.h > 200 || p.v > 150; }
  void SetTrackState(int16_t s) override { states.push_back(s); }
  void SetTrackStart(const ExtVector&, SKLongPt) override {}
  void MouseAt(const ExtVector&) override {}
  void ShowTracked(const ExtVector& w, SKLongPt) override { shown.push_back(w); }
  void ShowInfoKind(uint8_t, int16_t) override {}
  void ShowTrackingCursor(int16_t id) override { cursors.push_back(id); }
  void TrackingEnded() override { ended = true; }
  void RedrawNow() override {}

  std::vector<int16_t> states, cursors;
  std::vector<ExtVector> shown;
  bool ended = false;
};

// The target world of the trackers: a document world with scripted answers to the tracking
// questions.
class TTrackWorld : public TUIWorld {
 public:
  TrackingView* TrackingViewOf() override { return view; }
  Extended TrackGridStep() override { return step; }
  int16_t TrackMode() override { return mode; }
  void EndTracking() override { ++endings; }
  void EndCreation(TLink*) override { ++creations; }
  void BeforeTracking() override {}
  void FollowDrag() override {}
  // Borrowed from the fixture, which sets it in SetUp before any tracker asks for it.
  TrackingView* view = nullptr;
  Extended step = 1;  // a grid point every ten pixels
  int16_t mode = 1;
  int endings = 0;
  int creations = 0;
};

// Creates point after point; the points it accepts are noted.
class TClickTracker : public TCreateTracker {
 public:
  bool AcceptPoint(const ExtVector& p) override {
    accepted.push_back(p);
    return true;
  }
  // The script step runs after the inherited round, so a click posted here cannot be handled
  // before a later round. Once the script is used up, rounds go on without a step.
  TCommand* TrackMouse(int16_t phase, SKLongPt a, SKLongPt p, SKLongPt& n, bool moved) override {
    TCommand* result = TCreateTracker::TrackMouse(phase, a, p, n, moved);
    if (step < script.size()) script[step++]();
    return result;
  }
  std::vector<ExtVector> accepted;
  std::vector<std::function<void()>> script;
  size_t step = 0;
};

// Moves a body by the tracked distance; a scripted step runs in every round of the loop.
class TMoveTracker : public TMouseTracker {
 public:
  // Notes the state first, then runs the step, then the inherited round. A move made by step i
  // therefore shows in rounds[i + 1], not in rounds[i].
  TCommand* TrackMouse(int16_t phase, SKLongPt a, SKLongPt p, SKLongPt& n, bool moved) override {
    rounds.push_back({fTrackState, fPointChanged});
    if (step < script.size()) script[step++]();
    return TMouseTracker::TrackMouse(phase, a, p, n, moved);
  }
  // Records the body before it is changed; undo and the recovery after a failure depend on this
  // record. The body must be set before tracking gets this far.
  void PrepareChange() override { RecordTag(body, -2); }
  // Places the body at fNext itself rather than adding an offset, so a drag ending on grid point
  // (6, 5) leaves the pose at 6, 5. The failure is raised before the pose is touched, so whatever
  // the body shows at that moment comes from earlier live moves.
  void DoChange() override {
    if (fail) RaiseFailure(kMemFullErr, 0);
    body->SetWorldPose(ExtTriple{fNext.x, fNext.y, 0});
  }
  TOval* body = nullptr;
  bool fail = false;
  std::vector<std::pair<int16_t, int16_t>> rounds;  // track state and point-changed per round
  std::vector<std::function<void()>> script;
  size_t step = 0;
};

// A rubber band whose rounds run a scripted step each.
class TScriptedBand : public TFeedbackTracker {
 public:
  // The step runs after the inherited round has drawn, so a step that copies the window sees the
  // band of that same round.
  TCommand* TrackMouse(int16_t phase, SKLongPt a, SKLongPt p, SKLongPt& n, bool moved) override {
    TCommand* result = TFeedbackTracker::TrackMouse(phase, a, p, n, moved);
    if (step < script.size()) script[step++]();
    return result;
  }
  std::vector<std::function<void()>> script;
  size_t step = 0;
  // The window as a script step found it in the middle of tracking, kept for comparison after the
  // loop has ended.
  QImage seen;
};

// Global because the static helpers, the service callbacks and the scripts without captures all
// need the window; it is valid only between SetUp and TearDown.
HWND gWindow = nullptr;
SKViewPort* gPort = nullptr;

class PortOwner : public SKPortOwner {
 public:
  HWND PortWindow() const override { return hwnd; }
  bool IsMovable() const override { return false; }
  bool IsSizable() const override { return false; }
  SKPortOwner* ParentOwner() const override { return nullptr; }
  NonAbstractObject* AttachedView() const override { return nullptr; }
  HWND hwnd = nullptr;
};

class Trackers : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    // The window class and the drawing setup last for the whole process, so they are made by the
    // first test only, while the window and port are made anew for every test.
    static bool registered = false;
    if (!registered) {
      WNDCLASS wc;
      wc.lpfnWndProc = plainProc;
      wc.lpszClassName = "TrackerTest";
      RegisterClass(&wc);
      skInitDrawing();
      skInitFontCache();
      registered = true;
    }
    // Messages left over from an earlier test would otherwise be read by this test's tracking
    // loop.
    messageQueue().posted.clear();
    LoopState() = EventLoopState{};
    LoopState().firstIdle = false;
    app = new app_test::TTestApplication;
    IApplication(app);
    gWindow = CreateWindow("TrackerTest", "view", WS_POPUP | WS_VISIBLE, 0, 0, 200, 150, nullptr, 0, nullptr, nullptr);
    // The owner answers PortWindow with this handle, so it is set before the port is created from
    // the owner.
    owner.hwnd = gWindow;
    gPort = skNewViewPort(nullptr, &owner);
    skLinkViewPort(gPort);
    skSetPort(gPort);
    // Painted through the current port's device context, hence after skSetPort. The white ground
    // gives the image comparisons a known start.
    PatBlt(gDraw.dc, 0, 0, 200, 150, WHITENESS);
    ViewTracking& v = ViewTrackingServices();
    v.window = [](TEventHandler*) { return gWindow; };
    v.focus = [](TEventHandler*) {
      skSetPort(gPort);
      return true;
    };
    v.shownAndContains = [](TEventHandler*, SKLongPt) { return true; };
    world = new TTrackWorld;
    world->IUIWorld(nullptr);
    world->view = &view;
    body = NewOval();
    body->SetID(5);
    body->SetDefaultSize(0.5L);
    TLink::LinkAdd(world, body);
    NoteKeyEvent(VK_LBUTTON, true);  // the press that starts tracking
  }
  void TearDown() override {
    NoteKeyEvent(VK_LBUTTON, false);
    app->Free();
    world->FreeLinkedObjects();
    world->Free();
    skDisposeViewPort(gPort, 1);
    DestroyWindow(gWindow);
    // The services outlive the fixture, and their callbacks refer to the window and port just
    // disposed of, so they are put back to their defaults.
    ViewTrackingServices() = ViewTracking{};
  }
  // Sets the mode on the world before initialising, so the tracker finds it whenever it asks. The
  // caller owns the result until it is given to PerformCommand.
  TMoveTracker* Tracker(int16_t mode, SKLongPt press) {
    world->mode = mode;
    auto* t = new TMoveTracker;
    t->ITracker(2004, world, 1, 1);
    t->InitTrackerFromTarget(press, skTickCount(), 0);
    t->body = body;
    return t;
  }
  // Sent straight to the widget, so it has been handled when this returns. The left button is
  // reported as held, which makes it a drag rather than a hover.
  static void MoveTo(int h, int v) {
    QWidget* widget = WindowWidget(gWindow);
    QPoint at(h, v);
    QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton, Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &e);
  }
  // Posted rather than sent: the release waits in the queue until the loop fetches it, so the
  // round that posts it still runs to its end.
  static void Release(int h, int v) { PostMessage(gWindow, WM_LBUTTONUP, 0, MAKELONG(h, v)); }
  // The added millisecond makes up for the integer division: one tick is 1000 / 60 = 16, plus 1 =
  // 17 ms, just over a sixtieth of a second. Forty single calls give 680 ms, or 40.8 ticks, so the
  // surplus stays below one tick.
  static void Ticks(int n) { AdvanceClock(uint64_t(n) * 1000 / 60 + 1); }
  // Cuts the client area out of the window image as a deep copy, so later drawing does not alter
  // an image already taken.
  QImage Client() const {
    POINT o = ClientOrigin(gWindow);
    return WindowImage(gWindow)->copy(o.x, o.y, 200, 150);
  }
  static void WriteArtifact(const QImage& image) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QDir().mkpath(SK_ARTIFACTS_DIR);
    image.save(QString::fromStdString(std::string(SK_ARTIFACTS_DIR) + "/" + info->test_suite_name() + "." +
                                      info->name() + ".png"));
  }

  app_test::TTestApplication* app = nullptr;
  FakeTrackView view;
  PortOwner owner;
  TTrackWorld* world = nullptr;
  TOval* body = nullptr;
};

ExtTriple PoseOf(TOval* body) {
  ExtTriple pose;
  body->GetWorldPose(&pose, 1);
  return pose;
}

TEST_F(Trackers, AHeldPressStartsTrackingAfterItsDelayOnlyInMode2) {
  // State 2 is a press still waiting and state 1 is tracking. Mode 0 waits through all 40 ticks,
  // mode 1 tracks from the start, and mode 2 changes over somewhere after tick 10 and by tick 20.
  struct Row {
    int16_t mode;
    int16_t stateAt10, stateAt20, stateAt40;
  };
  for (Row row : {Row{0, 2, 2, 2}, Row{1, 1, 1, 1}, Row{2, 2, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << "mode " << row.mode);
    // The view is shared by the three rows, so the cursors of the row before must go.
    view.cursors.clear();
    SKLongPt p{50, 50};
    TMoveTracker* t = Tracker(row.mode, p);
    // Phase 0 is the press and phase 1 a later round. The tracker is driven by hand here, without
    // the application's loop, so the test controls the clock and must free the tracker itself.
    t->TrackMouse(0, p, p, p, true);
    std::vector<int16_t> cursorsAtPress = view.cursors;
    for (int tick = 1; tick <= 40; ++tick) {
      Ticks(1);
      t->TrackMouse(1, p, p, p, false);  // held still
      if (tick == 10) {
        EXPECT_EQ(t->fTrackState, row.stateAt10);
      } else if (tick == 20) {
        EXPECT_EQ(t->fTrackState, row.stateAt20);
      }
    }
    EXPECT_EQ(t->fTrackState, row.stateAt40);
    EXPECT_EQ(t->fPrepared, 0);  // holding still changes nothing
    if (row.mode == 2) {
      EXPECT_TRUE(cursorsAtPress.empty());  // its cursor waits for the hold
      EXPECT_EQ(view.cursors, std::vector<int16_t>{kTrackingCursor});
    }
    t->Free();
  }
}

TEST_F(Trackers, AMoveToTheSameGridPointIsNoChangeAndTheDragIsUndoable) {
  ExtTriple start = PoseOf(body);
  TMoveTracker* t = Tracker(1, {50, 50});
  t->fFreesOnCompletion = 0;  // kept to be read
  t->script = {[] { MoveTo(52, 53); },  // the same grid point (5, 5)
               [] { MoveTo(61, 50); },  // (6, 5)
               [] { MoveTo(64, 52); },  // (6, 5) again
               [] { Release(64, 52); }};
  app->PerformCommand(t);
  ASSERT_GE(t->rounds.size(), 4u);
  // Pixel (52, 53) is world (5.2, 5.3) and snaps back to (5, 5), so nothing changed; (61, 50) is
  // (6.1, 5) and snaps to (6, 5), a change; (64, 52) snaps to (6, 5) again.
  EXPECT_EQ(t->rounds[1].second, 0);
  EXPECT_EQ(t->rounds[2].second, 1);
  EXPECT_EQ(t->rounds[3].second, 0);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(world->endings, 1);
  ASSERT_EQ(app->fLastCommand, t);
  EXPECT_NEAR(double(PoseOf(body).x), 6, 1e-12);
  EXPECT_NEAR(double(PoseOf(body).y), 5, 1e-12);
  t->UndoIt();
  // Compared exactly, since undo puts back the recorded pose instead of computing one.
  EXPECT_EQ(PoseOf(body).x, start.x);
  EXPECT_EQ(PoseOf(body).y, start.y);
  t->RedoIt();
  EXPECT_NEAR(double(PoseOf(body).x), 6, 1e-12);
  // The application still points at the tracker, so it must let go before the tracker is freed, or
  // TearDown would meet a dangling pointer.
  app->fLastCommand = nullptr;
  t->Free();
}

TEST_F(Trackers, APressThatNeverMovesKeepsNothingForUndo) {
  TMoveTracker* t = Tracker(0, {50, 50});
  t->script = {[] { Release(50, 50); }};
  app->PerformCommand(t);  // frees the tracker: nothing to perform
  EXPECT_EQ(app->fLastCommand, nullptr);
}

TEST_F(Trackers, AFailureInsideTrackingGivesBackTheCaptureAndAFailedDragMovesNothing) {
  ExtTriple start = PoseOf(body);
  TMoveTracker* t = Tracker(1, {50, 50});
  TOval* moved = body;
  // The empty step leaves a whole round between the mouse move and the change of pose. The start
  // pose can only come back if the body was recorded before the third step moved it to (8, 6).
  t->script = {[] { MoveTo(80, 60); }, [] {},
               [moved] { moved->SetWorldPose(ExtTriple{8, 6, 0}); },  // follows the mouse live
               [] { RaiseFailure(2, 0); }};
  auto failure = CatchFailure([&] { app->PerformCommand(t); });  // frees the tracker
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, 2);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_FALSE(IsMouseStillDown());
  EXPECT_EQ(PoseOf(body).x, start.x);  // the begun change given up is read back
  EXPECT_EQ(PoseOf(body).y, start.y);

  // The first half ended with the button up, so the second drag needs a new press.
  NoteKeyEvent(VK_LBUTTON, true);
  TMoveTracker* u = Tracker(1, {50, 50});
  // This time tracking itself ends normally with a release, and the failure comes from DoChange.
  u->fail = true;
  u->script = {[] { MoveTo(80, 60); }, [] {},
               [moved] { moved->SetWorldPose(ExtTriple{8, 6, 0}); },  // follows the mouse live
               [] { Release(80, 60); }};
  failure = CatchFailure([&] { app->PerformCommand(u); });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, kMemFullErr);
  EXPECT_EQ(PoseOf(body).x, start.x);  // the before-snapshot read back
  EXPECT_EQ(PoseOf(body).y, start.y);
  EXPECT_EQ(app->fLastCommand, nullptr);
}

TEST_F(Trackers, ARubberBandDrawnTwiceLeavesTheImageAsItWas) {
  PatBlt(gDraw.dc, 0, 0, 90, 150, BLACKNESS);  // half dark, so that the band shows on both
  QImage before = Client();
  auto* band = new TFeedbackTracker;
  band->IFeedbackTracker(1100, world);
  band->DrawFeedbackFrame({20, 20}, {150, 110});
  QImage drawn = Client();
  WriteArtifact(drawn);
  EXPECT_NE(drawn, before);
  EXPECT_NE(drawn.pixel(20, 60), before.pixel(20, 60));    // on black
  // Column 149, not 150: the right edge of the frame is exclusive. Column 20 is its left edge and
  // lies in the dark part, which ends at 90.
  EXPECT_NE(drawn.pixel(149, 60), before.pixel(149, 60));  // on white
  // Drawing the same frame again inverts the same pixels back, which is how the band erases itself
  // without a saved background.
  band->DrawFeedbackFrame({20, 20}, {150, 110});
  EXPECT_EQ(Client(), before);
  band->Free();

  // Through the loop: the band follows the mouse, nothing of it stays, and its command is posted.
  auto* tracker = new TScriptedBand;
  tracker->IFeedbackTracker(1100, world);
  tracker->InitTrackerFromTarget({20, 20}, skTickCount(), 0);
  auto* posted = new TCommand;
  InitCommand(posted, 1101, nullptr, nullptr, nullptr);
  tracker->fCommandToPost = posted;
  // The third round replaces the band at (80, 60) by the one at (150, 110) before the step copies
  // the window, so a remnant of the smaller band would show up as differing pixels.
  tracker->script = {[] { MoveTo(80, 60); }, [] { MoveTo(150, 110); }, [&] { tracker->seen = Client(); },
                     [] { Release(150, 110); }};
  tracker->fFreesOnCompletion = 0;  // kept to be read
  app->PerformCommand(tracker);
  int differing = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) differing += tracker->seen.pixel(x, y) != drawn.pixel(x, y);
  EXPECT_EQ(differing, 0);  // the band from the anchor to the mouse, drawn once
  EXPECT_EQ(Client(), before);
  EXPECT_EQ(app->NextQueuedCommand(), posted);
  // The queue has handed the command over without performing it, so the test frees it.
  posted->Free();
  tracker->Free();
}

TEST_F(Trackers, AMousePointOutsideTheViewScrollsItAndIsPinned16PixelsBeyondItsEdge) {
  auto* band = new TFeedbackTracker;
  band->IFeedbackTracker(1100, world);
  SKLongPt p{20, 20};
  band->TrackConstrain(p, p, p);  // the anchor
  // The extent is 200 by 150, so (400, 300) is pinned to 200 + 16 and 150 + 16. For (-50, 70) only
  // h is pinned, to -16, and a point inside comes back unchanged with result 0.
  for (auto [out, pinned] : {std::pair<SKLongPt, SKLongPt>{{400, 300}, {216, 166}},
                             {{-50, 70}, {-16, 70}},
                             {{100, 60}, {100, 60}}}) {
    // Cleared so that every row is constrained afresh, as in a new round.
    band->fConstrainedThisStep = 0;
    SKLongPt next = out;
    band->TrackConstrain(p, p, next);
    EXPECT_EQ(next, pinned);
    EXPECT_EQ(band->fConstrainResult, out == pinned ? 0 : 1);
  }
  band->Free();
}

TEST_F(Trackers, ClickByClickCreationEndsOnTheFirstPointOrOnAKey) {
  for (bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "a key" : "a click on the first point");
    world->creations = 0;
    world->mode = 1;
    auto* t = new TClickTracker;
    t->ICreateTracker(2520, world, 0, 0, nullptr, nullptr);
    t->InitTrackerFromTarget({20, 20}, skTickCount(), 0);
    // With this set, a raised button does not end the tracking; points come from separate presses.
    t->fClickClick = 1;
    t->fFreesOnCompletion = 0;  // kept to be read
    NoteKeyEvent(VK_LBUTTON, false);  // between the clicks the button is up
    t->script = {[] { PostMessage(gWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(80, 60)); },
                 [] { PostMessage(gWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(120, 90)); },
                 [byKey] {
                   if (byKey)
                     PostMessage(gWindow, WM_KEYDOWN, VK_RETURN, 0);
                   else
                     PostMessage(gWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(21, 19));  // (2, 2) again
                 }};
    app->PerformCommand(t);
    // Only the clicks at (8, 6) and (12, 9) are offered to AcceptPoint. The starting press at (2,
    // 2) is not among them, nor is the closing click, whose pixel (21, 19) snaps from (2.1, 1.9)
    // to that same first point.
    ASSERT_EQ(t->accepted.size(), 2u);
    EXPECT_EQ(t->accepted[0].x, 8);
    EXPECT_EQ(t->accepted[1].y, 9);
    EXPECT_EQ(world->creations, 1);  // finished once
    EXPECT_EQ(app->fLastCommand, t);
    // Makes the application give up the command before it is freed, so the next pass starts
    // without a last command.
    app->CommitLastCommand();
    t->Free();
  }
}

}  // namespace
}  // namespace headless
