/*
 * Checks that long doubles survive being stored as ten-byte images and loaded back, and that a
 * raised engine error carries its code both in the exception and in last_engine_error.
 */
#include "engine/ext80.h"
#include "engine/fault.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Ext80, ImageRoundTripsEveryKindOfValue) {
  const long double values[] = {0.0L, -0.0L, 1.0L, -2.5L, 1e-4940L, 1.18973e4932L,
                                std::numeric_limits<long double>::infinity(),
                                3.14159265358979323846264338327950288L};
  for (long double v : values) {
    uint8_t image[10];
    eng::store_ext(image, v);
    long double back = eng::load_ext(image);
    // Comparing bytes tells -0.0 from 0.0, which == would not; only ten are compared because the
    // rest is padding.
    EXPECT_EQ(std::memcmp(&back, &v, 10), 0) << static_cast<double>(v);
  }
}

TEST(Ext80, OneIsTheKnownImage) {
  uint8_t image[10];
  eng::store_ext(image, 1.0L);
  const uint8_t expected[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
  EXPECT_EQ(std::memcmp(image, expected, 10), 0);
}

TEST(Fault, RaiseCarriesTheCode) {
  try {
    eng::raise_error(1017);
    FAIL();
  } catch (const eng::engine_failure& f) {
    EXPECT_EQ(f.code, 1017);
    EXPECT_EQ(eng::last_engine_error(), 1017);
  }
}

}  // namespace
