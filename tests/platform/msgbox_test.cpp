#include "platform/msgbox.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>

#include "platform/dialog.h"
#include "qt_app.h"

namespace {

using namespace plat;

struct Seen {
  int boxes = 0;
  MessageBoxRequest last{};
  QString shownText;
  int shownButtons = 0;
};

TEST(MessageBox, RealBoxIsShownAndAnsweredByTheResponder) {
  TestApp();
  Seen seen;
  struct Case {
    UINT type;
    int answer;
    int result;
    int buttons;
  } cases[] = {
      {MB_OK | MB_ICONEXCLAMATION, IDOK, IDOK, 1},
      {MB_OKCANCEL, IDCANCEL, IDCANCEL, 2},
      {MB_YESNOCANCEL | MB_ICONQUESTION, IDNO, IDNO, 3},
      {MB_YESNO, IDYES, IDYES, 2},
      {MB_YESNOCANCEL, 0, IDCANCEL, 3},  // closing the box
      {MB_YESNO, IDOK, IDNO, 2},         // a button it lacks answers as closing
      {MB_OK, 0, IDOK, 1},
  };
  for (const Case& c : cases) {
    SetMessageBoxResponder([&](const MessageBoxRequest& r) {
      ++seen.boxes;
      seen.last = r;
      // The box is really up when the responder's answer is applied.
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        seen.shownText = box->text();
        seen.shownButtons = static_cast<int>(box->buttons().size());
      }
      return c.answer;
    });
    seen.shownButtons = -1;
    EXPECT_EQ(MessageBox(nullptr, "Caf\xE9 \x80", "Title", c.type), c.result) << c.type;
    EXPECT_EQ(seen.last.text, "Caf\xE9 \x80");
    EXPECT_EQ(seen.last.type, c.type);
    EXPECT_EQ(seen.shownText, QString::fromUtf8("Caf\u00e9 \u20ac"));
    EXPECT_EQ(seen.shownButtons, c.buttons);
  }
  EXPECT_EQ(seen.boxes, 7);
  SetMessageBoxResponder(nullptr);
}

// A box belongs to the modal dialog that is up, else to a visible main window, so that it
// stays above the window it is about and never lands behind the frame.
TEST(MessageBox, TheBoxBelongsToTheActiveDialogElseTheMainWindow) {
  TestApp();
  QWidget* parentSeen = nullptr;
  SetMessageBoxResponder([&](const MessageBoxRequest&) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    parentSeen = box ? box->parentWidget() : nullptr;
    return IDOK;
  });
  QMainWindow frame;
  frame.show();
  EXPECT_EQ(MessageBox(nullptr, "text", "caption", MB_OK), IDOK);
  EXPECT_EQ(parentSeen, &frame) << "no owner: the main window";
  QDialog dialog(&frame);
  dialog.setModal(true);
  dialog.show();
  ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
  EXPECT_EQ(MessageBox(nullptr, "text", "caption", MB_OK), IDOK);
  EXPECT_EQ(parentSeen, &dialog) << "the dialog that is up";
  dialog.hide();
  SetMessageBoxResponder(nullptr);
}

// Under test scripting with no responder, a box nobody answers ends at once as closed,
// counted and kept with its caption and text, instead of waiting for a user.
TEST(MessageBox, AnUnansweredBoxUnderScriptingEndsAtOnceAndIsCounted) {
  TestApp();
  ClearDialogAnswers();
  SetDialogScripting(true);
  EXPECT_EQ(MessageBox(nullptr, "No handler", "whoops", MB_OK | MB_SYSTEMMODAL), IDOK);
  EXPECT_EQ(MessageBox(nullptr, "Save?", "sk", MB_YESNOCANCEL), IDCANCEL);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(UnansweredDialogs(), 2);
  EXPECT_EQ(UnansweredBoxTexts(), (std::vector<std::string>{"whoops: No handler", "sk: Save?"}));
  // A responder still answers while scripting is on.
  SetMessageBoxResponder([](const MessageBoxRequest&) { return IDNO; });
  EXPECT_EQ(MessageBox(nullptr, "Save?", "sk", MB_YESNOCANCEL), IDNO);
  EXPECT_EQ(UnansweredDialogs(), 2);
  SetMessageBoxResponder(nullptr);
  SetDialogScripting(false);
  ClearDialogAnswers();
  EXPECT_TRUE(UnansweredBoxTexts().empty());
}

}  // namespace
