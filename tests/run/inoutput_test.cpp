// The instrument base: the name label above the gadget, its hit test and redraw requests,
// and the name placeholders filled from the objects an instrument is attached to.
#include "run/inoutput.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/qt_app.h"
#include "world/world.h"

namespace {

TEST(NamePlaceholders, FirstAndSecondObject) {
  const struct {
    const char* name;
    const char* expected;
    bool changed;
  } cases[] = {
      {"v of \xA5 (%)", "v of ball (%)", true},  // the 0xA5 byte wins over "%"
      {"v of %", "v of ball", true},
      {"\xA5 to \xB0", "ball to ", true},          // no second object: its mark disappears
      {"% to ^ and ^", "ball to  and ", true},
      {"\xB0 ^", " ^", true},
      {"plain", "plain", false},
  };
  for (const auto& c : cases) {
    bool changed = false;
    PString out = FillNamePlaceholders(PString(c.name), PString("ball"), PString(), &changed);
    EXPECT_EQ(out.view(), c.expected) << c.name;
    EXPECT_EQ(changed, c.changed) << c.name;
  }
}

// A world that notes the rectangles it is asked to redraw.
struct NotingWorld : TWorld {
  void InvalidateRect(const SKRect& r) override { rects.push_back(r); }
  std::vector<SKRect> rects;
};

struct Label : ::testing::Test {
  Label() {
    TestApp();
    gadget = NewInOutput();
    gadget->Initialize();
    gadget->fPosition = MakeSKPoint(100, 50);
    gadget->fSize = MakeSKPoint(40, 20);
    gadget->SetName(PString("speed"));
  }
  ~Label() override { gadget->Free(); }
  TInOutput* gadget;
};

TEST_F(Label, SitsCentredAboveAndHitsOnlyWhileShown) {
  gadget->fLineHeight = 16;
  int16_t w = gadget->GetTextWidth();
  ASSERT_GT(w, 0);
  SKRect r = gadget->GetLabelRect();
  EXPECT_EQ(r.bottom, 50);
  EXPECT_EQ(r.top, 34);
  EXPECT_EQ(r.left, (100 + 140 - w) / 2);
  EXPECT_EQ(r.right, r.left + w);
  SKPoint onLabel = MakeSKPoint(static_cast<int16_t>(r.left), 34);  // an edge counts
  gadget->fShowName = 0;
  EXPECT_FALSE(gadget->HitTest(onLabel));
  gadget->fShowName = 1;
  EXPECT_TRUE(gadget->HitTest(onLabel));
  EXPECT_TRUE(gadget->HitTest(MakeSKPoint(110, 60)));
  SKRect inval = gadget->GetInvalRect();
  EXPECT_EQ(inval.top, 34);
  EXPECT_EQ(inval.bottom, 73);
  EXPECT_EQ(gadget->GetContentSize(), MakeSKPoint(40, 20));
}

TEST_F(Label, ShowingAndRenamingRedrawTheLabelOnlyInAWorld) {
  gadget->SetShowName(1);  // no world: no request, and nothing fails
  EXPECT_EQ(gadget->fShowName, 1);
  NotingWorld world;
  world.Initialize();
  gadget->fOwner = &world;
  SKRect before = gadget->GetLabelRect();
  gadget->SetShowName(0);
  ASSERT_FALSE(world.rects.empty());
  EXPECT_EQ(world.rects.back(), before) << "hiding clears where the label stood";
  world.rects.clear();
  gadget->SetName(PString("a much longer speed"));
  ASSERT_GE(world.rects.size(), 2u);
  EXPECT_EQ(world.rects.front(), before);
  EXPECT_EQ(world.rects.back(), gadget->GetLabelRect());
  world.rects.clear();
  gadget->SetObjects(nullptr, nullptr);  // no placeholder: no redraw
  EXPECT_TRUE(world.rects.empty());
  gadget->fOwner = nullptr;
}

}  // namespace
