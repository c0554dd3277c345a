/*
 * Starts a print command with a pipe as its standard input and hands the write end, together with
 * the child's process ID, to a DescriptorFile.
 */
#include "platform/posix/print_pipe.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <csignal>

#include "platform/posix/descriptor_file.h"

extern char** environ;

namespace dos::host {

PrintStart StartPrintCommand(const std::string& command, std::unique_ptr<OpenFile>& pipe) {
  std::string cmd = command;
  int pipeFds[2];
  // Close-on-exec keeps the write end out of the child, which would otherwise hold its own input
  // open and never see the end of it; the copy that dup2 puts on descriptor 0 does not carry the
  // flag and survives the exec.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return PrintStart::kNoPipe;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);  // ignored by this program only
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  char* argv[] = {cmd.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, cmd.c_str(), &actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[0]);
  if (rc != 0) {
    ::close(pipeFds[1]);
    return PrintStart::kNotStarted;
  }
  pipe = std::make_unique<DescriptorFile>(pipeFds[1], pid);
  return PrintStart::kStarted;
}

}  // namespace dos::host
