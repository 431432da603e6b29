#include "toolbox/failure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>

#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "toolbox/blocks.h"
#include "toolbox/memory_testing.h"

namespace {

// A failure raised three regions deep, with blocks held in every frame: the inner regions
// release and pass on, the outer one resumes with the failure's code and message.
TEST(FailureChain, DeepFailureReachesTheResumingHandlerReleasingOnTheWay) {
  InitMemoryModule();
  const int before = memtest::LiveHandles();
  std::vector<std::string> order;
  Handle released = nullptr;

  auto failure = Guard(
      [&] {
        UniqueHandle outerBlock(AllocHandle(100));
        OnFailure(
            [&] {
              Handle mid = AllocHandle(50);
              released = mid;
              OnFailure(
                  [&] {
                    UniqueHandle inner(AllocHandle(10));
                    std::vector<int> plain(1000, 7);  // ordinary RAII memory as well
                    RaiseFailure(-43, MakeMessage(1200, 3));
                  },
                  [&](const Failure& f) {
                    order.push_back("inner " + std::to_string(f.code));
                  });
              ADD_FAILURE() << "resumed into the raising code";
            },
            [&](const Failure& f) {
              order.push_back("middle " + std::to_string(f.message));
              FreeHandle(released);
            });
        ADD_FAILURE() << "passed a region that only releases";
      },
      [&](const Failure&) {
        order.push_back("outer");
        EXPECT_EQ(FailureChainHead(), nullptr) << "a handler runs off the chain";
        return Handled::Resume;
      });

  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->code, -43);
  EXPECT_EQ(failure->message, MakeMessage(1200, 3));
  EXPECT_EQ(order, (std::vector<std::string>{"inner -43", "middle " +
                                                 std::to_string(MakeMessage(1200, 3)),
                                             "outer"}));
  EXPECT_EQ(memtest::LiveHandles(), before);
  EXPECT_EQ(FailureChainHead(), nullptr);
}

TEST(FailureChain, ResumeEndsTheFailureAndCancellationUnwindsLikeAnyOther) {
  int outerRan = 0;
  auto outer = Guard(
      [&] {
        auto inner = CatchFailure([] { RaiseFailure(kCancelled, 0); });
        ASSERT_TRUE(inner.has_value());
        EXPECT_EQ(inner->code, 0);
      },
      [&](const Failure&) {
        ++outerRan;
        return Handled::Resume;
      });
  EXPECT_FALSE(outer.has_value());
  EXPECT_EQ(outerRan, 0);
  EXPECT_FALSE(CatchFailure([] {}).has_value());
}

TEST(FailureChain, HandlerRaisingItsOwnFailureTravelsFromTheNextOuterRecord) {
  auto f = CatchFailure([] {
    Guard([] { RaiseFailure(-108, 0); },
          [](const Failure&) -> Handled { RaiseFailure(-36, 7); });
  });
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->code, -36);
  EXPECT_EQ(f->message, 7);
}

TEST(FailureChain, RaiseHelpers) {
  struct Case {
    const char* name;
    void (*raise)();
    int16_t code;
    int32_t message;
  };
  const Case cases[] = {
      {"with message", [] { RaiseFailureWithMessage(-39, 0, 55); }, -39, 55},
      {"first message wins", [] { RaiseFailureWithMessage(-39, 9, 55); }, -39, 9},
      {"FailIfNull", [] { FailIfNull(nullptr); }, -108, 0},
      {"FailIfZero", [] { FailIfZero(0); }, 2, 0},
      {"FailOnError", [] { FailOnError(-51); }, -51, 0},
      {"bad_alloc is memory full", [] { throw std::bad_alloc(); }, -108, 0},
  };
  for (const Case& c : cases) {
    auto f = CatchFailure(c.raise);
    ASSERT_TRUE(f.has_value()) << c.name;
    EXPECT_EQ(f->code, c.code) << c.name;
    EXPECT_EQ(f->message, c.message) << c.name;
  }
  int x = 1;
  EXPECT_FALSE(CatchFailure([&] {
                 FailIfNull(&x);
                 FailIfZero(5);
                 FailOnError(0);
               }).has_value());
}

TEST(FailureChain, ForEachVisitsInnermostFirstWithoutChangingTheChain) {
  FailureRecord outer, inner;
  PushFailureHandler(&outer, nullptr, reinterpret_cast<void*>(1));
  PushFailureHandler(&inner, nullptr, reinterpret_cast<void*>(2));
  static std::vector<intptr_t> seen;
  seen.clear();
  ForEachFailureHandler([](FailureRecord* r) { seen.push_back(reinterpret_cast<intptr_t>(r->context)); });
  EXPECT_EQ(seen, (std::vector<intptr_t>{2, 1}));
  EXPECT_EQ(FailureChainHead(), &inner);
  PopFailureHandler(&outer);  // out of order: still taken out
  EXPECT_EQ(FailureChainHead(), &inner);
  EXPECT_EQ(inner.next, nullptr);
  PopFailureHandler(&inner);
  EXPECT_EQ(FailureChainHead(), nullptr);
}

[[noreturn]] void ExitSeven(int16_t) { std::exit(7); }

// A failure without a handler in a real application with test scripting on and no responder.
void RaiseWithNobodyToAnswer() {
  static int argc = 1;
  static char name[] = "toolbox_tests";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  SetNoHandlerExit(ExitSeven);
  plat::SetDialogScripting(true);
  RaiseFailure(-108, 0);
  std::exit(0);
}

// With only releasing regions, the failure shows its box after the last one has released and
// ends the program; the raising code never goes on.
TEST(FailureChainDeathTest, NoHandlerShowsItsBoxAndEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetNoHandlerExit(ExitSeven);
        plat::SetMessageBoxResponder([](const plat::MessageBoxRequest& r) {
          fprintf(stderr, "box[%s|%s]\n", r.text.c_str(), r.caption.c_str());
          return plat::IDOK;
        });
        OnFailure([] { RaiseFailure(-108, 0); }, [](const Failure&) { fprintf(stderr, "released\n"); });
        fprintf(stderr, "went on\n");
      },
      testing::ExitedWithCode(7), "released\nbox\\[No handler\\|whoops\\]");
  EXPECT_EXIT(
      {
        SetNoHandlerExit(ExitSeven);
        plat::SetMessageBoxResponder([](const plat::MessageBoxRequest&) { return plat::IDOK; });
        RaiseFailure(-108, 0);
        fprintf(stderr, "went on\n");
        std::exit(0);
      },
      testing::ExitedWithCode(7), "");
  // Under test scripting, with a real application and nobody to answer, the box ends at once
  // with its text on standard error, and the program ends instead of waiting for a user.
  EXPECT_EXIT(
      RaiseWithNobodyToAnswer(),
      testing::ExitedWithCode(7), "unanswered message box \\[whoops: No handler\\]");
}

}  // namespace
