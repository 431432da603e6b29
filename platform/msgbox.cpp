#include "platform/msgbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/native_clipboard.h"
#include "platform/cp1252.h"
#include "platform/dialog.h"

namespace plat {
namespace {

MessageBoxResponder gResponder;
QWidget* (*gOwnerLookup)(HWND) = nullptr;

struct ButtonSet {
  int ids[3];
  int count;
};

ButtonSet ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, IDCANCEL, 0}, 2};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, IDRETRY, IDIGNORE}, 3};
    case MB_YESNOCANCEL: return {{IDYES, IDNO, IDCANCEL}, 3};
    case MB_YESNO: return {{IDYES, IDNO, 0}, 2};
    case MB_RETRYCANCEL: return {{IDRETRY, IDCANCEL, 0}, 2};
    default: return {{IDOK, 0, 0}, 1};
  }
}

int DefaultButton(UINT type) {
  ButtonSet set = ButtonsOf(type);
  int index = static_cast<int>((type & MB_DEFMASK) >> 8);
  return set.ids[index < set.count ? index : 0];
}

// What closing the box answers: Cancel when there is one, else No, else the first button.
int CloseAnswer(UINT type) {
  ButtonSet set = ButtonsOf(type);
  int answer = set.ids[0];
  for (int i = 0; i < set.count; ++i) {
    if (set.ids[i] == IDCANCEL) return IDCANCEL;
    if (set.ids[i] == IDNO) answer = IDNO;
  }
  return answer;
}

bool HasButton(UINT type, int id) {
  ButtonSet set = ButtonsOf(type);
  for (int i = 0; i < set.count; ++i)
    if (set.ids[i] == id) return true;
  return false;
}

// A message box whose Ctrl+C puts its caption and text on the clipboard, as the message boxes
// of the old platform did, so that a user can keep or pass on what a message said.
class CopyingMessageBox : public QMessageBox {
 public:
  CopyingMessageBox(Icon icon, const QString& caption, const QString& text, QWidget* parent)
      : QMessageBox(icon, caption, text, QMessageBox::NoButton, parent) {}

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->matches(QKeySequence::Copy)) {
      CopyMessageToClipboard(ToCp1252(windowTitle()), ToCp1252(text()));
      e->accept();
      return;
    }
    QMessageBox::keyPressEvent(e);
  }
};

QMessageBox::StandardButton StandardOf(int id) {
  switch (id) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::NoButton;
  }
}

QMessageBox::Icon IconOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// The window a box belongs to: the modal dialog that is up (a box asked for while a dialog
// runs belongs to it), else the owner's window, else the program's visible main window. A box
// with a parent stays above it.
QWidget* BoxParent(HWND owner) {
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) return modal;
  QWidget* window = (owner && gOwnerLookup) ? gOwnerLookup(owner) : nullptr;
  if (window) window = window->window();
  if (window && window->isVisible()) return window;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->inherits("QMainWindow") && top->isVisible()) return top;
  return window;
}

}  // namespace

void CopyMessageToClipboard(const std::string& caption, const std::string& text) {
  // Through the program's clipboard, so that a paste after it gives this text as it gives any
  // other copy.
  if (!OpenClipboard(0)) return;
  EmptyClipboard();
  const std::string copied = caption + "\n" + text + "\n";
  if (HANDLE block = GlobalAlloc(0, DWORD(copied.size() + 1))) {
    std::memcpy(GlobalLock(block), copied.c_str(), copied.size() + 1);
    GlobalUnlock(block);
    if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
  }
  CloseClipboard();
}

void SetMessageBoxResponder(MessageBoxResponder responder) { gResponder = std::move(responder); }

void SetMessageBoxOwnerLookup(QWidget* (*widgetOf)(HWND)) { gOwnerLookup = widgetOf; }

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  MessageBoxRequest req{owner, text ? text : "", caption ? caption : "", type};
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr) {
    if (gResponder) {
      int want = gResponder(req);
      return HasButton(type, want) ? want : CloseAnswer(type);
    }
    std::fprintf(stderr, "%s: %s\n", req.caption.c_str(), req.text.c_str());
    return DefaultButton(type);
  }

  // Under test scripting nobody is there to answer: the box ends as closed, counted.
  if (!gResponder && DialogScripting()) {
    NoteUnansweredBox(req.caption, req.text);
    return CloseAnswer(type);
  }
  QWidget* parent = BoxParent(owner);
  CopyingMessageBox box(IconOf(type), FromCp1252(req.caption), FromCp1252(req.text), parent);
  ButtonSet set = ButtonsOf(type);
  for (int i = 0; i < set.count; ++i) box.addButton(StandardOf(set.ids[i]));
  box.setDefaultButton(StandardOf(DefaultButton(type)));
  box.setEscapeButton(StandardOf(CloseAnswer(type)));
  box.setWindowModality((type & (MB_SYSTEMMODAL | MB_TASKMODAL)) || !parent
                            ? Qt::ApplicationModal
                            : Qt::WindowModal);
  if (gResponder) {
    // The responder answers while the box is up, so it can look at the real box.
    QTimer::singleShot(0, &box, [&box, &req, type] {
      int want = gResponder(req);
      if (QAbstractButton* b = HasButton(type, want) ? box.button(StandardOf(want)) : nullptr)
        b->click();
      else
        box.reject();
    });
  }
  // Above its parent and with the focus, also where the window manager would put a window
  // shown after a dialog closed under the parent.
  QTimer::singleShot(0, &box, [&box] {
    box.raise();
    box.activateWindow();
  });
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  if (clicked == nullptr) return CloseAnswer(type);
  switch (box.standardButton(clicked)) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Abort: return IDABORT;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Ignore: return IDIGNORE;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return CloseAnswer(type);
  }
}

}  // namespace plat

#if defined(__SANITIZE_ADDRESS__)
// The font configuration library under Qt keeps caches that it never frees, and on an X
// display Qt's session bus connection keeps a buffer of libdbus to the end: they are not leaks
// of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
#endif
