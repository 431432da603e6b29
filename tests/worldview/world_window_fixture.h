// The main world view built on a world in code, and that world shown in a window through the
// world window's set-up, with its client image and the golden-image comparison.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "headless_fixture.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "tests/app/view_root.h"
#include "tests/platform/qt_app.h"
#include "toolbox/shapes.h"
#include "toolbox/text.h"
#include "world/polygon.h"
#include "world/refframe.h"
#include "world/shape_masses.h"
#include "worldview/mainview.h"

namespace headless {

using plat::HWND;

inline plat::LRESULT PlainProc(HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) { return plat::DefWindowProc(h, m, w, l); }


inline void InitDrawingOnce() {
  TestApp();
  static bool done = false;
  if (done) return;
  done = true;
  plat::WNDCLASS wc;
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = "WorldWindowTest";
  plat::RegisterClass(&wc);
  skInitDrawing();
  skInitFontCache();
  InitOffScreenModule();
  InstallViewHooks();
}

struct MainView : HeadlessWorld {
  MainView() {
    InitDrawingOnce();
    InitMainWorldViewModule();
    view.IMainWorldView(world);
    view.fUnits = nullptr;  // display units of one metre
    view.fSize = SKLongPoint{200, 100};
  }
  ~MainView() override { InitMainWorldViewModule(); }
  // The view frame: pixels per metre and the view point of the world origin.
  void Frame(Extended pixels, int16_t h = 0, int16_t v = 0) {
    TReferenceFrame* f = world->fRefFrame;
    f->fScale->SetValue(pixels);
    f->SetOriginFromPoint(MakeSKPoint(h, v));
    view.fGridValid = 0;
    view.fTransformValid = 0;
  }
  struct Tick {
    int16_t position;
    Extended value;
    int16_t major;
  };
  std::vector<Tick> Walk(int16_t axis, int16_t withMinor) {
    std::vector<Tick> ticks;
    view.EachStep(axis, withMinor, [](int16_t p, Extended v, int16_t major, void* d) {
      static_cast<std::vector<Tick>*>(d)->push_back({p, v, major});
    }, &ticks);
    return ticks;
  }
  TMainWorldView view;
};

// A world of a rectangle, an oval, a polygon, a point and an anchor with the grid shown, drawn
// in a window through the world window's set-up.
struct WorldWindow : MainView {
  static constexpr int kW = 240, kH = 160;
  void Build() {
    TRectangle* box = Add(NewRectangle(), 5);
    box->fShapeSize = {3, 2};
    box->CalcRadius();
    box->SetWorldPose(ExtTriple{2.5L, -2.5L, 0});
    TOval* ball = Add(NewOval(), 6);
    ball->fShapeSize = {2, 2};
    ball->CalcRadius();
    ball->SetWorldPose(ExtTriple{6.5L, -2.5L, 0});
    TPolygon* wedge = Add(NewPolygon(), 7);
    for (ExtVector v : {ExtVector{-1, -1}, ExtVector{1.5L, -1}, ExtVector{-1, 1}}) wedge->AppendVertex(v);
    wedge->CalcRadius();
    wedge->SetWorldPose(ExtTriple{9.5L, -5.5L, 0});
    TPoint* p = Add(NewPoint(), 8);
    p->SetWorldPose(ExtTriple{3.5L, -2.5L, 0});
    p->AttachToMass(box);
    TAnchor* a = Add(NewAnchor(), 9);
    a->SetWorldPose(ExtTriple{2, -6, 0});
    a->AttachToMass(static_cast<TMass*>(ground));
  }
  void Open(Extended pixels) {
    Frame(pixels);
    hwnd = plat::CreateWindow("WorldWindowTest", "world", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, kW, kH, nullptr, 0, 0,
                              nullptr);
    root = NewRootView(hwnd, kW, kH);
    TMainWorldView* v = SetUpWorldWindow(world, root);
    v->fGridShown = 1;
    v->InvalAllWhole();
    plat::UpdateWindow(world->fOffScreenMgr->Window());
  }
  void Close() {
    root->Free();
    plat::DestroyWindow(hwnd);
    root = nullptr;
  }
  QImage Client() const {
    HWND w = world->fOffScreenMgr->Window();
    plat::POINT o = plat::ClientOrigin(w);
    return plat::WindowImage(w)->copy(o.x, o.y, kW, kH);
  }
  // The pixels follow from the drawing rules and the resource library's icons alone.
  static void ExpectGolden(const QImage& image, const char* name) {
    std::string path = std::string(SK_TEST_SOURCE_DIR) + "/golden/" + name;
    QImage expected(QString::fromStdString(path));
    ASSERT_FALSE(expected.isNull()) << "missing golden image " << path;
    EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32)) << name;
  }
  ~WorldWindow() override {
    if (root) Close();
  }
  HWND hwnd = nullptr;
  TView* root = nullptr;
};

}  // namespace headless
