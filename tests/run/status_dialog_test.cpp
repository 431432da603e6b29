// Run statuses in their dialogs of the resource library: the dialog carries the status + 6000
// as its code, and the button the user chose decides whether the run goes on.
#include <gtest/gtest.h>

#include "platform/dialog.h"
#include "platform/resource_library.h"
#include "run/engine_binding.h"
#include "run/runstatus.h"
#include "toolbox/resources.h"
#include "toolbox/services.h"

using namespace plat;

namespace {

TEST(StatusDialog, TheAnswerReachesTheRunAndTheCodeIsTheStatusPlus6000) {
  HINSTANCE library = LoadLibrary(kResourceLibraryName);
  ASSERT_NE(library, nullptr) << LoadLibraryError();
  SetResourceInstance(library);
  SetDialogScripting(true);
  TEngine* engine = NewEngine();
  engine->fLimitA = 1;
  struct Row {
    int16_t status;
    int button;
    int16_t goesOn;
  } rows[] = {{2109, IDOK, 1}, {2109, IDCANCEL, 0}, {2107, IDCANCEL, 1}};
  engine->fRCFlag = 0;
  for (const Row& r : rows) {
    int32_t code = -1;
    std::string text;
    if (r.status != 2107) {
      QueueDialogAnswer({Look([&](HWND dlg) {
                           code = reinterpret_cast<TMessageDialog*>(GetWindowLong(dlg, GWL_USERDATA))->fCode;
                           char t[512];
                           GetDlgItemText(dlg, 100, t, sizeof t);
                           text = t;
                         }),
                         PressButton(r.button)});
    }
    EXPECT_EQ(HandleEngineRunStatus(engine, static_cast<int16_t>(r.status - 29999), 1), r.goesOn) << r.status;
    if (r.status == 2107) continue;  // its switch is off: no dialog
    EXPECT_EQ(code, r.status + 6000);
    EXPECT_NE(text.find("mass"), std::string::npos) << text;
  }
  EXPECT_EQ(UnansweredDialogs(), 0);
  engine->Free();
  SetDialogScripting(false);
  SetResourceInstance(nullptr);
  FreeLibrary(library);
}

}  // namespace
