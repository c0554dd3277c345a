/*
 * Makes, removes and renames host directory entries by single system calls and reports failure
 * through LastHostError, read straight after the failing call.
 */
#include "platform/posix/directory_ops.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/errno_error.h"

namespace dos::host {

static_assert(kHostNameMax == NAME_MAX);

HostError MakeHostDirectory(const std::string& path) {
  return mkdir(path.c_str(), 0777) == 0 ? HostError::kNone : LastHostError();
}

HostError RemoveHostDirectory(const std::string& path) {
  return rmdir(path.c_str()) == 0 ? HostError::kNone : LastHostError();
}

HostError RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return HostError::kNone;
  // EEXIST ends here as kExists; EINVAL and ENOSYS can mean the flag is not offered, so those two
  // go on to the fallback.
  if (errno != EINVAL && errno != ENOSYS) return LastHostError();
  // A file system without the no-replace flag: check, then rename.
  struct stat st {};
  // lstat does not follow links, so a dangling link at `to` counts as an entry too.
  if (lstat(to.c_str(), &st) == 0) return HostError::kExists;
  return rename(from.c_str(), to.c_str()) == 0 ? HostError::kNone : LastHostError();
}

}  // namespace dos::host
