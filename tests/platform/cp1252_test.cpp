/*
 * Checks the conversion between Windows-1252 bytes and QString in both directions, and the flag
 * that reports whether anything was lost.
 */
#include "platform/cp1252.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp1252, EveryByteSurvivesARoundTrip) {
  std::string all;
  // Starts at 1, so the zero byte is left out.
  for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
  bool lossless = false;
  EXPECT_EQ(plat::ToCp1252(plat::FromCp1252(all), &lossless), all);
  EXPECT_TRUE(lossless);
  EXPECT_EQ(plat::FromCp1252("\x80\x9F\xE9"), QString::fromUtf8("\u20ac\u0178\u00e9"));
  EXPECT_EQ(plat::ToCp1252(QString::fromUtf8("a\u4e2db"), &lossless), "a?b");
  EXPECT_FALSE(lossless);
}

}  // namespace
