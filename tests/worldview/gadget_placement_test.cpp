// Where new gadgets go: blocks fill the main view's columns from the top-left corner down; a
// block that would reach the bottom (or exactly touch it) starts a new column to the right of
// the widest block so far; one that would not fit to the right goes back to the corner.
#include <gtest/gtest.h>

#include "worldview/gadget_placement.h"

namespace {

TEST(GadgetPlacement, BlocksFillColumnsDownTheView) {
  PlacementCursor c;
  struct Step {
    int32_t w, h;
    PlacementCursor after;
  } steps[] = {
      {100, 40, {0, 0, 100, 40}},      // the first block: the top-left corner
      {150, 40, {0, 40, 150, 80}},     // below it; the column is as wide as its widest block
      {80, 40, {0, 80, 150, 120}},     // below again
      {90, 80, {150, 0, 240, 80}},     // 80 + 120 reaches 200 exactly: a new column
      {60, 100, {150, 80, 240, 180}},  // below in the new column
      {100, 30, {240, 0, 340, 30}},    // 30 + 180 passes 200: a new column, past the right edge
      {100, 10, {0, 0, 100, 10}},      // 100 + 340 does not fit in 300: back to the corner
  };
  for (const Step& s : steps) {
    PlaceBlock(&c, s.w, s.h, 300, 200);
    EXPECT_EQ(c.left, s.after.left) << s.w << "x" << s.h;
    EXPECT_EQ(c.top, s.after.top) << s.w << "x" << s.h;
    EXPECT_EQ(c.right, s.after.right) << s.w << "x" << s.h;
    EXPECT_EQ(c.bottom, s.after.bottom) << s.w << "x" << s.h;
  }
}

}  // namespace
