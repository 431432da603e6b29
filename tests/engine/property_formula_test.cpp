/*
 * Checks how a property's text becomes code and then a value with its time derivatives. Each test
 * fills a property_value with set_text or set_constant, compiles formulas in the current context
 * and reads results through the evaluate functions. The formulas in time take it from the
 * fixture's world, so set_time moves a result without a new compilation. Failures come back as a
 * code from compile_value but are thrown as engine_failure by evaluate and
 * compile_world_equations.
 */
#include <gtest/gtest.h>

#include "engine/call_frame.h"
#include "engine/engine_manager.h"
#include "engine/equation_context.h"
#include "engine/fault.h"
#include "engine/property_value.h"
#include "engine/world_objects.h"
#include "tests/engine/world_fixture.h"

namespace eng {
namespace {

class PropertyFormula : public CurrentWorld {
 protected:
  equation_context& context() { return *current_context(); }
};

TEST_F(PropertyFormula, CompiledOnceAndEvaluatedWithDerivatives) {
  property_value v;
  set_text(v, "3*TIME^2");
  ASSERT_EQ(compile_value(v, context()), 0);
  EXPECT_EQ(v.compiled, 1);
  ASSERT_NE(v.code, nullptr);
  // Compiling also rewrites the stored text: TIME comes back in lower case.
  EXPECT_STREQ(v.text(), "3*time^2");
  // The code is the property's own copy: later compilations do not touch it.
  compile_result other;
  char text[] = "1+2+3+4+5";
  ASSERT_EQ(compile_in(context(), text, other), 0);
  world.set_time(2);
  long double x, d1, d2;
  // At time 2 the value is 3*2^2 = 12, the first derivative 6*2 = 12 and the second 6.
  evaluate_d2(v, &x, &d1, &d2);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(d1, 12);
  EXPECT_EQ(d2, 6);
  evaluate_d1(v, &x, &d1);
  EXPECT_EQ(d1, 12);
  EXPECT_EQ(evaluate(v), 12);
  EXPECT_EQ(compile_value(v, context()), 0);  // marked compiled: nothing to do
}

TEST_F(PropertyFormula, APlainNumberBecomesAConstant) {
  property_value v;
  set_text(v, " 2.5 ");
  ASSERT_EQ(compile_value(v, context()), 0);
  EXPECT_EQ(v.is_formula, 0);
  EXPECT_EQ(v.compiled, 0);
  EXPECT_EQ(v.value, 2.5L);
  EXPECT_EQ(compile_value(v, context()), 0);  // no formula left to compile
  // The -1 start values prove that zeros are really written for a constant's derivatives.
  long double x = -1, d1 = -1, d2 = -1;
  evaluate_d2(v, &x, &d1, &d2);
  EXPECT_EQ(x, 2.5L);
  EXPECT_EQ(d1, 0);
  EXPECT_EQ(d2, 0);
}

TEST_F(PropertyFormula, AFailedFormulaStaysUncompiled) {
  property_value bad, vector, ok;
  set_text(bad, "2*(time");
  set_text(vector, "self.p");
  EXPECT_EQ(compile_value(bad, context()), kNotFormula);
  EXPECT_EQ(bad.compiled, 0);
  EXPECT_EQ(bad.code, nullptr);
  EXPECT_EQ(compile_value(bad, context()), kNotFormula);  // reported again
  EXPECT_EQ(compile_value(vector, context()), kWorldFormula);
  EXPECT_EQ(vector.compiled, 0);
  try {
    evaluate(bad);
    ADD_FAILURE() << "a formula without code has no value";
  } catch (const engine_failure& f) {
    EXPECT_EQ(f.code, kWorldFormula);
  }

  set_text(ok, "time+1");
  // The list holds addresses of local variables, so it is cleared before they go out of scope.
  world.formula_list.append_handle(&ok);
  world.formula_list.append_handle(&bad);
  property_value later;
  set_text(later, "time+2");
  world.formula_list.append_handle(&later);
  try {
    compile_world_equations(context(), world);
    ADD_FAILURE() << "the world's formulas compiled";
  } catch (const engine_failure& f) {
    EXPECT_EQ(f.code, kWorldFormula);
  }
  EXPECT_NE(ok.code, nullptr);  // compiled before the failure
  EXPECT_EQ(later.compiled, 0);  // not tried
  world.formula_list.clear();
}

// A formula that reads itself (through the recorder that holds it) gets its last value.
TEST_F(PropertyFormula, SelfReferenceGetsTheLastValue) {
  auto* r = static_cast<value_fields*>(create_object(manager(), 1600));
  r->id = 4;
  r->count = 1;
  set_text(r->value_at(0), "output[4].x+1");
  world.recorder_list.append(r);
  ASSERT_EQ(compile_value(r->value_at(0), context()), 0);
  // The inner read finds the last value instead of recursing: 0+1 = 1, then 1+1 = 2.
  EXPECT_EQ(evaluate(r->value_at(0)), 1);
  EXPECT_EQ(evaluate(r->value_at(0)), 2);
  EXPECT_EQ(r->value_at(0).busy, 0);
  EXPECT_EQ(context().stacks.nesting, 0);
  // The recorder leaves the list before it is destroyed, so the world keeps no dangling pointer.
  world.recorder_list.clear();
  destroy_object(manager(), r);
}

TEST_F(PropertyFormula, ForcingKeepsTheFormulaAndAddsAnOffset) {
  property_value v;
  set_text(v, "time+1");
  ASSERT_EQ(compile_value(v, context()), 0);
  world.set_time(0);
  force_value(v, 3);
  EXPECT_EQ(v.offset, 2);
  EXPECT_EQ(evaluate(v), 3);
  long double x, d1;
  evaluate_d1(v, &x, &d1);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(d1, 1);  // the offset moves the value only
  force_value(v, 5);
  // The new offset is measured from the formula's own value, 5-1 = 4, not from the forced 3.
  EXPECT_EQ(v.offset, 4);
  EXPECT_EQ(evaluate(v), 5);
  world.set_time(1);
  // The offset outlasts a change of time: the formula gives 2, plus 4 is 6.
  EXPECT_EQ(evaluate(v), 6);

  property_value c;
  set_constant(c, 1);
  force_value(c, 7);
  EXPECT_EQ(evaluate(c), 7);
}

}  // namespace
}  // namespace eng
