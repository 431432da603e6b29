// Steps of a scenario that another piece of work still has to make pass: their failures are
// caught and the test is reported as skipped with the reason, so the gap stays visible in every
// run; when the steps pass in full the test fails, so that the mark comes off once the program
// is mended.
//
//   ExpectedToFail("the Save dialog does not take typed letters", [&] { ...steps... });
//   if (::testing::Test::IsSkipped()) return;
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

namespace xs {

inline void ExpectedToFail(const std::string& reason, const std::function<void()>& steps) {
  ::testing::TestPartResultArray caught;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &caught);
    steps();
  }
  std::ostringstream failures;
  int count = 0;
  for (int i = 0; i < caught.size(); ++i) {
    const ::testing::TestPartResult& r = caught.GetTestPartResult(i);
    if (!r.failed()) continue;
    ++count;
    failures << "\n  " << (r.file_name() ? r.file_name() : "") << ":" << r.line_number() << ": " << r.summary();
  }
  if (count == 0) {
    ADD_FAILURE() << "these steps pass now: take off the mark \"" << reason << "\"";
    return;
  }
  GTEST_SKIP() << "expected to fail: " << reason << failures.str();
}

}  // namespace xs
