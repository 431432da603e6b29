// One QApplication for the platform tests that need real widgets (offscreen).
#pragma once

#include <QApplication>

inline QApplication* TestApp() {
  static int argc = 1;
  static char name[] = "platform_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}
