// The items that edit objects, on a live object dialog over stand-in objects: what the
// objects show in each kind of item (one value, mixed, disabled), and what the user's changes
// send back (captured commands).
#include <QImage>

#include <memory>

#include "app/property_commands.h"
#include "dialog_fixture.h"
#include "engine/engine.h"
#include "dialogs/popups.h"
#include "dialogs/text_items.h"
#include "dialogs/value_edit_fields.h"
#include "platform/scrollbar.h"
#include "toolbox/failure.h"
#include "world/equation.h"
#include "world/link.h"
#include "world/unithandler.h"

using namespace plat;

namespace {

// The numbers are tied together. Field 30 has label 29, unit 31 and slider 79, which is 30 + 49,
// and the slider's preset is button 91. Popup 40 lists entries 500 to 502 and takes their values
// 10, 20 and 30 from "mCmd" 500. Radio 50 governs field 24. The third number of the description
// must equal its count of items, eleven; adding an item means changing it.
const char* kValueResources = R"(descriptions
  1106 "1;1;11;TCheck 8 'chek';TMEditText 20 'name';TMNumberText 22 'shrt';TMNumberText 24 'smal';TSVEdit 30 'mass';TMSlider 79 'mass';TMNumberPopup 40 'matl';TRGBPopup 42 'colr';TMRadio 50 'rada';TMRadio 51 'radb';TSKREdit 60 'real'"
end
dialog 1106 "Values" 0 0 240 170
  check 8 "Check" 8 8 60 12
  edit 20 "" 70 8 80 12
  edit 22 "" 70 24 80 12
  edit 24 "" 70 40 80 12
  static 29 "Mass" 8 56 60 10
  edit 30 "" 70 56 80 12
  static 31 "" 154 56 40 10
  scrollbar 79 "" 8 72 150 10
  button 91 "10" 160 72 30 12
  combo 40 "" 8 90 80 60
  combo 42 "" 100 90 80 60
  radio 50 "A" 8 110 40 12
  radio 51 "B" 50 110 40 12
  edit 60 "" 70 126 80 12
  button 1 "OK" 140 150 42 14 default
  button 2 "Cancel" 190 150 42 14
end
resource "U7Po" 40
  i16 500 0 2
  cstr "MatN"
end
resource "MatN" 500
  cstr "Wood"
end
resource "MatN" 501
  cstr "Steel"
end
resource "MatN" 502
  cstr "Ice"
end
resource "mCmd" 500
  i16 3 10 20 30
end
resource "TMPo" 40
  i16 0 0
  cstr "Mixed"
end
resource "U7Po" 42
  i16 600 0 3
  cstr "ColN"
end
resource "ColN" 600
  cstr "None"
end
resource "ColN" 601
  cstr "Red"
end
resource "ColN" 602
  cstr "Blue"
end
resource "ColN" 603
  cstr "Other"
end
resource "TMPo" 42
  i16 0 0
  cstr ""
end
resource "RGBa" 42
  text "    "
  text "    "
  text "    "
  i16 4
  u8 255 255 255 0 255 0 0 0 0 0 255 0 0 0 0 0
  fixed 33 ""
  cstr "Basic"
end
resource "Slid" 79
  fixed 32 "0"
  fixed 32 "100"
  i16 1 91
end
resource "SBut" 91
  cstr "10"
end
resource "TMNu" 24
  i32 0 100
end
resource "MRad" 50
  i16 1 1 24
  text "smal"
end
)";

// Takes a literal of exactly four characters; another length does not compile.
constexpr FourCharCode C(const char (&s)[5]) { return MakeFourCharCode(s); }
constexpr UnitCode kLengthUnit = 0x00000001;

// An edited object: one property of each kind.
class TProp : public TLink {
 public:
  // The object owns its equation.
  ~TProp() override {
    if (mass) mass->Free();
  }
  // material starts at 10, the value of Wood, so a fresh object matches an entry of the popup.
  // radio is 1 or 2 for the selected button and 0 for neither. Setting answers to 0 makes the
  // getters below decline, as an object without these properties would.
  int16_t check = 0, shrt = 0, material = 10, radio = 0, answers = 1;
  PString name;
  TEquation* mass = nullptr;
  // So low that the fields are in effect unbounded below until a test sets a limit.
  Extended massLow = -3.4e38L, real = 0;
  SKColor colour{};

  // The getters share one pattern: 0 or null for an unknown code or a silent object, otherwise the
  // value is filled in and the result is nonzero.
  int16_t GetBooleanProperty(FourCharCode code, int16_t* v, int16_t* e) override {
    if (code != C("chek") || !answers) return 0;
    *v = check;
    *e = 1;
    return 1;
  }
  int16_t GetStringProperty(FourCharCode code, PString* v, int16_t*) override {
    if (code != C("name") || !answers) return 0;
    *v = name;
    return 1;
  }
  // One number serves both codes, so fields 22 and 24 show the same value and differ in their
  // limits alone.
  int16_t GetShortProperty(FourCharCode code, int16_t* v, int16_t*) override {
    if ((code != C("shrt") && code != C("smal")) || !answers) return 0;
    *v = shrt;
    return 1;
  }
  // Hands out the object's own equation, not a copy. The upper limit is left as the caller set it.
  TEquation* GetValueProperty(FourCharCode code, Extended* lower, Extended*, UnitCode* unit, int16_t*) override {
    if (code != C("mass") || !answers) return nullptr;
    *lower = massLow;
    *unit = kLengthUnit;
    return mass;
  }
  int16_t GetRealProperty(FourCharCode code, Extended* v, Extended*, Extended*, UnitCode* unit, int16_t*) override {
    if (code != C("real") || !answers) return 0;
    *v = real;
    *unit = kLengthUnit;
    return 1;
  }
  int16_t GetPopupProperty(FourCharCode code, int16_t* v, int16_t*) override {
    if (code != C("matl") || !answers) return 0;
    *v = material;
    return 1;
  }
  int16_t GetColorProperty(FourCharCode code, SKColor* v, int16_t*) override {
    if (code != C("colr") || !answers) return 0;
    *v = colour;
    return 1;
  }
  // Each button has its own code and gets 1 if it is the selected one: with radio at 2, "rada"
  // reads 0 and "radb" reads 1.
  int16_t GetRadioProperty(FourCharCode code, int16_t* v, int16_t*) override {
    if ((code != C("rada") && code != C("radb")) || !answers) return 0;
    *v = int16_t(radio == (code == C("rada") ? 1 : 2));
    return 1;
  }
};

// The caller gets an initialized object and must free it; Add passes that duty on to the fixture's
// list.
TProp* NewProp(Extended mass) {
  auto* p = new TProp;
  p->Initialize();
  p->mass = NewEquation();
  p->mass->SetValue(mass);
  return p;
}

// What a captured command carries.
struct Sent {
  // The code is 0 for a command that carries no property.
  FourCharCode code;
  int16_t targets;
  // The value as text. Reals go through std::to_string, so 2.5 is kept as "2.500000", and a
  // formula gets a leading '='.
  std::string value;
};

// An object dialog that keeps the commands its items make instead of performing them.
class TCapturingDialog : public TSelectionDialogWindow {
 public:
  std::vector<Sent> sent;
  // Takes the place of performing the command: it notes what the command carries and frees it. The
  // objects never change, so a later refresh brings their old values back.
  void PostChangeCommand(TCommand* command, int16_t) override {
    auto* c = static_cast<TPropertyCommand*>(command);
    // The property code is read only after skMember accepts the command.
    Sent s{skMember(command, 380) ? c->fPropertyCode : 0, 0, ""};
    // The number of objects the dialog is editing, or 0 without a target list.
    if (fTargets) s.targets = int16_t(ListGetSize(fTargets));
    if (auto* b = dynamic_cast<TSetShortCommand*>(command)) s.value = std::to_string(b->fValue);
    if (auto* b = dynamic_cast<TSetBooleanCommand*>(command)) s.value = std::to_string(b->fValue);
    if (auto* b = dynamic_cast<TSetPopupCommand*>(command)) s.value = std::to_string(b->fValue);
    if (auto* b = dynamic_cast<TSetStringCommand*>(command)) s.value = b->fValue.c_str();
    if (auto* b = dynamic_cast<TSetRealCommand*>(command)) s.value = std::to_string(double(b->fValue));
    if (auto* b = dynamic_cast<TSetColorCommand*>(command))
      s.value = std::to_string(b->fValue.red) + "," + std::to_string(b->fValue.green) + "," + std::to_string(b->fValue.blue);
    if (auto* b = dynamic_cast<TSetValueObjectCommand*>(command)) {
      PString t;
      b->fValue->GetText(&t);
      // The '=' keeps a formula apart from a number in the comparisons.
      s.value = b->fValue->IsFormula() ? std::string("=") + t.c_str() : std::to_string(double(b->fValue->fValue));
    }
    sent.push_back(s);
    command->Free();
  }
};

// Display unit of lengths: centimetres (one display unit is 0.01 stored units).
class TCentiHandler : public TUnitHandler {
 public:
  // Both directions must agree: 250 typed times 0.01 is stored as 2.5, and FormatValue turns 2.5
  // back into 250. Other units pass through unchanged.
  void GetFromDisplayFactor(UnitCode code, Extended* out) override { *out = code == kLengthUnit ? 0.01L : 1; }
  void GetUnitName(UnitCode code, PString* out) override { *out = PString(code == kLengthUnit ? "cm" : ""); }
  void FormatValue(UnitCode code, int16_t, int16_t, Extended value, PString* out) override {
    if (code == kLengthUnit) value *= 100;
    RealToPStr(NumberFormat{0, 7}, value, *out);
  }
};

class ValueItems : public DialogTest {
 protected:
  // Formulas are checked by the engine.
  static void SetUpTestSuite() { init_engine(); }
  static void TearDownTestSuite() { free_engine(); }
  void SetUp() override {
    Install(kValueResources);
    // Answers a message at once with 1 and counts it, so a refused entry does not stop the test at
    // a dialog.
    Services().runMessageDialog = [](int16_t, const PString&) {
      ++alerts;
      return 1;
    };
    // The counter is static and would carry over from the test before.
    alerts = 0;
    targets_ = NewList();
  }
  // The window goes first, while the objects and the unit handler that its items use still exist.
  // The objects are freed one by one before their list.
  void TearDown() override {
    if (dlg_ && IsWindow(dlg_)) DestroyWindow(dlg_);
    for (int32_t i = 1; i <= ListGetSize(targets_); ++i) ListAt(i, targets_)->Free();
    targets_->Free();
    if (units_) units_->Free();
    DialogTest::TearDown();
  }
  // The open dialog works on this same list, so an object added later takes part from the next
  // RefreshItems on.
  TProp* Add(Extended mass) {
    TProp* p = NewProp(mass);
    ListInsertLast(p, targets_);
    return p;
  }
  // Opens the dialog modeless over the targets, shown and filled.
  TCapturingDialog* Open(bool withUnits = false) {
    auto* w = new TCapturingDialog;
    DialogOpenRecord r;
    r.window = w;
    r.idCopy = r.cancelResult = 1106;
    r.dialogId = 1106;
    w->Open(r, nullptr, nullptr);
    w->ShowModeless();
    dlg_ = w->fNative->fHwnd;
    ShowWindow(dlg_, SW_SHOW);
    w->SetDialogTarget(targets_, nullptr, nullptr, 1);
    // Set before the items are filled, so that the first texts are already in display units.
    if (withUnits) {
      units_ = new TCentiHandler;
      w->SetUnitHandler(units_);
    }
    w->fNotShownYet = 0;
    // Filled by a direct call, so the items show the objects' values when Open returns.
    w->RefreshItems();
    return w;
  }
  template <class T>
  T* Item(TCapturingDialog* w, int16_t n) {
    return ItemOf<T>(w->fNative, n);
  }
  std::string Text(int id) {
    // Zeroed, so a number without a control reads as an empty string.
    char buf[256] = {};
    GetDlgItemText(dlg_, id, buf, sizeof buf);
    return buf;
  }
  // The user types into a field and leaves it.
  void Type(int id, const std::string& text) {
    TypeText(id, text)(dlg_);
    // Losing the focus is what makes a field check and send its text. Field 20 is left for 22, the
    // others for 20, so the focus always moves to a different field.
    FocusItem(id == 20 ? 22 : 20)(dlg_);
  }
  std::vector<std::string> Entries(TResListPopup* p) {
    std::vector<std::string> out;
    for (int i = 0; i < p->EntryCount(); ++i) out.push_back(p->EntryText(i));
    return out;
  }

  // Static, so that the message handler can count without a capture.
  static inline int alerts = 0;
  TObjectList* targets_ = nullptr;
  TCentiHandler* units_ = nullptr;
  HWND dlg_ = nullptr;
};

TEST_F(ValueItems, AgreeingObjectsShowTheirValueAndDisagreeingOnesShowMixed) {
  TProp* a = Add(3);
  TProp* b = Add(3);
  a->check = b->check = 1;
  a->name = b->name = PString("ball");
  a->shrt = b->shrt = 7;
  a->material = b->material = 20;
  a->colour = b->colour = SKColor{0xFF00, 0, 0};  // red: blue and green 0
  TCapturingDialog* w = Open();
  EXPECT_EQ(Item<TCheck>(w, 8)->fValue, 1);
  EXPECT_EQ(Text(20), "ball");
  EXPECT_EQ(Text(22), "7");
  EXPECT_EQ(Text(30), "3");
  auto* material = Item<TMNumberPopup>(w, 40);
  EXPECT_EQ(Entries(material), (std::vector<std::string>{"Wood", "Steel", "Ice"}));
  // Positions start at 0, so the value 20 selects Steel at 1.
  EXPECT_EQ(material->SelectedPosition(), 1);
  EXPECT_EQ(Item<TRGBPopup>(w, 42)->SelectedPosition(), 1);
  SaveDialogImage(dlg_, ArtifactPath("ValueItems.AgreeingObjects"));

  b->check = 0;
  b->name = PString("cube");
  b->mass->SetValue(4);
  b->material = 30;
  b->colour = SKColor{0, 0xFF00, 0};
  w->RefreshItems();
  // 2 is the mixed state of a check box, next to 0 and 1.
  EXPECT_EQ(Item<TCheck>(w, 8)->fValue, 2);
  EXPECT_EQ(IsDlgButtonChecked(dlg_, 8), BST_INDETERMINATE);
  EXPECT_EQ(Text(20), "");
  EXPECT_EQ(Text(30), "");
  EXPECT_EQ(Item<TMSlider>(w, 79)->fBlank, 1);
  // The extra first entry moves the others down by one, and '_' marks the values that some object
  // holds: 20 for Steel and 30 for Ice.
  EXPECT_EQ(Entries(material), (std::vector<std::string>{"Mixed", "Wood", "_Steel", "_Ice"}));
  EXPECT_EQ(material->SelectedPosition(), 0);
  int16_t position = 0;
  // The extra entry is no choice, so there is no position to hand out.
  EXPECT_FALSE(material->GetChoice(&position));
  EXPECT_EQ(Item<TRGBPopup>(w, 42)->SelectedPosition(), 0);
  SaveDialogImage(dlg_, ArtifactPath("ValueItems.MixedObjects"));

  // Leaving the mixed fields empty changes nothing; a choice applies to both objects.
  FocusItem(20)(dlg_);
  FocusItem(30)(dlg_);
  FocusItem(22)(dlg_);
  EXPECT_TRUE(w->sent.empty());
  // With "Mixed" at 0, position 3 is Ice, whose value is 30.
  SelectEntry(40, 3)(dlg_);
  ASSERT_EQ(w->sent.size(), 1u);
  EXPECT_EQ(w->sent[0].code, C("matl"));
  EXPECT_EQ(w->sent[0].value, "30");
  // One command for both objects, not one for each.
  EXPECT_EQ(w->sent[0].targets, 2);

  // Refilled, the marks and the extra entry go again.
  b->material = 20;
  w->RefreshItems();
  EXPECT_EQ(Entries(material), (std::vector<std::string>{"Wood", "Steel", "Ice"}));

  // No object answers: a check box shows 0, disabled.
  a->answers = b->answers = 0;
  w->RefreshItems();
  EXPECT_EQ(Item<TCheck>(w, 8)->fValue, 0);
  // The 0 alone would look like a plain unchecked box; being disabled tells it apart.
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg_, 8)));
}

TEST_F(ValueItems, NumberFieldsReadThirtyTwoBitsAndSendWithinSixteen) {
  Add(1);
  TCapturingDialog* w = Open();
  // Field 22 has no limits of its own: it takes 40000 and sends it cut to 32767, and the negative
  // end is -32767, not -32768. Field 24 is limited to 0 to 100 and refuses 40000 and -1 with an
  // alert, as it does "abc".
  struct Case {
    int id;
    const char* typed;
    const char* sent;  // null: refused or nothing sent
    int alerts;
  } cases[] = {
      {22, "40000", "32767", 0},  {22, "-40000", "-32767", 0}, {22, "12", "12", 0},
      {24, "40000", nullptr, 1},  {24, "-1", nullptr, 1},      {24, "abc", nullptr, 1},
      {24, "55", "55", 0},
  };
  for (const Case& c : cases) {
    w->sent.clear();
    alerts = 0;
    Type(c.id, c.typed);
    EXPECT_EQ(alerts, c.alerts) << c.typed;
    if (c.sent) {
      ASSERT_EQ(w->sent.size(), 1u) << c.typed;
      EXPECT_EQ(w->sent[0].value, c.sent);
    } else {
      EXPECT_TRUE(w->sent.empty()) << c.typed;
    }
    // Puts the objects' value back into the field, so that a refused or sent text does not affect
    // the next case.
    w->RefreshItems();
  }
  auto* small = Item<TMNumberText>(w, 24);
  EXPECT_EQ(small->ValidateText(), 0) << "a field showing the objects' value";
  small->SetNumberText(1, 150);
  // Text set by the program is brought into the limits, 150 to 100, where the same number typed by
  // the user would be refused.
  EXPECT_EQ(Text(24), "100");
  EXPECT_EQ(small->fMinimum, 0);
  // Without a "TMNu" resource the upper limit is the largest 32-bit number.
  EXPECT_EQ(Item<TMNumberText>(w, 22)->fMaximum, 2147483647);
}

TEST_F(ValueItems, ValueFieldsStoreInternalUnitsAndKeepTheTypedText) {
  TProp* a = Add(3);
  // A lower limit of 0 makes the -5 further down an error.
  a->massLow = 0;
  TCapturingDialog* w = Open(true);
  auto* mass = Item<TSVEdit>(w, 30);
  // The stored 3 is shown as 3 * 100.
  EXPECT_EQ(Text(30), "300");
  EXPECT_EQ(Text(31), "cm");

  Type(30, "250");
  EXPECT_EQ(alerts, 0);
  ASSERT_EQ(w->sent.size(), 1u);
  // The 250 typed is multiplied by 0.01 before it is sent.
  EXPECT_EQ(w->sent[0].value, std::to_string(2.5));
  EXPECT_EQ(Text(30), "250");
  EXPECT_EQ(mass->fEquation->fValue, 2.5L);

  // The objects' own value typed again: shown in the handler's format, nothing sent.
  w->sent.clear();
  w->RefreshItems();
  // 300.0 converts to 3, the value the objects hold, so there is nothing to send.
  Type(30, "300.0");
  EXPECT_TRUE(w->sent.empty());
  EXPECT_EQ(Text(30), "300");
  EXPECT_EQ(mass->fChanged, 0);

  // A formula is taken as typed, whatever its dimension, and switches the field to formula mode.
  Type(30, "10*time");
  ASSERT_EQ(w->sent.size(), 1u);
  EXPECT_EQ(w->sent[0].value, "=10*time");
  EXPECT_EQ(mass->fShowsNumber, 0);

  // Below the objects' range: refused, the last accepted text back.
  w->sent.clear();
  alerts = 0;
  // -5 becomes -0.05, below the limit of 0.
  Type(30, "-5");
  EXPECT_EQ(alerts, 1);
  EXPECT_TRUE(w->sent.empty());
  EXPECT_EQ(Text(30), "10*time");

  // Numbers only: a formula is error 4; an empty field over agreeing objects is error 1.
  auto* real = Item<TSKREdit>(w, 60);
  // The text is set and checked directly, without leaving the field, so no alert is counted and no
  // command is made.
  SetDlgItemText(dlg_, 60, "2*time");
  EXPECT_EQ(real->ValidateText(), kNotANumber);
  SetDlgItemText(dlg_, 60, "");
  EXPECT_EQ(real->ValidateText(), kFieldEmpty);
}

TEST_F(ValueItems, DifferentUnitsCountAsDifferentValues) {
  Add(2);
  Add(2);
  TCapturingDialog* w = Open();
  auto* mass = Item<TSVEdit>(w, 30);
  EXPECT_EQ(mass->fValuesDiffer, 0);
  // Starts a new collection; without it the values gathered at opening would count too.
  mass->BeginValues();
  TEquation* two = NewEquation();
  two->SetValue(2);
  mass->SetValueObject(*two, -1, 1e9L, kLengthUnit);
  // The value is 2 again but the unit is not, and that alone makes the values differ. The limits
  // narrow to what both allow: -1 to 1e9 and 0 to 5 leave 0 to 5.
  mass->SetValueObject(*two, 0, 5, kLengthUnit + 1);
  EXPECT_EQ(mass->fValuesDiffer, 1);
  EXPECT_EQ(mass->fCollectedUnit, kUndefinedUnit);
  EXPECT_EQ(mass->fMinValue, 0);
  EXPECT_EQ(mass->fMaxValue, 5);
  // The field does not take over the equation passed to it.
  two->Free();
}

TEST_F(ValueItems, TheSliderMapsPositionsToValuesBothWays) {
  Add(40);
  TCapturingDialog* w = Open();
  auto* slider = Item<TMSlider>(w, 79);
  HWND bar = GetDlgItem(dlg_, 79);
  ASSERT_TRUE(slider && bar);
  ASSERT_EQ(slider->fPartner, Item<TSVEdit>(w, 30));
  EXPECT_EQ(slider->fButtonCount, 1);
  // The bar's range is fixed here so that the expected values do not depend on its size on the
  // screen.
  SetScrollRange(bar, SB_CTL, 0, 100, FALSE);
  struct Case {
    int16_t position;
    // Position 0 is the top value: over 0 to 100, position 25 gives 100 - 25 = 75. Positions
    // outside the bar count as its nearer end, so -3 gives 100 and 120 gives 0.
    Extended value;
  } table[] = {{25, 75}, {0, 100}, {-3, 100}, {100, 0}, {120, 0}, {50, 50}};
  for (const Case& c : table) EXPECT_EQ(slider->PositionToValue(c.position), c.value) << c.position;
  SetScrollRange(bar, SB_CTL, 0, 99, FALSE);
  // 100 - 33 * 100 / 99 is 66.666..., rounded to two decimals.
  EXPECT_EQ(slider->PositionToValue(33), 66.67L);
  // The way back has to round as well: 66.67 lies at 32.9967 on the bar, and cutting off the
  // decimals would give 32 instead of 33.
  for (int16_t p = 0; p <= 99; ++p) EXPECT_EQ(slider->ValueToPosition(slider->PositionToValue(p)), p) << p;

  // The thumb stands at its value, and at the range's end for a value outside it.
  slider->SetSliderValue(66.67L, 1);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 33);
  slider->SetSliderValue(100, 1);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0);
  slider->SetSliderValue(250, 1);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0);
  slider->SetSliderValue(-7, 1);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 99);

  // The partner's range narrows the slider's: the bar's minimum stands for 50.
  TProp* a = static_cast<TProp*>(ListAt(1, targets_));
  a->massLow = 10;
  w->RefreshItems();
  EXPECT_EQ(slider->fLow, 10);
  // The low end alone has moved, so position 0 still stands for 100.
  EXPECT_EQ(slider->PositionToValue(0), 100);
}

TEST_F(ValueItems, TheSliderCarriesAValueOnceWhenTheUserLetsGo) {
  Add(40);
  TCapturingDialog* w = Open();
  HWND bar = GetDlgItem(dlg_, 79);
  SetScrollRange(bar, SB_CTL, 0, 100, FALSE);
  // Sends what a scroll bar sends its parent: code in the low word, position in the high word, and
  // the bar itself in lParam.
  auto scroll = [&](int code, int position = 0) {
    SendMessage(dlg_, WM_HSCROLL, WPARAM(MAKELONG(WORD(code), WORD(position))), LPARAM(reinterpret_cast<intptr_t>(bar)));
  };
  // Tracking updates the partner's text, here 100 - 30, but makes no command.
  scroll(SB_THUMBTRACK, 30);
  EXPECT_EQ(Text(30), "70");
  scroll(SB_THUMBTRACK, 25);
  EXPECT_EQ(Text(30), "75");
  EXPECT_TRUE(w->sent.empty()) << "dragging carries nothing";
  scroll(SB_THUMBPOSITION, 25);
  ASSERT_EQ(w->sent.size(), 1u);
  EXPECT_EQ(w->sent[0].value, std::to_string(75.0));

  // A preset acts on its click.
  w->sent.clear();
  // Brings the field back to the objects' 40 before the preset is pressed.
  w->RefreshItems();
  PressButton(91)(dlg_);
  EXPECT_EQ(Text(30), "10");
  ASSERT_EQ(w->sent.size(), 1u);
  EXPECT_EQ(w->sent[0].value, std::to_string(10.0));

  // Over mixed objects the slider is blank and its release carries nothing.
  w->sent.clear();
  // 41 beside the first object's 40 makes the values differ.
  TProp* b = Add(41);
  (void)b;
  w->RefreshItems();
  auto* slider = Item<TMSlider>(w, 79);
  EXPECT_EQ(slider->fBlank, 1);
  slider->Changed();
  EXPECT_TRUE(w->sent.empty());
  // A value it already holds clears the blank state.
  slider->SetSliderValue(slider->fSliderValue, 1);
  // The blank state has to go even though the value is unchanged; a shortcut for equal values must
  // not skip it.
  EXPECT_EQ(slider->fBlank, 0);
}

TEST_F(ValueItems, ColoursOutsideTheTableAreTheOtherColour) {
  TProp* a = Add(1);
  a->colour = SKColor{0x1200, 0x5600, 0x3400};
  TCapturingDialog* w = Open();
  auto* colour = Item<TRGBPopup>(w, 42);
  EXPECT_EQ(colour->SelectedPosition(), 3) << "the last entry";
  EXPECT_EQ(colour->fCurrentColor, a->colour);
  EXPECT_EQ(colour->IndexOfColor(kBlackColor), 3);
  EXPECT_TRUE(colour->CanChooseOther());

  // Choosing the last entry opens the colour dialog: its OK sends the chosen colour once,
  // its Cancel nothing.
  QueueColorAnswer(true, RGB(0x10, 0x20, 0x30));
  // The last entry is already selected, yet choosing it again must open the dialog.
  SelectEntry(42, 3)(dlg_);
  ASSERT_EQ(w->sent.size(), 1u);
  EXPECT_EQ(w->sent[0].code, C("colr"));
  // An 8-bit component becomes the high byte of a 16-bit one: 0x10 turns into 0x1000.
  EXPECT_EQ(w->sent[0].value, std::to_string(0x1000) + "," + std::to_string(0x2000) + "," + std::to_string(0x3000));
  w->sent.clear();
  QueueColorAnswer(false, 0);
  SelectEntry(42, 3)(dlg_);
  EXPECT_TRUE(w->sent.empty());
  // A colour from the table is sent without the colour dialog.
  SelectEntry(42, 2)(dlg_);
  ASSERT_EQ(w->sent.size(), 1u);
  EXPECT_EQ(w->sent[0].value, "0,0," + std::to_string(0xFF00)) << "blue";
  EXPECT_EQ(UnansweredDialogs(), 0);
}

TEST_F(ValueItems, PopupTablesAndRadioDependents) {
  Add(1);
  TCapturingDialog* w = Open();
  auto* material = Item<TMNumberPopup>(w, 40);
  EXPECT_EQ(material->ValueToIndex(30), 2);
  // A value that is not in the table falls back to position 0, which is also the position of the
  // first entry.
  EXPECT_EQ(material->ValueToIndex(99), 0);
  EXPECT_EQ(material->IndexToValue(1), 20);
  const int16_t base = material->fBaseId;
  // The table is looked up by the base id during the call, so a changed id takes effect at once
  // and must be put back before the refreshes below.
  material->fBaseId = 777;  // no table
  auto f = CatchFailure([&] { material->IndexToValue(0); });
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->code, kMissingErr);
  material->fBaseId = base;

  // A radio with dependents hides them while another radio of its group is selected.
  TProp* a = static_cast<TProp*>(ListAt(1, targets_));
  a->radio = 2;
  w->RefreshItems();
  // "MRad" 50 names field 24 as a dependent of radio 50, so selecting 51 hides it.
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg_, 24)));
  a->radio = 1;
  w->RefreshItems();
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg_, 24)));
}

}  // namespace
