// The world window's satellites on the real windows of a session: the tool strip's buttons
// and group rows (with the hold time under the scripted clock), the scroll bars scrolling the
// main view, the coordinates view following the mouse, and the frame indicator showing and
// scrubbing recorded frames with its throttled redraws.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QTimer>
#include <functional>
#include <vector>

#include "app/application.h"
#include "headless_fixture.h"
#include "platform/window.h"
#include "run/runcmd.h"
#include "tests/session/session_driver.h"
#include "toolbox/utilities.h"
#include "world/refframe.h"
#include "world/shape_masses.h"
#include "world/unithandler.h"
#include "worldview/coordsview.h"
#include "worldview/frameindic.h"
#include "worldview/mainview.h"
#include "worldview/rulers.h"
#include "worldview/scrollbars.h"
#include "worldview/toolstrip.h"
#include "worldview/worldwindow.h"

namespace headless {
namespace {

// The program's world document hands the menu commands to its world; the session's plain
// document is given the same step, between it and the application.
struct WorldMenus : TEventHandler {
  TCommand* DoMenuCommand(int16_t command) override {
    int16_t handled = 0;
    TCommand* c = world->DoMenuCommand(command, &handled);
    return handled ? c : TEventHandler::DoMenuCommand(command);
  }
  TUIWorld* world = nullptr;
};

struct Satellites : HeadlessWorld {
  Satellites() {
    InitOffScreenModule();
    InitMainWorldViewModule();
    ApplyApplicationGridLimits();
    if (!world->fUnitHandler) Add(NewUnitHandler(), 50);
    world->fRefFrame->fScale->SetValue(20);  // pixels per metre
    // The tests lay the satellites out themselves, starting from the main view alone (a new
    // world's window shows the tool strip, the scroll bars and the inline frame indicator).
    world->fShowToolStrip = world->fShowScrollBars = 0;
    world->fLayoutFlags = 0;
    window = session.NewDocumentWindow(
        [&](TDocumentWindow* w) {
          world->fWindow = w;
          world->MakeWindows(w->fDocument);
        },
        "World", {10, 10, 530, 390});
    menus.world = world;
    InitEventHandler(&menus, window->fDocument->fNextHandler);
    window->fDocument->fNextHandler = &menus;
    session.WaitForIdle();
  }
  ~Satellites() override {
    world->StopRunCommands();
    world->CloseFrameSubviews();
  }
  TPaletteFrame* Strip() { return static_cast<TPaletteFrame*>(world->fToolStrip); }
  TToolPalette* Button(int16_t shown) { return Strip()->ButtonShowing(shown); }
  plat::POINT At(TView* v, int h, int vv) { return session.ScreenPoint(v, {h, vv}); }
  QImage Shown() {
    session.WaitForIdle();
    return session.Grab(window->PlatformWindow());
  }
  // The image point of a view point.
  QPoint InImage(TView* v, int h, int vv) {
    plat::POINT s = At(v, h, vv);
    plat::RECT f = session.WindowFrame(window->PlatformWindow());
    return QPoint(s.x - f.left, s.y - f.top);
  }
  // Black pixels in a rectangle of a view.
  int BlackIn(const QImage& img, TView* v, int l, int t, int r, int b) {
    int n = 0;
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x)
        if (qGray(img.pixel(InImage(v, x, y))) < 64) ++n;
    return n;
  }
  void Gesture(const std::vector<std::function<void()>>& steps) { session.Gesture(steps); }
  Extended OriginX() { return world->fRefFrame->fOriginX->GetConstant(); }
  Extended OriginY() { return world->fRefFrame->fOriginY->GetConstant(); }

  WorldMenus menus;
  session::Session session;
  TDocumentWindow* window = nullptr;
};

// ---- the tool strip ----

TEST_F(Satellites, ClickingAButtonChoosesItsToolAndTheButtonShowsThePressCount) {
  world->SetShowToolStrip(1);
  session.WaitForIdle();
  TToolPalette* rect = Button(2503);
  ASSERT_NE(rect, nullptr);
  const int plain = BlackIn(Shown(), rect, 2, 2, 27, 18);
  session.Click(At(rect, 14, 10));
  session.WaitForIdle();
  EXPECT_EQ(world->fTool, 2503);
  EXPECT_EQ(world->fToolClicks, 1);
  const QImage once = Shown();
  const int current = BlackIn(once, rect, 2, 2, 27, 18);
  EXPECT_GT(current, plain + 100) << "the current tool's bitmap is drawn inverted";
  session.Click(At(rect, 14, 10));
  session.WaitForIdle();
  EXPECT_EQ(world->fToolClicks, 2);
  EXPECT_EQ(rect->fPressCount, 2);
  // Chosen twice: inverted inside a white frame.
  const QImage twice = Shown();
  EXPECT_LT(BlackIn(twice, rect, 1, 1, 28, 2), 5);
  session.WriteArtifact(twice);
  // The arrow's button is drawn plain again.
  EXPECT_EQ(Button(2000)->fPressCount, 0);
}

TEST_F(Satellites, HoldingAGroupButtonOpensItsRowAfterTheHoldTime) {
  world->SetShowToolStrip(1);
  session.WaitForIdle();
  plat::AdvanceClock(0);
  TToolPalette* mag = Button(2005);
  ASSERT_NE(mag, nullptr);
  bool openEarly = true, openAfter = false;
  QImage withRow;
  Gesture({[&] { session.Press(At(mag, 14, 10)); },
           [] {},
           [&] { session.AdvanceTicks(kToolPopupTicks - 2); },
           [&] { openEarly = mag->fPopup != nullptr; },
           [&] { session.AdvanceTicks(2); },
           [&] {
             openAfter = mag->fPopup != nullptr;
             withRow = session.Grab(window->PlatformWindow());
           },
           [&] { session.MoveTo(At(mag, 29 + 14, 10)); },
           [&] { session.Release(At(mag, 29 + 14, 10)); }});
  EXPECT_FALSE(openEarly);
  EXPECT_TRUE(openAfter);
  session.WriteArtifact(withRow);
  // The row lies over the button and to its right, framed: its lower edge is black across
  // the second cell, over the main view.
  int framed = 0;
  for (int x = 30; x < 58; ++x)
    if (qGray(withRow.pixel(InImage(mag, x, 19))) < 64) ++framed;
  EXPECT_GT(framed, 24);
  EXPECT_EQ(mag->fPopup, nullptr);
  EXPECT_EQ(world->fTool, 2006);
  EXPECT_EQ(mag->fTool, 2006);
  EXPECT_EQ(mag->fGroup, (std::vector<int16_t>{2006, 2005}));
}

TEST_F(Satellites, ADragToTheRightOpensTheRowAtOnceAndAReleaseOutsideSendsNothing) {
  world->SetShowToolStrip(1);
  session.WaitForIdle();
  TToolPalette* rects = Button(2503);
  bool open = false;
  Gesture({[&] { session.Press(At(rects, 10, 10)); },
           [] {},
           [&] { session.MoveTo(At(rects, 18, 10)); },
           [] {},
           [&] { open = rects->fPopup != nullptr; },
           [&] { session.MoveTo(At(rects, 40, 40)); },
           [&] { session.Release(At(rects, 40, 40)); }});
  EXPECT_TRUE(open);
  EXPECT_EQ(world->fTool, cArrowTool);
  EXPECT_EQ(rects->fTool, 2503);
}

TEST_F(Satellites, AChosenGroupEntryBecomesTheShownOne) {
  world->SetShowToolStrip(1);
  struct Case {
    int16_t button, chosen;
    std::vector<int16_t> group;
  };
  const Case cases[] = {
      {2005, 2006, {2006, 2005}},
      {2506, 2507, {2507, 2506, 2512, 2507, 2513}},
      {2524, 2525, {2525, 2524, 2528, 2527, 2526, 2525}},
  };
  for (const Case& c : cases) {
    TToolPalette* b = Button(c.button);
    ASSERT_NE(b, nullptr);
    b->SetShownTool(c.chosen);
    EXPECT_EQ(b->fTool, c.chosen);
    EXPECT_EQ(b->fGroup, c.group);
  }
  // Choosing 2005 again gives the pair back its order.
  Button(2006)->SetShownTool(2005);
  EXPECT_EQ(Button(2005)->fGroup, (std::vector<int16_t>{2005, 2006}));
}

TEST_F(Satellites, TheStripIsBlackBehindItsButtonsAndWhiteBelowThem) {
  window->Resize(520, 420, true);
  world->SetShowToolStrip(1);
  const QImage img = Shown();
  TView* strip = Strip();
  ASSERT_GT(strip->fSize.v, kToolStripButtonRows + 10);
  EXPECT_LT(qGray(img.pixel(InImage(strip, 3, 39))), 64) << "buttons' rows";
  EXPECT_GT(qGray(img.pixel(InImage(strip, 10, kToolStripButtonRows + 5))), 200) << "below the buttons";
  // The run button shows Stop while the world runs, and Run again after.
  Strip()->RunStateChanged(1);
  TToolPalette* run = Strip()->Buttons().front();
  EXPECT_EQ(run->fTool, kStopCommand);
  // Clicking Stop shows Run again at once.
  session.Click(At(run, 14, 10));
  session.WaitForIdle();
  EXPECT_EQ(run->fTool, kRunCommand);
  Strip()->RunStateChanged(0);
  EXPECT_EQ(run->fTool, kRunCommand);
}

// The strip of an inactive window and of the active one: the current tool's button stands out
// in both, the other buttons stay plain, and leaving and coming back leaves no trace.
TEST_F(Satellites, TheStripLooksTheSameAfterTheWindowIsLeftAndActivatedAgain) {
  world->SetShowToolStrip(1);
  session.WaitForIdle();
  TToolPalette* rect = Button(2503);
  TToolPalette* ball = Button(2500);
  ASSERT_NE(rect, nullptr);
  ASSERT_NE(ball, nullptr);
  const int ballPlain = BlackIn(Shown(), ball, 2, 2, 27, 18);
  session.Click(At(rect, 14, 10));
  session.WaitForIdle();
  ASSERT_EQ(world->fTool, 2503);
  const QImage active = Shown();
  const int rectCurrent = BlackIn(active, rect, 2, 2, 27, 18);
  EXPECT_EQ(BlackIn(active, ball, 2, 2, 27, 18), ballPlain) << "a button that is not current stays plain";
  auto strip = [&](const QImage& img) {
    const QPoint tl = InImage(Strip(), 0, 0);
    return img.copy(tl.x(), tl.y(), Strip()->fSize.h, kToolStripButtonRows);
  };
  plat::SendMessage(session.Frame(), plat::WM_ACTIVATE, plat::WA_INACTIVE, 0);
  ASSERT_FALSE(window->fIsActiveWindow);
  const QImage inactive = Shown();
  EXPECT_EQ(BlackIn(inactive, rect, 2, 2, 27, 18), rectCurrent);
  EXPECT_EQ(BlackIn(inactive, ball, 2, 2, 27, 18), ballPlain);
  plat::SendMessage(session.Frame(), plat::WM_ACTIVATE, plat::WA_ACTIVE, 0);
  ASSERT_TRUE(window->fIsActiveWindow);
  const QImage again = Shown();
  EXPECT_EQ(strip(again), strip(active)) << "the pressed look is drawn once, not inverted twice";
  session.WriteArtifact(again);
}

// The selection's handles show in the active window only; the window's activation takes them
// away and brings them back without leaving any pixel behind.
TEST_F(Satellites, TheSelectionsHandlesShowOnlyWhileTheWindowIsActive) {
  TRectangle* box = Add(NewRectangle(), 7);
  box->fShapeSize = {4, 3};
  box->CalcRadius();
  box->SetWorldPose(ExtTriple{6, -5, 0});
  TMainWorldView* v = world->fMainView;
  // The view's image once its pending changes are drawn.
  auto drawn = [&] {
    v->InvalAllWhole();
    v->UpdateNow();
    return Shown();
  };
  const QImage plain = drawn();
  world->SetSelected(box, 1, 1);
  const QImage selected = drawn();
  v->PrepareToDraw();
  SKPoint corners[4];
  box->GetScreenCorners(corners);
  auto square = [&](const QImage& img, SKPoint c) {
    const QPoint p = InImage(v, SKPointH(c) - 2, SKPointV(c) - 2);
    return img.copy(p.x(), p.y(), 5, 5);
  };
  for (SKPoint c : corners) EXPECT_NE(square(selected, c), square(plain, c)) << "a handle at each corner";
  plat::SendMessage(session.Frame(), plat::WM_ACTIVATE, plat::WA_INACTIVE, 0);
  const QImage inactive = drawn();
  for (SKPoint c : corners) EXPECT_EQ(square(inactive, c), square(plain, c)) << "no handles while inactive";
  plat::SendMessage(session.Frame(), plat::WM_ACTIVATE, plat::WA_ACTIVE, 0);
  const QImage again = drawn();
  for (SKPoint c : corners) EXPECT_EQ(square(again, c), square(selected, c));
  session.WriteArtifact(again);
}

// A document that asks to be centred opens with the world origin at the centre of a default
// window's view, then takes its first saved frame when it has one.
TEST_F(Satellites, ADocumentThatAsksToBeCentredOpensCentredOrOnItsFirstFrame) {
  using namespace plat;
  const Extended h = (488 - 2 * GetSystemMetrics(SM_CXFRAME) - GetSystemMetrics(SM_CXVSCROLL)) / 2;
  const Extended vv = (370 - 2 * GetSystemMetrics(SM_CYFRAME) - GetSystemMetrics(SM_CYCAPTION) -
                       GetSystemMetrics(SM_CYHSCROLL)) / 2;
  world->CloseFrameSubviews();
  world->fRefFrame->SetOriginFromPoint(MakeSKPoint(3, 4));
  world->fCentreOnOpen = 1;
  world->MakeWindows(window->fDocument);
  EXPECT_EQ(OriginX(), h);
  EXPECT_EQ(-OriginY(), vv);
  // A saved frame of 40 pixels per metre with the origin at (7, 9).
  TReferenceFrame* saved = NewReferenceFrame();
  ASSERT_NE(saved, nullptr);
  saved->CopyFrom(*world->fRefFrame);
  saved->SetOriginFromPoint(MakeSKPoint(7, 9));
  saved->SetScale(40);
  ListInsertLast(saved, world->fFrames);
  world->CloseFrameSubviews();
  world->MakeWindows(window->fDocument);
  EXPECT_EQ(world->ViewScale(), 40);
  EXPECT_EQ(OriginX(), 7);
  session.WriteArtifact(Shown());
}

// ---- the scroll bars ----

TEST_F(Satellites, TheArrowsAndTheTroughScrollByALineAndAPage) {
  world->SetShowScrollBars(1);
  session.WaitForIdle();
  TMainWorldView* v = world->fMainView;
  v->SetOrigin(MakeSKPoint(static_cast<int16_t>(v->fSize.h / 2), static_cast<int16_t>(v->fSize.v / 2)));
  v->UpdateVisibleArea();
  auto* bar = static_cast<TScrollBarContainer*>(world->fHScrollBar);
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->fScrollBar->fRangeSet, 1);
  const int32_t length = bar->fSize.h, breadth = bar->fSize.v;
  const Extended x0 = OriginX();
  session.Click(At(bar, length - 4, breadth / 2));  // the right arrow
  session.WaitForIdle();
  EXPECT_EQ(OriginX(), x0 - 12);
  session.Click(At(bar, 4, breadth / 2));  // the left arrow
  session.WaitForIdle();
  EXPECT_EQ(OriginX(), x0);
  auto* vbar = static_cast<TScrollBarContainer*>(world->fVScrollBar);
  const Extended y0 = OriginY();
  session.Click(At(vbar, vbar->fSize.h / 2, vbar->fSize.v - 4));  // the down arrow
  session.WaitForIdle();
  EXPECT_EQ(OriginY(), y0 + 12);
  // A page is the view's width, unless the area ends first.
  world->fMainView->fObjectsArea = {};
  TRectangle* far = Add(NewRectangle(), 7);
  far->fShapeSize = {1, 1};
  far->CalcRadius();
  far->SetWorldPose(ExtTriple{500, 0, 0});
  world->fMainView->UpdateVisibleArea();
  const Extended before = OriginX();
  session.Click(At(bar, length - 30, breadth / 2));  // the trough right of the thumb
  session.WaitForIdle();
  EXPECT_EQ(OriginX(), before - world->fMainView->fSize.h);
  session.WriteArtifact(Shown());
}

TEST_F(Satellites, DraggingTheThumbScrollsOnceWhenItIsReleased) {
  world->SetShowScrollBars(1);
  TRectangle* far = Add(NewRectangle(), 7);
  far->fShapeSize = {1, 1};
  far->CalcRadius();
  far->SetWorldPose(ExtTriple{300, 0, 0});
  TMainWorldView* v = world->fMainView;
  v->SetOrigin(MakeSKPoint(static_cast<int16_t>(v->fSize.h / 2), static_cast<int16_t>(v->fSize.v / 2)));
  v->UpdateVisibleArea();
  session.WaitForIdle();
  auto* bar = static_cast<TScrollBarContainer*>(world->fHScrollBar);
  plat::HWND control = bar->fScrollBar->fHWindow;
  int16_t mn, mx;
  bar->fScrollBar->ScrollBarGetRange(mn, mx);
  const int16_t pos = bar->fScrollBar->ScrollBarGetPos();
  const int thumbAt = 16 + static_cast<int>((pos - mn) * int64_t(bar->fSize.h - 32 - 16) / std::max(1, mx - mn)) + 8;
  const Extended x0 = OriginX();
  Extended whileDragging = 0;
  Gesture({[&] { session.Press(At(bar, thumbAt, 8)); },
           [] {},
           [&] { session.MoveTo(At(bar, thumbAt + 60, 8)); },
           [] {},
           [&] { whileDragging = OriginX(); },
           [&] { session.Release(At(bar, thumbAt + 60, 8)); }});
  (void)control;
  EXPECT_EQ(whileDragging, x0) << "nothing scrolls while the thumb moves";
  EXPECT_LT(OriginX(), x0 - 40) << "the release scrolls the whole distance";
  EXPECT_EQ(bar->fScrollBar->fThumbTracking, 0);
}

TEST_F(Satellites, DeepZoomValuesAreScaledIntoTheControlsRange) {
  world->SetShowScrollBars(1);
  session.WaitForIdle();
  TWorldScrollBar* bar = static_cast<TScrollBarContainer*>(world->fHScrollBar)->fScrollBar;
  bar->SetScrollValues(100000, -200000, 200000, true);
  EXPECT_EQ(bar->Scale(), 7);
  int16_t mn, mx;
  bar->ScrollBarGetRange(mn, mx);
  EXPECT_EQ(mn, -200000 / 7);
  EXPECT_EQ(mx, 200000 / 7);
  EXPECT_EQ(bar->ScrollBarGetPos(), 100000 / 7);
  // A line is still 12 pixels.
  const Extended x0 = OriginX();
  bar->HandleScroll(plat::SB_LINEDOWN, 0);
  EXPECT_EQ(OriginX(), x0 - 12);
  // The same rounded values again leave the control alone.
  const int draws = plat::ScrollBarDrawCount(bar->fHWindow);
  ScrollArea same{-200000, 0, 200000, 0};
  auto* container = static_cast<TScrollBarContainer*>(world->fHScrollBar);
  container->VisibleAreaChanged(same, static_cast<int32_t>(MakeSKPoint(int16_t(bar->fPosition), 0)));
  bar->SetScrollValues(bar->fPosition, bar->fMin, bar->fMax, true);
  container->VisibleAreaChanged({Extended(bar->fMin), 0, Extended(bar->fMax), 0},
                                static_cast<int32_t>(MakeSKPoint(int16_t(bar->fPosition), 0)));
  EXPECT_LE(plat::ScrollBarDrawCount(bar->fHWindow), draws + 2);
}

TEST_F(Satellites, TheScrollableAreaIsTheThingsAreaWidenedToTheViewLessTwelvePixels) {
  TMainWorldView* v = world->fMainView;
  const int32_t hw = v->fSize.h / 2, hh = v->fSize.v / 2;
  for (SKPoint origin : {MakeSKPoint(static_cast<int16_t>(hw), static_cast<int16_t>(hh)), MakeSKPoint(5000, 0)}) {
    v->SetOrigin(origin);
    v->UpdateVisibleArea();
    const ScrollArea a = v->fObjectsArea, s = v->fScrollArea;
    // The world origin lies in the things' area.
    EXPECT_LE(a.left, SKPointH(origin));
    EXPECT_GE(a.right, SKPointH(origin));
    EXPECT_EQ(s.left, std::min<Extended>(a.left - (hw - 6), hw));
    EXPECT_EQ(s.right, std::max<Extended>(a.right + (hw - 6), hw));
    EXPECT_EQ(s.top, std::max<Extended>(a.top + (hh - 6), -hh));
    EXPECT_EQ(s.bottom, std::min<Extended>(a.bottom - (hh - 6), -hh));
  }
  // Centred: the world origin at the middle of a default window's view.
  v->CentreView();
  using namespace plat;
  EXPECT_EQ(OriginX(), (488 - 2 * GetSystemMetrics(SM_CXFRAME) - GetSystemMetrics(SM_CXVSCROLL)) / 2);
  EXPECT_EQ(-OriginY(), (370 - 2 * GetSystemMetrics(SM_CYFRAME) - GetSystemMetrics(SM_CYCAPTION) -
                         GetSystemMetrics(SM_CYHSCROLL)) / 2);
  // ScrollBy (0, 0) changes nothing.
  const Extended x = OriginX();
  v->ScrollBy(0);
  EXPECT_EQ(OriginX(), x);
}

// ---- the coordinates view ----

TEST_F(Satellites, TheCoordinatesFollowTheMouseAndBlankWhenItLeaves) {
  world->SetShowCoords(1);
  session.WaitForIdle();
  auto* coords = static_cast<TCoordsView*>(world->fCoordsView);
  ASSERT_NE(coords, nullptr);
  TMainWorldView* v = world->fMainView;
  const QImage blank = Shown();
  // The main view's idle watch, as the application's idle turn calls it.
  session.MoveTo(At(v, 100, 60));
  session.WaitForIdle();
  v->DoIdle(kIdleContinue);
  EXPECT_EQ(coords->fNoPoint, 0);
  ExtVector expected = v->Tracking()->ViewToWorld({100, 60});
  ExtSnapToMultiple(&expected.x, world->PositionSnapStep());
  ExtSnapToMultiple(&expected.y, world->PositionSnapStep());
  EXPECT_EQ(coords->fPoint.x, expected.x);
  EXPECT_EQ(coords->fPoint.y, expected.y);
  const QImage shown = Shown();
  EXPECT_GT(coords->fText1.length(), 0);
  session.WriteArtifact(shown);
  // The values are drawn in the first two cells.
  int changed = 0;
  for (int x = 21; x < 90; ++x)
    for (int y = 3; y < 13; ++y)
      if (shown.pixel(InImage(coords, x, y)) != blank.pixel(InImage(coords, x, y))) ++changed;
  EXPECT_GT(changed, 10);
  // Out of the main view: the values go, the frames and labels stay.
  session.MoveTo(At(coords, 300, 5));
  session.WaitForIdle();
  v->DoIdle(kIdleContinue);
  EXPECT_EQ(coords->fNoPoint, 1);
  EXPECT_EQ(Shown().copy(QRect(InImage(coords, 0, 0), QSize(coords->fSize.h, coords->fSize.v))),
            blank.copy(QRect(InImage(coords, 0, 0), QSize(coords->fSize.h, coords->fSize.v))));
  // A tracker's kind: one angle cell, then the point again with the mouse.
  coords->ShowInfoKind(kInfoAngle, 1);
  int16_t labels[4];
  EXPECT_EQ(coords->CellLabels(labels), 1);
  EXPECT_EQ(labels[0], 140);
  coords->ShowInfoKind(kInfoPolar, 0);
  EXPECT_EQ(coords->CellLabels(labels), 4);
  EXPECT_EQ(labels[2], 142);
}

// ---- the rulers' marker ----

TEST_F(Satellites, TheRulersMarkerFollowsTheMouseAndErasesItselfOnce) {
  world->ShowRulers(1);
  session.WaitForIdle();
  auto* ruler = static_cast<THRulerView*>(world->fHRuler);
  TMainWorldView* v = world->fMainView;
  const QImage before = Shown();
  // Pixels of the ruler's column x that differ from the ruler without a marker.
  auto column = [&](const QImage& img, int x) {
    int n = 0;
    for (int y = 0; y < kRulerThickness; ++y)
      if (img.pixel(InImage(ruler, x, y)) != before.pixel(InImage(ruler, x, y))) ++n;
    return n;
  };
  const int x2 = 157;
  session.MoveTo(At(v, 101, 40));
  session.WaitForIdle();
  v->DoIdle(kIdleContinue);
  session.WaitForIdle();
  const QImage shown = session.Grab(window->PlatformWindow());
  session.WriteArtifact(shown);
  EXPECT_EQ(ruler->fMarkerHidden, 0);
  // At the snapped world point's place.
  const int x1 = SKPointH(ruler->fMarkerPos);
  EXPECT_NEAR(x1, 101, 10);
  EXPECT_GT(column(shown, x1), 0) << "the dotted line across the ruler";
  // Hidden while shown: erased once; the next marker position draws only the new line.
  ruler->HideMarker();
  session.WaitForIdle();
  EXPECT_EQ(column(session.Grab(window->PlatformWindow()), x1), 0);
  ruler->HideMarker();
  ruler->MarkerAt(MakeSKPoint(static_cast<int16_t>(x2), 10), WorldPoint{1, 1}, 1);
  session.WaitForIdle();
  const QImage moved = session.Grab(window->PlatformWindow());
  EXPECT_EQ(column(moved, x1), 0);
  EXPECT_GT(column(moved, x2), 0);
  // The same world point again draws nothing new; leaving the view removes it.
  ruler->MarkerAt(MakeSKPoint(static_cast<int16_t>(x2 + 5), 10), WorldPoint{1, 1}, 1);
  EXPECT_EQ(SKPointH(ruler->fMarkerPos), x2);
  ruler->MarkerAt(MakeSKPoint(static_cast<int16_t>(x2), 10), WorldPoint{1, 1}, 0);
  EXPECT_EQ(ruler->fMarkerHidden, 1);
  session.WaitForIdle();
  EXPECT_EQ(column(session.Grab(window->PlatformWindow()), x2), 0);
}

// ---- the frame indicator ----

struct Indicator : Satellites {
  Indicator() {
    TRectangle* box = Add(NewRectangle(), 5);
    box->fShapeSize = {1, 0.5L};
    box->CalcRadius();
    box->SetWorldPose(ExtTriple{0, 0, 0});
    box->SetVelocity({1, 0});
    FixStep(0.1L);
    world->RunToFrame(99, nullptr);
    world->GoToFrame(99, 0);
    world->ShowFrameIndicator(1);
    session.WaitForIdle();
    ind = static_cast<TFrameIndic*>(world->fFrameIndicator);
  }
  TFrameIndic* ind = nullptr;
};

TEST_F(Indicator, WhileARunIsShownItRedrawsEveryTenthFrameOrAfter120Ticks) {
  ASSERT_NE(ind, nullptr);
  EXPECT_EQ(ind->fLast, 99);
  ind->RunStateChanged(1);
  session.AdvanceTicks(5);
  const int32_t drawn = ind->fLastRedraw;
  ind->FrameChanged(57, 0, 99);
  EXPECT_EQ(ind->fLastRedraw, drawn) << "frame 57 within 120 ticks waits";
  EXPECT_EQ(ind->fCurrent, 57);
  ind->FrameChanged(60, 0, 99);
  EXPECT_EQ(ind->fLastRedraw, skTickCount()) << "frame 60 redraws at once";
  session.AdvanceTicks(kIndicatorRedrawTicks);
  ind->FrameChanged(61, 0, 99);
  EXPECT_EQ(ind->fLastRedraw, skTickCount());
  // Idle, every frame redraws.
  ind->RunStateChanged(0);
  session.AdvanceTicks(1);
  ind->FrameChanged(62, 0, 99);
  EXPECT_EQ(ind->fLastRedraw, skTickCount());
}

TEST_F(Indicator, ButtonsPostTheirFrameCommandsAndStepBackDoesNothingAtTheFirstFrame) {
  struct Case {
    int16_t current, state, button, command;
  };
  const Case cases[] = {
      {50, 0, 0, kPlayBackCommand}, {0, 0, 0, 0}, {50, 2, 0, kStopCommand},
      {50, 0, 1, kRunCommand},      {50, 1, 1, kStopCommand},
      {50, 0, 2, kPreviousFrameCommand}, {0, 0, 2, 0},
      {0, 0, 3, kNextFrameCommand},
  };
  for (const Case& c : cases) {
    ind->fCurrent = c.current;
    ind->fShownState = c.state;
    EXPECT_EQ(ind->ButtonCommand(c.button), c.command) << c.current << " " << c.state << " " << c.button;
  }
  ind->fShownState = 0;
  ind->fCurrent = world->GetCurrentFrame();
  // A click on step back from frame 99 shows frame 98 once the command has run.
  world->GoToFrame(99, 0);
  session.WaitForIdle();
  const int16_t b = ind->Layout().button;
  session.Click(At(ind, ind->fSize.h - 2 * b + b / 2, 8));
  session.WaitForIdle();
  EXPECT_EQ(world->GetCurrentFrame(), 98);
  // At the first frame the step-back press makes no command.
  world->GoToFrame(0, 0);
  session.WaitForIdle();
  session.Click(At(ind, ind->fSize.h - 2 * b + b / 2, 8));
  session.WaitForIdle();
  EXPECT_EQ(world->GetCurrentFrame(), 0);
  EXPECT_EQ(ind->ButtonIcon(2, false), kStepBackIcon + 10000);
}

TEST_F(Indicator, ScrubbingShowsEachFrameAtOnceAndEndsAtTheKeptFrames) {
  world->GoToFrame(50, 0);
  session.WaitForIdle();
  const IndicatorLayout l = ind->Layout();
  // One drag of the thumb from its place to x; answers the frame shown before the release.
  QImage scrubbing;
  auto scrub = [&](int x) {
    const int16_t thumb = ind->ThumbLeft();
    int16_t seen = -1;
    Gesture({[&] { session.Press(At(ind, thumb + 3, 8)); },
             [] {},
             [&] { session.MoveTo(At(ind, x, 8)); },
             [] {},
             [&] {
               seen = world->GetCurrentFrame();
               scrubbing = session.Grab(window->PlatformWindow());
             },
             [&] { session.Release(At(ind, x, 8)); }});
    return seen;
  };
  const int16_t thumb = ind->ThumbLeft();
  const int16_t moved = scrub(thumb + 3 + 20);
  EXPECT_EQ(moved, ind->FrameAtThumb(thumb + 20));
  EXPECT_GT(moved, 50);
  session.WriteArtifact(scrubbing);
  EXPECT_EQ(world->GetCurrentFrame(), moved) << "the release leaves the frame shown";
  EXPECT_EQ(ind->fDragging, 0);
  EXPECT_TRUE(world->CurrentRunCommand() == nullptr || world->CurrentRunCommand()->IsStopped());
  // Beyond the box the drag ends at the first or the last frame.
  EXPECT_EQ(scrub(2), 0);
  EXPECT_EQ(scrub(ind->fSize.h - 2), 99);
  // A box no wider than the thumb shows the first frame, never dividing by zero.
  ind->fSize.h = 2 * (2 * l.button + 1);
  EXPECT_EQ(ind->FrameAtThumb(500), 0);
}

}  // namespace
}  // namespace headless
