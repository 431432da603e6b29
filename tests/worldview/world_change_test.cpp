// World-change commands on a document world: undo and redo restore the exact records (the
// written bytes), a failed change leaves nothing half done, the recording is set aside and
// given back, and a change waits while an engine call is under way.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/property_commands.h"
#include "app/world_change.h"
#include "headless_fixture.h"
#include "tests/app/app_fixture.h"
#include "world/equation.h"
#include "world/body_points.h"
#include "world/shape_masses.h"
#include "tests/written_records.h"

namespace headless {
namespace {

// The array type admits four characters and the terminator, so a code of the wrong length is
// caught when compiling.
constexpr FourCharCode C(const char (&s)[5]) { return MakeFourCharCode(s); }

// Where two writes first differ, for the failure message.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // For {01,02} against {01,03,04} the result starts "at byte 1 of 2/3: 02/03 00/04 00/00".
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  // Both must end here. If one is a prefix of the other, the difference is reported at the end of
  // the shorter one.
  if (i == a.size() && i == b.size()) return "none";
  std::string out = "at byte " + std::to_string(i) + " of " + std::to_string(a.size()) + "/" +
                    std::to_string(b.size()) + ":";
  char hex[8];
  // Shows twelve pairs from the first difference on. Positions past an end print as 00, so the two
  // sizes in the heading are needed to tell padding from real zeros.
  for (size_t j = i; j < i + 12; ++j) {
    std::snprintf(hex, sizeof hex, " %02x/%02x", j < a.size() ? a[j] : 0, j < b.size() ? b[j] : 0);
    out += hex;
  }
  return out;
}
// A macro and not a function, so that a failure is reported at the line of the test that made the
// comparison.
#define EXPECT_SAME_BYTES(a, b) EXPECT_EQ(FirstDifference(a, b), "none")

// The records of the world's objects joined in link order, so an object added, lost or moved in
// the list shows up as a difference just as a changed field does.
std::vector<uint8_t> WrittenAll(TUIWorld* world) {
  std::vector<uint8_t> all;
  for (TLink* o : world->LinksSnapshot()) {
    std::vector<uint8_t> b = Written(o);
    all.insert(all.end(), b.begin(), b.end());
  }
  return all;
}

struct WorldChange : HeadlessWorld {
  WorldChange() { TestApp(); }  // names and text styles measure with the platform's fonts
  // Objects drawn by a tool carry a text style of a named font.
  template <class T>
  T* Styled(T* object) {
    SKTextStyle style;
    style.font = skGetFontNumber(PString("Arial"));
    style.size = 10;
    object->SetStyle(style);
    return object;
  }
  TOval* Disc(int16_t id) {
    TOval* d = Styled(Add(NewOval(), id));
    d->SetDefaultSize(0.1L);
    d->SetWorldPose(ExtTriple{0, 1, 0});
    return d;
  }
  TRectangle* Box(int16_t id) {
    TRectangle* r = Styled(Add(NewRectangle(), id));
    r->fShapeSize = {0.4L, 0.2L};
    // The size above is assigned directly to the field, so the radius that depends on it has to be
    // worked out here.
    r->CalcRadius();
    r->SetWorldPose(ExtTriple{1, 1, 0});
    return r;
  }
  TPoint* Dot(int16_t id) {
    TPoint* p = Styled(Add(NewPoint(), id));
    // The point is attached before it is placed, because its world pose is set through the frame
    // of its body.
    p->AttachToMass(static_cast<TMass*>(ground));
    p->SetWorldPose(ExtTriple{0.5L, 0.5L, 0});
    return p;
  }
};

using CommandMaker = std::function<TTargetListCommand*(TLink* world, int16_t canUndo)>;

// One case of the undo test. `object` makes the target in the running fixture, and `command`
// returns an initialised command without targets, which the caller adds and later frees. The value
// set must differ from the object's default, or the test fails for lack of a change.
struct PropertyRow {
  const char* name;
  std::function<TLink*(WorldChange&)> object;
  CommandMaker command;
};

// The caller owns the equation and frees it after handing it to a command.
TEquation* Formula(const char* text) {
  TEquation* e = NewEquation();
  e->SetText(PString(text));
  return e;
}

const std::vector<PropertyRow>& PropertyRows() {
  // The table is built once and outlives the fixture of the test, so its functions capture nothing
  // and receive the fixture and the world as arguments.
  static const std::vector<PropertyRow> rows = {
      {"real density of a disc", [](WorldChange& t) { return t.Disc(5); },
       [](TLink* w, int16_t u) {
         auto* c = NewSetRealCommand();
         c->ISetRealCommand(1, w, u, C("dens"), 2.5L);
         return c;
       }},
      {"formula mass of a disc", [](WorldChange& t) { return t.Disc(5); },
       [](TLink* w, int16_t u) {
         auto* c = NewSetValueObjectCommand();
         TEquation* value = Formula("3*2");
         c->ISetValueObjectCommand(1, w, u, C("m___"), *value);
         value->Free();  // the command keeps its own copy
         return c;
       }},
      {"fill colour of a box", [](WorldChange& t) { return t.Box(6); },
       [](TLink* w, int16_t u) {
         auto* c = NewSetColorCommand();
         c->ISetColorCommand(1, w, u, C("fiCo"), SKColor{0x1234, 0x5678, 0x9ABC});
         return c;
       }},
      {"outline tracking of a disc", [](WorldChange& t) { return t.Disc(5); },
       [](TLink* w, int16_t u) {
         auto* c = NewSetBooleanCommand();
         c->ISetBooleanCommand(1, w, u, C("trkO"), 1);
         return c;
       }},
      {"pen width of a box", [](WorldChange& t) { return t.Box(6); },
       [](TLink* w, int16_t u) {
         auto* c = NewSetPopupCommand();
         c->ISetPopupCommand(1, w, u, C("thik"), 3);
         return c;
       }},
      {"text size of a box", [](WorldChange& t) { return t.Box(6); },
       [](TLink* w, int16_t u) {
         auto* c = NewSetShortCommand();
         c->ISetShortCommand(1, w, u, C("sizT"), 18);
         return c;
       }},
      {"255-character name of a point", [](WorldChange& t) { return t.Dot(7); },
       [](TLink* w, int16_t u) {
         auto* c = NewSetStringCommand();
         // 255 is the longest length that the length byte of a Pascal string can hold.
         c->ISetStringCommand(1, w, u, C("name"), PString(std::string(255, 'q').c_str()));
         return c;
       }},
      {"formula x of a point", [](WorldChange& t) { return t.Dot(7); },
       [](TLink* w, int16_t u) {
         auto* c = NewSetValueObjectCommand();
         TEquation* value = Formula("0.25");
         c->ISetValueObjectCommand(1, w, u, C("p__x"), *value);
         value->Free();
         return c;
       }},
  };
  return rows;
}

TEST_F(WorldChange, UndoAndRedoRestoreTheExactRecordsOfEachProperty) {
  for (const PropertyRow& row : PropertyRows()) {
    SCOPED_TRACE(row.name);
    TLink* object = row.object(*this);
    std::vector<uint8_t> before = Written(object);
    TTargetListCommand* command = row.command(world, 1);
    command->AddTarget(object);
    command->DoIt();
    std::vector<uint8_t> after = Written(object);
    // Without a visible change the comparisons after undo and redo would prove nothing.
    EXPECT_NE(after, before);
    // The second round shows that undo and redo do not use up the records they restore from.
    for (int round = 0; round < 2; ++round) {
      command->UndoIt();
      EXPECT_SAME_BYTES(Written(object), before);
      command->RedoIt();
      EXPECT_SAME_BYTES(Written(object), after);
    }
    // The command still has the object as its target, so it is freed before the object.
    command->Free();
    object->UnlinkAll();  // and frees it
  }
}

// The target list is empty through all three steps; the disc is there so that the world has bytes
// to compare.
TEST_F(WorldChange, ACommandWithoutTargetsCanBeUndoneWithoutEffect) {
  Disc(5);
  std::vector<uint8_t> before = WrittenAll(world);
  auto* command = NewTargetListCommand();
  command->ITargetListCommand(1, world, 1);
  command->DoIt();
  command->UndoIt();
  command->RedoIt();
  EXPECT_SAME_BYTES(WrittenAll(world), before);
  command->Free();
}

TEST_F(WorldChange, AChangeWithoutUndoKeepsNothingToUndo) {
  TOval* disc = Disc(5);
  auto* command = NewSetRealCommand();
  // The third argument, 0, turns undo off. No records are then kept from before or after the
  // change, and UndoIt must leave the new density standing.
  command->ISetRealCommand(1, world, 0, C("dens"), 2.5L);
  command->AddTarget(disc);
  command->DoIt();
  std::vector<uint8_t> changed = Written(disc);
  EXPECT_EQ(command->fBeforeBlock, nullptr);
  EXPECT_EQ(command->fAfterBlock, nullptr);
  command->UndoIt();
  EXPECT_EQ(Written(disc), changed);
  command->Free();
}

// ---- the recording ----

struct Recording : WorldChange {
  Recording() {
    disc = Disc(5);
    FixStep(0.01L);
    world->RunToFrame(3, nullptr);
    // Kept so that the tests can tell by the pointer whether the world has this very recording or
    // another one.
    recorded = world->fHistory;
  }
  int16_t Frames() { return world->GetLastFrame(); }
  // Density stands for a change that matters to the simulation; any other code is sent as a
  // colour. The command is returned already done, with undo on, and the caller frees it.
  TTargetListCommand* Perform(FourCharCode code) {
    TTargetListCommand* command;
    if (code == C("dens")) {
      auto* c = NewSetRealCommand();
      c->ISetRealCommand(1, world, 1, code, 2.5L);
      command = c;
    } else {
      auto* c = NewSetColorCommand();
      c->ISetColorCommand(1, world, 1, code, SKColor{1, 2, 3});
      command = c;
    }
    command->AddTarget(disc);
    command->DoIt();
    return command;
  }
  TOval* disc = nullptr;
  TWorldHistory* recorded = nullptr;
};

TEST_F(Recording, ASimulationChangeSetsTheRecordingAsideAndItsUndoGivesItBack) {
  ASSERT_GE(Frames(), 3);
  TTargetListCommand* command = Perform(C("dens"));
  EXPECT_EQ(command->fResetsRecording, 1);
  EXPECT_NE(world->fHistory, recorded);
  EXPECT_EQ(command->fSavedHistory, recorded);
  // Redo must bring back this same object and not start another recording, so its address is kept.
  TWorldHistory* fresh = world->fHistory;
  command->UndoIt();
  EXPECT_EQ(world->fHistory, recorded);
  EXPECT_GE(Frames(), 3);
  command->RedoIt();
  EXPECT_EQ(world->fHistory, fresh);
  // Undone once more so that the original recording is back with the world before the command is
  // freed.
  command->UndoIt();
  command->Free();  // after Undo the new recording is the command's to free
  EXPECT_EQ(world->fHistory, recorded);
  EXPECT_GE(Frames(), 3);
}

TEST_F(Recording, AChangeThatDoesNotMatterToTheSimulationKeepsTheFrames) {
  TTargetListCommand* command = Perform(C("fiCo"));
  EXPECT_EQ(command->fResetsRecording, 0);
  EXPECT_EQ(world->fHistory, recorded);
  EXPECT_GE(Frames(), 3);
  command->UndoIt();
  EXPECT_EQ(world->fHistory, recorded);
  EXPECT_GE(Frames(), 3);
  command->Free();
}

TEST_F(Recording, AChangeWithoutUndoSetsTheRecordingAsideAndGivesItBackWhenNothingResetIt) {
  auto* command = NewSetColorCommand();
  command->ISetColorCommand(1, world, 0, C("fiCo"), SKColor{1, 2, 3});
  command->AddTarget(disc);
  command->DoIt();
  // The flag alone does not cost the frames: it is set here, yet the world has its old recording
  // again right after DoIt.
  EXPECT_EQ(command->fResetsRecording, 1);  // the dialogs' changes do not ask their targets
  EXPECT_EQ(world->fHistory, recorded);
  EXPECT_GE(Frames(), 3);
  command->Free();
  EXPECT_EQ(world->fHistory, recorded);
}

TEST_F(Recording, TheFlagIsTheOrOfTheTargetsAnswers) {
  TRectangle* box = Box(6);
  // A colour matters to no target; the density of the disc does.
  auto* command = NewSetRealCommand();
  command->ISetRealCommand(1, world, 1, C("dens"), 2.5L);
  command->AddTarget(box);
  command->AddTarget(disc);
  command->DoIt();
  EXPECT_EQ(command->fResetsRecording, 1);
  command->Free();
}

// ---- failures inside a change ----

// Sets the density of its targets one by one, making a new disc on the way, and fails with
// `code` after the first target.
class TFailingChange : public TPropertyCommand {
 public:
  // Called for the targets in turn. The first one gets its new density and the extra disc is
  // linked before the failure is raised, so there are two kinds of change to take back. The
  // failure leaves the loop over the targets, so the second target is not reached.
  void ApplyToTarget(TLink* object) override {
    object->SetRealProperty(fPropertyCode, 7);
    if (++applied == 1) {
      made = NewOval();
      made->SetID(40);
      TLink::LinkAdd(TargetWorld(), made);
      // Has to be filled in before the failure is raised, since nothing after that call runs.
      if (madeOut) *madeOut = made;
      if (fBeforeWriter) fBeforeWriter->QueueObject(1, made);  // Undo unlinks it
      RaiseFailure(code, 0);
    }
  }
  int16_t code = kMemFullErr;
  int applied = 0;
  TLink* made = nullptr;
  TLink** madeOut = nullptr;  // the disc made, for a caller that does not keep the command
};

TEST_F(WorldChange, AFailureInsideAChangeLeavesTheWorldAsItWasBefore) {
  // Six combinations. The world must be restored even with undo off, when the command keeps
  // nothing for a later Undo.
  for (int16_t canUndo : {1, 0}) {
    for (int16_t code : {kMemFullErr, int16_t(2), kQuietCancelErr}) {
      SCOPED_TRACE(testing::Message() << "can undo " << canUndo << ", code " << code);
      TOval* a = Disc(5);
      TOval* b = Disc(6);
      // Done before the bytes are taken, so that the order set here is already part of `before`.
      world->AfterRead();  // the drawing order, as a world read from a document has it
      std::vector<uint8_t> before = WrittenAll(world);
      int32_t count = world->fCount;
      auto* command = new TFailingChange;
      command->IPropertyCommand(1, world, canUndo, C("dens"));
      command->code = code;
      command->AddTarget(a);
      command->AddTarget(b);
      auto failure = CatchFailure([&] { command->DoIt(); });
      // The quiet cancel arrives here as a failure too, with its code turned into 0, so a failure
      // is expected in all six cases.
      ASSERT_TRUE(failure);
      // The quiet cancel ends silently; any other failure passes on as it was.
      EXPECT_EQ(failure->code, code == kQuietCancelErr ? 0 : code);
      EXPECT_EQ(world->fCount, count);
      EXPECT_EQ(world->FindByID(40), nullptr);  // the disc the change made is gone
      EXPECT_SAME_BYTES(WrittenAll(world), before);
      command->Free();
      // The next round makes its discs with the same ids 5 and 6, so these have to be out of the
      // world by then.
      a->UnlinkAll();  // and frees them
      b->UnlinkAll();
    }
  }
}

// ---- through the application ----

struct AppWorldChange : WorldChange {
  AppWorldChange() {
    TestApp();
    // The message queue and the loop state are shared by the whole process, so what an earlier
    // test left in them is cleared before the application is made.
    plat::messageQueue().posted.clear();
    LoopState() = EventLoopState{};
    LoopState().firstIdle = false;
    app = new app_test::TTestApplication;
    IApplication(app);
    document = new TDocument;
    gDocument = document;
    // The lambda has no captures and so cannot reach the fixture; it finds the document through
    // the static gDocument.
    SetTargetDocumentProc([](TLink*) { return gDocument; });
  }
  ~AppWorldChange() override {
    // The callback is removed before the document is deleted, so that it cannot hand out a dead
    // pointer. This destructor runs before those of the base fixtures, so the world still exists
    // while the application is freed.
    SetTargetDocumentProc(nullptr);
    app->Free();
    delete document;
  }
  app_test::TTestApplication* app = nullptr;
  TDocument* document = nullptr;
  static inline TDocument* gDocument = nullptr;
};

TEST_F(AppWorldChange, TheQuietCancelRestoresTheWorldAndLeavesNothingToUndo) {
  TOval* a = Disc(5);
  TOval* b = Disc(6);
  world->AfterRead();
  std::vector<uint8_t> before = WrittenAll(world);
  auto* command = new TFailingChange;
  command->IPropertyCommand(1, world, 1, C("dens"));
  command->code = kQuietCancelErr;
  command->AddTarget(a);
  command->AddTarget(b);
  TLink* made = nullptr;
  // The application frees the command when it fails, so the test cannot read the command's own
  // field afterwards.
  command->madeOut = &made;
  auto failure = CatchFailure([&] { app->PerformCommand(command); });  // frees the command
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, 0);
  EXPECT_EQ(app->fLastCommand, nullptr);
  EXPECT_SAME_BYTES(WrittenAll(world), before);
  EXPECT_TRUE(app->shown.empty());
  // The pointer is compared with null and not followed: it shows that the change got as far as
  // making the disc, which the next line expects to be gone.
  EXPECT_NE(made, nullptr);
  EXPECT_EQ(world->FindByID(40), nullptr);
}

TEST_F(AppWorldChange, AChangeAskedForDuringAnEngineCallWaitsUntilItReturns) {
  TOval* disc = Disc(5);
  std::vector<uint8_t> before = Written(disc);
  auto* command = NewSetRealCommand();
  command->ISetRealCommand(1, world, 1, C("dens"), 2.5L);
  command->AddTarget(disc);
  {
    // While this scope lasts an engine call counts as under way. The command given to the
    // application then changes nothing, and it is not offered as the next queued command either
    // until the scope has ended.
    EngineCallScope call;
    app->PerformCommand(command);
    EXPECT_EQ(Written(disc), before);
    EXPECT_EQ(app->NextQueuedCommand(), nullptr);
  }
  TCommand* waiting = app->NextQueuedCommand();
  // The very same command comes back, so its targets and value are kept while it waits.
  ASSERT_EQ(waiting, command);
  app->PerformCommand(waiting);
  EXPECT_NE(Written(disc), before);
  EXPECT_EQ(app->fLastCommand, command);
  // The command was handed to the application twice but counts as one change of the document.
  EXPECT_EQ(document->GetChangeCount(), 1);
  app->fLastCommand->UndoIt();
  EXPECT_EQ(Written(disc), before);
}

}  // namespace
}  // namespace headless

namespace headless {
namespace {

TEST_F(AppWorldChange, APointMovedThroughItsWorldIsAnUndoableCommand) {
  TPoint* point = Dot(7);
  std::vector<uint8_t> before = Written(point);
  point->MoveToViaOwner(ExtTriple{2, 3, 0});
  EXPECT_SAME_BYTES(Written(point), before);  // queued with the application
  // No event loop runs in the test, so it takes the queued move out and performs it itself.
  TCommand* move = app->NextQueuedCommand();
  ASSERT_NE(move, nullptr);
  app->PerformCommand(move);
  ExtTriple pose;
  point->GetWorldPose(&pose, 0);
  // The pose goes through the frame of the point's body on the way in and out, so it is compared
  // with a tolerance, while the undo below must restore the exact bytes.
  EXPECT_NEAR(static_cast<double>(pose.x), 2, 1e-12);
  EXPECT_NEAR(static_cast<double>(pose.y), 3, 1e-12);
  app->fLastCommand->UndoIt();
  EXPECT_SAME_BYTES(Written(point), before);
}

}  // namespace
}  // namespace headless
