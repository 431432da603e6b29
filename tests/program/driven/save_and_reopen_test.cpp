// A user's whole task: start sk, make a new world, save it under a name, close it, open it
// again from its file and quit. The frame's placement is kept in sk.ini, and the reopened
// world saves to the same bytes. The frame's image at each step is in the artifacts folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include "platform/message_loop.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "tests/session/program_session.h"
#include "world/shape_masses.h"
#include "worldview/uiworld.h"
#include "app/app_commands.h"

using namespace plat;

namespace {

std::string Bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

TEST(Scenario, NewWorldSavedClosedReopenedAndQuit) {
  QTemporaryDir folder;
  const std::string world = folder.filePath("ramp.sk").toStdString();
  const std::string again = folder.filePath("ramp-again.sk").toStdString();
  std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
  {
    session::ProgramSession s;
    ASSERT_TRUE(s.Started());
    s.WriteArtifact(s.Grab(s.Frame()), name + "-1-started");

    // A new world, with a body drawn into it.
    s.ChooseCommand(cNew);
    s.WaitForIdle();
    ASSERT_EQ(s.Documents().size(), 2u);
    TSKDoc* doc = s.Documents()[1];
    auto* box = NewRectangle();
    box->SetID(7);
    box->fShapeSize = {2, 0.5L};
    box->CalcRadius();
    TLink::LinkAdd(doc->fSKWorld, box);
    doc->SetChangeCount(1);
    s.WriteArtifact(s.Grab(s.Frame()), name + "-2-new-world");

    // Save As, through the file dialog.
    s.AnswerFileDialogs({world});
    s.ChooseCommand(cSaveAs);
    s.WaitForIdle();
    ASSERT_EQ(std::string(doc->fFileName.view()), world);
    EXPECT_EQ(doc->fChangeCount, 0);
    EXPECT_EQ(Bytes(QString::fromStdString(world)).substr(0, 4), "JqqX");
    s.WriteArtifact(s.Grab(s.Frame()), name + "-3-saved");

    // Close it: it was saved, so nothing is asked.
    s.AnswerMessageBoxes({IDCANCEL});
    s.ChooseCommand(cClose);
    s.WaitForIdle();
    EXPECT_TRUE(s.MessageBoxTexts().empty());
    ASSERT_EQ(s.Documents().size(), 1u);
    s.WriteArtifact(s.Grab(s.Frame()), name + "-4-closed");

    // Open it again from its file.
    s.AnswerFileDialogs({world});
    s.ChooseCommand(cOpen);
    s.WaitForIdle();
    ASSERT_EQ(s.Documents().size(), 2u);
    TSKDoc* reopened = s.Documents()[1];
    EXPECT_EQ(std::string(reopened->fFileName.view()), world);
    EXPECT_EQ(reopened->fChangeCount, 0);
    s.WriteArtifact(s.Grab(s.Frame()), name + "-5-reopened");
    s.AnswerFileDialogs({again});
    s.ChooseCommand(cSaveCopy);  // a copy: the document keeps its name
    s.WaitForIdle();
    EXPECT_EQ(std::string(reopened->fFileName.view()), world);
    EXPECT_EQ(Bytes(QString::fromStdString(again)), Bytes(QString::fromStdString(world)))
        << "the reopened world is the world that was saved";

    // Quit: nothing is changed, so nothing is asked, and the program leaves its loop.
    s.ChooseCommand(cQuit);
    s.WaitForIdle();
    EXPECT_TRUE(s.MessageBoxTexts().empty());
    EXPECT_TRUE(s.Documents().empty());
    MSG m;
    EXPECT_TRUE(PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    s.WriteArtifact(s.Grab(s.Frame()), name + "-6-quit");
  }
  // The frame wrote its placement when it went.
  QSettings ini(QString::fromStdString(ConfigDirectory()) + "/sk.ini", QSettings::IniFormat);
  for (const char* key : {"Init/X", "Init/Y", "Init/W", "Init/H"}) EXPECT_TRUE(ini.contains(key)) << key;
}

}  // namespace
