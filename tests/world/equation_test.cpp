/*
 * Checks the equation object, which holds either a number or a formula text, and the conversion of
 * reals to text and back. A shared fixture starts the engine once and gives each test its own
 * equation. The tests switch that equation between its two states through the different setters,
 * then read the state, value or text back. Appending, renaming references, parsing and copying to
 * a block are each tried on both a number and a formula, since the two states answer differently.
 */
#include "world/equation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/engine.h"
#include "toolbox/failure.h"
#include "tests/comma_locale.h"

namespace {

class EquationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { init_engine(); }
  static void TearDownTestSuite() { free_engine(); }
  std::unique_ptr<TEquation> e{NewEquation()};
};

// Goes through a PString, so it shows at most 255 characters; longer texts have to be read with
// GetTextPtr and GetTextLength.
std::string TextOf(const TEquation& e) {
  PString s;
  e.GetText(&s);
  return std::string(s.view());
}

TEST(ExtendedToText, TwentyOneDigitsInTheCLocale) {
  struct {
    Extended value;
    const char* text;
  } cases[] = {
      {0.1L, "0.100000000000000000001"},
      {1.0L / 3, "0.333333333333333333342"},
      {2, "2"},
      {-2.5L, "-2.5"},
      {1e30L, "1.00000000000000000002e+30"},
      {0, "0"},
  };
  // A user locale with a decimal comma changes nothing.
  sk_test::CommaLocale comma;
  ASSERT_TRUE(comma.ok()) << comma.missing();
  for (const auto& c : cases) {
    PString out;
    ExtendedToText(&c.value, &out);
    EXPECT_STREQ(out.c_str(), c.text);
    Extended back = 0;
    ScanDecimalReal(out.view(), &back);
    // 21 significant digits are enough to tell apart reals with a 64-bit mantissa, so the
    // comparison can be exact.
    EXPECT_EQ(back, c.value) << "reads back exactly: " << c.text;
  }
}

TEST_F(EquationTest, NumbersFormulasAndText) {
  EXPECT_FALSE(e->IsFormula());
  e->SetText(PString(""));
  EXPECT_TRUE(e->IsFormula()) << "an empty text is an empty formula";
  e->SetFromText(PString(" 2.5 "));
  EXPECT_FALSE(e->IsFormula());
  EXPECT_EQ(e->fValue, 2.5L);
  e->SetFromText(PString("2*3"));
  EXPECT_TRUE(e->IsFormula()) << "a formula that starts with a number stays a formula";
  EXPECT_EQ(TextOf(*e), "2*3");
  e->SetFromText(PString("12abc"));
  EXPECT_TRUE(e->IsFormula());
  std::string longText(300, 'a');
  e->SetTextBytes(longText.data(), 300);
  EXPECT_EQ(TextOf(*e).size(), 255u);
  EXPECT_EQ(e->GetTextLength(), 300);
  // A length of zero gives the number 0, unlike SetText with an empty string, which leaves an
  // empty formula.
  e->SetTextBytes("x", 0);
  EXPECT_FALSE(e->IsFormula());
  EXPECT_EQ(e->fValue, 0);
}

TEST_F(EquationTest, EqualityAndAppending) {
  std::unique_ptr<TEquation> other(NewEquation());
  e->SetValue(2);
  other->SetText(PString("2"));
  // The number 2 and the formula "2" print alike but differ in state.
  EXPECT_FALSE(e->IsEqual(*other));
  e->AppendEquation(*other);
  EXPECT_TRUE(e->IsEqual(*other)) << "a number is replaced, not joined";
  other->SetValue(0.5L);
  e->AppendEquation(*other);
  // The equation is now the formula "2", so the number's text is joined to it: "2" and "0.5" give
  // "20.5", not a sum.
  EXPECT_EQ(TextOf(*e), "20.5");
  e->SetValue(1);
  e->AppendText(PString("+x"));
  EXPECT_EQ(TextOf(*e), "1+x");
  EXPECT_TRUE(other->IsNonZeroNumber());
}

TEST_F(EquationTest, RenamesEveryReferenceWithoutCutting) {
  // The 280 spaces put the last reference past character 255, so a rename that went through a
  // PString would lose it.
  std::string formula = "[5]+[15]*[5]" + std::string(280, ' ') + "+[5]";
  e->SetTextBytes(formula.data(), static_cast<int32_t>(formula.size()));
  EXPECT_TRUE(e->HasReference(5));
  EXPECT_FALSE(e->HasReference(1));
  e->ReplaceReference(5, 7);
  std::string want = "[7]+[15]*[7]" + std::string(280, ' ') + "+[7]";
  EXPECT_EQ(std::string(e->GetTextPtr(), static_cast<size_t>(e->GetTextLength())), want);
  EXPECT_FALSE(e->HasReference(5));
  std::vector<int32_t> ids;
  e->ForEachReference(&ids, [](int32_t id, void* c) { static_cast<std::vector<int32_t>*>(c)->push_back(id); });
  EXPECT_EQ(ids, (std::vector<int32_t>{7, 15, 7, 7}));
  e->SetValue(3);
  e->ReplaceReference(3, 4);
  EXPECT_FALSE(e->IsFormula());
}

TEST_F(EquationTest, ParsingWithTheEngine) {
  UnitCode unit = 1;
  e->SetValue(4);
  EXPECT_EQ(e->ParseEquationText(&unit, 1), 0);
  EXPECT_EQ(unit, 0u) << "a number is not parsed";

  e->SetText(PString("3"));
  // The second argument scales a plain number: 3 * 1000 is stored as the number 3000.
  EXPECT_EQ(e->ParseEquationText(&unit, 1000), 0);
  EXPECT_FALSE(e->IsFormula());
  EXPECT_EQ(e->fValue, 3000);

  e->SetText(PString("M*2"));
  e->ParseEquationText(&unit, 1);
  EXPECT_EQ(TextOf(*e), "m*2") << "stored lower-cased";

  struct {
    std::string text;
    int16_t code;
  } errors[] = {{"", -28814}, {std::string(257, '1'), -28815}, {"2+*", -28819}};
  for (const auto& c : errors) {
    e->SetTextBytes(c.text.data(), static_cast<int32_t>(c.text.size()));
    // The zero-length call above left a number, which parses without error; this makes it an empty
    // formula so that -28814 is reached.
    if (c.text.empty()) e->SetText(PString(""));
    EXPECT_EQ(e->ParseEquationText(&unit, 1), c.code) << c.text;
    EXPECT_EQ(unit, kUndefinedUnit);
    EXPECT_EQ(e->GetTextLength(), static_cast<int32_t>(c.text.size())) << "the text is kept";
  }
}

TEST_F(EquationTest, CopyTextToBlock) {
  Handle block = AllocHandle(0);
  e->SetText(PString("a+b"));
  e->CopyTextToBlock(0, block);
  EXPECT_EQ(GetHandleSize(block), 3u);
  e->SetValue(0.25L);
  e->CopyTextToBlock(1, block);
  EXPECT_EQ(GetHandleSize(block), 3u) << "the append form changes nothing";
  e->CopyTextToBlock(0, block);
  EXPECT_EQ(std::string(HandleData<char>(block), GetHandleSize(block)), "0.25");
  FreeHandle(block);
  auto r = CatchFailure([&] { e->CopyTextToBlock(0, nullptr); });
  ASSERT_TRUE(r);
  EXPECT_EQ(r->code, kNullHandleErr);
}

}  // namespace
