// Menus and accelerator tables from their text source to the platform's handles, and the
// refusal of bad sources and damaged bytes.
#include "platform/accelerator.h"
#include "platform/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rc_compile.h"

namespace {

// Compiles the source in memory under the name src.txt, which is why the expected errors begin
// with "src.txt:" and a line number. Passing `error` hands the compiler's message to the caller
// and lets compilation fail; without it a failure fails the test. Either way a failed compilation
// gives nullptr.
HINSTANCE Library(const std::string& source, std::string* error = nullptr) {
  std::vector<uint8_t> bytes;
  std::string e;
  bool ok = rc::Compile({{"src.txt", source}}, &bytes, &e);
  if (error) *error = e;
  else EXPECT_TRUE(ok) << e;
  return ok ? plat::LoadLibraryFromBytes(std::move(bytes)) : nullptr;
}

TEST(MenuResource, NestedPopupsStatesAndTextsSurvive) {
  HINSTANCE inst = Library(R"src(
menu "M"
  popup "&File"
    item "&New\x08Ctrl+N" 16394 checked
    separator
    popup "Sub" grayed
      item "Deep" 30 grayed
    end
  end
end
accelerators "A"
  "N" 16394 ctrl
  vk 46 16490 shift alt
end
)src");
  ASSERT_NE(inst, nullptr);
  // The menu is declared as "M", so this also checks that names are matched without regard to
  // case.
  plat::HMENU m = plat::LoadMenu(inst, "m");
  ASSERT_NE(m, 0u);
  plat::HMENU file = plat::GetSubMenu(m, 0);
  ASSERT_EQ(plat::GetMenuItemCount(file), 3);
  char text[64];
  plat::GetMenuString(file, 0, text, sizeof text, plat::MF_BYPOSITION);
  // The raw string leaves \x08 for the resource compiler, which must stop after two hex digits:
  // taking the C of Ctrl as a third would lose the backspace.
  EXPECT_EQ(std::string(text), "&New\bCtrl+N");
  // Asked of the top menu, though the item sits in the File popup: a search by command goes down
  // into popups.
  EXPECT_EQ(plat::GetMenuState(m, 16394, plat::MF_BYCOMMAND), UINT(plat::MF_CHECKED));
  EXPECT_EQ(plat::GetMenuState(file, 1, plat::MF_BYPOSITION), UINT(plat::MF_SEPARATOR));
  // For a popup the bits above the low byte carry its item count, so only the flags are compared.
  EXPECT_EQ(plat::GetMenuState(file, 2, plat::MF_BYPOSITION) & 0xFF, UINT(plat::MF_POPUP | plat::MF_GRAYED));
  EXPECT_EQ(plat::GetMenuState(m, 30, plat::MF_BYCOMMAND), UINT(plat::MF_GRAYED));
  plat::DestroyMenu(m);
  EXPECT_NE(plat::LoadAccelerators(inst, "A"), 0u);
  plat::FreeLibrary(inst);
}

TEST(MenuResource, BadSourcesAreRefusedWithTheirLine) {
  struct Case {
    const char* source;
    const char* error;
  } cases[] = {
      {"menu \"M\"\n  item \"x\"\nend\n", "src.txt:2: a number is missing"},
      {"menu \"M\"\n  item \"x\" 5 bold\nend\n", "src.txt:2: unknown menu flag"},
      {"menu \"M\"\n  entry \"x\" 5\nend\n", "src.txt:2: expected item, popup or separator"},
      {"menu \"M\"\n  popup \"P\"\n    item \"x\" 5\nend\n", "src.txt:1: block has no end"},
      {"accelerators \"A\"\n  \"ab\" 5 ctrl\nend\n", "src.txt:2: a key text is one capital letter or digit"},
      {"accelerators \"A\"\n  \"Z\" 5 meta\nend\n", "src.txt:2: unknown modifier"},
      {"accelerators \"A\"\n  vk 300 5\nend\n", "src.txt:2: number out of range"},
  };
  for (const Case& c : cases) {
    std::string error;
    Library(c.source, &error);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.source << "\ngave: " << error;
  }
}

TEST(MenuResource, DamagedBytesLoadNothing) {
  // Counts that promise more than the bytes hold.
  HINSTANCE inst = Library(R"src(
resource 4 "SHORT"
  i16 3 0 5
  u8 4 65
end
resource 9 "BADACCEL"
  i16 2
  u8 9 65 0 1 0
end
)src");
  // The raw resource blocks compile and the library loads; the damage shows only when each loader
  // reads its counts.
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(plat::LoadMenu(inst, "SHORT"), 0u);
  EXPECT_EQ(plat::LoadAccelerators(inst, "BADACCEL"), 0u);
  plat::FreeLibrary(inst);
}

}  // namespace
