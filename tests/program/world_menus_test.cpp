// The world's menus in the real program: the export of frames greyed and refusing, the choice
// submenus check the item that stands for the
// value, the view options mark the document changed, the object commands show the state of the
// selected objects ("-" when they disagree) and switch them, and the Define and Measure menus
// follow the analysed selection at the next menu set-up.
#include <gtest/gtest.h>

#include "app/document_window.h"
#include "dialogs/dialog_window.h"
#include "dialogs/native_dialog.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "run/exportcmd.h"
#include <cstring>
#include "one_world_fixture.h"
#include "tests/session/program_session.h"
#include "toolbox/menus.h"
#include "toolbox/resources.h"
#include "toolbox/text.h"
#include "world/body_points.h"
#include "world/shape_masses.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"
#include "app/app_commands.h"
#include "toolbox/command_numbers.h"
#include "world/world_commands.h"

namespace {

using plat::MF_CHECKED;

struct WorldMenus : OneWorld {
  int16_t nextId = 300;

  void SetUp() override {
    OneWorld::SetUp();
    ASSERT_NE(world->fMainView, nullptr);
  }
  // The menus as a user opening the menu bar sees them.
  void SetUpMenus() {
    s.WaitForIdle();
    gApplication->SetupTheMenus();
  }
  bool Checked(int16_t command) { return (s.MenuState(int16_t(command | 0x4000)) & MF_CHECKED) != 0; }
  bool Enabled(int16_t command) { return GetCommandState(command) != 0; }
  template <class T>
  T* Add(T* object) {
    object->SetID(nextId++);
    SKTextStyle style;
    style.font = skGetFontNumber(PString("Arial"));
    style.size = 10;
    object->SetStyle(style);
    TLink::LinkAdd(world, object);
    return object;
  }
  TRectangle* Box(Extended x) {
    TRectangle* r = Add(NewRectangle());
    r->fShapeSize = {0.4L, 0.2L};
    r->CalcRadius();
    r->SetWorldPose(ExtTriple{x, 0.5L, 0});
    return r;
  }
  void Select(std::initializer_list<TDrawLink*> objects) {
    world->DeselectAll();
    for (TDrawLink* o : objects) world->SetSelectedState(o, 1, 1);
    s.WaitForIdle();  // the selection-changed command analyses the selection
  }
};

// The export of frames (1001) is greyed while its availability flag is clear, as it is from
// start-up, and chosen all the same it refuses with the export error; the flag enables it.
TEST_F(WorldMenus, TheExportOfFramesIsGreyedAndRefusesWhileItIsNotAvailable) {
  SetUpMenus();
  EXPECT_FALSE(Enabled(kExportFramesCommand));
  s.AnswerAlerts(1);
  s.ChooseCommand(kExportFramesCommand);
  s.WaitForIdle();
  ASSERT_EQ(s.AlertTexts().size(), 1u) << "the refusal is shown";
  PString expected;
  ASSERT_TRUE(skLookupErrorStringOverride(kExportImpossibleErr, kErrorTextTable, expected));
  EXPECT_NE(s.AlertTexts()[0].find(std::string(expected.view())), std::string::npos) << s.AlertTexts()[0];
  gExportFramesAvailable = 1;
  SetUpMenus();
  EXPECT_TRUE(Enabled(kExportFramesCommand));
  gExportFramesAvailable = 0;
}

TEST_F(WorldMenus, ChoiceSubmenusCheckTheItemOfTheValue) {
  struct Row {
    int16_t trackEvery, frameStep, trackItem, stepItem;
  } rows[] = {
      {0, 1, 1599, 1401},  // no trace shows as the "Off" item
      {4, 8, 1504, 1408},
      {3, 3, 1500, 1400},  // no item stands for 3: the "Other..." item of each
  };
  for (const Row& r : rows) {
    world->fTrackEvery = r.trackEvery;
    world->fFrameStep = r.frameStep;
    SetUpMenus();
    for (int16_t c : {1599, 1501, 1502, 1504, 1508, 1516, 1532, 1500})
      EXPECT_EQ(Checked(c), c == r.trackItem) << "track every " << r.trackEvery << ", item " << c;
    for (int16_t c : {1401, 1402, 1404, 1408, 1416, 1400})
      EXPECT_EQ(Checked(c), c == r.stepItem) << "frame step " << r.frameStep << ", item " << c;
    EXPECT_TRUE(Enabled(cTrackEveryOther));
    EXPECT_TRUE(Enabled(cFrameStepOther));
  }
  // Choosing an item sets the value; "Off" sets the interval to none.
  Choose(cTrackEvery16);
  EXPECT_EQ(world->fTrackEvery, 16);
  Choose(cTrackNone);
  EXPECT_EQ(world->fTrackEvery, 0);
  Choose(cFrameStep4);
  EXPECT_EQ(world->fFrameStep, 4);
  SetUpMenus();
  EXPECT_TRUE(Checked(cTrackNone));
  EXPECT_TRUE(Checked(cFrameStep4));
}

TEST_F(WorldMenus, ViewOptionsMarkTheDocumentChangedAndShowTheirState) {
  struct Row {
    int16_t command;
    bool changes;
  } rows[] = {{1071, true}, {1072, true}, {1073, true}, {1074, true}, {1075, true},
              {1085, true}, {1110, true}, {1084, false}, {1006, false}};
  for (const Row& r : rows) {
    for (int round = 0; round < 2; ++round) {  // on and back off
      const int32_t before = doc->GetChangeCount();
      Choose(r.command);
      EXPECT_EQ(doc->GetChangeCount() - before, r.changes ? 1 : 0) << r.command;
    }
  }
  // Each option's check follows its state.
  Choose(cShowRulers);
  Choose(cShowGrid);
  Choose(cSnapToGrid);
  SetUpMenus();
  EXPECT_NE(world->fHRuler, nullptr);
  EXPECT_TRUE(Checked(cShowRulers));
  EXPECT_EQ(world->fMainView->fGridShown, 1);
  EXPECT_TRUE(Checked(cShowGrid));
  EXPECT_EQ(Checked(cSnapToGrid), world->fSnapOn != 0);
  s.WriteArtifact(s.Grab(world->fWindow->PlatformWindow()));
}

TEST_F(WorldMenus, LockingGadgetsGivesTheArrowBackOnlyWhenTheLockGoesOff) {
  world->fTool = kTextTool;  // as the text boxes' tool leaves it
  Choose(cLockGadgets);  // the lock on: the text tool stays
  EXPECT_EQ(world->fGadgetsLocked, 1);
  EXPECT_EQ(world->fTool, kTextTool);
  Choose(cLockGadgets);  // off: the arrow comes back
  EXPECT_EQ(world->fGadgetsLocked, 0);
  EXPECT_EQ(world->fTool, cArrowTool);
}

TEST_F(WorldMenus, ObjectCommandsShowTheSelectedObjectsStateAndSwitchThem) {
  TRectangle* a = Box(0.2L);
  TRectangle* b = Box(1.0L);
  SKTextStyle bold = a->fTextStyle;
  bold.face = 1;
  a->SetStyle(bold);
  Select({a, b});
  SetUpMenus();
  EXPECT_TRUE(Enabled(cBoldText));
  EXPECT_EQ(GetItemOwnMark(11002), '-') << "one bold, one plain";
  EXPECT_FALSE(Checked(cBoldText));
  EXPECT_EQ(GetItemOwnMark(11003), 0);
  EXPECT_FALSE(Checked(cItalicText));

  const int32_t before = doc->GetChangeCount();
  Choose(cBoldText);  // not checked: both become bold
  EXPECT_EQ(a->fTextStyle.face & 1, 1);
  EXPECT_EQ(b->fTextStyle.face & 1, 1);
  EXPECT_GT(doc->GetChangeCount(), before);
  SetUpMenus();
  EXPECT_EQ(GetItemOwnMark(11002), 0);
  EXPECT_TRUE(Checked(cBoldText));
  Choose(cBoldText);  // checked: both plain again
  EXPECT_EQ(a->fTextStyle.face & 1, 0);
  EXPECT_EQ(b->fTextStyle.face & 1, 0);

  // A text size for the selection.
  Choose(1612);
  EXPECT_EQ(a->fTextStyle.size, 12);
  EXPECT_EQ(b->fTextStyle.size, 12);

  // Nothing selected: no object answers, the command is greyed.
  Select({});
  SetUpMenus();
  EXPECT_FALSE(Enabled(cBoldText));

  // The floating palettes come up for a selection.
  Select({a});
  SetUpMenus();
  EXPECT_TRUE(Enabled(cInformationPalette));
  Choose(cInformationPalette);
  ASSERT_NE(gFirstPaletteDialog, nullptr);
  ASSERT_NE(gFirstPaletteDialog->fNative, nullptr);
  EXPECT_TRUE(plat::IsWindowVisible(gFirstPaletteDialog->fNative->fHwnd));
}

TEST_F(WorldMenus, TheFontDialogGivesEverySelectedObjectTheChosenFontAndMarksTheDocumentChanged) {
  TRectangle* a = Box(0.2L);
  TRectangle* b = Box(1.0L);
  b->fTextStyle.size = 18;  // two styles: the dialog starts without a font
  Select({a, b});
  SetUpMenus();
  EXPECT_TRUE(Enabled(cFont));
  plat::LOGFONT font;
  std::strcpy(font.lfFaceName, "Arial");
  font.lfHeight = -14;
  font.lfWeight = 700;
  plat::QueueFontAnswer(false, font);  // Cancel changes nothing
  const int32_t before = doc->GetChangeCount();
  Choose(cFont);
  EXPECT_EQ(b->fTextStyle.size, 18);
  EXPECT_EQ(doc->GetChangeCount(), before);
  plat::QueueFontAnswer(true, font);
  Choose(cFont);
  EXPECT_EQ(a->fTextStyle.size, b->fTextStyle.size);
  EXPECT_EQ(a->fTextStyle.face, b->fTextStyle.face);
  EXPECT_EQ(a->fTextStyle.face & 1, 1) << "bold";
  EXPECT_EQ(doc->GetChangeCount(), before + 1) << "so that closing asks to save it";
  Select({});
  SetUpMenus();
  EXPECT_FALSE(Enabled(cFont));
}

TEST_F(WorldMenus, DefineAndMeasureMenusFollowTheAnalysedSelection) {
  TRectangle* a = Box(0.2L);
  TRectangle* b = Box(1.0L);
  TRectangle* c = Box(1.8L);
  TPoint* p = Add(NewPoint());
  p->AttachToMass(a);
  Select({});
  struct Row {
    std::vector<TDrawLink*> selected;
    TDrawLink *first, *second;
    const char *in, *out;
  } rows[] = {
      {{a}, a, nullptr, "InMassMenu", "OutMassMenu"},
      {{a, b}, a, b, "InNoMenu", "Out2MassMenu"},
      {{b, a}, b, a, "InNoMenu", "Out2MassMenu"},
      {{a, p}, a, nullptr, "InMassMenu", "OutMassMenu"},  // the point is passed over
      {{a, b, c}, nullptr, nullptr, "InNoMenu", "OutNoMenu"},
      {{}, nullptr, nullptr, "InNoMenu", "OutNoMenu"},
  };
  for (const Row& r : rows) {
    world->DeselectAll();
    for (TDrawLink* o : r.selected) world->SetSelectedState(o, 1, 1);
    s.WaitForIdle();
    EXPECT_EQ(world->fMenusStale, 1);
    SetUpMenus();
    EXPECT_EQ(world->fMeasureFirst, r.first) << r.out;
    EXPECT_EQ(world->fMeasureSecond, r.second) << r.out;
    EXPECT_EQ(std::string(world->fDefineMenuName.view()), r.in);
    EXPECT_EQ(std::string(world->fMeasureMenuName.view()), r.out);
    EXPECT_EQ(world->fMenusStale, 0) << "rebuilt once, at the first set-up";
    // The Define submenu's entry (the Define menu's second) is greyed without a selection.
    const plat::UINT entry = plat::GetMenuState(plat::GetSubMenu(plat::GetMenu(s.Frame()), 5), 1, plat::MF_BYPOSITION);
    if (r.selected.empty()) {
      EXPECT_NE(entry & plat::MF_GRAYED, 0u);
    }
  }
  // A measured object that leaves the world is forgotten.
  Select({c});
  SetUpMenus();
  ASSERT_EQ(world->fMeasureFirst, c);
  world->SetSelectedState(c, 0, 1);
  TLink::LinkRemove(world, c);
  EXPECT_EQ(world->fMeasureFirst, nullptr);
  c->Free();
}

}  // namespace
