// The world window's satellites: each one shown and hidden makes and gives back room around
// the main view; the inline frame indicator shares the scroll-bar row; player mode hides the
// tool strip and the scroll bars and brings them back; record 5211 read into an open world
// changes the window at once. Driven on the real windows of a session.
#include <gtest/gtest.h>

#include <QImage>
#include <functional>

#include "app/palette_window.h"
#include "headless_fixture.h"
#include "platform/window.h"
#include "tests/session/session_driver.h"
#include "world/unithandler.h"
#include "worldview/mainview.h"
#include "worldview/rulers.h"
#include "worldview/worldwindow.h"

namespace headless {
namespace {

// A view's place and size taken as one value, so a single EXPECT_EQ can check all four numbers.
struct Frame {
  SKLongPoint at, size;
  bool operator==(const Frame& o) const {
    return at.h == o.at.h && at.v == o.at.v && size.h == o.size.h && size.v == o.size.v;
  }
};

// gtest finds this operator through the namespace of Frame and uses it to print both sides of a
// failed comparison; a frame 490 wide and 300 high at (30,0) prints as (30,0 490x300).
std::ostream& operator<<(std::ostream& os, const Frame& f) {
  return os << "(" << f.at.h << "," << f.at.v << " " << f.size.h << "x" << f.size.v << ")";
}

// Copies the numbers out, so a frame taken earlier keeps its old values while the view is moved
// and resized.
Frame FrameOf(TView* v) { return {v->fLocation, v->fSize}; }

// A world with its window open and no satellites shown. The session member is built before the
// constructor body runs, so the modules are initialised and the window is made with a live
// session.
struct WorldLayout : HeadlessWorld {
  WorldLayout() {
    InitOffScreenModule();
    InitMainWorldViewModule();
    ApplyApplicationGridLimits();
    // Adds a unit handler only when the world has none, and does so before the window is built.
    if (!world->fUnitHandler) Add(NewUnitHandler(), 50);
    // The tests lay the satellites out themselves, starting from the main view alone (a new
    // world's window shows the tool strip, the scroll bars and the inline frame indicator).
    world->fShowToolStrip = world->fShowScrollBars = 0;
    world->fLayoutFlags = 0;
    // The callback ties the world to its window before MakeWindows builds the views in it. The
    // bounds run left, top, right, bottom, so the window is 530 - 10 = 520 wide, the width the
    // first test expects of the lone main view.
    window = session.NewDocumentWindow(
        [&](TDocumentWindow* w) {
          world->fWindow = w;
          world->MakeWindows(w->fDocument);
        },
        "World", {10, 10, 530, 390});
  }
  // The destructor body runs before the members are destroyed, so the satellites are closed while
  // the session and the world are both still alive.
  ~WorldLayout() override { world->CloseFrameSubviews(); }
  Frame Main() const { return FrameOf(world->fMainView); }

  session::Session session;
  TDocumentWindow* window = nullptr;
};

TEST_F(WorldLayout, EachSatelliteToggledTwiceGivesTheMainViewBackItsFrame) {
  ASSERT_NE(world->fMainView, nullptr);
  const Frame start = Main();
  EXPECT_EQ(start.size.h, 520);
  const int sx = plat::GetSystemMetrics(plat::SM_CXVSCROLL), sy = plat::GetSystemMetrics(plat::SM_CYHSCROLL);
  // The field is held by address because showing and hiding change the pointer stored in the
  // world; each check through it reads the present value.
  struct Case {
    const char* name;
    std::function<void(int16_t)> show;
    TWorldView* const* field;
    Frame mainWhileShown;
  };
  // Expected frames are worked out from the starting one. The tool strip takes 30 pixels on the
  // left, so a 520 wide view becomes 490 and starts 30 further right. The rulers take 28 from the
  // width and 28 from the height while the top stays at 0, so the horizontal ruler's room comes
  // off the bottom.
  const Case cases[] = {
      {"tool strip", [&](int16_t on) { world->ShowToolStrip(on); }, &world->fToolStrip,
       {{start.at.h + 30, 0}, {start.size.h - 30, start.size.v}}},
      {"rulers", [&](int16_t on) { world->ShowRulers(on); }, &world->fHRuler,
       {{start.at.h + 28, 0}, {start.size.h - 28, start.size.v - 28}}},
      {"horizontal scroll bar", [&](int16_t on) { world->ShowHScrollBar(on); }, &world->fHScrollBar,
       {start.at, {start.size.h, start.size.v - sy}}},
      {"vertical scroll bar", [&](int16_t on) { world->ShowVScrollBar(on); }, &world->fVScrollBar,
       {start.at, {start.size.h - sx - 1, start.size.v}}},
      {"coordinates", [&](int16_t on) { world->ShowCoordsView(on); }, &world->fCoordsView,
       {start.at, {start.size.h, start.size.v - (sy - 1)}}},
      {"frame indicator", [&](int16_t on) { world->ShowFrameIndicator(on); }, &world->fFrameIndicator,
       {start.at, {start.size.h, start.size.v - sy}}},
  };
  for (const Case& c : cases) {
    c.show(1);
    ASSERT_NE(*c.field, nullptr) << c.name;
    EXPECT_EQ(Main(), c.mainWhileShown) << c.name;
    c.show(1);  // showing a shown satellite changes nothing
    EXPECT_EQ(Main(), c.mainWhileShown) << c.name;
    c.show(0);
    EXPECT_EQ(*c.field, nullptr) << c.name;
    EXPECT_EQ(Main(), start) << c.name;
  }
  // All at once, then all hidden in another order.
  for (const Case& c : cases) c.show(1);
  // Hiding in reverse order of the table, with the others still shown, proves that a satellite
  // gives back its own room and does not restore a frame remembered from when it was shown.
  for (auto it = std::rbegin(cases); it != std::rend(cases); ++it) it->show(0);
  EXPECT_EQ(Main(), start);
  EXPECT_EQ(world->fViews->fCount, 1) << "only the main view is left among the told views";
  EXPECT_EQ(world->fBottomRowShown, 0);
}

TEST_F(WorldLayout, RulersCoordinatesAndTheInlineIndicatorShareTheirRows) {
  const Frame start = Main();
  const int sx = plat::GetSystemMetrics(plat::SM_CXVSCROLL), sy = plat::GetSystemMetrics(plat::SM_CYHSCROLL);
  world->ShowCoordsView(1);
  // Measured without rulers, to compare with the state reached later by showing both and hiding
  // the rulers alone.
  const Frame coordsOnly = Main();
  world->ShowCoordsView(0);

  world->ShowRulers(1);
  world->ShowCoordsView(1);
  TWorldView* coords = world->fCoordsView;
  EXPECT_EQ(coords->fLocation.h, world->fVRuler->fLocation.h) << "the coordinates span the vertical ruler";
  EXPECT_EQ(coords->fLocation.v, world->fHRuler->fLocation.v + world->fHRuler->fSize.v) << "below the ruler";
  // The 28 is the vertical ruler's width: the main view is 520 - 28 = 492 wide here, and the
  // coordinates span the full 520.
  EXPECT_EQ(coords->fSize.h, world->fMainView->fSize.h + 28);
  world->ShowRulers(0);
  EXPECT_EQ(Main(), coordsOnly) << "hiding the rulers leaves the main view where it was before them";
  world->ShowCoordsView(0);
  EXPECT_EQ(Main(), start);

  // Inline with both scroll bars: the left end of the scroll-bar row, 200 wide.
  world->fIndicatorInline = 1;
  // The bars come first so that the bar's left edge and the main view's frame can be recorded
  // before the indicator joins the row.
  world->SetShowScrollBars(1);
  const int32_t barLeft = world->fHScrollBar->fLocation.h;
  const Frame withBars = Main();
  world->ShowFrameIndicator(1);
  TWorldView* indicator = world->fFrameIndicator;
  EXPECT_EQ(indicator->fSize.h, 200);
  EXPECT_EQ(indicator->fLocation.v, world->fHScrollBar->fLocation.v);
  // The shift is 199 for an indicator 200 wide, so the two share one pixel column at the border.
  EXPECT_EQ(world->fHScrollBar->fLocation.h, barLeft + 199) << "the bar starts past the indicator";
  EXPECT_EQ(Main(), withBars) << "nothing else moves";
  // Setting "inln" while both are shown moves the indicator to a row of its own.
  world->SetBooleanProperty(MakeFourCharCode("inln"), 0);
  // The field is read again instead of reusing the earlier pointer, since the property change may
  // have replaced the view.
  indicator = world->fFrameIndicator;
  ASSERT_NE(indicator, nullptr);
  EXPECT_EQ(world->fHScrollBar->fLocation.h, barLeft);
  EXPECT_EQ(indicator->fLocation.v, world->fHScrollBar->fLocation.v - sy);
  // With the vertical scroll bar shown, the indicator's row ends one bar width short of the
  // manager's right edge; without the bars, below, it ends 2 pixels short.
  EXPECT_EQ(indicator->fLocation.h + indicator->fSize.h, world->fOffScreenMgr->fSize.h - sx);
  world->ShowFrameIndicator(0);
  world->SetShowScrollBars(0);
  // Without the scroll bars the indicator is a full-width row at the bottom.
  world->ShowFrameIndicator(1);
  indicator = world->fFrameIndicator;
  EXPECT_EQ(indicator->fLocation.v + indicator->fSize.v, world->fOffScreenMgr->fSize.v);
  EXPECT_EQ(indicator->fLocation.h + indicator->fSize.h, world->fOffScreenMgr->fSize.h - 2);
  EXPECT_EQ(world->fBottomRowShown, 1);
  world->ShowFrameIndicator(0);
  EXPECT_EQ(Main(), start);
}

TEST_F(WorldLayout, PlayerModeHidesTheStripAndBarsAndBringsThemBack) {
  const Frame start = Main();
  world->SetShowToolStrip(1);
  world->SetShowScrollBars(1);
  world->ShowRulers(1);
  const Frame editing = Main();
  // Chooses a tool other than 2000, so the later check for 2000 shows that player mode changed it.
  world->SetTool(2003, 1);

  world->SetPlayerMode(1);
  EXPECT_EQ(world->fToolStrip, nullptr);
  EXPECT_EQ(world->fHScrollBar, nullptr);
  EXPECT_EQ(world->fVScrollBar, nullptr);
  EXPECT_NE(world->fHRuler, nullptr) << "the rulers stay";
  EXPECT_EQ(world->fShowToolStrip, 1) << "the options are kept for the way back";
  EXPECT_EQ(world->fShowScrollBars, 1);
  EXPECT_EQ(world->fTool, 2000) << "player mode chooses the arrow";
  EXPECT_EQ(world->fMenuSetBit, 0);
  // Only the vertical ruler's column is still taken: 520 - 28 = 492. The height is not compared
  // with the start, since the horizontal ruler still uses some of it.
  EXPECT_EQ(Main().size.h, start.size.h - 28) << "the room goes back to the main view";
  world->SetShowToolStrip(1);
  EXPECT_EQ(world->fToolStrip, nullptr) << "no tool strip in player mode";

  // Leaving player mode rebuilds the strip and bars from the kept options. The rulers are already
  // there this time, whereas they were shown last before, so the equal frame also shows that the
  // order of showing does not matter.
  world->SetPlayerMode(0);
  EXPECT_NE(world->fToolStrip, nullptr);
  EXPECT_NE(world->fHScrollBar, nullptr);
  EXPECT_NE(world->fVScrollBar, nullptr);
  EXPECT_EQ(world->fMenuSetBit, 0x4000);
  EXPECT_EQ(Main(), editing);
}

TEST_F(WorldLayout, TheWindowRecordReadIntoAnOpenWorldChangesTheWindowAtOnce) {
  world->SetShowToolStrip(1);
  world->ShowCoordsView(1);
  // The option is set by hand because the line above asked for the view itself; the record is then
  // written with view and option agreeing.
  world->fShowCoords = 1;
  world->fMainView->fGridShown = 1;
  TTagWriter* w = NewJQQXWriter();
  w->Initialize(nullptr);
  world->WriteRecord(kWindowPositionRecord, w);
  w->fStream->Truncate();
  // The block is taken from the writer before the writer is deleted, and from here on this test
  // must free it.
  Handle saved = w->DetachHandle();
  delete w;
  const auto* b = static_cast<const uint8_t*>(HandleData(saved));
  // Numbers are stored high byte first: a width of 520 is the bytes 2 and 8, and 2 << 8 | 8 gives
  // 520 again.
  EXPECT_EQ((b[0] << 8 | b[1]), window->fSize.v) << "height first";
  EXPECT_EQ((b[2] << 8 | b[3]), window->fSize.h);
  // 5 is 4 + 1, one bit for each of the two options switched on above.
  EXPECT_EQ(b[15], 5) << "coordinates and grid";

  // All three settings are turned off before reading, so the checks at the end can pass only if
  // the record restores them.
  world->SetShowToolStrip(0);
  world->SetShowCoords(0);
  world->fMainView->fGridShown = 0;
  TJQQXReader* r = NewJQQXReader();
  r->Initialize(MakeStream(2, saved), nullptr, nullptr, nullptr);
  EXPECT_EQ(world->ReadRecord(r, kWindowPositionRecord), 1);
  delete r;
  // Freed only after the reader is gone, because the reader's stream was made on this block.
  FreeHandle(saved);
  EXPECT_NE(world->fToolStrip, nullptr);
  EXPECT_NE(world->fCoordsView, nullptr);
  EXPECT_EQ(world->fMainView->fGridShown, 1);
}

TEST_F(WorldLayout, EverySatelliteShown) {
  world->fMainView->fGridShown = 1;
  world->SetShowToolStrip(1);
  world->ShowRulers(1);
  world->SetShowScrollBars(1);
  world->SetShowCoords(1);
  world->ShowFrameIndicator(1);
  // The image is grabbed only after the whole window has been invalidated and the session is idle,
  // so that the pending painting is done.
  world->fOffScreenMgr->Refresh(1);
  plat::InvalidateRect(world->fOffScreenMgr->Window(), nullptr, plat::FALSE);
  session.WaitForIdle();
  QImage shown = session.Grab(window->PlatformWindow());
  session.WriteArtifact(shown);
  // Every satellite lies inside the manager and none overlaps the main view.
  const Frame main = Main();
  for (TWorldView* v : {world->fToolStrip, world->fHRuler, world->fVRuler, world->fHScrollBar, world->fVScrollBar,
                        world->fCoordsView, world->fFrameIndicator}) {
    ASSERT_NE(v, nullptr);
    EXPECT_GE(v->fLocation.h, 0);
    EXPECT_LE(v->fLocation.h + v->fSize.h, world->fOffScreenMgr->fSize.h);
    EXPECT_LE(v->fLocation.v + v->fSize.v, world->fOffScreenMgr->fSize.v);
    // Two rectangles are apart when one ends at or before the other's start on either axis.
    // Touching edges count as apart: a strip from 0 to 30 beside a main view starting at 30
    // passes.
    const bool apart = v->fLocation.h + v->fSize.h <= main.at.h || v->fLocation.h >= main.at.h + main.size.h ||
                       v->fLocation.v + v->fSize.v <= main.at.v || v->fLocation.v >= main.at.v + main.size.v;
    EXPECT_TRUE(apart) << static_cast<TOffScreenView*>(v)->ViewTitle();
  }
}

// Rulers that note what they draw, drawn by the window's manager as the real ones are.
template <class Base>
struct NotingRuler : Base {
  struct Tick {
    int16_t position, length;
  };
  // For a horizontal ruler, end is where the label's text stopped; for a vertical one it is just
  // the marker 1 set in DrawLabel.
  struct Label {
    int16_t position;
    Extended value;
    int16_t end;
  };
  std::vector<Tick> ticks;
  std::vector<Label> labels;
  // Emptied at the start of each pass, so after several repaints the lists hold the last pass
  // alone. The base method then reaches the overrides below through virtual calls.
  void DrawTicks() override {
    ticks.clear();
    labels.clear();
    Base::DrawTicks();
  }
  void DrawTick(int16_t position, int16_t length) override {
    ticks.push_back({position, length});
    Base::DrawTick(position, length);
  }
  // The base may leave a label out. On the horizontal ruler that shows as an unchanged
  // fLastLabelEnd, and nothing is noted. On the vertical ruler before and after are fixed at 0 and
  // 1, so every call is noted. The cast goes through TRulerView because the template is also built
  // on TVRulerView, which cannot be cast directly to THRulerView; the axis test keeps it from
  // being used there.
  void DrawLabel(int16_t position, Extended value) override {
    const int16_t before = this->fAxis == 0 ? static_cast<THRulerView*>(static_cast<TRulerView*>(this))->fLastLabelEnd : 0;
    Base::DrawLabel(position, value);
    const int16_t after = this->fAxis == 0 ? static_cast<THRulerView*>(static_cast<TRulerView*>(this))->fLastLabelEnd : 1;
    if (after != before) labels.push_back({position, value, after});
  }
};

TEST_F(WorldLayout, RulerTicksAtThreeZooms) {
  world->ShowRulers(1);
  TMainWorldView* main = world->fMainView;
  auto* h = new NotingRuler<THRulerView>;
  // Takes the real rulers' places and lengths, so the tick counts are those of the actual layout.
  h->IHRulerView(main->fDocument, world->fOffScreenMgr, world->fHRuler->fLocation, world->fHRuler->fSize.h, main,
                 main->fUnits);
  auto* v = new NotingRuler<TVRulerView>;
  v->IVRulerView(main->fDocument, world->fOffScreenMgr, world->fVRuler->fLocation, world->fVRuler->fSize.v, main,
                 main->fUnits);
  // majorPixels is the distance between major ticks and minorCount the ticks per major step, the
  // major one included. At 20 pixels a metre, 100 pixels make a step of 5 metres; at 2000 they
  // make 0.05 metres.
  struct Zoom {
    Extended pixelsPerMetre;
    int majorPixels;
    int minorCount;
  };
  for (Zoom z : {Zoom{20, 100, 10}, Zoom{35, 35, 4}, Zoom{2000, 100, 10}}) {
    world->SetMainViewScale(z.pixelsPerMetre);
    h->InvalSceneWhole();
    v->InvalSceneWhole();
    // The ticks are noted during painting, so the lists describe the new scale only once the
    // session is idle.
    session.WaitForIdle();
    const double scale = static_cast<double>(z.pixelsPerMetre);
    ASSERT_FALSE(h->ticks.empty()) << scale;
    std::vector<int16_t> majors;
    for (auto t : h->ticks)
      if (t.length == 12) majors.push_back(t.position);
      else EXPECT_EQ(t.length, kMinorTickLength);
    ASSERT_GE(majors.size(), 3u) << scale;
    // Positions are whole pixels, so neighbouring gaps may differ by one from rounding.
    for (size_t i = 1; i < majors.size(); ++i) EXPECT_NEAR(majors[i] - majors[i - 1], z.majorPixels, 1) << scale;
    EXPECT_EQ(h->ticks.size(), majors.size() * static_cast<size_t>(z.minorCount)) << scale;

    ASSERT_FALSE(h->labels.empty()) << scale;
    Extended major = 0, minor = 0, finest = 0;
    int16_t count = 0;
    main->GetScale(&major, &minor, &finest, &count);
    if (z.minorCount == 4) {
      // Every other major tick, at the multiples of twice the step.
      EXPECT_EQ(h->labels.size(), (majors.size() + 1) / 2) << scale;
      for (auto l : h->labels) {
        // A multiple of twice the step gives a whole k: with a step of 1, a label of 4 gives 2,
        // while a label of 3 would give 1.5 and fail.
        const Extended k = l.value / (2 * major);
        EXPECT_NEAR(static_cast<double>(k - std::round(k)), 0.0, 1e-9) << static_cast<double>(l.value);
      }
    } else {
      // Every major tick whose label keeps 9 pixels from the last one's end; the first always.
      EXPECT_EQ(h->labels.front().position, majors.front()) << scale;
      for (size_t i = 1; i < h->labels.size(); ++i) EXPECT_GE(h->labels[i].position, h->labels[i - 1].end + 9);
      size_t next = 0;
      // Far enough left that the first major tick can never count as crowded, so leaving its label
      // out fails the test.
      int16_t lastEnd = -900;
      // Walks ticks and labels together, next being the first label not yet matched. If the last
      // label ends at 40, an unlabelled tick at 45 is accepted, as 45 < 49, but one at 60 is a
      // failure.
      for (int16_t p : majors) {
        const bool labelled = next < h->labels.size() && h->labels[next].position == p;
        if (labelled) lastEnd = h->labels[next++].end;
        else EXPECT_LT(p, lastEnd + 9) << "a label left out only where it would crowd the last";
      }
    }
    // The vertical ruler labels every major tick.
    size_t verticalMajors = 0;
    // Major ticks are 24 long on the vertical ruler, against 12 on the horizontal one.
    for (auto t : v->ticks) verticalMajors += t.length == 24 ? 1 : 0;
    EXPECT_EQ(v->labels.size(), verticalMajors) << scale;
  }
  TWorldView* views[] = {h, v};
  // These two were made by the test and are not in the world's ruler fields, so they are hidden
  // and freed here while the manager still exists.
  for (TWorldView* view : views) {
    view->Show(false, false);
    view->Free();
  }
}

TEST(WorldWindowFactory, MakesTheWindowsItKnows) {
  session::Session session;
  TDocumentWindow* host = session.NewDocumentWindow();
  TDocumentWindow* world = NewWindowById(kWorldWindowId, host->fDocument);
  ASSERT_NE(world, nullptr);
  EXPECT_NE(dynamic_cast<TWorldPaletteWindow*>(world), nullptr);
  TDocumentWindow* clip = NewWindowById(kClipboardWindowId, host->fDocument);
  ASSERT_NE(clip, nullptr);
  // The clipboard window is made by the same factory but must not be of the world's palette class.
  EXPECT_EQ(dynamic_cast<TWorldPaletteWindow*>(clip), nullptr);
  // An unknown id gives null and no window, so there is nothing to free for it.
  EXPECT_EQ(NewWindowById(999, host->fDocument), nullptr);
  clip->Free();
  world->Free();
}

}  // namespace
}  // namespace headless
