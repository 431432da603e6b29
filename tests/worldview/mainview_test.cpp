// The main world view: its grid steps and tick walks, the object found under a point, and a
// world built in code drawn in its window through the off-screen layers.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "world_window_fixture.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "tests/app/view_root.h"
#include "tests/artifacts.h"
#include "tests/platform/qt_app.h"
#include "toolbox/shapes.h"
#include "toolbox/text.h"
#include "world/gadget.h"
#include "world/polygon.h"
#include "world/refframe.h"
#include "world/shape_masses.h"
#include "worldview/mainview.h"

namespace headless {
namespace {

// Each row sets the limits and the scale, then asks for the steps. With the limits 20, 30 and 80,
// 25 pixels a unit gives 4 minor parts and 50 gives 10, while 150 halves the major step to 0.5,
// which is then 75 pixels wide.
TEST_F(MainView, GridStepsFollowThePixelsPerDisplayUnit) {
  const GridPixelLimits module{20, 30, 80}, application{24, 44, 110};
  struct Row {
    Extended pixels;
    GridPixelLimits limits;
    Extended major;
    int16_t minorCount;
  } rows[] = {
      {25, module, 1, 4},        {50, module, 1, 10},       {150, module, 0.5L, 10}, {500, module, 0.1L, 10},
      {35, module, 1, 10},       {35, application, 1, 4},   {90, module, 0.5L, 10},  {90, application, 1, 10},
      {25, application, 1, 4},   {150, application, 0.5L, 10},
  };
  for (const Row& r : rows) {
    // The limits are global, so each row sets them before it asks: 35 pixels gives 10 parts with
    // the first set but 4 with the second, whose middle limit is 44.
    gGridLimits = r.limits;
    Frame(r.pixels);
    Extended major, minor, finest;
    int16_t count;
    view.GetScale(&major, &minor, &finest, &count);
    EXPECT_NEAR(static_cast<double>(major), static_cast<double>(r.major), 1e-15) << r.pixels << " px, high " << (double)r.limits.high;
    EXPECT_EQ(count, r.minorCount) << r.pixels << " px, high " << (double)r.limits.high;
    EXPECT_NEAR(static_cast<double>(minor), static_cast<double>(r.major / r.minorCount), 1e-15);
    EXPECT_EQ(view.fGridValid, 1);
  }
  // The finest step is the power-of-two part of a step that spans at most one pixel.
  gGridLimits = module;
  Frame(50);
  Extended major, minor, finest;
  int16_t count;
  view.GetScale(&major, &minor, &finest, &count);
  // One pixel is 1/50 = 0.02 units: 1/64 = 0.015625 fits in it, 1/32 = 0.03125 does not. A power
  // of two is held exactly, so the comparison needs no tolerance.
  EXPECT_EQ(finest, 1.0L / 64);
}

TEST_F(MainView, AnInvalidScaleFallsBackAndWalksNoTicks) {
  // The smallest denormal is positive and finite, so a check for those two alone would let it
  // through, but its reciprocal overflows to infinity.
  for (Extended bad : {0.0L, -5.0L, std::numeric_limits<Extended>::quiet_NaN(), std::numeric_limits<Extended>::infinity(),
                       std::numeric_limits<Extended>::denorm_min()}) {
    Frame(bad);
    Extended major, minor, finest;
    int16_t count;
    view.GetScale(&major, &minor, &finest, &count);
    EXPECT_EQ(major, 1.0L) << (double)bad;
    EXPECT_EQ(count, 10);
    EXPECT_EQ(finest, 0.1L);
    EXPECT_EQ(view.fGridValid, 0);
    // The fallback steps are usable numbers, yet neither direction yields a tick while fGridValid
    // is 0.
    EXPECT_TRUE(Walk(0, 1).empty()) << (double)bad;
    EXPECT_TRUE(Walk(1, 1).empty()) << (double)bad;
  }
}

TEST_F(MainView, TickWalks) {
  // 50 pixels a metre, the world origin at view point (30, 20); the view is 200 by 100.
  Frame(50, 30, 20);
  std::vector<Tick> h = Walk(0, 0), v = Walk(1, 0);
  ASSERT_EQ(h.size(), 6u) << "round(200 / 50) + 2 majors";
  ASSERT_EQ(v.size(), 5u) << "round(100 / 50) + 3 majors: one more than the horizontal walk";
  // The walk starts one major before the origin, at 30 - 50 = -20 with the value -1. The sixth
  // tick, at 230, lies past the 200 pixel width.
  for (size_t i = 0; i < h.size(); ++i) {
    EXPECT_EQ(h[i].position, -20 + 50 * static_cast<int>(i));
    EXPECT_EQ(h[i].value, static_cast<Extended>(i) - 1);
    EXPECT_EQ(h[i].major, 1);
  }
  // The first tick is at 20 - 50 = -30 with the value 1, the last at 170 with the value -3.
  for (size_t i = 0; i < v.size(); ++i) {
    EXPECT_EQ(v[i].position, -30 + 50 * static_cast<int>(i));
    EXPECT_EQ(v[i].value, 1 - static_cast<Extended>(i)) << "world y grows upwards";
  }
  // With the minor steps: ten parts of 5 pixels, values snapped to tenths.
  std::vector<Tick> ticks = Walk(0, 1);
  // Six majors of ten parts each. Index 10 is the second major, at -20 + 10 * 5 = 30, which is the
  // origin.
  ASSERT_EQ(ticks.size(), 60u);
  EXPECT_EQ(ticks[1].position, -15);
  EXPECT_EQ(ticks[1].major, 0);
  EXPECT_NEAR(static_cast<double>(ticks[1].value), -0.9, 1e-18);
  EXPECT_EQ(ticks[10].position, 30);
  // An exact zero is expected: adding 0.1 ten times to -1 could leave a rounding remainder, which
  // the snapping removes.
  EXPECT_EQ(ticks[10].value, 0);
  EXPECT_EQ(ticks[10].major, 1);
  std::vector<Tick> vertical = Walk(1, 1);
  EXPECT_NEAR(static_cast<double>(vertical[1].value), 0.9, 1e-18) << "minor values are negated too";

  // Satellites ask their master.
  TWorldView satellite;
  // With neither a master nor a list of satellites the view answers with one undivided major step;
  // once attached, it gives the master's ten parts.
  satellite.fSatellites = nullptr;
  Extended major, minor, finest;
  int16_t count;
  satellite.GetScale(&major, &minor, &finest, &count);
  EXPECT_EQ(major, 1.0L);
  EXPECT_EQ(count, 1);
  view.fSatellites = NewList();
  view.AttachView(&satellite);
  satellite.GetScale(&major, &minor, &finest, &count);
  EXPECT_EQ(count, 10);
  int walked = 0;
  satellite.EachTick(1, [](int16_t, Extended, int16_t, void* d) { ++*static_cast<int*>(d); }, &walked);
  // The vertical walk has 5 majors of 10 parts; the horizontal one would have given 60.
  EXPECT_EQ(walked, 50);
  // The satellite is a local and ends before the fixture's view, so it is taken out of the view's
  // list here.
  view.DetachView(&satellite);
  EXPECT_EQ(satellite.fMasterView, nullptr);
}

// A satellite that notes the broadcasts it receives.
class TNotingView : public TWorldView {
 public:
  // The log is borrowed and shared: entries of several views lie in the order of the calls, and it
  // must outlive them.
  explicit TNotingView(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  void RunStateChanged(int16_t state) override { log_->push_back(name_ + " run " + std::to_string(state)); }
  void ShowInfoKind(uint8_t kind, int16_t value) override {
    // to_string promotes the 8-bit kind to int, so it is written as a number and not as a
    // character.
    log_->push_back(name_ + " info " + std::to_string(kind) + " " + std::to_string(value));
  }
  void FrameChanged(int16_t current, int16_t, int16_t) override { log_->push_back(name_ + " frame " + std::to_string(current)); }

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

TEST_F(MainView, TheMasterTellsItsSatellitesInTheOrderTheyWereAttached) {
  std::vector<std::string> log;
  auto* master = new TWorldView;
  master->fSatellites = NewList();
  TNotingView a(&log, "a"), b(&log, "b"), c(&log, "c");
  // The order b, a, c differs from both the names and the declarations, so the log can only match
  // if attachment order is kept.
  for (TWorldView* v : {static_cast<TWorldView*>(&b), static_cast<TWorldView*>(&a), static_cast<TWorldView*>(&c)})
    master->AttachView(v);
  master->RunStateChanged(1);
  // 0x1F4 is 500; its low byte 0xF4 is the 244 in the log.
  master->ShowInfoKind(static_cast<uint8_t>(0x1F4), 7);  // only the low 8 bits of the kind travel
  view.fSatellites = NewList();
  view.AttachView(&a);
  view.FrameChanged(12, 0, 20);
  EXPECT_EQ(view.fCurrentFrame, 12);
  EXPECT_EQ(log, (std::vector<std::string>{"b run 1", "a run 1", "c run 1", "b info 244 7", "a info 244 7",
                                            "c info 244 7", "a frame 12"}));
  view.DetachView(&a);
  master->DetachView(&a);
  EXPECT_EQ(a.fMasterView, nullptr);
  master->DetachView(&a);  // not attached: nothing changes
  // Only b and c are left; the second detaching of a did not take another view out.
  EXPECT_EQ(master->fSatellites->fCount, 2);
  // b and c are locals that outlive the master, so their back pointers must be cleared when it
  // goes.
  master->Free();  // a master that goes first lets go of its satellites
  EXPECT_EQ(b.fMasterView, nullptr);
  EXPECT_EQ(c.fMasterView, nullptr);
}

TEST_F(MainView, TracesAreDrawnOncePerFrameShown) {
  world->fFrameStep = 1;
  TRectangle* box = Add(NewRectangle(), 5);
  box->fShapeSize = {1, 1};
  box->CalcRadius();
  box->fTrail = 1;
  view.FrameChanged(3, 0, 10);
  EXPECT_EQ(view.HasMarks(), 0) << "no track interval: nothing leaves traces";
  world->fTrackEvery = 2;
  // Frame 3 is no multiple of the interval 2 and still has marks: a frame differing from the last
  // traced one is enough here.
  EXPECT_EQ(view.HasMarks(), 1);
  view.DrawMarks(SKRect{0, 0, 200, 100});
  EXPECT_EQ(view.fLastTracedFrame, 3);
  EXPECT_EQ(view.HasMarks(), 0) << "the frame's traces are drawn";
  view.FrameChanged(4, 0, 10);
  EXPECT_EQ(view.HasMarks(), 1);
  view.InvalAll(SKRect{0, 0, 10, 10});
  EXPECT_EQ(view.fLastTracedFrame, -1) << "a full invalidation redraws the traces";
  view.FrameChanged(-1, 0, 10);
  EXPECT_EQ(view.fCurrentFrame, -1);
}

struct HitTests : MainView {
  // 10 pixels a metre with the world origin at the view's top-left: (x, y) is at (10x, -10y).
  TRectangle* Box(int16_t id, Extended x, Extended y) {
    // At 10 pixels a metre the 4 by 2 box covers 40 by 20 pixels around its centre: at (10, -10)
    // that is 80 to 120 across and 90 to 110 down.
    TRectangle* b = Add(NewRectangle(), id);
    b->fShapeSize = {4, 2};
    b->CalcRadius();
    b->SetWorldPose(ExtTriple{x, y, 0});
    return b;
  }
  void SetUp() override { Frame(10); }
};

TEST_F(HitTests, TheTopmostObjectWinsAndSelectedOnesComeFirst) {
  TRectangle* lower = Box(5, 10, -10);
  TRectangle* upper = Box(6, 11, -10);
  // The list counts from 1, so At(fCount) is its last body.
  ASSERT_EQ(world->fMasses->At(world->fMasses->fCount), upper) << "the body added last is drawn on top";
  // The upper box covers 90 to 130 across, so 105 lies in both boxes and 85 in the lower one
  // alone.
  const SKPoint overlap = MakeSKPoint(105, 100), lowerOnly = MakeSKPoint(85, 100);
  EXPECT_EQ(view.ObjectUnderPoint(overlap), upper);
  EXPECT_EQ(view.ObjectUnderPoint(lowerOnly), lower);
  EXPECT_EQ(view.ObjectUnderPoint(MakeSKPoint(190, 20)), nullptr);

  world->SetSelected(lower, 1, 0);
  EXPECT_EQ(view.ObjectUnderPoint(overlap), lower) << "a selected body under another is found first";
  world->DeselectAll();

  // A point on the lower body is found through its body.
  TPoint* p = Add(NewPoint(), 7);
  // This is view point (85, 100), where the lower body itself was found above; the point now wins
  // over it.
  p->SetWorldPose(ExtTriple{8.5L, -10, 0});
  p->AttachToMass(lower);
  view.fTransformValid = 0;
  EXPECT_EQ(view.ObjectUnderPoint(MakeSKPoint(85, 100)), p);
  EXPECT_EQ(view.BodyAtWorldPoint(ExtVector{10.5L, -10}), upper);
  // Unlike ObjectUnderPoint, which gives null on empty space, this lookup falls back to a body.
  EXPECT_EQ(view.BodyAtWorldPoint(ExtVector{-50, 50}), world->fMasses->At(1)) << "the first body when none contains it";
}

TEST_F(HitTests, GadgetsAreFoundOnlyWhileSelectable) {
  Box(5, 10, -10);
  TGadget* g = Add(NewGadget(), 8);
  // The gadget covers 95 to 155 across and 95 to 115 down: (100, 100) is also inside the body,
  // (140, 100) only inside the gadget.
  g->fPosition = MakeSKPoint(95, 95);
  g->fSize = MakeSKPoint(60, 20);
  world->fGadgetsSelectable = 1;
  EXPECT_NE(view.ObjectUnderPoint(MakeSKPoint(100, 100)), g) << "a body under a gadget is found before it";
  EXPECT_EQ(view.ObjectUnderPoint(MakeSKPoint(140, 100)), g);
  world->fGadgetsSelectable = 0;
  EXPECT_EQ(view.ObjectUnderPoint(MakeSKPoint(140, 100)), nullptr) << "locked gadgets are never found";
}

TEST_F(WorldWindow, AWorldBuiltInCodeIsShownInItsWindow) {
  Build();
  Open(20);
  ASSERT_NE(world->fMainView, nullptr);
  EXPECT_EQ(world->fMainView->fManager, world->fOffScreenMgr);
  QImage image = Client();
  SaveArtifact(image, "_zoom1");
  // The grid's light blue lies on the major lines (every 20 pixels from the origin).
  const QRgb gridBlue = 0x02ABEA;
  int gridPixels = 0, black = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // The mask drops the alpha byte, so only the colours are compared.
      QRgb c = image.pixel(x, y) & 0xFFFFFF;
      if (c == gridBlue) {
        ++gridPixels;
        EXPECT_TRUE(x % 20 == 0 || y % 20 == 0) << x << "," << y;
      }
      if (c == 0) ++black;
    }
  // Without a minimum count the position check above would also pass on an image with no grid at
  // all.
  EXPECT_GT(gridPixels, 100);
  EXPECT_GT(black, 100) << "the bodies' outlines";
  // The rectangle's outline: left edge at x = 20, from y = 30 to 70.
  EXPECT_EQ(image.pixel(20, 50) & 0xFFFFFF, 0u);
  EXPECT_EQ(image.pixel(80, 50) & 0xFFFFFF, 0u);
  EXPECT_EQ(image.pixel(50, 30) & 0xFFFFFF, 0u);

  ExpectGolden(image, "world_window_zoom1.png");
  Close();

  Open(40);
  QImage zoomed = Client();
  SaveArtifact(zoomed, "_zoom2");
  // Doubling the scale doubles both coordinates from the origin: (20, 50) becomes (40, 100).
  EXPECT_EQ(zoomed.pixel(40, 100) & 0xFFFFFF, 0u) << "the rectangle's left edge moved with the zoom";
  ExpectGolden(zoomed, "world_window_zoom2.png");
}

TEST_F(WorldWindow, RedrawRequestsOfObjectsReachTheSceneOnly) {
  Build();
  Open(20);
  TFennsOffScreenMgr* mgr = world->fOffScreenMgr;
  // The region must start empty, or finding it filled after the request would prove nothing.
  ASSERT_TRUE(skEmptyRgn(mgr->fSceneRgn));
  world->fMainView->PrepareDraw();
  TLink* box = world->FindByID(5);
  ASSERT_NE(box, nullptr);
  box->InvalidateScene();
  EXPECT_FALSE(skEmptyRgn(mgr->fSceneRgn));
  EXPECT_TRUE(skEmptyRgn(mgr->fBackgroundRgn));
  // The pending paint is carried out within this call, so the scene region can be checked straight
  // after it.
  plat::UpdateWindow(mgr->Window());
  EXPECT_TRUE(skEmptyRgn(mgr->fSceneRgn));
  box->InvalidateAll();
  EXPECT_FALSE(skEmptyRgn(mgr->fBackgroundRgn));
}

}  // namespace
}  // namespace headless
