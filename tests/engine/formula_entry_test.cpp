/*
 * Exercises the public formula entry point, parse_equation, with literals, world words, units and
 * bad texts, along with suggest_external_dt. The parse helper passes a text through and gathers
 * every output in a parse_out. Parsing needs init_engine first, which the ParseEquationStarted
 * fixture does before each test and free_engine undoes after it; the tests outside the fixture run
 * without it on purpose.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/call_frame.h"
#include "engine/engine.h"
#include "engine/equation_context.h"
#include "engine/fault.h"
#include "engine/kmsr.h"
#include "tests/engine/engine_fixture.h"

namespace eng {
namespace {

// The -1 and -7 defaults are markers that show whether the call wrote an output.
struct parse_out {
  int32_t rc = -1;
  int32_t type = -7;
  kmsr unit{};
  long double value = -7;
  int32_t length = -7;
  const uint8_t* code = nullptr;
  std::string text;
};

// parse_equation lower-cases the text in place, so it gets a writable, terminated copy, and the
// text is read back afterwards to show what was changed.
parse_out parse(const std::string& text) {
  parse_out o;
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back(0);
  o.rc = parse_equation(buf.data(), &o.type, o.unit.e, &o.value, &o.length, &o.code);
  o.text = buf.data();
  return o;
}

// Without a started engine the call still resets code and length, so a caller never sees stale
// ones.
TEST(ParseEquation, NeedsAStartedEngine) {
  parse_out o = parse("2*3");
  EXPECT_EQ(o.rc, kOutOfMemory);
  EXPECT_EQ(o.code, nullptr);
  EXPECT_EQ(o.length, 0);
}

class ParseEquationStarted : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(init_engine(), 0); }
  void TearDown() override { free_engine(); }
};

TEST_F(ParseEquationStarted, LiteralsAndFormulas) {
  parse_out o = parse("2.5");
  EXPECT_EQ(o.rc, 0);
  EXPECT_EQ(o.type, kScalar);
  EXPECT_EQ(o.value, 2.5L);
  EXPECT_EQ(o.length, 0);
  EXPECT_EQ(o.code, nullptr);
  EXPECT_TRUE(is_dimensionless(o.unit));

  o = parse(" 2.5 ");
  EXPECT_EQ(o.rc, 0);
  EXPECT_EQ(o.value, 2.5L);
  EXPECT_EQ(o.length, 0);

  o = parse("time > 1.0");
  EXPECT_EQ(o.rc, 0);
  EXPECT_EQ(o.type, kScalar);
  // One word, one constant and one operator; 2*time has the same shape and the same length.
  EXPECT_EQ(o.length, 38);
  EXPECT_NE(o.code, nullptr);
  EXPECT_EQ(o.value, -7);  // untouched
  EXPECT_TRUE(is_dimensionless(o.unit));

  o = parse("- self.mass * (");
  EXPECT_EQ(o.rc, kNotFormula);
  EXPECT_EQ(o.code, nullptr);
  // The same engine accepts the closed form right after refusing the open one. 9.81 is a plain
  // number without a unit, so the product keeps only the unit of mass.
  o = parse("- self.mass * (9.81)");
  EXPECT_EQ(o.rc, 0);
  EXPECT_TRUE(same_unit(o.unit, unit_of(1, 0, 0)));

  o = parse("SELF.P.X*Time");
  EXPECT_EQ(o.rc, 0);
  EXPECT_EQ(o.text, "self.p.x*time");
}

// One text with its expected answer; the type and unit of a refused text are filled in but not
// compared.
struct entry_row {
  const char* text;
  int32_t rc;
  int32_t type;  // checked when rc is 0 or 1181
  kmsr unit;     // checked when rc is 0
};

// The world words as the compiler types them.
TEST_F(ParseEquationStarted, WorldWords) {
  const kmsr none{};
  // Objects and vectors answer kNoVariant but still report their type. The first three unit
  // exponents are mass, length and time: in 1/sqr(self.p-other.p)*other.mass the square has length
  // 2, the reciprocal -2, and the mass adds 1, giving (1, -2, 0). An index of mass must be a whole
  // literal, so mass[2+1] is refused, while input takes an expression.
  const entry_row rows[] = {
      {"self.p", kNoVariant, kVector3, none},
      {"self", kNoVariant, kBodyType, none},
      {"ground", kNoVariant, kBodyType, none},
      {"mass[3]", kNoVariant, kBodyType, none},
      {"point[7]", kNoVariant, kPointType, none},
      {"constraint[2]", kNoVariant, kConstraintType, none},
      {"table[1]", kNoVariant, kTableType, none},
      {"output[5]", kNoVariant, kOutputRecord, none},
      {"self.cofm", kNoVariant, kPointType, none},
      {"self.p.x", 0, kScalar, unit_of(0, 1, 0)},
      {"self.p.r", 0, kScalar, unit_of(0, 0, 0, 1)},
      {"self.v.y", 0, kScalar, unit_of(0, 1, -1)},
      {"other.a.x", 0, kScalar, unit_of(0, 1, -2)},
      {"|self.v|", 0, kScalar, unit_of(0, 1, -1)},
      {"self.mass", 0, kScalar, unit_of(1, 0, 0)},
      {"mass[4].moment", 0, kScalar, unit_of(1, 2, 0)},
      {"self.charge", 0, kScalar, unit_of(0, 0, 1, 0, 1)},
      {"self.staticfric+self.dynamicfric+self.elasticity", 0, kScalar, none},
      {"self.cofm.p.y", 0, kScalar, unit_of(0, 1, 0)},
      {"point[7].v.x", 0, kScalar, unit_of(0, 1, -1)},
      {"constraint[3].length", 0, kScalar, unit_of(0, 1, 0)},
      {"constraint[3].dp.x", 0, kScalar, unit_of(0, 1, 0)},
      {"Constraint[12].dv.x", 0, kScalar, unit_of(0, 1, -1)},
      {"output[5].y2", 0, kScalar, none},
      {"output[-1]", 0, kScalar, unit_of(0, 0, 1)},
      {"t", 0, kScalar, unit_of(0, 0, 1)},
      {"input[2]", 0, kScalar, none},
      {"Input[2+1]", 0, kScalar, none},
      {"dyn(1)", 0, kScalar, none},
      {"self.mass[1]", kNotFormula, 0, none},
      {"mass[2+1]", kNotFormula, 0, none},
      {"mass[1.5]", kNotFormula, 0, none},
      {"table[1].x", kNotFormula, 0, none},
      {"output[5].p", kNotFormula, 0, none},
      {"self.length", kNotFormula, 0, none},
      {"time.x", kNotFormula, 0, none},
      {"output[-2].x", kNotFormula, 0, none},
      {"input[]", kNotFormula, 0, none},
      {"input[self]", kNotFormula, 0, none},
      {"self+other", kNotFormula, 0, none},
      {"self.p+other.p", kNoVariant, kVector3, none},
      {"sqr(self.p-other.p)", 0, kScalar, unit_of(0, 2, 0)},
      {"1/sqr(self.p-other.p)*other.mass", 0, kScalar, unit_of(1, -2, 0)},
      {"-|self.v|*2", 0, kScalar, unit_of(0, 1, -1)},
      {"mass[0].p.x+mass[-4].p.x", 0, kScalar, unit_of(0, 1, 0)},
  };
  for (const auto& row : rows) {
    parse_out o = parse(row.text);
    EXPECT_EQ(o.rc, row.rc) << row.text;
    if (o.rc == 0 || o.rc == kNoVariant) {
      EXPECT_EQ(o.type, row.type) << row.text;
    }
    if (o.rc == 0) {
      EXPECT_TRUE(same_unit(o.unit, row.unit)) << row.text;
    } else {
      // Whatever the reason for the refusal, no code may be handed out.
      EXPECT_EQ(o.code, nullptr) << row.text;
    }
  }
}

TEST_F(ParseEquationStarted, BadTextsAnswerTheirCodeAndLeaveTheEngineUsable) {
  std::string long_text(257, 'X');
  parse_out o = parse(long_text);
  EXPECT_EQ(o.rc, kTextTooLong);
  // The length is judged before the text is touched, so a refused text keeps its capitals.
  EXPECT_EQ(o.text, long_text);  // not lower-cased
  EXPECT_EQ(parse("").rc, kBlankText);
  EXPECT_EQ(parse("    ").rc, kBlankText);
  EXPECT_EQ(parse("((((").rc, kNotFormula);
  EXPECT_EQ(parse("\x01\xff\x80").rc, kNotFormula);
  EXPECT_EQ(parse("sin(1,2)").rc, kNoVariant);

  // A text that ends without a terminator inside 257 bytes is never read further.
  std::vector<char> unterminated(257, '1');
  int32_t type, length;
  int8_t unit[8];
  long double value;
  const uint8_t* code;
  EXPECT_EQ(parse_equation(unterminated.data(), &type, unit, &value, &length, &code),
            kTextTooLong);
  // A null text is answered like a blank one.
  EXPECT_EQ(parse_equation(nullptr, &type, unit, &value, &length, &code), kBlankText);
  char text[] = "time*2";
  // Each output pointer may be null; the formula is still parsed and its result code returned.
  EXPECT_EQ(parse_equation(text, nullptr, nullptr, nullptr, nullptr, nullptr), 0);

  // After all these refusals an ordinary formula must compile to its usual length.
  o = parse("2*time");
  EXPECT_EQ(o.rc, 0);
  EXPECT_EQ(o.length, 38);
}

TEST(SuggestExternalDt, NeedsNoEngine) {
  long double step = -1, accuracy = -1;
  EXPECT_EQ(suggest_external_dt(5, 0, 0, 1, 1, &step, &accuracy), 0);
  EXPECT_EQ(step, 0.02L);
  // The comparison is exact, so the expected 0.05 is computed as a long double product rather than
  // written as a rounded literal.
  EXPECT_EQ(accuracy, 5 * 0.01L);
  // Both outputs are optional.
  EXPECT_EQ(suggest_external_dt(5, 0, 0, 1, 1, nullptr, nullptr), 0);
}

}  // namespace
}  // namespace eng
