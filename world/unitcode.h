// Unit codes: eight signed 4-bit exponents of base dimensions in 32 bits (mass in the top
// nibble, then length, time, angle, current; the three low nibbles are unused), and the
// arithmetic on them. An exponent leaving -7..7 makes the result the undefined code.
#pragma once

#include <cstdint>

#include "world/equation.h"

namespace units {
constexpr UnitCode kMass = 0x10000000;
constexpr UnitCode kLength = 0x01000000;
constexpr UnitCode kTime = 0x00100000;
constexpr UnitCode kAngle = 0x00010000;
constexpr UnitCode kCurrent = 0x00001000;
constexpr UnitCode kVelocity = 0x01F00000;
constexpr UnitCode kAcceleration = 0x01E00000;
constexpr UnitCode kAngularVelocity = 0x00F10000;
constexpr UnitCode kAngularAcceleration = 0x00E10000;
constexpr UnitCode kFrequency = 0x00F00000;
constexpr UnitCode kForce = 0x11E00000;
constexpr UnitCode kEnergy = 0x12E00000;
constexpr UnitCode kTorque = 0x12E10000;
constexpr UnitCode kMomentOfInertia = 0x12000000;
constexpr UnitCode kArea = 0x02000000;
constexpr UnitCode kMassPerArea = 0x1E000000;
constexpr UnitCode kCharge = 0x00101000;
constexpr UnitCode kForcePerLength = 0x10E00000;
constexpr UnitCode kElectricConstant = 0x13C0E000;
constexpr UnitCode kPerLength = 0x0F000000;
constexpr UnitCode kMassPerTime = 0x10F00000;  // a damper's coefficient of exponent 1
constexpr UnitCode kMomentum = 0x11F00000;
constexpr UnitCode kPower = 0x12D00000;
constexpr UnitCode kViscosity = 0x1FF00000;  // the air field's linear coefficient
// The nibble of the angle's exponent.
constexpr UnitCode kAngleExponentMask = 0x000F0000;
// The code the gravity field reports for its constant and the unit handler recognises.
constexpr UnitCode kGravitation = 0xE3F00000;
}  // namespace units

// 1 when first > second as unsigned numbers, -1 when smaller, 0 when equal.
int16_t CompareUnitCodes(UnitCode first, UnitCode second);
UnitCode PowerDimension(UnitCode code, int16_t n);
UnitCode InvertDimension(UnitCode code);
UnitCode CombineDimensions(UnitCode first, UnitCode second);
UnitCode DivideDimensions(UnitCode first, UnitCode second);
int16_t DimensionDistance(UnitCode first, UnitCode second);
// Every exponent of first is 0, or has the sign of second's and no larger a magnitude.
bool IsSubDimension(UnitCode first, UnitCode second);
