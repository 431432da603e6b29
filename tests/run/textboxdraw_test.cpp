// The text box on screen: its height fitted to the wrapped text at the first drawing, and
// the alignment codes placing the lines.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "run/runworld.h"
#include "run/textbox.h"
#include "tests/toolbox/drawing_fixture.h"

namespace {

constexpr int kWidth = 320, kHeight = 200;

// Each test gets its own window, port and world; the members are set in SetUp and released in
// TearDown, since the window has to exist before the port is made on it.
struct TextBoxDrawing : ::testing::Test {
  void SetUp() override {
    owner.hwnd = drawing_test::makeWindow(plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, kWidth, kHeight);
    ASSERT_NE(owner.hwnd, nullptr);
    port = skNewViewPort(nullptr, &owner);
    skLinkViewPort(port);
    skSetPort(port);
    world = new TRunWorld;
    world->Initialize();
  }
  void TearDown() override {
    // The picture is taken while the window still exists, and is written for passing and failing
    // tests alike.
    QDir().mkpath(SK_ARTIFACTS_DIR);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    Image().save(QString::fromStdString(std::string(SK_ARTIFACTS_DIR) + "/" + info->test_suite_name() + "." +
                                        info->name() + ".png"));
    // Freeing the linked objects takes the boxes with it, so tests never free a box themselves;
    // the port goes before the window it draws in.
    world->FreeLinkedObjects();
    world->Free();
    skDisposeViewPort(port, 1);
    plat::DestroyWindow(owner.hwnd);
  }
  QImage Image() const {
    plat::POINT o = plat::ClientOrigin(owner.hwnd);
    // Cutting out the client area makes image pixels match the coordinates the boxes are placed
    // with.
    return plat::WindowImage(owner.hwnd)->copy(o.x, o.y, kWidth, kHeight);
  }
  TNewAgeElectronicPaperText* Box(int16_t h, int16_t v, int16_t width, const std::string& text, int16_t alignment) {
    TNewAgeElectronicPaperText* box = NewNewAgeElectronicPaperText();
    box->Initialize();
    box->fTextStyle.size = 12;
    box->fPosition = MakeSKPoint(h, v);
    // The height of 20 is only a start value, which the first drawing replaces with the fitted
    // one.
    box->fSize = MakeSKPoint(width, 20);
    box->SetTextBytes(text);
    box->SetAlignment(alignment);
    TLink::LinkAdd(world, box);
    return box;
  }
  void Draw(TNewAgeElectronicPaperText* box) {
    SKRect all{0, 0, kWidth, kHeight};
    skClipRect(&all);
    box->DrawGadget(all, 0);
  }
  // The leftmost and rightmost columns with ink inside the rectangle.
  std::pair<int, int> Ink(const SKRect& r) const {
    // The window is grabbed once for the whole scan. A column counts at its first dark pixel, and
    // a rectangle without ink gives {-1, -1}.
    QImage image = Image();
    int first = -1, last = -1;
    for (int x = r.left; x < r.right; ++x)
      for (int y = r.top; y < r.bottom; ++y)
        if (qGray(image.pixel(x, y)) < 128) {
          if (first < 0) first = x;
          last = x;
          break;
        }
    return {first, last};
  }
  drawing_test::FakeOwner owner;
  SKViewPort* port = nullptr;
  TRunWorld* world = nullptr;
};

TEST_F(TextBoxDrawing, FirstDrawingFitsTheHeightToTheWrappedLines) {
  plat::PatBlt(gDraw.dc, 0, 0, kWidth, kHeight, plat::WHITENESS);
  TNewAgeElectronicPaperText* one = Box(10, 10, 140, "one", kAlignLeft);
  TNewAgeElectronicPaperText* three = Box(160, 10, 140, "one\r\ntwo\r\nthree", kAlignLeft);
  TNewAgeElectronicPaperText* wrapped = Box(10, 100, 60, "many words wrapping here", kAlignLeft);
  EXPECT_EQ(one->fLayoutValid, 0);
  for (auto* box : {one, three, wrapped}) Draw(box);
  EXPECT_EQ(one->fLayoutValid, 1);
  // 12 of the box's height is not text, so the one-line box yields the line height: were it 16,
  // the boxes would be 28 and 60 high.
  const int line = one->Height() - 12;
  ASSERT_GT(line, 0);
  EXPECT_EQ(three->Height() - 12, 3 * line);
  EXPECT_GT(wrapped->Height() - 12, line);
  // Later drawings keep the height although the text changed.
  three->SetTextBytes("one");
  Draw(three);
  EXPECT_EQ(three->Height() - 12, 3 * line);
}

TEST_F(TextBoxDrawing, AlignmentCodesPlaceTheLines) {
  plat::PatBlt(gDraw.dc, 0, 0, kWidth, kHeight, plat::WHITENESS);
  TNewAgeElectronicPaperText* left = Box(10, 10, 200, "ab", kAlignLeft);
  TNewAgeElectronicPaperText* centre = Box(10, 60, 200, "ab", kAlignCentre);
  TNewAgeElectronicPaperText* right = Box(10, 110, 200, "ab", kAlignRight);
  for (auto* box : {left, centre, right}) Draw(box);
  auto [l0, l1] = Ink(left->GetRect());
  auto [c0, c1] = Ink(centre->GetRect());
  auto [r0, r1] = Ink(right->GetRect());
  // Without ink l0 would be -1 and would slip through the upper bound below.
  ASSERT_GE(l0, 0);
  // Lines start 4 pixels in; the right edge of the lines is 8 pixels in.
  EXPECT_LE(l0, 10 + 4 + 2);
  EXPECT_LT(l1, c0);
  EXPECT_LT(c1, r0);
  EXPECT_LE(r1, 10 + 200 - 8);
  // The lines run from 14 to 202, so their middle is 108; 3 pixels are allowed for the glyphs' own
  // side space and rounding.
  EXPECT_NEAR((c0 + c1) / 2, (10 + 4 + 10 + 200 - 8) / 2, 3);
}

}  // namespace
