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

namespace {

QProcessEnvironment EnvironmentFor(const QString& config) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("SK_CONFIG_DIR", config);
  return env;
}

TEST(Binary, StartsAndEndsWithTheSessionLeavingItsPlacement) {
  QTemporaryDir config;
  QProcess sk;
  sk.setProcessEnvironment(EnvironmentFor(config.path()));
  sk.start(SK_BINARY, {});
  ASSERT_TRUE(sk.waitForStarted(30000));
  // The lock in the configuration folder shows that the program is up.
  for (int i = 0; i < 3000 && !QFile::exists(config.filePath("sk.lock")); ++i) sk.waitForFinished(10);
  ASSERT_TRUE(QFile::exists(config.filePath("sk.lock")));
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
  // Inside the test's own configuration folder, where the in-process instance may look.
  const char* own = std::getenv("SK_CONFIG_DIR");
  QTemporaryDir config(own && *own ? QString::fromUtf8(own) + "/instance-XXXXXX" : QString());
  QProcess first;
  first.setProcessEnvironment(EnvironmentFor(config.path()));
  first.start(SK_BINARY, {});
  ASSERT_TRUE(first.waitForStarted(30000));
  for (int i = 0; i < 3000 && !QFile::exists(config.filePath("sk.lock")); ++i) first.waitForFinished(10);
  ASSERT_TRUE(QFile::exists(config.filePath("sk.lock")));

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
