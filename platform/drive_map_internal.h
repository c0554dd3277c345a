// The drive letters of the host layer: which host directory each letter
// stands for, and the current directory of every drive.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/home_directory.h"

namespace dos::host {

inline constexpr int kHostDrive = 25;  // z:, the whole host outside the map

struct Drive {
  bool mapped = false;     // a letter of KYP_DRIVES, or z: as the host drive
  bool hostDrive = false;  // z: standing for "/" (never indexed)
  std::string root;        // absolute, lexically normal host path
  std::string real;        // canonical form of root; empty when it is missing
  int forcedType = -1;     // 0 removable, 1 fixed, -1 detect
  bool ownDatabase = false;  // ",own": its records live in a file of their own
  std::vector<std::string> current;  // host names below root
  // The current directory cannot be named (the start was removed, or its
  // path is too long): no path is relative to it, until a change away.
  bool currentUnnamed = false;
  // current as the run began with it from the state file, joined by "/"
  // (for the start drive: the file's entry, not the shell's directory).
  std::string recalledBelow;
  // The network root of real ("" for none), once looked up: a scan that
  // adds directories asks for it with every one.
  std::optional<std::string> networkRoot;
  // Its IoctlRemovable answer (0 removable, 1 fixed) once it was found ready.
  std::optional<uint8_t> readyType;
};

struct PlatformState {
  std::array<Drive, 26> drives;
  int currentDrive = 2;
  std::string startHost;  // host path of the current directory at start
  bool hinted = false;    // the shell-function hint has been given
  bool changesNothing = false;  // ChangeNothing() was called
};

// The state, read from the environment on first use.
PlatformState& State();
void LoadState();

// Home of a named user, nothing when the name is unknown.
using UserHomeLookup = std::optional<std::string> (*)(std::string_view user);

// Parses a drive map ("c=~;d=/srv,removable;e=~guest").  "~" is home, "~user"
// comes from userHome.  Malformed entries are described, one line each, in
// *complaints and skipped.  physical is a path the kernel named (the working
// directory): the roots above it are known real paths.
std::array<Drive, 26> ParseDriveMap(std::string_view map, const std::string& home,
                                    std::vector<std::string>* complaints,
                                    UserHomeLookup userHome = UserHome, std::string_view physical = {});

// path is root or lies below it (every path lies below "/").
bool IsUnder(std::string_view path, std::string_view root);

// "/a/./b//c/../d" -> "/a/b/d"; relative paths are taken from getcwd().
std::string NormalHostPath(std::string_view path);
std::vector<std::string> SplitHostPath(std::string_view path);
std::string JoinHost(const std::string& root, const std::vector<std::string>& names);
// Host path of the current directory of a drive (0 = A); empty when it
// cannot be named.
std::string CurrentHostPath(int drive);

// Drive of a host path: the mapped drive with the longest containing root
// (as written or canonical), else the host drive when it exists.  names are
// the host names below the drive's root.
bool FindDriveOf(std::string_view hostPath, int& drive, std::vector<std::string>& names);

// Makes the process's working directory follow the current drive.
bool FollowCurrentDrive();

// "\\SERVER\SHARE" of a path on a network file system, from the text of
// /proc/self/mountinfo; false for a local file system.
bool NetworkRoot(std::string_view mountinfo, std::string_view realPath, std::string& out);

}  // namespace dos::host
