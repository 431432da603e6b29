// What start-up leaves in force for the worlds it opens: a change to a world through the
// program counts as a change of its document (and its undo takes it back); a document of
// instruments and stop conditions opened at start-up reads them; the constraints draw with the
// program's width base; and the document's idle time prepares the common creation trackers.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/application.h"
#include "app/document_window.h"
#include "run/input.h"
#include "run/output.h"
#include "run/stopwhen.h"
#include "toolbox/services.h"
#include "tests/session/program_session.h"
#include "world/constraint.h"
#include "world/shape_masses.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"
#include "worldview/worldwindow.h"
#include "app/app_commands.h"
#include "world/world_commands.h"

namespace {


template <class T>
int CountOf(TUIWorld* world) {
  int n = 0;
  for (int32_t i = 1; i <= world->fCount; ++i)
    if (dynamic_cast<T*>(world->LinkAt(i))) ++n;
  return n;
}

TEST(StartUp, AWorldChangeMarksItsDocumentChangedAndUndoTakesItBack) {
  session::ProgramSession s;
  TSKDoc* doc = s.Documents().at(0);
  TUIWorld* world = doc->fSKWorld;
  ASSERT_EQ(doc->fChangeCount, 0);
  int16_t handled = 0;
  world->DoMenuCommand(kCircleTool, &handled);
  s.WaitForIdle();
  s.Click(s.ScreenPoint(world->fMainView, {200, 150}));  // a click makes a circle of the default size
  s.WaitForIdle();
  ASSERT_EQ(CountOf<TOval>(world), 1);
  EXPECT_EQ(doc->fChangeCount, 1) << "the new circle changed the document";
  s.ChooseCommand(cUndo);
  s.WaitForIdle();
  EXPECT_EQ(CountOf<TOval>(world), 0);
  EXPECT_EQ(doc->fChangeCount, 0) << "undone, the document is as it was saved";
  s.ChooseCommand(cUndo);  // one level: undo again redoes
  s.WaitForIdle();
  EXPECT_EQ(CountOf<TOval>(world), 1);
  EXPECT_EQ(doc->fChangeCount, 1);
}

TEST(StartUp, ADocumentOpenedAtStartUpHasItsInstrumentsAndStopConditions) {
  QTemporaryDir dir;
  // An input and a meter added in code join the drawing order as a read would link them, so the
  // saved world reads back to its own bytes (the validation build checks that on every save).
  const std::string path = dir.filePath("instruments.sk").toStdString();
  const std::string again = dir.filePath("again.sk").toStdString();
  {
    session::ProgramSession s;
    TUIWorld* world = s.Documents().at(0)->fSKWorld;
    TInput* input = NewInput();
    input->SetID(40);
    TLink::LinkAdd(world, input);
    TOutput* meter = InitializeOrFree(NewOutput(), [](TOutput& o) { o.Initialize(); });
    meter->SetID(41);
    TLink::LinkAdd(world, meter);
    EXPECT_EQ(input->GetInFront(), meter) << "the meter joined in front of the input";
    // The new world's own stop conditions, with one condition.
    TStopWhen* stop = world->StopConditions();
    ASSERT_NE(stop, nullptr);
    stop->SetSpecialProperty(MakeFourCharCode("  Ns"));
    s.AnswerFileDialogs({path});
    s.ChooseCommand(cSaveAs);
    s.WaitForIdle();
    ASSERT_EQ(std::string(s.Documents().at(0)->fFileName.view()), path);
  }
  session::ProgramSession s(path);
  ASSERT_EQ(s.Documents().size(), 1u);
  TUIWorld* world = s.Documents()[0]->fSKWorld;
  EXPECT_EQ(std::string(s.Documents()[0]->fFileName.view()), path);
  EXPECT_EQ(CountOf<TInput>(world), 1);
  EXPECT_EQ(CountOf<TOutput>(world), 1);
  EXPECT_EQ(CountOf<TStopWhen>(world), 1);
  ASSERT_NE(world->StopConditions(), nullptr);
  EXPECT_EQ(world->StopConditions()->fConditions->fCount, 1);
  EXPECT_EQ(world->fMeters->fCount, 1);
  EXPECT_EQ(gDefaultWidthBase, 12.0L) << "the program's width base, not the constraint module's 32";
  // Saved again as it was read, the document has the same bytes.
  s.AnswerFileDialogs({again});
  s.ChooseCommand(cSaveAs);
  s.WaitForIdle();
  ASSERT_EQ(std::string(s.Documents()[0]->fFileName.view()), again);
  auto bytes = [](const std::string& file) {
    QFile f(QString::fromStdString(file));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  EXPECT_FALSE(bytes(path).isEmpty());
  EXPECT_EQ(bytes(again), bytes(path));
}

TEST(StartUp, TheDocumentsIdleTimePreparesOneCreationTrackerAtATime) {
  session::ProgramSession s;
  TUIWorld* world = s.Documents().at(0)->fSKWorld;
  auto prepared = [&] {
    int n = 0;
    for (int16_t tool : {2503, 2500, 2502}) n += FindCachedTracker(tool, world->fTrackerCache) != nullptr;
    return n;
  };
  int before = prepared();
  for (int pass = 0; pass < 3; ++pass) {
    gPreloadAllowed = true;  // as after any posted command
    s.AdvanceTicks(400);     // past the document's idle interval of 360 ticks
    HandleIdle(s.Program(), kIdleContinue);
    const int now = prepared();
    EXPECT_EQ(now, std::min(before + 1, 3)) << "one tracker per idle call, in order; pass " << pass;
    before = now;
  }
  EXPECT_NE(FindCachedTracker(2503, world->fTrackerCache), nullptr);
  EXPECT_NE(FindCachedTracker(2502, world->fTrackerCache), nullptr);
}

}  // namespace

namespace {

TEST(StartUp, RevertMakesTheViewsAnewAndAViewsWindowIsRestored) {
  session::ProgramSession s;
  TSKDoc* doc = s.Documents().at(0);
  TUIWorld* world = doc->fSKWorld;
  TDocumentWindow* window = world->fWindow;
  doc->Revert();
  s.WaitForIdle();
  EXPECT_EQ(world->fWindow, window) << "the window stays";
  ASSERT_NE(world->fMainView, nullptr);
  // The new main view beside the satellites made anew with it: the tool strip, the scroll bars
  // and the frame indicator in the horizontal bar's row.
  EXPECT_EQ(world->fMainView->fSize.h,
            window->fSize.h - kToolStripWidth - (plat::GetSystemMetrics(plat::SM_CXVSCROLL) + 1));
  EXPECT_EQ(world->fMainView->fSize.v, window->fSize.v - plat::GetSystemMetrics(plat::SM_CYHSCROLL));
  EXPECT_EQ(world->fViews->fCount, 3) << "the new main view, tool strip and frame indicator are told of the world";
  EXPECT_GT(ListGetIndex(world->fMainView, world->fViews), 0);

  // A view's document window, minimised, comes back in its restored state.
  plat::HWND w = window->PlatformWindow();
  plat::ShowWindow(w, plat::SW_SHOWMINIMIZED);
  plat::WINDOWPLACEMENT placement{};
  ASSERT_TRUE(plat::GetWindowPlacement(w, &placement));
  ASSERT_EQ(placement.showCmd, plat::SW_SHOWMINIMIZED);
  RestoreDocumentWindow(world->fMainView);
  ASSERT_TRUE(plat::GetWindowPlacement(w, &placement));
  EXPECT_EQ(placement.showCmd, plat::SW_SHOWNORMAL);
  s.WriteArtifact(s.Grab(s.Frame()));

  // The application's own window for the clipboard's view: a document window of no document.
  TDocumentWindow* viewWindow = s.Program()->MakeViewWindow();
  ASSERT_NE(viewWindow, nullptr);
  EXPECT_EQ(viewWindow->fDocument, nullptr);
  EXPECT_FALSE(plat::IsWindowVisible(viewWindow->PlatformWindow())) << "made hidden";
  viewWindow->Free();
}

}  // namespace

// Every class takes its ancestors from the parent it names, so its chain can disagree with the
// class tree of the resources only through that parent. The classes listed answer the chains
// they always have, which the tree gives otherwise (or lists no parent for).
TEST(StartUp, EveryClassChainFollowsTheClassTreeButTheKnownFew) {
  session::ProgramSession s;
  const std::vector<int16_t> known = {351, 363, 364, 365, 366, 367, 375, 393, 454,
                                      455, 456, 457, 483, 484, 491, 504, 507, 508,
                                      515, 538, 556, 565, 609, 610, 611, 625};
  EXPECT_EQ(ClassChainsOffTheTree(), known);
}
