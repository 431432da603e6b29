// The 10-byte little-endian image of an Extended, as documents, streams, histories and the
// engine's interface hold it: an x87 long double's first 10 bytes in memory (the rest is
// padding).
#pragma once

#include <cstdint>
#include <cstring>

#include "toolbox/types.h"

constexpr int kExtImageSize = 10;

inline Extended GetExt(const uint8_t* p) {
  Extended v = 0;
  std::memcpy(&v, p, kExtImageSize);
  return v;
}

inline void PutExt(uint8_t* p, Extended v) { std::memcpy(p, &v, kExtImageSize); }
