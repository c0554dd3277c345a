/*
 * Forks a process that sheds its other descriptors, does the work and exits.
 */
#include "platform/posix/detached_process.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <vector>

#include "platform/posix/descriptor_file.h"

namespace dos::host {

bool RunDetached(std::initializer_list<const OpenFile*> keep, const std::function<void()>& work) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid > 0) return true;
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, nullptr);
  std::vector<unsigned> fds;
  for (const OpenFile* f : keep) fds.push_back(static_cast<unsigned>(DescriptorOf(*f)));
  // The gaps are closed upwards: keeping 4 and 7 closes 0-3, 5-6, then 8 and up. A duplicate
  // closes nothing.
  std::sort(fds.begin(), fds.end());
  unsigned next = 0;  // the lowest descriptor not yet closed or kept
  for (unsigned fd : fds) {
    if (fd > next) close_range(next, fd - 1, 0);
    next = fd + 1;
  }
  close_range(next, ~0U, 0);
  work();
  // Skips exit handlers and stdio flushing, which would repeat the parent's.
  _exit(0);
}

}  // namespace dos::host
