// Leaving with an unsaved world: File > Exit asks whether to save it; Cancel keeps the
// program and the world as they were; the question answered No ends the program.
#include <gtest/gtest.h>

#include "tests/xsession/sk_screen.h"

namespace {

using namespace xs;

TEST(QuitUnsaved, ExitAsksAboutAnUnsavedWorldAndCancelKeepsIt) {
  Sk sk;
  ASSERT_TRUE(sk.Started());
  WorldWindow w = WaitForWorldWindow(sk);
  ASSERT_TRUE(w);
  DrawRectangle(sk, w, {80, 60}, {180, 110});
  const QImage drawn = GrabScreen();

  const std::vector<Window> before = sk.Windows();
  ASSERT_TRUE(ChooseMenu(sk, 'f', "x"));
  Window question;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const Window& now : sk.Windows())
          if (now.id != sk.Frame().id && std::none_of(before.begin(), before.end(), [&](const Window& b) { return b.id == now.id; }))
            return bool(question = now);
        return false;
      },
      "the question about the unsaved world"));
  sk.WaitIdle();
  Save(GrabScreen(), "1-asked");
  // The question's text, copied as a user copies a message.
  Keys("ctrl+c");
  std::string text;
  WaitUntil([&] { return (text = ClipboardText()).find("Untitled #1") != std::string::npos; },
            "the question naming the world", ms(5000));
  EXPECT_NE(text.find("Save"), std::string::npos) << text;

  Keys("Escape");
  ASSERT_TRUE(WaitUntil([&] { return !sk.FindWindow(question.title) || sk.FindWindow(question.title).id != question.id; },
                        "the question to close"));
  sk.WaitIdle();
  EXPECT_TRUE(sk.Running()) << "Cancel keeps the program";
  EXPECT_FALSE(Changed(drawn, GrabScreen(), w.view)) << "and the world as it was";

  // Asked again, No leaves without saving.
  ASSERT_TRUE(ChooseMenu(sk, 'f', "x"));
  ASSERT_TRUE(WaitUntil([&] { return sk.Windows().size() > before.size(); }, "the question again"));
  sk.WaitIdle();
  Keys("alt+n");
  std::optional<int> status = sk.WaitForExit();
  ASSERT_TRUE(status.has_value()) << "No ends the program";
  EXPECT_EQ(*status, 0);
}

}  // namespace
