// The program as it starts, through its own start-up: the untitled worlds, the save question,
// Save As and its clash with another open document, saved worlds reopened byte for byte in both
// forms, saves that fail leaving the old file as it was, and damaged documents refused.
#include <gtest/gtest.h>

#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QWidget>
#include <QTemporaryDir>

#include "program/startup.h"
#include "platform/message_loop.h"
#include "platform/msgbox.h"
#include "toolbox/resources.h"
#include "tests/session/program_session.h"
#include "toolbox/files.h"
#include "world/shape_masses.h"
#include "worldview/uiworld.h"
#include "app/app_commands.h"

using namespace plat;

namespace {

// A file that cannot be opened reads as an empty string, just as an empty file does. The tests
// therefore check the first reading's size, signature or contents before they compare a later
// reading with it.
std::string Bytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

// The folder belongs to the fixture and each session is a local of the test body, so the session
// has ended before the folder and its files are removed.
struct Program : testing::Test {
  QTemporaryDir dir;
  QString Path(const char* name) const { return dir.filePath(name); }
  std::string PathStd(const char* name) const { return Path(name).toStdString(); }
  // The file name doubles as the title: "Untitled #n" for a new world, and the whole path once it
  // is saved, which is why tests compare it with PathStd.
  static std::string Title(TDocument* d) { return std::string(d->fFileName.view()); }
  static bool QuitPosted() {
    MSG m;
    // The filter from WM_QUIT to WM_QUIT looks past other messages, and PM_NOREMOVE leaves the
    // quit message in the queue, so asking changes nothing.
    return PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
  }
};

// The splash as start-up paints it: its picture above the rule, the notice lines below.
TEST(Splash, ThePictureStandsAboveTheRuleAndTheNoticeBelowIt) {
  session::ProgramSession s;  // the resource library, as start-up binds it
  WNDCLASS wc;
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "SplashTest";
  RegisterClass(&wc);
  HWND w = CreateWindow("SplashTest", "SplashScreen", WS_POPUP, 0, 0, kSplashWidth, kSplashHeight, nullptr, 0, 0, nullptr);
  ASSERT_NE(w, nullptr);
  HDC dc = GetDC(w);
  PaintSplash(w, dc);
  ReleaseDC(w, dc);
  // A deep copy, taken while the window still exists; the pixels are read after DestroyWindow.
  const QImage image = WindowImage(w)->copy();
  DestroyWindow(w);
  const QPoint origin(0, 0);
  // Counts pixels in rows top to bottom - 1 whose blue exceeds their red by more than 60. A grey
  // has equal channels and is not counted, so black text or a black rule adds nothing, while (0,
  // 0, 128) counts.
  auto coloured = [&](int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < kSplashWidth; ++x) {
        const QRgb p = image.pixel(origin + QPoint(x, y));
        if (qBlue(p) > qRed(p) + 60) ++n;  // the picture's blues
      }
    return n;
  };
  EXPECT_GT(coloured(0, kSplashHeight - 85), 300) << "the picture is drawn";
  EXPECT_EQ(coloured(kSplashHeight - 85, kSplashHeight), 0) << "nothing of it below the rule";
  EXPECT_EQ(qGray(image.pixel(origin + QPoint(100, 238))), 0) << "the rule";
  // Each comparison adds 1 or 0, so this counts the pixels darker than mid-grey in the first 30
  // rows of the notice band.
  int dark = 0;
  for (int y = kSplashHeight - 85; y < kSplashHeight - 55; ++y)
    for (int x = 0; x < kSplashWidth; ++x) dark += qGray(image.pixel(origin + QPoint(x, y))) < 128;
  EXPECT_GT(dark, 40) << "the notice lines";
  s.WriteArtifact(image);
}

TEST(FileTypes, KindsAndFileTypesMapBothWays) {
  struct Case {
    const char* type;
    int16_t kind;
  } cases[] = {{"TEXT", 1200}, {"kvmP", 1201}, {"kvmX", 1202}, {"kv P", 1203}, {"kv X", 1204}, {"KVMd", 1205}};
  for (const Case& c : cases) {
    FourCharCode type = skOSTypeFromCStr(c.type);
    EXPECT_EQ(KindOfFileType(type), c.kind) << c.type;
    EXPECT_EQ(FileTypeOfKind(c.kind), type) << c.kind;
  }
  // The fallback does not map back: PICT gives 1204, and 1204 gives "kv X". Only the six types in
  // the table survive the round trip.
  EXPECT_EQ(KindOfFileType(skOSTypeFromCStr("PICT")), 1204) << "any other type is a world document";
  TMainApp app;
  OpenFileReply reply;
  reply.fileType = skOSTypeFromCStr("TEXT");
  EXPECT_EQ(app.KindOfFileType(20, &reply), 1200);
  // Command 10 is given no reply to read a type from, so a null one must be accepted here.
  EXPECT_EQ(app.KindOfFileType(10, nullptr), 1204) << "a new document";
  for (int16_t c : {36, 600, 10, 31, 0}) EXPECT_TRUE(CommandStopsRun(c)) << c;
  for (int16_t c : {30, 1031, 101}) EXPECT_FALSE(CommandStopsRun(c)) << c;
}

TEST_F(Program, StartsWithItsModulesInOrderAndANewUntitledWorldEachTime) {
  session::ProgramSession s;
  ASSERT_TRUE(s.Started());
  // Only the two ends of the order and the presence of "history" are pinned; a module may be added
  // between them without changing this test.
  const auto& modules = InitialisedModules();
  ASSERT_FALSE(modules.empty());
  EXPECT_EQ(modules.front(), "engine");
  EXPECT_EQ(modules.back(), "application");
  EXPECT_NE(std::find(modules.begin(), modules.end(), "history"), modules.end());

  ASSERT_EQ(s.Documents().size(), 1u);
  TSKDoc* first = s.Documents()[0];
  // The number is read from the counter instead of being taken as 1, so the test holds whatever
  // value the counter has reached. If it stands at 3, the next new world must be "Untitled #4".
  const int n = gUntitledCount;
  EXPECT_EQ(Title(first), "Untitled #" + std::to_string(n));
  ASSERT_NE(first->FirstWindow(), nullptr);
  EXPECT_TRUE(IsWindowVisible(first->FirstWindow()->PlatformWindow()));
  EXPECT_TRUE(IsWindowVisible(s.Frame()));
  EXPECT_EQ(LoopState().splash, nullptr) << "the splash goes at the first idle moment";

  s.ChooseCommand(cNew);
  s.WaitForIdle();
  ASSERT_EQ(s.Documents().size(), 2u);
  EXPECT_EQ(Title(s.Documents()[1]), "Untitled #" + std::to_string(n + 1));
  EXPECT_EQ(gOneDocumentOpen, 0);
  s.WriteArtifact(s.Grab(s.Frame()));
}

TEST_F(Program, ClosingAnUnchangedWorldAsksNothing) {
  session::ProgramSession s;
  // This answer should stay unused. If a question did appear, its text would be recorded and
  // Cancel would keep the world open, so both checks below would fail.
  s.AnswerMessageBoxes({IDCANCEL});
  s.ChooseCommand(cClose);
  s.WaitForIdle();
  EXPECT_TRUE(s.MessageBoxTexts().empty());
  EXPECT_TRUE(s.Documents().empty());
}

TEST_F(Program, CancelAtTheSaveQuestionKeepsTheWorldAndTheProgram) {
  session::ProgramSession s;
  TSKDoc* doc = s.Documents().at(0);
  // Marks the world as changed without editing it, which is enough to make quitting ask.
  doc->SetChangeCount(1);
  s.AnswerMessageBoxes({IDCANCEL});
  s.ChooseCommand(cQuit);
  s.WaitForIdle();
  ASSERT_EQ(s.MessageBoxTexts().size(), 1u);
  EXPECT_NE(s.MessageBoxTexts()[0].find("quitting"), std::string::npos) << s.MessageBoxTexts()[0];
  EXPECT_EQ(s.Documents().size(), 1u);
  // Cancel has to call off the whole quit, not just the closing of this world: the quitting flag
  // is back at 0 and no quit message is waiting.
  EXPECT_EQ(gQuitting, 0);
  EXPECT_FALSE(QuitPosted());
}

TEST_F(Program, AFailedSaveWhileQuittingKeepsTheWorldAndTheProgram) {
  session::ProgramSession s;
  s.Documents().at(0)->SetChangeCount(1);
  // Answers are queued before the command because the questions come up while it runs. Yes leads
  // to the file dialog, as the world has no name yet, and the folder in the path given there does
  // not exist, so the save fails.
  s.AnswerMessageBoxes({IDYES});
  s.AnswerFileDialogs({PathStd("no such folder/a.sk")});
  s.AnswerAlerts(1);
  s.ChooseCommand(cQuit);
  s.WaitForIdle();
  ASSERT_EQ(s.AlertTexts().size(), 1u) << "the failed save is reported";
  EXPECT_NE(s.AlertTexts()[0].find("save"), std::string::npos) << s.AlertTexts()[0];
  EXPECT_EQ(s.Documents().size(), 1u);
  EXPECT_NE(s.Documents()[0]->fChangeCount, 0);
  EXPECT_EQ(gQuitting, 0);
  EXPECT_FALSE(QuitPosted());
}

TEST_F(Program, SaveAsOntoAnotherOpenWorldsNameIsRefused) {
  session::ProgramSession s;
  s.AnswerFileDialogs({PathStd("a.sk")});
  s.ChooseCommand(cSaveAs);
  s.WaitForIdle();
  ASSERT_EQ(Title(s.Documents().at(0)), PathStd("a.sk"));
  const std::string saved = Bytes(Path("a.sk"));
  ASSERT_FALSE(saved.empty());

  s.ChooseCommand(cNew);
  s.WaitForIdle();
  ASSERT_EQ(s.Documents().size(), 2u);
  s.AnswerFileDialogs({PathStd("a.sk")});
  s.AnswerAlerts(1);
  s.ChooseCommand(cSaveAs);
  s.WaitForIdle();
  ASSERT_EQ(s.AlertTexts().size(), 1u);
  EXPECT_EQ(Bytes(Path("a.sk")), saved) << "the other world's file is untouched";
  // The refused world also keeps the name it had; taking the new one would leave two open worlds
  // claiming the same file.
  EXPECT_NE(Title(s.Documents()[1]), PathStd("a.sk"));

  // Onto its own name it is allowed, and replaces the file.
  s.AnswerFileDialogs({PathStd("b.sk"), PathStd("b.sk")});
  s.ChooseCommand(cSaveAs);
  s.WaitForIdle();
  s.ChooseCommand(cSaveAs);
  s.WaitForIdle();
  EXPECT_EQ(Title(s.Documents()[1]), PathStd("b.sk"));
  // The one alert is still the earlier refusal, so neither save to b.sk raised another.
  EXPECT_EQ(s.AlertTexts().size(), 1u);
}

TEST_F(Program, ASavedWorldStartsWithItsSignatureAndReopensToAnIdenticalSave) {
  struct Case {
    const char* first;
    const char* second;
    const char* signature;
  } cases[] = {{"w.sk", "w2.sk", "JqqX"}, {"t.kvm", "t2.kvm", "KVMX"}};
  session::ProgramSession s;
  TSKDoc* doc = s.Documents().at(0);
  auto* box = NewRectangle();
  box->SetID(5);
  TLink::LinkAdd(doc->fSKWorld, box);
  // The rounds are chained: the second saves the world that the first reopened and left open as
  // w2.sk. The document is looked up in s.Documents() each time, because doc belongs to the world
  // closed in the first round.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    ASSERT_FALSE(s.Documents().empty());
    s.AnswerFileDialogs({PathStd(c.first)});
    s.ChooseCommand(cSaveAs);
    s.WaitForIdle();
    const std::string first = Bytes(Path(c.first));
    ASSERT_GE(first.size(), 4u);
    EXPECT_EQ(first.substr(0, 4), c.signature);
    EXPECT_EQ(s.Documents()[0]->fChangeCount, 0);
    s.ChooseCommand(cClose);
    s.WaitForIdle();
    ASSERT_TRUE(s.Documents().empty());

    s.AnswerFileDialogs({PathStd(c.first)});
    s.ChooseCommand(cOpen);
    s.WaitForIdle();
    ASSERT_EQ(s.Documents().size(), 1u);
    EXPECT_EQ(Title(s.Documents()[0]), PathStd(c.first));
    s.AnswerFileDialogs({PathStd(c.second)});
    s.ChooseCommand(cSaveAs);
    s.WaitForIdle();
    EXPECT_EQ(Bytes(Path(c.second)), first);
  }
  // Opening a file that an open world shows brings it forward and opens nothing.
  s.AnswerFileDialogs({PathStd("t2.kvm")});
  s.ChooseCommand(cOpen);
  s.WaitForIdle();
  EXPECT_EQ(s.Documents().size(), 1u);
}

// A world document whose write can be made to fail half way, or to need more room than any
// disk has.
class TFailingDoc : public TSKDoc {
 public:
  bool failWrite = false, huge = false;
  // Five bytes reach the file before the failure is raised, so the save is broken off with a
  // partial file already written, which is harder to recover from than a failure before the first
  // byte.
  void DoWrite(FileRef file, bool makingCopy) override {
    if (!failWrite) return TSKDoc::DoWrite(file, makingCopy);
    int32_t n = 5;
    WriteFileBytes(file, &n, "Jqq?!");
    RaiseFailure(kBadAccessErr, 0);
  }
  void GetSaveSizes(int64_t& data, int64_t& resources) override {
    // The real sizes come first and 2^62 bytes, about 4.6e18, are added to them. That is half the
    // range of int64_t, so the sum stays positive for a small world.
    TSKDoc::GetSaveSizes(data, resources);
    if (huge) data += int64_t(1) << 62;
  }
};

TEST_F(Program, ASaveThatFailsLeavesTheOldFileAsItWasAndTheWorldChanged) {
  session::ProgramSession s;
  auto* doc = new TFailingDoc;
  doc->ISKDoc(kWorldType);
  s.Program()->AddDocument(doc);
  const PString name(PathStd("old.sk"));
  // The name is set directly, so Save has a file to write to and no dialog has to be answered.
  doc->fFileName = name;
  doc->Save(32, false, false);  // the first save, asked for no name
  const std::string before = Bytes(Path("old.sk"));
  ASSERT_EQ(before.substr(0, 4), "JqqX");
  struct Case {
    bool failWrite, huge;
    int16_t code;
  } cases[] = {{true, false, kBadAccessErr}, {false, true, kDiskFullErr}};
  for (const Case& c : cases) {
    doc->failWrite = c.failWrite;
    doc->huge = c.huge;
    doc->SetChangeCount(3);
    // Save is called directly and not through a menu command, so the failure reaches the test,
    // where its code and message can be checked. The result is empty if the save succeeds.
    std::optional<Failure> f = CatchFailure([&] { doc->Save(30, false, false); });
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->code, c.code);
    // The message is the same in both cases, saying what was being done; the code tells the cause.
    EXPECT_EQ(f->message, MakeMessage(kSaveMessageList, kSaveMessage));
    EXPECT_EQ(Bytes(Path("old.sk")), before);
    EXPECT_EQ(doc->fChangeCount, 3);
    // Hidden files are listed too, so a leftover with a hidden name would also be counted. The one
    // file expected is old.sk.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file is left";
  }
  // With no changes counted, Close has no reason to ask about saving, and no answer is queued for
  // it.
  doc->SetChangeCount(0);
  doc->Close();
}

TEST_F(Program, ADamagedOrOldBinaryDocumentIsRefusedAndNothingElseIsTouched) {
  session::ProgramSession s;
  TSKDoc* other = s.Documents().at(0);
  other->SetChangeCount(2);
  struct Case {
    const char* name;
    const char* bytes;
  } cases[] = {{"bad.sk", "JqqX\x01\x02garbage"}, {"bad.kvm", "KVMX\r\nnot a world"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile f(Path(c.name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.bytes);
    f.close();
    s.AnswerFileDialogs({PathStd(c.name)});
    s.AnswerAlerts(1);
    // The alert texts add up over the session, so each round compares with the count before it.
    size_t alerts = s.AlertTexts().size();
    s.ChooseCommand(cOpen);
    s.WaitForIdle();
    EXPECT_EQ(s.AlertTexts().size(), alerts + 1);
    ASSERT_EQ(s.Documents().size(), 1u);
    EXPECT_EQ(s.Documents()[0], other);
    EXPECT_EQ(other->fChangeCount, 2);
  }
  // A document of the old binary form has no converter: refused, never an empty world.
  OpenFileReply reply;
  reply.name = PString(PathStd("bad.sk"));
  reply.fileType = kOldBinaryType;
  std::optional<Failure> f = CatchFailure([&] { s.Program()->OpenOld(20, reply); });
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->code, kOldFormatErr);
  EXPECT_EQ(s.Documents().size(), 1u);
}

TEST_F(Program, TheRecordedFramesAreSavedAndDroppedWhenTheyDoNotFitTheWorld) {
  session::ProgramSession s;
  TSKDoc* doc = s.Documents().at(0);
  TUIWorld* world = doc->fSKWorld;
  auto* box = NewRectangle();
  box->SetID(5);
  box->fShapeSize = {1, 0.5L};
  box->CalcRadius();
  TLink::LinkAdd(world, box);
  // Running to frame 4 records frames 0 to 4, hence five.
  world->RunToFrame(4, nullptr);
  ASSERT_EQ(world->History()->FrameCount(), 5);
  world->fKeepHistory = 1;
  s.AnswerFileDialogs({PathStd("h.sk")});
  s.ChooseCommand(cSaveAs);
  s.WaitForIdle();
  // A copy whose recorded frames claim one value fewer per frame than the world records.
  {
    std::string bytes = Bytes(Path("h.sk"));
    bool made = false;
    // Reads four bytes, highest first. Each goes through uint8_t because char may be signed: 0xFF
    // would otherwise widen to 0xFFFFFFFF and spoil the bytes above it. The caller makes sure that
    // at + 3 is within the data.
    auto be32 = [&](size_t at) {
      return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
             uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    };
    // The scan goes byte by byte, without parsing the records before the one it wants. The bound
    // keeps the two tag bytes and the four length bytes after them inside the data.
    for (size_t at = 0; at + 6 < bytes.size() && !made; ++at) {
      if (uint8_t(bytes[at]) != 0x4E || uint8_t(bytes[at + 1]) != 0x1F) continue;  // tag 19999
      size_t block = at + 6, length = be32(at + 2);
      // Two matching bytes may be chance, so the block must also be long enough, fit in the file
      // and end in the value 4. The order matters: the first two tests keep length - 4 from
      // wrapping and the read inside the data.
      if (length < 64 || block + length > bytes.size() || be32(block + length - 4) != 4) continue;
      const size_t trailer = block + length - 24;
      const uint32_t perFrame = be32(trailer + 12) - 1;
      // The count stands in the block twice, in opposite byte orders, and both are lowered so that
      // the frames agree with themselves and differ only from the world. A count of 10 becomes 00
      // 00 00 09 here and 09 00 00 00 in the next line.
      for (int k = 0; k < 4; ++k) bytes[trailer + 12 + k] = char(perFrame >> (24 - 8 * k));
      for (int k = 0; k < 4; ++k) bytes[block + 36 + k] = char(perFrame >> (8 * k));  // little-endian there
      made = true;
    }
    // Without this, an unaltered copy would be opened below and the test would be checking the
    // wrong thing.
    ASSERT_TRUE(made);
    QFile f(Path("bad-history.sk"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), qint64(bytes.size()));
  }
  // The world must be closed first, since opening a file that is already shown only brings its
  // window forward and would not read the frames back.
  s.ChooseCommand(cClose);
  s.WaitForIdle();
  ASSERT_TRUE(s.Documents().empty());

  s.AnswerFileDialogs({PathStd("h.sk")});
  s.ChooseCommand(cOpen);
  s.WaitForIdle();
  ASSERT_EQ(s.Documents().size(), 1u);
  // Nothing has been run in this document, so its five frames can only have come from the file.
  EXPECT_EQ(s.Documents()[0]->fSKWorld->History()->FrameCount(), 5);
  // Set again on the reopened world, so that the copy is asked to carry the frames as h.sk was.
  s.Documents()[0]->fSKWorld->fKeepHistory = 1;
  s.AnswerFileDialogs({PathStd("h2.sk")});
  s.ChooseCommand(cSaveCopy);
  s.WaitForIdle();
  {
    std::string a = Bytes(Path("h.sk")), b = Bytes(Path("h2.sk"));
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    EXPECT_EQ(a, b) << "first difference at " << i << " of " << a.size() << "/" << b.size();
  }

  s.AnswerFileDialogs({PathStd("bad-history.sk")});
  s.AnswerAlerts(1);
  s.ChooseCommand(cOpen);
  s.WaitForIdle();
  // Unlike a damaged document, this one is not refused: the world opens beside h.sk, only its
  // frames are dropped, and one alert says so.
  ASSERT_EQ(s.Documents().size(), 2u) << "the world opens without its frames";
  EXPECT_EQ(s.Documents()[1]->fSKWorld->History()->FrameCount(), 0);
  ASSERT_EQ(s.AlertTexts().size(), 1u);
  EXPECT_NE(s.AlertTexts()[0].find("recorded frames"), std::string::npos);
}

TEST_F(Program, TheExitAcceleratorQuits) {
  session::ProgramSession s;
  // The control key goes down first and stays down, as a user's hand does.
  QWidget* focus = WindowWidget(s.Frame());
  ASSERT_NE(focus, nullptr);
  QKeyEvent control(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
  QCoreApplication::sendEvent(focus, &control);
  QKeyEvent q(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
  QCoreApplication::sendEvent(focus, &q);
  // The wait comes before the release, so the program handles the Q while Control is still down.
  s.WaitForIdle();
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
  QCoreApplication::sendEvent(focus, &release);
  s.WaitForIdle();
  EXPECT_TRUE(QuitPosted());
  EXPECT_TRUE(s.Documents().empty());
}

}  // namespace
