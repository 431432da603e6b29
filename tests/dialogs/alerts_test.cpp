// The toolbox's alerts come from their templates of the resource library: the text in item
// 100, the answer the button that ended the dialog.
#include <gtest/gtest.h>

#include <QDir>

#include "dialog_fixture.h"
#include "toolbox/failure.h"
#include "toolbox/resources.h"

using namespace plat;

namespace {

struct Alerts : testing::Test {
  void SetUp() override {
    DialogTestApp();
    library = LoadLibrary(kResourceLibraryName);
    ASSERT_NE(library, nullptr) << LoadLibraryError();
    SetResourceInstance(library);
    ClearDialogAnswers();
    SetDialogScripting(true);
  }
  void TearDown() override {
    SetDialogScripting(false);
    SetResourceInstance(nullptr);
    FreeLibrary(library);
  }
  // Reads the dialog's number from its caption's template and its text, saves its image.
  DialogStep Read(const std::string& image) {
    return Look([this, image](HWND dlg) {
      char t[512];
      GetDlgItemText(dlg, 100, t, sizeof t);
      shownText = t;
      QDir().mkpath(SK_ARTIFACTS_DIR);
      SaveDialogImage(dlg, std::string(SK_ARTIFACTS_DIR) + "/" + image + ".png");
    });
  }
  HINSTANCE library = nullptr;
  std::string shownText;
};

TEST_F(Alerts, AnErrorAlertShowsItsTextInItsTemplate) {
  QueueDialogAnswer({Read("Alerts.AnErrorAlertShowsItsTextInItsTemplate"), PressButton(IDOK)});
  skErrorAlert(kMemFullErr, 0);
  EXPECT_EQ(UnansweredDialogs(), 0);
  EXPECT_EQ(shownText.rfind("The operation could not be completed, because ", 0), 0u) << shownText;
}

TEST_F(Alerts, AWarningAnswersWhichButtonEndedIt) {
  struct Row {
    DialogStep end;
    bool confirmed;
  } rows[] = {{PressButton(IDOK), true}, {PressButton(IDCANCEL), false}, {PressKey(VK_ESCAPE), false},
              {PressKey(VK_RETURN), true}};
  for (Row& r : rows) {
    QueueDialogAnswer({Read("Alerts.AWarningAnswersWhichButtonEndedIt"), r.end});
    EXPECT_EQ(WarningAlert(1504), r.confirmed);
    EXPECT_NE(shownText.find("recording"), std::string::npos) << shownText;
  }
  EXPECT_EQ(UnansweredDialogs(), 0);
}

}  // namespace
