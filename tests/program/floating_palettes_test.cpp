// The floating palettes in the real program: they follow the active world's selection, show the
// part of the selected objects' class (the information palette a body's or a spring's values,
// the display palette a body's drawing), edit the selection through queued property changes,
// fill their items again when the display units or the number format change, let go of a world
// that closes, and hide while the background colour is chosen.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/document_window.h"
#include "program/skapp.h"
#include "dialogs/dialog_window.h"
#include "dialogs/native_dialog.h"
#include "one_world_fixture.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "tests/worldview/world_builder.h"
#include "world/equation.h"
#include "world/shape_masses.h"
#include "world/springs.h"
#include "world/unithandler.h"
#include "worldview/mainview.h"
#include "app/app_commands.h"
#include "world/world_commands.h"
#include "toolbox/command_numbers.h"

namespace {

using namespace plat;
using world_builder::Between;
using world_builder::Dot;

struct FloatingPalettes : OneWorld {
  TRectangle* body = nullptr;
  TLSpring* spring = nullptr;

  void SetUp() override {
    OneWorld::SetUp();
    body = NewRectangle();
    body->SetID(300);
    body->fShapeSize = {0.4L, 0.2L};
    body->CalcRadius();
    TLink::LinkAdd(world, body);
    body->SetWorldPose(ExtTriple{1.5L, -0.5L, 0});
    auto* ground = static_cast<TMass*>(world->GetZeroMass());
    ASSERT_NE(ground, nullptr);
    spring = Between<TLSpring>(world, 303, Dot(world, 301, body, 1.5L, -0.5L), Dot(world, 302, ground, 1.5L, 0.5L));
    Extended lower, upper;
    UnitCode unit;
    int16_t enabled;
    spring->GetValueProperty(MakeFourCharCode("a___"), &lower, &upper, &unit, &enabled)->SetValue(40);
    SetMass(2.5L);
    s.WaitForIdle();
  }
  void SetMass(Extended m) {
    TEquation* mass = NewEquation();
    mass->SetValue(m);
    body->SetValueProperty(MakeFourCharCode("m___"), mass);
    mass->Free();
  }
  void Select(std::initializer_list<TDrawLink*> objects) {
    world->DeselectAll();
    for (TDrawLink* o : objects) world->SetSelectedState(o, 1, 1);
    s.WaitForIdle();  // the palettes' queued refresh chooses their parts
  }
  static TObjectDialogWindow* Palette(TDialogWindow* p) { return static_cast<TObjectDialogWindow*>(p); }
  static HWND Window(TDialogWindow* p) { return p && p->fNative ? p->fNative->fHwnd : nullptr; }
  static bool Shown(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)); }
  static std::string Text(HWND dialog, int id) {
    char buf[64] = {};
    GetDlgItemText(dialog, id, buf, sizeof buf);
    return buf;
  }
};

TEST_F(FloatingPalettes, TheInformationPaletteShowsThePartOfTheSelectionAndEditsIt) {
  Select({body});
  Choose(cInformationPalette);
  HWND info = Window(gFirstPaletteDialog);
  ASSERT_NE(info, nullptr);
  ASSERT_TRUE(IsWindowVisible(info));
  EXPECT_EQ(Palette(gFirstPaletteDialog)->fTargets, world->fSelection);
  EXPECT_EQ(GetActiveWindow(), info);
  // A body: its name and values; the spring's and the point's rows are not shown.
  EXPECT_TRUE(Shown(info, 91));
  EXPECT_TRUE(Shown(info, 3));
  EXPECT_EQ(Text(info, 4), "2.50");
  EXPECT_EQ(Text(info, 42), "1.50");
  EXPECT_EQ(Text(info, 45), "-0.50");
  for (int hidden : {60, 61, 62, 70, 71, 81, 84}) EXPECT_FALSE(Shown(info, hidden)) << hidden;
  s.WriteArtifact(s.Grab(info));

  // Typing a mass and leaving the field changes the body through the queue, as one change.
  const int32_t changes = doc->GetChangeCount();
  TypeText(4, "4")(info);
  FocusItem(42)(info);
  s.WaitForIdle();
  EXPECT_EQ(body->fMassValue->fValue, 4);
  EXPECT_EQ(doc->GetChangeCount(), changes + 1);

  // The spring: its own part, the body's rows gone.
  Select({spring});
  EXPECT_TRUE(Shown(info, 61));
  EXPECT_EQ(Text(info, 61), "40.00");
  EXPECT_TRUE(Shown(info, 64));
  for (int hidden : {3, 4, 42, 54, 81}) EXPECT_FALSE(Shown(info, hidden)) << hidden;
  s.WriteArtifact(s.Grab(info), "FloatingPalettes.TheInformationPaletteShowsASpring");
  // The body's part, removed for the spring's, comes back on the same controls.
  Select({body});
  EXPECT_TRUE(Shown(info, 4));
  EXPECT_EQ(Text(info, 4), "4.00");
  TypeText(4, "5")(info);
  FocusItem(42)(info);
  s.WaitForIdle();
  EXPECT_EQ(body->fMassValue->fValue, 5);

  // Nothing selected: the palette empties.
  Select({});
  for (int hidden : {4, 61, 90, 91}) EXPECT_FALSE(Shown(info, hidden)) << hidden;

  // Showing it again keeps its one window.
  Select({body});
  Choose(cInformationPalette);
  EXPECT_EQ(Window(gFirstPaletteDialog), info);
}

TEST_F(FloatingPalettes, TheDisplayPaletteShowsHowTheSelectedBodiesAreDrawn) {
  body->SetBooleanProperty(MakeFourCharCode("trkO"), 1);
  Select({body});
  Choose(cDisplayPalette);
  HWND display = Window(gSecondPaletteDialog);
  ASSERT_NE(display, nullptr);
  ASSERT_TRUE(IsWindowVisible(display));
  for (int shown : {23, 24, 25, 26, 30, 31}) EXPECT_TRUE(Shown(display, shown)) << shown;
  EXPECT_EQ(IsDlgButtonChecked(display, 30), BST_CHECKED);
  int16_t centre = 0, enabled = 0;
  ASSERT_TRUE(body->GetBooleanProperty(MakeFourCharCode("shwG"), &centre, &enabled));
  EXPECT_EQ(IsDlgButtonChecked(display, 31), centre ? BST_CHECKED : BST_UNCHECKED);
  s.WriteArtifact(s.Grab(display));
  // A spring has no part here: the palette is empty.
  Select({spring});
  for (int hidden : {24, 26, 30}) EXPECT_FALSE(Shown(display, hidden)) << hidden;
}

// With the view option "dblp", a double click on a body shows the information palette on it
// instead of the body's dialog.
TEST_F(FloatingPalettes, ADoubleClickShowsTheInformationPaletteWhenTheOptionSaysSo) {
  world->SetBooleanProperty(MakeFourCharCode("dblp"), 1);
  TMainWorldView* view = world->fMainView;
  ASSERT_NE(view, nullptr);
  view->PrepareToDraw();
  const SKLongPt at = view->Tracking()->WorldToView(ExtVector{1.5L, -0.5L});
  const plat::POINT empty = s.ScreenPoint(view, {view->fSize.h - 10, view->fSize.v - 10});
  const plat::POINT press = s.ScreenPoint(view, {at.h + 10, at.v});
  s.Click(empty);  // the press right after activation starts nothing
  s.WaitForIdle();
  s.Gesture({[&] { s.Press(press); }, [&] { s.Release(press); }, [&] { s.PressAgain(press); },
             [&] { s.Release(press); }});
  s.WaitForIdle();
  HWND info = Window(gFirstPaletteDialog);
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(IsWindowVisible(info));
  EXPECT_TRUE(body->IsSelected());
  EXPECT_EQ(Text(info, 4), "2.50");
}

// The world's units changing (through its handler, as the units dialog changes them) fill the
// palette's items again, whichever notice the handler sends.
TEST_F(FloatingPalettes, UnitAndNumberFormatChangesFillTheItemsAgain) {
  Select({body});
  Choose(cInformationPalette);
  HWND info = Window(gFirstPaletteDialog);
  ASSERT_NE(info, nullptr);
  auto* units = dynamic_cast<TUnitHandler*>(world->fUnitHandler);
  ASSERT_NE(units, nullptr);
  struct Row {
    const char* what;
    std::function<void()> change;
    Extended mass;
  } rows[] = {{"units", [&] { units->SetWholeTurns(units->fWholeTurns); }, 6},
              {"number format", [&] { units->SetNumberStyle(units->fNumberStyle); }, 7}};
  for (const Row& r : rows) {
    body->fMassValue->SetValue(r.mass);  // behind the palette's back: no notice
    s.WaitForIdle();
    EXPECT_EQ(Text(info, 4), "2.50") << r.what << ": nothing told the palette yet";
    r.change();
    s.WaitForIdle();
    EXPECT_EQ(Text(info, 4), std::to_string(int(r.mass)) + ".00") << r.what;
    body->fMassValue->SetValue(2.5L);
    r.change();
    s.WaitForIdle();
  }
}

// A frame step in a world whose selection the information palette shows: the step clears the
// selection and hides the palettes once (their hiding asks the queue for a ready command, which
// must not ask the step again), then shows the frame.
TEST_F(FloatingPalettes, AStepWithThePaletteShownHidesItOnceAndShowsTheFrame) {
  Select({body});
  Choose(cInformationPalette);
  TObjectDialogWindow* info = Palette(gFirstPaletteDialog);
  ASSERT_TRUE(IsWindowVisible(Window(info)));
  Choose(cNew);  // File > New, then back to the first world, whose body is selected again
  ASSERT_EQ(s.Documents().size(), 2u);
  Choose(cInformationPalette);
  SelectWindow(s.Documents()[0]->fSKWorld->fWindow);
  s.WaitForIdle();
  Select({body});
  ASSERT_TRUE(IsWindowVisible(Window(info)));
  Choose(kNextFrameCommand | kTwinBit);  // Run > Step Forward
  EXPECT_FALSE(IsWindowVisible(Window(info)));
  EXPECT_FALSE(body->IsSelected());
  EXPECT_EQ(world->GetCurrentFrame(), 1);
}

// With the information palette the active window, the world's menus stay set up for its world,
// and a click in the world window gives it the target back.
TEST_F(FloatingPalettes, ThePaletteActiveKeepsTheWorldsMenusAndAClickInTheWorldTakesTheTargetBack) {
  Select({body});
  Choose(cInformationPalette);
  ASSERT_EQ(GetActiveWindow(), Window(gFirstPaletteDialog));
  gApplication->SetupTheMenus();
  for (int16_t command : {int16_t(1031), int16_t(1101), int16_t(106), int16_t(1006)})
    EXPECT_EQ(s.MenuState(int16_t(command | 0x4000)) & MF_GRAYED, 0u) << command;
  world->fWindow->Locate(0, 0, true);
  s.WaitForIdle();
  s.Click(s.ScreenPoint(world->fMainView, {300, 200}));
  s.WaitForIdle();
  EXPECT_EQ(gTarget, static_cast<TEventHandler*>(world->fMainView));
  gApplication->SetupTheMenus();
  EXPECT_EQ(s.MenuState(int16_t(kRunCommand | kTwinBit)) & MF_GRAYED, 0u);
}

// The palettes follow the active world, let go of a world that closes, and hide while the
// background colour is chosen.
TEST_F(FloatingPalettes, ThePalettesFollowTheActiveWorldAndLetGoOfAClosedOne) {
  Select({body});
  Choose(cInformationPalette);
  TObjectDialogWindow* info = Palette(gFirstPaletteDialog);
  ASSERT_EQ(info->fTargets, world->fSelection);
  Choose(cNew);  // File > New: the new world is active
  ASSERT_EQ(s.Documents().size(), 2u);
  TUIWorld* second = s.Documents()[1]->fSKWorld;
  EXPECT_EQ(info->fTargets, second->fSelection);
  EXPECT_EQ(Palette(gSecondPaletteDialog)->fTargets, second->fSelection);
  Choose(cClose);  // File > Close of the new, unchanged world
  ASSERT_EQ(s.Documents().size(), 1u);
  EXPECT_NE(info->fTargets, nullptr);
  EXPECT_EQ(info->fTargets, world->fSelection) << "the first world is active again";

  // The colour dialog hides the palettes first.
  Choose(cInformationPalette);
  ASSERT_TRUE(IsWindowVisible(Window(info)));
  QueueColorAnswer(false, 0);
  world->ChooseBackColor();
  EXPECT_FALSE(IsWindowVisible(Window(info)));
}

}  // namespace
