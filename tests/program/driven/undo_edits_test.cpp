// Undo, edit by edit: in the real program a user draws a world and edits it with every kind of
// edit the program offers: bodies and points made with the tools, moves, a rotation, handle
// drags, a point dropped on another body, property changes of every type, a view option, and a
// gadget moved and resized. After each edit Undo gives back the world's bytes (the world written
// to memory as a document is saved) from before it, and Undo again (one level: it redoes) those
// from after it. Twenty pixels make a metre, with the world origin at the view's top-left
// corner, so a view point (h, v) is the world point (h / 20, -v / 20).
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/document_window.h"
#include "app/property_commands.h"
#include "platform/window.h"
#include "run/textbox.h"
#include "tests/session/program_session.h"
#include "tests/world_objects.h"
#include "toolbox/failure.h"
#include "toolbox/object.h"
#include "toolbox/worldstream.h"
#include "world/equation.h"
#include "world/body_points.h"
#include "world/refframe.h"
#include "world/shape_masses.h"
#include "world/zeromass.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"
#include "app/app_commands.h"
#include "world/world_commands.h"

namespace {

constexpr int16_t kDocumentStreamKind = 2;

FourCharCode C(const char (&s)[5]) { return MakeFourCharCode(s); }

struct UndoScenario : ::testing::Test {
  UndoScenario() {
    if (!s.Started() || s.Documents().empty()) return;
    // Start-up does not register the instrument classes yet, and a document holding a text
    // box must read back (a second registration changes nothing).
    RegisterTextAndButtonClasses();
    skFinishClassRegistry();
    world = s.Documents()[0]->fSKWorld;
    window = world->fWindow;
    view = world->fMainView;
    if (!window || !view) return;
    // The untitled world's window where the user can reach it, whatever place start-up gives it.
    plat::HWND w = window->PlatformWindow();
    plat::MoveWindow(w, 10, 10, 470, 380, plat::TRUE);
    plat::ShowWindow(w, plat::SW_SHOWNORMAL);
    world->fRefFrame->fScale->SetValue(20);
    world->fRefFrame->SetOriginFromPoint(MakeSKPoint(0, 0));
    s.WaitForIdle();
  }

  // Until the world document names itself as the document of its world's changes, closing it
  // does not let go of the last change: it is committed here, before the program shuts down.
  ~UndoScenario() override {
    if (s.Started()) s.Program()->CommitLastCommand();
  }

  // The world as saving writes it, into memory.
  std::string Bytes() {
    std::string bytes;
    auto failed = CatchFailure([&] {
      std::vector<TStreamObject*> objects;
      for (int32_t i = 1; i <= world->fCount; ++i) objects.push_back(world->LinkedAt(i));
      TTagWriter* writer = WriteWorldObjects(objects, 1, world, kDocumentStreamKind, nullptr);
      if (!writer) return;
      Handle block = writer->DetachHandle();
      delete writer;
      bytes.assign(reinterpret_cast<const char*>(HandleData(block)), GetHandleSize(block));
      FreeHandle(block);
    });
    if (failed) ADD_FAILURE() << "the world could not be written: " << failed->code;
    return bytes;
  }
  static std::string FirstDifference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    if (i == a.size() && i == b.size()) return "none";
    std::string out = "at byte " + std::to_string(i) + " of " + std::to_string(a.size()) + "/" + std::to_string(b.size()) + ":";
    for (size_t j = i >= 8 ? i - 8 : 0; j < i + 8; ++j)
      out += " " + std::to_string(j < a.size() ? uint8_t(a[j]) : 0) + "/" + std::to_string(j < b.size() ? uint8_t(b[j]) : 0);
    return out;
  }

  // One edit: it changes the world; Undo gives the bytes from before, Undo again those after.
  void Edit(const std::string& name, const std::function<void()>& edit) {
    SCOPED_TRACE(name);
    const std::string before = Bytes();
    edit();
    const std::string after = Bytes();
    EXPECT_TRUE(after != before) << "the edit changed nothing";
    ASSERT_NE(s.Program()->fLastCommand, nullptr) << "the edit left nothing to undo";
    s.ChooseCommand(cUndo);
    s.WaitForIdle();
    EXPECT_EQ(FirstDifference(Bytes(), before), "none") << "undo";
    s.ChooseCommand(cUndo);
    s.WaitForIdle();
    EXPECT_EQ(FirstDifference(Bytes(), after), "none") << "redo";
    ++edits;
  }

  int16_t Choose(int16_t tool) { return s.HandleCommand(world, tool); }
  plat::POINT At(int h, int v) { return s.ScreenPoint(view, {h, v}); }
  void Drag(int h0, int v0, int h1, int v1, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    s.Gesture({[=, this] { s.Press(At(h0, v0), mods); }, [=, this] { s.MoveTo(At((h0 + h1) / 2, (v0 + v1) / 2)); },
               [=, this] { s.MoveTo(At(h1, v1)); }, [=, this] { s.Release(At(h1, v1)); }});
  }
  void Click(int h, int v, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    s.Gesture({[=, this] { s.Press(At(h, v), mods); }, [=, this] { s.Release(At(h, v)); }});
  }
  // A property change as a dialog item sends it, queued with the application, with undo.
  void Post(TTargetListCommand* command, TLink* target) {
    command->AddTarget(target);
    gApplication->PostCommand(command);
    s.WaitForIdle();
  }
  template <class T>
  std::vector<T*> All() {
    return ObjectsOf<T>(world);
  }
  static ExtTriple Pose(TThing* t) {
    ExtTriple p{0, 0, 0};
    t->GetWorldPose(&p, 1);
    return p;
  }
  // The main view's pixels, cut from the window's image, in view coordinates; also written to
  // the artifacts folder.
  QImage Shot(const std::string& step) {
    view->InvalAllWhole();
    s.WaitForIdle();
    QImage whole = s.Grab(window->PlatformWindow());
    s.WriteArtifact(whole, "UndoScenario." + step);
    plat::RECT frame{};
    plat::GetWindowRect(window->PlatformWindow(), &frame);
    plat::POINT origin = At(0, 0);
    return whole.copy(origin.x - frame.left, origin.y - frame.top, view->fSize.h, view->fSize.v);
  }
  static bool Dark(const QImage& image, int h, int v) { return qGray(image.pixel(h, v)) < 100; }
  static bool AnyDark(const QImage& image, SKRect r) {
    for (int v = r.top; v < r.bottom; ++v)
      for (int h = r.left; h < r.right; ++h)
        if (Dark(image, h, v)) return true;
    return false;
  }
  // A press on empty space first: the one right after activation starts nothing. It lands near
  // the main view's lower right corner, left of the vertical scroll bar.
  void Settle() { Click(view->fSize.h - 10, view->fSize.v - 10); }

  session::ProgramSession s;
  TUIWorld* world = nullptr;
  TDocumentWindow* window = nullptr;
  TMainWorldView* view = nullptr;
  int edits = 0;
};

TEST_F(UndoScenario, EveryKindOfEditIsUndoneAndRedoneToTheExactBytes) {
  ASSERT_NE(view, nullptr) << "the untitled world has its window";
  Settle();
  QImage empty = Shot("0-empty");
  EXPECT_FALSE(AnyDark(empty, {20, 20, 300, 200}));

  // Bodies, a point and an anchor, made with the tools.
  Edit("a rectangle dragged out", [&] {
    ASSERT_EQ(Choose(kRectangleTool), 0);
    Drag(40, 40, 120, 80);  // 4 by 2 metres about (4, -3)
  });
  Edit("a circle dragged out", [&] {
    ASSERT_EQ(Choose(kCircleTool), 0);
    Drag(200, 40, 240, 80);
  });
  Edit("a square dragged out", [&] {
    ASSERT_EQ(Choose(2502), 0);
    Drag(40, 140, 100, 170);
  });
  Edit("a point on the rectangle", [&] {
    ASSERT_EQ(Choose(2534), 0);
    Click(100, 60);
  });
  Edit("an anchor on the square", [&] {
    ASSERT_EQ(Choose(2505), 0);
    Click(60, 150);
  });
  std::vector<TShapeMass*> bodies = All<TShapeMass>();
  ASSERT_EQ(bodies.size(), 3u);
  TShapeMass *rect = bodies[0], *circle = bodies[1], *square = bodies[2];
  ASSERT_EQ(All<TPoint>().size(), 2u);
  TPoint* point = All<TPoint>()[0];
  EXPECT_EQ(point->fMass, rect);
  QImage drawn = Shot("1-drawn");
  EXPECT_TRUE(Dark(drawn, 40, 60)) << "the rectangle's left edge";
  EXPECT_TRUE(AnyDark(drawn, {196, 56, 204, 64})) << "the circle's left side";
  EXPECT_TRUE(Dark(drawn, 40, 155)) << "the square's left edge";

  // Moves, a rotation and handle drags with the arrow and rotate tools.
  Settle();
  Click(60, 50);  // selecting is no edit: the selection an undo gives back is the drag's
  Edit("the rectangle moved a metre right", [&] { Drag(60, 50, 80, 50); });
  EXPECT_NEAR(double(Pose(rect).x), 5.0, 1e-9);
  Settle();
  Drag(190, 30, 260, 90);  // the marquee over the circle
  ASSERT_TRUE(circle->IsSelected());
  Click(45, 165, Qt::ShiftModifier);  // and the square, away from its anchor
  ASSERT_TRUE(square->IsSelected());
  const Extended squareY = Pose(square).y;
  Edit("the circle and the square moved together", [&] { Drag(220, 60, 220, 100); });
  EXPECT_NEAR(double(Pose(circle).y), -5.0, 1e-9);
  EXPECT_NEAR(double(Pose(square).y), double(squareY - 2), 1e-9);
  Settle();
  Click(70, 50);  // only the rectangle
  Edit("the rectangle turned a quarter", [&] {
    ASSERT_EQ(Choose(kRotateTool), 0);
    Drag(140, 60, 100, 20);
  });
  EXPECT_NEAR(double(Pose(rect).third), 3.14159265358979 / 2, 1e-6);
  ASSERT_EQ(Choose(cArrowTool), 0);
  Settle();
  SKPoint centre;
  ExtTriple c = Pose(circle);
  view->WorldToViewPoint({c.x, c.y}, &centre);
  Click(SKPointH(centre), SKPointV(centre));
  ASSERT_TRUE(circle->IsSelected());
  const Extended width = circle->Width();
  Edit("the circle resized by its handle", [&] {
    int h = SKPointH(centre) + int(std::lround(double(width * 10))), v = SKPointV(centre) + int(std::lround(double(width * 10)));
    Drag(h, v, h + 20, v + 20);
  });
  EXPECT_NEAR(double(circle->Width()), double(width + 1), 1e-9);
  Settle();
  SKPoint at;
  ExtTriple p = Pose(point);
  view->WorldToViewPoint({p.x, p.y}, &at);
  c = Pose(circle);
  view->WorldToViewPoint({c.x, c.y}, &centre);
  Click(SKPointH(at), SKPointV(at));
  ASSERT_TRUE(point->IsSelected());
  Edit("the point dropped on the circle", [&] { Drag(SKPointH(at), SKPointV(at), SKPointH(centre), SKPointV(centre)); });
  EXPECT_EQ(point->fMass, circle);
  Shot("2-moved");

  // Property changes as the object dialogs send them: one of each kind of value.
  Settle();
  Edit("the circle's mass a formula", [&] {
    auto* command = NewSetValueObjectCommand();
    TEquation* value = NewEquation();
    value->SetText(PString("3*2"));
    command->ISetValueObjectCommand(1, world, 1, C("m___"), *value);
    value->Free();
    Post(command, circle);
  });
  Edit("the rectangle's density", [&] {
    auto* command = NewSetRealCommand();
    command->ISetRealCommand(1, world, 1, C("dens"), 2.5L);
    Post(command, rect);
  });
  Edit("the square's fill colour", [&] {
    auto* command = NewSetColorCommand();
    command->ISetColorCommand(1, world, 1, C("fiCo"), SKColor{0xFFFF, 0, 0});
    Post(command, square);
  });
  Edit("the point's name", [&] {
    auto* command = NewSetStringCommand();
    command->ISetStringCommand(1, world, 1, C("name"), PString("Pivot"));
    Post(command, point);
  });
  Edit("the circle's outline tracked", [&] {
    auto* command = NewSetBooleanCommand();
    command->ISetBooleanCommand(1, world, 1, C("trkO"), 1);
    Post(command, circle);
  });
  Edit("the rectangle's pen width", [&] {
    auto* command = NewSetPopupCommand();
    command->ISetPopupCommand(1, world, 1, C("thik"), 3);
    Post(command, rect);
  });
  Edit("the rectangle's text size", [&] {
    auto* command = NewSetShortCommand();
    command->ISetShortCommand(1, world, 1, C("sizT"), 18);
    Post(command, rect);
  });
  Edit("a view option of the world", [&] {
    auto* command = NewSetBooleanCommand();
    command->ISetBooleanCommand(1, world, 1, C("w   "), 1);
    Post(command, world);
  });
  QImage edited = Shot("3-properties");
  c = Pose(rect);
  view->WorldToViewPoint({c.x, c.y}, &centre);
  EXPECT_TRUE(Dark(edited, SKPointH(centre), SKPointV(centre) - 40)) << "the turned rectangle's top edge";
  EXPECT_FALSE(Dark(edited, SKPointH(centre) - 30, SKPointV(centre))) << "nothing where its long side was";

  // A gadget, moved and resized in window pixels.
  TNewAgeElectronicPaperText* note = NewNewAgeElectronicPaperText();
  note->Initialize();
  note->SetID(50);
  SKTextStyle style = note->fTextStyle;
  style.size = 12;
  note->SetStyle(style);
  note->fPosition = MakeSKPoint(300, 20);
  note->fSize = MakeSKPoint(120, 60);
  // Two lines: a box of one line is fitted below its own least height, so a document holding
  // it does not read back to the same bytes.
  note->SetTextBytes("Note\r\nof two lines");
  TLink::LinkAdd(world, note);
  Shot("4-note");  // its first drawing fits its height to its text
  Settle();
  Click(310, 30);
  ASSERT_TRUE(note->IsSelected());
  // Grabbed by its edge: a press inside a selected note's text area edits its text.
  Edit("the note moved by pixels", [&] { Drag(340, 22, 327, 39); });
  EXPECT_EQ(SKPointH(note->fPosition), 287);
  EXPECT_EQ(SKPointV(note->fPosition), 37);
  SKRect r = note->GetRect();
  Edit("the note widened by its corner", [&] { Drag(r.right, r.bottom, r.right + 30, r.bottom + 10); });
  EXPECT_EQ(note->GetRect().right, r.right + 30);
  QImage last = Shot("5-note-moved");
  EXPECT_TRUE(AnyDark(last, {291, 41, 330, 57})) << "the note's text at its new place";
  EXPECT_FALSE(AnyDark(last, {300, 20, 320, 35})) << "nothing left where it was";

  EXPECT_EQ(edits, 20);
}

}  // namespace
