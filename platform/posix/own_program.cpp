/*
 * Finds the program's own executable through /proc, derives the installation prefix from its path,
 * and reads the parent's command name from /proc as well; a failure at any step comes back as an
 * empty string.
 */
#include "platform/posix/own_program.h"

#include <limits.h>
#include <unistd.h>

#include <string>

#include "platform/posix/small_file.h"

namespace dos::host {

std::string OwnProgramHostPath() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

std::string InstalledFile(std::string_view relative) {
  const std::string self = OwnProgramHostPath();
  if (self.empty()) return {};
  std::string prefix = self.substr(0, self.rfind('/'));
  // /usr/bin/kyp was cut to /usr/bin above and becomes /usr here, so share/x is looked for at
  // /usr/share/x.
  prefix = prefix.substr(0, prefix.rfind('/'));
  std::string path = prefix + "/" + std::string(relative);
  return access(path.c_str(), R_OK) == 0 ? path : std::string();
}

std::string ParentProgramName() {
  std::string name = ReadSmallFile("/proc/" + std::to_string(getppid()) + "/comm");
  return name.substr(0, name.find('\n'));
}

}  // namespace dos::host
