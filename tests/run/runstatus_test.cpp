/*
 * Checks how an engine run status turns into a message dialog and a go-on (1) or stop (0) result.
 * The fixture swaps the shared dialog service for one that records the dialog number and text and
 * returns a preset answer. Tests set the engine's switches and that answer, call the handler, then
 * read back what was recorded.
 */
#include "run/runstatus.h"

#include <gtest/gtest.h>

#include <string>

#include "run/engine_binding.h"
#include "toolbox/failure.h"
#include "toolbox/resources.h"
#include "toolbox/services.h"

namespace {

// Answers the message dialogs in place of the user and remembers what they showed.
struct DialogAnswers : ::testing::Test {
  DialogAnswers() {
    saved = Services();
    // The recorded values are static and outlive a test, so each one starts from a clean state; -1
    // means no dialog was shown.
    shown = -1;
    text.clear();
    answer = 1;
    Services().runMessageDialog = [](int16_t n, const PString& t) {
      shown = n;
      text = t.c_str();
      return answer;
    };
    engine = NewEngine();
  }
  ~DialogAnswers() override {
    engine->Free();
    Services() = saved;
  }
  ToolboxServices saved;
  TEngine* engine;
  // Static because the dialog lambda captures nothing and can reach only static members.
  static inline int16_t shown = -1;
  static inline std::string text;
  static inline int answer = 1;
};

// Shifts a positive status into the negative code the handler takes: 2103 becomes -27896.
constexpr int16_t Mapped(int16_t status) { return static_cast<int16_t>(status - 29999); }

TEST_F(DialogAnswers, EachStatusIsReportedByItsSwitchInItsDialog) {
  struct Row {
    int16_t status;
    int16_t TEngine::*flag;  // null: always reported
    int16_t dialog;
    const char* words;       // from the status text
  };
  const Row rows[] = {
      {2103, &TEngine::fLimitV, 2147, "velocity"},
      {2102, &TEngine::fLimitA, 2147, "acceleration"},
      {2104, &TEngine::fLimitA, 2146, "force"},
      {2109, &TEngine::fLimitA, 2146, "mass"},
      {2110, &TEngine::fLimitA, 2146, "1000"},
      {2111, &TEngine::fLimitA, 2146, "circle"},
      {2115, &TEngine::fLimitA, 2146, "starting position"},
      {2107, &TEngine::fRCFlag, 2147, "depend"},
      {2130, &TEngine::fICFlag, 2147, "inconsistent"},
      {2106, &TEngine::fSolverWarning, 2147, "solver"},
      {2135, nullptr, 2147, "condition"},
  };
  for (const Row& r : rows) {
    int16_t code = Mapped(r.status);
    if (r.flag) {
      engine->*(r.flag) = 0;
      // Clears the dialog number left by the previous row, so -1 afterwards proves silence.
      shown = -1;
      EXPECT_EQ(HandleEngineRunStatus(engine, code, 1), 1) << r.status;
      EXPECT_EQ(shown, -1) << r.status << " is not reported with its switch off";
      engine->*(r.flag) = 1;
    }
    answer = 1;
    EXPECT_EQ(HandleEngineRunStatus(engine, code, 1), 1) << r.status;
    EXPECT_EQ(shown, r.dialog) << r.status;
    EXPECT_NE(text.find(r.words), std::string::npos) << r.status << ": " << text;
    EXPECT_EQ(text.find('^'), std::string::npos) << text;
    answer = 0;
    EXPECT_EQ(HandleEngineRunStatus(engine, code, 1), 0) << r.status << " declined stops";
  }
}

// With a last argument of 0 the plain dialog appears and the answer 0 is ignored: the result is
// still 1.
TEST_F(DialogAnswers, PresetsClearTheSolverWarningAndTheFormWithoutChoiceGoesOn) {
  engine->fSolverWarning = 1;
  engine->SetAccuracy(kPresetAccurate);
  EXPECT_EQ(ShouldReportStatus(engine, Mapped(2106)), 0);
  EXPECT_EQ(ShouldReportStatus(nullptr, Mapped(2103)), 1);
  answer = 0;
  EXPECT_EQ(HandleEngineRunStatus(engine, Mapped(2135), 0), 1);
  EXPECT_EQ(shown, kStatusDialogPlain);
}

TEST_F(DialogAnswers, AStatusWithoutTextRaisesInsteadOfShowingNothing) {
  // -27000 corresponds to status 2999 under the same shift.
  auto f = CatchFailure([&] { HandleEngineRunStatus(engine, -27000, 1); });
  ASSERT_TRUE(f);
  EXPECT_EQ(f->code, kMissingErr);
  EXPECT_EQ(shown, -1);
}

}  // namespace
