// Extended and its 10-byte little-endian wire image.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>

namespace eng {

using Extended = long double;
static_assert(LDBL_MANT_DIG == 64, "Extended must be the x87 80-bit format");

constexpr int kExtendedImage = 10;

// Sets each value (Extended, or a struct of them) to +0 by plain stores of zero bytes. Zeros
// given by x87 stores are read back for the next one, and an 80-bit load waits for the store
// to reach the cache: in an object not in the caches each such store costs a memory access.
template <class... T>
inline void set_zero(T&... values) {
  (std::memset(static_cast<void*>(&values), 0, sizeof(T)), ...);
}

// The 10 bytes of an x87 long double are its first 10 bytes in memory; the rest is padding.
inline Extended load_ext(const uint8_t* p) {
  Extended v = 0;
  std::memcpy(&v, p, kExtendedImage);
  return v;
}

inline void store_ext(uint8_t* p, Extended v) { std::memcpy(p, &v, kExtendedImage); }

}  // namespace eng
