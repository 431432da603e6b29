// Dialog windows on live native dialogs: modal answers, what transfers and what does not,
// value errors, activation focus, widening, the factory and the About box.
#include "dialogs/dialog_window.h"
#include "dialogs/progress_indicator.h"

#include <QImage>

#include "dialog_fixture.h"
#include "dialogs/about_box.h"
#include "dialogs/basic_items.h"
#include "dialogs/description.h"
#include "platform/scrollbar.h"
#include "toolbox/failure.h"

using namespace plat;

namespace {

// Opens dialog windows from small fixture templates and checks what they answer, show, transfer
// and report. Modal tests queue the user's steps first and then call RunModal, which plays them;
// modeless tests apply the same steps directly to the window handle. Message dialogs are diverted
// into the shared alerts list, so errors can be counted and no box waits for a user. The tests do
// not free a window after a modal run, while a window shown modeless or never run is ended by the
// test, through its handle or its native dialog. The last tests cover the About box and need no
// fixture.
const char* kFixtureDescription = R"(descriptions
  1104 "1;1;7;TStaticText 3 'labl';TEditText 4 'edit';TCheck 8 'chek';TRadio 9 'radi';TCluster 10 'grup';TPopup 11 'popu';TEditText 6 'edi2'"
  1105 "1;1;1;TEditText 6 'edi2'"
end
# The fixture's controls with only field 6 described.
dialog 1105 "Fields" 0 0 200 60
  edit 4 "" 70 8 80 12
  edit 6 "" 70 24 80 12
  button 1 "OK" 100 40 42 14 default
  button 2 "Cancel" 150 40 42 14
end
)";

// An object dialog window that counts the values that travel to the objects.
class TCountingDialog : public TSelectionDialogWindow {
 public:
  int transfers = 0;
  // The base method is not called, so a transfer is counted but no object is needed to receive it.
  void TransferItemToObject(TDialogItem*) override { ++transfers; }
};

// A stand-in of a value field (its class is what activation asks for).
class TValueFieldStandIn : public TEditText {
 public:
  SK_CLASS(536, TEditText)
};

class DialogWindow : public DialogTest {
 protected:
  void SetUp() override {
    Install(kFixtureDescription);
    // The handler needs no capture because alerts is static. It returns 1, the id of the OK button
    // in the message templates.
    Services().runMessageDialog = [](int16_t n, const PString& text) {
      alerts.push_back({n, text.c_str()});
      return 1;
    };
    alerts.clear();
  }
  // The cancel result is set to the dialog's own id, which is why a cancelled run answers 1104.
  // The window is opened with neither target nor owner, and is not yet shown or run.
  template <class T = TCountingDialog>
  T* OpenWindow(int16_t id = 1104) {
    auto* w = new T;
    DialogOpenRecord r;
    r.window = w;
    r.idCopy = r.cancelResult = id;
    r.dialogId = id;
    w->Open(r, nullptr, nullptr);
    return w;
  }
  // The cast is unchecked, so T must be the class that the description gives this item, or a base
  // of it. The result is null if the dialog has no such item.
  template <class T>
  static T* Item(TDialogWindow* w, int16_t number) {
    return ItemOf<T>(w->fNative, number);
  }
  struct Alert {
    int16_t number;
    std::string text;
  };
  static inline std::vector<Alert> alerts;
};

// Cancel and Escape both answer the cancel result. OK answers kBlankResult until SetResult has
// chosen another code, as the last case does.
TEST_F(DialogWindow, ModalRunsAnswerCancelAsTheIdAndOkAsTheChosenCode) {
  struct Case {
    std::vector<DialogStep> steps;
    bool chooseCode;
    int32_t answer;
  } cases[] = {
      {{PressButton(IDCANCEL)}, false, 1104},
      {{PressKey(VK_ESCAPE)}, false, 1104},
      {{PressButton(IDOK)}, false, int32_t(kBlankResult)},
      {{PressButton(IDOK)}, true, int32_t(MakeFourCharCode("done"))},
  };
  for (Case& c : cases) {
    TCountingDialog* w = OpenWindow();
    std::vector<DialogStep> steps;
    steps.push_back(Look([&](HWND dlg) {
      EXPECT_TRUE(IsWindowVisible(dlg));
      // The code is chosen while the dialog is running, before the step that presses OK.
      if (c.chooseCode) w->SetResult(MakeFourCharCode("done"));
      SaveDialogImage(dlg, ArtifactPath("DialogWindow.ModalRunsAnswerCancelAsTheIdAndOkAsTheChosenCode"));
    }));
    for (auto& s : c.steps) steps.push_back(s);
    QueueDialogAnswer(steps);
    EXPECT_EQ(w->RunModal(), c.answer);
    // The flag is global, so it has to be back at 0 after each run or it would carry over into the
    // next dialog.
    EXPECT_EQ(gCommitAtOnce, 0);
  }
  EXPECT_EQ(UnansweredDialogs(), 0);
}

TEST_F(DialogWindow, ProgramChangesNeverTransferOnlyTheUsersActionsDo) {
  TCountingDialog* w = OpenWindow();
  w->ShowModeless();
  HWND dlg = w->fNative->fHwnd;
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOW);
  auto* check = Item<TCheck>(w, 8);
  auto* edit = Item<TEditText>(w, 4);
  ASSERT_TRUE(check && edit);
  check->SetState(1, 1, 1);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 8), BST_CHECKED);
  check->SetState(2, 0, 1);
  check->Enable(1, 0);
  edit->SetText(PString("typed by the program"));
  edit->UpdateControl();
  // The global is put back to 0 so that the user's steps below do not start with a value left by
  // the program's own changes.
  gInControlChange = 0;
  EXPECT_EQ(w->transfers, 0);
  // The second SetState changed the value from 1 to 2, and the item remembers it although nothing
  // was transferred.
  EXPECT_EQ(check->fLastValue, 2);

  PressButton(8)(dlg);  // the user clicks the box: 2 becomes 1
  EXPECT_EQ(w->transfers, 1);
  EXPECT_EQ(check->fValue, 1);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 8), BST_CHECKED);
  TypeText(4, "42")(dlg);
  FocusItem(6)(dlg);  // the user leaves the field
  // One transfer came from the box and one from the field, so typing and leaving the field
  // together count once.
  EXPECT_EQ(w->transfers, 2);
  DestroyWindow(dlg);  // a modeless dialog goes with its window, and its dialog window with it
}

TEST_F(DialogWindow, ItemStatesShowInTheirControls) {
  TCountingDialog* w = OpenWindow();
  w->ShowModeless();
  HWND dlg = w->fNative->fHwnd;
  ShowWindow(dlg, SW_SHOW);
  auto* check = Item<TCheck>(w, 8);
  auto* radio = Item<TRadio>(w, 9);
  auto* label = Item<TStaticText>(w, 3);
  EXPECT_EQ(check->fCheckFlag, 1) << "from 'TChe' 8";
  struct Row {
    int16_t value;
    int check, radio;
  } rows[] = {{0, BST_UNCHECKED, BST_UNCHECKED}, {1, BST_CHECKED, BST_CHECKED},
              {2, BST_INDETERMINATE, BST_CHECKED}, {3, BST_UNCHECKED, BST_UNCHECKED}};
  for (const Row& r : rows) {
    check->SetState(r.value, 1, 1);
    radio->SetState(r.value, 1, 1);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 8), r.check) << r.value;
    EXPECT_EQ(IsDlgButtonChecked(dlg, 9), r.radio) << r.value;
  }
  // A click clears only a box whose value is 1; from 0, from the mixed value 2 and from -1 it goes
  // to 1.
  for (int16_t v : {0, 1, 2, -1}) EXPECT_EQ(check->NextValue(v), v == 1 ? 0 : 1);
  // 'Stat' 100 gives item 3 its shown and hidden texts.
  char text[64];
  GetDlgItemText(dlg, 3, text, sizeof text);
  EXPECT_STREQ(text, "Shown");
  // For an item with an entry in 'Stat', hiding swaps its text for the hidden one, and Show brings
  // the first text back.
  label->Hide(0);
  GetDlgItemText(dlg, 3, text, sizeof text);
  EXPECT_STREQ(text, "Hidden");
  label->Show();
  GetDlgItemText(dlg, 3, text, sizeof text);
  EXPECT_STREQ(text, "Shown");
  // A text field gives at most the 255 characters of a PString.
  SetDlgItemText(dlg, 4, std::string(300, 'a').c_str());
  PString got;
  Item<TEditText>(w, 4)->GetText(got);
  EXPECT_EQ(got.length(), 255);
  gInControlChange = 0;
  DestroyWindow(dlg);
}

TEST_F(DialogWindow, EnterInAnInvalidFieldAlertsOnceAndCancelNever) {
  {
    TCountingDialog* w = OpenWindow();
    ReplaceItem<TCheckedEdit>(w->fNative, 6);
    // Starting at -1 makes the test fail if the step that reads the count never runs.
    int alertsWhileOpen = -1;
    QueueDialogAnswer({TypeText(6, "bad"), PressKey(VK_RETURN), Look([&](HWND dlg) {
                         alertsWhileOpen = int(alerts.size());
                         EXPECT_TRUE(IsWindowVisible(dlg)) << "the dialog stays open";
                       }),
                       PressKey(VK_ESCAPE)});
    // Return is refused because ValidateText gives error 2 for "bad", and Escape then closes the
    // dialog with the text still invalid. The list holds one alert both during and after the run,
    // so Escape added none.
    EXPECT_EQ(w->RunModal(), 1104);
    EXPECT_EQ(alertsWhileOpen, 1);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].number, 299);
    EXPECT_EQ(alerts[0].text, "The field is empty.");
  }
  alerts.clear();
  // Here the dialog is cancelled straight from the invalid field, so the field loses its dialog
  // before any value was accepted, and still no alert may appear.
  for (DialogStep cancel : {PressButton(IDCANCEL), PressKey(VK_ESCAPE)}) {
    TCountingDialog* w = OpenWindow();
    ReplaceItem<TCheckedEdit>(w->fNative, 6);
    QueueDialogAnswer({TypeText(6, "bad"), cancel});
    EXPECT_EQ(w->RunModal(), 1104);
    EXPECT_TRUE(alerts.empty());
  }
  // Both globals must be back at their resting values, or fields in the next dialog would be
  // validated differently.
  EXPECT_EQ(gInValueError, 0);
  EXPECT_EQ(gValidateOnFocusLoss, 1);
}

TEST_F(DialogWindow, ValueErrorTexts) {
  struct Row {
    int32_t error;
    const char* text;
  } rows[] = {{2, "The field is empty."}, {9, "The value is not valid."}, {0, nullptr},
              {-108, "there is not enough memory"}};
  TCountingDialog* w = OpenWindow();
  for (const Row& r : rows) {
    alerts.clear();
    // The qualified name calls the base version directly, whatever a derived window overrides.
    w->TDialogWindow::ItemValueError(r.error, nullptr);
    if (!r.text) {
      EXPECT_TRUE(alerts.empty());
      continue;
    }
    ASSERT_EQ(alerts.size(), 1u) << r.error;
    EXPECT_EQ(alerts[0].text, r.text) << r.error;
  }
  // A field with a label names it; field 6 has none on its row.
  w->ShowModeless();
  ShowWindow(w->fNative->fHwnd, SW_SHOW);
  SetDlgItemText(w->fNative->fHwnd, 3, "&Mass");
  const struct {
    int16_t item;
    int32_t error;
    const char* text;
  } named[] = {{4, 2, "Mass: The field is empty."}, {4, -108, "Mass: there is not enough memory."},
               {6, 2, "The field is empty."}};
  for (const auto& n : named) {
    alerts.clear();
    w->TDialogWindow::ItemValueError(n.error, Item<TDialogItem>(w, n.item));
    ASSERT_EQ(alerts.size(), 1u) << n.text;
    EXPECT_EQ(alerts[0].text, n.text);
  }
  // This window was never run modally, so the test ends it through its native dialog.
  w->fNative->Free();
}

TEST_F(DialogWindow, ActivationFocusesTheFirstValueFieldOnly) {
  // The sort puts value fields after every other item: one comes first when the dialog
  // holds nothing else (1105), never past a label (1104).
  for (bool valueField : {true, false}) {
    TCountingDialog* w = OpenWindow(valueField ? 1105 : 1104);
    if (valueField) ReplaceItem<TValueFieldStandIn>(w->fNative, 6);
    HWND focused = nullptr, field4 = nullptr, field6 = nullptr;
    // The handles are read during the run, while the controls exist, and compared after it has
    // returned.
    QueueDialogAnswer({Look([&](HWND dlg) {
                         focused = GetFocus();
                         field4 = GetDlgItem(dlg, 4);
                         field6 = GetDlgItem(dlg, 6);
                       }),
                       PressButton(IDCANCEL)});
    w->RunModal();
    EXPECT_EQ(focused, valueField ? field6 : field4) << "first tab stop unless a value field sorts first";
  }
}

TEST_F(DialogWindow, TheDialogOnlyWidens) {
  TCountingDialog* w = OpenWindow();
  w->ShowModeless();
  HWND dlg = w->fNative->fHwnd;
  ShowWindow(dlg, SW_SHOW);
  RECT before;
  GetWindowRect(dlg, &before);
  MINMAXINFO mmi;
  // The structure is filled beforehand to show which limits the dialog sets: the height drops from
  // 4000 to the present one, while the greatest width stays 4000.
  mmi.ptMaxTrackSize = {4000, 4000};
  SendMessage(dlg, WM_GETMINMAXINFO, 0, LPARAM(&mmi));
  EXPECT_EQ(mmi.ptMinTrackSize.x, before.right - before.left);
  EXPECT_EQ(mmi.ptMinTrackSize.y, before.bottom - before.top);
  EXPECT_EQ(mmi.ptMaxTrackSize.y, before.bottom - before.top);
  EXPECT_EQ(mmi.ptMaxTrackSize.x, 4000);
  // Widening by 50: the fields widen, the label after field 4 moves right.
  RECT field, label;
  GetWindowRect(GetDlgItem(dlg, 4), &field);
  GetWindowRect(GetDlgItem(dlg, 5), &label);
  // The window grows by 50 in width only. Field 4 takes up all 50, and the unit label to its right
  // shifts by 50 without getting wider.
  MoveWindow(dlg, before.left, before.top, before.right - before.left + 50, before.bottom - before.top, TRUE);
  RECT field2, label2;
  GetWindowRect(GetDlgItem(dlg, 4), &field2);
  GetWindowRect(GetDlgItem(dlg, 5), &label2);
  EXPECT_EQ(field2.right - field2.left, field.right - field.left + 50);
  EXPECT_EQ(label2.left, label.left + 50);
  EXPECT_EQ(label2.right - label2.left, label.right - label.left);
  DestroyWindow(dlg);
}

TEST_F(DialogWindow, TheHelpButtonSaysHelpIsNotInstalled) {
  TCountingDialog* w = OpenWindow();
  // The Help button leaves the dialog open, so a second step is needed to end the run.
  QueueDialogAnswer({PressButton(998), PressButton(IDCANCEL)});
  w->RunModal();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].number, 998);
  EXPECT_EQ(alerts[0].text, "Help is not installed on this computer.");
}

TEST_F(DialogWindow, TheFactoryMakesTheClassOfEachId) {
  struct Row {
    int16_t id;
    int16_t classId;
  } rows[] = {{1104, 514}, {2000, 0}, {3002, 346}};
  for (const Row& r : rows) {
    TDialogWindow* w = NewDialogWindow(r.id, nullptr);
    if (r.classId == 0) {
      EXPECT_EQ(w, nullptr) << r.id;
      continue;
    }
    // A dynamic_cast of null gives null, so a failed creation passes this branch and is caught by
    // the assertion below.
    if (auto* progress = dynamic_cast<TProgressIndicator*>(w)) {
      // The progress indicator, free (its dialog is the program's template).
      EXPECT_EQ(progress->ClassId(), r.classId);
      EXPECT_EQ(progress->fOwner, nullptr);
      progress->Free();
      continue;
    }
    ASSERT_NE(w, nullptr) << r.id;
    EXPECT_EQ(w->ClassId(), r.classId);
    EXPECT_EQ(w->fCancelResult, r.id);
    w->fNative->Free();
  }
}

// A stand-in of the slider item: what its scroll bar tells it.
class TSliderStandIn : public TDialogItem {
 public:
  SK_CLASS(542, TDialogItem)
  std::vector<int> tracked;
  int changes = 0;
  // The position is only recorded and the scroll bar is not moved, which the numbers in the next
  // test depend on.
  void TrackTo(int16_t position) override { tracked.push_back(position); }
  void Changed() override { ++changes; }
};

TEST_F(DialogWindow, TheSlidersBarGoesToTheRangesEndsAndLeavingItChangesNothingUnlessItMoved) {
  TCountingDialog* w = OpenWindow();
  auto* slider = new TSliderStandIn;
  InitDialogItem(slider, w->fNative, 12, MakeFourCharCode("slid"));
  // The control is made and linked to its item before the item joins the dialog, the same order
  // ReplaceItem uses.
  w->fNative->NewControl(kOwlScrollBar, 12)->LinkItem(slider);
  w->fNative->AddItem(slider);
  w->ShowModeless();
  HWND dlg = w->fNative->fHwnd;
  ShowWindow(dlg, SW_SHOW);
  HWND bar = GetDlgItem(dlg, 12);
  ASSERT_NE(bar, nullptr);
  SetScrollRange(bar, SB_CTL, 10, 50, FALSE);
  SetScrollPos(bar, SB_CTL, 30, FALSE);
  auto scroll = [&](int code) {
    // A scroll bar control reports to its parent, with the scroll code in the low word and its own
    // handle in the last parameter.
    SendMessage(dlg, WM_HSCROLL, WPARAM(MAKELONG(WORD(code), 0)), LPARAM(reinterpret_cast<intptr_t>(bar)));
  };
  scroll(SB_TOP);
  scroll(SB_BOTTOM);
  scroll(SB_LINEDOWN);
  EXPECT_EQ(slider->tracked, (std::vector<int>{50, 10, 31}));
  EXPECT_EQ(slider->changes, 3);
  SetFocus(bar);
  FocusItem(4)(dlg);  // leaving the bar where it was
  EXPECT_EQ(slider->tracked.size(), 3u);
  SetFocus(bar);
  // Setting the position by call sends no scroll message, so the move from 30 to 44 is noticed
  // only when the focus leaves the bar.
  SetScrollPos(bar, SB_CTL, 44, FALSE);
  FocusItem(4)(dlg);
  EXPECT_EQ(slider->tracked.back(), 44);
  DestroyWindow(dlg);
}

TEST_F(DialogWindow, APaletteIsMadeHiddenAndItsCloseOnlyHidesIt) {
  // Installing again releases the library that SetUp loaded and compiles a new one with the
  // palette's template added; the alert handler stays in place.
  Install(std::string(kFixtureDescription) + "dialog 10000 \"Palette\" 0 0 100 40\n  edit 4 \"\" 8 8 80 12\n  button 2 \"Close\" 50 24 42 14\nend\n");
  TDialogWindow* palette = NewDialogWindow(10000, nullptr);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette->ClassId(), 455);
  HWND h = palette->fNative->fHwnd;
  ASSERT_TRUE(IsWindow(h));
  EXPECT_FALSE(IsWindowVisible(h));
  EXPECT_EQ(ListGetSize(palette->fNative->fItems), 0) << "a palette keeps no items";
  // The palette is shown before each way of closing it, since a window that is already hidden
  // could not prove that closing hides it.
  ShowWindow(h, SW_SHOW);
  SendMessage(h, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(h));
  EXPECT_FALSE(IsWindowVisible(h));
  ShowWindow(h, SW_SHOW);
  PressButton(IDCANCEL)(h);
  EXPECT_TRUE(IsWindow(h));
  EXPECT_FALSE(IsWindowVisible(h));
  DestroyWindow(h);
}

TEST(AboutBox, FreeMemoryFormat) {
  struct Row {
    int32_t kb;
    const char* text;
  } rows[] = {{999, "999 KB"}, {12345, "12,345 KB"}, {1000, "1,000 KB"}, {0, "0 KB"}};
  for (const Row& r : rows) EXPECT_EQ(FormatFreeMemory(r.kb), r.text);
}

TEST(AboutBox, ShownFromTheLibraryAndClosedByScript) {
  DialogTestApp();
  HINSTANCE library = LoadLibrary(kResourceLibraryName);
  ASSERT_NE(library, nullptr) << LoadLibraryError();
  // This test has no fixture, so it sets the resource library and scripting itself and must undo
  // both before freeing the library.
  SetResourceInstance(library);
  SetDialogScripting(true);
  std::string memory, coprocessor, disk;
  QueueDialogAnswer({Look([&](HWND dlg) {
                       // The texts are copied out during the run, because the controls are gone
                       // once RunAboutBox returns. Memory and disk space vary by machine, so only
                       // their units are checked.
                       char t[64];
                       GetDlgItemText(dlg, 103, t, sizeof t);
                       memory = t;
                       GetDlgItemText(dlg, 104, t, sizeof t);
                       coprocessor = t;
                       GetDlgItemText(dlg, 105, t, sizeof t);
                       disk = t;
                       QDir().mkpath(SK_ARTIFACTS_DIR);
                       SaveDialogImage(dlg, std::string(SK_ARTIFACTS_DIR) + "/AboutBox.ShownFromTheLibraryAndClosedByScript.png");
                     }),
                     PressButton(IDOK)});
  RunAboutBox(nullptr);
  EXPECT_EQ(UnansweredDialogs(), 0);
  EXPECT_NE(memory.find(" KB"), std::string::npos) << memory;
  EXPECT_EQ(coprocessor, "installed");
  EXPECT_NE(disk.find(" MB"), std::string::npos) << disk;
  SetDialogScripting(false);
  SetResourceInstance(nullptr);
  FreeLibrary(library);
}

}  // namespace
