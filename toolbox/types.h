// Types shared by the whole program.
#pragma once

#include <cfloat>
#include <cstdint>

// Every physical quantity, time and formula value: the x87 80-bit real.
using Extended = long double;
static_assert(LDBL_MANT_DIG == 64, "Extended must be the x87 80-bit format");

// Four characters in 32 bits, the first character in the lowest byte.
using FourCharCode = uint32_t;

constexpr FourCharCode MakeFourCharCode(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

// A screen point packed into 32 bits: h in the low word, v in the high word.
using SKPoint = uint32_t;
constexpr SKPoint MakeSKPoint(int16_t h, int16_t v) {
  return static_cast<uint32_t>(static_cast<uint16_t>(h)) |
         static_cast<uint32_t>(static_cast<uint16_t>(v)) << 16;
}
constexpr int16_t SKPointH(SKPoint p) { return static_cast<int16_t>(p & 0xFFFF); }
constexpr int16_t SKPointV(SKPoint p) { return static_cast<int16_t>(p >> 16); }
