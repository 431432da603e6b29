// The real file dialog, driven through its widgets: a name typed with double quotes is the
// name chosen, as it was typed, in a save dialog and in an open dialog.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include "platform/native_file_dialog.h"
#include "tests/platform/qt_app.h"

namespace {

// Types the name into the dialog that comes up and presses Enter there.
void TypeNameWhenShown(const QString& name) {
  QTimer::singleShot(0, [name] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    // A refused OK keeps the dialog open: it is cancelled then.
    QTimer::singleShot(200, dialog, [dialog] { dialog->reject(); });
  });
}

TEST(FileDialog, ANameWithDoubleQuotesIsChosenAsTyped) {
  TestApp();
  QTemporaryDir dir;
  struct Case {
    bool save;
    const char* typed;
    const char* chosen;  // empty: the dialog stays open (and is cancelled)
  } cases[] = {
      {true, "say \"hi\".sk", "say \"hi\".sk"},
      {true, "a\"b", "a\"b.sk"},
      {false, "say \"hi\".sk", "say \"hi\".sk"},
      {false, "\"missing\".sk", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    plat::FileDialogRequest request;
    request.save = c.save;
    request.name = dir.filePath("x.sk").toStdString();
    TypeNameWhenShown(QString::fromUtf8(c.typed));
    plat::FileDialogAnswer answer = plat::RunFileDialog(request);
    if (!*c.chosen) {
      EXPECT_FALSE(answer.ok);
      continue;
    }
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.path, QDir(dir.path()).absoluteFilePath(QString::fromUtf8(c.chosen)));
    if (c.save) {
      QFile f(answer.path);  // the file an open dialog then finds
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
  }
}

}  // namespace
