// Clear, cut, copy, paste and duplicate in the real program: the removed objects come back by
// Undo and go again by Redo, pastes of the same data cascade, and records on the clipboard that
// do not read are refused with the world left as it was.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/dialog.h"
#include "one_world_fixture.h"
#include "tests/session/program_session.h"
#include "tests/written_records.h"
#include "toolbox/clipboard.h"
#include "toolbox/memory_testing.h"
#include "toolbox/text.h"
#include "world/point.h"
#include "world/shapes.h"
#include "worldview/editcommands.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"

namespace {

struct EditCommands : OneWorld {
  TRectangle* Box(int16_t id, Extended x, Extended y) {
    TRectangle* r = NewRectangle();
    r->SetID(id);
    SKTextStyle style;
    style.font = skGetFontNumber(PString("Arial"));
    style.size = 10;
    r->SetStyle(style);
    TLink::LinkAdd(world, r);
    r->fShapeSize = {0.4L, 0.2L};
    r->CalcRadius();
    r->SetWorldPose(ExtTriple{x, y, 0});
    return r;
  }
  std::vector<TRectangle*> Boxes() {
    std::vector<TRectangle*> out;
    for (TLink* o : world->LinksSnapshot())
      if (auto* r = dynamic_cast<TRectangle*>(o)) out.push_back(r);
    return out;
  }
  ExtTriple Pose(TThing* t) {
    ExtTriple p{0, 0, 0};
    t->GetWorldPose(&p, 0);
    return p;
  }
  void SelectOnly(TDrawLink* o) {
    world->DeselectAll();
    world->SetSelectedState(o, 1, 1);
    s.WaitForIdle();
  }
  std::vector<uint8_t> WorldImage() {
    std::vector<uint8_t> all;
    for (TLink* o : world->LinksSnapshot()) {
      std::vector<uint8_t> b = Written(o);
      all.insert(all.end(), b.begin(), b.end());
    }
    return all;
  }
};

TEST_F(EditCommands, CopyThenPasteThreeTimesCascadesByTwoGridStepsEach) {
  TRectangle* original = Box(300, 1.0L, 1.0L);
  SelectOnly(original);
  const int32_t changes = doc->GetChangeCount();
  Choose(104);
  EXPECT_EQ(doc->GetChangeCount(), changes) << "Copy changes nothing";
  EXPECT_TRUE(ClipboardOffersType(gApplication, kScrapPrivate));
  const Extended step = world->PositionSnapStep();
  for (int n = 1; n <= 3; ++n) {
    Choose(105);
    std::vector<TRectangle*> boxes = Boxes();
    ASSERT_EQ(boxes.size(), size_t(n + 1));
    const ExtTriple p = Pose(boxes.back());
    EXPECT_NEAR(double(p.x), double(1.0L + 2 * n * step), 1e-9) << "paste " << n;
    EXPECT_NEAR(double(p.y), double(1.0L - 2 * n * step), 1e-9) << "paste " << n;
  }
  EXPECT_GT(doc->GetChangeCount(), changes);
  s.WriteArtifact(s.Grab(world->fWindow->PlatformWindow()));
}

TEST_F(EditCommands, CutRemovesTheBodyUndoBringsItBackOnItsPointRedoRemovesItAgain) {
  TRectangle* body = Box(300, 0.5L, 0.5L);
  TPoint* p = NewPoint();
  p->SetID(301);
  TLink::LinkAdd(world, p);
  p->AttachToMass(body);
  p->SetWorldPose(ExtTriple{0.6L, 0.5L, 0});
  const int32_t count = world->fCount;
  SelectOnly(body);
  Choose(103);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(world->fCount, count - 1) << "the point stays, loose";
  EXPECT_NE(p->fMass, static_cast<TMass*>(body));
  EXPECT_GT(doc->GetChangeCount(), 0);
  Choose(101);  // Undo
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(world->fCount, count);
  EXPECT_EQ(p->fMass, static_cast<TMass*>(Boxes()[0])) << "the point is on its body again";
  EXPECT_NEAR(double(Pose(Boxes()[0]).x), 0.5, 1e-9);
  Choose(101);  // Redo
  EXPECT_TRUE(Boxes().empty());
  // Paste after Cut: the body comes back where it was.
  Choose(105);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NEAR(double(Pose(Boxes()[0]).x), 0.5, 1e-9);
}

TEST_F(EditCommands, ClearRemovesTheSelectionUndoably) {
  TRectangle* body = Box(300, 0.5L, 0.5L);
  Box(302, 1.5L, 0.5L);
  SelectOnly(body);
  Choose(106);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0]->fID, 302);
  Choose(101);
  EXPECT_EQ(Boxes().size(), 2u);
}

TEST_F(EditCommands, DuplicatePlacesACopyBesideTheOriginal) {
  TRectangle* original = Box(300, 1.0L, 1.0L);
  SelectOnly(original);
  Choose(1045);
  std::vector<TRectangle*> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NEAR(double(Pose(boxes.back()).x), double(1.0L + 2 * world->PositionSnapStep()), 1e-9);
  EXPECT_NE(boxes.back()->fID, original->fID);
}

TEST_F(EditCommands, ClipboardRecordsThatDoNotReadAreRefusedAndTheWorldStaysAsItWas) {
  Box(300, 1.0L, 1.0L);
  const std::vector<uint8_t> before = WorldImage();
  const int32_t count = world->fCount;
  for (std::vector<uint8_t> bytes : {std::vector<uint8_t>{'J', 'q', 'q', 'X', 0, 0, 0x27, 0x11, 0xFF},
                                     std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}}) {
    Handle block = AllocHandle(uint32_t(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(HandleData(block)));
    ASSERT_TRUE(skEmptyClipboard());
    ASSERT_EQ(skPutClipboard(kScrapPrivate, block), 0);
    FreeHandle(block);
    std::optional<Failure> f;
    int16_t handled = 0;
    f = CatchFailure([&] {
      gApplication->SetupTheMenus();  // as opening the menu does: the clipboard's data is found
      TCommand* c = world->DoMenuCommand(105, &handled);
      if (c) c->Free();
    });
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->code, kBadClipboardDataErr);
    EXPECT_EQ(world->fCount, count);
    EXPECT_EQ(WorldImage(), before);
  }
}

}  // namespace

// Memory runs out while Clear writes its before-snapshot: warning 1511 names the command (in
// the platform's message box when memory is too short for the alert's dialog); OK clears
// without Undo, Cancel fails quietly and clears nothing.
TEST_F(EditCommands, ClearWithoutMemoryForItsUndoAsksWhetherToGoOn) {
  struct Row {
    int button;
    bool cleared;
  } rows[] = {{1, true}, {2, false}};
  for (const Row& r : rows) {
    TRectangle* box = Box(300, 0.5L, 0.5L);
    SelectOnly(box);
    bool asked = false;
    s.AnswerAlerts(1, r.button);
    s.AnswerMessageBoxes({r.button});
    auto texts = [&] {
      std::vector<std::string> all = s.AlertTexts();
      all.insert(all.end(), s.MessageBoxTexts().begin(), s.MessageBoxTexts().end());
      return all;
    };
    for (int n = 0; n < 400 && !asked; ++n) {
      int16_t out = 0;
      TCommand* c = world->DoMenuCommand(106, &out);
      ASSERT_NE(c, nullptr);
      const size_t alerts = texts().size();
      std::optional<Failure> f;
      {
        memtest::ScopedAllocationFailure fail(n);
        f = CatchFailure([&] { c->DoIt(); });
      }
      asked = texts().size() > alerts;
      if (!asked) {
        ASSERT_TRUE(f) << "the change got through without its snapshot failing";
        ASSERT_EQ(Boxes().size(), 1u) << "a failed Clear leaves the world as it was";
        delete c;
        continue;
      }
      EXPECT_NE(texts().back().find("\"Clear\""), std::string::npos) << texts().back();
      if (r.cleared) {
        EXPECT_FALSE(f);
        EXPECT_TRUE(Boxes().empty());
        EXPECT_EQ(c->fCanUndo, 0);
      } else {
        ASSERT_TRUE(f);
        EXPECT_EQ(f->code, kCancelled);
        EXPECT_EQ(Boxes().size(), 1u);
      }
      delete c;
    }
    EXPECT_TRUE(asked);
    plat::ClearDialogAnswers();
    world->DeselectAll();
    for (TRectangle* b : Boxes()) {
      TLink::LinkRemove(world, b);
      b->Free();
    }
    s.WaitForIdle();
  }
}
