// A body's dialog, as a user reaches it: a double click on the body opens it, a mass typed
// into its first field is kept with OK, and the dialog opened again shows that mass (read as a
// user reads a field: its text selected and copied).
#include <gtest/gtest.h>

#include "tests/scenarios/user_steps.h"

namespace {

using namespace xs;

TEST(BodyDialog, AMassTypedIntoTheBodysDialogIsKept) {
  Sk sk;
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);
  DrawRectangle(sk, w, {80, 80}, {200, 140});

  DoubleClick(w.At(120, 100));
  Window dialog = sk.WaitForWindow("Body");
  ASSERT_TRUE(dialog) << "a double click on a body opens its dialog";
  sk.WaitIdle();
  Save(GrabScreen(), "1-dialog");
  // The mass is the first field, and has the focus with its text selected.
  Type("2.5");
  Keys("Tab");
  Keys("Return");
  ASSERT_TRUE(sk.WaitForNoWindow("Body"));
  sk.WaitIdle();

  DoubleClick(w.At(120, 100));
  ASSERT_TRUE(sk.WaitForWindow("Body"));
  sk.WaitIdle();
  Save(GrabScreen(), "2-reopened");
  const std::string mass = FocusedFieldText();
  EXPECT_EQ(std::stod(mass.empty() ? "0" : mass), 2.5) << "the field shows \"" << mass << "\"";
  Keys("Escape");
  EXPECT_TRUE(sk.WaitForNoWindow("Body"));
}

}  // namespace
