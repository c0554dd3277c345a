// main() of every test program: the process is readied as no user's shell
// leaves it, then GoogleTest runs the tests.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "tests/support/test_support.h"

extern char** environ;

int main(int argc, char** argv) {
  // The drives' directories that runs remember never reach the real state
  // file of the user running the tests; a test that looks at them sets its
  // own.
  const kyptest::TempDir stateHome;
  setenv("XDG_STATE_HOME", stateHome.path().c_str(), 1);
  // The variables of the user running the tests (a KYP of options, a
  // KYP_SKIP, colours) would change what the runs do.  KYP matches their
  // names in any case, so every spelling goes.
  std::vector<std::string> own;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry = *e;
    std::string name(entry.substr(0, entry.find('=')));
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "KYP" || upper.starts_with("KYP_")) own.push_back(name);
  }
  for (const auto& name : own) unsetenv(name.c_str());
  // Runs in a test end by throwing, so that the test sees their exit code.
  dos::ThrowOnTerminate(true);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
