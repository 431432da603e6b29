// Units of the equation language: one kmsr per value component, eight signed exponents
// (mass, length, time, angle, current, then three bytes that stay 0). A formula part carries
// three of them; a scalar uses only the first.
#pragma once

#include <cstdint>
#include <cstring>

namespace eng {

struct kmsr {
  int8_t e[8];
};

// Exponent positions inside a kmsr.
enum : int { kMassExp = 0, kLengthExp = 1, kTimeExp = 2, kAngleExp = 3, kCurrentExp = 4 };

// A unit that cannot be determined: all eight bytes 0x80.
inline kmsr unknown_unit() {
  kmsr u;
  std::memset(u.e, 0x80, sizeof u.e);
  return u;
}

inline kmsr unit_of(int mass, int length, int time, int angle = 0, int current = 0) {
  kmsr u{};
  u.e[kMassExp] = static_cast<int8_t>(mass);
  u.e[kLengthExp] = static_cast<int8_t>(length);
  u.e[kTimeExp] = static_cast<int8_t>(time);
  u.e[kAngleExp] = static_cast<int8_t>(angle);
  u.e[kCurrentExp] = static_cast<int8_t>(current);
  return u;
}

inline bool same_unit(const kmsr& a, const kmsr& b) { return std::memcmp(a.e, b.e, 8) == 0; }
inline bool is_dimensionless(const kmsr& a) { return same_unit(a, kmsr{}); }

// The unit of a formula part: one kmsr per component (x, y, r).
struct unit3 {
  kmsr c[3];
};

// How the unit of a routine's result follows from the units of its first two arguments.
enum class unit_rule : uint8_t {
  of_first,         // the first argument's unit, all components
  none,             // dimensionless
  if_plain,         // dimensionless when the first argument is, else unknown
  angle,            // radian
  of_angle_arg,     // dimensionless when the argument's angle exponent is exactly 1
  match,            // the first argument's; components that differ from the second's unknown
  product,          // byte-wise sum
  quotient,         // byte-wise difference
  square,           // the first doubled, byte-wise
  root,             // the first five exponents halved; unknown when one is odd
  component0,       // the object's x unit as a scalar
  component2,       // the object's r unit as a scalar
  position,         // m, m, rad
  velocity,         // m/s, m/s, rad/s
  acceleration,     // m/s2, m/s2, rad/s2
  force,            // kg m/s2, kg m/s2, kg m2/(s2 rad)
  mass,             // kg
  moment,           // kg m2
  charge,           // s A
  energy,           // kg m2/s2
  keep,             // the result's unit is left as it stands
};

// Applies a rule. `out` is read only by `keep`.
void apply_unit_rule(unit_rule rule, const unit3& first, const unit3& second, unit3& out);

}  // namespace eng
