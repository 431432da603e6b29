// The document world: selection in the order of selecting, frames and their commands, tools
// and their fall-back, the selection stream's stamp, bounds and run scales, and its records.
#include <gtest/gtest.h>

#include "fields_fixture.h"
#include "world/xworld.h"

using namespace fieldtest;
using streamtest::kNone;

namespace {

// The user-interface world, as far as the tool fall-back asks.
class TUIWorldStandIn : public TXWorld {
 public:
  SK_CLASS_CHAIN(469, 566, 450, 426, 422, 421, 591, 590, 589, 257)
  bool IsTracking() override { return tracking; }
  bool tracking = false;
};

// A selectable thing of its own id.
class TMark : public TThing {
 public:
  SK_CLASS_CHAIN(902, 428, 427, 424, 423, 422, 421, 591, 590, 589, 257)
  bool IsSelectable() override { return selectable; }
  bool selectable = true;
};

struct XScene : Scene {
  XScene() {
    xworld = new TUIWorldStandIn();
    xworld->Initialize();
    zero = NewZeroMass();
    TLink::LinkAdd(xworld, zero);
  }
  ~XScene() {
    xworld->FreeLinkedObjects();
    xworld->Free();
  }
  TMark* Mark(int16_t id) {
    auto* m = new TMark();
    m->Initialize();
    m->SetID(id);
    TLink::LinkAdd(xworld, m);
    return m;
  }
  TOval* Body(int16_t id, Extended x, Extended y) {
    TOval* d = NewOval();
    d->SetID(id);
    d->SetDefaultSize(1);
    d->SetWorldPose(ExtTriple{x, y, 0});
    TLink::LinkAdd(xworld, d);
    return d;
  }
  TReferenceFrame* AddFrame(const char* name, TLink* follows) {
    TReferenceFrame* f = NewReferenceFrame();
    f->fFrameName = PString(name);
    if (follows) f->Follow(follows);
    ListInsertLast(f, xworld->fFrames);
    return f;
  }
  TUIWorldStandIn* xworld;
  TZeroMass* zero;
};

}  // namespace

TEST(DocumentWorld, SelectionKeepsTheOrderOfSelecting) {
  XScene s;
  TMark* a = s.Mark(10);
  TMark* b = s.Mark(11);
  TMark* c = s.Mark(12);
  TMark* fixed = s.Mark(13);
  fixed->selectable = false;
  s.xworld->SetSelectedState(c, 1, 0);
  s.xworld->SetSelectedState(a, 1, 0);
  s.xworld->SetSelectedState(fixed, 1, 0);
  s.xworld->ToggleSelected(b, 0);
  EXPECT_EQ(s.xworld->Selection(), (std::vector<TDrawLink*>{c, a, b}));
  s.xworld->ToggleSelected(a, 0);
  EXPECT_EQ(s.xworld->Selection(), (std::vector<TDrawLink*>{c, b}));
  TObjectList* list = NewLinkList();
  ListInsertLast(a, list);
  s.xworld->SelectList(list, 0, 0);
  EXPECT_EQ(s.xworld->Selection(), (std::vector<TDrawLink*>{a}));
  list->Free();
  s.xworld->SelectAll();
  EXPECT_EQ(s.xworld->Selection().size(), 3u);
  EXPECT_FALSE(fixed->IsSelected());
  // Unlinking a selected object takes it out of the selection.
  TLink::LinkRemove(s.xworld, b);
  EXPECT_EQ(s.xworld->Selection().size(), 2u);
  b->Free();
  s.xworld->DeselectAll();
  EXPECT_TRUE(s.xworld->IsSelectionEmpty());
  EXPECT_FALSE(a->IsSelected());
}

TEST(DocumentWorld, PastesOfOneStampAreCounted) {
  XScene s;
  struct {
    int32_t stamp;
    int32_t expectStamp;
    int16_t expectCount;
  } steps[] = {{77, 77, 0}, {77, 77, 1}, {77, 77, 2}, {5, 5, 0}, {0, 0, 0}, {0, 0, 0}};
  for (const auto& step : steps) {
    s.xworld->NotePaste(step.stamp);
    EXPECT_EQ(s.xworld->fCopyStamp, step.expectStamp);
    EXPECT_EQ(s.xworld->fPasteCount, step.expectCount) << step.stamp;
  }
  // The selection stream carries the stamp and the origin; reading it twice counts two pastes.
  TLRope* rope = NewConstraintOf<TLRope>();
  rope->SetID(10);
  rope->fTextStyle.size = 10;
  TLink::LinkAdd(s.xworld, rope);
  s.xworld->SetSelectedState(rope, 1, 0);
  Handle block = s.xworld->WriteSelection(1, 1);
  std::string bytes = streamtest::BytesOf(block);
  FreeHandle(block);
  int32_t stamp = s.xworld->fCopyStamp;
  EXPECT_NE(stamp, 0);
  EXPECT_NE(bytes.find(streamtest::Hex("11 27")), std::string::npos);  // record 10001
  XScene t;
  t.xworld->SetCopyStamp(stamp, 0);
  ASSERT_EQ(streamtest::ReadInto(bytes, 1, t.xworld), kNone);
  EXPECT_EQ(t.xworld->fPasteCount, 1);
  ASSERT_EQ(streamtest::ReadInto(bytes, 1, t.xworld), kNone);
  EXPECT_EQ(t.xworld->fPasteCount, 2);
  EXPECT_NE(dynamic_cast<TLRope*>(t.xworld->FindByID(10)), nullptr);
}

TEST(DocumentWorld, FramesFollowTheirObjectsAndCommandsKeepToTheirNumbers) {
  XScene s;
  TOval* body = s.Body(20, 1, 1);
  s.AddFrame("Whole", nullptr);
  TReferenceFrame* riding = s.AddFrame("Riding", body);
  s.xworld->fNewFrame = riding;
  s.xworld->fRefFrame->Follow(body);
  int16_t handled = 0;
  // A command of another menu with a frame-like number does not reach the frames.
  s.xworld->DoMenuCommand(49, &handled);
  EXPECT_EQ(s.xworld->FrameCount(), 2);
  s.xworld->DoMenuCommand(0x2000 + 48 + 5, &handled);  // no frame 5: nothing
  s.xworld->DeleteFrame(7);
  EXPECT_EQ(s.xworld->FrameCount(), 2);
  // Deleting the body drops the saved frame that follows it and the reference to it; the
  // current frame only follows nothing.
  TLink::LinkRemove(s.xworld, body);
  body->Free();
  EXPECT_EQ(s.xworld->FrameCount(), 1);
  EXPECT_EQ(s.xworld->fNewFrame, nullptr);
  EXPECT_EQ(s.xworld->fRefFrame->fRefThing, nullptr);
  int16_t value = 0;
  EXPECT_EQ(s.xworld->GetBooleanProperty(MakeFourCharCode("eyeR"), &value, nullptr), 0);
  // 5011 with count 0 keeps the frames; a document brings them back whole.
  for (int16_t kind : {0, 1, 2}) {
    std::string bytes = streamtest::Write({}, kind, 1);
    XScene t;
    t.AddFrame("Kept", nullptr);
    TTagWriter* writer = WriteWorldObjects({}, 1, s.xworld, kind, nullptr);
    Handle block = writer->DetachHandle();
    delete writer;
    std::string doc = streamtest::BytesOf(block);
    FreeHandle(block);
    ASSERT_EQ(streamtest::ReadInto(doc, kind, t.xworld), kNone) << kind;
    ASSERT_EQ(t.xworld->FrameCount(), 1) << kind;
    EXPECT_EQ(Str(t.xworld->FrameAt(1)->fFrameName), "Whole") << kind;
  }
}

TEST(DocumentWorld, ToolsFallBackAfterOneUseUnlessChosenTwiceOrStaying) {
  XScene s;
  struct {
    std::vector<int16_t> chosen;
    int16_t after;
  } cases[] = {{{2503}, 2000}, {{2503, 2503}, 2503}, {{2005}, 2005}, {{2006, 2004}, 2006}};
  for (const auto& c : cases) {
    s.xworld->SetTool(2000, 1);
    for (int16_t tool : c.chosen) {
      if (tool != 2000 && s.xworld->fTool != 2000 && tool != s.xworld->fTool)
        s.xworld->fPreviousTool = s.xworld->fTool;
      s.xworld->SetTool(tool, 1);
    }
    s.xworld->RequestToolReset();
    s.xworld->fQueuedCommand->DoQueuedWork();
    EXPECT_EQ(s.xworld->fTool, c.after) << c.chosen.back();
  }
  // While the view tracks, the reset waits.
  s.xworld->SetTool(2503, 1);
  s.xworld->tracking = true;
  s.xworld->QueuedToolReset();
  EXPECT_EQ(s.xworld->fTool, 2503);
}

TEST(DocumentWorld, BoundsAndRunScales) {
  XScene s;
  Extended extent = -1, count = -1, speed = 7, largest = -1, smallest = -1;
  s.xworld->GetRunScales(&extent, &count, &speed, &largest, &smallest);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(largest, 0);
  EXPECT_EQ(smallest, 0);
  EXPECT_EQ(speed, 7);
  TOval* body = s.Body(20, 1, 0);
  body->SetDefaultSize(8);  // from -3 to 5
  ExtRect box;
  s.xworld->GetBounds(&box);
  EXPECT_EQ(box.left, -3);
  EXPECT_EQ(box.right, 5);
  body->fVX->SetValue(-3);
  TOval* other = s.Body(21, 0, 0);
  s.xworld->GetRunScales(&extent, &count, &speed, &largest, &smallest);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(largest, body->GetMassValue()->fValue);
  EXPECT_EQ(smallest, other->GetMassValue()->fValue);
  EXPECT_LT(smallest, largest);
  EXPECT_EQ(speed, 3);
  EXPECT_EQ(extent, 8);
}
