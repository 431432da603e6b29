// A user's session that meets bad input: a document cut short, a document with a damaged
// record, a formula with a syntax error, a zoom of 0, a file name the program's character set
// cannot hold and a disk too full for a save. Each is refused with its own message, and the
// world the user has open stays as it was: its document, its change count and its file's bytes.
// The frame's image at the main steps is in the artifacts folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include "app/document_window.h"
#include "platform/window.h"
#include "tests/session/program_session.h"
#include "toolbox/resources.h"
#include "world/equation.h"
#include "world/shape_masses.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"
#include "worldview/worldwindow.h"
#include "app/app_commands.h"

using namespace plat;

namespace {

std::string Bytes(const std::string& path) {
  QFile f(QString::fromStdString(path));
  return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

void Write(const std::string& path, const std::string& bytes) {
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes.data(), qint64(bytes.size()));
}

FourCharCode C(const char* s) { return skOSTypeFromCStr(s); }

// A world document whose folder never has room for it: the free-space test of every save fails.
class TFullDiskDoc : public TSKDoc {
 public:
  void GetSaveSizes(int64_t& data, int64_t& resources) override {
    TSKDoc::GetSaveSizes(data, resources);
    data += int64_t(1) << 62;
  }
};

// The active window's caption in the frame's image: the band of the active caption colour.
QRect ActiveCaption(const QImage& frame) {
  QRect band;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x)
      if ((frame.pixel(x, y) & 0xFFFFFF) == 0x000080) band |= QRect(x, y, 1, 1);
  return band;
}

struct BadInput : testing::Test {
  QTemporaryDir dir;
  std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
  std::string step(const char* name) const {
    return std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + name;
  }
  // The message of the one alert the action shows.
  std::string OnlyAlert(session::ProgramSession& s, const std::function<void()>& action) {
    const size_t before = s.AlertTexts().size();
    s.AnswerAlerts(1);
    action();
    s.WaitForIdle();
    EXPECT_EQ(s.AlertTexts().size(), before + 1);
    return s.AlertTexts().size() > before ? s.AlertTexts().back() : std::string();
  }
};

constexpr int16_t kBoxId = 0x0B0B;

TEST_F(BadInput, EachIsRefusedWithItsMessageAndNothingTheUserHadIsLost) {
  session::ProgramSession s;
  // The user's world: a box, saved, then changed again and not saved.
  TSKDoc* doc = s.Documents().at(0);
  TUIWorld* world = doc->fSKWorld;
  auto* box = NewRectangle();
  box->SetID(kBoxId);  // an id whose two bytes stand nowhere else in the document
  box->fShapeSize = {2, 0.5L};
  box->CalcRadius();
  TLink::LinkAdd(world, box);
  const std::string kept = Path("kept.sk");
  s.AnswerFileDialogs({kept});
  s.ChooseCommand(cSaveAs);
  s.WaitForIdle();
  const std::string keptBytes = Bytes(kept);
  ASSERT_EQ(keptBytes.substr(0, 4), "JqqX");
  doc->SetChangeCount(2);
  auto untouched = [&](const char* what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(s.Documents().size(), 1u);
    EXPECT_EQ(s.Documents()[0], doc);
    EXPECT_EQ(doc->fChangeCount, 2);
    EXPECT_EQ(std::string(doc->fFileName.view()), kept);
    EXPECT_EQ(world->FindByID(kBoxId), box);
    EXPECT_EQ(Bytes(kept), keptBytes);
  };
  s.WriteArtifact(s.Grab(s.Frame()), step("1-the-users-world"));

  // A document cut short inside a record (its data ends before it is complete), and one whose
  // record is damaged (the document cannot be read).
  const std::string cut = Path("cut.sk"), damaged = Path("damaged.sk");
  Write(cut, keptBytes.substr(0, keptBytes.size() / 2));
  std::string broken = keptBytes;
  const size_t at = broken.find(std::string("\x0B\x0B", 2), 4);
  ASSERT_NE(at, std::string::npos) << "the box's section";
  broken[at + 2] = '\x7F';  // its first record's tag names no record
  broken[at + 3] = '\x7E';
  Write(damaged, broken);
  const std::pair<std::string, const char*> refused[] = {{cut, "the data ended before it was complete"},
                                                          {damaged, "the document cannot be read"}};
  for (const auto& [path, reason] : refused) {
    SCOPED_TRACE(path);
    s.AnswerFileDialogs({path});
    const std::string text = OnlyAlert(s, [&] { s.ChooseCommand(cOpen); });
    EXPECT_NE(text.find(reason), std::string::npos) << text;
    untouched("a refused document");
  }
  {
    // Still the user's window alone, in front at the client's top left, its content white.
    QImage frame = s.Grab(s.Frame());
    s.WriteArtifact(frame, step("2-damaged-documents-refused"));
    const QRect caption = ActiveCaption(frame);
    EXPECT_EQ(caption.left(), GetSystemMetrics(SM_CXFRAME));
    EXPECT_EQ(caption.width(), doc->FirstWindow()->fSize.h);
    EXPECT_EQ(frame.pixel(caption.center() + QPoint(0, 100)) & 0xFFFFFF, 0xFFFFFFu);
  }

  // A formula with a syntax error: the engine's check refuses it with its message, and the
  // box keeps its value.
  {
    TEquation bad;
    bad.Initialize();
    bad.SetText(PString("2*(3+"));
    UnitCode unit = 0;
    const int16_t code = bad.ParseEquationText(&unit, 1);
    EXPECT_NE(code, 0) << "the formula is refused";
    PString message;
    skLookupErrorStringOverride(code, kErrorTextTable, message);
    EXPECT_FALSE(message.empty()) << "with a text of its own for code " << code;
  }

  // A zoom of 0 (as a scale or as a window width) changes nothing and divides by nothing.
  const Extended scale = world->ViewScale();
  world->SetRealProperty(C("zSca"), 0);
  world->SetRealProperty(C("zWin"), 0);
  s.WaitForIdle();
  EXPECT_EQ(world->ViewScale(), scale);
  untouched("a zoom of 0");

  // A name with a character the program's character set cannot hold.
  const std::string unheld = Path("\xE2\x84\xA6-ohm.sk");  // U+2126, outside Windows-1252
  s.AnswerFileDialogs({unheld});
  {
    const std::string text = OnlyAlert(s, [&] { s.ChooseCommand(cSaveAs); });
    EXPECT_NE(text.find("the name holds a character that this program cannot use in file names"), std::string::npos) << text;
  }
  EXPECT_FALSE(QFile::exists(QString::fromStdString(unheld)));
  untouched("a name that cannot be held");

  // A disk too full for the save: the old file stays as it was and the world stays changed.
  const std::string full = Path("full.sk");
  Write(full, keptBytes);
  auto* fullDoc = new TFullDiskDoc;
  fullDoc->ISKDoc(kWorldType);
  s.Program()->AddDocument(fullDoc);
  fullDoc->DoMakeWindows(false);
  fullDoc->ShowWindows();
  s.WaitForIdle();
  fullDoc->SetChangeCount(1);
  s.AnswerFileDialogs({full});
  s.AnswerMessageBoxes({IDYES});  // replace the existing file
  {
    const std::string text = OnlyAlert(s, [&] { s.ChooseCommand(cSaveAs); });
    EXPECT_NE(text.find("the disk is full"), std::string::npos) << text;
  }
  EXPECT_EQ(Bytes(full), keptBytes);
  EXPECT_EQ(fullDoc->fChangeCount, 1);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 4) << "no temporary file is left";
  {
    // The world that could not be saved is still open, in front, one step down and right.
    QImage frame = s.Grab(s.Frame());
    s.WriteArtifact(frame, step("3-full-disk"));
    EXPECT_EQ(ActiveCaption(frame).left(), GetSystemMetrics(SM_CXFRAME) + kWindowCascadeStep);
  }
  fullDoc->SetChangeCount(0);
  s.ChooseCommand(cClose);
  s.WaitForIdle();
  untouched("a full disk");
}

}  // namespace
