// Views on their child windows: the tree, sizes, mouse routing and mutual ownership.
#include "app/view.h"

#include "tests/app/app_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace plat;

namespace {

// A view that logs the clicks it answers and its own deletion.
class TLogView : public TView {
 public:
  explicit TLogView(std::string name) : name_(std::move(name)) {}
  // Logged from the destructor, so the log gives the order of deletion and would show a view
  // deleted twice.
  ~TLogView() override { app_test::Log().push_back("free " + name_); }
  // The point arrives in the view's own coordinates: a press at (60, 40) in root reaches a view at
  // (50, 30) as "10,10". Returning null leaves no command to perform.
  TCommand* DoMouseCommand(SKPoint p, const SKMouseEvent*, int16_t) override {
    app_test::Log().push_back("click " + name_ + " " + std::to_string(SKPointH(p)) + "," + std::to_string(SKPointV(p)));
    return nullptr;
  }

 private:
  std::string name_;
};

// A host window with a 200 by 100 root view on it. Tests hang further views under root and read
// the shared log, which deletions and clicks both write to.
class Views : public app_test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    InstallViewHooks();
    app_test::RegisterTestClass("ViewHost", [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); });
    host = CreateWindow("ViewHost", "host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, 0, nullptr, nullptr);
    root = new TLogView("root");
    // The window object has to exist before the port, which is made from it, and InitView comes
    // last to set up a view that has both.
    root->fOwlView = new TOwlView(nullptr, root);
    ASSERT_TRUE(root->fOwlView->Create(0, 0, 200, 100, host));
    root->fPort = skNewViewPort(nullptr, root->fOwlView);
    SKLongPoint loc{0, 0}, size{200, 100};
    InitView(root, nullptr, nullptr, loc, size, kSizeKept, kSizeKept);
  }
  void TearDown() override {
    // Root is freed while the host still stands; destroying the host first would delete root along
    // with its window.
    if (root) root->Free();
    DestroyWindow(host);
    AppTest::TearDown();
  }
  // Both size determiners default to kept, so a view made without them is unaffected when its
  // super view is resized.
  TLogView* Sub(TView* super, const char* name, SKLongPoint loc, SKLongPoint size, int16_t h = kSizeKept,
                int16_t v = kSizeKept) {
    auto* view = new TLogView(name);
    InitView(view, nullptr, super, loc, size, h, v);
    return view;
  }
  // A left press at a point of the root's client area, delivered to the window under it.
  void Press(int x, int y) {
    POINT s{x, y};
    ClientToScreen(root->fOwlView->fHWindow, &s);
    // The noted cursor agrees with the message, for code that asks where the mouse is instead of
    // reading lParam.
    NoteCursorPos(s);
    // The platform picks the receiver, so a hidden window is skipped here before the views' own
    // routing begins.
    HWND under = WindowFromPoint(s);
    POINT c = s;
    ScreenToClient(under, &c);
    // Sent, not posted, so the click has been answered and logged when this returns. The
    // coordinates travel as two 16-bit halves of lParam.
    SendMessage(under, WM_LBUTTONDOWN, MK_LBUTTON, LPARAM(MAKELONG(WORD(c.x), WORD(c.y))));
  }
  SIZE WindowSize(TView* v) {
    RECT r;
    GetWindowRect(v->fOwlView->fHWindow, &r);
    return {r.right - r.left, r.bottom - r.top};
  }
  HWND host = nullptr;
  TLogView* root = nullptr;
};

TEST_F(Views, SizeDeterminersFollowTheSuperView) {
  struct Case {
    int16_t h, v;
    SKLongPoint expected;
  } cases[] = {
      {kSizeMatchesSuperView, kSizeMatchesSuperView, {250, 130}},
      {kSizeFollowsSuperView, kSizeFollowsSuperView, {100, 70}},
      {kSizeMatchesSuperView, kSizeKept, {250, 40}},
      {kSizeFromExtent, kSizeFollowsSuperView, {50, 70}},
      {2, 3, {50, 40}},
      {kSizeKept, kSizeKept, {50, 40}},
  };
  for (const Case& c : cases) {
    // Undoes the previous row's growth, so root grows by 50 and 30 in each row. A following size
    // goes from 50 to 100 and from 40 to 70, while a matching one becomes 250 or 130.
    root->Resize(200, 100, false);
    TLogView* sub = Sub(root, "s", {10, 10}, {50, 40}, c.h, c.v);
    root->Resize(250, 130, false);
    EXPECT_EQ(sub->fSize, c.expected) << c.h << "/" << c.v;
    // The view's own size and that of its platform window are separate values and have to agree.
    EXPECT_EQ(WindowSize(sub), (SIZE{c.expected.h, c.expected.v})) << c.h << "/" << c.v;
    sub->Free();
  }
  EXPECT_EQ(root->SubViewCount(), 0);
  EXPECT_EQ(root->fSubViews, nullptr);  // the emptied list is freed
}

TEST_F(Views, ResizeToTheSameSizeKeepsTheFocus) {
  ASSERT_TRUE(root->Focus());
  root->Resize(200, 100, true);
  EXPECT_EQ(FocusedView(), root);
  // One unit wider is a real change, and it drops the focus, so that the view has to be focused
  // anew before drawing.
  root->Resize(201, 100, false);
  EXPECT_EQ(FocusedView(), nullptr);
}

TEST_F(Views, CoordinatesAreNarrowedOnlyWhereTheyReachThePlatform) {
  TLogView* sub = Sub(root, "s", {10, 10}, {50, 40});
  sub->Resize(70000, 20, false);
  // A size is narrowed to 16 bits before it is stored: 70000 comes back as 4464.
  EXPECT_EQ(sub->fSize.h, 70000 - 65536);
  sub->Resize(50, 40, false);
  sub->Locate(70000, 5, false);
  // A location, unlike a size, is stored whole. Only the window's position is narrowed, so view
  // and window disagree here, 70000 against 4464.
  EXPECT_EQ(sub->fLocation.h, 70000);
  RECT r;
  GetWindowRect(sub->fOwlView->fHWindow, &r);
  POINT tl{r.left, r.top};
  ScreenToClient(root->fOwlView->fHWindow, &tl);
  EXPECT_EQ(tl.x, 70000 - 65536);
}

TEST_F(Views, TheFrontMostSubViewContainingThePointDecides) {
  Sub(root, "a", {10, 10}, {100, 60});
  // The view a spans (10, 10) to (110, 70) and b spans (50, 30) to (150, 90), so they overlap and
  // (60, 40) is in both.
  TLogView* b = Sub(root, "b", {50, 30}, {100, 60});
  Press(60, 40);  // in both; b was added last
  Press(20, 15);  // in a only
  Press(190, 95);  // in neither: the root answers
  EXPECT_EQ(app_test::Log(), (std::vector<std::string>{"click b 10,10", "click a 10,5", "click root 190,95"}));
  // A subview that does not handle the mouse still decides: nobody answers.
  app_test::Log().clear();
  // The click is not handed down to a, although a contains the point too: b is still the
  // front-most view there and ends the search.
  b->SetHandlesMouse(false, false);
  Press(60, 40);
  EXPECT_TRUE(app_test::Log().empty());
  // A hidden subview is passed over.
  b->Show(false, false);
  Press(60, 40);
  // With b hidden the same press reaches a, at 60 - 10 and 40 - 10.
  EXPECT_EQ(app_test::Log(), (std::vector<std::string>{"click a 50,30"}));
}

TEST_F(Views, AViewAndItsWindowDeleteEachOtherOnce) {
  TLogView* a = Sub(root, "a", {0, 0}, {20, 20});
  TLogView* inner = Sub(a, "inner", {1, 1}, {5, 5});
  // The handles are read beforehand, because the views that hold them are deleted along with the
  // windows.
  HWND aw = a->fOwlView->fHWindow, iw = inner->fOwlView->fHWindow;
  EXPECT_EQ(GetParent(iw), aw);
  DestroyWindow(aw);  // the platform window goes first: its views go with it
  EXPECT_FALSE(IsWindow(aw));
  EXPECT_FALSE(IsWindow(iw));
  // The outer view is logged first, then the inner one, and each appears once although both its
  // window and its super view go.
  EXPECT_EQ(app_test::Log(), (std::vector<std::string>{"free a", "free inner"}));
  EXPECT_EQ(root->SubViewCount(), 0);

  app_test::Log().clear();
  TLogView* b = Sub(root, "b", {0, 0}, {20, 20});
  HWND bw = b->fOwlView->fHWindow;
  b->Free();  // the view goes first: its window goes with it
  EXPECT_FALSE(IsWindow(bw));
  EXPECT_EQ(app_test::Log(), (std::vector<std::string>{"free b"}));
}

TEST_F(Views, AddingASubViewReparentsItsWindow) {
  TLogView* a = Sub(root, "a", {0, 0}, {50, 50});
  TLogView* b = Sub(root, "b", {60, 0}, {50, 50});
  root->RemoveSubView(b);
  // Removal cuts both links, to the super view and in the handler chain, but leaves b alive to be
  // added elsewhere.
  EXPECT_EQ(b->fSuperView, nullptr);
  EXPECT_EQ(b->fNextHandler, nullptr);
  a->AddSubView(b);
  EXPECT_EQ(GetParent(b->fOwlView->fHWindow), a->fOwlView->fHWindow);
  EXPECT_EQ(b->fNextHandler, a);
  // The search begins with the view it is called on, so root can find itself.
  EXPECT_EQ(root->FindSubView(32), root);
  b->fIdentifier = 0x62626262;
  // Found two levels down, through a, so the search goes below the direct subviews.
  EXPECT_EQ(root->FindSubView(0x62626262), b);
}

}  // namespace
