// The main view's input in a real world window: text boxes placed with the text tool and
// edited in place (typing, growing by lines, Tab, a press elsewhere, the font dialog, undo),
// the cursor regions, and the scrollable area kept up to date in idle time.
#include <gtest/gtest.h>

#include <QImage>

#include <cstring>
#include <string>

#include "app/application.h"
#include "drawing_fixture.h"
#include "platform/native_clipboard.h"
#include "platform/dialog.h"
#include "platform/edit_control.h"
#include "run/actionbutton.h"
#include "run/textbox.h"
#include "run/textedit.h"
#include "toolbox/pictures.h"
#include "toolbox/shapes.h"
#include "toolbox/text.h"
#include "toolbox/services.h"
#include "worldview/mainview_input.h"
#include "worldview/uiworld.h"
#include "app/app_commands.h"
#include "world/world_commands.h"

namespace headless {
namespace {

struct InPlace : Drawing {
  // The main view is the window's target, as in a world window: keys and menu commands reach it.
  InPlace() { window->SetTargetView(view); }
  TTextBoxEditor* Editor() { return view->fEditFrame ? view->fEditFrame->fEditControl : nullptr; }
  TNewAgeElectronicPaperText* TextBox() {
    auto boxes = All<TNewAgeElectronicPaperText>();
    return boxes.empty() ? nullptr : boxes.front();
  }
  void Type(const std::string& text) {
    for (char c : text) {
      if (c == '\r') session.Key(Qt::Key_Return, Qt::NoModifier, "\r");
      else session.Key(Qt::Key_A + (std::toupper(c) - 'A'), Qt::NoModifier, QString(QChar(c)));
      session.WaitForIdle();
    }
  }
  // Counts the pixels in the view's rectangle darker than mid grey.
  int DarkPixels(const QImage& image, int left, int top, int right, int bottom) {
    plat::POINT o = session.ScreenPoint(view, {0, 0});
    plat::RECT w = session.WindowFrame(window->PlatformWindow());
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) {
        QPoint p(o.x - w.left + x, o.y - w.top + y);
        if (image.rect().contains(p) && qGray(image.pixel(p)) < 128) ++n;
      }
    return n;
  }
  // Places a box with the text tool at the view point; its editor is up.
  TNewAgeElectronicPaperText* Place(int h, int v) {
    EXPECT_EQ(Choose(kTextTool), 0);
    Click(h, v);
    return TextBox();
  }
};

TEST_F(InPlace, TypedLinesGrowTheEditorAndStayInTheBoxAfterAPressElsewhere) {
  Settle();
  TNewAgeElectronicPaperText* box = Place(60, 60);
  ASSERT_NE(box, nullptr);
  TTextBoxEditor* editor = Editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(view->EditedGadget(), box);
  EXPECT_EQ(plat::GetFocus(), editor->fHWindow);
  // The first line lies where the user pressed: the box starts 4 pixels left, a line above.
  EXPECT_EQ(SKPointH(box->fPosition), 56);
  EXPECT_LT(SKPointV(box->fPosition), 60);
  const int oneLine = editor->Height();
  Type("HELLO\rWORLD");
  EXPECT_EQ(editor->LineCount(), 2);
  EXPECT_EQ(editor->Height(), oneLine + editor->fLineHeight);  // Return grew it by a line at once
  const int16_t lineHeight = editor->fLineHeight;
  Shot("InPlace.Typing");
  // A press elsewhere with the text tool ends this editing and places a second box, which
  // leaves again when its editing ends with no text.
  Click(380, 200);
  EXPECT_EQ(box->Text(), "HELLO\r\nWORLD");
  EXPECT_EQ(box->Height(), oneLine + lineHeight + 4);
  ASSERT_NE(view->EditedGadget(), box);
  ASSERT_EQ(All<TNewAgeElectronicPaperText>().size(), 2u);
  session.Key(Qt::Key_Tab, Qt::NoModifier, "\t");
  session.WaitForIdle();
  EXPECT_EQ(Editor(), nullptr);
  EXPECT_EQ(All<TNewAgeElectronicPaperText>().size(), 1u);
  view->InvalAllWhole();
  session.WaitForIdle();
  QImage shown = session.Grab(window->PlatformWindow());
  session.WriteArtifact(shown, "InPlace.Kept");
  EXPECT_GT(DarkPixels(shown, 56, 40, 206, 100), 20);  // the text is drawn in the box
  // The placing of the box that left is the last command: undoing it leaves the first box.
  Undo();
  EXPECT_EQ(All<TNewAgeElectronicPaperText>().size(), 1u);
}

// The press that places a box leaves the keyboard with the view it landed on (the editor
// comes up afterwards): the keys that reach the view are the editor's.
TEST_F(InPlace, KeysThatReachTheViewAfterThePlacingPressGoToTheEditor) {
  Settle();
  TNewAgeElectronicPaperText* box = Place(60, 60);
  ASSERT_NE(box, nullptr);
  ASSERT_NE(Editor(), nullptr);
  plat::HWND viewWindow = view->fOwlView->fHWindow;
  for (char c : std::string("Hi")) {
    plat::PostMessage(viewWindow, plat::WM_KEYDOWN, plat::WPARAM(std::toupper(c)), 1);
    plat::PostMessage(viewWindow, plat::WM_CHAR, plat::WPARAM(uint8_t(c)), 1);
    plat::PostMessage(viewWindow, plat::WM_KEYUP, plat::WPARAM(std::toupper(c)), 1);
  }
  session.WaitForIdle();
  Click(380, 200);  // ends the editing: the box keeps what was typed
  EXPECT_EQ(box->Text(), "Hi");
}

TEST_F(InPlace, TabEndsTheEditingWithoutATabUndoRemovesTheBoxAndAnEmptyBoxLeavesTheWorld) {
  Settle();
  TNewAgeElectronicPaperText* box = Place(60, 60);
  ASSERT_NE(Editor(), nullptr);
  Type("AB");
  session.Key(Qt::Key_Tab, Qt::NoModifier, "\t");
  session.WaitForIdle();
  EXPECT_EQ(Editor(), nullptr);
  EXPECT_EQ(box->Text(), "AB");
  view->InvalAllWhole();
  session.WaitForIdle();
  EXPECT_GT(DarkPixels(session.Grab(window->PlatformWindow()), 56, 40, 206, 100), 5);
  Undo();
  EXPECT_EQ(TextBox(), nullptr);
  view->InvalAllWhole();
  session.WaitForIdle();
  QImage undone = session.Grab(window->PlatformWindow());
  session.WriteArtifact(undone, "InPlace.Undone");
  EXPECT_EQ(DarkPixels(undone, 56, 40, 206, 100), 0);
  // Undo again brings it back as it was placed (undo is one level deep).
  Undo();
  box = TextBox();
  ASSERT_NE(box, nullptr);
  // Pressing its text area edits it again; deleting everything and pressing elsewhere removes it.
  Choose(kTextTool);
  SKRect r = box->GetTextRect();
  Click(r.left + 2, r.top + 2);
  ASSERT_NE(Editor(), nullptr);
  for (int i = 0; i < 3; ++i) {
    session.Key(Qt::Key_Delete);
    session.Key(Qt::Key_Backspace, Qt::NoModifier, "\b");
  }
  session.WaitForIdle();
  EXPECT_EQ(Editor()->Text(), "");
  ASSERT_EQ(Choose(cArrowTool), 0);  // another tool ends the editing
  EXPECT_EQ(Editor(), nullptr);
  EXPECT_EQ(TextBox(), nullptr);
}

TEST_F(InPlace, TheEditingKeysAreTheEditorsAndTheShellsComeBack) {
  Settle();
  Place(60, 60);
  ASSERT_NE(Editor(), nullptr);
  plat::HACCEL editing = plat::LoadAccelerators(GetResourceInstance(), "EDITING");
  EXPECT_EQ(session.App()->fAccelTable, editing);
  Type("ABC");
  // Undo while editing is the editor's: the typed text goes, the box's placing stays.
  session.ChooseCommand(cUndo);
  session.WaitForIdle();
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(Editor()->Text(), "AB");
  EXPECT_NE(TextBox(), nullptr);
  // Any other command ends the editing.
  session.ChooseCommand(kRunCommand);
  session.WaitForIdle();
  EXPECT_EQ(Editor(), nullptr);
  EXPECT_EQ(session.App()->fAccelTable, plat::LoadAccelerators(GetResourceInstance(), "SHELL"));
}

// The menu's edit commands while a box is edited act on the editor, which follows the text's
// line count and widens for a pasted line.
TEST_F(InPlace, EditCommandsActOnTheEditorsText) {
  Settle();
  TNewAgeElectronicPaperText* box = Place(60, 60);
  TTextBoxEditor* editor = Editor();
  ASSERT_NE(editor, nullptr);
  Type("AB\rCD");
  const int twoLines = editor->Height();
  auto select = [&](int from, int to) { plat::SendMessage(editor->fHWindow, plat::EM_SETSEL, from, to); };
  auto command = [&](int16_t number) {
    session.ChooseCommand(number);
    session.WaitForIdle();
  };
  select(0, 0);
  command(106);  // Clear with no selection deletes the character after the caret
  EXPECT_EQ(editor->Text(), "B\r\nCD");
  select(0, -1);
  command(103);  // Cut: one line is left
  EXPECT_EQ(editor->Text(), "");
  EXPECT_EQ(editor->Height(), twoLines - editor->fLineHeight);
  command(101);  // Undo gives back the lines and the text
  EXPECT_EQ(editor->Text(), "B\r\nCD");
  EXPECT_EQ(editor->Height(), twoLines);
  // A pasted line wider than the editor widens it; the box takes the width + 4.
  const std::string wide(40, 'W');
  ASSERT_TRUE(plat::OpenClipboard(nullptr));
  plat::EmptyClipboard();
  plat::HANDLE block = plat::GlobalAlloc(plat::GHND, plat::DWORD(wide.size() + 1));
  std::memcpy(plat::GlobalLock(block), wide.c_str(), wide.size() + 1);
  plat::GlobalUnlock(block);
  plat::SetClipboardData(plat::CF_TEXT, block);
  plat::CloseClipboard();
  const int narrow = editor->Width();
  select(0, -1);
  command(105);
  EXPECT_EQ(editor->Text(), wide);
  EXPECT_GT(editor->Width(), narrow);
  EXPECT_EQ(editor->LineCount(), 1);
  const int widened = editor->Width();
  ASSERT_EQ(Choose(cArrowTool), 0);
  EXPECT_EQ(box->Width(), widened + 4);
  EXPECT_EQ(box->Text(), wide);
}

TEST_F(InPlace, AFontChosenWhileEditingReachesTheBoxWhenTheEditingEnds) {
  Settle();
  TNewAgeElectronicPaperText* box = Place(60, 60);
  ASSERT_NE(Editor(), nullptr);
  const int16_t before = box->fTextStyle.size;
  plat::SetDialogScripting(true);
  plat::LOGFONT big;
  skTextStyleToLogFont(&box->fTextStyle, &big);
  big.lfHeight = static_cast<int16_t>(-(before + 12));
  plat::QueueFontAnswer(false, big);  // Cancel changes nothing
  plat::QueueFontAnswer(true, big);
  for (int i = 0; i < 2; ++i) {
    session.ChooseCommand(cFont);
    session.WaitForIdle();
    ASSERT_NE(Editor(), nullptr) << "the dialog's focus change ends no editing";
  }
  EXPECT_EQ(box->fTextStyle.size, before);  // the box keeps its style while edited
  Type("X");
  Click(380, 260);
  EXPECT_GT(box->fTextStyle.size, before);
  plat::SetDialogScripting(false);
}

TEST_F(InPlace, StartingARunEndsTheEditingAndTheTextAreaIsNotPressedWhileRunning) {
  Settle();
  TNewAgeElectronicPaperText* box = Place(60, 60);
  Type("RUN");
  view->RunStateChanged(1);
  EXPECT_EQ(Editor(), nullptr);
  EXPECT_EQ(box->Text(), "RUN");
  SKRect r = box->GetTextRect();
  EXPECT_EQ(view->TextBoxAt(MakeSKPoint(r.left + 2, r.top + 2)), nullptr);
  view->RunStateChanged(0);
}

// The cursor shown with the mouse at the view point (the world's choice outside the regions).
struct Cursors : InPlace {
  int16_t CursorAt(int h, int v) {
    session.MoveTo(At(h, v));
    session.WaitForIdle();
    SKRegion* region = skNewRgnOrFail();
    view->DoSetCursor(MakeSKPoint(static_cast<int16_t>(h), static_cast<int16_t>(v)), region);
    skDisposeRgn(region);
    for (int16_t id : {1000, 1004, 1005, 1010, 1013, 1014})
      if (view->fCursor.number == id) return id;
    return view->fCursor.number == gDefaultCursor.number ? 0 : -1;
  }
};

TEST_F(Cursors, TextAreasGadgetsBodiesAndEmptySpace) {
  Settle();
  Box(5, -5, 2, 2, 5);  // a body from (80, 80) to (120, 120)
  TNewAgeElectronicPaperText* box = Place(200, 60);
  Type("TEXT");
  Click(380, 260);
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(Choose(cArrowTool), 0);
  SKRect r = box->GetTextRect();
  struct Case {
    const char* where;
    int h, v;
    int16_t cursor;
  };
  // With the arrow an unselected box is a gadget area; once selected, its text area is edited.
  EXPECT_EQ(CursorAt(r.left + 2, r.top + 2), 1013) << "unselected box";
  Click(r.left + 2, r.top + 2);
  const Case cases[] = {
      {"the selected box's text area", r.left + 2, r.top + 2, 1014},
      {"the box's edge", r.left - 3, r.top - 3, 1013},
      {"a body", 100, 100, 0},
      {"empty space", 350, 250, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CursorAt(c.h, c.v), c.cursor) << c.where;
  ASSERT_EQ(Choose(kZoomInTool), 0);
  EXPECT_EQ(CursorAt(350, 250), 1004);
  plat::NoteKeyEvent(plat::VK_SHIFT, true);
  EXPECT_EQ(CursorAt(351, 250), 1005) << "Shift turns the magnifier round";
  plat::NoteKeyEvent(plat::VK_SHIFT, false);
  // While running, a text area has no cursor of its own: the arrow's there says a press stops.
  ASSERT_EQ(Choose(cArrowTool), 0);
  view->RunStateChanged(1);
  EXPECT_EQ(CursorAt(r.left + 3, r.top + 2), 1010);
  view->RunStateChanged(0);
}

TEST_F(InPlace, TheScrollableAreaFollowsTheThingsAtMostEvery120Ticks) {
  Settle();
  plat::HeldClock held;
  view->RefreshScrollArea();
  // No things: the objects' area is the origin's point, the scroll area the view less 12
  // pixels each way around it, stretched to hold the view's centre.
  EXPECT_EQ(view->fObjectsArea.left, 0);
  EXPECT_EQ(view->fObjectsArea.right, 0);
  const Extended hw = view->fSize.h / 2, hh = view->fSize.v / 2;
  EXPECT_EQ(view->fScrollArea.left, -(hw - 6));
  EXPECT_EQ(view->fScrollArea.right, hw);
  EXPECT_EQ(view->fScrollArea.top, hh - 6);
  EXPECT_EQ(view->fScrollArea.bottom, -hh);
  Box(20, -5, 2, 2, 5);  // right edge at 420 pixels
  view->ScheduleAreaUpdate();
  session.AdvanceTicks(121);
  session.WaitForIdle();
  EXPECT_EQ(view->fObjectsArea.right, 420);
  Box(30, -5, 2, 2, 6);
  view->ScheduleAreaUpdate();
  session.AdvanceTicks(60);
  session.WaitForIdle();
  EXPECT_EQ(view->fObjectsArea.right, 420) << "not again within 120 ticks";
  session.AdvanceTicks(61);
  session.WaitForIdle();
  EXPECT_EQ(view->fObjectsArea.right, 620);
}

// A user's session with one box: three lines typed and ended with Tab, the box opened again,
// its last line deleted, and the editing ended by choosing Run.
TEST_F(InPlace, ThreeLinesEditedAgainAndEndedByTheRunCommand) {
  Settle();
  TNewAgeElectronicPaperText* box = Place(60, 60);
  ASSERT_NE(Editor(), nullptr);
  Type("ONE\rTWO\rTHREE");
  EXPECT_EQ(Editor()->LineCount(), 3);
  session.Key(Qt::Key_Tab, Qt::NoModifier, "\t");
  session.WaitForIdle();
  const int16_t threeLines = box->Height();
  Shot("InPlace.Scenario.1-three-lines");
  SKRect r = box->GetTextRect();
  Click(r.right - 2, r.bottom - 2);  // the text tool is still chosen: the box opens again
  TTextBoxEditor* editor = Editor();
  ASSERT_NE(editor, nullptr);
  const int16_t lineHeight = editor->fLineHeight;
  plat::SendMessage(editor->fHWindow, plat::EM_SETSEL, 8, -1);  // the line break and "THREE"
  session.Key(Qt::Key_Backspace, Qt::NoModifier, "\b");
  session.WaitForIdle();
  EXPECT_EQ(editor->LineCount(), 2);
  Shot("InPlace.Scenario.2-line-deleted");
  // Run from the menu: the command ends the editing before it goes on (the run itself ending
  // editing is tested above).
  session.ChooseCommand(kRunCommand);
  session.WaitForIdle();
  EXPECT_EQ(Editor(), nullptr);
  EXPECT_EQ(box->Text(), "ONE\r\nTWO");
  EXPECT_EQ(box->Height(), threeLines - lineHeight);
  QImage shown = session.Grab(window->PlatformWindow());
  session.WriteArtifact(shown, "InPlace.Scenario.3-run");
}

// A button's face is a hit area: a press there is tracked by the button inside its own run
// command, and the button acts only when released over its face.
TEST_F(InPlace, APressOnAButtonIsTrackedByItsRunCommand) {
  Settle();
  TActionButton* button = NewActionButton();
  button->Initialize();
  button->SetActionKind(kActionRunOrStop);
  TLink::LinkAdd(world, button);
  button->fPosition = MakeSKPoint(200, 100);
  button->fSize = MakeSKPoint(80, 30);
  button->fEnabled = 1;
  view->ResetCursorRegions();
  SKRect face = button->GetFaceRect();
  const int h = (face.left + face.right) / 2, v = (face.top + face.bottom) / 2;
  session.MoveTo(At(h, v));
  session.WaitForIdle();
  SKRegion* region = skNewRgnOrFail();
  view->DoSetCursor(MakeSKPoint(static_cast<int16_t>(h), static_cast<int16_t>(v)), region);
  skDisposeRgn(region);
  EXPECT_EQ(view->fCursor.number, 1000);
  // Dragged off the face and released: nothing is done.
  Drag(h, v, h + 150, v + 100);
  EXPECT_EQ(button->fPerformed, 0);
  EXPECT_EQ(button->fPressed, 0);
  session.Click(At(h, v));
  session.WaitForIdle();
  EXPECT_EQ(button->fPerformed, kActionRunOrStop);
  Shot("InPlace.Button");
  EXPECT_EQ(world->GetCurrentFrame(), -1) << "the button's run command computes no frame";
}


// A press that a running run carries ends when its button leaves the world; a stopped run
// takes no press.
TEST_F(InPlace, AHeldButtonLeavingTheWorldEndsTheCarriedPress) {
  TActionButton* button = NewActionButton();
  button->Initialize();
  button->SetActionKind(kActionRunOrStop);
  TLink::LinkAdd(world, button);
  world->RunToFrame(3, nullptr);
  world->GoToFrame(0, 0);
  TRunCmd* run = world->NewRunCommand(kRunCommand, 50, 0, 1);
  ASSERT_NE(run, nullptr);
  world->fRunState = 1;
  ASSERT_TRUE(world->ForwardToRunCmd(view, button, MakeSKPoint(210, 110)));
  EXPECT_EQ(run->fTarget, static_cast<RunDragTarget*>(button));
  EXPECT_EQ(button->fPressed, 1);
  TLink::LinkRemove(world, button);
  EXPECT_EQ(run->fTarget, nullptr);
  EXPECT_EQ(gRunTracking, 0);
  EXPECT_EQ(button->fPerformed, 0) << "a press that lost its button performs nothing";
  // A stopped run takes no press.
  run->Stop();
  EXPECT_FALSE(world->ForwardToRunCmd(view, button, MakeSKPoint(210, 110)));
  run->Free();
  world->fRunState = 0;
  button->Free();
}

}  // namespace
}  // namespace headless
