// Invariant checks of validation builds (SK_VALIDATE=1, on in the sanitizer build). A check
// that fails names itself on standard error and aborts, so that a test meets it loudly; in
// other builds the condition is not evaluated.
#pragma once

#ifndef SK_VALIDATE
#define SK_VALIDATE 0
#endif

namespace validation {
constexpr bool kOn = SK_VALIDATE != 0;
[[noreturn]] void Failed(const char* what, const char* file, int line);
}  // namespace validation

#define SK_CHECK(condition, what)                                            \
  do {                                                                       \
    if constexpr (::validation::kOn) {                                       \
      if (!(condition)) ::validation::Failed((what), __FILE__, __LINE__);    \
    }                                                                        \
  } while (0)
