/*
 * Turns stat results into PathStatus and resolves paths to their real ones. RealPaths keeps the
 * prefixes it has resolved in known_: Resolve starts from the longest one that fits, walks the
 * remaining components and adds each result for later calls. Entries are never refreshed, so they
 * hold only while the directories stay as they were.
 */
#include "platform/posix/path_status.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "platform/posix/errno_error.h"
#include "platform/posix/status_of.h"

namespace dos::host {

namespace {

int64_t Nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

void StatusOf(const struct stat& st, PathStatus& status) {
  status.directory = S_ISDIR(st.st_mode);
  status.regular = S_ISREG(st.st_mode);
  status.link = S_ISLNK(st.st_mode);
  status.device = st.st_dev;
  status.inode = st.st_ino;
  status.size = static_cast<uint64_t>(st.st_size);
  status.modified = Nanoseconds(st.st_mtim);
  status.changed = Nanoseconds(st.st_ctim);
  status.permissions = st.st_mode & 07777;
  status.owner = st.st_uid;
  status.group = st.st_gid;
}

HostError GetPathStatus(const std::string& path, PathStatus& status, bool followLinks) {
  struct stat st {};
  if ((followLinks ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) {
    return LastHostError();
  }
  StatusOf(st, status);
  return HostError::kNone;
}

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

std::string RealPaths::Resolve(const std::string& path) {
  if (path.empty() || path[0] != '/') return RealPath(path);
  size_t done = 0;
  std::string real = "/";
  for (const auto& [logical, resolved] : known_) {
    // The match must end at a '/' or at the end of path: a known /a/b serves /a/b/c but not /a/bc.
    if (logical.size() > done && path.starts_with(logical) &&
        (path.size() == logical.size() || path[logical.size()] == '/')) {
      done = logical.size();
      real = resolved;
    }
  }
  for (size_t i = done; i < path.size();) {
    if (path[i] == '/') {
      ++i;
      continue;
    }
    const size_t end = std::min(path.find('/', i), path.size());
    const std::string_view name(path.data() + i, end - i);
    // After a link, ".." leads to the parent of the link's target, so such a path goes to realpath
    // whole.
    if (name == "." || name == "..") return RealPath(path);
    std::string next = real;
    if (next.back() != '/') next += '/';
    next.append(name);
    // One byte is enough, since only the success of readlink matters here and not the target's
    // text.
    char target[1];
    // EINVAL: there, and not a link.  A link (or an error) is resolved whole.
    if (readlink(next.c_str(), target, sizeof target) >= 0 || errno != EINVAL) {
      // Resolves only up to this component, so the walk goes on from the link's real target; a
      // dangling link or a missing entry ends it with an empty result.
      next = RealPath(path.substr(0, end));
      if (next.empty()) return next;
    }
    real = std::move(next);
    known_.emplace_back(path.substr(0, end), real);
    i = end;
  }
  return real;
}

void RealPaths::KnowPhysical(std::string_view path) {
  if (!path.starts_with('/')) return;
  // /home/u records /home, then /home/u, where the search has reached npos.
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string directory(path.substr(0, std::min(end, path.size())));
    if (directory.size() > 1) known_.emplace_back(directory, directory);
    if (end == std::string_view::npos) return;
  }
}

bool MayAccess(const std::string& path, Access wanted) {
  const auto bits = static_cast<uint8_t>(wanted);
  const int mode = (bits & static_cast<uint8_t>(Access::kRead) ? R_OK : 0) |
                   (bits & static_cast<uint8_t>(Access::kWrite) ? W_OK : 0) |
                   (bits & static_cast<uint8_t>(Access::kEnter) ? X_OK : 0);
  // access judges by the real user and group IDs, not the effective ones.
  return access(path.c_str(), mode) == 0;
}

}  // namespace dos::host
