// The real program: `sk` started as a user starts it, with its own configuration folder, ended
// by the session's end (SIGTERM) with status 0 and its placement in sk.ini; a second instance
// over the same configuration folder refused with its message, and the two one-line options.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>

#include "app/program/startup.h"
#include "platform/message_loop.h"
#include "platform/msgbox.h"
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

  ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
  ASSERT_TRUE(first.waitForFinished(60000));
  EXPECT_EQ(first.exitCode(), 0);
}

}  // namespace
