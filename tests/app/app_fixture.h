// An application object of the framework for one test, with a log the test commands write to.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "core/command.h"
#include "app/document.h"
#include "platform/message_loop.h"
#include "tests/platform/qt_app.h"
#include "toolbox/menus.h"

namespace app_test {

inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// Registers a window class of the test's own (again is harmless: the first one stays).
inline void RegisterTestClass(const char* name, plat::WNDPROC proc) {
  plat::WNDCLASS wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  plat::RegisterClass(&wc);
}

class TTestApplication : public TFrameworkApp {
 public:
  void ShowError(int16_t code, int32_t message) override { shown.push_back({code, message}); }
  std::vector<std::pair<int16_t, int32_t>> shown;
};

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    plat::HoldClock(true);  // time moves only as the test and the loop's waits move it
    plat::messageQueue().posted.clear();
    plat::messageQueue().quitPosted = false;
    LoopState() = EventLoopState{};
    LoopState().firstIdle = false;
    Log().clear();
    app = new TTestApplication;
    IApplication(app);
  }
  void TearDown() override {
    app->Free();
    MenuServices() = MenuLayerServices{};
    ViewTrackingServices() = ViewTracking{};
    plat::messageQueue().posted.clear();
    plat::messageQueue().quitPosted = false;
    plat::NoteKeyEvent(plat::VK_LBUTTON, false);
    plat::NoteKeyEvent(plat::VK_CONTROL, false);
    plat::HoldClock(false);
  }
  TTestApplication* app = nullptr;
};

// A command that writes what happens to it into the log under its name.
class TLogCommand : public TCommand {
 public:
  TLogCommand(std::string name, bool canUndo, bool causesChange, TDocument* doc = nullptr, int16_t priority = 64)
      : name_(std::move(name)) {
    InitCommand(this, 1000, doc, nullptr, nullptr);
    fCanUndo = canUndo;
    fCausesChange = causesChange;
    fPriority = priority;
  }
  ~TLogCommand() override { Log().push_back("free " + name_); }
  void DoIt() override {
    Log().push_back("do " + name_);
    if (failWith) RaiseFailure(failWith, 0);
  }
  void UndoIt() override { Log().push_back("undo " + name_); }
  void RedoIt() override { Log().push_back("redo " + name_); }
  void Commit() override { Log().push_back("commit " + name_); }
  int16_t failWith = 0;

 private:
  std::string name_;
};

}  // namespace app_test
