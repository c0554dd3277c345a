// What the host knows of one entry of its file system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix/host_error.h"

namespace dos::host {

struct PathStatus {
  bool directory = false;
  bool regular = false;
  bool link = false;       // only when links were not followed
  uint64_t device = 0;     // device and inode together name the entry
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified = 0;    // nanoseconds since 1970
  int64_t changed = 0;     // of the entry's own data (owner, links, mode)
  uint32_t permissions = 0;
  uint32_t owner = 0;
  uint32_t group = 0;
};

// Paths are NUL-terminated strings: a walk asks this many times per run,
// and a string_view would have to be copied each time.
HostError GetPathStatus(const std::string& path, PathStatus& status, bool followLinks = true);
inline bool IsDirectory(const std::string& path) {
  PathStatus s;
  return GetPathStatus(path, s) == HostError::kNone && s.directory;
}
// The path with every link, "." and ".." resolved; empty when it cannot be.
std::string RealPath(const std::string& path);

// RealPath of several absolute paths that share leading directories, each
// directory asked once: twenty drive roots under one folder asked that
// folder's every component twenty times.  For one moment only (the
// answers are kept), such as reading the drive map.
class RealPaths {
 public:
  std::string Resolve(const std::string& path);
  // A path the kernel named (getcwd's answer) holds no link: it and every
  // directory above it are their own real paths, and need no asking.
  void KnowPhysical(std::string_view path);

 private:
  std::vector<std::pair<std::string, std::string>> known_;  // a path and its real path
};

enum class Access : uint8_t { kRead = 1, kWrite = 2, kEnter = 4 };
constexpr Access operator|(Access a, Access b) {
  return static_cast<Access>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
// The process may do all of `wanted` with the entry at path (kEnter: search
// a directory).
bool MayAccess(const std::string& path, Access wanted);

}  // namespace dos::host
