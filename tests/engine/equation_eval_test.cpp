/*
 * Formula texts are compiled and run, and the value and first two time derivatives are checked
 * against exact rows, calculus, or known results. Most tests build a test::language, set
 * test::g_time and call eval with a mode: 0 asks for the value, 1 adds the first derivative, 2 the
 * second. g_time is one global that keeps its setting between tests, so a test whose formulas read
 * time sets it first. The last test replaces the time word with a routine that calls run_code
 * again, reaching the language and the inner code through globals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>

#include "engine/call_frame.h"
#include "engine/equation_eval.h"
#include "tests/engine/equation_fixture.h"

namespace eng {
namespace {

using test::language;
using L = long double;

// Compares the stored ten-byte image, because a long double takes more room than its ten value
// bytes and the padding is unspecified. The qualified call reaches the engine's own predicate;
// without eng:: this function would call itself. Both must agree, so a change of the sentinel in
// the engine alone fails here.
bool is_no_value(L x) {
  uint8_t b[10];
  store_ext(b, x);
  const uint8_t want[10] = {0, 0, 0, 0, 0x20, 0, 0xF8, 0x7F, 0, 0};
  return std::memcmp(b, want, 10) == 0 && eng::is_no_value(x);
}

// Expected value and derivatives at one moment. The row {"2*time", 3, 6, 2, 0} reads: at time 3
// the value is 6, the slope 2 and the second derivative 0.
struct derivative_row {
  const char* text;
  L time;
  L v, d1, d2;
};

// The examples of the evaluator's derivative rules, exact.
TEST(EquationEval, DerivativeExamples) {
  language lang;
  const derivative_row rows[] = {
      {"2*time", 3, 6, 2, 0},     {"time*time", 5, 25, 10, 2},   {"time/2", 3, 1.5L, 0.5L, 0},
      {"1/time", 2, 0.5L, -0.25L, 0.25L}, {"sin(time)", 0, 0, 1, 0}, {"time^3", 2, 8, 12, 12},
      {"sqr(time)", 3, 9, 0, 0},  {"-time", 2, -2, -1, 0},       {"t", 4, 4, 1, 0},
      {"output[-1]", 4, 4, 1, 0}, {"time-time*3", 1, -2, -2, 0}, {"vector(time,1).x", 2, 2, 0, 0},
      {"pow(time,2)", 3, 9, 6, 2}, {"time^1", 0, 0, 1, 0},       {"time^0", 0, 1, 0, 0},
      {"abs(time)", 2, 2, 0, 0},  {"if(1,time,0)", 2, 2, 0, 0},  {"max(time,0)", 2, 2, 0, 0},
  };
  for (const auto& row : rows) {
    // The time word reads g_time while the code runs, so it must be set before eval.
    test::g_time = row.time;
    L out[3];
    lang.eval(row.text, 2, out);
    EXPECT_EQ(out[0], row.v) << row.text;
    EXPECT_EQ(out[1], row.d1) << row.text;
    EXPECT_EQ(out[2], row.d2) << row.text;
    L out1[3] = {0, 0, -777};
    lang.eval(row.text, 1, out1);
    EXPECT_EQ(out1[0], row.v) << row.text;
    EXPECT_EQ(out1[1], row.d1) << row.text;
    EXPECT_EQ(out1[2], -777) << row.text;  // mode 1 writes no second derivative
  }
}

// Functions without a derivative rule give exactly 0 however their arguments move.
TEST(EquationEval, FunctionsWithoutDerivativesGiveZero) {
  language lang;
  test::g_time = 0.3L;
  const char* texts[] = {
      "abs(time)",     "sqr(time)",         "exp(time)",         "ln(time)",
      "log(time)",     "sqrt(time)",        "tan(time)",         "atan(time)",
      "asin(time)",    "acos(time)",        "floor(time*9)",     "ceil(time)",
      "sign(time)",    "not(time)",         "min(time,1)",       "max(time,0)",
      "mod(time,0.2)", "time%0.2",          "atan2(time,1)",     "and(time,1)",
      "or(time,0)",    "if(time,time,0)",   "angle(vector(time,1))", "mag(vector(time,1))",
      "|vector(time,1)|", "sqr(vector(time,time))", "(time*vector(1,2)).x",
      "(vector(1,2)*time).y", "time>0",    "time<1",            "time>=0",
      "time<=1",       "time=0.3",          "time<>1",           "rand()",
  };
  for (const char* text : texts) {
    // Starting from -1 makes an output that was never written fail the test. A text that does not
    // compile fails too, since eval then answers -999 in all three places.
    L out[3] = {-1, -1, -1};
    // 0*time has value 0 and derivative 0*1 = 0, so the derivatives of the sum are those of the
    // tested text. The prefix also puts time into rand(), the one text without it.
    lang.eval(std::string("0*time+") + text, 2, out);
    EXPECT_EQ(out[1], 0) << text;
    EXPECT_EQ(out[2], 0) << text;
  }
}

// A formula with its value, first and second derivative written as plain functions of time.
struct analytic_row {
  const char* text;
  std::function<L(L)> f, f1, f2;
};

// Value and derivatives against the calculus, over a range of times: 1e-15 relative, with an
// absolute floor where sin and cos (evaluated in double) pass through zero.
TEST(EquationEval, DerivativesMatchCalculus) {
  language lang;
  using std::cos;
  using std::sin;
  const analytic_row rows[] = {
      {"3*time^2-2*time+7", [](L t) { return 3 * t * t - 2 * t + 7; },
       [](L t) { return 6 * t - 2; }, [](L) { return L(6); }},
      {"time*time*time", [](L t) { return t * t * t; }, [](L t) { return 3 * t * t; },
       [](L t) { return 6 * t; }},
      {"sin(2*time)", [](L t) { return sinl(2 * t); }, [](L t) { return 2 * cosl(2 * t); },
       [](L t) { return -4 * sinl(2 * t); }},
      {"cos(time*time)", [](L t) { return cosl(t * t); },
       [](L t) { return -2 * t * sinl(t * t); },
       [](L t) { return -2 * sinl(t * t) - 4 * t * t * cosl(t * t); }},
      {"time/(1+time*time)", [](L t) { return t / (1 + t * t); },
       [](L t) { return (1 - t * t) / ((1 + t * t) * (1 + t * t)); },
       [](L t) { return (2 * t * t * t - 6 * t) / ((1 + t * t) * (1 + t * t) * (1 + t * t)); }},
      {"(2*time+1)^2.5", [](L t) { return powl(2 * t + 1, 2.5L); },
       [](L t) { return 5 * powl(2 * t + 1, 1.5L); },
       [](L t) { return 15 * powl(2 * t + 1, 0.5L); }},
      {"sin(time)*cos(time)", [](L t) { return sinl(t) * cosl(t); },
       [](L t) { return cosl(2 * t); }, [](L t) { return -2 * sinl(2 * t); }},
  };
  for (const auto& row : rows) {
    for (L t : {0.0L, 0.25L, 0.5L, 1.0L, 1.5L, 2.0L, 3.0L, 7.5L}) {
      test::g_time = t;
      L out[3];
      lang.eval(row.text, 2, out);
      L want[3] = {row.f(t), row.f1(t), row.f2(t)};
      for (int k = 0; k < 3; ++k) {
        // For 3*time^2-2*time+7 at t = 2 the value is 15, which allows 1.5e-14 + 4e-16 * 5 =
        // 1.7e-14. EXPECT_NEAR takes doubles, so both sides are rounded to double before they are
        // compared.
        L tol = 1e-15L * std::fabs(want[k]) + 4e-16L * (1 + t * t);
        EXPECT_NEAR(out[k], want[k], tol) << row.text << " t=" << (double)t << " k=" << k;
      }
    }
  }
}

struct value_case {
  const char* text;
  L value;  // NAN: no_value
};

// Arguments outside a function's domain must give no_value, not a NaN. Conditions count as true
// only above zero, so not(-1) is 1 and and(1,-1) is 0. The remainder keeps the sign of the
// dividend: mod(-7,3) is -1. Expected angles are rounded through double because the comparison is
// exact.
TEST(EquationEval, BuiltinFunctions) {
  language lang;
  const L pi = std::numbers::pi_v<long double>;
  const value_case rows[] = {
      {"acos(2)", NAN},        {"asin(-1.5)", NAN},       {"ln(0)", NAN},
      {"log(-1)", NAN},        {"sqrt(-1)", NAN},         {"pow(-8,0.5)", NAN},
      {"(-8)^0.5", NAN},       {"pow(-8,3)", -512},       {"pow(-2,1e10)", NAN},
      {"not(-1)", 1},          {"not(2)", 0},             {"if(0,1,2)", 2},
      {"if(0.5,1,2)", 1},      {"and(1,-1)", 0},          {"and(1,2)", 1},
      {"or(0,-1)", 0},         {"or(0,3)", 1},            {"sign(-3)", -1},
      {"sign(0)", 0},          {"sign(4)", 1},            {"angle(vector(0,0))", 0},
      {"angle(vector(0,0).v2)", 0}, {"atan2(0,0)", 0},    {"atan2(1,0)", (L)(double)(pi / 2)},
      {"angle(vector(-1,0))", (L)(double)pi},             {"mag(vector(3,4))", 5},
      {"sqr(vector(3,4))", 25}, {"sqr(vector(3,4).v2)", 25}, {"|vector(3,4).v2|", 5},
      {"abs(-2.5)", 2.5L},     {"ceil(1.2)", 2},          {"floor(-1.2)", -2},
      {"exp(0)", 1},           {"ln(1)", 0},              {"log(1000)", 3},
      {"sqrt(16)", 4},         {"tan(0)", 0},             {"atan(0)", 0},
      {"acos(1)", 0},          {"asin(0)", 0},            {"min(2,-3)", -3},
      {"max(2,-3)", 2},        {"mod(7,3)", 1},           {"mod(-7,3)", -1},
      {"-7%3", -1},            {"sqr(1.5)", 2.25L},       {"vector(5,6).y", 6},
      {"vector(5,6).r", 0},    {"pi", pi},                {"pi()", pi},
      {"1/3", 1.0L / 3},       {"0.1+0.2", 0.1L + 0.2L},  {"3>2", 1},
      {"3<2", 0},              {"2=2.0", 1},              {"2<>2", 0},
  };
  for (const auto& row : rows) {
    L out[3];
    lang.eval(row.text, 0, out);
    // NAN in a row only selects the sentinel check; it could not be compared directly, since a NaN
    // equals nothing, not even itself.
    if (std::isnan(row.value))
      EXPECT_TRUE(is_no_value(out[0])) << row.text << " gave " << (double)out[0];
    else
      EXPECT_EQ(out[0], row.value) << row.text;
  }
}

TEST(EquationEval, RandomNumbersStayInTheUnitInterval) {
  language lang;
  bool low = false, high = false;
  for (int i = 0; i < 200000; ++i) {
    L out[3];
    lang.eval("rand()", 0, out);
    ASSERT_GE(out[0], 0);
    ASSERT_LE(out[0], 1);
    // Both ends are allowed values. With uniform draws about 2000 of the 200000 land in each outer
    // hundredth, so missing one by chance is practically impossible.
    low |= out[0] < 0.01L;
    high |= out[0] > 0.99L;
  }
  EXPECT_TRUE(low && high);
}

// Every formula that fits the code buffer evaluates within one run's room: the deepest
// stacks come from vectors pushed before they are combined.
TEST(EquationEval, DeepestCodeThatFitsRuns) {
  language lang;
  std::string s = "vector(1,2)";
  int n = 1;
  // Each round wraps the text in one more vector(1,2)+(...), whose left operand waits on the stack
  // while the inner part is computed. The loop ends at the first text the compiler refuses,
  // leaving in s the last accepted one, whose x components add up to n: two vectors give 2.
  for (;;) {
    std::string next = "vector(1,2)+(" + s + ")";
    compile_result r;
    if (lang.compile("(" + next + ").x", r) != 0) break;
    s = next;
    ++n;
  }
  // Guards against a loop that stopped early for some other reason and so tested only shallow
  // stacks.
  ASSERT_GT(n, 8);
  L out[3];
  lang.eval("(" + s + ").x", 2, out);
  EXPECT_EQ(out[0], n);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 0);
}

// A run started inside a routine works above the outer run's items and leaves them alone;
// when nesting would pass the room of the stacks it answers no_value instead.
language* g_nested_lang = nullptr;
compile_result g_inner;
std::vector<uint8_t> g_inner_code;

// Keeps the contract of a type routine: take the id off the value stack, then push one result on
// each stack the mode asks for. Leaving the id or skipping a push would put the stacks out of step
// for the outer run.
void nested_word(stack_set& s, int32_t mode) {
  pop_id(s.v);
  L out[3] = {0, 0, 0};
  run_code(g_nested_lang->table, g_nested_lang->stacks, g_inner_code.data(),
           static_cast<int32_t>(g_inner_code.size()), mode, out);
  push_x(s.v, out[0]);
  if (mode >= 1) push_x(s.d1, out[1]);
  if (mode >= 2) push_x(s.d2, out[2]);
}

TEST(EquationEval, NestedRunsLeaveTheOuterStackAlone) {
  language lang;
  g_nested_lang = &lang;
  type_record nested{{nested_word, unit_rule::none, kTimeOrOutput, "output", kTimeOrOutput,
                      nullptr},
                     nullptr};
  lang.time_type = nested;
  // The changed type is registered in an empty table, built-ins first as in the fixture's
  // constructor. The table gets the address of lang.time_type, so lang must outlive its use.
  symbol_table fresh;
  register_builtins(fresh);
  register_symbol(fresh, &lang.time_type, kTypeSymbol);
  lang.table = fresh;
  test::g_time = 0;
  compile_result r;
  ASSERT_EQ(lang.compile("2*time+10", r), 0);  // inner: output[-1] is the nested word
  // A copy of the bytes, so that the later compiles into the shared buffers cannot change the code
  // the nested runs execute.
  g_inner_code.assign(r.code, r.code + r.code_length);
  // The inner code refers to itself: each level nests one run deeper until the stacks' room
  // is used up, when the innermost answers no_value (a tiny positive number).
  L out[3];
  lang.eval("1+time*3", 2, out);
  // A level whose time answers v gives 2*v+10, so from a near-zero innermost answer the levels
  // yield about 10, 30, 70 and so on. Had the first nested run been refused, 1 plus a tiny number
  // would round to 1 and fail here.
  EXPECT_GT(out[0], 1);
  EXPECT_TRUE(std::isfinite(out[0]));
  // The nesting count must return to zero even though the innermost run was refused.
  EXPECT_EQ(lang.stacks.nesting, 0);
  // Outer items under a nested run survive: 100 + (nested value).
  lang.eval("100+(time-time)", 0, out);
  // 100 is pushed before the nested runs begin, so the exact result needs that item intact and two
  // equal nested values.
  EXPECT_EQ(out[0], 100);
}

}  // namespace
}  // namespace eng
