// Vector labels in a real window: drawn twice in XOR mode they leave the window as it was, and
// a label longer than any fixed bitmap is drawn whole.
#include "tests/toolbox/drawing_fixture.h"
#include "world/vectorhandler.h"

namespace {

using drawing_test::PortTest;

TEST_F(PortTest, VectorLabelsInXorModeUndoThemselves) {
  skTextFont(&gDefaultTextStyle);
  gVectorXorMode = 1;
  DrawVectorLabel(PString("Fg"), 10, 40);
  EXPECT_GT(inked(), 0);
  DrawVectorLabel(PString("Fg"), 10, 40);
  EXPECT_EQ(inked(), 0) << "the second drawing restores the window";
  gVectorXorMode = 0;
}

TEST_F(PortTest, ALongLabelIsDrawnWhole) {
  skTextFont(&gDefaultTextStyle);
  DrawVectorLabel(PString("a very long label of a vector, wider than a hundred pixels"), 0, 40);
  int right = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 100; x < 120; ++x)
      if (px(x, y) != 0xFFFFFFu) ++right;
  EXPECT_GT(right, 0);
}

}  // namespace
