// Define in the real program: the slider placed for a selected body drives the property the
// command names, is named Input[id] in it, and starts at the property's present value inside a
// range widened to hold it; Undo takes the slider away and gives the property its number back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "run/input.h"
#include "one_world_fixture.h"
#include "tests/session/program_session.h"
#include "toolbox/text.h"
#include "world/shape_masses.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"
#include "app/app_commands.h"
#include "world/world_commands.h"

namespace {

struct DefineInputs : OneWorld {
  std::vector<TInput*> Inputs() {
    std::vector<TInput*> out;
    for (TLink* o : world->LinksSnapshot())
      if (auto* i = dynamic_cast<TInput*>(o)) out.push_back(i);
    return out;
  }
  static std::string Text(TEquation* e) {
    PString t;
    e->GetText(&t);
    return std::string(t.view());
  }
};

TEST_F(DefineInputs, ASliderDrivesTheBodysPropertyFromItsPresentValueAndUndoGivesTheNumberBack) {
  struct Row {
    int16_t command;
    TEquation* TMass::*field;
    Extended present, low, high;  // the slider's value and range after Define
  } rows[] = {
      {5201, &TMass::fX, 2.5L, -6, 6},  // x: the world's extent, at least -6 to 6
      {5203, &TMass::fAngle, 8, 0, 8},  // angle: 0 to 2 pi, widened to hold 8
  };
  for (const Row& r : rows) {
    TRectangle* body = NewRectangle();
    body->SetID(300);
    TLink::LinkAdd(world, body);
    body->fShapeSize = {0.4L, 0.2L};
    body->CalcRadius();
    (body->*r.field)->SetValue(r.present);
    world->DeselectAll();
    world->SetSelectedState(body, 1, 1);
    s.WaitForIdle();
    const std::string before = Text(body->*r.field);
    const int32_t changes = doc->GetChangeCount();

    Place(r.command, 200, 60);
    std::vector<TInput*> inputs = Inputs();
    ASSERT_EQ(inputs.size(), 1u) << r.command;
    TInput* in = inputs[0];
    EXPECT_EQ(SKPointH(in->fPosition), 200) << "placed where the click was";
    EXPECT_EQ(SKPointV(in->fPosition), 60) << "placed where the click was";
    EXPECT_EQ(Text(body->*r.field), "Input[" + std::to_string(in->GetID()) + "]") << r.command;
    EXPECT_NEAR(double(in->fValue), double(r.present), 1e-9) << r.command;
    EXPECT_NEAR(double(in->fMinimum), double(r.low), 1e-6) << r.command;
    EXPECT_NEAR(double(in->fMaximum), double(r.high), 1e-6) << r.command;
    EXPECT_TRUE(body->IsSelected()) << "the driven body stays selected";
    EXPECT_GT(doc->GetChangeCount(), changes);
    if (r.command == 5201) s.WriteArtifact(s.Grab(world->fWindow->PlatformWindow()));

    s.ChooseCommand(cUndo);  // Undo
    s.WaitForIdle();
    EXPECT_TRUE(Inputs().empty()) << r.command;
    EXPECT_EQ(Text(body->*r.field), before) << r.command;
    s.ChooseCommand(cUndo);  // Redo
    s.WaitForIdle();
    ASSERT_EQ(Inputs().size(), 1u) << r.command;
    EXPECT_EQ(Text(body->*r.field), "Input[" + std::to_string(Inputs()[0]->GetID()) + "]") << r.command;
    // The body and its slider go before the next row.
    world->DeselectAll();
    world->SetSelectedState(body, 1, 1);
    world->SetSelectedState(Inputs()[0], 1, 1);
    s.WaitForIdle();
    s.ChooseCommand(cClear);  // Clear
    s.WaitForIdle();
  }
}

TEST_F(DefineInputs, WithoutAPrototypeForTheCommandNothingIsPlaced) {
  TRectangle* body = NewRectangle();
  body->SetID(300);
  TLink::LinkAdd(world, body);
  world->SetSelectedState(body, 1, 1);
  s.WaitForIdle();
  const int32_t count = world->fCount;
  EXPECT_NE(s.HandleCommand(world, cDefineActiveWhen), 0);
  EXPECT_EQ(world->fCount, count);
  EXPECT_TRUE(Inputs().empty());
}

}  // namespace
