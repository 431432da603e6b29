// The program's windows driven through the session driver: the frame and its placement,
// document windows with view trees, activation, closing, maximising, tracking sizes.
#include "app/document_window.h"
#include "app/frame.h"
#include "app/palette_window.h"
#include "app/scroll_bar.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "tests/session/session_driver.h"
#include "toolbox/failure.h"
#include "toolbox/menus.h"
#include "toolbox/shapes.h"
#include "app/app_commands.h"
#include "toolbox/command_numbers.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace plat;
using session::Session;
using session::TFramedView;

namespace {

std::vector<std::string>& Events() {
  static std::vector<std::string> v;
  return v;
}

// Logs the platform messages a document window's MDI child gets.
int gSizeMessages = 0;
LRESULT CountingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SIZE) ++gSizeMessages;
  if (msg == WM_MDIACTIVATE) {
    char title[64] = {};
    GetWindowText(h, title, sizeof title);
    Events().push_back(std::string(title) + (wp ? " on" : " off"));
  }
  return TOwlView::Dispatch(h, msg, wp, lp);
}

void Watch(TDocumentWindow* w) { SetWindowLong(w->PlatformWindow(), GWL_WNDPROC, reinterpret_cast<intptr_t>(CountingProc)); }

std::string IniValue(const char* key) {
  char buf[32] = {};
  GetPrivateProfileString("Init", key, "", buf, sizeof buf, "sk.ini");
  return buf;
}

class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests run in parallel processes: each has a settings folder of its own.
    static const std::string base = std::getenv("SK_CONFIG_DIR") ? std::getenv("SK_CONFIG_DIR") : "/tmp";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    setenv("SK_CONFIG_DIR", (base + "/" + info->test_suite_name() + "." + info->name()).c_str(), 1);
    std::remove(ProfilePath("sk.ini").c_str());
    Events().clear();
    gSizeMessages = 0;
  }
  void TearDown() override { std::remove(ProfilePath("sk.ini").c_str()); }
  // A window with two overlapping framed views, the second at the window's top left (where
  // a resize of the window puts its top child), and a nested one.
  static void Tree(TDocumentWindow* w) {
    auto* a = new TFramedView("a");
    SKLongPoint loc{40, 40}, size{160, 100};
    InitView(a, w->fDocument, w, loc, size, kSizeKept, kSizeKept);
    auto* inner = new TFramedView("inner");
    SKLongPoint il{80, 50}, is{50, 30};
    InitView(inner, w->fDocument, a, il, is, kSizeKept, kSizeKept);
    auto* b = new TFramedView("b");
    SKLongPoint bl{0, 0}, bs{100, 70};
    InitView(b, w->fDocument, w, bl, bs, kSizeKept, kSizeKept);
  }
  static SKLongPoint ClientSize(TDocumentWindow* w) {
    RECT r{};
    GetClientRect(w->PlatformWindow(), &r);
    return {r.right, r.bottom};
  }
};

TEST_F(Windows, TheFrameStartsCentredAndKeepsItsPlacement) {
  {
    Session s;
    RECT r = s.WindowFrame(s.Frame());
    EXPECT_EQ(r, (RECT{80, 60, 720, 540}));
    MoveWindow(s.Frame(), 90, 70, 600, 400, TRUE);
    ShowWindow(s.Frame(), SW_SHOWMAXIMIZED);  // the normal rectangle is the one kept
    s.DestroyFrame();
    EXPECT_EQ(IniValue("X"), "90");
    EXPECT_EQ(IniValue("Y"), "70");
    EXPECT_EQ(IniValue("W"), "600");
    EXPECT_EQ(IniValue("H"), "400");
  }
}

TEST_F(Windows, APlacementOffTheScreenIsBroughtBackOntoIt) {
  WritePrivateProfileString("Init", "X", "-50", "sk.ini");
  WritePrivateProfileString("Init", "Y", "900", "sk.ini");
  WritePrivateProfileString("Init", "W", "500", "sk.ini");
  WritePrivateProfileString("Init", "H", "300", "sk.ini");
  Session s;
  EXPECT_EQ(s.WindowFrame(s.Frame()), (RECT{0, 300, 500, 600}));
}

TEST_F(Windows, TwoDocumentWindowsShowTheirViewTrees) {
  Session s;
  TDocumentWindow* one = s.NewDocumentWindow(Tree, "One", {10, 10, 330, 250});
  TDocumentWindow* two = s.NewDocumentWindow(Tree, "Two", {200, 120, 560, 380});
  ASSERT_TRUE(one && two);
  InvalidateRect(one->PlatformWindow(), nullptr, TRUE);
  s.WaitForIdle();
  EXPECT_EQ(ActiveDocumentWindow(), two);
  EXPECT_EQ(one->fSize, ClientSize(one));
  s.WriteArtifact(s.Grab(s.Frame()));
  // The views draw their frames: the right edge of view "a" and of the view inside it.
  RECT outer = s.WindowFrame(two->PlatformWindow());
  QImage img = s.Grab(two->PlatformWindow());
  auto pixel = [&](TView* v, SKLongPoint p) {
    POINT at = s.ScreenPoint(v, p);
    return img.pixel(at.x - outer.left, at.y - outer.top) & 0xFFFFFF;
  };
  TView* a = two->SubViewAt(1);
  TView* inner = a->SubViewAt(1);
  EXPECT_EQ(pixel(a, {159, 50}), 0u);
  EXPECT_EQ(pixel(a, {150, 50}), 0xFFFFFFu);
  EXPECT_EQ(pixel(inner, {0, 10}), 0u);
  EXPECT_EQ(pixel(inner, {49, 29}), 0u);
  EXPECT_EQ(pixel(inner, {20, 10}), 0xFFFFFFu);
}

TEST_F(Windows, ActivationSendsPairsAndMovesTheTarget) {
  Session s;
  TDocumentWindow* one = s.NewDocumentWindow(Tree, "One", {10, 10, 330, 250});
  TDocumentWindow* two = s.NewDocumentWindow(Tree, "Two", {200, 120, 560, 380});
  Watch(one);
  Watch(two);
  EXPECT_EQ(gTarget, two);
  // A press on the caption of the inactive window activates it.
  RECT r = s.WindowFrame(one->PlatformWindow());
  s.Click({r.left + 40, r.top + GetSystemMetrics(SM_CYFRAME) + 3});
  s.WaitForIdle();
  EXPECT_EQ(Events(), (std::vector<std::string>{"Two off", "One on"}));
  EXPECT_EQ(ActiveDocumentWindow(), one);
  EXPECT_TRUE(one->fIsActiveWindow);
  EXPECT_FALSE(two->fIsActiveWindow);
  EXPECT_EQ(gTarget, one);
  EXPECT_EQ(GetTopWindow(s.Client()), one->PlatformWindow());
  // The frame's own deactivation reaches the active child only, and activates no other.
  Events().clear();
  SendMessage(s.Frame(), WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_FALSE(one->fIsActiveWindow);
  EXPECT_FALSE(two->fIsActiveWindow);
  SendMessage(s.Frame(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_TRUE(one->fIsActiveWindow);
  EXPECT_TRUE(Events().empty());  // no MDI activation was made up
}

TEST_F(Windows, APressInAnInactiveWindowOnlyActivatesIt) {
  Session s;
  TDocumentWindow* one = s.NewDocumentWindow(Tree, "One", {10, 10, 330, 250});
  TDocumentWindow* two = s.NewDocumentWindow(Tree, "Two", {400, 10, 760, 250});
  ASSERT_EQ(ActiveDocumentWindow(), two);
  TView* b = one->SubViewAt(2);
  POINT inBoth = s.ScreenPoint(b, {50, 50});  // over both a and b: b was added last
  s.Click(inBoth);
  s.WaitForIdle();
  EXPECT_EQ(ActiveDocumentWindow(), one);
  EXPECT_TRUE(TFramedView::Clicks().empty());
  s.Click(inBoth);
  s.WaitForIdle();
  EXPECT_EQ(TFramedView::Clicks(), (std::vector<std::string>{"b 50,50"}));
  s.Click(s.ScreenPoint(one->SubViewAt(1), {140, 20}));  // in a, past b and inner
  s.WaitForIdle();
  EXPECT_EQ(TFramedView::Clicks().back(), "a 140,20");
}

TEST_F(Windows, ACloseBoxClosesTheDocumentOfItsWindow) {
  Session s;
  int freed = session::TSessionDocument::FreedCount();
  TDocumentWindow* one = s.NewDocumentWindow(Tree, "One", {10, 10, 330, 250});
  TDocumentWindow* two = s.NewDocumentWindow(Tree, "Two", {400, 10, 760, 250});
  TDocument* keep = two->fDocument;
  HWND oneWindow = one->PlatformWindow();
  ASSERT_EQ(ActiveDocumentWindow(), two);  // the target chain leads to the other document
  SendMessage(oneWindow, WM_CLOSE, 0, 0);
  s.WaitForIdle();
  EXPECT_FALSE(IsWindow(oneWindow));
  EXPECT_EQ(session::TSessionDocument::FreedCount(), freed + 1);
  EXPECT_EQ(s.App()->fDocuments->fCount, 1);
  EXPECT_EQ(ListFirst(s.App()->fDocuments), keep);
  EXPECT_EQ(ActiveDocumentWindow(), two);
  // The close command of the menu closes the active window's document.
  s.ChooseCommand(cClose);
  s.WaitForIdle();
  EXPECT_EQ(s.App()->fDocuments->fCount, 0);
}

TEST_F(Windows, MaximisingAndRestoringFollowTheClient) {
  Session s;
  TDocumentWindow* w = s.NewDocumentWindow(Tree, "One", {10, 10, 330, 250});
  HMENU bar = GetMenu(s.Frame());
  int items = GetMenuItemCount(bar);
  SendMessage(s.Client(), WM_MDIMAXIMIZE, WPARAM(w->PlatformWindow()), 0);
  s.WaitForIdle();
  EXPECT_TRUE(GetWindowsMaximized());
  RECT client{};
  GetClientRect(s.Client(), &client);
  EXPECT_EQ(w->fSize, (SKLongPoint{client.right, client.bottom}));
  EXPECT_EQ(w->fSize, ClientSize(w));
  // The maximised child's menu comes first in the bar, as the menu layer expects.
  EXPECT_EQ(GetMenuItemCount(bar), items + 1);
  EXPECT_EQ(GetMenuItemID(GetSubMenu(bar, 0), 0), UINT(SC_RESTORE));
  s.WriteArtifact(s.Grab(s.Frame()));
  SendMessage(s.Client(), WM_MDIRESTORE, WPARAM(w->PlatformWindow()), 0);
  s.WaitForIdle();
  EXPECT_FALSE(GetWindowsMaximized());
  EXPECT_EQ(GetMenuItemCount(bar), items);
  EXPECT_EQ(w->fSize, (SKLongPoint{320, 240}));
  EXPECT_EQ(w->fSize, ClientSize(w));
}

// The Window menu's arrangements: Tile shares the client between the windows, side by side;
// Cascade steps them down and right by a caption, the front one last; Arrange Icons puts an
// icon on the client's bottom edge at its left end.
TEST_F(Windows, TileCascadeAndArrangeIconsPlaceTheDocumentWindows) {
  Session s;
  TDocumentWindow* one = s.NewDocumentWindow(Tree, "One", {10, 10, 330, 250});
  TDocumentWindow* two = s.NewDocumentWindow(Tree, "Two", {200, 120, 560, 380});
  ASSERT_TRUE(one && two);
  RECT client{};
  GetClientRect(s.Client(), &client);
  auto place = [&](TDocumentWindow* w) {
    RECT r = s.WindowFrame(w->PlatformWindow()), c = s.WindowFrame(s.Client());
    return RECT{r.left - c.left, r.top - c.top, r.right - c.left, r.bottom - c.top};
  };
  SendMessage(s.Frame(), WM_COMMAND, 7952 | 0x4000, 0);
  s.WaitForIdle();
  const RECT a = place(one), b = place(two);
  EXPECT_EQ(a.top, 0);
  EXPECT_EQ(b.top, 0);
  EXPECT_EQ(a.bottom - a.top, client.bottom);
  EXPECT_EQ(std::min(a.left, b.left), 0);
  EXPECT_EQ(std::max(a.right, b.right), client.right / 2 * 2);
  EXPECT_TRUE(a.right <= b.left || b.right <= a.left) << "side by side";
  SendMessage(s.Frame(), WM_COMMAND, 7951 | 0x4000, 0);
  s.WaitForIdle();
  const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
  const RECT back = place(one), front = place(two);
  EXPECT_EQ(back.left, 0);
  EXPECT_EQ(back.top, 0);
  EXPECT_EQ(front.left, step);
  EXPECT_EQ(front.top, step);
  EXPECT_EQ(front.right, client.right);
  ShowWindow(one->PlatformWindow(), SW_MINIMIZE);
  MoveWindow(one->PlatformWindow(), 50, 40, place(one).right - place(one).left, place(one).bottom - place(one).top, TRUE);
  SendMessage(s.Frame(), WM_COMMAND, 7953 | 0x4000, 0);
  s.WaitForIdle();
  const RECT icon = place(one);
  EXPECT_EQ(icon.left, 0);
  EXPECT_EQ(icon.bottom, client.bottom);
}

TEST_F(Windows, AUserResizeGivesOneSizeMessageAndStopsAtTheTrackingSize) {
  Session s;
  TDocumentWindow* w = s.NewDocumentWindow(Tree, "One", {10, 10, 330, 250});
  Watch(w);
  RECT r = s.WindowFrame(w->PlatformWindow());
  POINT corner{r.right - 2, r.bottom - 2};  // on the frame, at the bottom right
  s.Drag(corner, {corner.x + 40, corner.y + 30});
  s.WaitForIdle();
  EXPECT_EQ(gSizeMessages, 1);
  EXPECT_EQ(w->fSize, (SKLongPoint{360, 270}));
  EXPECT_EQ(w->fSize, ClientSize(w));
  // The smallest size a user may drag to is a third of the screen plus (10, 37).
  r = s.WindowFrame(w->PlatformWindow());
  s.Drag({r.right - 2, r.bottom - 2}, {r.left + 5, r.top + 5});
  s.WaitForIdle();
  RECT small = s.WindowFrame(w->PlatformWindow());
  EXPECT_EQ(small.right - small.left, (800 + 10) / 3);
  EXPECT_EQ(small.bottom - small.top, (600 + 37) / 3);
  EXPECT_EQ(w->fSize, ClientSize(w));
}

TEST_F(Windows, PaletteWindowsKeepTheirTargetAndMenuSet) {
  Session s;
  auto make = [&](TDocumentWindow* w, const char* title) {
    auto* doc = new session::TSessionDocument(title);
    InitDocumentWindow(w, doc, NewDocumentWindowPort(), true, true, 0);
    Tree(w);
    w->Open();
    s.WaitForIdle();
  };
  auto* world = new TWorldPaletteWindow;
  make(world, "World");
  EXPECT_EQ(ActiveDocumentWindow(), world);
  EXPECT_EQ(GetMenu(s.Frame()), MenuSetMenu(kShellMenuSet));
  world->SetDebugShellMenu(kDebugMenuSet);  // while active: at once
  s.WaitForIdle();
  EXPECT_EQ(GetMenu(s.Frame()), MenuSetMenu(kDebugMenuSet));
  // Re-activation keeps the target view the target, without switching the menu again.
  TView* view = world->SubViewAt(1);
  world->SetTargetView(view);
  EXPECT_EQ(gTarget, view);
  SetTarget(s.App(), s.App());
  world->Activate(true);
  EXPECT_EQ(gTarget, view);
  // A target change relinks exactly one handler: the first whose next is the old target.
  TView* other = world->SubViewAt(2);
  TEventHandler helperA, helperB;
  InitEventHandler(&helperA, &helperB);
  InitEventHandler(&helperB, view);
  SetTarget(s.App(), &helperA);
  world->SetTargetView(other);
  EXPECT_EQ(helperA.fNextHandler, &helperB);
  EXPECT_EQ(helperB.fNextHandler, other);
  helperA.fNextHandler = helperB.fNextHandler = nullptr;
  SetTarget(s.App(), s.App());
  EXPECT_TRUE(skMember(world, 437) && skMember(world, 605) && skMember(world, 628));
}

}  // namespace

namespace {

// The parent of a scroll bar hands its notifications to the bar.
TSSScrollBar* gBar = nullptr;
std::vector<int> gCodes;
LRESULT BarParentProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if ((msg == WM_VSCROLL || msg == WM_HSCROLL) && gBar && reinterpret_cast<HWND>(lp) == gBar->fHWindow) {
    gCodes.push_back(LOWORD(uint32_t(wp)));
    gBar->HandleScroll(LOWORD(uint32_t(wp)), int16_t(HIWORD(uint32_t(wp))));
    return 0;
  }
  return DefWindowProc(h, msg, wp, lp);
}

TEST_F(Windows, TheScrollBarKeepsItsPositionInItsRange) {
  Session s;
  WNDCLASS wc;
  wc.lpfnWndProc = BarParentProc;
  wc.lpszClassName = "BarParent";
  RegisterClass(&wc);
  HWND parent = CreateWindow("BarParent", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 200, s.Client(), 0, nullptr, nullptr);
  TSSScrollBar* bar = TSSScrollBar::NewScrollBar(parent, 7, 10, 10, 0, 150, false);
  ASSERT_NE(bar, nullptr);
  gBar = bar;
  gCodes.clear();
  EXPECT_EQ(s.WindowFrame(bar->fHWindow).right - s.WindowFrame(bar->fHWindow).left, GetSystemMetrics(SM_CXVSCROLL));
  int16_t mn, mx;
  bar->ScrollBarGetRange(mn, mx);
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(mx, 100);
  struct Case {
    int16_t set, shown;
  } cases[] = {{150, 100}, {-5, 0}, {40, 40}, {100, 100}};
  for (const Case& c : cases) {
    bar->ScrollBarSetValue(c.set);
    EXPECT_EQ(bar->ScrollBarGetPos(), c.shown) << c.set;
  }
  int draws = ScrollBarDrawCount(bar->fHWindow);
  bar->ScrollBarSetValue(100);  // the current position again: no redraw
  EXPECT_EQ(ScrollBarDrawCount(bar->fHWindow), draws);
  bar->ScrollBarSetValue(95);
  bar->HandleScroll(SB_PAGEDOWN, 0);  // stops at the end
  EXPECT_EQ(bar->ScrollBarGetPos(), 100);
  EXPECT_EQ(bar->ScrollBarDeltaPos(-3), 97);
  // The user's presses: the lower arrow steps a line, the shaft above the thumb a page.
  RECT r = s.WindowFrame(bar->fHWindow);
  bar->ScrollBarSetValue(50);
  s.Click({r.left + 5, r.bottom - 3});
  s.WaitForIdle();
  EXPECT_EQ(bar->ScrollBarGetPos(), 51);
  s.Click({r.left + 5, r.top + GetSystemMetrics(SM_CXVSCROLL) + 2});
  s.WaitForIdle();
  EXPECT_EQ(bar->ScrollBarGetPos(), 41);
  EXPECT_EQ(gCodes, (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL, SB_PAGEUP, SB_ENDSCROLL}));
  // The transfer: get, then set (0, 50, 75).
  int16_t buffer[3];
  EXPECT_EQ(bar->ScrollBarTransfer(buffer, TSSScrollBar::kTransferGet), 6);
  EXPECT_EQ((std::vector<int16_t>{buffer[0], buffer[1], buffer[2]}), (std::vector<int16_t>{0, 100, 41}));
  int16_t set[3] = {0, 50, 75};
  bar->ScrollBarTransfer(set, TSSScrollBar::kTransferSet);
  bar->ScrollBarGetRange(mn, mx);
  EXPECT_EQ(mx, 50);
  EXPECT_EQ(bar->ScrollBarGetPos(), 50);
  gBar = nullptr;
  delete bar;
  DestroyWindow(parent);
}

TEST_F(Windows, EndingTheSessionClosesTheDocumentsAsQuitDoes) {
  Session s;
  TDocumentWindow* w = s.NewDocumentWindow(Tree, "One");
  EXPECT_EQ(SendMessage(w->PlatformWindow(), WM_QUERYENDSESSION, 0, 0), 1);  // closable
  EXPECT_EQ(SendMessage(s.Frame(), WM_QUERYENDSESSION, 0, 0), 1);
  EXPECT_EQ(s.App()->fDocuments->fCount, 0);
  EXPECT_EQ(gQuitting, 1);
  gQuitting = 0;
}

}  // namespace

namespace {

TEST_F(Windows, TheFramesOwnCommands) {
  Session s;
  TDocumentWindow* one = s.NewDocumentWindow(Tree, "One", {10, 10, 330, 250});
  s.NewDocumentWindow(Tree, "Two", {400, 10, 760, 250});
  // The Window menu's entries activate the first window of a document, by position.
  s.ChooseCommand(cFirstWindowEntry | kTwinBit);  // the twin id is the same command
  s.WaitForIdle();
  EXPECT_EQ(ActiveDocumentWindow(), one);
  s.ChooseCommand(cFirstWindowEntry + 5);  // no such document: nothing
  s.WaitForIdle();
  EXPECT_EQ(ActiveDocumentWindow(), one);
  // Help is not installed on this platform, and says so.
  s.AnswerMessageBoxes({IDOK});
  s.ChooseCommand(cHelpSearch);
  s.WaitForIdle();
  ASSERT_EQ(s.MessageBoxTexts().size(), 1u);
  EXPECT_EQ(s.MessageBoxTexts()[0], "Help is not installed.");
  // Without the picture filters, both conversions fail before anything is written.
  EXPECT_EQ(CatchFailure([] { ExportPictThroughFilter(nullptr); })->code, -43);
  EXPECT_EQ(CatchFailure([] { ImportPictThroughFilter(nullptr); })->code, -43);
}

}  // namespace

namespace {

TEST_F(Windows, TheCursorRegionIsTheExtentOfTheViewUnderTheMouse) {
  Session s;
  TDocumentWindow* w = s.NewDocumentWindow(Tree, "One", {10, 10, 330, 250});
  TView* b = w->SubViewAt(2);
  POINT at = s.ScreenPoint(b, {30, 20});
  NoteCursorPos(at);
  EXPECT_TRUE(s.App()->UpdateCursorRegion());
  auto inRegion = [&](TView* v, SKLongPoint p) {
    POINT q = s.ScreenPoint(v, p);
    return skPtInRgn(MakeSKPoint(int16_t(q.x), int16_t(q.y)), CursorRegion());
  };
  EXPECT_TRUE(inRegion(b, {0, 0}));
  EXPECT_TRUE(inRegion(b, {99, 69}));
  EXPECT_FALSE(inRegion(b, {101, 20}));
  // Inside the region the cursor stays valid: nothing is asked again.
  EXPECT_FALSE(s.App()->UpdateCursorRegion());
  // Over the window but no view: the region is the one pixel under the mouse.
  POINT empty = s.ScreenPoint(w, {300, 200});
  NoteCursorPos(empty);
  EXPECT_FALSE(s.App()->UpdateCursorRegion());
  EXPECT_TRUE(skPtInRgn(MakeSKPoint(int16_t(empty.x), int16_t(empty.y)), CursorRegion()));
  EXPECT_FALSE(inRegion(b, {30, 20}));
}

}  // namespace
