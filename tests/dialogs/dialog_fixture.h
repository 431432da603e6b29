// A test resource pack of fixture dialogs, installed as the resource library, with a Qt
// application (offscreen) for the controls' widgets, scripted answers on and the alerts
// counted.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include <string>
#include <vector>

#include "dialogs/basic_items.h"
#include "dialogs/description.h"
#include "dialogs/dialog_window.h"
#include "platform/dialog.h"
#include "platform/resource_library.h"
#include "rc_compile.h"
#include "tests/platform/qt_app.h"
#include "toolbox/resources.h"
#include "toolbox/services.h"

inline QApplication* DialogTestApp() { return TestApp(); }

// Templates and descriptions the tests share; each test adds its own sources.
inline const char* kFixtureResources = R"(
stringlist 1100
  299 "^0"
  998 "Help is not installed on this computer."
  1502 "^0 Choose OK to take back the previous text."
end
stringlist 300
  1 "The value is not valid."
  2 "The field is empty."
end
stringlist 1400
  1 "there is not enough memory"
end
errs 128
  list 1400
  -108 -108 1
end
dialog 299 "SK" 0 0 200 64
  static 100 "" 8 8 184 32
  button 1 "OK" 150 44 42 14 default
end
dialog 1502 "SK" 0 0 200 64
  static 100 "" 8 8 184 32
  button 1 "OK" 104 44 42 14 default
  button 2 "Cancel" 150 44 42 14
end
dialog 998 "Help" 0 0 200 56
  static 100 "" 8 8 184 24
  button 1 "OK" 150 36 42 14 default
end
# The fixture dialog: a label, two fields, a check box, a radio button, a group box,
# a popup and the standard buttons.
dialog 1104 "Fixture" 0 0 200 120
  static 3 "Label" 8 8 60 10
  edit 4 "" 70 8 80 12
  static 5 "m" 154 8 20 10
  edit 6 "" 70 24 80 12
  check 8 "Check" 8 40 60 12
  radio 9 "Radio" 8 54 60 12
  group 10 "Group" 100 40 90 40
  combo 11 "" 8 70 80 40
  button 1 "OK" 100 100 42 14 default
  button 2 "Cancel" 150 100 42 14
  button 998 "Help" 8 100 42 14
  scrollbar 12 "" 100 84 90 10
end
resource "Stat" 100
  i16 1
  fixed 32 "Shown"
  fixed 32 "Hidden"
  i16 3
end
resource "TChe" 8
  i16 1
end
)";

// An edit field whose text "bad" is invalid (error 2), as a value field's would be.
class TCheckedEdit : public TEditText {
 public:
  int32_t ValidateText() override {
    PString t;
    GetText(t);
    return std::string(t.c_str()) == "bad" ? 2 : 0;
  }
};

// The dialog's item `number`, or null.
template <class T = TDialogItem>
T* ItemOf(TNativeDialog* d, int16_t number) {
  for (int32_t i = 1; i <= ListGetSize(d->fItems); ++i)
    if (auto* item = static_cast<TDialogItem*>(ListAt(i, d->fItems)); item->fItemNumber == number)
      return static_cast<T*>(item);
  return nullptr;
}

// Replaces the description's item `number` by an item of class T on the same control.
template <class T>
T* ReplaceItem(TNativeDialog* d, int16_t number) {
  TDialogItem* old = ItemOf(d, number);
  TNativeControl* control = old->GetControl();
  const FourCharCode code = old->fCode;
  d->RemoveItem(old);
  control->fItem = nullptr;
  old->fControl = nullptr;
  old->Free();
  auto* item = new T;
  InitDialogItem(item, d, number, code);
  item->fEnabled = 1;
  control->LinkItem(item);
  d->AddItem(item);
  SortDialogItems(d);
  return item;
}

class DialogTest : public testing::Test {
 protected:
  // Sources beyond the shared ones, for the tests that need their own descriptions.
  void Install(const std::string& extra = "") {
    DialogTestApp();
    if (instance_) {
      SetResourceInstance(nullptr);
      plat::FreeLibrary(instance_);
      instance_ = nullptr;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(rc::Compile({{"fixture", kFixtureResources}, {"extra", extra}}, &bytes, &error)) << error;
    instance_ = plat::LoadLibraryFromBytes(std::move(bytes));
    ASSERT_NE(instance_, nullptr) << plat::LoadLibraryError();
    SetResourceInstance(instance_);
    plat::ClearDialogAnswers();
    plat::SetDialogScripting(true);
    gPresetReason = PString();
  }
  void TearDown() override {
    plat::SetDialogScripting(false);
    plat::ClearDialogAnswers();
    Services().runMessageDialog = nullptr;
    SetResourceInstance(nullptr);
    if (instance_) plat::FreeLibrary(instance_);
    instance_ = nullptr;
  }
  static std::string ArtifactPath(const std::string& name) {
    QDir().mkpath(SK_ARTIFACTS_DIR);
    return std::string(SK_ARTIFACTS_DIR) + "/" + name + ".png";
  }
  plat::HINSTANCE instance_ = nullptr;
};
