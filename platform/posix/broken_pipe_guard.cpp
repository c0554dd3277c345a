// The printer device behind "prn" is a pipe into lpr or lp; a print command
// that ends before it has read everything must not take the program down
// with SIGPIPE.
#include "platform/posix/broken_pipe_guard.h"

#include <signal.h>

#include <ctime>

namespace dos::host {

namespace {

sigset_t BrokenPipeSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

}  // namespace

BrokenPipeGuard::BrokenPipeGuard() {
  const sigset_t set = BrokenPipeSet();
  sigset_t old;
  sigemptyset(&old);
  pthread_sigmask(SIG_BLOCK, &set, &old);
  wasBlocked_ = sigismember(&old, SIGPIPE) == 1;
}

BrokenPipeGuard::~BrokenPipeGuard() {
  if (wasBlocked_) return;
  // A broken pipe raised meanwhile is taken here, so unblocking delivers
  // nothing.
  const sigset_t set = BrokenPipeSet();
  const timespec now{0, 0};
  for (;;) {
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) != 0 || sigismember(&pending, SIGPIPE) != 1) break;
    sigtimedwait(&set, nullptr, &now);
  }
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace dos::host
