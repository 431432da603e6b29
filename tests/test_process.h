// What every test process of the program's folders sets up before its first test: headless
// Qt and a configuration directory of its own (the one ctest names, else a fresh temporary
// folder removed at exit). A lookup that would leave that directory fails the running test.
#pragma once

#include <string>

namespace sk_test {

// The process's own configuration directory.
const std::string& TestConfigRoot();
// Confines the configuration directory to TestConfigRoot() again, failing the test on a
// lookup outside it (for tests that install a confinement of their own for a while).
void ConfineToTestConfigRoot();

}  // namespace sk_test
