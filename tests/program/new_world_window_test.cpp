// Where a world's window goes: a new world's window is placed at the top left of the frame's
// client area with the default world's size and shown at once; each further new world steps 10
// pixels down and right; a world read from a document takes its saved place without the step.
// The main view fills the window's content beside the default world's satellites (the tool
// strip at the left, the scroll bars at the right and the bottom) however often the window was
// sized on the way.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>

#include "app/document_window.h"
#include "platform/window.h"
#include "program/skdoc.h"
#include "tests/session/program_session.h"
#include "world/refframe.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"
#include "worldview/worldwindow.h"
#include "app/app_commands.h"

using namespace plat;

namespace {

// The default world's window content (world 10 of the resource library).
constexpr int kContentW = 480, kContentH = 300;

// The main view's size in a window content of w by h beside the tool strip and the scroll bars.
SIZE MainViewIn(int w, int h) {
  return {w - kToolStripWidth - (GetSystemMetrics(SM_CXVSCROLL) + 1), h - GetSystemMetrics(SM_CYHSCROLL)};
}

struct Placed {
  POINT at;  // in the frame's client area
  SIZE outer;
};

Placed PlaceOf(const session::ProgramSession& s, TDocumentWindow* w) {
  RECT r = s.WindowFrame(w->PlatformWindow());
  POINT origin{0, 0};
  ClientToScreen(s.Client(), &origin);
  return {{r.left - origin.x, r.top - origin.y}, {r.right - r.left, r.bottom - r.top}};
}

// The frame's image at a screen point.
QRgb PixelAt(const QImage& frame, const session::ProgramSession& s, POINT screen) {
  QPoint p = WindowWidget(s.Frame())->mapFromGlobal(QPoint(screen.x, screen.y));
  return frame.pixel(p) & 0xFFFFFF;
}

// The untitled world saved to path and closed, its document's bytes changed by `change` and
// opened again: the world read from them.
TUIWorld* ReopenedChanged(session::ProgramSession& s, const QString& path,
                          const std::function<void(QByteArray&)>& change) {
  s.AnswerFileDialogs({path.toStdString()});
  s.ChooseCommand(cSaveAs);
  s.WaitForIdle();
  s.ChooseCommand(cClose);
  s.WaitForIdle();
  EXPECT_TRUE(s.Documents().empty());
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return nullptr;
  QByteArray bytes = f.readAll();
  f.close();
  change(bytes);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return nullptr;
  f.write(bytes);
  f.close();
  s.AnswerFileDialogs({path.toStdString()});
  s.ChooseCommand(cOpen);
  s.WaitForIdle();
  return s.Documents().size() == 1 ? s.Documents()[0]->fSKWorld : nullptr;
}

TEST(NewWorldWindow, IsPlacedShownAndSteppedForEachOpenDocument) {
  session::ProgramSession s;
  ASSERT_EQ(s.Documents().size(), 1u);
  const int fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME), cap = GetSystemMetrics(SM_CYCAPTION);
  TUIWorld* first = s.Documents()[0]->fSKWorld;
  ASSERT_NE(first->fWindow, nullptr);
  EXPECT_TRUE(IsWindowVisible(first->fWindow->PlatformWindow()));
  Placed p1 = PlaceOf(s, first->fWindow);
  EXPECT_EQ(p1.at.x, 0);
  EXPECT_EQ(p1.at.y, 0);
  EXPECT_EQ(p1.outer.cx, kContentW + 2 * fx);
  EXPECT_EQ(p1.outer.cy, kContentH + 2 * fy + cap);
  EXPECT_EQ(first->fWindow->fSize.h, kContentW);
  EXPECT_EQ(first->fWindow->fSize.v, kContentH);
  // The window was made at its hidden place with the largest size and then sized down: the
  // main view and its manager follow that change once.
  const SIZE view = MainViewIn(kContentW, kContentH);
  EXPECT_EQ(first->fMainView->fSize.h, view.cx);
  EXPECT_EQ(first->fMainView->fSize.v, view.cy);
  EXPECT_NE(first->fToolStrip, nullptr);
  EXPECT_NE(first->fHScrollBar, nullptr);
  EXPECT_NE(first->fVScrollBar, nullptr);
  ASSERT_NE(first->fFrameIndicator, nullptr);
  EXPECT_EQ(first->fFrameIndicator->fSize.h, kInlineIndicatorWidth) << "inline, in the scroll bar's row";

  s.ChooseCommand(cNew);
  s.WaitForIdle();
  ASSERT_EQ(s.Documents().size(), 2u);
  TUIWorld* second = s.Documents()[1]->fSKWorld;
  Placed p2 = PlaceOf(s, second->fWindow);
  EXPECT_EQ(p2.at.x, 10);
  EXPECT_EQ(p2.at.y, 10);
  EXPECT_EQ(p2.outer.cx, p1.outer.cx);
  EXPECT_EQ(second->fMainView->fSize.h, view.cx);

  // What the user sees: the second window's caption active in front, the first one's inactive
  // caption showing above it, and the new world's white main view.
  QImage frame = s.Grab(s.Frame());
  s.WriteArtifact(frame);
  RECT r1 = s.WindowFrame(first->fWindow->PlatformWindow());
  RECT r2 = s.WindowFrame(second->fWindow->PlatformWindow());
  EXPECT_EQ(PixelAt(frame, s, {r2.left + (r2.right - r2.left) / 2, r2.top + fy + 2}), 0x000080u) << "active caption";
  EXPECT_EQ(PixelAt(frame, s, {r1.left + fx + 2, r1.top + fy + 2}), 0x808080u) << "inactive caption behind";
  EXPECT_EQ(PixelAt(frame, s, {r2.left + fx + kToolStripWidth + view.cx / 2, r2.top + fy + cap + view.cy / 2}),
            0xFFFFFFu)
      << "the main view";
  POINT client{0, 0};
  ClientToScreen(s.Client(), &client);
  EXPECT_EQ(PixelAt(frame, s, {r2.right + 5, client.y + 5}), PixelAt(frame, s, {client.x + 600, client.y + 400}))
      << "beside the windows the client area is bare";
}

TEST(NewWorldWindow, AWorldReadFromItsDocumentTakesItsSavedPlaceWithoutTheStep) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("placed.sk").toStdString();
  session::ProgramSession s;
  TUIWorld* world = s.Documents().at(0)->fSKWorld;
  MoveWindow(world->fWindow->PlatformWindow(), 40, 30, 360 + 2 * GetSystemMetrics(SM_CXFRAME),
             200 + 2 * GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION), TRUE);
  s.WaitForIdle();
  ASSERT_EQ(world->fWindow->fSize.h, 360);
  s.AnswerFileDialogs({path});
  s.ChooseCommand(cSaveAs);
  s.WaitForIdle();
  s.ChooseCommand(cNew);  // another document open, so a new window would step
  s.WaitForIdle();
  s.ChooseCommand(cClose);
  s.ChooseCommand(cClose);
  s.WaitForIdle();
  ASSERT_TRUE(s.Documents().empty());
  s.ChooseCommand(cNew);
  s.WaitForIdle();
  s.AnswerFileDialogs({path});
  s.ChooseCommand(cOpen);
  s.WaitForIdle();
  ASSERT_EQ(s.Documents().size(), 2u);
  TUIWorld* reopened = s.Documents()[1]->fSKWorld;
  Placed p = PlaceOf(s, reopened->fWindow);
  EXPECT_EQ(p.at.x, 40);
  EXPECT_EQ(p.at.y, 30);
  EXPECT_EQ(reopened->fWindow->fSize.h, 360);
  EXPECT_EQ(reopened->fWindow->fSize.v, 200);
  const SIZE view = MainViewIn(360, 200);
  EXPECT_EQ(reopened->fMainView->fSize.h, view.cx);
  EXPECT_EQ(reopened->fMainView->fSize.v, view.cy);
  s.WriteArtifact(s.Grab(s.Frame()));
}

// An old record gives a saved width of 0: the window is not left at its hidden creation place
// but placed in the frame's client area, which it fills.
TEST(NewWorldWindow, AWorldWithoutASavedWidthFillsTheClientArea) {
  QTemporaryDir dir;
  const QString path = dir.filePath("old.sk");
  session::ProgramSession s;
  TUIWorld* world = ReopenedChanged(s, path, [](QByteArray& bytes) {
    // The world's records begin with 5215 (player mode off), then 5211: height, width, ...
    const int at = bytes.indexOf(QByteArray("\x14\x5F\x00\x00\x14\x5B", 6));
    ASSERT_GT(at, 0);
    bytes[at + 8] = 0;  // the width, after the height
    bytes[at + 9] = 0;
  });
  ASSERT_NE(world, nullptr);
  ASSERT_TRUE(IsWindowVisible(world->fWindow->PlatformWindow()));
  Placed p = PlaceOf(s, world->fWindow);
  RECT client{};
  GetClientRect(s.Client(), &client);
  EXPECT_EQ(p.at.x, 0);
  EXPECT_EQ(p.at.y, 0);
  EXPECT_EQ(p.outer.cx, client.right);
  EXPECT_EQ(p.outer.cy, client.bottom);
  const SIZE view = MainViewIn(world->fWindow->fSize.h, world->fWindow->fSize.v);
  EXPECT_EQ(world->fMainView->fSize.h, view.cx);
  EXPECT_EQ(world->fMainView->fSize.v, view.cy);
  s.WriteArtifact(s.Grab(s.Frame()));
}

}  // namespace

namespace {

// A document that holds record 10000 (it carries no data) opens with the world origin at the
// centre of a default window's view, whatever origin it was saved with.
TEST(NewWorldWindow, ADocumentThatAsksToBeCentredOpensWithTheOriginAtTheViewsCentre) {
  QTemporaryDir dir;
  const QString path = dir.filePath("centred.sk");
  session::ProgramSession s;
  s.Documents().at(0)->fSKWorld->fRefFrame->SetOriginFromPoint(MakeSKPoint(3, 4));
  TUIWorld* opened = ReopenedChanged(s, path, [](QByteArray& bytes) {
    // After the header and the world's id (1), the record that asks for the centring.
    ASSERT_EQ(bytes.mid(4, 4), QByteArray("\x00\x00\x00\x01", 4));
    bytes.insert(8, QByteArray("\x27\x10", 2));
  });
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->fCentreOnOpen, 1);
  const int h = (488 - 2 * GetSystemMetrics(SM_CXFRAME) - GetSystemMetrics(SM_CXVSCROLL)) / 2;
  const int v =
      (370 - 2 * GetSystemMetrics(SM_CYFRAME) - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYHSCROLL)) / 2;
  EXPECT_EQ(opened->fRefFrame->fOriginX->GetConstant(), h);
  EXPECT_EQ(-opened->fRefFrame->fOriginY->GetConstant(), v);
  s.WriteArtifact(s.Grab(s.Frame()));
}

}  // namespace
