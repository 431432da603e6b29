// Undo, edit by edit, as a user edits a world: bodies, a point and an anchor made with the
// tools; moves, a rotation, a handle drag and a point dropped on another body with the arrow
// and the rotate tool; a text size and a view option from the menus; a text box made, moved
// and resized. After each edit Edit > Undo gives back the world's saved bytes from before it,
// and Edit > Redo those from after it. The view shows 100 pixels a metre, the world's origin at
// its top left.
#include <gtest/gtest.h>

#include <functional>

#include "tests/scenarios/user_steps.h"
#include "tests/xsession/expected_failure.h"

namespace {

using namespace xs;

struct UndoEdits : ::testing::Test {
  std::string folder = FreshFolder("documents");
  Sk sk;
  WorldWindow w;
  int saves = 0;
  std::string last;  // the world's bytes after the last edit

  void SetUp() override {
    ASSERT_TRUE(sk.Started());
    w = WaitForWorldWindow(sk);
    ASSERT_TRUE(w);
  }

  std::string Saved() {
    const std::string path = folder + "/" + std::to_string(++saves) + ".sk";
    SaveAs(sk, path);
    // Back from the dialog, a click on the world window's caption: the press right after its
    // activation would start nothing.
    Click(w.caption.center());
    sk.WaitIdle();
    return FileBytes(path);
  }
  QPoint At(int x, int y) const { return w.At(x, y); }
  void Tool(int top, int cell = 0) {
    ChooseTool(sk, w, top, cell);
    sk.WaitIdle();
  }
  void DragIn(QPoint from, QPoint to) {
    Drag(At(from.x(), from.y()), At(to.x(), to.y()), 16);
    sk.WaitIdle();
  }
  void ClickIn(QPoint at) {
    Click(At(at.x(), at.y()));
    sk.WaitIdle();
  }

  // One edit: it changes the world; Undo gives back what the view showed before it, Redo what
  // it showed after it, and the world saved after the redo differs from the one saved before.
  // (A save ends what can be undone, so the saved bytes are compared once, at the end.)
  void Edit(const std::string& name, const std::function<void()>& edit) {
    SCOPED_TRACE(name);
    if (last.empty()) last = Saved();
    const std::string before = last;
    const QImage shown = GrabScreen();
    edit();
    sk.WaitIdle();
    const QImage after = GrabScreen();
    EXPECT_TRUE(Changed(shown, after, w.view)) << "the edit shows";
    ASSERT_TRUE(ChooseMenu(sk, 'e', "u"));
    sk.WaitIdle();
    const QImage undone = GrabScreen();
    EXPECT_FALSE(Changed(shown, undone, w.view)) << "undo shows the world from before the edit";
    ASSERT_TRUE(ChooseMenu(sk, 'e', "r"));
    sk.WaitIdle();
    EXPECT_FALSE(Changed(after, GrabScreen(), w.view)) << "redo shows the world from after it";
    last = Saved();
    EXPECT_TRUE(last != before) << "the edit changed the saved world";
    Save(undone, std::to_string(saves) + "-undone-" + name.substr(0, 20));
    Save(after, std::to_string(saves) + "-" + name.substr(0, 20));
  }
  // The last edit of a test: Undo gives back the view from before it and, saved, the world's
  // bytes from before it.
  void LastEdit(const std::string& name, const std::function<void()>& edit) {
    SCOPED_TRACE(name);
    const std::string before = Saved();  // with the selection the edit starts from
    const QImage shown = GrabScreen();
    edit();
    sk.WaitIdle();
    EXPECT_TRUE(Changed(shown, GrabScreen(), w.view)) << "the edit shows";
    Save(GrabScreen(), "last-" + name.substr(0, 20));
    ASSERT_TRUE(ChooseMenu(sk, 'e', "u"));
    sk.WaitIdle();
    EXPECT_FALSE(Changed(shown, GrabScreen(), w.view)) << "undo shows the world from before the edit";
    EXPECT_TRUE(Saved() == before) << "undo gives back the world's bytes from before the edit";
  }
  // Menus a failed step left open, closed.
  void CloseMenus() {
    for (int i = 0; i < 3 && !sk.Popups().empty(); ++i) {
      Keys("Escape");
      sk.WaitIdle();
    }
  }

  // The world the moves start from: a rectangle 1.2 by 0.6 m, a circle 0.6 m across, a square,
  // a point on the rectangle and an anchor on the square.
  void Draw() {
    Tool(strip::kRectangles);
    DragIn({40, 40}, {160, 100});
    Settle();
    Tool(strip::kCircle);
    DragIn({220, 40}, {280, 100});
    Settle();
    Tool(strip::kRectangles, 1);
    DragIn({40, 160}, {100, 220});
    Settle();
    Tool(strip::kMisc);
    ClickIn({140, 70});
    Settle();
    Tool(strip::kMisc, 1);
    ClickIn({60, 180});
    Tool(strip::kArrow);
  }
  // A click on the world window's caption between two drawings.
  void Settle() {
    Click(w.caption.center());
    sk.WaitIdle();
  }
};

TEST_F(UndoEdits, BodiesAPointAndAnAnchorMadeWithTheTools) {
  const QImage empty = GrabScreen();
  Edit("a rectangle dragged out", [&] {
    Tool(strip::kRectangles);
    DragIn({40, 40}, {160, 100});
  });
  Edit("a circle dragged out", [&] {
    Tool(strip::kCircle);
    DragIn({220, 40}, {280, 100});
  });
  Edit("a square dragged out", [&] {
    Tool(strip::kRectangles, 1);
    DragIn({40, 160}, {100, 220});
  });
  Edit("a point on the rectangle", [&] {
    Tool(strip::kMisc);
    ClickIn({140, 70});
  });
  LastEdit("an anchor on the square", [&] {
    Tool(strip::kMisc, 1);
    ClickIn({60, 180});
  });
  const QImage drawn = GrabScreen();
  EXPECT_TRUE(Changed(empty, drawn, QRect(At(38, 38), At(162, 102)))) << "the rectangle shows";
  EXPECT_TRUE(Changed(empty, drawn, QRect(At(218, 38), At(282, 102)))) << "the circle shows";
  EXPECT_TRUE(Changed(empty, drawn, QRect(At(38, 158), At(102, 222)))) << "the square shows";
}

TEST_F(UndoEdits, MovesATurnAHandleAndAPointDroppedOnAnotherBody) {
  Draw();
  ClickIn({70, 50});  // selecting is no edit
  Edit("the rectangle moved right", [&] { DragIn({70, 50}, {110, 50}); });
  // The circle by a marquee, the square added with Shift, both moved down together.
  ClickIn({350, 250});
  DragIn({210, 30}, {290, 110});
  KeyDown("shift");
  ClickIn({90, 210});
  KeyUp("shift");
  Edit("the circle and the square moved together", [&] { DragIn({265, 70}, {265, 110}); });
  // The point, now at (1.8, -0.7) with the rectangle, dropped on the circle's centre.
  ClickIn({180, 70});
  Edit("the point dropped on the circle", [&] { DragIn({180, 70}, {250, 110}); });
  ClickIn({350, 250});
  ClickIn({100, 50});
  Edit("the rectangle turned a quarter", [&] {
    Tool(strip::kRotate);
    DragIn({190, 70}, {140, 20});
  });
  Tool(strip::kArrow);
  ClickIn({350, 250});
  ClickIn({265, 125});
  LastEdit("the circle resized by its handle", [&] { DragIn({280, 140}, {300, 160}); });
}

TEST_F(UndoEdits, ATextSizeAViewOptionAndATextBox) {
  Draw();
  ClickIn({70, 50});
  ExpectedToFail("Object > Small, Medium and Large Text are disabled with a body selected", [&] {
    Edit("the rectangle's text size", [&] { ASSERT_TRUE(ChooseMenu(sk, 'o', "a")); });
  });
  CloseMenus();
  ExpectedToFail("World > Grid, a view option of the world, leaves nothing to undo", [&] {
    Edit("the grid shown", [&] { ASSERT_TRUE(ChooseMenu(sk, 'w', "g")); });
  });
  CloseMenus();
  ExpectedToFail("a click with the text tool shows no text box to type into, so none is written, moved or resized",
                 [&] {
    Edit("a text box written", [&] {
      Tool(strip::kText);
      ClickIn({200, 200});
      Type("Note");
      Keys("Return");
      Type("of two lines");
      Tool(strip::kArrow);
      ClickIn({350, 250});
    });
    Save(GrabScreen(), "text-box");
    ClickIn({205, 205});
    Edit("the text box moved by its edge", [&] { DragIn({240, 201}, {227, 218}); });
    LastEdit("the text box widened by its corner", [&] { DragIn({260, 230}, {290, 240}); });
  });
}

}  // namespace
