// The document world: selection in the order of selecting, frames and their commands, tools
// and their fall-back, the selection stream's stamp, bounds and run scales, and its records.
#include <gtest/gtest.h>

#include <functional>

#include "fields_fixture.h"
#include "world/gadget.h"
#include "world/xworld.h"

using namespace fieldtest;
using streamtest::kNone;

namespace {

// The user-interface world, as far as the tool fall-back asks.
class TUIWorldStandIn : public TXWorld {
 public:
  SK_CLASS(469, TXWorld)
  bool IsTracking() override { return tracking; }
  void HandleLoosePoint(TLink* point) override {
    loose.push_back(point);
    if (onLoose) onLoose(point);
  }
  void* GetMainView() override { return mainView; }
  bool tracking = false;
  std::vector<TLink*> loose;
  std::function<void(TLink*)> onLoose;
  void* mainView = nullptr;
};

// A selectable thing of its own id.
class TMark : public TThing {
 public:
  SK_CLASS(902, TThing)
  bool IsSelectable() override { return selectable; }
  SKPoint GetQDPos() override { return at; }
  bool selectable = true;
  SKPoint at = kNoPosition;
};

// A gadget that counts its calls of the world's gadget hook.
class THookGadget : public TGadget {
 public:
  void GadgetHook4() override { ++hooks; }
  int hooks = 0;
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
  // A point at the given body coordinates of the body (world coordinates without one).
  TPoint* Point(int16_t id, TMass* body, Extended x, Extended y) {
    TPoint* p = NewPoint();
    p->SetID(id);
    TLink::LinkAdd(xworld, p);
    if (body) TLink::LinkAdd(p, body);
    p->SetLocalPose(x, y, 0);
    return p;
  }
  THookGadget* Gadget(int16_t id) {
    auto* g = new THookGadget();
    g->Initialize();
    g->SetID(id);
    TLink::LinkAdd(xworld, g);
    return g;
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

TEST(DocumentWorld, PointConnectionSetsTheOutsideFlagOrHandsThePointOver) {
  enum On { kBody, kGround, kNoBody };
  struct {
    On on;
    bool inside;
    int16_t force;
    bool mark2;
    int16_t outsideBefore;
    int16_t outsideAfter;
    bool handedOver;
  } cases[] = {
      {kBody, true, 1, false, 1, 0, false},   // back on its body: the flag clears
      {kBody, true, 0, false, 1, 0, false},
      {kBody, false, 1, false, 0, 1, false},  // a value put it off its body
      {kGround, false, 1, false, 0, 0, false},
      {kNoBody, false, 1, false, 0, 0, false},
      {kBody, false, 0, false, 0, 0, true},   // dropped off its body: loose
      {kBody, false, 2, false, 0, 0, true},
      {kBody, false, 0, false, 1, 1, false},  // known to lie outside: stays
      {kGround, false, 0, false, 0, 0, true},
      {kNoBody, false, 0, false, 0, 0, true},
      {kBody, true, 0, true, 0, 0, true},     // mark 2 hands it over wherever it lies
      {kBody, true, 1, true, 1, 0, false},    // but only without force
  };
  for (const auto& c : cases) {
    XScene s;
    TOval* body = s.Body(20, 2, 1);  // radius 0.5
    TMass* on = c.on == kBody ? body : c.on == kGround ? static_cast<TMass*>(s.zero) : nullptr;
    TPoint* p = s.Point(30, on, c.inside ? 0.25L : 3, 0);
    p->fOutside = c.outsideBefore;
    p->SetMark2(c.mark2 ? 1 : 0);
    s.xworld->CheckPointConnection(p, c.force);
    const auto row = testing::Message() << "on " << c.on << " inside " << c.inside << " force "
                                        << c.force << " mark2 " << c.mark2;
    EXPECT_EQ(p->fOutside, c.outsideAfter) << row;
    EXPECT_EQ(s.xworld->loose, c.handedOver ? std::vector<TLink*>{p} : std::vector<TLink*>{}) << row;
  }
  // Setting a point's place through its property checks it with force.
  XScene s;
  TOval* body = s.Body(20, 0, 0);
  TPoint* p = s.Point(30, body, 0, 0);
  TEquation far;
  far.Initialize();
  far.SetValue(4);
  p->SetValueProperty(MakeFourCharCode("p__x"), &far);
  EXPECT_EQ(p->fOutside, 1);
  EXPECT_TRUE(s.xworld->loose.empty());
}

TEST(DocumentWorld, PointChecksReachTheirPointsEvenWhenOneTakesAnotherAlong) {
  XScene s;
  TOval* body = s.Body(20, 0, 0);
  TPoint* off = s.Point(31, body, 3, 0);
  TPoint* free1 = s.Point(32, nullptr, 5, 5);
  TPoint* on = s.Point(33, body, 0, 0);
  TPoint* markedOff = s.Point(34, body, -3, 0);
  markedOff->SetMark1(1);
  on->SetMark1(1);
  on->fOutside = 1;
  s.xworld->CheckPoints(0, 0);
  EXPECT_EQ(s.xworld->loose, (std::vector<TLink*>{markedOff}));
  EXPECT_EQ(on->fOutside, 0);
  s.xworld->loose.clear();
  s.xworld->CheckPoints(1, 0);
  EXPECT_EQ(s.xworld->loose, (std::vector<TLink*>{off, free1, markedOff}));
  s.xworld->loose.clear();
  s.xworld->CheckPoints(1, 1);
  EXPECT_TRUE(s.xworld->loose.empty());
  EXPECT_EQ(off->fOutside, 1);
  s.xworld->loose.clear();
  TPoint* free2 = s.Point(35, nullptr, 6, 6);
  s.xworld->HandOverLoosePoints();
  EXPECT_EQ(s.xworld->loose, (std::vector<TLink*>{free1, free2}));
  // The user-interface world may delete a loose point and others with it: those are not
  // visited any more.
  s.xworld->loose.clear();
  s.xworld->onLoose = [&](TLink* point) {
    if (point == free1) free2->UnlinkAll();
  };
  s.xworld->HandOverLoosePoints();
  EXPECT_EQ(s.xworld->loose, (std::vector<TLink*>{free1}));
}

TEST(DocumentWorld, GroundPointsInsideABodyJoinItInPlace) {
  XScene s;
  TOval* body = s.Body(20, 2, 1);  // radius 0.5 around (2, 1)
  TOval* other = s.Body(21, 2, 1);
  TPoint* inside = s.Point(30, s.zero, 2.2L, 1.1L);
  TPoint* atBodyCoordinates = s.Point(31, s.zero, 0.2L, 0.1L);  // inside only if not converted
  TPoint* onOther = s.Point(32, other, 0.1L, 0);
  TCOMPoint* centre = NewCOMPoint();
  centre->SetID(33);
  TLink::LinkAdd(s.xworld, centre);
  TLink::LinkAdd(centre, s.zero);
  centre->SetLocalPose(2, 1, 0);
  s.xworld->AttachGroundPoints(body);
  EXPECT_EQ(inside->fMass, body);
  ExtTriple place{0, 0, 0};
  inside->GetWorldPose(&place, 0);
  EXPECT_NEAR(static_cast<double>(place.x), 2.2, 1e-12);
  EXPECT_NEAR(static_cast<double>(place.y), 1.1, 1e-12);
  EXPECT_EQ(atBodyCoordinates->fMass, s.zero);
  EXPECT_EQ(onOther->fMass, other);
  EXPECT_EQ(centre->fMass, s.zero);  // not attachable
  s.xworld->AttachGroundPoints(s.zero);
  s.xworld->AttachGroundPoints(nullptr);
  EXPECT_EQ(atBodyCoordinates->fMass, s.zero);
}

TEST(DocumentWorld, FindThingNearTakesTheNearestShownThingWithinReach) {
  XScene s;
  s.zero->fShow = 0;
  TMark* a = s.Mark(10);
  a->at = MakeSKPoint(10, 10);
  TMark* b = s.Mark(11);
  b->at = MakeSKPoint(13, 14);
  TMark* hidden = s.Mark(12);
  hidden->at = MakeSKPoint(100, 100);
  hidden->fShow = 0;
  TMark* corner = s.Mark(13);
  corner->at = MakeSKPoint(-30000, -30000);
  TMark* twin = s.Mark(14);
  twin->at = MakeSKPoint(10, 10);
  struct {
    int16_t h, v;
    TThing* found;
  } cases[] = {
      {10, 10, a},              // exact: the first of two at the spot
      {12, 13, b},              // squared distances 13 and 2
      {100, 100, b},            // a hidden thing is never found
      {13 + 2047, 14, b},       // just within 2048 pixels
      {13 + 2048, 14, nullptr}, // just beyond
      {-30000 + 2047, -30000, corner},
      {30000, 30000, nullptr},  // 60000 pixels away on both axes: out of reach, not wrapped
  };
  for (const auto& c : cases)
    EXPECT_EQ(s.xworld->FindThingNear(MakeSKPoint(c.h, c.v)), c.found) << c.h << "," << c.v;
}

TEST(DocumentWorld, MarkSelectionMarksByKindAndReportsWhatCarriesMarks) {
  XScene s;
  TMark* t1 = s.Mark(10);
  TMark* t2 = s.Mark(11);
  TMark* loneThing = s.Mark(12);
  THookGadget* g1 = s.Gadget(40);
  THookGadget* loneGadget = s.Gadget(41);
  s.xworld->SetSelectedState(t1, 1, 0);
  s.xworld->SetSelectedState(g1, 1, 0);
  s.xworld->SetSelectedState(t2, 1, 0);
  struct {
    int16_t gadgets, things;
    TDrawLink* extra;
    std::vector<TDrawLink*> marked;
    int16_t gadgetsAfter, thingsAfter;
  } cases[] = {
      {1, 1, nullptr, {t1, t2, g1}, 1, 1},
      {1, 1, t1, {t1, t2, g1}, 1, 1},
      {1, 0, nullptr, {t1, t2, g1}, 1, 0},
      {0, 1, nullptr, {g1}, 0, 0},                   // gadgets only: no thing is marked
      {0, 1, loneThing, {g1, loneThing}, 0, 1},
      {0, 0, nullptr, {t1, t2}, 0, 0},               // things only
      {0, 0, loneGadget, {t1, t2, loneGadget}, 0, 0},
  };
  const std::vector<TDrawLink*> all{t1, t2, loneThing, g1, loneGadget};
  for (const auto& c : cases) {
    s.xworld->ClearMarks();
    int16_t gadgets = c.gadgets, things = c.things;
    s.xworld->MarkSelection(c.extra, &gadgets, &things);
    std::vector<TDrawLink*> marked;
    for (TDrawLink* o : all) {
      EXPECT_EQ(o->HasMark1(), o->HasMark2());
      if (o->HasMark1()) marked.push_back(o);
    }
    std::vector<TDrawLink*> expected;
    for (TDrawLink* o : all)
      if (std::find(c.marked.begin(), c.marked.end(), o) != c.marked.end()) expected.push_back(o);
    const auto row = testing::Message() << "flags " << c.gadgets << c.things << " extra "
                                        << (c.extra ? c.extra->fID : -1);
    EXPECT_EQ(marked, expected) << row;
    EXPECT_EQ(gadgets, c.gadgetsAfter) << row;
    EXPECT_EQ(things, c.thingsAfter) << row;
  }
  // A selection of things alone leaves no gadget marked.
  s.xworld->ClearMarks();
  s.xworld->SetSelectedState(g1, 0, 0);
  int16_t gadgets = 1, things = 1;
  s.xworld->MarkSelection(nullptr, &gadgets, &things);
  EXPECT_EQ(gadgets, 0);
  EXPECT_EQ(things, 1);
}

TEST(DocumentWorld, MarkedObjectsGadgetHooksViewSizeAndCursorReachTheirObjects) {
  XScene s;
  THookGadget* g1 = s.Gadget(40);
  TMark* t1 = s.Mark(10);
  THookGadget* g2 = s.Gadget(41);
  TMark* t2 = s.Mark(11);
  TMark* onlyMark2 = s.Mark(12);
  g1->SetMark1(1);
  g2->SetMark1(1);
  t2->SetMark1(1);
  onlyMark2->SetMark2(1);
  std::vector<TLink*> visited;
  s.xworld->EachMarked1Do([](TLink* o, void* data) { static_cast<std::vector<TLink*>*>(data)->push_back(o); },
                          &visited);
  EXPECT_EQ(visited, (std::vector<TLink*>{t2, g1, g2}));  // things first; t1 unmarked
  EXPECT_FALSE(t1->HasMark1());
  s.xworld->CallGadgetHooks();
  EXPECT_EQ(g1->hooks, 1);
  EXPECT_EQ(g2->hooks, 1);

  // A new window size: bodies make their screen geometry again, the ground keeps the size.
  TOval* body = s.Body(20, 1, 1);
  body->PrepareScreen(kIdentityTransform);
  ASSERT_EQ(body->fBodyToScreenValid, 1);
  s.xworld->EachThingViewChanged(static_cast<int32_t>(MakeSKPoint(640, 480)));
  EXPECT_EQ(body->fBodyToScreenValid, 0);
  EXPECT_EQ(s.zero->fViewRect.right, 640);
  EXPECT_EQ(s.zero->fViewRect.bottom, 480);

  // The cursor goes to the main view, and only when there is one and a cursor service.
  static void* shownOn;
  static const SKCursor* shown;
  shownOn = nullptr;
  shown = nullptr;
  s.xworld->UpdateCursor();
  SetViewCursorProc([](void* view, const SKCursor& cursor) {
    shownOn = view;
    shown = &cursor;
  });
  s.xworld->UpdateCursor();
  EXPECT_EQ(shownOn, nullptr);
  int view = 0;
  s.xworld->mainView = &view;
  s.xworld->UpdateCursor();
  SetViewCursorProc(nullptr);
  EXPECT_EQ(shownOn, &view);
  EXPECT_EQ(shown, &gDefaultCursor);
}
