// Stand-ins for the call frame and allocator until they land; removed at that merge.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/ext80.h"
#include "engine/fault.h"

namespace eng {

inline Extended safe_sqrt(Extended x) {
  if (!(x >= 0)) {
    static const uint8_t image[10] = {0, 0, 0, 0, 0x20, 0, 0xF8, 0x7F, 0, 0};
    return load_ext(image);
  }
  return std::sqrt(x);
}

inline void report_fraction(Extended) {}
inline void report_count(int32_t, int32_t) {}

inline void* engine_alloc(int64_t size) {
  void* p = size > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr;
  if (p == nullptr) raise_error(kOutOfMemory);
  return p;
}
inline void engine_free(void* p) { std::free(p); }

}  // namespace eng
