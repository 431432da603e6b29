// Action buttons: the stored action codes, the names and the list of actions from the resource
// library, the records of both kinds of button, a stored action outside the list, the size
// rule, pressing, and the document an open-document button may open.
#include "run/actionbutton.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "run/runworld.h"
#include "tests/platform/qt_app.h"
#include "toolbox/failure.h"
#include "toolbox/text.h"
#include "toolbox/worldstream.h"

namespace {

// Gives each test a fresh world. Buttons made by Add are linked into it, and the destructor frees
// the linked objects before the world itself, so a test must not free them on its own.
struct Buttons : ::testing::Test {
  Buttons() {
    TestApp();
    world = new TRunWorld;
    world->Initialize();
  }
  ~Buttons() override {
    world->FreeLinkedObjects();
    world->Free();
  }
  template <class T>
  T* Add(T* button, int16_t action) {
    button->Initialize();
    // Runs before the button is linked; the list grows with each LinkAdd, so the next button gets
    // a different ID.
    button->SetID(static_cast<int16_t>(20 + ListGetSize(world)));
    button->fTextStyle.size = 12;
    button->SetActionKind(action);
    TLink::LinkAdd(world, button);
    return button;
  }
  std::string Write(TStreamObject* object, int16_t kind) {
    // Detaching takes the block away from the writer, so it outlives the delete and has to be
    // freed here, after its bytes are copied out.
    TTagWriter* writer = WriteWorldObjects({object}, 1, world, kind, nullptr);
    Handle block = writer->DetachHandle();
    delete writer;
    std::string bytes(HandleData<const char>(block), GetHandleSize(block));
    FreeHandle(block);
    return bytes;
  }
  template <class T>
  T* Read(const std::string& bytes, int16_t kind, TRunWorld* into) {
    // The block must stay alive until FinishAndFree has completed the read, which is why it is
    // held to the end of the function. The search below counts from 1, gives the last button of
    // the wanted type and returns null if there is none.
    UniqueHandle block(AllocHandleFromData(bytes.data(), static_cast<uint32_t>(bytes.size())));
    ReadWorldFromHandle(block.get(), kind, into, nullptr, nullptr)->FinishAndFree();
    T* found = nullptr;
    for (int32_t i = 1; i <= ListGetSize(into); ++i)
      if (auto* b = dynamic_cast<T*>(ListAt(i, into))) found = b;
    return found;
  }
  TRunWorld* world;
};

// In both negative pairs command and stored code add up to 5679: 8241 - 2562 and 8339 - 2660. The
// next command, 8340, and the smaller ones are stored unchanged, and decoding must undo each case
// exactly.
TEST(ActionCodes, EncodeAndDecode) {
  struct Case { int16_t command, stored; };
  for (Case c : {Case{8241, -2562}, Case{8339, -2660}, Case{8340, 8340}, Case{1031, 1031}, Case{31, 31},
                 Case{20, 20}}) {
    EXPECT_EQ(EncodeAction(c.command), c.stored) << c.command;
    EXPECT_EQ(DecodeAction(c.stored), c.command) << c.stored;
  }
}

TEST_F(Buttons, NamesAndTheListComeFromTheResourceLibrary) {
  PString name("unchanged");
  EXPECT_TRUE(GetActionName(&name, kActionRun));
  EXPECT_EQ(std::string(name.view()), "Run");
  EXPECT_FALSE(GetActionName(&name, 4321));
  PString kept("kept");
  EXPECT_TRUE(GetActionName(&kept, kFirstMenuAction));
  EXPECT_EQ(std::string(kept.view()), "kept") << "a menu action with no menu item keeps the name";
  std::vector<ActionEntry> list = LoadActionEntries(kActionListResource);
  ASSERT_FALSE(list.empty());
  // One marker entry in the list stands for the whole range of menu actions. Both ends of that
  // range therefore count as listed, although the marker's own value does not.
  int markers = 0;
  for (const ActionEntry& e : list) markers += e.action == kMenuActionsMarker;
  EXPECT_EQ(markers, 1);
  for (int16_t a : {kActionRun, kActionStop, kActionRunOrStop, kActionClose, kActionOpen, kFirstMenuAction,
                    kLastMenuAction})
    EXPECT_TRUE(IsListedAction(a)) << a;
  for (int16_t a : {int16_t(101), int16_t(4321), kMenuActionsMarker}) EXPECT_FALSE(IsListedAction(a)) << a;
  // The caption and the text of the warning, with the full path in its place.
  EXPECT_GT(OpenFailedCaption().length(), 0);
  std::string text(OpenFailedText(PString("C:\\worlds\\b.wld")).view());
  EXPECT_NE(text.find("C:\\worlds\\b.wld"), std::string::npos);
  EXPECT_EQ(text.find("%s"), std::string::npos);
}

TEST_F(Buttons, RecordsOfBothKindsSurviveEveryEncoding) {
  TActionButton* run = Add(NewActionButton(), kFirstMenuAction + 3);
  run->fColor = SKColor{0x1000, 0x2000, 0x3000};
  run->fSize = MakeSKPoint(90, 30);
  TOpenActionButton* open = Add(NewOpenActionButton(), kActionOpen);
  open->SetDocumentSpec(3, MakeFourCharCode("kv X"), 7, PString("second.wld"));
  open->fCloseFirst = 0;
  EXPECT_EQ(std::string(open->fLabel.view()), "Open second.wld");
  // Each button is written alone and read into a new world for each kind, so a value left from an
  // earlier pass cannot satisfy the checks.
  for (int16_t kind : {0, 1, 2}) {
    TRunWorld* back = new TRunWorld;
    back->Initialize();
    auto* r = Read<TActionButton>(Write(run, kind), kind, back);
    ASSERT_NE(r, nullptr) << kind;
    EXPECT_EQ(r->fAction, kFirstMenuAction + 3) << kind;
    EXPECT_EQ(r->fColor, run->fColor) << kind;
    EXPECT_EQ(r->fSize, run->fSize) << kind;
    EXPECT_TRUE(r->IsEnabled()) << kind;
    back->FreeLinkedObjects();
    back->Free();
    back = new TRunWorld;
    back->Initialize();
    auto* o = Read<TOpenActionButton>(Write(open, kind), kind, back);
    ASSERT_NE(o, nullptr) << kind;
    EXPECT_EQ(std::string(o->fDocName.view()), "second.wld") << kind;
    EXPECT_EQ(o->fDocVolume, 3) << kind;
    EXPECT_EQ(o->fDocType, MakeFourCharCode("kv X")) << kind;
    EXPECT_EQ(o->fDocExtra, 7) << kind;
    EXPECT_EQ(o->fCloseFirst, 0) << kind;
    EXPECT_EQ(std::string(o->fLabel.view()), "Open second.wld") << kind;
    back->FreeLinkedObjects();
    back->Free();
  }
}

TEST_F(Buttons, AStoredActionOutsideTheListReadsAsDisabled) {
  // A document naming the Cut command (103) on a button.
  TActionButton* b = Add(NewActionButton(), kActionRun);
  b->fSize = MakeSKPoint(90, 30);
  // Set directly, not through SetActionKind. The code must survive writing and reading unchanged,
  // and only IsEnabled turns it down.
  b->fAction = 103;
  std::string bytes = Write(b, 2);
  TRunWorld* back = new TRunWorld;
  back->Initialize();
  auto* r = Read<TActionButton>(bytes, 2, back);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->fAction, 103);
  EXPECT_FALSE(r->IsEnabled());
  // Pressing and releasing on its face performs nothing.
  SKRect f = r->GetFaceRect();
  SKPoint in = MakeSKPoint(static_cast<int16_t>(f.left + 5), static_cast<int16_t>(f.top + 5));
  r->TrackMouse(0, in, in, in, false);
  r->TrackMouse(2, in, in, in, false);
  EXPECT_EQ(r->fPerformed, 0);
  back->FreeLinkedObjects();
  back->Free();
}

// The first argument of TrackMouse is the phase: 0 press, 1 drag, 2 release. The points are where
// the press began, the previous position and the current one. The face lies within 10 to 90 across
// and 10 to 40 down, so (30, 20) is on it and (200, 200) is off.
TEST_F(Buttons, PressDragOffAndRelease) {
  TActionButton* b = Add(NewActionButton(), kActionRunOrStop);
  b->fPosition = MakeSKPoint(10, 10);
  b->fSize = MakeSKPoint(80, 30);
  EXPECT_EQ(std::string(b->fLabel.view()), "Run");
  SKPoint in = MakeSKPoint(30, 20), out = MakeSKPoint(200, 200);
  EXPECT_TRUE(b->TrackMouse(0, in, in, in, false));
  EXPECT_EQ(b->fPressed, 1);
  // A drag returns true only when it changes the pressed look: staying on the face or staying off
  // it gives false, leaving it gives true. The release returns true even though the button is
  // already up.
  EXPECT_FALSE(b->TrackMouse(1, in, in, in, false));
  EXPECT_TRUE(b->TrackMouse(1, in, in, out, true));
  EXPECT_EQ(b->fPressed, 0);
  EXPECT_FALSE(b->TrackMouse(1, in, out, out, true));
  EXPECT_TRUE(b->TrackMouse(2, in, out, out, false));
  EXPECT_EQ(b->fPerformed, 0);
  // Back on the face before the release: the action is performed.
  b->TrackMouse(0, in, in, in, false);
  b->TrackMouse(1, in, in, out, true);
  b->TrackMouse(1, in, out, in, true);
  b->TrackMouse(2, in, in, in, false);
  EXPECT_EQ(b->fPerformed, kActionRunOrStop);
}

TEST_F(Buttons, SizeRule) {
  TActionButton* b = Add(NewActionButton(), kActionStop);
  SKFontMetrics font;
  skGetStyleFontInfo(&b->fTextStyle, &font);
  // The width is measured in the current font, so the button's style has to be selected first, and
  // the system font is put back afterwards.
  skTextFont(&b->fTextStyle);
  const int reset = skStringWidth(PString("Reset"));
  skSystemFont();
  // A label narrower than "Reset": one and a half times its width, one line + 12 high.
  SKPoint s = MakeSKPoint(10, 10);
  b->ConstrainSize(&s);
  // Integer division drops the half: a width of 31 would give 93 / 2 = 46, and 54 with the margin
  // of 8.
  EXPECT_EQ(SKPointH(s), 3 * reset / 2 + 8);
  EXPECT_EQ(SKPointV(s), font.ascent + font.descent + 4 + 8);
  // A larger size stays, rounded down to even numbers.
  s = MakeSKPoint(301, 81);
  b->ConstrainSize(&s);
  EXPECT_EQ(s, MakeSKPoint(300, 80));
  // While the gadget's records are read the size is fixed.
  b->fFixedSize = MakeSKPoint(55, 33);
  s = MakeSKPoint(301, 81);
  b->ConstrainSize(&s);
  EXPECT_EQ(s, MakeSKPoint(55, 33));
}

TEST(ButtonDocuments, OnlyWorldDocumentsBesideTheOwner) {
  namespace fs = std::filesystem;
  // The process number keeps test programs running at the same time out of each other's directory.
  fs::path dir = fs::temp_directory_path() / ("sk-buttons-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // A saved world's first bytes, and a text file.
  TRunWorld* w = new TRunWorld;
  w->Initialize();
  // With no objects given, the block holds just what a world document starts with, which is enough
  // for the file to be accepted as one.
  TTagWriter* writer = WriteWorldObjects({}, 1, w, 2, nullptr);
  Handle block = writer->DetachHandle();
  delete writer;
  std::ofstream(dir / "second.wld", std::ios::binary)
      .write(HandleData<const char>(block), static_cast<std::streamsize>(GetHandleSize(block)));
  FreeHandle(block);
  w->Free();
  std::ofstream(dir / "notes.txt") << "not a world\n";
  const PString owner((dir / "first.wld").string());
  PString full;
  EXPECT_EQ(ResolveButtonDocument(owner, PString("second.wld"), &full), 0);
  EXPECT_EQ(std::string(full.view()), (dir / "second.wld").string());
  // The file exists but is refused with the same code as a missing one. The full path is filled in
  // all the same, so a caller can still name the file in its warning.
  EXPECT_EQ(ResolveButtonDocument(owner, PString("notes.txt"), &full), kFileNotFoundErr);
  EXPECT_EQ(std::string(full.view()), (dir / "notes.txt").string());
  EXPECT_EQ(ResolveButtonDocument(owner, PString("missing.wld"), &full), kFileNotFoundErr);
  EXPECT_EQ(ResolveButtonDocument(owner, PString(""), &full), kFileNotFoundErr);
  // The checks above do not stop the test when they fail, so the directory is removed in that case
  // too.
  fs::remove_all(dir);
}

}  // namespace
