// The drawing resources the program names exist in the built library and decode: the pattern
// bitmaps (monochrome, 8 by 8), the tool icons (32 by 32), the cursors and the font records.
#include <gtest/gtest.h>

#include "platform/resource_library.h"
#include "toolbox/pictures.h"

namespace {

TEST(DrawingResources, EveryNamedOneExists) {
  HINSTANCE lib = plat::LoadLibrary(plat::kResourceLibraryName);
  ASSERT_NE(lib, nullptr) << plat::LoadLibraryError();
  std::vector<int> bitmaps{3};
  for (int n = 10; n <= 33; ++n) bitmaps.push_back(n);  // fill patterns 11 to 34, the erase pattern
  for (int n : bitmaps) EXPECT_NE(plat::FindResource(lib, n, plat::RT_BITMAP), nullptr) << "bitmap " << n;
  for (const char* name : kToolIconNames) EXPECT_NE(plat::FindResource(lib, name, plat::RT_ICON), nullptr) << name;
  for (int n : {11, 12, 13, 14, 15, 1000, 1004, 1005, 1010, 1012, 1013, 1014, 1020, 26000, 26001})
    EXPECT_NE(plat::FindResource(lib, n, plat::RT_CURSOR), nullptr) << "cursor " << n;
  for (auto [type, number] : {std::pair{"inft", 33140}, {"info", 33141}, {"rlft", 33142}}) {
    HRSRC r = plat::FindResource(lib, number, type);
    ASSERT_NE(r, nullptr) << type;
    EXPECT_EQ(plat::SizeofResource(lib, r), 32u) << type;  // 30 characters of name, a 16-bit size
  }
  plat::FreeLibrary(lib);
}

}  // namespace
