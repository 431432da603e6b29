// Meters drawn through the drawing port into a window: a framed text meter, bars at and beyond
// their scale, and a graph whose curve skips the frames recorded outside field 1's scale.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "run/output.h"
#include "tests/run/meter_world.h"
#include "tests/toolbox/drawing_fixture.h"
#include "toolbox/pictures.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

struct MeterDrawing : ::testing::Test, metertest::MeterWorld {
  void SetUp() override {
    owner.hwnd = drawing_test::makeWindow(plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, kWidth, kHeight);
    ASSERT_NE(owner.hwnd, nullptr);
    port = skNewViewPort(nullptr, &owner);
    skLinkViewPort(port);
    skSetPort(port);
    plat::PatBlt(gDraw.dc, 0, 0, kWidth, kHeight, plat::WHITENESS);
  }
  void TearDown() override {
    QDir().mkpath(SK_ARTIFACTS_DIR);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    Image().save(QString::fromStdString(std::string(SK_ARTIFACTS_DIR) + "/" + info->test_suite_name() + "." +
                                        info->name() + ".png"));
    skDisposeViewPort(port, 1);
    plat::DestroyWindow(owner.hwnd);
  }
  QImage Image() const {
    plat::POINT o = plat::ClientOrigin(owner.hwnd);
    return plat::WindowImage(owner.hwnd)->copy(o.x, o.y, kWidth, kHeight);
  }
  QRgb Px(int x, int y) const { return Image().pixel(x, y) & 0xFFFFFF; }
  TOutput* Meter(int16_t style, std::vector<std::pair<const char*, const char*>> fields) {
    meter = Add("Meter", fields);
    meter->SetStyle(style);
    return meter;
  }
  void Draw() {
    SKRect all;
    all.left = 0;
    all.top = 0;
    all.right = kWidth;
    all.bottom = kHeight;
    skClipRect(&all);
    meter->DrawGadget(all, 0);
    meter->DrawSceneLayer(all, 0);
  }
  void Show(int16_t frame) {
    ASSERT_EQ(RunTo(frame), 1);
    world->GoToFrame(frame, 1);
  }
  drawing_test::FakeOwner owner;
  SKViewPort* port = nullptr;
  TOutput* meter = nullptr;
};

TEST_F(MeterDrawing, FramedTextMeterShowsItsPanelAndValues) {
  Meter(kMeterText, {{"t", "t"}, {"x", "2*t"}, {"v", "3*t"}});
  meter->fShowLabels = 1;
  meter->OffsetBy(10, 10);
  meter->FitSize();
  // Before any frame is read back, no values.
  Draw();
  const QImage before = Image();
  Show(2);
  Draw();
  SKRect b = meter->GetRect(), c = meter->GetContentRect();
  EXPECT_EQ(Px(b.left, b.top), 0x000000u);                  // the frame
  EXPECT_NE(Px(b.left + 1, b.top + 30), 0xFFFFFFu);          // the grey panel
  EXPECT_EQ(Px(c.left + 1, c.bottom - 1), 0xFFFFFFu);        // the erased content
  EXPECT_EQ(Px(c.left - 1, c.bottom), 0x000000u);            // framed one pixel outside
  EXPECT_GT(meter->FrameLeftMargin(), 4);                    // room for the field buttons
  EXPECT_LE(meter->GetFieldButtonRect(3).bottom + 4, b.bottom);  // and the panel holds them
  EXPECT_NE(before, Image());                                // the values appeared
}

TEST_F(MeterDrawing, BarsAtTheirMinimumAndOverTheirMaximum) {
  Meter(kMeterBar, {{"t", "t"}, {"a", "0*t"}, {"b", "2+t"}});
  meter->fFramed = 0;
  meter->OffsetBy(20, 20);
  meter->SetFieldColour(2, SKColor{0xFFFF, 0, 0});
  meter->SetFieldColour(3, SKColor{0, 0xFFFF, 0});  // red, blue, green: blue
  meter->fBarVertical = 1;
  meter->FitSize();
  Show(1);
  Draw();
  SKRect a = meter->GetBarRect(2), full = meter->GetBarRect(3);
  // At its minimum the bar is not drawn; above its maximum it is a full bar.
  for (int y = a.top; y < a.bottom; ++y) EXPECT_EQ(Px((a.left + a.right) / 2, y), 0xFFFFFFu) << y;
  EXPECT_EQ(Px((full.left + full.right) / 2, full.top), 0x000000u);       // frame at the full length
  EXPECT_EQ(Px((full.left + full.right) / 2, full.top + 5), 0x0000FFu);   // the field's colour
  EXPECT_EQ(Px(full.right, full.bottom), 0x000000u);                      // the shadow
}

TEST_F(MeterDrawing, GraphCurveSkipsFramesOutsideFieldOnesScale) {
  // x runs 0..10 and leaves [0, 6] at frame 7; y = x.
  Meter(kMeterGraph, {{"x", "t"}, {"y", "t"}});
  meter->fFramed = 0;
  meter->SetWrap(0);
  meter->fConnectPoints = 1;
  meter->OffsetBy(10, 10);
  meter->SetSize(MakeSKPoint(206, 105));  // content 200 by 100
  meter->SetFieldRange(1, 0, 6);
  meter->SetFieldRange(2, 0, 10);
  for (int16_t frame = 0; frame <= 10; ++frame) Show(frame);
  for (int16_t frame : {7, 8, 9, 10}) EXPECT_TRUE(meter->Field(1)->Contains(frame)) << frame;
  plat::PatBlt(gDraw.dc, 0, 0, kWidth, kHeight, plat::WHITENESS);
  Show(3);
  Draw();
  SKRect c = meter->GetContentRect();
  // Point of frame 5: x = 5/6 of the width, y = half the height.
  EXPECT_EQ(Px(c.left + 167, c.bottom - 50), 0x000000u);
  EXPECT_EQ(meter->fDrawnFrame, 3);  // the shown frame drawn last
  EXPECT_EQ(meter->fLoadedFrame, 3);
  EXPECT_EQ(meter->GetFieldValue(1), 3);
}

}  // namespace
