/*
 * Finds candidate directories from PATH, tests whether a path can be executed, and runs a program
 * to its end. The three functions don't call one another; a caller combines them. RunProgram
 * changes the signal dispositions of the whole process while the child runs and puts them back
 * before it returns.
 */
#include "platform/posix/started_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace dos::host {

bool IsProgramFile(const std::string& path) {
  // stat follows symbolic links, so a link to a program counts. The type test is needed because
  // directories carry execute bits too; AT_EACCESS checks with the effective ids, as exec does.
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

std::vector<std::string> ProgramSearchDirectories() {
  std::vector<std::string> dirs;
  const char* path = std::getenv("PATH");
  if (!path) return dirs;
  std::string_view rest = path;
  for (;;) {
    const size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    dirs.emplace_back(dir.empty() ? "." : std::string(dir));
    // Tested after the entry is added, so a trailing colon still yields a last ".": ":/a:" gives
    // ".", "/a", ".".
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return dirs;
}

bool RunProgram(const std::string& path, std::span<const std::string> arguments) {
  std::vector<char*> argv;
  // posix_spawn takes char* const[] for C's sake; it writes to none of them.
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Ignored before the spawn, so that a Ctrl-C just after the child starts can't end this process.
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGXFSZ);
  // Ignored signals stay ignored across exec, so the child gets the defaults back explicitly.
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc == 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  // Tells only whether the start worked; the exit status is dropped.
  return rc == 0;
}

}  // namespace dos::host
