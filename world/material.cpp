/*
 * Loads a material by fetching its resource, picking the low bytes out of the 16-bit words and
 * rebuilding five numbers from them. A missing or short resource leaves the output untouched.
 */
#include "world/material.h"

#include <cmath>

#include "toolbox/blocks.h"
#include "toolbox/resources.h"

Extended DecodeMaterialNumber(const uint8_t bytes[5]) {
  const uint8_t sign = bytes[0], e = bytes[1], f1 = bytes[2], f2 = bytes[3], f3 = bytes[4];
  if (e == 0 && f1 == 0 && f2 == 0 && f3 == 0) return 0;
  if (e == 0x55 && f1 == 0 && f2 == 0 && f3 == 0) return 3.4E38L;
  // Needs all three fraction bytes nonzero; when only some are zero, the number decodes normally
  // below.
  if (e == 0x55 && f1 != 0 && f2 != 0 && f3 != 0) return 0;
  // The top bit of f1 would be the exponent's low bit in the packed form; it carries nothing.
  Extended mantissa = 1;
  for (int k = 0; k <= 6; ++k)
    if (f1 & (1u << k)) mantissa += std::ldexp(1.0L, k - 7);
  for (int k = 0; k <= 7; ++k)
    if (f2 & (1u << k)) mantissa += std::ldexp(1.0L, k - 15);
  for (int k = 0; k <= 7; ++k)
    if (f3 & (1u << k)) mantissa += std::ldexp(1.0L, k - 23);
  // Bytes 0, 128, 0x40, 0, 0 give mantissa 1.5 and exponent 1, hence 3.
  Extended value = std::ldexp(mantissa, static_cast<int>(e) - 127);
  return sign ? -value : value;
}

bool DecodeMaterial(const uint8_t* data, uint32_t size, MaterialValues* out) {
  if (!data || size < 50) return false;
  Extended numbers[5];
  for (int n = 0; n < 5; ++n) {
    uint8_t low[5];
    for (int w = 0; w < 5; ++w) low[w] = data[n * 10 + w * 2];  // the low byte of each word
    numbers[n] = DecodeMaterialNumber(low);
  }
  *out = {numbers[0], numbers[1], numbers[2], numbers[3], numbers[4]};
  return true;
}

bool LoadMaterial(int16_t number, MaterialValues* out) {
  Handle h = skGetResource(MakeFourCharCode("mate"), number);
  if (!h) return false;
  // Decoding copies the numbers out, so the handle can be released whether it succeeds or not.
  bool ok = DecodeMaterial(HandleData<const uint8_t>(h), GetHandleSize(h), out);
  skReleaseResource(h);
  return ok;
}
