// The locale with a decimal comma that the tests' locale rows run in: numbers read and
// written by the program must not follow the user's locale. The set-up (tools.sh, run by
// test.sh) generates it; a row that needs it fails where it is missing, never passes unrun.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace sk_test {

inline constexpr const char* kCommaLocale = "de_DE.UTF-8";

// LC_NUMERIC is the comma locale while this lives; the one before comes back after.
class CommaLocale {
 public:
  CommaLocale() {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    saved_ = old ? old : "C";
    ok_ = std::setlocale(LC_NUMERIC, kCommaLocale) != nullptr && std::localeconv()->decimal_point[0] == ',';
  }
  ~CommaLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  // Use as ASSERT_TRUE(locale.ok()) << locale.missing();
  bool ok() const { return ok_; }
  std::string missing() const {
    return std::string("the locale ") + kCommaLocale + " is not installed: ./test.sh's set-up generates it";
  }

 private:
  std::string saved_;
  bool ok_ = false;
};

}  // namespace sk_test
