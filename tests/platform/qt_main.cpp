// Test entry: a QApplication first (windows are widgets), then every test.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // Headless always, also when the test list is discovered at build time.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
