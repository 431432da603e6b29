// The clipboard views in the real program: Copy and Cut put their data on the system clipboard
// at once, and the program's pastes read it from the copy's own view; the viewer window 1502
// draws what the system clipboard holds and says which formats it cannot show.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "app/clipboard_views.h"
#include "one_world_fixture.h"
#include "platform/native_clipboard.h"
#include "platform/gdi.h"
#include "toolbox/clipboard.h"
#include "world/shape_masses.h"
#include "worldview/mainview.h"
#include "app/app_commands.h"

using namespace plat;

namespace {

void PutOnClipboard(UINT format, const std::string& bytes) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  if (format) {
    HANDLE h = GlobalAlloc(GHND, DWORD(bytes.size() + 1));
    std::memcpy(GlobalLock(h), bytes.c_str(), bytes.size() + 1);
    GlobalUnlock(h);
    SetClipboardData(format, h);
  }
  CloseClipboard();
}

struct ClipboardViewsInTheProgram : OneWorld {
  void SetUp() override {
    OneWorld::SetUp();
    PutOnClipboard(0, {});
  }
  void TearDown() override { PutOnClipboard(0, {}); }
};

TEST_F(ClipboardViewsInTheProgram, ACopyIsPublishedAtOnceAndPastedFromItsView) {
  TRectangle* r = NewRectangle();
  TLink::LinkAdd(world, r);
  r->fShapeSize = {0.4L, 0.2L};
  r->CalcRadius();
  r->SetWorldPose(ExtTriple{1, 1, 0});
  world->SetSelectedState(r, 1, 1);
  s.WaitForIdle();
  Choose(cCopy);
  EXPECT_EQ(EnumClipboardFormats(0), skRegisterScrapFormat(false)) << "the private records first";
  EXPECT_EQ(EnumClipboardFormats(EnumClipboardFormats(0)), UINT(CF_METAFILEPICT)) << "then the picture";
  ASSERT_TRUE(skMember(gApplication->fClipboardOwner, 392));
  const plat::POINT at = s.ScreenPoint(world->fMainView, {200, 150});
  s.MoveTo(at);
  s.WaitForIdle();
  s.Gesture({[&] { s.ChooseCommand(cPaste); }, [&] { s.Press(at); }, [&] { s.Release(at); }});
  s.WaitForIdle();
  int boxes = 0;
  for (TLink* o : world->LinksSnapshot()) boxes += dynamic_cast<TRectangle*>(o) != nullptr;
  EXPECT_EQ(boxes, 2) << "pasted from the clip view";
  EXPECT_TRUE(skMember(gApplication->fClipboardOwner, 392)) << "the copy is still the newest";

  // Leaving the program puts nothing more on the clipboard: the copy is there already.
  const DWORD published = GetClipboardSequenceNumber();
  ASSERT_EQ(GetActiveWindow(), s.Frame());
  NoteApplicationActive(false);  // the user goes to another program
  EXPECT_EQ(GetClipboardSequenceNumber(), published);
  NoteApplicationActive(true);
  Handle records = AllocHandle(0);
  ASSERT_EQ(skGetClipboard(records, kScrapPrivate), 0);
  EXPECT_GT(GetHandleSize(records), 0u);
  FreeHandle(records);
}

// The inked columns of the image, left to right: where the viewer drew.
std::pair<int, int> InkColumns(const QImage& image) {
  int left = -1, right = -1;
  const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (image.pixel(x, y) != background) {
        if (left < 0) left = x;
        right = x;
        break;
      }
  return {left, right};
}

TEST_F(ClipboardViewsInTheProgram, TheViewerShowsTextAndNamesTheFormatsItCannotShow) {
  TDocumentWindow* window = gApplication->MakeViewWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->SubViewCount(), 1);
  TView* viewer = window->SubViewAt(1);
  ASSERT_TRUE(skMember(viewer, 630));
  window->Locate(20, 20, true);
  window->Resize(320, 120, true);
  window->Show(true, true);
  viewer->Resize(300, 100, true);  // wide enough for the longest text (the view keeps 200 by 200 itself)
  HDC dc = GetDC(viewer->fOwlView->fHWindow);
  auto width = [&](const char* text) {
    SIZE size;
    GetTextExtentPoint(dc, text, int(std::strlen(text)), &size);
    return int(size.cx);
  };

  const UINT foreign = RegisterClipboardFormat("Other Program Drawing");
  struct Row {
    const char* name;
    UINT format;
    const char* shown;  // null: nothing is drawn
  } rows[] = {
      {"Empty", 0, nullptr},
      {"Text", CF_TEXT, "Hello clipboard"},
      {"Tiff", CF_TIFF, kUnviewableClipboardText},
      {"RegisteredForeignFormat", foreign, kUnviewableClipboardText},
      {"PrivateFormatOfAnotherProgram", CF_PRIVATEFIRST, kUnregisteredClipboardText},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The viewer is repainted because the clipboard changed: nothing else invalidates it.
    PutOnClipboard(row.format, "Hello clipboard");
    s.WaitForIdle();
    const QImage image = s.Grab(viewer->fOwlView->fHWindow);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    s.WriteArtifact(image, std::string(info->test_suite_name()) + "." + info->name() + "." + row.name);
    const auto [left, right] = InkColumns(image);
    if (!row.shown) {
      EXPECT_EQ(left, -1) << "nothing drawn";
      continue;
    }
    EXPECT_LE(left, 2) << "drawn at the top left";
    EXPECT_NEAR(right + 1, width(row.shown), 3) << "the whole text in one line";
  }

  // A picture of a proportion only (negative extents, 2 by 1): the largest whole scale that
  // fits the view, which the height limits here.
  HDC recorder = CreateMetaFile(nullptr);
  SetWindowExt(recorder, 10, 5);
  SelectObject(recorder, GetStockObject(BLACK_BRUSH));
  Rectangle(recorder, 0, 0, 10, 5);
  const METAFILEPICT mp{MM_ISOTROPIC, -10, -5, uint16_t(CloseMetaFile(recorder))};
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HANDLE record = GlobalAlloc(GHND, sizeof mp);
  std::memcpy(GlobalLock(record), &mp, sizeof mp);
  GlobalUnlock(record);
  SetClipboardData(CF_METAFILEPICT, record);
  CloseClipboard();
  s.WaitForIdle();
  const QImage picture = s.Grab(viewer->fOwlView->fHWindow);
  s.WriteArtifact(picture, std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) +
                               ".APictureOfAProportionFillsTheView");
  int top = -1, bottom = -1;
  for (int y = 0; y < picture.height(); ++y)
    if (qGray(picture.pixel(2, y)) < 128) {
      if (top < 0) top = y;
      bottom = y;
    }
  const auto [left, right] = InkColumns(picture);
  EXPECT_EQ(top, 0);
  EXPECT_GE(bottom + 1, 97) << "no whole scale more would fit the 100 pixels' height";
  EXPECT_LE(bottom + 1, 100);
  EXPECT_EQ(left, 0);
  EXPECT_NEAR(right + 1, 2 * (bottom + 1), 3) << "the proportion kept";
  ReleaseDC(viewer->fOwlView->fHWindow, dc);
  window->Free();
}

}  // namespace
