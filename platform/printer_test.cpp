/*
 * Checks that writing to a printer whose command no longer reads gives an error instead of a
 * SIGPIPE that ends the process, and that the signal mask is left as it was found. The fixture
 * puts a fake lpr on PATH, which closes its input and then creates a marker file. The write test
 * waits for that marker before it writes.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/dos.h"
#include "platform/posix/broken_pipe_guard.h"
#include "tests/support/test_support.h"

namespace {

using kyptest::TempDir;

// A blocked SIGPIPE that was raised but not consumed would show up here.
bool SigpipePending() {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE) == 1;
}

// A print command that closes its input and says so, so that the writes
// that follow meet a pipe without a reader.
class DeadPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    savedPath_ = path ? path : "";
    const std::string lpr = bin_.path() + "/lpr";
    // The order matters: input is closed before the marker appears, so the marker proves the
    // script has let go of the pipe. Both steps are shell built-ins and need nothing from PATH.
    kyptest::WriteFile(lpr, "#!/bin/sh\nexec 0<&-\n: > '" + closed_ + "'\n");
    chmod(lpr.c_str(), 0755);
    setenv("PATH", bin_.path().c_str(), 1);
    kyptest::StartIn("c=" + home_.path(), home_.path());
  }
  void TearDown() override { setenv("PATH", savedPath_.c_str(), 1); }

  void WaitUntilClosed() const {
    // Up to 500 waits of 10 ms, about five seconds.
    for (int i = 0; i < 500 && !std::filesystem::exists(closed_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(std::filesystem::exists(closed_)) << "the print command never ran";
  }

  TempDir bin_, home_, flags_;
  // Built from flags_, which must therefore be declared before it.
  std::string closed_ = flags_.path() + "/closed";
  std::string savedPath_;
};

TEST_F(DeadPrinterTest, WritesFailInsteadOfEndingTheProgram) {
  {
    dos::File printer;
    ASSERT_EQ(printer.Create("prn"), dos::kOk);
    WaitUntilClosed();
    const std::string line = "c:\\dos\r\n";
    size_t done = 0;
    EXPECT_NE(printer.Write(line.data(), line.size(), done), dos::kOk);
    EXPECT_EQ(done, 0u);
    printer.Close();
  }
  // The broken pipe was taken while it was blocked, and is not left to
  // arrive later.
  EXPECT_FALSE(SigpipePending());
  sigset_t mask;
  sigemptyset(&mask);
  // With a null set the call changes nothing and only reads the current mask.
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  EXPECT_EQ(sigismember(&mask, SIGPIPE), 0) << "the signal mask is as before";
}

TEST_F(DeadPrinterTest, AnOuterBlockIsKept) {
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeOnly, nullptr);
  { dos::host::BrokenPipeGuard guard; }
  sigset_t mask;
  sigemptyset(&mask);
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  EXPECT_EQ(sigismember(&mask, SIGPIPE), 1);
  // Undoes the test's own block, so that later tests in this process don't inherit it.
  pthread_sigmask(SIG_UNBLOCK, &pipeOnly, nullptr);
}

}  // namespace
