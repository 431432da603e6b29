// Materials of bodies: resource 'mate' n of the resource library holds five numbers (density,
// static friction, kinetic friction, elasticity, charge), each as the low bytes of five 16-bit
// words: sign, biased binary exponent and three fraction bytes of a single-precision number.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

struct MaterialValues {
  Extended density, staticFriction, kineticFriction, elasticity, charge;
};

// One number from its five low bytes (sign, exponent, fraction high to low). Exponent 0x55
// ('U') marks the two special forms: with a zero fraction 3.4E38, with a full one 0.
Extended DecodeMaterialNumber(const uint8_t bytes[5]);

// Decodes the 50 bytes of a 'mate' resource (little-endian words). False when it is shorter.
bool DecodeMaterial(const uint8_t* data, uint32_t size, MaterialValues* out);

// Material n from the resource library; false when it has none (or a short one).
bool LoadMaterial(int16_t number, MaterialValues* out);
