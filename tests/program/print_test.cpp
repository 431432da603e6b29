// Printing the world's main view (command 178) to a PDF page through the scripted print
// dialog: the view is scaled by the largest whole factor that fits the page, and afterwards
// every drawing state is as it was, also after Cancel and after a failure in mid-page.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/document_window.h"
#include "app/offscreen.h"
#include "app/print_command.h"
#include "platform/dialog.h"
#include "platform/print.h"
#include "platform/window.h"
#include "tests/session/program_session.h"
#include "toolbox/failure.h"
#include "toolbox/port.h"
#include "world/refframe.h"
#include "world/shape_masses.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"
#include "toolbox/command_numbers.h"

namespace {

TEST(WholeScale, IsTheSmallerTruncatedQuotient) {
  struct Row {
    int horzRes, vertRes, width, height, scale;
  } rows[] = {
      {2400, 3300, 400, 300, 6},  // 2400 / 400 = 6, 3300 / 300 = 11
      {2400, 3300, 300, 400, 8},  // 8 and 8
      {2399, 3300, 400, 300, 5},  // truncated, never rounded up
      {2400, 3300, 0, 300, 0},    // an empty view divides by nothing
      {2400, 3300, 400, 0, 0},
      {300, 300, 400, 300, 0},    // larger than the page
  };
  for (const Row& r : rows)
    EXPECT_EQ(TPrintCommand::WholeScale(r.horzRes, r.vertRes, r.width, r.height), r.scale)
        << r.horzRes << "x" << r.vertRes << " for " << r.width << "x" << r.height;
}

// A print command whose page fails after the spooler started it, as a drawing failure would.
class FailingPrint : public TPrintCommand {
 public:
  bool PrintPage() override {
    plat::DOCINFO info;
    plat::StartDoc(gDraw.dc, &info);
    plat::StartPage(gDraw.dc);
    fPrintView->Draw(fPrintFrame);
    RaiseFailure(kMemFullErr, 0);
  }
};

struct Printing : ::testing::Test {
  session::ProgramSession s;
  TUIWorld* world = nullptr;
  QTemporaryDir dir;
  plat::HCURSOR before = 0;

  void SetUp() override {
    ASSERT_EQ(s.Documents().size(), 1u);
    world = s.Documents()[0]->fSKWorld;
    ASSERT_NE(world->fMainView, nullptr);
    // The new world's window moved into the frame; at 20 pixels a metre from the view's
    // corner the box's outline is (40, 40)-(120, 80).
    world->fWindow->Locate(0, 0, true);
    world->fWindow->Show(true, true);
    TRectangle* box = NewRectangle();
    box->SetID(300);
    box->fShapeSize = {4, 2};
    box->CalcRadius();
    box->SetWorldPose(ExtTriple{4, -3, 0});
    TLink::LinkAdd(world, box);
    world->fRefFrame->SetOriginFromPoint(MakeSKPoint(0, 0));
    world->SetMainViewScale(20);
    world->fMainView->fGridShown = 0;
    world->DeselectAll();
    s.WaitForIdle();
    before = plat::LoadStandardCursor(plat::IDC_CROSS);
    plat::SetCursor(before);
  }
  plat::HCURSOR Cursor() {
    plat::HCURSOR c = plat::SetCursor(0);
    plat::SetCursor(c);
    return c;
  }
  std::string Pdf(const char* name) { return dir.filePath(name).toStdString(); }
  // Every state that printing changes is back as it was.
  void ExpectRestored(plat::HDC dc, SKPort* port) {
    EXPECT_FALSE(gDraw.printing);
    EXPECT_FALSE(gDraw.pictureDrawing);
    EXPECT_EQ(gDraw.dc, dc);
    EXPECT_EQ(gDraw.port, port);
    EXPECT_EQ(Cursor(), before);
    EXPECT_EQ(plat::LivePrinterContexts(), 0);
    EXPECT_EQ(plat::UnansweredDialogs(), 0);
  }
};

TEST_F(Printing, TheMainViewFillsThePageByAWholeFactor) {
  TMainWorldView* view = world->fMainView;
  const int w = view->fSize.h, h = view->fSize.v;
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);
  // A page on which the view fits 3 times across (with dots to spare) and 5 times down.
  const int horz = 3 * w + 7, vert = 5 * h + 2;
  const std::string path = Pdf("view.pdf");
  plat::QueuePrintAnswer(true, path, horz, vert, 300);
  gApplication->SetupTheMenus();
  EXPECT_EQ(s.MenuState(cPrint | kTwinBit) & plat::MF_GRAYED, 0u);
  const plat::HDC dc = gDraw.dc;
  SKPort* port = gDraw.port;
  s.WaitForIdle();
  s.WriteArtifact(s.Grab(s.Documents()[0]->fSKWorld->fWindow->PlatformWindow()), "Printing.TheMainViewFillsThePageByAWholeFactor.Screen");
  s.ChooseCommand(cPrint);
  ExpectRestored(dc, port);
  s.WaitForIdle();

  QFile pdf(QString::fromStdString(path));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  EXPECT_TRUE(pdf.read(5) == "%PDF-");
  const QImage page = plat::LastPrintedPage();
  ASSERT_EQ(page.size(), QSize(horz, vert));
  s.WriteArtifact(page);

  // The box's outline and centre mark land at 3 times their places in the view, its inside
  // white; nothing is printed outside the scaled view.
  auto blackNear = [&](int x, int y) {
    for (int dx = -1; dx <= 3; ++dx)
      for (int dy = -1; dy <= 3; ++dy)
        if ((page.pixel(x + dx, y + dy) & 0xFFFFFF) == 0) return true;
    return false;
  };
  EXPECT_TRUE(blackNear(3 * 40, 3 * 60)) << "the left edge";
  EXPECT_TRUE(blackNear(3 * 120, 3 * 60)) << "the right edge";
  EXPECT_TRUE(blackNear(3 * 80, 3 * 40)) << "the top edge";
  EXPECT_TRUE(blackNear(3 * 80, 3 * 80)) << "the bottom edge";
  EXPECT_FALSE(blackNear(3 * 55, 3 * 50)) << "inside, beside the centre's mark";
  EXPECT_TRUE(blackNear(3 * 80, 3 * 60)) << "the centre's mark";
  EXPECT_FALSE(blackNear(3 * 40 - 9, 3 * 60)) << "left of the box";
  EXPECT_FALSE(blackNear(3 * 120 + 9, 3 * 60)) << "right of the box";
  for (int y = 0; y < vert; y += 17)
    for (int x = 3 * w; x < horz; ++x) ASSERT_EQ(page.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
  for (int x = 0; x < horz; x += 17)
    for (int y = 3 * h; y < vert; ++y) ASSERT_EQ(page.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
}

TEST_F(Printing, CancelPrintsNothingAndChangesNothing) {
  const QImage earlier = plat::LastPrintedPage();
  plat::QueuePrintAnswer(false);
  const plat::HDC dc = gDraw.dc;
  SKPort* port = gDraw.port;
  s.ChooseCommand(cPrint);
  ExpectRestored(dc, port);
  EXPECT_EQ(plat::LastPrintedPage().cacheKey(), earlier.cacheKey());
  EXPECT_TRUE(s.AlertTexts().empty());
}

TEST_F(Printing, AFailureInMidPageRestoresEveryState) {
  plat::QueuePrintAnswer(true, Pdf("failed.pdf"), 2400, 3300, 300);
  auto* c = new FailingPrint;
  c->InitFields();
  c->fPrintDialog.Flags = plat::PD_RETURNDC | plat::PD_NOPAGENUMS | plat::PD_NOSELECTION;
  c->InitPrintCommand(cPrint, world->fMainView);
  const plat::HDC dc = gDraw.dc;
  SKPort* port = gDraw.port;
  std::optional<Failure> failure = CatchFailure([&] { c->DoIt(); });
  delete c;
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, kMemFullErr);
  ExpectRestored(dc, port);
}

}  // namespace
