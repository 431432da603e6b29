// A user edits the world through its dialogs in the real program: a double click on a body
// opens the body's dialog, where the mass becomes a number and then a formula and the colour
// and material change; the spring's constant becomes a formula that the engine's stream
// carries; the run's accuracy changes in the simulation settings. OK keeps every change and
// leaves nothing to undo; Cancel gives back the exact records. Each dialog's image is in the
// artifacts folder.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/message_loop.h"
#include "platform/msgbox.h"
#include "run/engine_binding.h"
#include "tests/program/driven/scenario_steps.h"
#include "tests/session/program_session.h"
#include "tests/worldview/world_builder.h"
#include "tests/written_records.h"
#include "toolbox/worldstream.h"
#include "dialogs/native_dialog.h"
#include "world/bodies.h"
#include "world/refframe.h"
#include "world/forcefields.h"
#include "world/shape_masses.h"
#include "world/springs.h"
#include "world/unithandler.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"
#include "app/app_commands.h"

using namespace plat;

namespace {

constexpr FourCharCode C(const char (&s)[5]) { return MakeFourCharCode(s); }
constexpr int16_t kEngineStream = 1;  // the stream kind the run hands the engine

std::string Text(HWND dlg, int id) {
  char buf[256] = {};
  GetDlgItemText(dlg, id, buf, sizeof buf);
  return buf;
}

// Every record of every object of the world, in the world's order.
std::vector<uint8_t> WorldBytes(TUIWorld* world) {
  std::vector<uint8_t> all = Written(world);
  for (int32_t i = 1; i <= world->CountLinks(); ++i) {
    std::vector<uint8_t> one = Written(world->LinkedAt(i));
    all.insert(all.end(), one.begin(), one.end());
  }
  return all;
}

bool Contains(const std::vector<uint8_t>& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

int CountOf(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
  return n;
}

Extended MassOf(TMass* body) {
  Extended lower = 0, upper = 0;
  UnitCode unit = 0;
  int16_t enabled = 0;
  TEquation* m = body->GetValueProperty(C("m___"), &lower, &upper, &unit, &enabled);
  return m ? m->fValue : -1;
}

class ObjectDialogsScenario : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(s_.Started());
    ASSERT_EQ(s_.Documents().size(), 1u);
    doc_ = s_.Documents()[0];
    world_ = doc_->fSKWorld;
    ASSERT_NE(world_->fMainView, nullptr);
    // Three discs, a spring between the first two and a rope from the second to the third.
    int16_t id = 300;
    for (TOval** d : {&disc_, &other_, &top_}) {
      *d = NewOval();
      (*d)->SetID(++id);
      TLink::LinkAdd(world_, *d);
      (*d)->SetDefaultSize(0.4L);
    }
    disc_->SetWorldPose(ExtTriple{-1, 0, 0});
    other_->SetWorldPose(ExtTriple{1, 0, 0});
    top_->SetWorldPose(ExtTriple{0, 1.5L, 0});
    using namespace world_builder;
    spring_ = Between<TLSpring>(world_, 310, Dot(world_, 304, disc_, -1, 0), Dot(world_, 305, other_, 1, 0));
    rope_ = Between<TLRope>(world_, 311, Dot(world_, 306, other_, 1, 0), Dot(world_, 307, top_, 0, 1.5L));
    rope_->SetPopupProperty(C("tyRo"), 2);
    rope_->fValue->SetValue(1.5L);
    // The four force fields, each with its kind chosen.
    id = 320;
    auto field = [&](TEnvCnstr* f) {
      f->SetID(id++);
      TLink::LinkAdd(world_, f);
      fields_.push_back(f);
    };
    TGravCnstr* gravity = NewConstraintOf<TGravCnstr>();
    field(gravity);
    gravity->SetKindAndValue(1, 9.81L);
    TAirCnstr* air = NewConstraintOf<TAirCnstr>();
    field(air);
    air->SetKindAndValue(2, 0.5L);
    field(NewConstraintOf<TElectCnstr>());
    field(NewConstraintOf<TCustomCnstr>());
    // The bodies' drawing order as a document read from a file has it.
    world_->RelinkDrawingOrder();
    // The window in the frame's client area, 100 pixels a metre, the origin in the view.
    scenario::PlaceWorldView(s_, world_, 100, 300, 200);
    doc_->SetChangeCount(0);
  }
  void TearDown() override { EXPECT_EQ(UnansweredDialogs(), 0); }

  POINT At(Extended x, Extended y) {
    return s_.ScreenPoint(world_->fMainView, {int32_t(300 + 100 * x), int32_t(200 - 100 * y)});
  }
  // The dialog's image, as the user sees it, under the test's name and `step`.
  DialogStep Seen(const std::string& step, const std::function<void(HWND)>& look = {}) {
    return Look([this, step, look](HWND dlg) {
      const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
      s_.WriteArtifact(s_.Grab(dlg), "ObjectDialogsScenario." + test + "." + step);
      if (look) look(dlg);
    });
  }
  void DoubleClickWith(POINT at, std::vector<DialogStep> steps) {
    scenario::DoubleClickWith(s_, At(0, -2.5L), at, std::move(steps));
  }
  void CommandWith(THandlerLink* object, int16_t command, std::vector<DialogStep> steps) {
    scenario::CommandWith(s_, object, command, std::move(steps));
  }

  session::ProgramSession s_;
  TSKDoc* doc_ = nullptr;
  TUIWorld* world_ = nullptr;
  TOval* disc_ = nullptr;
  TOval* other_ = nullptr;
  TOval* top_ = nullptr;
  TLSpring* spring_ = nullptr;
  TLRope* rope_ = nullptr;
  std::vector<TEnvCnstr*> fields_;
};

TEST_F(ObjectDialogsScenario, ABodysMassColourAndMaterialThroughItsDialog) {
  // The mass and the fill colour red; OK keeps them, with nothing to undo.
  std::string shownMass;
  int redPixels = 0;
  DoubleClickWith(At(-1, -0.12L), {Seen("1-opened", [&](HWND dlg) { shownMass = Text(dlg, 4); }), SelectEntry(24, 2),
                              TypeText(4, "2"), FocusItem(7),
                              Seen("2-edited", [&](HWND dlg) { redPixels = CountOf(s_.Grab(GetDlgItem(dlg, 24)), qRgb(255, 0, 0)); }),
                              PressButton(IDOK)});
  EXPECT_TRUE(disc_->IsSelected()) << "the double click selected the body";
  EXPECT_GT(redPixels, 100) << "the colour popup shows the red swatch of its entry";
  EXPECT_FALSE(shownMass.empty());
  EXPECT_EQ(MassOf(disc_), 2);
  SKColor fill;
  int16_t enabled = 0;
  ASSERT_TRUE(disc_->GetColorProperty(C("fiCo"), &fill, &enabled));
  EXPECT_EQ(fill, (SKColor{0xFF00, 0, 0}));
  const std::vector<uint8_t> kept = WorldBytes(world_);
  s_.ChooseCommand(cUndo);
  s_.WaitForIdle();
  EXPECT_EQ(WorldBytes(world_), kept) << "a finished dialog is not offered for undo";

  // Opened again: another mass, then Cancel: the body's records are those it had when the
  // dialog opened, byte for byte.
  std::vector<uint8_t> opened;
  DoubleClickWith(At(-1, -0.12L), {Seen("3-reopened",
                                        [&](HWND dlg) {
                                          shownMass = Text(dlg, 4);
                                          opened = Written(disc_);
                                        }),
                                   TypeText(4, "5"), FocusItem(7), PressButton(IDCANCEL)});
  EXPECT_EQ(shownMass, "2.00") << "in the world's units, with two digits";
  EXPECT_EQ(MassOf(disc_), 2);
  EXPECT_EQ(Written(disc_), opened);

  // A formula for the mass.
  DoubleClickWith(At(-1, -0.12L), {TypeText(4, "2+time"), FocusItem(7), Seen("4-formula"), PressButton(IDOK)});
  Extended lower = 0, upper = 0;
  UnitCode unit = 0;
  TEquation* m = disc_->GetValueProperty(C("m___"), &lower, &upper, &unit, &enabled);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->IsFormula());
  EXPECT_TRUE(Contains(Written(disc_), "2+time"));

  // A material: steel's density gives the mass.
  DoubleClickWith(At(-1, -0.12L), {SelectEntry(22, 2), Seen("5-material"), PressButton(IDOK)});
  int16_t material = 0;
  ASSERT_TRUE(disc_->GetPopupProperty(C(" Mat"), &material, &enabled));
  EXPECT_EQ(material, 2);
  EXPECT_FALSE(m->IsFormula());
}

TEST_F(ObjectDialogsScenario, ASpringsConstantBecomesAFormulaTheEngineIsGiven) {
  DoubleClickWith(At(0, 0), {Seen("spring"), TypeText(4, "10*time"), FocusItem(7), PressButton(IDOK)});
  EXPECT_TRUE(spring_->IsSelected());
  EXPECT_TRUE(spring_->fValue->IsFormula());
  std::vector<TStreamObject*> objects;
  for (int32_t i = 1; i <= world_->CountLinks(); ++i) objects.push_back(world_->LinkedAt(i));
  TTagWriter* writer = WriteWorldObjects(objects, 0, world_, kEngineStream, nullptr);
  Handle block = writer->DetachHandle();
  delete writer;
  const std::vector<uint8_t> stream(HandleData(block), HandleData(block) + GetHandleSize(block));
  FreeHandle(block);
  EXPECT_TRUE(Contains(stream, "10*time")) << "the engine's stream carries the spring's formula";
}

TEST_F(ObjectDialogsScenario, TheRunsAccuracyInTheSimulationSettings) {
  TEngine* engine = world_->fEngine;
  ASSERT_NE(engine, nullptr);
  const int16_t before = engine->fAccuracy;
  const int16_t chosen = before == kPresetAccurate ? kPresetStandard : kPresetAccurate;
  // The radio of the engine's preset shows checked from the start (items 4 to 6: fast,
  // standard, accurate).
  int checked = -1;
  CommandWith(world_->fEngine, 1039,
              {Seen("1-opened", [&](HWND dlg) { checked = IsDlgButtonChecked(dlg, 4 + before); }),
               PressButton(chosen == kPresetAccurate ? 6 : 5), PressButton(IDOK)});
  EXPECT_EQ(checked, BST_CHECKED);
  EXPECT_EQ(engine->fAccuracy, chosen);

  // The custom settings come with the 'more' part; Cancel gives every setting back.
  const std::vector<uint8_t> kept = Written(engine);
  bool moreShown = false;
  CommandWith(world_->fEngine, 1039, {PressButton(kButtonMore),
                     Seen("2-more", [&](HWND dlg) { moreShown = IsWindowVisible(GetDlgItem(dlg, 15)); }),
                     PressButton(9), PressButton(8), PressButton(IDCANCEL)});
  EXPECT_TRUE(moreShown);
  EXPECT_EQ(engine->fAccuracy, chosen);
  EXPECT_EQ(Written(engine), kept);
}

// Every other dialog opens on its object, shows its values and closes with Cancel leaving
// the world as it was.
TEST_F(ObjectDialogsScenario, EveryDialogOpensAndCancelLeavesItsObjectUnchanged) {
  // Each dialog shows its object's value in item `shown`, takes a change of item `changed`,
  // and is cancelled: the object's records are those it had when the dialog opened.
  std::string text;
  std::vector<uint8_t> opened;
  auto cancelled = [&](const std::string& name, TLink* object, int shown, int changed) {
    return std::vector<DialogStep>{Seen(name,
                                        [&, object, shown](HWND dlg) {
                                          text = Text(dlg, shown);
                                          opened = Written(object);
                                        }),
                                   PressButton(changed), PressButton(IDCANCEL)};
  };
  DoubleClickWith(At(0.5L, 0.75L), {Seen("rope",
                                         [&](HWND dlg) {
                                           text = Text(dlg, 4);
                                           opened = Written(rope_);
                                         }),
                                    TypeText(4, "3"), FocusItem(7), PressButton(IDCANCEL)});
  EXPECT_TRUE(rope_->IsSelected());
  EXPECT_EQ(text, "1.50") << "the rope's length";
  EXPECT_EQ(Written(rope_), opened);

  // The world's own units, which a new world has; the program's handler belongs to no world and
  // opens no dialog.
  int16_t handled = 0;
  EXPECT_EQ(gGlobalUnitHandler->DoMenuCommand(kUnitsDialogCommand, &handled), nullptr);
  auto* units = dynamic_cast<TUnitHandler*>(world_->fUnitHandler);
  ASSERT_NE(units, nullptr);
  // Its 'more' part shows the unit of each dimension.
  std::string mass;
  std::vector<DialogStep> steps = cancelled("units", units, 404, 406);
  steps.insert(steps.begin() + 1, {PressButton(kButtonMore), Seen("units-more", [&](HWND dlg) { mass = Text(dlg, 421); })});
  CommandWith(units, kUnitsDialogCommand, steps);
  EXPECT_EQ(text, std::to_string(units->fDigits)) << "the number of digits";
  EXPECT_EQ(mass, "kg");
  EXPECT_EQ(Written(units), opened);

  CommandWith(world_->fEngine, 1039, cancelled("settings", world_->fEngine, 4, 5));
  EXPECT_EQ(Written(world_->fEngine), opened);

  // Each force field's dialog shows its constant: gravity's g, the air's quadratic
  // coefficient, the electric constant and the custom force x, 0 while they are off.
  const struct {
    int shown;
    const char* value;
  } fields[] = {{7, "9.81"}, {12, "0.50"}, {7, "0.00"}, {8, "0.00"}};
  for (size_t i = 0; i < fields_.size(); ++i) {
    TEnvCnstr* field = fields_[i];
    CommandWith(field, field->fCommand, cancelled(std::to_string(field->fCommand), field, fields[i].shown, 4));
    EXPECT_EQ(text, fields[i].value) << field->fCommand;
    EXPECT_EQ(Written(field), opened) << field->fCommand;
  }
  EXPECT_EQ(doc_->fChangeCount, 0);
  EXPECT_EQ(UnansweredDialogs(), 0);
}

TEST_F(ObjectDialogsScenario, ABackgroundColourCountsAsAChange) {
  const int32_t count = doc_->fChangeCount;
  int16_t handled = 0;
  QueueColorAnswer(false, 0);
  world_->DoMenuCommand(cBackColor, &handled);
  EXPECT_EQ(doc_->fChangeCount, count) << "a cancelled colour dialog changes nothing";
  QueueColorAnswer(true, RGB(0, 0, 255));
  world_->DoMenuCommand(cBackColor, &handled);
  EXPECT_EQ(doc_->fChangeCount, count + 1);
  EXPECT_EQ(world_->fBackColor.blue >> 8, 255);
}

}  // namespace
