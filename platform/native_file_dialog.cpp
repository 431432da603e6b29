#include "platform/native_file_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "platform/dialog.h"
#include "platform/resource_format.h"

#include "platform/cp1252.h"
#include "platform/window.h"

namespace plat {

namespace {
FileDialogResponder gFileResponder;

// A name without an extension becomes a world document.
QString WithDefaultExtension(const QString& path) {
  QFileInfo info(path);
  return info.suffix().isEmpty() && !info.fileName().contains('.') ? path + ".sk" : path;
}

// The file dialog whose OK asks the request first: a refusal keeps it open.
class CheckedFileDialog : public QFileDialog {
 public:
  CheckedFileDialog(QWidget* parent, const QString& title, const FileDialogRequest& request)
      : QFileDialog(parent, title), request_(request) {}
  std::function<void(FileDialogAnswer&)> collect;
  FileDialogAnswer answer;

 protected:
  void accept() override {
    // Qt reads double quotes in the typed name as a list of quoted names, which would choose
    // a file of another name: a name with a quote is taken as it was typed.
    const auto* edit = findChild<QLineEdit*>("fileNameEdit");
    const QString typed = edit ? edit->text() : QString();
    const bool quoted = typed.contains('"');
    if (!quoted && selectedFiles().isEmpty()) return QFileDialog::accept();
    answer.ok = true;
    answer.path = quoted ? directory().absoluteFilePath(typed) : selectedFiles().first();
    if (request_.document) answer.path = WithDefaultExtension(answer.path);
    if (quoted && !request_.save && !QFileInfo(answer.path).isFile()) return;
    if (collect) collect(answer);
    if (request_.accept && !request_.accept(answer)) return;
    if (quoted) return QDialog::accept();
    QFileDialog::accept();
  }

 private:
  const FileDialogRequest& request_;
};

// The template's edit fields and check boxes, in a row below the file controls.
std::function<void(FileDialogAnswer&)> AddItems(QFileDialog& dialog, const FileDialogRequest& request) {
  auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
  if (!request.items || !grid) return {};
  auto* box = new QWidget(&dialog);
  auto* row = new QGridLayout(box);
  std::vector<std::pair<int, QWidget*>> fields;
  for (const DialogControl& c : request.items->controls) {
    auto value = request.values.find(c.id);
    const std::string text = value == request.values.end() ? std::string() : value->second;
    const int place = static_cast<int>(c.units.top / 16);
    const int column = c.units.left < 100 ? 0 : 2;
    if (c.kind == kControlEdit) {
      auto* edit = new QLineEdit(FromCp1252(text), box);
      edit->setObjectName(QString("item%1").arg(c.id));
      row->addWidget(edit, place, column + 1);
      fields.emplace_back(c.id, edit);
    } else if (c.kind == kControlCheck) {
      auto* check = new QCheckBox(FromCp1252(c.text), box);
      check->setObjectName(QString("item%1").arg(c.id));
      check->setChecked(text == "1");
      row->addWidget(check, place, column, 1, 2);
      fields.emplace_back(c.id, check);
    } else if (c.kind == kControlStatic) {
      row->addWidget(new QLabel(FromCp1252(c.text), box), place, column);
    }
  }
  grid->addWidget(box, grid->rowCount(), 0, 1, grid->columnCount());
  return [fields](FileDialogAnswer& answer) {
    for (const auto& [id, widget] : fields) {
      if (auto* edit = qobject_cast<QLineEdit*>(widget)) answer.values[id] = ToCp1252(edit->text());
      if (auto* check = qobject_cast<QCheckBox*>(widget)) answer.values[id].assign(1, check->isChecked() ? '1' : '0');
    }
  };
}
}  // namespace

void SetFileDialogResponder(FileDialogResponder responder) { gFileResponder = std::move(responder); }

FileDialogAnswer RunFileDialog(const FileDialogRequest& request) {
  FileDialogAnswer answer;
  answer.history = request.history;
  if (gFileResponder) {
    // The responder answers as the user would, again after each refused OK (with the entries
    // the dialog kept), until an OK is accepted or it cancels.
    FileDialogRequest shown = request;
    for (;;) {
      answer = gFileResponder(shown);
      if (!answer.ok) return answer;
      if (request.document) answer.path = WithDefaultExtension(answer.path);
      for (const auto& [id, value] : shown.values) answer.values.try_emplace(id, value);
      if (!request.accept || request.accept(answer)) return answer;
      shown.values = answer.values;
      shown.name = ToCp1252(answer.path);
    }
  }
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return answer;

  CheckedFileDialog dialog(request.owner ? WindowWidget(request.owner) : nullptr, FromCp1252(request.title), request);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);  // so that the check box can join it
  if (request.document) {
    dialog.setNameFilters({"World documents (*.sk)", "Text world documents (*.kvm)", "All files (*)"});
    dialog.setDefaultSuffix("sk");
  } else {
    dialog.setNameFilters({"Text files (*.txt)", "All files (*)"});
  }
  if (request.accept) dialog.setOption(QFileDialog::DontConfirmOverwrite, true);  // the accept asks
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!request.name.empty()) {
    QFileInfo proposed(FromCp1252(request.name));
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
  dialog.collect = AddItems(dialog, request);
  if (dialog.exec() != QDialog::Accepted || !dialog.answer.ok) return answer;
  answer = dialog.answer;
  if (history) answer.history = history->isChecked();
  return answer;
}

}  // namespace plat
