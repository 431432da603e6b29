/*
 * Covers resource lookup, string lists, error tables, alert texts and the running of dialogs. An
 * alert turns an error code into a string through a table, places it with up to three other
 * parameters in a template, and shows the result in a message box or through a dialog service. The
 * alert tests share a compiled fixture library and a responder that records each box instead of
 * showing it. Parameters, preset texts and services are global, so tests that install services put
 * the old state back.
 */
#include "toolbox/resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resource_fixture.h"

namespace {

// List 1100 holds the templates: 128 is used when an operation is named, 130 when none is, and 5
// and 6 serve the substitution tests. In an errs table each line gives the lowest code, the
// highest code and an index into the list selected above it: -43 to -35 lead to string 2 of list
// 300, "files". Table 128 gives error texts, 129 gives reasons, and 1128 overrides 128.
const char* kFixture = R"src(
stringlist 300
  2 "files"
end
stringlist 1100
  128 "op ^2: ^0 (^1) [^3]"
  130 "plain ^0 (^1) [^3]"
  5 "^0 (^1)"
  6 "a^4b^^0c^"
end
stringlist 400
  1 "error one"
  2 "reason two"
  3 "override"
end
stringlist 7
  9 "saving"
end
stringlist 39999
  35 "printing"
end
errs 1128
  list 400
  -100 -100 3
end
errs 128
  list 300
  -43 -35 2
  list 400
  -108 -108 1
  -50 -50 0
end
errs 129
  list 400
  -108 -108 2
  -61 -61 2
end
resource "DATA" 42
  text "abc"
end
)src";

struct Alerts : testing::Test {
  void SetUp() override {
    skInitParamText();
    plat::SetMessageBoxResponder([this](const plat::MessageBoxRequest& r) {
      shown.push_back(r.text);
      caption = r.caption;
      type = r.type;
      return answer;
    });
  }
  // The responder holds a pointer to this fixture, so it must be removed before the fixture is
  // destroyed.
  void TearDown() override { plat::SetMessageBoxResponder(nullptr); }
  ScopedResources res{kFixture};
  std::vector<std::string> shown;
  std::string caption;
  UINT type = 0;
  // The reply to each box; a test changes it to play a user who cancels.
  int answer = plat::IDOK;
};

// Both ends of a range belong to it, so -43 and -35 match but -34 does not. Index 0 counts as
// found with an empty text, unlike a missing code or table, which returns false. The "junk" preset
// shows that the output is cleared in either case.
TEST_F(Alerts, ErrorTablesMapRangesInTheSelectedList) {
  struct Case {
    int16_t code, table;
    bool found;
    const char* text;
  } cases[] = {
      {-39, 128, true, "files"},  {-35, 128, true, "files"}, {-43, 128, true, "files"},
      {-34, 128, false, ""},      {-108, 128, true, "error one"}, {-50, 128, true, ""},
      {-39, 1128, false, ""},     {-39, 555, false, ""},
  };
  for (const Case& c : cases) {
    PString out("junk");
    EXPECT_EQ(skLookupErrorString(c.code, c.table, out), c.found) << c.code << " in " << c.table;
    EXPECT_EQ(out.view(), c.text) << c.code << " in " << c.table;
  }
  PString out;
  // The override lookup tries the table numbered 1000 higher first, then the given one.
  EXPECT_TRUE(skLookupErrorStringOverride(-100, 128, out));
  EXPECT_EQ(out.view(), "override");
  EXPECT_TRUE(skLookupErrorStringOverride(-39, 128, out)) << "not in 1128, found in 128";
  EXPECT_EQ(out.view(), "files");
}

TEST_F(Alerts, SubstitutionReplacesCaretsWithParameters) {
  PString out;
  skParamText(PString("x"), PString(""), PString("2"), PString("3"));
  skSubstituteParams(out, 5);
  EXPECT_EQ(out.view(), "x ()");
  // Only ^0 to ^3 are replaced. In "a^4b^^0c^" the ^4, the first of the doubled carets and the
  // last caret stay, and ^0 becomes x.
  skSubstituteParams(out, 6);
  EXPECT_EQ(out.view(), "a^4b^xc^");
  skSubstituteParams(out, 99);
  EXPECT_EQ(out.view(), "");
  std::string big(200, 'w');
  // Filled in, the template would have 200 + 2 + 200 + 1 = 403 characters, so it is cut at 255.
  skParamText(PString(big.c_str()), PString(big.c_str()), PString(""), PString(""));
  skSubstituteParams(out, 5);
  EXPECT_EQ(out.length(), 255);
}

TEST_F(Alerts, ErrorAlertFillsTheParametersAndChoosesTheMessage) {
  gPresetParam3 = PString("doc");
  skErrorAlert(-108, 0);
  // A message packs a list number and an index: list 7, string 9 is "saving", which names the
  // operation and selects template 128. Table 129 has no entry for -43, so the parentheses stay
  // empty.
  skErrorAlert(-43, MakeMessage(7, 9));
  // A preset reason replaces the one from table 129 for a single alert and is then cleared; the
  // preset third parameter lasts.
  gPresetReason = PString("preset");
  skErrorAlert(-108, MakeMessage(7, 9));
  skErrorAlert(-108, MakeMessage(kSecondCodeList, -61));  // reason for -61, error for -108
  // 39999 does not fit a signed 16-bit number, so the list half of the message has to be read back
  // as unsigned.
  skErrorAlert(-43, MakeMessage(39999, 35));               // lists above 32767
  EXPECT_EQ(shown, (std::vector<std::string>{"plain error one (reason two) [doc]",
                                             "op saving: files () [doc]",
                                             "op saving: error one (preset) [doc]",
                                             "plain error one (reason two) [doc]",
                                             "op printing: files () [doc]"}));
  EXPECT_TRUE(gPresetReason.empty());
  EXPECT_EQ(gPresetParam3.view(), "doc");
  EXPECT_EQ(caption, kProgramTitle);
  EXPECT_EQ(type, plat::MB_ICONEXCLAMATION | plat::MB_OK);
}

TEST_F(Alerts, WarningCanBeDeclined) {
  skParamText(PString("a"), PString("b"), PString(""), PString(""));
  EXPECT_TRUE(WarningAlert(5));
  answer = plat::IDCANCEL;
  EXPECT_FALSE(WarningAlert(5));
  EXPECT_EQ(shown.back(), "a (b)");
  skShowMessage(5);
  // The type also carries other bits, so it is masked down to the buttons: a plain message offers
  // only OK, with nothing to decline.
  EXPECT_EQ(type & plat::MB_TYPEMASK, plat::MB_OK);
}

TEST_F(Alerts, MessageDialogServiceIsUsedWhenItCanMakeTheDialog) {
  // Static because the lambda below captures nothing and still has to count.
  static int dialogs = 0;
  Services().runMessageDialog = [](int16_t n, const PString& text) {
    // Counted before the number is examined, so both calls count. A result of -1 means that no
    // dialog could be made, and the message box is used instead.
    ++dialogs;
    return n == 5 ? (text.view() == "a (b)" ? 1 : 0) : -1;
  };
  skParamText(PString("a"), PString("b"), PString(""), PString(""));
  EXPECT_TRUE(WarningAlert(5));
  EXPECT_TRUE(shown.empty());
  skShowMessage(6);  // no such dialog: the box
  // The services outlive this test, so the entry is cleared for those that follow.
  Services().runMessageDialog = nullptr;
  EXPECT_EQ(dialogs, 2);
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(Alerts, ResourcesAndStrings) {
  Handle h = skGetResource(MakeFourCharCode("DATA"), 42);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetHandleSize(h), 3u);
  // The data has no closing zero, so the length must be given.
  EXPECT_EQ(std::string(HandleData<char>(h), 3), "abc");
  skReleaseResource(h);
  EXPECT_EQ(skGetResource(MakeFourCharCode("NONE"), 42), nullptr);
  EXPECT_EQ(skGetResource(MakeFourCharCode("DATA"), 43), nullptr);
  PString s("junk");
  skGetIndString(s, 400, 2);
  EXPECT_EQ(s.view(), "reason two");
  skGetIndString(s, 400, 4);
  EXPECT_EQ(s.view(), "");
  skGetIndString(s, 401, 1);
  EXPECT_EQ(s.view(), "");
  EXPECT_EQ(skOSTypeFromCStr("HIER"), MakeFourCharCode("HIER"));
  EXPECT_EQ(skOSTypeFromPStr(PString("errs")), MakeFourCharCode("errs"));
  // The first character goes into the lowest byte: 'a' is 0x61 and 'b' 0x62, giving 0x6261, with
  // the missing characters zero.
  EXPECT_EQ(skOSTypeFromCStr("ab"), 0x6261u);
}

// The dialog window's ids, from the layers above the toolbox.
struct TEventHandlerIds {
  SK_CLASS_IDS(587, NonAbstractObject)
};
struct TDialogWindowIds {
  SK_CLASS_IDS(612, TEventHandlerIds)
};

// Keeps what it was given before its run. The count of destroyed dialogs is static because the
// dialog is gone by the time the test looks.
class TFakeDialog : public NonAbstractObject {
 public:
  SK_CLASS(514, TDialogWindowIds)
  ~TFakeDialog() override { ++freed; }
  DialogItemRoutine routine = nullptr;
  void* itemData = nullptr;
  bool prepared = false;
  static inline int freed = 0;
  static inline TFakeDialog* last = nullptr;
};

TEST(RunDialogById, MakesPreparesEquipsAndRunsTheDialogThatItsRunFrees) {
  ToolboxServices saved = Services();
  Services().newDialogWindow = [](int16_t n, void*) -> NonAbstractObject* {
    return n == 10 ? (TFakeDialog::last = new TFakeDialog) : nullptr;
  };
  Services().runDialog = [](NonAbstractObject* d) -> int32_t {
    auto* f = static_cast<TFakeDialog*>(d);
    // 77 is returned only if preparation and item routine were both in place before the run. The
    // answer is worked out before Free, after which neither this code nor the caller may touch the
    // dialog.
    const int32_t answer = f->prepared && f->routine && f->itemData ? 77 : 1;
    f->Free();
    return answer;
  };
  Services().setDialogItemRoutine = [](NonAbstractObject* d, DialogItemRoutine r, void* data) {
    static_cast<TFakeDialog*>(d)->routine = r;
    static_cast<TFakeDialog*>(d)->itemData = data;
  };
  int itemData = 0, data = 0;
  auto prepare = [](NonAbstractObject* d, void* p) {
    static_cast<TFakeDialog*>(d)->prepared = p != nullptr;
  };
  auto routine = [](NonAbstractObject*, void*) {};
  EXPECT_EQ(RunDialogById(10, prepare, routine, &data, &itemData), 77);
  EXPECT_EQ(TFakeDialog::freed, 1);
  EXPECT_EQ(RunDialogById(11, prepare, routine, &data, &itemData), 0);
  // The restored services have no dialog factory, so even number 10 now gives 0.
  Services() = saved;
  EXPECT_EQ(RunDialogById(10, prepare, routine, &data, &itemData), 0) << "no dialog factory yet";
}

TEST(MessageDialog, TextBufferAndCode) {
  ScopedResources res("resource \"5\" 1\n  u8 0\nend\n");  // no dialog descriptions here
  EXPECT_EQ(skNewMessageDialog(nullptr, nullptr, 200, "x", res.instance()), nullptr);
  TMessageDialog* d = new TMessageDialog;
  skAppendMessageDialogText(d, PString(), PString("abc"));
  // The middle argument leaves no trace once there is text: only "def" is added to "abc".
  skAppendMessageDialogText(d, PString("ignored"), PString("def"));
  ASSERT_NE(d->fText, nullptr);
  EXPECT_EQ(d->fText->view(), "abcdef");
  skSetMessageDialogCode(d, 42);
  EXPECT_EQ(d->fCode, 42);
  skDestroyMessageDialog(d, 1);
}

}  // namespace
