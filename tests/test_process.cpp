/*
 * Gives a test process its own settings folder and confines configuration lookups to it, all from
 * the constructor of a static object. The path sits in one string shared by the exit handler and
 * both public functions, so it must be filled before the confinement is installed.
 */
#include "tests/test_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/profile.h"

namespace sk_test {
namespace {

namespace fs = std::filesystem;

std::string& root() {
  static std::string r;
  return r;
}

void RemoveOwnRoot() {
  std::error_code ec;
  fs::remove_all(root(), ec);
}

void Refuse(const std::string& wouldBe, const std::string& own) {
  ADD_FAILURE() << "the configuration directory would be " << wouldBe
                << ", outside this test's own " << own << "; the test used " << own << " instead";
}

// Runs before main, so before any QApplication or settings file is made.
struct ProcessSetUp {
  ProcessSetUp();
} gProcessSetUp;

ProcessSetUp::ProcessSetUp() {
  if (const char* qpa = std::getenv("QT_QPA_PLATFORM"); !qpa || !*qpa) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (const char* dir = std::getenv("SK_CONFIG_DIR"); dir && *dir) {
    root() = dir;
  } else {
    // mkdtemp replaces the X's in place, so afterwards pattern holds the real folder name.
    std::string pattern = (fs::temp_directory_path() / "sk-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();  // no temporary folder: no safe place
    root() = pattern;
    setenv("SK_CONFIG_DIR", pattern.c_str(), 1);
    // Registered after root() was first called, so at exit this runs before that string is
    // destroyed.
    std::atexit(RemoveOwnRoot);
  }
  std::error_code ec;
  fs::create_directories(root(), ec);
  ConfineToTestConfigRoot();
}

}  // namespace

const std::string& TestConfigRoot() { return root(); }

void ConfineToTestConfigRoot() { plat::ConfineConfigDirectory(root(), Refuse); }

}  // namespace sk_test
