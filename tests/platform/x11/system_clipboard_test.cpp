// The clipboard between this program and another one on a real X server (an Xvfb of the test's
// own; the tests are skipped where there is none): what the layer puts goes to the system
// clipboard at once and another program reads it; another program's later copy wins, and its
// data is taken in once per new content, so the contents' change count moves only when the
// system clipboard really changed; another program's pixels come with a metafile picture of
// their size, and another instance's private data is read as the layer's own format.
//
// The other program is this binary started again with --serve (it owns the clipboard with the
// given MIME data until it is ended) or --print (it prints the clipboard's data of a type).
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/native_clipboard.h"
#include "platform/gdi.h"

using namespace plat;

namespace {

bool gHaveServer = false;

// Lets the event loop take in what the X server said for up to `ms` milliseconds, or until
// `done` holds.
template <class F>
bool WaitFor(F&& done, int ms = 3000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

using MimeData = std::vector<std::pair<QString, QByteArray>>;

// Another program that owns the clipboard with the MIME data given, until it is ended.
class OtherProgram {
 public:
  explicit OtherProgram(const MimeData& data) {
    QStringList args{"--serve"};
    for (const auto& [mime, bytes] : data) args << mime << QString::fromLatin1(bytes.toBase64());
    process_.start(QCoreApplication::applicationFilePath(), args);
    ready_ = process_.waitForStarted(5000) && process_.waitForReadyRead(5000) && process_.readLine().startsWith("ready");
  }
  ~OtherProgram() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  bool Ready() const { return ready_; }

 private:
  QProcess process_;
  bool ready_ = false;
};

// What another program reads from the clipboard for the MIME type.
QByteArray ReadByOtherProgram(const QString& mime) {
  QProcess p;
  p.start(QCoreApplication::applicationFilePath(), {"--print", mime});
  // It asks this process for the data: the event loop must answer while it waits.
  WaitFor([&] { return p.state() == QProcess::NotRunning; }, 10000);
  return QByteArray::fromBase64(p.readAllStandardOutput().trimmed());
}

HANDLE BlockWith(const void* bytes, size_t n) {
  HANDLE h = GlobalAlloc(GHND, DWORD(n));
  std::memcpy(GlobalLock(h), bytes, n);
  GlobalUnlock(h);
  return h;
}

std::string TextOnClipboard() {
  if (!OpenClipboard(nullptr)) return "(not open)";
  HANDLE h = GetClipboardData(CF_TEXT);
  std::string text = h ? std::string(static_cast<const char*>(GlobalLock(h))) : "(none)";
  if (h) GlobalUnlock(h);
  CloseClipboard();
  return text;
}

class SystemClipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gHaveServer) GTEST_SKIP() << "no X server (Xvfb) to run on";
  }
  // Puts text and a private block on the clipboard as a copy of this program does.
  void Copy(const char* text, const std::string& records) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_NE(SetClipboardData(RegisterClipboardFormat("KVMX"), BlockWith(records.data(), records.size())), 0u);
    ASSERT_NE(SetClipboardData(CF_TEXT, BlockWith(text, std::strlen(text) + 1)), 0u);
    ASSERT_TRUE(CloseClipboard());
  }
  bool OwnsClipboard() { return QGuiApplication::clipboard()->ownsClipboard(); }
};

TEST_F(SystemClipboard, ACopyReachesOtherProgramsAtOnceAndTheirLaterCopyWins) {
  Copy("ours", "records");
  ASSERT_TRUE(OwnsClipboard());
  EXPECT_EQ(ReadByOtherProgram("text/plain"), "ours");
  EXPECT_EQ(ReadByOtherProgram("application/x-sk-KVMX").left(7), "records");
  const DWORD ours = GetClipboardSequenceNumber();
  EXPECT_EQ(GetClipboardSequenceNumber(), ours) << "nothing changed";

  {
    OtherProgram other(MimeData{{"text/plain", "theirs"}});
    ASSERT_TRUE(other.Ready());
    ASSERT_TRUE(WaitFor([&] { return !OwnsClipboard(); }));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    const DWORD theirs = GetClipboardSequenceNumber();
    EXPECT_NE(theirs, ours) << "the other program's copy is newer";
    EXPECT_FALSE(IsClipboardFormatAvailable(RegisterClipboardFormat("KVMX")));
    EXPECT_EQ(TextOnClipboard(), "theirs");
    // Asked again and again, the same content of the other program's is not newer each time.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(GetClipboardSequenceNumber(), theirs);

    // A copy of this program's after it wins in turn, and stays the newest.
    Copy("ours again", "more records");
    const DWORD again = GetClipboardSequenceNumber();
    EXPECT_NE(again, theirs);
    EXPECT_TRUE(OwnsClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(GetClipboardSequenceNumber(), again);
    EXPECT_EQ(TextOnClipboard(), "ours again");
    EXPECT_EQ(ReadByOtherProgram("text/plain"), "ours again");
  }
}

TEST_F(SystemClipboard, TheSameTextCopiedAgainByAnotherProgramAfterOursIsNewer) {
  OtherProgram first(MimeData{{"text/plain", "same"}});
  ASSERT_TRUE(first.Ready());
  ASSERT_TRUE(WaitFor([&] { return IsClipboardFormatAvailable(CF_TEXT) && TextOnClipboard() == "same"; }));
  Copy("ours", "records");
  const DWORD ours = GetClipboardSequenceNumber();
  OtherProgram second(MimeData{{"text/plain", "same"}});
  ASSERT_TRUE(second.Ready());
  ASSERT_TRUE(WaitFor([&] { return !OwnsClipboard(); }));
  EXPECT_EQ(TextOnClipboard(), "same");
  EXPECT_NE(GetClipboardSequenceNumber(), ours);
}

TEST_F(SystemClipboard, AnotherProgramsPixelsComeWithAMetafilePictureOfTheirSize) {
  QImage image(96, 48, QImage::Format_RGB32);
  image.fill(Qt::black);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  OtherProgram other(MimeData{{"image/png", png}});
  ASSERT_TRUE(other.Ready());
  ASSERT_TRUE(WaitFor([&] { return IsClipboardFormatAvailable(CF_BITMAP); }));
  ASSERT_TRUE(IsClipboardFormatAvailable(CF_METAFILEPICT));
  ASSERT_TRUE(OpenClipboard(nullptr));
  BITMAP bm;
  ASSERT_TRUE(GetObject(GetClipboardData(CF_BITMAP), sizeof bm, &bm));
  EXPECT_EQ(bm.bmWidth, 96);
  EXPECT_EQ(bm.bmHeight, 48);
  METAFILEPICT mp;
  HANDLE record = GetClipboardData(CF_METAFILEPICT);
  ASSERT_GE(GlobalSize(record), sizeof mp);
  std::memcpy(&mp, GlobalLock(record), sizeof mp);
  GlobalUnlock(record);
  CloseClipboard();
  EXPECT_EQ(mp.mm, MM_ANISOTROPIC);
  EXPECT_EQ(mp.xExt, 2540) << "an inch, in hundredths of a millimetre";
  EXPECT_EQ(mp.yExt, 1270);
  // Played, the picture draws the pixels.
  QImage white(96, 48, QImage::Format_RGB32);
  white.fill(Qt::white);
  HBITMAP target = CreateBitmapFromImage(white, false);
  HDC dc = CreateCompatibleDC(0);
  HGDIOBJ old = SelectObject(dc, target);
  EXPECT_TRUE(PlayMetaFile(dc, mp.hMF));
  EXPECT_EQ(GetPixel(dc, 48, 24), COLORREF(0));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(target);
}

TEST_F(SystemClipboard, AnotherInstancesPrivateDataIsReadAsTheLayersOwnFormat) {
  const QByteArray records("other instance's records", 24);
  OtherProgram other(MimeData{{"application/x-sk-clipboard-owner", "1"}, {"application/x-sk-LATE", records}});
  ASSERT_TRUE(other.Ready());
  // Taken in before the format has a name here, then again once it has one.
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  const UINT late = RegisterClipboardFormat("LATE");
  ASSERT_TRUE(IsClipboardFormatAvailable(late));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE h = GetClipboardData(late);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(QByteArray(static_cast<const char*>(GlobalLock(h)), 24), records);
  GlobalUnlock(h);
  CloseClipboard();
}

// ---- the other program ----

int Serve(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  auto* md = new QMimeData;
  for (int i = 2; i + 1 < argc; i += 2) md->setData(QString::fromLatin1(argv[i]), QByteArray::fromBase64(argv[i + 1]));
  QGuiApplication::clipboard()->setMimeData(md);
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

int Print(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QMimeData* md = QGuiApplication::clipboard()->mimeData();
  const QByteArray bytes = md ? md->data(QString::fromLatin1(argv[2])) : QByteArray();
  std::printf("%s\n", bytes.toBase64().constData());
  return 0;
}

// An X server of the test's own on a free display that the server chooses itself (-displayfd:
// tests run side by side, each with a server of its own); none when Xvfb is not installed or
// does not start.
std::unique_ptr<QProcess> StartServer() {
  const QString xvfb = QStandardPaths::findExecutable("Xvfb");
  if (xvfb.isEmpty()) return nullptr;
  auto server = std::make_unique<QProcess>();
  server->setProcessChannelMode(QProcess::SeparateChannels);
  server->start(xvfb, {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
  if (!server->waitForStarted(5000)) return nullptr;
  QByteArray number;
  QElapsedTimer t;
  t.start();
  while (!number.contains('\n') && server->state() == QProcess::Running && t.elapsed() < 20000)
    if (server->waitForReadyRead(200)) number += server->readAllStandardOutput();
  number = number.trimmed();
  if (number.isEmpty() || server->state() != QProcess::Running) return nullptr;
  qputenv("DISPLAY", ":" + number);
  return server;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  if (argc >= 3 && std::strcmp(argv[1], "--serve") == 0) return Serve(argc, argv);
  if (argc >= 3 && std::strcmp(argv[1], "--print") == 0) return Print(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
  if (listing) return RUN_ALL_TESTS();
  std::unique_ptr<QProcess> server = StartServer();
  int result = 0;
  {
    std::unique_ptr<QApplication> app;
    if (server) {
      app = std::make_unique<QApplication>(argc, argv);
      gHaveServer = QGuiApplication::platformName() == QLatin1String("xcb");
    }
    result = RUN_ALL_TESTS();
  }
  if (server) {
    server->terminate();
    server->waitForFinished(5000);
  }
  return result;
}
