// The off-screen manager on real windows, headless: the order of the layer phases, collapsed
// whole-view invalidations, the blit region, partial redraws, printing, and what a window
// shows when its buffers cannot be had.
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <string>
#include <vector>

#include "app/offscreen.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "tests/app/view_root.h"
#include "tests/artifacts.h"
#include "tests/platform/qt_app.h"
#include "toolbox/failure.h"
#include "toolbox/memory_testing.h"
#include "toolbox/shapes.h"
#include "toolbox/text.h"
#include "toolbox/utilities.h"

using namespace plat;

namespace {

// Drives an off-screen manager with one view inside it on a real window, then checks window
// pixels, dirty regions and what the test subclasses recorded. An invalidation marks layers dirty,
// DrawContents runs the phases they need and copies the result to the window, and the blit region
// is then empty. The fixture builds the tree from the outside in and draws it once, so a case
// starts from a finished picture and an empty view log. Printing and paint switches are global and
// have to be put back.
LRESULT PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

// A view that notes which layer operations ran and fills each layer it draws with its colour.
class TLayerView : public TOffScreenView {
 public:
  void DrawBackground(const SKRect& r) override { Fill("background", r, background); }
  void DrawScene(const SKRect& r) override { Fill("scene", r, scene); }
  // Only logs and paints nothing, so the marks step shows up in the order of the log but not in
  // the pixels.
  void DrawMarks(const SKRect&) override { log.push_back("marks"); }
  // Hands back the field, so a test decides for each drawing whether the marks step runs.
  int16_t HasMarks() override { return marks; }
  void DrawFront(const SKRect& r) override {
    log.push_back("front");
    TOffScreenView::DrawFront(r);
  }
  // Paints into gDraw.dc, which is whatever the manager has focused at that moment, so the same
  // code fills a buffer in one phase and another in the next. The name is logged before the fill.
  void Fill(const char* what, const SKRect& r, COLORREF colour) {
    log.push_back(what);
    HBRUSH b = CreateSolidBrush(colour);
    RECT q{r.left, r.top, r.right, r.bottom};
    FillRect(gDraw.dc, &q, b);
    // The brush is a GDI object made for this one fill, and it would leak with each layer drawn if
    // it were not deleted here.
    DeleteObject(b);
  }
  std::vector<std::string> log;
  int16_t marks = 0;
  // The scene fills the same rectangle as the background and is drawn after it, so a finished
  // picture shows red and the grey stays hidden beneath.
  COLORREF background = RGB(200, 200, 200), scene = RGB(255, 0, 0);
};

// The buffered manager, counting what reaches its regions and the failures it reports.
class TCountingMgr : public TFennsOffScreenMgr {
 public:
  // Each phase's content step runs once per phase.
  void DrawBackgroundContent() override {
    // Noted before the inherited step runs, so the phases are listed in the order they start.
    phases.push_back("background phase");
    TFennsOffScreenMgr::DrawBackgroundContent();
  }
  void DrawSceneContent() override {
    phases.push_back("scene phase");
    TFennsOffScreenMgr::DrawSceneContent();
  }
  void DrawFrontContent() override {
    phases.push_back("front phase");
    TFennsOffScreenMgr::DrawFrontContent();
  }
  std::vector<std::string> phases;
  // Counts without calling the inherited method. The collapse of repeated whole-view invalidations
  // is then visible as a count that does not grow.
  void NoteDirtyRect(const SKRect&) override { ++dirtyNotes; }
  // Records the message instead of passing it to the inherited report. A kMemFullErr is recorded
  // as kBuffersMissingMessage whatever message came with it; other errors keep theirs.
  void ReportBufferFailure(int16_t error, int32_t message) override {
    if (error == kMemFullErr) message = kBuffersMissingMessage;
    reports.push_back(message);
  }
  int dirtyNotes = 0;
  std::vector<int32_t> reports;
};

// A 120 by 90 window holding root, then the manager over its whole area, then an 80 by 60 view at
// (10, 10). The view therefore covers x 10 to 89 and y 10 to 69, which the pixel checks below rely
// on.
class OffScreenTest : public ::testing::Test {
 protected:
  static constexpr int kW = 120, kH = 90;
  void SetUp() override {
    TestApp();
    // The window class and the toolbox set-up belong to the process, not to a test, so they are
    // done for the first test only and the later ones find them in place.
    static bool registered = false;
    if (!registered) {
      registered = true;
      WNDCLASS wc;
      wc.lpfnWndProc = PlainProc;
      wc.lpszClassName = "OffScreenTestWindow";
      RegisterClass(&wc);
      skInitDrawing();
      skInitFontCache();
      InitOffScreenModule();
      InstallViewHooks();
    }
    hwnd = CreateWindow("OffScreenTestWindow", "world", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, nullptr, 0, 0, nullptr);
    root = NewRootView(hwnd, kW, kH);
    mgr = new TCountingMgr;
    mgr->OpenOwlWindow(nullptr, root, SKLongPoint{0, 0}, SKLongPoint{kW, kH}, 1, 1);
    view = new TLayerView;
    view->CreateViewWindow(nullptr, mgr, SKLongPoint{10, 10}, SKLongPoint{80, 60}, 0, 0);
    mgr->Open();
    // Forced, so the buffers are made whatever the time since an earlier refresh. It also starts
    // the 600-tick wait that the throttling test measures from.
    mgr->Refresh(1);
    Paint();
  }
  void TearDown() override {
    // A test that prints leaves this global set; the next test's first drawing would then have its
    // invalidations ignored.
    gDraw.printing = false;
    // The tree goes before its host. Destroying the host first would take root's window and root
    // with it, and this call would then use a deleted view.
    root->Free();
    DestroyWindow(hwnd);
  }
  // Draws the dirty layers as a paint message would.
  void Paint() {
    skSetPort(mgr->fPort);
    mgr->DrawContents();
    // Only the view's log is emptied. The manager's phases go on collecting, so a test that reads
    // them has to clear them itself.
    view->log.clear();
  }
  QRgb Px(int x, int y) const {
    // The image is indexed from its own corner, so the client origin is added to reach client
    // coordinates. The mask drops the alpha byte that QImage puts on top of the colour.
    POINT o = ClientOrigin(mgr->Window());
    return WindowImage(mgr->Window())->pixel(x + o.x, y + o.y) & 0xFFFFFF;
  }
  // A region that does not exist counts as not empty, so a missing one fails the expectation
  // instead of passing it.
  bool RegionEmpty(SKRegion* r) const { return r && skEmptyRgn(r); }

  HWND hwnd = nullptr;
  TView* root = nullptr;
  TCountingMgr* mgr = nullptr;
  TLayerView* view = nullptr;
};

// These are in Qt's order, red in the high byte, while a COLORREF has red in the low byte:
// RGB(255, 0, 0) is 0x0000FF there and reads back from the image as 0xFF0000.
constexpr QRgb kRed = 0xFF0000, kGrey = 0xC8C8C8, kWhite = 0xFFFFFF;

TEST_F(OffScreenTest, FirstDrawingShowsEveryLayerAndEmptiesTheBlitRegion) {
  EXPECT_EQ(Px(5, 5), kWhite) << "outside the view the background buffer is whitened";
  EXPECT_EQ(Px(10, 10), kRed);
  // The last pixel inside: 10 + 80 - 1 = 89 and 10 + 60 - 1 = 69. The next one, (90, 70), is
  // already outside.
  EXPECT_EQ(Px(89, 69), kRed);
  EXPECT_EQ(Px(90, 70), kWhite);
  EXPECT_TRUE(RegionEmpty(mgr->fBlitRgn));
  EXPECT_TRUE(RegionEmpty(mgr->fSceneRgn));
  EXPECT_TRUE(RegionEmpty(mgr->fBackgroundRgn));
  EXPECT_EQ(mgr->DrawPhase(), kFrontPhase);
}

TEST_F(OffScreenTest, WholeViewInvalidationsCollapseUntilTheNextDrawing) {
  mgr->dirtyNotes = 0;
  view->InvalSceneWhole();
  view->InvalSceneWhole();
  EXPECT_EQ(mgr->dirtyNotes, 1);
  // Preparing to draw ends the collapsing, so the same call that was swallowed before is noted
  // again.
  mgr->PrepareDraw();
  view->InvalSceneWhole();
  EXPECT_EQ(mgr->dirtyNotes, 2);
  // Noted although the whole scene is already pending, because this one takes in more than the
  // scene. Its repeat adds nothing, so the count goes from 2 to 3.
  view->InvalAllWhole();
  view->InvalAllWhole();
  EXPECT_EQ(mgr->dirtyNotes, 3);
}

TEST_F(OffScreenTest, PhasesRunOverWhatIsDirty) {
  struct Case {
    const char* name;
    void (*dirty)(TLayerView*);
    int16_t marks;
    std::vector<std::string> phases, log;
  } cases[] = {
      // With nothing dirty (not even on screen) only the front phase runs, over nothing.
      {"nothing dirty", [](TLayerView*) {}, 1, {"front phase"}, {}},
      // The marks step runs before the scene although the background is not redrawn.
      {"scene only", [](TLayerView* v) { v->InvalScene(SKRect{0, 0, 20, 20}); }, 1,
       {"scene phase", "front phase"}, {"marks", "scene", "front"}},
      {"scene, no marks", [](TLayerView* v) { v->InvalScene(SKRect{0, 0, 20, 20}); }, 0,
       {"scene phase", "front phase"}, {"scene", "front"}},
      {"all", [](TLayerView* v) { v->InvalAll(SKRect{0, 0, 20, 20}); }, 1,
       {"background phase", "scene phase", "front phase"}, {"background", "marks", "scene", "front"}},
  };
  for (const Case& c : cases) {
    view->marks = c.marks;
    c.dirty(view);
    // The first round paints away what the previous row left, under this row's marks setting, so
    // the second round measures its own dirt alone.
    Paint();
    c.dirty(view);
    mgr->phases.clear();
    skSetPort(mgr->fPort);
    // Called directly and not through Paint(), which would empty the view's log before it is
    // compared.
    mgr->DrawContents();
    EXPECT_EQ(mgr->phases, c.phases) << c.name;
    EXPECT_EQ(view->log, c.log) << c.name;
  }
}

TEST_F(OffScreenTest, OnlyTheInvalidatedRectangleChangesOnScreen) {
  // A deep copy is needed: the window's image changes as the window is drawn, so a mere reference
  // would compare the new picture with itself.
  QImage before = WindowImage(mgr->Window())->copy();
  view->scene = RGB(0, 0, 255);
  view->InvalScene(SKRect{20, 10, 40, 30});  // view coordinates: (30, 20)-(50, 40) in the window
  UpdateWindow(mgr->Window());
  const QImage& after = *WindowImage(mgr->Window());
  POINT o = ClientOrigin(mgr->Window());
  int changed = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      bool inside = x >= 30 && x < 50 && y >= 20 && y < 40;
      QRgb now = after.pixel(x + o.x, y + o.y) & 0xFFFFFF;
      if (inside) {
        EXPECT_EQ(now, 0x0000FFu) << x << "," << y;
      } else if (now != (before.pixel(x + o.x, y + o.y) & 0xFFFFFF)) {
        ++changed;
      }
    }
  EXPECT_EQ(changed, 0);
  EXPECT_TRUE(RegionEmpty(mgr->fBlitRgn));
}

TEST_F(OffScreenTest, APaintRefreshesExactlyThePaintRectangleFromTheSceneBuffer) {
  // Pixels put on the window behind the manager's back stay where no paint reaches.
  HDC dc = GetDC(mgr->Window());
  // Black occurs in no layer, so a pixel that is still black was not repainted. No layer is
  // invalidated either, so the red that returns must come from the buffer.
  PatBlt(dc, 0, 0, kW, kH, BLACKNESS);
  ReleaseDC(mgr->Window(), dc);
  RECT r{20, 20, 40, 30};
  InvalidateRect(mgr->Window(), &r, FALSE);
  UpdateWindow(mgr->Window());
  EXPECT_EQ(Px(25, 25), kRed);
  // This pixel and the one at x = 45 lie inside the view but beside the paint rectangle, which
  // spans x 20 to 39.
  EXPECT_EQ(Px(15, 25), 0u);
  EXPECT_EQ(Px(45, 25), 0u);
  EXPECT_TRUE(RegionEmpty(mgr->fBlitRgn));
}

TEST_F(OffScreenTest, NothingIsInvalidatedWhilePrinting) {
  gDraw.printing = true;
  mgr->dirtyNotes = 0;
  view->InvalAll(SKRect{0, 0, 30, 30});
  view->InvalSceneWhole();
  // The manager is asked directly as well, since it has an entry of its own that does not pass
  // through the view.
  mgr->InvalScene(SKRect{0, 0, 50, 50});
  EXPECT_EQ(mgr->dirtyNotes, 0);
  EXPECT_TRUE(RegionEmpty(mgr->fSceneRgn));
  EXPECT_TRUE(RegionEmpty(mgr->fBackgroundRgn));
  EXPECT_TRUE(RegionEmpty(mgr->fBlitRgn));
  RECT u{};
  EXPECT_FALSE(GetUpdateRect(mgr->Window(), &u, FALSE));
}

TEST_F(OffScreenTest, RefreshIsThrottledUnlessForced) {
  mgr->FreeBuffers();
  mgr->Refresh(0);
  EXPECT_FALSE(mgr->HasBuffers()) << "within 600 ticks of the last refresh";
  // A tick is a sixtieth of a second, so this comes to 10016 ms in whole numbers, just past the
  // 10000 ms of 600 ticks.
  AdvanceClock(601 * 1000 / 60);
  mgr->Refresh(0);
  EXPECT_TRUE(mgr->HasBuffers());
  mgr->FreeBuffers();
  mgr->Refresh(1);
  EXPECT_TRUE(mgr->HasBuffers());
}

TEST_F(OffScreenTest, LostBuffersShowTheLowMemoryTextAndAreReportedOncePer1800Ticks) {
  // Starts more than 1800 ticks on (30016 ms against 30000), so no earlier moment can hold back
  // the first report.
  AdvanceClock(1801 * 1000 / 60);
  {
    // Allocations fail until the closing brace. The forced refresh inside gives up the buffers the
    // manager had and gets no new ones.
    memtest::ScopedAllocationFailure fail;
    mgr->Refresh(1);
  }
  EXPECT_FALSE(mgr->HasBuffers());
  EXPECT_EQ(mgr->fSceneBuffer, nullptr);
  EXPECT_EQ(mgr->fBackgroundBuffer, nullptr);
  ASSERT_EQ(mgr->reports.size(), 1u);
  EXPECT_EQ(mgr->reports[0], kBuffersMissingMessage);

  skSetPort(mgr->fPort);
  mgr->DrawContents();
  // The text wraps in the box (w/4, h/4)-(w/2, h/2) over white; nothing else is drawn.
  int inside = 0, outside = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // With 120 by 90 the box spans x 30 to 59 and y 22 to 44, as 90 / 4 rounds down.
      bool inBox = x >= kW / 4 && x < kW / 2 && y >= kH / 4 && y < kH / 2;
      if (Px(x, y) != kWhite) ++(inBox ? inside : outside);
    }
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
  SaveArtifact(*WindowImage(mgr->Window()));

  // Within 1800 ticks a second loss goes unreported, also once buffers came back in between.
  mgr->Refresh(1);
  ASSERT_TRUE(mgr->HasBuffers());
  {
    memtest::ScopedAllocationFailure fail;
    mgr->Refresh(1);
  }
  EXPECT_EQ(mgr->reports.size(), 1u);
  // A manager that had no buffers is not reported at all.
  AdvanceClock(1801 * 1000 / 60);
  {
    memtest::ScopedAllocationFailure fail;
    mgr->Refresh(1);
  }
  EXPECT_EQ(mgr->reports.size(), 1u);
  // Gives the manager buffers to lose again. The last report is by now over 1800 ticks old, so the
  // next loss is the second one reported.
  mgr->Refresh(1);
  {
    memtest::ScopedAllocationFailure fail;
    mgr->Refresh(1);
  }
  EXPECT_EQ(mgr->reports.size(), 2u);
}

TEST_F(OffScreenTest, APaintWhilePaintingIsOffOnlyBeginsAndEnds) {
  HDC dc = GetDC(mgr->Window());
  PatBlt(dc, 0, 0, kW, kH, BLACKNESS);
  ReleaseDC(mgr->Window(), dc);
  gPaintEnabled = 0;
  InvalidateRect(mgr->Window(), nullptr, FALSE);
  UpdateWindow(mgr->Window());
  // Put back before the checks, since the switch is global and would leave later windows taking
  // paints without drawing.
  gPaintEnabled = 1;
  EXPECT_EQ(Px(30, 30), 0u) << "nothing was drawn";
  RECT u{};
  EXPECT_FALSE(GetUpdateRect(mgr->Window(), &u, FALSE)) << "but the paint was taken";
  EXPECT_TRUE(RegionEmpty(mgr->fBlitRgn));
}

TEST_F(OffScreenTest, WithoutTheBackgroundBufferTheBackgroundPhaseDrawsIntoTheScene) {
  mgr->FreeSecondBuffer();
  ASSERT_NE(mgr->fSceneBuffer, nullptr);
  // The phase is set by hand because Focus() picks its target from it; with no background buffer
  // the scene's DC has to come out.
  mgr->fCurrOffScreen = kBackgroundPhase;
  ASSERT_TRUE(mgr->Focus());
  EXPECT_EQ(gDraw.dc, mgr->fSceneBuffer->fDC);
  mgr->fCurrOffScreen = kFrontPhase;
  auto failed = CatchFailure([&] { mgr->CheckManager(); });
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->code, kMemFullErr);
  skSetPort(mgr->fPort);
  mgr->DrawContents();
  // (12, 12) is inside the view but outside the message box, which starts at (30, 22). Had the
  // layers been drawn it would be red.
  EXPECT_EQ(Px(12, 12), kWhite) << "the low-memory message stands in for the layers";
}

TEST_F(OffScreenTest, AViewWithoutAManagerInvalidatesItsWindowDirectly) {
  auto* loose = new TLayerView;
  // Its parent is root and not the manager, so no manager is found and the invalidations go to the
  // platform window.
  loose->CreateViewWindow(nullptr, root, SKLongPoint{5, 5}, SKLongPoint{20, 20}, 0, 0);
  ASSERT_EQ(loose->fManager, nullptr);
  // Clears the update area a new window may start with, so the rectangle read below is the one
  // from InvalScene alone.
  ValidateRect(loose->Window(), nullptr);
  loose->InvalScene(SKRect{2, 3, 10, 12});
  RECT u{};
  ASSERT_TRUE(GetUpdateRect(loose->Window(), &u, FALSE));
  EXPECT_EQ(u.left, 2);
  EXPECT_EQ(u.top, 3);
  EXPECT_EQ(u.right, 10);
  EXPECT_EQ(u.bottom, 12);
  loose->ValidAll(SKRect{0, 0, 20, 20});
  EXPECT_FALSE(GetUpdateRect(loose->Window(), &u, FALSE));
}

TEST_F(OffScreenTest, ViewWindowsLieUnderTheirSiblingsAndAreNamedByClass) {
  auto* second = new TLayerView;
  second->CreateViewWindow(nullptr, mgr, SKLongPoint{10, 10}, SKLongPoint{20, 20}, 0, 0);
  char title[64] = {};
  GetWindowText(second->Window(), title, sizeof title);
  EXPECT_STREQ(title, "Unknown TWorldView");
  // The point (15, 15) is in both windows, 10 to 89 and 10 to 29 across, so the stacking order
  // alone decides the answer.
  EXPECT_EQ(second->fManager, mgr);
  // The later window went to the bottom: the first view is still the one on top.
  EXPECT_EQ(ChildWindowFromPoint(mgr->Window(), POINT{15, 15}), view->Window());
}

}  // namespace
