/*
 * Follows links one at a time without requiring the target to exist, giving up after 40 hops so
 * that a loop ends.
 */
#include "platform/posix/link_target.h"

#include <limits.h>
#include <unistd.h>

namespace dos::host {

std::string LinkTarget(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    char buf[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return path;
    const std::string link(buf, static_cast<size_t>(n));
    // A relative link counts from its own directory: "/a/b" linking to "c" gives "/a/c".
    path = link[0] == '/' ? link : path.substr(0, path.rfind('/') + 1) + link;
  }
  return path;
}

}  // namespace dos::host
