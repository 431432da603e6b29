#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/equation_compiler.h"
#include "tests/engine/equation_fixture.h"

namespace eng {
namespace {

using test::language;

struct value_row {
  const char* text;
  long double value;
};

// Values of formulas without words of the world: literals and operators at every level.
TEST(EquationCompiler, ValuesOfOperatorsFollowTheSplitRules) {
  language lang;
  const value_row rows[] = {
      {"5", 5},          {"2*3", 6},         {"1e-5", 1e-5L},    {"2e-1", 0.2L},
      {"1<=2", 1},       {"2>=3", 0},        {"1<>2", 1},        {"1=1", 1},
      {"-2^2", 4},       {"8/5%3", 4},       {"2*-3", -6},       {"10-4-3", 3},
      {"10-4+3", 9},     {"8/4/2", 1},       {"2^3^2", 64},      {"8*6/3", 16},
      {"1+2*3", 7},      {"(1+2)*3", 9},     {"2 > 1 = 1", 1},   {".5+5.", 5.5L},
      {"  7  ", 7},      {"- 3", -3},        {"3*kg", 3},        {"true+false", 1},
      {"2^-1", 0.5L},    {"1+1e+2", 101},    {"((4))", 4},       {"6 % 4", 2},
      // A product or power left of >= or <= (its split at = fails inside the product).
      {"2*3<=7", 1},     {"2*3>=7", 0},      {"2^3>=8", 1},      {"7<=2*4", 1},
      {"1+2*3<=7", 1},   {"2*|vector(3,4)-vector(0,0)|", 10},
  };
  for (const auto& row : rows) {
    long double out[3];
    lang.eval(row.text, 0, out);
    EXPECT_EQ(out[0], row.value) << row.text;
  }
}

struct code_row {
  const char* text;
  int32_t code;
  int32_t type;
  int32_t length;  // -1: not checked
};

TEST(EquationCompiler, CodesTypesAndLengths) {
  language lang;
  const code_row rows[] = {
      {"time > 1.0", 0, kScalar, 38},
      {"2*3", 0, kScalar, 36},
      {"2.5", 0, kScalar, 0},
      {" 2.5 ", 0, kScalar, 0},
      {"", kBlankText, 0, -1},
      {"   ", kBlankText, 0, -1},
      {"(1+2", kNotFormula, 0, -1},
      {"1+2)", kNotFormula, 0, -1},
      {")(", kNotFormula, 0, -1},
      {"sin(1,2)", kNoVariant, 0, -1},
      {"sin(1,2)+1", kNotFormula, 0, -1},
      {"sin()", kNoVariant, 0, -1},
      {"rand()", 0, kScalar, 8},
      {"rand( )", 0, kScalar, 8},
      {"max(1,)", kNoVariant, 0, -1},
      {"max(,1)", kNotFormula, 0, -1},
      {"if(1,2,3,4,5)", kNotFormula, 0, -1},
      {"if(1,2,3,4)", kNoVariant, 0, -1},
      {"3 kg", kNotFormula, 0, -1},
      {"foo", kNotFormula, 0, -1},
      {"1e", kNotFormula, 0, -1},
      {"1..2", kNotFormula, 0, -1},
      {"inf", kNotFormula, 0, -1},
      {"nan", kNotFormula, 0, -1},
      {"0x10", kNotFormula, 0, -1},
      {"vector(1,2)", 0, kVector3, 36},
      {"vector(1,2).x", 0, kScalar, 44},
      {"vector(1,2).v2.y", 0, kScalar, 52},
      {"vector(1,2).q", kNotFormula, 0, -1},
      {"vector(1,2).v2.r", kNotFormula, 0, -1},
      {"(1).x", kNotFormula, 0, -1},
      {"vector(1,2)+1", kNotFormula, 0, -1},
      {"-vector(1,2)", 0, kVector3, 44},
      {"2*vector(1,2)", 0, kVector3, 58},
      {"vector(1,2)*2", 0, kVector3, 58},
      {"vector(1,2)*vector(1,2)", kNotFormula, 0, -1},
      {"|vector(3,4)|", 0, kScalar, 44},
      {"||", kNotFormula, 0, -1},
      {"|1|", kNotFormula, 0, -1},
      {"|2*vector(3,4)|", kNotFormula, 0, -1},  // bars do not group: split at the product
      {"output[-1]", 0, kScalar, 16},
      {"output[ +7 ]", 0, kOutputRecord, 16},
      {"output[2+1]", kNotFormula, 0, -1},
      {"output[99999999999]", kNotFormula, 0, -1},
      {"output[]", kNotFormula, 0, -1},
      {"t", 0, kScalar, 16},
      {"TIME*2", 0, kScalar, 38},
      {"pi", 0, kScalar, 14},
      {"pi()", 0, kScalar, 8},
      {"sin (time)", 0, kScalar, 24},
      // This table has no body type: a context name of that type cannot be compiled.
      {"self", kNoContextType, 0, -1},
      {"self+1", kNotFormula, 0, -1},
  };
  for (const auto& row : rows) {
    compile_result r;
    int32_t rc = lang.compile(row.text, r);
    EXPECT_EQ(rc, row.code) << row.text;
    if (rc != 0) {
      EXPECT_EQ(r.code, nullptr) << row.text;
      continue;
    }
    EXPECT_EQ(r.value_type, row.type) << row.text;
    if (row.length >= 0) {
      EXPECT_EQ(r.code_length, row.length) << row.text;
    }
    EXPECT_EQ(r.code == nullptr, r.code_length == 0) << row.text;
  }
}

TEST(EquationCompiler, TimeComparisonCode) {
  language lang;
  compile_result r;
  ASSERT_EQ(lang.compile("time > 1.0", r), 0);
  ASSERT_EQ(r.code_length, 38);
  const uint8_t* c = r.code;
  int32_t w[2];
  std::memcpy(w, c, 8);
  EXPECT_EQ(w[0], kOpId);
  EXPECT_EQ(w[1], -1);
  std::memcpy(w, c + 8, 4);
  EXPECT_EQ(w[0], kOpCall);
  std::memcpy(w, c + 16, 4);
  EXPECT_EQ(w[0], kOpConstant);
  EXPECT_EQ(load_ext(c + 20), 1.0L);
  std::memcpy(w, c + 30, 4);
  EXPECT_EQ(w[0], kOpCall);
  EXPECT_TRUE(is_dimensionless(r.unit.c[0]));
}

// Every function and operator refuses argument lists it has no variant for.
TEST(EquationCompiler, ArgumentCountsAndTypes) {
  language lang;
  const char* refused[] = {
      "sin()",        "sin(1,2)",      "cos(vector(1,2))", "atan2(1)",     "atan2(1,2,3)",
      "if(1,2)",      "vector(1)",     "vector(1,2,3)",    "rand(1)",      "pi(1)",
      "mag(1)",       "sqr(1,2)",      "angle(1)",         "max(1)",       "min(1,2,3)",
      "mod(1)",       "pow(1)",        "and(1)",           "or(1,2,3)",    "not(1,2)",
      "abs(vector(1,2))", "exp()",     "floor(1,2)",       "sqrt(vector(1,2))",
  };
  for (const char* text : refused) {
    compile_result r;
    EXPECT_EQ(lang.compile(text, r), kNoVariant) << text;
  }
  const char* accepted[] = {"rand()", "pi()", "mag(vector(1,2))", "mag(vector(1,2).v2)",
                            "angle(vector(1,2))", "sqr(vector(1,2).v2)", "if(1,2,3)",
                            "min(1,2)", "tan(1)", "ceil(1)", "log(2)", "ln(2)", "asin(0)",
                            "acos(0)", "atan(1)", "sign(1)", "exp(1)", "abs(1)"};
  for (const char* text : accepted) {
    compile_result r;
    EXPECT_EQ(lang.compile(text, r), 0) << text;
  }
}

TEST(EquationCompiler, LengthLimitAndLowerCasing) {
  language lang;
  compile_result r;
  std::string ok = "1" + std::string(253, ' ') + "+";
  ok += "2";  // 256 characters
  ASSERT_EQ(ok.size(), 256u);
  EXPECT_EQ(lang.compile(ok, r), 0);

  std::string too_long = "SIN(1)" + std::string(251, ' ');
  ASSERT_EQ(too_long.size(), 257u);
  EXPECT_EQ(lang.compile(too_long, r), kTextTooLong);
  EXPECT_EQ(lang.text_buffer.substr(0, 6), "SIN(1)");  // left as it was

  EXPECT_EQ(lang.compile("SIN(TIME)*Kg", r), 0);
  EXPECT_EQ(lang.text_buffer.substr(0, 12), "sin(time)*kg");
}

struct unit_row {
  const char* text;
  kmsr unit;
};

TEST(EquationCompiler, UnitsOfTheFirstComponent) {
  language lang;
  const unit_row rows[] = {
      {"3*kg", unit_of(1, 0, 0)},
      {"kg*m/(sec*sec)", unit_of(1, 1, -2)},
      {"sec", unit_of(0, 0, 1)},
      {"time", unit_of(0, 0, 1)},
      {"t*2", unit_of(0, 0, 1)},
      {"m+kg", unknown_unit()},
      {"m-m", unit_of(0, 1, 0)},
      {"sqrt(m*m)", unit_of(0, 1, 0)},
      {"sqrt(m)", unknown_unit()},
      {"sqr(m)", unit_of(0, 2, 0)},
      {"ln(2)", kmsr{}},
      {"ln(m)", unknown_unit()},
      {"atan2(1,1)", unit_of(0, 0, 0, 1)},
      {"pi()", unit_of(0, 0, 0, 1)},
      {"pi", kmsr{}},
      {"sin(atan(1))", kmsr{}},
      {"sin(1)", unknown_unit()},
      {"abs(-m)", unit_of(0, 1, 0)},
      {"m^2", kmsr{}},
      {"m>1", kmsr{}},
      {"m%2", unit_of(0, 1, 0)},
      {"min(kg,1)", unit_of(1, 0, 0)},
      {"vector(m,m).x", kmsr{}},
      {"(m*vector(1,2)).x", unit_of(0, 1, 0)},
      {"|(m*vector(1,2))|", unit_of(0, 1, 0)},
  };
  for (const auto& row : rows) {
    compile_result r;
    ASSERT_EQ(lang.compile(row.text, r), 0) << row.text;
    EXPECT_TRUE(same_unit(r.unit.c[0], row.unit)) << row.text;
  }
}

// "1+" repeated: n constants and n-1 calls. Constants need 14 bytes, calls 8.
std::string sum_of_ones(int n) {
  std::string s = "1";
  for (int i = 1; i < n; ++i) s += "+1";
  return s;
}

TEST(EquationCompiler, CodeBufferLimit) {
  language lang;
  compile_result r;
  // 23 constants and 22 calls need 23*14 + 22*8 = 498 bytes; 24 and 23 need 520.
  ASSERT_EQ(lang.compile(sum_of_ones(23), r), 0);
  EXPECT_EQ(r.code_length, 498);
  EXPECT_NE(lang.compile(sum_of_ones(24), r), 0);
  EXPECT_EQ(r.code, nullptr);
  // An exact fit: 36 constants of 14 bytes = 504, then the last call needs 8 more.
  std::string s = "vector(1,2).x";  // 14 + 14 + 8 + 8 = 44
  std::string fits = s;
  for (int i = 0; i < 7; ++i) fits = "max(" + fits + "," + "vector(1,2).x)";  // +52 each
  ASSERT_EQ(lang.compile(fits, r), 0) << fits;
  EXPECT_EQ(r.code_length, 44 + 7 * 52);
  // Four constants, three sums and n negations: 56 + 24 + 8n bytes; n = 54 ends exactly at
  // byte 512 with a call written at 504.
  ASSERT_EQ(lang.compile(std::string(54, '-') + "(1+2+3+4)", r), 0);
  EXPECT_EQ(r.code_length, 512);
  EXPECT_EQ(lang.compile(std::string(55, '-') + "(1+2+3+4)", r), kCodeTooLong);
  EXPECT_EQ(r.code, nullptr);
  // Constants need 14 bytes: one that would start at 504 does not fit.
  std::string calls = std::string(56, '-') + "(rand())";  // 8 * 57 = 456 bytes
  ASSERT_EQ(lang.compile(calls, r), 0);
  EXPECT_EQ(r.code_length, 456);
  // The bytes beyond the buffer are never touched: the fixture's buffer is exactly 512 long
  // and the sanitizer build checks it.
  std::string big = "1+" + sum_of_ones(60);
  EXPECT_NE(lang.compile(big, r), 0);
  EXPECT_EQ(lang.compile("7*2", r), 0);  // usable after a failure
}

// Splits abandoned after their code was written do not leave it in the result.
TEST(EquationCompiler, AbandonedSplitsLeaveNoCode) {
  language lang;
  long double out[3];
  lang.eval("2*-3+1", 0, out);
  EXPECT_EQ(out[0], -5);
  lang.eval("1--1--1--1", 0, out);
  EXPECT_EQ(out[0], 4);
  lang.eval("(2>=1)*10+(1<=0)", 0, out);
  EXPECT_EQ(out[0], 10);
}

// Texts whose splits fail at every operator must not take exponential time.
TEST(EquationCompiler, FailingLongChainsAnswerPromptly) {
  language lang;
  compile_result r;
  std::string chain = "x";
  while (chain.size() < 250) chain += "-1";
  EXPECT_EQ(lang.compile(chain, r), kNotFormula);
  std::string tail = "1";  // 22 ones: their code would fit
  for (int i = 0; i < 21; ++i) tail += "-1";
  tail += "-x";
  EXPECT_EQ(lang.compile(tail, r), kNotFormula);
  std::string negs = "1";
  while (negs.size() < 250) negs += "--1";
  EXPECT_NE(lang.compile(negs, r), 0);  // valid, but its code does not fit
  std::string mixed = "1";
  while (mixed.size() < 250) mixed += "*-1";
  EXPECT_NE(lang.compile(mixed, r), 0);
  std::string parens;
  while (parens.size() < 240) parens += "(1-";
  EXPECT_EQ(lang.compile(parens, r), kNotFormula);
}

// Splits whose left part ends in an operator are passed over without being compiled; the
// operators and prefixes around them keep their meaning.
TEST(EquationCompiler, SplitsAfterAnOperatorAndDeepPrefixes) {
  language lang;
  long double out[3];
  struct row {
    std::string text;
    long double value;
  } rows[] = {
      {"2 - -3", 5},           {"2*-3-4", -10},          {"1e-5-1e-5", 0},
      {"2 *- 3 <= -5", 1},     {"8/-5%3", -4},           {"-2^2", 4},
      {"1 - - - 1", 0},        {std::string(60, '-') + "1", 1},
      {std::string(61, '-') + "1", -1},
  };
  for (const row& r : rows) {
    lang.eval(r.text, 0, out);
    EXPECT_EQ(out[0], r.value) << r.text;
  }
  compile_result r;
  // 254 negations of one constant need 14 + 254 * 8 bytes: too long, whatever the search.
  EXPECT_EQ(lang.compile(std::string(254, '-') + "1", r), kCodeTooLong);
  for (const char* text : {"1-", "1 - ", "(1-)", "sin(1,)+", "2*3*", "1-*2", "1<>"})
    EXPECT_EQ(lang.compile(text, r), kNotFormula) << text;
}

}  // namespace
}  // namespace eng
