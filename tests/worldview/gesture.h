// A gesture on the real windows of a session: the steps one at a time while the program runs,
// so that the tracking loop takes each input before the next comes (a release already waiting
// would end the tracking at once).
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <functional>
#include <vector>

#include "tests/session/session_driver.h"

namespace headless {

inline void RunGesture(session::Session& session, const std::vector<std::function<void()>>& steps) {
  size_t next = 0;
  int passes = 0;
  QTimer timer;
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (++passes % 8 == 0 && next < steps.size()) steps[next++]();
  });
  timer.start();
  while (next < steps.size()) {
    QCoreApplication::processEvents();
    session.WaitForIdle();
  }
  timer.stop();
  session.WaitForIdle();
}

}  // namespace headless
