// A user edits the world through its dialogs: three discs drawn with the circle tool, a spring
// between the first two and a rope from the second to the third. A double click on a body
// opens its dialog, where the mass becomes a number and then a formula and the colour and
// material change; the spring's constant becomes a formula the run takes; the rope's dialog,
// the world's units, the simulation settings and the force fields open and Cancel leaves the
// world as it was. OK keeps every change and leaves nothing to undo; Cancel gives back the
// world's exact bytes (as saved).
#include <gtest/gtest.h>


#include "tests/scenarios/user_steps.h"
#include "tests/xsession/expected_failure.h"

namespace {

using namespace xs;

// The body dialog's template: its size and the centres of its items, in template units.
const QSize kBody(224, 212);
const QPointF kMaterial(120, 120), kColour(120, 136), kBodyCancel(195, 201);

struct ObjectDialogs : ::testing::Test {
  std::string folder = FreshFolder("documents");
  Sk sk;
  WorldWindow w;
  int saves = 0;

  // Three discs 0.4 m across, a spring from the first to the second, a rope from the second
  // to the third (the tools' points at the discs' centres).
  void SetUp() override {
    ASSERT_TRUE(sk.Started());
    w = WaitForWorldWindow(sk);
    ASSERT_TRUE(w);
    for (QPoint centre : {QPoint(80, 180), QPoint(280, 180), QPoint(180, 60)}) {
      ChooseTool(sk, w, strip::kCircle);
      sk.WaitIdle();
      Drag(w.At(centre.x() - 20, centre.y() - 20), w.At(centre.x() + 20, centre.y() + 20));
      sk.WaitIdle();
    }
    ChooseTool(sk, w, strip::kActive);
    sk.WaitIdle();
    Drag(w.At(80, 180), w.At(280, 180), 16);
    sk.WaitIdle();
    ChooseTool(sk, w, strip::kRealPassive, 3);
    sk.WaitIdle();
    Drag(w.At(280, 180), w.At(180, 60), 16);
    sk.WaitIdle();
    ChooseTool(sk, w, strip::kArrow);
    sk.WaitIdle();
    Click(w.At(380, 260));  // empty space: nothing selected
    sk.WaitIdle();
    Save(GrabScreen(), "0-world");
  }

  // The world as a save writes it.
  std::string Saved() {
    const std::string path = folder + "/" + std::to_string(++saves) + ".sk";
    SaveAs(sk, path);
    return FileBytes(path);
  }

  // The dialog a double click at the view's point opens, with the title `title`.
  Window Open(QPoint at, const std::string& title) {
    DoubleClick(w.At(at.x(), at.y()));
    Window dialog = sk.WaitForWindow(title, ms(8000));
    EXPECT_TRUE(dialog) << "a double click opens the " << title << " dialog";
    sk.WaitIdle();
    return dialog;
  }
  // OK (Return) or Cancel (Escape), and the dialog gone.
  void Close(const std::string& title, bool ok) {
    Keys(ok ? "Return" : "Escape");
    EXPECT_TRUE(sk.WaitForNoWindow(title));
    sk.WaitIdle();
  }
  void Choose(const Window& dialog, QPointF item, int entry) { ChooseListEntry(sk, DialogPoint(dialog, kBody, item), entry); }
};

// A point of the first disc away from its centre's point, of the spring and of the rope.
const QPoint kDisc(80, 195), kSpring(180, 180), kRope(230, 120);

TEST_F(ObjectDialogs, ABodysMassColourAndMaterialThroughItsDialog) {
  // The mass 2 and the fill colour red; OK keeps them, with nothing to undo.
  Window dialog = Open(kDisc, "Body");
  ASSERT_TRUE(dialog);
  const std::string first = FocusedFieldText();
  EXPECT_FALSE(first.empty()) << "the dialog shows the body's mass";
  Choose(dialog, kColour, 2);
  const QImage red = GrabScreen();
  Save(red, "1-edited");
  const QPoint colour = DialogPoint(dialog, kBody, kColour);
  EXPECT_GT(CountOf(red.copy(QRect(colour - QPoint(60, 10), colour + QPoint(60, 10))), 0xFF0000), 40)
      << "the colour drop-down shows the red swatch";
  Click(DialogPoint(dialog, kBody, QPointF(120, 12)));  // the mass field
  Keys("ctrl+a");
  Type("2");
  Keys("Tab");
  Close("Body", true);
  const std::string kept = Saved();
  Keys("ctrl+z");
  sk.WaitIdle();
  EXPECT_TRUE(Saved() == kept) << "a finished dialog is not offered for undo";

  // Opened again: another mass, then Cancel: the world's bytes are those it had.
  ASSERT_TRUE(Open(kDisc, "Body"));
  EXPECT_EQ(FocusedFieldText(), "2.00") << "in the world's units, with two digits";
  EXPECT_GT(CountOf(Grab(QRect(colour - QPoint(60, 10), colour + QPoint(60, 10))), 0xFF0000), 40)
      << "the body's colour is red";
  Type("5");
  Keys("Tab");
  Close("Body", false);
  EXPECT_TRUE(Saved() == kept) << "Cancel gives back the body as it was";

  // A formula for the mass.
  ASSERT_TRUE(Open(kDisc, "Body"));
  Type("2+time");
  Keys("Tab");
  Save(GrabScreen(), "2-formula");
  Close("Body", true);
  ASSERT_TRUE(Open(kDisc, "Body"));
  EXPECT_EQ(FocusedFieldText(), "2+time") << "the mass is the formula";
  Close("Body", false);
  EXPECT_NE(Saved().find("2+time"), std::string::npos) << "the document holds the formula";

  // A material: steel's density gives the mass, a number again.
  dialog = Open(kDisc, "Body");
  ASSERT_TRUE(dialog);
  Choose(dialog, kMaterial, 2);
  Save(GrabScreen(), "3-material");
  Close("Body", true);
  ASSERT_TRUE(Open(kDisc, "Body"));
  const std::string steel = FocusedFieldText();
  EXPECT_NE(steel, "2+time");
  EXPECT_GT(std::atof(steel.c_str()), 0) << steel;
  Close("Body", false);
}

TEST_F(ObjectDialogs, ASpringsConstantBecomesAFormulaTheRunTakes) {
  ASSERT_TRUE(Open(kSpring, "Spring"));
  Save(GrabScreen(), "1-spring");
  Type("10*time");
  Keys("Tab");
  Close("Spring", true);
  ASSERT_TRUE(Open(kSpring, "Spring"));
  EXPECT_EQ(FocusedFieldText(), "10*time");
  Close("Spring", false);

  // The run takes the world with the formula: frames go by and no alert comes. (It is stopped
  // at once: under gravity the spring stiffening with time soon makes the bodies' accelerations
  // pass the settings' limit, which the run reports.)
  const std::vector<Window> before = sk.Windows();
  const QImage still = GrabScreen();
  ASSERT_TRUE(ChooseMenu(sk, 'r', "r"));
  EXPECT_TRUE(WaitUntil([&] { return Changed(still, GrabScreen(), w.indicator); }, "the frames of the run"));
  ASSERT_TRUE(ChooseMenu(sk, 'r', "s"));
  sk.WaitIdle();
  Save(GrabScreen(), "2-run");
  EXPECT_EQ(sk.Windows().size(), before.size()) << "no alert about the spring's formula";
}

TEST_F(ObjectDialogs, TheRopesDialogOpensAndCancelLeavesTheWorld) {
  Click(w.At(kRope.x(), kRope.y()));  // selected first: the double click selects it too
  sk.WaitIdle();
  const std::string kept = Saved();
  ASSERT_TRUE(Open(kRope, "Rope"));
  Save(GrabScreen(), "1-rope");
  const std::string length = FocusedFieldText();
  EXPECT_EQ(length, "1.56") << "the rope's length as drawn, from (2.8, -1.8) to (1.8, -0.6)";
  Type("3");
  Keys("Tab");
  Close("Rope", false);
  EXPECT_TRUE(Saved() == kept) << "Cancel gives back the rope as it was";
}

// The world's own dialogs, each from its World menu item; Cancel leaves the world's bytes as
// they were. (The units a dialog composes to show its values, "m/s^2" and the like, stay in the
// world's list of composed units, which a save writes: the bytes are taken once every dialog
// has been shown.)
TEST_F(ObjectDialogs, TheUnitsTheSettingsAndTheForceFieldsOpenAndCancelLeavesTheWorld) {
  auto openEach = [&](const std::string& step) {
    // Its letter is Scroll Bars' too: the second press of it goes on to it.
    ASSERT_TRUE(ChooseMenu(sk, 'w', "b b Return")) << "World > Units and Numbers...";
    ASSERT_TRUE(sk.WaitForWindow("Units and numbers", ms(4000)));
    sk.WaitIdle();
    Save(GrabScreen(), step + "-units");
    Type("5");
    Close("Units and numbers", false);

    // The radio of the engine's preset is on from the start; another one shows when clicked.
    ASSERT_TRUE(ChooseMenu(sk, 'w', "l")) << "World > Simulation Settings...";
    Window settings = sk.WaitForWindow("Simulation settings", ms(4000));
    ASSERT_TRUE(settings);
    sk.WaitIdle();
    const QImage opened = GrabScreen();
    Click(DialogPoint(settings, QSize(232, 84), QPointF(14, 40)));  // Accurate
    sk.WaitIdle();
    EXPECT_TRUE(Changed(opened, GrabScreen(), settings.rect));
    Close("Simulation settings", false);

    // The four force fields of a new world, by their items' letters.
    const std::pair<const char*, const char*> fields[] = {
        {"v", "Gravity"}, {"a", "Air resistance"}, {"e", "Electric force"}, {"m", "Custom force"}};
    for (const auto& [letter, title] : fields) {
      ASSERT_TRUE(ChooseMenu(sk, 'w', letter)) << title;
      EXPECT_TRUE(sk.WaitForWindow(title, ms(4000))) << "World > " << title << "...";
      sk.WaitIdle();
      Save(GrabScreen(), step + "-" + title);
      Close(title, false);
    }
  };
  openEach("1");
  const std::string kept = Saved();
  openEach("2");
  EXPECT_TRUE(Saved() == kept);

}

// World > Background Colour...: a colour typed into the colour dialog shows in the view and
// is saved with the world.
TEST_F(ObjectDialogs, ABackgroundColourCountsAsAChange) {
  const std::string kept = Saved();
  WaitForStillScreen(ms(300), kDefaultWait, sk.Pid());
  const QImage before = GrabScreen();
  ASSERT_TRUE(ChooseMenu(sk, 'w', "k")) << "World > Background Colour...";
  ASSERT_TRUE(sk.WaitForWindow("Select Color", ms(4000)));
  sk.WaitForActive("Select Color");
  sk.WaitIdle();
  Keys("alt+h");  // the colour's HTML field
  Keys("ctrl+a");
  Type("#ffff00");
  Keys("Return");
  ASSERT_TRUE(sk.WaitForNoWindow("Select Color"));
  sk.WaitIdle();
  // The view redrawn in its new colour where the dialog was.
  WaitForStillScreen(ms(300), kDefaultWait, sk.Pid());
  const QImage after = GrabScreen();
  Save(after, "1-yellow");
  const QPoint empty = w.At(380, 260);
  EXPECT_NE(before.pixel(empty), after.pixel(empty)) << "the view's background changed";
  EXPECT_EQ(after.pixel(empty) & 0xFFFFFF, QColor(255, 255, 0).rgb() & 0xFFFFFF);
  EXPECT_FALSE(Saved() == kept) << "the colour is saved with the world";
}

}  // namespace
