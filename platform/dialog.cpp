/*
 * Runs dialogs built from resource templates: layer windows carry the messages while Qt widgets do
 * the drawing and typing. A template is parsed into a window with a child window for each control,
 * and a modal dialog then runs its own message loop. State lives in maps keyed by window handle. A
 * user's action in a widget updates that state and reaches the dialog as WM_COMMAND; the program's
 * changes of text, checks and selections go to the widget with its signals blocked. Queued scripts
 * can stand in for the user and are taken first in, first out.
 */
#include "platform/dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>

#include "platform/cp1252.h"
#include "platform/message_loop.h"
#include "platform/msgbox.h"
#include "platform/print.h"
#include "platform/print_internal.h"
#include "platform/resource_format.h"
#include "platform/window_internal.h"

namespace plat {
namespace {

constexpr const char* kDialogClass = "SKDialog";

// What the layer keeps of a control besides its window: the state the program reads back,
// mirrored into the widget.
struct Control {
  int kind = 0;
  int check = 0;
  // An index into entries, or CB_ERR for none; it is held here so that it also works without a
  // widget.
  int selection = CB_ERR;
  // Bytes as the program passed them. The widget holds a converted copy at the same indexes, so an
  // insertion or removal has to be made in both.
  std::vector<std::string> entries;
  int limit = 0;
  bool deflt = false;
  // Reads as null once Qt has deleted the widget; qobject_cast of null gives null, so the show
  // functions then do nothing.
  QPointer<QWidget> widget;
  QPointer<QObject> pictures;  // the painter of a picture button, when it has pictures
};
// References into a std::map survive the insertion of other keys, so a Control can be held while
// more are made; it ends when WM_DESTROY erases its entry.
std::map<HWND, Control>& controls() {
  static std::map<HWND, Control> m;
  return m;
}
Control* control(HWND h) {
  auto it = controls().find(h);
  return it == controls().end() ? nullptr : &it->second;
}

struct Dialog {
  DLGPROC proc = nullptr;
  LPARAM param = 0;
  POINT base{6, 13};
  // For a modal dialog, ended only stops the loop in DialogBoxParam, which destroys the window
  // itself after reading result.
  bool modal = false, ended = false;
  int result = 0;
  std::deque<DialogStep> steps;
  // Set once the dialog has asked for its script, so it takes no more than one entry from the
  // queue.
  bool answered = false;
  std::vector<HWND> children;  // its controls, in creation (tab) order
  bool copiesText = false;     // an alert: Ctrl+C copies its caption and text
};
std::map<HWND, Dialog>& dialogs() {
  static std::map<HWND, Dialog> m;
  return m;
}
Dialog* dialog(HWND h) {
  auto it = dialogs().find(h);
  return it == dialogs().end() ? nullptr : &it->second;
}
// DefDlgProc copies it at WM_NCCREATE, because the handle that keys the map does not exist before
// then.
Dialog* gPending = nullptr;  // the state of the dialog whose window is being made

std::deque<std::vector<DialogStep>>& answers() {
  static std::deque<std::vector<DialogStep>> a;
  return a;
}
// When on, a dialog without a queued answer is cancelled and counted instead of waiting for a
// user.
bool gScripting = false;
int gUnanswered = 0;
std::vector<std::string>& unansweredBoxes() {
  static std::vector<std::string> texts;
  return texts;
}

HWND parentOf(HWND h) { return GetParent(h); }
WORD idOf(HWND h) { return WORD(GetWindowLong(h, GWL_ID)); }

// A notification to the control's parent, as the old controls sent it.
void notify(HWND h, WORD code) {
  // The id goes in the low word and the code in the high one: id 100 with code 1 gives 0x00010064.
  // The program's handler runs inside this call and may destroy the control, so callers make it
  // their last step.
  HWND p = parentOf(h);
  if (p) SendMessage(p, WM_COMMAND, WPARAM(MAKELONG(idOf(h), code)), LPARAM(reinterpret_cast<intptr_t>(h)));
}

void applyCheck(Control& c) {
  if (auto* b = qobject_cast<QCheckBox*>(c.widget.data())) {
    QSignalBlocker block(b);
    b->setCheckState(c.check == BST_CHECKED ? Qt::Checked : c.check == BST_INDETERMINATE ? Qt::PartiallyChecked : Qt::Unchecked);
  } else if (auto* r = qobject_cast<QRadioButton*>(c.widget.data())) {
    QSignalBlocker block(r);
    r->setChecked(c.check != BST_UNCHECKED);
  }
}

// The layer's focus follows the user's clicks and Tab presses into a control's widget.
class FocusFollower : public QObject {
 public:
  FocusFollower(HWND h, QObject* parent) : QObject(parent), h_(h) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::FocusIn) {
      auto reason = static_cast<QFocusEvent*>(e)->reason();
      // Focus that the layer itself hands to a widget arrives with OtherFocusReason and is passed
      // over here, so the two focus changes do not set each other off.
      if ((reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) &&
          IsWindow(h_) && GetFocus() != h_)
        SetFocus(h_);
    }
    return false;
  }

 private:
  HWND h_;
};

// Puts the Qt widget of a control into its window and wires the user's actions (only those:
// Qt's change signals of programmatic changes are blocked or not used) to notifications.
void makeWidget(HWND h, Control& c, const std::string& text) {
  QWidget* host = WindowWidget(h);
  // Without a host widget the control works from its state alone, which is why the message code
  // allows for a null widget.
  if (!host) return;
  QWidget* w = nullptr;
  QString t = FromCp1252(text);
  switch (c.kind) {
    case kControlStatic: {
      auto* l = new QLabel(t, host);
      l->setWordWrap(true);
      l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      w = l;
      break;
    }
    case kControlEdit: {
      auto* e = new QLineEdit(t, host);
      QObject::connect(e, &QLineEdit::textEdited, [h](const QString& s) {
        // Stored through DefWindowProc directly: a WM_SETTEXT sent to the control would come back
        // as setText on the field being typed in and move its cursor. The converted string is a
        // temporary that lives until this call returns.
        DefWindowProc(h, WM_SETTEXT, 0, LPARAM(ToCp1252(s).c_str()));
        notify(h, EN_CHANGE);
      });
      w = e;
      break;
    }
    case kControlButton:
    case kControlBitmapButton: {
      auto* b = new QPushButton(t, host);
      b->setDefault(c.deflt);
      // Enter is handled in IsDialogMessage and the default comes from the template, so Qt must
      // not pass the default on to whichever button has the focus.
      b->setAutoDefault(false);
      // Cancel never takes the focus from a field on a click, so cancelling never validates it.
      if (GetWindowLong(h, GWL_ID) == IDCANCEL) b->setFocusPolicy(Qt::TabFocus);
      QObject::connect(b, &QAbstractButton::clicked, [h] { notify(h, BN_CLICKED); });
      w = b;
      break;
    }
    case kControlCheck: {
      auto* b = new QCheckBox(t, host);
      // Qt has toggled the box before it emits clicked. An unchecked box is therefore put back to
      // unchecked first, and shows its tick only when the program sends BM_SETCHECK.
      QObject::connect(b, &QAbstractButton::clicked, [h] {
        // The program decides the new state; the box shows what it was told.
        if (Control* cc = control(h)) applyCheck(*cc);
        notify(h, BN_CLICKED);
      });
      w = b;
      break;
    }
    case kControlRadio: {
      auto* b = new QRadioButton(t, host);
      b->setAutoExclusive(false);
      // Exclusion among radio buttons is left to the program: a click only notifies, and the marks
      // change when BM_SETCHECK arrives.
      QObject::connect(b, &QAbstractButton::clicked, [h] {
        if (Control* cc = control(h)) applyCheck(*cc);
        notify(h, BN_CLICKED);
      });
      w = b;
      break;
    }
    case kControlGroup: w = new QGroupBox(t, host); break;
    case kControlCombo: {
      auto* b = new QComboBox(host);
      QObject::connect(b, QOverload<int>::of(&QComboBox::activated), [h](int index) {
        // The activated signal comes only from the user. The selection is stored before the
        // notification, so a handler that asks for CB_GETCURSEL gets the new entry.
        if (Control* cc = control(h)) cc->selection = index;
        notify(h, CBN_SELCHANGE);
      });
      w = b;
      break;
    }
    case kControlList: {
      auto* l = new QListWidget(host);
      l->setSelectionMode(QAbstractItemView::SingleSelection);
      // Only the user's choices reach here: the program's changes block the signal. The
      // selection counts, not the current row (which the view sets on its own when it takes
      // the focus).
      QObject::connect(l, &QListWidget::itemSelectionChanged, [h, l] {
        const QList<QListWidgetItem*> chosen = l->selectedItems();
        if (Control* cc = control(h)) cc->selection = chosen.empty() ? LB_ERR : l->row(chosen.first());
        notify(h, LBN_SELCHANGE);
      });
      w = l;
      break;
    }
    default: return;
  }
  auto* layout = new QVBoxLayout(host);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(w);
  w->installEventFilter(new FocusFollower(h, w));
  w->show();
  c.widget = w;
}

// The entries' widget (a combo box or a list box) shown as the control's state says.
void showEntryInserted(Control& c, int at) {
  const QString t = FromCp1252(c.entries[size_t(at)]);
  if (auto* b = qobject_cast<QComboBox*>(c.widget.data())) {
    QSignalBlocker block(b);
    b->insertItem(at, t);
  } else if (auto* l = qobject_cast<QListWidget*>(c.widget.data())) {
    QSignalBlocker block(l);
    l->insertItem(at, t);
  }
}
void showEntryRemoved(Control& c, int at) {
  if (auto* b = qobject_cast<QComboBox*>(c.widget.data())) {
    QSignalBlocker block(b);
    b->removeItem(at);
  } else if (auto* l = qobject_cast<QListWidget*>(c.widget.data())) {
    QSignalBlocker block(l);
    // takeItem hands the item to the caller, so it has to be deleted here.
    delete l->takeItem(at);
  }
}
void showEntriesCleared(Control& c) {
  if (auto* b = qobject_cast<QComboBox*>(c.widget.data())) {
    QSignalBlocker block(b);
    b->clear();
  } else if (auto* l = qobject_cast<QListWidget*>(c.widget.data())) {
    QSignalBlocker block(l);
    l->clear();
  }
}
void showSelection(Control& c) {
  if (auto* b = qobject_cast<QComboBox*>(c.widget.data())) {
    QSignalBlocker block(b);
    b->setCurrentIndex(c.selection);
  } else if (auto* l = qobject_cast<QListWidget*>(c.widget.data())) {
    QSignalBlocker block(l);
    if (c.selection < 0) l->clearSelection();
    else l->setCurrentRow(c.selection, QItemSelectionModel::ClearAndSelect);
  }
}

// A list box answers the combo box's messages under its own numbers.
UINT listToComboMessage(UINT msg) {
  // Lets one set of cases serve both controls. It is applied to list boxes only, and a number
  // without a counterpart passes through unchanged.
  switch (msg) {
    case LB_ADDSTRING: return CB_ADDSTRING;
    case LB_INSERTSTRING: return CB_INSERTSTRING;
    case LB_DELETESTRING: return CB_DELETESTRING;
    case LB_RESETCONTENT: return CB_RESETCONTENT;
    case LB_SETCURSEL: return CB_SETCURSEL;
    case LB_GETCURSEL: return CB_GETCURSEL;
    case LB_GETTEXT: return CB_GETLBTEXT;
    case LB_GETTEXTLEN: return CB_GETLBTEXTLEN;
    case LB_GETCOUNT: return CB_GETCOUNT;
    default: return msg;
  }
}

LRESULT CALLBACK_control(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Null until WM_CREATE has made the entry and again after WM_DESTROY, so cases that need the
  // state test it first.
  Control* c = control(h);
  if (c && c->kind == kControlList) msg = listToComboMessage(msg);
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
      Control& nc = controls()[h];
      // The creation parameter carries a number, not an address: the kind in the low 8 bits and
      // the flags above. Kind 3 with flags 2 arrives as 0x203, where 0x203 & 0xFF = 3 and 0x203 >>
      // 8 = 2.
      auto packed = reinterpret_cast<intptr_t>(cs->lpCreateParams);
      nc.kind = int(packed & 0xFF);
      nc.deflt = (packed >> 8) & kControlDefault;
      makeWidget(h, nc, cs->lpszName ? cs->lpszName : "");
      return 0;
    }
    case WM_DESTROY:
      controls().erase(h);
      return 0;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProc(h, msg, wp, lp);
      if (c && c->widget) {
        QString t = FromCp1252(lp ? reinterpret_cast<const char*>(lp) : "");
        QSignalBlocker block(c->widget);
        if (auto* e = qobject_cast<QLineEdit*>(c->widget.data())) e->setText(t);
        else if (auto* l = qobject_cast<QLabel*>(c->widget.data())) l->setText(t);
        else if (auto* b = qobject_cast<QAbstractButton*>(c->widget.data())) b->setText(t);
        else if (auto* g = qobject_cast<QGroupBox*>(c->widget.data())) g->setTitle(t);
      }
      return r;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
      if (c && c->kind == kControlCombo) {
        // A combo box's text is its selected entry, or empty without one. For "Large" and wp = 4,
        // three bytes and a zero are copied and 3 is returned.
        std::string t = c->selection >= 0 && size_t(c->selection) < c->entries.size() ? c->entries[size_t(c->selection)] : "";
        if (msg == WM_GETTEXTLENGTH) return LRESULT(t.size());
        // A zero size has to stop here, since wp - 1 below would wrap to a huge count.
        if (wp == 0 || !lp) return 0;
        size_t n = std::min(t.size(), size_t(wp) - 1);
        std::memcpy(reinterpret_cast<char*>(lp), t.data(), n);
        reinterpret_cast<char*>(lp)[n] = 0;
        return LRESULT(n);
      }
      return DefWindowProc(h, msg, wp, lp);
    case WM_SETFOCUS:
      if (c && c->widget) c->widget->setFocus(Qt::OtherFocusReason);
      return 0;
    case EM_SETSEL:
      if (c && c->widget)
        if (auto* e = qobject_cast<QLineEdit*>(c->widget.data())) {
          int len = int(e->text().size());
          // Positions are cut to the text's length and a negative lp means its end: in a text of 5
          // characters, 0 and -1 select 5 characters from 0.
          int from = std::clamp(int(int32_t(wp)), 0, len);
          int to = int32_t(lp) < 0 ? len : std::clamp(int(int32_t(lp)), 0, len);
          QSignalBlocker block(e);
          e->setSelection(from, to - from);
        }
      return 0;
    case EM_GETSEL:
      if (c && c->widget)
        if (auto* e = qobject_cast<QLineEdit*>(c->widget.data())) {
          // Without a selection both ends are the cursor. Three characters selected from position
          // 2 give 2 and 5, returned as 0x00050002.
          int from = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
          int to = from + int(e->selectedText().size());
          return LRESULT(MAKELONG(WORD(from), WORD(to)));
        }
      return 0;
    case EM_LIMITTEXT:
      if (c) {
        c->limit = int(wp);
        if (auto* e = qobject_cast<QLineEdit*>(c->widget.data())) e->setMaxLength(wp ? int(wp) : 32767);
      }
      return 0;
    case BM_GETCHECK: return c ? c->check : 0;
    case BM_SETCHECK:
      if (c) {
        c->check = int(wp);
        applyCheck(*c);
      }
      return 0;
    case BM_CLICK:
      if (c && c->widget) {
        // click() emits clicked, whose handler sends BN_CLICKED, so the notification must not be
        // sent here as well. Qt ignores the call on a disabled button.
        if (auto* b = qobject_cast<QAbstractButton*>(c->widget.data())) b->click();
      } else if (c) {
        notify(h, BN_CLICKED);
      }
      return 0;
    case CB_ADDSTRING:
      if (!c) return CB_ERR;
      c->entries.emplace_back(lp ? reinterpret_cast<const char*>(lp) : "");
      showEntryInserted(*c, int(c->entries.size() - 1));
      // Qt makes the first entry added to an empty combo box current by itself; this puts back the
      // selection kept here, which may be CB_ERR.
      showSelection(*c);
      return LRESULT(c->entries.size() - 1);
    case CB_INSERTSTRING: {
      if (!c) return CB_ERR;
      // A negative or too large index appends: with 3 entries, -1 and 7 both become 3.
      const int at = int(int32_t(wp)) < 0 || size_t(wp) > c->entries.size() ? int(c->entries.size()) : int(wp);
      c->entries.insert(c->entries.begin() + at, lp ? reinterpret_cast<const char*>(lp) : "");
      // An entry put at or before the selected one pushes it down: selection 2 with at = 1 becomes
      // 3. CB_ERR is below every index and stays.
      if (c->selection >= at) ++c->selection;
      showEntryInserted(*c, at);
      showSelection(*c);
      return LRESULT(at);
    }
    case CB_DELETESTRING: {
      if (!c || int32_t(wp) < 0 || size_t(wp) >= c->entries.size()) return CB_ERR;
      const int at = int(wp);
      c->entries.erase(c->entries.begin() + at);
      // With entry 2 selected, removing entry 0 keeps the same entry selected as number 1;
      // removing entry 2 itself leaves none.
      if (c->selection == at) c->selection = CB_ERR;
      else if (c->selection > at) --c->selection;
      showEntryRemoved(*c, at);
      showSelection(*c);
      return LRESULT(c->entries.size());
    }
    case CB_GETLBTEXTLEN:
      if (!c || int32_t(wp) < 0 || size_t(wp) >= c->entries.size()) return CB_ERR;
      return LRESULT(c->entries[size_t(wp)].size());
    case CB_GETLBTEXT: {
      // The buffer must hold CB_GETLBTEXTLEN characters and the terminating zero.
      if (!c || int32_t(wp) < 0 || size_t(wp) >= c->entries.size() || !lp) return CB_ERR;
      const std::string& e = c->entries[size_t(wp)];
      std::memcpy(reinterpret_cast<char*>(lp), e.c_str(), e.size() + 1);
      return LRESULT(e.size());
    }
    case EM_SETREADONLY:
      if (c)
        if (auto* e = qobject_cast<QLineEdit*>(c->widget.data())) e->setReadOnly(wp != 0);
      return TRUE;
    case CB_GETCOUNT: return c ? LRESULT(c->entries.size()) : 0;
    case CB_GETCURSEL: return c ? c->selection : CB_ERR;
    case CB_RESETCONTENT:
      if (c) {
        c->entries.clear();
        c->selection = CB_ERR;
        showEntriesCleared(*c);
      }
      return 0;
    case CB_SETCURSEL:
      if (!c) return CB_ERR;
      // An index out of range, -1 included, clears the selection. No notification follows, because
      // the program made this change itself.
      c->selection = int(int32_t(wp)) >= 0 && size_t(wp) < c->entries.size() ? int(wp) : CB_ERR;
      showSelection(*c);
      return c->selection;
    default: return DefWindowProc(h, msg, wp, lp);
  }
}

// Indexed by control kind, so the order has to match the kControl constants. Kinds can share a
// class because the procedure goes by the kind in the creation parameter, not by the class name.
const char* const kControlClasses[] = {"",       "STATIC",   "EDIT",          "BUTTON", "BUTTON", "BUTTON",
                                       "BUTTON", "COMBOBOX", kScrollBarClass, "BORBTN", "LISTBOX"};

void registerClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterScrollBarClass();
  for (const char* name : {"STATIC", "EDIT", "BUTTON", "COMBOBOX", "BORBTN", "LISTBOX"}) {
    WNDCLASS wc;
    wc.lpfnWndProc = CALLBACK_control;
    wc.hbrBackground = HBRUSH(15 + 1);
    wc.lpszClassName = name;
    RegisterClass(&wc);
  }
  WNDCLASS wc;
  wc.lpfnWndProc = DefDlgProc;
  wc.hbrBackground = HBRUSH(15 + 1);
  wc.lpszClassName = kDialogClass;
  RegisterClass(&wc);
}

// The controls of a dialog in creation (tab) order.
std::vector<HWND> dialogControls(HWND dlg) {
  // The children list is not pruned when a control is destroyed, so handles that are no longer
  // windows of this dialog are left out here.
  std::vector<HWND> out;
  if (Dialog* d = dialog(dlg))
    for (HWND h : d->children)
      if (IsWindow(h) && GetParent(h) == dlg) out.push_back(h);
  return out;
}

bool takesFocus(HWND h) {
  const int kind = ControlKind(h);
  // The control's own visibility: the dialog itself may not be shown yet.
  return kind != 0 && kind != kControlStatic && kind != kControlGroup && (GetWindowLong(h, GWL_STYLE) & WS_VISIBLE) &&
         IsWindowEnabled(h);
}

HWND firstTabStop(HWND dlg) {
  for (HWND h : dialogControls(dlg))
    if (takesFocus(h)) return h;
  return 0;
}

int defaultId(HWND dlg) {
  // The first control flagged as default wins; without one, Enter is sent as IDOK even if no
  // control has that id.
  for (HWND h : dialogControls(dlg))
    if (Control* c = control(h); c && c->deflt) return GetDlgCtrlID(h);
  return IDOK;
}

}  // namespace

const char* ControlClassName(int kind) {
  return kind > 0 && kind < int(std::size(kControlClasses)) ? kControlClasses[kind] : "";
}

int ControlKind(HWND h) {
  if (Control* c = control(h)) return c->kind;
  // Scroll bars have their own window class and no entry in controls().
  return IsWindow(h) && IsScrollBarControl(h) ? kControlScrollBar : 0;
}

bool ParseDialogTemplate(const void* bytes, size_t size, DialogTemplate* out) {
  // The layout is x, y, width, height and point size as 16-bit values, the font and caption as
  // texts, then a count and that many controls. Each reader checks the bytes left before it
  // advances, so at never passes size and size - at cannot wrap. The caller's template is written
  // only when all of it has been read.
  const auto* p = static_cast<const uint8_t*>(bytes);
  size_t at = 0;
  auto u8 = [&](int* v) {
    if (size - at < 1) return false;
    *v = p[at++];
    return true;
  };
  auto u16 = [&](int* v, bool sign = false) {
    if (size - at < 2) return false;
    // Low byte first: 0x34 0x12 reads as 0x1234. With sign, 0xFFFF becomes -1, which is how
    // GetDlgCtrlID reports such an id.
    uint16_t w = uint16_t(p[at] | (p[at + 1] << 8));
    at += 2;
    *v = sign ? int(int16_t(w)) : int(w);
    return true;
  };
  auto text = [&](std::string* s) {
    int n;
    // One length byte, then that many bytes, so a text holds at most 255 bytes and needs no
    // terminating zero.
    if (!u8(&n) || size - at < size_t(n)) return false;
    s->assign(reinterpret_cast<const char*>(p + at), size_t(n));
    at += size_t(n);
    return true;
  };
  if (!p) return false;
  DialogTemplate t;
  int x, y, w, h, count;
  if (!u16(&x) || !u16(&y) || !u16(&w) || !u16(&h) || !u16(&t.points) || !text(&t.font) || !text(&t.caption) || !u16(&count))
    return false;
  t.units = {x, y, x + w, y + h};
  for (int i = 0; i < count; ++i) {
    DialogControl c;
    int cx, cy, cw, ch;
    if (!u8(&c.kind) || !u8(&c.flags) || !u16(&c.id, true) || !u16(&cx) || !u16(&cy) || !u16(&cw) || !u16(&ch) || !text(&c.text))
      return false;
    if (c.kind < kControlStatic || c.kind > kControlList) return false;
    c.units = {cx, cy, cx + cw, cy + ch};
    t.controls.push_back(std::move(c));
  }
  // Bytes left over mean that the data does not have this layout, so the template is refused
  // rather than used in part.
  if (at != size) return false;
  *out = std::move(t);
  return true;
}

bool LoadDialogTemplate(HINSTANCE instance, const ResKey& name, DialogTemplate* out) {
  HRSRC r = FindResource(instance, name, RT_DIALOG);
  if (!r) return false;
  return ParseDialogTemplate(LockResource(LoadResource(instance, r)), SizeofResource(instance, r), out);
}

POINT DialogBaseUnits(const DialogTemplate& t) {
  // Font metrics need a running Qt GUI application; without one a fixed base is used.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {6, 13};
  QFont f(FromCp1252(t.font));
  f.setPointSize(t.points);
  QFontMetrics m(f);
  // The 52 letters are averaged with rounding in whole numbers: a width of 312 gives 312 / 26 = 12
  // and (12 + 1) / 2 = 6. The lower limit of 1 keeps a tiny font from collapsing the rectangles to
  // nothing.
  int width = m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {std::max(1, (width / 26 + 1) / 2), std::max(1, m.height())};
}

BOOL MapDialogRect(HWND dlg, RECT* r) {
  Dialog* d = dialog(dlg);
  if (!d || !r) return FALSE;
  // With a base of 6 by 13, x = 40 becomes 40 * 6 / 4 = 60 and y = 16 becomes 16 * 13 / 8 = 26.
  // Dividing first would lose the fraction.
  r->left = r->left * d->base.x / 4;
  r->right = r->right * d->base.x / 4;
  r->top = r->top * d->base.y / 8;
  r->bottom = r->bottom * d->base.y / 8;
  return TRUE;
}

LRESULT DefDlgProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE && gPending) {
    dialogs()[h] = *gPending;
    gPending = nullptr;
  }
  Dialog* d = dialog(h);
  if (d && d->proc && msg != WM_NCCREATE) {
    // The program's procedure sees a message before the default handling and may destroy the
    // dialog, which erases the entry, so d is not used after the call.
    DLGPROC proc = d->proc;
    if (proc(h, msg, wp, lp)) return msg == WM_INITDIALOG ? TRUE : 0;
  }
  switch (msg) {
    case WM_CLOSE:
      SendMessage(h, WM_COMMAND, WPARAM(MAKELONG(WORD(IDCANCEL), 0)), 0);
      return 0;
    case WM_NCDESTROY: {
      // The entry is erased last, so the procedure still has its state during the destruction.
      LRESULT r = DefWindowProc(h, msg, wp, lp);
      dialogs().erase(h);
      return r;
    }
    case WM_INITDIALOG: return TRUE;
    default: return DefWindowProc(h, msg, wp, lp);
  }
}

HWND CreateControl(int kind, HWND dlg, int id, const RECT& px, const char* text) {
  registerClasses();
  // Only the kind is packed, so a control made this way carries no flags and is not a default
  // button.
  intptr_t packed = kind;
  HWND h = CreateWindow(ControlClassName(kind), text, WS_CHILD | WS_VISIBLE, px.left, px.top, px.right - px.left,
                        px.bottom - px.top, dlg, HMENU(id), 0, reinterpret_cast<void*>(packed));
  if (Dialog* d = dialog(dlg); d && h) d->children.push_back(h);
  return h;
}

namespace {

HWND makeDialog(HINSTANCE inst, const ResKey& name, HWND parent, DLGPROC proc, LPARAM param, bool modal) {
  DialogTemplate t;
  if (!LoadDialogTemplate(inst, name, &t)) return 0;
  registerClasses();
  InstallInputFilter();
  Dialog d;
  d.proc = proc;
  d.param = param;
  d.base = DialogBaseUnits(t);
  d.modal = modal;
  auto px = [&](RECT r) {
    return RECT{r.left * d.base.x / 4, r.top * d.base.y / 8, r.right * d.base.x / 4, r.bottom * d.base.y / 8};
  };
  RECT client = px(t.units);
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  int fx = GetSystemMetrics(SM_CXDLGFRAME), fy = GetSystemMetrics(SM_CYDLGFRAME), cap = GetSystemMetrics(SM_CYCAPTION);
  // The template gives the client area; frame and caption are added so that the controls keep the
  // room they were laid out for.
  int w = client.right - client.left + 2 * fx, h = client.bottom - client.top + 2 * fy + cap;
  // Centred over the parent's top-level window, or the screen.
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  HWND top = parent;
  while (top && (GetWindowLong(top, GWL_STYLE) & WS_CHILD)) top = GetParent(top);
  if (top) GetWindowRect(top, &area);
  // A parent from 0 to 800 and a width of 300 give (800 - 300) / 2 = 250. A dialog larger than its
  // parent can come out negative, which is raised to 0 below.
  int x = area.left + (area.right - area.left - w) / 2, y = area.top + (area.bottom - area.top - h) / 2;
  gPending = &d;
  HWND dlg = CreateWindow(kDialogClass, t.caption.c_str(), style, std::max(0, x), std::max(0, y), w, h, top, 0, inst, nullptr);
  // Cleared here too, since a creation that fails before WM_NCCREATE would leave it pointing at
  // the local d.
  gPending = nullptr;
  if (!dlg) return 0;
  HWND first = 0;
  for (const DialogControl& c : t.controls) {
    intptr_t packed = c.kind | (c.flags << 8);
    RECT r = px(c.units);
    DWORD cs = WS_CHILD | ((c.flags & kControlHidden) ? 0 : WS_VISIBLE) | ((c.flags & kControlDisabled) ? WS_DISABLED : 0);
    HWND ch = CreateWindow(ControlClassName(c.kind), c.text.c_str(), cs, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, dlg, HMENU(c.id), inst, reinterpret_cast<void*>(packed));
    if (ch && (c.flags & kControlDisabled)) EnableWindow(ch, FALSE);
    if (ch)
      if (Dialog* dd = dialog(dlg)) dd->children.push_back(ch);
    if (!first) first = ch;
  }
  if (!IsWindow(dlg)) return 0;
  // Sent after the controls exist, so that the procedure can fill them. It may also destroy the
  // dialog, hence the check before the focus is set.
  if (SendMessage(dlg, WM_INITDIALOG, WPARAM(reinterpret_cast<uintptr_t>(first)), param) && IsWindow(dlg))
    if (HWND f = firstTabStop(dlg)) SetFocus(f);
  return IsWindow(dlg) ? dlg : 0;
}

void runStep(HWND dlg) {
  Dialog* d = dialog(dlg);
  if (!d) return;
  // The script is fetched at the first idle moment, not at creation. A modal dialog opened from
  // WM_INITDIALOG therefore takes its answer before the outer one, and answers have to be queued
  // in that order.
  if (!d->answered) {
    d->answered = true;
    if (!answers().empty()) {
      for (auto& s : answers().front()) d->steps.push_back(std::move(s));
      answers().pop_front();
    } else if (gScripting) {
      ++gUnanswered;
      EndDialog(dlg, IDCANCEL);
      return;
    }
  }
  if (d->steps.empty()) return;
  // Moved out before it runs: the step may destroy this dialog, or open another whose loop takes
  // the next queued script. Nothing touches d afterwards.
  DialogStep step = std::move(d->steps.front());
  d->steps.pop_front();
  step(dlg);
}

bool scriptWaiting(HWND dlg) {
  Dialog* d = dialog(dlg);
  return d && (!d->answered || !d->steps.empty());
}

}  // namespace

HWND CreateDialogParam(HINSTANCE inst, const ResKey& name, HWND parent, DLGPROC proc, LPARAM param) {
  return makeDialog(inst, name, parent, proc, param, false);
}

int DialogBoxParam(HINSTANCE inst, const ResKey& name, HWND parent, DLGPROC proc, LPARAM param) {
  HWND dlg = makeDialog(inst, name, parent, proc, param, true);
  // -1 stands for a dialog that could not be made or that was destroyed during WM_INITDIALOG.
  if (!dlg) return -1;
  HWND owner = GetParent(dlg);
  // An owner that was disabled before, for instance by an outer dialog, has to stay disabled
  // afterwards.
  bool reenable = owner && IsWindowEnabled(owner);
  if (reenable) EnableWindow(owner, FALSE);
  ShowWindow(dlg, SW_SHOW);
  bool quit = false;
  int quitCode = 0;
  // Looked up on each round, because a dispatched message may have destroyed the window; the
  // result is then IDCANCEL.
  while (Dialog* d = dialog(dlg)) {
    if (d->ended) break;
    MSG m;
    // Messages for the program's other windows are taken here too, so they keep painting. A script
    // step runs only when the queue is empty, so keys posted by one step are handled before the
    // next.
    if (!PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      if (scriptWaiting(dlg)) {
        runStep(dlg);
        continue;
      }
      // Without a Qt application there is no user to wait for.
      if (!QCoreApplication::instance()) {
        EndDialog(dlg, IDCANCEL);
        break;
      }
      detail::waitForEvents();
      continue;
    }
    if (m.message == WM_QUIT) {
      // WM_QUIT has been taken off the queue, so it is posted again once the dialog is gone;
      // otherwise the outer loop would miss it.
      quit = true;
      quitCode = int(m.wParam);
      EndDialog(dlg, IDCANCEL);
      break;
    }
    if (!IsDialogMessage(dlg, &m)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  Dialog* d = dialog(dlg);
  // Read before DestroyWindow, whose WM_NCDESTROY erases the entry.
  int result = d ? d->result : IDCANCEL;
  if (reenable && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(dlg)) DestroyWindow(dlg);
  if (quit) PostQuitMessage(quitCode);
  return result;
}

BOOL EndDialog(HWND dlg, int result) {
  Dialog* d = dialog(dlg);
  if (!d) return FALSE;
  // A modeless dialog has no loop waiting for it, so it is destroyed at once and result is
  // dropped.
  if (!d->modal) return DestroyWindow(dlg);
  d->ended = true;
  d->result = result;
  ShowWindow(dlg, SW_HIDE);
  if (GetActiveWindow() == dlg) SetActiveWindow(GetParent(dlg));
  return TRUE;
}

bool IsDialog(HWND h) { return dialog(h) != nullptr; }

bool ControlHasFocus(HWND h) {
  if (h && GetFocus() == h) return true;
  // The user's click has moved the widget's focus; the layer's follows when that click is seen.
  Control* c = control(h);
  return c && c->widget && c->widget->hasFocus();
}
bool IsModalDialog(HWND h) {
  Dialog* d = dialog(h);
  return d && d->modal;
}

namespace {

std::string windowText(HWND h) {
  std::string text(size_t(std::max(GetWindowTextLength(h), 0)) + 1, '\0');
  text.resize(size_t(std::max(GetWindowText(h, text.data(), int(text.size())), 0)));
  return text;
}

// The alert's caption, and the texts of its static items in their order, one a line.
void copyAlertText(HWND dlg) {
  std::string text;
  // Hidden and empty items are skipped, so they leave no blank lines in the copy.
  for (HWND h : dialogControls(dlg)) {
    Control* c = control(h);
    if (!c || c->kind != kControlStatic || !IsWindowVisible(h)) continue;
    const std::string item = windowText(h);
    if (item.empty()) continue;
    if (!text.empty()) text += "\n";
    text += item;
  }
  CopyMessageToClipboard(windowText(dlg), text);
}

}  // namespace

void SetDialogCopiesText(HWND dlg) {
  if (Dialog* d = dialog(dlg)) d->copiesText = true;
}

BOOL IsDialogMessage(HWND dlg, MSG* m) {
  // Messages for windows outside the dialog are left to the caller. From here on the answer is
  // TRUE, and the caller must not dispatch the message a second time.
  if (!m || !dialog(dlg) || (m->hwnd != dlg && !IsChild(dlg, m->hwnd))) return FALSE;
  if (m->message == WM_KEYDOWN || m->message == WM_KEYUP || m->message == WM_CHAR) {
    // For WM_CHAR this is a character, not a key code, so the special keys are tested together
    // with WM_KEYDOWN.
    int vk = int(m->wParam);
    if (m->message == WM_KEYDOWN && (vk == VK_RETURN || vk == VK_ESCAPE)) {
      HWND focus = GetFocus();
      Control* fc = control(focus);
      // Enter presses the push button that has the focus; from a field or list it goes to the
      // default id. Escape sends IDCANCEL, whether or not the dialog has such a button.
      if (vk == VK_RETURN && fc && IsChild(dlg, focus) &&
          (fc->kind == kControlButton || fc->kind == kControlBitmapButton)) {
        SendMessage(focus, BM_CLICK, 0, 0);
      } else {
        int id = vk == VK_RETURN ? defaultId(dlg) : IDCANCEL;
        HWND b = GetDlgItem(dlg, id);
        SendMessage(dlg, WM_COMMAND, WPARAM(MAKELONG(WORD(id), BN_CLICKED)), LPARAM(reinterpret_cast<intptr_t>(b)));
      }
      return TRUE;  // a key the dialog took never reaches the widget
    }
    if (m->message == WM_KEYDOWN && vk == VK_TAB) {
      std::vector<HWND> all = dialogControls(dlg);
      std::erase_if(all, [](HWND h) { return !takesFocus(h); });
      if (!all.empty()) {
        auto it = std::find(all.begin(), all.end(), GetFocus());
        bool back = GetKeyState(VK_SHIFT) < 0;
        size_t i = it == all.end() ? 0 : size_t(it - all.begin());
        // Adding the size first keeps the unsigned index from wrapping: with 4 stops, going back
        // from 0 gives (0 + 4 - 1) % 4 = 3. If none of them has the focus, the first gets it.
        i = it == all.end() ? 0 : back ? (i + all.size() - 1) % all.size() : (i + 1) % all.size();
        SetFocus(all[i]);
      }
      return TRUE;
    }
    // An alert's Ctrl+C copies what it says, as a message box's does; a field keeps its own.
    if (m->message == WM_KEYDOWN && vk == 'C' && GetKeyState(VK_CONTROL) < 0 && dialog(dlg)->copiesText) {
      Control* fc = control(GetFocus());
      if (!fc || fc->kind != kControlEdit) {
        copyAlertText(dlg);
        return TRUE;
      }
    }
    // The control's procedure sees its keys; the widget then gets them back to type.
    if (m->hwnd != dlg) SendMessage(m->hwnd, m->message, m->wParam, m->lParam);
    detail::replayKey(m);
    return TRUE;
  }
  DispatchMessage(m);
  return TRUE;
}

HWND GetDlgItem(HWND dlg, int id) {
  for (HWND h : dialogControls(dlg))
    if (GetDlgCtrlID(h) == id) return h;
  return 0;
}

// Only the low 16 bits count and they are read with a sign, so 0xFFFF gives -1.
int GetDlgCtrlID(HWND h) { return int(int16_t(GetWindowLong(h, GWL_ID))); }

LRESULT SendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
  HWND h = GetDlgItem(dlg, id);
  // A missing control answers 0, so IsDlgButtonChecked reports it like an unchecked one.
  return h ? SendMessage(h, msg, wp, lp) : 0;
}

BOOL SetDlgItemText(HWND dlg, int id, const char* text) {
  HWND h = GetDlgItem(dlg, id);
  return h ? SetWindowText(h, text) : FALSE;
}

int GetDlgItemText(HWND dlg, int id, char* buf, int max) {
  HWND h = GetDlgItem(dlg, id);
  return h ? GetWindowText(h, buf, max) : 0;
}

BOOL CheckDlgButton(HWND dlg, int id, int state) {
  HWND h = GetDlgItem(dlg, id);
  if (!h) return FALSE;
  SendMessage(h, BM_SETCHECK, WPARAM(state), 0);
  return TRUE;
}

int IsDlgButtonChecked(HWND dlg, int id) { return int(SendDlgItemMessage(dlg, id, BM_GETCHECK, 0, 0)); }

// ---- The colour dialog ------------------------------------------------------------------------

namespace {
struct ColorAnswer {
  bool ok;
  COLORREF color;
};
std::deque<ColorAnswer>& colorAnswers() {
  static std::deque<ColorAnswer> a;
  return a;
}
}  // namespace

void QueueColorAnswer(bool ok, COLORREF color) { colorAnswers().push_back({ok, color}); }

bool ChooseColor(CHOOSECOLOR* choose) {
  if (!choose) return false;
  // The queued answer replaces the dialog box entirely, and an empty queue counts as a cancel.
  if (gScripting) {
    if (colorAnswers().empty()) {
      ++gUnanswered;
      return false;
    }
    const ColorAnswer a = colorAnswers().front();
    colorAnswers().pop_front();
    // The colour is in the low 24 bits: 0x02FF8040 is stored as 0x00FF8040.
    if (a.ok) choose->color = a.color & 0x00FFFFFF;
    return a.ok;
  }
  QColorDialog dialog(QColor(GetRValue(choose->color), GetGValue(choose->color), GetBValue(choose->color)));
  // Qt keeps custom colours for the whole application rather than for one dialog, so they are
  // loaded before each run.
  for (int i = 0; i < 16; ++i)
    QColorDialog::setCustomColor(i, QColor(GetRValue(choose->custom[i]), GetGValue(choose->custom[i]),
                                           GetBValue(choose->custom[i])));
  if (dialog.exec() != QDialog::Accepted) return false;
  const QColor c = dialog.selectedColor();
  choose->color = RGB(c.red(), c.green(), c.blue());
  return true;
}

bool SetComboEntryPictures(HWND combo, int index, HBITMAP normal, HBITMAP focused) {
  Control* c = control(combo);
  if (!c || index < 0 || size_t(index) >= c->entries.size()) return false;
  auto* b = qobject_cast<QComboBox*>(c->widget.data());
  const QImage* plain = BitmapImage(normal);
  if (!b || !plain || plain->isNull()) return false;
  const QImage* lit = BitmapImage(focused);
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(*plain), QIcon::Normal);
  icon.addPixmap(QPixmap::fromImage(lit && !lit->isNull() ? *lit : *plain), QIcon::Selected);
  // A combo box has one icon size for all its entries, so the picture set last decides it.
  if (b->iconSize() != plain->size()) b->setIconSize(plain->size());
  b->setItemIcon(index, icon);
  return true;
}

namespace {

// Paints a button as one of its two pictures instead of the style's drawing.
class ButtonPictures : public QObject {
 public:
  ButtonPictures(QImage unset, QImage set, QObject* parent)
      : QObject(parent), unset_(std::move(unset)), set_(std::move(set)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    auto* b = qobject_cast<QAbstractButton*>(watched);
    if (!b || e->type() != QEvent::Paint) return false;
    QPainter painter(b);
    painter.fillRect(b->rect(), b->palette().window());
    // isDown shows the set picture while the button is held, before the program has changed the
    // check.
    painter.drawImage(QPoint(0, 0), b->isChecked() || b->isDown() ? set_ : unset_);
    // True keeps the widget from painting its own look over the picture.
    return true;
  }

 private:
  QImage unset_, set_;
};

}  // namespace

bool SetButtonPictures(HWND button, HBITMAP unset, HBITMAP set) {
  Control* c = control(button);
  if (!c) return false;
  auto* b = qobject_cast<QAbstractButton*>(c->widget.data());
  // Push buttons are turned away, which leaves the check boxes and radio buttons made by
  // makeWidget.
  if (!b || qobject_cast<QPushButton*>(b)) return false;
  const QImage* off = BitmapImage(unset);
  const QImage* on = BitmapImage(set);
  // Two null handles go on to remove the pictures. A pair in which either bitmap gives no image is
  // refused, and the old pictures stay.
  if ((unset || set) && (!off || !on || off->isNull() || on->isNull())) return false;
  // Deleting the old painter also takes it out of the button's event filters, so repeated calls do
  // not stack up.
  delete c->pictures.data();
  if (unset || set) {
    auto* painter = new ButtonPictures(*off, *on, b);
    b->installEventFilter(painter);
    c->pictures = painter;
  }
  b->update();
  return true;
}

namespace {
struct FontAnswer {
  bool ok;
  LOGFONT font;
};
std::deque<FontAnswer>& fontAnswers() {
  static std::deque<FontAnswer> a;
  return a;
}
}  // namespace

void QueueFontAnswer(bool ok, const LOGFONT& font) { fontAnswers().push_back({ok, font}); }

bool ChooseFont(CHOOSEFONT* choose) {
  if (!choose || !choose->logFont) return false;
  if (gScripting) {
    if (fontAnswers().empty()) {
      ++gUnanswered;
      return false;
    }
    const FontAnswer a = fontAnswers().front();
    fontAnswers().pop_front();
    if (a.ok) *choose->logFont = a.font;
    return a.ok;
  }
  LOGFONT& lf = *choose->logFont;
  QFont initial;
  if (choose->flags & CF_INITTOLOGFONTSTRUCT) {
    lf.lfFaceName[sizeof lf.lfFaceName - 1] = 0;
    initial.setFamily(QString::fromLatin1(lf.lfFaceName));
    // Either sign gives the same pixel size, and 0 leaves Qt's default, as setPixelSize needs a
    // positive value.
    if (lf.lfHeight != 0) initial.setPixelSize(lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight);
    initial.setBold(lf.lfWeight >= 600);
    initial.setItalic(lf.lfItalic != 0);
    initial.setUnderline(lf.lfUnderline != 0);
    initial.setStrikeOut(lf.lfStrikeOut != 0);
  }
  bool ok = false;
  const QFont f = QFontDialog::getFont(&ok, initial);
  if (!ok) return false;
  LOGFONT out;
  const QByteArray face = f.family().toLatin1().left(int(sizeof out.lfFaceName) - 1);
  std::memcpy(out.lfFaceName, face.constData(), size_t(face.size()));
  // A font set in points has no pixel size in Qt, so it is converted at 96 dots per inch: 12
  // points give 12 * 96 / 72 = 16, stored as -16.
  const int px = f.pixelSize() > 0 ? f.pixelSize() : int(f.pointSizeF() * 96.0 / 72.0 + 0.5);
  out.lfHeight = int16_t(-px);
  out.lfWeight = int16_t(f.bold() ? 700 : 400);
  out.lfItalic = f.italic() ? 1 : 0;
  out.lfUnderline = f.underline() ? 1 : 0;
  out.lfStrikeOut = f.strikeOut() ? 1 : 0;
  lf = out;
  return true;
}

// ---- The print dialog -------------------------------------------------------------------------

namespace {
struct PrintAnswer {
  bool ok;
  std::string path;
  int horzRes, vertRes, dpi;
};
std::deque<PrintAnswer>& printAnswers() {
  static std::deque<PrintAnswer> a;
  return a;
}
}  // namespace

void QueuePrintAnswer(bool ok, const std::string& path, int horzRes, int vertRes, int dpi) {
  printAnswers().push_back({ok, path, horzRes, vertRes, dpi});
}

BOOL PrintDlg(PRINTDLG* pd) {
  if (!pd || pd->lStructSize != 52) return FALSE;
  // Cleared first, so that a cancel or failure does not leave an earlier context in the record.
  pd->hDC = 0;
  std::unique_ptr<QPagedPaintDevice> device;
  int width = 0, height = 0;
  if (gScripting) {
    if (printAnswers().empty()) {
      ++gUnanswered;
      return FALSE;
    }
    const PrintAnswer a = printAnswers().front();
    printAnswers().pop_front();
    if (!a.ok) return FALSE;
    // The resolution is a divisor below and the dots become the page size, so zero and negative
    // values are refused.
    if (a.path.empty() || a.horzRes <= 0 || a.vertRes <= 0 || a.dpi <= 0) return FALSE;
    // A PDF page exactly the answer's dots, without margins.
    auto pdf = std::make_unique<QPdfWriter>(QString::fromStdString(a.path));
    pdf->setResolution(a.dpi);
    // 2400 dots at 300 dpi make a page 8 inches wide. The cast to double keeps the fraction that
    // whole-number division would drop.
    pdf->setPageLayout(QPageLayout(QPageSize(QSizeF(double(a.horzRes) / a.dpi, double(a.vertRes) / a.dpi),
                                             QPageSize::Inch),
                                   QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    width = a.horzRes;
    height = a.vertRes;
    device = std::move(pdf);
  } else {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName("print");
    detail::OfferLastPrintTarget(*printer);
    QPrintDialog dialog(printer.get());
    QPrintDialog::PrintDialogOptions options = QPrintDialog::PrintToFile | QPrintDialog::PrintShowPageSize;
    // These flags switch a choice off where Qt's options switch it on, hence the negation.
    if (!(pd->Flags & PD_NOSELECTION)) options |= QPrintDialog::PrintSelection;
    if (!(pd->Flags & PD_NOPAGENUMS)) options |= QPrintDialog::PrintPageRange;
    dialog.setOptions(options);
    if (dialog.exec() != QDialog::Accepted) return FALSE;
    detail::RememberPrintTarget(*printer);
    // Read after the dialog, which may have changed paper or resolution, and before the printer is
    // moved away.
    const QRect paint = printer->pageLayout().paintRectPixels(printer->resolution());
    width = paint.width();
    height = paint.height();
    device = std::move(printer);
  }
  if (!(pd->Flags & PD_RETURNDC)) return TRUE;
  // The scripted answers keep each page as an image too, for the tests to look at.
  pd->hDC = detail::NewPrinterContext(std::move(device), width, height, gScripting);
  return pd->hDC ? TRUE : FALSE;
}

// ---- Scripted answers -------------------------------------------------------------------------

void QueueDialogAnswer(std::vector<DialogStep> steps) { answers().push_back(std::move(steps)); }
// Steps from QueueDialogAnswer run even when this is off; colour, font and print answers are used
// only when it is on.
void SetDialogScripting(bool on) { gScripting = on; }
bool DialogScripting() { return gScripting; }
int UnansweredDialogs() { return gUnanswered; }
// Steps already handed to an open dialog are not counted.
int PendingScriptedAnswers() {
  return int(answers().size() + colorAnswers().size() + fontAnswers().size() + printAnswers().size());
}
void NoteUnansweredBox(const std::string& caption, const std::string& text) {
  ++gUnanswered;
  unansweredBoxes().push_back(caption + ": " + text);
  std::fprintf(stderr, "unanswered message box [%s: %s]\n", caption.c_str(), text.c_str());
}
const std::vector<std::string>& UnansweredBoxTexts() { return unansweredBoxes(); }
void ClearDialogAnswers() {
  unansweredBoxes().clear();
  answers().clear();
  colorAnswers().clear();
  fontAnswers().clear();
  printAnswers().clear();
  gUnanswered = 0;
}

DialogStep FocusItem(int id) {
  // A step captures the id rather than a handle, as the control need not exist yet when the script
  // is queued.
  return [id](HWND dlg) {
    if (HWND h = GetDlgItem(dlg, id)) SetFocus(h);
  };
}

DialogStep TypeText(int id, std::string text) {
  return [id, text](HWND dlg) {
    HWND h = GetDlgItem(dlg, id);
    if (!h) return;
    if (GetFocus() != h) SetFocus(h);
    // Moving the focus can run the program's handlers, which may have destroyed the control.
    if (!IsWindow(h)) return;
    Control* c = control(h);
    if (c && c->widget) {
      if (auto* e = qobject_cast<QLineEdit*>(c->widget.data())) {
        e->selectAll();
        e->insert(FromCp1252(text));  // as typed: emits textEdited
        return;
      }
    }
    // With no line edit to emit textEdited, the text is stored and EN_CHANGE sent by hand.
    DefWindowProc(h, WM_SETTEXT, 0, LPARAM(text.c_str()));
    notify(h, EN_CHANGE);
  };
}

DialogStep PressButton(int id) {
  return [id](HWND dlg) {
    if (HWND h = GetDlgItem(dlg, id); h && IsWindowEnabled(h)) SendMessage(h, BM_CLICK, 0, 0);
  };
}

DialogStep PressKey(int vk) {
  return [vk](HWND dlg) {
    HWND target = GetFocus();
    // IsDialogMessage takes messages only for the dialog and its children, so with the focus
    // elsewhere the key goes to the dialog itself.
    if (!target || (target != dlg && !IsChild(dlg, target))) target = dlg;
    NoteKeyEvent(vk, true);
    // Posted, not sent, so that the key passes through the dialog's message loop like a real one.
    PostMessage(target, WM_KEYDOWN, WPARAM(vk), 1);
    NoteKeyEvent(vk, false);
    PostMessage(target, WM_KEYUP, WPARAM(vk), LPARAM(0xC0000001u));
  };
}

DialogStep SelectEntry(int id, int index) {
  return [id, index](HWND dlg) {
    HWND h = GetDlgItem(dlg, id);
    Control* c = control(h);
    if (!c || index < 0 || size_t(index) >= c->entries.size()) return;
    // showSelection blocks Qt's signals, so the state is set and the notification sent here, in
    // the same order as after a user's choice.
    c->selection = index;
    showSelection(*c);
    notify(h, CBN_SELCHANGE);  // the list box's LBN_SELCHANGE has the same code
  };
}

DialogStep Look(std::function<void(HWND)> look) { return [look](HWND dlg) { look(dlg); }; }

bool SaveDialogImage(HWND dlg, const std::string& path) {
  // The window's own widget shows the client area; its child widgets are the controls.
  QWidget* w = WindowWidget(dlg);
  // False when the window has no widget or the image cannot be written.
  return w && w->grab().save(QString::fromStdString(path));
}

}  // namespace plat
