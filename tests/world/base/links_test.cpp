/*
 * Tests the objects of a world in memory: handler chain, ownership, names, properties, redraw
 * requests, tables, reference frames, drawing order and colours. The Links fixture gives each test
 * a fresh world and at the end frees whatever is still linked to it, so an object that a test
 * unlinks must be freed by that test. Drawn works the same way with a world that counts redraw
 * requests and holds one thing. Small subclasses override virtual methods to record calls or to
 * supply fixed positions.
 */
#include <gtest/gtest.h>

#include <numbers>
#include <vector>

#include "fixture.h"
#include "world/world_commands.h"

namespace {

using namespace worldtest;

struct Links : ::testing::Test {
  Links() {
    SetUpClasses();
    world = NewDrawWorld();
  }
  ~Links() override {
    // The objects are reached through the world's links, so they go before the world itself.
    world->FreeLinkedObjects();
    world->Free();
  }
  TDrawWorld* world;
};

// A handler that answers one command and records the chain's order.
class TProbeHandler : public TNamedLink {
 public:
  TCommand* DoMenuCommand(int16_t command, int16_t* out) override {
    // The id is recorded before the command is compared, so the handler that answers appears in
    // the list too.
    gVisited.push_back(fID);
    if (command == fAnswers) {
      *out = 1;
      // This pointer is only a mark of who answered. It does not point to a TCommand, so a caller
      // may compare it but not use it.
      return reinterpret_cast<TCommand*>(this);
    }
    // The inherited method carries the command on to the next handler in the chain.
    return TNamedLink::DoMenuCommand(command, out);
  }
  int16_t fAnswers = 0;
  // One list serves all probes, so a test clears it before the walk it wants to observe.
  static std::vector<int16_t> gVisited;
};
std::vector<int16_t> TProbeHandler::gVisited;

TProbeHandler* NewProbeHandler(int16_t id, int16_t answers) {
  auto* h = new TProbeHandler();
  h->Initialize();
  h->SetID(id);
  h->fAnswers = answers;
  return h;
}

TEST_F(Links, HandlerChainFollowsLinkOrder) {
  // Starts at 7 so that the 0 expected below proves that the unanswered command wrote the result.
  int16_t out = 7;
  EXPECT_EQ(world->DoMenuCommand(1, &out), nullptr);
  EXPECT_EQ(out, 0);
  TProbeHandler* a = NewProbeHandler(10, 0);
  // The middle handler answers 2000, which cArrowTool has to equal for the walk below to stop
  // here.
  TProbeHandler* b = NewProbeHandler(11, 2000);
  TProbeHandler* c = NewProbeHandler(12, 0);
  for (TLink* h : {static_cast<TLink*>(a), static_cast<TLink*>(b), static_cast<TLink*>(c)}) TLink::LinkAdd(world, h);
  TProbeHandler::gVisited.clear();
  EXPECT_EQ(world->DoMenuCommand(cArrowTool, &out), reinterpret_cast<TCommand*>(b));
  // Handler 12 does not appear: once 11 has answered, the command goes no further.
  EXPECT_EQ(TProbeHandler::gVisited, (std::vector<int16_t>{10, 11}));
  // Unlinking the first handler makes its successor the world's first.
  TLink::LinkRemove(world, a);
  EXPECT_EQ(world->fNextHandler, b);
  EXPECT_EQ(a->fNextHandler, nullptr);
  TLink::LinkRemove(world, c);
  EXPECT_EQ(b->fNextHandler, nullptr);
  // Both are unlinked, so the fixture no longer reaches them. The handler still linked is freed
  // with the world.
  a->Free();
  c->Free();
}

TEST_F(Links, AnObjectBelongsToOneWorld) {
  TDrawWorld* other = NewDrawWorld();
  TProbeHandler* h = NewProbeHandler(5, 0);
  TLink::LinkAdd(world, h);
  // There is no LinkRemove first: linking to the second world has to take the object out of the
  // first, both from its list and from its handler chain.
  TLink::LinkAdd(other, h);
  EXPECT_EQ(h->fOwner, other);
  EXPECT_FALSE(world->IsLinkedTo(h));
  EXPECT_EQ(world->fNextHandler, nullptr);
  EXPECT_EQ(other->fNextHandler, h);
  EXPECT_EQ(other->GetOwner(), other);
  EXPECT_EQ(h->FindByID(5), h);
  other->UnlinkAll();  // empties the world, which survives
  EXPECT_EQ(other->fCount, 0);
  EXPECT_EQ(other->GetCurrentFrame(), -1);
  EXPECT_EQ(h->fOwner, nullptr);
  // After UnlinkAll the handler has no owner, so neither world would free it.
  h->Free();
  other->Free();
}

TEST_F(Links, WorldKeepsItsIdAndObjectsGetFreeOnes) {
  TThing* a = NewThing("a");  // every link starts with id 1, the world's
  TThing* b = NewThing("b");
  TLink::LinkAdd(world, a);
  TLink::LinkAdd(world, b);
  EXPECT_EQ(world->fID, 1);
  EXPECT_NE(a->fID, 1);
  EXPECT_NE(b->fID, 1);
  EXPECT_NE(a->fID, b->fID);
}

TEST_F(Links, NamesTakeTheirId) {
  // The id replaces the byte 0xA5 if the name has one, and otherwise each "$". With id 7, "B$-$"
  // becomes "B7-7", while a name that also holds 0xA5 keeps its "$".
  struct Case {
    const char* name;
    const char* result;
  } cases[] = {
      {"Wheel\xA5", "Wheel7"},
      {"A\xA5$", "A7$"},  // the marker wins over "$"
      {"B$-$", "B7-7"},
      {"Plain", "Plain"},
  };
  for (const Case& c : cases) {
    TNamedLink n;
    n.Initialize();
    n.SetID(7);
    n.SetName(PString(c.name));
    n.InsertIDIntoName();
    EXPECT_EQ(std::string(n.fName.view()), c.result);
    PString got;
    EXPECT_TRUE(n.GetStringProperty(MakeFourCharCode("name"), &got, nullptr));
    EXPECT_EQ(std::string(got.view()), c.result);
  }
}

// Counts redraw requests that reach the world.
class TCountingWorld : public TDrawWorld {
 public:
  void InvalidateAll() override { ++fRedraws; }
  void InvalidateScene() override { ++fRedraws; }
  void TracksChanged() override { ++fTracks; }
  Extended GetAngleSnapStep() override { return fAngleStep; }
  int fRedraws = 0, fTracks = 0;
  // A step of zero means that angles are not snapped.
  Extended fAngleStep = 0;
};

struct Drawn : ::testing::Test {
  Drawn() {
    SetUpClasses();
    world = new TCountingWorld();
    world->Initialize();
    thing = NewThing("Wheel");
    TLink::LinkAdd(world, thing);
    // Linking the thing may itself ask for a redraw, so the count starts again here.
    world->fRedraws = 0;
  }
  ~Drawn() override {
    world->FreeLinkedObjects();
    world->Free();
  }
  int16_t Bool(const char* code) {
    // Neither 0 nor 1, so a property that leaves the value unwritten cannot pass for a flag.
    int16_t v = -1;
    char s[5] = {code[0], code[1], code[2], code[3], 0};
    EXPECT_TRUE(thing->GetBooleanProperty(MakeFourCharCode(s), &v, nullptr));
    return v;
  }
  TCountingWorld* world;
  TThing* thing;
};

TEST_F(Drawn, FlagsRedrawOnlyWhenTheyChange) {
  // A new thing is already shown and has its name hidden, so both setters meet the value they are
  // given and must stay quiet.
  thing->SetShown(1);
  thing->SetShowName(0);
  EXPECT_EQ(world->fRedraws, 0);
  // hidN is the inverse of shoN and both work on fShowName: hidN 0 shows the name, and that single
  // change gives a single redraw.
  thing->SetBooleanProperty(MakeFourCharCode("hidN"), 0);
  EXPECT_EQ(Bool("shoN"), 1);
  EXPECT_EQ(Bool("hidN"), 0);
  EXPECT_EQ(world->fRedraws, 1);
  thing->SetBooleanProperty(MakeFourCharCode("hidN"), 1);
  EXPECT_EQ(thing->fShowName, 0);
  // trkL redraws only on a change, trk_ always.
  world->fRedraws = 0;
  thing->SetBooleanProperty(MakeFourCharCode("trkL"), 0);
  EXPECT_EQ(world->fRedraws, 0);
  thing->SetBooleanProperty(MakeFourCharCode("trk_"), 0);
  EXPECT_EQ(world->fRedraws, 1);
  // fTracks is not reset like fRedraws, so 1 is the total since the world was made.
  EXPECT_EQ(world->fTracks, 1);
}

class TCountingThing : public TThing {
 public:
  void SelectionChanged(int16_t, int16_t) override { ++fChanges; }
  bool IsSelectable() override { return fSelectable; }
  bool HitTest(SKPoint) override {
    ++fHitTests;
    return true;
  }
  int fChanges = 0, fHitTests = 0;
  bool fSelectable = true;
};

TEST(DrawLink, SelectionMarksAndHits) {
  SetUpClasses();
  TCountingThing t;
  t.Initialize();
  // The thing is not selected yet, so clearing the selection is no change and sends no notice. The
  // repeated selection below is silent for the same reason.
  t.SetSelected(0, 1);
  EXPECT_EQ(t.fChanges, 0);
  t.SetSelected(1, 1);
  t.SetSelected(1, 1);
  EXPECT_EQ(t.fChanges, 1);
  t.SetMarks(1, 0, 1);
  EXPECT_TRUE(t.HasMark1() && t.HasMark2() && t.IsSelected());
  t.ClearMarks();
  // ClearMarks removes both marks but leaves the selection, which is what remains in the state
  // word.
  EXPECT_EQ(t.fDrawState, 1u);
  TDrawLink* hit = nullptr;
  EXPECT_TRUE(t.HitTestDeep(0, &hit));
  EXPECT_EQ(hit, &t);
  t.fSelectable = false;
  hit = nullptr;
  EXPECT_FALSE(t.HitTestDeep(0, &hit));
  // Still 1 from the first call: an object that is not selectable is refused before its HitTest is
  // asked.
  EXPECT_EQ(t.fHitTests, 1);
  EXPECT_EQ(hit, nullptr);
  // A thing that does not supply a position reports 32767, the largest signed 16-bit value, in
  // both coordinates.
  EXPECT_EQ(t.GetQDPos(), MakeSKPoint(32767, 32767));
}

TEST(DrawLink, FaceCommands) {
  SetUpClasses();
  TSingleStyleLink s;
  s.Initialize();
  int16_t enabled = 0, checked = 0;
  s.DoObjectCommand(cBoldText, 1);  // bold
  s.DoObjectCommand(cBoldText, 1);  // bold again stays bold
  s.DoObjectCommand(cCondensedText, 1);
  s.DoObjectCommand(cShadowText, 1);
  // The face is a set of bits: bold 1, condensed 32 and shadow 16, together 49. Switching
  // condensed off below leaves 17.
  EXPECT_EQ(s.fTextStyle.face, 1 | 32 | 16);
  s.GetCommandState(cPlainText, &enabled, &checked);
  EXPECT_EQ(checked, 0);
  s.DoObjectCommand(cCondensedText, 0);  // off clears only its bit
  EXPECT_EQ(s.fTextStyle.face, 1 | 16);
  s.GetCommandState(cShadowText, &enabled, &checked);
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(checked, 1);
  s.DoObjectCommand(cPlainText, 1);
  EXPECT_EQ(s.fTextStyle.face, 0);
  // Plain has no bit of its own. It is checked exactly when the face is 0, as it was not while
  // three bits were set.
  s.GetCommandState(cPlainText, &enabled, &checked);
  EXPECT_EQ(checked, 1);
  EXPECT_EQ(s.GetCommandState(kRunCommand, &enabled, &checked), 0);
  // 'sizT' through the popup and the short family gives the same style.
  s.SetPopupProperty(MakeFourCharCode("sizT"), 14);
  SKTextStyle popup = s.fTextStyle;
  // Going through 9 makes the next 14 a real change, so the comparison cannot succeed merely on
  // the size left by the popup.
  s.SetShortProperty(MakeFourCharCode("sizT"), 9);
  s.SetShortProperty(MakeFourCharCode("sizT"), 14);
  EXPECT_EQ(s.fTextStyle.size, popup.size);
  EXPECT_EQ(s.fLineHeight, s.fFontInfo.ascent + s.fFontInfo.descent);
  EXPECT_GT(s.fLineHeight, 0);
}

class TPlacedThing : public TThing {
 public:
  SKPoint GetQDPos() override { return fAt; }
  SKPoint fAt = MakeSKPoint(10, 20);
};

// fLastTrailPos has to take the current GetQDPos in each of the three calls, whether or not the
// call draws anything.
TEST(Thing, TrailPositionMovesInEveryMode) {
  SetUpClasses();
  TPlacedThing t;
  t.Initialize();
  t.fTrail = 1;
  t.fTrack = 1;
  SKRect all{0, 0, 100, 100};
  t.DrawTrail(all, 0);
  EXPECT_EQ(t.fLastTrailPos, MakeSKPoint(10, 20));
  t.fAt = MakeSKPoint(30, 40);
  t.DrawTrail(all, 1);  // not normal drawing: nothing drawn, the position still moves
  EXPECT_EQ(t.fLastTrailPos, MakeSKPoint(30, 40));
  t.fAt = MakeSKPoint(500, 500);
  t.DrawTrack(all, 0);  // outside the rectangle: the trail still follows
  EXPECT_EQ(t.fLastTrailPos, MakeSKPoint(500, 500));
}

TEST(Thing, ColourAndBlack) {
  SetUpClasses();
  TThing t;
  t.Initialize();
  // fColorIsBlack is derived from the colour, so every change through the property has to update
  // it in both directions.
  EXPECT_EQ(t.fColorIsBlack, 1);
  t.SetColorProperty(MakeFourCharCode("colr"), SKColor{0xFFFF, 0, 0});
  EXPECT_EQ(t.fColorIsBlack, 0);
  t.SetColorProperty(MakeFourCharCode("colr"), SKColor{0, 0, 0});
  EXPECT_EQ(t.fColorIsBlack, 1);
  // Starts with ones so that the 0 read below must have been written by the getter.
  SKColor got{1, 1, 1};
  EXPECT_TRUE(t.GetColorProperty(MakeFourCharCode("colr"), &got, nullptr));
  EXPECT_EQ(got.red, 0);
  // Drawing without a port draws nothing and does not fail.
  t.fShowName = 1;
  t.DrawSceneLayer(SKRect{}, 0);
  t.DrawTrack(SKRect{}, 0);
}

TEST_F(Drawn, SnappingToGridAndAngles) {
  // Coordinates go to the nearest grid line, not towards zero. Counted in tenths, 0.234 is 2.34
  // and goes to 2, and -0.151 is -1.51 and goes to -2.
  ExtVector v{0.234L, -0.151L};
  thing->SnapPosition(&v);
  EXPECT_NEAR(static_cast<double>(v.x), 0.2, 1e-15);
  EXPECT_NEAR(static_cast<double>(v.y), -0.2, 1e-15);
  Extended a = 0.3L;
  thing->SnapAngle(&a);  // the base world does not snap angles
  EXPECT_EQ(a, 0.3L);
  world->fAngleStep = std::numbers::pi_v<long double> / 4;
  // 0.9 is about 1.15 steps of pi/4, so it rounds to one step, about 0.785.
  a = 0.9L;
  thing->SnapAngle(&a);
  EXPECT_NEAR(static_cast<double>(a), std::numbers::pi / 4, 1e-15);
  TThing loose;
  loose.Initialize();
  ExtVector w{0.234L, 0.1L};
  loose.SnapPosition(&w);  // without a world nothing snaps
  EXPECT_EQ(w.x, 0.234L);
}

TEST(Table, PointsAndInside) {
  SetUpClasses();
  TTable* t = NewTable();
  EXPECT_EQ(worldtest::CodeOf([&] { t->RemoveLastPoint(); }), kBadBinaryData);
  // AppendPoint returns the number of the new row, and rows count from 1.
  EXPECT_EQ(t->AppendPoint({0, 0}), 1);
  // Appending leaves the column count at 0, although each row holds an x and a y.
  EXPECT_EQ(t->fColumns, 0);
  t->AppendPoint({1, 0});
  EXPECT_FALSE(t->PointInside({0.5L, 0}));  // fewer than three rows
  t->AppendPoint({1, 1});
  t->AppendPoint({0, 1});
  // The rows form the unit square. Its lower edge counts as inside and its upper edge as outside,
  // so (0.5, 0) is in and (0.5, 1) is out.
  struct Case {
    ExtVector p;
    bool inside;
  } cases[] = {
      {{0.5L, 0.5L}, true}, {{1.5L, 0.5L}, false}, {{-0.5L, 0.5L}, false},
      {{0.5L, 1.5L}, false}, {{0.5L, 1}, false},  // on the height of two vertices: counted below
      {{0.5L, 0}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(t->PointInside(c.p), c.inside) << static_cast<double>(c.p.x) << "," << static_cast<double>(c.p.y);
  t->SetPoint(2, {2, 0});
  EXPECT_EQ(t->GetPoint(2).x, 2);
  // The removed row is returned, here the fourth, (0, 1), which leaves three.
  ExtVector last = t->RemoveLastPoint();
  EXPECT_EQ(last.y, 1);
  EXPECT_EQ(t->CountPoints(), 3);
  // Valid rows run from 1 to the count. Row 4 has just been removed and row 0 does not exist, and
  // both fail instead of reading or writing outside the table.
  EXPECT_EQ(worldtest::CodeOf([&] { t->GetPoint(4); }), kBadBinaryData);
  EXPECT_EQ(worldtest::CodeOf([&] { t->SetPoint(0, {0, 0}); }), kBadBinaryData);
  t->Free();
}

TEST(ReferenceFrame, NamesAndMoves) {
  SetUpClasses();
  TReferenceFrame* f = NewReferenceFrame();
  EXPECT_EQ(std::string(f->fFrameName.view()), "?");
  // Following nothing still renames the frame: a name that is already in use gets the next number.
  f->Follow(nullptr);
  EXPECT_EQ(std::string(f->fFrameName.view()), "?#2");
  f->Follow(nullptr);
  EXPECT_EQ(std::string(f->fFrameName.view()), "?#3");
  f->SetOriginAndScale({100, -50}, 20);
  // Scrolling right by 10 takes 10 from x, 100 to 90. The frame's y points up and the window's
  // down, so scrolling by 5 adds 5, -50 to -45.
  f->ScrollBy(MakeSKPoint(10, 5));
  EXPECT_EQ(f->fOriginX->GetConstant(), 90);
  EXPECT_EQ(f->fOriginY->GetConstant(), -45);
  // The zoom centre is the origin itself, so the origin stays and only the scale doubles, from 20
  // to 40.
  f->ZoomAbout({90, -45}, 2);
  EXPECT_EQ(f->fOriginX->GetConstant(), 90);
  EXPECT_EQ(f->fScale->GetConstant(), 40);
  // World (1, 1) at 40 pixels per metre from the origin (90, 45 down).
  EXPECT_EQ(f->WorldToScreen({1, 1}), MakeSKPoint(130, 5));
  ExtVector back = f->ScreenToWorld(MakeSKPoint(130, 5));
  EXPECT_NEAR(static_cast<double>(back.x), 1, 1e-15);
  EXPECT_NEAR(static_cast<double>(back.y), 1, 1e-15);
  EXPECT_EQ(f->CountFormulas(), 0);
  f->Free();
}

TEST_F(Links, FrameFollowsAMovingBody) {
  TTestBody* body = NewTestBody("Wheel");
  TLink::LinkAdd(world, body);
  TTestBody* other = NewTestBody("Rim");
  TLink::LinkAdd(world, other);
  TReferenceFrame* f = world->fRefFrame;
  f->SetScale(10);
  TransformRecord t;
  EXPECT_EQ(world->GetFollowedTransform(body, &t), 0);  // following nothing
  body->fScreen = {200, -150};  // the window point (200, 150)
  // LocalToWorld adds this pose, so the body's own zero point lies at (3, 4) with the angle 0.5.
  body->fPose = {3, 4, 0.5L};
  f->Follow(body);
  EXPECT_EQ(std::string(f->fFrameName.view()), "Wheel");
  // The frame takes its angle from the pose and its origin from GetOriginScreen. These are
  // constants copied at the time of Follow.
  EXPECT_EQ(f->fAngle->GetConstant(), 0.5L);
  EXPECT_EQ(f->fOriginX->GetConstant(), 200);
  EXPECT_EQ(f->fOriginY->GetConstant(), -150);
  EXPECT_EQ(world->IsFrameRotated(), 1);
  ASSERT_EQ(world->GetFollowedTransform(body, &t), 1);
  EXPECT_EQ(world->GetFollowedTransform(other, &t), 0);
  // The full transform: rotation by the angle, then the scale, then the origin.
  ExtVector p;
  // The point (1, 0) turned by 0.5 is about (0.878, 0.479). Times 10 and moved by (200, -150) it
  // lands near (208.78, -145.21).
  TransformPoint(t, {1, 0}, &p);
  EXPECT_NEAR(static_cast<double>(p.x), 200 + 10 * std::cos(0.5), 1e-12);
  EXPECT_NEAR(static_cast<double>(p.y), -150 + 10 * std::sin(0.5), 1e-12);
  // The body moves on: following it again renames the frame; a new place needs a new Follow.
  f->Follow(body);
  EXPECT_EQ(std::string(f->fFrameName.view()), "Wheel#2");
  // Removing the followed body leaves a frame that follows nothing.
  TLink::LinkRemove(world, body);
  // Unlinking has to clear this pointer, because the body is freed below while the frame lives on
  // with the world.
  EXPECT_EQ(f->fRefThing, nullptr);
  EXPECT_EQ(world->GetFollowedTransform(body, &t), 0);
  body->Free();
}

TEST_F(Links, DrawingOrderCommands) {
  std::vector<TTestBody*> b;
  for (const char* n : {"zero", "a", "b", "c", "d"}) {
    b.push_back(NewTestBody(n));
    TLink::LinkAdd(world, b.back());
  }
  // Spells the mass list from back to front by the first letter of each name.
  auto order = [&] {
    std::string s;
    for (int32_t i = 1; i <= world->fMasses->fCount; ++i) s += world->fMasses->At(i)->fName.view()[0];
    return s;
  };
  // Each new body became the frontmost.
  EXPECT_EQ(order(), "zabcd");
  // Writes the in-front links anew from the list: each body points to its successor and the last
  // one to null.
  world->RelinkDrawingOrder();
  EXPECT_EQ(b[1]->GetInFront(), b[2]);
  EXPECT_EQ(b[4]->GetInFront(), nullptr);
  world->fMasses->BringSelectionToFront();  // nothing selected: nothing moves
  EXPECT_EQ(order(), "zabcd");
  b[1]->SetSelected(1, 0);
  b[3]->SetSelected(1, 0);
  world->fMasses->BringSelectionToFront();
  // With a and c selected, both groups keep their inner order: b and d stay behind, then a and c
  // follow. The in-front links have to be rebuilt to match.
  EXPECT_EQ(order(), "zbdac");
  EXPECT_EQ(b[4]->GetInFront(), b[1]);
  EXPECT_EQ(b[3]->GetInFront(), nullptr);
  // Send to back keeps the zero mass first, even when it is selected.
  b[0]->SetSelected(1, 0);
  world->fMasses->SendSelectionToBack(1);
  // Here a and c go behind b and d, but not behind the zero mass.
  EXPECT_EQ(order(), "zacbd");
  // With all bodies selected there is nothing to pass, so the order has to stay.
  for (TTestBody* x : b) x->SetSelected(1, 0);
  world->fMasses->BringSelectionToFront();
  EXPECT_EQ(order(), "zacbd");
  // Compare follows the in-front chain.
  EXPECT_EQ(world->fMasses->Compare(b[1], b[4]), -1);
  EXPECT_EQ(world->fMasses->Compare(b[4], b[1]), 1);
  // Marks.
  world->MarkObject(b[2]);
  int count = 0;
  world->EachMarkedObjectDo([](TLink*, void* n) { ++*static_cast<int*>(n); }, &count);
  EXPECT_EQ(count, 1);
  world->UnmarkAll();
  // Unmarking has to clear both places that hold a mark, the object's own flag and the world's
  // list.
  EXPECT_FALSE(b[2]->HasMark2());
  EXPECT_EQ(world->fMarkedObjects->fCount, 0);
}

TEST_F(Links, LoopingInFrontChainStillSorts) {
  TTestBody* a = NewTestBody("a");
  TTestBody* b = NewTestBody("b");
  a->fInFront = b;
  b->fInFront = a;  // a corrupt document could say so
  TLink::LinkAdd(world, a);
  TLink::LinkAdd(world, b);
  // The two bodies name each other as the one in front, so a walk along the links would not end by
  // itself. Inserting both still has to finish.
  EXPECT_EQ(world->fMasses->fCount, 2);
  world->RelinkDrawingOrder();
  // Relinking from the list breaks the ring, since the last body gets null.
  EXPECT_EQ(world->fMasses->At(2)->GetInFront(), nullptr);
}

TEST_F(Links, BackgroundColour) {
  EXPECT_EQ(world->fBackIsWhite, 1);
  // White means exactly 0xFFFF in each component, so 0xFF00 is not white enough.
  world->SetBackColor(SKColor{0xFF00, 0xFF00, 0xFF00});
  EXPECT_EQ(world->fBackIsWhite, 0);
  world->SetBackColor(SKColor{0xFFFF, 0xFFFF, 0xFFFF});
  EXPECT_EQ(world->fBackIsWhite, 1);
  // White chosen in the dialog is white; a cancelled dialog changes nothing.
  SetColorDialogProc([](uint8_t* r, uint8_t* g, uint8_t* b) {
    *r = *g = *b = 255;
    return true;
  });
  // Starts from black so that white can only have come from the dialog.
  world->SetBackColor(SKColor{0, 0, 0});
  EXPECT_TRUE(world->ChooseBackColor());
  EXPECT_EQ(world->fBackIsWhite, 1);
  SetColorDialogProc([](uint8_t*, uint8_t*, uint8_t*) { return false; });
  world->SetBackColor(SKColor{0x1200, 0x3400, 0x5600});
  EXPECT_FALSE(world->ChooseBackColor());
  // SKColor is initialised in the order red, blue, green, so the third value is the green one.
  EXPECT_EQ(world->fBackColor.green, 0x5600);
  // The dialog procedure outlives the world, so it is reset for the tests that follow.
  SetColorDialogProc(nullptr);
  SKColor c = ColorFromDialog(0x12, 0x34, 0x56);
  // A byte is widened by repeating it: 0x12 becomes 0x1212 and 255 becomes 0xFFFF, which is why
  // 255 gives full white. The arguments come in the order red, green, blue.
  EXPECT_EQ(c.red, 0x1212);
  EXPECT_EQ(c.blue, 0x5656);
  EXPECT_EQ(c.green, 0x3434);
}

}  // namespace
