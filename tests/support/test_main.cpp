// main() of every test program: the process is readied as no user's shell
// leaves it, then GoogleTest runs the tests.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/dos.h"
#include "tests/support/test_support.h"

int main(int argc, char** argv) {
  // The drives' directories that runs remember never reach the real state
  // file of the user running the tests; a test that looks at them sets its
  // own.
  const kyptest::TempDir stateHome;
  setenv("XDG_STATE_HOME", stateHome.path().c_str(), 1);
  // A KYP_SKIP of the user running the tests would change what scans record.
  unsetenv("KYP_SKIP");
  // Runs in a test end by throwing, so that the test sees their exit code.
  dos::ThrowOnTerminate(true);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
