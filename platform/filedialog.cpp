/*
 * Answers a file request either through an installed responder or with a modal Qt dialog.
 * RunFileDialog tries the responder first, and both ways pass an accepted path through
 * WithDefaultExtension, so callers see the same kind of path. A cancelled dialog hands back the
 * caller's own history flag with ok false.
 */
#include "platform/filedialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>

#include "platform/cp1252.h"
#include "platform/window.h"

namespace plat {

namespace {
FileDialogResponder gFileResponder;

// A name without an extension becomes a world document.
QString WithDefaultExtension(const QString& path) {
  QFileInfo info(path);
  // The dot test leaves a name such as "world." alone: its suffix is empty, yet no ".sk" is added.
  return info.suffix().isEmpty() && !info.fileName().contains('.') ? path + ".sk" : path;
}
}  // namespace

void SetFileDialogResponder(FileDialogResponder responder) { gFileResponder = std::move(responder); }

FileDialogAnswer RunFileDialog(const FileDialogRequest& request) {
  FileDialogAnswer answer;
  answer.history = request.history;
  if (gFileResponder) {
    answer = gFileResponder(request);
    if (answer.ok) answer.path = WithDefaultExtension(answer.path);
    return answer;
  }
  // QFileDialog is a widget and needs a QApplication; without one the request counts as cancelled.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return answer;

  QFileDialog dialog(request.owner ? WindowWidget(request.owner) : nullptr, FromCp1252(request.title));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);  // so that the check box can join it
  dialog.setNameFilters({"World documents (*.sk)", "Text world documents (*.kvm)", "All files (*)"});
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix("sk");
  if (!request.name.empty()) {
    QFileInfo proposed(FromCp1252(request.name));
    // A relative name proposes only its file part and leaves the directory to the dialog.
    if (proposed.isAbsolute()) dialog.setDirectory(proposed.absolutePath());
    dialog.selectFile(proposed.fileName());
  }
  QCheckBox* history = nullptr;
  if (request.save && request.historyBox) {
    history = new QCheckBox(QObject::tr("Save the recorded frames"), &dialog);
    history->setObjectName("item1002");
    history->setChecked(request.history);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
      grid->addWidget(history, grid->rowCount(), 0, 1, grid->columnCount());
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return answer;
  answer.ok = true;
  answer.path = WithDefaultExtension(dialog.selectedFiles().first());
  if (history) answer.history = history->isChecked();
  return answer;
}

}  // namespace plat
