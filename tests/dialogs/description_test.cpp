// Descriptions: assembling, the factory's table order, finding items again, the focus sort
// and the descriptions refused with their id.
#include "dialogs/description.h"

#include <string>

#include "dialog_fixture.h"
#include "dialogs/basic_items.h"
#include "dialogs/native_dialog.h"
#include "toolbox/failure.h"

namespace {

class Description : public DialogTest {
 protected:
  TNativeDialog* Build(int16_t id) {
    return NewNativeDialog(NativeKind::Standard, nullptr, id, GetResourceModule(), nullptr, 0);
  }
  static TDialogItem* At(TNativeDialog* d, int i) { return static_cast<TDialogItem*>(ListAt(i, d->fItems)); }
  static int Count(TNativeDialog* d) { return ListGetSize(d->fItems); }
};

TEST_F(Description, TheFactoryTakesItemTextsInTableOrder) {
  Install(R"(descriptions
  700 "1;1;2;TStaticText 3 'stat';TEditText 4 'edit'"
end
)");
  TNativeDialog* d = Build(700);
  ASSERT_EQ(Count(d), 2);
  EXPECT_TRUE(skMember(At(d, 1), 623)) << "edit text comes before static text in the table";
  EXPECT_EQ(At(d, 1)->fItemNumber, 4);
  EXPECT_EQ(At(d, 1)->fCode, MakeFourCharCode("edit"));
  EXPECT_TRUE(skMember(At(d, 2), 622));
  EXPECT_EQ(At(d, 2)->fDescriptionId, 700);
  d->Free();
}

TEST_F(Description, PiecesAndContinuationStrings) {
  struct Case {
    const char* source;
    int items;
  } cases[] = {
      // Three strings: the item texts lie in 711 and 712.
      {"descriptions\n 710 \"3;1;2;\"\n 711 \"TEditText 4 'edit';\"\n 712 \"TCheck 8 'chek'\"\nend\n", 2},
      // String count 0: no continuation offset; the next number is the item count.
      {"descriptions\n 710 \"0;2;TEditText 4 'edit';TCheck 8 'chek'\"\nend\n", 2},
      // Numbers read across blanks: " 1 2" is 12, so the surplus calls make nothing.
      {"descriptions\n 710 \"1;1; 1 2;TEditText 4 'edit';TCheck 8 'chek'\"\nend\n", 2},
      // What the format passes over in silence makes no item: an unknown class, item 0.
      {"descriptions\n 710 \"1;1;3;TNoSuch 3 'abcd';TEditText 0 'edit';TCheck 8 'chek'\"\nend\n", 1},
      // A missing description gives a dialog without items.
      {"", 0},
  };
  for (const Case& c : cases) {
    Install(c.source);
    TNativeDialog* d = Build(710);
    EXPECT_EQ(Count(d), c.items) << c.source;
    d->Free();
    TearDown();
  }
}

TEST_F(Description, BuildingAgainFindsTheItemsAndMakesNoDuplicates) {
  Install(R"(descriptions
  720 "1;1;4;TCluster 10 'grup';TEditText 4 'edit';TCheck 8 'chek';TRadio 9 'radi'"
end
)");
  TNativeDialog* d = Build(720);
  ASSERT_EQ(Count(d), 4);
  std::vector<TDialogItem*> first;
  for (int i = 1; i <= 4; ++i) first.push_back(At(d, i));
  d->BuildItems(720);
  ASSERT_EQ(Count(d), 4);
  for (int i = 1; i <= 4; ++i) EXPECT_NE(std::find(first.begin(), first.end(), At(d, i)), first.end());
  EXPECT_EQ(d->fAllControls.size(), 4u) << "no second control either";
  d->Free();
}

// Value fields and number popups come from the dialog items issue; the sort only asks for
// the class, so stand-ins of those classes show the order.
class TValueFieldStandIn : public TDialogItem {
 public:
  SK_CLASS(536, TDialogItem)
};
class TNumberPopupStandIn : public TDialogItem {
 public:
  SK_CLASS(520, TDialogItem)
};

TEST_F(Description, TheFocusSortPutsValueFieldsAndNumberPopupsLastByNumber) {
  Install();
  TNativeDialog* d = Build(999);
  auto add = [&](TDialogItem* item, int16_t number) {
    InitDialogItem(item, d, number, MakeFourCharCode("abcd"));
    d->AddItem(item);
    return item;
  };
  TDialogItem* field12 = add(new TValueFieldStandIn, 12);
  TDialogItem* popup7 = add(new TNumberPopupStandIn, 7);
  TDialogItem* field5 = add(new TValueFieldStandIn, 5);
  TDialogItem* label = add(new TStaticText, 40);
  SortDialogItems(d);
  EXPECT_EQ(At(d, 1), label);
  EXPECT_EQ(At(d, 2), field5);
  EXPECT_EQ(At(d, 3), popup7);
  EXPECT_EQ(At(d, 4), field12);
  d->Free();
}

TEST_F(Description, ADescriptionOfFourKilobytesParses) {
  // Strings of up to 255 characters: the first holds the pieces, the rest the item texts.
  std::string source = "descriptions\n";
  std::string text;
  int items = 0;
  std::vector<std::string> strings;
  std::string current;
  for (int n = 1; n <= 260; ++n) {
    std::string item = "TCheck " + std::to_string(n) + " 'c" + std::to_string(100 + n % 100).substr(1) + "x';";
    if (current.size() + item.size() > 250) {
      strings.push_back(current);
      current.clear();
    }
    current += item;
    ++items;
  }
  strings.push_back(current);
  source += "  800 \"" + std::to_string(strings.size() + 1) + ";1;" + std::to_string(items) + ";\"\n";
  size_t total = 0;
  for (size_t i = 0; i < strings.size(); ++i) {
    source += "  " + std::to_string(801 + i) + " \"" + strings[i] + "\"\n";
    total += strings[i].size();
  }
  source += "end\n";
  ASSERT_GT(total, 4000u);
  Install(source);
  TNativeDialog* d = Build(800);
  EXPECT_EQ(Count(d), 260);
  d->Free();
}

TEST_F(Description, ABrokenDescriptionIsAResourceErrorWithItsId) {
  struct Case {
    std::string source;
  } cases[] = {
      {"descriptions\n 730 \"1;1;1;TEditText 4 'ed\"\nend\n"},     // ends inside the code
      {"descriptions\n 730 \"3;1;2;TEditText 4 'edit';\"\n 731 \"TCheck 8 'chek'\"\nend\n"},  // 732 missing
      {"descriptions\n 730 \"1;1\"\nend\n"},                         // no item count
      {"resource \"DESC\" 730\n  text \"1;1;1;TEditText 4 '" + std::string(300, 'x') + "'\"\nend\n"},
  };
  for (const Case& c : cases) {
    Install(c.source);
    std::optional<Failure> f = Guard([&] { Build(730)->Free(); }, [](const Failure&) { return Handled::Resume; });
    ASSERT_TRUE(f.has_value()) << c.source;
    EXPECT_EQ(f->code, kBadDescriptionErr);
    EXPECT_NE(std::string(gPresetReason.c_str()).find("730"), std::string::npos) << gPresetReason.c_str();
    EXPECT_EQ(gInControlChange, 0);
    TearDown();
  }
}

TEST_F(Description, ADialogWindowWithABrokenDescriptionIsNotMade) {
  Install("descriptions\n 1104 \"1;1;1;TEditText 4 'ed\"\nend\n");
  TDialogWindow* made = nullptr;
  std::optional<Failure> f = Guard([&] { made = NewDialogWindow(1104, nullptr); },
                                   [](const Failure&) { return Handled::Resume; });
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->code, kBadDescriptionErr);
  EXPECT_EQ(made, nullptr);
}

TEST(DescriptionNumbers, BlanksAreSkippedAndDigitsRunTogether) {
  struct Row {
    const char* text;
    int32_t value;
  } rows[] = {{"12;", 12}, {" 1 2;", 12}, {";", 0}, {"", 0}, {"x5", 0}, {"7'ab", 7}};
  for (const Row& r : rows) EXPECT_EQ(ReadDescriptionNumber(r.text), r.value) << r.text;
}

}  // namespace
