// The Define submenu and the Measure menu of every kind of object in the real program: the
// selected object's own pair is installed, every item of both is enabled, and choosing it
// places the inputs or the meter its prototype holds: the inputs drive the object's property by
// their names, the meter's formulas compile for the measured object. Undo takes the new
// gadgets away and gives back every object with the records it had.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/application.h"
#include "every_kind_world.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "tests/session/program_session.h"
#include "written_world.h"
#include "toolbox/command_numbers.h"
#include "app/app_commands.h"

namespace {

constexpr int kDefinePosition = 5, kDefineEntry = 1, kMeasurePosition = 6;

// The commands of a menu's items, in order (separators and popups left out).
std::vector<int16_t> Commands(plat::HMENU menu) {
  std::vector<int16_t> out;
  for (int i = 0; i < plat::GetMenuItemCount(menu); ++i)
    if (plat::UINT id = plat::GetMenuItemID(menu, i); id != 0xFFFFFFFF && id != 0) out.push_back(int16_t(id - kTwinBit));
  return out;
}

// A placed meter whose every formula compiles, with the measured objects' ids filled in.
void ExpectMeasuring(TGadget* gadget) {
  auto* meter = dynamic_cast<TOutput*>(gadget);
  ASSERT_NE(meter, nullptr);
  for (int16_t f = 1; f <= meter->FieldCount(); ++f) {
    TEquation* source = meter->Field(f)->fSource;
    PString text;
    source->GetText(&text);
    UnitCode unit = 0;
    EXPECT_EQ(source->ParseEquationText(&unit, 1), 0) << std::string(text.view());
    for (char mark : {'\xA5', '\xB0'})
      EXPECT_EQ(std::string(text.view()).find(mark), std::string::npos) << "the objects' ids were filled in";
  }
}

struct ClassMenus : EveryKindWorld {
  void SetUpMenus() {
    s.WaitForIdle();
    gApplication->SetupTheMenus();
  }
  plat::HMENU Bar() { return plat::GetMenu(s.Frame()); }
};

TEST_F(ClassMenus, EveryItemOfEveryObjectsMenusPlacesItsGadgetsAndUndoesCleanly) {
  struct Expected {
    const char* kind;
    const char *in, *out;
  } expected[] = {
      {"rectangle", "InMassMenu", "OutMassMenu"},     {"circle", "InMassMenu", "OutMassMenu"},
      {"rope", "InRopeMenu", "OutLConstrMenu"},       {"rod", "InRopeMenu", "OutLConstrMenu"},
      {"spring", "InSpringMenu", "OutLConstrMenu"},   {"actuator", "InActuatorMenu", "OutLConstrMenu"},
      {"damper", "InDamperMenu", "OutLConstrMenu"},   {"rotation limit", "InRRopeMenu", "OutRConstrMenu"},
      {"rotational spring", "InRSpringMenu", "OutRConstrMenu"}, {"motor", "InMotorMenu", "OutRConstrMenu"},
      {"rotational damper", "InDamperMenu", "OutRConstrMenu"},  {"torque", "InTorqueMenu", "OutTorqueMenu"},
      {"pin", "InPinMenu", "OutPinMenu"},             {"slot", "InPinMenu", "OutPinMenu"},
      {"force", "InForceMenu", "OutForceMenu"},       {"anchor", "InPointMenu", "OutPointMenu"},
      {"point", "InPointMenu", "OutPointMenu"},       {"centre of mass", "InNoMenu", "OutCOMMenu"},
      {"input", "InNoMenu", "OutInputMenu"},          {"meter", "InNoMenu", "OutOutputMenu"},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.kind);
    auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const EveryKind& k) { return std::string(k.name) == e.kind; });
    ASSERT_NE(kind, kinds.end());
    TDrawLink* object = kind->object;
    world->DeselectAll();
    world->SetSelectedState(object, 1, 1);
    SetUpMenus();
    EXPECT_EQ(std::string(world->fDefineMenuName.view()), e.in);
    EXPECT_EQ(std::string(world->fMeasureMenuName.view()), e.out);
    std::vector<int16_t> commands = Commands(plat::GetSubMenu(plat::GetSubMenu(Bar(), kDefinePosition), kDefineEntry));
    const size_t defines = commands.size();
    for (int16_t c : Commands(plat::GetSubMenu(Bar(), kMeasurePosition))) commands.push_back(c);
    EXPECT_EQ(defines == 0, std::string(e.in) == "InNoMenu");
    EXPECT_FALSE(commands.size() == defines) << "every kind measures something";

    for (size_t i = 0; i < commands.size(); ++i) {
      const int16_t c = commands[i];
      SCOPED_TRACE(c);
      world->DeselectAll();
      world->SetSelectedState(object, 1, 1);
      SetUpMenus();
      EXPECT_NE(s.MenuState(int16_t(c + kTwinBit)) & plat::MF_GRAYED, plat::MF_GRAYED);
      const std::vector<TLink*> before = world->LinksSnapshot();
      const auto written = ObjectsWritten(world);
      Choose(int16_t(c + kTwinBit));
      std::vector<TGadget*> made;
      for (TLink* o : world->LinksSnapshot())
        if (std::find(before.begin(), before.end(), o) == before.end())
          if (auto* g = dynamic_cast<TGadget*>(o)) made.push_back(g);
      ASSERT_FALSE(made.empty()) << "nothing placed";
      EXPECT_EQ(plat::UnansweredDialogs(), 0) << "no alert";
      if (i < defines) {
        // Each input is named in a formula of the driven object.
        for (TGadget* g : made) {
          auto* input = dynamic_cast<TInput*>(g);
          ASSERT_NE(input, nullptr);
          EXPECT_GT(ListGetIndex(input, object->fDependents), 0) << "the input drives the object";
        }
      } else {
        ASSERT_EQ(made.size(), 1u);
        ExpectMeasuring(made[0]);
      }
      Choose(cUndo);  // Undo
      EXPECT_EQ(FirstObjectDifference(ObjectsWritten(world), written), "") << "undo gives the world back";
      gApplication->CommitLastCommand();
    }
  }
}

}  // namespace

namespace {

TEST_F(ClassMenus, TwoSelectedBodiesAreMeasuredTogether) {
  TRectangle* other = Box(6, -1.5L, 302);
  for (int16_t c : {5010, 5011, 5012, 5013, 5014}) {
    SCOPED_TRACE(c);
    world->DeselectAll();
    world->SetSelectedState(a, 1, 1);
    world->SetSelectedState(other, 1, 1);
    SetUpMenus();
    ASSERT_EQ(std::string(world->fMeasureMenuName.view()), "Out2MassMenu");
    EXPECT_NE(s.MenuState(int16_t(c + kTwinBit)) & plat::MF_GRAYED, plat::MF_GRAYED);
    const std::vector<TLink*> before = world->LinksSnapshot();
    Choose(int16_t(c + kTwinBit));
    TOutput* meter = Made<TOutput>(before);
    ASSERT_NE(meter, nullptr);
    ExpectMeasuring(meter);
    PString text;
    meter->Field(2)->fSource->GetText(&text);
    EXPECT_NE(std::string(text.view()).find("300"), std::string::npos) << "the first body";
    EXPECT_NE(std::string(text.view()).find("302"), std::string::npos) << "the second body";
  }
}

}  // namespace
