// A fault of the program itself ends it as that fault, but with the
// terminal given back first.
#include "platform/posix/interrupts.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/terminal_signals.h"

namespace {

constexpr char kLeave[] = "<left the pop-up screen>";

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Runs fault in a child whose "terminal" is a pipe; what the child wrote
// there and how it ended.
struct Ending {
  std::string written;
  int status = 0;
};

Ending RunChild(void (*fault)()) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dos::host::TerminalRestore& r = dos::host::Restore();
    r.fd = fds[1];
    std::memcpy(r.leave, kLeave, sizeof kLeave - 1);
    r.leaveLength = sizeof kLeave - 1;
    r.alternate = 1;
    dos::host::InstallHandlers();
    fault();
    _exit(0);
  }
  close(fds[1]);
  Ending e;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) e.written.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(pid, &e.status, 0);
  return e;
}

// A read of a page that may not be read: a real fault, without undefined
// behaviour in the program's own terms.
void TouchAForbiddenPage() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  (void)*static_cast<volatile char*>(page);
}

TEST(Faults, GiveTheTerminalBackAndEndAsTheFault) {
  struct Case {
    const char* name;
    void (*fault)();
    int signal;
  };
  const Case cases[] = {
      {"segmentation fault", TouchAForbiddenPage, SIGSEGV},
      {"abort", [] { std::abort(); }, SIGABRT},
      {"raised by the program", [] { raise(SIGBUS); }, SIGBUS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ending e = RunChild(c.fault);
    // A sanitizer's report may end in an abort that gives it back once more.
    EXPECT_TRUE(e.written.starts_with(kLeave)) << e.written;
    if (!kSanitized) {
      EXPECT_EQ(e.written, kLeave);
    }
    EXPECT_FALSE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << "the fault was swallowed";
    // A sanitizer's report takes a fault over and ends the child its way.
    if (!kSanitized) {
      ASSERT_TRUE(WIFSIGNALED(e.status)) << e.status;
      EXPECT_EQ(WTERMSIG(e.status), c.signal);
    }
  }
}

}  // namespace
