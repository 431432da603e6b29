/*
 * Derives the unit of a result by copying, adding, subtracting or halving its arguments'
 * exponents, or by giving a fixed unit. One switch picks the branch, and every rule but keep
 * writes all three components of the result. Scalar results have their unused components cleared,
 * and object results share one unit between x and y.
 */
#include "engine/kmsr.h"

namespace eng {

namespace {

// Byte-wise arithmetic wraps at 8 bits, as the unit records are plain bytes.
int8_t wrap(int v) { return static_cast<int8_t>(static_cast<uint8_t>(v & 0xFF)); }

kmsr add(const kmsr& a, const kmsr& b, int sign) {
  kmsr r;
  // The bytes are promoted to int, so the sum is exact until it wraps: 100 + 100 is 200, stored as
  // -56.
  for (int i = 0; i < 8; ++i) r.e[i] = wrap(a.e[i] + sign * b.e[i]);
  return r;
}

// The zeros in the unused components let match find two scalars equal there.
unit3 scalar(const kmsr& u) { return unit3{{u, kmsr{}, kmsr{}}}; }

unit3 triple(const kmsr& xy, const kmsr& r) { return unit3{{xy, xy, r}}; }

}  // namespace

void apply_unit_rule(unit_rule rule, const unit3& a, const unit3& b, unit3& out) {
  switch (rule) {
    case unit_rule::of_first:
      out = a;
      return;
    case unit_rule::none:
      out = unit3{};
      return;
    case unit_rule::if_plain:
      out = scalar(is_dimensionless(a.c[0]) ? kmsr{} : unknown_unit());
      return;
    case unit_rule::angle:
      out = scalar(unit_of(0, 0, 0, 1));
      return;
    case unit_rule::of_angle_arg:
      out = scalar(a.c[0].e[kAngleExp] == 1 ? kmsr{} : unknown_unit());
      return;
    case unit_rule::match:
      // This copy comes before b is read, so out must not be the same object as b.
      out = a;
      for (int i = 0; i < 3; ++i)
        if (!same_unit(a.c[i], b.c[i])) out.c[i] = unknown_unit();
      return;
    case unit_rule::product:
      for (int i = 0; i < 3; ++i) out.c[i] = add(a.c[i], b.c[i], 1);
      return;
    case unit_rule::quotient:
      for (int i = 0; i < 3; ++i) out.c[i] = add(a.c[i], b.c[i], -1);
      return;
    case unit_rule::square:
      for (int i = 0; i < 3; ++i) out.c[i] = add(a.c[i], a.c[i], 1);
      return;
    case unit_rule::root: {
      kmsr r{};
      for (int i = 0; i < 5; ++i) {
        // Tested against 0, not 1, because a negative odd exponent leaves -1. Exponents (0, 2, -2)
        // halve to (0, 1, -1).
        if (a.c[0].e[i] % 2 != 0) {
          out = scalar(unknown_unit());
          return;
        }
        r.e[i] = static_cast<int8_t>(a.c[0].e[i] / 2);
      }
      out = scalar(r);
      return;
    }
    case unit_rule::component0:
      out = scalar(a.c[0]);
      return;
    case unit_rule::component2:
      out = scalar(a.c[2]);
      return;
    case unit_rule::position:
      out = triple(unit_of(0, 1, 0), unit_of(0, 0, 0, 1));
      return;
    case unit_rule::velocity:
      out = triple(unit_of(0, 1, -1), unit_of(0, 0, -1, 1));
      return;
    case unit_rule::acceleration:
      out = triple(unit_of(0, 1, -2), unit_of(0, 0, -2, 1));
      return;
    case unit_rule::force:
      // Angle -1 in the r component makes its product with an angle an energy: (1, 2, -2, -1) +
      // (0, 0, 0, 1) = (1, 2, -2, 0).
      out = triple(unit_of(1, 1, -2), unit_of(1, 2, -2, -1));
      return;
    case unit_rule::mass:
      out = scalar(unit_of(1, 0, 0));
      return;
    case unit_rule::moment:
      out = scalar(unit_of(1, 2, 0));
      return;
    case unit_rule::charge:
      out = scalar(unit_of(0, 0, 1, 0, 1));
      return;
    case unit_rule::energy:
      out = scalar(unit_of(1, 2, -2));
      return;
    case unit_rule::keep:
      return;
  }
}

}  // namespace eng
