// A user's session that meets bad input: a document cut short and a document with a damaged
// record opened from File > Open, a formula with a syntax error typed into a body's dialog and
// a zoom of 0. Each is refused with its own message, and the world the user has open stays as
// it was: still in front and unsaved, its saved file's bytes unchanged, and what it shows.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/scenarios/user_steps.h"
#include "tests/xsession/expected_failure.h"

namespace {

using namespace xs;

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The document with its last object's first record tag changed to one that names no record.
std::string Damaged(std::string bytes) {
  size_t at = std::string::npos;
  for (size_t i = 4; i + 4 < bytes.size(); ++i)
    if (uint8_t(bytes[i]) == 0xFF && uint8_t(bytes[i + 1]) == 0xFF && (bytes[i + 4] == 0x13 || bytes[i + 4] == 0x14)) at = i;
  if (at == std::string::npos) return {};
  bytes[at + 4] = '\x7F';
  bytes[at + 5] = '\x7E';
  return bytes;
}

struct BadInput : ::testing::Test {
  std::string folder = FreshFolder("documents");
  std::string kept = folder + "/kept.sk";
  std::string keptBytes;
  Sk sk;
  WorldWindow w;
  QImage shown;  // the user's world as it shows, unsaved

  // The user's world: a box, saved, then a circle drawn and not saved.
  void SetUp() override {
    ASSERT_TRUE(sk.Started());
    w = WaitForWorldWindow(sk);
    ASSERT_TRUE(w);
    ChooseTool(sk, w, strip::kRectangles);
    sk.WaitIdle();
    Drag(w.At(60, 60), w.At(260, 110));
    sk.WaitIdle();
    SaveAs(sk, kept);
    keptBytes = FileBytes(kept);
    ASSERT_EQ(keptBytes.substr(0, 4), "JqqX");
    ChooseTool(sk, w, strip::kCircle);
    sk.WaitIdle();
    Drag(w.At(300, 150), w.At(340, 190));
    sk.WaitIdle();
    ChooseTool(sk, w, strip::kArrow);
    sk.WaitIdle();
    shown = GrabScreen();
    Save(shown, "0-the-users-world");
  }

  // The user's world is still in front as it was, unsaved, and its file as saved.
  void Untouched(const std::string& what) {
    SCOPED_TRACE(what);
    sk.WaitIdle();
    EXPECT_TRUE(sk.Running());
    WorldWindow now = FindWorldWindow(GrabScreen(), sk.Frame().rect);
    EXPECT_EQ(now.caption, w.caption) << "the user's world window is the active one, in its place";
    EXPECT_FALSE(Changed(shown, GrabScreen(), w.view)) << "and shows what it showed";
    EXPECT_EQ(FileBytes(kept), keptBytes);
  }

  // The alert a step shows, its text read as a user reads a message (copied with Ctrl+C),
  // closed with Return.
  void Alert(const std::vector<Window>& before, const std::string& says, const std::string& notSays = "") {
    Window alert = WaitForNewWindow(sk, before);
    ASSERT_TRUE(alert) << "refused with an alert";
    sk.WaitIdle();
    Save(GrabScreen(), "alert-" + says.substr(0, 12));
    const std::string text = MessageText(says);
    EXPECT_NE(text.find(says), std::string::npos) << text;
    EXPECT_EQ(text.find(alert.title), 0u) << "the caption comes first: " << text;
    if (!notSays.empty()) {
      EXPECT_EQ(text.find(notSays), std::string::npos) << text;
    }
    Keys("Return");
    EXPECT_TRUE(WaitUntil([&] { return !sk.FindWindow(alert.title) || sk.FindWindow(alert.title).id != alert.id; },
                          "the alert to close"));
  }
};

struct RefusedDocument {
  const char* name;
  const char* reason;
};

TEST_F(BadInput, DamagedDocumentsAreRefusedWithTheirMessagesAndTheWorldStays) {
  Write(folder + "/cut.sk", keptBytes.substr(0, keptBytes.size() / 2));
  const std::string broken = Damaged(keptBytes);
  ASSERT_FALSE(broken.empty()) << "an object's section in the saved world";
  Write(folder + "/damaged.sk", broken);
  const RefusedDocument refused[] = {{"cut.sk", "the data ended before it was complete"},
                                     {"damaged.sk", "the document cannot be read"}};
  for (const RefusedDocument& r : refused) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(ChooseMenu(sk, 'f', "o"));
    ASSERT_TRUE(sk.WaitForWindow("Open"));
    sk.WaitForActive("Open");
    sk.WaitIdle();
    const std::vector<Window> before = sk.Windows();
    Type(folder + "/" + r.name);
    Keys("Return");
    Alert(before, r.reason);
    Untouched(r.name);
  }

  // The world is still unsaved: leaving asks about it, by the name it was saved under.
  ASSERT_TRUE(ChooseMenu(sk, 'f', "x"));
  const std::vector<Window> none;
  ASSERT_TRUE(WaitForNewWindow(sk, none));
  sk.WaitIdle();
  const std::string question = MessageText("kept");
  EXPECT_NE(question.find("kept"), std::string::npos) << question;
  Keys("Escape");
  sk.WaitIdle();
  Untouched("leaving cancelled");
}

TEST_F(BadInput, AFormulaWithASyntaxErrorIsRefusedAndTheMassKept) {
  DoubleClick(w.At(160, 85));
  ASSERT_TRUE(sk.WaitForWindow("Body"));
  sk.WaitIdle();
  const std::string mass = FocusedFieldText();
  const std::vector<Window> dialog = sk.Windows();
  Type("2*(3+");
  // Leaving the field refuses the formula with an alert that names what is wrong with it (not
  // the engine's general error) and offers the previous text back.
  Keys("Tab");
  Alert(dialog, "take back the previous text", "the simulation reported an error");
  sk.WaitIdle();
  Save(GrabScreen(), "1-formula-refused");
  ASSERT_TRUE(sk.FindWindow("Body")) << "the dialog stays for the mass to be mended";
  Keys("Escape");
  ASSERT_TRUE(sk.WaitForNoWindow("Body"));

  DoubleClick(w.At(160, 85));
  ASSERT_TRUE(sk.WaitForWindow("Body"));
  sk.WaitIdle();
  EXPECT_EQ(FocusedFieldText(), mass) << "the body keeps its mass";
  Keys("Escape");
  ASSERT_TRUE(sk.WaitForNoWindow("Body"));
  EXPECT_EQ(FileBytes(kept), keptBytes);
}

TEST_F(BadInput, AZoomOfZeroChangesNothing) {
  ExpectedToFail("no zoom dialog opens: a double click on the magnifier of the tool strip opens nothing", [&] {
    DoubleClick(w.Tool(strip::kZoom));
    Window zoom = WaitForNewWindow(sk, {}, ms(4000));
    ASSERT_TRUE(zoom) << "the zoom dialog";
    sk.WaitIdle();
    Type("0");
    Keys("Return");
    sk.WaitIdle();
    Untouched("a zoom of 0");
  });
}

}  // namespace
