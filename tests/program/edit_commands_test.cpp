// Clear, cut, copy, paste and duplicate in the real program: the removed objects come back by
// Undo and go again by Redo, pastes of the same data cascade and are dragged into place, text
// and pictures are pasted as a text box and a picture gadget, Copy adds a picture and the
// meters' values, and clipboard data that does not read is refused with the world as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/native_clipboard.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "run/dataexport.h"
#include "run/exportcmd.h"
#include "run/output.h"
#include "run/textbox.h"
#include "tests/program/driven/scenario_steps.h"
#include "toolbox/dynarray.h"
#include "toolbox/pictures.h"
#include "world/gadget.h"
#include "one_world_fixture.h"
#include "tests/session/program_session.h"
#include "tests/world_objects.h"
#include "tests/written_records.h"
#include "toolbox/clipboard.h"
#include "toolbox/memory_testing.h"
#include "toolbox/text.h"
#include "world/body_points.h"
#include "world/shape_masses.h"
#include "worldview/editcommands.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"
#include "app/app_commands.h"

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
  // A point of the world's main view on the screen.
  plat::POINT InView(int x, int y) { return s.ScreenPoint(world->fMainView, {x, y}); }
  // Paste or Duplicate chosen with the mouse at the point, then placed by a click there: the
  // placed objects stay where the command put them.
  // A copy stays the program's own until the user goes to another program.
  void PublishCopy() {
    ASSERT_EQ(plat::GetActiveWindow(), s.Frame());
    plat::NoteApplicationActive(false);
    plat::NoteApplicationActive(true);
  }
  void PlaceByClick(int16_t command, plat::POINT at) {
    s.MoveTo(at);
    s.WaitForIdle();
    s.Gesture({[&] { s.ChooseCommand(command); }, [&] { s.Press(at); }, [&] { s.Release(at); }});
  }
};

TEST_F(EditCommands, CopyThenPasteThreeTimesCascadesByTwoGridStepsEach) {
  TRectangle* original = Box(300, 2.0L, -1.0L);
  SelectOnly(original);
  const int32_t changes = doc->GetChangeCount();
  Choose(cCopy);
  EXPECT_EQ(doc->GetChangeCount(), changes) << "Copy changes nothing";
  EXPECT_TRUE(ClipboardOffersType(gApplication, kScrapPrivate));
  const Extended step = world->PositionSnapStep();
  for (int n = 1; n <= 3; ++n) {
    PlaceByClick(105, InView(200, 150));
    std::vector<TRectangle*> boxes = Boxes();
    ASSERT_EQ(boxes.size(), size_t(n + 1));
    const ExtTriple p = Pose(boxes.back());
    EXPECT_NEAR(double(p.x), double(2.0L + 2 * n * step), 1e-9) << "paste " << n;
    EXPECT_NEAR(double(p.y), double(-1.0L - 2 * n * step), 1e-9) << "paste " << n;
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
  Choose(cCut);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(world->fCount, count - 1) << "the point stays, loose";
  EXPECT_NE(p->fMass, static_cast<TMass*>(body));
  EXPECT_GT(doc->GetChangeCount(), 0);
  Choose(cUndo);  // Undo
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(world->fCount, count);
  EXPECT_EQ(p->fMass, static_cast<TMass*>(Boxes()[0])) << "the point is on its body again";
  EXPECT_NEAR(double(Pose(Boxes()[0]).x), 0.5, 1e-9);
  Choose(cUndo);  // Redo
  EXPECT_TRUE(Boxes().empty());
  // Paste after Cut: the body comes back where it was; a second paste lands one step further.
  PlaceByClick(105, InView(200, 150));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NEAR(double(Pose(Boxes()[0]).x), 0.5, 1e-9);
  PlaceByClick(105, InView(200, 150));
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_NEAR(double(Pose(Boxes()[1]).x), double(0.5L + 2 * world->PositionSnapStep()), 1e-9);
}

// Paste is offered for the program's records, a picture and text, and for nothing else; with
// nothing it takes, it makes no command.
TEST_F(EditCommands, PasteIsOfferedOnlyForWhatItTakes) {
  const std::string words = "words";
  UniqueHandle text(AllocHandleFromData(words.data(), uint32_t(words.size())));
  struct Row {
    FourCharCode type;
    bool offered;
  } rows[] = {{0, false}, {kScrapText, true}, {kScrapPrivate, true}};
  for (const Row& r : rows) {
    ASSERT_TRUE(skEmptyClipboard());
    if (r.type) {
      ASSERT_EQ(skPutClipboard(r.type, text.get()), 0);
    }
    s.WaitForIdle();
    gApplication->SetupTheMenus();
    EXPECT_EQ(GetCommandState(cPaste) != 0, r.offered) << r.type;
    if (r.offered) continue;
    int16_t handled = 0;
    EXPECT_EQ(world->DoMenuCommand(cPaste, &handled), nullptr);
  }
}

TEST_F(EditCommands, ClearRemovesTheSelectionUndoably) {
  TRectangle* body = Box(300, 0.5L, -0.5L);
  Box(302, 1.5L, -0.5L);
  world->DeselectAll();
  world->InvalidateAll();
  s.WaitForIdle();
  const QImage before = s.Grab(world->fWindow->PlatformWindow());
  SelectOnly(body);
  Choose(cClear);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0]->fID, 302);
  // The view shows the world without the cleared body: where it was is drawn again.
  const QImage after = s.Grab(world->fWindow->PlatformWindow());
  EXPECT_NE(after, before);
  Choose(cUndo);
  EXPECT_EQ(Boxes().size(), 2u);
}

TEST_F(EditCommands, DuplicatePlacesACopyBesideTheOriginal) {
  TRectangle* original = Box(300, 1.0L, 1.0L);
  SelectOnly(original);
  PlaceByClick(1045, InView(200, 150));
  std::vector<TRectangle*> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NEAR(double(Pose(boxes.back()).x), double(1.0L + 2 * world->PositionSnapStep()), 1e-9);
  EXPECT_NE(boxes.back()->fID, original->fID);
}

// Paste follows the mouse: pressed, dragged and let go, the copy lands the snapped distance of
// the drag from its cascade place; Undo takes it out and Redo puts it back there. Escape gives
// a paste up with the world as it was.
TEST_F(EditCommands, APasteIsDraggedIntoPlaceUndoneAndRedone) {
  TRectangle* original = Box(300, 2.0L, -1.0L);
  SelectOnly(original);
  Choose(cCopy);
  const plat::POINT start = InView(200, 150), press = InView(210, 150), end = InView(260, 130);
  s.MoveTo(start);
  s.WaitForIdle();
  s.Gesture({[&] { s.ChooseCommand(cPaste); }, [&] { s.MoveTo(press); }, [&] { s.Press(press); },
             [&] { s.MoveTo(InView(240, 140)); }, [&] { s.MoveTo(end); }, [&] { s.Release(end); }});
  ASSERT_EQ(Boxes().size(), 2u);
  const Extended step = world->PositionSnapStep();
  // 60 pixels right and 20 up at 100 pixels a metre.
  const ExtTriple placed = Pose(Boxes().back());
  EXPECT_NEAR(double(placed.x), double(2.0L + 2 * step + 0.6L), 1e-9);
  EXPECT_NEAR(double(placed.y), double(-1.0L - 2 * step + 0.2L), 1e-9);
  s.WriteArtifact(s.Grab(world->fWindow->PlatformWindow()));
  Choose(cUndo);  // Undo
  EXPECT_EQ(Boxes().size(), 1u);
  Choose(cUndo);  // Redo
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_NEAR(double(Pose(Boxes().back()).x), double(placed.x), 1e-9);
  EXPECT_NEAR(double(Pose(Boxes().back()).y), double(placed.y), 1e-9);
  const std::vector<uint8_t> before = WorldImage();
  s.Gesture({[&] { s.ChooseCommand(cPaste); }, [&] { s.MoveTo(press); }, [&] { s.Key(Qt::Key_Escape); }});
  EXPECT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(WorldImage(), before);
}

// Text on the clipboard is pasted into a new text box, placed with its corner at the click;
// Undo takes the box out and Redo brings it back with its text.
TEST_F(EditCommands, PastedTextMakesATextBoxThatHoldsIt) {
  const std::string words = "Pasted words";
  UniqueHandle text(AllocHandleFromData(words.data(), uint32_t(words.size())));
  ASSERT_TRUE(skEmptyClipboard());
  ASSERT_EQ(skPutClipboard(kScrapText, text.get()), 0);
  PlaceByClick(105, InView(40, 30));
  auto boxes = ObjectsOf<TNewAgeElectronicPaperText>(world);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->Text(), words);
  EXPECT_EQ(SKPointH(boxes[0]->fPosition), 40);
  EXPECT_EQ(SKPointV(boxes[0]->fPosition), 30);
  s.WriteArtifact(s.Grab(world->fWindow->PlatformWindow()));
  Choose(cUndo);
  EXPECT_TRUE(ObjectsOf<TNewAgeElectronicPaperText>(world).empty());
  Choose(cUndo);
  boxes = ObjectsOf<TNewAgeElectronicPaperText>(world);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->Text(), words);
}

namespace {
// A size in pixels as the clipboard's picture record gives it: hundredths of a millimetre.
plat::POINT Metric(int w, int h) {
  plat::POINT p{w, h};
  plat::HDC screen = plat::GetDC(nullptr);
  plat::SetMapMode(screen, plat::MM_HIMETRIC);
  plat::DPtoLP(screen, &p, 1);
  plat::ReleaseDC(nullptr, screen);
  return {std::abs(p.x), std::abs(p.y)};
}
}  // namespace

// A picture on the clipboard becomes a picture gadget that shows it at its own size.
TEST_F(EditCommands, APastedPictureBecomesAPictureGadgetOfItsSize) {
  plat::HDC rec = plat::CreateMetaFile(nullptr);
  plat::SetWindowExt(rec, 80, 50);
  plat::SelectObject(rec, plat::GetStockObject(plat::BLACK_BRUSH));
  plat::Rectangle(rec, 0, 0, 80, 50);
  plat::HMETAFILE mf = plat::CloseMetaFile(rec);
  const plat::POINT size = Metric(80, 50);
  const plat::METAFILEPICT record{plat::MM_ANISOTROPIC, int16_t(size.x), int16_t(size.y), uint16_t(mf)};
  UniqueHandle block(AllocHandleFromData(&record, sizeof record));
  ASSERT_TRUE(skEmptyClipboard());
  ASSERT_EQ(skPutClipboard(kScrapPict, block.get()), 0);
  plat::DeleteMetaFile(mf);
  PlaceByClick(105, InView(60, 40));
  auto gadgets = ObjectsOf<TMetafileGadget>(world);
  ASSERT_EQ(gadgets.size(), 1u);
  TMetafileGadget* g = gadgets[0];
  ASSERT_NE(g->GetPicture(), nullptr);
  EXPECT_NE(g->GetPicture()->metafile, 0u);
  EXPECT_NEAR(g->Width(), 80, 1);
  EXPECT_NEAR(g->Height(), 50, 1);
  EXPECT_EQ(SKPointH(g->fPosition), 60);
  QImage image = s.Grab(world->fWindow->PlatformWindow());
  s.WriteArtifact(image);
  const plat::POINT corner = InView(60, 40);
  const plat::RECT frame = s.WindowFrame(world->fWindow->PlatformWindow());
  int dark = 0;
  for (int y = 10; y < 40; ++y)
    for (int x = 10; x < 70; ++x)
      if (qGray(image.pixel(corner.x - frame.left + x, corner.y - frame.top + y)) < 64) ++dark;
  EXPECT_GT(dark, 60 * 30 / 2) << "the gadget shows the picture";
  Choose(cUndo);
  EXPECT_TRUE(ObjectsOf<TMetafileGadget>(world).empty());
  Choose(cUndo);
  gadgets = ObjectsOf<TMetafileGadget>(world);
  ASSERT_EQ(gadgets.size(), 1u) << "Redo reads the gadget back with its picture";
  ASSERT_NE(gadgets[0]->GetPicture(), nullptr);
  EXPECT_NEAR(gadgets[0]->Width(), 80, 1);
}

// Copy puts the program's records and a picture of the copied objects, the size of the view;
// Paste still takes the records.
TEST_F(EditCommands, CopyPutsTheRecordsAndAPictureOfTheCopiedObjects) {
  SelectOnly(Box(300, 2.0L, -1.0L));
  Choose(cCopy);
  PublishCopy();
  EXPECT_TRUE(skClipboardHasType(kScrapPrivate));
  EXPECT_FALSE(skClipboardHasType(kScrapText)) << "only meters of a recorded run add text";
  UniqueHandle block(AllocHandle(0));
  ASSERT_EQ(skGetClipboard(block.get(), kScrapPict), 0);
  plat::METAFILEPICT record;
  std::memcpy(&record, HandleData(block.get()), sizeof record);
  EXPECT_EQ(record.mm, plat::MM_ISOTROPIC);
  const plat::HMETAFILE kept = plat::CopyMetaFile(record.hMF, nullptr);
  SKPicture* picture = skNewPictureFromMetafile(nullptr, record.mm, record.xExt, record.yExt, record.hMF);
  ASSERT_NE(picture, nullptr);
  EXPECT_NEAR(picture->frame.right, world->fMainView->fSize.h, 1) << "pasted back at the view's size";
  EXPECT_NEAR(picture->frame.bottom, world->fMainView->fSize.v, 1);
  plat::HMETAFILE empty = plat::CloseMetaFile(plat::CreateMetaFile(nullptr));
  EXPECT_GT(plat::GetMetaFileBits(record.hMF).size(), plat::GetMetaFileBits(empty).size()) << "the box is drawn";
  plat::DeleteMetaFile(empty);
  skKillPicture(picture);
  PlaceByClick(105, InView(200, 150));
  EXPECT_EQ(Boxes().size(), 2u);
  EXPECT_TRUE(ObjectsOf<TMetafileGadget>(world).empty());
  // The picture alone, pasted at the view's corner into an empty world, draws the box where it
  // was drawn.
  world->SelectAll();
  Choose(cClear);
  ASSERT_TRUE(Boxes().empty());
  // The clipboard's metafile goes with the clipboard's contents: the record takes a copy.
  record.hMF = uint16_t(kept);
  UniqueHandle alone(AllocHandleFromData(&record, sizeof record));
  ASSERT_TRUE(skEmptyClipboard());
  ASSERT_EQ(skPutClipboard(kScrapPict, alone.get()), 0);
  plat::DeleteMetaFile(kept);
  PlaceByClick(105, InView(0, 0));
  ASSERT_EQ(ObjectsOf<TMetafileGadget>(world).size(), 1u);
  QImage image = s.Grab(world->fWindow->PlatformWindow());
  s.WriteArtifact(image);
  const QPoint origin = scenario::ViewOrigin(s, world);
  const SKLongPt at = TMainViewTracking(world->fMainView).WorldToView(ExtVector{2.0L, -1.0L});
  int drawn = 0;
  for (int y = -12; y <= 12; ++y)
    for (int x = -22; x <= 22; ++x)
      if (qGray(image.pixel(origin.x() + at.h + x, origin.y() + at.v + y)) < 128) ++drawn;
  EXPECT_GT(drawn, 40) << "the box's outline, where the box was";
}

// Copy of a meter of a recorded run adds the recorded values as text, as the export gives them.
TEST_F(EditCommands, CopyOfAMeterAddsItsRecordedValuesAsText) {
  // The header names the time of the copy: a fixed clock, so the copy and the export agree
  // when a second turns between them.
  struct FixedExportClock {
    FixedExportClock() {
      SetExportClock([] { return ExportClockTime{1996, 3, 5, 9, 7, 3}; });
    }
    ~FixedExportClock() { SetExportClock(nullptr); }
  } clock;
  scenario::RegisterInstrumentsUntilStartUpDoes();
  TRectangle* box = Box(300, 1.0L, 1.0L);
  SelectOnly(box);
  ASSERT_TRUE(scenario::Perform(s, world, 5006));
  ASSERT_EQ(ListGetSize(world->fMeters), 1);
  auto* meter = static_cast<TOutput*>(ListAt(1, world->fMeters));
  s.AnswerAlerts(3);
  scenario::RunToFrame(s, world, 3);
  SelectOnly(meter);
  Choose(cCopy);
  PublishCopy();
  UniqueHandle text(AllocHandle(0));
  ASSERT_EQ(skGetClipboard(text.get(), kScrapText), 0);
  TObjectList* meters = NewList();
  ListInsertLast(meter, meters);
  const ExportSettings options = world->fMainView->GetExportRange();
  UniqueHandle expected(ExportData(104, meters, doc, world, world->fMainView, options.spare,
                                   options.firstFieldColumn, options.headers));
  ListDeleteAll(meters);
  meters->Free();
  ASSERT_NE(expected.get(), nullptr);
  EXPECT_EQ(std::string(HandleData<const char>(text.get()), GetHandleSize(text.get())),
            std::string(HandleData<const char>(expected.get()), GetHandleSize(expected.get())));
  EXPECT_TRUE(skClipboardHasType(kScrapPrivate));
  EXPECT_TRUE(skClipboardHasType(kScrapPict));
}

// With memory low a paste fails with -108 before anything changes.
TEST_F(EditCommands, APasteWithMemoryLowFailsBeforeTheWorldChanges) {
  Box(300, 1.0L, 1.0L);
  const std::string words = "words";
  UniqueHandle text(AllocHandleFromData(words.data(), uint32_t(words.size())));
  ASSERT_TRUE(skEmptyClipboard());
  ASSERT_EQ(skPutClipboard(kScrapText, text.get()), 0);
  const std::vector<uint8_t> before = WorldImage();
  int16_t handled = 0;
  TCommand* c = world->DoMenuCommand(cPaste, &handled);
  ASSERT_NE(c, nullptr);
  SetMemoryFiguresSource([] { return MemoryFigures{1000, 100}; });
  std::optional<Failure> f = CatchFailure([&] { c->DoIt(); });
  SetMemoryFiguresSource(nullptr);
  c->Free();
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->code, kMemFullErr);
  EXPECT_EQ(WorldImage(), before);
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
      TCommand* c = world->DoMenuCommand(cPaste, &handled);
      if (c) c->Free();
    });
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->code, kBadClipboardDataErr);
    EXPECT_EQ(world->fCount, count);
    EXPECT_EQ(WorldImage(), before);
  }
  // A picture record whose metafile does not play.
  ASSERT_TRUE(skEmptyClipboard());
  plat::OpenClipboard(nullptr);
  plat::HANDLE g = plat::GlobalAlloc(plat::GHND, sizeof(plat::METAFILEPICT));
  const plat::METAFILEPICT bad{plat::MM_ANISOTROPIC, 100, 100, 0xFFF0};
  std::memcpy(plat::GlobalLock(g), &bad, sizeof bad);
  plat::GlobalUnlock(g);
  plat::SetClipboardData(plat::CF_METAFILEPICT, g);
  plat::CloseClipboard();
  int16_t handled = 0;
  std::optional<Failure> f = CatchFailure([&] {
    if (TCommand* c = world->DoMenuCommand(cPaste, &handled)) c->Free();
  });
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->code, kBadClipboardDataErr);
  EXPECT_EQ(WorldImage(), before);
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
      TCommand* c = world->DoMenuCommand(cClear, &out);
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
