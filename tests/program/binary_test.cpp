// The real program: `sk` started as a user starts it, with its own configuration folder: its
// frame with the untitled world at the first idle moment, then Exit; ended
// by the session's end (SIGTERM) with status 0 and its placement in sk.ini; a second instance
// over the same configuration folder refused with its message (and ended by SIGTERM while it
// shows it), and the two one-line options.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QImage>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>

#include "program/startup.h"
#include "platform/message_loop.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "tests/artifacts.h"
#include "tests/test_process.h"

namespace {

// A configuration folder of a program started by the test, inside the test's own.
QString OwnFolder() { return QString::fromStdString(sk_test::TestConfigRoot()) + "/sk-XXXXXX"; }

QProcessEnvironment EnvironmentFor(const QString& config) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("SK_CONFIG_DIR", config);
  return env;
}

// Starts sk over the configuration folder; true once its lock there shows that it is up.
bool StartSk(QProcess& sk, const QTemporaryDir& config) {
  sk.setProcessEnvironment(EnvironmentFor(config.path()));
  sk.start(SK_BINARY, {});
  if (!sk.waitForStarted(30000)) return false;
  for (int i = 0; i < 3000 && !QFile::exists(config.filePath("sk.lock")); ++i) sk.waitForFinished(10);
  return QFile::exists(config.filePath("sk.lock"));
}

TEST(Binary, StartsAndEndsWithTheSessionLeavingItsPlacement) {
  QTemporaryDir config(OwnFolder());
  QProcess sk;
  ASSERT_TRUE(StartSk(sk, config));
  ::kill(static_cast<pid_t>(sk.processId()), SIGTERM);
  ASSERT_TRUE(sk.waitForFinished(60000));
  EXPECT_EQ(sk.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(sk.exitCode(), 0);
  QSettings ini(config.filePath("sk.ini"), QSettings::IniFormat);
  EXPECT_TRUE(ini.contains("Init/X") && ini.contains("Init/Y") && ini.contains("Init/W") && ini.contains("Init/H"))
      << QString(QFile(config.filePath("sk.ini")).fileName()).toStdString();
}

// Started as a user starts it, sk shows its frame with the untitled world's window in it; the
// program writes that image at its first idle moment (SK_FIRST_IDLE_IMAGE) and then quits
// on the Exit accelerator (Ctrl+Q), with status 0 and its placement in sk.ini.
TEST(Binary, ShowsTheUntitledWorldsWindowAtItsFirstIdleMomentAndQuitsOnTheExitAccelerator) {
  QTemporaryDir config(OwnFolder());
  const std::string image = ArtifactPath();
  QFile::remove(QString::fromStdString(image));
  QProcess sk;
  QProcessEnvironment env = EnvironmentFor(config.path());
  env.insert("SK_FIRST_IDLE_IMAGE", QString::fromStdString(image));
  sk.setProcessEnvironment(env);
  sk.start(SK_BINARY, {});
  ASSERT_TRUE(sk.waitForFinished(60000)) << "sk quits by itself once the image is written";
  EXPECT_EQ(sk.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(sk.exitCode(), 0);
  QSettings ini(config.filePath("sk.ini"), QSettings::IniFormat);
  EXPECT_EQ(ini.value("Init/W").toInt(), 640) << "the frame's first placement, written at exit";
  EXPECT_EQ(ini.value("Init/H").toInt(), 480);

  QImage frame(QString::fromStdString(image));
  ASSERT_FALSE(frame.isNull()) << image;
  // The world window's active caption: the one band of that colour in the frame.
  const QRgb kCaption = 0x000080;
  QRect caption;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x)
      if ((frame.pixel(x, y) & 0xFFFFFF) == kCaption) caption |= QRect(x, y, 1, 1);
  ASSERT_FALSE(caption.isEmpty()) << "no world window in the frame";
  const int fx = plat::GetSystemMetrics(plat::SM_CXFRAME), cap = plat::GetSystemMetrics(plat::SM_CYCAPTION);
  EXPECT_EQ(caption.left(), fx) << "at the left edge of the client area";
  EXPECT_EQ(caption.width(), 480) << "as wide as the new world's content";
  EXPECT_EQ(caption.height(), cap);
  // Below the caption, the 300 pixels of content: the tool strip down the left (black between
  // its buttons), the scroll bars along the right and the bottom, and the white main view
  // between them.
  const int sx = plat::GetSystemMetrics(plat::SM_CXVSCROLL), sy = plat::GetSystemMetrics(plat::SM_CYHSCROLL);
  const int viewLeft = caption.left() + 30, viewRight = caption.right() - (sx + 1);
  const int viewTop = caption.bottom() + 1, viewBottom = caption.bottom() + 300 - sy;
  for (QPoint p : {QPoint(viewLeft + 1, viewTop + 1), QPoint(viewRight - 1, viewTop + 1), QPoint(viewLeft + 200, viewTop + 150),
                   QPoint(viewLeft + 1, viewBottom - 1), QPoint(viewRight - 1, viewBottom - 1)})
    EXPECT_EQ(frame.pixel(p) & 0xFFFFFF, 0xFFFFFFu) << p.x() << "," << p.y();
  EXPECT_EQ(frame.pixel(caption.left() + 29, caption.bottom() + 150) & 0xFFFFFF, 0u) << "the strip's right edge";
  EXPECT_NE(frame.pixel(viewRight + sx / 2, viewTop + 150) & 0xFFFFFF, 0xFFFFFFu) << "the vertical scroll bar";
  EXPECT_NE(frame.pixel(viewLeft + 300, viewBottom + sy / 2) & 0xFFFFFF, 0xFFFFFFu) << "the horizontal scroll bar";
  // The window's frame closes the content: its outer black line on the right and at the bottom.
  const int fy = plat::GetSystemMetrics(plat::SM_CYFRAME);
  EXPECT_EQ(frame.pixel(caption.right() + fx, caption.bottom() + 150) & 0xFFFFFF, 0u);
  EXPECT_EQ(frame.pixel(caption.center().x(), caption.bottom() + 300 + fy) & 0xFFFFFF, 0u);
}

TEST(Binary, PrintsItsVersionAndHelp) {
  for (const char* option : {"--version", "--help"}) {
    QProcess sk;
    sk.start(SK_BINARY, {option});
    ASSERT_TRUE(sk.waitForFinished(30000));
    EXPECT_EQ(sk.exitCode(), 0);
    QString out = QString::fromUtf8(sk.readAllStandardOutput());
    EXPECT_EQ(out.count('\n'), 1) << option;
  }
}

TEST(Binary, ASecondInstanceIsRefusedWithItsMessage) {
  QTemporaryDir config(OwnFolder());
  QProcess first;
  ASSERT_TRUE(StartSk(first, config));

  // The second instance runs in this process, over the same configuration folder.
  const char* saved = std::getenv("SK_CONFIG_DIR");
  std::string before = saved ? saved : "";
  setenv("SK_CONFIG_DIR", config.path().toUtf8().constData(), 1);
  std::vector<std::string> boxes;
  plat::SetMessageBoxResponder([&](const plat::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return plat::IDOK;
  });
  char name[] = "sk";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(SkMain(1, argv), 0);
  plat::SetMessageBoxResponder(nullptr);
  setenv("SK_CONFIG_DIR", before.c_str(), 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], kAlreadyRunningText);

  // A second instance of its own, showing its message until the session's end closes it.
  QProcess second;
  second.setProcessEnvironment(EnvironmentFor(config.path()));
  second.start(SK_BINARY, {});
  ASSERT_TRUE(second.waitForStarted(30000));
  EXPECT_FALSE(second.waitForFinished(1000)) << "it shows its message and waits";
  ::kill(static_cast<pid_t>(second.processId()), SIGTERM);
  ASSERT_TRUE(second.waitForFinished(60000)) << "the session's end closes the message";
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);

  ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
  ASSERT_TRUE(first.waitForFinished(60000));
  EXPECT_EQ(first.exitCode(), 0);
}

}  // namespace
