/*
 * Wraps getcwd and chdir, turning failure into an empty string or a HostError taken straight after
 * the failed call.
 */
#include "platform/posix/working_directory.h"

#include <limits.h>
#include <unistd.h>

#include "platform/posix/errno_error.h"

namespace dos::host {

std::string WorkingDirectory() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

HostError ChangeWorkingDirectory(const std::string& path) {
  return chdir(path.c_str()) == 0 ? HostError::kNone : LastHostError();
}

}  // namespace dos::host
