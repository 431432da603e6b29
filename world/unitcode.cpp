/*
 * Does arithmetic on packed dimension exponents by unpacking each nibble, applying one operation
 * and packing the result again. Walk is the shared loop behind powers, inverses, products and
 * quotients, and it gives up at the first exponent out of range. The distance and subset tests
 * only compare exponents.
 */
#include "world/unitcode.h"

#include <cstdlib>

namespace {

int Exponent(UnitCode code, int nibble) {
  int v = static_cast<int>((code >> (4 * nibble)) & 0xF);
  return v >= 8 ? v - 16 : v;
}

// The target nibble must still be zero, since the exponent is only or-ed in.
UnitCode Put(UnitCode code, int nibble, int exponent) {
  return code | (static_cast<UnitCode>(exponent & 0xF) << (4 * nibble));
}

// Applies step nibble by nibble; any result outside -7..7 makes the whole code undefined.
template <class Step>
UnitCode Walk(UnitCode first, UnitCode second, Step step) {
  UnitCode out = 0;
  for (int i = 0; i < 8; ++i) {
    int e = step(Exponent(first, i), Exponent(second, i));
    if (e < -7 || e > 7) return kUndefinedUnit;
    out = Put(out, i, e);
  }
  return out;
}

}  // namespace

int16_t CompareUnitCodes(UnitCode first, UnitCode second) {
  return first > second ? 1 : first < second ? -1 : 0;
}

UnitCode PowerDimension(UnitCode code, int16_t n) {
  if (code == kUndefinedUnit) return kUndefinedUnit;
  if (n == 0) return 0;
  return Walk(code, 0, [n](int a, int) { return a * n; });
}

UnitCode InvertDimension(UnitCode code) {
  if (code == kUndefinedUnit) return kUndefinedUnit;
  return Walk(code, 0, [](int a, int) { return -a; });
}

UnitCode CombineDimensions(UnitCode first, UnitCode second) {
  return Walk(first, second, [](int a, int b) { return a + b; });
}

// Force divided by length: 0x11E00000 and 0x01000000 give 0x10E00000.
UnitCode DivideDimensions(UnitCode first, UnitCode second) {
  return Walk(first, second, [](int a, int b) { return a - b; });
}

int16_t DimensionDistance(UnitCode first, UnitCode second) {
  int sum = 0;
  for (int i = 0; i < 8; ++i) sum += std::abs(Exponent(first, i) - Exponent(second, i));
  return static_cast<int16_t>(sum);
}

// Velocity (length 1, time -1) fits inside force (1, 1, -2), but force does not fit inside
// velocity, which has no mass.
bool IsSubDimension(UnitCode first, UnitCode second) {
  if (first == kUndefinedUnit || second == kUndefinedUnit) return false;
  for (int i = 0; i < 8; ++i) {
    int a = Exponent(first, i), b = Exponent(second, i);
    if (a == 0) continue;
    if ((a > 0) != (b > 0) || b == 0 || std::abs(a) > std::abs(b)) return false;
  }
  return true;
}
