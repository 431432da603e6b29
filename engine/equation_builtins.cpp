// The numeric core of the equation language: vector types and their members, constants,
// operators and functions. Arithmetic, comparisons, sqr, vector, min, max, sign and the
// logical functions work in Extended; the functions of the mathematics library take their
// arguments rounded to double and give a double result.
#include <cmath>
#include <initializer_list>
#include <numbers>

#include "engine/call_frame.h"
#include "engine/equation_eval.h"
#include "engine/equation_symbols.h"

namespace eng {

namespace {

using X = Extended;

// ---- argument lists ----
constexpr int32_t kNoArgs[] = {0};
// Each list ends with 0. The compiler's call() takes a variant only when the types agree one by
// one and the list ends exactly where the arguments do, so scalar-vector and vector-scalar need
// separate lists.
constexpr int32_t kS[] = {kScalar, 0};
constexpr int32_t kV2[] = {kVector2, 0};
constexpr int32_t kV3[] = {kVector3, 0};
constexpr int32_t kSS[] = {kScalar, kScalar, 0};
constexpr int32_t kSV2[] = {kScalar, kVector2, 0};
constexpr int32_t kSV3[] = {kScalar, kVector3, 0};
constexpr int32_t kV2S[] = {kVector2, kScalar, 0};
constexpr int32_t kV3S[] = {kVector3, kScalar, 0};
constexpr int32_t kV2V2[] = {kVector2, kVector2, 0};
constexpr int32_t kV3V3[] = {kVector3, kVector3, 0};
constexpr int32_t kSSS[] = {kScalar, kScalar, kScalar, 0};

// Only a value above 0 counts as true; 0, negative numbers and NaN are false, so if(-1, 2, 3)
// gives 3.
bool truth(X a) { return a > 0; }

// ---- routines without derivatives ----
template <X (*F)()>
void fn0(stack_set& s, int32_t mode) {
  // The two counts given to zero_derivatives match the scalars taken from and put on the value
  // stack, so the derivative stacks stay level with it.
  push_x(s.v, F());
  zero_derivatives(0, 1, s, mode);
}

template <X (*F)(X)>
void fn1(stack_set& s, int32_t mode) {
  // Functions run through this template carry derivative 0, whatever the derivatives of their
  // argument; those that must carry derivatives have a routine of their own, as sin and cos do.
  X a = pop_x(s.v);
  push_x(s.v, F(a));
  zero_derivatives(1, 1, s, mode);
}

template <X (*F)(X, X)>
void fn2(stack_set& s, int32_t mode) {
  // Arguments are pushed left to right, so the last one comes off first: for 7 % 3 this takes b =
  // 3, then a = 7.
  X b = pop_x(s.v);
  X a = pop_x(s.v);
  push_x(s.v, F(a, b));
  zero_derivatives(2, 1, s, mode);
}

// A function of a vector of N components.
template <int N, X (*F)(const X*)>
void fnv(stack_set& s, int32_t mode) {
  // Room for the largest vector. pop_n keeps the component order, so v[0] is x and v[1] is y for
  // both N = 2 and N = 3.
  X v[3];
  pop_n(s.v, N, v);
  push_x(s.v, F(v));
  zero_derivatives(N, 1, s, mode);
}

// All three arguments have been computed by the time this runs, so it chooses between finished
// values and skips no work: a rand() in the branch not taken still advances the generator.
void fn_if(stack_set& s, int32_t mode) {
  X c = pop_x(s.v);
  X b = pop_x(s.v);
  X a = pop_x(s.v);
  push_x(s.v, truth(a) ? b : c);
  zero_derivatives(3, 1, s, mode);
}

// Two scalars become a three-component vector whose last component, r, is 0. The derivative counts
// therefore differ: 2 taken, 3 given.
void fn_vector(stack_set& s, int32_t mode) {
  X b = pop_x(s.v);
  X a = pop_x(s.v);
  X v[3] = {a, b, 0};
  push_n(s.v, 3, v);
  zero_derivatives(2, 3, s, mode);
}

// The language's random numbers: integers 0 to 32767 from a linear congruential generator
// that the engine never seeds, divided by 32767 so that both 0 and 1 occur.
uint32_t g_rand_state = 1;
// Unsigned arithmetic wraps modulo 2^32, which the generator relies on. From state 1 the first
// call reaches 1103527590; its bits from 16 up give 16838, and 16838 / 32767 is about 0.514.
X f_rand() {
  g_rand_state = g_rand_state * 1103515245u + 12345u;
  return static_cast<X>((g_rand_state >> 16) & 0x7FFF) / 32767;
}

double d(X a) { return static_cast<double>(a); }

X f_abs(X a) { return std::fabs(d(a)); }
// The range test is written so that NaN fails it as well and ends in no_value(), like any argument
// outside -1 to 1. ln, log and sqrt below test their arguments in the same way.
X f_acos(X a) { return (a >= -1 && a <= 1) ? std::acos(d(a)) : no_value(); }
X f_asin(X a) { return (a >= -1 && a <= 1) ? std::asin(d(a)) : no_value(); }
X f_atan(X a) { return std::atan(d(a)); }
X f_ln(X a) { return a > 0 ? std::log(d(a)) : no_value(); }
X f_log(X a) { return a > 0 ? std::log10(d(a)) : no_value(); }
X f_not(X a) { return truth(a) ? 0 : 1; }
X f_sign(X a) { return a < 0 ? -1 : (a > 0 ? 1 : 0); }
X f_ceil(X a) { return std::ceil(d(a)); }
X f_exp(X a) { return std::exp(d(a)); }
X f_floor(X a) { return std::floor(d(a)); }
X f_sqr(X a) { return a * a; }
X f_sqrt(X a) { return a >= 0 ? std::sqrt(d(a)) : no_value(); }
X f_tan(X a) { return std::tan(d(a)); }
X f_and(X a, X b) { return truth(a) && truth(b) ? 1 : 0; }
X f_or(X a, X b) { return truth(a) || truth(b) ? 1 : 0; }
// The first argument is the y side: atan2(1, 0) is pi/2. Two zeros are answered with 0 here, which
// also covers negative zeros, for which the library could return pi.
X f_atan2(X a, X b) { return (a == 0 && b == 0) ? 0 : std::atan2(d(a), d(b)); }
// When the arguments are equal, or either one is NaN, the comparison is false and the first
// argument is returned; max does the same.
X f_min(X a, X b) { return b < a ? b : a; }
X f_max(X a, X b) { return b > a ? b : a; }
// The result takes the sign of the dividend: -7 mod 3 is -1, not 2.
X f_mod(X a, X b) { return std::fmod(d(a), d(b)); }
X f_pi() { return std::numbers::pi_v<long double>; }
X f_gt(X a, X b) { return a > b ? 1 : 0; }
X f_lt(X a, X b) { return a < b ? 1 : 0; }
X f_ge(X a, X b) { return a >= b ? 1 : 0; }
X f_le(X a, X b) { return a <= b ? 1 : 0; }
// Equality is exact, with no tolerance. sqr(sqrt(2)) = 2 gives 0, because the root was rounded to
// double before it was squared.
X f_eq(X a, X b) { return a == b ? 1 : 0; }
X f_ne(X a, X b) { return a != b ? 1 : 0; }
// The vector functions read x and y only, so one function serves both vector sizes and the r of a
// three-component vector has no influence: the magnitude of (3, 4, r) is 5 for any r.
X f_angle(const X* v) { return (v[0] == 0 && v[1] == 0) ? 0 : std::atan2(d(v[1]), d(v[0])); }
X f_mag(const X* v) { return std::hypot(d(v[0]), d(v[1])); }
X f_sqr_v(const X* v) { return v[0] * v[0] + v[1] * v[1]; }

// a to the power b; a negative base needs an exponent that is a 32-bit integer.
X power(X a, X b) {
  // The range is tested before the cast because converting an out-of-range value to int32_t is
  // undefined. (-2)^3 gives -8, while (-8)^(1/3) gives no_value() even though a real cube root
  // exists.
  if (a < 0 && !(b >= INT32_MIN && b <= INT32_MAX && b == static_cast<X>(static_cast<int32_t>(b))))
    return no_value();
  return std::pow(d(a), d(b));
}

// ---- routines with derivatives ----
template <int N>
void op_negate(stack_set& s, int32_t mode) {
  // The tops are copies because negation works in place and leaves every stack at its height. Mode
  // is the highest derivative order wanted, so k = 0 is the value and k = 1 and 2 are the
  // derivatives.
  uint8_t* tops[3] = {s.v, s.d1, s.d2};
  for (int k = 0; k <= mode && k < 3; ++k)
    for (int i = 1; i <= N; ++i) store_ext(tops[k] - i * kItem, -load_ext(tops[k] - i * kItem));
}

template <int N, int Sign>
void op_add(stack_set& s, int32_t mode) {
  // Pointers to the tops, unlike in op_negate, since the pops and pushes must move the real
  // stacks. The derivative of a sum is the sum of the derivatives, so one loop serves every order.
  uint8_t** tops[3] = {&s.v, &s.d1, &s.d2};
  for (int k = 0; k <= mode && k < 3; ++k) {
    uint8_t*& top = *tops[k];
    X b[3], a[3];
    pop_n(top, N, b);
    pop_n(top, N, a);
    for (int i = 0; i < N; ++i) a[i] = Sign > 0 ? a[i] + b[i] : a[i] - b[i];
    push_n(top, N, a);
  }
}

// The product rule, with the operands' values a and b kept for the derivative steps. For t*t at t
// = 3, a = b = 3, a1 = b1 = 1 and a2 = b2 = 0, which gives 9, then 3 + 3 = 6, then 2.
void op_mul(stack_set& s, int32_t mode) {
  X b = pop_x(s.v), a = pop_x(s.v);
  push_x(s.v, a * b);
  if (mode < 1) return;
  X b1 = pop_x(s.d1), a1 = pop_x(s.d1);
  push_x(s.d1, a1 * b + a * b1);
  if (mode < 2) return;
  X b2 = pop_x(s.d2), a2 = pop_x(s.d2);
  push_x(s.d2, a2 * b + 2 * a1 * b1 + a * b2);
}

// A scalar times a vector, in either order; the product carries derivative 0.
template <int N, bool ScalarFirst>
void op_scale(stack_set& s, int32_t mode) {
  X v[3], k;
  // The right operand lies on top of the stack, so the order of the pops has to follow the order
  // in which the product was written.
  if (ScalarFirst) {
    pop_n(s.v, N, v);
    k = pop_x(s.v);
  } else {
    k = pop_x(s.v);
    pop_n(s.v, N, v);
  }
  for (int i = 0; i < N; ++i) v[i] *= k;
  push_n(s.v, N, v);
  zero_derivatives(N + 1, N, s, mode);
}

// The quotient rule; num is shared by both derivatives. For 1/t at t = 2, a1 = 0 and b1 = 1, so
// num = -1: the value is 0.5, the first derivative -1/4, and the second 0 + 2/8 = 0.25.
void op_div(stack_set& s, int32_t mode) {
  X b = pop_x(s.v), a = pop_x(s.v);
  push_x(s.v, a / b);
  if (mode < 1) return;
  X b1 = pop_x(s.d1), a1 = pop_x(s.d1);
  X num = a1 * b - a * b1;
  push_x(s.d1, num / (b * b));
  if (mode < 2) return;
  X b2 = pop_x(s.d2), a2 = pop_x(s.d2);
  push_x(s.d2, (a2 * b - a * b2) / (b * b) - 2 * b1 * num / (b * b * b));
}

// Products in the power rule: a zero factor gives 0 even against an infinite power of a
// zero base (the derivative of a^1 or a^0 at a = 0 is finite).
X times(X a, X b) { return (a == 0 || b == 0) ? 0 : a * b; }

void op_pow(stack_set& s, int32_t mode) {
  X n = pop_x(s.v), a = pop_x(s.v);
  push_x(s.v, power(a, n));
  if (mode < 1) return;
  // The slot must still be dropped, or the base's derivative would not be on top for the next pop.
  s.d1 -= kItem;  // the exponent's derivatives are not used
  X a1 = pop_x(s.d1);
  push_x(s.d1, times(n, times(power(a, n - 1), a1)));
  if (mode < 2) return;
  s.d2 -= kItem;
  X a2 = pop_x(s.d2);
  // For t^3 at t = 2 with a1 = 1 and a2 = 0, inner is 2 * 2 + 0 = 4 and the result 3 * 4 = 12. For
  // t^1 at t = 0, the factor n - 1 = 0 cancels the infinite power 0^-1.
  X inner = times(n - 1, times(power(a, n - 2), a1 * a1)) + times(power(a, n - 1), a2);
  push_x(s.d2, times(n, inner));
}

void op_sin(stack_set& s, int32_t mode) {
  X a = pop_x(s.v);
  // Sine and cosine are both needed: one is the value, the other the factor of the first
  // derivative, and the second derivative uses both.
  X sn = std::sin(d(a)), cs = std::cos(d(a));
  push_x(s.v, sn);
  if (mode < 1) return;
  X a1 = pop_x(s.d1);
  push_x(s.d1, cs * a1);
  if (mode < 2) return;
  X a2 = pop_x(s.d2);
  push_x(s.d2, cs * a2 - a1 * a1 * sn);
}

void op_cos(stack_set& s, int32_t mode) {
  X a = pop_x(s.v);
  X sn = std::sin(d(a)), cs = std::cos(d(a));
  push_x(s.v, cs);
  if (mode < 1) return;
  X a1 = pop_x(s.d1);
  push_x(s.d1, -sn * a1);
  if (mode < 2) return;
  X a2 = pop_x(s.d2);
  push_x(s.d2, -(sn * a2 + a1 * a1 * cs));
}

// Vector members: keep Count components from First of an N-component vector, on the value
// and derivative stacks alike.
template <int N, int First, int Count>
void member_select(stack_set& s, int32_t mode) {
  // The whole vector is popped before the chosen part is pushed back, so the components left out
  // disappear from each stack. For v2, First = 0 and Count = 2: (5, 6, 7) becomes (5, 6).
  uint8_t** tops[3] = {&s.v, &s.d1, &s.d2};
  for (int k = 0; k <= mode && k < 3; ++k) {
    uint8_t*& top = *tops[k];
    X v[3];
    pop_n(top, N, v);
    push_n(top, Count, v + First);
  }
}

// ---- records ----
template <int N>
using vlist = const routine_record* const[N];

// A variant has no name and is found by its argument list; a member, built by the next macro, has
// a name and no argument list, so call() would pass it over.
#define VARIANT(name, fn, rule, result, args) \
  const routine_record name{fn, unit_rule::rule, result, nullptr, 0, args}
#define MEMBER(name, word, fn, rule, result) \
  const routine_record name{fn, unit_rule::rule, result, word, result, nullptr}

// Vector types.
MEMBER(m2_x, "x", (member_select<2, 0, 1>), component0, kScalar);
MEMBER(m2_y, "y", (member_select<2, 1, 1>), component0, kScalar);
MEMBER(m3_x, "x", (member_select<3, 0, 1>), component0, kScalar);
MEMBER(m3_y, "y", (member_select<3, 1, 1>), component0, kScalar);
MEMBER(m3_r, "r", (member_select<3, 2, 1>), component2, kScalar);
MEMBER(m3_v2, "v2", (member_select<3, 0, 2>), of_first, kVector2);
// The compiler walks these lists up to the closing nullptr, which N has to count; without it the
// walk would run past the end.
vlist<3> vector2_members = {&m2_x, &m2_y, nullptr};
vlist<5> vector3_members = {&m3_x, &m3_y, &m3_r, &m3_v2, nullptr};
vlist<1> no_members = {nullptr};
// These types have neither a name nor a routine, so indexed_object() passes them over and no
// instruction loads them. They let member() find what may follow the dot; in p.v2.x the last dot
// is split first, and x is looked up in the type of p.v2.
const type_record scalar_type{{nullptr, unit_rule::none, kScalar, nullptr, kScalar, nullptr},
                              no_members};
const type_record vector2_type{{nullptr, unit_rule::none, kVector2, nullptr, kVector2, nullptr},
                               vector2_members};
const type_record vector3_type{{nullptr, unit_rule::none, kVector3, nullptr, kVector3, nullptr},
                               vector3_members};

// Constants. pi is the full Extended pi, like pi().
const constant_record c_kg{"kg", 1, {{unit_of(1, 0, 0)}}, {1}};
// The unit constants have the value 1, so multiplying by one brings in a unit and leaves the
// number as it was. The count 1 is also what the compiler uses as the type of the constant.
const constant_record c_m{"m", 1, {{unit_of(0, 1, 0)}}, {1}};
const constant_record c_sec{"sec", 1, {{unit_of(0, 0, 1)}}, {1}};
const constant_record c_pi{"pi", 1, {}, {std::numbers::pi_v<long double>}};
const constant_record c_true{"true", 1, {}, {1}};
const constant_record c_false{"false", 1, {}, {0}};

// Operators.
VARIANT(neg1, op_negate<1>, of_first, kScalar, kS);
VARIANT(neg2, op_negate<2>, of_first, kVector2, kV2);
VARIANT(neg3, op_negate<3>, of_first, kVector3, kV3);
vlist<4> neg_variants = {&neg1, &neg2, &neg3, nullptr};

VARIANT(add1, (op_add<1, 1>), match, kScalar, kSS);
VARIANT(add2, (op_add<2, 1>), match, kVector2, kV2V2);
VARIANT(add3, (op_add<3, 1>), match, kVector3, kV3V3);
vlist<4> add_variants = {&add1, &add2, &add3, nullptr};
VARIANT(sub1, (op_add<1, -1>), match, kScalar, kSS);
VARIANT(sub2, (op_add<2, -1>), match, kVector2, kV2V2);
VARIANT(sub3, (op_add<3, -1>), match, kVector3, kV3V3);
vlist<4> sub_variants = {&sub1, &sub2, &sub3, nullptr};

VARIANT(mul_ss, op_mul, product, kScalar, kSS);
VARIANT(mul_sv2, (op_scale<2, true>), product, kVector2, kSV2);
VARIANT(mul_sv3, (op_scale<3, true>), product, kVector3, kSV3);
VARIANT(mul_v2s, (op_scale<2, false>), product, kVector2, kV2S);
VARIANT(mul_v3s, (op_scale<3, false>), product, kVector3, kV3S);
// There is no variant for a vector times a vector, so such a formula does not compile.
vlist<6> mul_variants = {&mul_ss, &mul_sv2, &mul_sv3, &mul_v2s, &mul_v3s, nullptr};
// Only a scalar can be divided, and only by a scalar; a vector is scaled down by a product such as
// v*(1/2).
VARIANT(div_ss, op_div, quotient, kScalar, kSS);
vlist<2> div_variants = {&div_ss, nullptr};
VARIANT(mod_ss, fn2<f_mod>, of_first, kScalar, kSS);
vlist<2> mod_variants = {&mod_ss, nullptr};
VARIANT(pow_ss, op_pow, none, kScalar, kSS);
vlist<2> pow_variants = {&pow_ss, nullptr};

#define COMPARISON(name, fn) \
  VARIANT(name##_ss, fn2<fn>, none, kScalar, kSS); \
  vlist<2> name##_variants = {&name##_ss, nullptr}
COMPARISON(gt, f_gt);
COMPARISON(lt, f_lt);
COMPARISON(ge, f_ge);
COMPARISON(le, f_le);
COMPARISON(ne, f_ne);
COMPARISON(eq, f_eq);

// Only vectors have a magnitude here: |v| and mag(v) share this list, while a scalar between bars
// finds no variant and needs abs.
VARIANT(mag2, (fnv<2, f_mag>), of_first, kScalar, kV2);
VARIANT(mag3, (fnv<3, f_mag>), of_first, kScalar, kV3);
vlist<3> mag_variants = {&mag2, &mag3, nullptr};

// Level 0 is outside the levels 5 to 1 that binary() searches. A prefix is tried only after every
// binary split has failed, so -2^2 splits at ^ first and gives (-2)^2 = 4.
const operator_record op_neg{"-", 0, neg_variants};
// Higher levels bind more loosely, being split first: 1+2*3>6 splits at >, then +, then *. Within
// one operator the rightmost split comes first, so 8-3-2 is 3 and 2^3^2 is 64. Plus must be
// registered before minus, since splitting 8-3+2 at the minus first would give 8-(3+2) = 3 instead
// of 7; times and over depend on the same order.
const operator_record op_plus{"+", 3, add_variants};
const operator_record op_minus{"-", 3, sub_variants};
const operator_record op_times{"*", 2, mul_variants};
const operator_record op_over{"/", 2, div_variants};
const operator_record op_power{"^", 1, pow_variants};
// This shares level 2 with * and /, but those are registered earlier and so are split first: 8*3%5
// is 8*(3%5) = 24, not 24%5 = 4.
const operator_record op_rem{"%", 2, mod_variants};
const operator_record op_gt{">", 4, gt_variants};
const operator_record op_lt{"<", 4, lt_variants};
// > is tried before >= on the same character. In 7>=2 that split leaves "=2" on the right, which
// does not compile, so the search goes on to this operator.
const operator_record op_ge{">=", 4, ge_variants};
const operator_record op_le{"<=", 4, le_variants};
const operator_record op_ne{"<>", 5, ne_variants};
const operator_record op_eq{"=", 5, eq_variants};
const operator_record op_bars{"|", 0, mag_variants};

// Functions.
#define FUNCTION1(word, fn, rule) \
  VARIANT(v_##word, fn1<fn>, rule, kScalar, kS); \
  vlist<2> l_##word = {&v_##word, nullptr};      \
  const function_record fr_##word{#word, l_##word}
#define FUNCTION2(word, fn, rule) \
  VARIANT(v_##word, fn2<fn>, rule, kScalar, kSS); \
  vlist<2> l_##word = {&v_##word, nullptr};       \
  const function_record fr_##word{#word, l_##word}

// The empty list matches a call without arguments, since a blank last piece between the
// parentheses is not counted. The parentheses are required: the word alone is no function call.
VARIANT(v_rand, fn0<f_rand>, none, kScalar, kNoArgs);
vlist<2> l_rand = {&v_rand, nullptr};
const function_record fr_rand{"rand", l_rand};
FUNCTION1(abs, f_abs, of_first);
VARIANT(v_angle2, (fnv<2, f_angle>), angle, kScalar, kV2);
VARIANT(v_angle3, (fnv<3, f_angle>), angle, kScalar, kV3);
vlist<3> l_angle = {&v_angle2, &v_angle3, nullptr};
const function_record fr_angle{"angle", l_angle};
FUNCTION1(acos, f_acos, angle);
FUNCTION1(asin, f_asin, angle);
FUNCTION1(atan, f_atan, angle);
FUNCTION1(ln, f_ln, if_plain);
FUNCTION1(log, f_log, if_plain);
// not, and and or are operator spellings in C++, but # and ## work on the spelling of a token, so
// the macros still produce "not" and v_not.
FUNCTION1(not, f_not, none);
FUNCTION1(sign, f_sign, none);
VARIANT(v_cos, op_cos, of_angle_arg, kScalar, kS);
vlist<2> l_cos = {&v_cos, nullptr};
const function_record fr_cos{"cos", l_cos};
FUNCTION1(ceil, f_ceil, of_first);
FUNCTION1(exp, f_exp, none);
FUNCTION1(floor, f_floor, of_first);
VARIANT(v_sin, op_sin, of_angle_arg, kScalar, kS);
vlist<2> l_sin = {&v_sin, nullptr};
const function_record fr_sin{"sin", l_sin};
// Three types share one name, and the argument's type chooses: sqr(-3) is 9, and sqr(vector(3, 4))
// goes to the three-component variant and gives 25.
VARIANT(v_sqr1, fn1<f_sqr>, square, kScalar, kS);
VARIANT(v_sqr2, (fnv<2, f_sqr_v>), square, kScalar, kV2);
VARIANT(v_sqr3, (fnv<3, f_sqr_v>), square, kScalar, kV3);
vlist<4> l_sqr = {&v_sqr1, &v_sqr2, &v_sqr3, nullptr};
const function_record fr_sqr{"sqr", l_sqr};
FUNCTION1(sqrt, f_sqrt, root);
FUNCTION1(tan, f_tan, of_angle_arg);
FUNCTION2(and, f_and, none);
FUNCTION2(atan2, f_atan2, angle);
FUNCTION2(min, f_min, of_first);
const function_record fr_mag{"mag", mag_variants};
FUNCTION2(max, f_max, of_first);
// mod and pow reuse the variant lists of % and ^, so mod(7, 3) and 7%3 compile to the same code.
const function_record fr_mod{"mod", mod_variants};
const function_record fr_pow{"pow", pow_variants};
FUNCTION2(or, f_or, none);
VARIANT(v_vector, fn_vector, none, kVector3, kSS);
vlist<2> l_vector = {&v_vector, nullptr};
const function_record fr_vector{"vector", l_vector};
// All three arguments must be scalars, so this cannot choose between two vectors.
VARIANT(v_if, fn_if, none, kScalar, kSSS);
vlist<2> l_if = {&v_if, nullptr};
const function_record fr_if{"if", l_if};
// The name is also a constant, without conflict: the bare word matches the constant, whereas with
// () only the function call fits. The two differ in unit, as only the function has the angle rule.
VARIANT(v_pi, fn0<f_pi>, angle, kScalar, kNoArgs);
vlist<2> l_pi = {&v_pi, nullptr};
const function_record fr_pi{"pi", l_pi};

}  // namespace

// The records live as long as the program, so the compiler can work with pointers to them. One
// sign may be registered under two kinds, as "-" is for prefix and binary use, because each kind
// is searched separately.
void register_builtins(symbol_table& t) {
  for (const type_record* r : {&scalar_type, &vector2_type, &vector3_type})
    register_symbol(t, r, kTypeSymbol);
  for (const constant_record* r : {&c_kg, &c_m, &c_sec, &c_pi, &c_true, &c_false})
    register_symbol(t, r, kConstantSymbol);
  register_symbol(t, &op_neg, kPrefixSymbol);
  // Binary operators in the order the splits of one level are tried.
  for (const operator_record* r : {&op_plus, &op_minus, &op_times, &op_over, &op_power, &op_rem,
                                   &op_gt, &op_lt, &op_ge, &op_le, &op_ne, &op_eq})
    register_symbol(t, r, kBinarySymbol);
  register_symbol(t, &op_bars, kEnclosingSymbol);
  for (const function_record* r :
       {&fr_rand, &fr_abs,   &fr_angle, &fr_acos, &fr_asin,  &fr_atan,  &fr_ln,  &fr_log,
        &fr_not,  &fr_sign,  &fr_cos,   &fr_ceil, &fr_exp,   &fr_floor, &fr_sin, &fr_sqr,
        &fr_sqrt, &fr_tan,   &fr_and,   &fr_atan2, &fr_min,  &fr_mag,   &fr_max, &fr_mod,
        &fr_pow,  &fr_or,    &fr_vector, &fr_if,  &fr_pi})
    register_symbol(t, r, kFunctionSymbol);
}

}  // namespace eng
